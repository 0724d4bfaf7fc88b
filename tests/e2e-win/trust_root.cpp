// Adds a root certificate (PEM) to the current Windows user's trusted roots, so that the TLS of the
// Wine prefix the first run uses trusts the local update server's test certificate. Exit code 1 when
// the certificate cannot be read or added.

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int wmain(int argc, wchar_t *argv[]) {
    if (argc != 2) {
        std::fputs("usage: trust_root ROOT_PEM\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                             nullptr)) {
        std::fputs("trust_root: no PEM certificate in the file\n", stderr);
        return 1;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    const bool added = store && CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    if (store)
        CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "trust_root: the certificate could not be added (error %lu)\n", error);
        return 1;
    }
    return 0;
}
