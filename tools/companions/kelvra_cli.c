// The companion tool that the launcher starts with the game executable's path and the DLL's path.
// It prints both arguments, one per line in UTF-8, and writes every argument it received, each as
// UTF-8 followed by a line feed, to "kelvra_cli.exe.args" beside itself, so that a test can see
// exactly what it was given.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

// The text in UTF-8, or NULL; the caller frees it.
static char *utf8Of(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (size <= 0)
        return NULL;
    char *utf8 = malloc((size_t)size);
    if (utf8 != NULL)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL);
    return utf8;
}

static int writeUtf8Line(FILE *file, const wchar_t *text) {
    char *utf8 = utf8Of(text);
    if (utf8 == NULL)
        return 0;
    const int written = fputs(utf8, file) >= 0 && fputc('\n', file) != EOF;
    free(utf8);
    return written;
}

// Writes the arguments to the record beside the program; the name is the program's own path plus ".args".
static int recordArguments(int argc, wchar_t **argv) {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(NULL, path, 32768 - 6);
    if (length == 0 || length >= 32768 - 6)
        return 0;
    wcscat(path, L".args");
    FILE *record = _wfopen(path, L"wb");
    if (record == NULL)
        return 0;
    int written = 1;
    for (int i = 1; i < argc && written; ++i)
        written = writeUtf8Line(record, argv[i]);
    return fclose(record) == 0 && written;
}

int wmain(int argc, wchar_t **argv) {
    if (!recordArguments(argc, argv))
        fputs("kelvra_cli: cannot write the record of the arguments\n", stderr);
    if (argc != 3) {
        fputs("usage: kelvra_cli GAME_EXECUTABLE COMPANION_DLL\n", stderr);
        return 2;
    }
    if (!writeUtf8Line(stdout, argv[1]) || !writeUtf8Line(stdout, argv[2]))
        return 1;
    return fflush(stdout) == 0 ? 0 : 1;
}
