/*
 * Finds the user behind a process by reading the TOKEN_USER from its access token, and compares
 * two processes by SID. Failure is an empty buffer, which callers must rule out before sidOf.
 */
#include "processuser.h"

namespace kelvra::platform::win {

std::vector<unsigned char> tokenUser(HANDLE token) {
    DWORD size = 0;
    // With no buffer this call fails by design and only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

std::vector<unsigned char> processUser(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    return tokenUser(token);
}

PSID sidOf(const std::vector<unsigned char> &tokenUserBuffer) {
    // The SID lies inside the buffer it was read into, so the pointer is good only while that
    // vector lives unchanged.
    return reinterpret_cast<const TOKEN_USER *>(tokenUserBuffer.data())->User.Sid;
}

bool runsAsThisUser(HANDLE process) {
    const std::vector<unsigned char> theirs = processUser(process);
    const std::vector<unsigned char> ours = processUser(GetCurrentProcess());
    // Two users that cannot be told do not count as the same.
    return !theirs.empty() && !ours.empty() && EqualSid(sidOf(theirs), sidOf(ours));
}

} // namespace kelvra::platform::win
