#pragma once

// Property lists for the tests of the reader and of the property-list tool:
// libplist's own output for the shapes a writer makes, and lists put
// together by hand for the shapes none makes.

#include "plist/PlistHandle.h"

#include <QByteArray>
#include <QList>

#include <plist/plist.h>

namespace portsmith::test {

using Plist = PlistHandle;

inline QByteArray toBinary(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    const QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return result;
}

inline QByteArray toXml(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &bytes, &length);
    const QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_xml_free(bytes);
    return result;
}

inline Plist fromXml(const QByteArray& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    return Plist(root);
}

// One of each kind of value, nested.
inline Plist sampleTree()
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "string", plist_new_string("Grüße <&> \"q\" 😀"));
    plist_dict_set_item(root, "int", plist_new_uint(42));
    plist_dict_set_item(root, "negative", plist_new_uint(static_cast<uint64_t>(-7)));
    plist_dict_set_item(root, "real", plist_new_real(1.5));
    plist_dict_set_item(root, "bool", plist_new_bool(1));
    plist_dict_set_item(root, "data", plist_new_data("\x00\x01\xff", 3));
    plist_dict_set_item(root, "date", plist_new_date(1000, 0));
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_uint(1));
    plist_array_append_item(array, plist_new_string("two"));
    plist_array_append_item(array, plist_new_dict());
    plist_dict_set_item(root, "array", array);
    return Plist(root);
}

inline QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}

// A binary list put together object by object (object `top` on top), for
// shapes no writer makes: references of `refSize` bytes, offsets of `offsetSize`.
inline QByteArray binaryList(const QList<QByteArray>& objects, int refSize = 1, quint64 top = 0, int offsetSize = 4)
{
    QByteArray bytes = "bplist00";
    QList<qsizetype> offsets;
    for (const QByteArray& object : objects) {
        offsets << bytes.size();
        bytes += object;
    }
    const qsizetype tableOffset = bytes.size();
    for (qsizetype offset : offsets)
        bytes += bigEndian(static_cast<quint64>(offset), offsetSize);
    bytes += QByteArray(6, '\0') + char(offsetSize) + char(refSize);
    return bytes + bigEndian(static_cast<quint64>(objects.size()), 8) + bigEndian(top, 8)
        + bigEndian(static_cast<quint64>(tableOffset), 8);
}

inline QByteArray arrayObject(const QList<quint64>& references, int refSize = 1)
{
    QByteArray object(1, static_cast<char>(0xA0 | references.size()));
    for (quint64 reference : references)
        object += bigEndian(reference, refSize);
    return object;
}

// Objects 0..length-1, each an array holding the next; the last holds `end`.
inline QList<QByteArray> arrayChain(quint64 first, int length, quint64 end, int refSize)
{
    QList<QByteArray> objects;
    for (int i = 0; i < length; ++i)
        objects << arrayObject({i + 1 < length ? first + i + 1 : end}, refSize);
    return objects;
}

inline QByteArray withTrailerField(QByteArray list, int at, int width, quint64 value)
{
    list.replace(list.size() - 32 + at, width, bigEndian(value, width));
    return list;
}

inline const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                  "<plist version=\"1.0\">\n";

inline QByteArray xmlList(const QByteArray& value)
{
    return xmlHead + value + "\n</plist>\n";
}

inline QByteArray nested(const char* open, const char* close, int depth, const char* inner = "")
{
    return QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth);
}

inline const QByteArray smallDocument = xmlList("<dict>\n\t<key>name</key>\n\t<array>\n\t\t<integer>1</integer>\n"
                                                "\t\t<string>x</string>\n\t</array>\n</dict>");

} // namespace portsmith::test
