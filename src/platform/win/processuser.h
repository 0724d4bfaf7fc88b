#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace kelvra::platform::win {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
/// A kernel handle closed when it goes.
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

/// The user that token runs as, as a TOKEN_USER in a buffer of its own; empty when the token cannot tell.
std::vector<unsigned char> tokenUser(HANDLE token);

/// The user that process runs as; empty when it cannot be told (a process of another user, which this
/// one may not question, say).
std::vector<unsigned char> processUser(HANDLE process);

/// The SID in a buffer that tokenUser or processUser filled.
PSID sidOf(const std::vector<unsigned char> &tokenUserBuffer);

/// Whether process runs as the same user as this process.
bool runsAsThisUser(HANDLE process);

} // namespace kelvra::platform::win
