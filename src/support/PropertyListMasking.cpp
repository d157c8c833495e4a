#include "support/PropertyListMasking.h"

#include "model/CollectorError.h"
#include "plist/PlistHandle.h"
#include "plist/PropertyListReader.h"
#include "support/MaskingRules.h"

#include <QSet>

#include <cstdlib>
#include <memory>

namespace portsmith {

namespace {

using MaskText = std::function<QString(const QString&)>;

const char* const maskedValue = "XX-MASKED-XX";

struct MallocFree {
    void operator()(void* memory) const { std::free(memory); }
};

QString stringValue(plist_t node)
{
    char* text = nullptr;
    plist_get_string_val(node, &text);
    const std::unique_ptr<char, MallocFree> owned(text);
    return QString::fromUtf8(text);
}

bool isStringNamed(plist_t dict, const char* key, bool (*named)(QStringView))
{
    plist_t item = plist_dict_get_item(dict, key);
    return item && plist_get_node_type(item) == PLIST_STRING && named(stringValue(item));
}

PlistHandle maskedNode(plist_t node, const MaskText& maskText);

// The string or data of an identifying entry, masked in its own type.
PlistHandle maskedIdentifier(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_DATA)
        return PlistHandle(plist_new_data(maskedValue, qstrlen(maskedValue)));
    return PlistHandle(plist_new_string(maskedValue));
}

bool hidesIdentifier(plist_t value, bool identifying)
{
    const plist_type type = plist_get_node_type(value);
    return identifying && (type == PLIST_STRING || type == PLIST_DATA);
}

// Two keys that mask alike (a line rule takes everything after a label)
// both stay, the later one numbered.
QString distinctKey(const QString& masked, const QSet<QString>& taken)
{
    QString key = masked;
    for (int n = 2; taken.contains(key); ++n)
        key = QStringLiteral("%1 (%2)").arg(masked).arg(n);
    return key;
}

PlistHandle maskedDict(plist_t dict, const MaskText& maskText)
{
    const bool identifyingItem = isStringNamed(dict, "_name", isIdentifyingItemName);
    PlistHandle copy(plist_new_dict());
    QSet<QString> keys;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    const std::unique_ptr<void, MallocFree> ownedIter(iter);
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, iter, &rawKey, &value);
        const std::unique_ptr<char, MallocFree> ownedKey(rawKey);
        if (!rawKey)
            break;
        const QString key = QString::fromUtf8(rawKey);
        const bool identifying = isIdentifyingKey(key) || (identifyingItem && key == QLatin1String("_value"));
        const QString newKey = distinctKey(maskText(key), keys);
        keys.insert(newKey);
        PlistHandle item = hidesIdentifier(value, identifying) ? maskedIdentifier(value) : maskedNode(value, maskText);
        plist_dict_set_item(copy.get(), newKey.toUtf8().constData(), item.release());
    }
    return copy;
}

PlistHandle maskedArray(plist_t array, const MaskText& maskText)
{
    PlistHandle copy(plist_new_array());
    const uint32_t size = plist_array_get_size(array);
    for (uint32_t i = 0; i < size; ++i)
        plist_array_append_item(copy.get(), maskedNode(plist_array_get_item(array, i), maskText).release());
    return copy;
}

// Depth is bounded: the strict reader has refused anything nested deeper.
PlistHandle maskedNode(plist_t node, const MaskText& maskText)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return maskedDict(node, maskText);
    case PLIST_ARRAY:
        return maskedArray(node, maskText);
    case PLIST_STRING:
        return PlistHandle(plist_new_string(maskText(stringValue(node)).toUtf8().constData()));
    default:
        return PlistHandle(plist_copy(node));
    }
}

// The writing library's reader is lenient, so it only sees what ours accepts.
PlistHandle parsedTree(const QByteArray& bytes)
{
    try {
        readPropertyList(bytes);
    } catch (const PropertyListError&) {
        return nullptr;
    }
    plist_t root = nullptr;
    if (bytes.startsWith("bplist")) {
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else {
        // The library trips over a byte-order mark.
        const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        plist_from_xml(text.constData(), uint32_t(text.size()), &root);
    }
    return PlistHandle(root);
}

QByteArray checkedXml(plist_t root)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const std::unique_ptr<char, MallocFree> owned(xml);
    const QByteArray text = xml ? QByteArray(xml, qsizetype(length)) : QByteArray();
    try {
        readPropertyList(text);
    } catch (const PropertyListError& error) {
        throw PlatformError(
            QStringLiteral("The masked property list is no longer a valid property list: %1.").arg(error.reason()));
    }
    return text;
}

} // namespace

std::optional<QByteArray> maskedPropertyList(const QByteArray& bytes, const MaskText& maskText)
{
    const PlistHandle root = parsedTree(bytes);
    if (!root)
        return std::nullopt;
    return checkedXml(maskedNode(root.get(), maskText).get());
}

} // namespace portsmith
