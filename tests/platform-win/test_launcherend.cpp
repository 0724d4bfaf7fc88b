#include "check.h"

#include "launcherend.h"

#include <windows.h>

#include <string>

using namespace kelvra::platform;

namespace {

std::wstring ownProgram() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

/// This test program started again, suspended before its first instruction: a process that holds what
/// it holds and answers nothing, as a launcher whose window thread waits for ever.
PROCESS_INFORMATION startSuspended() {
    std::wstring commandLine = L"\"" + ownProgram() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process))
        throw std::runtime_error("cannot start the suspended process");
    CloseHandle(process.hThread);
    return process;
}

bool hasEnded(HANDLE process) {
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

} // namespace

// A suspended process that runs the launcher's program is ended, and has gone once the call returns.
KELVRA_TEST(suspendedLauncherIsEnded) {
    const PROCESS_INFORMATION process = startSuspended();
    CHECK_EQ(endLauncherProcess(process.dwProcessId, ownProgram()), std::string());
    CHECK(hasEnded(process.hProcess));
    CloseHandle(process.hProcess);
}

// The program compares as Windows paths do: forward slashes and another letter case name it too.
KELVRA_TEST(programPathComparesAsAWindowsPath) {
    std::wstring spelled = ownProgram();
    for (wchar_t &c : spelled) {
        if (c == L'\\')
            c = L'/';
        else if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    const PROCESS_INFORMATION process = startSuspended();
    CHECK_EQ(endLauncherProcess(process.dwProcessId, spelled), std::string());
    CHECK(hasEnded(process.hProcess));
    CloseHandle(process.hProcess);
}

// A process that runs another program is left alone, whatever the lock says.
KELVRA_TEST(otherProgramIsLeftAlone) {
    const PROCESS_INFORMATION process = startSuspended();
    const std::string refused =
        endLauncherProcess(process.dwProcessId, L"C:\\Program Files\\Other\\other.exe");
    CHECK(refused.find("not the launcher") != std::string::npos);
    CHECK(!hasEnded(process.hProcess));
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
}
