/*
 * Turns database files into text and trims lines. A failure to open, read or decode shows as empty
 * text, not as an exception, so callers see such a copy as one without entries.
 */
#include "ids/IDsDatabaseText.h"

#include <QFile>
#include <QStringDecoder>

namespace portsmith {

QString decodeDatabaseText(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString, not auto: decode() returns a lazy result, and converting it is
    // what runs the decoder, so hasError() means something only afterwards.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

DatabaseFile readDatabaseFile(const QString& path, qint64 sizeLimit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The size is taken from the open file, so a copy swapped meanwhile is
    // not read past the limit; read() stops there too if it grows.
    const qint64 size = file.size();
    if (size > sizeLimit)
        return {
            {},
            QStringLiteral("Not reading %1: it is %2 MB, far more than any ID database (at most %3 MB are read); "
                           "the names it would give are missing.")
                .arg(path, QString::number(double(size) / double(1 << 20), 'f', 1), QString::number(sizeLimit >> 20))};
    const QByteArray bytes = file.read(sizeLimit + 1);
    // One byte more than the limit was asked for, so a file that grew past it is noticed and
    // dropped, not taken as a text cut at the limit.
    if (file.error() != QFileDevice::NoError || bytes.size() > sizeLimit)
        return {};
    return {decodeDatabaseText(bytes), {}};
}

QString readDatabaseText(const QString& path)
{
    return readDatabaseFile(path).text;
}

QStringView trimSpacesAndTabs(QStringView line)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && isBlank(line[first]))
        ++first;
    while (last > first && isBlank(line[last - 1]))
        --last;
    // Still a view of the caller's characters: IDsIndex computes a position in its text from it.
    return line.sliced(first, last - first);
}

} // namespace portsmith
