#pragma once

// Helpers of the tests that install the program and build its package: run
// a tool by absolute path, read what the installed files say.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <optional>

namespace portsmith::test {

struct ToolOutcome {
    int exitCode = -1; // -1: did not start, crashed or timed out
    QByteArray out;
    QByteArray err;

    QString describe() const
    {
        return QStringLiteral("exit %1\n%2%3").arg(exitCode).arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
};

inline ToolOutcome runTool(const QString& program, const QStringList& arguments, int timeoutSeconds = 120,
                           const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-1, {}, process.errorString().toUtf8()};
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAllStandardOutput(), "timed out after " + QByteArray::number(timeoutSeconds) + " s"};
    }
    ToolOutcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// Width and height from a PNG's header chunk; nothing when it is not a PNG.
inline std::optional<QSize> pngSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto width = qFromBigEndian<quint32>(head.constData() + 16);
    const auto height = qFromBigEndian<quint32>(head.constData() + 20);
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

// The commands (with or without their argument, "  record FILE  Write...")
// and the long options `portsmith --help` lists.
struct HelpSummary {
    QStringList commands;
    QStringList options;
};

inline HelpSummary summariseHelp(const QString& help)
{
    HelpSummary summary;
    enum class Section { Other, Commands, Options } section = Section::Other;
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z-]*)(?: [A-Z]+)?  "));
    static const QRegularExpression optionLine(QStringLiteral("^  (?:-[a-zA-Z], )?--([a-z][a-z-]*)"));
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Commands:"))
            section = Section::Commands;
        else if (line == QLatin1String("Options:"))
            section = Section::Options;
        else if (!line.startsWith(QLatin1Char(' ')))
            section = Section::Other;
        const QRegularExpression& pattern = section == Section::Commands ? commandLine : optionLine;
        const QRegularExpressionMatch match = pattern.match(line);
        if (section != Section::Other && match.hasMatch())
            (section == Section::Commands ? summary.commands : summary.options).append(match.captured(1));
    }
    return summary;
}

// The headings of a manual page's tagged paragraphs (the line after each
// .TP), with roff's escaped hyphens made plain: where commands and options
// are documented.
inline QStringList manPageEntries(const QString& roff)
{
    QStringList entries;
    const QStringList lines = roff.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).trimmed() == QLatin1String(".TP"))
            entries.append(QString(lines.at(i + 1)).replace(QLatin1String("\\-"), QLatin1String("-")));
    }
    return entries;
}

inline bool entryNamesOption(const QString& entry, const QString& option)
{
    return QRegularExpression(QStringLiteral("(^|[\\s\"])--%1($|[\\s\"=])").arg(QRegularExpression::escape(option)))
        .match(entry)
        .hasMatch();
}

inline bool entryNamesCommand(const QString& entry, const QString& command)
{
    return QRegularExpression(QStringLiteral("^\\.BI? %1($|\\s)").arg(QRegularExpression::escape(command)))
        .match(entry)
        .hasMatch();
}

} // namespace portsmith::test
