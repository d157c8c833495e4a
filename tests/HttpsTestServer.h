#pragma once

// A real HTTPS server on 127.0.0.1 for the download tests: a certificate made
// for the loopback address when the server starts (openssl), and Python's
// http.server serving the files of a folder (tests/ids/https_test_server.py).

#include "Builders.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QUrl>

namespace portsmith::test {

inline QString openssl()
{
    return QFile::exists(QStringLiteral("/usr/bin/openssl")) ? QStringLiteral("/usr/bin/openssl") : QString();
}

// Makes a self-signed certificate for 127.0.0.1 in `folder` as NAME.pem and
// NAME.key; returns false when openssl fails.
inline bool makeLoopbackCertificate(const ScopedTempDir& folder, const QString& name)
{
    QProcess process;
    process.start(openssl(),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   folder.filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
                   folder.filePath(name + QStringLiteral(".pem"))});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class HttpsTestServer {
public:
    HttpsTestServer()
    {
        if (!makeLoopbackCertificate(m_folder, QStringLiteral("server")))
            return;
        QDir().mkpath(filesFolder());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python3(),
                        {fixture(QStringLiteral("ids/https_test_server.py")), certificatePath(),
                         m_folder.filePath(QStringLiteral("server.key")), filesFolder()});
        if (m_process.waitForReadyRead(30000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~HttpsTestServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    bool isListening() const { return m_port > 0; }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    // Serves `body` at /files/NAME from now on.
    QUrl serve(const QString& name, const QByteArray& body) const
    {
        writeFile(QDir(filesFolder()).filePath(name), body);
        return url(QStringLiteral("/files/") + name);
    }
    QString certificatePath() const { return m_folder.filePath(QStringLiteral("server.pem")); }
    QList<QSslCertificate> certificates() const { return QSslCertificate::fromPath(certificatePath()); }

private:
    QString filesFolder() const { return m_folder.filePath(QStringLiteral("files")); }

    ScopedTempDir m_folder;
    QProcess m_process;
    int m_port = 0;
};

// An https address on which nothing listens: the port of a server just closed.
inline QUrl refusedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("https://127.0.0.1:%1/pci.ids").arg(port));
}

// A whole database of `size` bytes, its first line `firstLine`.
inline QByteArray databaseBody(qsizetype size, const QByteArray& firstLine = "# Version 2026.12.18\n")
{
    return wholeDatabase("8086  Intel Corporation\n\t1e31  7 Series/C210 Series Chipset Family USB xHCI Host "
                         "Controller\n",
                         size, firstLine);
}

} // namespace portsmith::test
