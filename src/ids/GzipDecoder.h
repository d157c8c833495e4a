#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace portsmith {

// Decodes a gzip-encoded body as it arrives, one member after the other, and
// knows whether the data so far ends where a member ends (its trailer read).
class GzipDecoder {
public:
    enum class Outcome { Decoded, Corrupt, TooLarge };

    GzipDecoder();
    ~GzipDecoder();
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    // Appends what `input` decodes to to `output`, which may not grow past
    // `outputLimit` bytes: a larger result stops with TooLarge.
    Outcome decode(QByteArrayView input, QByteArray& output, qint64 outputLimit);

    // Whether the data decoded so far ends with a whole member.
    bool atMemberEnd() const { return m_atMemberEnd; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_atMemberEnd = false;
};

} // namespace portsmith
