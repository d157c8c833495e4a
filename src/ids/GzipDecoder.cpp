#include "ids/GzipDecoder.h"

#include <zlib.h>

namespace portsmith {

namespace {

// zlib's window bits plus 16: a gzip header and trailer around the data.
constexpr int gzipWindowBits = 15 + 16;
constexpr qsizetype outputStep = 64 * 1024;

} // namespace

struct GzipDecoder::Stream {
    z_stream z{};
    bool ready = false;

    Stream() { ready = inflateInit2(&z, gzipWindowBits) == Z_OK; }
    ~Stream()
    {
        if (ready)
            inflateEnd(&z);
    }
};

GzipDecoder::GzipDecoder() : m_stream(std::make_unique<Stream>()) { }

GzipDecoder::~GzipDecoder() = default;

GzipDecoder::Outcome GzipDecoder::decode(QByteArrayView input, QByteArray& output, qint64 outputLimit)
{
    if (!m_stream->ready)
        return Outcome::Corrupt;
    z_stream& z = m_stream->z;
    // zlib does not write through next_in; its interface is older than const.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = uInt(input.size());
    // Until all input is taken and zlib has no output left over.
    do {
        if (m_atMemberEnd && z.avail_in > 0) {
            // Another member follows the one that ended.
            inflateReset(&z);
            m_atMemberEnd = false;
        }
        const qsizetype before = output.size();
        output.resize(before + outputStep);
        z.next_out = reinterpret_cast<Bytef*>(output.data() + before);
        z.avail_out = uInt(outputStep);
        const int result = inflate(&z, Z_NO_FLUSH);
        output.resize(before + (outputStep - qsizetype(z.avail_out)));
        if (result == Z_STREAM_END)
            m_atMemberEnd = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            return Outcome::Corrupt;
        if (output.size() > outputLimit)
            return Outcome::TooLarge;
    } while (z.avail_in > 0 || z.avail_out == 0);
    return Outcome::Decoded;
}

} // namespace portsmith
