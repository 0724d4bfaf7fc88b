#pragma once

#include "../codesignature.h"
#include "certhandles.h"

#include <optional>
#include <string>

namespace kelvra::platform::win {

/// What the launcher asks of the certificate that signed an update beyond what Windows checks:
/// a chain to a trusted root or to the publisher's configured root, the code-signing usage, and the
/// publisher's name as the subject's common name.
class SignerCheck {
  public:
    explicit SignerCheck(const Publisher &publisher);

    /// Whether a root of the publisher's own is configured (a chain may end there untrusted by Windows).
    bool hasPublisherRoot() const { return m_root != nullptr; }

    /// Why signer, trusted as of signedAt, is not the publisher's; nothing when it is.
    /// intermediates holds the certificates that came with the signature.
    std::optional<std::string> rejectionOf(PCCERT_CONTEXT signer, HCERTSTORE intermediates,
                                           const FILETIME &signedAt) const;

  private:
    std::optional<std::string> chainRejection(PCCERT_CONTEXT signer, HCERTSTORE intermediates,
                                              const FILETIME &signedAt) const;
    bool endsAtPublisherRoot(const CERT_CHAIN_CONTEXT &chain) const;

    std::wstring m_commonName;
    Certificate m_root;
    CertificateStore m_rootStore;
    std::string m_configurationError;
};

} // namespace kelvra::platform::win
