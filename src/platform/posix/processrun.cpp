#include "processrun.h"

#include <fstream>

namespace kelvra::platform {

ProcessRun processRun(long processId, const std::string &fileName) {
    const std::string folder = "/proc/" + std::to_string(processId);
    std::ifstream stat(folder + "/stat");
    std::string status;
    if (!std::getline(stat, status))
        return ProcessRun::Ended;
    // "PID (NAME) STATE …": the name may hold any character, a ")" among them, so the state is found
    // after the last one.
    const std::size_t nameEnd = status.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= status.size())
        return ProcessRun::Ended;
    const char state = status[nameEnd + 2];
    if (state == 'Z' || state == 'X')
        return ProcessRun::Ended;

    // A process that ends between the two reads shows an empty command line; the next look finds it gone.
    std::ifstream commandLine(folder + "/cmdline", std::ios::binary);
    std::string program;
    std::getline(commandLine, program, '\0');
    const std::size_t separator = program.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? program : program.substr(separator + 1);
    return name == fileName ? ProcessRun::NamedProgram : ProcessRun::OtherProgram;
}

} // namespace kelvra::platform
