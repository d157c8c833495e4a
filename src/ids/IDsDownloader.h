#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace portsmith {

// What a download brought back: the body, and the status code when the
// answer was an HTTP response.
struct DownloadedFile {
    std::optional<int> httpStatus;
    QByteArray body;
};

// Fetches one file with a plain GET. Called from background tasks, one call
// at a time per task. A transport failure (no network, DNS, TLS, time limit,
// size cap) throws an error whose description says what went wrong.
class IDsDownloader {
public:
    virtual ~IDsDownloader() = default;
    virtual DownloadedFile get(const QUrl& url) const = 0;
};

} // namespace portsmith
