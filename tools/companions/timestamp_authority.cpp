// A test timestamp authority that answers one RFC 3161 request at a time chosen by the caller, so that
// a signature can be timestamped at a moment when its (now expired) certificate was still valid.
//
//   timestamp_authority CERT KEY UNIX_TIME < request.tsq > response.tsr
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ts.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Takes the OpenSSL free function as a template argument, so each Ptr releases its object with the
// matching call and stores no function pointer.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T *object) const { Free(object); }
};
template <typename T, auto Free> using Ptr = std::unique_ptr<T, Deleter<Free>>;

int fail(const char *what) {
    std::fprintf(stderr, "timestamp_authority: %s\n", what);
    ERR_print_errors_fp(stderr);
    return 1;
}

// data is the address of main's time variable. With the argument 1700000000 the token carries
// exactly that second; returning 1 tells OpenSSL that the time was set.
int fixedTime(TS_RESP_CTX *, void *data, long *seconds, long *microseconds) {
    *seconds = *static_cast<long *>(data);
    *microseconds = 0;
    return 1;
}

// The counter lives as long as the process, so each run starts at serial 1. OpenSSL frees the
// returned integer, and null makes the response fail.
ASN1_INTEGER *nextSerial(TS_RESP_CTX *, void *) {
    static long serial = 0;
    ASN1_INTEGER *value = ASN1_INTEGER_new();
    if (value)
        ASN1_INTEGER_set(value, ++serial);
    return value;
}

// A file that cannot be opened and PEM that cannot be parsed both give an empty pointer, so main
// needs only one check.
template <typename T, auto Read, auto Free> Ptr<T, Free> readPem(const char *path) {
    Ptr<BIO, BIO_free> file(BIO_new_file(path, "r"));
    return Ptr<T, Free>(file ? Read(file.get(), nullptr, nullptr, nullptr) : nullptr);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: timestamp_authority CERT KEY UNIX_TIME < request > response\n", stderr);
        return 2;
    }
    long time = std::strtol(argv[3], nullptr, 10);
    const auto certificate = readPem<X509, PEM_read_bio_X509, X509_free>(argv[1]);
    const auto key = readPem<EVP_PKEY, PEM_read_bio_PrivateKey, EVP_PKEY_free>(argv[2]);
    Ptr<ASN1_OBJECT, ASN1_OBJECT_free> policy(OBJ_txt2obj("1.3.6.1.4.1.99999.1", 1)); // a private test policy
    Ptr<TS_RESP_CTX, TS_RESP_CTX_free> context(TS_RESP_CTX_new());
    if (!certificate || !key || !policy || !context)
        return fail("cannot load the authority's certificate and key");

    TS_RESP_CTX_set_signer_cert(context.get(), certificate.get());
    TS_RESP_CTX_set_signer_key(context.get(), key.get());
    TS_RESP_CTX_set_signer_digest(context.get(), EVP_sha256());
    TS_RESP_CTX_set_ess_cert_id_digest(context.get(), EVP_sha256());
    // Used when the request names no policy; a request for a different one is refused.
    TS_RESP_CTX_set_def_policy(context.get(), policy.get());
    // A request whose message imprint uses a digest outside this list is rejected.
    for (const EVP_MD *digest : {EVP_sha256(), EVP_sha384(), EVP_sha512(), EVP_sha1()})
        TS_RESP_CTX_add_md(context.get(), digest);
    // OpenSSL keeps only the address, so time must stay alive until the response has been created.
    TS_RESP_CTX_set_time_cb(context.get(), fixedTime, &time);
    TS_RESP_CTX_set_serial_cb(context.get(), nextSerial, nullptr);

    Ptr<BIO, BIO_free> request(BIO_new_fp(stdin, BIO_NOCLOSE));
    Ptr<BIO, BIO_free> response(BIO_new_fp(stdout, BIO_NOCLOSE));
    Ptr<TS_RESP, TS_RESP_free> answer(TS_RESP_create_response(context.get(), request.get()));
    if (!answer || !i2d_TS_RESP_bio(response.get(), answer.get()) || BIO_flush(response.get()) != 1)
        return fail("cannot answer the request");
    // A refusal is also a well-formed response and has already been written to stdout, so the
    // status decides the exit code separately.
    const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(answer.get())));
    return status == TS_STATUS_GRANTED ? 0 : fail("the request was refused");
}
