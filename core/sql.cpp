/*
 * Wraps the sqlite3 C API for the rest of the program. ExecSql runs statement text through
 * sqlite3_exec and routes row callbacks through a CallbackFrame, so a callback's deliberate stop
 * can be told apart from a failure. SqlStatement owns one prepared statement, remembers the first
 * failed bind and refuses to step until reset() clears it. SqlTransaction opens BEGIN IMMEDIATE
 * and rolls back in its destructor unless commit succeeded. AllocateId takes MAX over the given
 * columns and checks it against a process-wide, mutex-guarded map of reserved ranges.
 */
#include "core/sql.h"

#include "core/convert.h"
#include "core/log.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace {

// Writes two log lines: the code and message ending in an arrow, then the statement on a line of
// its own. A null message becomes empty.
void LogFailedStatement(int code, const char* message, std::string_view sql) {
    std::string line = "ERROR, ErrCode =" + std::to_string(code) +
                       ",SQL error info=" + (message ? message : "") + ",SQL=\u2193";
    LogWrite(g_logRun, line);
    LogWrite(g_logRun, sql);
}

// Holds either a plain callback with its context or a pointer to a callable; a non-null function
// selects the callable. `stopped` lets Exec tell a requested stop from an engine abort.
struct CallbackFrame {
    SqlRowCallback callback;
    void* context;
    const SqlRowFunction* function;
    bool stopped = false;
};

// Maps the callable's bool (true means go on) to sqlite3_exec's convention. For example, false
// becomes 1, which makes sqlite3_exec stop with SQLITE_ABORT.
int Trampoline(void* p, int columns, char** values, char** names) {
    auto* frame = static_cast<CallbackFrame*>(p);
    int rc = frame->function ? ((*frame->function)(columns, values, names) ? 0 : 1)
                             : frame->callback(frame->context, columns, values, names);
    if (rc != 0)
        frame->stopped = true;
    return rc;
}

int Exec(std::string* errorOut, sqlite3* db, std::string_view sql, CallbackFrame* frame) {
    if (!db)
        return SQLITE_ERROR;
    // The copy gives sqlite3_exec the NUL-terminated text it needs; a string_view need not end in
    // one.
    const std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), frame ? Trampoline : nullptr, frame, &message);
    // A row callback that has what it needs stops the query; that is no failure.
    if (rc == SQLITE_ABORT && frame && frame->stopped)
        rc = SQLITE_INTERRUPT;
    // The message sqlite3_exec allocated is preferred, and the connection's last message is the
    // fallback.
    if (rc != SQLITE_OK && rc != SQLITE_INTERRUPT) {
        const char* msg = message ? message : sqlite3_errmsg(db);
        if (errorOut)
            *errorOut = msg ? msg : "";
        LogFailedStatement(rc, msg, text);
    }
    // sqlite3_free accepts a null pointer, so this runs on every path.
    sqlite3_free(message);
    return rc;
}

// The first character must be a letter or '_' and every other one alphanumeric or '_': "send_id"
// passes, while "", "1x" and "a-b" fail. AllocateId checks names with this before pasting them
// into SQL.
bool IsIdentifier(std::string_view s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Byte-wise lower-casing; it makes "SendInfo" and "sendinfo" share one reserved entry in
// AllocateId.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

int ExecSql(std::string* errorOut, sqlite3* db, std::string_view sql, SqlRowCallback callback,
            void* context) {
    if (!callback)
        return Exec(errorOut, db, sql, nullptr);
    // The frame lives on this stack for the whole Exec call, which is as long as sqlite3_exec uses
    // it.
    CallbackFrame frame{callback, context, nullptr};
    return Exec(errorOut, db, sql, &frame);
}

int ExecSql(std::string* errorOut, sqlite3* db, std::string_view sql, const SqlRowFunction& row) {
    // An empty std::function counts as no callback.
    if (!row)
        return Exec(errorOut, db, sql, nullptr);
    CallbackFrame frame{nullptr, nullptr, &row};
    return Exec(errorOut, db, sql, &frame);
}

void LogSqlError(const std::string& message, int code, std::string_view text) {
    if (code == 0)
        return;
    std::string line = "SQL ERROR:" + message + ",MY ERROR:";
    line.append(text);
    LogWrite(g_logRun, line);
}

void LogSqlError(const std::string& message, int code, const QString& text) {
    LogSqlError(message, code, std::string_view(UnicodeToUtf8(text)));
}

// A ' byte never occurs inside a multi-byte UTF-8 sequence, so doubling each one byte by byte
// leaves other characters intact: it's becomes it''s.
std::string SqlEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    for (char c : utf8) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out;
}

std::string SqlEscape(const QString& text) {
    return SqlEscape(std::string_view(UnicodeToUtf8(text)));
}

std::string SqlQuote(std::string_view utf8) {
    return "'" + SqlEscape(utf8) + "'";
}

std::string SqlQuote(const QString& text) {
    return "'" + SqlEscape(text) + "'";
}

std::string SqlErrorText(sqlite3* db) {
    return db ? std::string(sqlite3_errmsg(db)) : std::string("no database");
}

std::string DayRangeCondition(std::string_view column, const QDate& from, const QDate& to) {
    const std::string name(column);
    std::string condition;
    // The comparison is textual. With from day D, a value "D 00:00:00" is greater than 'D' and
    // passes. With to day D, "< 'D'" takes earlier days and "like 'D%'" takes any time on D. An
    // invalid date adds nothing, and with both invalid the result is empty.
    if (from.isValid())
        condition += " AND " + name + ">" + SqlQuote(from.toString(QStringLiteral("yyyy-MM-dd")));
    if (to.isValid()) {
        const QString day = to.toString(QStringLiteral("yyyy-MM-dd"));
        condition += " AND (" + name + "<" + SqlQuote(day) + " OR " + name + " like " +
                     SqlQuote(day + QLatin1Char('%')) + ")";
    }
    return condition;
}

// A count of 0 gives ""; 3 gives "?,?,?".
std::string SqlParameterList(size_t count) {
    std::string list;
    list.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        list += i ? ",?" : "?";
    return list;
}

bool IsTableColumn(sqlite3* db, std::string_view table, std::string_view column) {
    if (!db)
        return false;
    // Table and column are bound as parameters, so neither enters the SQL text. An unknown table
    // yields no row, and therefore false.
    SqlStatement st(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
    st.bind(1, table).bind(2, column);
    return st.step() == SQLITE_ROW;
}

// ---------------------------------------------------------------- statement

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) : m_db(db), m_sql(sql) {
    if (!db) {
        m_prepareResult = SQLITE_ERROR;
        return;
    }
    // An SQL text holding no statement prepares with SQLITE_OK but leaves m_stmt null.
    m_prepareResult = sqlite3_prepare_v2(db, m_sql.c_str(), static_cast<int>(m_sql.size()), &m_stmt, nullptr);
    if (m_prepareResult != SQLITE_OK) {
        logFailure(m_prepareResult);
        // m_stmt is set back to null so that ok() reports the failure and every accessor sees no
        // statement.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(m_stmt);
}

// sqlite3_errmsg reports the connection's latest error, so this must run right after the failing
// call.
void SqlStatement::logFailure(int code) {
    LogFailedStatement(code, sqlite3_errmsg(m_db), m_sql);
}

void SqlStatement::keepBindResult(int code) {
    // Only the first failure is kept and logged. If binds 2 and 3 both fail, bind 2's code stays
    // and one line is written.
    if (code == SQLITE_OK || m_bindResult != SQLITE_OK)
        return;
    m_bindResult = code;
    logFailure(code);
}

// With SQLITE_TRANSIENT the engine copies the bytes before returning, so the caller's buffer may
// vanish right after the call.
SqlStatement& SqlStatement::bind(int index, std::string_view utf8) {
    // The 64-bit length: a text too long for the engine is refused, never cut.
    if (m_stmt)
        keepBindResult(
            sqlite3_bind_text64(m_stmt, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

// The UTF-8 temporary lives only until this call returns; the copy the other overload requests is
// what makes that enough.
SqlStatement& SqlStatement::bind(int index, const QString& text) {
    return bind(index, std::string_view(UnicodeToUtf8(text)));
}

SqlStatement& SqlStatement::bind(int index, int64_t value) {
    if (m_stmt)
        keepBindResult(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

SqlStatement& SqlStatement::bind(int index, double value) {
    if (m_stmt)
        keepBindResult(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

SqlStatement& SqlStatement::bindNull(int index) {
    if (m_stmt)
        keepBindResult(sqlite3_bind_null(m_stmt, index));
    return *this;
}

int SqlStatement::step() {
    if (!m_stmt)
        return m_prepareResult == SQLITE_OK ? SQLITE_MISUSE : m_prepareResult;
    if (m_bindResult != SQLITE_OK)
        return m_bindResult; // logged when the bind failed
    int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        logFailure(rc);
        // The reset lets the next step run the statement from its start.
        sqlite3_reset(m_stmt);
    }
    return rc;
}

int SqlStatement::exec() {
    int rc;
    while ((rc = step()) == SQLITE_ROW) {
    }
    if (m_stmt)
        sqlite3_reset(m_stmt);
    // Rows are discarded, and the reset afterwards lets the statement be rebound and run again. A
    // kept bind failure is returned here without running, and exec never clears it.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void SqlStatement::reset() {
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_bindResult = SQLITE_OK;
}

int SqlStatement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

bool SqlStatement::isNull(int column) const {
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int64_t SqlStatement::int64(int column) const {
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

double SqlStatement::real(int column) const {
    return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

// sqlite3_column_text is called before sqlite3_column_bytes so that the byte count matches the
// text; the length also keeps embedded NUL bytes.
std::string SqlStatement::text(int column) const {
    if (!m_stmt)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

QString SqlStatement::qtext(int column) const {
    if (!m_stmt)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

// -------------------------------------------------------------- transaction

SqlTransaction::SqlTransaction(sqlite3* db) : m_db(db) {
    // IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the
    // first write. A null connection also fails here and leaves the guard inactive.
    m_beginResult = ExecSql(nullptr, db, "BEGIN IMMEDIATE");
    m_active = m_beginResult == SQLITE_OK;
}

SqlTransaction::~SqlTransaction() {
    rollback();
}

int SqlTransaction::commit() {
    // If begin failed, its code is returned; if the transaction already ended, SQLITE_MISUSE is. A
    // failed COMMIT leaves the guard active, so the destructor rolls back.
    if (!m_active)
        return m_beginResult == SQLITE_OK ? SQLITE_MISUSE : m_beginResult;
    int rc = ExecSql(nullptr, m_db, "COMMIT");
    if (rc == SQLITE_OK)
        m_active = false;
    return rc;
}

void SqlTransaction::rollback() {
    if (!m_active)
        return;
    // Clearing the flag first makes rollback run at most once. sqlite3_get_autocommit returns
    // non-zero when the engine has already ended the transaction, and ROLLBACK is then skipped.
    m_active = false;
    if (!sqlite3_get_autocommit(m_db))
        ExecSql(nullptr, m_db, "ROLLBACK");
}

// ---------------------------------------------------------------------- ids

int64_t AllocateId(sqlite3* db, std::string_view table, std::string_view column, int64_t count) {
    // The names match case-insensitively, so any spelling of sendInfo.sendID gets the
    // sendNums.sendID floor.
    if (Lower(table) == "sendinfo" && Lower(column) == "sendid")
        return AllocateId(db, table, column, count, {IdColumn("sendNums", "sendID")});
    return AllocateId(db, table, column, count, {});
}

int64_t AllocateId(sqlite3* db, std::string_view table, std::string_view column, int64_t count,
                   const std::vector<IdColumn>& alsoAbove) {
    static std::mutex mutex;
    // Both statics are shared by every caller in the process, and entries are never removed.
    static std::map<std::string, int64_t> reserved; // last id handed out, per file, table and column
    if (!db || count < 1 || !IsIdentifier(table) || !IsIdentifier(column))
        return 0;
    for (const auto& [otherTable, otherColumn] : alsoAbove)
        if (!IsIdentifier(otherTable) || !IsIdentifier(otherColumn))
            return 0;
    const char* file = sqlite3_db_filename(db, "main");
    // An in-memory or temporary database has an empty file name; the connection's address then
    // keys it, so each such connection keeps its own entries.
    std::string key =
        (file && *file) ? std::string(file) : "mem:" + std::to_string(reinterpret_cast<uintptr_t>(db));
    key += "|" + Lower(table) + "|" + Lower(column);

    const auto largest = [db](std::string_view t, std::string_view c, int64_t* value) {
        // Names reach this query only after IsIdentifier has passed them, and they are bracketed.
        SqlStatement st(db, "SELECT MAX([" + std::string(c) + "]) FROM [" + std::string(t) + "]");
        if (st.step() != SQLITE_ROW)
            return false;
        *value = st.int64(0); // NULL (empty table) reads as 0
        return true;
    };

    // The lock covers the MAX queries and the map update together, so two threads cannot compute
    // the same `next`.
    std::lock_guard lock(mutex);
    int64_t top = 0;
    if (!largest(table, column, &top))
        return 0;
    for (const auto& [otherTable, otherColumn] : alsoAbove) {
        int64_t other = 0;
        if (!largest(otherTable, otherColumn, &other))
            return 0;
        top = std::max(top, other);
    }
    int64_t next = top + 1;
    auto it = reserved.find(key);
    // With MAX 10 and no entry, count 3 returns 11 and reserves up to 13. If the MAX is still 10
    // on the next call, the entry wins and 14 is returned. Once rows up to 20 are written, the MAX
    // wins and 21 is returned.
    if (it != reserved.end() && it->second >= next)
        next = it->second + 1;
    reserved[key] = next + count - 1;
    return next;
}
