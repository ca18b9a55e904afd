// The scratch store of the sent records' numbers: made, filled from the old
// number tables and searched by record id.
#include "converter/number_store.h"

#include "converter/old_db_converter.h"
#include "converter/old_db_internal.h"

namespace olddb {

NumberStore::~NumberStore() {
    m_insert.reset();
    m_has.reset();
    m_find.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool NumberStore::open() {
    // An empty name: a temporary file of the engine's, removed on close.
    if (sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail();
    // Scratch only: nothing here needs to survive a crash.
    if (sqlite3_exec(m_db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                     "PRAGMA cache_size=-65536;"
                     // Kept in the order of the lookups: a record's rows lie
                     // together, one descent finds them all, and no second
                     // copy (an index beside the table) is built or read.
                     "CREATE TABLE number(tableNo INTEGER NOT NULL, id NOT NULL, seq INTEGER NOT NULL,"
                     " name TEXT, phone TEXT, PRIMARY KEY(tableNo, id, seq)) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    m_insert = std::make_unique<SqlStatement>(m_db, "INSERT INTO number VALUES(?,?,?,?,?)");
    m_has = std::make_unique<SqlStatement>(m_db, "SELECT 1 FROM number WHERE tableNo=? AND id=? LIMIT 1");
    // `seq` counts the rows as the source gave them: equal ids keep its order.
    m_find = std::make_unique<SqlStatement>(
        m_db, "SELECT name,phone FROM number WHERE tableNo=? AND id=? ORDER BY seq");
    return (m_insert->ok() && m_has->ok() && m_find->ok()) || fail();
}

bool NumberStore::load(OdbcReader& source, const std::string& table, int tableNo, bool& readable) {
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    bool stored = true;
    readable = source.query(std::string(kChildQuery) + table, [&](const OdbcRow& row) {
        m_insert->reset();
        m_insert->bind(1, int64_t(tableNo));
        bindId(*m_insert, 2, row.at(0));
        m_insert->bind(3, m_seq++);
        m_insert->bind(4, row.at(1)).bind(5, row.at(2));
        stored = m_insert->exec() == SQLITE_OK;
        return stored;
    });
    if (!stored) {
        fail();
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    return true;
}

bool NumberStore::has(int tableNo, std::string_view id) {
    m_has->reset();
    m_has->bind(1, int64_t(tableNo));
    bindId(*m_has, 2, id);
    const int rc = m_has->step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail();
    return rc == SQLITE_ROW;
}

bool NumberStore::find(int tableNo, std::string_view id, std::vector<ChildRow>& rows) {
    rows.clear();
    m_find->reset();
    m_find->bind(1, int64_t(tableNo));
    bindId(*m_find, 2, id);
    int rc;
    while ((rc = m_find->step()) == SQLITE_ROW)
        rows.push_back({m_find->text(0), m_find->text(1)});
    if (rc != SQLITE_DONE)
        return fail();
    return true;
}

void NumberStore::bindId(SqlStatement& statement, int index, std::string_view id) {
    if (const auto value = ToInt(id))
        statement.bind(index, *value);
    else
        statement.bind(index, Trimmed(id));
}

bool NumberStore::fail() {
    if (m_error.isEmpty())
        m_error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(SQLITE_NOMEM));
    return false;
}

bool NumberStoreFailed(const NumberStore& store) {
    LogSqlError(store.error(), QStringLiteral("暂存发送记录号码出错！"));
    return false;
}

} // namespace olddb
