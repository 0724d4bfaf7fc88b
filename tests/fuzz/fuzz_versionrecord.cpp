// Version records as the settings store holds them: any text is a version or a VersionRecordError, and
// a version's own text reads back as the same version.
#include "autoupdate/versionrecord.h"

#include <cstdint>
#include <cstdlib>

using namespace kelvra::autoupdate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString key = QStringLiteral("installedDLLVersion");
    Version version = 0;
    try {
        version =
            parseVersionRecord(key, QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const VersionRecordError &) {
        return 0;
    }
    if (parseVersionRecord(key, versionRecordText(version)) != version)
        std::abort();
    return 0;
}
