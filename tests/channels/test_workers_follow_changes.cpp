// The report and mail workers while the user changes what their service calls
// depend on: the account's password (changed at the service), the server,
// the switch to the backup address and the proxy. Both run against the
// loopback services and a real POP3 server; the next poll and the next
// forwarded mail after a change carry it, without a restart.
#include "automation/report_thread.h"
#include "channels/mail_thread.h"
#include "core/account.h"
#include "core/database.h"
#include "core/login_accounts.h"
#include "core/sql.h"
#include "platform/ini.h"
#include "service/service_state.h"
#include "tests/support/mail_fixtures.h"
#include "tests/support/pop3_server.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace {

using std::chrono::milliseconds;

class WorkersFollowChanges : public ServiceTest {
protected:
    void SetUp() override {
        if (!Pop3Server::Available())
            GTEST_SKIP() << "dovecot is not installed";
        ServiceTest::SetUp();
        ASSERT_TRUE(m_pop.start()) << m_pop.error().toStdString();
        // The test server offers no STLS: a plain login is allowed unless a test says otherwise.
        ini::WriteString(m_folder->file(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                         QStringLiteral("MailAllowPlainLogin"), QStringLiteral("1"));
        for (LoopbackMessagingService* service : {m_main.get(), m_backup.get()}) {
            service->script("report", LoopbackAnswer::Text("-1"));
            service->script("qxSmsSend", LoopbackAnswer::Text("880001"));
        }
        ASSERT_EQ(ExecSql(nullptr, g_pDB,
                          "INSERT INTO ContactGroup (GroupID, GroupName, MasterID) VALUES (7, '客户', 0);"
                          "INSERT INTO ContactList (name, mobileNum, groupID, perNO, isDeleted) "
                          "VALUES ('n', '13800000001', 7, 1, 0);"
                          "INSERT INTO Register (SerNum, PassWd) VALUES ('SN-TEST-01', 'secret');"),
                  SQLITE_OK);
        m_accountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        ini::WriteStrings(m_accountIni, QStringLiteral("EmailSetting"),
                          {{QStringLiteral("Receive"), QStringLiteral("1")},
                           {QStringLiteral("GroupId"), QStringLiteral("客户")},
                           {QStringLiteral("Email"), QLatin1String(Pop3Server::kUser)},
                           {QStringLiteral("Pwd"), QLatin1String(Pop3Server::kPassword)},
                           {QStringLiteral("POP3"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("PopPort"), QString::number(m_pop.port())}});
    }

    void TearDown() override {
        stopWorkers();
        SetProxySettings(nullptr, 0, nullptr, nullptr);
        ServiceTest::TearDown();
    }

    // Both workers as the main window starts them, with short waits.
    void startWorkers() {
        m_reportControl.running = true;
        m_reportControl.stop.reset();
        m_mailControl.running = true;
        m_mailControl.stop.reset();
        ReportWorkerSetup report;
        report.databasePath = SystemDatabasePath();
        report.startDelayMs = 0;
        report.loopDelayMs = 0;
        report.shortWaitMs = 50;
        report.longWaitMs = 50;
        MailWorkerSetup mail;
        mail.databasePath = SystemDatabasePath();
        mail.accountIni = m_accountIni;
        mail.startDelayMs = 0;
        mail.passWaitMs = 50;
        m_report =
            std::async(std::launch::async, [this, report] { ReportThreadProc(m_reportControl, report); });
        m_mail = std::async(std::launch::async, [this, mail] { EmailThreadProc(m_mailControl, mail); });
    }

    void stopWorkers() {
        for (WorkerControl* control : {&m_reportControl, &m_mailControl}) {
            control->running = false;
            control->stop.set();
        }
        if (m_report.valid())
            m_report.wait();
        if (m_mail.valid())
            m_mail.wait();
        m_report = {};
        m_mail = {};
    }

    int reads() const {
        return static_cast<int>(logLines().filter(QStringLiteral("ReceiveEmail,邮件地址=")).size());
    }

    // Puts a new mail in the box once a pass has begun after `readsAtChange`
    // reads: a pass reads every mail in the box and one past the oldest, so
    // the pass under way then has at most that many reads left.
    void addMailAfterThePass(int readsAtChange, const QByteArray& messageId, const QString& text) {
        const int left = m_pop.mailCount() + 1;
        ASSERT_TRUE(
            WaitUntil([&] { return reads() > readsAtChange + left; }, milliseconds(TimeBoundMs(20000))))
            << runLog().toStdString();
        m_pop.addMail(PlainMail(messageId, text));
    }

    // Runs both workers until each has made a call to the main service with
    // the first account, so that they are under way when the test changes
    // something. Each run gets a new mail of its own to forward.
    void startAndWaitForFirstCalls(int run = 1) {
        m_pop.addMail(PlainMail("<first" + QByteArray::number(run) + "@x.test>", QStringLiteral("first")));
        startWorkers();
        ASSERT_TRUE(
            WaitUntil([&] { return !m_main->calls("report").empty() && !m_main->calls("qxSmsSend").empty(); },
                      milliseconds(TimeBoundMs(20000))))
            << runLog().toStdString();
        EXPECT_EQ(m_main->calls("report")[0].field("pwd"), digest());
        EXPECT_EQ(m_main->calls("qxSmsSend")[0].field("pwd"), digest());
    }

    Pop3Server m_pop;
    QString m_accountIni;
    WorkerControl m_reportControl;
    WorkerControl m_mailControl;
    std::future<void> m_report;
    std::future<void> m_mail;
};

// The password changed at the service (as the password dialog stores it):
// the next poll and the next mail give the new digest; no poll after the
// first one with it goes back to the old.
TEST_F(WorkersFollowChanges, NewPasswordReachesTheNextPollAndTheNextMail) {
    startAndWaitForFirstCalls();
    const int readsAtChange = reads();
    ASSERT_TRUE(StoreServicePassword(g_pDB, QStringLiteral("newpass1")));
    const std::string fresh = UpperMd5(QByteArray(kSerial) + "newpass1");

    const auto firstFresh = [&]() -> std::optional<size_t> {
        const auto calls = m_main->calls("report");
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].field("pwd") == fresh)
                return i;
        return std::nullopt;
    };
    EXPECT_TRUE(WaitUntil([&] { return firstFresh().has_value(); }, milliseconds(TimeBoundMs(3000))));
    addMailAfterThePass(readsAtChange, "<second@x.test>", QStringLiteral("second"));
    EXPECT_TRUE(
        WaitUntil([&] { return m_main->calls("qxSmsSend").size() >= 2; }, milliseconds(TimeBoundMs(20000))));
    // A few polls more, to see that they stay with the new password.
    const size_t polls = m_main->calls("report").size();
    WaitUntil([&] { return m_main->calls("report").size() >= polls + 3; }, milliseconds(TimeBoundMs(3000)));
    stopWorkers();

    const auto sends = m_main->calls("qxSmsSend");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].field("content").value_or(""), "second发件人：Sender <sender@example.test>");
    EXPECT_EQ(sends[1].field("pwd"), fresh);
    EXPECT_EQ(sends[1].field("sn"), kSerial);
    const auto reports = m_main->calls("report");
    const std::optional<size_t> first = firstFresh();
    ASSERT_TRUE(first.has_value());
    for (size_t i = *first; i < reports.size(); ++i)
        EXPECT_EQ(reports[i].field("pwd"), fresh) << "poll " << i;
}

// While nobody is logged in neither worker calls the service: a mail that
// arrives then is neither sent with a stale or empty account nor stored as
// handled, and goes out with the account of the next login.
TEST_F(WorkersFollowChanges, NoCallsWithoutAnAccountAndTheMailWaits) {
    startAndWaitForFirstCalls();
    const AccountFields account = g_pAccount.get();
    g_pAccount.clear();
    // Let the poll and the pass under way end, then count from there.
    std::this_thread::sleep_for(milliseconds(TimeBoundMs(300)));
    const size_t polls = m_main->calls("report").size();
    m_pop.addMail(PlainMail("<waiting@x.test>", QStringLiteral("waiting")));
    std::this_thread::sleep_for(milliseconds(600));
    EXPECT_EQ(m_main->calls("report").size(), polls);
    EXPECT_EQ(m_main->calls("qxSmsSend").size(), 1u);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 1);

    g_pAccount.set(account);
    EXPECT_TRUE(
        WaitUntil([&] { return m_main->calls("qxSmsSend").size() >= 2; }, milliseconds(TimeBoundMs(20000))));
    EXPECT_TRUE(WaitUntil([&] { return m_main->calls("report").size() > polls; }));
    stopWorkers();
    const auto sends = m_main->calls("qxSmsSend");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].field("content").value_or(""), "waiting发件人：Sender <sender@example.test>");
    EXPECT_EQ(sends[1].field("pwd"), digest());
}

// Another server chosen in the network settings, the switch to the backup
// address and a proxy: the next poll and the next mail go there.
TEST_F(WorkersFollowChanges, NewServerOrProxyReachesTheNextPollAndTheNextMail) {
    RawHttpPeer proxy; // a proxy that drops every request it is given
    proxy.setReply({});
    struct Case {
        const char* what;
        std::function<void()> change;
        // Whether the changed target has seen a poll and a send.
        std::function<bool(bool send)> reached;
    };
    const auto proxied = [&](const char* operation) {
        for (const std::string& request : proxy.requests())
            if (RequestBody(request).find(operation) != std::string::npos &&
                RequestLine(request) == "POST " + m_main->url() + " HTTP/1.1")
                return true;
        return false;
    };
    const Case cases[] = {
        {"a server chosen in the settings", [&] { SetServiceUrl(m_backup->url()); },
         [&](bool send) { return !m_backup->calls(send ? "qxSmsSend" : "report").empty(); }},
        {"the switch to the backup address", [&] { SwitchToBackupEndpoint(); },
         [&](bool send) { return !m_backup->calls(send ? "qxSmsSend" : "report").empty(); }},
        {"a proxy", [&] { SetProxySettings("127.0.0.1", proxy.port(), nullptr, nullptr); },
         [&](bool send) { return proxied(send ? "qxSmsSend" : "report"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        StopBackupSwitchThread();
        SetServiceUrl(std::string());
        SetProxySettings(nullptr, 0, nullptr, nullptr);
        m_main->clear();
        m_backup->clear();
        startAndWaitForFirstCalls(n);
        EXPECT_TRUE(m_backup->calls().empty());
        EXPECT_TRUE(proxy.requests().empty());

        const int readsAtChange = reads();
        c.change();
        EXPECT_TRUE(WaitUntil([&] { return c.reached(false); }, milliseconds(TimeBoundMs(3000))));
        const QString text = QStringLiteral("changed %1").arg(n);
        addMailAfterThePass(readsAtChange, QByteArray("<changed") + QByteArray::number(n) + "@x.test>", text);
        EXPECT_TRUE(WaitUntil([&] { return c.reached(true); }, milliseconds(TimeBoundMs(20000))))
            << runLog().toStdString();
        stopWorkers();
        // Only the first mail of the run went to the main service.
        EXPECT_EQ(m_main->calls("qxSmsSend").size(), 1u);
    }
}

} // namespace
