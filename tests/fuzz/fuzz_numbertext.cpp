// Number texts: any text that reads as a number is written back as a text that reads as exactly the
// same number, and so is any double (taken from the input's first eight bytes), bit for bit.
#include "home/numbertext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kelvra::home;

namespace {

void requireRoundTrip(double value) {
    const std::optional<double> readBack = readNumber(numberText(value));
    if (!readBack)
        std::abort();
    if (std::isnan(value) ? !std::isnan(*readBack) : std::memcmp(&value, &*readBack, sizeof value) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (const auto value =
            readNumber(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size))))
        requireRoundTrip(*value);
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        requireRoundTrip(value);
        roundedText(value);
    }
    return 0;
}
