#include "cli/WindowRequest.h"

#include "cli/WindowArguments.h"

#include <QByteArray>

#include <vector>

namespace portsmith {

QStringList programArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

std::optional<WindowRequest> windowRequestFrom(const QStringList& arguments)
{
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<const char*> argv;
    for (const QByteArray& argument : bytes)
        argv.push_back(argument.constData());
    const std::optional<WindowArguments> window = windowArgumentsOf(int(argv.size()), argv.data());
    if (!window)
        return std::nullopt;
    const auto text = [](std::string_view value) {
        return QString::fromLocal8Bit(value.data(), qsizetype(value.size()));
    };
    return WindowRequest{text(window->registryFile), text(window->sysfsRoot)};
}

bool hasDisplay()
{
    return displayIsNamed();
}

QString noDisplayMessage()
{
    return QString::fromLatin1(noDisplayLine.data(), qsizetype(noDisplayLine.size()));
}

} // namespace portsmith
