#pragma once

#include "app/PortMapMemory.h"
#include "model/CollectorError.h"

#include <QDateTime>
#include <QHash>

namespace portsmith::test {

// Keeps remembered maps in memory, stamped with a fixed time, and counts
// what it was asked; fails every write while `failure` is set.
class FakePortMapMemory final : public PortMapMemory {
public:
    std::optional<RememberedMap> recall(const RegistrySource& source) const override
    {
        ++recalls;
        const auto found = maps.constFind(source.key());
        return found == maps.cend() ? std::nullopt : std::optional<RememberedMap>(*found);
    }
    void remember(const RegistrySource& source, const RememberedMap& map) override
    {
        if (!failure.isEmpty())
            throw PlatformError(failure);
        RememberedMap stamped = map;
        stamped.map.savedAt = stamp;
        maps.insert(source.key(), stamped);
        ++writes;
    }

    QHash<QString, RememberedMap> maps; // by RegistrySource::key()
    QDateTime stamp{QDate(2024, 5, 1), QTime(12, 30), Qt::UTC};
    QString failure;
    int writes = 0;
    mutable int recalls = 0;
};

} // namespace portsmith::test
