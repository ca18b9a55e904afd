/*
 * Reads an SQLite list into RowSource a window at a time, and keeps a Fixed list's order in
 * RowidOrder. Open (or Prepare, then Adopt) fixes the statement, the row count and, for a Fixed
 * list, the rowids in list order plus two statements that read rows by rowid. Cell reads then go
 * through EnsureLocked and LoadLocked, which fill m_cache one window at a time: by LIMIT/OFFSET on
 * the statement (Paged) or by rowid (Fixed). The members that read or change the cache take
 * m_mutex, which is recursive so the owner can hold it across several calls.
 */
#include "core/row_source.h"

#include "core/sql.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <climits>
#include <limits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Start of the first whole-word FROM in any case, or -1 when there is none. The first occurrence
// counts, wherever it stands in the statement.
int FromPosition(const QString& statement) {
    static const QRegularExpression from(QStringLiteral("\\bFROM\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(statement);
    return m.hasMatch() ? static_cast<int>(m.capturedStart()) : -1;
}

// A pass this long has sorted enough rows for the engine's freed sort
// memory to be worth handing back.
constexpr size_t kTrimAfterRows = 100'000;

// Only glibc's allocator is asked to return memory; on other platforms this does nothing.
void ReleaseFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Empty when the range covers the whole result. Otherwise the LIMIT is always written because an
// OFFSET needs one, and SQLite reads a negative limit as no limit. For example, offset 10 with
// limit -1 gives " LIMIT -1 OFFSET 10".
std::string RangeClause(const RowSource::Range& range) {
    if (range.offset <= 0 && range.limit < 0)
        return {};
    return " LIMIT " + std::to_string(range.limit) + " OFFSET " +
           std::to_string(std::max<qint64>(0, range.offset));
}

} // namespace

// The tail reserves one full block when it is empty, so it does not reallocate while filling.
// Sealing at exactly kBlockRows keeps every sealed block at 4096 rows, which lets operator[] find
// a block with a shift and a mask.
void RowidOrder::push_back(qint64 rowid) {
    if (m_tail.empty())
        m_tail.reserve(kBlockRows);
    m_tail.push_back(rowid);
    ++m_size;
    if (m_tail.size() == kBlockRows)
        Seal();
}

// Picks the most compact of three forms for a full tail: a run stepping by one, packed offsets, or
// whole rowids.
void RowidOrder::Seal() {
    Block block;
    const qint64 first = m_tail.front();
    bool up = true, down = true;
    qint64 low = first, high = first;
    for (size_t i = 1; i < m_tail.size(); ++i) {
        const qint64 r = m_tail[i];
        const qint64 previous = m_tail[i - 1];
        // The max and min checks keep previous+1 and previous-1 from overflowing.
        up = up && previous != std::numeric_limits<qint64>::max() && r == previous + 1;
        down = down && previous != std::numeric_limits<qint64>::min() && r == previous - 1;
        low = std::min(low, r);
        high = std::max(high, r);
    }
    if (up || down) {
        block.base = first;
        block.step = up ? 1 : -1;
    } else if (const quint64 span = static_cast<quint64>(high) - static_cast<quint64>(low);
               span <= UINT32_MAX) {
        // Offsets are taken from the smallest rowid, not the first one, so none of them is
        // negative.
        block.base = low;
        // For example, a span of 1,000,000 gives 20 bits, so 4096 offsets take 4096*20/64 = 1280
        // words. When all rowids are equal, the span 0 gives 0 bits and nothing is stored.
        const int bits = static_cast<int>(std::bit_width(span));
        block.bits = bits;
        block.packed.assign((m_tail.size() * bits + 63) / 64, 0);
        size_t at = 0; // bit position; with 0 bits every rowid is `base` and nothing is stored
        for (size_t i = 0; bits > 0 && i < m_tail.size(); ++i) {
            const qint64 r = m_tail[i];
            const quint64 offset = static_cast<quint64>(r) - static_cast<quint64>(low);
            const size_t word = at / 64;
            const int shift = static_cast<int>(at % 64);
            block.packed[word] |= offset << shift;
            // An offset that starts near the end of a word spills into the next word. With shift
            // 50 and 20 bits, 6 bits go into word+1. Because bits is at most 32, a spill needs a
            // shift above 32, so 64-shift stays below 64.
            if (shift + bits > 64)
                block.packed[word + 1] |= offset >> (64 - shift);
            at += bits;
        }
    } else {
        // The span exceeds 32 bits, so the rowids are copied whole.
        block.wide = m_tail;
    }
    m_blocks.push_back(std::move(block));
    m_tail.clear(); // keeps its capacity for the next block
}

// For example, row 5000 is in block 1 (5000>>12) at index 904 (5000&4095). When the block number
// equals the count of sealed blocks, the row is in the tail. The caller must keep row below
// size().
qint64 RowidOrder::operator[](size_t row) const {
    const size_t b = row >> kBlockShift;
    const size_t i = row & (kBlockRows - 1);
    if (b == m_blocks.size())
        return m_tail[i];
    const Block& block = m_blocks[b];
    // A nonzero step marks a run. For example, a descending run with base 100 gives 97 at index 3.
    if (block.step)
        return block.base + block.step * static_cast<qint64>(i);
    if (block.bits >= 0) {
        const int bits = block.bits;
        if (bits == 0)
            return block.base;
        const size_t at = i * bits;
        const size_t word = at / 64;
        const int shift = static_cast<int>(at % 64);
        quint64 offset = block.packed[word] >> shift;
        if (shift + bits > 64)
            offset |= block.packed[word + 1] << (64 - shift);
        // Clears the bits of the neighbouring offset. Because bits is at most 32, the shift stays
        // below 64.
        offset &= (quint64{1} << bits) - 1; // bits <= 32
        return static_cast<qint64>(static_cast<quint64>(block.base) + offset);
    }
    return block.wide[i];
}

// Swapping with empty vectors frees their capacity, including the tail's reserved block, which
// clear() alone would keep.
void RowidOrder::clear() {
    std::vector<Block>().swap(m_blocks);
    std::vector<qint64>().swap(m_tail);
    m_size = 0;
}

// Counts capacities, so memory that is reserved but unused is included.
size_t RowidOrder::Bytes() const {
    size_t bytes = m_blocks.capacity() * sizeof(Block) + m_tail.capacity() * sizeof(qint64);
    for (const Block& block : m_blocks)
        bytes += block.packed.capacity() * sizeof(quint64) + block.wide.capacity() * sizeof(qint64);
    return bytes;
}

QString RowSource::FromClause(const QString& statement) {
    const int at = FromPosition(statement);
    return at < 0 ? QString() : statement.mid(at);
}

// For example, "select a, b FROM t" gives "a, b". Prepare reuses this to read the same columns by
// rowid.
QString RowSource::SelectList(const QString& statement) {
    const int at = FromPosition(statement);
    if (at < 0)
        return {};
    QString head = statement.left(at).trimmed();
    if (head.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        head = head.mid(6);
    return head.trimmed();
}

// m_order and m_bound are kept. A count of 0 makes every row access return early.
void RowSource::Close() {
    std::lock_guard lock(m_mutex);
    m_db = nullptr;
    m_statement.clear();
    m_count = 0;
    m_columns = 0;
    m_range = {};
    m_rowids.clear();
    m_byRowid.clear();
    m_byRowidRange.clear();
    m_cache.clear();
}

// Adopt runs even when Prepare fails, so a failed open shows a list of zero rows rather than the
// earlier one.
bool RowSource::Open(sqlite3* db, const QString& statement, RowOrder order, const QString& countStatement,
                     const Range& range, const QString& passColumns, const PassVisitor& visit) {
    // Frees the old cache and order before the new pass builds its own.
    Close();
    Pass pass;
    const bool ok = Prepare(db, statement, order, countStatement, range, passColumns, visit, pass);
    Adopt(db, std::move(pass));
    return ok;
}

// m_columns stays 0 until the first row is stored.
void RowSource::Adopt(sqlite3* db, Pass&& pass) {
    Close();
    std::lock_guard lock(m_mutex);
    m_db = db;
    m_statement = std::move(pass.statement);
    m_order = pass.order;
    m_range = pass.range;
    m_count = pass.count;
    m_rowids = std::move(pass.rowids);
    m_byRowid = std::move(pass.byRowid);
    m_byRowidRange = std::move(pass.byRowidRange);
}

bool RowSource::Prepare(sqlite3* db, const QString& statement, RowOrder order, const QString& countStatement,
                        const Range& range, const QString& passColumns, const PassVisitor& visit, Pass& out) {
    // Resetting out keeps fields of an earlier pass out of this one, including out a failed one.
    out = Pass{};
    out.statement = statement;
    out.order = order;
    out.range = range;
    const QString from = FromClause(statement);
    if (from.isEmpty())
        return false;

    // Paged count: the first column of the count statement, minus the offset, capped by the limit
    // and by INT_MAX. For example, total 500, offset 100 and limit 300 give min(400, 300) = 300. A
    // count statement that returns no row counts as 0.
    if (order == RowOrder::Paged) {
        if (countStatement.isEmpty())
            return false;
        SqlStatement count(db, countStatement.toStdString());
        if (!count.ok())
            return false;
        const int rc = count.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return false;
        qint64 total = rc == SQLITE_ROW ? count.int64(0) : 0;
        total = std::max<qint64>(0, total - std::max<qint64>(0, range.offset));
        if (range.limit >= 0)
            total = std::min(total, range.limit);
        out.count = static_cast<int>(std::min<qint64>(total, INT_MAX));
        return true;
    }

    // The table after FROM names where the rows are read by rowid.
    static const QRegularExpression tableName(QStringLiteral("^FROM\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The table must follow FROM directly as a plain identifier; otherwise the open fails.
    const QRegularExpressionMatch table = tableName.match(from);
    if (!table.hasMatch())
        return false;
    out.byRowid = QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                      .arg(SelectList(statement), table.captured(1))
                      .toStdString();
    // rowid is appended as the last column so LoadFixedWindow can match each row to its place in
    // the list. ORDER BY rowid lets it walk its sorted list in step with the results.
    out.byRowidRange = QStringLiteral("SELECT %1,rowid FROM %2 WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
                           .arg(SelectList(statement), table.captured(1))
                           .toStdString();

    QString pass = QStringLiteral("SELECT rowid");
    if (!passColumns.isEmpty())
        pass += QLatin1Char(',') + passColumns;
    int rc;
    {
        // Keeps everything after FROM, including WHERE and ORDER BY, so rowids arrive in list
        // order. The range is applied here, so Fixed row numbers already start after the offset.
        SqlStatement st(db, (pass + QLatin1Char(' ') + from).toStdString() + RangeClause(range));
        if (!st.ok())
            return false;
        while ((rc = st.step()) == SQLITE_ROW) {
            // Before the push, size() is this row's number, starting at 0.
            if (visit)
                visit(static_cast<int>(out.rowids.size()), st.int64(0), st);
            out.rowids.push_back(st.int64(0));
        }
    }
    // The engine's sorter has freed what it held for a long pass; the
    // allocator would otherwise keep that memory for good.
    if (out.rowids.size() >= kTrimAfterRows)
        ReleaseFreeMemory();
    // A step that failed or was interrupted leaves a partial order; it is dropped so the list is
    // empty rather than cut short.
    if (rc != SQLITE_DONE) {
        out.rowids.clear();
        return false;
    }
    out.count = static_cast<int>(out.rowids.size());
    return true;
}

// Close runs before the self check, so copying a source onto itself empties it and returns false.
// scoped_lock takes both mutexes without risking deadlock. The cache is not copied.
bool RowSource::OpenCopy(sqlite3* db, const RowSource& other) {
    Close();
    if (&other == this)
        return false;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    if (!other.m_db || other.m_statement.isEmpty())
        return false;
    m_db = db;
    m_statement = other.m_statement;
    m_order = other.m_order;
    m_range = other.m_range;
    m_count = other.m_count;
    m_columns = other.m_columns;
    m_rowids = other.m_rowids;
    m_byRowid = other.m_byRowid;
    m_byRowidRange = other.m_byRowidRange;
    return true;
}

size_t RowSource::CachedRows() const {
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}

bool RowSource::IsCached(int row) const {
    std::lock_guard lock(m_mutex);
    return m_cache.count(row) != 0;
}

void RowSource::Load(int row) {
    std::lock_guard lock(m_mutex);
    if (row < 0 || row >= m_count || m_cache.count(row))
        return;
    LoadLocked(row);
}

// Loading the window for one end often covers the other end too; the second check then skips the
// load. For example, rows 100..150 are both covered by window 0..3999.
void RowSource::Hint(int first, int last) {
    std::lock_guard lock(m_mutex);
    first = std::max(0, first);
    last = std::min(last, m_count - 1);
    if (first > last)
        return;
    if (!m_cache.count(first))
        LoadLocked(first);
    if (!m_cache.count(last))
        LoadLocked(last);
}

// A row already cached is left as it is, so overlapping windows do not overwrite cells changed by
// SetCell. The byte count copies text containing NUL bytes in full, and a null text pointer
// becomes an empty string.
void RowSource::StoreRow(int row, SqlStatement& st, int columns) {
    if (m_cache.count(row))
        return;
    if (columns < 0)
        columns = st.columnCount();
    m_columns = columns;
    RECORD_CACHE& entry = m_cache[row];
    entry.values.reserve(columns);
    sqlite3_stmt* h = st.handle();
    for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(h, c) == SQLITE_NULL) {
            entry.values.emplace_back(std::nullopt);
        } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
            entry.values.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(h, c)));
        }
    }
}

// Sorting the missing rows by rowid puts rows that share a rowid next to each other, and matches
// the ranged read's ORDER BY rowid.
void RowSource::LoadFixedWindow(int start, int end) {
    // The rows still missing, by rowid.
    std::vector<std::pair<qint64, int>> wanted;
    wanted.reserve(end - start);
    for (int r = start; r < end; ++r)
        if (!m_cache.count(r))
            wanted.emplace_back(m_rowids[r], r);
    if (wanted.empty())
        return;
    std::sort(wanted.begin(), wanted.end());
    const qint64 low = wanted.front().first;
    const qint64 high = wanted.back().first;

    // Lists in (nearly) insertion order, such as the numbers of one send or
    // records by time, keep their rowids close together: one sequential read
    // of the span is then far cheaper than a lookup per row. A sparse window
    // (a list sorted by text) is read row by row.
    const qint64 span = high - low + 1;
    // The span is dense enough when there are at least 64 missing rows and the span is at most 4
    // times their count. For example, 2000 rows in a span of 8000 qualify, but a span of 8001 does
    // not.
    if (wanted.size() >= 64 && span <= static_cast<qint64>(wanted.size()) * 4) {
        SqlStatement st(m_db, m_byRowidRange);
        if (st.ok()) {
            st.bind(1, static_cast<int64_t>(low)).bind(2, static_cast<int64_t>(high));
            const int columns = st.columnCount() - 1; // the rowid read last is not a cell
            auto next = wanted.begin();
            while (next != wanted.end() && st.step() == SQLITE_ROW) {
                const qint64 rowid = st.int64(columns);
                // Rows in the span that the window does not want are skipped by moving next up to
                // the current rowid.
                while (next != wanted.end() && next->first < rowid)
                    ++next;
                // A rowid may stand in the list more than once (a join);
                // every row that shows it gets the cells.
                for (auto it = next; it != wanted.end() && it->first == rowid; ++it)
                    StoreRow(it->second, st, columns);
            }
            // Wanted rows that the table no longer has stay uncached. If the ranged statement
            // cannot be prepared, the code falls back to reading row by row.
            return;
        }
    }

    SqlStatement st(m_db, m_byRowid);
    if (!st.ok())
        return;
    // One read transaction for the window: outside one, every lookup would
    // take and drop the file's read lock and check the log on its own, which
    // costs more than the lookup.
    const bool ownTransaction =
        sqlite3_get_autocommit(m_db) && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const auto& [rowid, r] : wanted) {
        st.reset();
        st.bind(1, static_cast<int64_t>(rowid));
        if (st.step() == SQLITE_ROW)
            StoreRow(r, st);
    }
    // The statement is reset before COMMIT so it no longer holds the read open.
    st.reset();
    if (ownTransaction && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void RowSource::LoadLocked(int row) {
    if (!m_db || m_count == 0)
        return;
    const int start = std::max(0, row - kWindowLead);
    // For example, with 10000 rows: row 5000 gives the window 3000..6999, row 100 gives 0..3999,
    // and row 9900 gives 7900..9999. Pruning happens only when the cache holds more than m_bound
    // rows, keeping rows inside the new window.
    const int end = std::min(m_count, start + kWindowRows); // exclusive
    // Past its bound the cache keeps only the rows of the new window, so
    // memory stays at one window and close jumps do not read rows again.
    if (static_cast<int>(m_cache.size()) > m_bound)
        std::erase_if(m_cache, [&](const auto& entry) { return entry.first < start || entry.first >= end; });

    if (m_order == RowOrder::Fixed) {
        LoadFixedWindow(start, end);
        return;
    }

    // The range offset is added here because Paged row numbers count from it. For example, offset
    // 100 and start 3000 give OFFSET 3100. m_count already caps end, so the range limit is not
    // appended.
    const qint64 offset = std::max<qint64>(0, m_range.offset) + start;
    const std::string sql = m_statement.toStdString() + " LIMIT " + std::to_string(end - start) + " OFFSET " +
                            std::to_string(offset);
    SqlStatement st(m_db, sql);
    if (!st.ok())
        return;
    int r = start;
    // Rows past the current end of the result stay uncached.
    while (r < end && st.step() == SQLITE_ROW)
        StoreRow(r++, st);
}

// The returned pointer is valid only under the lock and until the next load, which may erase or
// rehash the cache.
const RECORD_CACHE* RowSource::EnsureLocked(int row) {
    auto it = m_cache.find(row);
    if (it == m_cache.end()) {
        LoadLocked(row);
        it = m_cache.find(row);
        if (it == m_cache.end())
            return nullptr;
    }
    return &it->second;
}

std::optional<QString> RowSource::Cell(int row, int column) {
    std::lock_guard lock(m_mutex);
    if (row < 0 || row >= m_count)
        return std::nullopt;
    const RECORD_CACHE* entry = EnsureLocked(row);
    if (!entry || column < 0 || column >= entry->Count() || !entry->values[column])
        return std::nullopt;
    return QString::fromStdString(*entry->values[column]);
}

QString RowSource::CellText(int row, int column) {
    return Cell(row, column).value_or(QString());
}

// For a Paged list, the last cell's text is converted to a number; text that is not numeric gives
// 0.
qint64 RowSource::Rowid(int row) {
    std::lock_guard lock(m_mutex);
    if (row < 0 || row >= m_count)
        return 0;
    if (m_order == RowOrder::Fixed)
        return m_rowids[row];
    const RECORD_CACHE* entry = EnsureLocked(row);
    if (!entry || entry->values.empty() || !entry->values.back())
        return 0;
    return QByteArray::fromStdString(*entry->values.back()).toLongLong();
}

bool RowSource::ForEachRowid(int first, int last, const std::function<void(int, qint64)>& visit) {
    std::lock_guard lock(m_mutex);
    first = std::max(0, first);
    last = std::min(last, m_count - 1);
    if (first > last)
        return true;
    if (m_order == RowOrder::Fixed) {
        for (int r = first; r <= last; ++r)
            visit(r, m_rowids[r]);
        return true;
    }
    // A Paged list is read with a fresh rowid query over the same window, offset by the range, so
    // the cache is not touched.
    SqlStatement st(m_db, ("SELECT rowid " + FromClause(m_statement)).toStdString() + " LIMIT " +
                              std::to_string(last - first + 1) + " OFFSET " +
                              std::to_string(std::max<qint64>(0, m_range.offset) + first));
    if (!st.ok())
        return false;
    int r = first;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        visit(r++, st.int64(0));
    return rc == SQLITE_DONE;
}

// Only cached rows can be changed. A row reloaded after its window was dropped comes from the
// database again.
bool RowSource::SetCell(int row, int column, const std::optional<std::string>& value) {
    std::lock_guard lock(m_mutex);
    const auto it = m_cache.find(row);
    if (it == m_cache.end() || column < 0 || column >= it->second.Count())
        return false;
    it->second.values[column] = value;
    return true;
}

void RowSource::DropCache() {
    std::lock_guard lock(m_mutex);
    m_cache.clear();
}
