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

QList<QStringList> listedPortIDs(const QList<USBControllerMap>& controllers)
{
    QList<QStringList> ids;
    ids.reserve(controllers.size());
    for (const USBControllerMap& controller : controllers) {
        QStringList ofController;
        ofController.reserve(controller.ports.size());
        for (const USBPortMap& port : controller.ports)
            ofController.append(usbPortStableID(controller, port));
        ids.append(ofController);
    }
    return ids;
}

QList<QStringList> portIDsOf(const PortMapState& state)
{
    return state.portIDs.size() == state.controllers.size() ? state.portIDs : listedPortIDs(state.controllers);
}

PortMapController capturedController(const USBControllerMap& controller, const PortMapState& state,
                                     const PortMapCarry& carry, const QStringList* portIDs)
{
    const QString key = controller.stableID();
    PortMapController entry;
    entry.vendorID = controller.vendorID;
    entry.deviceID = controller.deviceID;
    entry.name = controller.name;
    entry.location = controller.location;
    entry.extra = carry.controllerExtra.value(key);
    QSet<QString> seen;
    for (qsizetype p = 0; p < controller.ports.size(); ++p) {
        const USBPortMap& port = controller.ports.at(p);
        const QString id = portIDs ? portIDs->at(p) : usbPortStableID(controller, port);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        entry.ports.append({port.name, usbPortNumber(port.portData), state.selected.contains(id),
                            state.overrides.value(id, port.connector), state.notes.value(id), carry.portExtra.value(id),
                            state.history.value(id)});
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
    const bool known = state.portIDs.size() == state.controllers.size();
    for (qsizetype c = 0; c < state.controllers.size(); ++c)
        document.controllers.append(
            capturedController(state.controllers.at(c), state, carry, known ? &state.portIDs.at(c) : nullptr));
    document.controllers.append(carry.unmatchedControllers);
    return document;
}

} // namespace portsmith
