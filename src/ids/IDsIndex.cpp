/*
 * Reads a database text once into two hash tables and answers names from them. The constructor
 * feeds the lines in file order to readLine(), which carries the current vendor from one line to
 * the next; name() then needs one or two table lookups. The tables hold positions in m_text
 * instead of strings, so that text must stay unchanged, while moving the whole index does them no
 * harm.
 */
#include "ids/IDsIndex.h"

#include "ids/IDsDatabaseText.h"

#include <algorithm>
#include <optional>

namespace portsmith {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The ID an entry line opens with: four hexadecimal digits followed by one
// space or by nothing.
std::optional<quint16> entryKey(QStringView trimmed)
{
    // A heading such as "C 00  name" also has a space in fifth place, but fails below at its
    // second character. For "10de" the key grows 1, 16, 269, 4318.
    if (trimmed.size() < 4 || (trimmed.size() > 4 && trimmed[4] != u' '))
        return std::nullopt;
    unsigned key = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const int digit = hexDigit(trimmed[i]);
        if (digit < 0)
            return std::nullopt;
        key = key * 16 + unsigned(digit);
    }
    return quint16(key);
}

} // namespace

IDsIndex::IDsIndex(QString text) : m_text(std::move(text))
{
    // Roughly one entry per 40 characters in the public files.
    m_devices.reserve(m_text.size() / 40);
    forEachDatabaseLine(m_text, [this](QStringView line) {
        readLine(line);
        return true;
    });
}

void IDsIndex::readLine(QStringView raw)
{
    if (raw.startsWith(u'#'))
        return;
    const QStringView trimmed = trimSpacesAndTabs(raw);
    if (trimmed.isEmpty())
        return;
    const std::optional<quint16> key = entryKey(trimmed);
    const Span name = key ? spanOf(trimSpacesAndTabs(trimmed.sliced(4))) : Span{};
    if (raw.startsWith(u'\t')) {
        const bool subEntry = raw.size() > 1 && raw[1] == u'\t';
        if (subEntry || !m_inFirstBlock || !key)
            return;
        // The vendor's name is kept with the device because a repeat of the vendor's line changes
        // it for later devices alone.
        m_devices.insertIfAbsent(idPair(m_vendor, *key), DeviceEntry{m_vendorName, name});
        return;
    }
    // The vendor's line again within its block: its name from here on.
    if (m_inFirstBlock && key == m_vendor) {
        // The find() below cannot miss: entering the block put this vendor in the table.
        m_vendorName = name;
        *m_vendors.find(m_vendor) = name;
        return;
    }
    // With vendors 1000, 1002 and 1000 again, the third line finds 1000 in the table, so the flag
    // goes false and the devices under it are skipped. A line without a key ends the block too.
    m_inFirstBlock = key && !m_vendors.find(*key);
    if (m_inFirstBlock) {
        m_vendor = *key;
        m_vendorName = name;
        m_vendors.insertIfAbsent(m_vendor, name);
    }
}

QList<quint16> IDsIndex::vendorIDs() const
{
    QList<quint16> vendors;
    for (const quint32 id : m_vendors.ids())
        vendors.append(quint16(id));
    return vendors;
}

QString IDsIndex::name(quint16 vendorID, quint16 deviceID) const
{
    if (const DeviceEntry* device = m_devices.find(idPair(vendorID, deviceID)))
        return joined(device->vendorName, device->deviceName);
    const Span* vendor = m_vendors.find(vendorID);
    return vendor ? textOf(*vendor) : QString();
}

// As joinVendorAndDevice, made in one piece: a lookup costs one allocation.
QString IDsIndex::joined(Span vendor, Span device) const
{
    if (vendor.length == 0)
        return textOf(device);
    if (device.length == 0)
        return textOf(vendor);
    // Left uninitialized because the writes below fill it: lengths 3 and 5 make 9 characters, the
    // space at 3 and the device from 4.
    QString name(vendor.length + 1 + device.length, Qt::Uninitialized);
    QChar* at = name.data();
    std::copy_n(m_text.constData() + vendor.start, vendor.length, at);
    at[vendor.length] = QLatin1Char(' ');
    std::copy_n(m_text.constData() + device.start, device.length, at + vendor.length + 1);
    return name;
}

IDsIndex::Span IDsIndex::spanOf(QStringView piece) const
{
    // The piece must be a view into m_text, or the pointer difference means nothing.
    return Span{qint32(piece.data() - m_text.constData()), qint32(piece.size())};
}

QString IDsIndex::textOf(Span span) const
{
    return m_text.sliced(span.start, span.length);
}

} // namespace portsmith
