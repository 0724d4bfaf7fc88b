#include "autoupdater.h"

// Alone in its file, so that an executable can carry another launcher version by compiling this file
// itself with its own number: the linker then never takes this one from the launcher's library.
const int kelvra::AutoUpdater::launcherVersion = KELVRA_LAUNCHER_VERSION;
