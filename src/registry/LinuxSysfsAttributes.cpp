#include "registry/LinuxSysfsAttributes.h"

#include <QStringDecoder>

namespace portsmith {

namespace {

std::optional<qint64> parseInteger(const std::optional<QString>& text, int base)
{
    if (!text)
        return std::nullopt;
    QString digits = text->trimmed();
    if (base == 16 && digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, base);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<QString> readSysfsText(const LinuxSysfsRoot& sysfs, const QString& path)
{
    std::optional<QByteArray> bytes = sysfs.readFile(path);
    if (!bytes)
        return std::nullopt;
    if (bytes->endsWith('\n'))
        bytes->chop(1);
    // A leading byte-order mark is part of what the device reports; the
    // decoder would drop it by default.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<qint64> readSysfsHex(const LinuxSysfsRoot& sysfs, const QString& path)
{
    return parseInteger(readSysfsText(sysfs, path), 16);
}

std::optional<qint64> readSysfsDecimal(const LinuxSysfsRoot& sysfs, const QString& path)
{
    return parseInteger(readSysfsText(sysfs, path), 10);
}

std::optional<QString> readSysfsFirmwareName(const LinuxSysfsRoot& sysfs, const QString& folder)
{
    const auto path = readSysfsText(sysfs, folder + QLatin1String("/firmware_node/path"));
    if (!path)
        return std::nullopt;
    QString segment = path->section(QLatin1Char('.'), -1).section(QLatin1Char('\\'), -1).trimmed();
    while (segment.endsWith(QLatin1Char('_')))
        segment.chop(1);
    return segment.isEmpty() ? std::nullopt : std::optional<QString>(segment);
}

} // namespace portsmith
