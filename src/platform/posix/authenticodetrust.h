#pragma once

#include "authenticodecommon.h"

#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvra::platform::authenticode {

/// The roots a signer's chain may end at: the system's trusted roots and the configured publisher root.
/// One store serves every check (OpenSSL locks its lookups); it is loaded on first use, off the thread
/// that creates the verifier.
class TrustAnchors {
public:
    /// rootPem holds the extra root certificates in PEM form, or nothing.
    explicit TrustAnchors(const std::string &rootPem);

    /// The store of trusted roots; throws Rejected when the configured root could not be read.
    X509_STORE *store() const;

    /// Throws Rejected unless certificate chains to a trusted root through the untrusted certificates,
    /// with every certificate valid at the given time (now when none is given). Any extended key usage
    /// is accepted here: OpenSSL 3.0 has no code-signing purpose, so the caller checks the usage itself.
    void requireChain(X509 *certificate, STACK_OF(X509) * untrusted, std::optional<std::time_t> at) const;

private:
    std::vector<X509Ptr> m_roots;
    std::string m_problem;
    mutable std::once_flag m_loaded;
    mutable StorePtr m_store;
};

} // namespace kelvra::platform::authenticode
