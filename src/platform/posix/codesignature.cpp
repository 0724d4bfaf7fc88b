#include "../codesignature.h"
#include "authenticodecommon.h"
#include "authenticodeimage.h"
#include "authenticodesignature.h"
#include "authenticodetimestamp.h"
#include "authenticodetrust.h"

#include <openssl/x509v3.h>

namespace kelvra::platform {
namespace {

using namespace authenticode;

X509 *signerCertificate(PKCS7 *signedData) {
    STACK_OF(X509) *signers = PKCS7_get0_signers(signedData, nullptr, 0);
    if (!signers)
        throw Rejected("the signer's certificate is missing: " + takeOpenSslError("not found"));
    X509 *certificate = sk_X509_value(signers, 0);
    sk_X509_free(signers); // the certificates themselves belong to signedData
    return certificate;
}

void requireCodeSigningUsage(X509 *certificate) {
    if (!(X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) ||
        !(X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN))
        throw Rejected("the signer's certificate is not meant for code signing");
}

std::string commonName(X509 *certificate) {
    const X509_NAME *subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, index) >= 0)
        throw Rejected("the signer's certificate does not have exactly one common name");
    unsigned char *utf8 = nullptr;
    const int size =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (size < 0)
        throw Rejected("the signer's common name cannot be read: " + takeOpenSslError("not text"));
    std::string name(reinterpret_cast<const char *>(utf8), static_cast<std::size_t>(size));
    OPENSSL_free(utf8);
    return name;
}

/// Authenticode with OpenSSL: the file's image digest must be the one signed, and the signer must be
/// the publisher, hold the code-signing usage and chain to a trusted root, valid now or at the time a
/// valid timestamp proves the signature was made.
class OpenSslCodeSignatureVerifier : public CodeSignatureVerifier {
public:
    explicit OpenSslCodeSignatureVerifier(Publisher publisher)
        : m_commonName(std::move(publisher.commonName)), m_trust(publisher.rootPem) {}

    SignatureVerdict verify(const std::filesystem::path &file) const override {
        try {
            check(ImageFile(file));
            return {true, {}};
        } catch (const Rejected &rejection) {
            ERR_clear_error();
            return {false, rejection.what()};
        }
    }

private:
    void check(const ImageFile &file) const {
        // The headers are checked from the file's first bytes, the signature is read from the
        // certificate table alone, and the image is hashed in pieces: memory stays small for any file.
        const ImageLayout layout = readImageLayout(file);
        const Signature signature = readSignature(
            file.read(layout.certificateTableOffset, static_cast<std::size_t>(layout.certificateTableSize)));
        if (imageDigest(file, layout, signature.imageDigestAlgorithm) != signature.imageDigest)
            throw Rejected("the file's content does not match its signature");

        PKCS7 *signedData = signature.signedData.get();
        PKCS7_SIGNER_INFO *signer = signature.signer();
        acceptedDigest(signer->digest_alg);
        // The signer's digest of the signed content and its signature over it; the chain follows below,
        // at the time that applies.
        const BioPtr content(BIO_new_mem_buf(signature.signedContent.data(),
                                             static_cast<int>(signature.signedContent.size())));
        if (!content)
            throw std::bad_alloc();
        ERR_clear_error(); // so that a failure below reports its own cause
        if (PKCS7_verify(signedData, nullptr, nullptr, content.get(), nullptr, PKCS7_NOVERIFY) != 1)
            throw Rejected("the signature is not valid: " + takeOpenSslError("verification failed"));

        X509 *certificate = signerCertificate(signedData);
        requireCodeSigningUsage(certificate);
        if (const std::string name = commonName(certificate); name != m_commonName)
            throw Rejected("the signer \"" + name + "\" is not the publisher");
        m_trust.requireChain(certificate, signedData->d.sign->cert,
                             verifiedTimestamp(signer, m_trust.store()));
    }

    std::string m_commonName;
    TrustAnchors m_trust;
};

} // namespace

std::unique_ptr<CodeSignatureVerifier> createCodeSignatureVerifier(Publisher publisher) {
    return std::make_unique<OpenSslCodeSignatureVerifier>(std::move(publisher));
}

} // namespace kelvra::platform
