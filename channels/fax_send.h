#pragma once
// A fax job of the fax composer: the numbers typed or picked (texts of up to
// 16 characters, each with the name of the contact whose fax number it is),
// one Word document, sent now or at a chosen minute, or kept as a draft.
//
// A send is recorded before the service is called (pending, "未知"), the
// call runs on a worker of the composer, and the outcome is written when it
// comes back on the GUI thread: sent (0), failed, or unknown when the
// request went out and no answer came. A fax record's count is -1.
#include "channels/channel_records.h"
#include "service/web_service_client.h"
#include "sms/sms_submission.h"

#include <QDateTime>
#include <QString>

#include <vector>

// The longest number the fax composer takes.
inline constexpr int kFaxNumberMaxLength = 16;

// Numbers typed in the add-numbers box, one a line.
struct FaxNumberLines {
    // A line over kFaxNumberMaxLength characters: none of the lines is taken.
    bool tooLong = false;
    // The non-empty lines, trimmed, in order, each with the name of a contact
    // whose fax number it is (empty when none).
    std::vector<SmsRecipient> numbers;
};
FaxNumberLines ReadFaxNumberLines(sqlite3* db, const QString& text);

// The name of a contact with this fax number (conFax), empty when none.
QString FaxContactName(sqlite3* db, const QString& number);

// Only Word's .doc is sent: the extension, in any case, is "doc".
bool IsFaxDocument(const QString& path);

// The numbers of a job joined by "," as the call sends them.
QString JoinFaxNumbers(const std::vector<SmsRecipient>& numbers);

// One fax job as the composer holds it.
struct FaxJob {
    QString path;                      // the document (the record's content)
    std::vector<SmsRecipient> numbers; // in list order: number text and name
    QString timingTime;                // "" = now (and for drafts)
    qint64 sendId = 0;                 // the record the composer was opened on, else 0
    bool editExisting = false;         // overwrite that record in place
};

// Writes the job's record in one transaction: pending ("未知") for a send,
// or a draft. On success `job.sendId` is the record's and later saves
// overwrite it. On failure the writer's message is shown (error icon),
// nothing is kept, and false is returned.
bool SaveFaxRecord(sqlite3* db, FaxJob& job, bool isDraft, const QDateTime& now);

// The outcome of a pending fax record, in one transaction. False (message
// shown) when it rolled back: the record stays "未知".
bool WriteFaxOutcome(sqlite3* db, const FaxJob& job, SmsSendOutcome outcome);

// One qxFaxSend call.
struct FaxSendCall {
    QString numbers; // JoinFaxNumbers
    QString path;
    QString timingTime;
};

struct FaxSendAnswer {
    int result = -1; // the wrapper's: 0 accepted
    CallOutcome transport = CallOutcome::NotSent;
};

// Makes the service call, on the composer's worker.
class FaxSender {
public:
    virtual ~FaxSender() = default;
    virtual FaxSendAnswer Send(const FaxSendCall& call) = 0;
};

// The real service: a client of the logged-in account (g_pAccount) at the
// configured endpoint (SelectChannelServer "传真" keeps it).
class ServiceFaxSender : public FaxSender {
public:
    FaxSendAnswer Send(const FaxSendCall& call) override;
};

// Why a send did not start; every case but Started has shown its box.
enum class FaxStart {
    Started,
    Empty,       // "号码列表和文件都不能为空"
    NoBalance,   // the cost ceiling: "余额不足，请先充值！"
    Declined,    // "确定发送?" answered No
    WriteFailed, // the pending record could not be written: nothing sent
};

struct FaxSendResult {
    SmsSendOutcome outcome = SmsSendOutcome::Unknown;
    bool outcomeWritten = true; // false: the record stays "未知"
    qint64 sendId = 0;
};

// The box after a send: "发送成功" (information icon), "发送失败" (error
// icon), or the SMS item's unknown-outcome text.
SmsEndMessage FaxEndMessage(SmsSendOutcome outcome);

// The first half of a send, on the GUI thread: checks the job, asks
// "确定发送?" and records it pending (in place of the opener's record when
// `job.editExisting`). Started: `job.sendId` is the pending record and the
// call may be made. Any other result has shown its box and recorded nothing.
FaxStart PrepareFaxSend(sqlite3* db, FaxJob& job, const QDateTime& now);

// The call, on a worker.
FaxSendCall FaxCallOf(const FaxJob& job);

// The second half, on the GUI thread: the send log's line and the outcome
// written to the pending record (a rolled-back write shows its message and
// leaves "未知").
FaxSendResult FinishFaxSend(sqlite3* db, const FaxJob& job, const FaxSendAnswer& answer);
