/*
 * Sends one composed mail in batches of kMailBatchSize addresses through the mail submission
 * module, records each batch through ChannelRecordWriter, and turns the MailSendResult into the
 * boxes shown after the send. A mail with a send time goes to HoldTimedMail; any other first
 * passes ConnectMailServer, which logs in on the first of MailServers() that connects. Once
 * connected, one hold record takes every address before any batch is sent. Each batch is then
 * written pending, sent, and given its outcome, and a stop or a failed write turns what is left of
 * the hold into one failed record through RecordUnsent. SaveEmailDraft shares MailRecord but
 * connects to nothing.
 */
#include "channels/mail_sending.h"

#include "channels/timed_mail.h"

#include "core/deployment.h"
#include "core/log.h"
#include "core/string_table.h"
#include "platform/ini.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Must equal the context given to every QT_TRANSLATE_NOOP below, or Tr finds no translation and
// shows the source text.
constexpr char kContext[] = "CDlgSendEmail";

QString Tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

// An empty clock means local system time; records and holds get second-resolution texts.
QString Now(const SmsClock& clock) {
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Builds the record for recipients[first, first + count), with the subject as content and the body
// and attachment path as its one attachment.
ChannelRecord MailRecord(const MailSendRequest& request, const QString& submitTime, size_t first, int count) {
    ChannelRecord rec;
    rec.sendType = kSendTypeEmail;
    rec.content = request.job.subject;
    rec.submitTime = submitTime;
    rec.timingTime = request.job.sendTime;
    rec.chargePerNumber = 1; // the count of a sent batch is its addresses
    ChannelAttachment attachment;
    attachment.soundPath = request.job.attachmentPath;
    attachment.text = request.job.body;
    rec.attachments.push_back(std::move(attachment));
    // The record borrows the request's recipient storage, so it must not outlive the request; an
    // empty list gives null instead of an offset from an empty vector.
    rec.numbers = request.recipients.empty() ? nullptr : request.recipients.data() + first;
    rec.numCount = count;
    return rec;
}

// The addresses not yet submitted, once the send stops (asked to, or a
// write failed): what is left in the hold becomes one failed record, to be
// sent again from the records. When even that cannot be written the hold
// stays, and the next start makes it failed.
void RecordUnsent(ChannelRecordWriter& writer, qint64 holdId, MailSendResult* result) {
    // A release that fails adds no sendId and no failed batch, only the write error.
    if (!writer.ReleaseHold(holdId)) {
        result->writeFailed = true;
        result->writeError = writer.lastError();
        return;
    }
    // The hold's own id stands for every remaining address, counted as a single failed batch
    // however many were left.
    result->sendIds.push_back(holdId);
    ++result->failedBatches;
}

} // namespace

// Rounds up: 11 addresses give (11 + 9) / 10 = 2, 10 give 1, zero or fewer give 0.
int MailCharge(int rows) {
    return rows <= 0 ? 0 : (rows + kMailsPerCharge - 1) / kMailsPerCharge;
}

bool ParseMailServer(const QString& text, QString* host, quint16* port) {
    QString rest = text.trimmed();
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    // The path goes before the port is split off, so "h:25/p" still yields port 25.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest = rest.left(slash);
    QString h;
    QString p;
    if (rest.startsWith(QLatin1Char('['))) { // [IPv6]:port
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        h = rest.mid(1, close - 1);
        // The bracket must be followed directly by a colon: "[::1]" alone, or "[::1]x25", fails.
        if (rest.mid(close + 1, 1) != QLatin1String(":"))
            return false;
        p = rest.mid(close + 2);
    } else {
        // Splits at the first colon, so an unbracketed IPv6 text such as "::1:25" leaves an empty
        // host and fails.
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        h = rest.left(colon);
        p = rest.mid(colon + 1);
    }
    bool ok = false;
    // A sign, blanks or an empty port fail toUInt; port 0 and anything over 65535 are refused as
    // well.
    const uint n = p.toUInt(&ok);
    if (h.isEmpty() || !ok || n == 0 || n > 65535)
        return false;
    *host = h;
    *port = static_cast<quint16>(n);
    return true;
}

std::vector<std::pair<QString, quint16>> MailServers() {
    std::vector<std::pair<QString, quint16>> servers;
    QString host;
    quint16 port = 0;
    const QString own = DeploymentValue(DeploymentKey::MailServer);
    // A usable host of our own is the only server: the extension addresses are then not even read.
    if (ParseMailServer(own, &host, &port) && !IsRefusedHost(host)) {
        servers.emplace_back(host, port);
        return servers;
    }
    // Each entry is cut to 100 characters before parsing; one that does not parse is skipped, so
    // the list may be empty.
    for (const char* key : {"ExtAddress1", "ExtAddress2"}) {
        const QString text =
            ini::ReadString(ServerIniPath(), QStringLiteral("ExtServerAddress"), QString::fromLatin1(key))
                .left(100);
        if (ParseMailServer(text, &host, &port))
            servers.emplace_back(host, port);
    }
    return servers;
}

// The suffix test comes first and ignores case, so "a.Exe" is WrongType even when no such file
// exists.
MailAttachmentCheck CheckMailAttachment(const QString& path, qint64* size) {
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix == QLatin1String("EXE") || suffix == QLatin1String("DLL"))
        return MailAttachmentCheck::WrongType;
    QFile file(path);
    // A directory counts as unreadable; the file is only opened, never read.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return MailAttachmentCheck::Unreadable;
    if (file.size() > kMailAttachmentLimit)
        return MailAttachmentCheck::TooLarge;
    // `size` is written only when the check passes.
    if (size)
        *size = file.size();
    return MailAttachmentCheck::Ok;
}

QString MailAttachmentCheckText(MailAttachmentCheck check) {
    switch (check) {
    case MailAttachmentCheck::Ok:
        return {};
    case MailAttachmentCheck::Unreadable:
        return Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "读取附件失败"));
    case MailAttachmentCheck::TooLarge:
        return Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "附件大小不能超过2M"));
    case MailAttachmentCheck::WrongType:
        return Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "不支持dll及exe文件"));
    }
    // Reached only for a value outside the enum, which then reads like Ok.
    return {};
}

int ConnectMailServer(MailSubmitModule& module, const QString& account, const QString& password,
                      QStringList* tried, bool* loginFailed) {
    if (loginFailed)
        *loginFailed = false;
    // A failed SMS_Init is only logged; the connect attempts still go ahead.
    const int init = module.SMS_Init();
    if (init != 0)
        LogWrite(g_logRun, "ERROR,SendMail SMS_Init 失败，CODE=" + std::to_string(init) + ".");
    // With no servers the loop never runs and this is the code returned.
    int connected = kMailConnectFailed;
    QStringList servers;
    // Each server is added to the list before its attempt, and the loop stops at the first that
    // returns 0, so the greeting server is always last.
    for (const auto& [host, port] : MailServers()) {
        // An IPv6 host keeps its brackets, so the port stays readable.
        servers << (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
                        ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                        : QStringLiteral("%1:%2").arg(host).arg(port));
        connected = module.SMS_ConnectToSvr(host, port);
        if (connected == 0)
            break;
    }
    if (tried)
        *tried = servers;
    if (connected != 0) {
        LogWriteString(g_logRun, QStringLiteral("ERROR,SendMail 连接服务器失败 %1")
                                     .arg(servers.isEmpty() ? QStringLiteral("(no server)")
                                                            : servers.join(QLatin1Char(','))));
        return connected;
    }
    // The login is tried only on the server that connected; its code, 0 or not, is the result.
    const int login = module.SMS_Login(account, password);
    if (login != 0) {
        LogWrite(g_logRun, "ERROR,SendMail 连接服务器失败，登录失败 CODE=" + std::to_string(login) + ".");
        if (loginFailed)
            *loginFailed = true;
    }
    return login;
}

MailSendResult SendMailBatches(sqlite3* db, MailSubmitModule& module, const MailSendRequest& request,
                               const std::function<bool(int done)>& progress, const SmsClock& clock) {
    // A timed mail is only stored: no connect, no batches.
    if (!request.job.sendTime.isEmpty())
        return HoldTimedMail(db, request, Now(clock));
    MailSendResult result;
    // A copy, since the addresses field is rewritten for every batch while the request stays
    // const.
    MailJob job = request.job;
    LogWriteString(g_logRun,
                   QStringLiteral("提交的邮件文本内容为: ") + QString::fromStdString(LogEscape(job.body)));

    ChannelRecordWriter writer(db);
    const int connected =
        ConnectMailServer(module, job.account, request.password, &result.servers, &result.loginFailed);
    if (connected != 0) {
        result.connectFailed = true;
        result.tlsMissing = connected == kMailNoTls;
        // Worked out only on a failed connect, for the hint in MailSendEndMessages.
        result.mailServerUnset = !DeploymentHostConfigured(DeploymentKey::MailServer);
        module.SMS_UnInit();
        // Nothing went out: every address is on one failed record, which
        // "重发" sends once.
        ChannelRecord rec = MailRecord(request, Now(clock), 0, static_cast<int>(request.recipients.size()));
        // Opened on an existing record, the failed record replaces it rather than adding another.
        rec.sendId = request.editSendId;
        rec.inPlace = request.editSendId != 0;
        if (writer.WriteFailed(rec)) {
            result.sendIds.push_back(rec.sendId);
        } else {
            result.writeFailed = true;
            result.writeError = writer.lastError();
        }
        return result;
    }

    const int rows = static_cast<int>(request.recipients.size());
    // Every address is on record before the first batch goes, so a crash at
    // any later moment leaves none unaccounted for. The record being edited
    // gives its own addresses to the hold; its first batch refills it.
    ChannelRecord hold = MailRecord(request, Now(clock), 0, rows);
    // Without the hold nothing is sent and no failed record is written: the result carries only
    // the write error.
    if (!writer.WriteHold(hold, 0, request.editSendId)) {
        result.writeFailed = true;
        result.writeError = writer.lastError();
        module.SMS_UnInit();
        return result;
    }
    // Batch rows are offsets from the hold: 120 addresses give batches at first 0, 50 and 100, of
    // 50, 50 and 20, with firstRowid plus the same offsets.
    const qint64 holdId = hold.sendId;
    for (int first = 0; first < rows; first += kMailBatchSize) {
        const int count = qMin(kMailBatchSize, rows - first);
        LogWrite(g_logRun, "INFO,邮件总数量为" + std::to_string(rows) + "封，每次提交" +
                               std::to_string(kMailBatchSize) + "封,已发送" + std::to_string(first) + "封");
        QStringList addresses;
        addresses.reserve(count);
        for (int i = first; i < first + count; ++i)
            addresses << QString::fromStdString(request.recipients[static_cast<size_t>(i)].number);
        job.addresses = addresses.join(QLatin1Char(','));

        ChannelRecord rec = MailRecord(request, Now(clock), static_cast<size_t>(first), count);
        rec.holdId = holdId;
        rec.firstRowid = hold.firstRowid + first;
        // Only the first batch takes the place of the record being edited,
        // keeping its sendID; the later ones are records of their own.
        if (first == 0 && request.editSendId != 0) {
            rec.sendId = request.editSendId;
            rec.inPlace = true;
        }
        // A pending record that cannot be written stops the send before this batch goes; the
        // released hold then still holds this batch's addresses.
        if (!writer.WritePending(rec)) {
            result.writeFailed = true;
            result.writeError = writer.lastError();
            RecordUnsent(writer, holdId, &result);
            break;
        }
        // Counts batches whose pending record was written, whatever their outcome later.
        ++result.batches;
        result.sendIds.push_back(rec.sendId);

        const int code = module.SMS_SendMail(&job);
        // The counters follow the outcome from OutcomeOfCall, while the log line follows the
        // return code alone.
        const SmsSendOutcome outcome = OutcomeOfCall(code, module.LastCallOutcome());
        if (code == 0)
            LogWrite(g_logRun, "INFO,SMS_SendMail 成功.");
        else
            LogWrite(g_logRun, "ERROR,SMS_SendMail 失败，CODE=" + std::to_string(code) + ".");
        switch (outcome) {
        case SmsSendOutcome::Sent:
            ++result.sentBatches;
            break;
        case SmsSendOutcome::Failed:
            ++result.failedBatches;
            break;
        case SmsSendOutcome::Unknown:
            ++result.unknownBatches;
            result.unknownAddresses += count;
            break;
        }
        // A failed outcome write leaves this batch's record pending; the hold is released only
        // when addresses remain after it.
        if (!writer.WriteOutcome(rec, outcome)) {
            result.writeFailed = true;
            result.writeError = writer.lastError();
            if (first + count < rows)
                RecordUnsent(writer, holdId, &result);
            break;
        }
        // Returning false after the last batch changes nothing; it stops the send only while
        // addresses remain.
        if (progress && !progress(first + count) && first + count < rows) {
            result.stopped = true;
            RecordUnsent(writer, holdId, &result);
            break;
        }
    }
    // Every path past a successful connect ends here with one SMS_UnInit.
    module.SMS_UnInit();
    return result;
}

// The write error box comes first; a connect failure or a held mail then ends the list, otherwise
// one summary box follows.
std::vector<SmsEndMessage> MailSendEndMessages(const MailSendResult& result) {
    std::vector<SmsEndMessage> messages;
    if (result.writeFailed) {
        // An error without text adds no box.
        const QString text = ChannelWriteErrorText(result.writeError, kSendTypeEmail);
        if (!text.isEmpty())
            messages.push_back({text, mb::IconError});
    }
    if (result.connectFailed) {
        QString text;
        // A missing TLS outranks a refused login; a refused login names the last server tried,
        // which is the one that greeted.
        if (result.tlsMissing) {
            text =
                Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "连接服务器失败：邮件服务器不提供加密连接(STARTTLS)，"
                                                      "为保护密码未登录，邮件未发送。"));
        } else if (result.loginFailed && !result.servers.isEmpty()) {
            text = Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "连接服务器失败：邮件服务器 %1 拒绝了登录。"))
                       .arg(result.servers.last());
        } else if (!result.servers.isEmpty()) {
            text = Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "连接服务器失败：无法连接邮件服务器 %1。"))
                       .arg(result.servers.join(QStringLiteral(", ")));
        } else {
            text = Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "连接服务器失败：没有可用的邮件服务器。"));
        }
        // Which key would have named a server of its own: only where none
        // answered, not where one answered and refused.
        if (result.mailServerUnset && !result.loginFailed && !result.tlsMissing)
            text += QLatin1Char('\n') + HostNotConfiguredText(DeploymentKey::MailServer);
        messages.push_back({text, mb::IconError});
        return messages;
    }
    if (!result.heldTime.isEmpty()) {
        // A timed mail that could not be kept: nothing goes out, and the
        // window still holds all of it.
        if (result.writeFailed)
            return messages;
        messages.push_back(
            {Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "邮件已保存，将于 %1 由本程序发送（届时本程序须在运行，"
                                                   "否则在下次启动后发送）。"))
                 .arg(result.heldTime.left(16)),
             mb::IconInformation});
        return messages;
    }
    // A write failure counts as a partial failure even when every batch sent was accepted.
    if (result.failedBatches > 0 || result.writeFailed) {
        messages.push_back({Tr(QT_TRANSLATE_NOOP("CDlgSendEmail", "部分发送失败")), mb::IconError});
    } else if (result.unknownBatches > 0) {
        // The SMS item's text, so an unknown outcome reads the same everywhere.
        SmsSubmitResult unknown;
        unknown.unknownCount = result.unknownAddresses;
        messages.push_back(SmsSubmitEndMessages(unknown).front());
    } else {
        // Reached only with no failed batch, no unknown batch and no write failure.
        messages.push_back({LoadStr(280), mb::IconInformation});
    }
    return messages;
}

bool SaveEmailDraft(sqlite3* db, const MailSendRequest& request, const QString& submitTime, qint64* sendId,
                    ChannelWriteError* error) {
    ChannelRecord rec = MailRecord(request, submitTime, 0, static_cast<int>(request.recipients.size()));
    rec.sendId = request.editSendId;
    rec.inPlace = request.editSendId != 0;
    ChannelRecordWriter writer(db);
    const bool ok = writer.WriteDraft(rec);
    // `sendId` is 0 when the draft was not written.
    if (sendId)
        *sendId = ok ? rec.sendId : 0;
    if (error)
        *error = ok ? ChannelWriteError::None : writer.lastError();
    return ok;
}
