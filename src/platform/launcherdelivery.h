#pragma once

namespace kelvra::platform {

/// How a newer launcher reaches the player's computer.
enum class LauncherDelivery {
    /// The launcher downloads the publisher's signed installer, starts it and ends, and the installer
    /// puts the newer launcher in its place (Windows).
    Installer,
    /// The launcher came from the system's package and a newer one comes the same way: the launcher only
    /// tells the player how to get it. A Windows installer run through Wine would install a second,
    /// Windows launcher beside the packaged one instead of replacing it.
    Package,
};

} // namespace kelvra::platform
