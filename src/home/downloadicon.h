#pragma once

#include "autoupdate/autoupdater.h"

#include <QColor>
#include <QObject>
#include <QString>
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

/// The update-status icon: a symbol in a colour, and the same in words for assistive technology.
struct DownloadIcon {
    Q_GADGET
    QML_VALUE_TYPE(downloadIcon)
    /// Which symbol is drawn, a DownloadSymbol. (QML of this Qt version cannot read a scoped enumeration
    /// out of a value type, so it gets the number.)
    Q_PROPERTY(int symbol READ symbolNumber FINAL)
    /// The colour it is drawn in.
    Q_PROPERTY(QColor color MEMBER color FINAL)
    /// The updater's state in words.
    Q_PROPERTY(QString description MEMBER description FINAL)

public:
    DownloadSymbol symbol = DownloadSymbol::UpdateStruckThrough;
    QColor color;
    QString description;

    int symbolNumber() const { return static_cast<int>(symbol); }
    bool operator==(const DownloadIcon &) const = default;
};

/// The icon for an updater in state, or for no updater at all.
DownloadIcon downloadIconFor(std::optional<AutoUpdaterState> state);

} // namespace kelvra::home
