#include "check.h"

#include "localname.h"

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

using namespace kelvra::platform;

namespace {

std::u16string uniqueKey(const char16_t *what) {
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    return u"kelvra-launcher-test-" + std::u16string(what) + u"-" + std::u16string(pid.begin(), pid.end());
}

std::wstring wide(const std::u16string &text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring ownSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    wchar_t *text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text);
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

/// An instance of the pipe made as Qt's local server makes its own.
HANDLE serverInstance(const std::wstring &name) {
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0,
                            3000, nullptr);
}

HANDLE connectClient(const std::wstring &name) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

} // namespace

// Pipes of all sessions share one namespace: the name holds the user's SID.
KELVRA_TEST(nameHoldsTheUsersSid) {
    const std::u16string key = uniqueKey(u"sid");
    const auto name = createLocalName(key);
    CHECK_EQ(wide(name->fullName()), L"\\\\.\\pipe\\" + wide(key) + L"-" + ownSid());
}

// The claimed first instance takes no client: a later start reaches only the server's own instances,
// which join the claimed name.
KELVRA_TEST(claimedNameTakesClientsOnlyOnTheServersInstances) {
    const auto name = createLocalName(uniqueKey(u"claim"));
    const std::wstring full = wide(name->fullName());
    CHECK_EQ(name->claim(), std::string());

    const HANDLE refused = connectClient(full);
    CHECK(refused == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), DWORD(ERROR_PIPE_BUSY));

    const HANDLE server = serverInstance(full);
    CHECK(server != INVALID_HANDLE_VALUE);
    const HANDLE client = connectClient(full);
    CHECK(client != INVALID_HANDLE_VALUE);
    // The pipe buffers nothing, as Qt's: the server reads before the client writes.
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char received[13] = {};
    DWORD read = 0;
    const bool readAtOnce = ReadFile(server, received, sizeof received, &read, &overlapped);
    CHECK(readAtOnce || GetLastError() == ERROR_IO_PENDING);
    DWORD written = 0;
    CHECK(WriteFile(client, "come forward\n", 13, &written, nullptr));
    CHECK(GetOverlappedResult(server, &overlapped, &read, TRUE));
    CHECK_EQ(std::string(received, read), std::string("come forward\n"));
    CHECK(name->servedByThisUser(reinterpret_cast<std::intptr_t>(client)));
    CloseHandle(overlapped.hEvent);
    CloseHandle(client);
    CloseHandle(server);
}

// A pipe that another program made first at the name is not joined, whatever instance count it allows;
// once its maker ends, the name can be claimed.
KELVRA_TEST(pipeMadeFirstByAnotherProgramIsRefused) {
    for (const DWORD instances : {DWORD(PIPE_UNLIMITED_INSTANCES), DWORD(1)}) {
        const kelvra::test::Row row("instances allowed: " + std::to_string(instances));
        const auto name = createLocalName(uniqueKey(instances == 1 ? u"taken-one" : u"taken-many"));
        const std::wstring full = wide(name->fullName());
        const HANDLE other = CreateNamedPipeW(full.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                              instances, 0, 0, 0, nullptr);
        CHECK(other != INVALID_HANDLE_VALUE);
        const std::string refused = name->claim();
        CHECK(refused.find("Another process holds the pipe") != std::string::npos);
        // The other program's instance still takes its clients: the claim left it as it was.
        const HANDLE client = connectClient(full);
        CHECK(client != INVALID_HANDLE_VALUE);
        CloseHandle(client);
        CloseHandle(other);
        CHECK_EQ(name->claim(), std::string());
    }
}

// Only a connected pipe whose server runs as this user counts as this user's.
KELVRA_TEST(servedByThisUserNeedsAPipeOfThisUser) {
    const auto name = createLocalName(uniqueKey(u"served"));
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file =
        std::wstring(folder) + L"kelvra-localname-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE notAPipe = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    CHECK(notAPipe != INVALID_HANDLE_VALUE);
    CHECK(!name->servedByThisUser(reinterpret_cast<std::intptr_t>(notAPipe)));
    CloseHandle(notAPipe);
}
