#include "selection/PortNotes.h"

namespace portsmith {

// The identifiers come from the caller, who keeps them for the list: working
// them out is the costly part, and notes change as often as they are typed.
QList<USBControllerMap> withPortNotes(QList<USBControllerMap> controllers, const PortNotes& notes,
                                      const QList<QStringList>& portIDs)
{
    for (qsizetype c = 0; c < controllers.size() && c < portIDs.size(); ++c) {
        QList<USBPortMap>& ports = controllers[c].ports;
        for (qsizetype p = 0; p < ports.size() && p < portIDs.at(c).size(); ++p)
            ports[p].comment = notes.value(portIDs.at(c).at(p));
    }
    return controllers;
}

} // namespace portsmith
