/*
 * Finds the parts of a PE file that its Authenticode digest leaves out and hashes the rest.
 * readImageLayout lets the header parser pull bytes through readInto, and layoutOf turns the
 * certificate directory entry into offsets checked against the file's size. imageDigest needs that
 * layout first: it streams the ranges between the left-out parts into one OpenSSL digest. Failures
 * of reading, parsing or hashing surface as Rejected.
 */
#include "authenticodeimage.h"
#include "authenticodecommon.h"
#include "peheaders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

namespace kelvra::platform::authenticode {
namespace {

constexpr std::uint32_t kCertificateDirectoryIndex = 4;

constexpr std::size_t kPiece = 1024 * 1024;
/// The largest certificate table read: a signature with its chain and a timestamp takes a few tens of
/// kilobytes, and the table is read whole, so its 32-bit size field alone would let a file ask for 4 GiB.
constexpr std::uint64_t kMaximumCertificateTableSize = 1024 * 1024;

const char *describe(pe::Fault fault) {
    switch (fault) {
    case pe::Fault::NotPeImage:
        return "the file is not a PE image";
    case pe::Fault::UnknownOptionalHeader:
        return "the PE optional header has an unknown format";
    case pe::Fault::CutShort:
        break;
    }
    return "the PE headers are cut short";
}

ImageLayout layoutOf(const ImageFile &file, const pe::Headers &headers) {
    const std::optional<pe::Directory> certificates = headers.directory(kCertificateDirectoryIndex);
    if (!certificates)
        throw Rejected("the file is not signed");

    // With the entry at 296, the table may start at 304 at the earliest, and in a 10,000-byte file
    // a table at 9,000 must be exactly 1,000 bytes long. The 64-bit variables keep the sum of two
    // 32-bit header fields from wrapping.
    const std::uint64_t entry = certificates->entryOffset;
    const std::uint64_t tableOffset = certificates->address;
    const std::uint64_t tableSize = certificates->size;
    if (tableOffset == 0 && tableSize == 0)
        throw Rejected("the file is not signed");
    // The table must be the last thing in the file and lie past the headers it is described in: the
    // digest covers everything before it, so nothing may follow it unsigned.
    if (tableOffset < entry + 8 || tableSize < 8 || tableOffset + tableSize != file.size())
        throw Rejected("the certificate table is malformed");
    if (tableSize > kMaximumCertificateTableSize)
        throw Rejected("the certificate table is larger than 1 MiB");

    return {headers.checksumOffset(), entry, tableOffset, tableSize};
}

} // namespace

ImageFile::ImageFile(const std::filesystem::path &path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // A constructor that throws gets no destructor call, so the descriptor is closed here.
        if (m_fd >= 0)
            ::close(m_fd);
        throw Rejected("the file cannot be read");
    }
    m_size = static_cast<std::uint64_t>(status.st_size);
}

ImageFile::~ImageFile() {
    ::close(m_fd);
}

std::vector<unsigned char> ImageFile::read(std::uint64_t offset, std::size_t size) const {
    std::vector<unsigned char> bytes(size);
    readInto(offset, bytes.data(), size);
    return bytes;
}

void ImageFile::readInto(std::uint64_t offset, unsigned char *data, std::size_t size) const {
    // Comparing size with what is left after offset avoids a sum that could wrap: in a 100-byte
    // file, 20 bytes at 90 fail because 20 > 10. The offset test comes first so that the
    // subtraction cannot wrap either.
    if (offset > m_size || size > m_size - offset)
        throw Rejected("the file is cut short");
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means that the file has become shorter since its size was taken; without this the loop
        // would never end.
        if (n <= 0)
            throw Rejected("the file cannot be read");
        data += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
}

void ImageFile::stream(std::uint64_t begin, std::uint64_t end,
                       const std::function<void(const unsigned char *, std::size_t)> &consume) const {
    // A range of 2.5 MiB arrives as 1, 1 and 0.5 MiB in the same buffer, so consume must be done
    // with the bytes when it returns.
    std::vector<unsigned char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, end - begin)));
    for (std::uint64_t at = begin; at < end;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at));
        readInto(at, piece.data(), size);
        consume(piece.data(), size);
        at += size;
    }
}

ImageLayout readImageLayout(const ImageFile &file) {
    try {
        const pe::Headers headers(file.size(),
                                  [&file](std::uint64_t offset, unsigned char *data, std::size_t size) {
                                      file.readInto(offset, data, size);
                                  });
        return layoutOf(file, headers);
    } catch (const pe::BadHeaders &bad) {
        throw Rejected(describe(bad.fault));
    }
}

std::vector<unsigned char> imageDigest(const ImageFile &file, const ImageLayout &layout,
                                       const EVP_MD *digest) {
    // With the checksum at 216, the entry at 296 and the table at 9,000, the ranges hashed are [0,
    // 216), [220, 296) and [304, 9000).
    const struct {
        std::uint64_t begin, end;
    } pieces[] = {{0, layout.checksumOffset},
                  {layout.checksumOffset + 4, layout.certificateEntryOffset},
                  {layout.certificateEntryOffset + 8, layout.certificateTableOffset}};

    MdContextPtr context(EVP_MD_CTX_new());
    std::vector<unsigned char> value(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    bool ok = context && EVP_DigestInit_ex(context.get(), digest, nullptr) == 1;
    for (const auto &piece : pieces) {
        file.stream(piece.begin, piece.end, [&](const unsigned char *data, std::size_t size) {
            // Once ok is false, later pieces are read but no longer hashed, which also keeps a
            // null context from being used. The size here is the piece's, not the digest's.
            ok = ok && EVP_DigestUpdate(context.get(), data, size) == 1;
        });
    }
    ok = ok && EVP_DigestFinal_ex(context.get(), value.data(), &size) == 1;
    if (!ok)
        throw Rejected("the image digest cannot be computed: " + takeOpenSslError("digest failure"));
    // The buffer has room for the longest digest; the caller compares whole vectors, so SHA-256
    // must leave exactly 32 bytes.
    value.resize(size);
    return value;
}

} // namespace kelvra::platform::authenticode
