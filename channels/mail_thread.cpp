#include "channels/mail_thread.h"

#include "automation/interactive_records.h"
#include "channels/mail_reader.h"
#include "channels/mail_settings.h"
#include "core/account.h"
#include "core/convert.h"
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"
#include "sms/send_records.h"
#include "sms/submission_hold.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <string>
#include <vector>

namespace {

QString MailDatabasePath(const MailWorkerSetup& setup) {
    if (!setup.mailDatabasePath.isEmpty())
        return setup.mailDatabasePath;
    return QFileInfo(setup.databasePath).dir().filePath(QStringLiteral("EmailToSmsData.db3"));
}

// The mobile numbers of the contacts of the group named `groupName`, as
// stored, in row order; empty ones are skipped.
std::vector<std::string> GroupNumbers(sqlite3* db, const QString& groupName) {
    std::vector<std::string> numbers;
    SqlStatement query(db, "select mobileNum from contactList where groupId in "
                           "(select groupId from ContactGroup where GroupName = ?)");
    if (!query.ok())
        return numbers;
    query.bind(1, groupName);
    while (query.step() == SQLITE_ROW) {
        if (!query.isNull(0)) {
            std::string number = query.text(0);
            if (!number.empty())
                numbers.push_back(std::move(number));
        }
    }
    return numbers;
}

// -1 when the lookup failed.
int HandledCount(sqlite3* mailDb, const std::string& messageId) {
    SqlStatement query(mailDb, "select count(MessageID) from EmailData where MessageID = ?");
    if (!query.ok())
        return -1;
    query.bind(1, messageId);
    return query.step() == SQLITE_ROW ? static_cast<int>(query.int64(0)) : -1;
}

// The mailbox's unique id of a message (UIDL) is kept in [Other], beside
// its Message-Id; rows of older versions have none there and are told by
// their Message-Id alone. -1 when the lookup failed.
int UidCount(sqlite3* mailDb, const std::string& uid) {
    SqlStatement query(mailDb, "select count(*) from EmailData where Other = ?");
    if (!query.ok())
        return -1;
    query.bind(1, uid);
    return query.step() == SQLITE_ROW ? static_cast<int>(query.int64(0)) : -1;
}

// The Message-Id stored with `uid`, for the log.
std::string MessageIdOfUid(sqlite3* mailDb, const std::string& uid) {
    SqlStatement query(mailDb,
                       "select MessageID from EmailData where Other = ? and MessageID is not null limit 1");
    if (!query.ok())
        return {};
    query.bind(1, uid);
    return query.step() == SQLITE_ROW ? query.text(0) : std::string();
}

// A message with neither Message-Id nor unique id is never stored; one
// without a Message-Id (refused unread) is stored by its unique id alone.
bool MarkHandled(sqlite3* mailDb, const std::string& messageId, const std::string& uid = std::string()) {
    SqlStatement insert(mailDb, "insert into EmailData (MessageID, Other) VALUES(?, ?)");
    if (!insert.ok())
        return false;
    if (messageId.empty())
        insert.bindNull(1);
    else
        insert.bind(1, messageId);
    if (uid.empty())
        insert.bindNull(2);
    else
        insert.bind(2, uid);
    return insert.exec() == SQLITE_OK;
}

// A mail known by its Message-Id whose unique id was not kept yet (stored
// by an older version, or read from another server): the id goes beside
// it, so the next pass needs no headers to tell.
void RememberUid(sqlite3* mailDb, const std::string& messageId, const std::string& uid) {
    if (uid.empty() || messageId.empty() || UidCount(mailDb, uid) != 0)
        return;
    SqlStatement update(mailDb, "update EmailData set Other = ? where rowid = (select rowid from EmailData "
                                "where MessageID = ? and (Other is null or Other = '') limit 1)");
    if (!update.ok())
        return;
    update.bind(1, uid);
    update.bind(2, messageId);
    if (update.exec() == SQLITE_OK && sqlite3_changes(mailDb) > 0)
        return;
    MarkHandled(mailDb, messageId, uid);
}

// A POP3 server without TLS refuses every pass the same way: the user is
// told once per run and server, the log has it at every pass.
void TellTlsMissingOnce(const MailboxSettings& box) {
    const QString server = QStringLiteral("%1:%2").arg(box.pop3).arg(box.port);
    LogWriteString(g_logRun,
                   QStringLiteral("ERROR,RecevieEmailAndSendSms,POP3 server %1 offers no TLS (STLS); "
                                  "no plain login without MailAllowPlainLogin=1")
                       .arg(QString::fromStdString(LogEscape(server))));
    static std::mutex mutex;
    static QStringList told;
    {
        std::lock_guard lock(mutex);
        if (told.contains(server))
            return;
        told.append(server);
    }
    ShowMessageBox(QCoreApplication::translate(
                       "MailToSms", "收邮件服务器 %1 不提供加密连接(STLS)，为保护邮箱密码未登录，邮件未读取。"
                                    "如确需明文登录，可在 ServerInfo.ini 的 [Deployment] 中设置 "
                                    "MailAllowPlainLogin=1。")
                       .arg(server),
                   mb::Ok | mb::IconWarning);
}

class MailPass {
public:
    MailPass(WorkerControl& control, sqlite3* db, sqlite3* mailDb, const AccountFields& account,
             const MailboxSettings& box)
        : m_control(control), m_db(db), m_mailDb(mailDb), m_serial(account[kAccountSerial]),
          m_password(account[kAccountPassword]), m_box(box) {}

    bool stopping() const { return !m_control.running.load(); }

    void run(QxEmail::CEmail& reader, const std::vector<std::string>& numbers) {
        for (int k = 0; !stopping(); ++k) {
            QxEmail::EmailReadRecord mail;
            mail.k = k;
            reader.read(&mail);
            if (stopping())
                return;
            if (mail.tlsMissing) {
                TellTlsMissingOnce(m_box);
                return;
            }
            if (mail.known) {
                RememberUid(m_mailDb, mail.messageId, mail.uid);
                const std::string id =
                    mail.messageId.empty() ? MessageIdOfUid(m_mailDb, mail.uid) : mail.messageId;
                LogWrite(g_logRun, "已经处理过的邮件不再处理，消息ID=" + LogEscape(id));
                continue;
            }
            // A mail refused unread without a Message-Id is still kept by
            // its unique id, or it would be read again at every pass.
            const bool refusedByUid = mail.refused != MailRefusal::None && !mail.uid.empty();
            if (mail.messageId.empty() && !refusedByUid)
                return;
            if (mail.tooLarge || mail.refused != MailRefusal::None || mail.body.empty()) {
                if (!handleUnsent(mail))
                    return;
                continue;
            }
            const std::string text = mail.body + "发件人：" + mail.sender;
            LogWrite(g_logRun, "收到邮件内容为:" + LogEscape(mail.body));
            const int handled = HandledCount(m_mailDb, mail.messageId);
            if (handled < 0)
                return;
            if (handled > 0) {
                LogWrite(g_logRun, "已经处理过的邮件不再处理，邮件内容为：" + LogEscape(text));
                continue;
            }
            // Stored before any send: a mail counts as handled even when no
            // SMS goes out, so a failure never sends it twice.
            if (!MarkHandled(m_mailDb, mail.messageId, mail.uid)) {
                LogWrite(g_logRun, "ERROR,RecevieEmailAndSendSms,记录邮件ID出错:" + SqlErrorText(m_mailDb));
                return;
            }
            sendToGroup(Utf8ToUnicode(text), numbers);
        }
    }

private:
    // A mail that is not sent (too large to read, or without any text) is
    // still remembered, or it would end every pass before the older mails.
    bool handleUnsent(const QxEmail::EmailReadRecord& mail) {
        const int handled =
            mail.messageId.empty() ? UidCount(m_mailDb, mail.uid) : HandledCount(m_mailDb, mail.messageId);
        if (handled < 0)
            return false;
        if (handled > 0) {
            RememberUid(m_mailDb, mail.messageId, mail.uid);
            return true;
        }
        if (!MarkHandled(m_mailDb, mail.messageId, mail.uid)) {
            LogWrite(g_logRun, "ERROR,RecevieEmailAndSendSms,记录邮件ID出错:" + SqlErrorText(m_mailDb));
            return false;
        }
        if (mail.refused != MailRefusal::None)
            LogWrite(g_logRun, "WARN,RecevieEmailAndSendSms,邮件超出解析限制，不转发短信,消息ID=" +
                                   LogEscape(mail.messageId) + ",限制=" + MailRefusalName(mail.refused) +
                                   ",大小=" + std::to_string(mail.size));
        else if (mail.tooLarge)
            LogWrite(g_logRun, "INFO,RecevieEmailAndSendSms,邮件大于32MB，不转发短信,消息ID=" +
                                   LogEscape(mail.messageId) + ",大小=" + std::to_string(mail.size));
        else
            LogWrite(g_logRun, "INFO,RecevieEmailAndSendSms,邮件没有正文，不转发短信,消息ID=" +
                                   LogEscape(mail.messageId));
        return true;
    }

    void sendToGroup(const QString& text, const std::vector<std::string>& numbers) {
        if (numbers.empty())
            return;
        // The mail counts as handled already: every number is on record
        // before the first batch, so a stop or a crash halfway leaves the
        // rest as a failed record to resend, never lost.
        const QString submitTime =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const NumberHold hold = WriteNumberHold(
            m_db, text, submitTime, MailRecordSegments(text) * static_cast<int>(numbers.size()), numbers);
        if (hold.sendId == 0)
            return;
        std::string batch;
        int count = 0;
        int first = 0;
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (!batch.empty())
                batch += ',';
            batch += numbers[i];
            ++count;
            if (count < kMailSmsBatch && i + 1 < numbers.size())
                continue;
            // A batch that cannot be recorded ends the mail's sends: it and
            // the rest stay held and become one failed record below.
            if (!sendBatch(text, batch, count, hold, first))
                break;
            first += count;
            batch.clear();
            count = 0;
            if (stopping())
                break;
        }
        releaseHold(hold.sendId);
    }

    // What no batch took (a stop, a failed write) becomes a failed record.
    void releaseHold(qint64 holdId) {
        SqlTransaction tx(m_db);
        int numbers = 0;
        if (!tx.active() || SettleHold(m_db, holdId, &numbers) != HoldStep::None ||
            tx.commit() != SQLITE_OK) {
            LogWrite(g_logRun,
                     "ERROR,RecevieEmailAndSendSms,未提交的号码转为失败记录出错:" + SqlErrorText(m_db));
            return;
        }
        if (numbers > 0)
            LogWrite(g_logRun, "WARN,RecevieEmailAndSendSms,转发停止，" + std::to_string(numbers) +
                                   "个号码未提交，已记入发送失败记录");
    }

    bool sendBatch(const QString& text, const std::string& batch, int count, const NumberHold& hold,
                   int first) {
        const QString submitTime =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        AutoSendRecord record;
        // Without its pending record the batch is not sent: a send nobody
        // can find afterwards would be charged unseen.
        if (!WriteRecordPending(m_db, text, count, submitTime, batch, record, &hold, first))
            return false;
        CWebServiceClient client(m_serial, m_password);
        std::string rrid;
        const int result = client.CallSmsSend(rrid, batch, text, QString(), std::string());
        // The log says what the record says: a request left unanswered is unknown.
        const char* state = "失败.";
        switch (OutcomeOfCall(result, client.LastCallOutcome())) {
        case SmsSendOutcome::Sent:
            state = "成功.";
            break;
        case SmsSendOutcome::Unknown:
            state = "未知.";
            break;
        case SmsSendOutcome::Failed:
            break;
        }
        LogWrite(g_logSend, "SendSms号码个数：" + std::to_string(count) + " 状态：" + state + batch +
                                "||内容：" + LogEscape(text));
        LogWrite(g_logSend, "\n");
        WriteAutoSendOutcome(m_db, record, result, client.LastCallOutcome(), rrid);
        LogWrite(g_logRun, "writeRecordNew,写DB记录结束");
        return true;
    }

    WorkerControl& m_control;
    sqlite3* m_db;
    sqlite3* m_mailDb;
    const QString m_serial;
    const QString m_password;
    const MailboxSettings m_box;
};

std::unique_ptr<QxEmail::CEmail> MakeReader(const MailWorkerSetup& setup, const MailboxSettings& box) {
    if (setup.makeReader)
        return setup.makeReader(box);
    return std::make_unique<QxEmail::CEmail>(box.email, box.password, box.pop3, box.port);
}

} // namespace

void RunMailToSmsLoop(WorkerControl& control, sqlite3* db, const MailWorkerSetup& setup) {
    const auto stopping = [&control] { return !control.running.load(); };
    sqlite3* mailDb = nullptr;
    while (!stopping()) {
        if (!mailDb) {
            mailDb = OpenConnection(MailDatabasePath(setup));
            // Without the table no mail is known as handled, and every pass
            // would send every mail again: that ends the loop like a database
            // that cannot be opened.
            if (mailDb && ExecSql(nullptr, mailDb, kEmailDataCreate) != SQLITE_OK) {
                CloseConnection(mailDb);
                mailDb = nullptr;
            }
            if (!mailDb) {
                LogWrite(g_logRun, "ERROR,RecevieEmailAndSendSms打开邮件数据库出错!");
                return;
            }
        }
        const MailboxSettings box = MailboxSettings::Read(setup.accountIni);
        const std::vector<std::string> numbers =
            db ? GroupNumbers(db, box.groupName) : std::vector<std::string>();
        // Read at every pass: a password changed at the service must reach
        // the next mail, or every forwarded mail is refused until a restart.
        const AccountFields account = g_pAccount.get();
        if (!MailReaderAvailable()) {
            LogWrite(g_logRun, "ERROR,RecevieEmailAndSendSms,libcurl没有POP3");
        } else if (db && !account[kAccountSerial].isEmpty()) {
            std::unique_ptr<QxEmail::CEmail> reader = MakeReader(setup, box);
            reader->setStopCheck(stopping);
            reader->setHandledCheck([mailDb](const std::string& uid, const std::string& messageId) {
                if (messageId.empty())
                    return !uid.empty() && UidCount(mailDb, uid) > 0;
                return HandledCount(mailDb, messageId) > 0;
            });
            MailPass(control, db, mailDb, account, box).run(*reader, numbers);
        }
        if (stopping())
            break;
        WaitUnlessStopped(control, setup.passWaitMs);
    }
    CloseConnection(mailDb);
}

void EmailThreadProc(WorkerControl& control, const MailWorkerSetup& setup) {
    LogWrite(g_logRun, "INFO,mail thread started");
    RunWorkerFrame(control, setup.startDelayMs, [&] {
        sqlite3* db = OpenConnection(setup.databasePath);
        RunMailToSmsLoop(control, db, setup);
        CloseConnection(db);
    });
    LogWrite(g_logRun, "INFO,mail thread ended");
}
