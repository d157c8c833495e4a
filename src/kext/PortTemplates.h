#pragma once

#include "model/UsbTopology.h"

#include <QList>
#include <QString>

#include <optional>

namespace portsmith {

struct USBPortTemplateEntry {
    QString name;
    quint32 portNumber = 0;
    qint64 connector = 0;
};

// Built-in port layout of a known controller: the port count to announce and
// the ports, in table order.
struct USBPortTemplate {
    quint32 count = 0;
    QList<USBPortTemplateEntry> entries;
};

// "8086_a36d", a wildcard key such as "8086_9dxx", or none.
std::optional<QString> legacyUSBPortTemplateKey(const USBControllerMap& controller);
std::optional<USBPortTemplate> legacyUSBPortTemplate(const QString& key);
// The template's ports (location "template", no device); empty without a template.
QList<USBPortMap> legacyUSBPortTemplatePorts(const USBControllerMap& controller);

} // namespace portsmith
