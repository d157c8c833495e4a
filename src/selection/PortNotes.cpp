#include "selection/PortNotes.h"

namespace portsmith {

QList<USBControllerMap> withPortNotes(QList<USBControllerMap> controllers, const PortNotes& notes)
{
    for (USBControllerMap& controller : controllers) {
        for (USBPortMap& port : controller.ports)
            port.comment = notes.value(usbPortStableID(controller, port));
    }
    return controllers;
}

} // namespace portsmith
