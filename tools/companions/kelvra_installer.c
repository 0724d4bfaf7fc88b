// The launcher installer that the update server delivers when it announces a newer launcher. The
// launcher only downloads, verifies and starts it, so it announces itself and succeeds.
#include <stdio.h>

int main(void) {
    puts("Kelvra installer: the launcher is up to date");
    return 0;
}
