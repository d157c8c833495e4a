// The property-list tool the program runs to check and normalise lists:
//   plutil -lint FILE            "FILE: OK" and status 0 for a valid list
//   plutil -convert xml1 FILE    rewrites FILE in place as an XML list
// Faults go to standard error as "FILE: what is wrong", status 1; any other
// command line gets the usage text and status 64.
//
// No QCoreApplication: it would switch to the user's locale, and the number
// parsing of the writing library must stay in the C locale.

#include "PlistTree.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace portsmith::plutil;

constexpr int exitFault = 1;
constexpr int exitUsage = 64;

void report(std::FILE* stream, std::string_view path, std::string_view text)
{
    std::fprintf(stream, "%.*s: %.*s\n", static_cast<int>(path.size()), path.data(), static_cast<int>(text.size()),
                 text.data());
}

int usage()
{
    std::fputs("usage: plutil -lint FILE\n"
               "       plutil -convert xml1 FILE\n",
               stderr);
    return exitUsage;
}

QString filePath(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The whole file, or nothing after reporting why it cannot be read.
std::optional<QByteArray> readWholeFile(std::string_view path)
{
    QFile file(filePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        report(stderr, path, "cannot read the file: " + file.errorString().toStdString());
        return std::nullopt;
    }
    if (file.size() > std::numeric_limits<uint32_t>::max()) {
        report(stderr, path, "the file is too large for a property list");
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        report(stderr, path, "cannot read the file: " + file.errorString().toStdString());
        return std::nullopt;
    }
    return bytes;
}

std::optional<ReadOutcome> readList(std::string_view path)
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    ReadOutcome outcome = readPlistTree(*bytes);
    if (!outcome.root) {
        report(stderr, path, outcome.fault);
        return std::nullopt;
    }
    return outcome;
}

int lint(std::string_view path)
{
    if (!readList(path))
        return exitFault;
    report(stdout, path, "OK");
    return 0;
}

// Replaces the file through a temporary one beside it, so a reader sees the
// old list or the new one; the file keeps its permissions.
bool replaceFile(std::string_view path, const std::string& text)
{
    QSaveFile file(filePath(path));
    if (!file.open(QIODevice::WriteOnly)) {
        report(stderr, path, "cannot write the file: " + file.errorString().toStdString());
        return false;
    }
    // commit() may report success after its own final flush failed (a full
    // disk), so the buffer is flushed here, where a failure still shows.
    const bool written =
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) && file.flush();
    if (!written || !file.commit() || file.error() != QFileDevice::NoError) {
        report(stderr, path, "cannot write the file: " + file.errorString().toStdString());
        return false;
    }
    return true;
}

int convertToXml(std::string_view path)
{
    const std::optional<ReadOutcome> list = readList(path);
    if (!list)
        return exitFault;
    const XmlText xml = toXml(list->root.get());
    if (!xml.fault.empty()) {
        report(stderr, path, xml.fault);
        return exitFault;
    }
    return replaceFile(path, xml.text) ? 0 : exitFault;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "-lint")
        return lint(args[1]);
    if (args.size() == 3 && args[0] == "-convert" && args[1] == "xml1")
        return convertToXml(args[2]);
    return usage();
}
