/*
 * Holds the process's one Services object, built on first use.
 */
#include "services.h"

namespace kelvra::platform {

Services &services() {
    static Services instance;
    return instance;
}

} // namespace kelvra::platform
