#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace kelvra::platform::authenticode {

/// A file opened for reading at any offset, so that a large file is looked at in small pieces and
/// never held whole: what comes from the network may be any size.
class ImageFile {
public:
    /// Throws Rejected when the file cannot be opened.
    explicit ImageFile(const std::filesystem::path &path);
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    std::uint64_t size() const { return m_size; }
    /// size bytes at offset; throws Rejected when they are not all there or cannot be read.
    std::vector<unsigned char> read(std::uint64_t offset, std::size_t size) const;
    /// Passes the bytes in [begin, end) to consume in pieces of at most a mebibyte.
    void stream(std::uint64_t begin, std::uint64_t end,
                const std::function<void(const unsigned char *, std::size_t)> &consume) const;
    /// size bytes at offset into data; throws Rejected as read() does.
    void readInto(std::uint64_t offset, unsigned char *data, std::size_t size) const;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

/// Where a PE file keeps the parts that its Authenticode image digest leaves out.
struct ImageLayout {
    std::uint64_t checksumOffset = 0;         ///< the optional header's CheckSum field (4 bytes)
    std::uint64_t certificateEntryOffset = 0; ///< the certificate table's data-directory entry (8 bytes)
    std::uint64_t certificateTableOffset = 0; ///< the certificate table, a file offset, up to the file's end
    std::uint64_t certificateTableSize = 0;
};

/// The layout of a signed PE image, read from its headers alone; throws Rejected for anything that is
/// not a well-formed one. Every offset is checked against the file's size: the file comes from the
/// network.
ImageLayout readImageLayout(const ImageFile &file);

/// The Authenticode digest of a PE image: every byte before the certificate table except the checksum
/// and the certificate table's directory entry, in file order, read in pieces. For the section layout
/// linkers make (sections back to back after the headers) this is the per-section digest of the
/// Authenticode format; in a file with gaps it covers the gaps as well, so no byte outside the
/// signature escapes it.
std::vector<unsigned char> imageDigest(const ImageFile &file, const ImageLayout &layout,
                                       const EVP_MD *digest);

} // namespace kelvra::platform::authenticode
