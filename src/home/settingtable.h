#pragma once

#include "homepagestate.h"

#include <QString>

namespace kelvra::home {

/// A number setting of the settings panel: its store key, its range and what it starts from when
/// nothing is stored.
struct NumberSetting {
    QString key;
    double minimum;
    double maximum;
    double valueWhenAbsent;
    QString fieldTextWhenAbsent;
    /// Written when the key is absent. The field of view's default is written without a fraction.
    QString storedWhenAbsent;
};

/// A switch of the settings panel: its store key and its value when nothing is stored.
struct SwitchSetting {
    QString key;
    bool valueWhenAbsent;
};

/// Only for MouseSensitivityX, MouseSensitivityY and FieldOfView.
const NumberSetting &numberSetting(HomePageState::Setting setting);
/// Only for Subtitles and MenuMusic.
const SwitchSetting &switchSetting(HomePageState::Setting setting);

/// How a switch is stored: exactly "true" or "false".
inline QString switchText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace kelvra::home
