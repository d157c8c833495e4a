#pragma once

#include "ids/DeviceNameSource.h"
#include "ids/IDsDatabaseLocations.h"
#include "ids/IDsIndex.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace portsmith {

// Names from the local copies of pci.ids and usb.ids (IDsDatabaseLocations
// decides which copy). Nothing is read until a name is asked for or
// startReading() is called, so a program that shows no names never reads the
// databases. Each copy is read once into its index, which answers every
// lookup: a lookup takes no lock and formats no key, and costs what the index
// does. Lookups and reload() may come from any thread.
class IDsNameResolver final : public DeviceNameSource {
public:
    // Reads nothing yet.
    explicit IDsNameResolver(IDsDatabaseLocations locations);
    ~IDsNameResolver() override;

    // The program's one resolver over the standard locations, made on first use.
    static std::shared_ptr<IDsNameResolver> shared();

    // Reads both copies now, on a thread of its own; a lookup that comes
    // first waits for it. Once read, this does nothing.
    void startReading();

    // Reads both copies again, if they were read before, and answers from
    // the new ones from then on; until the new ones are in, lookups are not
    // held up. Copies never read stay unread: the first lookup reads the
    // files as they are then.
    void reload();

    // IDs outside 0 to 0xFFFF have no name.
    QString pciName(qint64 vendorID, qint64 deviceID) const override;
    QString usbName(qint64 vendorID, qint64 deviceID) const override;

    // Copies that were refused (larger than any real database), one line
    // each, from the last reading; empty before the first.
    QStringList problems() const override;

private:
    struct Indexes {
        IDsIndex pci;
        IDsIndex usb;
        QStringList problems;
    };

    QString lookup(bool pci, qint64 vendorID, qint64 deviceID) const;
    void waitForFirstReading() const;
    void finishFirstReading(std::unique_ptr<const Indexes> indexes) const;
    std::unique_ptr<const Indexes> readIndexes() const;
    void publishLocked(std::unique_ptr<const Indexes> indexes) const;

    const IDsDatabaseLocations m_locations;
    // The indexes answering now. Lookups count themselves in m_lookups
    // while they use them, so the ones a reload replaced are freed only once
    // no lookup can still be in them.
    mutable std::atomic<const Indexes*> m_current{nullptr};
    mutable std::atomic<int> m_lookups{0};

    enum class Reading { NotStarted, Running, Done };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_readingDone;
    mutable Reading m_reading = Reading::NotStarted;
    mutable std::unique_ptr<const Indexes> m_owned;
    mutable std::vector<std::unique_ptr<const Indexes>> m_replaced;
    std::thread m_reader; // startReading()'s
};

} // namespace portsmith
