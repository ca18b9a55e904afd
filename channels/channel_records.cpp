/*
 * Writes the channel composers' send records into SQLite. Each public write clears the last error
 * and opens one SqlTransaction. It then runs the sendInfo, attachmentContent and sendNums
 * statements through the private helpers, and commits through CommitOrLog. A failing helper goes
 * through Fail, which stores the error kind, writes the channel's run-log line and returns false,
 * so every caller returns at once. Failure texts come from kTexts by the record's sendType, which
 * WriteWhole and WriteOutcome store in m_sendType before any statement. WriteHold hands its
 * emptied record to WriteWhole through m_emptiedId.
 */
#include "channels/channel_records.h"

#include "core/log.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "sms/submission_hold.h"

#include <QCoreApplication>

namespace {

// One failure's run-log line and message: a numbered string (MMS) or a text
// of the "ChannelRecords" translation context.
struct FailureText {
    // Run-log line Fail writes for this failure; it is passed as is, not translated.
    const char* log;
    // Positive: the message is LoadStr of this id; 0 makes ChannelWriteErrorText translate box
    // instead.
    int stringId;
    const char* box; // when stringId is 0
    bool sqlDetail;  // the run-log line carries SQLite's error too
};

// The five failure texts of one sendType; FailureOf picks one by ChannelWriteError.
struct ChannelTexts {
    int sendType;
    FailureText jobRow, attachmentDelete, attachmentInsert, numbersDelete, numbersInsert;
};

// Marks the literal for Qt's translation tools under the "ChannelRecords" context but leaves it a
// plain const char*, so kTexts stays constexpr and the lookup happens in
// QCoreApplication::translate at run time.
#define CR_TEXT(text) QT_TRANSLATE_NOOP("ChannelRecords", text)

// The MMS entry must stay first: TextsOf falls back to it.
constexpr ChannelTexts kTexts[] = {
    {kSendTypeMms,
     {"存入彩信记录主题等出错了", 291, nullptr, false},
     {"删除原彩信附件记录出错了", 292, nullptr, false},
     {"保存彩信附件记录出错了", 293, nullptr, false},
     {"删除原彩信号码记录出错了", 294, nullptr, false},
     {"彩信，写发送号码出错", 291, nullptr, true}},
    {kSendTypeFax,
     {"存入传真记录出错了", 0, CR_TEXT("存入传真记录出错了"), false},
     {"删除原传真附件记录出错了", 0, CR_TEXT("删除原传真附件记录出错了"), false},
     {"存入传真附件记录出错了", 0, CR_TEXT("存入传真附件记录出错了"), false},
     {"删除原传真号码记录出错了", 0, CR_TEXT("删除原传真号码记录出错了"), false},
     {"存入传真号码列表出错了", 0, CR_TEXT("存入号码列表出错了"), false}},
    {kSendTypeVoice,
     {"存入语音记录主题等出错了", 0, CR_TEXT("存入语音记录主题等出错了"), false},
     {"删除原语音附件记录出错了", 0, CR_TEXT("删除原语音附件记录出错了"), false},
     {"存入语音记录附件出错了", 0, CR_TEXT("存入语音记录附件出错了"), false},
     {"删除原语音号码记录出错了", 0, CR_TEXT("删除原语音号码记录出错了"), false},
     {"存入语音号码列表出错了", 0, CR_TEXT("存入号码列表出错了"), false}},
    {kSendTypeEmail,
     {"存入邮件记录主题等出错了", 0, CR_TEXT("存入邮件记录主题等出错了"), false},
     {"删除原邮件附件记录出错了", 0, CR_TEXT("删除原邮件附件记录出错了"), false},
     {"存入语音记录附件出错了", 0, CR_TEXT("存入语音记录附件出错了"), false},
     {"删除原邮件地址记录出错了", 0, CR_TEXT("删除原邮件地址记录出错了"), false},
     {"存入邮件地址列表出错了", 0, CR_TEXT("存入邮件地址出错了"), false}},
};

#undef CR_TEXT

const ChannelTexts& TextsOf(int sendType) {
    for (const ChannelTexts& t : kTexts)
        if (t.sendType == sendType)
            return t;
    // An unknown sendType gets the MMS texts rather than no texts.
    return kTexts[0];
}

// Null for None and Transaction, so Fail logs nothing for them and ChannelWriteErrorText returns
// an empty string.
const FailureText* FailureOf(ChannelWriteError error, int sendType) {
    const ChannelTexts& t = TextsOf(sendType);
    switch (error) {
    case ChannelWriteError::JobRow:
        return &t.jobRow;
    case ChannelWriteError::AttachmentDelete:
        return &t.attachmentDelete;
    case ChannelWriteError::AttachmentInsert:
        return &t.attachmentInsert;
    case ChannelWriteError::NumbersDelete:
        return &t.numbersDelete;
    case ChannelWriteError::NumbersInsert:
        return &t.numbersInsert;
    case ChannelWriteError::None:
    case ChannelWriteError::Transaction:
        break;
    }
    return nullptr;
}

// The run-log text of a begin or commit that failed; the e-mail batches
// have their own.
const char* TransactionLogText(int sendType, bool begin) {
    if (sendType == kSendTypeEmail)
        return begin ? "发送邮件写记录begin transaction" : "发送邮件写记录commit transaction";
    return begin ? "写发送记录出错了begin transaction" : "写发送记录出错，commit transaction出错";
}

void LogBeginFailure(sqlite3* db, int sendType) {
    LogSqlError(SqlErrorText(db), sqlite3_errcode(db), TransactionLogText(sendType, true));
}

// True only on SQLITE_OK. A failed commit is logged with commit's own return code, not
// sqlite3_errcode, and then rolled back explicitly.
bool CommitOrLog(sqlite3* db, SqlTransaction& tx, int sendType) {
    const int rc = tx.commit();
    if (rc == SQLITE_OK)
        return true;
    LogSqlError(SqlErrorText(db), rc, TransactionLogText(sendType, false));
    tx.rollback();
    return false;
}

// With fixedCount set (a fax: -1) it always wins. Otherwise, e.g. chargePerNumber 3 and numCount
// 4: pending gives 0, any other state 12.
int CountOf(const ChannelRecord& rec, bool pending) {
    if (rec.fixedCount)
        return *rec.fixedCount;
    return pending ? 0 : rec.chargePerNumber * rec.numCount;
}

} // namespace

QString AttachmentChildId(int index) {
    return QString(QChar(static_cast<char16_t>(0x31 + index)));
}

QString ChannelWriteErrorText(ChannelWriteError error, int sendType) {
    const FailureText* text = FailureOf(error, sendType);
    if (!text)
        return QString();
    // Numbered strings (MMS) come from the string table; the others are translated in the
    // "ChannelRecords" context.
    return text->stringId > 0 ? LoadStr(text->stringId)
                              : QCoreApplication::translate("ChannelRecords", text->box);
}

ChannelRecordWriter::ChannelRecordWriter(sqlite3* db) : m_db(db) {}

QString ChannelRecordWriter::lastErrorText() const {
    return ChannelWriteErrorText(m_error, m_sendType);
}

// Always returns false, so callers can write `return Fail(...)`. For sqlDetail texts it reads the
// connection's current error, so it must run before any other statement on m_db.
bool ChannelRecordWriter::Fail(ChannelWriteError error) {
    m_error = error;
    if (const FailureText* text = FailureOf(error, m_sendType)) {
        if (text->sqlDetail)
            LogSqlError(SqlErrorText(m_db), sqlite3_errcode(m_db), text->log);
        else
            LogWrite(g_logRun, text->log);
    }
    return false;
}

bool ChannelRecordWriter::InsertInfo(const ChannelRecord& rec, int isDraft, int isFail, int count) {
    // sendID is bound explicitly from the allocated id; send_receive_Num is always 0.
    SqlStatement st(m_db, "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,sendID,"
                          "sendType,send_receive_Num) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,0)");
    st.bind(1, rec.content)
        .bind(2, rec.submitTime)
        .bind(3, rec.timingTime)
        .bind(4, count)
        .bind(5, isDraft)
        .bind(6, isFail)
        .bind(7, static_cast<int64_t>(rec.sendId))
        .bind(8, rec.sendType);
    // True on SQLITE_OK, otherwise Fail's false with a JobRow error.
    return st.exec() == SQLITE_OK || Fail(ChannelWriteError::JobRow);
}

bool ChannelRecordWriter::InsertAttachments(const ChannelRecord& rec) {
    SqlStatement st(m_db, "INSERT INTO attachmentContent (soundFileFullPath,pictureFullPath,txtContent,"
                          "sendID,sendIDChildID) VALUES (?1,?2,?3,?4,?5)");
    // Bound once. The loop rebinds only parameters 1, 2, 3 and 5 per row and relies on reset
    // keeping this binding.
    st.bind(4, static_cast<int64_t>(rec.sendId));
    for (size_t i = 0; i < rec.attachments.size(); ++i) {
        const ChannelAttachment& a = rec.attachments[i];
        st.bind(1, a.soundPath).bind(2, a.picturePath).bind(3, a.text);
        // The child id comes from the vector position, so stored text order follows frame order.
        // An empty vector inserts nothing and succeeds.
        st.bind(5, AttachmentChildId(static_cast<int>(i)));
        if (st.exec() != SQLITE_OK)
            return Fail(ChannelWriteError::AttachmentInsert);
        st.reset();
    }
    return true;
}

bool ChannelRecordWriter::InsertNumbers(ChannelRecord& rec, const char* status) {
    SqlStatement st(m_db,
                    "INSERT INTO sendNums (sendID,numOrMailAddr,name,rrid,status) VALUES(?1,?2,?3,'',?4)");
    // A null status stores SQL NULL, as draft, failed and hold writes do.
    st.bind(1, static_cast<int64_t>(rec.sendId));
    if (status)
        st.bind(4, status);
    else
        st.bindNull(4);
    // numbers must point at numCount entries. With numCount 0 nothing is inserted and firstRowid
    // keeps its old value.
    for (int i = 0; i < rec.numCount; ++i) {
        const SmsRecipient& r = rec.numbers[i];
        st.bind(2, r.number).bind(3, r.name);
        if (st.exec() != SQLITE_OK)
            return Fail(ChannelWriteError::NumbersInsert);
        st.reset();
        // Example: firstRowid 100, then the third number (i = 2) must get rowid 102. Any gap fails
        // the whole write.
        const qint64 rowid = sqlite3_last_insert_rowid(m_db);
        if (i == 0)
            rec.firstRowid = rowid;
        // A batch finds its numbers in a hold by rowid: they must follow
        // one another.
        else if (rowid != rec.firstRowid + i)
            return Fail(ChannelWriteError::NumbersInsert);
    }
    return true;
}

bool ChannelRecordWriter::MoveHeldNumbers(const ChannelRecord& rec, const char* status) {
    // The charge handed to the hold's move: 0 with fixedCount set, else e.g. 3 × 5 numbers = 15.
    const int charge = rec.fixedCount ? 0 : rec.chargePerNumber * rec.numCount;
    return FailOf(
        ::MoveHeldNumbers(m_db, rec.holdId, rec.firstRowid, rec.numCount, rec.sendId, status, charge));
}

// Maps a hold step to this writer's error kinds, so hold failures show the channel's number,
// job-row or delete message. Values outside the switch fall through to true.
bool ChannelRecordWriter::FailOf(HoldStep step) {
    switch (step) {
    case HoldStep::None:
        return true;
    case HoldStep::Numbers:
        return Fail(ChannelWriteError::NumbersInsert);
    case HoldStep::Count:
        return Fail(ChannelWriteError::JobRow);
    case HoldStep::Remove:
        return Fail(ChannelWriteError::NumbersDelete);
    }
    return true;
}

// Overwrites sendInfo by sendID, then the attachments, then drops the record's own numbers. The
// caller (WriteWhole) inserts or moves the new list afterwards, in the same transaction.
bool ChannelRecordWriter::UpdateInPlace(const ChannelRecord& rec, int isDraft, int isFail, int count) {
    const auto id = static_cast<int64_t>(rec.sendId);
    {
        SqlStatement st(m_db,
                        "UPDATE sendInfo SET content=?1,submitTime=?2,timingTime=?3,count=?4,isDraft=?5,"
                        "isFail=?6 WHERE sendID=?7");
        st.bind(1, rec.content)
            .bind(2, rec.submitTime)
            .bind(3, rec.timingTime)
            .bind(4, count)
            .bind(5, isDraft)
            .bind(6, isFail)
            .bind(7, id);
        if (st.exec() != SQLITE_OK)
            return Fail(ChannelWriteError::JobRow);
        // Removed meanwhile (another window deleted it): written anew under
        // its id, so the job the user sees is on record.
        if (sqlite3_changes(m_db) == 0 && !InsertInfo(rec, isDraft, isFail, count))
            return false;
    }
    // One attachment is updated where it stands. Several are deleted and reinserted, so child ids
    // restart at "1". An empty list leaves stored attachments untouched.
    if (rec.attachments.size() == 1) {
        const ChannelAttachment& a = rec.attachments.front();
        SqlStatement st(m_db, "UPDATE attachmentContent SET soundFileFullPath=?1,pictureFullPath=?2,"
                              "txtContent=?3 WHERE sendID=?4");
        st.bind(1, a.soundPath).bind(2, a.picturePath).bind(3, a.text).bind(4, id);
        if (st.exec() != SQLITE_OK)
            return Fail(ChannelWriteError::AttachmentInsert);
        // A record stored without its attachment row gets one: the new
        // sound or text would be lost otherwise.
        if (sqlite3_changes(m_db) == 0 && !InsertAttachments(rec))
            return false;
    } else if (!rec.attachments.empty()) {
        SqlStatement st(m_db, "DELETE FROM attachmentContent WHERE sendID=?1");
        if (st.bind(1, id).exec() != SQLITE_OK)
            return Fail(ChannelWriteError::AttachmentDelete);
        if (!InsertAttachments(rec))
            return false;
    }
    // Only taskID 0 rows: rows a task made stay with the record.
    SqlStatement st(m_db, "DELETE FROM sendNums WHERE sendID=?1 AND taskID=0");
    if (st.bind(1, id).exec() != SQLITE_OK)
        return Fail(ChannelWriteError::NumbersDelete);
    return true;
}

// Removes every sendNums row of the id, task rows included. Failures on sendInfo or sendNums both
// report NumbersDelete.
bool ChannelRecordWriter::DeleteRecord(qint64 sendId) {
    const auto id = static_cast<int64_t>(sendId);
    {
        SqlStatement st(m_db, "DELETE FROM sendInfo WHERE sendID=?1");
        if (st.bind(1, id).exec() != SQLITE_OK)
            return Fail(ChannelWriteError::NumbersDelete);
    }
    {
        SqlStatement st(m_db, "DELETE FROM sendNums WHERE sendID=?1");
        if (st.bind(1, id).exec() != SQLITE_OK)
            return Fail(ChannelWriteError::NumbersDelete);
    }
    SqlStatement st(m_db, "DELETE FROM attachmentContent WHERE sendID=?1");
    if (st.bind(1, id).exec() != SQLITE_OK)
        return Fail(ChannelWriteError::AttachmentDelete);
    return true;
}

bool ChannelRecordWriter::WriteWhole(ChannelRecord& rec, int isDraft, int isFail, int count,
                                     const char* status, qint64 replaceId) {
    m_error = ChannelWriteError::None;
    m_sendType = rec.sendType;
    // Taken before allocation: an inPlace record with no sendId gets a fresh id and goes the
    // insert path.
    const bool inPlace = rec.inPlace && rec.sendId > 0;
    if (rec.sendId <= 0)
        rec.sendId = AllocateSendId(m_db);
    if (rec.sendId <= 0)
        return Fail(ChannelWriteError::JobRow);
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        LogBeginFailure(m_db, m_sendType);
        return Fail(ChannelWriteError::Transaction);
    }
    if (inPlace) {
        if (!UpdateInPlace(rec, isDraft, isFail, count))
            return false;
    } else {
        if (replaceId > 0 && !DeleteRecord(replaceId))
            return false;
        if (!InsertInfo(rec, isDraft, isFail, count) || !InsertAttachments(rec))
            return false;
    }
    // Only non-zero during WriteHold; it empties the own numbers of the record the first batch
    // will rewrite.
    if (m_emptiedId > 0) {
        SqlStatement st(m_db, "DELETE FROM sendNums WHERE sendID=?1 AND taskID=0");
        if (st.bind(1, static_cast<int64_t>(m_emptiedId)).exec() != SQLITE_OK)
            return Fail(ChannelWriteError::NumbersDelete);
    }
    // With a hold the numbers are moved out of it; otherwise they are inserted, which fills
    // firstRowid.
    if (rec.holdId > 0 ? !MoveHeldNumbers(rec, status) : !InsertNumbers(rec, status))
        return false;
    if (!CommitOrLog(m_db, tx, m_sendType))
        return Fail(ChannelWriteError::Transaction);
    return true;
}

bool ChannelRecordWriter::WriteHold(ChannelRecord& rec, qint64 replaceId, qint64 emptiedId) {
    // Cleared so the hold always gets a new sendId, takes the insert path and inserts its numbers
    // instead of moving them.
    rec.holdId = 0;
    rec.sendId = 0;
    rec.inPlace = false;
    m_emptiedId = emptiedId;
    // The hold is flagged by kHeldRecord as isDraft, with isFail 1 and the non-pending count.
    const bool written = WriteWhole(rec, kHeldRecord, 1, CountOf(rec, false), nullptr, replaceId);
    // Reset after every outcome, so later writes never empty a record.
    m_emptiedId = 0;
    return written;
}

// m_sendType is not set here: its failure texts are those of the record written last.
bool ChannelRecordWriter::ReleaseHold(qint64 holdId) {
    m_error = ChannelWriteError::None;
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        LogBeginFailure(m_db, m_sendType);
        return Fail(ChannelWriteError::Transaction);
    }
    // SettleHold reports the step it failed at; FailOf turns HoldStep::None into true.
    if (!FailOf(SettleHold(m_db, holdId)))
        return false;
    if (!CommitOrLog(m_db, tx, m_sendType))
        return Fail(ChannelWriteError::Transaction);
    return true;
}

bool ChannelRecordWriter::WritePending(ChannelRecord& rec) {
    return WriteWhole(rec, 0, 0, CountOf(rec, true), kStatusUnknown, 0);
}

bool ChannelRecordWriter::WriteTimedWaiting(ChannelRecord& rec) {
    return WriteWhole(rec, 0, 0, CountOf(rec, true), kStatusWaiting, 0);
}

bool ChannelRecordWriter::WriteFailed(ChannelRecord& rec, qint64 replaceId) {
    return WriteWhole(rec, 0, 1, CountOf(rec, false), nullptr, replaceId);
}

bool ChannelRecordWriter::WriteDraft(ChannelRecord& rec, qint64 replaceId) {
    return WriteWhole(rec, 1, 0, CountOf(rec, false), nullptr, replaceId);
}

bool ChannelRecordWriter::WriteOutcome(const ChannelRecord& rec, SmsSendOutcome outcome, qint64 replaceId) {
    m_error = ChannelWriteError::None;
    m_sendType = rec.sendType;
    // Nothing to change and nothing to remove, so no transaction is opened.
    if (outcome == SmsSendOutcome::Unknown && replaceId <= 0)
        return true; // the pending record says it already
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        LogBeginFailure(m_db, m_sendType);
        return Fail(ChannelWriteError::Transaction);
    }
    // A replaceId equal to the record's own id is skipped, so the record never deletes itself.
    if (replaceId > 0 && replaceId != rec.sendId && !DeleteRecord(replaceId))
        return false;
    if (outcome != SmsSendOutcome::Unknown) {
        const auto id = static_cast<int64_t>(rec.sendId);
        {
            SqlStatement st(m_db, "UPDATE sendInfo SET count=?1,isFail=?2 WHERE sendID=?3");
            // e.g. 3 per number × 4 numbers = 12 unless fixedCount is set; isFail is 1 only for
            // Failed.
            st.bind(1, CountOf(rec, false)).bind(2, outcome == SmsSendOutcome::Failed ? 1 : 0).bind(3, id);
            if (st.exec() != SQLITE_OK)
                return Fail(ChannelWriteError::JobRow);
        }
        // Only the rows this send wrote: a task's rows of a record updated
        // in place keep their state.
        SqlStatement st(m_db, "UPDATE sendNums SET status=NULL WHERE sendID=?1 AND taskID=0");
        if (st.bind(1, id).exec() != SQLITE_OK)
            return Fail(ChannelWriteError::NumbersInsert);
    }
    if (!CommitOrLog(m_db, tx, m_sendType))
        return Fail(ChannelWriteError::Transaction);
    return true;
}
