#pragma once

#include "ids/IDsDownloader.h"

#include <QList>
#include <QSslCertificate>

#include <chrono>

namespace portsmith {

// Bounds of one download.
struct DownloadLimits {
    std::chrono::milliseconds timeLimit{std::chrono::seconds(60)}; // from the request to the last byte
    qint64 sizeCap = qint64(64) * 1024 * 1024;                     // largest body accepted, in bytes
};

// HTTPS GET through Qt Network: https addresses only, the peer's certificate
// verified against the system's authorities (plus `extraAuthorities`),
// redirects followed only to https addresses, and the limits above.
class NetworkIDsDownloader final : public IDsDownloader {
public:
    explicit NetworkIDsDownloader(DownloadLimits limits = {}, QList<QSslCertificate> extraAuthorities = {});
    DownloadedFile get(const QUrl& url) const override;

private:
    DownloadLimits m_limits;
    QList<QSslCertificate> m_extraAuthorities;
};

} // namespace portsmith
