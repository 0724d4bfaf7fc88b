#pragma once

#include "platform/programversion.h"
#include "versionrecord.h"

#include <QString>

#include <optional>

namespace kelvra::autoupdate {

/// A version as the player reads it: the major and minor numbers, and the two after them only as far
/// as they are not 0 ("2.0", "3.0.1").
QString versionText(const platform::ProgramVersion &version);

/// Accepts an installer only when its product version (nothing when it has no version resource)
/// belongs to the launcher version that the update server announces: its major number is that
/// version. Otherwise throws DownloadRejected, which says what the server offers and what it
/// announced. Started anyway, the installer would put back the launcher that is running, which would
/// then find the same announcement and download the same installer again, for ever.
void requireInstallerOf(Version announced, const std::optional<platform::ProgramVersion> &installer,
                        const QString &fileName);

} // namespace kelvra::autoupdate
