#pragma once

#include "model/RegistrySource.h"
#include "model/UsbTopology.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace portsmith {

// What a map was made on. `kind` is "machine" (this machine's own registry),
// "recording" or "sysfs"; `name` is the machine's host name or the file or
// folder name.
struct PortMapSource {
    QString kind;
    QString name;
    QJsonObject extra; // fields of the source's object this build does not know

    bool operator==(const PortMapSource&) const = default;
};

// The registry `source` as a map names it: the host name for this machine,
// the file or folder name for a recording or another sysfs tree.
PortMapSource portMapSource(const RegistrySource& source);

// One port of a map. `extra` holds the fields of the port's object this
// build does not know, written back unchanged.
struct PortMapPort {
    QString name;
    quint32 number = 0; // the port number (first four bytes of portData)
    bool ticked = false;
    qint64 connector = 0;
    QString note;
    QJsonObject extra;
    QList<SeenDevice> seen; // what was seen on the port, oldest first

    bool operator==(const PortMapPort&) const = default;
};

struct PortMapController {
    qint64 vendorID = 0;
    qint64 deviceID = 0;
    QString name;
    QString location;
    QList<PortMapPort> ports;
    QJsonObject extra;

    bool operator==(const PortMapController&) const = default;
};

// A port map document: what a user decided about the ports of one machine.
struct PortMapDocument {
    int version = 0;   // the writer's format version; 0 until read or written
    QDateTime savedAt; // UTC; invalid when not known
    PortMapSource source;
    QString targetModel; // empty: none chosen
    QList<PortMapController> controllers;
    QJsonObject extra;

    bool operator==(const PortMapDocument&) const = default;
};

// The same decisions: everything but the time it was saved.
bool sameDecisions(const PortMapDocument& a, const PortMapDocument& b);

} // namespace portsmith
