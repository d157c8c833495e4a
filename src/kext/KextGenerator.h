#pragma once

#include "model/UsbTopology.h"
#include "support/ToolPaths.h"

#include <QList>
#include <QString>

#include <optional>

namespace portsmith {

// Writes {in}/Portwright.kext/Contents/Info.plist and {in}/Portwright-report.txt
// from the controllers with the ports to write (already filtered, connector
// choices applied). An empty list writes only the report of an empty result.
// The machine model names the port-map personalities: `machineModel` when
// given (a kext built for another machine), else tools.systemInfoTool's
// answer, "Mac" when it has none. The plist is checked with
// tools.propertyListTool before the report is written. Throws PlatformError
// (files), ProcessLaunchError or CollectorError (the check could not run or
// failed); what was written so far stays.
void generatePortwrightKext(const QString& in, const QList<USBControllerMap>& selectedControllers,
                            const ToolPaths& tools, const std::optional<QString>& machineModel = std::nullopt);

} // namespace portsmith
