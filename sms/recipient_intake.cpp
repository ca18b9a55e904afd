#include "sms/recipient_intake.h"

#include "core/log.h"
#include "core/sql.h"
#include "sms/row_sources.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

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

struct RecipientIntake::Source {
    enum class Kind { Triples, Selection, Query } kind = Kind::Triples;
    std::vector<RecipientTriple> triples;
    size_t next = 0;
    sqlite3* db = nullptr;
    ContactSelection selection;
    QString statementText;
    std::unique_ptr<SqlStatement> statement;
    bool started = false;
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
    source->selection = selection;
    m_sources.push_back(std::move(source));
}

void RecipientIntake::AddQuery(sqlite3* db, const QString& passedSql) {
    auto source = std::make_unique<Source>();
    source->kind = Source::Kind::Query;
    source->db = db;
    source->statementText = RecipientQueryStatement(passedSql);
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
        if (StepSource(*m_sources.front(), budget))
            m_sources.pop_front();
    }
    return !m_sources.empty();
}

void RecipientIntake::Run() {
    while (Step(1 << 20)) {
    }
}

namespace {

// The fast road into the composer's own list: rows accepted from the
// statement wait here in a small batch, the name kept as UTF-8 bytes, and go
// into the list together (VIRTUAL_LIST_BUF::AppendRows), in their order.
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

// One row of the statement into the list: through the batch when the list
// is the composer's own, else one call each.
void AddRow(VIRTUAL_LIST& list, RowBatch* batch, AddNumberCounts& counts, SqlStatement& st, int nameColumn,
            int idColumn) {
    sqlite3_stmt* h = st.handle();
    const auto* number = reinterpret_cast<const char*>(sqlite3_column_text(h, 0));
    const int numberBytes = sqlite3_column_bytes(h, 0);
    const NumberAcceptance accepted =
        AcceptNumber(std::string_view(number ? number : "", static_cast<size_t>(numberBytes)));
    if (const auto result = NotAdded(accepted)) {
        counts.Count(*result);
        return;
    }
    const int contactId = idColumn >= 0 ? sqlite3_column_int(h, idColumn) : 0;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(h, nameColumn));
    const std::string_view nameBytes(name ? name : "",
                                     static_cast<size_t>(sqlite3_column_bytes(h, nameColumn)));
    if (batch) {
        batch->Add(accepted.key, nameBytes, contactId);
        return;
    }
    counts.Count(AddRecipientKey(list, accepted.key,
                                 QString::fromUtf8(nameBytes.data(), static_cast<qsizetype>(nameBytes.size())),
                                 contactId));
}

} // namespace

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

    if (!source.started) {
        source.started = true;
        QString text;
        if (source.kind == Source::Kind::Selection) {
            const QString from = ContactSelection::FromClause(source.selection.Statement());
            if (!from.isEmpty())
                text = QStringLiteral("SELECT mobileNum,name,perNO,rowid %1").arg(from);
        } else {
            text = source.statementText;
        }
        if (!text.isEmpty() && source.db)
            source.statement = std::make_unique<SqlStatement>(source.db, text.toStdString());
        if (!source.statement || !source.statement->ok()) {
            m_queryFailed = true;
            LogWrite(g_logRun, "用传递过来的SQL查询联系人出错了");
            return true;
        }
    }

    auto* buf = dynamic_cast<VIRTUAL_LIST_BUF*>(&m_list);
    std::optional<RowBatch> batch;
    if (buf)
        batch.emplace(*buf, m_counts); // flushed on every way out
    SqlStatement& st = *source.statement;
    const bool selection = source.kind == Source::Kind::Selection;
    // Every row ticked: the rowid need not be read to ask.
    const bool everyRow = selection && source.selection.AllExcept() && source.selection.Rowids().empty();
    while (budget > 0) {
        const int rc = st.step();
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW) {
            m_queryFailed = true;
            LogWrite(g_logRun, "用传递过来的SQL查询联系人出错了");
            return true;
        }
        // Every row read costs, ticked or not, so a sparse selection still
        // hands control back.
        --budget;
        if (selection && !everyRow && !source.selection.IsTicked(st.int64(3)))
            continue;
        AddRow(m_list, batch ? &*batch : nullptr, m_counts, st, 1, selection ? 2 : -1);
    }
    return false;
}
