#pragma once

#include "app/FileRevealer.h"
#include "app/SoundPlayer.h"
#include "ids/DeviceNameSource.h"
#include "ids/IDsUpdater.h"
#include "scan/USBTreeScanner.h"
#include "support/ToolPaths.h"

#include <QString>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

namespace portsmith {

// What the model needs from outside. Plain value: the model hands copies to
// its background tasks, which therefore never reach back into the model for
// them.
struct CollectorServices {
    ToolPaths tools;
    std::shared_ptr<const Registry> registry; // what the scans read
    std::shared_ptr<const DeviceNameSource> names;
    // "Update IDs": fetches the databases and has `names` read them again.
    std::shared_ptr<const IDsUpdater> idsUpdater;
    std::shared_ptr<SoundPlayer> sounds;
    std::shared_ptr<FileRevealer> fileRevealer;
    // The Mac model the kext is for; absent: the system-information tool's answer.
    std::optional<QString> machineModel;
    std::function<QTime()> clock; // the time of day that stamps log lines

    // The scanner over this registry and these names.
    USBTreeScanner scanner() const;

    // Installed tools, the registry of this platform (none yet on Linux), the
    // names of the ID databases and their download, the freedesktop sounds, no
    // file manager, the wall clock.
    static CollectorServices standard();
};

} // namespace portsmith
