#include "kext/PortTemplates.h"

#include "model/ConnectorType.h"

#include <QStringList>

#include <vector>

namespace portsmith {

namespace {

// Names prefix01..prefixNN (two digits) for first..last, numbered from firstPort up.
struct PortRun {
    const char* prefix;
    int first;
    int last;
    quint32 firstPort;
};

struct TemplateRow {
    std::vector<const char*> keys;
    quint32 count;
    std::vector<PortRun> runs;
};

constexpr qint64 intelVendor = 0x8086;
constexpr qint64 asmediaVendor = 0x1B21;

// The count is what the port map announces; it is not always the highest port.
const std::vector<TemplateRow>& templateTable()
{
    static const std::vector<TemplateRow> table{
        {{"8086_06ed", "8086_43ed", "8086_51ed", "8086_7a60", "8086_7ae0", "8086_7exx", "8086_7f6e", "8086_a0ed",
          "8086_a12f", "8086_a1af", "8086_a2af", "8086_a36d", "8086_a3af", "8086_a87d"},
         26,
         {{"HS", 1, 14, 1}, {"SS", 1, 10, 17}}},
        {{"8086_02ed"}, 16, {{"HS", 1, 10, 1}, {"SS", 1, 4, 13}}},
        {{"8086_34ed"}, 18, {{"HS", 1, 12, 1}, {"SS", 1, 4, 13}}},
        {{"8086_8xxx"}, 21, {{"HS", 1, 14, 1}, {"SS", 1, 6, 16}}},
        {{"8086_9cb1"}, 15, {{"HS", 1, 11, 1}, {"SS", 1, 4, 12}}},
        {{"8086_9dxx"}, 18, {{"HS", 1, 10, 1}, {"SS", 1, 6, 13}}},
        {{"8086_9xxx"}, 13, {{"HS", 1, 9, 1}, {"SS", 1, 4, 10}}},
        {{"8086_1e31"}, 8, {{"HS", 1, 4, 1}, {"SS", 1, 4, 5}}},
        {{"1b21_3241"}, 8, {{"HSS", 1, 2, 1}, {"SSS", 1, 2, 3}}},
    };
    return table;
}

// Intel device IDs with a key of their own; they win over the wildcards.
constexpr qint64 intelExactDevices[] = {0x02ED, 0x06ED, 0x1E31, 0x34ED, 0x43ED, 0x51ED, 0x7A60, 0x7AE0, 0x7F6E,
                                        0x9CB1, 0xA0ED, 0xA12F, 0xA1AF, 0xA2AF, 0xA36D, 0xA3AF, 0xA87D};

struct IntelWildcard {
    qint64 mask;
    qint64 value;
    const char* key;
};

// Tested in this order: 9Dxx lies inside 9xxx and must win.
constexpr IntelWildcard intelWildcards[] = {
    {0xFF00, 0x7E00, "8086_7exx"},
    {0xF000, 0x8000, "8086_8xxx"},
    {0xFF00, 0x9D00, "8086_9dxx"},
    {0xF000, 0x9000, "8086_9xxx"},
};

QString keyText(qint64 vendorID, qint64 deviceID)
{
    return hexField(vendorID, 4) + QLatin1Char('_') + hexField(deviceID, 4);
}

std::optional<QString> intelTemplateKey(qint64 deviceID)
{
    for (qint64 exact : intelExactDevices) {
        if (deviceID == exact)
            return keyText(intelVendor, deviceID);
    }
    for (const IntelWildcard& wildcard : intelWildcards) {
        if ((deviceID & wildcard.mask) == wildcard.value)
            return QString::fromLatin1(wildcard.key);
    }
    return std::nullopt;
}

USBPortTemplate templateOf(const TemplateRow& row)
{
    USBPortTemplate result;
    result.count = row.count;
    for (const PortRun& run : row.runs) {
        for (int index = run.first; index <= run.last; ++index) {
            const QString name =
                QString::fromLatin1(run.prefix) + QString::number(index).rightJustified(2, QLatin1Char('0'));
            result.entries.append({name, run.firstPort + quint32(index - run.first), connector::usb3});
        }
    }
    return result;
}

} // namespace

std::optional<QString> legacyUSBPortTemplateKey(const USBControllerMap& controller)
{
    if (controller.vendorID == asmediaVendor) {
        if (controller.deviceID == 0x3241)
            return keyText(asmediaVendor, controller.deviceID);
        return std::nullopt;
    }
    if (controller.vendorID == intelVendor)
        return intelTemplateKey(controller.deviceID);
    return std::nullopt;
}

std::optional<USBPortTemplate> legacyUSBPortTemplate(const QString& key)
{
    for (const TemplateRow& row : templateTable()) {
        for (const char* rowKey : row.keys) {
            if (key == QLatin1String(rowKey))
                return templateOf(row);
        }
    }
    return std::nullopt;
}

QList<USBPortMap> legacyUSBPortTemplatePorts(const USBControllerMap& controller)
{
    const std::optional<QString> key = legacyUSBPortTemplateKey(controller);
    if (!key)
        return {};
    const std::optional<USBPortTemplate> portTemplate = legacyUSBPortTemplate(*key);
    if (!portTemplate)
        return {};
    QList<USBPortMap> ports;
    ports.reserve(portTemplate->entries.size());
    for (const USBPortTemplateEntry& entry : portTemplate->entries) {
        USBPortMap port;
        port.name = entry.name;
        port.location = QStringLiteral("template");
        port.connector = entry.connector;
        port.portData = littleEndianPortData(entry.portNumber);
        ports.append(port);
    }
    return ports;
}

} // namespace portsmith
