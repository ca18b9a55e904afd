#include "sms/recipient_intake.h"

#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "sms/row_sources.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

std::vector<RecipientTriple> TriplesFromStrings(const QStringList& flat) {
    std::vector<RecipientTriple> triples;
    triples.reserve(static_cast<size_t>(flat.size() / 3));
    for (qsizetype i = 0; i + 2 < flat.size(); i += 3) {
        bool ok = false;
        const int id = flat[i + 2].trimmed().toInt(&ok);
        triples.push_back(RecipientTriple{flat[i], flat[i + 1], ok ? id : 0});
    }
    return triples;
}

QString RecipientQueryStatement(const QString& passedSql) {
    const QString from = ContactSelection::FromClause(passedSql);
    if (from.isEmpty())
        return {};
    const bool received = passedSql.toUpper().contains(QLatin1String("RECEIVEDMSGRECORD"));
    return (received ? QStringLiteral("SELECT sendNum,name %1") : QStringLiteral("SELECT mobileNum,name %1"))
        .arg(from);
}

// Named, not anonymous: the intake's own members hold these types.
namespace recipient_intake_detail {

// Rows read on the worker, handed over a chunk at a time: each accepted
// number with its key, the contact id and the name's bytes in `names`.
struct IntakeChunk {
    struct Row {
        qint64 key;
        qint32 contactId;
        quint32 nameAt;
        quint32 nameBytes;
    };
    std::vector<Row> rows;
    std::string names;
    int empty = 0;    // numbers that were blank
    int refused = 0;  // numbers the rules refuse
    size_t taken = 0; // rows already moved into the list
};

constexpr size_t kChunkRows = 4096;
// Chunks read ahead of the list at most: the worker waits beyond that, so a
// slow list never holds a million rows twice.
constexpr size_t kChunksAhead = 16;
// How long Step waits for the worker's next chunk before it hands control
// back (the window keeps turning meanwhile).
constexpr auto kChunkWait = std::chrono::milliseconds(5);

// The rows of a source: the statement (number, name and, `withIds`, the
// contact id) and, `useRowids`, the rowids that go into the temporary table
// it names. How many rows it yields at most, when that is known before the
// read (`expectedRows`), or the statement that counts the list it reads
// (`countStatement`): the list makes room for them all at once instead of
// growing (and re-indexing every row) as they come. Either is a bound, not
// the count: rows refused, repeated or (ticked but) outside the list are in it.
struct IntakePlan {
    std::string statement;
    bool withIds = false;
    std::vector<qint64> rowids;
    bool useRowids = false;
    qint64 expectedRows = -1;
    std::string countStatement;
};

// "SELECT COUNT(*)" over the rows of `from` (a list statement from its FROM
// on), without the list's closing ORDER BY, whose sort a count does not
// need; empty when there is nothing to count.
std::string CountStatementFor(const QString& from) {
    if (from.isEmpty())
        return {};
    QString rows = from;
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    qsizetype at = -1;
    for (QRegularExpressionMatchIterator it = orderBy.globalMatch(rows); it.hasNext();)
        at = it.next().capturedStart();
    // Only an ORDER BY outside every bracket closes the list.
    if (at >= 0 && rows.indexOf(QLatin1Char(')'), at) < 0)
        rows.truncate(at);
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 %1)").arg(rows).toStdString();
}

// The selection's ticked rows in its list's order. Every row ticked: the
// list itself. Otherwise the list is filtered by the ticked (or, with "all
// except", the unticked) rowids; the filter goes into the list's own query,
// whose order clause it keeps, so a few ticked rows are a few rowid lookups.
IntakePlan SelectionPlan(const ContactSelection& selection) {
    IntakePlan plan;
    plan.withIds = true;
    const QString from = ContactSelection::FromClause(selection.Statement());
    if (from.isEmpty())
        return plan;
    if (selection.AllExcept())
        plan.countStatement = CountStatementFor(from);
    else
        plan.expectedRows = static_cast<qint64>(selection.Rowids().size());
    if (selection.AllExcept() && selection.Rowids().empty()) {
        plan.statement = QStringLiteral("SELECT mobileNum,name,perNO %1").arg(from).toStdString();
        return plan;
    }
    plan.statement = QStringLiteral("SELECT mobileNum,name,perNO FROM (SELECT mobileNum,name,perNO,rowid AS "
                                    "intake_rowid %1) WHERE intake_rowid %2 temp.intake_rowids")
                         .arg(from, selection.AllExcept() ? QStringLiteral("NOT IN") : QStringLiteral("IN"))
                         .toStdString();
    plan.useRowids = true;
    plan.rowids.assign(selection.Rowids().begin(), selection.Rowids().end());
    return plan;
}

// The worker's side of a chunk queue.
class ChunkQueue {
public:
    // False when the reader was asked to stop.
    bool Push(IntakeChunk&& chunk, bool bounded) {
        std::unique_lock lock(m_mutex);
        if (bounded)
            m_changed.wait(lock, [&] { return m_stop || m_chunks.size() < kChunksAhead; });
        if (m_stop)
            return false;
        m_chunks.push_back(std::move(chunk));
        m_changed.notify_all();
        return true;
    }
    void Finish(bool ok) {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_failed = !ok;
        m_changed.notify_all();
    }
    void Stop() {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    // The list's room made on the worker, offered before the first chunk.
    void OfferStorage(VIRTUAL_LIST_BUF::Storage&& storage) {
        std::lock_guard lock(m_mutex);
        m_storage = std::move(storage);
    }
    std::optional<VIRTUAL_LIST_BUF::Storage> TakeStorage() {
        std::lock_guard lock(m_mutex);
        std::optional<VIRTUAL_LIST_BUF::Storage> storage = std::move(m_storage);
        m_storage.reset();
        return storage;
    }
    const std::atomic<bool>& StopFlag() const { return m_stopFlag; }
    void RaiseStopFlag() { m_stopFlag = true; }
    // The rows the read yields at most, told before its first chunk; -1
    // until told (or when unknown).
    void Expect(qint64 rows) { m_expected = rows; }
    qint64 Expected() const { return m_expected; }

    // The next chunk, waiting at most `wait`; empty when none came. `finished`
    // and `failed` tell whether the reader is through.
    std::optional<IntakeChunk> Take(std::chrono::milliseconds wait, bool& finished, bool& failed) {
        std::unique_lock lock(m_mutex);
        if (m_chunks.empty() && !m_finished)
            m_changed.wait_for(lock, wait, [&] { return !m_chunks.empty() || m_finished; });
        finished = m_chunks.empty() && m_finished;
        failed = m_failed;
        if (m_chunks.empty())
            return std::nullopt;
        IntakeChunk chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_changed.notify_all();
        return chunk;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<IntakeChunk> m_chunks;
    std::optional<VIRTUAL_LIST_BUF::Storage> m_storage;
    bool m_finished = false;
    bool m_failed = false;
    bool m_stop = false;
    std::atomic<bool> m_stopFlag{false};
    std::atomic<qint64> m_expected{-1};
};

// The plan's row count ahead of its read, told to `queue`: known already,
// or counted on `db` (a failed count tells nothing; the rows still come).
void TellExpectedRows(sqlite3* db, const IntakePlan& plan, ChunkQueue& queue) {
    if (plan.expectedRows >= 0) {
        queue.Expect(plan.expectedRows);
        return;
    }
    if (plan.countStatement.empty())
        return;
    SqlStatement count(db, plan.countStatement);
    if (count.ok() && count.step() == SQLITE_ROW)
        queue.Expect(count.int64(0));
}

bool FillRowidTable(sqlite3* db, const std::vector<qint64>& rowids) {
    if (sqlite3_exec(db,
                     "DROP TABLE IF EXISTS temp.intake_rowids;"
                     "CREATE TEMP TABLE intake_rowids(id INTEGER PRIMARY KEY)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    SqlTransaction transaction(db);
    SqlStatement insert(db, "INSERT OR IGNORE INTO temp.intake_rowids(id) VALUES(?1)");
    if (!transaction.active() || !insert.ok())
        return false;
    for (qint64 rowid : rowids) {
        insert.bind(1, static_cast<int64_t>(rowid));
        if (insert.exec() != SQLITE_OK)
            return false;
    }
    return transaction.commit() == SQLITE_OK;
}

// Reads the plan's rows on `db` into `queue`, accepting each number by the
// rules as it goes. With `listRows` (the rows a VIRTUAL_LIST_BUF holds
// already, else -1) and a known bound, the list's room for them all is made
// first and offered ahead of the rows. False when a statement failed or the
// read was stopped.
bool ReadPlan(sqlite3* db, const IntakePlan& plan, ChunkQueue& queue, bool bounded, qint64 listRows) {
    if (plan.statement.empty())
        return false;
    TellExpectedRows(db, plan, queue);
    if (listRows >= 0 && queue.Expected() > 0)
        queue.OfferStorage(VIRTUAL_LIST_BUF::PrepareStorage(
            static_cast<int>(std::min<qint64>(listRows + queue.Expected(), std::numeric_limits<int>::max())),
            &queue.StopFlag()));
    if (plan.useRowids && !FillRowidTable(db, plan.rowids))
        return false;
    bool ok = true;
    {
        SqlStatement st(db, plan.statement);
        if (!st.ok())
            return false;
        sqlite3_stmt* h = st.handle();
        IntakeChunk chunk;
        chunk.rows.reserve(kChunkRows);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            const auto* number = reinterpret_cast<const char*>(sqlite3_column_text(h, 0));
            const NumberAcceptance accepted = AcceptNumber(
                std::string_view(number ? number : "", static_cast<size_t>(sqlite3_column_bytes(h, 0))));
            if (const auto result = NotAdded(accepted)) {
                (*result == AddNumberResult::Empty ? chunk.empty : chunk.refused) += 1;
            } else {
                const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(h, 1));
                const auto nameBytes = static_cast<size_t>(sqlite3_column_bytes(h, 1));
                chunk.rows.push_back({accepted.key, plan.withIds ? sqlite3_column_int(h, 2) : 0,
                                      static_cast<quint32>(chunk.names.size()),
                                      static_cast<quint32>(nameBytes)});
                if (name)
                    chunk.names.append(name, nameBytes);
            }
            if (chunk.rows.size() + static_cast<size_t>(chunk.empty + chunk.refused) >= kChunkRows) {
                if (!queue.Push(std::move(chunk), bounded))
                    return false;
                chunk = IntakeChunk{};
                chunk.rows.reserve(kChunkRows);
            }
        }
        ok = rc == SQLITE_DONE;
        if (ok && (!chunk.rows.empty() || chunk.empty + chunk.refused > 0))
            ok = queue.Push(std::move(chunk), bounded);
    }
    if (plan.useRowids)
        sqlite3_exec(db, "DROP TABLE IF EXISTS temp.intake_rowids", nullptr, nullptr, nullptr);
    return ok;
}

} // namespace recipient_intake_detail

// A database source's read: on a worker with its own connection, or (no
// file to open one on) on the calling thread at the first step.
struct RecipientIntake::Reader {
    recipient_intake_detail::ChunkQueue queue;
    std::thread thread;
    std::optional<recipient_intake_detail::IntakeChunk> current;
    bool roomMade = false; // the list made room for the expected rows

    ~Reader() {
        queue.RaiseStopFlag();
        queue.Stop();
        if (thread.joinable())
            thread.join();
    }

    // `listRows`: see ReadPlan.
    void Start(sqlite3* db, recipient_intake_detail::IntakePlan plan, qint64 listRows) {
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        if (!file || !*file) {
            queue.Finish(db && recipient_intake_detail::ReadPlan(db, plan, queue, false, listRows));
            return;
        }
        thread = std::thread([this, path = QString::fromUtf8(file), plan = std::move(plan), listRows] {
            bool ok = false;
            if (OwnConnection own = OpenOwnConnection(path)) {
                // A stop also ends the sort of a whole list at once.
                InterruptWhenStopped(own.get(), &queue.StopFlag());
                ok = recipient_intake_detail::ReadPlan(own.get(), plan, queue, true, listRows);
            }
            // Closed before the end is told, so the join that follows it on
            // the window's thread does not wait for the close.
            queue.Finish(ok);
        });
    }
};

struct RecipientIntake::Source {
    enum class Kind { Triples, Selection, Query } kind = Kind::Triples;
    std::vector<RecipientTriple> triples;
    size_t next = 0;
    sqlite3* db = nullptr;
    // Made when the source is queued: the rowids are copied once, into a
    // plain vector.
    recipient_intake_detail::IntakePlan plan;
    std::unique_ptr<Reader> reader;
};

RecipientIntake::RecipientIntake(VIRTUAL_LIST& list) : m_list(list) {}

RecipientIntake::~RecipientIntake() = default;

void RecipientIntake::AddTriples(std::vector<RecipientTriple> triples) {
    auto source = std::make_unique<Source>();
    source->kind = Source::Kind::Triples;
    source->triples = std::move(triples);
    m_sources.push_back(std::move(source));
}

void RecipientIntake::AddSelection(sqlite3* db, const ContactSelection& selection) {
    if (selection.IsEmpty())
        return;
    auto source = std::make_unique<Source>();
    source->kind = Source::Kind::Selection;
    source->db = db;
    source->plan = recipient_intake_detail::SelectionPlan(selection);
    m_sources.push_back(std::move(source));
}

void RecipientIntake::AddQuery(sqlite3* db, const QString& passedSql) {
    auto source = std::make_unique<Source>();
    source->kind = Source::Kind::Query;
    source->db = db;
    source->plan.statement = RecipientQueryStatement(passedSql).toStdString();
    m_sources.push_back(std::move(source));
}

bool RecipientIntake::Done() const {
    return m_sources.empty();
}

void RecipientIntake::Cancel() {
    m_sources.clear();
}

bool RecipientIntake::Step(int maxRows) {
    int budget = std::max(1, maxRows);
    while (budget > 0 && !m_sources.empty()) {
        // A source that is not through has used the budget, or its worker
        // has nothing ready yet: either way the caller gets control back.
        if (!StepSource(*m_sources.front(), budget))
            break;
        m_sources.pop_front();
    }
    return !m_sources.empty();
}

void RecipientIntake::Run() {
    while (Step(1 << 20)) {
    }
}

namespace {

// The fast road into the composer's own list: rows accepted by the worker
// wait here in a small batch and go into the list together
// (VIRTUAL_LIST_BUF::AppendRows), in their order.
class RowBatch {
public:
    static constexpr size_t kRows = 64;
    RowBatch(VIRTUAL_LIST_BUF& list, AddNumberCounts& counts) : m_list(list), m_counts(counts) {}
    ~RowBatch() { Flush(); }
    void Add(qint64 key, std::string_view nameUtf8, int contactId) {
        NumberRow& row = m_rows[m_size++];
        row = NumberRow{};
        row.key = key;
        row.contactId = contactId;
        row.SetName(nameUtf8);
        if (m_size == kRows)
            Flush();
    }
    void Flush() {
        m_list.AppendRows(m_rows, m_size, m_added);
        for (size_t i = 0; i < m_size; ++i)
            m_counts.Count(m_added[i] ? AddNumberResult::Added : AddNumberResult::Duplicate);
        m_size = 0;
    }

private:
    VIRTUAL_LIST_BUF& m_list;
    AddNumberCounts& m_counts;
    NumberRow m_rows[kRows];
    bool m_added[kRows] = {};
    size_t m_size = 0;
};

} // namespace

void RecipientIntake::Fail() {
    m_queryFailed = true;
    LogWrite(g_logRun, "用传递过来的SQL查询联系人出错了");
}

// True when the source is exhausted (or failed).
bool RecipientIntake::StepSource(Source& source, int& budget) {
    if (source.kind == Source::Kind::Triples) {
        while (budget > 0 && source.next < source.triples.size()) {
            const RecipientTriple& t = source.triples[source.next++];
            m_counts.Count(AddRecipientNumber(m_list, t.number, t.name, t.contactId));
            --budget;
        }
        return source.next >= source.triples.size();
    }
    if (!source.reader) {
        if (source.plan.statement.empty() || !source.db) {
            Fail();
            return true;
        }
        source.reader = std::make_unique<Reader>();
        // The composer's own list gets its room from the worker; another
        // list makes it here once the bound is known.
        const bool ownList = dynamic_cast<VIRTUAL_LIST_BUF*>(&m_list) != nullptr;
        source.reader->roomMade = ownList;
        source.reader->Start(source.db, std::move(source.plan), ownList ? m_list.GetCount() : -1);
    }
    return StepReader(source, budget);
}

// Room for `rows` more rows in a list other than the composer's own (whose
// room the worker makes), made at once.
void RecipientIntake::MakeRoom(qint64 rows) {
    const qint64 total = std::min<qint64>(m_list.GetCount() + rows, std::numeric_limits<int>::max());
    if (auto* perMessage = dynamic_cast<VIRTUAL_LIST_PERMSG*>(&m_list))
        perMessage->Reserve(static_cast<int>(total));
}

bool RecipientIntake::StepReader(Source& source, int& budget) {
    Reader& reader = *source.reader;
    if (!reader.roomMade && reader.queue.Expected() >= 0) {
        reader.roomMade = true;
        MakeRoom(reader.queue.Expected());
    }
    auto* buf = dynamic_cast<VIRTUAL_LIST_BUF*>(&m_list);
    std::optional<RowBatch> batch;
    if (buf)
        batch.emplace(*buf, m_counts); // flushed on every way out
    bool waited = false;
    while (budget > 0) {
        if (!reader.current || reader.current->taken >= reader.current->rows.size()) {
            bool finished = false;
            bool failed = false;
            // One wait per step at most: with nothing ready the window turns.
            reader.current =
                reader.queue.Take(waited ? std::chrono::milliseconds(0) : recipient_intake_detail::kChunkWait,
                                  finished, failed);
            waited = true;
            if (!reader.current) {
                if (!finished)
                    return false;
                if (failed)
                    Fail();
                return true;
            }
            for (int i = 0; i < reader.current->empty; ++i)
                m_counts.Count(AddNumberResult::Empty);
            for (int i = 0; i < reader.current->refused; ++i)
                m_counts.Count(AddNumberResult::Refused);
            budget -= reader.current->empty + reader.current->refused;
        }
        // Room made on the worker comes before its first chunk.
        if (std::optional<VIRTUAL_LIST_BUF::Storage> storage =
                buf ? reader.queue.TakeStorage() : std::nullopt) {
            batch->Flush();
            buf->Adopt(*storage);
        }
        recipient_intake_detail::IntakeChunk& chunk = *reader.current;
        while (budget > 0 && chunk.taken < chunk.rows.size()) {
            const recipient_intake_detail::IntakeChunk::Row& row = chunk.rows[chunk.taken++];
            const std::string_view name(chunk.names.data() + row.nameAt, row.nameBytes);
            --budget;
            if (batch) {
                batch->Add(row.key, name, row.contactId);
                continue;
            }
            m_counts.Count(AddRecipientKey(
                m_list, row.key, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                row.contactId));
        }
    }
    return false;
}
