#include "ui/WindowProgram.h"

#include "app/CollectorModel.h"
#include "app/CollectorServices.h"
#include "model/CollectorError.h"
#include "portsmith/BuildSettings.h"
#include "ui/FileManagerRevealer.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/RecordingChooser.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace portsmith {

namespace {

constexpr int usageExitCode = 2;

void printError(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// The value of `--name VALUE` or `--name=VALUE` when that is all `given` holds.
std::optional<QString> onlyOption(const QStringList& given, const QString& name)
{
    const QString option = QStringLiteral("--") + name;
    if (given.size() == 2 && given.at(0) == option && !given.at(1).isEmpty())
        return given.at(1);
    if (given.size() == 1 && given.at(0).startsWith(option + QLatin1Char('='))
        && given.at(0).size() > option.size() + 1)
        return given.at(0).mid(option.size() + 1);
    return std::nullopt;
}

// For the start-up benchmark (bench/bench_speed.cpp): once the first scan's
// list has been painted, "first scanned frame" goes to standard error and the
// program quits.
class FirstScannedFrameReport : public QObject {
public:
    explicit FirstScannedFrameReport(CollectorModel& model)
    {
        connect(&model, &CollectorModel::editingScanFinished, this, [this] {
            if (!m_scanned)
                qApp->installEventFilter(this);
            m_scanned = true;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first scanned frame\n", stderr);
                std::fflush(stderr);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_scanned = false;
    bool m_painted = false;
};

} // namespace

std::optional<WindowRequest> windowRequestFrom(const QStringList& arguments)
{
    const QStringList given = arguments.mid(1);
    if (given.isEmpty())
        return WindowRequest{};
    if (const auto file = onlyOption(given, QStringLiteral("registry")))
        return WindowRequest{*file, {}};
    if (const auto root = onlyOption(given, QStringLiteral("sysfs")))
        return WindowRequest{{}, *root};
    return std::nullopt;
}

bool hasDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    }
    return false;
}

QString noDisplayMessage()
{
    return QStringLiteral("portsmith: no display to open the window on (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM "
                          "are unset); without one, use 'portsmith list' or 'portsmith generate' "
                          "(see 'portsmith --help').");
}

int runWindowProgram(int& argc, char** argv, const WindowRequest& request)
{
    if (!hasDisplay()) {
        printError(noDisplayMessage());
        return usageExitCode;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Portsmith"));
    QApplication::setDesktopFileName(settings::applicationId());
    QApplication::setWindowIcon(applicationIcon());

    CollectorServices services = CollectorServices::standard();
    services.fileRevealer = fileManagerRevealer();
    if (!request.sysfsRoot.isEmpty()) {
        if (!QFileInfo(request.sysfsRoot).isDir()) {
            printError(QStringLiteral("portsmith: --sysfs %1: no such folder; give the folder a sysfs tree is in, "
                                      "such as /sys.")
                           .arg(request.sysfsRoot));
            return usageExitCode;
        }
        services.useSysfs(request.sysfsRoot);
    }
    if (!request.registryFile.isEmpty()) {
        try {
            services.useRecording(request.registryFile);
        } catch (const std::exception& error) {
            printError(QStringLiteral("portsmith: ") + errorDescription(error));
            return usageExitCode;
        }
    }
    MainWindow window(std::move(services), fileDialogRecordingChooser(), request.registryFile);
    std::optional<FirstScannedFrameReport> firstFrameReport;
    if (!qEnvironmentVariableIsEmpty("PORTSMITH_REPORT_FIRST_FRAME"))
        firstFrameReport.emplace(window.model());
    window.show();
    return QApplication::exec();
}

} // namespace portsmith
