#include "ids/HttpResponseReader.h"

#include "ids/GzipDecoder.h"
#include "model/CollectorError.h"

namespace portsmith {

namespace {

// Longer chunk-size lines carry nothing a download needs.
constexpr qsizetype chunkLineLimit = 4096;

bool isInterim(int status)
{
    return status >= 100 && status < 200 && status != 101;
}

bool hasNoBody(int status)
{
    return status == 204 || status == 304 || (status >= 100 && status < 200);
}

QList<QByteArray> listItems(const QByteArray& value)
{
    QList<QByteArray> items;
    for (const QByteArray& item : value.split(','))
        items.append(item.trimmed().toLower());
    return items;
}

bool isDecimal(const QByteArray& text)
{
    // 18 digits stay within qint64.
    return !text.isEmpty() && text.size() <= 18
        && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

QString byteCountText(qint64 bytes)
{
    constexpr qint64 megabyte = 1024 * 1024;
    if (bytes >= megabyte && bytes % megabyte == 0)
        return QStringLiteral("%1 MB").arg(bytes / megabyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

HttpResponseReader::HttpResponseReader(QString host, HttpReadLimits limits) : m_host(std::move(host)), m_limits(limits)
{
}

HttpResponseReader::~HttpResponseReader() = default;

QByteArray HttpResponseReader::header(QByteArrayView name) const
{
    for (auto it = m_headers.crbegin(); it != m_headers.crend(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0)
            return it->value;
    }
    return {};
}

void HttpResponseReader::feed(QByteArrayView bytes)
{
    m_pending.append(bytes);
    QByteArray line;
    for (;;) {
        switch (m_state) {
        case State::StatusLine:
            if (!takeLine(line))
                return;
            readStatusLine(line);
            break;
        case State::Headers:
            if (!takeLine(line))
                return;
            readHeaderLine(line);
            break;
        case State::LengthBody:
            if (m_pending.isEmpty())
                return;
            takeBodyBytes(std::min<qint64>(m_pending.size(), m_expected - m_bodyBytes));
            if (m_bodyBytes == m_expected)
                complete();
            break;
        case State::ChunkSize:
            if (!takeLine(line))
                return;
            readChunkSize(line);
            break;
        case State::ChunkData:
            if (m_pending.isEmpty())
                return;
            {
                const qsizetype count = std::min<qint64>(m_pending.size(), m_chunkLeft);
                takeBodyBytes(count);
                m_chunkLeft -= count;
            }
            if (m_chunkLeft == 0)
                m_state = State::ChunkEnd;
            break;
        case State::ChunkEnd:
            if (!takeLine(line))
                return;
            if (!line.isEmpty())
                fail(QStringLiteral("The server at %1 sent chunks that are not HTTP.").arg(m_host));
            m_state = State::ChunkSize;
            break;
        case State::Trailers:
            if (!takeLine(line))
                return;
            if (line.isEmpty())
                complete();
            break;
        case State::UntilClose:
            if (m_pending.isEmpty())
                return;
            takeBodyBytes(m_pending.size());
            break;
        case State::Done:
            m_pending.clear();
            return;
        }
    }
}

void HttpResponseReader::finish(bool closedByServer)
{
    switch (m_state) {
    case State::Done:
        return;
    case State::StatusLine:
    case State::Headers:
        fail(QStringLiteral("The server at %1 closed the connection before it had answered.").arg(m_host));
    case State::LengthBody:
        failCutShort(QStringLiteral("%1 of %2 bytes arrived").arg(m_bodyBytes).arg(m_expected));
    case State::ChunkSize:
    case State::ChunkData:
    case State::ChunkEnd:
    case State::Trailers:
        failCutShort(QStringLiteral("the connection ended before the last chunk"));
    case State::UntilClose:
        if (!closedByServer)
            failCutShort(QStringLiteral("the connection broke off before the server ended it"));
        complete();
        return;
    }
}

// One line without its CR LF (or bare LF), counted against the headers' or
// the body's bound; false until the line has arrived whole.
bool HttpResponseReader::takeLine(QByteArray& line)
{
    const bool inHeaders = m_state == State::StatusLine || m_state == State::Headers;
    const qsizetype end = m_pending.indexOf('\n');
    const qsizetype length = end < 0 ? m_pending.size() : end + 1;
    if (inHeaders && m_headerBytes + length > m_limits.headerLimit)
        fail(QStringLiteral("The server at %1 sent more than %2 of headers; nothing was downloaded.")
                 .arg(m_host, byteCountText(m_limits.headerLimit)));
    if (!inHeaders && length > chunkLineLimit)
        fail(QStringLiteral("The server at %1 sent chunks that are not HTTP.").arg(m_host));
    if (end < 0)
        return false;
    line = m_pending.first(end);
    if (line.endsWith('\r'))
        line.chop(1);
    m_pending.remove(0, length);
    if (inHeaders) {
        m_headerBytes += length;
    } else {
        m_bodyBytes += length;
        if (m_bodyBytes > m_limits.bodyLimit)
            failTooLarge();
    }
    return true;
}

void HttpResponseReader::readStatusLine(const QByteArray& line)
{
    // HTTP/1.1 200 OK
    const bool wellFormed = line.size() >= 12 && line.startsWith("HTTP/1.") && line[8] == ' '
        && isDecimal(line.mid(9, 3)) && (line.size() == 12 || line[12] == ' ');
    if (!wellFormed)
        fail(QStringLiteral("The server at %1 did not answer in HTTP.").arg(m_host));
    m_status = line.mid(9, 3).toInt();
    m_headers.clear();
    m_state = State::Headers;
}

void HttpResponseReader::readHeaderLine(const QByteArray& line)
{
    if (line.isEmpty()) {
        if (isInterim(m_status))
            m_state = State::StatusLine;
        else
            startBody();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.first(colon) : QByteArray();
    const bool isToken = !name.isEmpty() && !name.contains(' ') && !name.contains('\t');
    if (!isToken)
        fail(QStringLiteral("The server at %1 sent a header line that is not HTTP.").arg(m_host));
    m_headers.append({name, line.mid(colon + 1).trimmed()});
}

void HttpResponseReader::startBody()
{
    if (hasNoBody(m_status)) {
        m_state = State::Done;
        return;
    }
    if (m_status >= 200 && m_status <= 299) {
        const QList<QByteArray> encodings = listItems(header("Content-Encoding"));
        if (encodings == QList<QByteArray>{"gzip"} || encodings == QList<QByteArray>{"x-gzip"})
            m_gzip = std::make_unique<GzipDecoder>();
        else if (encodings != QList<QByteArray>{""} && encodings != QList<QByteArray>{"identity"})
            fail(QStringLiteral("The download from %1 came in an encoding that cannot be read.").arg(m_host));
    }
    const QByteArray transfer = header("Transfer-Encoding");
    if (!transfer.isEmpty()) {
        if (listItems(transfer) != QList<QByteArray>{"chunked"})
            fail(QStringLiteral("The download from %1 came in a transfer coding that cannot be read.").arg(m_host));
        m_state = State::ChunkSize;
        return;
    }
    // Several Content-Length values must agree.
    QByteArray length;
    for (const Header& item : std::as_const(m_headers)) {
        if (item.name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& value : listItems(item.value)) {
            if (!isDecimal(value) || (!length.isEmpty() && value != length))
                fail(QStringLiteral("The server at %1 sent a length that is not one number.").arg(m_host));
            length = value;
        }
    }
    if (length.isEmpty()) {
        m_state = State::UntilClose;
        return;
    }
    m_expected = length.toLongLong();
    if (m_expected > m_limits.bodyLimit)
        failTooLarge();
    m_state = State::LengthBody;
    if (m_expected == 0)
        complete();
}

void HttpResponseReader::readChunkSize(const QByteArray& line)
{
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.first(extension)).trimmed();
    bool isHex = digits.size() <= 15;
    const qint64 size = isHex ? digits.toLongLong(&isHex, 16) : 0;
    if (!isHex || digits.startsWith('+') || digits.startsWith('-'))
        fail(QStringLiteral("The server at %1 sent chunks that are not HTTP.").arg(m_host));
    if (m_bodyBytes + size > m_limits.bodyLimit)
        failTooLarge();
    m_chunkLeft = size;
    m_state = size == 0 ? State::Trailers : State::ChunkData;
}

void HttpResponseReader::takeBodyBytes(qsizetype count)
{
    m_bodyBytes += count;
    if (m_bodyBytes > m_limits.bodyLimit)
        failTooLarge();
    appendBody(QByteArrayView(m_pending).first(count));
    m_pending.remove(0, count);
}

// Plain bytes are already within the bound: takeBodyBytes() counted them.
// Only what gzip decodes them to can still grow past it.
void HttpResponseReader::appendBody(QByteArrayView bytes)
{
    if (!m_gzip) {
        m_body.append(bytes);
        return;
    }
    switch (m_gzip->decode(bytes, m_body, m_limits.bodyLimit)) {
    case GzipDecoder::Outcome::Decoded:
        return;
    case GzipDecoder::Outcome::TooLarge:
        failTooLarge();
    case GzipDecoder::Outcome::Corrupt:
        fail(QStringLiteral("The download from %1 sent compressed data that cannot be decoded.").arg(m_host));
    }
}

void HttpResponseReader::complete()
{
    if (m_gzip && !m_gzip->atMemberEnd())
        failCutShort(QStringLiteral("its compressed data stops before the end"));
    m_state = State::Done;
    m_pending.clear();
}

void HttpResponseReader::fail(const QString& message) const
{
    throw CollectorError::operationFailed(message);
}

void HttpResponseReader::failCutShort(const QString& why) const
{
    fail(QStringLiteral("The download from %1 was cut short: %2.").arg(m_host, why));
}

void HttpResponseReader::failTooLarge() const
{
    fail(QStringLiteral("downloaded file is larger than %1").arg(byteCountText(m_limits.bodyLimit)));
}

} // namespace portsmith
