#include "app/CollectorServices.h"

#include "app/FreedesktopSounds.h"
#include "registry/FileWatchHotplugMonitor.h"
#include "registry/LinuxSysfsRegistry.h"
#include "registry/NoRootRegistry.h"
#include "registry/RecordingFileRegistry.h"

#include <QFileInfo>

#ifdef Q_OS_LINUX
#include "registry/LinuxUdevHotplugMonitor.h"
#endif

namespace portsmith {

CollectorServices CollectorServices::standard()
{
    CollectorServices services;
    services.tools = ToolPaths::installed();
#ifdef Q_OS_LINUX
    services.useSysfs(QStringLiteral("/sys"));
#else
    services.registry = noRootRegistry();
    services.hotplugMonitor = noHotplugMonitor;
#endif
    services.names = noDeviceNames();
    services.sounds = freedesktopSounds();
    services.fileRevealer = noFileRevealer();
    services.clock = [] { return QTime::currentTime(); };
    return services;
}

void CollectorServices::useSysfs(const QString& root)
{
    registry = linuxSysfsRegistry(root);
    hotplugMonitor = noHotplugMonitor;
#ifdef Q_OS_LINUX
    // Kernel events are about the machine itself, not about a copy of its tree.
    if (QFileInfo(root).canonicalFilePath() == QLatin1String("/sys"))
        hotplugMonitor = linuxUdevHotplugMonitor;
#endif
}

void CollectorServices::useRecording(const QString& path)
{
    registry = recordingFileRegistry(path);
    hotplugMonitor = [path] { return fileWatchHotplugMonitor(path); };
}

USBTreeScanner CollectorServices::scanner() const
{
    return USBTreeScanner(registry, names ? names : noDeviceNames());
}

} // namespace portsmith
