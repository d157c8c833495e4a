#pragma once

#include "ids/IDPair.h"
#include "ids/IDTable.h"

#include <QList>
#include <QString>

namespace portsmith {

// One ID database read once into hash tables, answering exactly as the line
// rules (IDsLineRules.h) do: for each vendor its first block counts, a device
// takes the first line naming it there together with the vendor name in force
// at that line, and sub-entries are no devices. Immutable once built, so any
// number of threads may read it.
class IDsIndex {
public:
    IDsIndex() = default;
    explicit IDsIndex(QString text);

    // "{vendor} {device}", the vendor alone when its block does not list the
    // device, empty when the vendor is not listed.
    QString name(quint16 vendorID, quint16 deviceID) const;

    QList<quint16> vendorIDs() const;
    QList<IDPair> devicePairs() const { return m_devices.ids(); }

private:
    // Where a name lies in the text; databases above 2 GB are never read.
    struct Span {
        qint32 start = 0;
        qint32 length = 0;
    };
    struct DeviceEntry {
        Span vendorName; // as it stood at the device's line
        Span deviceName;
    };

    void readLine(QStringView raw);
    Span spanOf(QStringView piece) const;
    QString textOf(Span span) const;
    QString joined(Span vendor, Span device) const;

    QString m_text;
    IDTable<Span> m_vendors;
    IDTable<DeviceEntry> m_devices;
    // The vendor whose first block the reading is in, if any, and its name
    // as it stands at the line read.
    bool m_inFirstBlock = false;
    quint16 m_vendor = 0;
    Span m_vendorName;
};

} // namespace portsmith
