/*
 * Builds the message-record dialog's view of sendInfo: a category code picks a channel and a kind
 * (draft, failed, sent or survey), and RecordCategoryFor turns it into the filter, selected
 * columns, headings and flags the list needs. RecordListStatement and RecordOrderClause compose
 * the list query, and OpenRecordList runs it while capturing the highest sendInfo rowid.
 * RecordDetailStatement gives the query behind one record's recipients or survey replies. The rest
 * feed the dialog's actions: selected rowids to sendIDs, batched or whole deletions in one
 * transaction, log lines, recipient triples and a CSV export with masked numbers. One sort state,
 * kept in a function-local static, is shared by every category.
 */
#include "sms/sent_records.h"

#include "contacts/contact_list_query.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/row_source.h"
#include "core/sql.h"
#include "core/sql_guard.h"
#include "sms/record_export.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CDlgMsgRecord", text);
}

// One row per channel: `base` plus 1, 2 or 3 gives that channel's draft, failed and sent category
// codes, and `sendType` is the sendInfo.sendType its records carry.
struct ChannelInfo {
    RecordChannel channel;
    qint64 base;
    int sendType;
    const char* word; // in the run log's delete lines
    const char* firstColumn;
    const char* recipientColumn;
};

const ChannelInfo kChannels[] = {
    {RecordChannel::Sms, 1000000000, 1, "短信", QT_TRANSLATE_NOOP("CDlgMsgRecord", "短信内容"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "手机")},
    {RecordChannel::Fax, 1000002000, 2, "传真", QT_TRANSLATE_NOOP("CDlgMsgRecord", "传真文件"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "传真号码")},
    {RecordChannel::Email, 1000003000, 3, "邮件", QT_TRANSLATE_NOOP("CDlgMsgRecord", "主题"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "邮件地址")},
    {RecordChannel::Mms, 1000004000, 4, "彩信", QT_TRANSLATE_NOOP("CDlgMsgRecord", "主题"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "手机")},
    {RecordChannel::Voice, 1000005000, 5, "语音", QT_TRANSLATE_NOOP("CDlgMsgRecord", "主题"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "手机")},
};

// The SMS survey page, tested before the channel loop; its offset of 5 from the SMS base matches
// no child code there.
constexpr qint64 kSurveyCode = 1000000005;
constexpr qint64 kSmsDraftCode = 1000000001;

// The columns every category but SMS drafts and the survey reads; the cell
// numbers of the list follow this order.
const char* const kListColumns =
    "content,submitTime,timingTime,count,send_receive_Num,timingTime,sendID,rowid";
// The column order read by SMS drafts and surveys: content(0), submitTime(1), count(2),
// timingTime(3), sendID(4), rowid(5). Build's cell indexes for these categories depend on it.
const char* const kShortListColumns = "content,submitTime,count,timingTime,sendID,rowid";

// Titles by channel (the order of kChannels) and kind (draft, failed, sent).
const char* const kTitles[5][3] = {
    {QT_TRANSLATE_NOOP("CDlgMsgRecord", "短信草稿记录"), QT_TRANSLATE_NOOP("CDlgMsgRecord", "短信失败记录"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "短信成功记录")},
    {QT_TRANSLATE_NOOP("CDlgMsgRecord", "传真草稿记录"), QT_TRANSLATE_NOOP("CDlgMsgRecord", "传真失败记录"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "传真成功记录")},
    {QT_TRANSLATE_NOOP("CDlgMsgRecord", "邮件草稿记录"), QT_TRANSLATE_NOOP("CDlgMsgRecord", "邮件失败记录"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "邮件成功记录")},
    {QT_TRANSLATE_NOOP("CDlgMsgRecord", "彩信草稿记录"), QT_TRANSLATE_NOOP("CDlgMsgRecord", "彩信失败记录"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "彩信成功记录")},
    {QT_TRANSLATE_NOOP("CDlgMsgRecord", "语音草稿记录"), QT_TRANSLATE_NOOP("CDlgMsgRecord", "语音失败记录"),
     QT_TRANSLATE_NOOP("CDlgMsgRecord", "语音成功记录")},
};

// Drafts take column 0 and failed records column 1; any other kind, surveys included, takes column
// 2. The row is the channel's integer value, so kTitles rows must follow the RecordChannel
// enumerator values.
QString TitleOf(const ChannelInfo& ch, RecordKind kind) {
    const int kindIndex = kind == RecordKind::Draft ? 0 : kind == RecordKind::Failed ? 1 : 2;
    return Tr(kTitles[static_cast<int>(ch.channel)][kindIndex]);
}

// The heading list and the export names stay in step: first column, send time, then the timing and
// count columns when asked for. fieldNames extends the export names with the name and the
// recipient column.
void Fill(RecordCategory& c, const QString& first, bool timing, bool withCount, int firstWidth) {
    // Leading blanks centre the headings of the left-aligned columns.
    c.columns.push_back({QString(10, QLatin1Char(' ')) + first, firstWidth, false});
    c.columns.push_back({QString(8, QLatin1Char(' ')) + Tr("发送时间"), 120, false});
    c.exportNames << first << Tr("发送时间");
    if (timing) {
        c.columns.push_back({QString(5, QLatin1Char(' ')) + Tr("定时发送时间"), 120, false});
        c.exportNames << Tr("定时发送时间");
    }
    if (withCount) {
        // Without a timing column the count heading gets three trailing blanks.
        c.columns.push_back({timing ? Tr("条数") : Tr("条数") + QStringLiteral("   "), 55, true});
        c.exportNames << Tr("条数");
    }
    c.fieldNames = c.exportNames;
    c.fieldNames << Tr("姓名") << c.recipientColumn;
}

// Gives a category its columns, filter, headings and action flags. The kind sets the
// isDraft/isFail filter; the channel sets sendType and which actions are offered.
RecordCategory Build(const ChannelInfo& ch, qint64 code, RecordKind kind) {
    RecordCategory c;
    c.code = code;
    c.channel = ch.channel;
    c.kind = kind;
    c.recipientColumn = Tr(ch.recipientColumn);
    const bool sms = ch.channel == RecordChannel::Sms;
    // Short columns leave out send_receive_Num, so no sub-number column exists (-1). With them
    // sendID sits at cell 4 and timingTime, the survey's end, at cell 3. The long list has sendID
    // at 6 and send_receive_Num at 4.
    const bool shortColumns = code == kSmsDraftCode || kind == RecordKind::Survey;
    c.selectColumns = QString::fromLatin1(shortColumns ? kShortListColumns : kListColumns);
    // Sorting by the third heading uses count for short columns and timingTime otherwise; the
    // fourth always sorts by count.
    c.orderColumns = {QStringLiteral("content"), QStringLiteral("submitTime"),
                      shortColumns ? QStringLiteral("count") : QStringLiteral("timingTime"),
                      QStringLiteral("count")};
    c.sendIdColumn = shortColumns ? 4 : 6;
    c.subNumberColumn = shortColumns ? -1 : 4;
    c.surveyEndColumn = 3;
    // Surveys are kept under SMS with sendType 6, so the type comes from the kind and not from the
    // channel.
    QString type = QStringLiteral("AND sendType=%1 ").arg(kind == RecordKind::Survey ? 6 : ch.sendType);
    // A survey saved as a draft has not gone out: it waits with the SMS
    // drafts, where it is opened again, and not on the survey page.
    if (code == kSmsDraftCode)
        type = QStringLiteral("AND sendType IN (1,6) ");
    switch (kind) {
    case RecordKind::Draft:
        c.filter = type + QStringLiteral("AND isDraft=1");
        c.title = TitleOf(ch, kind);
        c.countLabel = Tr("草稿") + Tr("记录条数:");
        Fill(c, Tr(ch.firstColumn), false, sms, 450);
        break;
    case RecordKind::Failed:
        c.filter = type + QStringLiteral("AND isDraft=0 AND isFail=1");
        c.title = TitleOf(ch, kind);
        c.countLabel = Tr("发送失败") + Tr("记录条数:");
        c.perResend = sms;
        c.deleteAll = sms;
        c.replySearch = sms;
        Fill(c, Tr(ch.firstColumn), true, sms, 250);
        break;
    case RecordKind::Sent:
        c.filter = type + QStringLiteral("AND isDraft=0 AND isFail=0");
        c.title = TitleOf(ch, kind);
        c.countLabel = Tr("发送成功") + Tr("记录条数:");
        c.advancedQuery = true;
        c.statistics = sms;
        c.deleteAll = sms;
        c.replySearch = sms;
        if (sms || ch.channel == RecordChannel::Mms)
            c.totalCaption = Tr("    条数合计");
        Fill(c, Tr(ch.firstColumn), true, sms || ch.channel == RecordChannel::Mms, 250);
        break;
    case RecordKind::Survey:
        c.filter = type + QStringLiteral("AND isDraft=0 ");
        c.title = Tr("调查记录");
        c.countLabel = Tr("调查") + Tr("记录条数:");
        c.advancedQuery = true;
        c.totalCaption = Tr("合计");
        Fill(c, Tr(ch.firstColumn), false, true, 350);
        break;
    }
    // The recipient context menu is offered for SMS drafts, failed and sent records, and for every
    // MMS kind; the SMS survey page does not get it.
    c.recipientMenu = (sms && kind != RecordKind::Survey) || ch.channel == RecordChannel::Mms;
    if (kind == RecordKind::Survey) {
        c.recipientColumns = {{Tr("姓名"), 55, true},
                              {Tr("手机"), 80, true},
                              {Tr("单位"), 90, true},
                              {Tr("回复内容"), 70, true}};
    } else if (kind == RecordKind::Sent) {
        // The delivery status always shows, on every channel, so an unknown
        // outcome ("未知": a pending record whose call got no answer) is seen.
        c.recipientColumns = {
            {Tr("姓名"), 55, true}, {c.recipientColumn, 85, true}, {Tr("发送状态"), 80, true}};
    } else {
        c.recipientColumns = {{Tr("姓名"), 80, true}, {c.recipientColumn, 120, true}};
    }
    return c;
}

} // namespace

// Only the two statuses this program writes itself are translated. Any other stored text, such as
// a status taken from the service, is shown as stored.
QString ShownSendStatus(const QString& stored) {
    static const char* const kOwn[] = {QT_TRANSLATE_NOOP("SendStatus", "未知"),
                                       QT_TRANSLATE_NOOP("SendStatus", "待发送")};
    for (const char* own : kOwn)
        if (stored == QString::fromUtf8(own))
            return QCoreApplication::translate("SendStatus", own);
    return stored;
}

// Each channel's base plus 1, 2 and 3, with the SMS survey code after the SMS ones.
const std::vector<qint64>& RecordCategoryCodes() {
    static const std::vector<qint64> codes = {
        1000000001, 1000000002, 1000000003, 1000000005, 1000002001, 1000002002, 1000002003, 1000003001,
        1000003002, 1000003003, 1000004001, 1000004002, 1000004003, 1000005001, 1000005002, 1000005003};
    return codes;
}

// Example: 1000003002 minus the SMS base is 3002 and minus the fax base is 1002, both outside
// 1..3. Minus the email base it is 2, giving the email failed records. A code no channel claims
// yields nullopt.
std::optional<RecordCategory> RecordCategoryFor(qint64 code) {
    if (code == kSurveyCode)
        return Build(kChannels[0], code, RecordKind::Survey);
    for (const ChannelInfo& ch : kChannels) {
        const qint64 child = code - ch.base;
        if (child >= 1 && child <= 3)
            return Build(ch, code,
                         child == 1   ? RecordKind::Draft
                         : child == 2 ? RecordKind::Failed
                                      : RecordKind::Sent);
    }
    return std::nullopt;
}

SortState& RecordSortState() {
    static SortState state;
    return state;
}

// A column outside orderColumns, such as -1, resets the shared sort state and falls back to the
// default order. A valid column is handed to the state's Click with its SQL column name.
QString RecordOrderClause(const RecordCategory& category, int sortColumn) {
    SortState& state = RecordSortState();
    if (sortColumn < 0 || sortColumn >= category.orderColumns.size()) {
        state.Reset();
        return QString::fromLatin1(kDefaultRecordOrder);
    }
    return state.Click(sortColumn, category.orderColumns.at(sortColumn));
}

// category.filter and `filter` are joined after "WHERE 1=1", so each must be empty or begin with
// "AND"; `order` goes last.
QString RecordListStatement(const RecordCategory& category, const QString& filter, const QString& order) {
    return QStringLiteral("SELECT  %1 FROM sendInfo WHERE 1=1 %2 %3 %4")
        .arg(category.selectColumns, category.filter, filter, order);
}

// A missing bound reaches DayRangeCondition as a null QDate.
QString RecordDateFilter(const std::optional<QDate>& from, const std::optional<QDate>& to) {
    return QString::fromStdString(
        DayRangeCondition("submitTime", from.value_or(QDate()), to.value_or(QDate())));
}

// 0 when the table is empty (MAX gives NULL) or the query fails.
qint64 MaxSendInfoRowid(sqlite3* db) {
    SqlStatement st(db, "SELECT MAX(rowid) FROM sendInfo");
    return st.ok() && st.step() == SQLITE_ROW && !st.isNull(0) ? st.int64(0) : 0;
}

// The statement is built from text that includes filters, so it runs only when it is a single
// read-only statement. Otherwise the row source is closed and the result is returned as
// default-constructed.
RecordListResult OpenRecordList(sqlite3* db, RowSource& rows, const QString& statement) {
    RecordListResult result;
    std::string why;
    if (!db || !IsSingleReadOnlyStatement(db, statement.toStdString(), &why)) {
        rows.Close();
        LogWrite(g_logRun, "ERROR,CDlgMsgRecord::QueryRecords," + why);
        return result;
    }
    // Read before the list is opened. A later DeleteAllSmsRecords given this value stops at
    // rowid<=maxRowid and leaves records added since the list was shown.
    result.maxRowid = MaxSendInfoRowid(db);
    qint64 total = 0;
    // The callback adds column 1 of each row it is handed into `total`; this becomes the
    // category's total count.
    result.ok = rows.Open(db, statement, RowOrder::Fixed, {}, {}, QStringLiteral("count"),
                          [&total](int, qint64, SqlStatement& st) { total += st.int64(1); });
    result.total = total;
    if (!result.ok)
        rows.Close();
    return result;
}

QString RecordDetailStatement(const RecordCategory& category, qint64 sendId, const QString& surveyFrom,
                              const QString& surveyTo) {
    // The survey page lists the replies received in the survey window from the survey's
    // recipients, not the recipients themselves.
    if (category.IsSurvey()) {
        // A message without a time counts only when its sender is one of
        // this survey's recipients.
        return QStringLiteral(
                   "SELECT  name,sendNum,coName,msgContent,rowid FROM receivedMSGRecord "
                   "\t\t\t\t\t\t\t\t\t\tWHERE (sendTime is Null OR (sendTime>=%1 AND sendTime<=%2)) "
                   "\t\t\t\t\t\t\t\t\t\tAND sendNum IN (SELECT numOrMailAddr FROM sendNums WHERE "
                   "sendID=%3) ORDER BY rowid")
            .arg(QString::fromStdString(SqlQuote(surveyFrom)), QString::fromStdString(SqlQuote(surveyTo)))
            .arg(sendId);
    }
    // Recipient rows in insertion order; the third column is the status the Sent page's "发送状态"
    // column shows.
    return QStringLiteral(
               "SELECT  name,numOrMailAddr,status,rowid FROM sendNums WHERE sendID=%1 ORDER BY rowid")
        .arg(sendId);
}

// Recovers a survey draft's window in minutes from its two stored times. Example: submit 10:00:00
// and timing 11:30:00 give 5400 s / 60 = 90. nullopt when no such survey draft exists or the query
// fails.
std::optional<int> SurveyDraftMinutes(sqlite3* db, qint64 sendId) {
    SqlStatement st(db, "SELECT (strftime('%s',timingTime)-strftime('%s',submitTime))/60 FROM sendInfo "
                        "WHERE sendID=? AND sendType=6 AND isDraft=1");
    st.bind(1, static_cast<int64_t>(sendId));
    if (!st.ok() || st.step() != SQLITE_ROW)
        return std::nullopt;
    // A window that cannot be read back is offered empty, as a new survey's.
    return st.isNull(0) ? 0 : static_cast<int>(std::clamp<int64_t>(st.int64(0), 0, 1000000));
}

// Recipients of the survey minus the distinct numbers that replied in the window. Example: 10
// recipient rows and 3 replying numbers give 7. The result is floored at 0, and either query
// failing gives 0.
int SurveyNoReplyCount(sqlite3* db, qint64 sendId, const QString& from, const QString& to) {
    SqlStatement recipients(db, "SELECT  COUNT(sendID) FROM sendNums WHERE sendID=?");
    recipients.bind(1, static_cast<int64_t>(sendId));
    if (!recipients.ok() || recipients.step() != SQLITE_ROW)
        return 0;
    // Distinct numbers: one recipient replying twice is still one reply.
    SqlStatement replied(db, "SELECT COUNT(DISTINCT sendNum) FROM receivedMSGRecord "
                             "WHERE (sendTime is Null OR (sendTime>=? AND sendTime<=?)) "
                             "AND sendNum IN (SELECT numOrMailAddr FROM sendNums WHERE sendID=?)");
    replied.bind(1, from).bind(2, to).bind(3, static_cast<int64_t>(sendId));
    if (!replied.ok() || replied.step() != SQLITE_ROW)
        return 0;
    return static_cast<int>(std::max<int64_t>(0, recipients.int64(0) - replied.int64(0)));
}

QString SurveyText(int noReply, const QString& text) {
    return Tr("没回复条数: %1\r\n\r\n======================================\r\n%2").arg(noReply).arg(text);
}

// `ids` is cleared first, so on failure it holds the ids gathered so far. One prepared statement
// is reset and rebound for each rowid. A rowid that no longer exists (SQLITE_DONE) is skipped
// silently.
bool SendIdsOfRows(sqlite3* db, RowSource& rows, const RowRanges& ranges, std::vector<qint64>* ids) {
    ids->clear();
    SqlStatement st(db, "SELECT sendID FROM sendInfo WHERE rowid=?");
    if (!st.ok()) {
        LogWriteString(g_logRun, QStringLiteral("GetDbIDofSelected出错了"));
        return false;
    }
    bool failed = false;
    for (const auto& [first, last] : ranges) {
        const bool ran = rows.ForEachRowid(first, last, [&](int, qint64 rowid) {
            // The row source gives no way to stop the walk early, so after an error the remaining
            // rows are passed over.
            if (failed)
                return;
            st.reset();
            st.bind(1, static_cast<int64_t>(rowid));
            const int rc = st.step();
            if (rc == SQLITE_ROW)
                ids->push_back(st.int64(0));
            else if (rc != SQLITE_DONE)
                failed = true;
        });
        if (!ran || failed) {
            LogWriteString(g_logRun, QStringLiteral("GetDbIDofSelected出错了"));
            return false;
        }
    }
    return true;
}

// Deletes numbers, records and attachments of the given sendIDs in one transaction, in chunks of
// kDeleteBatch ids. Were the batch 3, seven ids would run as [0,3), [3,6) and [6,7).
bool DeleteSentRecords(sqlite3* db, const std::vector<qint64>& sendIds) {
    if (sendIds.empty())
        return true;
    SqlTransaction transaction(db);
    if (!transaction.active())
        return false;
    for (size_t start = 0; start < sendIds.size(); start += kDeleteBatch) {
        const size_t end = std::min(sendIds.size(), start + kDeleteBatch);
        const bool last = end == sendIds.size();
        std::string list;
        // The ids are written as decimal integers, so the IN list carries no quoted text.
        list.reserve((end - start) * 8);
        for (size_t i = start; i < end; ++i) {
            if (i > start)
                list += ',';
            list += std::to_string(sendIds[i]);
        }
        list += ')';
        struct Step {
            const char* head;
            const char* failure;
        };
        const Step steps[] = {
            {"DELETE FROM sendNums WHERE sendID           in(", "ERROR,分批删除sendNums出错"},
            {"DELETE FROM sendInfo WHERE sendID           in(", "ERROR,分批删除sendInfo出错"},
            {"DELETE FROM attachmentContent  WHERE sendID in(", "ERROR,分批删除attachmentContent出错"},
        };
        for (const Step& step : steps) {
            const int rc = ExecSql(nullptr, db, std::string(step.head) + list);
            if (rc != SQLITE_OK) {
                // A "2" suffix in the log marks a failure in the final chunk.
                LogWrite(g_logRun, std::string(step.failure) + (last ? "2" : ""));
                return false; // the guard rolls everything back
            }
        }
    }
    return transaction.commit() == SQLITE_OK;
}

// Only sent or failed SMS records can be deleted wholesale; any other kind returns false at once.
bool DeleteAllSmsRecords(sqlite3* db, RecordKind kind, qint64 maxRowid) {
    if (kind != RecordKind::Sent && kind != RecordKind::Failed)
        return false;
    const char* fail = kind == RecordKind::Sent ? "0" : "1";
    const std::string where = std::string("sendType=1 AND isFail=") + fail + " AND isDraft=0 AND rowid<=?";
    SqlTransaction transaction(db);
    if (!transaction.active())
        return false;
    // Numbers go first because their subquery finds the records through sendInfo, which would be
    // empty after the second delete. Any early return leaves the transaction uncommitted.
    SqlStatement numbers(db, "DELETE FROM sendNums WHERE  sendID in(SELECT sendID FROM sendInfo WHERE " +
                                 where + ")");
    numbers.bind(1, static_cast<int64_t>(maxRowid));
    if (!numbers.ok() || numbers.exec() != SQLITE_OK)
        return false;
    SqlStatement records(db, "DELETE FROM sendInfo WHERE " + where);
    records.bind(1, static_cast<int64_t>(maxRowid));
    if (!records.ok() || records.exec() != SQLITE_OK)
        return false;
    if (transaction.commit() != SQLITE_OK)
        return false;
    // Logged only after the commit succeeds.
    LogWriteString(g_logRun, kind == RecordKind::Sent ? QStringLiteral("删除了全部短信发送成功记录")
                                                      : QStringLiteral("删除了全部短信发送失败记录"));
    return true;
}

// Empty for drafts and surveys, which write no delete line. Example: fax failed records with n=3
// give "删除了传真发送失败记录 3 条"; a channel not in kChannels keeps the word "短信".
QString DeleteLogLine(const RecordCategory& category, int n) {
    if (category.kind != RecordKind::Failed && category.kind != RecordKind::Sent)
        return {};
    const char* word = "短信";
    for (const ChannelInfo& ch : kChannels)
        if (ch.channel == category.channel)
            word = ch.word;
    return QStringLiteral("删除了%1%2记录 %3 条")
        .arg(QString::fromUtf8(word),
             category.kind == RecordKind::Failed ? QStringLiteral("发送失败") : QStringLiteral("发送成功"))
        .arg(n);
}

// Appends three strings per row: number (column 1), name (column 0) and "0". Existing entries of
// `triples` are kept, and a failure leaves the rows appended before it.
bool RecipientTriples(sqlite3* db, const QString& detailStatement, QStringList* triples) {
    SqlStatement st(db, detailStatement.toStdString());
    if (!st.ok()) {
        LogWriteString(g_logRun, QStringLiteral("查询发送列表出错了"));
        return false;
    }
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        *triples << st.qtext(1) << st.qtext(0) << QStringLiteral("0");
    if (rc != SQLITE_DONE) {
        LogWriteString(g_logRun, QStringLiteral("查询发送列表出错了"));
        return false;
    }
    return true;
}

// Rows are stepped only as the exporter asks for them, and each number passes through MaskNumber
// before it is written.
bool ExportNumberList(sqlite3* db, const QString& detailStatement, const QString& path, QString* error) {
    SqlStatement st(db, detailStatement.toStdString());
    bool queryFailed = false;
    const RecordExportResult result =
        ExportRecordsCsv(path, {Tr("姓名"), Tr("号码")}, [&](QStringList& cells) {
            const int rc = st.ok() ? st.step() : SQLITE_ERROR;
            if (rc == SQLITE_ROW) {
                cells << st.qtext(0) << MaskNumber(st.qtext(1));
                return RowStep::Row;
            }
            if (rc == SQLITE_DONE)
                return RowStep::End;
            LogWriteString(g_logRun, QStringLiteral("查询发送列表出错了"));
            queryFailed = true;
            return RowStep::Failed;
        });
    // A query failure is reported as "query failed"; otherwise the exporter's own error text is
    // passed on.
    if (!result.ok && error)
        *error = queryFailed ? QStringLiteral("query failed") : result.error;
    return result.ok;
}
