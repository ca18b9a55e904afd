/*
 * Changes the stored contact group tree, each change inside its own SqlTransaction, so only a
 * commit keeps anything. AddGroup takes an id from AllocateId and inserts the row, and RenameGroup
 * updates one name. DeleteGroupTree gets the ids below a group from GroupDescendants, which walks
 * MasterID links through Descend with one shared prepared statement. It then deletes those groups
 * and their contacts, the contacts in batches with progress reports. GroupCaption only shortens a
 * path for display.
 */
#include "contacts/group_edit.h"

#include "core/log.h"
#include "core/sql.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

constexpr int kCaptionAncestors = 5;

// The child ids are gathered into `direct` before recursing, because the recursive call resets and
// rebinds the same `children` statement and would cut this group's rows short. Each child comes
// after its own subtree: with 2 and 3 under 1 and 4 under 2, the output is 4, 2, 3.
void Descend(SqlStatement& children, qint64 group, std::set<qint64>& seen, std::vector<qint64>& out) {
    children.reset();
    children.bind(1, static_cast<int64_t>(group));
    std::vector<qint64> direct;
    while (children.step() == SQLITE_ROW) {
        const qint64 child = children.int64(0);
        // A group met twice closes a cycle (or repeats an id): walk it once.
        if (child > 0 && seen.insert(child).second)
            direct.push_back(child);
    }
    for (qint64 child : direct) {
        Descend(children, child, seen, out);
        out.push_back(child);
    }
}

} // namespace

qint64 AddGroup(const QString& name, qint64 parent, sqlite3* db) {
    SqlTransaction tx(db);
    qint64 id = 0;
    if (tx.active() && (id = AllocateId(db, "ContactGroup", "GroupID")) > 0) {
        SqlStatement insert(db, "INSERT INTO ContactGroup VALUES(?,?,?)");
        insert.bind(1, static_cast<int64_t>(id)).bind(2, name).bind(3, static_cast<int64_t>(parent));
        if (insert.ok() && insert.exec() == SQLITE_OK && tx.commit() == SQLITE_OK)
            return id;
    }
    LogWrite(g_logRun, "更新组时出错了");
    return 0;
}

std::vector<qint64> GroupDescendants(qint64 group, sqlite3* db) {
    std::vector<qint64> out;
    SqlStatement children(db, "SELECT GroupID FROM ContactGroup WHERE MasterID=? ORDER BY rowid");
    if (!children.ok())
        return out;
    // Seeding `seen` with the root keeps a child that points back to it from being walked or
    // returned.
    std::set<qint64> seen{group};
    Descend(children, group, seen, out);
    return out;
}

bool DeleteGroupTree(qint64 group, sqlite3* db, const GroupWorkProgress& progress) {
    SqlTransaction tx(db);
    if (!tx.active()) {
        LogWrite(g_logRun, "删除组时删除分组出错了");
        return false;
    }
    // Read inside the transaction, so a group added meanwhile under this one
    // goes too and leaves no contacts behind that no node shows.
    std::string ids;
    // For group 1 with descendants 4, 2, 3 the list becomes "4,2,3,1"; the ids are integers, so
    // they go straight into the SQL text.
    for (qint64 child : GroupDescendants(group, db))
        ids += std::to_string(child) + ",";
    ids += std::to_string(group);
    const std::string groups = "DELETE  FROM ContactGroup WHERE GroupID IN(" + ids + ")";
    if (ExecSql(nullptr, db, groups) != SQLITE_OK) {
        LogWrite(g_logRun, "删除组时删除分组出错了");
        return false;
    }
    // A stop is no failure: the transaction rolls back and nothing is said.
    const auto failed = [db](int rc) {
        if (rc != SQLITE_INTERRUPT && sqlite3_errcode(db) != SQLITE_INTERRUPT)
            LogWrite(g_logRun, "删除组时删除联系人出错了");
        return false;
    };
    qint64 total = 0;
    {
        SqlStatement count(db, "SELECT COUNT(*) FROM ContactList WHERE GroupID IN(" + ids + ")");
        const int rc = count.step();
        if (rc != SQLITE_ROW)
            return failed(rc);
        total = count.int64(0);
    }
    // Batches of rows found through the group index, so a million contacts
    // report their progress and can be stopped between two batches.
    constexpr int kBatchRows = 20000;
    const std::string batch =
        "DELETE  FROM ContactList WHERE rowid IN(SELECT rowid FROM ContactList WHERE GroupID IN(" + ids +
        ") LIMIT " + std::to_string(kBatchRows) + ")";
    // With 45000 contacts the batches delete 20000, 20000 and 5000 rows, and the short last batch
    // ends the loop; with exactly 40000 a third batch deletes nothing and ends it.
    for (qint64 done = 0;;) {
        const int rc = ExecSql(nullptr, db, batch);
        if (rc != SQLITE_OK)
            return failed(rc);
        const int deleted = sqlite3_changes(db);
        done += deleted;
        // Returning before the commit also undoes the group rows already deleted above.
        if (progress && !progress(std::min(done, total), total))
            return false;
        if (deleted < kBatchRows)
            break;
    }
    if (tx.commit() != SQLITE_OK) {
        LogWrite(g_logRun, "删除组时删除分组出错了");
        return false;
    }
    return true;
}

bool RenameGroup(qint64 group, const QString& name, sqlite3* db) {
    SqlTransaction tx(db);
    if (tx.active()) {
        SqlStatement update(db, "UPDATE ContactGroup SET GroupName=? WHERE GroupID=?");
        update.bind(1, name).bind(2, static_cast<int64_t>(group));
        if (update.ok() && update.exec() == SQLITE_OK && tx.commit() == SQLITE_OK)
            return true;
    }
    LogWrite(g_logRun, "更新组时出错了");
    return false;
}

QString GroupCaption(const QStringList& path) {
    // A path of eight texts keeps its last six; shorter paths stay whole and an empty one gives an
    // empty caption.
    const qsizetype keep = std::min<qsizetype>(path.size(), kCaptionAncestors + 1);
    return path.mid(path.size() - keep).join(QStringLiteral("->"));
}
