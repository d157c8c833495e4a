#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace portsmith {

// A table from 32-bit IDs to small values, filled while a database is read
// and then only looked up: open addressing over one array, so filling it
// costs no allocation per entry. The IDs are mixed with a seed chosen once
// per process, so a crafted database cannot pile its entries into one run.
template <typename Value>
class IDTable {
public:
    void reserve(qsizetype count)
    {
        while (capacityFor(count) > m_slots.size())
            rehash(m_slots.empty() ? minimumCapacity : 2 * m_slots.size());
    }

    // Inserts unless the ID is there; returns the value now stored.
    Value& insertIfAbsent(quint32 id, const Value& value)
    {
        reserve(m_count + 1);
        Slot& slot = m_slots[indexFor(id)];
        if (!slot.used) {
            slot = Slot{id, true, value};
            ++m_count;
        }
        return slot.value;
    }

    const Value* find(quint32 id) const
    {
        if (m_slots.empty())
            return nullptr;
        const Slot& slot = m_slots[indexFor(id)];
        return slot.used ? &slot.value : nullptr;
    }
    Value* find(quint32 id) { return const_cast<Value*>(std::as_const(*this).find(id)); }

    QList<quint32> ids() const
    {
        QList<quint32> all;
        all.reserve(qsizetype(m_count));
        for (const Slot& slot : m_slots) {
            if (slot.used)
                all.append(slot.id);
        }
        return all;
    }

private:
    struct Slot {
        quint32 id = 0;
        bool used = false;
        Value value{};
    };

    static constexpr size_t minimumCapacity = 64;

    // Filled to at most 70 %.
    static size_t capacityFor(qsizetype count) { return size_t(count) * 10 / 7 + 1; }

    static quint64 seed()
    {
        static const quint64 value = QRandomGenerator::system()->generate64();
        return value;
    }

    size_t homeOf(quint32 id) const
    {
        quint64 mixed = (quint64(id) ^ seed()) + 0x9E3779B97F4A7C15ull;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
        return size_t(mixed ^ (mixed >> 31)) & (m_slots.size() - 1);
    }

    // The slot holding `id`, or the free one where it goes.
    size_t indexFor(quint32 id) const
    {
        size_t index = homeOf(id);
        while (m_slots[index].used && m_slots[index].id != id)
            index = (index + 1) & (m_slots.size() - 1);
        return index;
    }

    void rehash(size_t capacity)
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity));
        for (Slot& slot : old) {
            if (slot.used)
                m_slots[indexFor(slot.id)] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
};

} // namespace portsmith
