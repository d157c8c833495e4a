/*
 * Checks a written ZIP against the folder it was made from. The ZIP's entries are read once into a
 * table of name to size, then the folder is walked and each file looked up there; the first
 * mismatch throws, so later ones go unreported. Extra entries in the ZIP are not looked for.
 */
#include "app/ArchiveCheck.h"

#include "model/CollectorError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <zip.h>

#include <memory>

namespace portsmith {

namespace {

// Discarding closes the archive without writing anything back, so the check leaves the ZIP as it
// was.
struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

[[noreturn]] void fail(const QString& zip, const QString& reason)
{
    throw CollectorError::operationFailed(QStringLiteral("The ZIP %1 is not complete: %2").arg(zip, reason));
}

// Entry name to uncompressed size.
QHash<QString, qint64> entrySizes(const QString& zip)
{
    int code = 0;
    const std::unique_ptr<zip_t, ZipClose> archive(
        zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The reason is copied into a QString first, because the error's text may go with
        // zip_error_fini, and fail throws.
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        fail(zip, QStringLiteral("it cannot be read (%1).").arg(reason));
    }
    QHash<QString, qint64> sizes;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &info) != 0 || !(info.valid & ZIP_STAT_NAME))
            fail(zip, QStringLiteral("entry %1 cannot be read.").arg(i));
        // An unknown size becomes -1, which no file on disk has, so the comparison later rejects
        // that entry.
        sizes.insert(QString::fromUtf8(info.name), (info.valid & ZIP_STAT_SIZE) ? qint64(info.size) : -1);
    }
    return sizes;
}

} // namespace

void checkArchiveHoldsFolder(const QString& zip, const QString& folder)
{
    const QHash<QString, qint64> sizes = entrySizes(zip);
    // Names are taken relative to the parent: /tmp/Work/a/b.txt in /tmp/Work gives "Work/a/b.txt".
    const QDir parent = QFileInfo(folder).dir();
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = parent.relativeFilePath(path);
        const auto entry = sizes.constFind(name);
        if (entry == sizes.constEnd())
            fail(zip, QStringLiteral("%1 is missing from it.").arg(name));
        if (*entry != QFileInfo(path).size())
            fail(zip, QStringLiteral("%1 in it is not the size of the file written.").arg(name));
    }
}

} // namespace portsmith
