// A birthday greeting in the real program, killed (SIGKILL) at moments spread
// over its minute's work: the minute handled, the greeting held, turned
// pending, sent, its outcome written. Started again within the same minute,
// the program finds the greeting on record exactly once: sent once, or held
// and then failed (to be resent), never lost and never sent twice.
//
// The kill comes from a preload (tests/support/kill_preload.c) at a counted
// durable write of the program to its database or the account's settings (a
// commit's sync, a settings file's sync and rename), counted only once the
// minute before the greeting's was handled, so the count starts with the
// greeting's own minute.
#include "platform/ini.h"
#include "tests/support/end_to_end_run.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

#ifdef CORVELANE_KILL_PRELOAD
namespace {

using std::chrono::milliseconds;

constexpr const char* kGreeted = "13912345678";

// The greeting's minute: the first to begin at least 45 s from now (longer
// under the sanitizers and on a busy machine, where ten of these runs start
// at once), so the start and login are done before it, and with its restart
// on today's date (a start too close to midnight waits for the next day).
QDateTime GreetingMinute() {
    const int lead = std::max(45, TimeBoundMs(25000) / 1000);
    for (;;) {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime soonest = now.addSecs(lead);
        const QDateTime minute(soonest.date(), QTime(soonest.time().hour(), soonest.time().minute()));
        const QDateTime next = minute < soonest ? minute.addSecs(60) : minute;
        if (next.addSecs(120).date() == now.date())
            return next;
        QThread::msleep(static_cast<unsigned long>(now.secsTo(next) * 1000 + 1000));
    }
}

class GreetingKillRun : public TrialScreenRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(GreetingKillRun, TheGreetingIsOnRecordExactlyOnceAfterARestartInItsMinute) {
    const QDateTime minute = GreetingMinute();
    const QString minuteText = minute.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString before = minute.addSecs(-60).toString(QStringLiteral("yyyy-MM-dd HH:mm"));

    ProgramRun run;
    QTemporaryDir control;
    ASSERT_TRUE(control.isValid());
    const QString arm = control.filePath(QStringLiteral("armed"));
    const QString trace = control.filePath(QStringLiteral("trace"));
    QProcessEnvironment& env = run.environment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // The preload comes before the sanitizer's runtime in the load order.
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                   QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVELANE_KILL_PRELOAD));
    env.insert(QStringLiteral("CORVELANE_KILL_AT"), QString::fromLatin1(GetParam()));
    env.insert(QStringLiteral("CORVELANE_KILL_ARM"), arm);
    env.insert(QStringLiteral("CORVELANE_KILL_TRACE"), trace);
    // The database and the account's settings; not the daily copy, which
    // may run in the same minute.
    const QString folder = QFileInfo(run.folder()).canonicalFilePath();
    env.insert(QStringLiteral("CORVELANE_KILL_PATHS"), folder + QStringLiteral("/DB/SystemData.db3:") +
                                                           folder + QLatin1Char('/') +
                                                           QLatin1String(kSerial) + QStringLiteral(".ini"));
    // The minute is handled within a second of its start, not up to a minute late.
    env.insert(QStringLiteral("CORVELANE_TEST_MINUTE_TICK_MS"), QStringLiteral("1000"));

    QProcess* program = StartProgram(
        run, QStringLiteral("[DateMSG]\r\nName1=birthDay\r\nAutoSend1=1\r\nPreDays1=0\r\nSendTime1=%1\r\n"
                            "Content1=生日快乐\r\n")
                 .arg(minute.toString(QStringLiteral("HH:mm:00"))));
    ASSERT_TRUE(program);
    const std::string seed =
        QStringLiteral("INSERT INTO ContactList (name,mobileNum,birthDay,groupID,perNO,isDeleted) "
                       "VALUES ('寿星','%1','2000-%2',0,1,0);")
            .arg(QLatin1String(kGreeted), minute.toString(QStringLiteral("MM-dd")))
            .toStdString();
    ASSERT_TRUE(DatabaseExec(run, seed.c_str()));
    ASSERT_TRUE(LogIn()) << run.runLog().toStdString();

    // Counting starts once the minute before is handled (nothing due in it).
    const QString ini = run.file(QLatin1String(kSerial) + QStringLiteral(".ini"));
    const auto handled = [&] {
        return ini::ReadString(ini, QStringLiteral("MinuteTimer"), QStringLiteral("DateMessages"));
    };
    ASSERT_TRUE(WaitUntil([&] { return handled() >= before; }, milliseconds(TimeBoundMs(130000))))
        << run.runLog().toStdString();
    ASSERT_LT(QDateTime::currentDateTime(), minute) << "the login ran into the greeting's minute";
    ASSERT_TRUE(QFile(arm).open(QIODevice::WriteOnly));

    const bool killed = program->waitForFinished(TimeBoundMs(40000));
    QFile traceFile(trace);
    traceFile.open(QIODevice::ReadOnly);
    const QString writes = QString::fromUtf8(traceFile.readAll());
    ASSERT_TRUE(killed && program->exitStatus() == QProcess::CrashExit)
        << "no kill at write " << GetParam() << " of the minute's work:\n"
        << writes.toStdString();
    const QDateTime restart = QDateTime::currentDateTime();
    ASSERT_EQ(restart.toString(QStringLiteral("yyyy-MM-dd HH:mm")), minuteText)
        << "killed after the greeting's minute:\n"
        << writes.toStdString();

    // The next start, within the same minute, without the kill.
    QFile::remove(arm);
    program = run.start();
    ASSERT_TRUE(WaitForLogin(milliseconds(TimeBoundMs(15000)))) << run.runLog().toStdString();
    ASSERT_TRUE(LogIn()) << run.runLog().toStdString();

    // Settled: the greeting's minute handled, a second minute gone by, and
    // nothing held or half-sent left to the date job.
    const char* kRecord = "SELECT i.isFail,IFNULL(i.isDraft,0),IFNULL(n.status,'') FROM sendNums n "
                          "JOIN sendInfo i ON i.sendID=n.sendID WHERE n.numOrMailAddr='13912345678'";
    const auto calls = [&] {
        return service->log()
            .split(QLatin1Char('\n'))
            .filter(QStringLiteral("qxSmsSend sn=%1 mobile=%2 ")
                        .arg(QLatin1String(kSerial), QLatin1String(kGreeted)))
            .size();
    };
    const QDateTime settleFrom = minute.addSecs(65);
    QString last;
    int steady = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QString now = DatabaseRows(run, kRecord) + QString::number(calls());
            steady = now == last ? steady + 1 : 0;
            last = now;
            return handled() >= minuteText && QDateTime::currentDateTime() >= settleFrom && steady >= 3 &&
                   !now.contains(QStringLiteral("|2|"));
        },
        milliseconds(TimeBoundMs(120000))))
        << last.toStdString() << "\n"
        << run.runLog().toStdString();

    const QString record = DatabaseRows(run, kRecord);
    const int sent = calls();
    EXPECT_EQ(record.count(QLatin1Char(';')), 1)
        << "killed at write " << GetParam() << ", record: " << record.toStdString() << "\n"
        << writes.toStdString() << service->log().toStdString();
    EXPECT_LE(sent, 1) << service->log().toStdString();
    // Not sent: a failed record the user can resend, or, killed between the
    // pending write and the call, one whose outcome is unknown.
    if (sent == 0)
        EXPECT_TRUE(record == QStringLiteral("1|0|;") || record == QStringLiteral("0|0|未知;"))
            << record.toStdString() << "\n"
            << writes.toStdString();
    else
        EXPECT_TRUE(record.startsWith(QStringLiteral("0|0|"))) << record.toStdString();

    run.command(QStringLiteral("quit"));
    if (!program->waitForFinished(TimeBoundMs(15000)))
        program->kill();
}

// Before and after each of the first durable writes once the greeting's
// minute has come, and after the last of them.
INSTANTIATE_TEST_SUITE_P(SpreadOverTheMinute, GreetingKillRun,
                         ::testing::Values("1b", "1a", "2b", "2a", "3b", "3a", "4b", "4a", "5b", "5a"));

} // namespace
#endif
