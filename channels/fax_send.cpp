/*
 * Carries a fax job through the two halves around its service call. PrepareFaxSend checks the job,
 * asks for confirmation and writes a pending record with SaveFaxRecord, which puts the record's id
 * and editExisting back into the job. FaxCallOf then builds the call for the worker, and
 * FinishFaxSend turns the answer into an outcome, logs it and writes it onto that same record.
 * Drafts, pending records and outcomes are all built by RecordOf, so they carry the same fields.
 * ReadFaxNumberLines turns typed lines into recipients named from the contact list.
 */
#include "channels/fax_send.h"

#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "platform/msgbox.h"
#include "sms/sms_submission.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

constexpr char kFaxTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// The service's ceiling on what one send may cost: 20 per number.
constexpr qint64 kCostCeiling = 999999999;
constexpr qint64 kCostPerNumber = 20;

QString FaxTr(const char* text) {
    return QCoreApplication::translate("CDlgSendFax", text);
}

// The record borrows the job's number storage through a pointer, so it must not outlive the job or
// a change to its numbers. A new send gets id 0; an opened record keeps its own id so the write
// replaces it.
ChannelRecord RecordOf(const FaxJob& job, const QDateTime& now) {
    ChannelRecord rec;
    rec.sendType = kSendTypeFax;
    rec.content = job.path;
    rec.submitTime = now.toString(QLatin1String(kFaxTimeFormat));
    rec.timingTime = job.timingTime;
    rec.fixedCount = kFaxRecordCount;
    rec.numbers = job.numbers.data();
    rec.numCount = static_cast<int>(job.numbers.size());
    rec.sendId = job.editExisting ? job.sendId : 0;
    rec.inPlace = job.editExisting;
    return rec;
}

// An empty error text shows no box.
void ShowWriteError(const ChannelRecordWriter& writer) {
    const QString text = writer.lastErrorText();
    if (!text.isEmpty())
        ShowMessageBox(text, mb::Ok | mb::IconError);
}

} // namespace

QString FaxContactName(sqlite3* db, const QString& number) {
    // Exact match on conFax; a statement that fails to prepare reads as no contact.
    SqlStatement st(db, "SELECT name FROM CONTACTLIST WHERE conFax=?1 AND name IS NOT NULL LIMIT 1");
    if (!st.ok())
        return QString();
    st.bind(1, number);
    return st.step() == SQLITE_ROW ? st.qtext(0) : QString();
}

FaxNumberLines ReadFaxNumberLines(sqlite3* db, const QString& text) {
    FaxNumberLines lines;
    for (const QString& piece : text.split(QLatin1String("\r\n"))) {
        // A lone line feed ends a line too: a pasted text may carry either.
        for (const QString& line : piece.split(QLatin1Char('\n'))) {
            const QString number = line.trimmed();
            // Checked after trimming, so surrounding blanks don't count; one line of 17 characters
            // discards every number read so far, and the lines after it are not read.
            if (number.size() > kFaxNumberMaxLength) {
                lines.tooLong = true;
                lines.numbers.clear();
                return lines;
            }
            if (number.isEmpty())
                continue;
            SmsRecipient r;
            r.number = number.toStdString();
            r.name = FaxContactName(db, number);
            lines.numbers.push_back(std::move(r));
        }
    }
    return lines;
}

bool IsFaxDocument(const QString& path) {
    // QFileInfo's suffix follows the last dot: "a.DOC" and "x.tar.doc" pass, "a.docx" does not.
    return QFileInfo(path).suffix().toUpper() == QLatin1String("DOC");
}

QString JoinFaxNumbers(const std::vector<SmsRecipient>& numbers) {
    return QString::fromStdString(JoinRecipientNumbers(numbers.data(), static_cast<int>(numbers.size())));
}

bool SaveFaxRecord(sqlite3* db, FaxJob& job, bool isDraft, const QDateTime& now) {
    ChannelRecord rec = RecordOf(job, now);
    // A draft never keeps a schedule.
    if (isDraft)
        rec.timingTime.clear();
    ChannelRecordWriter writer(db);
    const bool ok = isDraft ? writer.WriteDraft(rec) : writer.WritePending(rec);
    if (!ok) {
        ShowWriteError(writer);
        return false;
    }
    // From now on the job points at this record, so a later save or the outcome overwrites it
    // instead of adding one.
    job.sendId = rec.sendId;
    job.editExisting = true;
    return true;
}

bool WriteFaxOutcome(sqlite3* db, const FaxJob& job, SmsSendOutcome outcome) {
    ChannelRecord rec = RecordOf(job, QDateTime::currentDateTime());
    // Set directly, whatever editExisting says; the timestamp is the outcome's time, not the
    // submission's.
    rec.sendId = job.sendId;
    ChannelRecordWriter writer(db);
    if (writer.WriteOutcome(rec, outcome))
        return true;
    ShowWriteError(writer);
    return false;
}

FaxSendAnswer ServiceFaxSender::Send(const FaxSendCall& call) {
    // A fresh client per call, with the account's current serial and password.
    CWebServiceClient client(g_pAccount.field(kAccountSerial), g_pAccount.field(kAccountPassword));
    SelectChannelServer(client, QStringLiteral("传真"));
    FaxSendAnswer answer;
    answer.result = client.CallFaxSend(call.numbers, call.path, call.timingTime);
    // Kept beside the result; FinishFaxSend reads both through OutcomeOfCall.
    answer.transport = client.LastCallOutcome();
    return answer;
}

SmsEndMessage FaxEndMessage(SmsSendOutcome outcome) {
    switch (outcome) {
    case SmsSendOutcome::Sent:
        return {LoadStr(280), mb::IconInformation};
    case SmsSendOutcome::Failed:
        return {FaxTr(QT_TRANSLATE_NOOP("CDlgSendFax", "发送失败")), mb::IconError};
    case SmsSendOutcome::Unknown:
        break;
    }
    // The SMS item's text, so an unknown outcome reads the same everywhere.
    SmsSubmitResult unknown;
    unknown.unknownCount = 1;
    return SmsSubmitEndMessages(unknown).front();
}

FaxStart PrepareFaxSend(sqlite3* db, FaxJob& job, const QDateTime& now) {
    if (job.path.isEmpty() || job.numbers.empty()) {
        ShowMessageBox(FaxTr(QT_TRANSLATE_NOOP("CDlgSendFax", "号码列表和文件都不能为空")),
                       mb::Ok | mb::IconWarning);
        return FaxStart::Empty;
    }
    // In 64 bits: at 20 per number, 50,000,000 numbers cost 1,000,000,000 and are refused, while
    // 49,999,999 cost 999,999,980 and pass.
    if (static_cast<qint64>(job.numbers.size()) * kCostPerNumber > kCostCeiling) {
        ShowMessageBox(LoadStr(241), mb::Ok);
        LogWrite(g_logRun, "ERROR,余额不足，返回！");
        return FaxStart::NoBalance;
    }
    // Anything but Yes returns before a record is written.
    if (ShowMessageBox(SendQuestionText(job.timingTime), mb::YesNo | mb::IconQuestion) != IDYES)
        return FaxStart::Declined;
    // Nothing on record, nothing sent.
    return SaveFaxRecord(db, job, false, now) ? FaxStart::Started : FaxStart::WriteFailed;
}

FaxSendCall FaxCallOf(const FaxJob& job) {
    return FaxSendCall{JoinFaxNumbers(job.numbers), job.path, job.timingTime};
}

FaxSendResult FinishFaxSend(sqlite3* db, const FaxJob& job, const FaxSendAnswer& answer) {
    const SmsSendOutcome outcome = OutcomeOfCall(answer.result, answer.transport);
    const char* state = outcome == SmsSendOutcome::Sent     ? "成功"
                        : outcome == SmsSendOutcome::Failed ? "失败"
                                                            : "未知";
    LogWriteString(g_logSend, QStringLiteral("SendFax号码个数：%1 状态：%2.%3||文件路径：%4")
                                  .arg(QString::number(job.numbers.size()), QString::fromUtf8(state),
                                       JoinFaxNumbers(job.numbers), job.path));
    LogWrite(g_logSend, "\n");
    FaxSendResult result;
    result.outcome = outcome;
    result.sendId = job.sendId;
    // Written last; when it fails the result still carries the outcome, with outcomeWritten false.
    result.outcomeWritten = WriteFaxOutcome(db, job, outcome);
    return result;
}
