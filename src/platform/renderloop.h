#pragma once

namespace kelvra::platform {

/// Chooses how Qt Quick drives the window's drawing; called once before the first window is made.
void chooseRenderLoop();

} // namespace kelvra::platform
