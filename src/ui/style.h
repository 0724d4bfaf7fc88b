#pragma once

namespace kelvra::ui {

/// Gives the application the launcher's look: Qt Quick Controls' Material style, with every text set
/// in the launcher's own typeface, Roboto, from its resources. Runs before the first page is built:
/// the Material style settles its fonts when it is first loaded, and takes Roboto only when the font
/// database has it by then.
void useLauncherStyle();

} // namespace kelvra::ui
