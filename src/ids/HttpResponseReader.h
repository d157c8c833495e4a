#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

namespace portsmith {

class GzipDecoder;

// Bounds on what one response may bring.
struct HttpReadLimits {
    qint64 headerLimit = 0; // status lines and header lines, interim answers included
    qint64 bodyLimit = 0;   // what follows the headers as it arrives, and the decoded body
};

// Reads one HTTP/1.x response as its bytes arrive: the status and headers
// (interim 1xx answers passed over), then the body as its framing says, by
// its Content-Length, in chunks, or up to the end of the connection, decoded
// when it is gzip-encoded. Whatever breaks a limit, cannot be read or ends
// early throws CollectorError::operationFailed with a message naming `host`.
class HttpResponseReader {
public:
    HttpResponseReader(QString host, HttpReadLimits limits);
    ~HttpResponseReader();
    HttpResponseReader(const HttpResponseReader&) = delete;
    HttpResponseReader& operator=(const HttpResponseReader&) = delete;

    void feed(QByteArrayView bytes);
    // The connection has ended; `closedByServer` when the server closed it
    // properly (the TLS close), not when it dropped or was reset.
    void finish(bool closedByServer);

    bool hasHeaders() const { return m_state > State::Headers; }
    int status() const { return m_status; }
    // The value of the last header of that name (any case), trimmed; empty when absent.
    QByteArray header(QByteArrayView name) const;
    // The body has arrived whole; `body()` holds it, decoded.
    bool isComplete() const { return m_state == State::Done; }
    const QByteArray& body() const { return m_body; }

private:
    enum class State { StatusLine, Headers, LengthBody, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose, Done };
    struct Header {
        QByteArray name;
        QByteArray value;
    };

    bool takeLine(QByteArray& line);
    void readStatusLine(const QByteArray& line);
    void readHeaderLine(const QByteArray& line);
    void startBody();
    void readChunkSize(const QByteArray& line);
    void takeBodyBytes(qsizetype count);
    void appendBody(QByteArrayView bytes);
    void complete();
    [[noreturn]] void fail(const QString& message) const;
    [[noreturn]] void failCutShort(const QString& why) const;
    [[noreturn]] void failTooLarge() const;

    const QString m_host;
    const HttpReadLimits m_limits;
    State m_state = State::StatusLine;
    QByteArray m_pending; // received, not yet taken
    qint64 m_headerBytes = 0;
    qint64 m_bodyBytes = 0; // after the headers, as received
    int m_status = 0;
    QList<Header> m_headers;
    qint64 m_expected = -1; // Content-Length, when given
    qint64 m_chunkLeft = 0;
    std::unique_ptr<GzipDecoder> m_gzip;
    QByteArray m_body;
};

// "65536 bytes", "64 MB": a byte count as the messages give it.
QString byteCountText(qint64 bytes);

} // namespace portsmith
