#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kelvra::platform::authenticode {

/// Why a file is not trusted. Thrown inside the verifier only and turned into its verdict there, so
/// that every check reads as one straight line; nothing outside the verifier sees it.
class Rejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <auto Free> struct OpenSslFree {
    template <typename T> void operator()(T *object) const { Free(object); }
};
template <typename T, auto Free> using OpenSslPtr = std::unique_ptr<T, OpenSslFree<Free>>;

using Pkcs7Ptr = OpenSslPtr<PKCS7, PKCS7_free>;
using X509Ptr = OpenSslPtr<X509, X509_free>;
using X509SigPtr = OpenSslPtr<X509_SIG, X509_SIG_free>;
using StorePtr = OpenSslPtr<X509_STORE, X509_STORE_free>;
using BioPtr = OpenSslPtr<BIO, BIO_free>;
using MdContextPtr = OpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;
using ObjectPtr = OpenSslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;
using TstInfoPtr = OpenSslPtr<TS_TST_INFO, TS_TST_INFO_free>;
using TsVerifyPtr = OpenSslPtr<TS_VERIFY_CTX, TS_VERIFY_CTX_free>;

/// The OpenSSL error queue's oldest entry as text (with its detail, such as the certificate error of
/// a failed chain), or fallback when the queue is empty. Empties the queue: a verification's errors
/// must not surface later in an unrelated TLS connection on the same thread.
std::string takeOpenSslError(const char *fallback);

/// The digest for an algorithm that Authenticode may use here: SHA-256, SHA-384 or SHA-512. MD5 and
/// SHA-1 are refused because colliding files can be made for them.
const EVP_MD *acceptedDigest(const X509_ALGOR *algorithm);

/// An object identifier given in dotted form, such as "1.3.6.1.4.1.311.2.1.4".
ObjectPtr objectId(const char *dotted);

} // namespace kelvra::platform::authenticode
