#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kelvra::platform {

/// Who may sign what the update server sends.
struct Publisher {
    std::string commonName; ///< subject common name of the signing certificate
    std::string rootPem;    ///< optional extra root (PEM) the signer's chain may end at; empty for none
};

/// The outcome of a code-signature check: trusted, or the reason why not.
struct SignatureVerdict {
    bool trusted = false;
    std::string reason;
};

/// Checks that an executable or library carries a valid Authenticode signature of the publisher.
class CodeSignatureVerifier {
public:
    virtual ~CodeSignatureVerifier() = default;
    virtual SignatureVerdict verify(const std::filesystem::path &file) const = 0;
};

std::unique_ptr<CodeSignatureVerifier> createCodeSignatureVerifier(Publisher publisher);

} // namespace kelvra::platform
