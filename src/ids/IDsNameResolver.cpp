#include "ids/IDsNameResolver.h"

#include "ids/IDsDatabaseText.h"

namespace portsmith {

namespace {

bool isSixteenBit(qint64 id)
{
    return id >= 0 && id <= 0xFFFF;
}

} // namespace

IDsNameResolver::IDsNameResolver(IDsDatabaseLocations locations) : m_locations(std::move(locations))
{
    reload();
}

std::shared_ptr<IDsNameResolver> IDsNameResolver::shared()
{
    // A function-local static is made once, thread-safely.
    static const auto instance = std::make_shared<IDsNameResolver>(IDsDatabaseLocations::standard());
    return instance;
}

void IDsNameResolver::reload()
{
    auto pci = readIndex(QStringLiteral("pci.ids"));
    auto usb = readIndex(QStringLiteral("usb.ids"));
    QMutexLocker lock(&m_lock);
    m_pci = Database{std::move(pci), {}};
    m_usb = Database{std::move(usb), {}};
}

QString IDsNameResolver::pciName(qint64 vendorID, qint64 deviceID) const
{
    return lookup(m_pci, vendorID, deviceID);
}

QString IDsNameResolver::usbName(qint64 vendorID, qint64 deviceID) const
{
    return lookup(m_usb, vendorID, deviceID);
}

QString IDsNameResolver::lookup(Database& database, qint64 vendorID, qint64 deviceID) const
{
    if (!isSixteenBit(vendorID) || !isSixteenBit(deviceID))
        return {};
    const QString key = QString::asprintf("%04x:%04x", unsigned(vendorID), unsigned(deviceID));
    std::shared_ptr<const IDsIndex> index;
    {
        QMutexLocker lock(&m_lock);
        const auto cached = database.cache.constFind(key);
        if (cached != database.cache.constEnd())
            return *cached;
        index = database.index;
    }
    const QString answer = index->name(quint16(vendorID), quint16(deviceID));
    QMutexLocker lock(&m_lock);
    // A reload in between replaced the index: this answer is from the old one.
    if (database.index == index)
        database.cache.insert(key, answer);
    return answer;
}

std::shared_ptr<const IDsIndex> IDsNameResolver::readIndex(const QString& named) const
{
    const std::optional<QString> path = m_locations.localDatabaseURL(named);
    return std::make_shared<const IDsIndex>(path ? readDatabaseText(*path) : QString());
}

} // namespace portsmith
