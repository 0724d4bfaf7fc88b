#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <span>
#include <vector>

namespace kelvra::platform::authenticode {

/// Where a PE file keeps the parts that its Authenticode image digest leaves out.
struct ImageLayout {
    std::size_t checksumOffset = 0;         ///< the optional header's CheckSum field (4 bytes)
    std::size_t certificateEntryOffset = 0; ///< the certificate table's data-directory entry (8 bytes)
    std::size_t certificateTableOffset = 0; ///< the certificate table, a file offset, up to the file's end
    std::size_t certificateTableSize = 0;
};

/// The layout of a signed PE image; throws Rejected for anything that is not a well-formed one. Every
/// offset is checked against the file's size: the file comes from the network.
ImageLayout readImageLayout(std::span<const unsigned char> file);

/// The Authenticode digest of a PE image: every byte before the certificate table except the checksum
/// and the certificate table's directory entry, in file order. For the section layout linkers make
/// (sections back to back after the headers) this is the per-section digest of the Authenticode format;
/// in a file with gaps it covers the gaps as well, so no byte outside the signature escapes it.
std::vector<unsigned char> imageDigest(std::span<const unsigned char> file, const ImageLayout &layout,
                                       const EVP_MD *digest);

} // namespace kelvra::platform::authenticode
