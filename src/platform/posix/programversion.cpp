#include "../programversion.h"
#include "peheaders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::platform {
namespace {

constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionResourceType = 16; // RT_VERSION
constexpr std::uint32_t kSubdirectory = 0x80000000;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";

/// The structure is not the one looked for; the program then has no version resource to read.
struct Malformed {};

/// Little-endian reads at any offset of a file, each checked against its size: the file comes from
/// the network, and only its signature has been checked.
class PeFile {
public:
    explicit PeFile(const std::filesystem::path &path) : m_path(path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (m_fd < 0 || ::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            const int error = errno;
            if (m_fd >= 0)
                ::close(m_fd);
            throw std::runtime_error("Cannot read " + path.string() + ": " + std::strerror(error));
        }
        m_size = static_cast<std::uint64_t>(status.st_size);
    }
    ~PeFile() { ::close(m_fd); }
    PeFile(const PeFile &) = delete;
    PeFile &operator=(const PeFile &) = delete;

    std::uint64_t size() const { return m_size; }
    std::uint16_t u16(std::uint64_t offset) const { return static_cast<std::uint16_t>(read(offset, 2)); }
    std::uint32_t u32(std::uint64_t offset) const { return static_cast<std::uint32_t>(read(offset, 4)); }

    /// size bytes at offset, which the caller has checked against the file's size.
    void readAt(std::uint64_t offset, unsigned char *data, std::size_t size) const {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pread(m_fd, data + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("Cannot read " + m_path.string() + ": " +
                                         (n < 0 ? std::strerror(errno) : "the file ends early"));
            done += static_cast<std::size_t>(n);
        }
    }

private:
    std::uint64_t read(std::uint64_t offset, unsigned size) const {
        if (offset > m_size || size > m_size - offset)
            throw Malformed{};
        unsigned char bytes[4] = {};
        readAt(offset, bytes, size);
        return pe::littleEndian(bytes, size);
    }

    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

/// Where the sections of the image lie in the file.
class Image {
public:
    explicit Image(const PeFile &file) : m_file(file) {
        const pe::Headers headers(file.size(),
                                  [&file](std::uint64_t offset, unsigned char *data, std::size_t size) {
                                      file.readAt(offset, data, size);
                                  });
        const std::optional<pe::Directory> resources = headers.directory(kResourceDirectoryIndex);
        if (!resources || resources->address == 0)
            throw Malformed{};
        m_resources = resources->address;
        m_sections = headers.sections();
    }

    /// The resource directory's address in memory, which the directory's own offsets start from.
    std::uint32_t resources() const { return m_resources; }

    /// The file offset of an address in memory; the address must lie in a section's bytes in the file.
    std::uint64_t offsetOf(std::uint64_t address) const {
        for (const pe::Section &section : m_sections) {
            if (address >= section.virtualAddress && address - section.virtualAddress < section.rawSize)
                return section.rawOffset + (address - section.virtualAddress);
        }
        throw Malformed{};
    }

    const PeFile &file() const { return m_file; }

private:
    const PeFile &m_file;
    std::uint32_t m_resources = 0;
    std::vector<pe::Section> m_sections;
};

/// The offset field of the resource directory entry at directory (a memory address) with the
/// identifier id, or of its first entry when id is empty.
std::uint32_t entryOf(const Image &image, std::uint64_t directory, std::optional<std::uint32_t> id) {
    const PeFile &file = image.file();
    const std::uint64_t at = image.offsetOf(directory);
    const std::uint32_t named = file.u16(at + 12);
    const std::uint32_t numbered = file.u16(at + 14);
    // Named entries come first, then those with a number; a version resource is found by number.
    for (std::uint32_t i = id ? named : 0; i < named + numbered; ++i) {
        const std::uint64_t entry = at + 16 + 8 * std::uint64_t(i);
        if (!id || file.u32(entry) == *id)
            return file.u32(entry + 4);
    }
    throw Malformed{};
}

std::uint64_t subdirectory(const Image &image, std::uint32_t offset) {
    if (!(offset & kSubdirectory))
        throw Malformed{};
    return std::uint64_t(image.resources()) + (offset & ~kSubdirectory);
}

/// The file offset of the first version resource: its type, then its first name, then its first
/// language, as the system's reader takes it.
std::uint64_t versionResource(const Image &image) {
    const std::uint64_t names = subdirectory(image, entryOf(image, image.resources(), kVersionResourceType));
    const std::uint64_t languages = subdirectory(image, entryOf(image, names, std::nullopt));
    const std::uint32_t leaf = entryOf(image, languages, std::nullopt);
    if (leaf & kSubdirectory)
        throw Malformed{};
    const std::uint64_t dataEntry = image.offsetOf(std::uint64_t(image.resources()) + leaf);
    return image.offsetOf(image.file().u32(dataEntry));
}

std::optional<ProgramVersion> readProductVersion(const PeFile &file) {
    const Image image(file);
    const std::uint64_t info = versionResource(image);
    // VS_VERSIONINFO: its length, the length of its value, its type, the key, then the value (the
    // fixed file information) at the next 32-bit boundary.
    const std::uint16_t length = file.u16(info);
    const std::uint16_t valueLength = file.u16(info + 2);
    std::uint64_t at = info + 6;
    for (const char16_t c : std::u16string_view(kVersionKey, std::size(kVersionKey))) {
        if (file.u16(at) != c)
            return std::nullopt;
        at += 2;
    }
    const std::uint64_t fixed = (at + 3) & ~std::uint64_t(3);
    if (valueLength < kFixedInfoSize || fixed + kFixedInfoSize > info + length ||
        file.u32(fixed) != kFixedInfoSignature)
        return std::nullopt;
    const std::uint32_t mostSignificant = file.u32(fixed + 16);
    const std::uint32_t leastSignificant = file.u32(fixed + 20);
    return ProgramVersion{{static_cast<std::uint16_t>(mostSignificant >> 16),
                           static_cast<std::uint16_t>(mostSignificant & 0xffff),
                           static_cast<std::uint16_t>(leastSignificant >> 16),
                           static_cast<std::uint16_t>(leastSignificant & 0xffff)}};
}

/// The version resource read from the PE image's resource directory, as Windows' own reader finds it.
class PeProgramVersionReader : public ProgramVersionReader {
public:
    std::optional<ProgramVersion> productVersion(const std::filesystem::path &program) const override {
        const PeFile file(program);
        try {
            return readProductVersion(file);
        } catch (const Malformed &) {
            return std::nullopt;
        } catch (const pe::BadHeaders &) {
            return std::nullopt;
        }
    }
};

} // namespace

std::unique_ptr<ProgramVersionReader> createProgramVersionReader() {
    return std::make_unique<PeProgramVersionReader>();
}

} // namespace kelvra::platform
