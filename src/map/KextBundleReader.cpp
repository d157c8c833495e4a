#include "map/KextBundleReader.h"

#include "map/PortMapError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

namespace portsmith {

namespace {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

QString infoInside(const QString& kextFolder)
{
    return QDir(kextFolder).filePath(QStringLiteral("Contents/Info.plist"));
}

[[noreturn]] void refuseTooLarge(const QString& what)
{
    throw PortMapError(
        QStringLiteral("%1 is larger than %2 MiB, more than any port map or kext holds; it was not read.")
            .arg(what)
            .arg(portMapFileSizeLimit / (1024 * 1024)));
}

bool isKextInfoEntry(const QString& name)
{
    if (name.startsWith(QLatin1String("__MACOSX/")) || name.contains(QLatin1String("/._")))
        return false;
    return name.endsWith(QLatin1String(".kext/Contents/Info.plist"));
}

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return reason;
}

} // namespace

QByteArray readLimitedFile(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw PortMapError(QStringLiteral("Could not read %1: it is not a regular file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PortMapError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw PortMapError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    if (bytes.size() > limit)
        refuseTooLarge(path);
    return bytes;
}

QByteArray kextInfoFromFolder(const QString& path)
{
    if (QFileInfo(infoInside(path)).isFile())
        return readLimitedFile(infoInside(path));
    const QStringList kexts =
        QDir(path).entryList({QStringLiteral("*.kext")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& kext : kexts) {
        const QString info = infoInside(QDir(path).filePath(kext));
        if (QFileInfo(info).isFile())
            return readLimitedFile(info);
    }
    throw PortMapError(
        QStringLiteral("%1 is a folder without a kext: it holds no Contents/Info.plist and no .kext folder with one.")
            .arg(path));
}

QByteArray kextInfoFromZip(const QString& path)
{
    int code = 0;
    const std::unique_ptr<zip_t, ZipDiscard> archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!archive)
        throw PortMapError(QStringLiteral("Could not read the ZIP %1: %2").arg(path, zipErrorText(code)));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &info) != 0 || !(info.valid & ZIP_STAT_NAME)
            || !isKextInfoEntry(QString::fromUtf8(info.name)))
            continue;
        const QString what = path + QLatin1Char('/') + QString::fromUtf8(info.name);
        if ((info.valid & ZIP_STAT_SIZE) && info.size > zip_uint64_t(portMapFileSizeLimit))
            refuseTooLarge(what);
        const std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!entry)
            throw PortMapError(
                QStringLiteral("Could not read %1: %2").arg(what, QString::fromLocal8Bit(zip_strerror(archive.get()))));
        // The size the archive states may lie: what is read is bounded too.
        QByteArray bytes;
        char chunk[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(entry.get(), chunk, sizeof chunk);
            if (got < 0)
                throw PortMapError(QStringLiteral("Could not read %1: %2")
                                       .arg(what, QString::fromLocal8Bit(zip_file_strerror(entry.get()))));
            if (got == 0)
                break;
            bytes.append(chunk, qsizetype(got));
            if (bytes.size() > portMapFileSizeLimit)
                refuseTooLarge(what);
        }
        return bytes;
    }
    throw PortMapError(
        QStringLiteral("The ZIP %1 holds no kext: no entry ends in .kext/Contents/Info.plist.").arg(path));
}

} // namespace portsmith
