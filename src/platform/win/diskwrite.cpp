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

std::string renewModificationTime(const std::filesystem::path &path) {
    // Writing attributes is outside the sharing rules: the holder's share mode need only admit reading.
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return win::systemMessage(GetLastError());
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const bool renewed = SetFileTime(file, nullptr, nullptr, &now);
    const DWORD error = GetLastError();
    CloseHandle(file);
    return renewed ? std::string() : win::systemMessage(error);
}

} // namespace kelvra::platform
