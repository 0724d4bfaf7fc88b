#include "../codesignature.h"
// TEMPORARY: replaced by the OpenSSL Authenticode verifier.
namespace kelvra::platform {
namespace {
class Unverified : public CodeSignatureVerifier {
public:
    SignatureVerdict verify(const std::filesystem::path &) const override { return {false, "not built yet"}; }
};
}
std::unique_ptr<CodeSignatureVerifier> createCodeSignatureVerifier(Publisher) { return std::make_unique<Unverified>(); }
}
