/*
 * Reads names, locations, integers and byte data from property maps in which the same key may hold
 * different kinds of value. The typed readers test one kind after another and answer none when
 * nothing fits. registryName and registryLocation build on them: they try keys in a fixed order
 * and stop at the first that gives a value, so the order of the tests decides which source wins.
 */
#include "scan/RegistryReaders.h"

#include "model/UsbTopology.h"

#include <QStringDecoder>

#include <limits>

namespace portsmith {

namespace {

// Gives 99 for anything but a hexadecimal digit. That is above both bases, so the caller's one
// test `digit >= base` refuses foreign characters and, in base 10, the letters too.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 99;
}

// "%08X" of the low 32 bits, in one allocation: many entries have a numeric location.
QString hex8(qint64 value)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // The unsigned conversion wraps negative numbers: -1 gives "FFFFFFFF".
    const quint32 low = quint32(quint64(value) & 0xFFFFFFFFu);
    QString text(8, Qt::Uninitialized);
    QChar* out = text.data();
    // The shift runs from 28 down to 0, so the highest digit comes first: 0x1A gives "0000001A".
    for (int i = 0; i < 8; ++i)
        out[i] = QChar(digits[(low >> (28 - 4 * i)) & 0xF]);
    return text;
}

// Makes an empty text count as missing, so that the chains of fallbacks go on to the next key.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> textOf(const PropertyValue* value)
{
    if (value && value->asText())
        return nonEmpty(*value->asText());
    return std::nullopt;
}

std::optional<QString> zeroTerminatedTextOf(const PropertyValue* value)
{
    if (value && value->asBytes())
        return stringFromNullTerminatedData(*value->asBytes());
    return std::nullopt;
}

} // namespace

std::optional<qint64> parseSignedInteger(QStringView text, int base)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        // Just one sign is taken off; in "+-5" the minus then fails as a digit.
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The negative range reaches one further: 9223372036854775808 is accepted after a minus sign
    // only.
    const quint64 limit =
        negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (QChar c : text) {
        const int digit = digitValue(c);
        if (digit >= base)
            return std::nullopt;
        // Tested before multiplying, so magnitude cannot overflow. With a positive number in base
        // 10, 922337203685477580 may be followed by a 7, but not by an 8, because (limit - 8) / 10
        // is 922337203685477579.
        if (magnitude > (limit - quint64(digit)) / quint64(base))
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    // Negated while still unsigned, because the size of the lowest qint64 does not fit a positive
    // qint64.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

QString registryName(const PropertyDictionary& properties, const QString& fallbackClass)
{
    if (auto name = textOf(properties.find(u"IOName")))
        return *name;
    if (auto name = textOf(properties.find(u"name")))
        return *name;
    if (auto name = zeroTerminatedTextOf(properties.find(u"name")))
        return *name;
    if (auto name = zeroTerminatedTextOf(properties.find(u"compatible")))
        return *name;
    return fallbackClass;
}

QString registryLocation(const PropertyDictionary& properties)
{
    const PropertyValue* location = properties.find(u"location");
    if (auto text = textOf(location))
        return text->toUpper();
    if (auto text = zeroTerminatedTextOf(location))
        return text->toUpper();
    // intProperty also takes bytes and texts, so a "port" of 3 gives "00000003" whether it is
    // stored as a number or as the text "3".
    for (QStringView key : {u"locationID", u"port", u"usb-port-number"}) {
        if (auto number = intProperty(key, properties))
            return hex8(*number);
    }
    return {};
}

std::optional<qint64> intProperty(QStringView key, const PropertyDictionary& properties)
{
    const PropertyValue* value = properties.find(key);
    if (!value)
        return std::nullopt;
    if (const qint64* number = value->asInteger())
        return *number;
    if (const QByteArray* bytes = value->asBytes())
        return qint64(usbPortNumber(*bytes));
    if (const QString* text = value->asText()) {
        const QString trimmed = text->trimmed();
        // The prefix must come first: "0x1F" gives 31, while "-0x1F" goes to the decimal reading
        // and gives none at the x.
        if (trimmed.startsWith(QLatin1String("0x")))
            return parseSignedInteger(QStringView(trimmed).mid(2), 16);
        return parseSignedInteger(trimmed, 10);
    }
    return std::nullopt;
}

std::optional<QByteArray> dataProperty(QStringView key, const PropertyDictionary& properties)
{
    const PropertyValue* value = properties.find(key);
    if (!value)
        return std::nullopt;
    if (const QByteArray* bytes = value->asBytes())
        return *bytes;
    if (const qint64* number = value->asInteger()) {
        // Must precede the cast below, which would silently drop the higher bits.
        if (*number < 0 || *number > qint64(std::numeric_limits<quint32>::max()))
            return std::nullopt;
        return littleEndianPortData(quint32(*number));
    }
    return std::nullopt;
}

std::optional<QString> stringFromNullTerminatedData(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray kept = zero < 0 ? bytes : bytes.left(zero);
    if (kept.isEmpty())
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work on conversion to QString, so the explicit type matters: with auto,
    // hasError() would be asked before anything was decoded.
    QString text = utf8.decode(kept);
    if (!utf8.hasError())
        return text;
    // Latin-1 takes every byte, so registry names in older encodings still read.
    return QString::fromLatin1(kept);
}

PropertyDictionary normalizedDictionary(const PropertyValue* value)
{
    // Null, as find() gives for a missing key, also ends in the empty map.
    if (value) {
        if (const PropertyDictionary* dictionary = value->asDictionary())
            return *dictionary;
    }
    return {};
}

QString registryBaseName(const QString& name)
{
    // "XHC1@14000000" gives "XHC1"; a name that starts with the at-sign gives an empty text.
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        return name.left(at);
    return name.trimmed();
}

} // namespace portsmith
