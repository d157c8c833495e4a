#include "plist/PropertyValue.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace portsmith {

namespace {

// Any total order serves the index; length first, then the raw UTF-16 units,
// is the cheapest one.
int rawCompare(QStringView left, QStringView right)
{
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return std::memcmp(left.utf16(), right.utf16(), size_t(left.size()) * sizeof(char16_t));
}

// Below this size a straight scan beats the index.
constexpr size_t linearLookupLimit = 8;

} // namespace

PropertyArray::PropertyArray() = default;

PropertyArray::PropertyArray(std::vector<PropertyValue> items)
    : m_items(items.empty() ? nullptr : std::make_shared<const std::vector<PropertyValue>>(std::move(items)))
{
}

qsizetype PropertyArray::size() const
{
    return m_items ? qsizetype(m_items->size()) : 0;
}

const PropertyValue& PropertyArray::at(qsizetype index) const
{
    return items().at(size_t(index));
}

const std::vector<PropertyValue>& PropertyArray::items() const
{
    static const std::vector<PropertyValue> none;
    return m_items ? *m_items : none;
}

// Larger maps get an open-addressing table of entry positions, keyed by a
// hash of the whole key: keys that share their length and a few characters
// (counters, hexadecimal identifiers) must not pile up in one run of slots.
struct PropertyDictionary::Body {
    std::vector<PropertyDictionaryEntry> entries;
    std::vector<quint32> positions; // position + 1; 0 is free. Empty for small maps
};

namespace {

size_t keyHash(QStringView key)
{
    return qHash(key);
}

} // namespace

PropertyDictionary::PropertyDictionary() = default;

PropertyDictionary::PropertyDictionary(std::vector<PropertyDictionaryEntry> entries)
{
    if (entries.empty())
        return;
    auto body = std::make_shared<Body>();
    std::vector<PropertyDictionaryEntry>& kept = body->entries;
    kept.reserve(entries.size());
    if (entries.size() <= linearLookupLimit) {
        for (PropertyDictionaryEntry& entry : entries) {
            auto same = std::find_if(kept.begin(), kept.end(), [&](const PropertyDictionaryEntry& e) {
                return rawCompare(e.key, entry.key) == 0;
            });
            if (same != kept.end())
                same->value = std::move(entry.value);
            else
                kept.push_back(std::move(entry));
        }
    } else {
        size_t capacity = 16;
        while (capacity < entries.size() * 2)
            capacity *= 2;
        body->positions.assign(capacity, 0);
        for (PropertyDictionaryEntry& entry : entries) {
            size_t slot = keyHash(entry.key) & (capacity - 1);
            while (body->positions[slot] != 0 && rawCompare(kept[body->positions[slot] - 1].key, entry.key) != 0)
                slot = (slot + 1) & (capacity - 1);
            if (body->positions[slot] != 0) {
                kept[body->positions[slot] - 1].value = std::move(entry.value);
            } else {
                kept.push_back(std::move(entry));
                body->positions[slot] = quint32(kept.size());
            }
        }
    }
    m_body = std::move(body);
}

qsizetype PropertyDictionary::size() const
{
    return m_body ? qsizetype(m_body->entries.size()) : 0;
}

const PropertyValue* PropertyDictionary::find(QStringView key) const
{
    if (!m_body)
        return nullptr;
    const auto& all = m_body->entries;
    const auto& positions = m_body->positions;
    if (positions.empty()) {
        for (const PropertyDictionaryEntry& entry : all) {
            if (rawCompare(entry.key, key) == 0)
                return &entry.value;
        }
        return nullptr;
    }
    const size_t mask = positions.size() - 1;
    for (size_t slot = keyHash(key) & mask; positions[slot] != 0; slot = (slot + 1) & mask) {
        const PropertyDictionaryEntry& entry = all[positions[slot] - 1];
        if (rawCompare(entry.key, key) == 0)
            return &entry.value;
    }
    return nullptr;
}

const std::vector<PropertyDictionaryEntry>& PropertyDictionary::entries() const
{
    static const std::vector<PropertyDictionaryEntry> none;
    return m_body ? m_body->entries : none;
}

PropertyValue PropertyValue::text(QString value)
{
    return PropertyValue(Storage(std::move(value)));
}
PropertyValue PropertyValue::bytes(QByteArray value)
{
    return PropertyValue(Storage(std::move(value)));
}
PropertyValue PropertyValue::integer(qint64 value)
{
    return PropertyValue(Storage(value));
}
PropertyValue PropertyValue::array(PropertyArray value)
{
    return PropertyValue(Storage(std::move(value)));
}
PropertyValue PropertyValue::dictionary(PropertyDictionary value)
{
    return PropertyValue(Storage(std::move(value)));
}

bool PropertyValue::operator==(const PropertyValue& other) const
{
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Unusable:
        return true;
    case Kind::Text:
        return *asText() == *other.asText();
    case Kind::Bytes:
        return *asBytes() == *other.asBytes();
    case Kind::Integer:
        return *asInteger() == *other.asInteger();
    case Kind::Array:
        return asArray()->items() == other.asArray()->items();
    case Kind::Dictionary: {
        const auto& mine = asDictionary()->entries();
        const auto& theirs = other.asDictionary()->entries();
        return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                          [](const PropertyDictionaryEntry& a, const PropertyDictionaryEntry& b) {
                              return a.key == b.key && a.value == b.value;
                          });
    }
    }
    return false;
}

} // namespace portsmith
