#include "plist/PropertyListWriter.h"

#include "model/CollectorError.h"
#include "plist/PlistHandle.h"

#include <plist/plist.h>

#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace portsmith {

namespace {

using PlistNode = PlistHandle;

struct XmlTextFree {
    void operator()(char* text) const { plist_to_xml_free(text); }
};

constexpr char16_t replacementCharacter = 0xFFFD;

bool isXmlCharacter(char32_t code)
{
    if (code < 0x20)
        return code == 0x09 || code == 0x0A;
    return code != 0xFFFE && code != 0xFFFF;
}

PlistNode toNode(const QVariant& value, const QString& path);

// "/IOKitPersonalities/Mac-XHC": where a bad value sits, for the error message.
QString childPath(const QString& path, const QString& key)
{
    return (path == QLatin1String("/") ? path : path + QLatin1Char('/')) + key;
}

PlistNode dictNode(const QVariantMap& map, const QString& path)
{
    // Each key with its serialised form; the UTF-8 bytes compare like code points.
    std::vector<std::pair<QByteArray, QString>> keys;
    keys.reserve(size_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        keys.emplace_back(xmlSafeText(it.key()).toUtf8(), it.key());
    std::sort(keys.begin(), keys.end(), [](const auto& left, const auto& right) { return left.first < right.first; });

    PlistNode dict(plist_new_dict());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i].first == keys[i - 1].first)
            throw PlatformError(QStringLiteral("Cannot write the property list: the keys \"%1\" and \"%2\" of %3 "
                                               "become the same key.")
                                    .arg(keys[i - 1].second, keys[i].second, path));
        const QString& key = keys[i].second;
        PlistNode item = toNode(map.value(key), childPath(path, key));
        plist_dict_set_item(dict.get(), keys[i].first.constData(), item.release());
    }
    return dict;
}

PlistNode toNode(const QVariant& value, const QString& path)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return PlistNode(plist_new_string(xmlSafeText(value.toString()).toUtf8().constData()));
    case QMetaType::Bool:
        return PlistNode(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        // The writer prints the 64 bits as a signed integer, so negative values come out as such.
        return PlistNode(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QVariantMap:
        return dictNode(value.toMap(), path);
    default:
        throw PlatformError(QStringLiteral("Cannot write the property list: %1 holds a value of type %2.")
                                .arg(path, QString::fromLatin1(value.typeName() ? value.typeName() : "none")));
    }
}

} // namespace

QString xmlSafeText(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe.append(unit);
            safe.append(text.at(++i));
        } else if (unit.isSurrogate() || !isXmlCharacter(unit.unicode())) {
            safe.append(QChar(replacementCharacter));
        } else {
            safe.append(unit);
        }
    }
    return safe;
}

QByteArray xmlPropertyListData(const QVariantMap& root)
{
    const PlistNode dict = dictNode(root, QStringLiteral("/"));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict.get(), &xml, &length);
    const std::unique_ptr<char, XmlTextFree> owned(xml);
    if (!xml || length == 0)
        throw PlatformError(QStringLiteral("Cannot write the property list: the serialiser produced no output."));
    return QByteArray(xml, qsizetype(length));
}

} // namespace portsmith
