// Reads or writes a settings file protected for the current Windows user, through the system's data
// protection, as the launcher's store keeps it:
//   store_file read FILE     prints the file's plain text (the first run under Wine checks it)
//   store_file write FILE    protects standard input into FILE (a measurement's stored game folder)
// The exit code is 1 when the file cannot be read, written or unprotected.

#include "dataprotection.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string readAll(std::istream &input) {
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

} // namespace

int wmain(int argc, wchar_t *argv[]) {
    const std::wstring mode = argc == 3 ? argv[1] : L"";
    if (mode != L"read" && mode != L"write") {
        std::fputs("usage: store_file read|write SETTINGS_FILE\n", stderr);
        return 2;
    }
    try {
        const auto protection = kelvra::platform::createDataProtection(u"", u"");
        if (mode == L"read") {
            std::ifstream file(argv[2], std::ios::binary);
            if (!file)
                throw std::runtime_error("cannot open the settings file");
            const std::string plain = protection->unprotect(readAll(file));
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), plain.data(), static_cast<DWORD>(plain.size()), &written,
                      nullptr);
        } else {
            const std::string blob = protection->protect(readAll(std::cin));
            std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
            if (!file.write(blob.data(), static_cast<std::streamsize>(blob.size())) || !file.flush())
                throw std::runtime_error("cannot write the settings file");
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "store_file: %s\n", e.what());
        return 1;
    }
}
