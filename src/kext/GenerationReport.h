#pragma once

#include "model/UsbTopology.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace portsmith {

// The report beside the kext: fixed lines stating how it was made, then one
// block per controller in input order (controllers without a PCI ID too),
// listing the ports considered (the own ports, or else the template's), a
// port's comment (the user's note) on the line below it. Ends
// with exactly one line feed. `notes`, one line each, follow the fixed lines.
QString generationReportText(const QList<USBControllerMap>& controllers, const QStringList& notes = {});

// Written instead of the report when there were no controllers; no final line feed.
QString emptyResultReportText();

// Both write atomically in UTF-8 and throw PlatformError when they cannot.
void writeGenerationReport(const QString& path, const QList<USBControllerMap>& controllers,
                           const QStringList& notes = {});
void writeEmptyResultReport(const QString& path);

} // namespace portsmith
