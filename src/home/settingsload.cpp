// The start-up load of the five stored settings: each answer is handled on its own when it arrives.
#include "homepagestate.h"
#include "numbertext.h"
#include "settingtable.h"
#include "store/settingsstore.h"

#include <QPointer>

#include <stdexcept>

namespace kelvra::home {

QCoro::Task<> HomePageState::loadNumber(Setting setting) {
    const NumberSetting &number = numberSetting(setting);
    QPointer<HomePageState> self(this);
    const store::SettingsStore settings; // named: g++ 12 mishandles temporaries in co_await expressions
    const std::optional<QString> stored = co_await settings.readValue(number.key);
    if (!self)
        co_return;
    TextFieldModel *controller = controllerOf(setting);
    if (!stored) {
        controller->setText(number.fieldTextWhenAbsent);
        setNumberValue(setting, number.valueWhenAbsent);
        write(number.key, number.storedWhenAbsent);
        co_return;
    }
    // The field shows the stored text as it is, even when it turns out not to be a number.
    controller->setText(*stored);
    const std::optional<double> value = readNumber(*stored);
    if (!value)
        // The value itself stays out of the message: error reports also go to the log file.
        throw std::runtime_error(number.key.toStdString() + " holds a text that is not a decimal number");
    setNumberValue(setting, *value);
}

QCoro::Task<> HomePageState::loadSwitch(Setting setting) {
    const SwitchSetting &toggle = switchSetting(setting);
    QPointer<HomePageState> self(this);
    const store::SettingsStore settings; // named: g++ 12 mishandles temporaries in co_await expressions
    const std::optional<QString> stored = co_await settings.readValue(toggle.key);
    if (!self)
        co_return;
    if (!stored) {
        setSwitchValue(setting, toggle.valueWhenAbsent);
        write(toggle.key, switchText(toggle.valueWhenAbsent));
        co_return;
    }
    if (*stored != switchText(true) && *stored != switchText(false))
        throw std::runtime_error(toggle.key.toStdString() + " holds neither \"true\" nor \"false\"");
    setSwitchValue(setting, *stored == switchText(true));
    if (setting == Setting::MenuMusic)
        applyVolumeRule();
}

} // namespace kelvra::home
