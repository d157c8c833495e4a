#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace portsmith {

// The bytes as UTF-8 text; empty when they are not valid UTF-8 (a sequence
// cut off at the end counts as invalid).
QString decodeDatabaseText(const QByteArray& bytes);

// The whole file as decoded above; empty when it cannot be read.
QString readDatabaseText(const QString& path);

// The line with spaces and tabs (only those) trimmed from both ends.
QStringView trimSpacesAndTabs(QStringView line);

// Whether the character ends a line: line feed, carriage return, vertical tab,
// form feed, next line, and the Unicode line and paragraph separators.
bool isLineBreak(QChar character);

// Calls `visit(line)` for each line of `text`, split at every line break, until
// it returns false; the lines exclude their breaks, and a CR LF pair yields an
// empty line between.
template <typename Visit>
void forEachDatabaseLine(QStringView text, Visit&& visit)
{
    const QChar* const begin = text.data();
    const QChar* const end = begin + text.size();
    const QChar* lineStart = begin;
    for (const QChar* at = begin; at != end; ++at) {
        if (isLineBreak(*at)) {
            if (!visit(QStringView(lineStart, at)))
                return;
            lineStart = at + 1;
        }
    }
    if (lineStart != end)
        visit(QStringView(lineStart, end));
}

} // namespace portsmith
