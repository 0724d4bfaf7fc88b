#include "downloadicon.h"

#include <QLocale>

#include <algorithm>

namespace kelvra::home {
namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

/// A sentence that is both the label and the description.
DownloadIcon plain(DownloadSymbol symbol, const QColor &color, const QString &sentence) {
    return {symbol, color, sentence, sentence};
}

/// One figure for the whole update, "Updating game components — 55 %", each component counting as
/// an equal share since the later ones' lengths are not known yet. The file goes into the description
/// only: "Downloading Kelvra.dll (1 of 2)", with its megabytes when its length is unknown.
DownloadIcon downloading(const DownloadProgress &progress) {
    const QString updating = QStringLiteral("Updating game components");
    DownloadIcon icon = plain(DownloadSymbol::Download, kWhite, updating + QStringLiteral("…"));
    icon.showsProgress = true;
    if (progress.fileName.isEmpty())
        return icon;
    const int components = std::max(1, progress.components);
    const int before = std::clamp(progress.component, 1, components) - 1;
    icon.description =
        QStringLiteral("Downloading %1 (%2 of %3)").arg(progress.fileName).arg(before + 1).arg(components);
    if (progress.total > 0) {
        const qint64 received = std::clamp<qint64>(progress.received, 0, progress.total);
        const double share = static_cast<double>(received) / static_cast<double>(progress.total);
        icon.progress = (before + share) / components;
        // Whole percent, rounded down: 100 % only once every byte of the last component is in.
        const qint64 percent = (before * progress.total + received) * 100 / (components * progress.total);
        icon.progressText = QStringLiteral("%1 %").arg(percent);
        icon.label = QStringLiteral("%1 — %2").arg(updating, icon.progressText);
    } else {
        const double megabytes = static_cast<double>(progress.received) / 1e6;
        icon.progressText = QStringLiteral("%1 MB").arg(QLocale::c().toString(megabytes, 'f', 1));
        icon.description += QStringLiteral(" — ") + icon.progressText;
    }
    return icon;
}

DownloadIcon iconFor(std::optional<AutoUpdaterState> state, const QString &failureReason,
                     const DownloadProgress &progress) {
    if (!state)
        return plain(DownloadSymbol::UpdateStruckThrough, kRed, QStringLiteral("No update check"));
    switch (*state) {
    case AutoUpdaterState::CheckingForUpdates:
        return plain(DownloadSymbol::Update, kWhite, QStringLiteral("Checking for updates…"));
    case AutoUpdaterState::FailedToCheckForUpdates: {
        // Whatever the reason, the icon says that a click runs the check again.
        const QString reason =
            failureReason.isEmpty() ? QStringLiteral("The update check failed.") : failureReason;
        DownloadIcon icon =
            plain(DownloadSymbol::UpdateStruckThrough, kRed, reason + QStringLiteral(" Click to try again."));
        icon.retryable = true;
        return icon;
    }
    case AutoUpdaterState::UpdateInProgress:
        return downloading(progress);
    case AutoUpdaterState::Done:
        return plain(DownloadSymbol::CheckMark, kGreen, QStringLiteral("Up to date"));
    case AutoUpdaterState::LauncherUpdateRequired:
        return plain(DownloadSymbol::UpdateStruckThrough, kRed, QStringLiteral("Launcher update required"));
    }
    Q_UNREACHABLE();
}

} // namespace

DownloadIcon downloadIconFor(std::optional<AutoUpdaterState> state, const QString &failureReason,
                             const DownloadProgress &progress, const QTime &lastCheckEnded) {
    DownloadIcon icon = iconFor(state, failureReason, progress);
    if (lastCheckEnded.isValid())
        icon.lastCheck = QStringLiteral("Last checked at %1").arg(lastCheckEnded.toString(u"HH:mm:ss"));
    return icon;
}

} // namespace kelvra::home
