/*
 * Implements the value type of a registry and its two containers. Arrays and dictionaries keep
 * their contents behind a shared pointer that stays null when empty, and the accessors answer for
 * that case with a static empty list. A dictionary settles repeated keys while it is built and,
 * above eight entries, adds a sorted index; find() then searches with the same comparison that
 * sorted it. Entries themselves stay in the order given.
 */
#include "scan/RegistryValue.h"

#include <algorithm>
#include <cstring>
#include <QHash>

namespace portsmith {

namespace {

// Any total order serves the index; length first, then the raw UTF-16 units,
// is the cheapest one.
int rawCompare(QStringView left, QStringView right)
{
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    // memcmp compares bytes, so this need not be alphabetical order. It is enough that sorting and
    // searching agree: "z" comes before "aa" because it is shorter.
    return std::memcmp(left.utf16(), right.utf16(), size_t(left.size()) * sizeof(char16_t));
}

// Below this size a straight scan beats the index.
constexpr size_t linearLookupLimit = 8;

} // namespace

RegistryArray::RegistryArray() = default;

// An empty list allocates nothing and leaves m_items null.
RegistryArray::RegistryArray(std::vector<RegistryValue> items)
    : m_items(items.empty() ? nullptr : std::make_shared<const std::vector<RegistryValue>>(std::move(items)))
{
}

qsizetype RegistryArray::size() const
{
    return m_items ? qsizetype(m_items->size()) : 0;
}

const RegistryValue& RegistryArray::at(qsizetype index) const
{
    // vector::at throws std::out_of_range for a bad index; a negative one turns into a huge size_t
    // and is refused as well.
    return items().at(size_t(index));
}

const std::vector<RegistryValue>& RegistryArray::items() const
{
    // Lets the function return a reference even when there is no storage.
    static const std::vector<RegistryValue> none;
    return m_items ? *m_items : none;
}

// Reached through a shared pointer and not changed once the constructor has set m_body, so
// references from find() and entries() stay good while the body lives.
struct RegistryDictionary::Body {
    std::vector<RegistryDictionaryEntry> entries;
    std::vector<quint32> sortedIndex;  // entry positions by rawCompare of keys; empty for small maps
};

RegistryDictionary::RegistryDictionary() = default;

RegistryDictionary::RegistryDictionary(std::vector<RegistryDictionaryEntry> entries)
{
    if (entries.empty())
        return;
    auto body = std::make_shared<Body>();
    body->entries.reserve(entries.size());
    // Duplicates are rare; a map of first positions is only built when the
    // straight check would be quadratic.
    if (entries.size() <= linearLookupLimit) {
        // A repeated key keeps its first place and takes its last value: a=1, b=2, a=3 becomes
        // a=3, b=2. The longer branch below must give the same result.
        for (RegistryDictionaryEntry& entry : entries) {
            auto same = std::find_if(body->entries.begin(), body->entries.end(),
                                     [&](const RegistryDictionaryEntry& e) { return e.key == entry.key; });
            if (same != body->entries.end())
                same->value = std::move(entry.value);
            else
                body->entries.push_back(std::move(entry));
        }
    } else {
        body->entries = std::move(entries);
        std::vector<quint32>& index = body->sortedIndex;
        index.resize(body->entries.size());
        for (quint32 i = 0; i < index.size(); ++i)
            index[i] = i;
        const auto& all = body->entries;
        // Sorts positions and leaves the entries where they are. If "port", "id" and "name" stood
        // at 0, 1 and 2, their positions would be ordered 1, 2, 0.
        std::stable_sort(index.begin(), index.end(), [&](quint32 a, quint32 b) {
            return rawCompare(all[a].key, all[b].key) < 0;
        });
        // Sorting has made equal keys neighbours, so one pass over the pairs finds a duplicate.
        const bool hasDuplicates = std::adjacent_find(index.begin(), index.end(), [&](quint32 a, quint32 b) {
                                       return all[a].key == all[b].key;
                                   }) != index.end();
        if (hasDuplicates) {
            std::vector<RegistryDictionaryEntry> unique;
            QHash<QString, size_t> firstPlace;
            for (RegistryDictionaryEntry& entry : body->entries) {
                auto place = firstPlace.constFind(entry.key);
                const bool inserted = place == firstPlace.constEnd();
                // Comes before the push below, so unique.size() is the place the entry is about to
                // take.
                if (inserted)
                    firstPlace.insert(entry.key, unique.size());
                // `place` was looked up before the insert, so it is read only when the key was
                // already known.
                if (inserted)
                    unique.push_back(std::move(entry));
                else
                    unique[*place].value = std::move(entry.value);
            }
            *this = RegistryDictionary(std::move(unique));
            // The assignment above has already set the finished body, with an index of its own if
            // still more than eight keys remain. Without this return, the line below would replace
            // it with the body whose entries were just moved out.
            return;
        }
    }
    m_body = std::move(body);
}

qsizetype RegistryDictionary::size() const
{
    return m_body ? qsizetype(m_body->entries.size()) : 0;
}

const RegistryValue* RegistryDictionary::find(QStringView key) const
{
    if (!m_body)
        return nullptr;
    const auto& all = m_body->entries;
    // No index means at most eight entries, as an empty list has no body at all.
    if (m_body->sortedIndex.empty()) {
        for (const RegistryDictionaryEntry& entry : all) {
            if (rawCompare(entry.key, key) == 0)
                return &entry.value;
        }
        return nullptr;
    }
    const auto& index = m_body->sortedIndex;
    // Finds the first key not ordered before the wanted one. That can be a different, later key,
    // hence the equality test that follows.
    auto it = std::lower_bound(index.begin(), index.end(), key,
                               [&](quint32 position, QStringView wanted) {
                                   return rawCompare(all[position].key, wanted) < 0;
                               });
    if (it != index.end() && rawCompare(all[*it].key, key) == 0)
        return &all[*it].value;
    return nullptr;
}

const std::vector<RegistryDictionaryEntry>& RegistryDictionary::entries() const
{
    static const std::vector<RegistryDictionaryEntry> none;
    return m_body ? m_body->entries : none;
}

RegistryValue RegistryValue::text(QString value) { return RegistryValue(Storage(std::move(value))); }
RegistryValue RegistryValue::bytes(QByteArray value) { return RegistryValue(Storage(std::move(value))); }
RegistryValue RegistryValue::integer(qint64 value) { return RegistryValue(Storage(value)); }
RegistryValue RegistryValue::array(RegistryArray value) { return RegistryValue(Storage(std::move(value))); }
RegistryValue RegistryValue::dictionary(RegistryDictionary value) { return RegistryValue(Storage(std::move(value))); }

bool RegistryValue::operator==(const RegistryValue& other) const
{
    // Values of different kinds are never equal: the integer 1 differs from the text "1". The
    // pointers read below are not null because both sides are of the kind in the case.
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    // Carries nothing to compare, so two such values are equal.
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
        // Compared pair by pair in stored order, so the same entries in another order are not
        // equal. Nested values come back to this operator.
        const auto& mine = asDictionary()->entries();
        const auto& theirs = other.asDictionary()->entries();
        return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                          [](const RegistryDictionaryEntry& a, const RegistryDictionaryEntry& b) {
                              return a.key == b.key && a.value == b.value;
                          });
    }
    }
    return false;
}

} // namespace portsmith
