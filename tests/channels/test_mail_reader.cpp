// The mail reader: mails taken apart (charsets, transfer encodings, HTML
// only), read newest first from a real POP3 server (dovecot), a large mail
// read by its headers, failures that leave the record empty, a stop that
// ends a transfer or a parse, hostile mails refused or read in time linear
// in their size, and mutated mails that must neither crash the reader nor
// make it produce more than the mail held.
#include "channels/mail_reader.h"
#include "core/convert.h"
#include "platform/ini.h"
#include "tests/support/mail_fixtures.h"
#include "tests/support/pop3_server.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Converts to UTF-8 bytes so that expected QString texts compare with the reader's std::string
// fields.
std::string U8(const QString& text) {
    return text.toStdString();
}

// Trims through QString, so Unicode white space at either end is dropped too.
std::string Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Decoding replaces each invalid sequence with U+FFFD, so re-encoding reproduces the input only
// when every byte was already valid UTF-8.
bool ValidUtf8(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

TEST(MailReader, FixtureMailsTakenApart) {
    // Each small fixture carries its expected Message-Id, body and sender, and the parse works on
    // the raw bytes with no server.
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
    // The test uses this conversion's output as the GBK bytes of the text, including the character
    // GB2312 lacks.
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
    // A GB2312 label still decodes GBK's extra character. With no label or an unknown one, UTF-8
    // bytes are read as UTF-8 and GBK bytes are still read as GBK.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = MailTextToUtf8(c.bytes, c.charset);
        EXPECT_EQ(QString::fromStdString(text), c.expected);
        // Whatever the input, the result must be valid UTF-8.
        EXPECT_TRUE(ValidUtf8(text));
    }
    // Broken UTF-8 stays UTF-8, the broken bytes marked.
    const std::string broken = MailTextToUtf8("ab\xE4\xBD", "utf-8");
    EXPECT_TRUE(ValidUtf8(broken));
    EXPECT_TRUE(QString::fromStdString(broken).startsWith(QStringLiteral("ab\uFFFD")));
}

// Block elements and br become line breaks: nested blocks give one break and two br give a blank
// line. Runs of white space outside pre become one space. Entities are decoded, unknown ones kept
// as written and &#0; replaced. Head, style, script, comments and doctype vanish. A "<" that
// starts no tag stays as text, a ">" inside a quoted attribute does not end the tag, and an
// unclosed tag at the end is dropped.
TEST(MailReader, HtmlBecomesPlainText) {
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"<div><div><div>deep</div></div></div>after", "deep\nafter"},
        {"a<br>b<br/>c", "a\nb\nc"},
        {"<p>x<br><br>y</p>", "x\n\ny"},
        {"  many \r\n\t blanks   here ", "many blanks here"},
        {"&lt;tag&gt; &amp; &quot;q&quot; &#20320;&#x597D; &copy;", "<tag> & \"q\" \u4f60\u597d \u00a9"},
        {"a&nbsp;&nbsp;b\xC2\xA0"
         "c",
         "a  b c"},
        {"&unknown; & a;b &#xZZ; &#0;", "&unknown; & a;b &#xZZ; \uFFFD"},
        {"<head><title>T</title><style>p{color:red}</style><script>x<y</script></head><body>text</body>",
         "text"},
        {"<!-- note --><!DOCTYPE html>a <b>bold</b> <i>it</i>", "a bold it"},
        {"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", "1\n2\n3"},
        {"<ul><li>x</li><li>y</li></ul>", "x\ny"},
        {"<pre>a  b\n c</pre>d", "a  b\n c\nd"},
        {"price < 100 and 2<3", "price < 100 and 2<3"},
        {"<a href=\"x>y\" title='>'>link</a>", "link"},
        {"<img src=\"a.png\" alt=\"pic\">", ""},
        {"<p>unclosed <b", "unclosed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        // Compared after trimming, so only the inner breaks and spacing count.
        EXPECT_EQ(Trimmed(MailHtmlToText(c.html)), c.text);
    }
}

// ---- hostile mails ---------------------------------------------------------------

QByteArray MailHead(const QByteArray& id, const QByteArray& contentType) {
    // The blank line ends the header block, so whatever is appended becomes the body of the given
    // Content-Type.
    return "From: Sender <sender@example.test>\r\nMessage-Id: " + id + "\r\nContent-Type: " + contentType +
           "\r\n\r\n";
}

// Each level costs 11 bytes, "<div>" plus "</div>", so 2 MiB gives 2097152 / 11 = 190650 levels
// around the text. Reserving up front spares repeated growth.
QByteArray NestedDivMail(int bytes) {
    QByteArray html;
    const int depth = bytes / 11;
    html.reserve(bytes + 64);
    for (int i = 0; i < depth; ++i)
        html += "<div>";
    html += "deep text";
    for (int i = 0; i < depth; ++i)
        html += "</div>";
    return MailHead("<div@x.test>", "text/html; charset=utf-8") + html + "\r\n";
}

// Level i opens a part with boundary b(i-1) and declares b(i) for the next level, so depth 200
// uses boundaries b0 to b200 and the text part "inside" sits under all of them. No boundary is
// ever closed.
QByteArray DeepMultipartMail(int depth) {
    QByteArray mail = MailHead("<deep@x.test>", "multipart/mixed; boundary=\"b0\"");
    for (int i = 1; i <= depth; ++i)
        mail += "--b" + QByteArray::number(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" +
                QByteArray::number(i) + "\"\r\n\r\n";
    return mail + "--b" + QByteArray::number(depth) + "\r\nContent-Type: text/plain\r\n\r\ninside\r\n";
}

// Each level's body is another message whose own Content-Type is message/rfc822, so the plain
// "inside" lies depth messages down.
QByteArray DeepMessageMail(int depth) {
    QByteArray mail = MailHead("<msgs@x.test>", "message/rfc822");
    for (int i = 0; i < depth; ++i)
        mail += "From: x@x.test\r\nContent-Type: message/rfc822\r\n\r\n";
    return mail + "From: x@x.test\r\n\r\ninside\r\n";
}

// A real mail whose text is full of lines that look like boundaries and
// declarations: none of them may count.
QByteArray DashedTextMail(int lines) {
    // Even lines are "--alt--x", which starts like the closing boundary but goes on, and odd lines
    // are "-- ". Both must stay text of the first part, which ends only at the real "--alt".
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += i % 2 ? "-- \r\n" : "--alt--x\r\n";
    return MailHead("<dashes@x.test>", "multipart/alternative; boundary=\"alt\"") +
           "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nfirst\r\n" + text + "--alt\r\n" +
           "Content-Type: text/html\r\n\r\n<p>second</p>\r\n--alt--\r\n";
}

// ru_maxrss is the process's peak in kilobytes on Linux. The difference of two peaks shows only
// growth above every earlier peak, so a case that stays under an earlier one measures 0.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each hostile mail is refused, or read, in time linear in its size and
// without building more than the bounds allow; its Message-Id is found so
// the loop can keep it as handled.
TEST(MailReader, HostileMailsAreBoundedAndLinear) {
    // Six bytes in UTF-8, the unit the cut sender is measured in below.
    const QByteArray zhang = QStringLiteral("张三").toUtf8();
    const struct {
        const char* name;
        QByteArray mail;
        MailRefusal refused;
        const char* messageId;
        std::string body; // "" : not checked
    } cases[] = {
        {"nested div, 2 MB", NestedDivMail(2 * 1024 * 1024), MailRefusal::None, "<div@x.test>", "deep text"},
        {"200,000 encoded words, 4 MB of header", EncodedWordsMail("<words@x.test>", 200000),
         MailRefusal::HeaderSize, "<words@x.test>", ""},
        {"40,000 encoded words within the header bound", EncodedWordsMail("<words@x.test>", 40000),
         MailRefusal::None, "<words@x.test>", "hi"},
        {"200,000 parts", ManyPartsMail("<parts@x.test>", 200000), MailRefusal::Parts, "<parts@x.test>", ""},
        {"multiparts nested 200 deep", DeepMultipartMail(200), MailRefusal::Depth, "<deep@x.test>", ""},
        {"attached messages nested 100 deep", DeepMessageMail(100), MailRefusal::Depth, "<msgs@x.test>", ""},
        {"multiparts nested 30 deep", DeepMultipartMail(30), MailRefusal::None, "<deep@x.test>", "inside"},
        {"a text full of dash lines", DashedTextMail(200000), MailRefusal::None, "<dashes@x.test>", ""},
        {"2 MB of ampersands", MailHead("<amp@x.test>", "text/html") + QByteArray(2 * 1024 * 1024, '&'),
         MailRefusal::None, "<amp@x.test>", ""},
    };
    // Each case is timed, and its peak memory growth is measured, around one parse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long rssBefore = PeakRssKb();
        const auto start = Clock::now();
        const MailFields fields = ParseMailMessage(c.mail.toStdString());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LT(ms, TimeBoundMs(3000));
        // Far below what a tree of every part would take (over a GiB).
        EXPECT_LT(PeakRssKb() - rssBefore, 400 * 1024);
        EXPECT_EQ(fields.refused, c.refused) << MailRefusalName(fields.refused);
        EXPECT_EQ(fields.messageId, c.messageId);
        if (!c.body.empty()) {
            EXPECT_EQ(fields.body, c.body);
        }
        // A refused mail keeps its Message-Id but none of its body or sender.
        if (c.refused != MailRefusal::None) {
            EXPECT_TRUE(fields.body.empty());
            EXPECT_TRUE(fields.sender.empty());
        }
    }
    // The sender within the bound is decoded whole, then cut.
    const MailFields words = ParseMailMessage(EncodedWordsMail("<words@x.test>", 40000).toStdString());
    // The cut falls on a multiple of six bytes: 998 % 6 = 2, so 996 bytes, which is 166 "张三".
    EXPECT_EQ(words.sender.size(), 998u - 998u % zhang.size());
    EXPECT_TRUE(QString::fromStdString(words.sender).startsWith(QStringLiteral("张三张三")));
    // The text of the dashed mail is all there.
    const MailFields dashed = ParseMailMessage(DashedTextMail(10).toStdString());
    // With ten lines, the first two, "--alt--x" and "-- ", follow "first", with CRLF turned into
    // "\n".
    EXPECT_TRUE(QString::fromStdString(dashed.body).startsWith(QStringLiteral("first\n--alt--x\n--")));
}

// The stop check is asked during a long parse, not only before it: once it
// says stop, the parse returns promptly with nothing.
TEST(MailReader, StopEndsAParse) {
    const struct {
        const char* name;
        QByteArray mail;
    } cases[] = {
        {"many lines", PlainMail("<lines@x.test>", QString::fromLatin1(QByteArray(4 * 1024 * 1024, '\n')))},
        {"long HTML", NestedDivMail(2 * 1024 * 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        const auto start = Clock::now();
        // ++asked > 2 is false on calls one and two and true from the third, so asked above 2
        // shows the check was made more than twice before the parse gave up.
        const MailFields fields = ParseMailMessage(c.mail.toStdString(), [&] { return ++asked > 2; });
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(fields.refused, MailRefusal::Stopped);
        EXPECT_TRUE(fields.messageId.empty() && fields.body.empty());
        EXPECT_GT(asked, 2);
        EXPECT_LT(ms, TimeBoundMs(2000));
    }
    // Never asked to stop, the same parse reads the text.
    int asked = 0;
    // ++asked < 0 is never true, so the same kind of mail, at half the size, is parsed through to
    // its text.
    EXPECT_EQ(ParseMailMessage(NestedDivMail(1024 * 1024).toStdString(), [&] { return ++asked < 0; }).body,
              "deep text");
}

// ---- against dovecot -------------------------------------------------------------

class MailReaderServer : public ProgramFolderTest {
protected:
    // The skip comes before the base fixture's SetUp, so on a machine without dovecot none of that
    // setup runs.
    void SetUp() override {
        if (!Pop3Server::Available())
            GTEST_SKIP() << "dovecot is not installed";
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(m_pop.start()) << m_pop.error().toStdString();
        // The test server offers no STLS: a plain login is allowed unless a test says otherwise.
        ini::WriteString(m_folder->file(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                         QStringLiteral("MailAllowPlainLogin"), QStringLiteral("1"));
    }

    // A reader for the test server's mailbox on the loopback address; the password defaults to the
    // mailbox's own.
    QxEmail::CEmail reader(const char* password = Pop3Server::kPassword) const {
        return QxEmail::CEmail(QString::fromLatin1(Pop3Server::kUser), QString::fromLatin1(password),
                               QStringLiteral("127.0.0.1"), m_pop.port());
    }

    // record.k is the mail's place counted from the newest. read() is expected to return 0 even
    // where the failure test leaves the record empty, so failures show in the record and not in
    // the return value.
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
    // Mails were added oldest first, so k counts back from the last added: k = 0 is HtmlOnlyMail
    // and k = 2 is GbkBase64Mail.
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
    // The run log must show the password only as asterisks, beside the address, host and port.
    const QString log = runLog();
    EXPECT_FALSE(log.contains(QLatin1String(Pop3Server::kPassword)));
    EXPECT_TRUE(log.contains(QStringLiteral("ReceiveEmail,邮件地址=%1,密码=******,pop地址=127.0.0.1,端口=%2")
                                 .arg(QLatin1String(Pop3Server::kUser))
                                 .arg(m_pop.port())));
}

// The server offers no STLS: the mailbox's password goes to it only where
// the deployment allows a plain login; else the read ends before USER and
// PASS and says why.
TEST_F(MailReaderServer, APlainLoginOnlyWhereTheDeploymentAllowsIt) {
    const FixtureMail mail = GbkBase64Mail();
    m_pop.addMail(mail.bytes);
    // Counts matching lines in the server's log. Taking the counts before each read makes any
    // increase belong to that read.
    const auto count = [this](const char* what) {
        return static_cast<int>(m_pop.log().count(QLatin1String(what)));
    };
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "plain login allowed" : "plain login not allowed");
        // The setting is rewritten before each reader is made, first forbidding and then allowing
        // a plain login.
        ini::WriteString(m_folder->file(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                         QStringLiteral("MailAllowPlainLogin"),
                         allowed ? QStringLiteral("1") : QStringLiteral("0"));
        const int logins = count("Login: user=<");
        const int unauthenticated = count("no auth attempts");
        QxEmail::CEmail email = reader();
        const QxEmail::EmailReadRecord record = Read(email, 0);
        // tlsMissing reports the refusal, and no mail is read then.
        EXPECT_EQ(record.tlsMissing, !allowed);
        EXPECT_EQ(record.messageId, allowed ? mail.messageId.toStdString() : std::string());
        if (allowed) {
            // The server writes its log on its own time, so the test waits for the new login line
            // instead of checking at once.
            EXPECT_TRUE(WaitUntil([&] { return count("Login: user=<") > logins; }))
                << m_pop.log().toStdString();
        } else {
            // The server saw the connection end without any login.
            EXPECT_TRUE(WaitUntil([&] { return count("no auth attempts") > unauthenticated; }))
                << m_pop.log().toStdString();
            // Without a login, the login count has not moved.
            EXPECT_EQ(count("Login: user=<"), logins);
        }
    }
}

TEST_F(MailReaderServer, LargeMailIsReadByItsHeadersAlone) {
    m_pop.addMail(GbkBase64Mail().bytes);
    const FixtureMail huge = HugeMail();
    // The large mail must exceed the read bound to reach the header-only path. It is added last,
    // so k = 0 reads it.
    ASSERT_GT(huge.bytes.size(), kMailMaxReadBytes);
    m_pop.addMail(huge.bytes);
    QxEmail::CEmail email = reader();
    const QxEmail::EmailReadRecord record = Read(email, 0);
    EXPECT_TRUE(record.tooLarge);
    EXPECT_EQ(record.messageId, huge.messageId.toStdString());
    EXPECT_TRUE(record.body.empty());
    // size reports the mail's full size even though its body was not fetched.
    EXPECT_GT(record.size, kMailMaxReadBytes);
    // The next one is read whole again.
    EXPECT_EQ(Read(email, 1).body, U8(GbkBase64Mail().body));
}

// Every case must end with nothing read. The mail count afterwards shows that the user name
// carrying a DELE command deleted nothing.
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
    // The listener accepts and never answers, so without a working stop the read would run until
    // its time-outs.
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    ProgramFolder folder;
    QxEmail::CEmail email(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("127.0.0.1"),
                          silent.port());
    std::atomic<bool> stop{false};
    // The check reads an atomic flag that the second thread sets after 500 ms.
    email.setStopCheck([&] { return stop.load(); });
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stop = true;
    });
    const auto start = Clock::now();
    QxEmail::EmailReadRecord record;
    email.read(&record);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Joined only after the read returned, so the stop came while the read was still waiting.
    stopper.join();
    EXPECT_TRUE(record.messageId.empty());
    EXPECT_LT(ms, TimeBoundMs(3000));
}

// ---- mutated mails -------------------------------------------------------------------

// Nested `depth` times in multiparts or attached messages around `inner`.
QByteArray Nested(const QByteArray& inner, int depth, bool messages) {
    // With messages, each level adds a message/rfc822 body whose header block starts with From,
    // and the next level's Content-Type continues that block. Otherwise each level declares
    // boundary b(i) and opens a part with it. The inner mail's headers carry on the innermost
    // header block.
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
    // pick(n) gives 0 to n-1 and needs n above 0.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int steps = 1 + pick(3);
    for (int s = 0; s < steps && !mail.isEmpty(); ++s) {
        // indexOf gives -1 when no blank line is left, and the max keeps headerEnd at least 1 so
        // pick never gets 0.
        const qsizetype headerEnd = std::max<qsizetype>(mail.indexOf("\r\n\r\n"), 1);
        // pick(8) chooses one of eight changes; the default branch is choice 7.
        switch (pick(8)) {
        case 0: // cut in the headers
            // Keeps fewer bytes than the header block has, so the mail ends inside its headers.
            mail.truncate(pick(static_cast<int>(headerEnd)));
            break;
        case 1: { // a broken boundary
            // Searches for "--" from a random place and overwrites it and a few bytes after it.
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
            // 200 to 3199 levels of multiparts or attached messages, at or past the 200 levels
            // already refused above.
            mail = Nested(mail, 200 + pick(3000), pick(2) != 0);
            break;
        case 6: { // random bytes
            for (int i = 0; i < 16; ++i)
                mail[pick(static_cast<int>(mail.size()))] = static_cast<char>(rng());
            break;
        }
        default: // a header repeated and folded without end
            // Prepends a Message-Id folded over 4000 bytes and a From holding a malformed encoded
            // word and an unclosed address.
            mail.insert(0,
                        "Message-Id: <a\r\n\t" + QByteArray(4000, 'x') + ">\r\nFrom: =?utf-8?B?////?= <\r\n");
            break;
        }
    }
    return mail;
}

TEST(MailReader, MutatedMailsNeitherCrashNorGrow) {
    // Fixed seed: each round's mutation is the same on every run, so a failing round can be
    // reproduced from the number in its trace.
    std::mt19937 rng(20261211);
    std::vector<QByteArray> seeds;
    for (const FixtureMail& mail : SmallFixtureMails())
        seeds.push_back(mail.bytes);
    for (int round = 0; round < 400; ++round) {
        // Seeds are taken in turn, and each round mutates afresh from the seed's original bytes.
        const QByteArray mail = Mutate(seeds[round % seeds.size()], rng);
        SCOPED_TRACE(round);
        const MailFields fields = ParseMailMessage(mail.toStdString());
        // 998 bytes bounds both header fields however long the mutated headers grow.
        EXPECT_LE(fields.messageId.size(), 998u);
        EXPECT_LE(fields.sender.size(), 998u);
        // Each byte becomes at most one replacement character (3 bytes) or a
        // character of at most 4.
        EXPECT_LE(fields.body.size(), static_cast<size_t>(mail.size()) * 4 + 16);
        // All three fields must be valid UTF-8 whatever bytes went in.
        EXPECT_TRUE(ValidUtf8(fields.messageId) && ValidUtf8(fields.sender) && ValidUtf8(fields.body));
    }
}

} // namespace
