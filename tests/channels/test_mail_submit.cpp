// Mass e-mail below the composer: address and attachment checks, the
// servers a send tries, the message the module builds, whole sends to a
// loopback SMTP server with their records, the login's TLS, and timed mail
// kept until its time.
#include "channels/mail_sending.h"
#include "channels/timed_mail.h"

#include "core/database.h"
#include "core/deployment.h"
#include "core/sql.h"
#include "platform/ini.h"
#include "tests/support/program_folder.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Checks the mail-sending module from two sides: free checks of addresses, charges, server texts
// and attachments, and whole sends through the MailSubmit fixture. The fixture starts an SmtpPeer
// that wants kSerial and kPassword as its login and points [Deployment] MailServer at it. Each
// test then drives SendMailBatches or SendDueTimedMails and reads back three things: the peer's
// captured envelopes and messages, the sendInfo, sendNums and attachmentContent rows, and the end
// messages or run log. Peers, the ini file and g_pDB persist across the cases of a looped test, so
// those loops clear the tables and rewrite the ini keys first.
constexpr char kSerial[] = "SN-MAIL-01";
// The password the fixture's peer accepts; the refused-login case sends a different one to be
// turned away.
constexpr char kPassword[] = "mail-secret";

std::vector<SmsRecipient> Addresses(int count, const QString& domain = QStringLiteral("rcpt.test")) {
    std::vector<SmsRecipient> list;
    for (int i = 0; i < count; ++i) {
        SmsRecipient r;
        r.number = QStringLiteral("user%1@%2").arg(i).arg(domain).toStdString();
        r.name = QStringLiteral("名%1").arg(i);
        list.push_back(std::move(r));
    }
    return list;
}

// The decoded text of a header's RFC 2047 words (or its plain text).
QString DecodedHeader(const QByteArray& message, const QByteArray& name) {
    // The header is found only after a CRLF, so the message's first line cannot be matched. The
    // value starts past the CRLF, the name and ": ", which is name.size() + 4 bytes from `start`.
    const qsizetype start = message.indexOf("\r\n" + name + ": ");
    if (start < 0)
        return {};
    QByteArray value;
    qsizetype i = start + 4 + name.size();
    // Unfolds continuation lines: a line starting with a space carries on the value, and i = eol +
    // 3 drops the CRLF and that one space before appending.
    for (;;) {
        const qsizetype eol = message.indexOf("\r\n", i);
        value += message.mid(i, eol - i);
        if (message.mid(eol + 2, 1) != " ")
            break;
        i = eol + 3;
    }
    // Only the start of the value is checked, so a value that does not begin with an encoded word
    // comes back as its raw UTF-8 text.
    if (!value.startsWith("=?"))
        return QString::fromUtf8(value);
    QByteArray bytes;
    // Only UTF-8 B-encoded words match. Their decoded bytes are joined before the UTF-8
    // conversion, so a character whose bytes are split across two words still comes out whole.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    for (const auto& m : word.globalMatch(QString::fromLatin1(value)))
        bytes += QByteArray::fromBase64(m.captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// A loopback port that takes connections and never says a word, as a web
// or SOAP host does to a mail client.
class SilentListener {
public:
    // The address is value-initialised, so its port is zero and the kernel picks a free one, which
    // getsockname reads back. If any step fails, m_port stays 0, and the tests assert against
    // that. The socket listens but never accepts, so a client's connect completes and then no
    // greeting ever arrives.
    SilentListener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            listen(m_fd, 16) == 0 && getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~SilentListener() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // Copies are deleted because two objects would each close the same descriptor.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    // Gives the host:port text that the server settings take, for use as an ExtAddress value.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// The headers of a message (up to the first blank line).
QByteArray Headers(const QByteArray& message) {
    // The + 2 keeps the CRLF of the last header line, so a check for "\r\nName: value\r\n" also
    // matches on the final header.
    return message.left(message.indexOf("\r\n\r\n") + 2);
}

// Each test gets its own program folder, ini file and database from ProgramFolderTest, plus m_peer
// as the mail server.
class MailSubmit : public ProgramFolderTest {
protected:
    void SetUp() override {
        // The base SetUp runs first because ServerIniPath() and m_folder are only ready after it.
        // The certificate switch is written before any send, because the peer's STARTTLS
        // certificate is made in the test folder.
        ProgramFolderTest::SetUp();
        // The peers' certificates are their own.
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"),
                         QStringLiteral("AllowInvalidCertificates"), QStringLiteral("1"));
        SmtpPeerOptions options;
        options.user = QString::fromLatin1(kSerial);
        options.password = QString::fromLatin1(kPassword);
        // ASSERT here ends the test when the peer cannot start, reporting the peer's own error.
        ASSERT_TRUE(startPeer(m_peer, options)) << m_peer.error().toStdString();
        useMailServer(m_peer.port());
    }

    // A peer offering STARTTLS, unless `tls` is false.
    bool startPeer(SmtpPeer& peer, SmtpPeerOptions options = {}, bool tls = true) {
        // Only a peer given a tlsFolder offers STARTTLS. The options are taken by value, so the
        // caller's copy keeps no folder.
        if (tls)
            options.tlsFolder = m_folder->path();
        return peer.start(options);
    }

    void useMailServer(quint16 port) {
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailServer"),
                         QStringLiteral("127.0.0.1:%1").arg(port));
    }
    void useChannelServers(const QString& first, const QString& second) {
        // Clears MailServer so the send falls back to the two ExtServerAddress entries, as the
        // cases of TheServersTried expect.
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailServer"),
                         QString());
        ini::WriteString(ServerIniPath(), QStringLiteral("ExtServerAddress"), QStringLiteral("ExtAddress1"),
                         first);
        ini::WriteString(ServerIniPath(), QStringLiteral("ExtServerAddress"), QStringLiteral("ExtAddress2"),
                         second);
    }

    // A "0" format and a "0" importance make a plain-text, normal message; HeadersOfTheJob sets
    // both to "1" for HTML and high importance. The CJK subject needs encoded words, and the body
    // has a line holding only ".".
    MailSendRequest request(std::vector<SmsRecipient> recipients) {
        MailSendRequest r;
        r.job.account = QString::fromLatin1(kSerial);
        r.job.importance = QStringLiteral("0");
        r.job.format = QStringLiteral("0");
        r.job.subject = Q("季度报告");
        r.job.body = Q("正文 body\nline two\n.\n");
        r.password = QString::fromLatin1(kPassword);
        r.recipients = std::move(recipients);
        return r;
    }

    // The helper takes the total time first, but SetTimeouts takes the connect time first. A fresh
    // module is made for each send, so no connection carries over between calls.
    MailSendResult send(const MailSendRequest& r, long totalMs = 120000, long connectMs = 10000) {
        MailSubmitModule module;
        module.SetTimeouts(connectMs, totalMs);
        return SendMailBatches(g_pDB, module, r);
    }

    // The minute timer's run at `now`, on a connection of its own.
    TimedMailRun sendDue(const QDateTime& now, const QString& account = QString::fromLatin1(kSerial)) {
        // A connection separate from g_pDB shows the timed run works from records alone. Its
        // timeouts are 2 s to connect and 20 s in all.
        sqlite3* db = OpenConnection(SystemDatabasePath());
        EXPECT_NE(db, nullptr);
        MailSubmitModule module;
        module.SetTimeouts(2000, 20000);
        const TimedMailRun run = SendDueTimedMails(db, module, account, QString::fromLatin1(kPassword), now);
        CloseConnection(db);
        return run;
    }

    // Each row comes back as one string with its columns joined by "|", as in "季度报告|50|0|0|3".
    std::vector<std::string> rows(const std::string& sql) { return QueryRows(g_pDB, sql); }

    // Returns the full path of the written file, ready to use as an attachment path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        m_folder->writeFile(name, bytes);
        return m_folder->file(name);
    }

    SmtpPeer m_peer;
};

TEST(MailSubmitChecks, Addresses) {
    struct Case {
        QString address;
        bool valid;
    };
    // The last two cases set the length limit: 250 a's plus "@b.c" is 254 characters and passes,
    // while 251 a's makes 255 and fails. The CRLF case would slip a Bcc header in and is refused.
    const Case cases[] = {
        {QStringLiteral("o'brien@example.com"), true},
        {QStringLiteral("a@b"), true},
        {Q("张三@例子.中国"), true},
        {QStringLiteral("a@b.c\r\nBcc: x@y.z"), false},
        {QStringLiteral("a b@c.d"), false},
        {QStringLiteral("a@b@c.d"), false},
        {QStringLiteral("abc.d"), false},
        {QStringLiteral("<a@b.c>"), false},
        {QStringLiteral("a,b@c.d"), false},
        {QStringLiteral("a;b@c.d"), false},
        {QStringLiteral("\"a\"@c.d"), false},
        {QStringLiteral("a\t@c.d"), false},
        {QStringLiteral("@c.d"), false},
        {QStringLiteral("a@"), false},
        {QString(), false},
        {QString(250, QLatin1Char('a')) + QStringLiteral("@b.c"), true},  // 254
        {QString(251, QLatin1Char('a')) + QStringLiteral("@b.c"), false}, // 255
    };
    // The address is printed with each failure so the failing case can be named.
    for (const Case& c : cases)
        EXPECT_EQ(IsValidMailAddress(c.address), c.valid) << c.address.toStdString();
}

TEST(MailSubmitChecks, ChargeIsOnePerStartedTen) {
    // One charge unit per started ten rows, a ceiling of rows / 10: 10 gives 1, 11 gives 2, 120
    // gives 12, and 0 gives 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {10, 1}, {11, 2}, {120, 12}};
    for (auto [rows, charge] : cases)
        EXPECT_EQ(MailCharge(rows), charge) << rows;
}

TEST(MailSubmitChecks, ServerTexts) {
    struct Case {
        const char* text;
        const char* host; // nullptr: refused
        quint16 port;
    };
    // The port is required and must be 1 to 65535. A URL loses its scheme and path, and an IPv6
    // literal loses its brackets. An empty host, as in ":25", is refused.
    const Case cases[] = {
        {"127.0.0.1:2525", "127.0.0.1", 2525},
        {"http://mail.example.com:8060/webservice.asmx", "mail.example.com", 8060},
        {"[::1]:25", "::1", 25},
        {"mail.example.com", nullptr, 0},
        {"mail.example.com:0", nullptr, 0},
        {"mail.example.com:70000", nullptr, 0},
        {":25", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        QString host;
        quint16 port = 0;
        const bool ok = ParseMailServer(QString::fromLatin1(c.text), &host, &port);
        EXPECT_EQ(ok, c.host != nullptr) << c.text;
        // Host and port are compared only for texts that parse.
        if (ok && c.host) {
            EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST_F(MailSubmit, Attachments) {
    struct Case {
        QString name;
        qint64 size;
        MailAttachmentCheck check;
    };
    // The limit is inclusive: exactly kMailAttachmentLimit bytes is Ok, and one more is TooLarge.
    // Exe and dll are refused in any letter case.
    const Case cases[] = {
        {QStringLiteral("limit.bin"), kMailAttachmentLimit, MailAttachmentCheck::Ok},
        {QStringLiteral("over.bin"), kMailAttachmentLimit + 1, MailAttachmentCheck::TooLarge},
        {QStringLiteral("setup.exe"), 10, MailAttachmentCheck::WrongType},
        {QStringLiteral("LIB.DLL"), 10, MailAttachmentCheck::WrongType},
        {QStringLiteral("tool.Exe"), 10, MailAttachmentCheck::WrongType},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(c.name, QByteArray(c.size, 'x'));
        qint64 size = -1;
        EXPECT_EQ(CheckMailAttachment(path, &size), c.check) << c.name.toStdString();
        // The size out-parameter is only compared for accepted files.
        if (c.check == MailAttachmentCheck::Ok) {
            EXPECT_EQ(size, c.size);
        }
    }
    // The size pointer can be left out. A missing file and a directory are both Unreadable.
    EXPECT_EQ(CheckMailAttachment(m_folder->file("missing.txt")), MailAttachmentCheck::Unreadable);
    EXPECT_EQ(CheckMailAttachment(m_folder->path()), MailAttachmentCheck::Unreadable);
    EXPECT_EQ(MailAttachmentCheckText(MailAttachmentCheck::TooLarge), Q("附件大小不能超过2M"));
    EXPECT_EQ(MailAttachmentCheckText(MailAttachmentCheck::WrongType), Q("不支持dll及exe文件"));
}

TEST_F(MailSubmit, BatchesOfFiftyWithTheirRecordsAndNoRecipientInAHeader) {
    // 120 addresses go out in batches of 50, 50 and 20, each with its own sendInfo row of sendType
    // 3. Address 7 gets an apostrophe to test the quoting in both SQL and SMTP.
    std::vector<SmsRecipient> list = Addresses(120);
    list[7].number = "o'brien@example.com";
    list[7].name = QStringLiteral("O'Brien");
    const MailSendResult result = send(request(list));
    EXPECT_FALSE(result.connectFailed);
    EXPECT_EQ(result.batches, 3);
    EXPECT_EQ(result.sentBatches, 3);

    EXPECT_EQ(rows("SELECT content,count,isDraft,isFail,sendType FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"季度报告|50|0|0|3", "季度报告|50|0|0|3", "季度报告|20|0|0|3"}));
    // count(status) of 0 shows that no address keeps a status once its batch is sent.
    EXPECT_EQ(rows("SELECT count(*),count(status) FROM sendNums"), std::vector<std::string>{"120|0"});
    // The doubled quote is the SQL way to write the apostrophe in a literal.
    EXPECT_EQ(rows("SELECT name FROM sendNums WHERE numOrMailAddr='o''brien@example.com'"),
              std::vector<std::string>{"O'Brien"});
    // Each of the three batches has its own attachmentContent row holding the same body.
    EXPECT_EQ(rows("SELECT count(*),min(txtContent) FROM attachmentContent"),
              std::vector<std::string>{"3|正文 body\nline two\n.\n"});

    QStringList counted;
    // One progress line is logged before each batch, with the count already sent: 0, then 50, then
    // 100.
    for (const QString& line : LogLines(runLog()))
        if (line.contains(Q("INFO,邮件总数量为")))
            counted << line;
    EXPECT_EQ(counted, (QStringList{Q("INFO,邮件总数量为120封，每次提交50封,已发送0封"),
                                    Q("INFO,邮件总数量为120封，每次提交50封,已发送50封"),
                                    Q("INFO,邮件总数量为120封，每次提交50封,已发送100封")}));

    // messages(n) waits until n messages have arrived. Elsewhere a second argument sets the wait
    // in milliseconds, kept short where none are expected.
    const auto& mails = m_peer.messages(3);
    ASSERT_EQ(mails.size(), 3u);
    QStringList delivered;
    for (const SmtpPeerMessage& m : mails) {
        delivered += m.rcptTos;
        EXPECT_EQ(m.login, QString::fromLatin1(kSerial));
        // Recipients travel only in RCPT TO. The To header holds undisclosed-recipients, so no
        // batch shows its addresses to another.
        EXPECT_FALSE(m.content.contains("@rcpt.test")) << "a recipient in the message";
        EXPECT_FALSE(m.content.contains("o'brien"));
        EXPECT_TRUE(Headers(m.content).contains("\r\nTo: undisclosed-recipients:;\r\n"));
        EXPECT_EQ(DecodedHeader(m.content, "Subject"), Q("季度报告"));
        // The body survives whatever the lines hold (a lone "." included).
        const QByteArray b64 = m.content.mid(m.content.indexOf("\r\n\r\n") + 4);
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(b64)), Q("正文 body\nline two\n.\n"));
    }
    EXPECT_EQ(mails[0].rcptTos.size(), 50);
    EXPECT_EQ(mails[2].rcptTos.size(), 20);
    EXPECT_EQ(delivered.size(), 120);
    EXPECT_TRUE(delivered.contains(QStringLiteral("o'brien@example.com")));
    // An address literal is bracketed in the envelope.
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("%1@[127.0.0.1]").arg(QString::fromLatin1(kSerial)));
    EXPECT_TRUE(mails[0].tls);
    EXPECT_EQ(MailSendEndMessages(result).front().text, Q("发送成功"));
}

TEST_F(MailSubmit, HeadersOfTheJob) {
    // The explicit length of 7 keeps the NUL and the bytes after it in the file.
    const QString attachment = writeFile(Q("报价 单.pdf"), QByteArray("%PDF\x00\x01\x02", 7));
    MailSendRequest r = request(Addresses(2));
    // The surrounding spaces are trimmed. The address then becomes the envelope sender, the From
    // header and the Reply-To header.
    r.job.replyAddress = QStringLiteral("  reply@sender.test ");
    r.job.importance = QStringLiteral("1");
    r.job.format = QStringLiteral("1");
    r.job.subject = Q("价格\r\nBcc: x@y.z");
    r.job.body = Q("<p>你好</p>");
    r.job.attachmentPath = attachment;
    r.job.attachmentSize = 7;
    ASSERT_EQ(send(r).sentBatches, 1);
    const auto& mails = m_peer.messages(1);
    ASSERT_EQ(mails.size(), 1u);
    const QByteArray& m = mails[0].content;
    const QByteArray h = Headers(m);
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("reply@sender.test"));
    EXPECT_TRUE(h.startsWith("From: <reply@sender.test>\r\n"));
    EXPECT_TRUE(h.contains("\r\nReply-To: <reply@sender.test>\r\n"));
    EXPECT_TRUE(h.contains("\r\nImportance: high\r\nX-Priority: 1\r\n"));
    EXPECT_FALSE(m.contains("\nBcc:"));
    EXPECT_EQ(DecodedHeader(m, "Subject"), Q("价格  Bcc: x@y.z"));
    EXPECT_TRUE(m.contains("Content-Type: text/html; charset=UTF-8"));
    // A name with a space and non-ASCII characters goes out as a percent-encoded UTF-8 filename*
    // parameter.
    EXPECT_TRUE(m.contains("filename*=UTF-8''" + Q("报价 单.pdf").toUtf8().toPercentEncoding()));
    // The attachment's bytes, back from base64.
    const qsizetype start = m.indexOf("\r\n\r\n", m.indexOf("Content-Disposition: attachment")) + 4;
    const qsizetype end = m.indexOf("\r\n--", start);
    EXPECT_EQ(QByteArray::fromBase64(m.mid(start, end - start)), QByteArray("%PDF\x00\x01\x02", 7));
    // The attachment's path is kept in the soundFileFullPath column.
    EXPECT_EQ(rows("SELECT soundFileFullPath FROM attachmentContent"),
              std::vector<std::string>{attachment.toStdString()});

    // Plain and normal: none of those headers. A send time never travels
    // in the message: the program keeps a timed mail until its time.
    MailJob timed = request(Addresses(1)).job;
    timed.sendTime = QStringLiteral("2026-12-24 09:30:00");
    // BuildMessage is called on a temporary module without sending, so the send time can be
    // checked without any connection.
    const QByteArray plain = MailSubmitModule().BuildMessage(timed);
    EXPECT_TRUE(plain.contains("Content-Type: text/plain; charset=UTF-8"));
    EXPECT_FALSE(plain.contains("Importance:"));
    EXPECT_FALSE(plain.contains("X-Send-Time:"));
    EXPECT_FALSE(plain.contains("Reply-To:"));
}

TEST_F(MailSubmit, TheServersTried) {
    SmtpPeer other;
    ASSERT_TRUE(startPeer(other)) << other.error().toStdString();
    SilentListener silent; // takes the connection, never greets
    ASSERT_NE(silent.port(), 0);
    // A loopback port with nothing listening; connecting to it is refused.
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(ClosedLoopbackPort());
    // The fixture's peer is given in URL form to show the scheme and path are dropped.
    const QString peer = QStringLiteral("http://127.0.0.1:%1/webservice.asmx").arg(m_peer.port());
    struct Case {
        QString mailServer; // [Deployment] MailServer, "" = default
        QString first, second;
        int toPeer, toOther;
        bool connectFailed;
        QString failure; // the box when nothing connected: the servers tried and the key to set
    };
    // A second peer, so the checks can tell which server each send reached.
    const QString otherServer = QStringLiteral("127.0.0.1:%1").arg(other.port());
    const QString setMailServer =
        Q("\n尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 MailServer。");
    const QString unreachable = Q("连接服务器失败：无法连接邮件服务器 %1, %2。");
    const Case cases[] = {
        {QString(), closed, peer, 1, 0, false},      // first closed: the second
        {QString(), peer, otherServer, 1, 0, false}, // first answers: never the second
        {QString(), closed, closed, 0, 0, true,
         unreachable.arg(closed, closed) + setMailServer},          // both closed
        {QString(), silent.address(), peer, 1, 0, false},           // no greeting: the second
        {QString(), silent.address(), silent.address(), 0, 0, true, // neither greets
         unreachable.arg(silent.address(), silent.address()) + setMailServer},
        {otherServer, peer, peer, 0, 1, false},                                   // MailServer alone
        {QStringLiteral("mail.corvelane.invalid:25"), peer, closed, 1, 0, false}, // the default: the two
        {QString(), QString(), QString(), 0, 0, true,                             // no server anywhere
         Q("连接服务器失败：没有可用的邮件服务器。") + setMailServer},
    };
    // Both peers keep every message across the cases, so the expected counts are running totals.
    size_t peerCount = 0;
    size_t otherCount = 0;
    for (const Case& c : cases) {
        // Each case rewrites both ExtAddress keys and clears MailServer, and then sets MailServer
        // only when the case has one.
        useChannelServers(c.first, c.second);
        if (!c.mailServer.isEmpty())
            ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailServer"),
                             c.mailServer);
        // Clears the records so the sendInfo check sees only this case's row.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums"), 0);
        // A connect time of 1 s keeps the silent-listener cases short.
        const MailSendResult result = send(request(Addresses(3)), 120000, 1000);
        const std::string what = (c.mailServer + " " + c.first + " " + c.second).toStdString();
        EXPECT_EQ(result.connectFailed, c.connectFailed) << what;
        peerCount += static_cast<size_t>(c.toPeer);
        otherCount += static_cast<size_t>(c.toOther);
        // Each peer must hold exactly the running total. The 300 ms wait catches a stray message
        // without slowing the cases that expect none.
        EXPECT_EQ(m_peer.messages(peerCount, c.toPeer ? 10000 : 300).size(), peerCount) << what;
        EXPECT_EQ(other.messages(otherCount, c.toOther ? 10000 : 300).size(), otherCount) << what;
        // Without a server the addresses are one failed record.
        EXPECT_EQ(rows("SELECT count,isFail FROM sendInfo"),
                  std::vector<std::string>{c.connectFailed ? "3|1" : "3|0"})
            << what;
        if (c.connectFailed) {
            const auto end = MailSendEndMessages(result);
            ASSERT_EQ(end.size(), 1u);
            // A failure names every server tried and then the ini key to set.
            EXPECT_EQ(end[0].text, c.failure) << what;
        }
    }
}

TEST_F(MailSubmit, RefusedBatchesAreRecordedAsFailed) {
    SmtpPeer refusing;
    SmtpPeerOptions options;
    // user1 is in the first of the two batches (50 and 10) made from 60 addresses. The first batch
    // is therefore refused and recorded as "50|1", while the second goes through as "10|0".
    options.refuse << QStringLiteral("user1@rcpt.test");
    ASSERT_TRUE(startPeer(refusing, options));
    struct Case {
        const char* what;
        quint16 port;
        QString password;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"refused recipient", refusing.port(), QString::fromLatin1(kPassword), {"50|1", "10|0"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums"), 0);
        useMailServer(c.port);
        MailSendRequest r = request(Addresses(60));
        r.password = c.password;
        const MailSendResult result = send(r);
        // Every batch is tried; each refusal is recorded.
        EXPECT_EQ(result.batches, 2) << c.what;
        EXPECT_GE(result.failedBatches, 1) << c.what;
        EXPECT_EQ(MailSendEndMessages(result).back().text, Q("部分发送失败")) << c.what;
        EXPECT_EQ(rows("SELECT count,isFail FROM sendInfo ORDER BY sendID"), c.records) << c.what;
    }
    // Only the second batch reached the peer.
    EXPECT_EQ(refusing.messages(1).size(), 1u);
}

TEST_F(MailSubmit, NoAnswerAfterTheMessageIsUnknown) {
    SmtpPeer stalling;
    SmtpPeerOptions options;
    // The peer takes the message data and never answers it, so the send cannot tell whether the
    // mail went out.
    options.stallAfterData = true;
    ASSERT_TRUE(startPeer(stalling, options));
    useMailServer(stalling.port());
    QElapsedTimer clock;
    clock.start();
    // The 2 s total time bounds the wait for the missing reply.
    const MailSendResult result = send(request(Addresses(3)), 2000);
    // The deadline ends the wait; closing the connection adds none.
    EXPECT_LT(clock.elapsed(), TimeBoundMs(8000));
    EXPECT_EQ(result.unknownBatches, 1);
    EXPECT_EQ(result.sentBatches, 0);
    // An unknown batch gets a count of 0 and no failure flag, and every one of its addresses gets
    // the status 未知.
    EXPECT_EQ(rows("SELECT count,isFail FROM sendInfo"), std::vector<std::string>{"0|0"});
    EXPECT_EQ(rows("SELECT DISTINCT status FROM sendNums"), std::vector<std::string>{"未知"});
    EXPECT_NE(MailSendEndMessages(result).front().text, Q("发送成功"));
}

TEST_F(MailSubmit, EditingARecordKeepsEveryBatch) {
    MailSendRequest draft = request(Addresses(2, QStringLiteral("old.test")));
    qint64 draftId = 0;
    // The draft is saved with two old.test addresses and hands back its sendID for the edit.
    ASSERT_TRUE(SaveEmailDraft(g_pDB, draft, QStringLiteral("2026-01-01 00:00:00"), &draftId));
    ASSERT_EQ(rows("SELECT isDraft,count FROM sendInfo"), std::vector<std::string>{"1|2"});

    MailSendRequest r = request(Addresses(60));
    // editSendId makes the send write over that draft's record instead of adding a new one.
    r.editSendId = draftId;
    const MailSendResult result = send(r);
    ASSERT_EQ(result.sentBatches, 2);
    // The first batch is written over the draft and keeps its sendID.
    ASSERT_EQ(result.sendIds.size(), 2u);
    EXPECT_EQ(result.sendIds[0], draftId);
    EXPECT_NE(result.sendIds[1], draftId);
    EXPECT_EQ(rows("SELECT count(*) FROM sendInfo WHERE sendID=" + std::to_string(draftId) + " AND count=50"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(rows("SELECT count(*) FROM sendNums WHERE sendID=" + std::to_string(draftId)),
              std::vector<std::string>{"50"});
    EXPECT_EQ(rows("SELECT count,isDraft,isFail FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"50|0|0", "10|0|0"}));
    // The draft's two old addresses were replaced, not kept next to the new ones.
    EXPECT_EQ(rows("SELECT count(*) FROM sendNums WHERE numOrMailAddr LIKE '%@rcpt.test'"),
              std::vector<std::string>{"60"});
    EXPECT_EQ(rows("SELECT count(*) FROM sendNums WHERE numOrMailAddr LIKE '%@old.test'"),
              std::vector<std::string>{"0"});
    // One attachmentContent row for each batch, with none left over from the draft.
    EXPECT_EQ(rows("SELECT count(*) FROM attachmentContent"), std::vector<std::string>{"2"});
}

// Every address is on record before the first batch goes: when the
// second batch cannot be recorded as pending, the first stays sent, nothing
// more goes out, and the seventy addresses left are one failed record that
// "重发" sends once. Nothing is held afterwards and nothing half-written.
TEST_F(MailSubmit, AFailedWriteOfALaterBatchLeavesTheRestOnOneFailedRecord) {
    // The trigger aborts only when user60's status is set. That is the 11th address of the second
    // batch (50 to 99), so marking that batch pending fails partway through.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "CREATE TRIGGER fail BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='user60@rcpt.test' "
                "AND NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT,'disk'); END"),
        SQLITE_OK);
    const MailSendResult result = send(request(Addresses(120)));
    EXPECT_TRUE(result.writeFailed);
    EXPECT_EQ(result.sentBatches, 1);
    EXPECT_EQ(m_peer.messages(1).size(), 1u);
    EXPECT_EQ(
        rows("SELECT count,isDraft,isFail,(SELECT COUNT(*) FROM sendNums n WHERE n.sendID=i.sendID) FROM "
             "sendInfo i ORDER BY isFail"),
        (std::vector<std::string>{"50|0|0|50", "70|0|1|70"}));
    // count(status) of 0 shows that the ten statuses set before the abort did not stay.
    EXPECT_EQ(rows("SELECT count(*),count(DISTINCT numOrMailAddr),count(status) FROM sendNums"),
              std::vector<std::string>{"120|120|0"});
    EXPECT_EQ(rows("SELECT count(*) FROM attachmentContent"), std::vector<std::string>{"2"});
    EXPECT_EQ(MailSendEndMessages(result).back().text, Q("部分发送失败"));
}

// A server that takes the connection but never greets (the SOAP hosts of a
// default setup), or one that refuses the login: the send ends at once,
// nothing goes out, and all the addresses are one failed record.
TEST_F(MailSubmit, NoGreetingOrARefusedLoginEndsTheSendWithOneFailedRecord) {
    // Listens before the cases run, so its port is known when the table below is built.
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    struct Case {
        const char* what;
        quint16 port;
        QString password;
        const char* failure; // %1: the server; MailServer is set, so no key to set
    };
    const Case cases[] = {
        {"no greeting", silent.port(), QString::fromLatin1(kPassword),
         "连接服务器失败：无法连接邮件服务器 %1。"},
        {"login refused", m_peer.port(), QStringLiteral("wrong"),
         "连接服务器失败：邮件服务器 %1 拒绝了登录。"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums"), 0);
        useMailServer(c.port);
        MailSendRequest r = request(Addresses(120));
        r.password = c.password;
        QElapsedTimer clock;
        clock.start();
        // A connect time of 1 s ends the silent case quickly even though the total time is 120 s.
        const MailSendResult result = send(r, 120000, 1000);
        EXPECT_LT(clock.elapsed(), TimeBoundMs(5000)) << c.what;
        EXPECT_TRUE(result.connectFailed) << c.what;
        // No batch is tried: all 120 addresses land on one failed record rather than being cut
        // into batches.
        EXPECT_EQ(result.batches, 0) << c.what;
        EXPECT_EQ(rows("SELECT count,isFail,isDraft,sendType FROM sendInfo"),
                  std::vector<std::string>{"120|1|0|3"})
            << c.what;
        EXPECT_EQ(rows("SELECT count(*),count(status) FROM sendNums"), std::vector<std::string>{"120|0"})
            << c.what;
        const auto end = MailSendEndMessages(result);
        ASSERT_EQ(end.size(), 1u) << c.what;
        EXPECT_EQ(end[0].text, Q(c.failure).arg(QStringLiteral("127.0.0.1:%1").arg(c.port))) << c.what;
    }
    // Neither case delivered anything to the fixture's peer.
    EXPECT_EQ(m_peer.messages(1, 300).size(), 0u);
}

// The account's password goes to the server only inside TLS, unless the
// deployment allows a plain login.
TEST_F(MailSubmit, TheLoginGoesOnlyOverTls) {
    struct Case {
        const char* what;
        bool peerTls;
        const char* allowPlain; // [Deployment] MailAllowPlainLogin
        bool sent;
        bool overTls;
    };
    const Case cases[] = {
        {"no TLS offered", false, "", false, false},
        {"no TLS offered, plain allowed", false, "1", true, false},
        {"STARTTLS offered", true, "", true, true},
        {"STARTTLS offered, plain allowed", true, "1", true, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own peer and port, offering STARTTLS only when peerTls is set. The
        // fixture's peer is not used here.
        SmtpPeer peer;
        SmtpPeerOptions options;
        options.user = QString::fromLatin1(kSerial);
        options.password = QString::fromLatin1(kPassword);
        ASSERT_TRUE(startPeer(peer, options, c.peerTls)) << peer.error().toStdString();
        useMailServer(peer.port());
        // An empty value leaves plain login disallowed, while "1" allows it.
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailAllowPlainLogin"),
                         QString::fromLatin1(c.allowPlain));
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums"), 0);
        const MailSendResult result = send(request(Addresses(3)));
        EXPECT_EQ(result.connectFailed, !c.sent) << c.what;
        EXPECT_EQ(result.tlsMissing, !c.sent) << c.what;
        const auto& mails = peer.messages(c.sent ? 1 : 0, c.sent ? 10000 : 300);
        ASSERT_EQ(mails.size(), c.sent ? 1u : 0u) << c.what;
        // Every AUTH the peer received must match the case's expected TLS state.
        for (const SmtpPeerAuth& auth : peer.auths())
            EXPECT_EQ(auth.tls, c.overTls) << c.what;
        if (c.sent) {
            EXPECT_EQ(mails[0].login, QString::fromLatin1(kSerial)) << c.what;
            EXPECT_EQ(mails[0].tls, c.overTls) << c.what;
        } else {
            // Not even an AUTH command reached it.
            EXPECT_TRUE(peer.auths().empty()) << c.what;
            EXPECT_EQ(rows("SELECT count,isFail FROM sendInfo"), std::vector<std::string>{"3|1"}) << c.what;
            const auto end = MailSendEndMessages(result);
            ASSERT_EQ(end.size(), 1u);
            EXPECT_TRUE(end[0].text.startsWith(Q("连接服务器失败"))) << c.what;
            EXPECT_TRUE(end[0].text.contains(QStringLiteral("STARTTLS"))) << c.what;
        }
    }
}

// A timed mail never leaves the program before its time: it is kept as
// records of its own, and the minute timer's run sends each once, with the
// job's choices, from whatever connection reads the records.
TEST_F(MailSubmit, ATimedMailIsKeptUntilItsTimeAndSentOnce) {
    // An ASCII name, which goes out as a quoted filename= rather than the percent-encoded form.
    const QString attachment = writeFile(QStringLiteral("terms.txt"), QByteArray("terms"));
    MailSendRequest r = request(Addresses(60));
    r.job.sendTime = QStringLiteral("2027-03-01 09:30:00");
    r.job.format = QStringLiteral("1");
    r.job.importance = QStringLiteral("1");
    r.job.replyAddress = QStringLiteral("reply@sender.test");
    r.job.attachmentPath = attachment;
    // A send time in the future holds both batches (50 and 10): nothing is sent and nothing logs
    // in.
    const MailSendResult held = send(r);
    EXPECT_EQ(held.heldBatches, 2);
    EXPECT_EQ(held.batches, 0);
    EXPECT_EQ(m_peer.messages(1, 500).size(), 0u) << "a timed mail went out at once";
    EXPECT_TRUE(m_peer.auths().empty());
    // Held records keep the time with a count of 0; the count is filled in only when a batch goes
    // out.
    EXPECT_EQ(rows("SELECT timingTime,count,isDraft,isFail FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"2027-03-01 09:30:00|0|0|0", "2027-03-01 09:30:00|0|0|0"}));
    EXPECT_EQ(rows("SELECT status,count(*) FROM sendNums GROUP BY status"),
              std::vector<std::string>{"待发送|60"});
    const auto end = MailSendEndMessages(held);
    ASSERT_EQ(end.size(), 1u);
    // The end message names the time to the minute.
    EXPECT_TRUE(end[0].text.contains(QStringLiteral("2027-03-01 09:30"))) << end[0].text.toStdString();

    const QDate day(2027, 3, 1);
    // Early, or another account's program: nothing is due.
    EXPECT_EQ(sendDue(QDateTime(day, QTime(9, 29, 59))).due, 0);
    // Another account's run does not pick up this account's records.
    EXPECT_EQ(sendDue(QDateTime(day, QTime(9, 30)), QStringLiteral("SN-OTHER")).due, 0);
    EXPECT_EQ(m_peer.messages(1, 300).size(), 0u);

    // Twenty seconds past the time, both batches are due and go out in the same 50 and 10 split.
    const TimedMailRun run = sendDue(QDateTime(day, QTime(9, 30, 20)));
    EXPECT_EQ(run.due, 2);
    EXPECT_EQ(run.sent, 2);
    const auto& mails = m_peer.messages(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].rcptTos.size(), 50);
    EXPECT_EQ(mails[1].rcptTos.size(), 10);
    for (const SmtpPeerMessage& m : mails) {
        const QByteArray h = Headers(m.content);
        // The job's reply address, HTML format, importance and attachment all come back from the
        // kept records.
        EXPECT_EQ(m.mailFrom, QStringLiteral("reply@sender.test"));
        EXPECT_TRUE(h.contains("\r\nImportance: high\r\n"));
        EXPECT_FALSE(h.contains("X-Send-Time"));
        EXPECT_TRUE(m.content.contains("Content-Type: text/html; charset=UTF-8"));
        EXPECT_TRUE(m.content.contains("filename=\"terms.txt\""));
        EXPECT_EQ(DecodedHeader(m.content, "Subject"), Q("季度报告"));
    }
    // After sending, the counts are filled in and every status is cleared.
    EXPECT_EQ(rows("SELECT count,isFail FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"50|0", "10|0"}));
    EXPECT_EQ(rows("SELECT count(*),count(status) FROM sendNums"), std::vector<std::string>{"60|0"});

    // The next minutes find nothing more to send.
    EXPECT_EQ(sendDue(QDateTime(day, QTime(9, 31))).due, 0);
    EXPECT_EQ(m_peer.messages(3, 300).size(), 2u);
}

// A kept mail whose addresses were claimed by a run that never finished
// stays unknown and is never sent again; when no server can be reached at
// its time, a kept mail becomes failed rather than waiting unseen.
TEST_F(MailSubmit, AClaimedTimedMailIsNeverResentAndAnUnreachableServerFailsIt) {
    MailSendRequest r = request(Addresses(60));
    r.job.sendTime = QStringLiteral("2027-03-01 09:30:00");
    ASSERT_EQ(send(r).heldBatches, 2);
    // The first held batch's sendID, as text ready to be put into SQL.
    const std::string first = rows("SELECT min(sendID) FROM sendInfo").front();
    // Marking its addresses 未知 stands for a run that claimed them and never finished.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE sendNums SET status='未知' WHERE sendID=" + first), 0);
    // Only the other batch of 10 is due and sent.
    const TimedMailRun run = sendDue(QDateTime(QDate(2027, 3, 1), QTime(10, 0)));
    EXPECT_EQ(run.due, 1);
    EXPECT_EQ(run.sent, 1);
    const auto& mails = m_peer.messages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos.size(), 10);
    EXPECT_EQ(rows("SELECT count,isFail FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"0|0", "10|0"}));
    EXPECT_EQ(rows("SELECT DISTINCT status FROM sendNums WHERE sendID=" + first),
              std::vector<std::string>{"未知"});

    // All three tables are cleared so the second half starts from two fresh held batches.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM attachmentContent"),
        0);
    ASSERT_EQ(send(r).heldBatches, 2);
    // At the send time the only server is a closed port.
    useMailServer(ClosedLoopbackPort());
    const TimedMailRun down = sendDue(QDateTime(QDate(2027, 3, 1), QTime(10, 0)));
    EXPECT_TRUE(down.connectFailed);
    // Both held batches become failed records with their full counts, 50 and 10.
    EXPECT_EQ(down.failed, 2);
    EXPECT_EQ(rows("SELECT count,isFail FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"50|1", "10|1"}));
    EXPECT_EQ(rows("SELECT count(*),count(status) FROM sendNums"), std::vector<std::string>{"60|0"});
    // A failed kept mail is not due again in the next minute.
    EXPECT_EQ(sendDue(QDateTime(QDate(2027, 3, 1), QTime(10, 1))).due, 0);
}

} // namespace
