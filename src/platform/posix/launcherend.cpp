#include "../launcherend.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace kelvra::platform {
namespace {

constexpr int kGoneWithinMs = 5000;

/// The real user id that /proc/<pid>/status gives; -1 when it cannot be read.
long realUserOf(const std::string &procFolder) {
    std::ifstream status(procFolder + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            long uid = -1;
            fields >> uid;
            return uid;
        }
    }
    return -1;
}

// Called through syscall(): the C library's header for them declares no C linkage here.
int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdKill(int pidfd) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0));
}

std::string describe(std::int64_t pid) {
    return "process " + std::to_string(pid);
}

} // namespace

std::string endLauncherProcess(std::int64_t pid, const std::filesystem::path &program) {
    if (pid <= 0)
        return "The lock names no process";
    // The descriptor pins the process: its id cannot pass to another process while the checks run.
    const int process = pidfdOpen(static_cast<pid_t>(pid));
    if (process < 0)
        return errno == ESRCH ? std::string() : "Cannot reach " + describe(pid) + ": " + std::strerror(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{process};

    const std::string folder = "/proc/" + std::to_string(pid);
    if (realUserOf(folder) != static_cast<long>(::getuid()))
        return describe(pid) + " runs as another user";
    std::error_code error;
    std::string running = std::filesystem::read_symlink(folder + "/exe", error).string();
    if (error)
        return "Cannot tell which program " + describe(pid) + " runs: " + error.message();
    // A launcher whose file a package upgrade has replaced since it started still runs the launcher.
    constexpr std::string_view kReplaced = " (deleted)";
    if (running.ends_with(kReplaced))
        running.resize(running.size() - kReplaced.size());
    const auto launcher = std::filesystem::weakly_canonical(program, error);
    if (error || std::filesystem::path(running) != launcher)
        return describe(pid) + " runs " + running + ", not the launcher";

    if (pidfdKill(process) != 0)
        return errno == ESRCH ? std::string() : "Cannot end " + describe(pid) + ": " + std::strerror(errno);
    // The descriptor becomes readable once the process has ended.
    pollfd ended{process, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&ended, 1, kGoneWithinMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return describe(pid) + " was told to end but is still there after " +
               std::to_string(kGoneWithinMs / 1000) + " s";
    return {};
}

} // namespace kelvra::platform
