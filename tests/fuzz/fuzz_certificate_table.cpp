// The Authenticode verifier on a certificate table appended to a fixed valid image: the signed test
// DLL without its own table, its certificate directory entry pointing at the input. The input is what
// the PKCS#7 reader and the chain checks see, with the PE headers out of the way.
#include "verifierfixture.h"

#include <cstring>

namespace {

std::uint32_t u32(const std::vector<unsigned char> &bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

struct Image {
    std::vector<unsigned char> bytes; ///< the image up to its certificate table
    std::size_t entry = 0;            ///< the certificate directory entry
};

const Image &image() {
    static const Image fixed = [] {
        Image image{kelvra::fuzz::readWhole(KELVRA_FUZZ_SIGNED_IMAGE), 0};
        const std::size_t optionalHeader = u32(image.bytes, 0x3c) + 24;
        const bool pe32Plus = image.bytes[optionalHeader] == 0x0b && image.bytes[optionalHeader + 1] == 0x02;
        image.entry = optionalHeader + (pe32Plus ? 112 : 96) + 4 * 8;
        image.bytes.resize(u32(image.bytes, image.entry));
        return image;
    }();
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<unsigned char> file = image().bytes;
    const auto tableSize = static_cast<std::uint32_t>(size);
    std::memcpy(file.data() + image().entry + 4, &tableSize, sizeof tableSize);
    file.insert(file.end(), data, data + size);
    const char *path = kelvra::fuzz::inputFile();
    kelvra::fuzz::writeInput(path, file);
    kelvra::fuzz::judge(path);
    return 0;
}
