// The settings panel's rows and the change handlers they call.
#include "core/errorreport.h"
#include "homepagestate.h"
#include "numbertext.h"
#include "settingtable.h"
#include "store/settingsstore.h"

namespace kelvra::home {

double HomePageState::minimumOf(Setting setting) const {
    return numberSetting(setting).minimum;
}

double HomePageState::maximumOf(Setting setting) const {
    return numberSetting(setting).maximum;
}

void HomePageState::sliderMoved(Setting setting, double value) {
    changeNumber(setting, value);
    controllerOf(setting)->setText(roundedText(value));
}

void HomePageState::textEdited(Setting setting, const QString &text) {
    // The model keeps what the user typed, so the field still shows it when the panel comes back.
    controllerOf(setting)->setText(text);
    const NumberSetting &number = numberSetting(setting);
    // Only a number strictly inside the range is taken while typing: "1" on the way to "100" in a
    // 1-to-100 field is not a value yet, and neither is the maximum itself.
    const std::optional<double> value = readNumber(text);
    if (value && *value > number.minimum && *value < number.maximum)
        changeNumber(setting, *value);
}

void HomePageState::editingCompleted(Setting setting, const QString &text) {
    const NumberSetting &number = numberSetting(setting);
    const std::optional<double> value = readNumber(text);
    // What the field keeps showing must be the value in use: a number inside the range, limits
    // included, is taken; anything else, "NaN" too, gives way to the value. The comparison is written
    // so that not-a-number fails it.
    if (!value || !(*value >= number.minimum && *value <= number.maximum)) {
        controllerOf(setting)->setText(roundedText(numberValue(setting)));
        return;
    }
    // Leaving a field also completes its edit; a field left as it was stores nothing again.
    if (*value != numberValue(setting))
        changeNumber(setting, *value);
}

void HomePageState::toggle(Setting setting, bool on) {
    changeSwitch(setting, on);
}

void HomePageState::changeNumber(Setting setting, double value) {
    setNumberValue(setting, value);
    write(numberSetting(setting).key, numberText(value));
}

void HomePageState::changeSwitch(Setting setting, bool on) {
    setSwitchValue(setting, on);
    if (setting == Setting::MenuMusic)
        applyVolumeRule();
    write(switchSetting(setting).key, switchText(on));
}

void HomePageState::write(const QString &key, const QString &text) {
    runDetached(store::SettingsStore().writeValue(key, text));
}

double HomePageState::numberValue(Setting setting) const {
    switch (setting) {
    case Setting::MouseSensitivityX:
        return m_mouseSensitivityXValue;
    case Setting::MouseSensitivityY:
        return m_mouseSensitivityYValue;
    case Setting::FieldOfView:
        return m_fovValue;
    case Setting::Subtitles:
    case Setting::MenuMusic:
        break;
    }
    qFatal("%s is not a number setting", qPrintable(enumText(setting)));
}

void HomePageState::setNumberValue(Setting setting, double value) {
    switch (setting) {
    case Setting::MouseSensitivityX:
        m_mouseSensitivityXValue = value;
        emit mouseSensitivityXValueChanged();
        return;
    case Setting::MouseSensitivityY:
        m_mouseSensitivityYValue = value;
        emit mouseSensitivityYValueChanged();
        return;
    case Setting::FieldOfView:
        m_fovValue = value;
        emit fovValueChanged();
        return;
    case Setting::Subtitles:
    case Setting::MenuMusic:
        break;
    }
    qFatal("%s is not a number setting", qPrintable(enumText(setting)));
}

void HomePageState::setSwitchValue(Setting setting, bool on) {
    switch (setting) {
    case Setting::Subtitles:
        m_subtitlesEnabled = on;
        emit subtitlesEnabledChanged();
        return;
    case Setting::MenuMusic:
        m_menuMusicEnabled = on;
        emit menuMusicEnabledChanged();
        return;
    case Setting::MouseSensitivityX:
    case Setting::MouseSensitivityY:
    case Setting::FieldOfView:
        break;
    }
    qFatal("%s is not a switch", qPrintable(enumText(setting)));
}

TextFieldModel *HomePageState::controllerOf(Setting setting) const {
    switch (setting) {
    case Setting::MouseSensitivityX:
        return m_mouseSensitivityXController;
    case Setting::MouseSensitivityY:
        return m_mouseSensitivityYController;
    case Setting::FieldOfView:
        return m_fovController;
    case Setting::Subtitles:
    case Setting::MenuMusic:
        break;
    }
    qFatal("%s has no text field", qPrintable(enumText(setting)));
}

} // namespace kelvra::home
