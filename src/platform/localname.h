#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelvra::platform {

/// The name on which this user's launcher answers later starts, made so that no other user can take it
/// first or listen in its place: a socket in a folder of the user's own (POSIX), a named pipe whose name
/// holds the user's SID and whose first instance the launcher creates itself (Windows).
class LocalName {
public:
    virtual ~LocalName() = default;

    /// The full name to listen on and to connect to: a socket's absolute path, a pipe's \\.\pipe\ name.
    virtual std::u16string fullName() const = 0;

    /// Makes the name this process's, for as long as this object lives, before its server listens on it.
    /// Answers why that cannot be (the name is another program's, the folder is not the user's own),
    /// empty when the name is claimed.
    virtual std::string claim() = 0;

    /// Whether the server at the other end of a connected local socket runs as this user; nothing is sent
    /// to one that does not. descriptor is what QLocalSocket::socketDescriptor() gives: the socket's file
    /// descriptor on POSIX, the pipe's handle on Windows.
    virtual bool servedByThisUser(std::intptr_t descriptor) const = 0;
};

/// This user's local name for key (a short name of letters, digits and dashes). Throws
/// std::runtime_error when the user's own folder (POSIX) or identity (Windows) cannot be obtained.
std::unique_ptr<LocalName> createLocalName(const std::u16string &key);

} // namespace kelvra::platform
