#include "../codesignature.h"
#include "signercheck.h"
#include "wintext.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <array>
#include <utility>

namespace kelvra::platform {
namespace {

constexpr std::array<std::pair<LONG, const char *>, 9> kTrustFailures{{
    {TRUST_E_NOSIGNATURE, "the file is not signed"},
    {TRUST_E_BAD_DIGEST, "the file was changed after it was signed"},
    {TRUST_E_SUBJECT_FORM_UNKNOWN, "the file is not a signable executable or library"},
    {TRUST_E_NO_SIGNER_CERT, "the signature has no signer certificate"},
    {CERT_E_EXPIRED, "the signing certificate was not valid at the time of signing"},
    {CERT_E_UNTRUSTEDROOT, "the signing certificate's chain ends at an untrusted root"},
    {CERT_E_CHAINING, "the signing certificate's chain does not reach a root"},
    {CERT_E_WRONG_USAGE, "the signing certificate is not meant for code signing"},
    {TRUST_E_EXPLICIT_DISTRUST, "the signing certificate is explicitly distrusted"},
}};

std::string trustFailure(LONG status) {
    std::string text = "WinVerifyTrust() rejected the signature";
    for (const auto &[code, meaning] : kTrustFailures) {
        if (code == status)
            text += std::string(": ") + meaning;
    }
    return text + " (" + win::hexCode(static_cast<unsigned long>(status)) + ")";
}

/// One WinVerifyTrust() verification of a file. Its state (the parsed signature with the signer's
/// certificate) stays open for our own checks and is closed with the object.
class TrustVerification {
  public:
    explicit TrustVerification(const std::filesystem::path &file) : m_path(file.native()) {
        m_file.cbStruct = sizeof m_file;
        m_file.pcwszFilePath = m_path.c_str();
        m_data.cbStruct = sizeof m_data;
        m_data.dwUIChoice = WTD_UI_NONE;
        // A publisher root of our own carries no revocation service, so revocation is not asked for.
        m_data.fdwRevocationChecks = WTD_REVOKE_NONE;
        m_data.dwUnionChoice = WTD_CHOICE_FILE;
        m_data.pFile = &m_file;
        m_data.dwStateAction = WTD_STATEACTION_VERIFY;
        m_status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }
    ~TrustVerification() {
        m_data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }
    TrustVerification(const TrustVerification &) = delete;
    TrustVerification &operator=(const TrustVerification &) = delete;

    LONG status() const { return m_status; }

    /// Whether the file's digest and the signer's signature over it were verified, whatever the
    /// verdict on the signer's certificate chain.
    bool signatureIntact() const {
        const CRYPT_PROVIDER_DATA *provider = providerData();
        return provider && provider->padwTrustStepErrors && provider->csSigners > 0 &&
               provider->padwTrustStepErrors[TRUSTERROR_STEP_FINAL_OBJPROV] == ERROR_SUCCESS &&
               provider->padwTrustStepErrors[TRUSTERROR_STEP_FINAL_SIGPROV] == ERROR_SUCCESS;
    }

    /// The primary signer, or null when the signature has none.
    CRYPT_PROVIDER_SGNR *signer() const {
        CRYPT_PROVIDER_DATA *provider = providerData();
        if (!provider)
            return nullptr;
        CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
        return signer && signer->csCertChain > 0 && signer->pasCertChain[0].pCert ? signer : nullptr;
    }

  private:
    CRYPT_PROVIDER_DATA *providerData() const {
        return m_data.hWVTStateData ? WTHelperProvDataFromStateData(m_data.hWVTStateData) : nullptr;
    }

    std::wstring m_path;
    GUID m_action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO m_file{};
    WINTRUST_DATA m_data{};
    LONG m_status = ERROR_SUCCESS;
};

/// Authenticode through WinVerifyTrust(), then the publisher's own requirements on the signer.
/// Windows does not know a publisher root that only this launcher trusts, so for such a root a
/// verdict of "untrusted root" or "no chain" from WinVerifyTrust() is left to our own chain check,
/// provided that the file's digest and its signature were verified.
class WinTrustVerifier : public CodeSignatureVerifier {
  public:
    explicit WinTrustVerifier(const Publisher &publisher) : m_check(publisher) {}

    SignatureVerdict verify(const std::filesystem::path &file) const override {
        const TrustVerification verification(file);
        const LONG status = verification.status();
        const bool leftToPublisherRoot = m_check.hasPublisherRoot() &&
                                         (status == CERT_E_UNTRUSTEDROOT || status == CERT_E_CHAINING) &&
                                         verification.signatureIntact();
        if (status != ERROR_SUCCESS && !leftToPublisherRoot)
            return {false, trustFailure(status)};
        const CRYPT_PROVIDER_SGNR *signer = verification.signer();
        if (!signer)
            return {false, "The signature has no signer certificate"};
        const CRYPT_PROVIDER_CERT &leaf = signer->pasCertChain[0];
        if (auto rejection = m_check.rejectionOf(leaf.pCert, leaf.pCert->hCertStore, signer->sftVerifyAsOf))
            return {false, *rejection};
        return {true, {}};
    }

  private:
    win::SignerCheck m_check;
};

} // namespace

std::unique_ptr<CodeSignatureVerifier> createCodeSignatureVerifier(Publisher publisher) {
    return std::make_unique<WinTrustVerifier>(publisher);
}

} // namespace kelvra::platform
