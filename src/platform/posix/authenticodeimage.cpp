#include "authenticodeimage.h"
#include "authenticodecommon.h"

#include <cstdint>

namespace kelvra::platform::authenticode {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::size_t kCertificateDirectoryIndex = 4;

/// Little-endian reads that refuse to look past the end of the file. Offsets are 64-bit, so that a
/// hostile 32-bit field plus a header size cannot wrap around.
class Reader {
public:
    explicit Reader(std::span<const unsigned char> file) : m_file(file) {}

    std::uint16_t u16(std::uint64_t offset) const { return static_cast<std::uint16_t>(read(offset, 2)); }
    std::uint32_t u32(std::uint64_t offset) const { return static_cast<std::uint32_t>(read(offset, 4)); }
    bool fits(std::uint64_t offset, std::uint64_t size) const {
        return offset <= m_file.size() && size <= m_file.size() - offset;
    }

private:
    std::uint64_t read(std::uint64_t offset, unsigned size) const {
        if (!fits(offset, size))
            throw Rejected("the PE headers are cut short");
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value |= std::uint64_t(m_file[offset + i]) << (8 * i);
        return value;
    }

    std::span<const unsigned char> m_file;
};

} // namespace

ImageLayout readImageLayout(std::span<const unsigned char> file) {
    const Reader reader(file);
    if (!reader.fits(0, 0x40) || file[0] != 'M' || file[1] != 'Z')
        throw Rejected("the file is not a PE image");
    const std::uint64_t peHeader = reader.u32(0x3c);
    if (reader.u32(peHeader) != 0x00004550) // "PE\0\0"
        throw Rejected("the file is not a PE image");

    const std::uint64_t optionalHeader = peHeader + 24;
    const std::uint64_t optionalHeaderEnd = optionalHeader + reader.u16(peHeader + 20);
    std::uint64_t directoryCountOffset = 0;
    switch (reader.u16(optionalHeader)) {
    case kPe32Magic:
        directoryCountOffset = optionalHeader + 92;
        break;
    case kPe32PlusMagic:
        directoryCountOffset = optionalHeader + 108;
        break;
    default:
        throw Rejected("the PE optional header has an unknown format");
    }
    const std::uint64_t directories = directoryCountOffset + 4;
    const std::uint64_t entry = directories + 8 * kCertificateDirectoryIndex;
    if (reader.u32(directoryCountOffset) <= kCertificateDirectoryIndex || entry + 8 > optionalHeaderEnd)
        throw Rejected("the file is not signed");

    const std::uint64_t tableOffset = reader.u32(entry);
    const std::uint64_t tableSize = reader.u32(entry + 4);
    if (tableOffset == 0 && tableSize == 0)
        throw Rejected("the file is not signed");
    // The table must be the last thing in the file and lie past the headers it is described in: the
    // digest covers everything before it, so nothing may follow it unsigned.
    if (tableOffset < entry + 8 || tableSize < 8 || tableOffset + tableSize != file.size())
        throw Rejected("the certificate table is malformed");

    return {static_cast<std::size_t>(optionalHeader + 64), static_cast<std::size_t>(entry),
            static_cast<std::size_t>(tableOffset), static_cast<std::size_t>(tableSize)};
}

std::vector<unsigned char> imageDigest(std::span<const unsigned char> file, const ImageLayout &layout,
                                       const EVP_MD *digest) {
    const struct {
        std::size_t begin, end;
    } pieces[] = {{0, layout.checksumOffset},
                  {layout.checksumOffset + 4, layout.certificateEntryOffset},
                  {layout.certificateEntryOffset + 8, layout.certificateTableOffset}};

    MdContextPtr context(EVP_MD_CTX_new());
    std::vector<unsigned char> value(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    bool ok = context && EVP_DigestInit_ex(context.get(), digest, nullptr) == 1;
    for (const auto &piece : pieces)
        ok = ok && EVP_DigestUpdate(context.get(), file.data() + piece.begin, piece.end - piece.begin) == 1;
    ok = ok && EVP_DigestFinal_ex(context.get(), value.data(), &size) == 1;
    if (!ok)
        throw Rejected("the image digest cannot be computed: " + takeOpenSslError("digest failure"));
    value.resize(size);
    return value;
}

} // namespace kelvra::platform::authenticode
