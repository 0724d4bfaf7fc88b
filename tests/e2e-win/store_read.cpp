// Prints the plain text of a settings file that the launcher protected for the current Windows user,
// through the system's data protection, so that the first run under Wine can read what the launcher
// stored. The exit code is 1 when the file cannot be read or unprotected.

#include "dataprotection.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t *argv[]) {
    if (argc != 2) {
        std::fputs("usage: store_read SETTINGS_FILE\n", stderr);
        return 2;
    }
    try {
        std::ifstream file(argv[1], std::ios::binary);
        if (!file)
            throw std::runtime_error("cannot open the settings file");
        const std::string blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string plain = kelvra::platform::createDataProtection(u"", u"")->unprotect(blob);
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), plain.data(), static_cast<DWORD>(plain.size()), &written, nullptr);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "store_read: %s\n", e.what());
        return 1;
    }
}
