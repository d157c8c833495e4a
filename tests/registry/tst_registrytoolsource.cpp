#include "Builders.h"
#include "TestSupport.h"

#include "registry/RegistryToolSource.h"

#include <QtTest>

#include <cstring>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// The description of the RegistryUnavailable that reading the root throws,
// or a marker text.
QString failureOf(const Registry& registry)
{
    try {
        registry.rootEntry();
    } catch (const RegistryUnavailable& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return QStringLiteral("<other error: %1>").arg(QString::fromUtf8(error.what()));
    }
    return QStringLiteral("<no error>");
}

// Names of the root's children, read through the handles the source gives.
QStringList childClasses(const Registry& registry, const RegistryEntryHandle& root)
{
    QStringList classes;
    for (const RegistryEntryHandle& child : registry.children(root).value_or(std::vector<RegistryEntryHandle>()))
        classes.append(registry.className(child).value_or(QStringLiteral("?")));
    return classes;
}

const QString prefix = QStringLiteral("Cannot read this Mac's USB registry: ");

} // namespace

class TestRegistryToolSource : public QObject {
    Q_OBJECT

private slots:
    void printsARecording()
    {
        ScopedTempDir dir;
        const QString recording = dir.filePath(QStringLiteral("recording.xml"));
        QVERIFY(writeFile(recording,
                          plistDocument(entry("IORegistryEntry", {{"IOName", text("Root")}},
                                              {entry("IOPlatformExpertDevice", {{"IOName", text("PC")}})}))));
        const QString seen = dir.filePath(QStringLiteral("seen"));
        const QString tool =
            writeScript(dir.filePath(QStringLiteral("ioreg")),
                        "printf '%s\\n' \"$@\" >> '" + seen.toUtf8() + "'\ncat '" + recording.toUtf8() + "'");
        const auto source = registryToolSource(tool);
        RegistryEntryHandle root = source->rootEntry();
        QVERIFY(root);
        QCOMPARE(source->className(root), std::optional<QString>(QStringLiteral("IORegistryEntry")));
        QCOMPARE(source->properties(root)->find(u"IOName")->asText()->toUtf8(), QByteArray("Root"));
        QCOMPARE(childClasses(*source, root), QStringList{QStringLiteral("IOPlatformExpertDevice")});
        QCOMPARE(readFile(seen), QByteArray("-a\n-l\n-w0\n"));

        // Each root is a fresh copy, and its handles keep it whatever the
        // tool prints next.
        QVERIFY(writeFile(recording, plistDocument(entry("IOService", {}))));
        const RegistryEntryHandle second = source->rootEntry();
        QCOMPARE(source->className(second), std::optional<QString>(QStringLiteral("IOService")));
        QCOMPARE(childClasses(*source, root), QStringList{QStringLiteral("IOPlatformExpertDevice")});
        QCOMPARE(readFile(seen), QByteArray("-a\n-l\n-w0\n-a\n-l\n-w0\n"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no tool at that path
        QTest::addColumn<double>("timeout");
        QTest::addColumn<QString>("reason"); // after the prefix; {tool} is the tool's path
        QTest::newRow("tool fails") << QByteArray("echo 'ioreg: cannot open the registry' >&2\nexit 3") << 10.0
                                    << "Command failed: {tool} -a -l -w0 | ioreg: cannot open the registry. Run "
                                       "\"{tool} -a -l -w0\" in Terminal";
        QTest::newRow("tool prints junk")
            << QByteArray("echo 'this is no property list'") << 10.0
            << "{tool} -a -l -w0 printed no registry that can be read: it is not a readable property list";
        QTest::newRow("tool prints nothing")
            << QByteArray("exit 0") << 10.0
            << "{tool} -a -l -w0 printed nothing. Run \"{tool} -a -l -w0\" in Terminal to see why.";
        QTest::newRow("tool hangs") << QByteArray("exec sleep 30") << 0.5 << "Timeout after 0s: {tool} -a -l -w0. Run";
        QTest::newRow("tool missing") << QByteArray() << 10.0
                                      << QStringLiteral("Could not start {tool}: ")
                + QString::fromLocal8Bit(std::strerror(ENOENT));
    }

    void failures()
    {
        QFETCH(QByteArray, script);
        QFETCH(double, timeout);
        QFETCH(QString, reason);
        ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("ioreg"));
        const QString tool = script.isEmpty() ? path : writeScript(path, script);
        const QString failure = failureOf(*registryToolSource(tool, timeout));
        QVERIFY2(failure.startsWith(prefix + QString(reason).replace(QStringLiteral("{tool}"), tool)),
                 qPrintable(failure));
        QVERIFY2(!failure.contains(QLatin1Char('\n')), "one line in the log");
    }
};

QTEST_GUILESS_MAIN(TestRegistryToolSource)
#include "tst_registrytoolsource.moc"
