// Takes the README's screenshots of the real window on a registry recording:
// the empty list, the scanned list with ports ticked, a run under way, the
// finished run, the window at its minimum size, a failed run with its banner,
// the activity log's window, a controller over the 15-port limit with its
// alert, the Target model field naming a recording's model, and the About
// panel. The other recordings are taken from RECORDING's folder.
//
//   portsmith_screenshots OUTPUT_FOLDER RECORDING

#include "app/CollectorModel.h"
#include "app/CollectorServices.h"
#include "app/SoundPlayer.h"
#include "model/ConnectorType.h"
#include "ui/ActivityLogWindow.h"
#include "ui/AppMenus.h"
#include "ui/FileManagerRevealer.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/RecordingChooser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace portsmith;

namespace {

// Lets the window lay out and paint what it has just been told.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::sendPostedEvents();
    }
}

template <typename Signal>
void waitFor(CollectorModel& model, Signal signal)
{
    QEventLoop loop;
    QObject::connect(&model, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget& widget, const QDir& folder, const QString& name)
{
    settle();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Some ports ticked by hand and one connector chosen, as a user would.
void editSelection(CollectorModel& model)
{
    const QList<USBControllerMap> controllers = model.scannedControllers();
    for (const USBControllerMap& controller : controllers) {
        for (int p = 0; p < controller.ports.size() && p < 3; ++p)
            model.setPortSelected(controller, controller.ports.at(p), true);
    }
    if (!controllers.isEmpty() && !controllers.constFirst().ports.isEmpty())
        model.setConnectorOverride(controllers.constFirst(), controllers.constFirst().ports.constFirst(),
                                   connector::typeC);
}

bool saveAlert(MainWindow& window, const QDir& folder, const QString& objectName, const QString& name)
{
    settle();
    auto* alert = window.findChild<QMessageBox*>(objectName);
    const bool saved = alert && save(*alert, folder, name);
    if (alert)
        alert->done(0);
    settle();
    return saved;
}

void generate(MainWindow& window)
{
    window.findChild<QAction*>(QStringLiteral("actionGenerate"))->trigger();
    if (window.model().isRunning())
        waitFor(window.model(), &CollectorModel::isRunningChanged);
}

// A file where the Desktop must be: the run cannot make its work folder.
bool failedRun(MainWindow& window, const QDir& folder)
{
    const QString desktop = CollectorModel::desktopURL();
    QDir(desktop).removeRecursively();
    QFile blocker(desktop);
    if (!blocker.open(QIODevice::WriteOnly))
        return false;
    blocker.close();
    generate(window);
    const bool saved = save(window, folder, QStringLiteral("failed"));
    QFile::remove(desktop);
    return saved;
}

// Every port of a 16-port Intel controller ticked: the alert names it, the
// header and the completed run's banner say it is over.
bool overTheLimit(MainWindow& window, const QDir& folder, const QString& recording)
{
    window.openRecording(recording);
    waitFor(window.model(), &CollectorModel::editingScanFinished);
    window.model().selectAllPorts();
    bool saved = saveAlert(window, folder, QStringLiteral("portLimitAlert"), QStringLiteral("port-limit-alert"));
    generate(window);
    return save(window, folder, QStringLiteral("over-limit")) && saved;
}

int takeScreenshots(const QDir& folder, const QString& recording)
{
    const QDir recordings = QFileInfo(recording).dir();
    CollectorServices services = CollectorServices::standard();
    services.sounds = noSounds();
    services.fileRevealer = noFileRevealer();
    MainWindow window(services, fileDialogRecordingChooser());
    window.show();
    waitFor(window.model(), &CollectorModel::editingScanFinished);
    bool saved = save(window, folder, QStringLiteral("empty"));

    window.openRecording(recording);
    waitFor(window.model(), &CollectorModel::editingScanFinished);
    // As typed into the field, without keeping it in the user's settings.
    window.findChild<QLineEdit*>(QStringLiteral("targetModelField"))->setText(QStringLiteral("Macmini8,1"));
    window.model().setTargetModel(QStringLiteral("Macmini8,1"));
    editSelection(window.model());
    saved &= save(window, folder, QStringLiteral("scanned"));

    window.findChild<QAction*>(QStringLiteral("actionGenerate"))->trigger();
    saved &= save(window, folder, QStringLiteral("running"));
    if (window.model().isRunning())
        waitFor(window.model(), &CollectorModel::isRunningChanged);
    saved &= save(window, folder, QStringLiteral("completed"));
    window.resize(window.minimumSize());
    saved &= save(window, folder, QStringLiteral("minimum-size"));
    window.resize(900, 680);

    saved &= failedRun(window, folder);
    ActivityLogWindow* log = window.activityLog();
    log->show();
    saved &= save(*log, folder, QStringLiteral("activity-log"));
    log->hide();

    saved &= overTheLimit(window, folder, recordings.filePath(QStringLiteral("intel_sixteen_ports.xml")));
    window.openRecording(recordings.filePath(QStringLiteral("template_only.xml")));
    waitFor(window.model(), &CollectorModel::editingScanFinished);
    saved &= save(window, folder, QStringLiteral("recording-model"));

    AppMenus::showAbout(&window);
    settle();
    auto* about = window.findChild<QMessageBox*>(QStringLiteral("aboutPanel"));
    saved &= about && save(*about, folder, QStringLiteral("about"));
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER RECORDING\n", argv[0]);
        return 2;
    }
    // The run writes to a Desktop of its own, never the user's.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Portsmith"));
    QApplication::setWindowIcon(applicationIcon());
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    return takeScreenshots(folder, QString::fromLocal8Bit(argv[2]));
}
