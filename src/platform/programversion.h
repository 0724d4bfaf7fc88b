#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace kelvra::platform {

/// The four numbers of a version in a Windows program's version resource, most significant first:
/// 2.0.0.0 is {2, 0, 0, 0}.
struct ProgramVersion {
    std::array<std::uint16_t, 4> numbers{};

    std::uint16_t major() const { return numbers[0]; }
    bool operator==(const ProgramVersion &) const = default;
};

/// Reads the version that a Windows program (an executable or a library) says it belongs to.
class ProgramVersionReader {
public:
    virtual ~ProgramVersionReader() = default;
    /// The product version in the fixed part of the program's version resource, or nothing when the
    /// program has no version resource that gives one. Throws std::runtime_error when the file
    /// cannot be read at all.
    virtual std::optional<ProgramVersion> productVersion(const std::filesystem::path &program) const = 0;
};

std::unique_ptr<ProgramVersionReader> createProgramVersionReader();

} // namespace kelvra::platform
