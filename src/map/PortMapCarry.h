#pragma once

#include "map/PortMapDocument.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace portsmith {

// What a map held that the port list cannot: the unknown fields of the
// objects that matched a listed controller or port, and the controllers and
// ports that matched nothing listed. Kept beside the list so saving writes
// them back and a later scan that lists them again gets their decisions.
struct PortMapCarry {
    int version = 0;
    QJsonObject documentExtra;
    QJsonObject sourceExtra;
    QHash<QString, QJsonObject> controllerExtra;       // by listed controller stableID
    QHash<QString, QJsonObject> portExtra;             // by port identifier
    QHash<QString, QList<PortMapPort>> unmatchedPorts; // of a listed controller, by its stableID
    QList<PortMapController> unmatchedControllers;

    bool operator==(const PortMapCarry&) const = default;
};

} // namespace portsmith
