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
// The port-map personalities are for targetMacModel(userChoice,
// recordedModel, tools); when that is the generic "Mac", the report says so
// in one line. The plist is checked with tools.propertyListTool before the
// report is written. Returns the model the port maps are for, none when no
// bundle was written. Throws PlatformError (files), ProcessLaunchError or
// CollectorError (the check could not run or failed); what was written so
// far stays. Ports sharing a number (PortNumberCheck.h) are refused with a
// CollectorError before anything is written.
std::optional<QString> generatePortwrightKext(const QString& in, const QList<USBControllerMap>& selectedControllers,
                                              const ToolPaths& tools,
                                              const std::optional<QString>& userChoice = std::nullopt,
                                              const std::optional<QString>& recordedModel = std::nullopt);

} // namespace portsmith
