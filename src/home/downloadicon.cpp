#include "downloadicon.h"

namespace kelvra::home {
namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

} // namespace

DownloadIcon downloadIconFor(std::optional<AutoUpdaterState> state) {
    if (!state)
        return {DownloadSymbol::UpdateStruckThrough, kRed, QStringLiteral("No update check")};
    switch (*state) {
    case AutoUpdaterState::CheckingForUpdates:
        return {DownloadSymbol::Update, kWhite, QStringLiteral("Checking for updates")};
    case AutoUpdaterState::FailedToCheckForUpdates:
        return {DownloadSymbol::UpdateStruckThrough, kRed, QStringLiteral("Update check failed")};
    case AutoUpdaterState::UpdateInProgress:
        return {DownloadSymbol::Download, kWhite, QStringLiteral("Downloading updates")};
    case AutoUpdaterState::Done:
        return {DownloadSymbol::CheckMark, kGreen, QStringLiteral("Up to date")};
    case AutoUpdaterState::LauncherUpdateRequired:
        return {DownloadSymbol::UpdateStruckThrough, kRed, QStringLiteral("Launcher update required")};
    }
    Q_UNREACHABLE();
}

} // namespace kelvra::home
