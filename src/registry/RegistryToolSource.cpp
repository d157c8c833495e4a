/*
 * Reads the registry by running a command-line tool and parsing what it prints. rootEntry() makes
 * a fresh copy through readCopy() and returns a handle whose keeper is that copy; properties(),
 * className() and children() find the copy again through the handle they are given. The source
 * itself stores just the tool and the time limit, so scans share no changing state. Failures to
 * run the tool or to read its output go through failRead, which turns them into one
 * RegistryUnavailable message.
 */
#include "registry/RegistryToolSource.h"

#include "registry/RecordedRegistry.h"
#include "support/ProcessRunner.h"

#include <QStringList>

namespace portsmith {

namespace {

const QStringList toolArguments{QStringLiteral("-a"), QStringLiteral("-l"), QStringLiteral("-w0")};
// Enough of a failing tool's output to say why, not a screenful.
constexpr qsizetype longestReason = 400;

// The runner's messages carry the tool's output after a line feed; the log
// wants them on one line.
QString oneLine(const QString& text)
{
    // Blank lines are dropped and the rest trimmed, so "failed:", an empty line and "  no access"
    // become "failed: | no access".
    QStringList parts;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            parts.append(line.trimmed());
    }
    QString joined = parts.join(QStringLiteral(" | "));
    // The cut comes after the joining, so the limit covers the whole message: at most 400
    // characters and the three dots.
    if (joined.size() > longestReason)
        joined = joined.left(longestReason) + QStringLiteral("...");
    return joined;
}

QString commandText(const QString& tool)
{
    return tool + QLatin1Char(' ') + toolArguments.join(QLatin1Char(' '));
}

QString withFullStop(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

[[noreturn]] void failRead(const QString& tool, const QString& reason)
{
    // Both values go into one arg() call, which fills the places in a single pass; a "%2" inside
    // the tool's own output is then left alone.
    throw RegistryUnavailable(
        QStringLiteral("Cannot read this Mac's USB registry: %1 Run \"%2\" in Terminal to see why.")
            .arg(withFullStop(reason), commandText(tool)));
}

// Each copy's handles carry the copy, so a scan keeps reading the registry it
// started with, whatever later scans do.
class RegistryToolSource final : public Registry {
public:
    RegistryToolSource(QString tool, double timeoutSeconds) : m_tool(std::move(tool)), m_timeout(timeoutSeconds) { }

    RegistryEntryHandle rootEntry() const override
    {
        std::shared_ptr<const Registry> copy = readCopy();
        const RegistryEntryHandle root = copy->rootEntry();
        // The token is the copy's own, but the keeper becomes the copy itself, because copyOf()
        // needs the registry and not just something that keeps the entry alive.
        return RegistryEntryHandle(root.token(), std::move(copy));
    }
    std::optional<PropertyDictionary> properties(const RegistryEntryHandle& entry) const override
    {
        return copyOf(entry).properties(entry);
    }
    std::optional<QString> className(const RegistryEntryHandle& entry) const override
    {
        return copyOf(entry).className(entry);
    }
    std::optional<std::vector<RegistryEntryHandle>> children(const RegistryEntryHandle& entry) const override
    {
        std::optional<std::vector<RegistryEntryHandle>> children = copyOf(entry).children(entry);
        if (children) {
            // The copy's handles may carry a keeper of another kind, so each child gets the
            // parent's; copyOf() would otherwise cast the wrong object.
            for (RegistryEntryHandle& child : *children)
                child = RegistryEntryHandle(child.token(), entry.keeper());
        }
        return children;
    }

private:
    // Valid just for handles made by rootEntry() or children() here, whose keeper was stored as a
    // pointer to Registry. An empty handle has no copy to return.
    static const Registry& copyOf(const RegistryEntryHandle& entry)
    {
        return *static_cast<const Registry*>(entry.keeper().get());
    }

    std::shared_ptr<const Registry> readCopy() const
    {
        QString output;
        try {
            output = runProcess(m_tool, toolArguments, std::nullopt, m_timeout);
        } catch (const std::exception& error) {
            failRead(m_tool, oneLine(errorDescription(error)));
        }
        // Checked before parsing, so a silent tool is reported as such and not as unreadable
        // output.
        if (output.trimmed().isEmpty())
            failRead(m_tool, QStringLiteral("%1 printed nothing").arg(commandText(m_tool)));
        try {
            return recordedRegistryFromBytes(output.toUtf8(), commandText(m_tool));
        } catch (const RegistryLoadError& error) {
            // Uses the reason without its origin, as the message already names the command.
            failRead(m_tool,
                     QStringLiteral("%1 printed no registry that can be read: %2")
                         .arg(commandText(m_tool), oneLine(error.reason())));
        }
    }

    QString m_tool;
    double m_timeout;
};

} // namespace

std::shared_ptr<const Registry> registryToolSource(const QString& tool, double timeoutSeconds)
{
    return std::make_shared<const RegistryToolSource>(tool, timeoutSeconds);
}

} // namespace portsmith
