#include "ids/IDsDatabaseCheck.h"

#include "ids/IDsDatabaseText.h"
#include "model/CollectorError.h"

#include <QByteArrayView>

#include <algorithm>
#include <optional>

namespace portsmith {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The ID, then blanks, then a name: "8086  Intel Corporation", "1043 8694  name".
bool isIdAndName(QByteArrayView rest)
{
    qsizetype at = 0;
    while (at < rest.size() && isHexDigit(rest[at]))
        ++at;
    if (at == 0 || at == rest.size() || !isBlank(rest[at]))
        return false;
    while (at < rest.size() && isBlank(rest[at]))
        ++at;
    return at < rest.size();
}

// A section heading's tag and its space: "C ", "HID ", "VT ".
qsizetype tagLength(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size() && at < 4 && line[at] >= 'A' && line[at] <= 'Z')
        ++at;
    return at > 0 && at < line.size() && line[at] == ' ' ? at + 1 : 0;
}

// The line forms of the two databases: comments, blank lines, entries at the
// top (with or without a section tag) and entries below one or two tabs.
bool isDatabaseLine(QByteArrayView line)
{
    if (line.startsWith('#') || std::all_of(line.begin(), line.end(), isBlank))
        return true;
    qsizetype tabs = 0;
    while (tabs < line.size() && tabs < 3 && line[tabs] == '\t')
        ++tabs;
    if (tabs > 2)
        return false;
    const QByteArrayView rest = line.sliced(tabs);
    if (tabs == 0 && isIdAndName(rest.sliced(tagLength(rest))))
        return true;
    return isIdAndName(rest);
}

// The section that comes last in each database: a file without it was cut.
struct ClosingSection {
    QByteArrayView tag;
    const char* description;
};

std::optional<ClosingSection> closingSectionOf(const QString& named)
{
    if (named == QLatin1String("pci.ids"))
        return ClosingSection{"C ", "the device classes that close pci.ids"};
    if (named == QLatin1String("usb.ids"))
        return ClosingSection{"VT ", "the video class terminal types that close usb.ids"};
    return std::nullopt;
}

[[noreturn]] void fail(const QString& reason)
{
    throw CollectorError::operationFailed(reason);
}

} // namespace

void checkWholeDatabase(const QString& named, const QByteArray& body)
{
    if (!body.isEmpty() && decodeDatabaseText(body).isEmpty())
        fail(QStringLiteral("downloaded file is not UTF-8 text"));
    const std::optional<ClosingSection> closing = closingSectionOf(named);
    bool closed = !closing;
    qsizetype lineNumber = 0;
    for (qsizetype start = 0; start < body.size();) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        QByteArrayView line = QByteArrayView(body).sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        ++lineNumber;
        if (!isDatabaseLine(line))
            fail(QStringLiteral("downloaded file is not an ids database: line %1 is neither a comment nor an entry")
                     .arg(lineNumber));
        if (!closed && line.startsWith(closing->tag))
            closed = true;
        start = end + 1;
    }
    if (!body.endsWith('\n'))
        fail(QStringLiteral("downloaded file is cut short: its last line does not end"));
    if (!closed)
        fail(
            QStringLiteral("downloaded file is cut short: it ends before %1").arg(QLatin1String(closing->description)));
}

} // namespace portsmith
