#pragma once

namespace kelvra::platform {

/// Ends the launcher's process with exitCode once its own work is done (settings written, log
/// flushed), without tearing down Qt or running the libraries' exit routines: whatever C stdio still
/// buffers is written first.
[[noreturn]] void endProcess(int exitCode);

} // namespace kelvra::platform
