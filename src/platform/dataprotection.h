#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace kelvra::platform {

/// A failure to protect or unprotect data, carrying the system's error code.
class DataProtectionError : public std::runtime_error {
public:
    DataProtectionError(const std::string &message, unsigned long code)
        : std::runtime_error(message + " (error code " + std::to_string(code) + ")"), m_code(code) {}
    unsigned long code() const noexcept { return m_code; }

private:
    unsigned long m_code;
};

/// The per-user key exists but cannot be read now (denied access, an I/O error), or cannot be made.
/// Nothing is known about the protected data then, so nothing may be discarded for it.
class KeyUnavailableError : public DataProtectionError {
public:
    using DataProtectionError::DataProtectionError;
};

/// The per-user key has a length no key ever has (a crash of an older launcher while making it, a
/// damaged disk): it can never decrypt anything. It has already been renamed to keyFile + suffix, never
/// deleted, so the next operation makes a new key; whatever was protected under it should go aside with
/// the same suffix.
class UnusableKeyError : public DataProtectionError {
public:
    UnusableKeyError(const std::string &keyFile, const std::string &suffix, unsigned long length)
        : DataProtectionError("The data protection key " + keyFile + " is unusable (" +
                                  std::to_string(length) + " bytes long)",
                              13),
          m_keyFile(keyFile), m_suffix(suffix) {}
    const std::string &keyFile() const noexcept { return m_keyFile; }
    const std::string &suffix() const noexcept { return m_suffix; }

private:
    std::string m_keyFile;
    std::string m_suffix;
};

/// Encrypts data so that only the current user can read it back.
/// Both operations throw DataProtectionError; unprotect does so for any blob it cannot
/// authenticate (another user's, damaged, truncated or empty). Where the platform keeps a key of its
/// own, a problem with that key is a KeyUnavailableError or an UnusableKeyError instead, which says
/// nothing about the blob.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual std::string protect(const std::string &plain) const = 0;
    virtual std::string unprotect(const std::string &blob) const = 0;
};

/// The platform's data protection: DPAPI on Windows, AES-256-GCM with a per-user key elsewhere.
/// company and product name the per-user key's folder where the platform needs one.
std::unique_ptr<DataProtection> createDataProtection(const std::u16string &company,
                                                     const std::u16string &product);

} // namespace kelvra::platform
