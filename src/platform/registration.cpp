/*
 * Fills the shared Services object with the implementations for the platform being built. Data
 * protection and the two folders are created in guarded steps, so a failure there leaves that
 * pointer as it was and start-up continues; if it is empty, require() throws on use. The remaining
 * services are set unguarded, and an exception from them leaves the function.
 */
#include "registration.h"

#include "buildsettings.h"
#include "core/errorreport.h"
#ifdef _WIN32
#include "qprocessstarter.h"
#else
#include "posix/folderpicker.h"
#include "posix/wineprocessstarter.h"
#endif
#include "services.h"

namespace kelvra::platform {
namespace {

template <typename F> void registerGuarded(const char *name, F registration) {
    try {
        registration();
    } catch (const std::exception &e) {
        // One arg() call fills both places, so a "%2" inside the name or the message is not taken
        // for a marker.
        diagnostic(QStringLiteral("%1: %2. The application may not work as expected until this service is "
                                  "removed from the application's build.")
                       .arg(QString::fromUtf8(name), QString::fromUtf8(e.what())));
    }
}

} // namespace

void registerPlatformServices() {
    Services &registry = services();
    registerGuarded("Encrypted settings storage", [&] {
        registry.dataProtection = createDataProtection(build::companyName, build::productName);
    });
    registerGuarded("Application support directory", [&] {
        // On POSIX this creates no folder yet; a failing mkdir() shows up in path(), outside this
        // guard.
        registry.supportDirectory = createSupportDirectory(build::companyName, build::productName);
    });
    registerGuarded("Log folder", [&] {
        registry.logDirectory = createLogDirectory(build::companyName, build::productName);
    });
    registry.codeSignature = createCodeSignatureVerifier({build::publisherName, build::publisherRootPem});
    registry.programVersion = createProgramVersionReader();
#ifdef _WIN32
    registry.folderPicker = createFolderPicker(); // the common item dialog
    registry.processStarter = std::make_unique<QProcessStarter>();
    registry.launcherDelivery = LauncherDelivery::Installer;
#else
    registry.folderPicker = std::make_unique<QtFolderPicker>();
    // Hands programs that are not Windows executables to QProcessStarter, its base class.
    registry.processStarter = std::make_unique<WineProcessStarter>();
    registry.launcherDelivery = LauncherDelivery::Package;
#endif
}

} // namespace kelvra::platform
