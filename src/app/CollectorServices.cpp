#include "app/CollectorServices.h"

#include "app/FreedesktopSounds.h"
#include "registry/NoRootRegistry.h"

namespace portsmith {

CollectorServices CollectorServices::standard()
{
    CollectorServices services;
    services.tools = ToolPaths::installed();
    services.registry = noRootRegistry();
    services.names = IDsNameResolver::shared();
    services.idsUpdater = IDsUpdater::standard();
    services.sounds = freedesktopSounds();
    services.fileRevealer = noFileRevealer();
    services.clock = [] { return QTime::currentTime(); };
    return services;
}

USBTreeScanner CollectorServices::scanner() const
{
    return USBTreeScanner(registry, names ? names : noDeviceNames());
}

} // namespace portsmith
