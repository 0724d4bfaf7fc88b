#include "../dataprotection.h"
#include "wintext.h"

#include <windows.h>

#include <dpapi.h>

#include <cstdio>
#include <limits>

namespace kelvra::platform {
namespace {

/// The code a call that succeeded without returning data is reported with.
constexpr unsigned long kNoData = ERROR_NOT_ENOUGH_MEMORY;

/// Frees a buffer that DPAPI allocated. A failure leaks the buffer but loses no data, so it is
/// only worth a diagnostic line.
void release(void *buffer) {
    if (LocalFree(buffer) != nullptr)
        std::printf("LocalFree failed with error %s\n", win::hexCode(GetLastError()).c_str());
}

DATA_BLOB blobOf(const std::string &bytes, const char *failure) {
    if (bytes.size() > std::numeric_limits<DWORD>::max())
        throw DataProtectionError(failure, ERROR_INVALID_PARAMETER);
    return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE *>(const_cast<char *>(bytes.data()))};
}

/// Copies what DPAPI returned and frees its buffer.
std::string takeResult(DATA_BLOB &result) {
    std::string bytes(reinterpret_cast<const char *>(result.pbData), result.cbData);
    release(result.pbData);
    return bytes;
}

/// DPAPI bound to the current user's credentials, called with no description, no entropy, no
/// prompt and no flags, so that blobs stay readable by any build of the launcher for this user.
class DpapiDataProtection : public DataProtection {
  public:
    std::string protect(const std::string &plain) const override {
        static constexpr const char *kFailure = "Failure on CryptProtectData()";
        DATA_BLOB input = blobOf(plain, kFailure);
        DATA_BLOB output{};
        if (!CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output))
            throw DataProtectionError(kFailure, GetLastError());
        if (output.pbData == nullptr)
            throw DataProtectionError(kFailure, kNoData);
        return takeResult(output);
    }

    std::string unprotect(const std::string &blob) const override {
        static constexpr const char *kFailure = "Failure on CryptUnprotectData()";
        DATA_BLOB input = blobOf(blob, kFailure);
        DATA_BLOB output{};
        if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output))
            throw DataProtectionError(kFailure, GetLastError());
        if (output.pbData == nullptr)
            throw DataProtectionError(kFailure, kNoData);
        return takeResult(output);
    }
};

} // namespace

// DPAPI keeps its keys with the user's account, so no folder of the launcher's own is needed.
std::unique_ptr<DataProtection> createDataProtection(const std::u16string &, const std::u16string &) {
    return std::make_unique<DpapiDataProtection>();
}

} // namespace kelvra::platform
