#include "support/PropertyListReader.h"

#include <cstring>
#include <limits>
#include <vector>

namespace portsmith {

namespace {

constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;

[[noreturn]] void fail(const QString& what)
{
    throw PropertyListError(QStringLiteral("binary property list: %1").arg(what));
}

[[noreturn]] void failDamaged()
{
    fail(QStringLiteral("it is truncated or damaged"));
}

// The object table, the offset table and the trailer as the format lays them
// out. Every read is checked against the object area; objects are converted
// with an explicit stack, and each object once (the format shares them).
class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.constData())), m_size(quint64(bytes.size()))
    {
    }

    PropertyValue read()
    {
        readTrailer();
        m_state.assign(size_t(m_objectCount), State::Unread);
        m_cache.resize(size_t(m_objectCount));
        PropertyValue top = convertTree(m_topObject);
        // Dropping the cache leaves the caller the only owner of the tree.
        m_cache = {};
        return top;
    }

private:
    enum class State : quint8 { Unread, Open, Done };

    struct Frame {
        quint64 object = 0;
        bool isDictionary = false;
        quint64 count = 0;
        quint64 refs = 0;  // file offset of the first reference
        quint64 next = 0;
        std::vector<PropertyValue> items;
        std::vector<PropertyDictionaryEntry> entries;
    };

    quint64 readUnsigned(quint64 offset, unsigned width) const
    {
        if (width == 0 || width > 8 || offset > m_objectEnd || width > m_objectEnd - offset)
            failDamaged();
        quint64 value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | m_data[offset + i];
        return value;
    }

    static quint64 bigEndian64(const uchar* bytes)
    {
        quint64 value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }

    void readTrailer()
    {
        if (m_size < quint64(headerSize + trailerSize + 1) || std::memcmp(m_data, "bplist00", 8) != 0)
            fail(QStringLiteral("not a supported binary property list, or truncated"));
        const uchar* trailer = m_data + m_size - trailerSize;
        m_offsetWidth = trailer[6];
        m_refWidth = trailer[7];
        m_objectEnd = m_size - trailerSize;
        m_objectCount = bigEndian64(trailer + 8);
        m_topObject = bigEndian64(trailer + 16);
        m_offsetTable = bigEndian64(trailer + 24);
        if (m_offsetWidth < 1 || m_offsetWidth > 8 || m_refWidth < 1 || m_refWidth > 8 || m_objectCount == 0
            || m_topObject >= m_objectCount || m_offsetTable < quint64(headerSize) || m_offsetTable >= m_objectEnd
            || m_objectCount > (m_objectEnd - m_offsetTable) / m_offsetWidth)
            failDamaged();
    }

    quint64 objectOffset(quint64 object) const
    {
        if (object >= m_objectCount)
            failDamaged();
        const quint64 offset = readUnsigned(m_offsetTable + object * m_offsetWidth, m_offsetWidth);
        if (offset < quint64(headerSize) || offset >= m_offsetTable)
            failDamaged();
        return offset;
    }

    quint64 reference(quint64 offset, quint64 position) const
    {
        return readUnsigned(offset + position * m_refWidth, m_refWidth);
    }

    // The element count after a marker and the offset where the body starts.
    quint64 readCount(quint64 offset, quint8 info, quint64& body) const
    {
        if (info != 0x0F) {
            body = offset + 1;
            return info;
        }
        const quint64 countMarker = readUnsigned(offset + 1, 1);
        if ((countMarker >> 4) != 0x1 || (countMarker & 0x0F) > 3)
            failDamaged();
        const unsigned width = 1u << (countMarker & 0x0F);
        body = offset + 2 + width;
        return readUnsigned(offset + 2, width);
    }

    // Whether `count` units of `unit` bytes fit between `body` and the end of the objects.
    void requireSpan(quint64 body, quint64 count, quint64 unit) const
    {
        if (body > m_objectEnd || count > (m_objectEnd - body) / unit)
            failDamaged();
    }

    PropertyValue readInteger(quint64 offset, quint8 info) const
    {
        if (info > 4)
            failDamaged();
        const unsigned width = 1u << info;
        if (width < 8)
            return PropertyValue::integer(qint64(readUnsigned(offset + 1, width)));
        if (width == 8)
            return PropertyValue::integer(qint64(readUnsigned(offset + 1, 8)));
        // 128-bit: usable only when it fits a signed 64-bit integer.
        const quint64 high = readUnsigned(offset + 1, 8);
        const quint64 low = readUnsigned(offset + 9, 8);
        const bool fitsPositive = high == 0 && low <= quint64(std::numeric_limits<qint64>::max());
        const bool fitsNegative = high == ~quint64(0) && low > quint64(std::numeric_limits<qint64>::max());
        if (fitsPositive || fitsNegative)
            return PropertyValue::integer(qint64(low));
        return PropertyValue();
    }

    PropertyValue readScalar(quint64 offset, quint8 type, quint8 info) const
    {
        quint64 body = 0;
        switch (type) {
        case 0x0:
            if (info == 0x08 || info == 0x09)
                return PropertyValue::integer(info == 0x09 ? 1 : 0);
            if (info == 0x00 || info == 0x0F)
                return PropertyValue();
            failDamaged();
        case 0x1:
            return readInteger(offset, info);
        case 0x2:
        case 0x3:
            if (info > 3)
                failDamaged();
            requireSpan(offset + 1, 1, 1u << info);
            return PropertyValue();
        case 0x4: {
            const quint64 count = readCount(offset, info, body);
            requireSpan(body, count, 1);
            return PropertyValue::bytes(QByteArray(reinterpret_cast<const char*>(m_data + body), qsizetype(count)));
        }
        case 0x5: {
            const quint64 count = readCount(offset, info, body);
            requireSpan(body, count, 1);
            return PropertyValue::text(QString::fromLatin1(reinterpret_cast<const char*>(m_data + body), qsizetype(count)));
        }
        case 0x6: {
            const quint64 count = readCount(offset, info, body);
            requireSpan(body, count, 2);
            QString text(qsizetype(count), Qt::Uninitialized);
            QChar* out = text.data();
            for (quint64 i = 0; i < count; ++i)
                out[i] = QChar(char16_t((m_data[body + 2 * i] << 8) | m_data[body + 2 * i + 1]));
            return PropertyValue::text(text);
        }
        case 0x7: {
            const quint64 count = readCount(offset, info, body);
            requireSpan(body, count, 1);
            return PropertyValue::text(QString::fromUtf8(reinterpret_cast<const char*>(m_data + body), qsizetype(count)));
        }
        case 0x8:
            requireSpan(offset + 1, quint64(info) + 1, 1);
            return PropertyValue();
        case 0xB:
        case 0xC: {
            const quint64 count = readCount(offset, info, body);
            requireSpan(body, count, m_refWidth);
            return PropertyValue();
        }
        default:
            failDamaged();
        }
    }

    // A converted scalar, or a new frame for a container.
    bool startObject(quint64 object, PropertyValue& value, std::vector<Frame>& stack)
    {
        if (m_state[object] == State::Done) {
            value = m_cache[object];
            return true;
        }
        if (m_state[object] == State::Open)
            fail(QStringLiteral("a container contains itself"));
        const quint64 offset = objectOffset(object);
        const quint8 marker = quint8(readUnsigned(offset, 1));
        const quint8 type = marker >> 4;
        const quint8 info = marker & 0x0F;
        if (type != 0xA && type != 0xD) {
            value = readScalar(offset, type, info);
            m_cache[object] = value;
            m_state[object] = State::Done;
            return true;
        }
        if (int(stack.size()) >= maximumPropertyListDepth)
            fail(QStringLiteral("containers nested more than %1 levels deep").arg(maximumPropertyListDepth));
        Frame frame;
        frame.object = object;
        frame.isDictionary = type == 0xD;
        frame.count = readCount(offset, info, frame.refs);
        requireSpan(frame.refs, frame.count, frame.isDictionary ? 2 * m_refWidth : m_refWidth);
        if (frame.isDictionary)
            frame.entries.reserve(size_t(frame.count));
        else
            frame.items.reserve(size_t(frame.count));
        m_state[object] = State::Open;
        stack.push_back(std::move(frame));
        return false;
    }

    QString dictionaryKey(const Frame& frame)
    {
        const quint64 keyObject = reference(frame.refs, frame.next);
        if (keyObject >= m_objectCount)
            failDamaged();
        std::vector<Frame> none;
        PropertyValue key;
        const quint64 offset = objectOffset(keyObject);
        const quint8 type = quint8(readUnsigned(offset, 1)) >> 4;
        if (type != 0x5 && type != 0x6 && type != 0x7)
            fail(QStringLiteral("a dictionary key that is not text"));
        startObject(keyObject, key, none);
        return *key.asText();
    }

    PropertyValue convertTree(quint64 top)
    {
        std::vector<Frame> stack;
        PropertyValue value;
        if (startObject(top, value, stack))
            return value;
        for (;;) {
            Frame& frame = stack.back();
            if (frame.next == frame.count) {
                PropertyValue done = frame.isDictionary
                    ? PropertyValue::dictionary(PropertyDictionary(std::move(frame.entries)))
                    : PropertyValue::array(PropertyArray(std::move(frame.items)));
                m_cache[frame.object] = done;
                m_state[frame.object] = State::Done;
                stack.pop_back();
                if (stack.empty())
                    return done;
                deliver(stack.back(), std::move(done));
                continue;
            }
            const quint64 position = frame.isDictionary ? frame.count + frame.next : frame.next;
            const quint64 child = reference(frame.refs, position);
            if (child >= m_objectCount)
                failDamaged();
            if (frame.isDictionary)
                frame.entries.push_back({dictionaryKey(frame), PropertyValue()});
            PropertyValue childValue;
            if (startObject(child, childValue, stack))
                deliver(stack.back(), std::move(childValue));
        }
    }

    // Fills the slot the frame opened for its next child.
    static void deliver(Frame& frame, PropertyValue&& value)
    {
        if (frame.isDictionary)
            frame.entries.back().value = std::move(value);
        else
            frame.items.push_back(std::move(value));
        ++frame.next;
    }

    const uchar* m_data;
    quint64 m_size;
    quint64 m_objectEnd = 0;
    unsigned m_offsetWidth = 0;
    unsigned m_refWidth = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_offsetTable = 0;
    std::vector<State> m_state;
    std::vector<PropertyValue> m_cache;
};

} // namespace

PropertyValue readBinaryPropertyList(const QByteArray& bytes)
{
    return BinaryReader(bytes).read();
}

} // namespace portsmith
