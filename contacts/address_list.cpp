/*
 * Builds the SQL for the address-list picker and runs its count, export, pick and delete.
 * AddressListFilter::Build first joins the group, letter, field, row-range and advanced conditions
 * into one condition string and an optional row range. BuildAddressListQuery then wraps these into
 * a list statement, an unranged statement and a count statement. CountAddressList and
 * ExportAddressList run those statements. CollectPickedContacts and DeleteTickedContacts work on
 * the ticked rows of a ContactSelection. PickerSortState holds a single sort state for the whole
 * process.
 */
#include "contacts/address_list.h"

#include "contacts/xlsx_writer.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace {

struct ConditionInfo {
    const char* text;
    const char* op;
};
// Indexed by the FieldCondition value, so the entries must stay in the enum's order. The "like "
// operator keeps a trailing blank so that it is followed by the quoted literal.
constexpr std::array<ConditionInfo, kFieldConditionCount> kConditions = {{
    {"大于", ">"},
    {"小于", "<"},
    {"等于", "="},
    {"包含", "like "},
    {"不等于", "!="},
    {"大于或等于", ">="},
    {"小于或等于", "<="},
}};

// Rowids per DELETE statement, well below SQLite's limit of bound values.
constexpr size_t kDeleteBatch = 500;

} // namespace

const char* FieldConditionText(FieldCondition condition) {
    return kConditions[static_cast<size_t>(condition)].text;
}

QString BuildFieldCondition(const QString& column, FieldCondition condition, const QString& content,
                            sqlite3* db) {
    // The column goes into the SQL unquoted, so only real columns of ContactList are accepted.
    // Empty content adds no clause at all.
    if (content.isEmpty() || !IsTableColumn(db, "ContactList", column.toStdString()))
        return {};
    // For example, Contains with "13" on mobileNum gives " AND mobileNum like '%13%'" once
    // SqlQuote has quoted the value.
    const QString value = condition == FieldCondition::Contains ? "%" + content + "%" : content;
    return QStringLiteral(" AND %1 %2%3")
        .arg(column, QString::fromUtf8(kConditions[static_cast<size_t>(condition)].op),
             QString::fromStdString(SqlQuote(value)));
}

RowRangeResult ParseRowRange(const QString& startText, const QString& endText, RowNumberRange& range) {
    if (startText.trimmed().isEmpty())
        return RowRangeResult::None;
    const int start = LeadingNumber(startText);
    // On Invalid the range is left untouched and the caller builds nothing.
    if (start <= 0)
        return RowRangeResult::Invalid;
    range.start = start;
    // Clears any end left from an earlier parse, so an empty end text means the range runs to the
    // end of the list.
    range.end.reset();
    if (!endText.trimmed().isEmpty())
        range.end = LeadingNumber(endText);
    return RowRangeResult::Range;
}

QString RowRangeClause(const RowNumberRange& range) {
    const qint64 offset = static_cast<qint64>(range.start) - 1;
    // Start 5 and end 9 give LIMIT 5 OFFSET 4. With no end, LIMIT -1 makes SQLite return every
    // remaining row. The qint64 arithmetic keeps int values from overflowing.
    const qint64 limit =
        range.end ? std::max<qint64>(0, static_cast<qint64>(*range.end) - range.start + 1) : -1;
    return QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
}

qint64 RowRangeCount(const RowNumberRange& range, qint64 total) {
    // With total 20, start 5 and end 9, left is 16 and the result is min(5, 16) = 5. A start of 25
    // leaves 0 rows.
    const qint64 left = std::max<qint64>(0, total - (static_cast<qint64>(range.start) - 1));
    if (!range.end)
        return left;
    return std::min(std::max<qint64>(0, static_cast<qint64>(*range.end) - range.start + 1), left);
}

QString GroupCondition(const std::vector<qint64>& tickedGroups) {
    // A ticked root group (0) means all contacts, so no group filter is added.
    if (tickedGroups.empty() || std::find(tickedGroups.begin(), tickedGroups.end(), 0) != tickedGroups.end())
        return {};
    QStringList parts;
    for (qint64 id : tickedGroups)
        parts << QStringLiteral(" groupID=%1").arg(id);
    return " AND ( " + parts.join(" OR ") + ") ";
}

QString LetterCondition(QChar letter) {
    return " AND firstLetter=" + QString::fromStdString(SqlQuote(QString(letter)));
}

// List column 4, for example, sorts by fieldColumns[1]. Columns 0 and 1, and any past the fields,
// do not sort.
std::optional<QString> PickerSortColumn(int listColumn, const QStringList& fieldColumns) {
    if (listColumn == 2)
        return QStringLiteral("groupID");
    if (listColumn >= 3 && listColumn - 3 < fieldColumns.size())
        return fieldColumns[listColumn - 3];
    return std::nullopt;
}

SortState& PickerSortState() {
    // A function-local static, created on the first call and shared by every caller.
    static SortState state;
    return state;
}

AddressListQuery BuildAddressListQuery(const QStringList& fieldColumns, const QString& condition,
                                       const QString& orderClause, const std::optional<RowNumberRange>& range,
                                       sqlite3* db) {
    AddressListQuery query;
    QString columns = QStringLiteral("perNO,groupID");
    int fetched = 2;
    // A skipped column does not advance fetched, so mobileColumn and shownColumns always give real
    // fetched positions, counting from 2.
    for (const QString& column : fieldColumns) {
        if (!IsTableColumn(db, "ContactList", column.toStdString()))
            continue;
        if (column.compare(QLatin1String("mobileNum"), Qt::CaseInsensitive) == 0)
            query.mobileColumn = fetched;
        columns += "," + column;
        query.shownColumns << column;
        ++fetched;
    }
    // rowid comes last so fetched column c is still list column c+1.
    columns += QStringLiteral(",rowid");
    query.range = range;
    query.rowNumberBase = range ? range->start : 1;
    // The plain index order is used only for an uncut list in the default order.
    query.indexedOrder = condition.trimmed().isEmpty() && orderClause == QLatin1String(kDefaultContactOrder);
    // A list cut by a condition is found by reading the table once and
    // sorting what matches; walking the displayIndex index instead would look
    // up every contact in index order to test it. The "+" keeps SQLite from
    // that walk and changes nothing in the order.
    QString order = orderClause;
    if (!query.indexedOrder && orderClause == QLatin1String(kDefaultContactOrder))
        order = QStringLiteral(" ORDER BY +displayIndex, rowid");
    query.unrangedSql =
        QStringLiteral("SELECT  %1 FROM contactList WHERE 1=1 %2 %3 ").arg(columns, condition, order);
    // chopped(1) drops the trailing blank before the LIMIT clause is appended.
    query.listSql = range ? query.unrangedSql.chopped(1) + RowRangeClause(*range) + " " : query.unrangedSql;
    // The count has no range; CountAddressList cuts it with RowRangeCount.
    query.countSql = QStringLiteral("SELECT COUNT(*) FROM contactList WHERE 1=1 %1").arg(condition);
    return query;
}

RowRangeResult AddressListFilter::Build(const AddressListInputs& inputs, const QStringList& fieldColumns,
                                        QString& condition, std::optional<RowNumberRange>& range,
                                        sqlite3* db) const {
    QString built = GroupCondition(inputs.tickedGroups);
    if (!inputs.letter.isNull())
        built += LetterCondition(inputs.letter);
    std::optional<RowNumberRange> rows;
    RowRangeResult result = RowRangeResult::None;
    // Once an advanced condition is set, an empty content gives neither a field condition nor a
    // row range.
    const QString content = m_useAdvanced ? QString() : inputs.content;
    // Field 0 is the row-number search. Field n uses fieldColumns[n-1]. A queryField outside
    // 1..size adds no field condition.
    if (inputs.queryField == 0) {
        RowNumberRange parsed;
        result = ParseRowRange(content, inputs.rangeEnd, parsed);
        // Returning here leaves `condition` and `range` as the caller passed them, because both
        // are assigned only at the end.
        if (result == RowRangeResult::Invalid)
            return result;
        if (result == RowRangeResult::Range)
            rows = parsed;
    } else if (inputs.queryField >= 1 && inputs.queryField <= fieldColumns.size()) {
        built += BuildFieldCondition(fieldColumns[inputs.queryField - 1], inputs.condition, content, db);
    }
    if (m_useAdvanced)
        built += m_advancedCondition;
    condition = built;
    range = rows;
    return result;
}

qint64 CountAddressList(const AddressListQuery& query, sqlite3* db) {
    SqlStatement count(db, query.countSql.toStdString());
    // A failed prepare, or a step that returns no row, gives -1 rather than a count.
    if (!count.ok() || count.step() != SQLITE_ROW) {
        LogWrite(g_logRun, "查询界面加载联系人列表出错了");
        return -1;
    }
    const qint64 total = count.int64(0);
    return query.range ? RowRangeCount(*query.range, total) : total;
}

const char* PickerNumberColumn(PickerMode mode) {
    switch (mode) {
    case PickerMode::Fax:
        return "conFax";
    case PickerMode::Email:
        return "eMail";
    default:
        return "mobileNum";
    }
}

QStringList PickedContactTriples(const std::vector<PickedContact>& contacts) {
    QStringList triples;
    // Three strings are stored for each contact.
    triples.reserve(static_cast<qsizetype>(contacts.size() * 3));
    for (const PickedContact& c : contacts)
        triples << c.number << c.name << QString::number(c.perNO);
    return triples;
}

bool CollectPickedContacts(const ContactSelection& selection, const char* numberColumn,
                           std::vector<PickedContact>& contacts, sqlite3* db) {
    contacts.clear();
    // The fetched columns are, in order, the number (0), name (1) and perNO (2). Rows with an
    // empty number are skipped.
    const bool ok = selection.ForEachTicked(db, QString::fromUtf8(numberColumn) + ",name,perNO",
                                            [&contacts](SqlStatement& row, qint64) {
                                                QString number = row.qtext(0);
                                                if (!number.isEmpty())
                                                    contacts.push_back({number, row.qtext(1), row.int64(2)});
                                                return true;
                                            });
    if (!ok)
        LogWrite(g_logRun, "出错了");
    return ok;
}

qint64 DeleteTickedContacts(const ContactSelection& selection, sqlite3* db) {
    std::vector<qint64> rowids;
    // All rowids are gathered before the transaction starts, so no row is read while rows are
    // being deleted.
    if (!selection.ForEachTicked(db, QStringLiteral("perNO"), [&rowids](SqlStatement&, qint64 rowid) {
            rowids.push_back(rowid);
            return true;
        })) {
        LogWrite(g_logRun, "删除联系人主表出错了");
        return -1;
    }
    // When nothing is ticked the function returns 0 without opening a transaction.
    if (rowids.empty())
        return 0;
    SqlTransaction transaction(db);
    if (!transaction.active()) {
        LogWrite(g_logRun, "删除联系人主表出错了");
        return -1;
    }
    qint64 deleted = 0;
    // For example, 1200 rowids are deleted in batches of 500, 500 and 200.
    for (size_t first = 0; first < rowids.size(); first += kDeleteBatch) {
        const size_t n = std::min(kDeleteBatch, rowids.size() - first);
        // The statement gets one parameter per rowid in the batch, bound from 1 to n.
        SqlStatement del(db, "DELETE FROM ContactList WHERE rowid IN(" + SqlParameterList(n) + ")");
        for (size_t i = 0; i < n; ++i)
            del.bind(static_cast<int>(i + 1), static_cast<int64_t>(rowids[first + i]));
        if (!del.ok() || del.exec() != SQLITE_OK) {
            LogWrite(g_logRun, "删除联系人主表出错了");
            return -1; // the transaction rolls back
        }
        // sqlite3_changes counts the rows deleted by this batch's statement only.
        deleted += sqlite3_changes(db);
    }
    if (transaction.commit() != SQLITE_OK) {
        LogWrite(g_logRun, "删除联系人主表出错了");
        return -1;
    }
    return deleted;
}

int ExportAddressList(const QString& path, const AddressListQuery& query, const QStringList& fieldNames,
                      const std::map<qint64, QString>& groupNames, sqlite3* db, qint64 total,
                      const AddressListProgress& progress) {
    constexpr int kSucceeded = 162;
    constexpr int kFailed = 194;
    XlsxWriter writer(path);
    writer.AddSheet(QStringLiteral("addList"));
    // The group column comes first, ahead of the field names.
    writer.AddRow(QStringList{QStringLiteral("所属分组")} + fieldNames);

    SqlStatement rows(db, query.listSql.toStdString());
    int rc = SQLITE_ERROR;
    bool stopped = false;
    if (rows.ok()) {
        // perNO, groupID, the fields, rowid.
        const int fieldEnd = rows.columnCount() - 1;
        QStringList cells;
        qint64 done = 0;
        while (!stopped && (rc = rows.step()) == SQLITE_ROW) {
            cells.clear();
            // A groupID missing from groupNames gives an empty cell.
            const auto group = groupNames.find(rows.int64(1));
            cells << (group != groupNames.end() ? group->second : QString());
            for (int c = 2; c < fieldEnd; ++c)
                cells << (c == query.mobileColumn ? MaskNumber(rows.qtext(c)) : rows.qtext(c));
            // A failed AddRow ends the loop with rc still SQLITE_ROW, so the export reports
            // kFailed.
            if (!writer.AddRow(cells))
                break;
            // `progress` is called only after a row has been written. Returning false marks the
            // export as stopped.
            if (progress && !progress(++done, total))
                stopped = true;
        }
    }
    if (stopped) {
        writer.Discard(); // nothing is written, an earlier file stays
        return kAddressListExportStopped;
    }
    const bool written = writer.Close();
    // If the rows could not all be read but the file was written, the file holds only part of the
    // list and is removed. A failed write is logged with the writer's error text.
    if (rc != SQLITE_DONE || !written) {
        if (!written)
            LogWriteString(g_logRun, QStringLiteral("导出联系人失败: %1").arg(writer.ErrorText()));
        if (rc != SQLITE_DONE && written)
            QFile::remove(path); // a part of the list is no export
        return kFailed;
    }
    return kSucceeded;
}
