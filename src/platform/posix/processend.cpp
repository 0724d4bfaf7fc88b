#include "../processend.h"

#include <cstdio>
#include <cstdlib>

namespace kelvra::platform {

// As on Windows, the process ends without the libraries' exit routines: what the launcher keeps is on
// disk when this is called, and static destructors that tear down Qt's and the media back end's state
// while the window and its players still exist are work nobody needs, and work that can go wrong.
void endProcess(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace kelvra::platform
