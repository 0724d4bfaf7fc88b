#pragma once

#include "autoupdate/autoupdater.h"

#include <functional>
#include <memory>

namespace kelvra::home {

/// Makes the home page's auto-updater with the given callback; tests point it at a server of their own.
using UpdaterFactory = std::function<std::unique_ptr<AutoUpdater>(AutoUpdater::StateCallback)>;

/// The factory the home page uses: an updater against the configured update server unless replaced.
UpdaterFactory &updaterFactory();

} // namespace kelvra::home
