#pragma once

#include "buildsettings.h"
#include "platform/codesignature.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace kelvra::fuzz {

/// The verifier as the test build makes it: the test publisher under the test root.
inline const platform::CodeSignatureVerifier &verifier() {
    static const auto instance =
        platform::createCodeSignatureVerifier({build::publisherName, build::publisherRootPem});
    return *instance;
}

/// The verifier takes files: each input is written to this process's own file, removed at exit.
inline const char *inputFile() {
    static char path[4096] = {};
    if (!path[0]) {
        const char *folder = std::getenv("TMPDIR");
        std::snprintf(path, sizeof path, "%s/kelvra-fuzz-XXXXXX", folder && *folder ? folder : "/tmp");
        const int fd = ::mkstemp(path);
        if (fd < 0)
            std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(path); });
    }
    return path;
}

inline void writeInput(const char *path, const std::vector<unsigned char> &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush())
        std::abort();
}

inline std::vector<unsigned char> readWhole(const char *path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        std::abort();
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// The verdict must say why whenever it refuses.
inline void judge(const char *path) {
    const platform::SignatureVerdict verdict = verifier().verify(path);
    if (!verdict.trusted && verdict.reason.empty())
        std::abort();
}

} // namespace kelvra::fuzz
