#include "HttpsTestServer.h"
#include "TestSupport.h"
#include "ids/IDsDatabaseManager.h"
#include "ids/IDsNameResolver.h"
#include "ids/NetworkIDsDownloader.h"
#include "model/CollectorError.h"

#include <QDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// Bytes without any of the four marker words.
QByteArray filler(qsizetype size)
{
    return QByteArray(size, 'x');
}

} // namespace

// Downloads from a real HTTPS server on the loopback address, with a
// certificate made for this run and trusted through the downloader's parameter.
class TestIDsDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (openssl().isEmpty() || python3().isEmpty())
            QSKIP("openssl and python3 are needed for the HTTPS server");
        m_server = std::make_unique<HttpsTestServer>();
        QVERIFY2(m_server->isListening(), "the HTTPS test server did not start");
    }
    void cleanupTestCase() { m_server.reset(); }

    void updateChecksTheDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure"); // empty: stored

        const QByteArray good = databaseBody(3000, "# List of PCI ID's\n");
        QTest::newRow("200 with a good body") << "/files/good" << good << "";
        QTest::newRow("404") << "/status/404" << QByteArray() << "HTTP 404";
        QTest::newRow("304") << "/status/304" << QByteArray() << "HTTP 304";
        QTest::newRow("500") << "/status/500" << QByteArray() << "HTTP 500";
        QTest::newRow("1024 bytes") << "/files/b1024" << databaseBody(1024) << "downloaded file is too small";
        QTest::newRow("1025 bytes") << "/files/b1025" << databaseBody(1025) << "";
        QTest::newRow("marker only after byte 4096")
            << "/files/late" << wholeDatabase("1b21  ASMedia\n", 0, '#' + filler(4100) + "\n# Version 1\n")
            << "downloaded file does not look like an ids database";
        QTest::newRow("marker just inside byte 4096")
            << "/files/edge" << wholeDatabase("1b21  ASMedia\n", 0, '#' + filler(4088) + "Version" + filler(10) + '\n')
            << "";
        // "é" is two bytes; its first is byte 4096, so the first 4096 bytes are not UTF-8.
        QTest::newRow("multi-byte character cut at byte 4096")
            << "/files/cut" << wholeDatabase("1b21  ASMedia\n", 0, "# Version " + filler(4085) + "\xc3\xa9\n")
            << "downloaded file does not look like an ids database";
        QTest::newRow("multi-byte character whole within 4096")
            << "/files/whole" << wholeDatabase("1b21  ASMedia\n", 0, "# Version " + filler(4084) + "\xc3\xa9\n") << "";
        QTest::newRow("redirect to https") << "/redirect/https/good" << good << "";
        QTest::newRow("redirect to http refused")
            << "/redirect/http/good" << good
            << m_server->url(QStringLiteral("/redirect/http/good")).toDisplayString()
                + " redirected to http:" + m_server->url(QStringLiteral("/files/good")).toString(QUrl::RemoveScheme)
                + ", which is not an https address; nothing was downloaded.";
        QTest::newRow("two redirects on a kept-alive connection") << "/hops/2/twice" << good << "";
        QTest::newRow("five redirects") << "/hops/5/five" << good << "";
        QTest::newRow("interim 100 Continue first") << "/continue/interim" << good << "";
        QTest::newRow("gzip-encoded") << "/gzip/packed" << good << "";
        QTest::newRow("gzip missing its end")
            << "/gzip-cut/unended" << good
            << "The download from 127.0.0.1 was cut short: its compressed data stops before the end.";
        QTest::newRow("chunked") << "/chunked/chunks" << good << "";
        QTest::newRow("chunked without its last chunk")
            << "/chunked-cut/lastless" << good
            << "The download from 127.0.0.1 was cut short: the connection ended before the last chunk.";
        QTest::newRow("no length, then a proper TLS close") << "/close/closed" << good << "";
        QTest::newRow("no length, dropped without the TLS close")
            << "/drop/dropped" << good
            << "The download from 127.0.0.1 was cut short: the connection broke off before the server ended it.";
        QTest::newRow("no length, reset half-way")
            << "/reset/reset" << good
            << "The download from 127.0.0.1 was cut short: the connection broke off before the server ended it.";
    }
    void updateChecksTheDownload()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        if (!path.startsWith(QLatin1String("/status/")))
            m_server->serve(path.section(QLatin1Char('/'), -1), body);

        ScopedTempDir data;
        const IDsDatabaseManager store = trustingStore(data);
        const QString stored = QDir(data.filePath(QStringLiteral("Tools"))).filePath(QStringLiteral("pci.ids"));
        QCOMPARE(updateFailure(store, m_server->url(path)), failure.isEmpty() ? QString() : failure);
        if (failure.isEmpty())
            QCOMPARE(readFile(stored), body);
        else
            QVERIFY(!QFile::exists(stored));
    }

    // A failed update leaves the earlier copy as it was.
    void failedUpdateKeepsThePreviousCopy()
    {
        ScopedTempDir data;
        const IDsDatabaseManager store = trustingStore(data);
        const QByteArray first = databaseBody(2000);
        QCOMPARE(updateFailure(store, m_server->serve(QStringLiteral("first"), first)), QString());
        QCOMPARE(updateFailure(store, m_server->url(QStringLiteral("/status/404"))), QStringLiteral("HTTP 404"));
        QCOMPARE(updateFailure(store, m_server->serve(QStringLiteral("small"), "Version")),
                 QStringLiteral("downloaded file is too small"));
        QCOMPARE(readFile(*store.localDatabaseURL(QStringLiteral("pci.ids"))), first);
    }

    void namesChangeAfterReloadWithoutRestart()
    {
        ScopedTempDir data;
        const IDsDatabaseManager store = trustingStore(data);
        IDsNameResolver resolver(store.locations());
        QCOMPARE(resolver.pciName(0x8086, 0x1e31), QString());
        const QByteArray fresh = wholeDatabase("8086  Fresh Vendor\n\t1e31  Fresh Controller\n", 1200, "# Version 2\n");
        QCOMPARE(updateFailure(store, m_server->serve(QStringLiteral("fresh"), fresh)), QString());
        QCOMPARE(resolver.pciName(0x8086, 0x1e31), QString()); // cached until reload
        resolver.reload();
        QCOMPARE(resolver.pciName(0x8086, 0x1e31), QStringLiteral("Fresh Vendor Fresh Controller"));
    }

    void untrustedCertificateFailsAndStoresNothing()
    {
        ScopedTempDir data;
        const IDsDatabaseManager store(locationsIn(data), std::make_shared<NetworkIDsDownloader>());
        const QString failure = updateFailure(store, m_server->serve(QStringLiteral("good2"), databaseBody(2000)));
        QVERIFY2(failure.contains(QLatin1String("SSL"), Qt::CaseInsensitive)
                     || failure.contains(QLatin1String("certificate"), Qt::CaseInsensitive),
                 qPrintable(failure));
        QVERIFY(!store.localDatabaseURL(QStringLiteral("pci.ids")));
    }

    void refusedConnectionPassesTheDescriptionOn()
    {
        ScopedTempDir data;
        const QString failure = updateFailure(trustingStore(data), refusedUrl());
        QVERIFY2(failure.contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(failure));
    }

    // A server that never finishes its answer is cut off by the time limit,
    // or, sending header lines without end, by the header cap long before.
    void unfinishedAnswerEndsAtALimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("timeLimitMs");
        QTest::addColumn<QString>("failure");
        QTest::newRow("stalled, at the time limit")
            << "/stall" << 1500 << "The download from 127.0.0.1 did not finish within 1500 ms; try again later.";
        QTest::newRow("endless headers, at the header cap")
            << "/endless-headers" << 10000
            << "The server at 127.0.0.1 sent more than 65536 bytes of headers; nothing was downloaded.";
    }
    void unfinishedAnswerEndsAtALimit()
    {
        QFETCH(QString, path);
        QFETCH(int, timeLimitMs);
        QFETCH(QString, failure);
        ScopedTempDir data;
        DownloadLimits limits;
        limits.timeLimit = std::chrono::milliseconds(timeLimitMs);
        const IDsDatabaseManager store = trustingStore(data, limits);
        QCOMPARE(updateFailure(store, m_server->url(path)), failure);
        QVERIFY(!store.localDatabaseURL(QStringLiteral("pci.ids")));
    }

    void bodyOverTheCapFails_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("failure");
        QTest::newRow("at the cap") << qsizetype(65536) << "";
        QTest::newRow("one byte over") << qsizetype(65537) << "downloaded file is larger than 65536 bytes";
        QTest::newRow("far over") << qsizetype(3 * 1024 * 1024) << "downloaded file is larger than 65536 bytes";
    }
    void bodyOverTheCapFails()
    {
        QFETCH(qsizetype, size);
        QFETCH(QString, failure);
        ScopedTempDir data;
        DownloadLimits limits;
        limits.sizeCap = 65536;
        const IDsDatabaseManager store = trustingStore(data, limits);
        const QString name = QStringLiteral("big%1").arg(size);
        QCOMPARE(updateFailure(store, m_server->serve(name, databaseBody(size))), failure);
        QCOMPARE(bool(store.localDatabaseURL(QStringLiteral("pci.ids"))), failure.isEmpty());
    }

    void bodyCutOffByTheServerFails()
    {
        ScopedTempDir data;
        m_server->serve(QStringLiteral("partial"), databaseBody(3000));
        const IDsDatabaseManager store = trustingStore(data);
        const QString failure = updateFailure(store, m_server->url(QStringLiteral("/truncated/partial")));
        QVERIFY2(!failure.isEmpty(), "a cut-off body was stored");
        QVERIFY(!store.localDatabaseURL(QStringLiteral("pci.ids")));
    }

    void redirectsEndAtALoopOrTheHopLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("failure");
        const auto shown = [this](const char* path) { return m_server->url(QLatin1String(path)).toDisplayString(); };
        QTest::newRow("loop") << "/loop/A"
                              << "The redirects from " + shown("/loop/A") + " go round in a loop (back to "
                + shown("/loop/A") + "); nothing was downloaded.";
        QTest::newRow("six redirects") << "/hops/6/many"
                                       << "The download from " + shown("/hops/6/many")
                + " was redirected more than 5 times; nothing was downloaded.";
    }
    void redirectsEndAtALoopOrTheHopLimit()
    {
        QFETCH(QString, path);
        QFETCH(QString, failure);
        m_server->serve(QStringLiteral("many"), databaseBody(2000));
        ScopedTempDir data;
        const IDsDatabaseManager store = trustingStore(data);
        QCOMPARE(updateFailure(store, m_server->url(path)), failure);
        QVERIFY(!store.localDatabaseURL(QStringLiteral("pci.ids")));
    }

    void plainHttpAddressIsRefused()
    {
        ScopedTempDir data;
        QUrl url = m_server->url(QStringLiteral("/files/good"));
        url.setScheme(QStringLiteral("http"));
        QVERIFY(updateFailure(trustingStore(data), url).contains(QLatin1String("is not an https address")));
    }

    void sizeCapInMegabytesReadsSo()
    {
        ScopedTempDir data;
        DownloadLimits limits;
        limits.sizeCap = 1024 * 1024;
        QCOMPARE(
            updateFailure(trustingStore(data, limits), m_server->serve(QStringLiteral("mb"), databaseBody(1048577))),
            QStringLiteral("downloaded file is larger than 1 MB"));
    }

private:
    static IDsDatabaseLocations locationsIn(const ScopedTempDir& data)
    {
        return IDsDatabaseLocations{data.filePath(QStringLiteral("Tools")), {}};
    }
    IDsDatabaseManager trustingStore(const ScopedTempDir& data, DownloadLimits limits = {}) const
    {
        return IDsDatabaseManager(locationsIn(data),
                                  std::make_shared<NetworkIDsDownloader>(limits, m_server->certificates()));
    }
    // Empty when the update stored the file, else the error's description.
    static QString updateFailure(const IDsDatabaseManager& store, const QUrl& url)
    {
        try {
            store.updateDatabase(QStringLiteral("pci.ids"), url);
            return {};
        } catch (const std::exception& error) {
            return errorDescription(error);
        }
    }

    std::unique_ptr<HttpsTestServer> m_server;
};

QTEST_GUILESS_MAIN(TestIDsDownload)
#include "tst_idsdownload.moc"
