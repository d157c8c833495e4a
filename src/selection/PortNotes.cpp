#include "selection/PortNotes.h"

namespace portsmith {

QList<USBControllerMap> withPortNotes(QList<USBControllerMap> controllers, const PortNotes& notes)
{
    for (USBControllerMap& controller : controllers) {
        for (USBPortMap& port : controller.ports) {
            // Without notes no identifier is needed: the common case, and the costly part.
            if (notes.isEmpty())
                port.comment.clear();
            else
                port.comment = notes.value(usbPortStableID(controller, port));
        }
    }
    return controllers;
}

} // namespace portsmith
