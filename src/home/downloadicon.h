#pragma once

#include "autoupdate/autoupdater.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTime>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kelvra::home {

namespace symbols {
Q_NAMESPACE
QML_NAMED_ELEMENT(DownloadSymbol)

/// The four symbols of the update-status icon.
enum class DownloadSymbol {
    Update,
    UpdateStruckThrough,
    Download,
    CheckMark,
};
Q_ENUM_NS(DownloadSymbol)
} // namespace symbols

using symbols::DownloadSymbol;

/// The update-status icon: a symbol in a colour, the same in words for its tooltip and its accessible
/// name, the detail for assistive technology, a progress ring while the update downloads, and whether a
/// click runs the check again.
struct DownloadIcon {
    Q_GADGET
    QML_VALUE_TYPE(downloadIcon)
    /// Which symbol is drawn, a DownloadSymbol. (QML of this Qt version cannot read a scoped enumeration
    /// out of a value type, so it gets the number.)
    Q_PROPERTY(int symbol READ symbolNumber FINAL)
    /// The colour it is drawn in.
    Q_PROPERTY(QColor color MEMBER color FINAL)
    /// The updater's state in a short sentence: the tooltip and the accessible name.
    Q_PROPERTY(QString label MEMBER label FINAL)
    /// The same with its detail (the file being downloaded): the accessible description.
    Q_PROPERTY(QString description MEMBER description FINAL)
    /// Whether the progress ring is drawn around the symbol.
    Q_PROPERTY(bool showsProgress MEMBER showsProgress FINAL)
    /// The part of the whole update received, 0 to 1; negative when it is unknown.
    Q_PROPERTY(double progress MEMBER progress FINAL)
    /// Whether a click (or Enter or Space) runs the update check again.
    Q_PROPERTY(bool retryable MEMBER retryable FINAL)
    /// The download's progress in a few characters beside the icon, "49 %" or "12.4 MB" when the length
    /// is unknown; empty while nothing downloads.
    Q_PROPERTY(QString progressText MEMBER progressText FINAL)
    /// When the last check ended, "Last checked at 14:03:12", for the tooltip: a check run again that
    /// ends the same way shows that it ran. Empty before a check has ended.
    Q_PROPERTY(QString lastCheck MEMBER lastCheck FINAL)

public:
    DownloadSymbol symbol = DownloadSymbol::UpdateStruckThrough;
    QColor color;
    QString label;
    QString description;
    bool showsProgress = false;
    double progress = -1;
    bool retryable = false;
    QString progressText;
    QString lastCheck;

    int symbolNumber() const { return static_cast<int>(symbol); }
    bool operator==(const DownloadIcon &) const = default;
};

/// The icon for an updater in state, or for no updater at all; failureReason and progress are the
/// updater's, read when they matter to the state. lastCheckEnded is when the last check ended, invalid
/// before one has.
DownloadIcon downloadIconFor(std::optional<AutoUpdaterState> state, const QString &failureReason = {},
                             const DownloadProgress &progress = {}, const QTime &lastCheckEnded = {});

} // namespace kelvra::home
