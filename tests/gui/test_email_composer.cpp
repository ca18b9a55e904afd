// The e-mail composer driven as a user would: the address list and its
// checks, a send on its worker to a loopback SMTP server, drafts, the
// balance, closing while a send runs, a setup without a mail server, and a
// timed mail that the main window sends at its time.
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/main/main_window.h"
#include "gui/shell/app_control.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"
#include "sms/sms_submission.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/service_fixture.h"
#include "tests/support/silent_service.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

const auto kMailSendBound = std::chrono::milliseconds(TimeBoundMs(20000));

class EmailComposer : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        m_savedIni = g_strAccountIni;
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        SmtpPeerOptions options;
        options.user = serial();
        options.password = password();
        options.tlsFolder = m_folder->path();
        ASSERT_TRUE(m_peer.start(options)) << m_peer.error().toStdString();
        // The peer's certificate is its own.
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"),
                         QStringLiteral("AllowInvalidCertificates"), QStringLiteral("1"));
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailServer"),
                         QStringLiteral("127.0.0.1:%1").arg(m_peer.port()));
    }
    void TearDown() override {
        m_window.reset();
        m_dialog.reset();
        SetModalRunner({});
        SetNextFileName(std::nullopt);
        g_strAccountIni = m_savedIni;
        ServiceTest::TearDown();
    }

    CDlgSendEmail& Open(const std::function<void(CDlgSendEmail&)>& setup = {}) {
        m_dialog = std::make_unique<CDlgSendEmail>();
        if (setup)
            setup(*m_dialog);
        m_dialog->show();
        return *m_dialog;
    }
    QString Text(const char* id) { return Child<QLabel>(*m_dialog, id)->text(); }
    QLineEdit* Edit(const char* id) { return Child<QLineEdit>(*m_dialog, id); }
    QTextEdit* Body() { return Child<QTextEdit>(*m_dialog, "1012"); }

    // Clicks "立即发送(&N)" and waits for the end of the send.
    bool SendNowAndWait(bool* allSent = nullptr) {
        bool finished = false;
        auto c = QObject::connect(m_dialog.get(), &CDlgSendEmail::sendFinished, [&](bool sent) {
            finished = true;
            if (allSent)
                *allSent = sent;
        });
        Click(*m_dialog, "1019");
        const bool ok = WaitUntil([&] { return finished; }, kMailSendBound);
        QObject::disconnect(c);
        return ok;
    }

    static QStringList Lines(int count, const char* domain = "rcpt.test") {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("user%1@%2").arg(i).arg(QString::fromLatin1(domain));
        return lines;
    }
    std::vector<std::string> rows(const std::string& sql) { return QueryRows(g_pDB, sql); }

    // Sends go to `stalling`, a server that takes each message and never
    // answers it.
    void UseStallingServer(SmtpPeer& stalling) {
        SmtpPeerOptions options;
        options.user = serial();
        options.password = password();
        options.stallAfterData = true;
        options.tlsFolder = m_folder->path();
        ASSERT_TRUE(stalling.start(options)) << stalling.error().toStdString();
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailServer"),
                         QStringLiteral("127.0.0.1:%1").arg(stalling.port()));
    }

    SmtpPeer m_peer;
    std::unique_ptr<CDlgSendEmail> m_dialog;
    std::unique_ptr<CCorvelaneDlg> m_window;
    QString m_savedIni;
};

TEST_F(EmailComposer, TheListTakesValidAddressesOnlyWithTheirNames) {
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name,eMail) VALUES ('Tom O''Brien','o''brien@example.com')"),
              0);
    auto& d = Open([](CDlgSendEmail& dialog) {
        dialog.SetNumberTriples({QStringLiteral("first@a.test"), Q("甲"), QStringLiteral("0"),
                                 QStringLiteral(" second@a.test "), Q("乙"), QStringLiteral("0")});
    });
    // The opener's triples, last first.
    ASSERT_EQ(d.RowCount(), 2);
    EXPECT_EQ(d.RowAddress(0), QStringLiteral("second@a.test"));
    EXPECT_EQ(d.RowName(0), Q("乙"));

    m_boxes->clear();
    const int added = d.AddAddressLines({QStringLiteral("o'brien@example.com"), QString(),
                                         QStringLiteral("a@b.c\r\nBcc: x@y.z"), QStringLiteral("no-at-sign"),
                                         QStringLiteral("plain@example.com")});
    EXPECT_EQ(added, 2);
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("有2个邮件地址格式不正确，未添加。")});
    ASSERT_EQ(d.RowCount(), 4);
    EXPECT_EQ(d.RowName(2), QStringLiteral("Tom O'Brien"));
    EXPECT_EQ(d.RowName(3), QString());

    // Counts and charge: one per started ten.
    struct Case {
        const char* domain;
        int extra;
        const char* count;
        const char* charge;
    };
    const Case cases[] = {{"six.test", 6, "邮件地址列表 共 10 条记录", "本次按 1 条扣费."},
                          {"one.test", 1, "邮件地址列表 共 11 条记录", "本次按 2 条扣费."}};
    for (const Case& c : cases) {
        d.AddAddressLines(Lines(c.extra, c.domain));
        EXPECT_EQ(Text("1024"), Q(c.count));
        EXPECT_EQ(Text("1035"), Q(c.charge));
    }
    // Repeated addresses go, the first of each stays.
    d.AddAddressLines({QStringLiteral("first@a.test"), QStringLiteral("first@a.test")});
    d.OnListMenuCommand(10002);
    EXPECT_EQ(d.RowCount(), 11);
    EXPECT_EQ(d.Charge(), 2);
}

TEST_F(EmailComposer, SendsOnItsWorkerAndStaysOpen) {
    auto& d = Open([](CDlgSendEmail& dialog) { dialog.SetSubject(Q("通知")); });
    d.AddAddressLines(Lines(120));
    Body()->setPlainText(Q("您好"));
    Edit("1016")->setText(QStringLiteral("reply@sender.test"));
    m_boxes->clear();

    bool finished = false;
    bool allSent = false;
    QObject::connect(&d, &CDlgSendEmail::sendFinished, [&](bool sent) {
        finished = true;
        allSent = sent;
    });
    Click(d, "1019");
    // Busy: the buttons are hidden.
    ASSERT_TRUE(d.IsBusy());
    for (const char* id : {"1017", "1018", "1019", "51028", "51029"})
        EXPECT_FALSE(Child<QPushButton>(d, id)->isVisible()) << id;

    ASSERT_TRUE(WaitUntil([&] { return finished; }, kMailSendBound));
    EXPECT_TRUE(allSent);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(Child<QProgressBar>(d, "1094")->isVisible());
    EXPECT_TRUE(Child<QPushButton>(d, "1019")->isVisible());
    EXPECT_EQ(m_boxes->texts(), (QStringList{Q("确定发送?"), Q("发送成功")}));
    EXPECT_EQ(rows("SELECT content,count,isFail,sendType FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"通知|50|0|3", "通知|50|0|3", "通知|20|0|3"}));
    const auto& mails = m_peer.messages(3);
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("reply@sender.test"));
    EXPECT_EQ(mails[0].login, serial());
    // The reply address is kept for the next time.
    EXPECT_EQ(
        ini::ReadString(g_strAccountIni, QStringLiteral("EmailReplyAddress"), QStringLiteral("ReplyAddress")),
        QStringLiteral("reply@sender.test"));

    // "否" to the question sends nothing.
    m_boxes->queueAnswer(IDNO);
    Click(d, "1019");
    EXPECT_FALSE(d.IsBusy());
    EXPECT_EQ(m_peer.messages(4, 300).size(), 3u);
}

TEST_F(EmailComposer, QuitWhileTheServerNeverAnswersEndsSoonAndLeavesTheBatchUnknown) {
    SmtpPeer stalling;
    ASSERT_NO_FATAL_FAILURE(UseStallingServer(stalling));
    auto& d = Open([](CDlgSendEmail& dialog) {
        dialog.SetSubject(Q("通知"));
        dialog.SetTransferTimeouts(10000, 30000);
    });
    d.AddAddressLines(Lines(60));
    Body()->setPlainText(Q("您好"));
    m_boxes->clear();
    Click(d, "1019");
    ASSERT_TRUE(d.IsBusy());
    // The first batch is on record and its message on the wire; the rest
    // is held.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return rows("SELECT count(*) FROM sendInfo WHERE isDraft=0") == std::vector<std::string>{"1"};
        },
        kMailSendBound));
    bool settled = false;
    QTimer::singleShot(500, [&] { settled = true; });
    EXPECT_TRUE(WaitUntil([&] { return settled; }));

    // The whole quit, not only the wait after it: a join on the window's
    // thread would hold RequestQuit itself.
    QElapsedTimer quitClock;
    quitClock.start();
    RequestQuit();
    const bool ended =
        WaitUntil([&] { return !d.isVisible(); }, std::chrono::milliseconds(TimeBoundMs(8000)));
    const qint64 took = quitClock.elapsed();
    ClearQuitRequest();
    ASSERT_TRUE(ended) << "the quit waited for the server's answer";
    EXPECT_LT(took, TimeBoundMs(8000)) << "the quit held the window for " << took << " ms";
    // A completion still queued for the window runs now; it must find
    // nothing gone.
    bool drained = false;
    QTimer::singleShot(300, [&] { drained = true; });
    EXPECT_TRUE(WaitUntil([&] { return drained; }));
    EXPECT_EQ(d.result(), 1002);
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("确定发送?")});
    // The batch on the wire stays pending (unknown, not charged), never
    // sent; the other one failed, to be resent.
    EXPECT_EQ(rows("SELECT s.count,s.isFail,IFNULL(n.status,'<null>'),count(*) FROM sendInfo s "
                   "JOIN sendNums n USING(sendID) GROUP BY sendID ORDER BY s.isFail"),
              (std::vector<std::string>{"0|0|未知|50", "10|1|<null>|10"}));
}

// Closed by the user while a batch is on the wire (the close box, Esc or
// Cancel, any number of times): one box says that the send stops after that
// batch; it does, the rest is one failed record, and the window closes once
// the outcome is told.
TEST_F(EmailComposer, ClosedWhileItSendsStopsAfterTheBatchOnTheWireThenCloses) {
    SmtpPeer stalling;
    ASSERT_NO_FATAL_FAILURE(UseStallingServer(stalling));
    auto& d = Open([](CDlgSendEmail& dialog) {
        dialog.SetSubject(Q("通知"));
        // The batch on the wire ends unanswered soon after the close.
        dialog.SetTransferTimeouts(TimeBoundMs(10000), TimeBoundMs(1500));
    });
    d.AddAddressLines(Lines(60));
    Body()->setPlainText(Q("您好"));
    m_boxes->clear();
    Click(d, "1019");
    ASSERT_TRUE(d.IsBusy());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return rows("SELECT count(*) FROM sendInfo WHERE isDraft=0") == std::vector<std::string>{"1"};
        },
        kMailSendBound));

    d.close();
    SendKey(&d, Qt::Key_Escape);
    d.reject();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(m_boxes->texts(), (QStringList{Q("确定发送?"), StopAfterBatchText()}));

    ASSERT_TRUE(WaitUntil([&] { return !d.isVisible(); }, kMailSendBound));
    EXPECT_EQ(d.result(), 1002);
    EXPECT_EQ(m_boxes->texts(), (QStringList{Q("确定发送?"), StopAfterBatchText(), Q("部分发送失败")}));
    EXPECT_EQ(rows("SELECT s.count,s.isFail,IFNULL(n.status,'<null>'),count(*) FROM sendInfo s "
                   "JOIN sendNums n USING(sendID) GROUP BY sendID ORDER BY s.isFail"),
              (std::vector<std::string>{"0|0|未知|50", "10|1|<null>|10"}));
}

// "浏览返回报告" with the report page never configured: the key to set.
// Closing a composer that holds addresses asks first, in the user's language.
TEST_F(EmailComposer, TheCloseQuestionSpeaksEnglish) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    auto& d = Open();
    d.AddAddressLines(Lines(1));
    m_boxes->clear();
    m_boxes->queueAnswer(IDNO);
    SendKey(&d, Qt::Key_Escape);
    ASSERT_EQ(m_boxes->shown().size(), 1u);
    EXPECT_EQ(m_boxes->shown()[0].text.toStdString(), "Are you sure you want to quit?");
    EXPECT_EQ(m_boxes->shown()[0].title.toStdString(), "Confirm quit");
    EXPECT_TRUE(d.isVisible());
}

TEST_F(EmailComposer, RefusedInput) {
    const QString big = m_folder->file("big.bin");
    m_folder->writeFile(QStringLiteral("big.bin"), QByteArray(2097153, 'x'));
    struct Case {
        const char* what;
        std::function<void(CDlgSendEmail&)> setup;
        const char* message;
    };
    const Case cases[] = {
        {"no address", [](CDlgSendEmail& d) { d.SetSubject(QStringLiteral("s")); }, "发送列表不能为空"},
        {"no subject", [](CDlgSendEmail& d) { d.SetAddresses({QStringLiteral("a@b.test")}); },
         "主题不能为空"},
        {"reply address",
         [](CDlgSendEmail& d) {
             d.SetAddresses({QStringLiteral("a@b.test")});
             d.SetSubject(QStringLiteral("s"));
         },
         "回复地址格式不正确"},
        {"attachment over 2 MiB",
         [](CDlgSendEmail& d) {
             d.SetAddresses({QStringLiteral("a@b.test")});
             d.SetSubject(QStringLiteral("s"));
         },
         "附件大小不能超过2M"},
    };
    for (const Case& c : cases) {
        auto& d = Open(c.setup);
        if (std::string(c.what) == "reply address")
            Edit("1016")->setText(QStringLiteral("reply@a@b"));
        if (std::string(c.what) == "attachment over 2 MiB")
            Edit("41015")->setText(big);
        m_boxes->clear();
        EXPECT_FALSE(d.SendMail(QString())) << c.what;
        EXPECT_TRUE(m_boxes->texts().contains(Q(c.message)))
            << c.what << " " << m_boxes->texts().join('|').toStdString();
        EXPECT_FALSE(d.IsBusy());
    }
    EXPECT_EQ(rows("SELECT count(*) FROM sendInfo"), std::vector<std::string>{"0"});
    EXPECT_TRUE(m_peer.messages(1, 300).empty());

    // EXE and DLL are refused when picked; a line break in the subject becomes a blank.
    auto& d = Open();
    for (const char* name : {"setup.exe", "LIB.DLL"}) {
        m_folder->writeFile(QString::fromLatin1(name), "MZ");
        SetNextFileName(m_folder->file(QString::fromLatin1(name)));
        m_boxes->clear();
        d.OnAttachment();
        EXPECT_EQ(m_boxes->texts(), QStringList{Q("不支持dll及exe文件")}) << name;
        EXPECT_TRUE(Edit("41015")->text().isEmpty());
    }
    d.AddAddressLines({QStringLiteral("a@b.test")});
    Edit("21020")->setText(QStringLiteral("one\r\nBcc: x@y.z"));
    EXPECT_TRUE(d.Validate());
    EXPECT_EQ(Edit("21020")->text(), QStringLiteral("one  Bcc: x@y.z"));
}

TEST_F(EmailComposer, DraftsAndEditingAStoredRecord) {
    const QString file = m_folder->file("offer.pdf");
    m_folder->writeFile(QStringLiteral("offer.pdf"), "%PDF");
    auto& d = Open([](CDlgSendEmail& dialog) { dialog.SetSubject(Q("草稿")); });
    d.AddAddressLines(Lines(3));
    Body()->setPlainText(QStringLiteral("Tom's offer"));
    SetNextFileName(file);
    d.OnAttachment();
    m_boxes->clear();
    Click(d, "51029");
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("保存草稿成功")});
    EXPECT_EQ(d.result(), 1003);
    ASSERT_EQ(rows("SELECT isDraft,count,content FROM sendInfo"), std::vector<std::string>{"1|3|草稿"});
    const int draftId = static_cast<int>(QueryScalar(g_pDB, "SELECT sendID FROM sendInfo"));

    // Opened again on the draft: body and attachment come back; sending
    // 60 addresses replaces the draft with two records.
    auto& e = Open([draftId](CDlgSendEmail& dialog) {
        dialog.SetSubject(Q("草稿"));
        dialog.SetStoredRecord(draftId, true);
    });
    EXPECT_EQ(Body()->toPlainText(), QStringLiteral("Tom's offer"));
    EXPECT_EQ(Edit("41015")->text(), file);
    e.AddAddressLines(Lines(60, "more.test"));
    ASSERT_TRUE(SendNowAndWait());
    EXPECT_EQ(rows("SELECT isDraft,count,isFail FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"0|50|0", "0|10|0"}));
    EXPECT_EQ(rows("SELECT DISTINCT txtContent FROM attachmentContent"),
              std::vector<std::string>{"Tom's offer"});

    // A draft that cannot be stored keeps the window open, nothing lost.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER refuse BEFORE INSERT ON sendInfo BEGIN SELECT RAISE(ABORT,'no'); END"),
              0);
    auto& f = Open([](CDlgSendEmail& dialog) { dialog.SetSubject(Q("草稿")); });
    f.AddAddressLines(Lines(2));
    m_boxes->clear();
    Click(f, "51029");
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("存入邮件记录主题等出错了")});
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.RowCount(), 2);
}

// The balance page takes the query and holds it: the window goes on turning
// meanwhile, and when the page drops the connection the failure is told.
TEST_F(EmailComposer, BalanceFailureIsToldWithoutBlocking) {
    auto silent = std::make_unique<SilentServicePeer>();
    ASSERT_TRUE(silent->ok());
    ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("BalanceUrl"),
                     QString::fromStdString(silent->url("/GetBalance.ashx")));
    auto& d = Open();
    m_boxes->clear();
    Click(d, "51028");
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(10);
    EXPECT_TRUE(WaitUntil([&] { return turns >= 20; }));
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << "the query is still out";
    silent.reset(); // its queued connection is reset
    EXPECT_TRUE(WaitUntil([&] { return m_boxes->texts().contains(Q("查询余额失败!")); }, kMailSendBound));
}

// Left at its defaults, the mail server is the channel servers, which in
// this setup are the SOAP hosts: they take the connection and never greet.
// The send ends at once with one failed record, not a failure per batch.
TEST_F(EmailComposer, WithoutAMailServerTheSendFailsOnceAndKeepsEveryAddress) {
    ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailServer"), QString());
    ini::WriteString(ServerIniPath(), QStringLiteral("ExtServerAddress"), QStringLiteral("ExtAddress1"),
                     QString::fromStdString(m_main->url()));
    ini::WriteString(ServerIniPath(), QStringLiteral("ExtServerAddress"), QStringLiteral("ExtAddress2"),
                     QString::fromStdString(m_backup->url()));
    auto& d = Open([](CDlgSendEmail& dialog) {
        dialog.SetSubject(Q("通知"));
        dialog.SetTransferTimeouts(1000, 5000);
    });
    d.AddAddressLines(Lines(120));
    m_boxes->clear();
    bool allSent = true;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(SendNowAndWait(&allSent));
    EXPECT_LT(clock.elapsed(), TimeBoundMs(8000));
    EXPECT_FALSE(allSent);
    // The box names the servers it could not reach and the key that would name one.
    auto hostPort = [](const std::string& url) {
        const QUrl parsed(QString::fromStdString(url));
        return QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port());
    };
    EXPECT_EQ(m_boxes->texts(),
              (QStringList{Q("确定发送?"),
                           Q("连接服务器失败：无法连接邮件服务器 %1, %2。\n"
                             "尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 MailServer。")
                               .arg(hostPort(m_main->url()), hostPort(m_backup->url()))}));
    EXPECT_EQ(rows("SELECT content,count,isFail,sendType FROM sendInfo"),
              std::vector<std::string>{"通知|120|1|3"});
    EXPECT_EQ(rows("SELECT count(*) FROM sendNums"), std::vector<std::string>{"120"});
    EXPECT_TRUE(d.isVisible());
}

// A timed mail stays in the program: the composer keeps it, nothing reaches
// the server, and the main window's minute timer sends it once its time has
// come, after the composer is long closed.
TEST_F(EmailComposer, ATimedMailIsKeptAndTheMainWindowSendsItAtItsTime) {
    auto& d = Open([](CDlgSendEmail& dialog) { dialog.SetSubject(Q("年会")); });
    d.AddAddressLines(Lines(3));
    Body()->setPlainText(Q("三月一日见"));
    m_boxes->clear();
    bool finished = false;
    QObject::connect(&d, &CDlgSendEmail::sendFinished, [&](bool) { finished = true; });
    ASSERT_TRUE(d.SendMail(QStringLiteral("2027-03-01 09:30:00")));
    ASSERT_TRUE(WaitUntil([&] { return finished; }, kMailSendBound));
    ASSERT_EQ(m_boxes->texts().size(), 2);
    EXPECT_TRUE(m_boxes->texts().at(1).contains(QStringLiteral("2027-03-01 09:30")))
        << m_boxes->texts().join('|').toStdString();
    EXPECT_EQ(m_peer.messages(1, 500).size(), 0u) << "a timed mail went out at once";
    EXPECT_EQ(rows("SELECT DISTINCT status FROM sendNums"), std::vector<std::string>{"待发送"});
    m_dialog.reset();

    m_main->script("GetAllInfo2",
                   LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}, {"SERVICECODE", ""}}));
    const ModalRunner previous = SetModalRunner([](QDialog&) { return int(IDCANCEL); });
    QDateTime now(QDate(2027, 3, 1), QTime(9, 29, 10));
    m_window =
        std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
    m_window->setClock([&now] { return now; });
    m_window->show();
    ASSERT_TRUE(WaitUntil([&] { return m_window->commandsReady(); }, kMailSendBound));
    ASSERT_NE(m_window->timer(15), nullptr);
    EXPECT_TRUE(m_window->timer(15)->isActive());
    EXPECT_EQ(m_window->timer(15)->interval(), 60000);
    const auto tickAt = [&](const QTime& time) {
        now = QDateTime(QDate(2027, 3, 1), time);
        m_window->OnTimer(15);
        return WaitUntil([&] { return !m_window->timedMailWorkerRunning(); }, kMailSendBound);
    };
    ASSERT_TRUE(tickAt(QTime(9, 29, 10)));
    EXPECT_EQ(m_peer.messages(1, 300).size(), 0u);
    ASSERT_TRUE(tickAt(QTime(9, 30, 10)));
    const auto& mails = m_peer.messages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos.size(), 3);
    EXPECT_EQ(mails[0].login, serial());
    EXPECT_EQ(rows("SELECT content,count,isFail FROM sendInfo"), std::vector<std::string>{"年会|3|0"});
    ASSERT_TRUE(tickAt(QTime(9, 31, 10)));
    EXPECT_EQ(m_peer.messages(2, 300).size(), 1u);
    m_window.reset();
    SetModalRunner(previous);
}

TEST_F(EmailComposer, Screenshots) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        auto& d = Open([](CDlgSendEmail& dialog) {
            dialog.SetNumberTriples({QStringLiteral("zhang.san@example.com"), Q("张三"), QStringLiteral("0"),
                                     QStringLiteral("li.si@example.com"), Q("李四"), QStringLiteral("0")});
            dialog.SetSubject(Q("新品发布会邀请"));
        });
        Body()->setPlainText(Q("尊敬的客户：\n诚邀您参加本周六上午十点的新品发布会。"));
        d.resize(640, 620);
        QApplication::processEvents();
        ASSERT_TRUE(d.grab().save(path("email-composer.png")));
    });
}

} // namespace
