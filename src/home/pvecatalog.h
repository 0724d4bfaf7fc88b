#pragma once

#include "orderedtextmap.h"

namespace kelvra::home {

/// The game's PvE missions, key to title, in the order of their tiles.
QList<OrderedTextMap::Entry> pveMissionEntries();
/// The game's characters, key to display name, in the order of their tiles.
QList<OrderedTextMap::Entry> pveCharacterEntries();

/// Icon files: the prefix, then the key, then ".png".
inline constexpr char16_t missionIconPrefix[] = u"qrc:/assets/mapIcons/";
inline constexpr char16_t characterIconPrefix[] = u"qrc:/assets/characterIcons/CharSelIcon_";

} // namespace kelvra::home
