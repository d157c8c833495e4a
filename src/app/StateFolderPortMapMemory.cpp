#include "app/StateFolderPortMapMemory.h"

#include "map/KextBundleReader.h"
#include "map/PortMapError.h"
#include "map/PortMapFormat.h"
#include "support/FileOps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace portsmith {

namespace {

const QString formatName = QStringLiteral("portsmith-remembered-map");

QString fileFor(const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(portMapMemoryFolder()).filePath(QString::fromLatin1(hash.left(32)) + QStringLiteral(".json"));
}

class StateFolderPortMapMemory final : public PortMapMemory {
public:
    std::optional<RememberedMap> recall(const RegistrySource& source) const override
    {
        const QString key = source.key();
        if (key.isEmpty())
            return std::nullopt;
        try {
            const QJsonObject stored = QJsonDocument::fromJson(readLimitedFile(fileFor(key))).object();
            if (stored.value(QStringLiteral("format")).toString() != formatName
                || stored.value(QStringLiteral("source")).toString() != key)
                return std::nullopt;
            RememberedMap remembered;
            remembered.mapFile = stored.value(QStringLiteral("mapFile")).toString();
            remembered.map =
                readPortMapJson(QJsonDocument(stored.value(QStringLiteral("map")).toObject()).toJson(), fileFor(key));
            return remembered;
        } catch (const PortMapError&) {
            return std::nullopt; // none yet, or damaged: nothing to offer
        }
    }

    void remember(const RegistrySource& source, const RememberedMap& remembered) override
    {
        const QString key = source.key();
        if (key.isEmpty())
            return;
        PortMapDocument map = remembered.map;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        map.savedAt = now.addMSecs(-now.time().msec());
        const QJsonObject stored{
            {QStringLiteral("format"), formatName},
            {QStringLiteral("version"), 1},
            {QStringLiteral("source"), key},
            {QStringLiteral("mapFile"), remembered.mapFile},
            {QStringLiteral("map"), QJsonDocument::fromJson(portMapJson(map)).object()},
        };
        createFolder(portMapMemoryFolder());
        writeFileAtomically(fileFor(key), QJsonDocument(stored).toJson(QJsonDocument::Indented));
    }
};

} // namespace

std::shared_ptr<PortMapMemory> stateFolderPortMapMemory()
{
    return std::make_shared<StateFolderPortMapMemory>();
}

// Qt 6.4 knows no state location of its own, so the XDG rule is spelled out.
QString portMapMemoryFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("Portsmith/maps"));
}

} // namespace portsmith
