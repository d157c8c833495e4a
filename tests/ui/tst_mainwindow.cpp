#include "FakeHotplugMonitor.h"
#include "SpecialFiles.h"
#include "SysfsTree.h"
#include "WindowTestSupport.h"
#include "app/PortLimitWarning.h"
#include "ids/IDsNameResolver.h"
#include "ids/IDsUpdater.h"
#include "model/ConnectorType.h"
#include "portsmith/BuildSettings.h"
#include "selection/EditingScan.h"
#include "ui/AppMenus.h"
#include "ui/PortEditorCard.h"
#include "ui/PortEditorModel.h"
#include "ui/PortEditorView.h"
#include "ui/StatusBadge.h"
#include "ui/WindowProgram.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QToolButton>

using namespace portsmith;
using namespace portsmith::test;

namespace {

const QStringList windowButtons{"actionGenerate", "actionOpenZip", "actionDonate"};
const QStringList editorButtons{"actionResetPorts", "actionUpdateIds", "actionSelectAll", "actionDeselectAll"};

QString zipOn(const ScopedHome& home)
{
    return QDir(home.desktop()).filePath(QStringLiteral("Portwright.zip"));
}

PortEditorView* viewOf(WindowFixture& f)
{
    return f.window().editor()->view();
}

PortEditorModel* editorModelOf(WindowFixture& f)
{
    return f.window().editor()->portModel();
}

QStringList mainWindows()
{
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && !widget->isHidden())
            names.append(widget->objectName());
    }
    return names;
}

bool isExpanded(WindowFixture& f, int controller)
{
    return viewOf(f)->isExpanded(editorModelOf(f)->index(controller, 0));
}

} // namespace

// Serves one database text per address, each request held until open().
class HeldDownloader final : public IDsDownloader {
public:
    QHash<QUrl, QByteArray> bodies;

    DownloadedFile get(const QUrl& url) const override
    {
        m_gate.acquire();
        return {200, bodies.value(url)};
    }
    void open() { m_gate.release(2); }

private:
    mutable QSemaphore m_gate;
};

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void windowHasItsSizesAndTitle();
    void startUpChecksThenScansOnFirstShow();
    void enabledStatesFollowTheModel_data();
    void enabledStatesFollowTheModel();
    void toolRowFollowsScanUpdateAndRun_data();
    void toolRowFollowsScanUpdateAndRun();
    void emptyListShowsTheHintAndCounterZero();
    void openZipRevealsTheResult();
    void collapseSurvivesASameListRescanAndANewControllerExpandsAll();
    void tickAndConnectorChoiceSurviveASilentRefresh();
    void tabWalksEveryControlOfTheList();
    void assistiveTechnologyHearsWhichPort();
    void portLimitAlertAppearsAndDismissalResetsTheFlag();
    void aboutPanelTextsAndEmailLink_data();
    void aboutPanelTextsAndEmailLink();
    void helpPanelOnItsShortcut();
    void donationOpensTheDonationPage();
    void noCommandOpensASecondWindow();
    void openRecordingSwitchesTheWindow();
    void unreadableRecordingKeepsWhatIsShown();
    void closingDuringARunWaitsForTheZip();
    void targetModelFieldReachesEveryModelAndIsRemembered();
    void updateIDsButtonRunsTheUpdateAndNamesAppear();
    void windowStartsHotplugBeforeItsFirstScan();
    void fifoInTheTreeHoldsUpNoScan();
    void windowRequestsFromArguments_data();
    void windowRequestsFromArguments();
};

void TestMainWindow::windowHasItsSizesAndTitle()
{
    WindowFixture f;
    QCOMPARE(f.window().minimumSize(), QSize(760, 520));
    QCOMPARE(f.window().size(), QSize(900, 680));
    QCOMPARE(f.window().windowTitle(), QStringLiteral("Portsmith \u2014 two_controllers.xml"));
    f.window().resize(500, 300);
    QVERIFY(f.window().width() >= 760 && f.window().height() >= 520);

    WindowFixture machine(QString{});
    QCOMPARE(machine.window().windowTitle(), QStringLiteral("Portsmith"));
    QCOMPARE(machine.widget<QLabel>("windowTitle")->text(), QStringLiteral("Portsmith"));
    QCOMPARE(machine.widget<QLabel>("outputHint")->text(), QStringLiteral("Output: ~/Desktop/Portwright.zip"));
    QCOMPARE(machine.widget<QLabel>("authorCredit")->text(), settings::authorCredit());
    QCOMPARE(machine.widget<QWidget>("headerIcon")->accessibleName(), QStringLiteral("Portsmith"));
}

void TestMainWindow::startUpChecksThenScansOnFirstShow()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    const QStringList lines = f.model().logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 5, qPrintable(f.model().logText()));
    QVERIFY(lines.at(0).endsWith(QStringLiteral("App started.")));
    QVERIFY(lines.at(3).endsWith(
        QStringLiteral("No ACPI, audio, video, power or system dumps are collected by this app.")));
    QVERIFY2(lines.constLast().contains(QStringLiteral("USB ports reset: 2 controller(s)")),
             qPrintable(lines.constLast()));
    QCOMPARE(f.model().scannedControllers().size(), 2);
    QVERIFY(!f.model().selectedPortIDs().isEmpty()); // the ports with a device
    QVERIFY(isExpanded(f, 0) && isExpanded(f, 1));

    // Showing again starts nothing new.
    const QString log = f.model().logText();
    f.window().hide();
    f.window().show();
    QCOMPARE(f.model().logText(), log);
}

void TestMainWindow::enabledStatesFollowTheModel_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QColor>("dot");
    QTest::addColumn<QList<bool>>("windowEnabled"); // Generate, Open ZIP, Donate
    QTest::addColumn<QList<bool>>("editorEnabled"); // Reset Ports, Update IDs, Select All, Deselect All

    const QColor grey = QApplication::palette().color(QPalette::PlaceholderText);
    QTest::newRow("before a run") << "before"
                                  << "Ready" << grey << QList<bool>{true, false, true}
                                  << QList<bool>{true, true, true, true};
    QTest::newRow("during a run") << "during"
                                  << "Running" << badgeOrange << QList<bool>{false, false, false}
                                  << QList<bool>{false, false, false, false};
    QTest::newRow("after a run") << "after"
                                 << "Completed" << badgeGreen << QList<bool>{true, true, true}
                                 << QList<bool>{true, true, true, true};
}

void TestMainWindow::enabledStatesFollowTheModel()
{
    QFETCH(QString, phase);
    QFETCH(QString, badge);
    QFETCH(QColor, dot);
    QFETCH(QList<bool>, windowEnabled);
    QFETCH(QList<bool>, editorEnabled);
    WindowFixture f(QStringLiteral("two_controllers.xml"), true);
    QVERIFY(f.waitForScan());
    if (phase != QLatin1String("before")) {
        f.action("actionGenerate")->trigger();
        QVERIFY(f.model().isRunning());
    }
    if (phase == QLatin1String("after")) {
        f.archiver().release();
        QVERIFY(f.waitForRunEnd());
        QVERIFY2(!f.model().lastZipURL().isEmpty(), qPrintable(f.model().logText()));
    }
    auto* statusBadge = f.widget<StatusBadge>("statusBadge");
    QCOMPARE(statusBadge->word(), badge);
    QCOMPARE(statusBadge->dotColor(), dot);
    for (int i = 0; i < windowButtons.size(); ++i)
        QVERIFY2(f.action(qPrintable(windowButtons[i]))->isEnabled() == windowEnabled[i], qPrintable(windowButtons[i]));
    for (int i = 0; i < editorButtons.size(); ++i)
        QVERIFY2(f.action(qPrintable(editorButtons[i]))->isEnabled() == editorEnabled[i], qPrintable(editorButtons[i]));
    // The buttons show what their actions say.
    QCOMPARE(f.widget<QToolButton>("generateButton")->isEnabled(), windowEnabled[0]);
    QCOMPARE(f.widget<QToolButton>("openZipButton")->isEnabled(), windowEnabled[1]);
    if (phase == QLatin1String("during")) {
        // Ticks and pickers stay usable during a run.
        QVERIFY(viewOf(f)->isEnabled());
        f.archiver().release();
        QVERIFY(f.waitForRunEnd());
    }
}

void TestMainWindow::toolRowFollowsScanUpdateAndRun_data()
{
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("resetText");
    QTest::addColumn<QString>("updateText");
    QTest::addColumn<QList<bool>>("enabled"); // Reset Ports, Update IDs, Select All, Deselect All

    QTest::newRow("scan") << "scan"
                          << "Resetting..."
                          << "Update IDs" << QList<bool>{false, false, false, false};
    QTest::newRow("ID update") << "ids"
                               << "Reset Ports"
                               << "Updating IDs..." << QList<bool>{false, false, true, true};
    QTest::newRow("run") << "run"
                         << "Reset Ports"
                         << "Update IDs" << QList<bool>{false, false, false, false};
    QTest::newRow("idle") << "none"
                          << "Reset Ports"
                          << "Update IDs" << QList<bool>{true, true, true, true};
}

void TestMainWindow::toolRowFollowsScanUpdateAndRun()
{
    QFETCH(QString, busy);
    QFETCH(QString, resetText);
    QFETCH(QString, updateText);
    QFETCH(QList<bool>, enabled);
    const bool scan = busy == QLatin1String("scan");
    auto gate = std::make_shared<GatedRegistry>();
    CollectorServices services = testServices(builtTools());
    services.registry = scan ? std::shared_ptr<const Registry>(gate)
                             : loadRecordedRegistry(recording(QStringLiteral("two_controllers.xml")));
    // A scan held in the registry would keep the test program from ending.
    const auto openGate = qScopeGuard([&] { gate->open(10); });
    WindowFixture f(services);
    if (scan) {
        // The scan logs its first line on this thread before it reads.
        QTRY_COMPARE(gate->reads(), 1);
        QVERIFY(f.model().isScanningUSB());
    } else {
        QVERIFY(f.waitForScan());
    }
    if (busy == QLatin1String("ids"))
        f.model().setIsUpdatingIDs(true);
    if (busy == QLatin1String("run")) {
        // The run's own rescan is not needed: the list is loaded.
        f.model().startCollection();
        QVERIFY(f.model().isRunning());
    }
    QCOMPARE(f.action("actionResetPorts")->text(), resetText);
    QCOMPARE(f.widget<QToolButton>("resetPortsButton")->text(), resetText);
    QCOMPARE(f.action("actionUpdateIds")->text(), updateText);
    QCOMPARE(f.widget<QToolButton>("updateIdsButton")->text(), updateText);
    for (int i = 0; i < editorButtons.size(); ++i)
        QVERIFY2(f.action(qPrintable(editorButtons[i]))->isEnabled() == enabled[i], qPrintable(editorButtons[i]));
    if (scan) {
        gate->open();
        QVERIFY(f.waitForScan());
        QVERIFY(gate->reads() > 0);
        QCOMPARE(f.action("actionResetPorts")->text(), QStringLiteral("Reset Ports"));
    }
    if (busy == QLatin1String("ids")) {
        f.model().setIsUpdatingIDs(false);
        QCOMPARE(f.action("actionUpdateIds")->text(), QStringLiteral("Update IDs"));
        QVERIFY(f.action("actionUpdateIds")->isEnabled());
    }
    if (busy == QLatin1String("run"))
        QVERIFY(f.waitForRunEnd());
}

void TestMainWindow::emptyListShowsTheHintAndCounterZero()
{
    WindowFixture f(QString{});
    QVERIFY(f.waitForScan());
    QCOMPARE(f.widget<QLabel>("selectionCounter")->text(), QStringLiteral("0/0 selected"));
    auto* hint = f.widget<QLabel>("emptyListHint");
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(),
             QStringLiteral("Run Reset Ports to list controllers and ports. All ports start unchecked; "
                            "connected USB devices are checked automatically."));
    QVERIFY(!viewOf(f)->isVisible());
    QVERIFY(!f.action("actionSelectAll")->isEnabled());
    QVERIFY(!f.action("actionDeselectAll")->isEnabled());
    QCOMPARE(f.widget<QLabel>("toolHint")->text(),
             QStringLiteral("Ports start unchecked; connected devices are checked after Reset Ports or USB hotplug."));
    QCOMPARE(f.widget<QLabel>("editorTitle")->text(), QStringLiteral("USB Ports"));
}

void TestMainWindow::openZipRevealsTheResult()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    f.action("actionGenerate")->trigger();
    QVERIFY(f.waitForRunEnd());
    QCOMPARE(f.model().lastZipURL(), zipOn(f.home()));
    f.action("actionOpenZip")->trigger();
    QCOMPARE(f.revealer().revealed, QStringList{zipOn(f.home())});
}

void TestMainWindow::collapseSurvivesASameListRescanAndANewControllerExpandsAll()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    PortEditorView* view = viewOf(f);
    view->setFocus();
    view->setCurrentIndex(editorModelOf(f)->index(0, 0));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(!isExpanded(f, 0));
    QVERIFY(isExpanded(f, 1));

    QSignalSpy scanned(&f.model(), &CollectorModel::editingScanFinished);
    f.action("actionResetPorts")->trigger();
    QTRY_COMPARE(scanned.count(), 1);
    QVERIFY(!isExpanded(f, 0));
    QVERIFY(isExpanded(f, 1));

    QList<USBControllerMap> more = f.model().scannedControllers();
    more.append(testController(0x8086, 0x15ec, QStringLiteral("XHC3"), QStringLiteral("2C"), 2));
    f.model().publishEditingScan(prepareScanForEditing(more), silentRefreshScan);
    QVERIFY(isExpanded(f, 0) && isExpanded(f, 1) && isExpanded(f, 2));

    // Enter toggles as Space does; a click on the header too.
    view->setCurrentIndex(editorModelOf(f)->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!isExpanded(f, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(editorModelOf(f)->index(1, 0)).center());
    QVERIFY(isExpanded(f, 1));
}

void TestMainWindow::tickAndConnectorChoiceSurviveASilentRefresh()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    PortEditorModel* editor = editorModelOf(f);
    PortEditorView* view = viewOf(f);
    const USBControllerMap controller = f.model().scannedControllers().at(0);
    int unticked = -1;
    for (int p = 0; p < controller.ports.size() && unticked < 0; ++p) {
        if (!f.model().isPortSelected(controller, controller.ports.at(p)))
            unticked = p;
    }
    QVERIFY(unticked >= 0);
    const QString id = usbPortStableID(controller, controller.ports.at(unticked));
    view->setFocus();
    view->setCurrentIndex(editor->portIndex(id, PortEditorModel::TickColumn));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(f.model().selectedPortIDs().contains(id));
    QCOMPARE(f.widget<QLabel>("selectionCounter")->text(),
             QStringLiteral("%1/%2 selected").arg(f.model().selectedPortIDs().size()).arg(f.model().totalPortCount()));

    // A click on the tick box unticks it again, and Enter ticks it.
    const QModelIndex tick = editor->portIndex(id, PortEditorModel::TickColumn);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(tick);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = tick.data().toString();
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    QVERIFY(!f.model().selectedPortIDs().contains(id));
    QTest::keyClick(view, Qt::Key_Enter);
    QVERIFY(f.model().selectedPortIDs().contains(id));

    view->setCurrentIndex(editor->portIndex(id, PortEditorModel::ConnectorColumn));
    QTest::keyClick(view, Qt::Key_Space);
    auto* picker = view->findChild<QComboBox*>(QStringLiteral("connectorPicker"));
    QVERIFY(picker);
    QVERIFY2(picker->accessibleName().contains(controller.ports.at(unticked).name),
             qPrintable(picker->accessibleName()));
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items.append(picker->itemText(i));
    QCOMPARE(items, (QStringList{"USB2", "USB3", "Type-C+Sw", "Type-C", "Internal"}));
    picker->setCurrentIndex(3);
    emit picker->activated(3); // what choosing an item in the list does
    QCOMPARE(f.model().connectorOverrides().value(id, -1), connector::typeC);

    QSignalSpy reset(editor, &QAbstractItemModel::modelReset);
    QSignalSpy scanned(&f.model(), &CollectorModel::editingScanFinished);
    f.model().refreshActiveUSBDevices();
    QTRY_COMPARE(scanned.count(), 1);
    QCOMPARE(reset.count(), 0);
    QVERIFY(f.model().selectedPortIDs().contains(id));
    QCOMPARE(editor->portIndex(id, PortEditorModel::ConnectorColumn).data().toString(), QStringLiteral("Type-C"));
    QVERIFY(editor->portIndex(id).data(PortEditorModel::TickedRole).toBool());
}

void TestMainWindow::tabWalksEveryControlOfTheList()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    PortEditorModel* editor = editorModelOf(f);
    PortEditorView* view = viewOf(f);
    view->setFocus();
    view->setCurrentIndex(editor->index(1, 0));
    QTest::keyClick(view, Qt::Key_Space); // collapse the second controller
    view->setCurrentIndex({});
    QVERIFY(view->hasFocus());

    QStringList visited;
    for (int step = 0; step < 100 && view->hasFocus(); ++step) {
        QTest::keyClick(view, Qt::Key_Tab);
        if (!view->hasFocus())
            break;
        const QModelIndex at = view->currentIndex();
        visited.append(at.parent().isValid() ? QStringLiteral("%1.%2").arg(at.row()).arg(at.column())
                                             : QStringLiteral("c%1").arg(at.row()));
    }
    QStringList expected{QStringLiteral("c0")};
    const int ports = editor->rowCount(editor->index(0, 0));
    for (int p = 0; p < ports; ++p)
        expected << QStringLiteral("%1.0").arg(p) << QStringLiteral("%1.2").arg(p);
    expected << QStringLiteral("c1");
    QCOMPARE(visited, expected);
    QVERIFY2(!view->hasFocus(), "Tab leaves the list after its last control");

    // The window's buttons are in the Tab chain too.
    QStringList chain;
    QWidget* widget = f.widget<QWidget>("resetPortsButton");
    QWidget* first = widget;
    for (int i = 0; i < 400 && widget && (i == 0 || widget != first); ++i, widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain.append(widget->objectName());
    }
    for (const char* name : {"resetPortsButton", "updateIdsButton", "selectAllButton", "deselectAllButton",
                             "portEditorView", "generateButton", "openZipButton", "donateButton"})
        QVERIFY2(chain.contains(QLatin1String(name)), name);
}

void TestMainWindow::assistiveTechnologyHearsWhichPort()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(viewOf(f));
    QVERIFY(list);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        if (QAccessibleInterface* cell = list->child(i))
            names.append(cell->text(QAccessible::Name));
    }
    const USBControllerMap controller = f.model().scannedControllers().at(0);
    const QString port = controller.ports.at(0).name;
    const QString where = QStringLiteral(", of ") + controller.name;
    auto heard = [&](const QString& start) {
        return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
            return name.startsWith(start + port + QStringLiteral(", port ")) && name.contains(where);
        });
    };
    QVERIFY2(heard(QStringLiteral("Use port ")), qPrintable(names.join(QLatin1Char('\n'))));
    QVERIFY2(heard(QStringLiteral("Connector of ")), qPrintable(names.join(QLatin1Char('\n'))));
    QVERIFY(f.widget<QWidget>("statusBadge")->accessibleName() == QStringLiteral("Status: Ready"));
}

void TestMainWindow::portLimitAlertAppearsAndDismissalResetsTheFlag()
{
    WindowFixture f(QStringLiteral("intel_sixteen_ports.xml"));
    QVERIFY(f.waitForScan());
    QVERIFY(!f.model().showPortLimitWarning());
    f.action("actionDeselectAll")->trigger();
    QVERIFY(!f.panel("portLimitAlert"));
    QTest::keyClick(f.widget<QToolButton>("selectAllButton"), Qt::Key_Space);
    QVERIFY(f.model().showPortLimitWarning());
    QMessageBox* alert = f.panel("portLimitAlert");
    QVERIFY(alert);
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->text(), portLimitWarningTitle());
    QCOMPARE(alert->informativeText(), portLimitWarningMessage());
    QCOMPARE(alert->buttons().size(), 1);
    alert->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    QVERIFY(!f.model().showPortLimitWarning());
    QTRY_VERIFY(!f.panel("portLimitAlert"));

    // Below the limit and back: the alert again, and Escape dismisses it too.
    const USBControllerMap intel = f.model().scannedControllers().at(0);
    f.model().setPortSelected(intel, intel.ports.at(0), false);
    f.model().setPortSelected(intel, intel.ports.at(1), false);
    QVERIFY(!f.panel("portLimitAlert"));
    f.model().setPortSelected(intel, intel.ports.at(0), true);
    QTRY_VERIFY(f.panel("portLimitAlert") && f.panel("portLimitAlert")->isVisible());
    QTest::keyClick(f.panel("portLimitAlert"), Qt::Key_Escape);
    QVERIFY(!f.model().showPortLimitWarning());
}

void TestMainWindow::aboutPanelTextsAndEmailLink_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::newRow("Email") << "emailButton" << QList<QUrl>{QUrl(QStringLiteral("mailto:") + settings::contactEmail())};
    QTest::newRow("OK") << "okButton" << QList<QUrl>{};
}

void TestMainWindow::aboutPanelTextsAndEmailLink()
{
    QFETCH(QString, button);
    QFETCH(QList<QUrl>, opened);
    WindowFixture f;
    LinkRecorder links({QStringLiteral("mailto"), QStringLiteral("https")});
    QCOMPARE(f.action("actionAbout")->menuRole(), QAction::AboutRole);
    f.action("actionAbout")->trigger();
    QMessageBox* about = f.panel("aboutPanel");
    QVERIFY(about);
    QTRY_VERIFY(about->isVisible());
    QCOMPARE(about->text(), QStringLiteral("About Portsmith"));
    QCOMPARE(about->informativeText(),
             QStringLiteral("Portsmith v1.0 (1)\n\n") + settings::authorCredit() + QLatin1Char('\n')
                 + settings::contactEmail()
                 + QStringLiteral("\n\nCreates a standalone Portwright.kext package from live IOKit USB controller "
                                  "data. The app only generates files on the Desktop and does not install or load "
                                  "kexts."));
    QCOMPARE(about->buttons().size(), 2);
    QCOMPARE(about->defaultButton()->text(), QStringLiteral("Email"));
    QVERIFY(about->windowModality() != Qt::NonModal);
    about->findChild<QAbstractButton*>(button)->click();
    QCOMPARE(links.opened, opened);
    QTRY_VERIFY(!f.panel("aboutPanel"));
}

void TestMainWindow::helpPanelOnItsShortcut()
{
    WindowFixture f;
    f.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window()));
    QCOMPARE(f.action("actionHelp")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+?")));
    QTest::keyClick(&f.window(), Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
    QMessageBox* help = nullptr;
    QTRY_VERIFY((help = f.panel("helpPanel")) && help->isVisible());
    QCOMPARE(help->text(), QStringLiteral("Portsmith Help"));
    QCOMPARE(help->informativeText(),
             QStringLiteral("Portsmith generates Portwright.kext from live IOKit USB controller data and packages it "
                            "on the Desktop. It does not extract ACPI, does not collect general dumps, does not "
                            "install or load any kext, and does not require a saved .ioreg file."));
    QCOMPARE(help->buttons().size(), 1);
    help->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    QTRY_VERIFY(!f.panel("helpPanel"));
}

void TestMainWindow::donationOpensTheDonationPage()
{
    WindowFixture f;
    LinkRecorder links({QStringLiteral("https"), QStringLiteral("http")});
    QTest::keyClick(f.widget<QToolButton>("donateButton"), Qt::Key_Return);
    QCOMPARE(links.opened, QList<QUrl>{QUrl(settings::donationUrl())});
    QCOMPARE(f.widget<QToolButton>("donateButton")->text(), QStringLiteral("PayPal Donate"));
}

void TestMainWindow::noCommandOpensASecondWindow()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    LinkRecorder links({QStringLiteral("mailto"), QStringLiteral("https")});
    QStringList fileMenu;
    for (QAction* action : f.widget<QMenu>("fileMenu")->actions())
        fileMenu.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(fileMenu, (QStringList{QStringLiteral("Open Registry Recording\u2026"), "-", "Quit"}));

    const QStringList before = mainWindows();
    QCOMPARE(before.size(), 1);
    for (QMenu* menu : f.window().menuBar()->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->objectName() == QLatin1String("actionQuit"))
                continue;
            action->trigger();
            for (QMessageBox* panel : f.window().findChildren<QMessageBox*>())
                panel->done(0);
            QCOMPARE(mainWindows(), before);
        }
    }
    QVERIFY(f.chooser().asked > 0);
}

void TestMainWindow::openRecordingSwitchesTheWindow()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    f.chooser().nextChoice = recording(QStringLiteral("intel_sixteen_ports.xml"));
    f.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window()));
    QTest::keyClick(&f.window(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.chooser().asked, 1);
    QCOMPARE(f.window().windowTitle(), QStringLiteral("Portsmith \u2014 intel_sixteen_ports.xml"));
    QVERIFY(f.waitForScan());
    QCOMPARE(f.model().scannedControllers().size(), 1);
    QCOMPARE(f.model().totalPortCount(), 16);
    QCOMPARE(editorModelOf(f)->rowCount(), 1);
    QVERIFY(isExpanded(f, 0));
    QVERIFY(f.model().logText().startsWith(QLatin1Char('[')));
}

void TestMainWindow::unreadableRecordingKeepsWhatIsShown()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    CollectorModel* before = &f.model();
    f.window().openRecording(QStringLiteral("/nonexistent/registry.xml"));
    QCOMPARE(&f.model(), before);
    QCOMPARE(f.window().windowTitle(), QStringLiteral("Portsmith \u2014 two_controllers.xml"));
    QMessageBox* error = f.panel("recordingErrorPanel");
    QVERIFY(error);
    QVERIFY2(error->informativeText().contains(QStringLiteral("/nonexistent/registry.xml")),
             qPrintable(error->informativeText()));
}

void TestMainWindow::closingDuringARunWaitsForTheZip()
{
    WindowFixture f(QStringLiteral("two_controllers.xml"), true);
    QVERIFY(f.waitForScan());
    f.action("actionGenerate")->trigger();
    QVERIFY(f.model().isRunning());
    QVERIFY(!f.window().close());
    QVERIFY(f.window().isVisible());
    QVERIFY(f.widget<QLabel>("closeNote")->isVisible());
    QVERIFY(!QFileInfo::exists(zipOn(f.home())));
    QVERIFY(!f.action("actionOpenRecording")->isEnabled());
    f.archiver().release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window().isVisible(), 60000);
    QCOMPARE(f.model().lastZipURL(), zipOn(f.home()));
    QVERIFY(!readZip(zipOn(f.home())).isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(f.home().desktop()).filePath(QStringLiteral("Portsmith_Work"))));
}

void TestMainWindow::targetModelFieldReachesEveryModelAndIsRemembered()
{
    WindowFixture f;
    QVERIFY(f.waitForScan());
    auto* field = f.widget<QLineEdit>("targetModelField");
    QVERIFY(field);
    QVERIFY(field->text().isEmpty());
    QVERIFY(f.model().targetModel().isEmpty());
    QTest::keyClicks(field, QStringLiteral("MacBookPro16,1"));
    QCOMPARE(f.model().targetModel(), QStringLiteral("MacBookPro16,1"));

    f.action("actionGenerate")->trigger();
    QVERIFY(f.waitForRunEnd());
    QVERIFY2(!f.model().lastZipURL().isEmpty(), qPrintable(f.model().logText()));
    QCOMPARE(f.model().lastPortMapModel(), QStringLiteral("MacBookPro16,1")); // not the machine's Macmini8,1

    f.window().openRecording(recording(QStringLiteral("intel_sixteen_ports.xml")));
    QCOMPARE(f.model().targetModel(), QStringLiteral("MacBookPro16,1"));

    // The next start, in the same home, begins with the choice.
    MainWindow next(testServices(builtTools()), std::make_shared<FakeRecordingChooser>());
    QCOMPARE(next.findChild<QLineEdit*>(QStringLiteral("targetModelField"))->text(), QStringLiteral("MacBookPro16,1"));
    QCOMPARE(next.model().targetModel(), QStringLiteral("MacBookPro16,1"));
}

void TestMainWindow::windowRequestsFromArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("opensWindow");
    QTest::addColumn<QString>("registryFile");
    QTest::addColumn<QString>("sysfsRoot");
    QTest::newRow("nothing") << QStringList{"portsmith"} << true << QString() << QString();
    QTest::newRow("recording") << QStringList{"portsmith", "--registry", "r.xml"} << true << "r.xml" << QString();
    QTest::newRow("recording, joined") << QStringList{"portsmith", "--registry=r.xml"} << true << "r.xml" << QString();
    QTest::newRow("sysfs tree") << QStringList{"portsmith", "--sysfs", "/tmp/tree"} << true << QString() << "/tmp/tree";
    QTest::newRow("sysfs, joined") << QStringList{"portsmith", "--sysfs=/tmp/tree"} << true << QString() << "/tmp/tree";
    QTest::newRow("a command") << QStringList{"portsmith", "list", "--sysfs", "/tmp/tree"} << false << QString()
                               << QString();
    QTest::newRow("sysfs without a folder") << QStringList{"portsmith", "--sysfs"} << false << QString() << QString();
    QTest::newRow("both sources") << QStringList{"portsmith", "--registry", "r.xml", "--sysfs", "/tmp/tree"} << false
                                  << QString() << QString();
}

void TestMainWindow::windowRequestsFromArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, opensWindow);
    QFETCH(QString, registryFile);
    QFETCH(QString, sysfsRoot);
    const std::optional<WindowRequest> request = windowRequestFrom(arguments);
    QCOMPARE(request.has_value(), opensWindow);
    if (!request)
        return;
    QCOMPARE(request->registryFile, registryFile);
    QCOMPARE(request->sysfsRoot, sysfsRoot);
}

void TestMainWindow::updateIDsButtonRunsTheUpdateAndNamesAppear()
{
    ScopedTempDir data;
    const IDsDatabaseLocations locations{data.filePath(QStringLiteral("Tools")), {}};
    const auto resolver = std::make_shared<IDsNameResolver>(locations);
    const auto downloader = std::make_shared<HeldDownloader>();
    const QUrl pciSource(QStringLiteral("https://pci.example/v2.2/pci.ids"));
    const QUrl usbSource(QStringLiteral("https://usb.example/usb.ids"));
    downloader->bodies.insert(pciSource,
                              wholeDatabase("1b21  ASMedia Technology Inc.\n\t2142  ASM2142 USB 3.1 Host Controller\n",
                                            1200, "# List of PCI ID's\n"));
    downloader->bodies.insert(usbSource, wholeDatabase("8086  Intel Corporation\n", 1200, "# List of USB ID's\n"));
    CollectorServices services = testServices(builtTools());
    services.registry = loadRecordedRegistry(recording(QStringLiteral("two_controllers.xml")));
    services.names = resolver;
    services.idsUpdater = std::make_shared<IDsUpdater>(
        IDsDatabaseManager(locations, downloader),
        QList<IDsDatabaseSource>{{QStringLiteral("pci.ids"), pciSource}, {QStringLiteral("usb.ids"), usbSource}},
        resolver);
    const auto release = qScopeGuard([&] { downloader->open(); });
    WindowFixture f(services);
    QVERIFY(f.waitForScan());
    QCOMPARE(editorModelOf(f)->index(0, 0).data(PortEditorModel::UsbDeviceNameRole).toString(), QString());

    QSignalSpy finished(&f.model(), &CollectorModel::idsUpdateFinished);
    QTest::mouseClick(f.widget<QToolButton>("updateIdsButton"), Qt::LeftButton);
    QVERIFY(f.model().isUpdatingIDs());
    QCOMPARE(f.widget<QToolButton>("updateIdsButton")->text(), QStringLiteral("Updating IDs..."));
    QVERIFY(!f.action("actionUpdateIds")->isEnabled());
    QVERIFY(!f.action("actionResetPorts")->isEnabled());

    downloader->open();
    QVERIFY(finished.wait(30000));
    QTRY_VERIFY(!f.model().isUpdatingIDs());
    QCOMPARE(f.widget<QToolButton>("updateIdsButton")->text(), QStringLiteral("Update IDs"));
    QVERIFY(f.action("actionUpdateIds")->isEnabled());
    QVERIFY(f.model().logText().contains(QStringLiteral("] pci.ids updated | usb.ids updated\n")));
    QCOMPARE(editorModelOf(f)->index(0, 0).data(PortEditorModel::UsbDeviceNameRole).toString(),
             QStringLiteral("ASMedia Technology Inc. ASM2142 USB 3.1 Host Controller"));
}

// Shown, the window starts the model's monitor once, between the start-up
// lines and the first scan; a change then brings a silent refresh.
void TestMainWindow::windowStartsHotplugBeforeItsFirstScan()
{
    FakeHotplugMonitor* monitor = nullptr;
    std::optional<bool> scanningAtStart;
    QString logAtStart;
    CollectorServices services = testServices(builtTools());
    services.registry = loadRecordedRegistry(recording(QStringLiteral("two_controllers.xml")));
    services.hotplugMonitor = [&] {
        auto made = std::make_unique<FakeHotplugMonitor>();
        made->onRegister = [&] {
            // The model of the window being shown, as it stands when monitoring starts.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<MainWindow*>(widget)) {
                    scanningAtStart = window->model().isScanningUSB();
                    logAtStart = window->model().logText();
                }
            }
        };
        monitor = made.get();
        return made;
    };
    WindowFixture f(services);
    QVERIFY(f.waitForScan());
    QVERIFY(monitor);
    QCOMPARE(monitor->registrations(), 1);
    QCOMPARE(scanningAtStart, std::optional<bool>(false));
    QCOMPARE(logAtStart.count(QLatin1Char('\n')), 4); // the start-up lines, and no scan yet
    QVERIFY(logAtStart.contains(QStringLiteral("App started.")));
    QVERIFY(f.model().logText().contains(QStringLiteral("Scanning USB controllers")));
    const QString logAfterStart = f.model().logText();

    QSignalSpy refreshed(&f.model(), &CollectorModel::editingScanFinished);
    monitor->fire();
    QVERIFY(refreshed.wait(5000));
    QCOMPARE(f.model().logText(), logAfterStart); // silent
    QCOMPARE(monitor->registrations(), 1);
}

// A FIFO where a sysfs attribute belongs is an attribute that is not there:
// the window's scan ends and the window closes.
void TestMainWindow::fifoInTheTreeHoldsUpNoScan()
{
    ScopedTempDir folder;
    SysfsTree tree(folder.path());
    buildTwoControllerMachine(tree);
    const FifoFile fifo(tree.path(QStringLiteral("devices/pci0000:00/0000:00:14.0/usb2/2-1/product")));
    QVERIFY(fifo.made());
    CollectorServices services = testServices(builtTools());
    services.useSysfs(folder.path());
    {
        WindowFixture f(services);
        const bool scanned = f.waitForScan();
        if (!scanned)
            fifo.unblock(); // so the scan that waited ends with the window
        QVERIFY(scanned);
        QCOMPARE(f.model().scannedControllers().size(), 2);
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
