#pragma once

namespace kelvra::platform {

/// Ends the launcher's process with exitCode once its window has closed and its own work is done
/// (settings written, log flushed): whatever C stdio still buffers is written first.
[[noreturn]] void endProcess(int exitCode);

} // namespace kelvra::platform
