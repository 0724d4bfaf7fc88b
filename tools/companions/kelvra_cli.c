// The companion tool that the launcher starts with the game executable's path and the DLL's path.
// It prints both arguments, one per line in UTF-8, so that a test can see exactly what it was given.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static int printUtf8Line(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (size <= 0)
        return 0;
    char *utf8 = malloc((size_t)size);
    if (utf8 == NULL)
        return 0;
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL);
    const int written = fputs(utf8, stdout) >= 0 && fputc('\n', stdout) != EOF;
    free(utf8);
    return written;
}

int wmain(int argc, wchar_t **argv) {
    if (argc != 3) {
        fputs("usage: kelvra_cli GAME_EXECUTABLE COMPANION_DLL\n", stderr);
        return 2;
    }
    if (!printUtf8Line(argv[1]) || !printUtf8Line(argv[2]))
        return 1;
    return fflush(stdout) == 0 ? 0 : 1;
}
