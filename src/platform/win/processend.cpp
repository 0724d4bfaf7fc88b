#include "../processend.h"

#include <windows.h>

#include <cstdio>

namespace kelvra::platform {

// The process is ended without the libraries' process-detach routines. A Qt thread that ends (Qt Quick's
// render thread when the window closes, seen under Wine 8) can leave the mingw-w64 thread runtime's key
// lock taken for good: while winpthreads runs the ending thread's thread-local destructors, a destructor in
// Qt Core brings a thread-local back to life, which reallocates the key table being walked; the runtime
// faults in its thread-detach callback, the loader swallows the fault, and the lock is never released. At
// the process's end the C++ runtime's detach routine deletes its own key, waits for that lock for ever, and
// the process never ends: the installer, which waits for the launcher to end, would wait for ever too.
// Neither the launcher's code nor its threads are involved, and nothing the launcher keeps needs those
// routines: the settings and the log are on disk when this is called.
void endProcess(int exitCode) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    // TerminateProcess does not return for the calling process; should it fail, the normal end remains.
    ExitProcess(static_cast<UINT>(exitCode));
}

} // namespace kelvra::platform
