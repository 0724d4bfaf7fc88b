#include "../localname.h"
#include "processuser.h"
#include "wintext.h"

#include <windows.h>

#include <sddl.h>

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace kelvra::platform {
namespace {

using win::Handle;
using win::processUser;
using win::sidOf;

struct LocalRelease {
    void operator()(void *memory) const { LocalFree(memory); }
};

std::wstring sidText(PSID sid) {
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        throw std::runtime_error("Cannot write the user's SID: " + win::systemMessage(GetLastError()));
    const std::unique_ptr<wchar_t, LocalRelease> owned(text);
    return text;
}

/// A pipe named after key and the user's SID. Pipes of all sessions share one namespace, and the SID
/// keeps the users' launchers apart; it does not keep another user from making the name first, which the
/// claim finds out.
class PipeName : public LocalName {
public:
    explicit PipeName(const std::u16string &key) : m_user(processUser(GetCurrentProcess())) {
        if (m_user.empty())
            throw std::runtime_error("Cannot tell the user this launcher runs as: " +
                                     win::systemMessage(GetLastError()));
        m_sidText = sidText(sidOf(m_user));
        m_name = L"\\\\.\\pipe\\" + win::toWide(key) + L"-" + m_sidText;
    }

    std::u16string fullName() const override { return win::fromWide(m_name); }

    // Qt's local server makes its pipe instances without FILE_FLAG_FIRST_PIPE_INSTANCE and cannot be given
    // a pipe to listen on: on a name that another program made first it would join that program's pipe,
    // whose own instances then take this user's later starts. So the first instance is made here, for this
    // user alone, and held for as long as the server listens; the server's instances join it.
    std::string claim() override {
        // Only this user may open the pipe or add instances to it; Qt's instances get the same access.
        const std::wstring access = L"D:P(A;;GA;;;" + m_sidText + L")";
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(access.c_str(), SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
            return "Cannot describe the pipe's access: " + win::systemMessage(GetLastError());
        const std::unique_ptr<void, LocalRelease> ownedDescriptor(descriptor);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        // The same open and pipe modes and instance count as Qt's, which a later instance must share.
        const HANDLE first = CreateNamedPipeW(
            m_name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, &attributes);
        if (first == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY)
                return "Another process holds the pipe " + win::utf8FromWide(m_name);
            return "Cannot create the pipe " + win::utf8FromWide(m_name) + ": " + win::systemMessage(error);
        }
        Handle server(first);
        // Wine creates another instance of an existing pipe despite FILE_FLAG_FIRST_PIPE_INSTANCE; the
        // count of instances tells there too whether the pipe was there before.
        DWORD instances = 0;
        if (!GetNamedPipeHandleStateW(first, nullptr, &instances, nullptr, nullptr, nullptr, 0))
            return "Cannot read the state of the pipe " + win::utf8FromWide(m_name) + ": " +
                   win::systemMessage(GetLastError());
        if (instances != 1)
            return "Another process holds the pipe " + win::utf8FromWide(m_name);
        // A client may connect to an instance before its server waits for one, and no one answers on this
        // instance: it is taken by a client end of this process's own, so that every later start reaches one
        // of the server's instances. Should a later start have come first, it is sent away, and a
        // disconnected instance takes no one.
        Handle client(
            CreateFileW(m_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (client.get() == INVALID_HANDLE_VALUE) {
            client.release();
            if (!DisconnectNamedPipe(first))
                return "Cannot hold the pipe " + win::utf8FromWide(m_name) + ": " +
                       win::systemMessage(GetLastError());
        }
        m_firstInstance = std::move(server);
        m_firstInstanceClient = std::move(client);
        return {};
    }

    bool servedByThisUser(std::intptr_t descriptor) const override {
        ULONG serverProcessId = 0;
        if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(descriptor), &serverProcessId))
            return false;
        const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverProcessId));
        if (!process)
            return false;
        const std::vector<unsigned char> user = processUser(process.get());
        return !user.empty() && EqualSid(sidOf(user), sidOf(m_user));
    }

private:
    std::vector<unsigned char> m_user;
    std::wstring m_sidText;
    std::wstring m_name;
    Handle m_firstInstance;
    Handle m_firstInstanceClient;
};

} // namespace

std::unique_ptr<LocalName> createLocalName(const std::u16string &key) {
    return std::make_unique<PipeName>(key);
}

} // namespace kelvra::platform
