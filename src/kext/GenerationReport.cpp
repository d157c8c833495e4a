#include "kext/GenerationReport.h"

#include "kext/PortTemplates.h"
#include "model/PortLimit.h"
#include "support/FileOps.h"
#include "support/PortOrder.h"
#include "support/ShownText.h"

#include <QStringList>

namespace portsmith {

namespace {

const QStringList& headerLines()
{
    static const QStringList lines{
        QStringLiteral("Portwright.kext generated automatically."),
        QStringLiteral("Format: native dynamic AppleUSBHostMergeProperties / IOProviderMergeProperties."),
        QStringLiteral("Includes only dynamic AppleUSBXHCIPCI support personalities for USB controller PCI IDs "
                       "detected on this machine."),
        QStringLiteral("Primary source: native IOKit IORegistry scan, the same live registry layer used by macOS "
                       "tools. No saved .ioreg is used."),
        QStringLiteral("No static controller database is injected; every support match is generated from this "
                       "machine's detected USB controller PCI IDs."),
        QStringLiteral("USB controller personalities also include IOPCIPauseCompatible and IOPCITunnelCompatible "
                       "for better wake/tunnel stability on modern Intel/TB controllers."),
        QStringLiteral("Controller discovery is USB-controller PCI class + AppleUSBXHCI* based; IONameMatch is the "
                       "discovered name, not a hardcoded TXHC/XHCI assumption."),
        QStringLiteral("The %1-port macOS limit is not enforced by this generator.").arg(systemPortLimit),
        QStringLiteral("Each port contains exactly: UsbConnector, name, port, usb-port-number, usb-port-type."),
        QString(),
    };
    return lines;
}

QString primaryMatchText(const USBControllerMap& controller)
{
    return QStringLiteral("0x") + hexField(controller.deviceID, 4) + hexField(controller.vendorID, 4);
}

// Names are the source's: shown escaped (ShownText.h), none can start a
// line of its own or carry a control character into the file.
QString portLine(const USBPortMap& port)
{
    QString line = QStringLiteral("  ") + shownText(port.name) + QLatin1Char('@') + shownText(port.location)
        + QStringLiteral("  port=") + portDataHex(port.portData) + QStringLiteral("  UsbConnector=")
        + QString::number(port.connector);
    if (!port.activeDevice.isEmpty())
        line += QStringLiteral(" active=") + shownText(port.activeDevice);
    if (!port.connectable)
        line += QStringLiteral("  not connectable");
    return line;
}

QString portsLine(qsizetype count, bool fromTemplate)
{
    if (count == 0)
        return QStringLiteral("  Ports: 0 - support personality only; no usable USB port tree or fallback template "
                              "was available during collection.");
    const QString line = QStringLiteral("  Ports: ") + QString::number(count);
    return fromTemplate ? line + QStringLiteral(" generated from internal controller template fallback.") : line;
}

QStringList controllerBlock(const USBControllerMap& controller)
{
    const bool fromTemplate = controller.ports.isEmpty();
    const QList<USBPortMap> ports =
        inPortNumberOrder(fromTemplate ? legacyUSBPortTemplatePorts(controller) : controller.ports);

    QStringList lines{
        QStringLiteral("Controller: ") + shownText(controller.name) + QLatin1Char('@') + shownText(controller.location),
        QStringLiteral("  PCI ID: ") + pciIdText(controller.vendorID, controller.deviceID),
        QStringLiteral("  Provider Class: ") + shownText(controller.providerClass),
        QStringLiteral("  Match: IONameMatch=") + shownText(controller.name) + QStringLiteral(" IOPCIPrimaryMatch=")
            + primaryMatchText(controller),
        portsLine(ports.size(), fromTemplate),
    };
    for (const USBPortMap& port : ports)
        lines.append(portLine(port));
    lines.append(QString());
    return lines;
}

} // namespace

QString generationReportText(const QList<USBControllerMap>& controllers, const QStringList& notes)
{
    QStringList lines = headerLines();
    // The notes close the fixed lines, before the blank line that ends them.
    for (const QString& note : notes)
        lines.insert(lines.size() - 1, note);
    for (const USBControllerMap& controller : controllers)
        lines.append(controllerBlock(controller));
    return lines.join(QLatin1Char('\n'));
}

QString emptyResultReportText()
{
    return QStringList{
        QStringLiteral("Portwright.kext was not generated."),
        QStringLiteral("Reason: no USB XHCI controllers or ports were found through the native IOKit scanner."),
        QStringLiteral("The app does not call the host /usr/sbin/ioreg command. USB generation uses live IOKit data "
                       "and does not use a saved .ioreg file."),
        QStringLiteral("The ZIP was completed without USB configuration data."),
    }
        .join(QLatin1Char('\n'));
}

void writeGenerationReport(const QString& path, const QList<USBControllerMap>& controllers, const QStringList& notes)
{
    writeTextFileAtomically(path, generationReportText(controllers, notes));
}

void writeEmptyResultReport(const QString& path)
{
    writeTextFileAtomically(path, emptyResultReportText());
}

} // namespace portsmith
