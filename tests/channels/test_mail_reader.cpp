// The mail reader: mails taken apart (charsets, transfer encodings, HTML
// only), read newest first from a real POP3 server (dovecot), a large mail
// read by its headers, failures that leave the record empty, a stop that
// ends a transfer, and mutated mails that must neither crash the reader nor
// make it produce more than the mail held.
#include "channels/mail_reader.h"
#include "core/convert.h"
#include "tests/support/mail_fixtures.h"
#include "tests/support/pop3_server.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string U8(const QString& text) {
    return text.toStdString();
}

bool ValidUtf8(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

TEST(MailReader, FixtureMailsTakenApart) {
    for (const FixtureMail& mail : SmallFixtureMails()) {
        SCOPED_TRACE(mail.name);
        const MailFields fields = ParseMailMessage(mail.bytes.toStdString());
        EXPECT_EQ(fields.messageId, mail.messageId.toStdString());
        EXPECT_EQ(fields.body, U8(mail.body));
        EXPECT_EQ(fields.sender, U8(mail.sender));
    }
}

TEST(MailReader, BodyCharsetsBecomeUtf8) {
    // "镕" is in GBK but not in GB2312: mails labelled GB2312 carry it anyway.
    const QString chinese = QStringLiteral("朱镕基说：你好");
    const std::string gbk = UnicodeToAnsi(chinese);
    const std::string big5 = "\xA7\x41\xA6\x6E"; // 你好 in Big5
    const struct {
        const char* name;
        std::string bytes;
        std::string charset;
        QString expected;
    } cases[] = {
        {"GBK", gbk, "GBK", chinese},
        {"GB2312 holding a GBK character", gbk, "gb2312", chinese},
        {"GB18030", gbk, "GB18030", chinese},
        {"Big5", big5, "big5", QStringLiteral("你好")},
        {"UTF-8", U8(chinese), "utf-8", chinese},
        {"no charset, UTF-8 bytes", U8(chinese), "", chinese},
        {"no charset, GBK bytes", gbk, "", chinese},
        {"unknown charset, UTF-8 bytes", U8(chinese), "x-no-such-charset", chinese},
        {"unknown charset, GBK bytes", gbk, "x-no-such-charset", chinese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = MailTextToUtf8(c.bytes, c.charset);
        EXPECT_EQ(QString::fromStdString(text), c.expected);
        EXPECT_TRUE(ValidUtf8(text));
    }
    // Broken UTF-8 stays UTF-8, the broken bytes marked.
    const std::string broken = MailTextToUtf8("ab\xE4\xBD", "utf-8");
    EXPECT_TRUE(ValidUtf8(broken));
    EXPECT_TRUE(QString::fromStdString(broken).startsWith(QStringLiteral("ab\uFFFD")));
}

// ---- against dovecot -------------------------------------------------------------

class MailReaderServer : public ProgramFolderTest {
protected:
    void SetUp() override {
        if (!Pop3Server::Available())
            GTEST_SKIP() << "dovecot is not installed";
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(m_pop.start()) << m_pop.error().toStdString();
    }

    QxEmail::CEmail reader(const char* password = Pop3Server::kPassword) const {
        return QxEmail::CEmail(QString::fromLatin1(Pop3Server::kUser), QString::fromLatin1(password),
                               QStringLiteral("127.0.0.1"), m_pop.port());
    }

    static QxEmail::EmailReadRecord Read(QxEmail::CEmail& email, int k) {
        QxEmail::EmailReadRecord record;
        record.k = k;
        EXPECT_EQ(email.read(&record), 0);
        return record;
    }

    Pop3Server m_pop;
};

TEST_F(MailReaderServer, ReadsNewestFirstWithoutLoggingThePassword) {
    const std::vector<FixtureMail> mails = {GbkBase64Mail(), QpUtf8Mail(), HtmlOnlyMail()};
    for (const FixtureMail& mail : mails)
        m_pop.addMail(mail.bytes);
    QxEmail::CEmail email = reader();
    for (int k = 0; k < 3; ++k) {
        const FixtureMail& mail = mails[mails.size() - 1 - k];
        SCOPED_TRACE(mail.name);
        const QxEmail::EmailReadRecord record = Read(email, k);
        EXPECT_EQ(record.k, k);
        EXPECT_EQ(record.messageId, mail.messageId.toStdString());
        EXPECT_EQ(record.body, U8(mail.body));
        EXPECT_EQ(record.sender, U8(mail.sender));
        EXPECT_FALSE(record.tooLarge);
    }
    // Past the oldest: nothing.
    EXPECT_TRUE(Read(email, 3).messageId.empty());
    // The mails stay on the server.
    EXPECT_EQ(m_pop.mailCount(), 3);
    const QString log = runLog();
    EXPECT_FALSE(log.contains(QLatin1String(Pop3Server::kPassword)));
    EXPECT_TRUE(log.contains(QStringLiteral("ReceiveEmail,邮件地址=%1,密码=******,pop地址=127.0.0.1,端口=%2")
                                 .arg(QLatin1String(Pop3Server::kUser))
                                 .arg(m_pop.port())));
}

TEST_F(MailReaderServer, LargeMailIsReadByItsHeadersAlone) {
    m_pop.addMail(GbkBase64Mail().bytes);
    const FixtureMail huge = HugeMail();
    ASSERT_GT(huge.bytes.size(), kMailMaxReadBytes);
    m_pop.addMail(huge.bytes);
    QxEmail::CEmail email = reader();
    const QxEmail::EmailReadRecord record = Read(email, 0);
    EXPECT_TRUE(record.tooLarge);
    EXPECT_EQ(record.messageId, huge.messageId.toStdString());
    EXPECT_TRUE(record.body.empty());
    EXPECT_GT(record.size, kMailMaxReadBytes);
    // The next one is read whole again.
    EXPECT_EQ(Read(email, 1).body, U8(GbkBase64Mail().body));
}

TEST_F(MailReaderServer, FailuresLeaveTheRecordEmpty) {
    m_pop.addMail(GbkBase64Mail().bytes);
    const struct {
        const char* name;
        QString user;
        QString password;
        QString host;
        int port;
    } cases[] = {
        {"wrong password", QLatin1String(Pop3Server::kUser), QStringLiteral("wrong"),
         QStringLiteral("127.0.0.1"), m_pop.port()},
        {"nobody listening", QLatin1String(Pop3Server::kUser), QLatin1String(Pop3Server::kPassword),
         QStringLiteral("127.0.0.1"), ClosedLoopbackPort()},
        {"host never configured", QLatin1String(Pop3Server::kUser), QLatin1String(Pop3Server::kPassword),
         QStringLiteral("pop.example.invalid"), 110},
        {"no host", QLatin1String(Pop3Server::kUser), QLatin1String(Pop3Server::kPassword), QString(), 110},
        {"a command in the user name", QStringLiteral("x\r\nDELE 1"), QLatin1String(Pop3Server::kPassword),
         QStringLiteral("127.0.0.1"), m_pop.port()},
        {"a path in the host", QLatin1String(Pop3Server::kUser), QLatin1String(Pop3Server::kPassword),
         QStringLiteral("127.0.0.1/1"), m_pop.port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QxEmail::CEmail email(c.user, c.password, c.host, c.port);
        email.setTimeouts(3, 10);
        const QxEmail::EmailReadRecord record = Read(email, 0);
        EXPECT_TRUE(record.messageId.empty());
        EXPECT_TRUE(record.body.empty());
        EXPECT_TRUE(record.sender.empty());
    }
    EXPECT_EQ(m_pop.mailCount(), 1);
}

// A server that takes the connection and never says a word: only the stop
// ends the read, long before its time-outs.
TEST(MailReader, StopEndsATransferThatHangs) {
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    ProgramFolder folder;
    QxEmail::CEmail email(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("127.0.0.1"),
                          silent.port());
    std::atomic<bool> stop{false};
    email.setStopCheck([&] { return stop.load(); });
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stop = true;
    });
    const auto start = Clock::now();
    QxEmail::EmailReadRecord record;
    email.read(&record);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    stopper.join();
    EXPECT_TRUE(record.messageId.empty());
    EXPECT_LT(ms, TimeBoundMs(3000));
}

// ---- mutated mails -------------------------------------------------------------------

// Nested `depth` times in multiparts or attached messages around `inner`.
QByteArray Nested(const QByteArray& inner, int depth, bool messages) {
    QByteArray out = "From: deep@example.test\r\nMessage-Id: <deep@example.test>\r\n";
    for (int i = 0; i < depth; ++i) {
        if (messages)
            out += "Content-Type: message/rfc822\r\n\r\nFrom: x@example.test\r\n";
        else
            out += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b" +
                   QByteArray::number(i) + "\r\n";
    }
    return out + inner;
}

QByteArray Mutate(QByteArray mail, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int steps = 1 + pick(3);
    for (int s = 0; s < steps && !mail.isEmpty(); ++s) {
        const qsizetype headerEnd = std::max<qsizetype>(mail.indexOf("\r\n\r\n"), 1);
        switch (pick(8)) {
        case 0: // cut in the headers
            mail.truncate(pick(static_cast<int>(headerEnd)));
            break;
        case 1: { // a broken boundary
            const qsizetype at = mail.indexOf("--", pick(static_cast<int>(mail.size())));
            if (at >= 0)
                mail.replace(at, 2 + pick(4), QByteArray(pick(3), '-') + "\x00\xFF");
            break;
        }
        case 2: // bad base64
            mail.insert(pick(static_cast<int>(mail.size())), "=\x80*!====A");
            break;
        case 3: // bad quoted-printable
            mail.insert(pick(static_cast<int>(mail.size())), pick(2) ? "=Z=\r\n=4" : "=");
            break;
        case 4: { // an unknown charset
            const qsizetype at = mail.indexOf("charset=");
            if (at >= 0)
                mail.insert(at + 8, pick(2) ? "x-bogus-" : "\"\xFF\xFE");
            break;
        }
        case 5: // deep nesting
            mail = Nested(mail, 200 + pick(3000), pick(2) != 0);
            break;
        case 6: { // random bytes
            for (int i = 0; i < 16; ++i)
                mail[pick(static_cast<int>(mail.size()))] = static_cast<char>(rng());
            break;
        }
        default: // a header repeated and folded without end
            mail.insert(0,
                        "Message-Id: <a\r\n\t" + QByteArray(4000, 'x') + ">\r\nFrom: =?utf-8?B?////?= <\r\n");
            break;
        }
    }
    return mail;
}

TEST(MailReader, MutatedMailsNeitherCrashNorGrow) {
    std::mt19937 rng(20261211);
    std::vector<QByteArray> seeds;
    for (const FixtureMail& mail : SmallFixtureMails())
        seeds.push_back(mail.bytes);
    for (int round = 0; round < 400; ++round) {
        const QByteArray mail = Mutate(seeds[round % seeds.size()], rng);
        SCOPED_TRACE(round);
        const MailFields fields = ParseMailMessage(mail.toStdString());
        EXPECT_LE(fields.messageId.size(), 998u);
        EXPECT_LE(fields.sender.size(), 998u);
        // Each byte becomes at most one replacement character (3 bytes) or a
        // character of at most 4.
        EXPECT_LE(fields.body.size(), static_cast<size_t>(mail.size()) * 4 + 16);
        EXPECT_TRUE(ValidUtf8(fields.messageId) && ValidUtf8(fields.sender) && ValidUtf8(fields.body));
    }
}

} // namespace
