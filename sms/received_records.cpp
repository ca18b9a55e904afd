/*
 * Implements the received-messages list over table receivedMSGRecord. Query and Requery both go
 * through Run, which builds one SELECT from the fixed select list, the caller's condition and an
 * order. Run refuses that statement unless it is a single read-only one, then opens m_source with
 * a fixed row order and records the largest rowid it was given. The filter, order, statement and
 * that rowid bound are the state later calls share: BoundedListStatement and the whole-table
 * delete stop at m_maxRowid. Cells, the read state and the exports read m_source by row, while
 * MarkRead writes to the table and patches the cached cell.
 */
#include "sms/received_records.h"

#include "contacts/contact_list_query.h"
#include "contacts/csv_writer.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/sql_guard.h"
#include "platform/ini.h"

#include <QFile>

#include <algorithm>

namespace {

// The positions here are the ReceivedColumn values: alreadyRead is 0, sendTime 5 and rowid last at
// 8, so reordering this list shifts every cell index.
constexpr const char* kSelectList =
    "alreadyRead,name,sendNum,msgContent,coName,sendTime,send_receive_Num,receiveID,rowid";
// Newest sendTime first; rowid breaks ties between equal times so their order stays fixed.
constexpr const char* kDefaultOrder = " ORDER BY sendTime DESC, rowid";
constexpr const char* kLoadFailed = "加载接收到的短信记录列表出错了";
constexpr const char* kDeleteFailed = "ERROR,删除接收的短信记录出错";
// Rowids bound per DELETE statement: 25,000 selected rows run as statements of 10,000, 10,000 and
// 5,000.
constexpr size_t kDeleteBatch = 10000;
// The report keeps at most this many characters of a text.
constexpr qsizetype kReportTextMax = 1023;

// Indexed by sort column 0..5, in the same order as the first six entries of kSelectList.
const char* const kColumnNames[kReceivedListColumns] = {"alreadyRead", "name",   "sendNum",
                                                        "msgContent",  "coName", "sendTime"};

// Makes a text fit one comma-joined CSV field. It keeps the first 1023 UTF-16 units and removes CR
// and LF so the record stays on one line. Commas become fullwidth commas because the line is
// joined without quoting.
QString ReportText(const QString& text) {
    QString cut = text.left(kReportTextMax);
    // If the cut ends on the first half of a surrogate pair, that half is dropped. For example, a
    // 1100-unit text whose unit 1023 is a high surrogate keeps 1022 units.
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    cut.remove(QLatin1Char('\r'));
    cut.remove(QLatin1Char('\n'));
    cut.replace(QLatin1Char(','), QChar(0xFF0C));
    return cut;
}

} // namespace

SortState& ReceivedSortState() {
    // A single function-local static, so every ReceivedRecords shares one sort state, created on
    // first use.
    static SortState state;
    return state;
}

ReceivedShowSettings ReadReceivedShowSettings(const QString& accountIni) {
    const QString section = QStringLiteral("ReceiveMsg");
    ReceivedShowSettings s;
    // Any nonzero value counts as set; a missing key reads as 0 and so as false.
    s.showAll = ini::ReadInt(accountIni, section, QStringLiteral("ShowAll"), 0) != 0;
    s.showSome = ini::ReadInt(accountIni, section, QStringLiteral("ShowSome"), 0) != 0;
    s.sql = ini::ReadString(accountIni, section, QStringLiteral("Sql"));
    return s;
}

ReceivedRecords::ReceivedRecords(sqlite3* db) : m_db(db) {}

bool ReceivedRecords::Query(const QString& filter, int sortColumn) {
    QString order;
    // Any column outside 0..5 (such as -1) forgets the header sort and takes the default order.
    // Otherwise the order comes from the shared state's Click for that column's name.
    if (sortColumn < 0 || sortColumn >= kReceivedListColumns) {
        ReceivedSortState().Reset();
        order = QString::fromLatin1(kDefaultOrder);
    } else {
        order = ReceivedSortState().Click(sortColumn, QString::fromLatin1(kColumnNames[sortColumn]));
    }
    return Run(filter, order);
}

bool ReceivedRecords::Requery() {
    // m_order is empty only when no query has run yet, because Run stores the order even when it
    // fails.
    return Run(m_filter, m_order.isEmpty() ? QString::fromLatin1(kDefaultOrder) : m_order);
}

bool ReceivedRecords::Run(QString filter, QString order) {
    // By value: the caller may pass this object's own filter and order.
    m_source.Close();
    // The state is cleared first, so a failed run leaves the source closed, the bound at 0 and
    // Filter() empty. m_filter is set only once the open succeeds.
    m_maxRowid = 0;
    m_filter.clear();
    m_order = order;
    m_listSql = QStringLiteral("SELECT ") + QString::fromLatin1(kSelectList) +
                QStringLiteral(" FROM receivedMSGRecord a WHERE 1=1 ") + filter + order;
    // The condition comes from a settings file or the advanced query: it may
    // narrow the list, never run a statement of its own.
    std::string why;
    if (!IsSingleReadOnlyStatement(m_db, m_listSql.toStdString(), &why)) {
        LogWrite(g_logRun, kLoadFailed);
        LogSqlError(why, 1, filter);
        m_listSql.clear();
        return false;
    }
    qint64 maxRowid = 0;
    // The callback keeps the largest rowid it is given, which becomes the bound for the
    // whole-query actions.
    const bool ok = m_source.Open(
        m_db, m_listSql, RowOrder::Fixed, QString(), {}, QString(),
        [&maxRowid](int, qint64 rowid, SqlStatement&) { maxRowid = std::max(maxRowid, rowid); });
    if (!ok) {
        LogWrite(g_logRun, kLoadFailed);
        m_source.Close();
        return false;
    }
    m_filter = filter;
    m_maxRowid = maxRowid;
    return true;
}

// Empty before any query and after one refused by the read-only check, since that refusal clears
// m_listSql. For example, a bound of 500 and filter " OR x" give "WHERE a.rowid<=500 AND (1=1  OR
// x)".
QString ReceivedRecords::BoundedListStatement() const {
    if (m_listSql.isEmpty())
        return {};
    // Parenthesised, so a condition beginning " OR " cannot reach past the bound.
    return QStringLiteral("SELECT %1 FROM receivedMSGRecord a WHERE a.rowid<=%2 AND (1=1 %3)%4")
        .arg(QString::fromLatin1(kSelectList))
        .arg(m_maxRowid)
        .arg(m_filter, m_order);
}

QString ReceivedRecords::Cell(int row, int column) {
    return m_source.CellText(row, column);
}

QString ReceivedRecords::DisplayCell(int row, int column) {
    // The read column carries no text; callers see the state through IsRead.
    if (column == kRecvRead)
        return {};
    const QString text = m_source.CellText(row, column);
    return column == kRecvNumber ? MaskNumber(text) : text;
}

bool ReceivedRecords::IsRead(int row) {
    // Only the stored text "1" counts as read, so NULL or "0" is unread.
    return m_source.CellText(row, kRecvRead) == QLatin1String("1");
}

qint64 ReceivedRecords::Rowid(int row) {
    return m_source.Rowid(row);
}

int ReceivedRecords::MarkRead(int row) {
    // Rows out of range and rows already read return 0 without touching the table, as does a row
    // whose rowid comes back 0.
    if (row < 0 || row >= Count() || IsRead(row))
        return 0;
    const qint64 rowid = Rowid(row);
    if (rowid == 0)
        return 0;
    SqlStatement update(m_db, "UPDATE receivedMSGRecord SET alreadyRead=1 WHERE rowid=?");
    update.bind(1, static_cast<int64_t>(rowid));
    if (!update.ok() || update.exec() != SQLITE_OK) {
        LogWrite(g_logRun, "更新为已读状态出错了");
        return -1;
    }
    // Patches the cached cell, so IsRead and a second MarkRead see the row as read without a
    // requery.
    m_source.SetCell(row, kRecvRead, std::string("1"));
    return 1;
}

// Clamps each span to the list, drops empty ones, sorts, then walks for a gap. With 10 rows, spans
// (5,9),(0,4) sort to (0,4),(5,9) and give next 5 then 10, so the result is true; (0,3),(5,9)
// leave row 4 uncovered, so it is false.
bool ReceivedRecords::CoversAll(const std::vector<RowSpan>& spans) const {
    const int count = Count();
    if (count == 0)
        return false;
    std::vector<RowSpan> sorted;
    for (const RowSpan& s : spans) {
        const int first = std::max(0, s.first);
        const int last = std::min(count - 1, s.second);
        if (first <= last)
            sorted.emplace_back(first, last);
    }
    std::sort(sorted.begin(), sorted.end());
    int next = 0; // the first row not covered yet
    for (const RowSpan& s : sorted) {
        if (s.first > next)
            return false;
        next = std::max(next, s.second + 1);
    }
    return next >= count;
}

ReceivedRecords::DeleteOutcome ReceivedRecords::Delete(const std::vector<RowSpan>& spans) {
    DeleteOutcome outcome;
    if (Count() == 0)
        return outcome;
    // The one-statement road runs only when there is no filter and every row is selected. Its
    // bound m_maxRowid spares messages stored after the query.
    if (m_filter.isEmpty() && CoversAll(spans)) {
        outcome.wholeTable = true;
        SqlStatement del(m_db, "DELETE from receivedMSGRecord WHERE rowid<=?");
        del.bind(1, static_cast<int64_t>(m_maxRowid));
        if (!del.ok() || del.exec() != SQLITE_OK) {
            LogWrite(g_logRun, kDeleteFailed);
            return outcome;
        }
        outcome.deleted = sqlite3_changes(m_db);
        outcome.ok = true;
        return outcome;
    }

    // Spans may overlap, so rowids are sorted and deduplicated before deleting, and each row is
    // deleted once.
    std::vector<qint64> rowids;
    for (const RowSpan& s : spans)
        m_source.ForEachRowid(s.first, s.second, [&rowids](int, qint64 rowid) { rowids.push_back(rowid); });
    std::sort(rowids.begin(), rowids.end());
    rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
    if (rowids.empty())
        return outcome;

    SqlTransaction transaction(m_db);
    if (!transaction.active()) {
        LogWrite(g_logRun, "ERROR,删除接收的短信begin transaction");
        return outcome;
    }
    for (size_t first = 0; first < rowids.size(); first += kDeleteBatch) {
        const size_t n = std::min(kDeleteBatch, rowids.size() - first);
        SqlStatement del(m_db, "DELETE FROM receivedMSGRecord  WHERE rowid in (" + SqlParameterList(n) + ")");
        for (size_t i = 0; i < n; ++i)
            del.bind(static_cast<int>(i + 1), static_cast<int64_t>(rowids[first + i]));
        // When the statement failed to prepare, its prepare result is the code that gets logged.
        const int rc = del.ok() ? del.exec() : del.prepareResult();
        if (rc != SQLITE_OK) {
            LogSqlError(sqlite3_errmsg(m_db), rc, kDeleteFailed);
            outcome.deleted = 0;
            return outcome; // the transaction rolls back: nothing is deleted
        }
        // Counts add up per statement; on a failure the count is reset to 0 because the rollback
        // undoes every earlier statement.
        outcome.deleted += sqlite3_changes(m_db);
    }
    if (transaction.commit() != SQLITE_OK) {
        LogWrite(g_logRun, "ERROR删除接收记录commit transaction");
        outcome.deleted = 0;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

QStringList ReceivedRecords::ExportHeader() {
    return {QStringLiteral("姓名"), QStringLiteral("联系电话"), QStringLiteral("短信内容"),
            QStringLiteral("公司名称"), QStringLiteral("发送时间")};
}

QString ReceivedRecords::ExportTitle() {
    return QStringLiteral("已接收短信记录");
}

namespace {

RecordRowReader ReceivedRowReader(RowSource& source) {
    return RowSourceReader(
        source, {kRecvName, kRecvNumber, kRecvContent, kRecvCompany, kRecvTime},
        [](int column, const QString& text) { return column == kRecvNumber ? MaskNumber(text) : text; });
}

} // namespace

// Exports this list's own source with an empty watch; the static overloads take a copied source.
RecordExportResult ReceivedRecords::ExportXlsx(const QString& path) {
    return ExportXlsx(m_source, path, {});
}

RecordExportResult ReceivedRecords::ExportCsv(const QString& path) {
    return ExportCsv(m_source, path, {});
}

RecordExportResult ReceivedRecords::ExportXlsx(RowSource& source, const QString& path,
                                               const RecordExportWatch& watch) {
    return ExportRecordsXlsx(path, ExportTitle(), ExportHeader(), ReceivedRowReader(source), 0, watch);
}

RecordExportResult ReceivedRecords::ExportCsv(RowSource& source, const QString& path,
                                              const RecordExportWatch& watch) {
    return ExportRecordsCsv(path, ExportHeader(), ReceivedRowReader(source), watch);
}

// Bounds are formatted to the minute and compared as text, excluding both ends; sendType=1 limits
// the rows to SMS sends. The left joins give one line per recipient and reply, so a number that
// replied twice yields two lines.
bool ReceivedRecords::ExportCustomerReport(const QString& path, const QDateTime& from, const QDateTime& to) {
    // "是否回复" is 1 only where the join found a reply from that number.
    SqlStatement rows(m_db, "select b.numOrMailAddr,a.content,a.submitTime,"
                            "CASE WHEN c.rowid IS NULL THEN 0 ELSE 1 END,c.msgContent,c.sendTime "
                            " from sendInfo a left join sendNums b on a.sendID=b.sendID left join "
                            "receivedMSGRecord c on b.numOrMailAddr=c.sendNum "
                            "where a.submitTime>? and a.submitTime<? and  a.sendType=1");
    rows.bind(1, from.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")));
    rows.bind(2, to.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")));
    if (!rows.ok()) {
        LogWrite(g_logRun, "客户定制导出上行查询数据出错");
        return false;
    }
    CsvWriter writer(path);
    if (!writer.AddLine(QStringLiteral("手机号,发送内容,发送时间,是否回复,回复内容,回复时间")))
        return false;
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        const QString line = QStringList{rows.qtext(0), ReportText(rows.qtext(1)), rows.qtext(2),
                                         rows.qtext(3), ReportText(rows.qtext(4)), rows.qtext(5)}
                                 .join(QLatin1Char(','));
        // A write failure leaves the loop with rc SQLITE_ROW. That failure is not logged as a
        // query error, but the file is still removed.
        if (!writer.AddLine(line))
            break;
    }
    // Any end other than SQLITE_DONE deletes the partial file and returns false.
    if (rc != SQLITE_DONE) {
        if (rc != SQLITE_ROW)
            LogWrite(g_logRun, "客户定制导出上行查询数据出错");
        writer.Close();
        QFile::remove(path);
        return false;
    }
    return writer.Close();
}

QString ReceivedRecords::DateFilter(const QDate& from, const QDate& to) {
    return QString::fromStdString(DayRangeCondition("sendTime", from, to));
}
