/*
 * Keeps one shared factory, returned by reference so that assigning to it affects later calls.
 */
#include "updaterfactory.h"

namespace kelvra::home {

UpdaterFactory &updaterFactory() {
    static UpdaterFactory factory = [](AutoUpdater::StateCallback onStateChanged) {
        return std::make_unique<AutoUpdater>(std::move(onStateChanged));
    };
    return factory;
}

} // namespace kelvra::home
