#pragma once

#include "codesignature.h"
#include "dataprotection.h"
#include "folderpicker.h"
#include "launcherdelivery.h"
#include "processstarter.h"
#include "programversion.h"
#include "supportdirectory.h"

#include <memory>

namespace kelvra::platform {

/// The platform services the launcher uses, registered once at start. Tests register their own
/// replacements for what lies outside the system (the folder dialog, a process start).
struct Services {
    std::shared_ptr<DataProtection> dataProtection;
    std::shared_ptr<SupportDirectory> supportDirectory;
    std::shared_ptr<SupportDirectory> logDirectory;
    std::shared_ptr<CodeSignatureVerifier> codeSignature;
    std::shared_ptr<ProgramVersionReader> programVersion;
    std::shared_ptr<FolderPicker> folderPicker;
    std::shared_ptr<ProcessStarter> processStarter;
    /// Chosen at build time with the platform; tests of the other platform's way set it themselves.
    LauncherDelivery launcherDelivery = LauncherDelivery::Installer;
};

/// The process's registered services.
Services &services();

/// A service that was not registered: its use fails with this error.
class MissingServiceError : public std::runtime_error {
public:
    explicit MissingServiceError(const char *service)
        : std::runtime_error(std::string("The platform service \"") + service + "\" is not available") {}
};

/// The registered service, or MissingServiceError.
template <typename T> T &require(const std::shared_ptr<T> &service, const char *name) {
    if (!service)
        throw MissingServiceError(name);
    return *service;
}

} // namespace kelvra::platform
