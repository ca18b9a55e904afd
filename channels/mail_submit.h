#pragma once
// The mail submission module of the e-mail composer: five calls in the order
// the composer makes them within one send (init, connect, login, one
// SMS_SendMail per batch, uninit) over libcurl SMTP, and the job record they
// share. 0 means success everywhere.
//
// SMS_ConnectToSvr proves that host:port greets as an SMTP server;
// SMS_Login goes through a whole session's handshake (EHLO, STARTTLS, AUTH)
// without sending anything, so a refused login or a server without TLS ends
// a send before its first batch. The mail itself goes out with SMTP on one
// libcurl handle that keeps its connection from batch to batch: STARTTLS
// required unless MailAllowPlainLogin() (then used when offered),
// certificates verified unless AllowInvalidCertificates(), SMTP AUTH with
// the account's serial number and password when the server offers AUTH.
// Each batch is one message with one RCPT per address and no address in any
// header. The job's send time is not part of the message: a timed mail is
// held by the program until its time (mail_sending.h).
#include "service/web_service_client.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <set>
#include <string>

// The job record, in the order the composer fills it.
struct MailJob {
    QString account;        // the service account (serial number)
    QString replyAddress;   // reply address, trimmed; "" = none
    QString importance;     // "0" normal, "1" important
    QString format;         // "0" plain text, "1" HTML
    QString subject;        // CR and LF are sent as blanks
    QString attachmentPath; // "" = no attachment
    qint64 attachmentSize = 0;
    QString sendTime; // "" = now, else "%Y-%m-%d %H:%M:00"
    QString body;
    QString addresses; // the batch's addresses joined by ","
};

// An address the module sends to: one "@", no blank, control character or
// any of <>,;" and at most 254 characters.
bool IsValidMailAddress(const QString& address);

// The largest attachment (2 MiB).
inline constexpr qint64 kMailAttachmentLimit = 2097152;

// Results of the module's calls other than 0 (libcurl's codes are passed on
// as they are, all positive).
inline constexpr int kMailNotConnected = -1;   // SMS_SendMail before a successful connect
inline constexpr int kMailBadAddress = -2;     // a recipient or the job failed IsValidMailAddress
inline constexpr int kMailAttachmentRead = -3; // the attachment could not be read whole
inline constexpr int kMailRefusedHost = -4;    // a host under ".invalid", never looked up
inline constexpr int kMailConnectFailed = -5;  // nobody listens at host:port
inline constexpr int kMailInitFailed = -6;
inline constexpr int kMailNoGreeting = -7; // host:port connects but gives no SMTP greeting
inline constexpr int kMailNoTls = -8;      // the server offers no STARTTLS and a plain login is not allowed

// Gives up on the SMTP transfers of a send from any thread: the connection
// in use is shut down at once (a message on the wire then ends as when the
// server stops answering: unknown when it went out whole, else failed) and
// no new connection is opened.
class MailTransferAbort {
public:
    void Abort();
    bool Aborted() const;
    // The module's socket callbacks.
    bool Register(int fd);
    void Unregister(int fd);

private:
    mutable std::mutex m_mutex;
    bool m_aborted = false;
    std::set<int> m_sockets;
};

class MailSubmitModule {
public:
    MailSubmitModule();
    ~MailSubmitModule();
    MailSubmitModule(const MailSubmitModule&) = delete;
    MailSubmitModule& operator=(const MailSubmitModule&) = delete;

    int SMS_Init();
    // A connect probe to host:port that waits for the SMTP greeting ("220"),
    // both within the connect time-out; on success the server the mail goes
    // to.
    int SMS_ConnectToSvr(const QString& host, quint16 port);
    // Keeps the credentials for SMTP AUTH and tries them: a session's
    // handshake with the connected server, no mail. 0 when it passed;
    // kMailNoTls, libcurl's code (CURLE_LOGIN_DENIED, ...) or
    // kMailNotConnected otherwise.
    int SMS_Login(const QString& account, const QString& password);
    // Sends the job's message to the addresses of its last field. The
    // outcome of the call is LastCallOutcome().
    int SMS_SendMail(const MailJob* job);
    void SMS_UnInit();

    // Answered: a reply was read (0 = accepted); NoAnswer: the whole message
    // went out and no final reply came (the mail may or may not be sent);
    // NotSent: it failed before that.
    CallOutcome LastCallOutcome() const { return m_outcome; }

    // 10,000 ms and 120,000 ms unless set.
    void SetTimeouts(long connectMs, long totalMs);
    // Lets `abort` give up on this module's transfers from another thread.
    void SetAbort(std::shared_ptr<MailTransferAbort> abort) { m_abort = std::move(abort); }

    // The message SMS_SendMail would send for `job` (for the tests): CRLF
    // line ends, no dot-stuffing. Empty when the attachment cannot be read.
    QByteArray BuildMessage(const MailJob& job) const;

private:
    QString Sender(const MailJob& job) const;
    QByteArray Url() const;
    // URL, credentials, TLS and time-outs of every connection (a CURL*).
    void SetSessionOptions(void* handle, const QByteArray& url, const QByteArray& user,
                           const QByteArray& password) const;

    struct Curl;
    std::unique_ptr<Curl> m_curl;
    QString m_host;
    quint16 m_port = 0;
    bool m_connected = false;
    QString m_account;
    QString m_password;
    long m_connectMs = 10000;
    long m_totalMs = 120000;
    CallOutcome m_outcome = CallOutcome::NotSent;
    std::shared_ptr<MailTransferAbort> m_abort;
};
