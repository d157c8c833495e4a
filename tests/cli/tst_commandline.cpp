#include "TestSupport.h"
#include "app/AppTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

namespace {

const QString asmediaHS01 = QStringLiteral("1b21:2142|XHC2|0|HS01|01000000");
const QString asmediaHS02 = QStringLiteral("1b21:2142|XHC2|0|HS02|02000000");

QString twoControllers()
{
    return fixture(QStringLiteral("app/fixtures/two_controllers.xml"));
}

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built `portsmith` with HOME and the XDG settings inside `home`.
Outcome runPortsmith(const ScopedHome& home, const QStringList& arguments, const QString& standardInput = {})
{
    QProcess process;
    if (!standardInput.isEmpty())
        process.setStandardInputFile(standardInput);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configFolder());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PORTSMITH_CLI), arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// The stand-in tools, and a system-information tool that names a machine.
QStringList toolArguments(const ScopedTempDir& folder, const QString& archiver = {})
{
    const ToolPaths tools = builtTools();
    return {QStringLiteral("--archiver"),
            archiver.isEmpty() ? tools.archiver : archiver,
            QStringLiteral("--property-list-tool"),
            tools.propertyListTool,
            QStringLiteral("--system-info-tool"),
            writeScript(folder.filePath(QStringLiteral("sysctl")), "echo Macmini8,1")};
}

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QString zipOn(const ScopedHome& home)
{
    return QDir(home.desktop()).filePath(QStringLiteral("Portwright.zip"));
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void usage_data();
    void usage();
    void listPrintsPortsForPeople();
    void listJsonHasAStableShape();
    void generateAppliesTheSelectionAskedFor();
    void generateReportsThePortLimitWithoutFailing();
    void generateFailureExitsOneWithTheErrorLine();
    void verboseEchoesTheActivityLog();
    void generateWithoutRegistryPacksTheEmptyReport();
    void registryFromStandardInput_data();
    void registryFromStandardInput();
};

void TestCommandLine::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(PORTSMITH_CLI)).isExecutable(), PORTSMITH_CLI);
    QVERIFY2(!python3().isEmpty(), "python3 reads the ZIP independently");
}

void TestCommandLine::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // expected in the output (standard output for 0, else errors)

    const QString registry = twoControllers();
    const QString notAPlist = fixture(QStringLiteral("app/read_zip.py"));
    QTest::newRow("no arguments print the usage") << QStringList{} << 0 << "list|generate";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--select";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "Unknown command 'frobnicate'";
    QTest::newRow("two commands") << QStringList{"list", "generate"} << 2 << "Expected one command";
    QTest::newRow("options only") << QStringList{"--verbose"} << 2 << "Name a command";
    QTest::newRow("unknown option") << QStringList{"list", "--bogus"} << 2 << "bogus";
    QTest::newRow("option of generate given to list")
        << QStringList{"list", "--select", "all"} << 2 << "--select does not apply to 'list'";
    QTest::newRow("json given to generate") << QStringList{"generate", "--json"} << 2 << "--json does not apply";
    QTest::newRow("bad selection") << QStringList{"generate", "--select", "some"} << 2
                                   << "--select takes active, all or none, not 'some'";
    QTest::newRow("missing registry file")
        << QStringList{"list", "--registry", "/nonexistent/reg.xml"} << 2 << "/nonexistent/reg.xml";
    QTest::newRow("registry file that is no property list")
        << QStringList{"list", "--registry", notAPlist} << 2 << notAPlist;
    QTest::newRow("empty model name") << QStringList{"generate", "--model", " "} << 2 << "--model needs a model name";
    QTest::newRow("unknown port to tick") << QStringList{"generate", "--registry", registry, "--tick", "nope"} << 2
                                          << "No listed port has the identifier 'nope'";
    QTest::newRow("connector without code")
        << QStringList{"generate", "--registry", registry, "--connector", asmediaHS01} << 2
        << "--connector takes PORTID=CODE";
    QTest::newRow("connector code outside the five")
        << QStringList{"generate", "--registry", registry, "--connector", asmediaHS01 + "=7"} << 2
        << "Unknown connector '7'";
}

void TestCommandLine::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    ScopedHome home;
    const Outcome outcome = runPortsmith(home, arguments);
    QCOMPARE(outcome.exitCode, exitCode);
    const QString shown = exitCode == 0 ? outcome.out : outcome.err;
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QVERIFY2(!QFileInfo::exists(zipOn(home)), "a refused invocation writes nothing");
}

void TestCommandLine::listPrintsPortsForPeople()
{
    ScopedHome home;
    const Outcome outcome = runPortsmith(home, {"list", "--registry", twoControllers()});
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY2(outcome.out.contains(
                 QStringLiteral("  [x] HS01  port 01000000  3 (USB3)  Keyboard\n      id: %1\n").arg(asmediaHS01)),
             qPrintable(outcome.out));
    QVERIFY(outcome.out.contains(QStringLiteral("  [ ] SS02  port 04000000  3 (USB3)  No active device\n")));
    QVERIFY(outcome.out.indexOf(QStringLiteral("XHC2@0")) < outcome.out.indexOf(QStringLiteral("XHC@14")));
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
}

void TestCommandLine::listJsonHasAStableShape()
{
    ScopedHome home;
    const Outcome outcome = runPortsmith(home, {"list", "--json", "--registry", twoControllers()});
    QCOMPARE(outcome.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(sortedKeys(document.object()), QStringList{"controllers"});
    const QJsonArray controllers = document[QStringLiteral("controllers")].toArray();
    QCOMPARE(controllers.size(), 2);

    const QJsonObject asmedia = controllers.at(0).toObject();
    QCOMPARE(sortedKeys(asmedia),
             (QStringList{"deviceID", "ioNameMatch", "location", "name", "ports", "providerClass", "stableID",
                          "usbDeviceName", "vendorID"}));
    QCOMPARE(asmedia["vendorID"].toInteger(), 0x1B21);
    QCOMPARE(asmedia["deviceID"].toInteger(), 0x2142);
    QCOMPARE(asmedia["name"].toString(), QStringLiteral("XHC2"));
    QCOMPARE(asmedia["ioNameMatch"].toString(), QStringLiteral("pci1b21,2142"));
    QCOMPARE(asmedia["providerClass"].toString(), QStringLiteral("AppleUSBXHCIPCI"));
    QCOMPARE(asmedia["stableID"].toString(), QStringLiteral("1b21:2142|XHC2|0|pci1b21,2142"));

    const QJsonArray ports = asmedia["ports"].toArray();
    QCOMPARE(ports.size(), 4);
    const QJsonObject first = ports.at(0).toObject();
    QCOMPARE(sortedKeys(first),
             (QStringList{"activeDevice", "connector", "location", "name", "portData", "portID", "scannedConnector",
                          "selected"}));
    QCOMPARE(first["portID"].toString(), asmediaHS01);
    QCOMPARE(first["portData"].toString(), QStringLiteral("01000000"));
    QCOMPARE(first["activeDevice"].toString(), QStringLiteral("Keyboard"));
    QCOMPARE(first["selected"].toBool(), true);
    QCOMPARE(first["connector"].toInteger(), 3);
    const QJsonObject last = ports.at(3).toObject();
    QCOMPARE(last["name"].toString(), QStringLiteral("SS02"));
    QCOMPARE(last["selected"].toBool(), false);
    QCOMPARE(last["activeDevice"].toString(), QString());

    const QJsonObject intel = controllers.at(1).toObject();
    QCOMPARE(intel["name"].toString(), QStringLiteral("XHC"));
    QCOMPARE(intel["ports"].toArray().size(), 2);
}

void TestCommandLine::generateAppliesTheSelectionAskedFor()
{
    ScopedHome home;
    ScopedTempDir tools;
    const Outcome outcome =
        runPortsmith(home,
                     QStringList{"generate", "--registry", twoControllers(), "--select", "none", "--tick", asmediaHS01,
                                 "--tick", asmediaHS02, "--untick", asmediaHS01, "--connector",
                                 asmediaHS02 + "=Internal", "--model", "MacBookPro16,1"}
                         + toolArguments(tools));
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, zipOn(home) + QLatin1Char('\n'));
    QVERIFY2(!QFileInfo::exists(QDir(home.desktop()).filePath(QStringLiteral("Portsmith_Work"))),
             "work folder removed");

    const QJsonObject archive = readZip(zipOn(home));
    const QJsonObject personalities = archive["plist"]["IOKitPersonalities"].toObject();
    const QJsonObject ports = personalities["MacBookPro16,1-XHC2"]["IOProviderMergeProperties"]["ports"].toObject();
    QCOMPARE(sortedKeys(ports), QStringList{"HS02"});
    QCOMPARE(ports["HS02"]["UsbConnector"].toInt(), 255);
    QVERIFY(archive["texts"]["Portsmith_Work/Portsmith-log.txt"].toString().contains(
        QStringLiteral("] Generating Portwright.kext with 1 enabled port(s)...\n")));
    QVERIFY(archive["texts"]["Portsmith_Work/Portsmith-log.txt"].toString().endsWith(
        QStringLiteral("] Portwright.kext step completed.\n")));
}

void TestCommandLine::generateReportsThePortLimitWithoutFailing()
{
    ScopedHome home;
    ScopedTempDir tools;
    const Outcome outcome =
        runPortsmith(home,
                     QStringList{"generate", "--registry",
                                 fixture(QStringLiteral("app/fixtures/intel_sixteen_ports.xml")), "--select", "all"}
                         + toolArguments(tools));
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(int(outcome.err.count(QStringLiteral("Warning: USB Port Limit Warning: This Intel XHC/XHCI controller has "
                                                  "reached 15 selected USB ports."))),
             1);
    const QJsonObject archive = readZip(zipOn(home));
    const QJsonObject ports =
        archive["plist"]["IOKitPersonalities"]["Macmini8,1-XHC"]["IOProviderMergeProperties"]["ports"].toObject();
    QCOMPARE(ports.size(), 16);
}

void TestCommandLine::generateFailureExitsOneWithTheErrorLine()
{
    ScopedHome home;
    ScopedTempDir tools;
    const QString archiver = writeScript(tools.filePath(QStringLiteral("ditto")), "echo no space left >&2\nexit 1");
    const Outcome outcome =
        runPortsmith(home, QStringList{"generate", "--registry", twoControllers()} + toolArguments(tools, archiver));
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.startsWith(
                 QStringLiteral("ERROR: Command failed: %1 -c -k --sequesterRsrc --keepParent ").arg(archiver)),
             qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(QStringLiteral("\nno space left\n")));
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(!QFileInfo::exists(zipOn(home)));
    QVERIFY2(QFileInfo::exists(QDir(home.desktop()).filePath(QStringLiteral("Portsmith_Work/Portsmith-log.txt"))),
             "the work folder stays for inspection");
}

void TestCommandLine::verboseEchoesTheActivityLog()
{
    ScopedHome home;
    ScopedTempDir tools;
    const QStringList arguments = QStringList{"generate", "--registry", twoControllers()} + toolArguments(tools);
    const Outcome quiet = runPortsmith(home, arguments);
    QCOMPARE(quiet.exitCode, 0);
    QVERIFY2(quiet.err.isEmpty(), qPrintable(quiet.err));

    const Outcome verbose = runPortsmith(home, arguments + QStringList{"--verbose"});
    QCOMPARE(verbose.exitCode, 0);
    const QStringList expectedInOrder{"] App started.\n", "] USB ports reset: 2 controller(s), 3 active",
                                      "] Starting Portwright.kext generation.\n", "] Creating ZIP on Desktop...\n",
                                      "] Temporary Desktop folder removed after ZIP creation.\n"};
    qsizetype at = 0;
    for (const QString& line : expectedInOrder) {
        at = verbose.err.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" missing from:\n") + verbose.err));
    }
}

void TestCommandLine::generateWithoutRegistryPacksTheEmptyReport()
{
    ScopedHome home;
    ScopedTempDir tools;
    const Outcome outcome = runPortsmith(home, QStringList{"generate"} + toolArguments(tools));
    QCOMPARE(outcome.exitCode, 0);
    const QJsonObject archive = readZip(zipOn(home));
    QVERIFY(archive["plist"].isNull());
    QVERIFY(archive["texts"]["Portsmith_Work/Portwright-report.txt"].toString().startsWith(
        QStringLiteral("Portwright.kext was not generated.")));
}

void TestCommandLine::registryFromStandardInput_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("from a file") << "file";
    QTest::newRow("through a pipe") << "pipe";
}

void TestCommandLine::registryFromStandardInput()
{
    QFETCH(QString, how);
    ScopedHome home;
    const Outcome fromFile = runPortsmith(home, {"list", "--registry", twoControllers()});
    QCOMPARE(fromFile.exitCode, 0);
    Outcome fromInput;
    if (how == QLatin1String("file")) {
        fromInput = runPortsmith(home, {"list", "--registry", "-"}, twoControllers());
    } else {
        QProcess cat;
        QProcess portsmith;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configFolder());
        portsmith.setProcessEnvironment(environment);
        cat.setStandardOutputProcess(&portsmith);
        cat.start(QStringLiteral("/bin/cat"), {twoControllers()});
        portsmith.start(QStringLiteral(PORTSMITH_CLI), {"list", "--registry", "-"});
        QVERIFY(cat.waitForFinished(60000));
        QVERIFY(portsmith.waitForFinished(60000));
        fromInput = {portsmith.exitCode(), QString::fromUtf8(portsmith.readAllStandardOutput()),
                     QString::fromUtf8(portsmith.readAllStandardError())};
    }
    QCOMPARE(fromInput.err, QString());
    QCOMPARE(fromInput.exitCode, 0);
    QCOMPARE(fromInput.out, fromFile.out);

    ScopedTempDir folder;
    const QString nothing = folder.filePath(QStringLiteral("nothing.xml"));
    QVERIFY(writeFile(nothing, ""));
    const Outcome fromNothing = runPortsmith(home, {"list", "--registry", "-"}, nothing);
    QCOMPARE(fromNothing.exitCode, 2);
    QVERIFY2(fromNothing.err.contains(QStringLiteral("\"standard input\": the file is empty")),
             qPrintable(fromNothing.err));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
