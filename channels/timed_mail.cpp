/*
 * Holds a scheduled mail as waiting send records, then later sends the ones that are due.
 * HoldTimedMail splits the addresses into batches and writes each batch as a held record. Each
 * record's attachment row carries the attachment path, the encoded options and the body. If any
 * write fails, every batch already kept is turned into a failed record. SendDueTimedMails lists an
 * account's due records, claims each one by moving its waiting addresses to "未知", rebuilds the job
 * from the stored rows, sends it through the mail module and writes the outcome.
 */
#include "channels/timed_mail.h"

#include "core/log.h"
#include "core/sql.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace {

// The format is fixed-width and zero-padded, so comparing two such strings as text orders them in
// time. DueRecords relies on this in its timingTime<=?2 test.
constexpr char kTimedMailTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// "key=value&..." with percent-encoded UTF-8 values.
QString Options(const MailJob& job) {
    // Percent-encoding escapes '&' and '=' inside values, so Option's split on '&' never cuts a
    // value apart. For example, an account "a&b" is stored as "account=a%26b". Empty values still
    // appear, as "key=".
    const std::pair<const char*, const QString*> items[] = {{"account", &job.account},
                                                            {"reply", &job.replyAddress},
                                                            {"format", &job.format},
                                                            {"importance", &job.importance}};
    QByteArray text;
    for (const auto& [key, value] : items) {
        if (!text.isEmpty())
            text += '&';
        text += QByteArray(key) + '=' + value->toUtf8().toPercentEncoding();
    }
    return QString::fromLatin1(text);
}

// The match includes the '=', so one key is never taken for a longer key that starts with the same
// letters. A key that is absent gives an empty string.
QString Option(const QString& options, const char* key) {
    const QByteArray wanted = QByteArray(key) + '=';
    for (const QByteArray& item : options.toLatin1().split('&'))
        if (item.startsWith(wanted))
            return QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(wanted.size())));
    return {};
}

// The record covers addresses first to first+count-1 of the request. rec.numbers points into
// request.recipients, so the request must outlive every use of the record.
ChannelRecord HeldRecord(const MailSendRequest& request, const QString& submitTime, size_t first, int count) {
    ChannelRecord rec;
    rec.sendType = kSendTypeEmail;
    rec.content = request.job.subject;
    rec.submitTime = submitTime;
    rec.timingTime = request.job.sendTime;
    rec.chargePerNumber = 1;
    ChannelAttachment attachment;
    attachment.soundPath = request.job.attachmentPath;
    // The attachment row's columns are reused. The sound path holds the mail's attachment, the
    // picture path holds the encoded options and the text holds the body. Claim reads them back
    // from the same columns.
    attachment.picturePath = Options(request.job);
    attachment.text = request.job.body;
    rec.attachments.push_back(std::move(attachment));
    rec.numbers = request.recipients.data() + first;
    rec.numCount = count;
    return rec;
}

// One held record, claimed: its job and addresses.
struct Claimed {
    qint64 sendId = 0;
    MailJob job;
    std::vector<SmsRecipient> recipients;
};

// The held records of `account` due at `now`, oldest first.
std::vector<qint64> DueRecords(sqlite3* db, const QString& account, const QString& now) {
    // A record is due when it is a mail record that is neither a draft nor failed, has count 0,
    // has a non-empty timing time no later than now and has at least one address still waiting.
    // Results are ordered by timing time, then by id.
    SqlStatement st(db, "SELECT i.sendID,a.pictureFullPath FROM sendInfo i "
                        "LEFT JOIN attachmentContent a ON a.sendID=i.sendID "
                        "WHERE i.sendType=?1 AND i.isDraft=0 AND i.isFail=0 AND i.count=0 "
                        "AND i.timingTime<>'' AND i.timingTime<=?2 "
                        "AND EXISTS (SELECT 1 FROM sendNums n WHERE n.sendID=i.sendID AND n.status=?3) "
                        "ORDER BY i.timingTime,i.sendID");
    st.bind(1, kSendTypeEmail).bind(2, now).bind(3, kStatusWaiting);
    std::vector<qint64> ids;
    while (st.step() == SQLITE_ROW) {
        // A record whose options name no account is taken by whichever account runs. A record
        // naming another account is left for that account.
        const QString owner = Option(st.qtext(1), "account");
        if (owner.isEmpty() || owner == account)
            ids.push_back(st.int64(0));
    }
    return ids;
}

// Turns the record's held addresses into "未知" and reads it, in one
// transaction; nothing when none of them was held any more.
std::optional<Claimed> Claim(sqlite3* db, qint64 sendId) {
    const auto id = static_cast<int64_t>(sendId);
    // The status change and the reads share one transaction, and nothing is returned unless it
    // commits. A claim therefore takes effect together with its data or not at all.
    SqlTransaction tx(db);
    if (!tx.active())
        return std::nullopt;
    {
        SqlStatement st(db, "UPDATE sendNums SET status=?1 WHERE sendID=?2 AND status=?3");
        // Zero changed rows means no address was still waiting, for example because another run
        // claimed it first. The record is then skipped.
        if (st.bind(1, kStatusUnknown).bind(2, id).bind(3, kStatusWaiting).exec() != SQLITE_OK ||
            sqlite3_changes(db) == 0)
            return std::nullopt;
    }
    Claimed c;
    c.sendId = sendId;
    {
        SqlStatement st(db, "SELECT content FROM sendInfo WHERE sendID=?1");
        if (st.bind(1, id).step() != SQLITE_ROW)
            return std::nullopt;
        c.job.subject = st.qtext(0);
    }
    {
        SqlStatement st(db, "SELECT soundFileFullPath,pictureFullPath,txtContent FROM attachmentContent "
                            "WHERE sendID=?1");
        if (st.bind(1, id).step() == SQLITE_ROW) {
            c.job.attachmentPath = st.qtext(0);
            const QString options = st.qtext(1);
            c.job.body = st.qtext(2);
            c.job.replyAddress = Option(options, "reply");
            c.job.format = Option(options, "format");
            c.job.importance = Option(options, "importance");
        }
    }
    {
        SqlStatement st(
            db, "SELECT numOrMailAddr,name FROM sendNums WHERE sendID=?1 AND status=?2 ORDER BY rowid");
        st.bind(1, id).bind(2, kStatusUnknown);
        while (st.step() == SQLITE_ROW) {
            SmsRecipient r;
            r.number = st.text(0);
            r.name = st.qtext(1);
            c.recipients.push_back(std::move(r));
        }
    }
    if (tx.commit() != SQLITE_OK)
        return std::nullopt;
    return c;
}

// The record only identifies the stored record and its addresses for WriteOutcome. numbers points
// into c.recipients, so c must live until that write returns.
ChannelRecord OutcomeRecord(const Claimed& c) {
    ChannelRecord rec;
    rec.sendType = kSendTypeEmail;
    rec.sendId = c.sendId;
    rec.chargePerNumber = 1;
    rec.numbers = c.recipients.data();
    rec.numCount = static_cast<int>(c.recipients.size());
    return rec;
}

} // namespace

MailSendResult HoldTimedMail(sqlite3* db, const MailSendRequest& request, const QString& submitTime) {
    MailSendResult result;
    result.heldTime = request.job.sendTime;
    ChannelRecordWriter writer(db);
    std::vector<ChannelRecord> written;
    const int rows = static_cast<int>(request.recipients.size());
    // For instance, with batches of 100, 250 recipients become records of 100, 100 and 50
    // addresses.
    for (int first = 0; first < rows; first += kMailBatchSize) {
        const int count = qMin(kMailBatchSize, rows - first);
        ChannelRecord rec = HeldRecord(request, submitTime, static_cast<size_t>(first), count);
        // When a record is being edited, the first batch overwrites it instead of adding a new
        // record. Later batches are always new records.
        if (first == 0 && request.editSendId != 0) {
            rec.sendId = request.editSendId;
            rec.inPlace = true;
        }
        if (!writer.WriteTimedWaiting(rec)) {
            result.writeFailed = true;
            result.writeError = writer.lastError();
            break;
        }
        written.push_back(rec);
        result.sendIds.push_back(rec.sendId);
    }
    if (result.writeFailed) {
        // Half a mail never goes out: what was kept becomes failed, to be
        // sent again from the records.
        for (const ChannelRecord& rec : written) {
            // Each record gets its own writer, so the error of the failed write or of an earlier
            // undo does not carry over. An undo that fails is only logged.
            ChannelRecordWriter undo(db);
            if (!undo.WriteOutcome(rec, SmsSendOutcome::Failed))
                LogWrite(g_logRun, "ERROR,定时邮件 " + std::to_string(rec.sendId) + " 未能改为失败记录");
        }
        return result;
    }
    // heldBatches stays 0 after a write failure, although sendIds still lists the records that
    // were written and then made failed.
    result.heldBatches = static_cast<int>(written.size());
    LogWriteString(g_logRun, QStringLiteral("INFO,定时邮件 %1 封，%2 条记录，保存至 %3 发送")
                                 .arg(rows)
                                 .arg(result.heldBatches)
                                 .arg(request.job.sendTime));
    return result;
}

TimedMailRun SendDueTimedMails(sqlite3* db, MailSubmitModule& module, const QString& account,
                               const QString& password, const QDateTime& now,
                               const std::function<bool()>& stop) {
    TimedMailRun run;
    const std::vector<qint64> due =
        DueRecords(db, account, now.toString(QString::fromLatin1(kTimedMailTimeFormat)));
    run.due = static_cast<int>(due.size());
    // With no due record, the server is never connected.
    if (due.empty())
        return run;
    ChannelRecordWriter writer(db);
    // Even when the connection fails, every due record is claimed and written as failed, so
    // claimed records no longer count as due on the next run. Here run.failed counts records, not
    // addresses.
    if (ConnectMailServer(module, account, password) != 0) {
        module.SMS_UnInit();
        run.connectFailed = true;
        for (qint64 id : due) {
            const std::optional<Claimed> c = Claim(db, id);
            if (!c)
                continue;
            if (writer.WriteOutcome(OutcomeRecord(*c), SmsSendOutcome::Failed))
                ++run.failed;
        }
        LogWrite(g_logRun,
                 "ERROR,定时邮件 连接服务器失败，" + std::to_string(run.failed) + " 条记录改为发送失败");
        return run;
    }
    for (qint64 id : due) {
        // The stop is checked before claiming, so this record and the rest stay waiting for a
        // later run.
        if (stop && stop()) {
            run.stopped = true;
            break;
        }
        const std::optional<Claimed> c = Claim(db, id);
        if (!c || c->recipients.empty())
            continue;
        MailJob job = c->job;
        job.account = account;
        QStringList addresses;
        for (const SmsRecipient& r : c->recipients)
            addresses << QString::fromStdString(r.number);
        job.addresses = addresses.join(QLatin1Char(','));
        const int code = module.SMS_SendMail(&job);
        // The counters follow OutcomeOfCall of both the code and the transport outcome, while the
        // log lines read only the code. Counts are per record, not per address.
        const SmsSendOutcome outcome = OutcomeOfCall(code, module.LastCallOutcome());
        if (code == 0)
            LogWrite(g_logRun, "INFO,定时邮件 " + std::to_string(id) + " SMS_SendMail 成功.");
        else
            LogWrite(g_logRun, "ERROR,定时邮件 " + std::to_string(id) +
                                   " SMS_SendMail 失败，CODE=" + std::to_string(code) + ".");
        switch (outcome) {
        case SmsSendOutcome::Sent:
            ++run.sent;
            break;
        case SmsSendOutcome::Failed:
            ++run.failed;
            break;
        case SmsSendOutcome::Unknown:
            ++run.unknown;
            break;
        }
        // A failed write leaves the record "未知": never sent again.
        writer.WriteOutcome(OutcomeRecord(*c), outcome);
    }
    module.SMS_UnInit();
    return run;
}
