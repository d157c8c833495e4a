#include "map/PortMapCapture.h"

#include <QSet>

namespace portsmith {

namespace {

bool holdsPort(const PortMapController& entry, const PortMapPort& port)
{
    for (const PortMapPort& held : entry.ports) {
        if (held.name == port.name && held.number == port.number)
            return true;
    }
    return false;
}

} // namespace

PortMapController capturedController(const USBControllerMap& controller, const PortMapState& state,
                                     const PortMapCarry& carry)
{
    const QString key = controller.stableID();
    PortMapController entry;
    entry.vendorID = controller.vendorID;
    entry.deviceID = controller.deviceID;
    entry.name = controller.name;
    entry.location = controller.location;
    entry.extra = carry.controllerExtra.value(key);
    QSet<QString> seen;
    for (const USBPortMap& port : controller.ports) {
        const QString id = usbPortStableID(controller, port);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        entry.ports.append({port.name, usbPortNumber(port.portData), state.selected.contains(id),
                            effectiveConnector(controller, port, state.overrides), state.notes.value(id),
                            carry.portExtra.value(id)});
    }
    for (const PortMapPort& carried : carry.unmatchedPorts.value(key)) {
        if (!holdsPort(entry, carried))
            entry.ports.append(carried);
    }
    return entry;
}

PortMapDocument capturePortMap(const PortMapState& state, const PortMapCarry& carry)
{
    PortMapDocument document;
    document.version = carry.version;
    document.source = state.source;
    document.source.extra = carry.sourceExtra;
    document.targetModel = state.targetModel;
    document.extra = carry.documentExtra;
    for (const USBControllerMap& controller : state.controllers)
        document.controllers.append(capturedController(controller, state, carry));
    document.controllers.append(carry.unmatchedControllers);
    return document;
}

} // namespace portsmith
