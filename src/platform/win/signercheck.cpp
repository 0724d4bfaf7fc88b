/*
 * Decides whether the certificate that signed a file is the configured publisher's. The
 * constructor prepares the expected name and the optional root, and keeps a configuration mistake
 * as text that rejectionOf then returns for whatever it is asked about. Otherwise rejectionOf
 * checks chain, usage and name in turn and reports the first failure; nullopt means accepted. The
 * chain is judged as of the signing time, and a root Windows does not trust passes only when it is
 * the publisher's own.
 */
#include "signercheck.h"
#include "wintext.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace kelvra::platform::win {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

/// The problems a chain can have, as the rejection names them.
constexpr std::array<std::pair<DWORD, const char *>, 12> kChainProblems{{
    {CERT_TRUST_IS_NOT_TIME_VALID, "a certificate was not valid at the time of signing"},
    {CERT_TRUST_IS_REVOKED, "a certificate is revoked"},
    {CERT_TRUST_IS_NOT_SIGNATURE_VALID, "a certificate's signature is not valid"},
    {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, "a certificate is not valid for this usage"},
    {CERT_TRUST_IS_UNTRUSTED_ROOT, "it ends at a root that is not trusted"},
    {CERT_TRUST_IS_PARTIAL_CHAIN, "it does not reach a root"},
    {CERT_TRUST_IS_CYCLIC, "it is cyclic"},
    {CERT_TRUST_INVALID_EXTENSION, "a certificate has an invalid extension"},
    {CERT_TRUST_INVALID_BASIC_CONSTRAINTS, "an issuer is not a certification authority"},
    {CERT_TRUST_INVALID_NAME_CONSTRAINTS, "a name constraint is violated"},
    {CERT_TRUST_INVALID_POLICY_CONSTRAINTS, "a policy constraint is violated"},
    {CERT_TRUST_HAS_NOT_SUPPORTED_CRITICAL_EXT, "a certificate has an unsupported critical extension"},
}};

std::string describeChainStatus(DWORD status) {
    std::string text;
    for (const auto &[bit, problem] : kChainProblems) {
        if (status & bit)
            text += (text.empty() ? "" : "; ") + std::string(problem);
    }
    // The raw status is always appended, so a bit missing from the table still shows. Not time
    // valid together with untrusted root gives both phrases joined by "; " and then the status.
    return text + (text.empty() ? "" : " ") + "(trust status " + hexCode(status) + ")";
}

bool hasCodeSigningUsage(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    // Only the certificate's own extension counts, not a usage property attached to it in a local
    // store. A certificate that lists no usages is refused, whether the call fails or the loop
    // finds nothing.
    if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size))
        return false;
    std::vector<BYTE> buffer(size);
    // The structure sits at the start of the buffer, and its identifier strings follow in the same
    // memory, hence the size asked for beforehand.
    auto *usage = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer.data());
    if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size))
        return false;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0)
            return true;
    }
    return false;
}

std::wstring commonNameOf(PCCERT_CONTEXT certificate) {
    auto *type = const_cast<char *>(szOID_COMMON_NAME);
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, type, nullptr, 0);
    std::wstring name(length, L'\0');
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, type, name.data(), length);
    // The length counts the terminating null: a four-letter name reports 5 and is cut to 4. A
    // certificate without a common name reports 1 and gives an empty string.
    name.resize(length > 0 ? length - 1 : 0);
    return name;
}

Certificate certificateFromPem(const std::string &pem) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
        return nullptr;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr))
        return nullptr;
    // The context keeps its own copy of the encoding, so der may go. Bytes that are no certificate
    // give a null result, which the constructor checks for.
    return Certificate(CertCreateCertificateContext(kEncoding, der.data(), size));
}

} // namespace

SignerCheck::SignerCheck(const Publisher &publisher) {
    // A mistake in the build's settings refuses every file rather than stopping the launcher.
    try {
        m_commonName = wideFromUtf8(publisher.commonName);
        if (m_commonName.empty())
            m_configurationError = "No publisher name is configured";
    } catch (const std::exception &) {
        m_configurationError = "The configured publisher name is not valid UTF-8";
    }
    // Without a configured root both root members stay null, and only chains that Windows itself
    // trusts can pass.
    if (publisher.rootPem.empty())
        return;
    m_root = certificateFromPem(publisher.rootPem);
    m_rootStore.reset(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!m_root || !m_rootStore ||
        !CertAddCertificateContextToStore(m_rootStore.get(), m_root.get(), CERT_STORE_ADD_ALWAYS, nullptr))
        m_configurationError = "The configured publisher root is not a readable PEM certificate";
}

std::optional<std::string> SignerCheck::rejectionOf(PCCERT_CONTEXT signer, HCERTSTORE intermediates,
                                                    const FILETIME &signedAt) const {
    // This has to come first: an empty m_commonName would otherwise equal the name of a
    // certificate that has none.
    if (!m_configurationError.empty())
        return m_configurationError;
    if (auto rejection = chainRejection(signer, intermediates, signedAt))
        return rejection;
    if (!hasCodeSigningUsage(signer))
        return "The signing certificate is not meant for code signing";
    // The name proves something only once the chain has vouched for the certificate, since anyone
    // can write a name into one of their own. The comparison is exact, letter case included.
    const std::wstring name = commonNameOf(signer);
    if (name != m_commonName)
        return "The file is signed by \"" + utf8FromWide(name) + "\", not by the publisher \"" +
               utf8FromWide(m_commonName) + "\"";
    return std::nullopt;
}

std::optional<std::string> SignerCheck::chainRejection(PCCERT_CONTEXT signer, HCERTSTORE intermediates,
                                                       const FILETIME &signedAt) const {
    // The collection lets the chain builder search the signature's certificates and the
    // publisher's root together. Without that root a chain could stop short as partial, which is
    // not excused below.
    CertificateStore extra(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!extra || (intermediates && !CertAddStoreToCollection(extra.get(), intermediates, 0, 0)) ||
        (m_rootStore && !CertAddStoreToCollection(extra.get(), m_rootStore.get(), 0, 0)))
        return "Cannot collect the certificates of the signature (error " + hexCode(GetLastError()) + ")";

    // No usage is requested here, so the chain's status says nothing about code signing;
    // hasCodeSigningUsage covers that.
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    FILETIME at = signedAt;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, signer, &at, extra.get(), &parameters, 0, nullptr, &built))
        return "Cannot build the signing certificate's chain (error " + hexCode(GetLastError()) + ")";
    const CertificateChain chain(built);

    // Success of the call means only that a chain was built; the verdict on it is in the trust
    // status.
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    if (status == CERT_TRUST_NO_ERROR)
        return std::nullopt;
    // A publisher outside the public code-signing PKI: its root is trusted here, and only here.
    if (status == CERT_TRUST_IS_UNTRUSTED_ROOT && endsAtPublisherRoot(*chain))
        return std::nullopt;
    return "The signing certificate's chain is not trusted: " + describeChainStatus(status);
}

bool SignerCheck::endsAtPublisherRoot(const CERT_CHAIN_CONTEXT &chain) const {
    if (!m_root || chain.cChain == 0)
        return false;
    // Elements run from the signer up to the root, so the last element of the last simple chain is
    // where the whole chain ends.
    const CERT_SIMPLE_CHAIN &last = *chain.rgpChain[chain.cChain - 1];
    if (last.cElement == 0)
        return false;
    const CERT_CONTEXT &root = *last.rgpElement[last.cElement - 1]->pCertContext;
    // The full encodings must match, so another certificate with the same subject name does not
    // pass. Comparing the sizes first keeps memcmp within both buffers.
    return root.cbCertEncoded == m_root->cbCertEncoded &&
           std::memcmp(root.pbCertEncoded, m_root->pbCertEncoded, root.cbCertEncoded) == 0;
}

} // namespace kelvra::platform::win
