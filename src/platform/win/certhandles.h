/*
 * Lets unique_ptr own CryptoAPI certificates, stores and chains by giving each kind a deleter that
 * calls its matching release function. unique_ptr does not call the deleter for a null handle.
 */
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <memory>
#include <type_traits>

namespace kelvra::platform::win {

struct CertificateRelease {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
struct StoreRelease {
    // With flag 0 the store's memory stays until certificate contexts still held from it are
    // freed.
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct ChainRelease {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};

/// Owning handles of CryptoAPI objects, released when they go out of scope.
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateRelease>;
using CertificateStore = std::unique_ptr<std::remove_pointer_t<HCERTSTORE>, StoreRelease>;
using CertificateChain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainRelease>;

} // namespace kelvra::platform::win
