/*
 * Turns list rows into recipient lists and records each sending batch in the sendInfo and sendNums
 * tables of the system database, with statistics rows in a second (customer) database and lines in
 * the dated send-record files. AllocateSubmissionIds gives each batch three consecutive sendIDs:
 * fail, success and hold. WriteHolds parks numbers under the hold id before they are submitted.
 * WritePending puts a batch under its success id with an unknown status. WriteOutcome then marks
 * it sent with its rrid or moves it to the fail id, and WriteUnsubmitted sends whatever was never
 * submitted to the fail row. The SEND_INFO_WRITEDB record carries the ids, the rowid range of the
 * batch's numbers and the write counters from one call to the next.
 */
#include "sms/send_records.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/virtual_list.h"
#include "sms/submission_hold.h"

#include <algorithm>
#include <climits>
#include <set>

namespace {

// The layout of every submit and timing time written here; FileDate depends on its first ten
// characters being the date.
constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// The rows of a source in row order, skipping freed rows (key -1).
template <typename Visit> void ForEachRow(const VIRTUAL_LIST& source, Visit visit) {
    // Rows are read by index, but each name comes from Lookup by key, so a source whose Lookup
    // finds nothing yields recipients with empty names. Keys of 0 or below are skipped, not only
    // the freed -1.
    const int count = source.GetCount();
    for (int i = 0; i < count; ++i) {
        const qint64 key = source.GetKey(i);
        if (key <= 0)
            continue;
        SmsRecipient r;
        r.key = key;
        // The number text is rebuilt from the key, not read from the row.
        r.number = NumberFromKey(key).toStdString();
        QString name;
        if (source.Lookup(key, &name))
            r.name = name;
        visit(std::move(r));
    }
}

bool IsInternational(const SmsRecipient& r) {
    return IsInternationalNumber(QString::fromStdString(r.number));
}

// The integer rules of the settings texts: blanks, a sign, then digits up to
// the first other character ("12ab" is 12, "abc" 0).
long long LeadingInteger(const QString& text) {
    // Example: "  -42x" gives -42, "+" gives 0. Accumulation stops as soon as the value passes
    // INT_MAX, so "99999999999" returns 9999999999 after ten digits; callers must clamp, as
    // SmsBatchSize does.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    long long value = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        value = value * 10 + (t[i].unicode() - u'0');
        if (value > INT_MAX)
            return negative ? -value : value;
    }
    return negative ? -value : value;
}

// The date of a "%Y-%m-%d ..." time for the file name.
std::string FileDate(const QString& time) {
    // "2024-05-01 08:00:00" gives "2024-05-01"; a time shorter than ten characters is returned
    // whole, and an empty one gives an empty string.
    return time.left(10).toStdString();
}

int ChargedCount(const QString& content, int numbers, bool international) {
    // Parts times numbers times the international factor, e.g. a two-part text to 5 domestic
    // numbers charges 10.
    return RecordPartCount(content) * numbers * (international ? kInternationalChargeFactor : 1);
}

bool RowExists(sqlite3* db, qint64 sendId) {
    // Used to decide between creating a job row and adding to one that already exists.
    SqlStatement st(db, "SELECT 1 FROM sendInfo WHERE sendID=?1 LIMIT 1");
    st.bind(1, static_cast<int64_t>(sendId));
    return st.step() == SQLITE_ROW;
}

int InsertJobRow(sqlite3* db, const SEND_INFO_WRITEDB& rec, const SmsJobInfo& job, qint64 sendId, int count,
                 int isDraft, int isFail) {
    // Writes one sendInfo job row; isDraft and isFail go in as given, and the SQLite result code
    // of the insert is returned.
    SqlStatement st(
        db, "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,sendID,sendType,"
            "send_receive_Num) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    st.bind(1, rec.content)
        .bind(2, job.submitTime)
        .bind(3, job.recordTiming)
        .bind(4, count)
        .bind(5, isDraft)
        .bind(6, isFail)
        .bind(7, static_cast<int64_t>(sendId))
        .bind(8, job.sendType)
        .bind(9, rec.sendReceiveNum);
    return st.exec();
}

// The failure row of `rec` gets `count` more, or is created with it.
int AddToFailureRow(sqlite3* db, const SEND_INFO_WRITEDB& rec, const SmsJobInfo& job, int count) {
    // A batch can fail more than once under the same failId, so its failure row accumulates counts
    // instead of being inserted twice.
    if (RowExists(db, rec.failId)) {
        SqlStatement st(db, "UPDATE sendInfo SET count=count+?1 WHERE sendID=?2");
        st.bind(1, count).bind(2, static_cast<int64_t>(rec.failId));
        return st.exec();
    }
    return InsertJobRow(db, rec, job, rec.failId, count, 0, 1);
}

// One sendNums row per number of rec's batch under `sendId`. `status` null
// writes NULL. The rowids of the first and last row go to *first / *last.
int InsertNumbers(sqlite3* db, const SEND_INFO_WRITEDB& rec, qint64 sendId, const char* status, qint64* first,
                  qint64* last) {
    // Prepared once per batch: sendID and status stay bound, and only number and name are rebound
    // for each row, with a reset between inserts. Numbers are cut to 16 bytes. *first is set only
    // by the first row and *last by every row, so with no numbers both keep the caller's values.
    SqlStatement st(db,
                    "INSERT INTO sendNums (sendID,numOrMailAddr,name,rrid,status) VALUES(?1,?2,?3,'',?4)");
    if (!st.ok())
        return st.prepareResult();
    st.bind(1, static_cast<int64_t>(sendId));
    if (status)
        st.bind(4, status);
    else
        st.bindNull(4);
    for (int i = 0; i < rec.numCount; ++i) {
        const SmsRecipient& r = rec.numbers[i];
        st.bind(2, std::string_view(r.number).substr(0, 16)).bind(3, r.name);
        const int rc = st.exec();
        if (rc != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,WriteRecordNew存入号码列表错,SQL= INSERT INTO sendNums, error info:" +
                                   std::string(sqlite3_errmsg(db)));
            return rc;
        }
        st.reset();
        const qint64 rowid = sqlite3_last_insert_rowid(db);
        if (i == 0 && first)
            *first = rowid;
        if (last)
            *last = rowid;
    }
    return SQLITE_OK;
}

// Removes the record a job replaces, in the caller's transaction.
int DeleteReplaced(sqlite3* db, qint64 deleteId) {
    // The sendInfo row goes first; if that fails the sendNums rows are not touched. Either error
    // is logged and returned so the caller leaves its transaction uncommitted.
    SqlStatement info(db, "DELETE FROM sendInfo WHERE sendID=?1");
    int rc = info.bind(1, static_cast<int64_t>(deleteId)).exec();
    if (rc != SQLITE_OK) {
        LogWrite(g_logRun, "ERROR,WriteRecordNew删除sendInfo出错！sql=delete from sendInfo where sendID=" +
                               std::to_string(deleteId) + " info:" + sqlite3_errmsg(db));
        return rc;
    }
    SqlStatement nums(db, "DELETE FROM sendNums WHERE sendID=?1");
    rc = nums.bind(1, static_cast<int64_t>(deleteId)).exec();
    if (rc != SQLITE_OK)
        LogWrite(g_logRun, "ERROR,WriteRecordNew删除sendNums出错！sql=delete from sendNums where sendID=" +
                               std::to_string(deleteId) + " info:" + sqlite3_errmsg(db));
    return rc;
}

// On a failed commit the transaction is rolled back explicitly and false is returned, so callers
// change no in-memory state.
bool Commit(sqlite3* db, SqlTransaction& tx) {
    const int rc = tx.commit();
    if (rc != SQLITE_OK) {
        LogWrite(g_logRun,
                 "ERROR,写短信记录出错了commit transaction,error info:" + std::string(sqlite3_errmsg(db)));
        tx.rollback();
        return false;
    }
    return true;
}

// The statistics row of one batch (and the removal of the replaced job's
// rows), in a transaction of its own after the system commit.
void WriteStatistics(sqlite3* customerDb, qint64 sendId, const SmsJobInfo& job, int isFail, int charged,
                     int numbers, qint64 deleteId) {
    // No customer database (as with SaveSmsDraft) means no statistics. The replaced job's row is
    // deleted before the new row is inserted, and the statistics row is keyed by the sendId passed
    // in.
    if (!customerDb)
        return;
    SqlTransaction tx(customerDb);
    if (!tx.active())
        return;
    if (deleteId != 0) {
        SqlStatement del(customerDb, "delete from CountmsgRecord where sendID=?1");
        // The row replaced stays as it was unless its replacement goes in too.
        if (del.bind(1, static_cast<int64_t>(deleteId)).exec() != SQLITE_OK) {
            LogWrite(g_logRun,
                     "ERROR,WriteRecordNew删除CountmsgRecord出错！sql=delete from CountmsgRecord where "
                     "sendID=" +
                         std::to_string(deleteId) + " info:" + sqlite3_errmsg(customerDb));
            return;
        }
    }
    SqlStatement ins(customerDb,
                     "insert into CountmsgRecord(sendID,mark,submitTime,isFail,msgcount,numcount) "
                     "values(?1,?2,?3,?4,?5,?6)");
    ins.bind(1, static_cast<int64_t>(sendId))
        .bind(2, job.mark)
        .bind(3, job.submitTime)
        .bind(4, isFail)
        .bind(5, charged)
        .bind(6, numbers);
    if (ins.exec() != SQLITE_OK) {
        LogWrite(g_logRun, "ERROR,CountmsgRecord INSERT出错！sql=insert into CountmsgRecord info:" +
                               std::string(sqlite3_errmsg(customerDb)));
        return; // rolled back: a deleted row is not left without its replacement
    }
    if (tx.commit() != SQLITE_OK)
        LogWrite(g_logRun, "ERROR,写短信记录出错了commit transaction,error info:" +
                               std::string(sqlite3_errmsg(customerDb)));
}

// A field of a send-record line: one line per number, so a line break of
// the text (CR LF, or the lone LF the text box gives) becomes one blank.
std::string OneLineField(QString text) {
    // CR LF is replaced first so it becomes one blank, not two: "a\r\nb" gives "a b". Lone LF and
    // CR are then replaced in turn.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.toStdString();
}

// The send-record lines of a sent batch, written in one go. The fields that
// every line shares are converted once.
void WriteSendRecordLines(const SEND_INFO_WRITEDB& rec, const SmsJobInfo& job) {
    // An empty batch opens no file. Each line is content, number, name, submit time and file time,
    // separated by 0x01. Lines are joined with CR LF and have none after the last. The reserve
    // allows 40 bytes a line for number and name.
    if (rec.numCount <= 0)
        return;
    const std::string date = FileDate(job.fileTiming);
    if (!SendInfoOpen(date.c_str()))
        return;
    const std::string head = OneLineField(rec.content) + '\x01';
    const std::string tail = '\x01' + job.submitTime.toStdString() + '\x01' +
                             (job.fileTiming.isEmpty() ? job.submitTime : job.fileTiming).toStdString();
    std::string block;
    block.reserve(static_cast<size_t>(rec.numCount) * (head.size() + tail.size() + 40));
    for (int i = 0; i < rec.numCount; ++i) {
        if (i > 0)
            block += "\r\n";
        const SmsRecipient& r = rec.numbers[i];
        block += head;
        block += r.number;
        block += '\x01';
        block += OneLineField(r.name);
        block += tail;
    }
    SendInfoWrite(block); // adds the last CR LF
    SendInfoClose();
}

} // namespace

// Every non-freed row goes to exactly one of the two lists, in row order.
SmsNumberLists BuildNumberLists(const VIRTUAL_LIST& source) {
    SmsNumberLists lists;
    ForEachRow(source, [&](SmsRecipient&& r) {
        // Sorted by the number, never by the key's first digit: a landline
        // keyed "2..." is a domestic number and is charged as one.
        (IsInternational(r) ? lists.international : lists.domestic).push_back(std::move(r));
    });
    return lists;
}

// Indexes are collected first and removed in one RemoveRows call, so later indexes do not shift
// while the list is scanned. Duplicates in `keep` are harmless, and a row whose key is absent from
// `keep` is dropped. The count left is returned.
int KeepOnlyRecipients(VIRTUAL_LIST& list, const std::vector<SmsRecipient>& keep) {
    std::set<qint64> keys;
    for (const SmsRecipient& r : keep)
        keys.insert(r.key);
    std::vector<int> drop;
    const int rows = list.GetCount();
    for (int i = 0; i < rows; ++i)
        if (keys.count(list.GetKey(i)) == 0)
            drop.push_back(i);
    list.RemoveRows(drop);
    return list.GetCount();
}

// Keys at or above kDraftKeyLimit are logged and dropped; the international count covers only the
// numbers kept.
std::vector<SmsRecipient> BuildDraftNumberList(const VIRTUAL_LIST& source, int* international) {
    std::vector<SmsRecipient> numbers;
    int intl = 0;
    ForEachRow(source, [&](SmsRecipient&& r) {
        if (r.key >= kDraftKeyLimit) {
            LogWrite(g_logRun, "检查到过长号码过滤掉");
            return;
        }
        if (IsInternational(r))
            ++intl;
        numbers.push_back(std::move(r));
    });
    if (international)
        *international = intl;
    return numbers;
}

// A single send always uses batches of 1. Otherwise settings entry 8 is used when its flag is set
// and its leading integer is at least 1, clamped to INT_MAX. "0", "abc" or a cleared flag fall
// back to kDefaultSmsBatchSize.
int SmsBatchSize(bool single) {
    if (single)
        return 1;
    if (g_sysSettings.size() > 8 && g_sysSettings[8].flag != 0) {
        const long long size = LeadingInteger(g_sysSettings[8].text);
        if (size >= 1)
            return static_cast<int>(std::min<long long>(size, INT_MAX));
    }
    return kDefaultSmsBatchSize;
}

// Takes up to SmsBatchSize comma-separated items. Example: "a,b,c" with size 2 stops at pos 4,
// giving batch "a,b" (trailing comma dropped), count 2 and rest "c". An empty list gives an empty
// batch, count 0 and an empty rest. An empty item between two commas still counts as one.
std::string CutNumberBatch(std::string_view list, bool single, int* count, std::string_view* rest) {
    const int size = SmsBatchSize(single);
    int n = 0;
    size_t pos = 0;
    while (pos < list.size() && n < size) {
        const size_t comma = list.find(',', pos);
        ++n;
        pos = comma == std::string_view::npos ? list.size() : comma + 1;
    }
    std::string batch(list.substr(0, pos));
    if (!batch.empty() && batch.back() == ',')
        batch.pop_back();
    if (count)
        *count = batch.empty() ? 0 : n;
    if (rest)
        *rest = list.substr(pos);
    return batch;
}
SmsSendOutcome OutcomeOfCall(int wrapperResult, CallOutcome transport, bool voiceCall) {
    // Voice calls count as sent when the wrapper result exceeds 10000; other sends count as sent
    // only when it is 0.
    if (voiceCall ? wrapperResult > 10000 : wrapperResult == 0)
        return SmsSendOutcome::Sent;
    // A request that went out whole but was never answered may have been
    // delivered: calling it failed would invite a second, charged send.
    return transport == CallOutcome::NoAnswer ? SmsSendOutcome::Unknown : SmsSendOutcome::Failed;
}

// The value stored in the isFail column of the statistics row; an unknown outcome gets
// kCountUnknown instead of 0 or 1.
int CountIsFail(SmsSendOutcome outcome) {
    switch (outcome) {
    case SmsSendOutcome::Sent:
        return 0;
    case SmsSendOutcome::Failed:
        return 1;
    case SmsSendOutcome::Unknown:
        break;
    }
    return kCountUnknown;
}

// Example survey: submitted at 10:00 with 30 minutes gives a recordTiming of 10:30 and a
// fileTiming of 10:00. A plain send with no timing time records an empty timing and files under
// the submit time.
SmsJobInfo MakeSmsJobInfo(const QDateTime& submitTime, const QString& timingTime, bool survey,
                          int surveyMinutes, const QString& mark) {
    SmsJobInfo job;
    job.sendType = survey ? kSendTypeSurvey : kSendTypeSms;
    job.submitTime = submitTime.toString(QLatin1String(kTimeFormat));
    job.mark = mark;
    if (survey) {
        // The record keeps the end of the reply window; the messages go now,
        // so the send-record file takes the submit time.
        job.recordTiming =
            submitTime.addSecs(static_cast<qint64>(surveyMinutes) * 60).toString(QLatin1String(kTimeFormat));
        job.fileTiming = job.submitTime;
    } else {
        job.recordTiming = timingTime;
        job.fileTiming = timingTime.isEmpty() ? job.submitTime : timingTime;
    }
    return job;
}

// One line in the format WriteSendRecordLines uses, without a line ending; an empty timing falls
// back to the submit time.
std::string SendRecordLine(const QString& content, const SmsRecipient& recipient, const QString& submitTime,
                           const QString& timingTime) {
    std::string line = OneLineField(content);
    line += '\x01';
    line += recipient.number;
    line += '\x01';
    line += OneLineField(recipient.name);
    line += '\x01';
    line += submitTime.toStdString();
    line += '\x01';
    line += (timingTime.isEmpty() ? submitTime : timingTime).toStdString();
    return line;
}

// Each record asks AllocateId for a block of three ids and takes them in order as fail, success
// and hold. On a failure it returns false at once, and records handled earlier keep the ids they
// were given.
bool AllocateSubmissionIds(sqlite3* db, std::vector<SEND_INFO_WRITEDB>& records) {
    for (SEND_INFO_WRITEDB& rec : records) {
        const int64_t first = AllocateId(db, "sendInfo", "sendID", 3);
        if (first <= 0)
            return false;
        rec.failId = first;
        rec.successId = first + 1;
        rec.holdId = first + 2;
    }
    return true;
}

qint64 AllocateSendId(sqlite3* db) {
    return AllocateId(db, "sendInfo", "sendID");
}

// customerDb may be null; statistics writes are then skipped.
SmsOutbox::SmsOutbox(sqlite3* db, sqlite3* customerDb) : m_db(db), m_customerDb(customerDb) {}

// All batches go in one transaction. Each gets a hold row (isDraft kHeldRecord, isFail 1) charged
// by its international flag, where a missing flag counts as domestic, and its numbers with NULL
// status. The replaced job's system rows are removed in the same transaction. Its statistics row
// is deleted only after the commit, and a failure there is only logged.
bool SmsOutbox::WriteHolds(const std::vector<SEND_INFO_WRITEDB*>& records,
                           const std::vector<bool>& international, const SmsJobInfo& job, qint64 deleteId) {
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        LogWrite(g_logRun, "ERROR,写短信记录出错了begin transaction,error info:" +
                               std::string(m_db ? sqlite3_errmsg(m_db) : "no database"));
        return false;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        SEND_INFO_WRITEDB& rec = *records[i];
        const int charged =
            ChargedCount(rec.content, rec.numCount, i < international.size() && international[i]);
        if (InsertJobRow(m_db, rec, job, rec.holdId, charged, kHeldRecord, 1) != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,WriteRecordNew INSERT出错！sql=INSERT INTO sendInfo info:" +
                                   std::string(sqlite3_errmsg(m_db)));
            return false;
        }
        // Starting at 0 and -1 makes an empty batch span zero rows; the check below also skips
        // empty batches.
        qint64 first = 0, last = -1;
        if (InsertNumbers(m_db, rec, rec.holdId, nullptr, &first, &last) != SQLITE_OK)
            return false;
        // A batch finds its numbers by rowid: they must follow one another.
        if (rec.numCount > 0 && last - first + 1 != rec.numCount) {
            LogWrite(g_logRun, "ERROR,WriteRecordNew 号码记录的rowid不连续");
            return false;
        }
        rec.holdFirstRowid = first;
    }
    if (deleteId != 0 && DeleteReplaced(m_db, deleteId) != SQLITE_OK)
        return false;
    if (!Commit(m_db, tx))
        return false;
    if (deleteId != 0 && m_customerDb) {
        SqlStatement del(m_customerDb, "delete from CountmsgRecord where sendID=?1");
        if (del.bind(1, static_cast<int64_t>(deleteId)).exec() != SQLITE_OK)
            LogWrite(g_logRun,
                     "ERROR,WriteRecordNew删除CountmsgRecord出错！sql=delete from CountmsgRecord where "
                     "sendID=" +
                         std::to_string(deleteId) + " info:" + sqlite3_errmsg(m_customerDb));
    }
    return true;
}

// The success row is created once with count 0 and reused when a batch is written again; its count
// grows only in WriteOutcome. Held numbers are moved from the hold id using the rowid range
// already stored in rec, so that range must be set before this call. Without a hold, the numbers
// are inserted afresh with kStatusUnknown.
bool SmsOutbox::WritePending(SEND_INFO_WRITEDB& rec, const SmsJobInfo& job, bool international) {
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        LogWrite(g_logRun, "ERROR,写短信记录出错了begin transaction,error info:" +
                               std::string(m_db ? sqlite3_errmsg(m_db) : "no database"));
        return false;
    }
    if (!RowExists(m_db, rec.successId)) {
        if (InsertJobRow(m_db, rec, job, rec.successId, 0, 0, 0) != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,WriteRecordNew INSERT出错！sql=INSERT INTO sendInfo info:" +
                                   std::string(sqlite3_errmsg(m_db)));
            return false;
        }
    }
    qint64 first = 0, last = -1;
    if (rec.holdId != 0) {
        first = rec.firstRowid;
        last = rec.lastRowid;
        if (MoveHeldNumbers(m_db, rec.holdId, first, rec.numCount, rec.successId, kStatusUnknown,
                            ChargedCount(rec.content, rec.numCount, international)) != HoldStep::None) {
            LogWrite(g_logRun, "ERROR,WriteRecordNew 移出未提交号码出错！sql=UPDATE sendNums info:" +
                                   std::string(sqlite3_errmsg(m_db)));
            return false;
        }
    } else if (InsertNumbers(m_db, rec, rec.successId, kStatusUnknown, &first, &last) != SQLITE_OK) {
        return false;
    }
    if (!Commit(m_db, tx))
        return false;
    // successWrites only rises to 1 here; the rowid range kept now is the range WriteOutcome
    // updates.
    rec.successWrites = std::max(rec.successWrites, 1);
    rec.firstRowid = first;
    rec.lastRowid = last;
    rec.success = false;
    return true;
}

bool SmsOutbox::WriteOutcome(SEND_INFO_WRITEDB& rec, const SmsJobInfo& job, SmsSendOutcome outcome,
                             const std::string& rrid, bool international, qint64 deleteId) {
    // Sent sets the rrid (cut to 63 bytes) and clears the status on the batch's rowid range, then
    // adds the charge to the success row. Failed moves that range to the fail id. Unknown changes
    // no rows and leaves the numbers with the status WritePending gave them.
    const int charged = ChargedCount(rec.content, rec.numCount, international);
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        LogWrite(g_logRun,
                 "ERROR,写短信记录出错了begin transaction,error info:" + std::string(sqlite3_errmsg(m_db)));
        return false;
    }
    const auto failed = [&](const char* what) {
        LogWrite(g_logRun, std::string("ERROR,WriteRecordNew INSERT出错！sql=") + what +
                               " info:" + sqlite3_errmsg(m_db));
        return false;
    };
    // Only the Failed branch can empty the success row; the flag is read after the commit to reset
    // successWrites.
    bool successRowGone = false;
    if (outcome == SmsSendOutcome::Sent && rec.numCount > 0) {
        SqlStatement nums(
            m_db, "UPDATE sendNums SET rrid=?1,status=NULL WHERE sendID=?2 AND rowid BETWEEN ?3 AND ?4");
        nums.bind(1, std::string_view(rrid).substr(0, 63))
            .bind(2, static_cast<int64_t>(rec.successId))
            .bind(3, static_cast<int64_t>(rec.firstRowid))
            .bind(4, static_cast<int64_t>(rec.lastRowid));
        if (nums.exec() != SQLITE_OK)
            return failed("UPDATE sendNums");
        SqlStatement info(m_db, "UPDATE sendInfo SET count=count+?1 WHERE sendID=?2");
        if (info.bind(1, charged).bind(2, static_cast<int64_t>(rec.successId)).exec() != SQLITE_OK)
            return failed("UPDATE sendInfo");
    } else if (outcome == SmsSendOutcome::Failed && rec.numCount > 0) {
        SqlStatement nums(m_db, "UPDATE sendNums SET sendID=?1,rrid='',status=NULL WHERE sendID=?2 AND rowid "
                                "BETWEEN ?3 AND ?4");
        nums.bind(1, static_cast<int64_t>(rec.failId))
            .bind(2, static_cast<int64_t>(rec.successId))
            .bind(3, static_cast<int64_t>(rec.firstRowid))
            .bind(4, static_cast<int64_t>(rec.lastRowid));
        if (nums.exec() != SQLITE_OK)
            return failed("UPDATE sendNums");
        if (AddToFailureRow(m_db, rec, job, charged) != SQLITE_OK)
            return failed("sendInfo");
        // A success row that holds no numbers would show an empty sent job.
        SqlStatement empty(m_db,
                           "DELETE FROM sendInfo WHERE sendID=?1 AND NOT EXISTS (SELECT 1 FROM sendNums "
                           "WHERE sendID=?1)");
        if (empty.bind(1, static_cast<int64_t>(rec.successId)).exec() != SQLITE_OK)
            return failed("DELETE FROM sendInfo");
        // sqlite3_changes reports the DELETE just run, so a positive value means the success row
        // held no numbers and was removed.
        successRowGone = sqlite3_changes(m_db) > 0;
    }
    if (deleteId != 0 && DeleteReplaced(m_db, deleteId) != SQLITE_OK)
        return false;
    if (!Commit(m_db, tx))
        return false;

    rec.success = outcome == SmsSendOutcome::Sent;
    if (outcome == SmsSendOutcome::Failed)
        rec.failWrites++;
    if (successRowGone)
        rec.successWrites = 0;
    // Statistics go under the fail id for a failure and under the success id for sent or unknown;
    // nothing is written when the batch is empty and nothing was replaced.
    const qint64 statId = outcome == SmsSendOutcome::Failed ? rec.failId : rec.successId;
    if (rec.numCount > 0 || deleteId != 0)
        WriteStatistics(m_customerDb, statId, job, CountIsFail(outcome), charged, rec.numCount, deleteId);
    if (outcome == SmsSendOutcome::Sent)
        WriteSendRecordLines(rec, job);
    return true;
}

// With a hold, the charge is the hold row's count. Every number still under the hold id is moved
// to the fail id, and the hold row is dropped. A missing hold row means nothing was left
// unsubmitted. Without a hold, the batch's numbers are inserted directly under the fail id with
// NULL status.
bool SmsOutbox::WriteUnsubmitted(SEND_INFO_WRITEDB& rec, const SmsJobInfo& job, bool international,
                                 qint64 deleteId) {
    int charged = 0;
    int numbers = rec.numCount;
    SqlTransaction tx(m_db);
    if (!tx.active())
        return false;
    if (rec.holdId != 0) {
        SqlStatement held(m_db, "SELECT IFNULL(count,0) FROM sendInfo WHERE sendID=?1");
        held.bind(1, static_cast<int64_t>(rec.holdId));
        const int rc = held.step();
        if (rc == SQLITE_ROW) {
            charged = static_cast<int>(held.int64(0));
            SqlStatement move(m_db, "UPDATE sendNums SET sendID=?1 WHERE sendID=?2");
            if (move.bind(1, static_cast<int64_t>(rec.failId))
                    .bind(2, static_cast<int64_t>(rec.holdId))
                    .exec() != SQLITE_OK)
                return false;
            // The UPDATE's change count is how many numbers were still held, which can be fewer
            // than numCount.
            numbers = sqlite3_changes(m_db);
            SqlStatement drop(m_db, "DELETE FROM sendInfo WHERE sendID=?1");
            if (drop.bind(1, static_cast<int64_t>(rec.holdId)).exec() != SQLITE_OK)
                return false;
        } else if (rc != SQLITE_DONE) {
            return false;
        } else {
            numbers = 0; // the hold is gone: every number was submitted
        }
        // The failure row is touched only when numbers actually moved, so an empty hold adds no
        // zero-count failure row.
        if (numbers > 0 && AddToFailureRow(m_db, rec, job, charged) != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,WriteRecordNew INSERT出错！sql=INSERT INTO sendInfo info:" +
                                   std::string(sqlite3_errmsg(m_db)));
            return false;
        }
    } else if (rec.numCount > 0) {
        charged = ChargedCount(rec.content, rec.numCount, international);
        if (AddToFailureRow(m_db, rec, job, charged) != SQLITE_OK) {
            LogWrite(g_logRun, "ERROR,WriteRecordNew INSERT出错！sql=INSERT INTO sendInfo info:" +
                                   std::string(sqlite3_errmsg(m_db)));
            return false;
        }
        if (InsertNumbers(m_db, rec, rec.failId, nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    if (deleteId != 0 && DeleteReplaced(m_db, deleteId) != SQLITE_OK)
        return false;
    if (!Commit(m_db, tx))
        return false;
    // failWrites and the statistics row follow the numbers really moved, not numCount.
    if (numbers > 0)
        rec.failWrites++;
    if (numbers > 0 || deleteId != 0)
        WriteStatistics(m_customerDb, rec.failId, job, CountIsFail(SmsSendOutcome::Failed), charged, numbers,
                        deleteId);
    return true;
}

bool SmsOutbox::WriteDraft(const SEND_INFO_WRITEDB& rec, const SmsJobInfo& job, int internationalCount) {
    // Example: a two-part text to 5 numbers, 1 of them international, charges 2 × (4 +
    // kInternationalChargeFactor). The domestic count is clamped at 0 if internationalCount
    // exceeds numCount.
    const int domestic = std::max(0, rec.numCount - internationalCount);
    const int charged =
        RecordPartCount(rec.content) * (domestic + kInternationalChargeFactor * internationalCount);
    SqlTransaction tx(m_db);
    if (!tx.active())
        return false;
    if (InsertJobRow(m_db, rec, job, rec.successId, charged, 1, 0) != SQLITE_OK) {
        LogWrite(g_logRun, "ERROR,WriteRecordNew INSERT出错！sql=INSERT INTO sendInfo info:" +
                               std::string(sqlite3_errmsg(m_db)));
        return false;
    }
    if (InsertNumbers(m_db, rec, rec.successId, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    return Commit(m_db, tx);
}

// The success and fail ids are the same single new id, and the draft is written without a customer
// database. The return is that id, or 0 when allocation or the write fails. rec.numbers points
// into `numbers`, which lives through the call.
qint64 SaveSmsDraft(sqlite3* db, const QString& content, const std::vector<SmsRecipient>& numbers,
                    int internationalCount, int sendReceiveNum, bool survey, int surveyMinutes,
                    const QDateTime& now) {
    SEND_INFO_WRITEDB rec;
    rec.successId = rec.failId = AllocateSendId(db);
    if (rec.successId <= 0)
        return 0;
    rec.success = true;
    rec.draft = 1;
    rec.numbers = numbers.data();
    rec.numCount = static_cast<int>(numbers.size());
    rec.sendReceiveNum = sendReceiveNum;
    rec.content = content;
    const SmsJobInfo job = MakeSmsJobInfo(now, QString(), survey, surveyMinutes, QString());
    SmsOutbox outbox(db, nullptr);
    return outbox.WriteDraft(rec, job, internationalCount) ? rec.successId : 0;
}

// Comma-joined numbers, the form CutNumberBatch splits; a count of 0 gives an empty string.
std::string JoinRecipientNumbers(const SmsRecipient* numbers, int count) {
    std::string text;
    text.reserve(static_cast<size_t>(count) * 12);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += numbers[i].number;
    }
    return text;
}
