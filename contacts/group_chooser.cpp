#include "contacts/group_chooser.h"

#include "contacts/contact_record.h"
#include "core/log.h"
#include "core/sql.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kRowsPerCheck = 4096; // rows handled between two questions to the progress
constexpr qint64 kCopyBatch = 4096;    // ticked rows per INSERT ... SELECT

void LogFailure() {
    LogWrite(g_logRun, "复制或移动分组出错了");
}

// Asks the caller's progress whether to go on and remembers a "stop".
class Steps {
public:
    explicit Steps(const GroupWorkProgress& progress) : m_progress(progress) {}
    bool Go(qint64 done, qint64 total) {
        if (!m_stopped && m_progress && !m_progress(done, total))
            m_stopped = true;
        return !m_stopped;
    }
    bool Stopped() const { return m_stopped; }
    // For a walk that asks on its own; empty when nobody listens.
    GroupWorkProgress Asker() {
        if (!m_progress)
            return {};
        return [this](qint64 done, qint64 total) { return Go(done, total); };
    }
    // A statement the connection's owner interrupted is a stop, not a failure.
    // So is one that gave up waiting for another writer because of a stop.
    bool Fail(sqlite3* db) {
        if (sqlite3_errcode(db) == SQLITE_INTERRUPT)
            m_stopped = true;
        else
            Go(0, 0);
        if (!m_stopped)
            LogFailure();
        return false;
    }

private:
    const GroupWorkProgress& m_progress;
    bool m_stopped = false;
};

// Every ticked row becomes one row per target group, in one statement per
// batch of ticked rows: copy_rows numbers the ticked rows in list order
// (seq from 0), copy_groups the groups in their order (pos from 0), so the
// copy of row seq into group pos gets perNO first + seq * groups + pos and
// the rows are inserted in (seq, pos) order, as one statement per row and
// group would have inserted them.
std::string CopyStatement() {
    std::string others;
    std::string fromSource;
    for (const char* column : kContactColumns) {
        if (std::strcmp(column, "groupID") == 0 || std::strcmp(column, "perNO") == 0)
            continue;
        others += std::string(",") + column;
        fromSource += std::string(",c.") + column;
    }
    return "INSERT INTO ContactList(groupID,perNO" + others + ") SELECT g.gid,?1+t.seq*?2+g.pos" +
           fromSource +
           " FROM temp.copy_rows AS t CROSS JOIN ContactList AS c CROSS JOIN temp.copy_groups AS g"
           " WHERE c.rowid=t.rid AND t.seq BETWEEN ?3 AND ?4 ORDER BY t.seq,g.pos";
}

bool Exec(sqlite3* db, const char* sql) {
    return ExecSql(nullptr, db, sql) == SQLITE_OK;
}

} // namespace

bool ReadTickedRowids(const ContactSelection& selection, sqlite3* db, std::vector<qint64>& rowids,
                      const GroupWorkProgress& progress) {
    rowids.clear();
    // The rows are read before anything is written: the copies land in the
    // same table, and a list of all contacts would otherwise meet them again.
    bool stopped = false;
    const bool ok = selection.ForEachTicked(db, QStringLiteral("groupID"), [&](SqlStatement&, qint64 rowid) {
        rowids.push_back(rowid);
        if (progress && rowids.size() % kRowsPerCheck == 0 && !progress(0, 0))
            stopped = true;
        return !stopped;
    });
    return ok && !stopped;
}

bool CopyContactsToGroups(const ContactSelection& selection, const QList<qint64>& groups, sqlite3* db,
                          qint64* nextPerNo, const GroupWorkProgress& progress) {
    Steps steps(progress);
    SqlTransaction tx(db);
    std::vector<qint64> rowids;
    if (!tx.active() || !ReadTickedRowids(selection, db, rowids, steps.Asker()))
        return steps.Fail(db);
    const qint64 groupCount = groups.size();
    const qint64 copies = static_cast<qint64>(rowids.size()) * groupCount;
    qint64 perNo = 0;
    if (copies > 0) {
        if ((perNo = AllocateId(db, "ContactList", "perNO", copies)) == 0)
            return steps.Fail(db);
        if (!Exec(db, "DROP TABLE IF EXISTS temp.copy_rows; DROP TABLE IF EXISTS temp.copy_groups;"
                      "CREATE TEMP TABLE copy_rows(seq INTEGER PRIMARY KEY, rid INTEGER NOT NULL);"
                      "CREATE TEMP TABLE copy_groups(pos INTEGER PRIMARY KEY, gid INTEGER NOT NULL)"))
            return steps.Fail(db);
        SqlStatement row(db, "INSERT INTO temp.copy_rows(seq,rid) VALUES(?,?)");
        SqlStatement group(db, "INSERT INTO temp.copy_groups(pos,gid) VALUES(?,?)");
        if (!row.ok() || !group.ok())
            return steps.Fail(db);
        for (qint64 pos = 0; pos < groupCount; ++pos) {
            group.bind(1, static_cast<int64_t>(pos)).bind(2, static_cast<int64_t>(groups[pos]));
            if (group.exec() != SQLITE_OK)
                return steps.Fail(db);
            group.reset();
        }
        for (size_t seq = 0; seq < rowids.size(); ++seq) {
            row.bind(1, static_cast<int64_t>(seq)).bind(2, static_cast<int64_t>(rowids[seq]));
            if (row.exec() != SQLITE_OK)
                return steps.Fail(db);
            row.reset();
            if ((seq + 1) % kRowsPerCheck == 0 && !steps.Go(0, copies))
                return steps.Fail(db);
        }
        SqlStatement insert(db, CopyStatement());
        if (!insert.ok())
            return steps.Fail(db);
        const qint64 rows = static_cast<qint64>(rowids.size());
        for (qint64 first = 0; first < rows; first += kCopyBatch) {
            const qint64 last = std::min(rows, first + kCopyBatch) - 1;
            insert.bind(1, static_cast<int64_t>(perNo))
                .bind(2, static_cast<int64_t>(groupCount))
                .bind(3, static_cast<int64_t>(first))
                .bind(4, static_cast<int64_t>(last));
            if (insert.exec() != SQLITE_OK)
                return steps.Fail(db);
            insert.reset();
            if (!steps.Go((last + 1) * groupCount, copies))
                return steps.Fail(db);
        }
        if (!Exec(db, "DROP TABLE temp.copy_rows; DROP TABLE temp.copy_groups"))
            return steps.Fail(db);
    }
    if (steps.Stopped() || tx.commit() != SQLITE_OK)
        return steps.Fail(db);
    if (nextPerNo)
        *nextPerNo = perNo + copies;
    return true;
}

bool MoveContactsToGroup(const ContactSelection& selection, qint64 group, sqlite3* db,
                         const GroupWorkProgress& progress) {
    Steps steps(progress);
    SqlTransaction tx(db);
    std::vector<qint64> rowids;
    if (!tx.active() || !ReadTickedRowids(selection, db, rowids, steps.Asker()))
        return steps.Fail(db);
    SqlStatement update(db, "UPDATE ContactList SET groupID=? WHERE rowid=?");
    if (!update.ok())
        return steps.Fail(db);
    const qint64 total = static_cast<qint64>(rowids.size());
    for (qint64 i = 0; i < total; ++i) {
        update.bind(1, static_cast<int64_t>(group)).bind(2, static_cast<int64_t>(rowids[i]));
        if (update.exec() != SQLITE_OK)
            return steps.Fail(db);
        update.reset();
        if (((i + 1) % static_cast<qint64>(kRowsPerCheck) == 0 || i + 1 == total) && !steps.Go(i + 1, total))
            return steps.Fail(db);
    }
    if (steps.Stopped() || tx.commit() != SQLITE_OK)
        return steps.Fail(db);
    return true;
}

QString GroupCondition(const QList<qint64>& groups) {
    if (groups.isEmpty())
        return QString();
    QStringList terms;
    for (qint64 group : groups)
        terms << QStringLiteral("groupID=%1").arg(group);
    return QStringLiteral(" AND (%1)").arg(terms.join(QLatin1String(" OR ")));
}

bool IsGroupWithin(qint64 group, qint64 ancestor, sqlite3* db) {
    SqlStatement parentOf(db, "SELECT MasterID FROM ContactGroup WHERE GroupID=?");
    std::set<qint64> seen;
    for (qint64 current = group; current > 0 && seen.insert(current).second;) {
        if (current == ancestor)
            return true;
        parentOf.reset();
        parentOf.bind(1, static_cast<int64_t>(current));
        if (parentOf.step() != SQLITE_ROW)
            return false;
        current = parentOf.int64(0);
    }
    return false;
}

ReparentResult SetGroupParent(qint64 group, qint64 parent, sqlite3* db) {
    SqlTransaction tx(db);
    if (!tx.active())
        return ReparentResult::Failed;
    // Checked inside the transaction, so nobody changes the tree in between.
    if (IsGroupWithin(parent, group, db))
        return ReparentResult::WouldCycle;
    SqlStatement update(db, "Update ContactGroup Set MasterID=? Where GroupID=?");
    update.bind(1, static_cast<int64_t>(parent)).bind(2, static_cast<int64_t>(group));
    if (!update.ok() || update.exec() != SQLITE_OK || tx.commit() != SQLITE_OK)
        return ReparentResult::Failed;
    return ReparentResult::Done;
}
