/*
 * Answers wanted pairs by walking the lines in order, without building an index. LineScan groups
 * the pairs by vendor, and each line may open, rename or close a vendor's block or answer one
 * device in it. A pair moves from its vendor's pending table to the answers once; finish() settles
 * what the text left open, so each pair asked for has an entry, if only an empty one.
 */
#include "ids/IDsLineRules.h"

#include "ids/IDsDatabaseText.h"

namespace portsmith {

namespace {

QString hexKey(quint16 id)
{
    // Padded to four digits, as in the files: 0x8a gives "008a". Lower case, since lines are
    // lower-cased before the comparison.
    return QString::asprintf("%04x", unsigned(id));
}

// The lower-cased line begins with the key and one space, or is the key.
bool carriesKey(const QString& lowered, const QString& key)
{
    return lowered == key || (lowered.startsWith(key) && lowered.size() > key.size() && lowered[key.size()] == u' ');
}

QString nameAfterKey(QStringView trimmed)
{
    // Cut from the line as written, not the lower-cased one, to keep the name's capitals. Callers
    // have matched a four-digit key first, so the slice stays in range.
    return trimSpacesAndTabs(trimmed.sliced(4)).toString();
}

bool isSubEntry(QStringView raw)
{
    return raw.size() > 1 && raw[1] == u'\t';
}

// One wanted vendor: where the scan stands in its first block, and which of
// its wanted devices are still unanswered, by device key.
struct VendorScan {
    // The state only moves forward; an Ended vendor never opens again, so a second block for it is
    // ignored.
    enum class State { Before, Inside, Ended };
    State state = State::Before;
    QString vendorName;
    QHash<QString, IDPair> pending;
};

class LineScan {
public:
    explicit LineScan(const QList<IDPair>& pairs)
    {
        for (IDPair pair : pairs)
            m_vendors[hexKey(vendorOf(pair))].pending.insert(hexKey(deviceOf(pair)), pair);
        // Counted from the tables, where a pair asked for twice is held once. Counting the list
        // instead would leave the total out of reach and read() would never stop early.
        for (const VendorScan& vendor : std::as_const(m_vendors))
            m_wanted += vendor.pending.size();
    }

    // False once every pair has its answer: the scan stops there.
    bool read(QStringView raw)
    {
        if (raw.startsWith(u'#'))
            return true;
        const QStringView trimmed = trimSpacesAndTabs(raw);
        if (trimmed.isEmpty())
            return true;
        if (!raw.startsWith(u'\t'))
            readVendorLine(trimmed);
        else if (!isSubEntry(raw))
            readDeviceLine(trimmed);
        return m_answers.size() < m_wanted;
    }

    QHash<IDPair, QString> finish()
    {
        if (m_inside)
            endBlock();
        // Vendors whose block was closed have nothing pending by now, so these are pairs whose
        // vendor never appeared.
        for (const VendorScan& vendor : std::as_const(m_vendors)) {
            for (IDPair pair : vendor.pending)
                m_answers.insert(pair, QString());
        }
        return m_answers;
    }

private:
    void readDeviceLine(QStringView trimmed)
    {
        if (!m_inside)
            return;
        const QString lowered = trimmed.toString().toLower();
        // The first four characters find the candidate; carriesKey() then rejects a longer word
        // such as "80861", which merely starts with 8086.
        const auto device = m_inside->pending.find(lowered.left(4));
        if (device == m_inside->pending.end() || !carriesKey(lowered, device.key()))
            return;
        m_answers.insert(*device, joinVendorAndDevice(m_inside->vendorName, nameAfterKey(trimmed)));
        // Once erased, a later line for the same device finds nothing, so the first one counts.
        m_inside->pending.erase(device);
    }

    void readVendorLine(QStringView trimmed)
    {
        const QString lowered = trimmed.toString().toLower();
        const auto vendor = m_vendors.find(lowered.left(4));
        const bool matches =
            vendor != m_vendors.end() && carriesKey(lowered, vendor.key()) && vendor->state != VendorScan::State::Ended;
        // The open vendor's own line, met again, does not close its block: it only changes the
        // name given to devices not yet answered.
        if (m_inside && !(matches && &*vendor == m_inside))
            endBlock();
        if (!matches)
            return;
        vendor->vendorName = nameAfterKey(trimmed);
        vendor->state = VendorScan::State::Inside;
        m_inside = &*vendor;
    }

    // The wanted vendor's block is over: its unanswered devices get its name.
    void endBlock()
    {
        // With devices 1234 and ffff wanted and only 1234 listed, ffff is still pending here and
        // gets the vendor's name alone.
        for (IDPair pair : std::as_const(m_inside->pending))
            m_answers.insert(pair, m_inside->vendorName);
        m_inside->pending.clear();
        m_inside->state = VendorScan::State::Ended;
        m_inside = nullptr;
    }

    QHash<QString, VendorScan> m_vendors;
    // Points into m_vendors, which gains and loses no entries after the constructor; an insertion
    // could move them and leave this dangling.
    VendorScan* m_inside = nullptr;
    qsizetype m_wanted = 0;
    QHash<IDPair, QString> m_answers;
};

} // namespace

QHash<IDPair, QString> namesByLineRules(QStringView text, const QList<IDPair>& pairs)
{
    LineScan scan(pairs);
    forEachDatabaseLine(text, [&](QStringView line) { return scan.read(line); });
    return scan.finish();
}

QString nameByLineRules(QStringView text, quint16 vendorID, quint16 deviceID)
{
    return namesByLineRules(text, {idPair(vendorID, deviceID)}).value(idPair(vendorID, deviceID));
}

} // namespace portsmith
