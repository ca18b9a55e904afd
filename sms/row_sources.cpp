/*
 * Holds the numbers of a send list in memory in two forms built on NumberRow. VIRTUAL_LIST_BUF
 * keeps each key once: m_rows holds rows in list order, and m_slots is a linearly probed index
 * whose slots carry a hash tag and a row index, so appends, key changes and lookups find repeats
 * without scanning rows. VIRTUAL_LIST_PERMSG keeps message text, mark and send time beside each
 * number, allows repeated keys and has no index. Both update domestic and international counts
 * through Tally on every add, change and removal. PrepareStorage builds prefaulted storage that
 * Adopt later swaps into a VIRTUAL_LIST_BUF.
 */
#include "sms/row_sources.h"

#include "core/log.h"
#include "core/numbers.h"
#include "platform/huge_pages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace {

// Writes the bad index and the count to the run log; the callers then return their failure value.
void LogBadIndex(const char* where, int i, int count) {
    LogWrite(g_logRun,
             std::string("ERROR,") + where + " 行号越界: " + std::to_string(i) + "/" + std::to_string(count));
}

// Indexes to remove, sorted, without repeats and inside 0..count-1.
std::vector<int> RemovalSet(const std::vector<int>& indexes, int count) {
    // Indexes outside 0..count-1 are dropped silently, so a stale selection removes only rows that
    // still exist.
    std::vector<int> sorted;
    sorted.reserve(indexes.size());
    for (const int i : indexes)
        if (i >= 0 && i < count)
            sorted.push_back(i);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// Drops the rows at the sorted indexes in one pass, keeping the order of the
// others; `dropped` sees each row that goes.
template <typename Rows, typename Dropped>
void Compact(Rows& rows, const std::vector<int>& sorted, Dropped dropped) {
    // The set must be sorted, since one cursor walks it alongside the rows. Example: rows a, b, c,
    // d with set {1, 3}: b and d go to dropped, a stays, c moves to place 1, and the rows shrink
    // to two.
    size_t out = 0;
    size_t next = 0;
    for (size_t in = 0; in < rows.size(); ++in) {
        if (next < sorted.size() && static_cast<size_t>(sorted[next]) == in) {
            dropped(rows[in]);
            ++next;
            continue;
        }
        if (out != in)
            rows[out] = std::move(rows[in]);
        ++out;
    }
    rows.resize(out);
}

// Row storage grows by this many rows at a time: a million-number intake
// copies its rows once or twice instead of twenty times, and capacity not
// yet written costs address space, not memory. The unwritten part is
// offered huge pages, so the rows fill it with few page faults.
constexpr size_t kRowBlock = 500000;

template <typename Rows> void ReserveRows(Rows& rows, size_t count) {
    // When the capacity already suffices, nothing is reserved or advised.
    if (count <= rows.capacity())
        return;
    rows.reserve(count);
    // Only the part past the current rows is advised, since the rows already written are in
    // memory.
    AdviseHugePages(rows.data() + rows.size(),
                    (rows.capacity() - rows.size()) * sizeof(typename Rows::value_type));
}

template <typename Rows> void MakeRoomForOne(Rows& rows) {
    // A full vector grows by a whole block, not by doubling: 500000 rows at capacity 500000
    // reserve 1000000.
    if (rows.size() == rows.capacity())
        ReserveRows(rows, rows.size() + kRowBlock);
}

// The result is always a power of two and at least 16, which Home and the probe masks depend on:
// 100 rows need 200 slots and get 256, while 0 rows get 16.
size_t SlotsFor(size_t rows) {
    // At most half full, so probes stay short.
    size_t n = 16;
    while (n < rows * 2)
        n *= 2;
    return n;
}

// A slot holds the row index + 1 in its low half (0: empty) and a tag of the
// key's hash in its high half, so a probe compares tags in the table itself
// and reads a row only when the tag matches.
inline quint64 HashOf(qint64 key) {
    // Home takes the top bits of this product and Tag takes its low 32 bits, so the two come from
    // different bits of one hash.
    return static_cast<quint64>(key) * 0x9E3779B97F4A7C15ULL;
}
// The home slot: the hash's top bits.
inline size_t Home(quint64 hash, size_t tableSize) {
    // countr_zero of a power of two is its log2, so the shift keeps just enough top bits to index
    // the table: 16 slots shift by 60 and give 0..15.
    return static_cast<size_t>(hash >> (64 - std::countr_zero(static_cast<quint64>(tableSize))));
}
inline quint64 Tag(quint64 hash) {
    return hash << 32;
}
inline int RowOf(quint64 slot) {
    // The low half minus 1: an empty slot gives -1, and a low half of 1 gives row 0.
    return static_cast<int>(static_cast<quint32>(slot)) - 1;
}
inline quint64 SlotFor(quint64 hash, int row) {
    // Storing row + 1 keeps row 0's slot nonzero, so zero can mean empty.
    return Tag(hash) | static_cast<quint32>(row + 1);
}

} // namespace

std::string_view CutRowName(std::string_view utf8) {
    // A name that fits within kRowNameBytes is kept whole.
    if (utf8.size() <= static_cast<size_t>(kRowNameBytes))
        return utf8;
    size_t n = kRowNameBytes;
    // Back off the continuation bytes of a character the cut would split.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    // Example: a three-byte character starting one byte before the limit puts a continuation byte
    // at n. Then n steps back to the lead byte, and the cut drops the whole character.
    return utf8.substr(0, n);
}

void NumberRow::SetName(std::string_view utf8) {
    const std::string_view cut = CutRowName(utf8);
    // Copies at most kRowNameBytes into the row's own buffer; an empty name still sets hasName.
    std::memcpy(name, cut.data(), cut.size());
    nameBytes = static_cast<quint8>(cut.size());
    hasName = true;
}

void NumberRow::SetName(const QString* text) {
    // A null name clears hasName, so GetRow returns false for this row; an empty string does not
    // clear it.
    if (!text) {
        nameBytes = 0;
        hasName = false;
        return;
    }
    const QByteArray utf8 = text->toUtf8();
    SetName(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString NumberRow::Name() const {
    return QString::fromUtf8(name, nameBytes);
}

// ---------------------------------------------------------------------------

VIRTUAL_LIST_BUF::VIRTUAL_LIST_BUF(int reserveRows) {
    Reserve(reserveRows);
}

VIRTUAL_LIST_BUF::~VIRTUAL_LIST_BUF() = default;

void VIRTUAL_LIST_BUF::Reserve(int rows) {
    if (rows <= 0)
        return;
    ReserveRows(m_rows, static_cast<size_t>(rows));
    // The index is rebuilt only when the reserve needs a larger table; it is never shrunk here.
    if (SlotsFor(static_cast<size_t>(rows)) > m_slots.size())
        Rebuild(static_cast<size_t>(rows));
}

namespace {

// Faults in a block a few megabytes at a time, looking at `stop` in between
// so that a stop never waits for the whole block. False when stopped.
bool PrefaultInSteps(void* data, size_t bytes, const std::atomic<bool>* stop) {
    // Steps of 4 MiB.
    constexpr size_t kStep = size_t{4} << 20;
    auto* at = static_cast<char*>(data);
    for (size_t done = 0; done < bytes; done += kStep) {
        if (stop && stop->load())
            return false;
        PrefaultPages(at + done, std::min(kStep, bytes - done));
    }
    return true;
}

} // namespace

VIRTUAL_LIST_BUF::Storage VIRTUAL_LIST_BUF::PrepareStorage(int rows, const std::atomic<bool>* stop) {
    Storage storage;
    // Zero or fewer rows give empty storage, which Adopt rejects because its room is 0.
    if (rows <= 0)
        return storage;
    const size_t tableSize = SlotsFor(static_cast<size_t>(rows));
    ReserveRows(storage.rows, static_cast<size_t>(rows));
    // The table is only reserved here, so its pages can be faulted in before they are written.
    storage.table.reserve(tableSize);
    if (!PrefaultInSteps(storage.rows.data(), storage.rows.capacity() * sizeof(NumberRow), stop) ||
        !PrefaultInSteps(storage.table.data(), storage.table.capacity() * sizeof(quint64), stop))
        return Storage();
    storage.table.assign(tableSize, 0); // into pages already there: no waiting on the kernel
    return storage;
}

void VIRTUAL_LIST_BUF::Adopt(Storage& storage) {
    // Only more room than the list has, and enough for the rows it holds.
    const size_t room = std::min(storage.rows.capacity(), storage.table.size() / 2);
    if (room <= static_cast<size_t>(Room()) || room < m_rows.size() ||
        storage.table.size() < SlotsFor(m_rows.size()))
        return;
    // The current rows are copied into the prepared block before the swap. The old row and slot
    // vectors end up in storage and are freed with it.
    storage.rows.assign(m_rows.begin(), m_rows.end());
    m_rows.swap(storage.rows);
    m_slots.swap(storage.table);
    storage.rows.clear();
    // The prepared table is all zero from PrepareStorage, which IndexAll needs because it only
    // fills empty slots.
    IndexAll();
}

int VIRTUAL_LIST_BUF::Room() const {
    // The number of rows the list can hold before the row vector reallocates or the table must
    // grow.
    return static_cast<int>(std::min(m_rows.capacity(), m_slots.size() / 2));
}

int VIRTUAL_LIST_BUF::GetCount() const {
    return static_cast<int>(m_rows.size());
}

qint64 VIRTUAL_LIST_BUF::GetKey(int i) const {
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_BUF::GetKey", i, GetCount());
        return -1;
    }
    return m_rows[static_cast<size_t>(i)].key;
}

bool VIRTUAL_LIST_BUF::GetRow(int i, qint64* key, QString* row) const {
    if (i < 0 || i >= GetCount())
        return false;
    const NumberRow& r = m_rows[static_cast<size_t>(i)];
    // A row whose name was cleared reads as missing, though its key stays in the list and the
    // index.
    if (!r.hasName)
        return false;
    if (key)
        *key = r.key;
    if (row)
        *row = r.Name();
    return true;
}

int VIRTUAL_LIST_BUF::GetContactId(int i) const {
    if (i < 0 || i >= GetCount())
        return 0;
    // Gives 0 for an index outside the list, without logging.
    return m_rows[static_cast<size_t>(i)].contactId;
}

int VIRTUAL_LIST_BUF::Find(qint64 key) const {
    // The table is empty only before any reserve or after FreeRows.
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    const quint64 hash = HashOf(key);
    const quint64 tag = Tag(hash);
    // Probing stops at the first empty slot; the size checks before each insert keep the table at
    // most half full, so every run reaches one. The tag test skips most differing keys without
    // reading m_rows.
    for (size_t s = Home(hash, m_slots.size());; s = (s + 1) & mask) {
        const quint64 slot = m_slots[s];
        if (slot == 0)
            return -1;
        if ((slot & 0xFFFFFFFF00000000ULL) == tag && m_rows[static_cast<size_t>(RowOf(slot))].key == key)
            return RowOf(slot);
    }
}

// With a null row the call only asks whether the key is present.
bool VIRTUAL_LIST_BUF::Lookup(qint64 key, QString* row) const {
    const int i = Find(key);
    if (i < 0)
        return false;
    if (row)
        *row = m_rows[static_cast<size_t>(i)].Name();
    return true;
}

void VIRTUAL_LIST_BUF::IndexInsert(qint64 key, int row) {
    // The row is pushed before this call, so SlotsFor sees the new count. No repeat check is made
    // here; callers check with Find first.
    if (SlotsFor(m_rows.size()) > m_slots.size()) {
        Rebuild(); // the new row is in m_rows already, so Rebuild indexes it
        return;
    }
    const size_t mask = m_slots.size() - 1;
    const quint64 hash = HashOf(key);
    size_t s = Home(hash, m_slots.size());
    // Linear probing: the key takes the first empty slot at or after its home.
    while (m_slots[s] != 0)
        s = (s + 1) & mask;
    m_slots[s] = SlotFor(hash, row);
}

void VIRTUAL_LIST_BUF::IndexErase(qint64 key) {
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t s = Home(HashOf(key), m_slots.size());
    // Finds the key's slot by comparing row keys. The row must still hold the key, so callers
    // erase it before changing the key.
    while (m_slots[s] != 0 && m_rows[static_cast<size_t>(RowOf(m_slots[s]))].key != key)
        s = (s + 1) & mask;
    // A key not in the index leaves the table as it was.
    if (m_slots[s] == 0)
        return;
    // Backward-shift deletion: later entries of the probe run move up, so no
    // tombstones are needed.
    size_t hole = s;
    // Example with 16 slots and the hole at 5: an entry at 6 whose home is 6 stays, since moving
    // it before its home would hide it from Find. A later entry at 7 whose home is 4 moves into 5,
    // and 7 becomes the hole. The walk ends at the first empty slot.
    for (size_t j = (hole + 1) & mask; m_slots[j] != 0; j = (j + 1) & mask) {
        const size_t home = Home(HashOf(m_rows[static_cast<size_t>(RowOf(m_slots[j]))].key), m_slots.size());
        // Move j into the hole when its home does not lie in (hole, j].
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    // The last hole is emptied, closing the run there.
    m_slots[hole] = 0;
}

void VIRTUAL_LIST_BUF::Rebuild(size_t room) {
    // Every slot is cleared and every row indexed again, in a table sized for the larger of room
    // and the row count.
    m_slots.assign(SlotsFor(std::max(room, m_rows.size())), 0);
    IndexAll();
}

void VIRTUAL_LIST_BUF::IndexAll() {
    const size_t mask = m_slots.size() - 1;
    // Keys in m_rows are unique, so no repeat check is needed while filling.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const quint64 hash = HashOf(m_rows[i].key);
        size_t s = Home(hash, m_slots.size());
        while (m_slots[s] != 0)
            s = (s + 1) & mask;
        m_slots[s] = SlotFor(hash, static_cast<int>(i));
    }
}

void VIRTUAL_LIST_BUF::Tally(qint64 key, int delta) {
    // IsInternationalKey decides which count moves; the delta is +1 on an add and -1 on a removal
    // or key change.
    if (IsInternationalKey(key))
        m_international += delta;
    else
        m_domestic += delta;
}

bool VIRTUAL_LIST_BUF::Append(qint64 key, std::string_view nameUtf8, int contactId) {
    // One probe finds a repeat or the free slot of the new row.
    if (SlotsFor(m_rows.size() + 1) > m_slots.size())
        Rebuild(m_rows.size() + 1);
    // The rebuild has to happen before the probe; a rebuild after it would leave s pointing into a
    // discarded table.
    const size_t mask = m_slots.size() - 1;
    const quint64 hash = HashOf(key);
    const quint64 tag = Tag(hash);
    size_t s = Home(hash, m_slots.size());
    for (; m_slots[s] != 0; s = (s + 1) & mask) {
        // A repeat returns false with no row added, though the table may have been rebuilt.
        if ((m_slots[s] & 0xFFFFFFFF00000000ULL) == tag &&
            m_rows[static_cast<size_t>(RowOf(m_slots[s]))].key == key)
            return false;
    }
    // The slot takes the index the row will have once emplaced, before the row vector grows.
    m_slots[s] = SlotFor(hash, static_cast<int>(m_rows.size()));
    MakeRoomForOne(m_rows);
    NumberRow& row = m_rows.emplace_back();
    row.key = key;
    row.contactId = contactId;
    row.SetName(nameUtf8);
    Tally(key, 1);
    return true;
}

void VIRTUAL_LIST_BUF::AppendRows(const NumberRow* rows, size_t n, bool* added) {
    if (n == 0)
        return;
    // Room for every row of the batch first, so the prefetched slots stay
    // the ones probed.
    if (SlotsFor(m_rows.size() + n) > m_slots.size())
        Rebuild(m_rows.size() + n);
    // Row capacity grows by at least a block, so the push_backs below never reallocate in the
    // middle of a batch.
    if (m_rows.size() + n > m_rows.capacity())
        ReserveRows(m_rows, std::max(m_rows.size() + n, m_rows.capacity() + kRowBlock));
    const size_t mask = m_slots.size() - 1;
    for (size_t i = 0; i < n; ++i)
        __builtin_prefetch(&m_slots[Home(HashOf(rows[i].key), m_slots.size())], 1);
    // added must hold n flags. A key repeated inside the batch is caught too, since each added row
    // is indexed before the next one is probed.
    for (size_t i = 0; i < n; ++i) {
        const NumberRow& row = rows[i];
        const quint64 hash = HashOf(row.key);
        const quint64 tag = Tag(hash);
        size_t s = Home(hash, m_slots.size());
        bool repeat = false;
        for (; m_slots[s] != 0; s = (s + 1) & mask) {
            if ((m_slots[s] & 0xFFFFFFFF00000000ULL) == tag &&
                m_rows[static_cast<size_t>(RowOf(m_slots[s]))].key == row.key) {
                repeat = true;
                break;
            }
        }
        added[i] = !repeat;
        if (repeat)
            continue;
        m_slots[s] = SlotFor(hash, static_cast<int>(m_rows.size()));
        m_rows.push_back(row);
        Tally(row.key, 1);
    }
}

bool VIRTUAL_LIST_BUF::SetRow(int i, qint64 key, const QString& row) {
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_BUF::SetRow", i, GetCount());
        return false;
    }
    NumberRow& r = m_rows[static_cast<size_t>(i)];
    // Only a key change touches the index and the counts; keeping the same key just renames the
    // row.
    if (r.key != key) {
        // Any row Find returns here is a different row, since this row's key is not key.
        if (Find(key) >= 0) {
            LogWrite(g_logRun, "ERROR,VIRTUAL_LIST_BUF::SetRow 号码已在列表中");
            return false;
        }
        // The old key is erased while the row still holds it, because IndexErase reads keys from
        // m_rows.
        IndexErase(r.key);
        Tally(r.key, -1);
        r.key = key;
        IndexInsert(key, i);
        Tally(key, 1);
    }
    // Sets hasName even for an empty string.
    r.SetName(&row);
    return true;
}

bool VIRTUAL_LIST_BUF::SetItem(int index, const qint64* key, const QString* name, int contactId) {
    // index may equal the count, which appends a row.
    if (!key || index < 0 || index > GetCount()) {
        LogBadIndex("VIRTUAL_LIST_BUF::SetItem", index, GetCount());
        return false;
    }
    if (index < GetCount()) {
        if (!SetRow(index, *key, name ? *name : QString()))
            return false;
        NumberRow& r = m_rows[static_cast<size_t>(index)];
        // The name is set again so that a null name clears hasName, which SetRow with an empty
        // string does not do.
        r.SetName(name);
        r.contactId = contactId;
        return true;
    }
    if (Find(*key) >= 0) {
        LogWrite(g_logRun, "ERROR,VIRTUAL_LIST_BUF::SetItem 号码已在列表中");
        return false;
    }
    MakeRoomForOne(m_rows);
    NumberRow& row = m_rows.emplace_back();
    row.key = *key;
    row.contactId = contactId;
    row.SetName(name);
    // The row is pushed first, so index equals its place and IndexInsert sees the grown count.
    IndexInsert(*key, index);
    Tally(*key, 1);
    return true;
}

bool VIRTUAL_LIST_BUF::RemoveAt(int i) {
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_BUF::RemoveAt", i, GetCount());
        return false;
    }
    // Goes through RemoveRows, so a single removal also rebuilds the whole index.
    return RemoveRows({i}) == 1;
}

int VIRTUAL_LIST_BUF::RemoveRows(const std::vector<int>& indexes) {
    const std::vector<int> sorted = RemovalSet(indexes, GetCount());
    if (sorted.empty())
        return 0;
    // Each dropped row's key leaves the counts. The index is stale until the rebuild below,
    // because the row positions have moved.
    Compact(m_rows, sorted, [this](const NumberRow& r) { Tally(r.key, -1); });
    // Later rows moved up: one rebuild of the index for the whole removal.
    Rebuild();
    return static_cast<int>(sorted.size());
}

void VIRTUAL_LIST_BUF::FreeItems() {
    FreeRows();
}

void VIRTUAL_LIST_BUF::FreeRows() {
    // The memory goes too: a list that held a million numbers should not keep
    // it for the next, usually small, message.
    decltype(m_rows)().swap(m_rows);
    decltype(m_slots)().swap(m_slots);
    m_domestic = 0;
    m_international = 0;
}

int VIRTUAL_LIST_BUF::DomesticCount() const {
    return m_domestic;
}
int VIRTUAL_LIST_BUF::InternationalCount() const {
    return m_international;
}

// ---------------------------------------------------------------------------

VIRTUAL_LIST_PERMSG::VIRTUAL_LIST_PERMSG(int reserveRows) {
    Reserve(reserveRows);
}

VIRTUAL_LIST_PERMSG::~VIRTUAL_LIST_PERMSG() = default;

// There is no index here, so only row storage is reserved.
void VIRTUAL_LIST_PERMSG::Reserve(int rows) {
    if (rows > 0)
        ReserveRows(m_rows, static_cast<size_t>(rows));
}

int VIRTUAL_LIST_PERMSG::GetCount() const {
    return static_cast<int>(m_rows.size());
}

qint64 VIRTUAL_LIST_PERMSG::GetKey(int i) const {
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_PERMSG::GetKey", i, GetCount());
        return -1;
    }
    return m_rows[static_cast<size_t>(i)].number.key;
}

bool VIRTUAL_LIST_PERMSG::GetRow(int i, qint64* key, QString* row) const {
    if (i < 0 || i >= GetCount())
        return false;
    const NumberRow& r = m_rows[static_cast<size_t>(i)].number;
    if (!r.hasName)
        return false;
    if (key)
        *key = r.key;
    if (row)
        *row = r.Name();
    return true;
}

int VIRTUAL_LIST_PERMSG::GetContactId(int i) const {
    if (i < 0 || i >= GetCount())
        return 0;
    return m_rows[static_cast<size_t>(i)].number.contactId;
}

// Without an index no key can be looked up; the parameters go unused.
bool VIRTUAL_LIST_PERMSG::Lookup(qint64, QString*) const {
    return false;
}

void VIRTUAL_LIST_PERMSG::Tally(qint64 key, int delta) {
    if (IsInternationalKey(key))
        m_international += delta;
    else
        m_domestic += delta;
}

bool VIRTUAL_LIST_PERMSG::SetRow(int i, qint64 key, const QString& row) {
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_PERMSG::SetRow", i, GetCount());
        return false;
    }
    NumberRow& r = m_rows[static_cast<size_t>(i)].number;
    // No repeat check is made, since PERMSG rows may share a key; only the counts move.
    Tally(r.key, -1);
    r.key = key;
    Tally(key, 1);
    r.SetName(&row);
    return true;
}

bool VIRTUAL_LIST_PERMSG::SetItem(int index, const qint64* key, const QString* name, int contactId) {
    if (!key || index < 0 || index > GetCount()) {
        LogBadIndex("VIRTUAL_LIST_PERMSG::SetItem", index, GetCount());
        return false;
    }
    // At the count a new row is appended. Otherwise the whole row is reset, clearing its content,
    // mark, send time and source ids, before the new key and name are set.
    if (index == GetCount()) {
        MakeRoomForOne(m_rows);
        m_rows.emplace_back();
    } else {
        Tally(m_rows[static_cast<size_t>(index)].number.key, -1);
        m_rows[static_cast<size_t>(index)] = Row();
    }
    NumberRow& r = m_rows[static_cast<size_t>(index)].number;
    r.key = *key;
    r.contactId = contactId;
    r.SetName(name);
    Tally(*key, 1);
    return true;
}

bool VIRTUAL_LIST_PERMSG::RemoveAt(int i) {
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_PERMSG::RemoveAt", i, GetCount());
        return false;
    }
    return RemoveRows({i}) == 1;
}

int VIRTUAL_LIST_PERMSG::RemoveRows(const std::vector<int>& indexes) {
    const std::vector<int> sorted = RemovalSet(indexes, GetCount());
    // With nothing to remove, Compact keeps every row in place; there is no index to rebuild.
    Compact(m_rows, sorted, [this](const Row& r) { Tally(r.number.key, -1); });
    return static_cast<int>(sorted.size());
}

void VIRTUAL_LIST_PERMSG::FreeItems() {
    FreeRows();
}

void VIRTUAL_LIST_PERMSG::FreeRows() {
    decltype(m_rows)().swap(m_rows);
    m_domestic = 0;
    m_international = 0;
}

int VIRTUAL_LIST_PERMSG::DomesticCount() const {
    return m_domestic;
}
int VIRTUAL_LIST_PERMSG::InternationalCount() const {
    return m_international;
}

QString VIRTUAL_LIST_PERMSG::GetContent(int i) const {
    if (i < 0 || i >= GetCount())
        return {};
    return m_rows[static_cast<size_t>(i)].content;
}

bool VIRTUAL_LIST_PERMSG::SetContent(int i, const QString& text) {
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_PERMSG::SetContent", i, GetCount());
        return false;
    }
    m_rows[static_cast<size_t>(i)].content = text;
    return true;
}

NUM_CONTENT VIRTUAL_LIST_PERMSG::GetNumContent(int i) const {
    if (i < 0 || i >= GetCount())
        return {};
    const Row& r = m_rows[static_cast<size_t>(i)];
    // An index out of range gives a default NUM_CONTENT. Otherwise it returns NumberFromKey of the
    // row's key paired with its content.
    return NUM_CONTENT{NumberFromKey(r.number.key), r.content};
}

void VIRTUAL_LIST_PERMSG::AppendMessage(Message message) {
    // Moves the message's strings into the row and narrows the contact id to 32 bits.
    MakeRoomForOne(m_rows);
    Row& r = m_rows.emplace_back();
    r.number.key = message.key;
    r.number.contactId = static_cast<qint32>(message.contactId);
    r.content = std::move(message.text);
    r.mark = std::move(message.mark);
    r.sendTime = std::move(message.sendTime);
    r.sourceId = message.sourceId;
    r.sourceRowid = message.sourceRowid;
    Tally(message.key, 1);
}

bool VIRTUAL_LIST_PERMSG::GetMessage(int i, Message* message) const {
    // Callers pass a non-null message; every field of it is overwritten.
    if (i < 0 || i >= GetCount()) {
        LogBadIndex("VIRTUAL_LIST_PERMSG::GetMessage", i, GetCount());
        return false;
    }
    const Row& r = m_rows[static_cast<size_t>(i)];
    message->key = r.number.key;
    message->contactId = r.number.contactId;
    message->text = r.content;
    message->mark = r.mark;
    message->sendTime = r.sendTime;
    message->sourceId = r.sourceId;
    message->sourceRowid = r.sourceRowid;
    return true;
}

QString VIRTUAL_LIST_PERMSG::GetMark(int i) const {
    // An index out of range gives an empty string without logging, as GetContent and GetSendTime
    // also do.
    if (i < 0 || i >= GetCount())
        return {};
    return m_rows[static_cast<size_t>(i)].mark;
}

QString VIRTUAL_LIST_PERMSG::GetSendTime(int i) const {
    if (i < 0 || i >= GetCount())
        return {};
    return m_rows[static_cast<size_t>(i)].sendTime;
}
