#include "../processend.h"

#include <cstdlib>

namespace kelvra::platform {

void endProcess(int exitCode) {
    std::exit(exitCode);
}

} // namespace kelvra::platform
