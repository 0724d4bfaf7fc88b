/*
 * Builds the set of trusted roots and checks certificate chains against it. The constructor parses
 * the configured PEM text and records a failure in m_problem instead of throwing; store() reports
 * it later, or builds the shared store once from the system's roots and m_roots. requireChain runs
 * each check in a context of its own on that store.
 */
#include "authenticodetrust.h"

#include <openssl/pem.h>

namespace kelvra::platform::authenticode {
namespace {

using StoreContextPtr = OpenSslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;

} // namespace

TrustAnchors::TrustAnchors(const std::string &rootPem) {
    if (rootPem.empty())
        return;
    ERR_clear_error();
    const BioPtr bio(BIO_new_mem_buf(rootPem.data(), static_cast<int>(rootPem.size())));
    while (X509Ptr certificate{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)})
        m_roots.push_back(std::move(certificate));
    // Reading ends at the end of the text with "no start line"; anything else is a damaged certificate.
    if (ERR_GET_REASON(ERR_peek_last_error()) != PEM_R_NO_START_LINE || m_roots.empty())
        m_problem = "the configured publisher root cannot be read";
    ERR_clear_error();
}

X509_STORE *TrustAnchors::store() const {
    if (!m_problem.empty())
        throw Rejected(m_problem);
    // If the function throws, the flag stays unset and the next call tries again.
    std::call_once(m_loaded, [this] {
        StorePtr store(X509_STORE_new());
        if (!store)
            throw std::bad_alloc();
        // Without a system bundle the configured root alone decides; a missing one is no failure.
        X509_STORE_set_default_paths(store.get());
        for (const X509Ptr &root : m_roots)
            X509_STORE_add_cert(store.get(), root.get());
        ERR_clear_error();
        m_store = std::move(store);
    });
    return m_store.get();
}

void TrustAnchors::requireChain(X509 *certificate, STACK_OF(X509) * untrusted,
                                std::optional<std::time_t> at) const {
    const StoreContextPtr context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store(), certificate, untrusted) != 1)
        throw std::bad_alloc();
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_ANY);
    // A certificate that expired in 2023 still passes with a timestamp from 2022, because validity
    // is judged at that time.
    if (at)
        X509_STORE_CTX_set_time(context.get(), 0, *at);
    if (X509_verify_cert(context.get()) != 1) {
        // The reason is read from the context, not from the queue, so clearing the queue first
        // loses nothing.
        ERR_clear_error();
        throw Rejected(std::string("the signer's certificate is not trusted: ") +
                       X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
    }
}

} // namespace kelvra::platform::authenticode
