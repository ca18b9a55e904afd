// The mail-to-SMS loop against a real POP3 server (dovecot) and the loopback
// messaging service: mails go out newest first and only once, in batches of
// 5,000 numbers, each batch recorded before its call and updated with the
// outcome; a crafted Message-Id stays text; mails that cannot or need not be
// sent are remembered; the loop ends soon after a stop, also in the middle of
// a transfer.
#include "automation/interactive_records.h"
#include "channels/mail_reader.h"
#include "channels/mail_thread.h"
#include "core/database.h"
#include "core/sql.h"
#include "platform/ini.h"
#include "tests/support/contact_generator.h"
#include "tests/support/mail_fixtures.h"
#include "tests/support/pop3_server.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kGroupId = 7;
const QString kGroupName = QStringLiteral("客户");

class MailToSms : public ServiceTest {
protected:
    void SetUp() override {
        if (!Pop3Server::Available())
            GTEST_SKIP() << "dovecot is not installed";
        ServiceTest::SetUp();
        ASSERT_TRUE(m_pop.start()) << m_pop.error().toStdString();
        // The test server offers no STLS: a plain login is allowed unless a test says otherwise.
        ini::WriteString(m_folder->file(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                         QStringLiteral("MailAllowPlainLogin"), QStringLiteral("1"));
        m_main->script("qxSmsSend", LoopbackAnswer::Text("880001"));
        ASSERT_EQ(ExecSql(nullptr, g_pDB,
                          "INSERT INTO ContactGroup (GroupID, GroupName, MasterID) VALUES (7, '客户', 0)"),
                  SQLITE_OK);
        m_setup.databasePath = SystemDatabasePath();
        m_setup.accountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        m_setup.startDelayMs = 0;
        m_setup.passWaitMs = 100;
        setMailbox(QStringLiteral("127.0.0.1"), m_pop.port());
    }

    void TearDown() override {
        stop();
        ServiceTest::TearDown();
    }

    void setMailbox(const QString& host, int port, const QString& group = kGroupName) {
        ini::WriteStrings(m_setup.accountIni, QStringLiteral("EmailSetting"),
                          {{QStringLiteral("Receive"), QStringLiteral("1")},
                           {QStringLiteral("GroupId"), group},
                           {QStringLiteral("Email"), QLatin1String(Pop3Server::kUser)},
                           {QStringLiteral("Pwd"), QLatin1String(Pop3Server::kPassword)},
                           {QStringLiteral("POP3"), host},
                           {QStringLiteral("PopPort"), QString::number(port)}});
    }

    void addNumbers(const QStringList& numbers) {
        for (const QString& number : numbers) {
            SqlStatement insert(g_pDB,
                                "INSERT INTO ContactList (name, mobileNum, groupID, perNO, isDeleted) "
                                "VALUES ('n', ?, 7, (SELECT IFNULL(MAX(perNO), 0) + 1 FROM ContactList), 0)");
            insert.bind(1, number);
            ASSERT_EQ(insert.exec(), SQLITE_OK);
        }
    }

    // The loop on a worker of its own, as the mail thread runs it.
    void start() {
        m_control.running = true;
        m_control.stop.reset();
        m_loop = std::async(std::launch::async, [this] {
            sqlite3* db = OpenConnection(m_setup.databasePath);
            RunMailToSmsLoop(m_control, db, m_setup);
            CloseConnection(db);
        });
    }
    // Milliseconds until the loop returned after the stop request.
    long long stop() {
        if (!m_loop.valid())
            return 0;
        const auto begin = Clock::now();
        m_control.running = false;
        m_control.stop.set();
        m_loop.wait();
        m_loop = {};
        return std::chrono::duration_cast<milliseconds>(Clock::now() - begin).count();
    }

    int reads() const {
        return static_cast<int>(logLines().filter(QStringLiteral("ReceiveEmail,邮件地址=")).size());
    }
    // Waits until `count` reads have been made (every pass ends with a read
    // that found nothing).
    bool waitForReads(int count, int limitMs = 20000) {
        return WaitUntil([&] { return reads() >= count; }, milliseconds(TimeBoundMs(limitMs)));
    }

    std::vector<LoopbackCall> sends() const { return m_main->calls("qxSmsSend"); }

    // The messages the server handed over whole (RETR), as the logout
    // lines of its sessions count them ("retr=<count>/<bytes>").
    int retrieved() const {
        int total = 0;
        const QRegularExpression retr(QStringLiteral("retr=(\\d+)/"));
        for (const QRegularExpressionMatch& m : retr.globalMatch(m_pop.log()))
            total += m.captured(1).toInt();
        return total;
    }

    QString mailDatabasePath() const { return m_folder->file(QStringLiteral("DB/EmailToSmsData.db3")); }

    static QString Text(const FixtureMail& mail) {
        return mail.body + QStringLiteral("发件人：") + mail.sender;
    }

    Pop3Server m_pop;
    MailWorkerSetup m_setup;
    WorkerControl m_control;
    std::future<void> m_loop;
};

TEST_F(MailToSms, FirstPassForwardsNewestFirstSecondPassNothing) {
    addNumbers({QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")});
    const std::vector<FixtureMail> mails = {GbkBase64Mail(), QpUtf8Mail(), HtmlOnlyMail()};
    for (const FixtureMail& mail : mails)
        m_pop.addMail(mail.bytes);
    start();
    // Two passes of three mails and the read past the oldest.
    ASSERT_TRUE(waitForReads(8)) << runLog().toStdString();
    stop();
    const std::vector<LoopbackCall> calls = sends();
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const FixtureMail& mail = mails[2 - i];
        SCOPED_TRACE(mail.name);
        EXPECT_EQ(calls[i].field("content").value_or(""), Text(mail).toStdString());
        EXPECT_EQ(calls[i].field("mobile").value_or(""), "13800000001,13800000002,13800000003");
        EXPECT_EQ(calls[i].field("stime").value_or("?"), "");
    }
    std::vector<std::string> records;
    for (size_t i = 0; i < 3; ++i)
        records.push_back("0|" + std::to_string(MailRecordSegments(Text(mails[2 - i])) * 3));
    EXPECT_EQ(QueryRows(g_pDB, "SELECT isFail, count FROM sendInfo ORDER BY sendID"), records);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE rrid = '880001' AND status IS NULL"),
              9);
    sqlite3* mailDb = OpenConnection(m_folder->file(QStringLiteral("DB/EmailToSmsData.db3")));
    EXPECT_EQ(QueryRows(mailDb, "SELECT MessageID FROM EmailData ORDER BY rowid"),
              (std::vector<std::string>{mails[2].messageId.toStdString(), mails[1].messageId.toStdString(),
                                        mails[0].messageId.toStdString()}));
    CloseConnection(mailDb);
    EXPECT_EQ(logLines().filter(QStringLiteral("已经处理过的邮件不再处理")).size(), 3);
}

// A POP3 server without STLS while a plain login is not allowed: no mail is
// read, nothing is sent, and the user is told once which server refused and
// which key allows a plain login.
TEST_F(MailToSms, AServerWithoutTlsIsNamedOnceAndNotLoggedInto) {
    addNumbers({QStringLiteral("13800000001")});
    m_pop.addMail(GbkBase64Mail().bytes);
    ini::WriteString(m_folder->file(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                     QStringLiteral("MailAllowPlainLogin"), QStringLiteral("0"));
    start();
    ASSERT_TRUE(WaitUntil([&] { return logLines().filter(QStringLiteral("offers no TLS")).size() >= 2; },
                          milliseconds(TimeBoundMs(20000))))
        << runLog().toStdString();
    stop();
    EXPECT_TRUE(sends().empty());
    EXPECT_FALSE(m_pop.log().contains(QLatin1String("Login: user=<")));
    const QStringList boxes = m_boxes->texts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("127.0.0.1:%1").arg(m_pop.port())))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QLatin1String("MailAllowPlainLogin"))) << boxes[0].toStdString();
}

// A mail without a Message-Id ends every pass: the older ones wait behind it.
TEST_F(MailToSms, MailWithoutMessageIdEndsThePass) {
    addNumbers({QStringLiteral("13800000001")});
    m_pop.addMail(GbkBase64Mail().bytes);
    m_pop.addMail(NoMessageIdMail().bytes);
    m_pop.addMail(QpUtf8Mail().bytes);
    start();
    ASSERT_TRUE(waitForReads(4)) << runLog().toStdString();
    stop();
    const std::vector<LoopbackCall> calls = sends();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].field("content").value_or(""), Text(QpUtf8Mail()).toStdString());
}

TEST_F(MailToSms, TwelveThousandNumbersGoInThreeRecordedBatches) {
    GenerateContacts(12000, kGroupId);
    m_pop.addMail(QpUtf8Mail().bytes);
    start();
    ASSERT_TRUE(WaitUntil([&] { return sends().size() >= 3; }, milliseconds(TimeBoundMs(30000))))
        << runLog().toStdString();
    ASSERT_TRUE(waitForReads(3));
    stop();
    const std::vector<LoopbackCall> calls = sends();
    ASSERT_EQ(calls.size(), 3u);
    const int sizes[] = {5000, 5000, 2000};
    std::vector<std::string> all;
    for (size_t i = 0; i < 3; ++i) {
        const QStringList numbers =
            QString::fromStdString(calls[i].field("mobile").value_or("")).split(QLatin1Char(','));
        EXPECT_EQ(numbers.size(), sizes[i]);
        for (const QString& n : numbers)
            all.push_back(n.toStdString());
    }
    EXPECT_EQ(all.front(), GeneratedNumber(0).toStdString());
    EXPECT_EQ(all.back(), GeneratedNumber(11999).toStdString());
    // One record per batch with its own count: the text's parts times its numbers.
    const int parts = MailRecordSegments(Text(QpUtf8Mail()));
    ASSERT_GT(parts, 1);
    const auto row = [&](int n) { return "0|" + std::to_string(parts * n) + "|" + std::to_string(n); };
    EXPECT_EQ(QueryRows(g_pDB, "SELECT i.isFail, i.count, COUNT(n.rowid) FROM sendInfo i JOIN sendNums n "
                               "ON n.sendID = i.sendID GROUP BY i.sendID ORDER BY i.sendID"),
              (std::vector<std::string>{row(5000), row(5000), row(2000)}));
}

// The mail counts as handled before its first batch, so every number is on
// record first: when the second batch cannot be recorded as pending, it and
// the third are one failed record to resend, not lost with the mail.
TEST_F(MailToSms, AFailedWriteOfALaterBatchLeavesTheRestOnOneFailedRecord) {
    GenerateContacts(12000, kGroupId);
    const std::string blocked = GeneratedNumber(5000).toStdString();
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER fail BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='" + blocked +
                          "' AND NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT,'disk'); END"),
              SQLITE_OK);
    m_pop.addMail(QpUtf8Mail().bytes);
    start();
    ASSERT_TRUE(WaitUntil(
        [&] { return logLines().join(QLatin1Char('\n')).contains(QStringLiteral("7000个号码未提交")); },
        milliseconds(TimeBoundMs(30000))))
        << runLog().toStdString();
    stop();
    EXPECT_EQ(sends().size(), 1u);
    const int parts = MailRecordSegments(Text(QpUtf8Mail()));
    EXPECT_EQ(QueryRows(g_pDB,
                        "SELECT i.isDraft, i.isFail, i.count, COUNT(n.rowid) FROM sendInfo i JOIN sendNums n "
                        "ON n.sendID = i.sendID GROUP BY i.sendID ORDER BY i.isFail"),
              (std::vector<std::string>{"0|0|" + std::to_string(parts * 5000) + "|5000",
                                        "0|1|" + std::to_string(parts * 7000) + "|7000"}));
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums"), 12000);
}

TEST_F(MailToSms, CraftedMessageIdIsStoredAsText) {
    addNumbers({QStringLiteral("13800000001")});
    m_pop.addMail(GbkBase64Mail().bytes);
    m_pop.addMail(QuotedMessageIdMail().bytes);
    start();
    ASSERT_TRUE(waitForReads(9)) << runLog().toStdString();
    stop();
    // Each mail once, pass after pass: the handled ids are all still there.
    EXPECT_EQ(sends().size(), 2u);
    sqlite3* mailDb = OpenConnection(m_folder->file(QStringLiteral("DB/EmailToSmsData.db3")));
    EXPECT_EQ(
        QueryRows(mailDb, "SELECT MessageID FROM EmailData ORDER BY rowid"),
        (std::vector<std::string>{"'); DELETE FROM EmailData;--", GbkBase64Mail().messageId.toStdString()}));
    CloseConnection(mailDb);
}

TEST_F(MailToSms, UnknownGroupHandlesTheMailsAndSendsNothing) {
    addNumbers({QStringLiteral("13800000001")});
    setMailbox(QStringLiteral("127.0.0.1"), m_pop.port(), QStringLiteral("没有这个组' OR '1'='1"));
    m_pop.addMail(GbkBase64Mail().bytes);
    m_pop.addMail(QpUtf8Mail().bytes);
    start();
    ASSERT_TRUE(waitForReads(6)) << runLog().toStdString();
    stop();
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 0);
    sqlite3* mailDb = OpenConnection(m_folder->file(QStringLiteral("DB/EmailToSmsData.db3")));
    EXPECT_EQ(QueryScalar(mailDb, "SELECT COUNT(*) FROM EmailData"), 2);
    CloseConnection(mailDb);
}

// Each batch is recorded before its call; the answer decides what the record
// becomes, and nothing but an accepted send is recorded as one.
TEST_F(MailToSms, EveryOutcomeIsRecorded) {
    addNumbers({QStringLiteral("13800000001"), QStringLiteral("13800000002")});
    const QByteArray ids[] = {"<a@x.test>", "<b@x.test>", "<c@x.test>", "<d@x.test>"};
    const char* texts[] = {"accepted", "refused", "fault", "no result"};
    for (int i = 3; i >= 0; --i)
        m_pop.addMail(PlainMail(ids[i], QString::fromLatin1(texts[i])));
    m_main->scriptOnce("qxSmsSend", LoopbackAnswer::Text("880002"));
    m_main->scriptOnce("qxSmsSend", LoopbackAnswer::Text("-4"));
    m_main->scriptOnce("qxSmsSend", LoopbackAnswer::SoapFault());
    m_main->scriptOnce("qxSmsSend", LoopbackAnswer::Missing());
    start();
    ASSERT_TRUE(waitForReads(5)) << runLog().toStdString();
    stop();
    ASSERT_EQ(sends().size(), 4u);
    const QString sender = QStringLiteral("发件人：Sender <sender@example.test>");
    const struct {
        const char* text;
        const char* row; // isFail|count|sendNums statuses|rrids
    } expected[] = {
        {"accepted", "0|2|<null>|880002"},
        {"refused", "1|2|<null>|"},
        {"fault", "1|2|<null>|"},
        {"no result", "1|2|<null>|"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        SqlStatement q(g_pDB,
                       "SELECT i.isFail || '|' || i.count || '|' || IFNULL(MAX(n.status), '<null>') || '|' "
                       "|| MAX(n.rrid) FROM sendInfo i JOIN sendNums n ON n.sendID = i.sendID "
                       "WHERE i.content = ? GROUP BY i.sendID");
        q.bind(1, QString::fromLatin1(e.text) + sender);
        ASSERT_EQ(q.step(), SQLITE_ROW);
        EXPECT_EQ(q.text(0), e.row);
        EXPECT_EQ(q.step(), SQLITE_DONE);
    }
}

TEST_F(MailToSms, LargeMailIsHandledNotSent) {
    addNumbers({QStringLiteral("13800000001")});
    m_pop.addMail(GbkBase64Mail().bytes);
    const FixtureMail huge = HugeMail();
    m_pop.addMail(huge.bytes);
    start();
    ASSERT_TRUE(waitForReads(6, 60000)) << runLog().toStdString();
    stop();
    const std::vector<LoopbackCall> calls = sends();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].field("content").value_or(""), Text(GbkBase64Mail()).toStdString());
    sqlite3* mailDb = OpenConnection(m_folder->file(QStringLiteral("DB/EmailToSmsData.db3")));
    EXPECT_EQ(QueryScalar(mailDb, "SELECT COUNT(*) FROM EmailData"), 2);
    CloseConnection(mailDb);
    const QString log = runLog();
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral("邮件大于32MB，不转发短信,消息ID=<huge-0006@mail.example.test>"))
                  .size(),
              1);
    EXPECT_FALSE(log.contains(QLatin1String(Pop3Server::kPassword)));
}

// A handled mail is told by its unique id before it is downloaded again; a
// mail over a bound of the parser is downloaded once, kept as handled with
// its unique id and never forwarded or read again.
TEST_F(MailToSms, HandledMailsAreNotDownloadedAgain) {
    addNumbers({QStringLiteral("13800000001")});
    m_pop.addMail(QpUtf8Mail().bytes);
    m_pop.addMail(ManyPartsMail("<parts@x.test>", 200000));
    m_pop.addMail(EncodedWordsMail("<words@x.test>", 200000));
    start();
    // Three passes of three mails and the read past the oldest.
    ASSERT_TRUE(waitForReads(12, 60000)) << runLog().toStdString();
    stop();
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].field("content").value_or(""), Text(QpUtf8Mail()).toStdString());
    // Each mail was downloaded once, in the first pass; the one whose
    // headers are over the bound never whole.
    EXPECT_TRUE(WaitUntil([&] { return retrieved() >= 2; }, milliseconds(TimeBoundMs(5000))))
        << m_pop.log().toStdString();
    EXPECT_EQ(retrieved(), 2) << m_pop.log().toStdString();
    sqlite3* mailDb = OpenConnection(mailDatabasePath());
    EXPECT_EQ(QueryRows(mailDb, "SELECT MessageID, Other IS NOT NULL FROM EmailData ORDER BY rowid"),
              (std::vector<std::string>{"<words@x.test>|1", "<parts@x.test>|1",
                                        QpUtf8Mail().messageId.toStdString() + "|1"}));
    CloseConnection(mailDb);
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral("邮件超出解析限制，不转发短信,消息ID=<parts@x.test>,限制=parts"))
                  .size(),
              1);
    EXPECT_EQ(logLines()
                  .filter(QStringLiteral("邮件超出解析限制，不转发短信,消息ID=<words@x.test>,限制=header"))
                  .size(),
              1);
    EXPECT_GE(logLines().filter(QStringLiteral("已经处理过的邮件不再处理，消息ID=<parts@x.test>")).size(), 2);
}

// Mails handled before their unique ids were kept are told by the
// Message-Id of their headers (TOP), not downloaded, and get their id.
TEST_F(MailToSms, MailsKeptByMessageIdAloneAreToldByTheirHeaders) {
    addNumbers({QStringLiteral("13800000001")});
    sqlite3* mailDb = OpenConnection(mailDatabasePath());
    ASSERT_EQ(ExecSql(nullptr, mailDb, kEmailDataCreate), SQLITE_OK);
    ASSERT_EQ(
        ExecSql(nullptr, mailDb,
                "INSERT INTO EmailData (MessageID) VALUES ('" + QpUtf8Mail().messageId.toStdString() + "')"),
        SQLITE_OK);
    CloseConnection(mailDb);
    m_pop.addMail(QpUtf8Mail().bytes);
    start();
    ASSERT_TRUE(waitForReads(4)) << runLog().toStdString();
    stop();
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(retrieved(), 0) << m_pop.log().toStdString();
    mailDb = OpenConnection(mailDatabasePath());
    EXPECT_EQ(
        QueryRows(mailDb, "SELECT MessageID, Other LIKE '% reader@example.test@127.0.0.1:%' FROM EmailData"),
        (std::vector<std::string>{QpUtf8Mail().messageId.toStdString() + "|1"}));
    CloseConnection(mailDb);
}

// The loop ends soon after the stop, whether it waits between passes or
// waits in a transfer on a server that never answers.
TEST_F(MailToSms, StopEndsTheWaitAndATransfer) {
    {
        SCOPED_TRACE("between passes");
        m_setup.passWaitMs = 60000;
        start();
        ASSERT_TRUE(waitForReads(1));
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_LT(stop(), TimeBoundMs(2000));
    }
    {
        SCOPED_TRACE("in a transfer");
        SilentListener silent;
        ASSERT_GT(silent.port(), 0);
        setMailbox(QStringLiteral("127.0.0.1"), silent.port());
        const int before = reads();
        start();
        ASSERT_TRUE(WaitUntil([&] { return reads() > before; }));
        std::this_thread::sleep_for(milliseconds(500));
        EXPECT_LT(stop(), TimeBoundMs(3000));
    }
}

// A mail database the loop cannot use ends it before any mail is read: without
// its table of handled mails every pass would send every mail again.
TEST_F(MailToSms, MailDatabaseThatCannotBeOpenedOrGivenItsTableEndsTheLoop) {
    addNumbers({QStringLiteral("13800000001")});
    m_pop.addMail(GbkBase64Mail().bytes);
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const QString& path)> prepare;
        const char* logged;
    };
    const Case cases[] = {
        {"a folder that does not exist", "missing/folder/EmailToSmsData.db3", nullptr,
         "ERROR,OpenConnection,"},
        {"a file that is no database", "junk.db3",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("no database here ").repeated(20));
         },
         "file is not a database"},
        {"a name the table cannot take", "taken.db3",
         [](const QString& path) {
             sqlite3* db = OpenConnection(path);
             ASSERT_EQ(ExecSql(nullptr, db, "CREATE TABLE other (x); CREATE INDEX EmailData ON other (x);"),
                       SQLITE_OK);
             CloseConnection(db);
         },
         "there is already an index named EmailData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_setup.mailDatabasePath = m_folder->file(QString::fromLatin1(c.file));
        if (c.prepare)
            c.prepare(m_setup.mailDatabasePath);
        const int before = logLines().filter(QStringLiteral("打开邮件数据库出错")).size();
        m_control.running = true;
        sqlite3* db = OpenConnection(m_setup.databasePath);
        RunMailToSmsLoop(m_control, db, m_setup);
        CloseConnection(db);
        EXPECT_EQ(logLines().filter(QStringLiteral("ERROR,RecevieEmailAndSendSms打开邮件数据库出错!")).size(),
                  before + 1);
        EXPECT_TRUE(runLog().contains(QLatin1String(c.logged))) << runLog().toStdString();
    }
    EXPECT_EQ(reads(), 0);
    EXPECT_TRUE(sends().empty());

    // A new mail database gets the table as it has always been written.
    m_setup.mailDatabasePath = mailDatabasePath();
    start();
    ASSERT_TRUE(waitForReads(1)) << runLog().toStdString();
    stop();
    sqlite3* mailDb = OpenConnection(mailDatabasePath());
    EXPECT_EQ(QueryRows(mailDb, "SELECT sql FROM sqlite_master WHERE name = 'EmailData'"),
              std::vector<std::string>{"CREATE TABLE [EmailData] (\t\t\t\t\t\t\t\t\t  [MessageID] CHAR(128), "
                                       "\t\t\t\t\t\t\t\t\t  [Other] CHAR(200) )"});
    CloseConnection(mailDb);
}

} // namespace
