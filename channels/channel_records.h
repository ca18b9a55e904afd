#pragma once
// The send records of the channel composers (MMS, fax, voice, e-mail): one
// `sendInfo` row per record, its `attachmentContent` rows and a `sendNums`
// row per number. A send is recorded before the service is called (pending:
// count 0, a fax -1, status "未知") and updated with the outcome afterwards,
// each in one transaction; a call without an answer stays "未知" and never
// passes for sent. Every value is bound; a failed statement rolls its
// transaction back and names the message to show, in the channel's words.
//
// A record the composer was opened on is either
// - replaced (MMS): removed in the transaction of the last outcome (or of
//   the draft), so an interrupted resend leaves it whole; or
// - updated in place (fax, voice, e-mail: `ChannelRecord::inPlace`): the
//   pending, failed or draft write overwrites the stored record and keeps
//   its sendID. Its sendInfo row gets the new values (count included); its
//   attachment row is updated, or inserted when the update changed no row;
//   its sendNums rows with taskID 0 are replaced by the list, rows a task
//   made stay. The outcome then updates it like any pending record.
#include "sms/send_records.h"
#include "sms/submission_hold.h"

#include <QString>
#include <QtGlobal>
#include <sqlite3.h>

#include <optional>
#include <vector>

inline constexpr int kSendTypeFax = 2;
inline constexpr int kSendTypeEmail = 3;
inline constexpr int kSendTypeMms = 4;

// The count of a fax record, in every state.
inline constexpr int kFaxRecordCount = -1;

// The status of the numbers of a timed e-mail the program keeps until its
// time (timed_mail.h): nothing of it has left the program yet.
inline constexpr char kStatusWaiting[] = "待发送";

// Charged messages per MMS number.
inline constexpr int kMmsChargePerNumber = 3;

// One attachmentContent row: an MMS frame, a voice file, an e-mail attachment.
struct ChannelAttachment {
    QString soundPath;   // soundFileFullPath
    QString picturePath; // pictureFullPath
    QString text;        // txtContent
};

// The sendIDChildID of attachment `index` (0-based): the character 0x31 +
// index ("1" .. "9", ":" .. "D" for 20 frames), so text order is frame order.
QString AttachmentChildId(int index);

// One record as the composer writes it.
struct ChannelRecord {
    int sendType = kSendTypeMms;
    QString content;    // sendInfo.content: the title (subject, document path)
    QString submitTime; // "%Y-%m-%d %H:%M:%S"
    QString timingTime; // "" = at once (and for drafts)
    int chargePerNumber = kMmsChargePerNumber;
    std::vector<ChannelAttachment> attachments;
    const SmsRecipient* numbers = nullptr; // owned by the caller
    int numCount = 0;
    // Set: the count in every state (a fax: kFaxRecordCount). Unset: 0 while
    // pending, else chargePerNumber x numCount.
    std::optional<int> fixedCount;
    // Given by the writer (AllocateId) on the first write; with `inPlace`,
    // the stored record to overwrite (a new one is written when it is 0).
    qint64 sendId = 0;
    bool inPlace = false;
    // The job's hold (sms/submission_hold.h): with it set, a pending or
    // failed write moves the numbers out of the hold (its sendNums rows
    // firstRowid .. firstRowid + numCount - 1, in list order) instead of
    // inserting them. A hold write fills firstRowid with its first row.
    qint64 holdId = 0;
    qint64 firstRowid = 0;
};

// Which statement a rolled-back write failed at. Each has a run-log line
// and a message (error icon) per channel, ChannelWriteErrorText; begin and
// commit failures are told by the run log only.
enum class ChannelWriteError {
    None,
    JobRow, // a sendInfo statement. MMS: "存入彩信记录主题等出错了", fax: "存入传真记录出错了"
    AttachmentDelete, // the replaced record's attachments. MMS: "删除原彩信附件记录出错了"
    AttachmentInsert, // an attachment row. MMS: "保存彩信附件记录出错了", voice/e-mail:
                      // "存入语音记录附件出错了"
    NumbersDelete,    // the replaced record's numbers. Fax: "删除原传真号码记录出错了"
    NumbersInsert, // a sendNums row. Fax: "存入号码列表出错了", e-mail: "存入邮件地址出错了"
    Transaction,   // begin or commit failed
};

class ChannelRecordWriter {
public:
    explicit ChannelRecordWriter(sqlite3* db);

    // One committed transaction: a new sendID, the sendInfo row (count 0,
    // isDraft 0, isFail 0), the attachments and a sendNums row per number
    // with status "未知". False (rolled back, logged) on any failure: nothing
    // of the record exists and the service must not be called.
    bool WritePending(ChannelRecord& rec);

    // The outcome of a pending record, in one transaction that also removes
    // the record `replaceId` (not 0) with its numbers and attachments:
    // sent -> count = charge x numbers, status NULL; failed -> also isFail 1;
    // unknown -> the record stays as pending ("未知", count 0). False when
    // rolled back (the record stays pending).
    bool WriteOutcome(const ChannelRecord& rec, SmsSendOutcome outcome, qint64 replaceId = 0);

    // A record kept for a later send by this program: like a pending one
    // (count 0, isDraft 0, isFail 0), its numbers with status kStatusWaiting.
    bool WriteTimedWaiting(ChannelRecord& rec);

    // A whole record that failed without a call (never submitted after a
    // stop, a personalised number whose files failed the check): written at
    // once as failed, in one transaction that also removes `replaceId`.
    bool WriteFailed(ChannelRecord& rec, qint64 replaceId = 0);

    // Every number of a job before its first call: a hidden hold record
    // (isFail 1, count = charge x numbers) with the attachments and a
    // sendNums row per number, in one transaction that also removes
    // `replaceId`, or only the own numbers (taskID 0) of `emptiedId`, a
    // record the job's first batch rewrites in place. rec.sendId becomes the
    // hold's id, rec.firstRowid its first number's row. False (rolled back)
    // on any failure.
    bool WriteHold(ChannelRecord& rec, qint64 replaceId = 0, qint64 emptiedId = 0);

    // What is left in a hold becomes an ordinary failed record (the numbers
    // never submitted); a hold left without numbers is removed instead.
    bool ReleaseHold(qint64 holdId);

    // A draft: isDraft 1, isFail 0, count = charge x numbers, no status; the
    // list may be empty. One transaction that also removes `replaceId`.
    bool WriteDraft(ChannelRecord& rec, qint64 replaceId = 0);

    // Pending, failed and draft writes of a record with `inPlace` set and a
    // sendId overwrite that record (see above) and ignore `replaceId`.

    // What the last failed write failed at, and its message (empty when
    // only the run log tells).
    ChannelWriteError lastError() const { return m_error; }
    QString lastErrorText() const;

private:
    bool WriteWhole(ChannelRecord& rec, int isDraft, int isFail, int count, const char* status,
                    qint64 replaceId);
    bool InsertInfo(const ChannelRecord& rec, int isDraft, int isFail, int count);
    bool InsertAttachments(const ChannelRecord& rec);
    bool InsertNumbers(ChannelRecord& rec, const char* status);
    bool MoveHeldNumbers(const ChannelRecord& rec, const char* status);
    bool FailOf(HoldStep step); // true for HoldStep::None
    bool UpdateInPlace(const ChannelRecord& rec, int isDraft, int isFail, int count);
    bool DeleteRecord(qint64 sendId);
    bool Fail(ChannelWriteError error);

    sqlite3* m_db;
    int m_sendType = kSendTypeMms; // of the record written last
    qint64 m_emptiedId = 0;        // a hold write's record to empty (WriteHold)
    ChannelWriteError m_error = ChannelWriteError::None;
};

// The message of a write error of a channel's record (empty for None and
// Transaction).
QString ChannelWriteErrorText(ChannelWriteError error, int sendType = kSendTypeMms);
