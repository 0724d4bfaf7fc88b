/* A stand-in for the deployed launcher in the installer's test: as kelvra-launcher.exe it records that
 * it was started, and which version it is, in the launcher's roaming folder and ends, or with
 * "--stay SECONDS" stays that long first (the launcher that has just started the installer); as any
 * other program, "--hold FILE SECONDS" keeps FILE open without sharing for that long (a file in use). */
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t **argv) {
    if (argc == 4 && wcscmp(argv[1], L"--hold") == 0) {
        HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        Sleep((DWORD)_wtoi(argv[3]) * 1000);
        CloseHandle(file);
        return 0;
    }
    if (argc == 3 && wcscmp(argv[1], L"--stay") == 0)
        Sleep((DWORD)_wtoi(argv[2]) * 1000);
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(NULL, CSIDL_APPDATA, NULL, 0, folder) != S_OK)
        return 1;
    wcscat(folder, L"\\Kelvra");
    CreateDirectoryW(folder, NULL);
    wcscat(folder, L"\\Kelvra Launcher");
    CreateDirectoryW(folder, NULL);
    wcscat(folder, L"\\standin-started.txt");
    FILE *record = _wfopen(folder, L"a");
    if (!record)
        return 1;
    fprintf(record, "started %s\n", STANDIN_VERSION);
    fclose(record);
    return 0;
}
