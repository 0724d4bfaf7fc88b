/*
 * Looks up the fixed facts of each setting, numbers and switches apart. The records are
 * function-local statics, so a returned reference stays valid while a loading coroutine is
 * suspended.
 */
#include "settingtable.h"

namespace kelvra::home {

using Setting = HomePageState::Setting;

const NumberSetting &numberSetting(Setting setting) {
    // In order: key, minimum, maximum, then the default three times, as value, field text and
    // stored text. Change those three together.
    static const NumberSetting mouseSensitivityX{"mouseSensitivityX", 1.0, 100.0, 50.0, "50", "50.0"};
    static const NumberSetting mouseSensitivityY{"mouseSensitivityY", 1.0, 100.0, 50.0, "50", "50.0"};
    static const NumberSetting fieldOfView{"FOV", 60.0, 110.0, 90.0, "90", "90"};
    switch (setting) {
    case Setting::MouseSensitivityX:
        return mouseSensitivityX;
    case Setting::MouseSensitivityY:
        return mouseSensitivityY;
    case Setting::FieldOfView:
        return fieldOfView;
    case Setting::Subtitles:
    case Setting::MenuMusic:
        // Without a default label, compilers can warn when a new setting is not handled here.
        break;
    }
    qFatal("%s is not a number setting", qPrintable(enumText(setting)));
}

const SwitchSetting &switchSetting(Setting setting) {
    static const SwitchSetting subtitles{"subtitles", false};
    static const SwitchSetting menuMusic{"menuMusic", true};
    switch (setting) {
    case Setting::Subtitles:
        return subtitles;
    case Setting::MenuMusic:
        return menuMusic;
    case Setting::MouseSensitivityX:
    case Setting::MouseSensitivityY:
    case Setting::FieldOfView:
        break;
    }
    // qFatal ends the program, so no return value is needed.
    qFatal("%s is not a switch", qPrintable(enumText(setting)));
}

} // namespace kelvra::home
