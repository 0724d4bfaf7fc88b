// The settings store's decoding takes any decrypted bytes (a damaged or tampered file). It answers
// content or one of its own errors, never anything else, and the content it answers survives being
// written and read back unchanged.
#include "core/boundedjson.h"
#include "store/storefile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kelvra::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    StoreContent content;
    try {
        content = decodeStore(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const EncodingError &) {
        return 0;
    } catch (const kelvra::MalformedJson &) {
        return 0;
    } catch (const FormatError &) {
        return 0;
    }
    const std::string written = encodeStore(content);
    const StoreContent readBack = decodeStore(written);
    if (readBack != content || encodeStore(readBack) != written)
        std::abort();
    return 0;
}
