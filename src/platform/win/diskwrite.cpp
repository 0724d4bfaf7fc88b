#include "../diskwrite.h"

#include "wintext.h"

#include <windows.h>

#include <io.h>

namespace kelvra::platform {

std::string flushToDisk(int fileDescriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fileDescriptor));
    if (handle == INVALID_HANDLE_VALUE)
        return win::systemMessage(ERROR_INVALID_HANDLE);
    if (FlushFileBuffers(handle))
        return {};
    return win::systemMessage(GetLastError());
}

std::string replaceFile(const std::filesystem::path &from, const std::filesystem::path &to) {
    // No MOVEFILE_COPY_ALLOWED: both lie in one folder, and a copy would not be one step. Write-through
    // makes the new name itself reach the disk before this returns.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return win::systemMessage(GetLastError());
}

} // namespace kelvra::platform
