/*
 * Vets the bytes of a binary property list and reports the first problem found as text, without
 * building any values. The check has two stages that must keep their order: the trailer is read
 * and bounded first, and the walk from the top object then relies on those bounds for its table
 * lookups and allocations. In the walk, an object's extent is measured before its content is read.
 * A problem at any depth is thrown as a Fault, which the entry function turns into the returned
 * message.
 */
#include "BinaryPlistCheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace portsmith::plutil {

namespace {

constexpr std::string_view magic = "bplist00";
constexpr std::size_t trailerSize = 32;
// The reader copies a shared object at every use; beyond this many values
// the copies would not fit in memory.
constexpr std::uint64_t expandedValueLimit = 4'000'000;

struct Fault {
    std::string message;
};

[[noreturn]] void fail(std::string message)
{
    throw Fault{std::move(message)};
}

std::string objectName(std::uint64_t index)
{
    return "object " + std::to_string(index);
}

// Refusing other widths also keeps the later divisions by a width away from zero and each read
// within 64 bits.
bool isValidWidth(unsigned width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// Sticks at the maximum instead of wrapping: sizes can double at each level, and a wrapped, small
// sum would slip under the limit in walkValueTree.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Holds only a view, so the bytes must outlive it. The trailer fields stay zero until readTrailer
// fills them, and the other checks depend on them.
class Checker {
public:
    Checker(std::string_view bytes, int maxDepth) : m_bytes(bytes), m_maxDepth(maxDepth) {}

    void run()
    {
        readTrailer();
        walkValueTree();
    }

private:
    // One object on the path from the top to the current one. Its height and expanded values grow
    // as children finish and are final once next reaches the end of children.
    struct Frame {
        std::uint64_t index;
        std::vector<std::uint64_t> children;
        std::size_t next = 0;
        std::uint32_t height = 0;   // of the tallest child done so far
        std::uint64_t expanded = 0; // values below, shared ones counted each time
    };

    enum class State : std::uint8_t { Unseen, Open, Done };

    // Does no bounds check: the caller must have shown that the bytes exist. The bytes 01 02 give
    // 1 * 256 + 2 = 258.
    std::uint64_t readBigEndian(std::uint64_t at, unsigned width) const
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(m_bytes[at + i]);
        return value;
    }

    void readTrailer()
    {
        // At least 8 + 1 + 32 = 41 bytes, so the trailer cannot overlap the magic and the
        // subtraction below cannot wrap.
        if (m_bytes.size() < magic.size() + 1 + trailerSize)
            fail("too short for a binary property list");
        if (m_bytes.substr(0, magic.size()) != magic)
            fail("unsupported binary property list version");
        const std::uint64_t trailer = m_bytes.size() - trailerSize;
        m_offsetWidth = static_cast<unsigned char>(m_bytes[trailer + 6]);
        m_refWidth = static_cast<unsigned char>(m_bytes[trailer + 7]);
        m_objectCount = readBigEndian(trailer + 8, 8);
        m_topObject = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        if (!isValidWidth(m_offsetWidth) || !isValidWidth(m_refWidth))
            fail("malformed trailer: offset size " + std::to_string(m_offsetWidth) + ", reference size "
                 + std::to_string(m_refWidth));
        if (m_objectCount == 0)
            fail("the list holds no objects");
        if (m_topObject >= m_objectCount)
            fail("the top object " + std::to_string(m_topObject) + " does not exist");
        if (m_tableOffset <= magic.size() || m_tableOffset > trailer)
            fail("the offset table lies outside the file");
        // Dividing avoids the overflow a huge count would cause in a product. With 100 bytes and
        // 2-byte offsets, 50 objects pass and 51 fail. This also ties the vectors in walkValueTree
        // to the size of the file.
        if (m_objectCount > (trailer - m_tableOffset) / m_offsetWidth)
            fail("the offset table runs into the trailer");
    }

    // The index must be below m_objectCount. The result then points at a readable marker byte
    // between the magic and the table.
    std::uint64_t objectOffset(std::uint64_t index) const
    {
        const std::uint64_t offset = readBigEndian(m_tableOffset + index * m_offsetWidth, m_offsetWidth);
        if (offset < magic.size() || offset >= m_tableOffset)
            fail(objectName(index) + " lies outside the object area");
        return offset;
    }

    // Fails unless `length` bytes from `at` stay in the object area.
    void requireBytes(std::uint64_t index, std::uint64_t at, std::uint64_t length) const
    {
        // The position is compared first because the subtraction would wrap if it were larger; at
        // + length is not formed, as it could overflow.
        if (at > m_tableOffset || length > m_tableOffset - at)
            fail(objectName(index) + " runs past the end of the object area");
    }

    // The element count in the low nibble, or in the integer that follows.
    std::uint64_t readCount(std::uint64_t index, unsigned nibble, std::uint64_t& at) const
    {
        // A nibble of 0xF means an integer object with the count follows. In 0x5F 0x10 0x14 the
        // marker 0x10 gives width 1, the count is 20, and at moves on by 2 to the text.
        if (nibble != 0xF)
            return nibble;
        requireBytes(index, at, 1);
        const unsigned marker = static_cast<unsigned char>(m_bytes[at]);
        if ((marker >> 4) != 0x1 || (marker & 0xF) > 3)
            fail(objectName(index) + " has a malformed length");
        const unsigned width = 1u << (marker & 0xF);
        requireBytes(index, at + 1, width);
        const std::uint64_t count = readBigEndian(at + 1, width);
        at += 1 + width;
        return count;
    }

    // Fails unless `count` items of `width` bytes from `at` stay in the object area.
    void requireItems(std::uint64_t index, std::uint64_t at, std::uint64_t count, std::uint64_t width) const
    {
        // Division avoids overflow in count * width, and min turns a position past the table into
        // zero space left. With 10 bytes left and width 4, two items fit and three fail.
        if (count > (m_tableOffset - std::min(at, m_tableOffset)) / width)
            fail(objectName(index) + " runs past the end of the object area");
    }

    // The caller must have passed requireItems for this count: that makes the reads valid and
    // keeps reserve within what the file can back.
    std::vector<std::uint64_t> readReferences(std::uint64_t index, std::uint64_t at, std::uint64_t count) const
    {
        std::vector<std::uint64_t> references;
        references.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t target = readBigEndian(at + i * m_refWidth, m_refWidth);
            if (target >= m_objectCount)
                fail(objectName(index) + " refers to object " + std::to_string(target) + ", which does not exist");
            references.push_back(target);
        }
        return references;
    }

    void checkAsciiString(std::uint64_t index, std::uint64_t at, std::uint64_t count) const
    {
        for (std::uint64_t i = 0; i < count; ++i) {
            const unsigned char c = static_cast<unsigned char>(m_bytes[at + i]);
            if (c == 0 || c >= 0x80)
                fail(objectName(index) + ": an ASCII string holds byte " + std::to_string(c));
        }
    }

    // The count is in 16-bit units, not characters. D83D DE00 passes as a pair, while DE00 alone
    // fails.
    void checkUtf16String(std::uint64_t index, std::uint64_t at, std::uint64_t count) const
    {
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t unit = readBigEndian(at + 2 * i, 2);
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            const bool lowFollows = i + 1 < count && readBigEndian(at + 2 * (i + 1), 2) >= 0xDC00
                && readBigEndian(at + 2 * (i + 1), 2) <= 0xDFFF;
            if (unit == 0 || low || (high && !lowFollows))
                fail(objectName(index) + ": a UTF-16 string holds a NUL or an unpaired surrogate");
            // Steps over the low half just checked; visited by itself it would be taken for an
            // unpaired one.
            if (high)
                ++i;
        }
    }

    // Looks only at the marker; the key's text is checked when the walk reaches it as a child.
    bool isStringObject(std::uint64_t index) const
    {
        const unsigned type = static_cast<unsigned char>(m_bytes[objectOffset(index)]) >> 4;
        return type == 0x5 || type == 0x6;
    }

    // Checks one object and returns the objects it refers to.
    std::vector<std::uint64_t> inspect(std::uint64_t index) const
    {
        const std::uint64_t offset = objectOffset(index);
        const unsigned marker = static_cast<unsigned char>(m_bytes[offset]);
        const unsigned type = marker >> 4;
        const unsigned nibble = marker & 0xF;
        std::uint64_t at = offset + 1;
        // The marker 0x23 is type 2 with nibble 3, which asks for 1 << 3 = 8 bytes. A case that
        // breaks instead of returning ends at the failure below the switch.
        switch (type) {
        case 0x0:
            if (nibble != 0x8 && nibble != 0x9)
                break;
            return {};
        case 0x1:
            if (nibble > 4)
                break;
            requireBytes(index, at, 1u << nibble);
            return {};
        case 0x2:
            if (nibble != 2 && nibble != 3)
                break;
            requireBytes(index, at, 1u << nibble);
            return {};
        case 0x3:
            if (nibble != 3)
                break;
            requireBytes(index, at, 8);
            return {};
        case 0x4: {
            const std::uint64_t count = readCount(index, nibble, at);
            requireBytes(index, at, count);
            return {};
        }
        case 0x5: {
            const std::uint64_t count = readCount(index, nibble, at);
            requireBytes(index, at, count);
            checkAsciiString(index, at, count);
            return {};
        }
        case 0x6: {
            const std::uint64_t count = readCount(index, nibble, at);
            requireItems(index, at, count, 2);
            checkUtf16String(index, at, count);
            return {};
        }
        // The nibble is one less than the length, so 0x80 is followed by one byte and 0x8F by
        // sixteen.
        case 0x8:
            requireBytes(index, at, nibble + 1);
            return {};
        case 0xA: {
            const std::uint64_t count = readCount(index, nibble, at);
            requireItems(index, at, count, m_refWidth);
            return readReferences(index, at, count);
        }
        case 0xD: {
            const std::uint64_t count = readCount(index, nibble, at);
            // Each pair takes two references. Once this passes, 2 * count below cannot overflow.
            requireItems(index, at, count, 2ull * m_refWidth);
            std::vector<std::uint64_t> references = readReferences(index, at, 2 * count);
            // The keys come first and the values after them, so only the first count references
            // are tested. Both go back as children and count towards depth and size.
            for (std::uint64_t i = 0; i < count; ++i) {
                if (!isStringObject(references[i]))
                    fail(objectName(index) + ": a dictionary key is not a string");
            }
            return references;
        }
        default:
            break;
        }
        fail(objectName(index) + " has an unsupported type (marker " + std::to_string(marker) + ")");
    }

    // Depth-first from the top object with an explicit stack: an object met
    // again while still open is a cycle; a finished one adds its height and size.
    void walkValueTree()
    {
        std::vector<State> state(m_objectCount, State::Unseen);
        std::vector<std::uint32_t> height(m_objectCount, 0);
        std::vector<std::uint64_t> expanded(m_objectCount, 0);
        std::vector<Frame> stack;
        const auto open = [&](std::uint64_t index) {
            state[index] = State::Open;
            // Growing the stack can move its frames, so a Frame reference taken earlier must not
            // be used after this call.
            stack.push_back(Frame{index, inspect(index)});
        };
        open(m_topObject);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.children.size()) {
                const std::uint64_t child = frame.children[frame.next++];
                if (state[child] == State::Open)
                    fail(objectName(child) + " contains itself");
                if (state[child] == State::Done) {
                    // A finished child is not walked again, but it may now sit deeper than before.
                    // With two objects open, a child of height 2 reaches level 4, which fails
                    // under a limit of 3.
                    if (stack.size() + height[child] > static_cast<std::size_t>(m_maxDepth))
                        fail(tooDeep());
                    frame.height = std::max(frame.height, height[child]);
                    frame.expanded = saturatingAdd(frame.expanded, expanded[child]);
                    continue;
                }
                if (stack.size() >= static_cast<std::size_t>(m_maxDepth))
                    fail(tooDeep());
                open(child);
                continue;
            }
            // Copied because pop_back destroys the frame. A leaf ends with height 1 and size 1; an
            // array naming one string twice ends with height 2 and size 3.
            const std::uint64_t index = frame.index;
            state[index] = State::Done;
            height[index] = frame.height + 1;
            expanded[index] = saturatingAdd(frame.expanded, 1);
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().height = std::max(stack.back().height, height[index]);
                stack.back().expanded = saturatingAdd(stack.back().expanded, expanded[index]);
            }
        }
        // Without sharing, the size cannot exceed m_objectCount, so the second bound lets large
        // plain lists through. Sharing grows fast: 21 nested arrays, each naming the next level
        // twice down to one leaf, make 2^22 - 1 = 4,194,303 values and exceed the fixed limit.
        if (expanded[m_topObject] > std::max(expandedValueLimit, 2 * m_objectCount))
            fail("shared objects expand to more than " + std::to_string(std::max(expandedValueLimit, 2 * m_objectCount))
                 + " values");
    }

    std::string tooDeep() const
    {
        return "values nested deeper than " + std::to_string(m_maxDepth) + " levels";
    }

    std::string_view m_bytes;
    int m_maxDepth;
    unsigned m_offsetWidth = 0;
    unsigned m_refWidth = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
};

} // namespace

// Only a Fault becomes a result; other exceptions, such as a failed allocation, pass on to the
// caller.
std::optional<std::string> binaryPlistFault(std::string_view bytes, int maxDepth)
{
    try {
        Checker(bytes, maxDepth).run();
    } catch (const Fault& fault) {
        return fault.message;
    }
    return std::nullopt;
}

} // namespace portsmith::plutil
