/*
 * Points the home and XDG variables into a temporary directory before registering the platform
 * services, so that registration already sees the new home. The path getters ask the services and
 * the store instead of building paths themselves.
 */
#include "testhome.h"

#include "platform/registration.h"
#include "platform/services.h"
#include "store/storefile.h"

#include <QtGlobal>

namespace kelvra::test {

TestHome::TestHome() {
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
    qputenv("XDG_STATE_HOME", (m_dir.path() + "/state").toUtf8());
    platform::registerPlatformServices();
}

QString TestHome::supportDirectory() const {
    return QString::fromStdU16String(platform::services().supportDirectory->path().u16string());
}

QString TestHome::storeFile() const {
    return store::storeFilePath();
}

} // namespace kelvra::test
