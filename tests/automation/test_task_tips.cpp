// Which task reminders are due in a minute: the occurrence less its lead
// minutes, compared by the minute; and which reminders are loaded.
#include "automation/task_tips.h"

#include "core/database.h"
#include "core/sql.h"
#include "tests/support/program_folder.h"
#include "tests/support/stored_tasks.h"
#include "tests/support/test_helpers.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Timers, TaskTipsDueInTheMinute) {
    const std::vector<TASK_TIP> tips = {
        {QStringLiteral("2026-12-11 10:00"), QStringLiteral("0"), 12},
        {QStringLiteral("2026-12-11 10:05"), QStringLiteral("5"), 15},
        {QStringLiteral("2026-12-11 10:00"), QStringLiteral("10"), 21},
        {QStringLiteral("2026-12-12 00:05"), QStringLiteral("10"), 30},         // due the day before
        {QStringLiteral("2026-12-11 11:00"), QStringLiteral("60 minutes"), 31}, // leading number counts
        {QStringLiteral("2026-12-11 12:00"), QString(), 40}, // no lead: due at its own minute
        {QStringLiteral("not a time"), QStringLiteral("0"), 50},
    };
    const struct {
        const char* now;
        QString ids;
    } cases[] = {
        {"2026-12-11 10:00:00", QStringLiteral("12,15,31")},
        {"2026-12-11 10:00:59", QStringLiteral("12,15,31")}, // any second of the minute
        {"2026-12-11 09:50:30", QStringLiteral("21")},
        {"2026-12-11 10:01:00", QString()}, // the next minute: nothing
        {"2026-12-11 09:59:59", QString()},
        {"2026-12-11 23:55:00", QStringLiteral("30")},
        {"2026-12-11 12:00:00", QStringLiteral("40")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(DueTaskTipIds(tips, At(c.now)), c.ids);
    }
    EXPECT_EQ(DueTaskTipIds({}, At("2026-12-11 10:00:00")), QString());
}

QStringList TipTexts(const std::vector<TASK_TIP>& tips) {
    QStringList texts;
    for (const TASK_TIP& tip : tips)
        texts << QStringLiteral("%1|%2|%3").arg(tip.fullTime, tip.preMinutes).arg(tip.taskID);
    return texts;
}

using TaskTips = ProgramFolderTest;

// Only tasks with a window reminder, only occurrences after the minute of
// now, done or not (a task with SMS reminders has its occurrences marked
// done, and its window reminders still show), in time order.
TEST_F(TaskTips, LoadsTheComingWindowRemindersOnly) {
    StoreTask(g_pDB, {12,
                      Q("周会"),
                      Q("5"),
                      {Q("2026-12-11 10:05"), Q("2026-12-11 09:00"), Q("2026-12-11 10:00")},
                      {Q("2026-12-11 10:05")}});
    StoreTask(g_pDB, {15, Q("报表"), Q("10"), {Q("2026-12-11 10:10")}, {}});
    StoreTask(g_pDB, {16, Q("不提醒"), Q(""), {Q("2026-12-11 10:20")}, {}});
    StoreTask(g_pDB, {17, Q("无提醒"), Q("3"), {Q("2026-12-11 10:30")}, {}});
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE taskInfo SET wndPreMinute=NULL WHERE taskID=17"), SQLITE_OK);

    const QDateTime now(QDate(2026, 12, 11), QTime(10, 0, 30));
    std::vector<TASK_TIP> tips = {{Q("stale"), Q("1"), 1}};
    ASSERT_TRUE(LoadTaskTips(g_pDB, now, tips));
    EXPECT_EQ(TipTexts(tips), (QStringList{Q("2026-12-11 10:05|5|12"), Q("2026-12-11 10:10|10|15")}));
    // Both fall in the same minute: one popup for "12,15".
    EXPECT_EQ(DueTaskTipIds(tips, QDateTime(QDate(2026, 12, 11), QTime(10, 0))), Q("12,15"));
    EXPECT_EQ(DueTaskTipIds(tips, QDateTime(QDate(2026, 12, 11), QTime(10, 1))), QString());
}

// The lead is counted in real minutes: on the night summer time begins in
// Berlin, 60 minutes before 03:10 is 01:10 (02:10 does not exist).
TEST_F(TaskTips, LeadCountsRealMinutesAcrossTheClockChange) {
    StoreTask(g_pDB, {30, Q("早班"), Q("60"), {Q("2024-03-31 03:10")}, {}});
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    std::vector<TASK_TIP> tips;
    ASSERT_TRUE(LoadTaskTips(g_pDB, QDateTime(QDate(2024, 3, 31), QTime(0, 30), berlin), tips));
    ASSERT_EQ(tips.size(), 1u);
    const struct {
        QTime at;
        QString ids;
    } cases[] = {{QTime(1, 9), QString()}, {QTime(1, 10), Q("30")}, {QTime(3, 10), QString()}};
    for (const auto& c : cases)
        EXPECT_EQ(DueTaskTipIds(tips, QDateTime(QDate(2024, 3, 31), c.at, berlin)), c.ids)
            << c.at.toString().toStdString();
}

} // namespace
