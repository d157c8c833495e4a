#pragma once

#include "map/PortMapCarry.h"
#include "map/PortMapDocument.h"
#include "model/UsbTopology.h"
#include "selection/PortHistory.h"
#include "selection/PortNotes.h"
#include "selection/PortSelection.h"

#include <QList>

namespace portsmith {

// The decisions a map records, as the model holds them.
struct PortMapState {
    PortMapSource source;
    QString targetModel;
    QList<USBControllerMap> controllers;
    PortIDSet selected;
    ConnectorOverrides overrides;
    PortNotes notes;
    // usbPortStableID of every listed port, by controller and port, when the
    // holder keeps them (they cost more than everything else here); empty:
    // worked out when needed.
    QList<QStringList> portIDs;
    PortHistory history; // what was seen on the ports
};

// usbPortStableID of every port, by controller and port.
QList<QStringList> listedPortIDs(const QList<USBControllerMap>& controllers);
// The same for the state's controllers: those it keeps, else worked out.
QList<QStringList> portIDsOf(const PortMapState& state);

// One listed controller as a map entry: every port once (ports sharing an
// identifier are one), ticked, its effective connector, note and what was
// seen on it, then the
// carried ports of that controller that the list does not show.
PortMapController capturedController(const USBControllerMap& controller, const PortMapState& state,
                                     const PortMapCarry& carry, const QStringList* portIDs = nullptr);

// The map of the list as it stands: the listed controllers in list order,
// then the carried controllers, with the carried unknown fields. No time.
PortMapDocument capturePortMap(const PortMapState& state, const PortMapCarry& carry);

} // namespace portsmith
