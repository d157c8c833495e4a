/*
 * Checks which tool paths ToolPaths picks: an executable tool beside the program wins, otherwise
 * the path from the build settings stands. The table test lays out a bin folder and the tools
 * folder reached from it, then asks foundFrom(bin). The second test ties installed() to the folder
 * of the running program.
 */
#include "TestSupport.h"
#include "portsmith/BuildSettings.h"
#include "support/ToolPaths.h"

#include <QFileInfo>
#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

class TestToolPaths : public QObject {
    Q_OBJECT

private slots:
    void ownToolsBesideTheProgramComeFirst_data();
    void ownToolsBesideTheProgramComeFirst();
    void runningProgramLooksBesideItself();
};

void TestToolPaths::ownToolsBesideTheProgramComeFirst_data()
{
    QTest::addColumn<QStringList>("present"); // tools placed beside the program
    QTest::addColumn<bool>("executable");
    QTest::newRow("both there") << QStringList{"plutil", "ditto"} << true;
    QTest::newRow("only plutil") << QStringList{"plutil"} << true;
    QTest::newRow("none there") << QStringList{} << true;
    QTest::newRow("not executable") << QStringList{"plutil", "ditto"} << false;
}

void TestToolPaths::ownToolsBesideTheProgramComeFirst()
{
    QFETCH(QStringList, present);
    QFETCH(bool, executable);
    // An empty setting means there is no tools folder to look in, so there is no order of search
    // to test.
    if (settings::toolsFolderFromProgram().isEmpty())
        QSKIP("this platform runs the system's own tools");
    ScopedTempDir prefix;
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    // cleanPath folds any .. steps in the joined path, and the expected paths below are built from
    // this cleaned form.
    const QString tools = QDir::cleanPath(bin + QLatin1Char('/') + settings::toolsFolderFromProgram());
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(tools));
    for (const QString& name : present) {
        const QString path = QDir(tools).filePath(name);
        if (executable)
            QVERIFY(!writeScript(path, "exit 0").isEmpty());
        else
            QVERIFY(writeFile(path, "not a program"));
    }
    const ToolPaths found = ToolPaths::foundFrom(bin);
    // Each tool is decided alone: with only plutil present, the archiver still falls back to its
    // compiled-in path.
    auto expected = [&](const QString& name, const QString& compiledIn) {
        return executable && present.contains(name) ? QDir(tools).filePath(name) : compiledIn;
    };
    QCOMPARE(found.propertyListTool, expected(QStringLiteral("plutil"), settings::propertyListToolPath()));
    QCOMPARE(found.archiver, expected(QStringLiteral("ditto"), settings::archiverPath()));
    // No row places this tool beside the program, so the compiled-in path is expected every time.
    QCOMPARE(found.systemInfoTool, settings::systemInfoToolPath());
}

void TestToolPaths::runningProgramLooksBesideItself()
{
    QCOMPARE(ToolPaths::installed().propertyListTool,
             ToolPaths::foundFrom(QCoreApplication::applicationDirPath()).propertyListTool);
}

QTEST_GUILESS_MAIN(TestToolPaths)
#include "tst_toolpaths.moc"
