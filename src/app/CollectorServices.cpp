#include "app/CollectorServices.h"

#include "app/FreedesktopSounds.h"
#include "portsmith/BuildSettings.h"
#include "registry/NoRootRegistry.h"
#include "registry/RegistryToolSource.h"
#include "scan/PlatformModel.h"

namespace portsmith {

CollectorServices CollectorServices::standard()
{
    CollectorServices services;
    services.tools = ToolPaths::installed();
    services.registry =
        settings::readsLiveRegistryTool() ? registryToolSource(services.tools.registryTool) : noRootRegistry();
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

void CollectorServices::useRecording(std::shared_ptr<const Registry> recording)
{
    recordedModel = recording ? registryMachineModel(*recording) : std::nullopt;
    registry = std::move(recording);
}

} // namespace portsmith
