#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kelvra::platform::pe {

/// What is wrong with headers that are not a PE image's. Each reader puts it in its own words: the
/// signature check's reach the player's log, the version reader's only mean "no version".
enum class Fault {
    CutShort,              ///< a header field lies past the end of the file
    NotPeImage,            ///< no "MZ" header, or no PE signature where it points
    UnknownOptionalHeader, ///< an optional header that is neither PE32 nor PE32+
};

/// Thrown by Headers for a file whose headers are not those of a PE image.
struct BadHeaders {
    Fault fault;
};

/// The number that size bytes (at most 8) hold, lowest byte first, as every field of a PE file does.
std::uint64_t littleEndian(const unsigned char *bytes, unsigned size);

/// Reads size bytes at offset into data; only ever asked for bytes that lie inside the file.
using ReadAt = std::function<void(std::uint64_t offset, unsigned char *data, std::size_t size)>;

/// A data directory entry: where a table lies, as the optional header gives it.
struct Directory {
    std::uint64_t entryOffset; ///< the entry's own file offset (8 bytes: address, then size)
    std::uint32_t address;     ///< a memory address, except for the certificate table's file offset
    std::uint32_t size;
};

/// A section header's placing of a section's bytes in the file.
struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

/// The headers of a PE image (PE32 or PE32+) as far as its readers here need them. Every field is read
/// through a check against the file's size, with 64-bit offsets so that a hostile 32-bit field plus a
/// header size cannot wrap around: the file comes from the network.
class Headers {
public:
    /// Reads the DOS header, the PE signature, the file header and the optional header up to its
    /// directory count; throws BadHeaders.
    Headers(std::uint64_t fileSize, ReadAt read);

    /// The optional header's CheckSum field (4 bytes).
    std::uint64_t checksumOffset() const { return m_optionalHeader + 64; }

    /// The data directory entry at index, or nothing when the optional header holds no such entry;
    /// throws BadHeaders when the entry lies past the file's end.
    std::optional<Directory> directory(std::uint32_t index) const;

    /// The section table, which follows the optional header; throws BadHeaders when it lies past the
    /// file's end.
    std::vector<Section> sections() const;

private:
    std::uint16_t u16(std::uint64_t offset) const { return static_cast<std::uint16_t>(field(offset, 2)); }
    std::uint32_t u32(std::uint64_t offset) const { return static_cast<std::uint32_t>(field(offset, 4)); }
    std::uint64_t field(std::uint64_t offset, unsigned size) const;
    bool fits(std::uint64_t offset, std::uint64_t size) const {
        return offset <= m_fileSize && size <= m_fileSize - offset;
    }

    std::uint64_t m_fileSize;
    ReadAt m_read;
    std::uint16_t m_sectionCount = 0;
    std::uint64_t m_optionalHeader = 0;
    std::uint64_t m_optionalHeaderEnd = 0;
    std::uint32_t m_directoryCount = 0;
    std::uint64_t m_directories = 0;
};

} // namespace kelvra::platform::pe
