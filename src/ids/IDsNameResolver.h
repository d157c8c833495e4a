#pragma once

#include "ids/DeviceNameSource.h"
#include "ids/IDsDatabaseLocations.h"
#include "ids/IDsIndex.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

namespace portsmith {

// Names from the local copies of pci.ids and usb.ids (IDsDatabaseLocations
// decides which copy). Every answer is cached per database under its
// "%04x:%04x" key until the next reload(). One lock guards the indexes and
// the caches; lookups and reload() may come from any thread.
class IDsNameResolver final : public DeviceNameSource {
public:
    // Reads the copies the locations point at.
    explicit IDsNameResolver(IDsDatabaseLocations locations);

    // The program's one resolver over the standard locations, made on first use.
    static std::shared_ptr<IDsNameResolver> shared();

    // Reads both copies again and forgets every cached answer. The files are
    // read and indexed before the lock is taken, so lookups are not held up.
    void reload();

    // IDs outside 0 to 0xFFFF have no name.
    QString pciName(qint64 vendorID, qint64 deviceID) const override;
    QString usbName(qint64 vendorID, qint64 deviceID) const override;

private:
    struct Database {
        std::shared_ptr<const IDsIndex> index = std::make_shared<const IDsIndex>();
        QHash<QString, QString> cache;
    };

    QString lookup(Database& database, qint64 vendorID, qint64 deviceID) const;
    std::shared_ptr<const IDsIndex> readIndex(const QString& named) const;

    const IDsDatabaseLocations m_locations;
    mutable QMutex m_lock;
    mutable Database m_pci;
    mutable Database m_usb;
};

} // namespace portsmith
