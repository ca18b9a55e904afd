// A task reminder in the real program on a real X server, against the trial
// service program: a task stored before the start reminds in its minute
// without any wizard run, and "标记完成" in the popup marks exactly that
// occurrence done, which stays done after the program is told to quit.
#include "tests/support/end_to_end_run.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"

#include <QDateTime>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Early enough in its minute that login is done before the next one.
QDateTime StartMoment() {
    for (;;) {
        const QDateTime now = QDateTime::currentDateTime();
        if (now.time().second() <= 40)
            return now;
        QThread::msleep(static_cast<unsigned long>(1000 * (61 - now.time().second())));
    }
}

using TaskReminderRun = TrialScreenRun;

TEST_F(TaskReminderRun, ReminderInTheMinuteAfterStartAndMarkCompleted) {
    const QDateTime start = StartMoment();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    // Five minutes of lead: the reminder is due in the minute after the start.
    const QString occurrence = start.addSecs(6 * 60).toString(format);
    const QString nextDay = start.addSecs(6 * 60).addDays(1).toString(format);
    const std::string seed =
        QStringLiteral("INSERT INTO taskInfo (taskType,name,description,wndPreMinute,smsPreMinute,smsTipNums,"
                       "smsContent,taskID,creatTime,isSingle,periodType,periodValue1,periodValue2) "
                       "VALUES (2,'晨会提醒','','5','','','',1,'2026-01-01 08:00:00',0,0,'1','');"
                       "INSERT INTO taskDetail (taskID,fullTime,isCompleted) VALUES (1,'%1',0),(1,'%2',0);")
            .arg(occurrence, nextDay)
            .toStdString();

    ProgramRun run;
    QProcess* program = StartProgram(run, QString());
    ASSERT_TRUE(program);
    ASSERT_TRUE(DatabaseExec(run, seed.c_str()));
    ASSERT_TRUE(LogIn()) << run.runLog().toStdString();

    const QString popup = QStringLiteral("任务界面提醒");
    ASSERT_TRUE(
        WaitUntil([&] { return !x->windowNamed(popup).isEmpty(); }, milliseconds(TimeBoundMs(100000))))
        << "occurrence " << occurrence.toStdString() << "\n"
        << run.runLog().toStdString();

    // The due task is the popup's first row, chosen: two Tabs reach "标记完成".
    const auto marked = [&] {
        return DatabaseRows(run, "SELECT fullTime,isCompleted FROM taskDetail ORDER BY fullTime") ==
               QStringLiteral("%1|1;%2|0;").arg(occurrence, nextDay);
    };
    x->key(QStringLiteral("Tab"), popup);
    x->key(QStringLiteral("Tab"), popup);
    x->key(QStringLiteral("space"), popup);
    ASSERT_TRUE(WaitUntil(marked, milliseconds(TimeBoundMs(10000))))
        << DatabaseRows(run, "SELECT * FROM taskDetail").toStdString();

    EXPECT_EQ(run.command(QStringLiteral("quit")), 0);
    program->waitForFinished(TimeBoundMs(15000));
    EXPECT_EQ(program->state(), QProcess::NotRunning);
    EXPECT_TRUE(marked()) << DatabaseRows(run, "SELECT * FROM taskDetail").toStdString();
}

} // namespace
