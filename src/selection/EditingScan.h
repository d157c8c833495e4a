#pragma once

#include "model/UsbTopology.h"
#include "selection/PortSelection.h"

#include <QString>
#include <QStringList>

namespace portsmith {

// The background half of a scan for editing: the new controller list and the
// ports that have a device attached.
struct EditingScan {
    QList<USBControllerMap> controllers; // scanner order; empty port lists filled from templates, portSource set
    PortIDSet activePortIDs;             // connectable ports whose activeDevice is not blank
    QStringList serialNumbers;           // read by the scan; masked in everything generated
};

EditingScan prepareScanForEditing(const USBScanResult& scanned);

// Full reset: exactly the active ports. Refresh: the old ticks plus the active ports.
PortIDSet selectionAfterScan(const PortIDSet& previous, const PortIDSet& active, bool preserveExistingSelection);

// "USB ports reset: N controller(s), M active USB port(s) selected automatically."
QString editingScanSummary(const EditingScan& scan);

} // namespace portsmith
