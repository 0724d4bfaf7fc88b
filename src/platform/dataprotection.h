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

/// Encrypts data so that only the current user can read it back.
/// Both operations throw DataProtectionError; unprotect does so for any blob it cannot
/// authenticate (another user's, damaged, truncated or empty).
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual std::string protect(const std::string &plain) const = 0;
    virtual std::string unprotect(const std::string &blob) const = 0;
};

/// The platform's data protection: DPAPI on Windows, AES-256-GCM with a per-user key elsewhere.
/// company and product name the per-user key's folder where the platform needs one.
std::unique_ptr<DataProtection> createDataProtection(const std::u16string &company, const std::u16string &product);

} // namespace kelvra::platform
