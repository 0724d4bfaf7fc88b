#include "downloadicon.h"

#include <QLocale>

#include <algorithm>

namespace kelvra::home {
namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

/// "Downloading Kelvra.dll — 43 %", or "— 12.4 MB" (decimal megabytes) when the length is unknown.
DownloadIcon downloading(const DownloadProgress &progress) {
    DownloadIcon icon{DownloadSymbol::Download, kWhite, QStringLiteral("Downloading updates…")};
    icon.showsProgress = true;
    if (progress.fileName.isEmpty())
        return icon;
    if (progress.total > 0) {
        const qint64 received = std::clamp<qint64>(progress.received, 0, progress.total);
        icon.progress = static_cast<double>(received) / static_cast<double>(progress.total);
        // Whole percent, rounded down: 100 % only once every byte is in.
        icon.description = QStringLiteral("Downloading %1 — %2 %")
                               .arg(progress.fileName)
                               .arg(received * 100 / progress.total);
    } else {
        const double megabytes = static_cast<double>(progress.received) / 1e6;
        icon.description = QStringLiteral("Downloading %1 — %2 MB")
                               .arg(progress.fileName, QLocale::c().toString(megabytes, 'f', 1));
    }
    return icon;
}

} // namespace

DownloadIcon downloadIconFor(std::optional<AutoUpdaterState> state, const QString &failureReason,
                             const DownloadProgress &progress) {
    if (!state)
        return {DownloadSymbol::UpdateStruckThrough, kRed, QStringLiteral("No update check")};
    switch (*state) {
    case AutoUpdaterState::CheckingForUpdates:
        return {DownloadSymbol::Update, kWhite, QStringLiteral("Checking for updates…")};
    case AutoUpdaterState::FailedToCheckForUpdates: {
        DownloadIcon icon{DownloadSymbol::UpdateStruckThrough, kRed,
                          failureReason.isEmpty() ? QStringLiteral("The update check failed.")
                                                  : failureReason};
        icon.retryable = true;
        return icon;
    }
    case AutoUpdaterState::UpdateInProgress:
        return downloading(progress);
    case AutoUpdaterState::Done:
        return {DownloadSymbol::CheckMark, kGreen, QStringLiteral("Up to date")};
    case AutoUpdaterState::LauncherUpdateRequired:
        return {DownloadSymbol::UpdateStruckThrough, kRed, QStringLiteral("Launcher update required")};
    }
    Q_UNREACHABLE();
}

} // namespace kelvra::home
