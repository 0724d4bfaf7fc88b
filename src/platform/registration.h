#pragma once

namespace kelvra::platform {

/// Registers the platform services for this run. The data protection behind the settings store and
/// the application support directory are registered first, each in a guarded step: a failing step
/// prints one line and start-up goes on without that service.
void registerPlatformServices();

} // namespace kelvra::platform
