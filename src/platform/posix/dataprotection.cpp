#include "../dataprotection.h"
#include "../foldername.h"
#include "utf.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kelvra::platform {
namespace {

// Blob layout: magic, version, nonce, ciphertext, tag. The header is authenticated as well.
constexpr std::string_view kMagic = "KVDP";
constexpr unsigned char kVersion = 1;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kHeaderSize = 4 + 1;

constexpr unsigned long kInvalidData = 13; // the error code Windows gives for a blob it cannot read

using Key = std::array<unsigned char, kKeySize>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void fail(const char *what, unsigned long code) {
    throw DataProtectionError(what, code);
}

bool readAll(int fd, unsigned char *data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char *data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// The user's key lives in $XDG_CONFIG_HOME, outside the data folder, so a store file copied to
/// another account cannot be read there. It is made once, 0600, with O_EXCL so that two launchers
/// starting together agree on one key.
class AesGcmDataProtection : public DataProtection {
public:
    AesGcmDataProtection(const std::u16string &company, const std::u16string &product)
        : m_names(folderNamesFor(company, product, u"launcher")) {}

    std::string protect(const std::string &plain) const override {
        const Key key = userKey();
        std::array<unsigned char, kNonceSize> nonce{};
        if (RAND_bytes(nonce.data(), nonce.size()) != 1)
            fail("Failure on protecting data: no random nonce", ERR_get_error());

        std::string blob(kMagic);
        blob += static_cast<char>(kVersion);
        blob.append(reinterpret_cast<const char *>(nonce.data()), nonce.size());
        const std::size_t cipherAt = blob.size();
        blob.resize(cipherAt + plain.size() + kTagSize);
        auto *out = reinterpret_cast<unsigned char *>(blob.data());

        CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        int length = 0;
        if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
            EVP_EncryptUpdate(ctx.get(), nullptr, &length, out, kHeaderSize) != 1 ||
            EVP_EncryptUpdate(ctx.get(), out + cipherAt, &length,
                              reinterpret_cast<const unsigned char *>(plain.data()),
                              static_cast<int>(plain.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), out + cipherAt + length, &length) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + cipherAt + plain.size()) != 1)
            fail("Failure on protecting data", ERR_get_error());
        return blob;
    }

    std::string unprotect(const std::string &blob) const override {
        constexpr const char *kFailure = "Failure on unprotecting data";
        if (blob.size() < kHeaderSize + kNonceSize + kTagSize || blob.compare(0, kMagic.size(), kMagic) != 0 ||
            static_cast<unsigned char>(blob[kMagic.size()]) != kVersion)
            fail(kFailure, kInvalidData);
        const Key key = userKey();
        const auto *in = reinterpret_cast<const unsigned char *>(blob.data());
        const unsigned char *nonce = in + kHeaderSize;
        const unsigned char *cipher = nonce + kNonceSize;
        const std::size_t cipherSize = blob.size() - kHeaderSize - kNonceSize - kTagSize;
        std::array<unsigned char, kTagSize> tag{};
        std::memcpy(tag.data(), cipher + cipherSize, kTagSize);

        std::string plain(cipherSize, '\0');
        CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        int length = 0;
        if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
            EVP_DecryptUpdate(ctx.get(), nullptr, &length, in, kHeaderSize) != 1 ||
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &length, cipher,
                              static_cast<int>(cipherSize)) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + length, &length) != 1)
            fail(kFailure, kInvalidData);
        return plain;
    }

private:
    Key userKey() const {
        std::filesystem::path folder = posix::baseFolder("XDG_CONFIG_HOME", "/.config");
        std::filesystem::create_directories(folder);
        for (const auto &name : m_names) {
            folder /= posix::toUtf8(name);
            if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
                fail("Failure on creating the key folder", errno);
        }
        const std::filesystem::path file = folder / "data-protection.key";
        Key key{};
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const bool made = RAND_bytes(key.data(), key.size()) == 1 && writeAll(fd, key.data(), key.size()) &&
                                  ::fsync(fd) == 0;
                ::close(fd);
                if (!made) {
                    ::unlink(file.c_str());
                    fail("Failure on making the data protection key", errno);
                }
                return key;
            }
            if (errno != EEXIST)
                fail("Failure on making the data protection key", errno);
            const int existing = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (existing >= 0) {
                const bool read = readAll(existing, key.data(), key.size());
                ::close(existing);
                if (read)
                    return key;
            }
            // Another launcher is still writing the key, or it was removed: try once more.
            ::usleep(20000);
        }
        fail("Failure on reading the data protection key", errno);
    }

    std::vector<std::u16string> m_names;
};

} // namespace

std::unique_ptr<DataProtection> createDataProtection(const std::u16string &company, const std::u16string &product) {
    return std::make_unique<AesGcmDataProtection>(company, product);
}

} // namespace kelvra::platform
