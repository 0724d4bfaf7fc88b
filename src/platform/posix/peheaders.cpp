/*
 * Locates a PE image's data directories and sections by file offset. The constructor follows the
 * DOS header to the optional header and stores the offsets that the later lookups start from. Each
 * read goes through field(), which checks the range before calling the reader.
 */
#include "peheaders.h"

#include <utility>

namespace kelvra::platform::pe {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint64_t kDosHeaderSize = 0x40;
constexpr std::uint64_t kSectionHeaderSize = 40;

} // namespace

Headers::Headers(std::uint64_t fileSize, ReadAt read) : m_fileSize(fileSize), m_read(std::move(read)) {
    // A file shorter than the DOS header counts as NotPeImage; later reads past the end throw
    // CutShort.
    if (!fits(0, kDosHeaderSize) || u16(0) != 0x5a4d) // "MZ"
        throw BadHeaders{Fault::NotPeImage};
    const std::uint64_t peHeader = u32(0x3c);
    if (u32(peHeader) != 0x00004550) // "PE\0\0"
        throw BadHeaders{Fault::NotPeImage};

    // Offsets count from the 4-byte signature, which the 20-byte file header follows. With
    // peHeader 0x80 and an optional header size of 0xF0, the optional header spans 0x98 to 0x188.
    m_sectionCount = u16(peHeader + 6);
    m_optionalHeader = peHeader + 24;
    m_optionalHeaderEnd = m_optionalHeader + u16(peHeader + 20);
    std::uint64_t directoryCount = 0;
    switch (u16(m_optionalHeader)) {
    case kPe32Magic:
        directoryCount = m_optionalHeader + 92;
        break;
    case kPe32PlusMagic:
        directoryCount = m_optionalHeader + 108;
        break;
    default:
        throw BadHeaders{Fault::UnknownOptionalHeader};
    }
    m_directoryCount = u32(directoryCount);
    m_directories = directoryCount + 4;
}

std::optional<Directory> Headers::directory(std::uint32_t index) const {
    const std::uint64_t entry = m_directories + 8 * std::uint64_t(index);
    // The count and the optional header's size must both have room for the entry: a file may claim
    // more directories than its optional header holds.
    if (m_directoryCount <= index || entry + 8 > m_optionalHeaderEnd)
        return std::nullopt;
    return Directory{entry, u32(entry), u32(entry + 4)};
}

std::vector<Section> Headers::sections() const {
    std::vector<Section> sections;
    for (std::uint16_t i = 0; i < m_sectionCount; ++i) {
        // The table starts where the declared optional header size ends, not after the last
        // directory entry.
        const std::uint64_t header = m_optionalHeaderEnd + kSectionHeaderSize * i;
        sections.push_back({u32(header + 12), u32(header + 16), u32(header + 20)});
    }
    return sections;
}

std::uint64_t Headers::field(std::uint64_t offset, unsigned size) const {
    if (!fits(offset, size))
        throw BadHeaders{Fault::CutShort};
    // The buffer limits size to 4; u16() and u32() ask for 2 and 4.
    unsigned char bytes[4] = {};
    m_read(offset, bytes, size);
    return littleEndian(bytes, size);
}

// Bytes 4D 5A give 0x5A4D.
std::uint64_t littleEndian(const unsigned char *bytes, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= std::uint64_t(bytes[i]) << (8 * i);
    return value;
}

} // namespace kelvra::platform::pe
