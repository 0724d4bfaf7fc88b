/*
 * Helpers over OpenSSL that turn its error queue into text, let only SHA-256, SHA-384 and SHA-512
 * through, and build owned object identifiers.
 */
#include "authenticodecommon.h"

namespace kelvra::platform::authenticode {

std::string takeOpenSslError(const char *fallback) {
    const char *data = nullptr;
    int flags = 0;
    const unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
    std::string text = fallback;
    if (code != 0) {
        if (const char *reason = ERR_reason_error_string(code))
            text = reason;
        if (data && (flags & ERR_TXT_STRING) && *data)
            text += std::string(" (") + data + ")";
    }
    // Cleared only after the copy, since data points into the queue; a later failure then does not
    // report these errors.
    ERR_clear_error();
    return text;
}

const EVP_MD *acceptedDigest(const X509_ALGOR *algorithm) {
    const ASN1_OBJECT *object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    switch (OBJ_obj2nid(object)) {
    case NID_sha256:
        return EVP_sha256();
    case NID_sha384:
        return EVP_sha384();
    case NID_sha512:
        return EVP_sha512();
    // SHA-1 ends here, named sha1 in the message; an algorithm OpenSSL has no name for appears as
    // dotted numbers.
    default: {
        char name[80] = "unknown";
        if (object)
            OBJ_obj2txt(name, sizeof name, object, 0);
        throw Rejected(std::string("the digest algorithm ") + name + " is not accepted");
    }
    }
}

ObjectPtr objectId(const char *dotted) {
    // The 1 accepts dotted numbers only, not names.
    ObjectPtr object(OBJ_txt2obj(dotted, 1));
    if (!object)
        throw std::bad_alloc();
    return object;
}

} // namespace kelvra::platform::authenticode
