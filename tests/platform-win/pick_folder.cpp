// Opens the launcher's folder picker once, through the same platform service the launcher
// registers, in the folder given as the one argument (if any), and prints its answer as one line of
// UTF-8 on standard output: the chosen path, "cancelled", or "error: " and the failure. The exit code
// is 0 for a path or a cancel.

#include "folderpicker.h"
#include "win/wintext.h"

#include <windows.h>

#include <exception>
#include <string>

namespace {

const std::u16string kTitle =
    u"Select the folder Battleborn is installed in (the folder with the PoplarGame and WillowGame folders in it)";

void printLine(const std::string &text) {
    const std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    using namespace kelvra::platform;
    try {
        const std::u16string start = argc > 1 ? win::fromWide(argv[1]) : std::u16string();
        const auto folder = createFolderPicker()->pickFolder(kTitle, start);
        printLine(folder ? win::utf8FromWide(win::toWide(*folder)) : "cancelled");
        return 0;
    } catch (const std::exception &error) {
        printLine(std::string("error: ") + error.what());
        return 1;
    }
}
