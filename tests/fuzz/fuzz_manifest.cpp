// The versions manifest as the update server might answer: the input's first line is the
// "content-type" header (none when the line is empty), the rest the body. Decoding, parsing and
// reading the three versions answer values or ManifestError, nothing else.
#include "autoupdate/manifest.h"

#include <cstdint>
#include <optional>

using namespace kelvra::autoupdate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray header = input.left(lineEnd < 0 ? 0 : lineEnd);
    const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);
    try {
        const Manifest manifest =
            Manifest::parse(body, header.isEmpty() ? std::nullopt : std::optional<QByteArray>(header));
        for (const char *member : {"launcher", "CLI", "DLL"}) {
            try {
                manifest.version(member);
            } catch (const ManifestError &) {
            }
        }
    } catch (const ManifestError &) {
    }
    return 0;
}
