#include "../dataprotection.h"
#include "../foldername.h"
#include "utf.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <memory>
#include <optional>

namespace kelvra::platform {
namespace {

// Before main, so that it is OpenSSL's first initialisation, which alone decides: no clean-up at exit.
// Run by exit(), that clean-up frees the state that a worker thread still ending uses in its own
// thread-exit handler (the thread pool's threads end during the toolkit's teardown), and the heap is
// corrupted; the system takes the process's memory back at its end anyway.
const bool kOpenSslKeptToTheEnd = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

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

/// Reads until size bytes or the end of the file; answers how many were read, or -1 on an error.
ssize_t readUpTo(int fd, unsigned char *data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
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

[[noreturn]] void keyUnavailable(const char *what, const std::filesystem::path &file, int error) {
    throw KeyUnavailableError(std::string(what) + " " + file.string() + ": " + std::strerror(error),
                              static_cast<unsigned long>(error));
}

/// The key's file name; a key in the making is "data-protection.key.<random>.new" beside it.
constexpr std::string_view kKeyFileName = "data-protection.key";
constexpr std::string_view kKeyInTheMakingSuffix = ".new";

/// The suffix an unusable key is renamed with: when it was found, in UTC.
std::string asideSuffix() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, ".unusable-%Y%m%d-%H%M%S", &utc);
    return text;
}

/// The user's key lives in $XDG_CONFIG_HOME, outside the data folder, so a store file copied to
/// another account cannot be read there. It is written whole into a temporary file and linked into
/// place, which never replaces an existing key: two launchers starting together agree on one key, and a
/// crash never leaves a key cut short.
class AesGcmDataProtection : public DataProtection {
public:
    AesGcmDataProtection(const std::u16string &company, const std::u16string &product)
        : m_names(folderNamesFor(company, product, u"launcher")) {
        removeLeftoverKeys();
    }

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
        if (!ctx ||
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
            EVP_EncryptUpdate(ctx.get(), nullptr, &length, out, kHeaderSize) != 1 ||
            EVP_EncryptUpdate(ctx.get(), out + cipherAt, &length,
                              reinterpret_cast<const unsigned char *>(plain.data()),
                              static_cast<int>(plain.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), out + cipherAt + length, &length) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + cipherAt + plain.size()) !=
                1)
            fail("Failure on protecting data", ERR_get_error());
        return blob;
    }

    std::string unprotect(const std::string &blob) const override {
        constexpr const char *kFailure = "Failure on unprotecting data";
        if (blob.size() < kHeaderSize + kNonceSize + kTagSize ||
            blob.compare(0, kMagic.size(), kMagic) != 0 ||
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
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + length,
                                &length) != 1)
            fail(kFailure, kInvalidData);
        return plain;
    }

private:
    Key userKey() const {
        const std::filesystem::path folder = keyFolder();
        const std::filesystem::path file = folder / kKeyFileName;
        // Each round either answers, throws, or finds the key changed by another launcher meanwhile.
        for (int round = 0; round < 3; ++round) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno != ENOENT)
                    keyUnavailable("Cannot read the data protection key", file, errno);
                if (const auto made = makeKey(folder, file))
                    return *made;
                continue;
            }
            // One byte more than a key, to tell a key from a longer file.
            std::array<unsigned char, kKeySize + 1> bytes{};
            struct stat seen {};
            const ssize_t length = readUpTo(fd, bytes.data(), bytes.size());
            const int readError = errno;
            const bool described = ::fstat(fd, &seen) == 0;
            ::close(fd);
            if (length < 0 || !described)
                keyUnavailable("Cannot read the data protection key", file, length < 0 ? readError : errno);
            if (static_cast<std::size_t>(length) == kKeySize) {
                Key key{};
                std::copy_n(bytes.begin(), kKeySize, key.begin());
                return key;
            }
            setAside(file, seen);
        }
        keyUnavailable("Cannot read the data protection key", file, EAGAIN);
    }

    std::filesystem::path keyFolderPath() const {
        std::filesystem::path folder = posix::baseFolder("XDG_CONFIG_HOME", "/.config");
        for (const auto &name : m_names)
            folder /= posix::toUtf8(name);
        return folder;
    }

    /// A launcher that crashed while making the key leaves its temporary file behind (never a key: it
    /// is linked into place only once whole). Those are removed at start; one younger than a few
    /// seconds may be another launcher's key in the making and stays.
    void removeLeftoverKeys() const {
        constexpr auto kInTheMaking = std::chrono::seconds(10);
        std::error_code error;
        const auto now = std::filesystem::file_time_type::clock::now();
        // Never throws: a folder that cannot be listed keeps its leftovers, which harm nothing.
        for (std::filesystem::directory_iterator entry(keyFolderPath(), error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (!name.starts_with(std::string(kKeyFileName) + ".") || !name.ends_with(kKeyInTheMakingSuffix))
                continue;
            std::error_code ignored;
            const auto written = entry->last_write_time(ignored);
            if (!ignored && now - written > kInTheMaking)
                std::filesystem::remove(entry->path(), ignored);
        }
    }

    std::filesystem::path keyFolder() const {
        std::filesystem::path folder = posix::baseFolder("XDG_CONFIG_HOME", "/.config");
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            keyUnavailable("Cannot create the data protection key's folder", folder, error.value());
        for (const auto &name : m_names) {
            folder /= posix::toUtf8(name);
            if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
                keyUnavailable("Cannot create the data protection key's folder", folder, errno);
        }
        return folder;
    }

    /// A new random key, written whole and flushed under a temporary name, then linked to file. Answers
    /// nothing when another launcher has made the key meanwhile: that one is used.
    static std::optional<Key> makeKey(const std::filesystem::path &folder,
                                      const std::filesystem::path &file) {
        Key key{};
        std::array<unsigned char, 8> tag{};
        if (RAND_bytes(key.data(), key.size()) != 1 || RAND_bytes(tag.data(), tag.size()) != 1)
            throw KeyUnavailableError("Failure on making the data protection key: no random bytes",
                                      ERR_get_error());
        std::string name = std::string(kKeyFileName) + ".";
        for (const unsigned char byte : tag)
            name += "0123456789abcdef"[byte >> 4], name += "0123456789abcdef"[byte & 15];
        const std::filesystem::path temporary = folder / (name + std::string(kKeyInTheMakingSuffix));

        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            keyUnavailable("Cannot make the data protection key", temporary, errno);
        const bool written = writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        const int linked = written ? ::link(temporary.c_str(), file.c_str()) : -1;
        const int linkError = errno;
        ::unlink(temporary.c_str());
        if (!written)
            keyUnavailable("Cannot make the data protection key", temporary, writeError);
        if (linked != 0) {
            if (linkError == EEXIST)
                return std::nullopt;
            keyUnavailable("Cannot make the data protection key", file, linkError);
        }
        // The key's name must survive a crash as well as its bytes, or data protected under it is lost.
        if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return key;
    }

    /// Renames the unusable key that was read as seen, and throws UnusableKeyError. Returns when the key
    /// at file is no longer that one (another launcher set it aside or replaced it): read it again then.
    static void setAside(const std::filesystem::path &file, const struct stat &seen) {
        const std::string base = asideSuffix();
        std::string suffix = base;
        for (int n = 2;; ++n) {
            const std::string aside = file.string() + suffix;
            if (::link(file.c_str(), aside.c_str()) == 0) {
                struct stat moved {};
                if (::stat(aside.c_str(), &moved) != 0 || moved.st_ino != seen.st_ino ||
                    moved.st_dev != seen.st_dev) {
                    ::unlink(aside.c_str());
                    return;
                }
                ::unlink(file.c_str());
                throw UnusableKeyError(file.string(), suffix, static_cast<unsigned long>(seen.st_size));
            }
            if (errno == ENOENT)
                return;
            if (errno != EEXIST)
                keyUnavailable("Cannot set the unusable data protection key aside", file, errno);
            suffix = base + "-" + std::to_string(n);
        }
    }

    std::vector<std::u16string> m_names;
};

} // namespace

std::unique_ptr<DataProtection> createDataProtection(const std::u16string &company,
                                                     const std::u16string &product) {
    return std::make_unique<AesGcmDataProtection>(company, product);
}

} // namespace kelvra::platform
