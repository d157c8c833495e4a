#include "ids/NetworkIDsDownloader.h"

#include "model/CollectorError.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace portsmith {

namespace {

bool isHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 megabyte = 1024 * 1024;
    if (bytes >= megabyte && bytes % megabyte == 0)
        return QStringLiteral("%1 MB").arg(bytes / megabyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString durationText(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return QStringLiteral("%1 seconds").arg(limit.count() / 1000);
    return QStringLiteral("%1 ms").arg(limit.count());
}

// Network, proxy and protocol failures; the content and server errors Qt
// reports stand for the HTTP status, which the update judges itself.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code > 0 && code < 200) || (code > 300 && code < 400);
}

// One reply from request to end: collects the body, enforces the limits and
// the https-only redirects, and remembers why it stopped one early.
class Transfer {
public:
    Transfer(QNetworkReply& reply, const QUrl& url, const DownloadLimits& limits)
        : m_reply(reply), m_url(url), m_limits(limits)
    {
    }

    // Runs until the reply has finished, for at most the time limit.
    void run()
    {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [this] {
            stop(QStringLiteral("The download from %1 did not finish within %2; try again later.")
                     .arg(m_url.host(), durationText(m_limits.timeLimit)));
        });
        QObject::connect(&m_reply, &QNetworkReply::redirected, &loop, [this](const QUrl& target) { redirect(target); });
        QObject::connect(&m_reply, &QNetworkReply::metaDataChanged, &loop, [this] { checkAnnouncedSize(); });
        QObject::connect(&m_reply, &QNetworkReply::readyRead, &loop, [this] { collect(); });
        QObject::connect(&m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        deadline.start(m_limits.timeLimit);
        if (!m_reply.isFinished())
            loop.exec();
        collect();
    }

    DownloadedFile result() const
    {
        if (!m_failure.isEmpty())
            throw CollectorError::operationFailed(m_failure);
        // A body cut off by a dropped connection is no download, whatever the status said.
        if (isTransportFailure(m_reply.error()))
            throw PlatformError(m_reply.errorString());
        const QVariant status = m_reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            return DownloadedFile{status.toInt(), m_body};
        if (m_reply.error() != QNetworkReply::NoError)
            throw PlatformError(m_reply.errorString());
        return DownloadedFile{std::nullopt, m_body};
    }

private:
    void stop(const QString& failure)
    {
        if (m_failure.isEmpty())
            m_failure = failure;
        m_reply.abort();
    }

    void redirect(const QUrl& target)
    {
        if (isHttps(target))
            emit m_reply.redirectAllowed();
        else
            stop(QStringLiteral("%1 redirected to %2, which is not an https address; nothing was downloaded.")
                     .arg(m_url.toDisplayString(), target.toDisplayString()));
    }

    void checkAnnouncedSize()
    {
        const QVariant length = m_reply.header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_limits.sizeCap)
            stopAsTooLarge();
    }

    void collect()
    {
        if (!m_failure.isEmpty())
            return;
        m_body += m_reply.readAll();
        if (m_body.size() > m_limits.sizeCap)
            stopAsTooLarge();
    }

    void stopAsTooLarge()
    {
        m_body.clear();
        stop(QStringLiteral("downloaded file is larger than %1").arg(sizeText(m_limits.sizeCap)));
    }

    QNetworkReply& m_reply;
    const QUrl m_url;
    const DownloadLimits m_limits;
    QByteArray m_body;
    QString m_failure;
};

} // namespace

NetworkIDsDownloader::NetworkIDsDownloader(DownloadLimits limits, QList<QSslCertificate> extraAuthorities)
    : m_limits(limits), m_extraAuthorities(std::move(extraAuthorities))
{
}

DownloadedFile NetworkIDsDownloader::get(const QUrl& url) const
{
    if (!isHttps(url))
        throw CollectorError::operationFailed(
            QStringLiteral("%1 is not an https address; only https downloads are made.").arg(url.toDisplayString()));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_extraAuthorities.isEmpty())
        tls.addCaCertificates(m_extraAuthorities);
    request.setSslConfiguration(tls);

    // A manager per download: it belongs to the calling thread, which may be
    // any background task's.
    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    Transfer transfer(*reply, url, m_limits);
    transfer.run();
    return transfer.result();
}

} // namespace portsmith
