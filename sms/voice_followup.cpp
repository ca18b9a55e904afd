#include "sms/voice_followup.h"

#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "sms/call_runner.h"
#include "sms/submission_hold.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";
// With this many numbers or more, no names are looked up.
constexpr int kVoiceNameLookupLimit = 100;
constexpr int kVoiceNumberChars = 15;
constexpr int kVoiceNameBytes = 31;

QString VoiceTr(const char* text) {
    return QCoreApplication::translate("VoiceFollowUp", text);
}

// At most `bytes` bytes of UTF-8, cut before a character that does not fit.
QString CutUtf8(const QString& text, int bytes) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes)
        return text;
    int end = bytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.left(end));
}

// The numbers the record holds: info.count / 3 of them, at most those given.
int RecordedNumbers(const SoundRecordInput& input) {
    return std::clamp(input.info.count / kVoiceChargePerNumber, 0, static_cast<int>(input.numbers.size()));
}

// Logs `line` with the database's error and shows `text` (error icon).
void ReportWriteError(sqlite3* db, const char* line, const char* text) {
    LogWrite(g_logRun, std::string("ERROR,") + line + ":" + sqlite3_errmsg(db));
    ShowMessageBox(VoiceTr(text), mb::IconError);
}

// The job row and its attachment: a new record, or the record input.editId
// rewritten in place (its sendID kept; a row that is gone is written anew).
// The sendID, 0 after a failure (reported).
qint64 WriteVoiceJob(sqlite3* db, const SoundRecordInput& input, int count, int isDraft, int isFail,
                     const QDateTime& now) {
    const QString submitTime = now.toString(QLatin1String(kTimeFormat));
    qint64 sendId = input.editId;
    bool insertJob = sendId <= 0;
    if (!insertJob) {
        SqlStatement update(db, "UPDATE sendInfo SET content=?1,submitTime=?2,timingTime=?3,count=?4,"
                                "isDraft=?5,isFail=?6 WHERE sendID=?7");
        update.bind(1, input.info.subject)
            .bind(2, submitTime)
            .bind(3, input.sendTime)
            .bind(4, count)
            .bind(5, isDraft)
            .bind(6, isFail)
            .bind(7, static_cast<int64_t>(sendId));
        if (update.exec() != SQLITE_OK) {
            ReportWriteError(db, "存入语音记录主题等出错了", "存入语音记录主题等出错了");
            return 0;
        }
        insertJob = sqlite3_changes(db) == 0;
    } else {
        sendId = AllocateSendId(db);
        if (sendId <= 0) {
            ReportWriteError(db, "取语音记录编号出错了", "存入语音记录主题等出错了");
            return 0;
        }
    }
    if (insertJob) {
        SqlStatement info(db, "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,"
                              "sendID,sendType,send_receive_Num) VALUES(?1,?2,?3,?4,?5,?6,?7,5,0)");
        info.bind(1, input.info.subject)
            .bind(2, submitTime)
            .bind(3, input.sendTime)
            .bind(4, count)
            .bind(5, isDraft)
            .bind(6, isFail)
            .bind(7, static_cast<int64_t>(sendId));
        if (info.exec() != SQLITE_OK) {
            ReportWriteError(db, "存入语音记录主题等出错了", "存入语音记录主题等出错了");
            return 0;
        }
    }
    bool insertAttachment = input.editId <= 0;
    if (!insertAttachment) {
        SqlStatement update(
            db, "UPDATE attachmentContent SET soundFileFullPath=?1,txtContent=?2 WHERE sendID=?3");
        if (update.bind(1, input.soundPath)
                .bind(2, input.info.content)
                .bind(3, static_cast<int64_t>(sendId))
                .exec() != SQLITE_OK) {
            ReportWriteError(db, "存入语音记录附件出错了", "存入语音记录附件出错了");
            return 0;
        }
        // A record saved without its attachment would lose the new sound or text.
        insertAttachment = sqlite3_changes(db) == 0;
    }
    if (insertAttachment) {
        SqlStatement attachment(db, "INSERT INTO attachmentContent (soundFileFullPath,txtContent,sendID) "
                                    "VALUES (?1,?2,?3)");
        if (attachment.bind(1, input.soundPath)
                .bind(2, input.info.content)
                .bind(3, static_cast<int64_t>(sendId))
                .exec() != SQLITE_OK) {
            ReportWriteError(db, "存入语音记录附件出错了", "存入语音记录附件出错了");
            return 0;
        }
    }
    if (input.editId > 0) {
        // The numbers of a task stay; the record's own are written again.
        SqlStatement drop(db, "DELETE FROM sendNums WHERE sendID=?1 AND taskID=0");
        if (drop.bind(1, static_cast<int64_t>(sendId)).exec() != SQLITE_OK) {
            ReportWriteError(db, "删除原语音号码记录出错了", "删除原语音号码记录出错了");
            return 0;
        }
    }
    return sendId;
}

// One sendNums row of a voice record.
struct VoiceNumberRow {
    std::string_view digits;
    QString name;
};

// The rows of `input`'s recorded numbers: at most 15 characters of each,
// and with fewer than 100 numbers its name (the recipient's own, else the
// first named contact with that number).
std::vector<VoiceNumberRow> VoiceNumberRows(sqlite3* db, const SoundRecordInput& input) {
    const int n = RecordedNumbers(input);
    std::vector<VoiceNumberRow> rows;
    rows.reserve(static_cast<size_t>(n));
    SqlStatement nameOf(db,
                        "SELECT name FROM ContactList WHERE mobileNum=?1 AND name is not null and name<>'' "
                        "LIMIT 1");
    for (int i = 0; i < n; ++i) {
        const SmsRecipient& r = input.numbers[i];
        VoiceNumberRow row{std::string_view(r.number).substr(0, kVoiceNumberChars), QString()};
        if (n < kVoiceNameLookupLimit) {
            row.name = r.name;
            if (row.name.isEmpty()) {
                nameOf.reset();
                nameOf.bind(1, row.digits);
                if (nameOf.step() == SQLITE_ROW)
                    row.name = CutUtf8(nameOf.qtext(0), kVoiceNameBytes);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The job row, its attachment and its numbers, in the caller's transaction.
qint64 WriteVoiceRows(sqlite3* db, const SoundRecordInput& input, int count, int isDraft, int isFail,
                      const char* status, const QDateTime& now) {
    const qint64 sendId = WriteVoiceJob(db, input, count, isDraft, isFail, now);
    if (sendId <= 0)
        return 0;
    SqlStatement number(db, "INSERT INTO sendNums (sendID,numOrMailAddr,name,status) values(?1,?2,?3,?4)");
    number.bind(1, static_cast<int64_t>(sendId));
    if (status)
        number.bind(4, status);
    else
        number.bindNull(4);
    for (const VoiceNumberRow& row : VoiceNumberRows(db, input)) {
        number.bind(2, row.digits).bind(3, row.name);
        // A number that cannot be stored does not stop the record, but a
        // pending record that misses numbers must not be called.
        if (number.exec() != SQLITE_OK && status) {
            ReportWriteError(db, "存入语音号码记录出错了", "存入语音记录主题等出错了");
            return 0;
        }
        number.reset();
    }
    return sendId;
}

} // namespace

qint64 SaveSoundRecord(sqlite3* db, const SoundRecordInput& input, int isDraft, int isFail,
                       const QDateTime& now) {
    SqlTransaction tx(db);
    if (!tx.active()) {
        ReportWriteError(db, "存入语音记录begin transaction出错了", "存入语音记录主题等出错了");
        return 0;
    }
    const qint64 id = WriteVoiceRows(db, input, input.info.count, isDraft, isFail, nullptr, now);
    if (id <= 0)
        return 0;
    if (tx.commit() != SQLITE_OK) {
        ReportWriteError(db, "存入语音记录commit transaction出错了", "存入语音记录主题等出错了");
        return 0;
    }
    return id;
}

qint64 SaveSoundRecordPending(sqlite3* db, const SoundRecordInput& input, const QDateTime& now) {
    SqlTransaction tx(db);
    if (!tx.active()) {
        ReportWriteError(db, "存入语音记录begin transaction出错了", "存入语音记录主题等出错了");
        return 0;
    }
    const qint64 id = WriteVoiceRows(db, input, 0, 0, 0, kStatusUnknown, now);
    if (id <= 0)
        return 0;
    if (tx.commit() != SQLITE_OK) {
        ReportWriteError(db, "存入语音记录commit transaction出错了", "存入语音记录主题等出错了");
        return 0;
    }
    return id;
}

bool SaveSoundRecordOutcome(sqlite3* db, qint64 sendId, const SoundRecordInput& input,
                            SmsSendOutcome outcome) {
    if (outcome == SmsSendOutcome::Unknown)
        return true;
    // A failure here leaves the record pending ("未知"): it is logged, and
    // the caller counts the batch as unknown.
    const auto failed = [db](const char* what) {
        LogWrite(g_logRun, std::string("ERROR,写语音发送结果出错了") + what + ":" + sqlite3_errmsg(db));
        return false;
    };
    SqlTransaction tx(db);
    if (!tx.active())
        return failed("begin transaction");
    SqlStatement nums(db, "UPDATE sendNums SET status=NULL WHERE sendID=?1 AND taskID=0");
    if (nums.bind(1, static_cast<int64_t>(sendId)).exec() != SQLITE_OK)
        return failed("sendNums");
    SqlStatement info(db, "UPDATE sendInfo SET count=?1,isFail=?2 WHERE sendID=?3");
    info.bind(1, input.info.count)
        .bind(2, outcome == SmsSendOutcome::Sent ? 0 : 1)
        .bind(3, static_cast<int64_t>(sendId));
    if (info.exec() != SQLITE_OK)
        return failed("sendInfo");
    if (tx.commit() != SQLITE_OK)
        return failed("commit transaction");
    return true;
}

ServiceVoiceSender::ServiceVoiceSender()
    : ServiceVoiceSender(g_pAccount.field(kAccountSerial), g_pAccount.field(kAccountPassword)) {}

ServiceVoiceSender::ServiceVoiceSender(const QString& serial, const QString& password)
    : m_client(std::make_unique<CWebServiceClient>(serial, password)) {}

ServiceVoiceSender::~ServiceVoiceSender() = default;

SmsSendAnswer ServiceVoiceSender::Send(const VoiceSendCall& call) {
    SelectChannelServer(*m_client, QStringLiteral("语音"));
    SmsSendAnswer answer;
    answer.result = m_client->CallAudioSend(call.subject, QString::fromStdString(call.numbers),
                                            call.soundPath, call.text, call.sendTime, call.callerNumber);
    answer.transport = m_client->LastCallOutcome();
    return answer;
}

QString VoiceFollowUpCallerNumber() {
    return ini::ReadString(g_strAccountIni, QStringLiteral("Voice"), QStringLiteral("VoiceNum"), QString(),
                           100);
}

bool VoiceFollowUpAllowed(const QString& text) {
    return text.size() <= kVoiceFollowUpMaxText;
}

std::vector<SmsEndMessage> VoiceFollowUpEndMessages(const VoiceFollowUpResult& result) {
    return std::vector<SmsEndMessage>(result.sentBatches,
                                      SmsEndMessage{VoiceTr("语音发送成功"), mb::IconInformation});
}

VoiceFollowUp::VoiceFollowUp(std::unique_ptr<VoiceSender> sender, QObject* parent)
    : QObject(parent), m_sender(std::move(sender)), m_runner(std::make_unique<CallRunner>()), m_db(g_pDB) {}

VoiceFollowUp::~VoiceFollowUp() {
    m_runner.reset();
    // The batches never reached are not sent: resendable now, not only
    // after the next start.
    ReleaseHold();
}

void VoiceFollowUp::SetDatabase(sqlite3* db) {
    m_db = db;
}

void VoiceFollowUp::SetClock(SmsClock clock) {
    m_clock = std::move(clock);
}

bool VoiceFollowUp::Start(std::vector<std::vector<SmsRecipient>> batches, const QString& text,
                          const QString& callerNumber) {
    VoiceJob job;
    job.subject = QStringLiteral("短信转语音主题");
    job.text = text;
    job.callerNumber = callerNumber;
    return Start(std::move(batches), std::move(job));
}

bool VoiceFollowUp::Start(std::vector<std::vector<SmsRecipient>> batches, VoiceJob job) {
    if (m_busy || batches.empty() || !m_db)
        return false;
    m_batches = std::move(batches);
    m_index = 0;
    m_job = std::move(job);
    if (m_job.callerNumber.isEmpty())
        m_job.callerNumber = VoiceFollowUpCallerNumber();
    m_result = VoiceFollowUpResult();
    m_abandoned = false;
    m_busy = true;
    if (!WriteHold()) {
        // Nothing of the job is on record, so nothing is sent.
        m_result.stoppedByWriteFailure = true;
        m_index = m_batches.size();
    }
    Next();
    return true;
}

void VoiceFollowUp::Abandon() {
    if (!m_busy || !m_runner->Abandon())
        return;
    m_abandoned = true;
    OnCallDone(SmsSendAnswer{-1, CallOutcome::NoAnswer, {}});
}

bool VoiceFollowUp::WriteHold() {
    m_holdId = 0;
    m_firstRowids.assign(m_batches.size(), 0);
    SoundRecordInput hold;
    hold.info.subject = m_job.subject;
    hold.info.content = m_job.text;
    hold.soundPath = m_job.soundPath;
    hold.sendTime = m_job.sendTime;
    int total = 0;
    for (const std::vector<SmsRecipient>& batch : m_batches)
        total += static_cast<int>(batch.size());
    if (total == 0)
        return true;
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        ReportWriteError(m_db, "存入语音记录begin transaction出错了", "存入语音记录主题等出错了");
        return false;
    }
    if (m_job.editId > 0) {
        // The edited record's own numbers are carried by the hold from now
        // on; the first batch writes its share back into it.
        SqlStatement drop(m_db, "DELETE FROM sendNums WHERE sendID=?1 AND taskID=0");
        if (drop.bind(1, static_cast<int64_t>(m_job.editId)).exec() != SQLITE_OK) {
            ReportWriteError(m_db, "删除原语音号码记录出错了", "删除原语音号码记录出错了");
            return false;
        }
    }
    const qint64 holdId = WriteVoiceJob(m_db, hold, kVoiceChargePerNumber * total, kHeldRecord, 1, now);
    if (holdId <= 0)
        return false;
    SqlStatement number(m_db,
                        "INSERT INTO sendNums (sendID,numOrMailAddr,name,status) values(?1,?2,?3,NULL)");
    number.bind(1, static_cast<int64_t>(holdId));
    qint64 expected = 0;
    for (size_t b = 0; b < m_batches.size(); ++b) {
        // Names follow each batch's own record, as its pending write would.
        SoundRecordInput batch;
        batch.numbers = m_batches[b];
        batch.info.count = kVoiceChargePerNumber * static_cast<int>(batch.numbers.size());
        bool first = true;
        for (const VoiceNumberRow& row : VoiceNumberRows(m_db, batch)) {
            number.bind(2, row.digits).bind(3, row.name);
            const bool stored = number.exec() == SQLITE_OK;
            number.reset();
            const qint64 rowid = sqlite3_last_insert_rowid(m_db);
            // A batch finds its numbers in the hold by rowid: they must
            // follow one another.
            if (!stored || (expected > 0 && rowid != expected)) {
                ReportWriteError(m_db, "存入语音号码记录出错了", "存入语音记录主题等出错了");
                return false;
            }
            if (first)
                m_firstRowids[b] = rowid;
            first = false;
            expected = rowid + 1;
        }
    }
    if (tx.commit() != SQLITE_OK) {
        ReportWriteError(m_db, "存入语音记录commit transaction出错了", "存入语音记录主题等出错了");
        return false;
    }
    m_holdId = holdId;
    return true;
}

// The batch's record (the edited one in place for the first batch) with its
// numbers moved out of the hold to "未知", in one transaction.
bool VoiceFollowUp::WriteBatchPending() {
    m_pendingId = 0;
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    SqlTransaction tx(m_db);
    if (!tx.active()) {
        ReportWriteError(m_db, "存入语音记录begin transaction出错了", "存入语音记录主题等出错了");
        return false;
    }
    const qint64 id = WriteVoiceJob(m_db, m_input, 0, 0, 0, now);
    if (id <= 0)
        return false;
    const int n = RecordedNumbers(m_input);
    if (MoveHeldNumbers(m_db, m_holdId, m_firstRowids[m_index], n, id, kStatusUnknown,
                        kVoiceChargePerNumber * n) != HoldStep::None) {
        ReportWriteError(m_db, "存入语音号码记录出错了", "存入语音记录主题等出错了");
        return false;
    }
    if (tx.commit() != SQLITE_OK) {
        ReportWriteError(m_db, "存入语音记录commit transaction出错了", "存入语音记录主题等出错了");
        return false;
    }
    m_pendingId = id;
    return true;
}

void VoiceFollowUp::ReleaseHold() {
    if (m_holdId <= 0 || !m_db)
        return;
    SqlTransaction tx(m_db);
    if (tx.active() && SettleHold(m_db, m_holdId) == HoldStep::None && tx.commit() == SQLITE_OK) {
        m_holdId = 0;
        return;
    }
    // Left held: the next start makes it a failed record.
    LogWrite(g_logRun, std::string("ERROR,未提交的语音号码转为失败记录时出错:") + sqlite3_errmsg(m_db));
}

void VoiceFollowUp::Next() {
    if (m_abandoned)
        m_index = m_batches.size();
    while (m_index < m_batches.size() && m_batches[m_index].empty())
        ++m_index;
    if (m_index >= m_batches.size()) {
        ReleaseHold(); // empty already unless the job stopped
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_busy = false;
                emit finished(m_result);
            },
            Qt::QueuedConnection);
        return;
    }
    const std::vector<SmsRecipient>& batch = m_batches[m_index];
    m_input = SoundRecordInput();
    m_input.numbers = batch;
    m_input.info.count = kVoiceChargePerNumber * static_cast<int>(batch.size());
    m_input.info.subject = m_job.subject;
    m_input.info.content = m_job.text;
    m_input.soundPath = m_job.soundPath;
    m_input.sendTime = m_job.sendTime;
    // Only the first batch takes the place of the record being edited.
    m_input.editId = std::exchange(m_job.editId, 0);
    if (!WriteBatchPending()) {
        // This batch and every one after it stay held, so none is sent;
        // they become one failed record to resend.
        ReleaseHold();
        m_result.stoppedByWriteFailure = true;
        m_index = m_batches.size();
        Next();
        return;
    }
    VoiceSendCall call;
    call.subject = m_input.info.subject;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (i > 0)
            call.numbers += ',';
        call.numbers += batch[i].number;
    }
    call.soundPath = m_job.soundPath;
    call.text = m_job.text;
    call.sendTime = m_job.sendTime;
    call.callerNumber = m_job.callerNumber;
    std::shared_ptr<VoiceSender> sender = m_sender;
    if (!m_runner->Run<SmsSendAnswer>(
            this, [sender, call = std::move(call)] { return sender->Send(call); },
            [this](SmsSendAnswer answer) { OnCallDone(std::move(answer)); }))
        OnCallDone(SmsSendAnswer{-1, CallOutcome::NoAnswer, {}});
}

void VoiceFollowUp::OnCallDone(SmsSendAnswer answer) {
    const SmsSendOutcome outcome = OutcomeOfCall(answer.result, answer.transport, true);
    if (!SaveSoundRecordOutcome(m_db, m_pendingId, m_input, outcome))
        ++m_result.unknownBatches;
    else if (outcome == SmsSendOutcome::Sent)
        ++m_result.sentBatches;
    else if (outcome == SmsSendOutcome::Failed) {
        ++m_result.failedBatches;
        if (answer.result >= 0)
            ++m_result.untoldRefusals;
    } else
        ++m_result.unknownBatches;
    ++m_index;
    Next();
}
