#pragma once
// One send of the e-mail composer: the servers, the batches of 50 addresses
// through the mail submission module and each batch's record. Runs on any
// thread with its own database connection; it shows no window and asks
// nothing, so the composer runs it on a worker.
//
// Each batch is recorded before its message goes out (pending, "未知") and
// updated with the outcome, one transaction each; an outcome nobody answered
// stays "未知". A record the composer was opened on is replaced by the first
// batch only; later batches are records of their own. When no server greets
// or the login fails, nothing is sent and all the addresses are one failed
// record. A mail with a send time is not sent at all: it is held (timed_mail.h).
#include "channels/channel_records.h"
#include "channels/mail_submit.h"
#include "sms/sms_submission.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

inline constexpr int kMailBatchSize = 50;

// Addresses per charged message.
inline constexpr int kMailsPerCharge = 10;

// Charged messages for `rows` addresses: one per started group of ten.
int MailCharge(int rows);

// The servers a send tries, in order: [Deployment] MailServer alone when it
// names a usable host, else ExtAddress1 and ExtAddress2 of [ExtServerAddress]
// ("host:port", a scheme and a path dropped; an entry without a usable port
// is left out).
std::vector<std::pair<QString, quint16>> MailServers();

// One "host:port" text (a scheme and path allowed) as host and port; false
// when it has no host or no port from 1 to 65535.
bool ParseMailServer(const QString& text, QString* host, quint16* port);

// What an attachment path is worth, before anything is sent.
enum class MailAttachmentCheck {
    Ok,         // readable, at most kMailAttachmentLimit bytes
    Unreadable, // "读取附件失败"
    TooLarge,   // "附件大小不能超过2M"
    WrongType,  // an EXE or DLL: "不支持dll及exe文件"
};
MailAttachmentCheck CheckMailAttachment(const QString& path, qint64* size = nullptr);
// The box text of a failed check (empty for Ok).
QString MailAttachmentCheckText(MailAttachmentCheck check);

struct MailSendRequest {
    MailJob job;                          // fields 1 to 9; field 10 is set per batch
    std::vector<SmsRecipient> recipients; // number = the address, name = the contact's
    QString password;                     // for SMS_Login
    qint64 editSendId = 0;                // the record the composer was opened on; 0 none
};

struct MailSendResult {
    bool connectFailed = false;   // no server greeted, or the login failed: nothing sent, one failed record
    bool tlsMissing = false;      // ... because the server offers no TLS for the login
    bool loginFailed = false;     // ... because the server that greeted refused the login
    QStringList servers;          // ... the "host:port" of every server tried, in order
    bool mailServerUnset = false; // ... and [Deployment] MailServer names no host of ours
    int heldBatches = 0;          // a timed mail: the records kept until its time
    QString heldTime;
    int batches = 0;
    int sentBatches = 0;
    int failedBatches = 0;
    int unknownBatches = 0;
    int unknownAddresses = 0; // in the unknown batches
    bool writeFailed = false; // a record write rolled back; nothing more was sent
    bool stopped = false;     // asked to stop: the batches not sent are recorded as failed
    ChannelWriteError writeError = ChannelWriteError::None;
    std::vector<qint64> sendIds; // the batches' records, in order
};

// The first of MailServers() that greets, then the login there: 0 when
// both passed, else the code of the connect or of the login (kMailNoTls,
// ...). Calls SMS_Init first; writes the run-log lines. `tried` (may be
// null) gets the "host:port" of every server it tried, the one that greeted
// last; `loginFailed` (may be null) whether it was the login that failed.
int ConnectMailServer(MailSubmitModule& module, const QString& account, const QString& password,
                      QStringList* tried = nullptr, bool* loginFailed = nullptr);

// The send. `progress` (may be empty) is called after every batch with the
// addresses handled so far; when it returns false the send stops there and
// every batch not yet sent is recorded as failed. Writes the run-log lines
// of the send.
MailSendResult SendMailBatches(sqlite3* db, MailSubmitModule& module, const MailSendRequest& request,
                               const std::function<bool(int done)>& progress = {},
                               const SmsClock& clock = {});

// The boxes after a send: a held timed mail's notice (information icon);
// "连接服务器失败" (error icon) when no server greeted or the login failed,
// naming the servers tried and, when [Deployment] MailServer is unset, the
// key to set; with the reason when the server offers no TLS; the write error; "部分发送失败" (error icon)
// when a batch failed; the unknown-outcome text; else "发送成功".
std::vector<SmsEndMessage> MailSendEndMessages(const MailSendResult& result);

// The draft of the composer: one record, isDraft 1, written over the record
// `editSendId` (which keeps its sendID) when that is not 0.
// False (rolled back, logged) on failure; `error` says what failed.
bool SaveEmailDraft(sqlite3* db, const MailSendRequest& request, const QString& submitTime,
                    qint64* sendId = nullptr, ChannelWriteError* error = nullptr);
