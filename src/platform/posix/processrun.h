#pragma once

#include <string>

namespace kelvra::platform {

/// What a process runs, as its command line in /proc tells.
enum class ProcessRun {
    /// The process is gone, or it has ended and waits to be reaped.
    Ended,
    /// The first word of its command line names another file.
    OtherProgram,
    /// The first word of its command line names a file of the given name.
    NamedProgram,
};

/// What process processId runs, judged by the file name that the first word of its command line ends
/// with: a path with either separator, or a bare name. Wine's loader keeps its process when it hands
/// over to a Windows program, and from then on that program, in the form Wine was given it, leads the
/// process's command line.
ProcessRun processRun(long processId, const std::string &fileName);

} // namespace kelvra::platform
