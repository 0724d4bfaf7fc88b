#include "check.h"

#include "diskwrite.h"
#include "win/wintext.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace kelvra::platform;

namespace {

/// A folder of the test's own below the temporary folder, removed with everything in it at the end.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("kelvra-diskwrite-" + std::to_string(GetCurrentProcessId()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

void write(const fs::path &file, const std::string &content) {
    std::ofstream(file, std::ios::binary) << content;
}

std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// What the whole-file writer hands over: the C runtime's descriptor of a file it has written.
KELVRA_TEST(writtenFileIsFlushed) {
    Folder folder;
    const fs::path file = folder.path / "settings.dat.new";
    const int fd = _wopen(file.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    CHECK(fd >= 0);
    CHECK_EQ(_write(fd, "settings", 8), 8);
    CHECK_EQ(flushToDisk(fd), std::string());
    CHECK_EQ(_close(fd), 0);
    CHECK_EQ(contentOf(file), std::string("settings"));
}

// Nothing can be flushed through a handle without write access: the system's reason comes back.
KELVRA_TEST(flushWithoutWriteAccessFails) {
    Folder folder;
    const fs::path file = folder.path / "settings.dat";
    write(file, "settings");
    const int fd = _wopen(file.c_str(), _O_RDONLY | _O_BINARY);
    CHECK(fd >= 0);
    CHECK_EQ(flushToDisk(fd), win::systemMessage(ERROR_ACCESS_DENIED));
    _close(fd);
}

KELVRA_TEST(replaceFileTakesTheOldName) {
    struct Case {
        const char *name;
        bool oldFileExists;
    };
    for (const Case &c : {Case{"over an old file", true}, Case{"without one", false}}) {
        kelvra::test::Row row(c.name);
        Folder folder;
        const fs::path target = folder.path / "settings.dat";
        const fs::path source = folder.path / "settings.dat.new";
        if (c.oldFileExists)
            write(target, "old");
        write(source, "new settings");
        CHECK_EQ(replaceFile(source, target), std::string());
        CHECK_EQ(contentOf(target), std::string("new settings"));
        CHECK(!fs::exists(source));
    }
}

KELVRA_TEST(failedReplaceKeepsTheOldFile) {
    Folder folder;
    const fs::path target = folder.path / "settings.dat";
    write(target, "old");
    CHECK_EQ(replaceFile(folder.path / "missing.new", target), win::systemMessage(ERROR_FILE_NOT_FOUND));
    CHECK_EQ(contentOf(target), std::string("old"));
}

// A lock file as Qt holds it on Windows: open for writing, shared for reading only. Its modification
// time can be renewed all the same.
KELVRA_TEST(heldFileGetsANewModificationTime) {
    Folder folder;
    const fs::path file = folder.path / "launcher.lock";
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    const auto old = fs::last_write_time(file) - std::chrono::hours(1);
    FILETIME hourAgo;
    GetSystemTimeAsFileTime(&hourAgo);
    ULARGE_INTEGER ticks{{hourAgo.dwLowDateTime, hourAgo.dwHighDateTime}};
    ticks.QuadPart -= 36000000000ull; // an hour in 100 ns
    hourAgo = {ticks.LowPart, ticks.HighPart};
    CHECK(SetFileTime(held, nullptr, nullptr, &hourAgo));
    CHECK(fs::last_write_time(file) <= old + std::chrono::minutes(1));

    CHECK_EQ(renewModificationTime(file), std::string());
    CHECK(fs::last_write_time(file) > old + std::chrono::minutes(30));
    CloseHandle(held);
}

KELVRA_TEST(systemMessagesEndWithoutLineBreak) {
    for (const unsigned long code : {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, ERROR_ACCESS_DENIED}) {
        kelvra::test::Row row(win::hexCode(code));
        const std::string message = win::systemMessage(code);
        CHECK(!message.empty());
        CHECK(message.back() != '\n' && message.back() != '\r');
    }
    // A code the system has no message for is named by its number.
    CHECK_EQ(win::systemMessage(0x2000FFFFul), std::string("Error 0x2000FFFF"));
}
