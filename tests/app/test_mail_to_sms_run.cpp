// Mail forwarded as SMS in the real program on a real X server: with
// forwarding switched on and one mail waiting in a real POP3 mailbox, the
// mail worker started at login sends it to the group within seconds, once,
// and records the send under the service's id.
#include "platform/ini.h"
#include "tests/support/end_to_end_run.h"
#include "tests/support/mail_fixtures.h"
#include "tests/support/pop3_server.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

using MailToSmsRun = TrialScreenRun;

TEST_F(MailToSmsRun, OneWaitingMailGoesOutOnce) {
    if (!Pop3Server::Available())
        GTEST_SKIP() << "dovecot is not installed";
    Pop3Server pop;
    ASSERT_TRUE(pop.start()) << pop.error().toStdString();
    pop.addMail(QpUtf8Mail().bytes);

    ProgramRun run;
    QProcess* program = StartProgram(
        run, QStringLiteral("[SysSetting]\r\nAuto7=0\r\n[EmailSetting]\r\nReceive=1\r\nGroupId=客户\r\n"
                            "Email=%1\r\nPwd=%2\r\nPOP3=127.0.0.1\r\nPopPort=%3\r\n")
                 .arg(QLatin1String(Pop3Server::kUser), QLatin1String(Pop3Server::kPassword))
                 .arg(pop.port()));
    ASSERT_TRUE(program);
    // The test server offers no STLS: its plain login is allowed, before the
    // login starts the worker.
    ASSERT_TRUE(ini::WriteString(run.file(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                                 QStringLiteral("MailAllowPlainLogin"), QStringLiteral("1")));
    // The group is there before the login starts the worker: a first pass
    // that found no group would take the mail as handled and send nothing.
    ASSERT_TRUE(
        DatabaseExec(run, "INSERT INTO ContactGroup (GroupID,GroupName,MasterID) VALUES (5,'客户',0)"));
    ASSERT_TRUE(DatabaseExec(run, "INSERT INTO ContactList (name,mobileNum,groupID,perNO,isDeleted) "
                                  "VALUES ('试用','13800138000',5,1,0)"));
    ASSERT_TRUE(LogIn()) << run.runLog().toStdString();

    ASSERT_TRUE(WaitUntil([&] { return service->log().contains(QStringLiteral("qxSmsSend sn=")); },
                          milliseconds(TimeBoundMs(20000))))
        << run.runLog().toStdString();
    ASSERT_TRUE(
        WaitUntil([&] { return !DatabaseRows(run, "SELECT 1 FROM sendNums WHERE rrid<>''").isEmpty(); },
                  milliseconds(TimeBoundMs(10000))))
        << run.runLog().toStdString();
    // A second pass comes 10 s later and finds the mail handled.
    ASSERT_TRUE(WaitUntil([&] { return run.runLog().contains(QStringLiteral("已经处理过的邮件不再处理")); },
                          milliseconds(TimeBoundMs(20000))))
        << run.runLog().toStdString();
    const QStringList sends = service->log().split(QLatin1Char('\n')).filter(QStringLiteral("qxSmsSend sn="));
    ASSERT_EQ(sends.size(), 1) << service->log().toStdString();
    EXPECT_TRUE(sends[0].contains(QStringLiteral("mobile=13800138000")));
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("-> (\\d+)$")).match(sends[0].trimmed());
    ASSERT_TRUE(id.hasMatch()) << sends[0].toStdString();
    EXPECT_EQ(DatabaseRows(run, "SELECT i.isFail,n.numOrMailAddr,n.rrid FROM sendInfo i JOIN sendNums n "
                                "ON n.sendID=i.sendID"),
              QStringLiteral("0|13800138000|%1;").arg(id.captured(1)));
    EXPECT_FALSE(run.runLog().contains(QLatin1String(Pop3Server::kPassword)));

    EXPECT_EQ(run.command(QStringLiteral("quit")), 0);
    program->waitForFinished(TimeBoundMs(15000));
    EXPECT_EQ(program->state(), QProcess::NotRunning);
}

} // namespace
