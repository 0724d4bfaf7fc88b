/*
 * Turns a signer's RFC 3161 timestamp into a time that can be relied on. verifiedTimestamp takes
 * the token from the unsigned attributes, computes the imprint it should carry from the signer's
 * signature value, and lets OpenSSL check token, imprint and chain together. The time is handed
 * out after that check has succeeded; a signer without a token yields nothing.
 */
#include "authenticodetimestamp.h"

#include <openssl/crypto.h>

namespace kelvra::platform::authenticode {
namespace {

constexpr const char *kRfc3161Timestamp = "1.3.6.1.4.1.311.3.3.1";

/// The timestamp token (a SignedData over a TSTInfo) from the signer's unsigned attributes.
Pkcs7Ptr timestampToken(PKCS7_SIGNER_INFO *signer) {
    const ObjectPtr timestampType = objectId(kRfc3161Timestamp);
    // A signer without unsigned attributes has a null stack, whose count is -1, so the loop is
    // skipped. The first attribute of the right type decides.
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(signer->unauth_attr); ++i) {
        X509_ATTRIBUTE *attribute = sk_X509_ATTRIBUTE_value(signer->unauth_attr, i);
        if (OBJ_cmp(X509_ATTRIBUTE_get0_object(attribute), timestampType.get()) != 0)
            continue;
        const ASN1_TYPE *value = X509_ATTRIBUTE_get0_type(attribute, 0);
        if (!value || value->type != V_ASN1_SEQUENCE)
            throw Rejected("the timestamp is malformed");
        const unsigned char *cursor = ASN1_STRING_get0_data(value->value.sequence);
        Pkcs7Ptr token(d2i_PKCS7(nullptr, &cursor, ASN1_STRING_length(value->value.sequence)));
        if (!token)
            throw Rejected("the timestamp cannot be read: " + takeOpenSslError("not PKCS#7"));
        return token;
    }
    return nullptr;
}

/// The message imprint a timestamp of this signer must carry: the digest of its signature value.
unsigned char *expectedImprint(PKCS7_SIGNER_INFO *signer, TS_TST_INFO *info, unsigned int &size) {
    const EVP_MD *digest = acceptedDigest(TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(info)));
    // The verification context later releases the imprint with OPENSSL_free, so it must come from
    // OPENSSL_malloc.
    auto *imprint = static_cast<unsigned char *>(OPENSSL_malloc(EVP_MAX_MD_SIZE));
    if (!imprint ||
        EVP_Digest(ASN1_STRING_get0_data(signer->enc_digest), ASN1_STRING_length(signer->enc_digest), imprint,
                   &size, digest, nullptr) != 1) {
        OPENSSL_free(imprint);
        throw Rejected("the timestamp's imprint cannot be computed: " + takeOpenSslError("digest failure"));
    }
    return imprint;
}

std::time_t secondsSinceEpoch(const ASN1_GENERALIZEDTIME *time) {
    std::tm parts{};
    // The null test matters: ASN1_TIME_to_tm takes a null time as the current time.
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        throw Rejected("the timestamp's time is malformed");
    // timegm reads the parts as UTC, where mktime would apply the local zone: 20240101000000Z
    // gives 1704067200.
    return timegm(&parts);
}

} // namespace

std::optional<std::time_t> verifiedTimestamp(PKCS7_SIGNER_INFO *signer, X509_STORE *trust) {
    const Pkcs7Ptr token = timestampToken(signer);
    if (!token)
        return std::nullopt;
    // Parsed before the token is verified because it names the digest algorithm that the expected
    // imprint needs.
    const TstInfoPtr info(PKCS7_to_TS_TST_INFO(token.get()));
    if (!info)
        throw Rejected("the timestamp cannot be read: " + takeOpenSslError("no TSTInfo"));

    TsVerifyPtr context(TS_VERIFY_CTX_new());
    if (!context)
        throw std::bad_alloc();
    unsigned int imprintSize = 0;
    unsigned char *imprint = expectedImprint(signer, info.get(), imprintSize);
    TS_VERIFY_CTX_set_imprint(context.get(), imprint, imprintSize);
    // The context frees the store it is given; the caller keeps using its own reference.
    X509_STORE_up_ref(trust);
    TS_VERIFY_CTX_set_store(context.get(), trust);
    // The store and the imprint set above take effect through the SIGNATURE and IMPRINT flags;
    // without them those checks would be skipped.
    TS_VERIFY_CTX_set_flags(context.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_IMPRINT);
    if (TS_RESP_verify_token(context.get(), token.get()) != 1)
        throw Rejected("the timestamp is not valid: " + takeOpenSslError("verification failed"));
    return secondsSinceEpoch(TS_TST_INFO_get_time(info.get()));
}

} // namespace kelvra::platform::authenticode
