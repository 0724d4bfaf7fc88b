#include "../launcherend.h"
#include "processuser.h"
#include "wintext.h"

#include <windows.h>

#include <string>

namespace kelvra::platform {
namespace {

constexpr DWORD kGoneWithinMs = 5000;

std::string describe(std::int64_t pid) {
    return "process " + std::to_string(pid);
}

/// The full path of the program that process runs; empty when it cannot be read.
std::wstring programOf(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return {};
    path.resize(size);
    return path;
}

} // namespace

std::string endLauncherProcess(std::int64_t pid, const std::filesystem::path &program) {
    if (pid <= 0 || pid > MAXDWORD)
        return "The lock names no process";
    // The handle pins the process: its id cannot pass to another process while the checks run.
    const win::Handle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE,
                                          FALSE, static_cast<DWORD>(pid)));
    if (!process) {
        const DWORD error = GetLastError();
        // An id that names no process any more: it has gone already.
        if (error == ERROR_INVALID_PARAMETER)
            return {};
        return "Cannot reach " + describe(pid) + ": " + win::systemMessage(error);
    }
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
        return {};
    if (!win::runsAsThisUser(process.get()))
        return describe(pid) + " runs as another user";
    const std::wstring running = programOf(process.get());
    if (running.empty())
        return "Cannot tell which program " + describe(pid) + " runs: " + win::systemMessage(GetLastError());
    const std::wstring launcher = std::filesystem::path(program).make_preferred().wstring();
    // Windows paths compare without regard to letter case.
    if (CompareStringOrdinal(running.c_str(), static_cast<int>(running.size()), launcher.c_str(),
                             static_cast<int>(launcher.size()), TRUE) != CSTR_EQUAL)
        return describe(pid) + " runs " + win::utf8FromWide(running) + ", not the launcher";

    if (!TerminateProcess(process.get(), 1))
        return "Cannot end " + describe(pid) + ": " + win::systemMessage(GetLastError());
    if (WaitForSingleObject(process.get(), kGoneWithinMs) != WAIT_OBJECT_0)
        return describe(pid) + " was told to end but is still there after " +
               std::to_string(kGoneWithinMs / 1000) + " s";
    return {};
}

} // namespace kelvra::platform
