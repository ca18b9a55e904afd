/*
 * Keeps process-wide state for the contact lists and turns it into SQL. Rebuild reads the visible
 * fields from fieldDisplay into a static registry, keeping only those that name a ContactList
 * column; the other registry functions read that list by position, display name or column.
 * SortState remembers, per pane kind, the column last clicked and its direction, and Click yields
 * the matching ORDER BY clause. BuildContactListQuery joins the registry's fields and such a
 * clause into the list and count statements; until Rebuild has run, the registry is empty and only
 * perNO, displayIndex and rowid are selected.
 */
#include "contacts/contact_list_query.h"

#include "core/log.h"
#include "core/sql.h"

#include <atomic>

namespace {

// A function-local static, built on first use; every registry function reads or changes this one
// vector.
std::vector<VisibleField>& Registry() {
    static std::vector<VisibleField> fields;
    return fields;
}

// Written by the pane through SetListRowCount and read through ListRowCount; being atomic, a read
// from another thread always sees a whole value.
std::atomic<int> g_listRowCount{0};

} // namespace

bool VisibleFieldRegistry::Rebuild(sqlite3* db) {
    std::vector<VisibleField>& fields = Registry();
    // Cleared first: when the statement cannot be prepared, the registry stays empty and false is
    // returned.
    fields.clear();
    SqlStatement st(db, "SELECT name,nameOfValue,indexField, fieldID FROM fieldDisplay WHERE isVisible=1 AND "
                        "inUse=1 ORDER BY indexField, fieldID");
    if (!st.ok())
        return false;
    // Rows are collected first and checked against ContactList only after stepping stops, so the
    // column checks run outside the read loop.
    std::vector<VisibleField> read;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        VisibleField f;
        f.name = st.qtext(0);
        f.nameOfValue = st.qtext(1);
        f.indexField = static_cast<int>(st.int64(2));
        f.fieldId = static_cast<int>(st.int64(3));
        read.push_back(f);
    }
    // Only real columns become list columns: their names go into statements.
    for (const VisibleField& f : read)
        if (IsTableColumn(db, "ContactList", f.nameOfValue.toStdString()))
            fields.push_back(f);
    // True only when stepping ended with SQLITE_DONE; after a step error the fields read before
    // it, filtered, are still in the registry.
    return rc == SQLITE_DONE;
}

const std::vector<VisibleField>& VisibleFieldRegistry::Fields() {
    return Registry();
}

QStringList VisibleFieldRegistry::DisplayNames() {
    QStringList names;
    for (const VisibleField& f : Registry())
        names << f.name;
    return names;
}

QStringList VisibleFieldRegistry::ColumnNames() {
    QStringList names;
    for (const VisibleField& f : Registry())
        names << f.nameOfValue;
    return names;
}

int VisibleFieldRegistry::IndexOfName(const QString& displayName) {
    const std::vector<VisibleField>& fields = Registry();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == displayName)
            return static_cast<int>(i);
    return -1;
}

// Linear search returning the first match; the column comparison ignores case, so "MobileNum"
// finds a field stored as "mobileNum", while IndexOfName compares display names exactly.
int VisibleFieldRegistry::IndexOfColumn(const QString& column) {
    const std::vector<VisibleField>& fields = Registry();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].nameOfValue.compare(column, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int VisibleFieldRegistry::ListRowCount() {
    return g_listRowCount.load();
}
void VisibleFieldRegistry::SetListRowCount(int rows) {
    g_listRowCount.store(rows);
}

void SortState::Reset() {
    m_column = -1;
    m_direction = 0;
    m_columnName.clear();
}

QString SortState::Click(int column, const QString& columnName, Kind kind) {
    // The same column counts only while a sort is in force: after Reset (direction 0) any click
    // starts ascending. Columns are matched by name, not by list index.
    const bool same = m_direction != 0 && columnName.compare(m_columnName, Qt::CaseInsensitive) == 0;
    QString order;
    // Only an ascending sort of the same column turns descending; a descending one goes back to
    // ascending. Example: three clicks on "name" give ASC (direction 1), DESC (-1), ASC (1).
    if (same && m_direction == 1) {
        order = kind == Kind::Normal ? QStringLiteral(" ORDER BY %1 collate pinyin DESC, rowid")
                                     : QStringLiteral(" ORDER BY %1  collate pinyin DESC, rowid");
        m_direction = -1;
    } else {
        order = QStringLiteral(" ORDER BY %1  collate pinyin ASC, rowid");
        m_direction = 1;
    }
    m_column = column;
    m_columnName = columnName;
    // Example: columnName "name" ascending gives " ORDER BY name  collate pinyin ASC, rowid".
    return order.arg(columnName);
}

// One state per kind, created on first use and shared by every caller for the life of the process,
// so the normal and duplicates lists keep separate sorts.
SortState& SortState::Pane(Kind kind) {
    static SortState normal;
    static SortState duplicates;
    return kind == Kind::Normal ? normal : duplicates;
}

ContactListQuery BuildContactListQuery(int groupId, bool duplicates, const QString& orderBy,
                                       const std::vector<VisibleField>& fields) {
    ContactListQuery q;
    // perNO and displayIndex always lead, so field i sits at fetched column i+2. Example: fields
    // name, mobileNum give "perNO,displayIndex,name,mobileNum,rowid" and mobileColumn 2.
    q.columns = QStringLiteral("perNO,displayIndex");
    for (size_t i = 0; i < fields.size(); ++i) {
        q.columns += QLatin1Char(',') + fields[i].nameOfValue;
        q.fieldColumns << fields[i].nameOfValue;
        // Only the first field whose column is mobileNum, in any case, is recorded; mobileColumn
        // stays 0 when no such field is shown.
        if (q.mobileColumn == 0 &&
            fields[i].nameOfValue.compare(QLatin1String("mobileNum"), Qt::CaseInsensitive) == 0)
            q.mobileColumn = static_cast<int>(i) + 1;
    }
    // The rowid comes last, so list column c still shows fetched column c.
    q.columns += QStringLiteral(",rowid");

    // With groupId 0 or below every contact is listed; the "1=1" lets a group condition be
    // appended with AND.
    if (!duplicates) {
        q.listSql = QStringLiteral("SELECT  %1 FROM contactList WHERE 1=1  ").arg(q.columns);
        // The contacts that have a perNO, as the list has always counted
        // them, without reading the rows: all rows from index_groupDisplay,
        // less those without a perNO from index_perNO ("+groupID" keeps the
        // planner on that index; such rows are rare, a copy made elsewhere).
        if (groupId > 0)
            q.countSql =
                QStringLiteral("SELECT (SELECT COUNT(*) FROM contactList WHERE groupID=%1)"
                               " - (SELECT COUNT(*) FROM contactList WHERE perNO IS NULL AND +groupID=%1)")
                    .arg(groupId);
        else
            q.countSql = QStringLiteral("SELECT (SELECT COUNT(*) FROM contactList)"
                                        " - (SELECT COUNT(*) FROM contactList WHERE perNO IS NULL)");
        if (groupId > 0)
            q.listSql += QStringLiteral("AND groupID=%1").arg(groupId);
    } else if (groupId >= 1) {
        // Duplicates within a group: the group's rows whose mobileNum occurs more than once among
        // that group's rows.
        q.listSql =
            QStringLiteral("SELECT  %1 FROM contactList WHERE  mobileNum in (select mobileNum from "
                           "contactList \t\t\t\t\t\t\t\t\t\t  where  groupID=%2 Group By mobileNum Having "
                           "Count(mobileNum)>1 ) and groupID=%2")
                .arg(q.columns)
                .arg(groupId);
        q.countSql =
            QStringLiteral("SELECT  COUNT(perNO) FROM contactList WHERE  mobileNum in (select mobileNum "
                           "from contactList \t\t\t\t\t\t\t\twhere  groupID=%1 Group By mobileNum Having "
                           "Count(mobileNum)>1 ) and groupID=%1 ORDER BY mobileNum")
                .arg(groupId);
    } else {
        // Duplicates across all groups: a number counts as duplicated when any two rows share it,
        // whatever their groups.
        q.listSql =
            QStringLiteral("SELECT  %1 FROM contactList WHERE  mobileNum in \t\t\t\t\t\t\t\t\t  (select "
                           "mobileNum from contactList \twhere 1=1 Group By mobileNum Having "
                           "Count(mobileNum)>1)")
                .arg(q.columns);
        q.countSql =
            QStringLiteral("SELECT COUNT(perNO) FROM contactList WHERE  mobileNum in \t\t\t\t\t\t\t(select "
                           "mobileNum from contactList \twhere 1=1 Group By mobileNum Having "
                           "Count(mobileNum)>1) ORDER BY mobileNum");
    }
    // orderBy is appended as given after any WHERE, so it must start with a space, as the default
    // orders and Click's clauses do.
    q.listSql += orderBy;
    // Only a group's default order is served by an index (groupID,
    // displayIndex); every other list fixes its order once.
    q.order = !duplicates && groupId > 0 && orderBy == QLatin1String(kDefaultContactOrder) ? RowOrder::Paged
                                                                                           : RowOrder::Fixed;
    return q;
}
