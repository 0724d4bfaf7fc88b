#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvra::platform {

/// Ends the process pid, but only when it runs program (the launcher's own executable) as this user,
/// and waits a few seconds until it has gone. Answers why it was not ended, empty once it has gone. A
/// process that is stopped or suspended is ended as well: it is exactly the one that does not answer.
std::string endLauncherProcess(std::int64_t pid, const std::filesystem::path &program);

} // namespace kelvra::platform
