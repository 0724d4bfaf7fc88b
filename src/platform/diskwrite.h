#pragma once

#include <filesystem>
#include <string>

namespace kelvra::platform {

/// Waits until what was written through fileDescriptor (the C runtime's descriptor, as
/// QFileDevice::handle() gives it) is on the disk: fsync on POSIX, FlushFileBuffers on Windows. A full
/// disk or an exceeded quota that a network folder or a delayed allocation reports only now shows up
/// here. Answers the system's reason when the flush fails, empty when it succeeds.
std::string flushToDisk(int fileDescriptor);

/// Puts the file at from in the place of the file at to in one step, whether or not to exists; both
/// lie in one folder. Answers the system's reason when that fails (to is then as it was), empty when
/// it succeeds.
std::string replaceFile(const std::filesystem::path &from, const std::filesystem::path &to);

/// Sets the modification time of the file at path to now, without opening it for writing: a file that
/// another handle of this process holds open without sharing its writes (a lock file on Windows) takes
/// it too. Answers the system's reason when that fails, empty when it succeeds.
std::string renewModificationTime(const std::filesystem::path &path);

} // namespace kelvra::platform
