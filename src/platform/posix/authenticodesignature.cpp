/*
 * Takes a certificate table apart down to the image digest that the signer signed, without
 * verifying any signature. readSignature checks the table's 8-byte header, has readSignedData
 * parse the PKCS#7 structure, then walks the signed content: derValue strips the outer tag and
 * length, firstElementSize skips the first element, and what remains is parsed as the digest. The
 * resulting Signature owns the parsed structure, and its signedContent and signer() point into it,
 * so neither may outlive it.
 */
#include "authenticodesignature.h"

#include <openssl/asn1.h>

#include <algorithm>
#include <cstdint>

namespace kelvra::platform::authenticode {
namespace {

constexpr std::uint16_t kRevision2 = 0x0200;
constexpr std::uint16_t kPkcsSignedData = 0x0002;
constexpr std::size_t kHeaderSize = 8; // dwLength, wRevision, wCertificateType
constexpr const char *kSpcIndirectData = "1.3.6.1.4.1.311.2.1.4";

// Starts at the last byte, the most significant one: 00 02 gives 0x0200. More than four bytes
// would push the top ones out of the result.
std::uint32_t littleEndian(std::span<const unsigned char> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

/// The value of the one DER element that fills bytes, without its tag and length.
std::span<const unsigned char> derValue(std::span<const unsigned char> bytes, int expectedTag) {
    // ASN1_get_object moves cursor past the tag and length, so the distance moved is the header's
    // size. For 30 03 02 01 05 that is 2, and 2 + 3 matches the 5 bytes given; a sixth byte would
    // be refused.
    const unsigned char *cursor = bytes.data();
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const int flags = ASN1_get_object(&cursor, &length, &tag, &tagClass, static_cast<long>(bytes.size()));
    const auto header = static_cast<std::size_t>(cursor - bytes.data());
    // 0x80: error or too long; 0x01: indefinite length, which DER does not allow.
    if ((flags & 0x81) != 0 || tag != expectedTag || tagClass != V_ASN1_UNIVERSAL ||
        header + static_cast<std::size_t>(length) != bytes.size()) {
        ERR_clear_error();
        throw Rejected("the signed content is malformed");
    }
    return bytes.subspan(header);
}

/// The length of the first DER element in bytes, tag and length included.
std::size_t firstElementSize(std::span<const unsigned char> bytes) {
    // Bytes after the element are expected here, unlike in derValue. A length running past the end
    // sets the 0x80 flag, so the result never exceeds bytes.size() and the caller can use it as an
    // offset.
    const unsigned char *cursor = bytes.data();
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const int flags = ASN1_get_object(&cursor, &length, &tag, &tagClass, static_cast<long>(bytes.size()));
    if ((flags & 0x81) != 0) {
        ERR_clear_error();
        throw Rejected("the signed content is malformed");
    }
    return static_cast<std::size_t>(cursor - bytes.data()) + static_cast<std::size_t>(length);
}

Pkcs7Ptr readSignedData(std::span<const unsigned char> der) {
    const unsigned char *cursor = der.data();
    Pkcs7Ptr signedData(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
    if (!signedData)
        throw Rejected("the signature cannot be read: " + takeOpenSslError("not PKCS#7"));
    // d2i_PKCS7 leaves cursor just after the structure. A header of 8 bytes and a SignedData of
    // 1,491 make 1,499, so 5 zero bytes pad the table to 1,504; 8 or more, or a nonzero one, are
    // refused.
    const auto padding = der.subspan(static_cast<std::size_t>(cursor - der.data()));
    if (padding.size() >= 8 || std::any_of(padding.begin(), padding.end(), [](unsigned char b) { return b; }))
        throw Rejected("the certificate table carries data besides the signature");
    if (!PKCS7_type_is_signed(signedData.get()) || !signedData->d.sign)
        throw Rejected("the signature is not PKCS#7 SignedData");
    if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(signedData.get())) != 1)
        throw Rejected("the signature does not have exactly one signer");
    // The digests listed for the signed content are refused like the image digest's when weak or
    // unknown. (PKCS7_verify of OpenSSL 3.0 also leaks its copy of the content on an unknown one.)
    const STACK_OF(X509_ALGOR) *digests = signedData->d.sign->md_algs;
    // Called for its exception alone; the digest it returns is not needed here.
    for (int i = 0; i < sk_X509_ALGOR_num(digests); ++i)
        acceptedDigest(sk_X509_ALGOR_value(digests, i));
    return signedData;
}

} // namespace

PKCS7_SIGNER_INFO *Signature::signer() const {
    return sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signedData.get()), 0);
}

Signature readSignature(std::span<const unsigned char> table) {
    // The size test must come first: first() and subspan() need the 8 header bytes to be there.
    if (table.size() < kHeaderSize || littleEndian(table.first(4)) != table.size() ||
        littleEndian(table.subspan(4, 2)) != kRevision2 ||
        littleEndian(table.subspan(6, 2)) != kPkcsSignedData)
        throw Rejected("the certificate table does not hold one PKCS#7 signature");

    Signature signature;
    signature.signedData = readSignedData(table.subspan(kHeaderSize));

    const PKCS7 *contentInfo = signature.signedData->d.sign->contents;
    if (!contentInfo || OBJ_cmp(contentInfo->type, objectId(kSpcIndirectData).get()) != 0 ||
        !contentInfo->d.other || contentInfo->d.other->type != V_ASN1_SEQUENCE)
        throw Rejected("the signature is not an Authenticode signature");

    // SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue, messageDigest DigestInfo }
    const ASN1_STRING *sequence = contentInfo->d.other->value.sequence;
    // The string holds the whole SEQUENCE, tag and length included, while the signer's digest
    // covers the value alone. Moving the Signature on return keeps this span valid, since the
    // parsed structure stays where it is.
    signature.signedContent =
        derValue({ASN1_STRING_get0_data(sequence), static_cast<std::size_t>(ASN1_STRING_length(sequence))},
                 V_ASN1_SEQUENCE);
    const auto digestInfo = signature.signedContent.subspan(firstElementSize(signature.signedContent));

    const unsigned char *cursor = digestInfo.data();
    // X509_SIG has the shape of a DigestInfo: an algorithm and an octet string. The cursor must
    // reach the end, so nothing can trail the digest.
    const X509SigPtr digest(d2i_X509_SIG(nullptr, &cursor, static_cast<long>(digestInfo.size())));
    if (!digest || cursor != digestInfo.data() + digestInfo.size()) {
        ERR_clear_error();
        throw Rejected("the signed content is malformed");
    }
    const X509_ALGOR *algorithm = nullptr;
    const ASN1_OCTET_STRING *value = nullptr;
    X509_SIG_get0(digest.get(), &algorithm, &value);
    signature.imageDigestAlgorithm = acceptedDigest(algorithm);
    const unsigned char *bytes = ASN1_STRING_get0_data(value);
    // The bytes belong to digest, which is freed on return, so they are copied.
    signature.imageDigest.assign(bytes, bytes + ASN1_STRING_length(value));
    return signature;
}

} // namespace kelvra::platform::authenticode
