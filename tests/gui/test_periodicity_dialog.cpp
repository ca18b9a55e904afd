// The periodic schedule builder as the wizard uses it: what it writes into
// the task, the refusals and the question, and reopening a stored task.
#include "automation/task_setting.h"
#include "core/string_table.h"
#include "gui/automation/periodicity_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFontMetrics>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every dialog here reads this fixed clock, 2024-05-01 10:00:30, so "today", the dropping of past
// times and the five-minute question give the same answers on each run; 09:00 that day is already
// past, and 10:04 is less than five minutes ahead.
const QDateTime kNow = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 30));

class Periodicity : public ::testing::Test {
protected:
    // Builds the dialog on an optional stored task (nullptr for a new one) and points it at
    // m_current, which an accepted OK fills; the clock is set before any check runs, so every
    // expectation is measured from kNow.
    std::unique_ptr<CDlgPeriodicity> Open(const TASK_SETTING* existing = nullptr) {
        auto d = std::make_unique<CDlgPeriodicity>(existing, &m_current);
        d->SetClock([] { return kNow; });
        return d;
    }
    // Sets the start date, the end date and the run time, in that order, from ISO dates and an
    // "HH:mm" time; a string that does not parse gives an invalid QDate or QTime, so callers pass
    // well-formed values.
    static void Range(CDlgPeriodicity& d, const char* from, const char* to, const char* time) {
        Child<QDateEdit>(d, "21008")->setDate(QDate::fromString(QString::fromLatin1(from), Qt::ISODate));
        Child<QDateEdit>(d, "1009")->setDate(QDate::fromString(QString::fromLatin1(to), Qt::ISODate));
        Child<QTimeEdit>(d, "31010")
            ->setTime(QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm")));
    }
    // Copies the occurrence list into a QStringList so one EXPECT_EQ can compare it, order
    // included, with a QStringList literal.
    static QStringList Times(const TASK_SETTING& task) {
        QStringList list;
        for (const QString& t : task.occurrenceTimes)
            list << t;
        return list;
    }

    // Refused cases check that it still holds the defaults: periodType -1 and no times.
    TASK_SETTING m_current;
    // Every message box the dialog raises lands here: texts() shows what the user would have seen,
    // and queueAnswer() chooses the reply.
    MessageBoxRecorder m_boxes;
};

TEST_F(Periodicity, WritesRuleAndListIntoTheTask) {
    auto d = Open();
    // With interval 2 from 05-01 to 05-06 at 09:00, the candidates are 05-01, 05-03 and 05-05;
    // 05-01 09:00 is before kNow and is dropped, which leaves the two expected times.
    Child<QSpinBox>(*d, "1055")->setValue(2);
    Range(*d, "2024-05-01", "2024-05-06", "09:00");
    // Preset, so the check below shows that the day rule writes only periodType and periodValue1.
    m_current.periodValue2 = QStringLiteral("kept");
    d->OnOK();
    EXPECT_EQ(d->result(), 1003);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    EXPECT_EQ(Times(m_current), QStringList({"2024-05-03 09:00", "2024-05-05 09:00"}));
    EXPECT_EQ(m_current.periodType, 0);
    EXPECT_EQ(m_current.periodValue1, "2");
    EXPECT_EQ(m_current.periodValue2, "kept"); // the day rule leaves it

    // Week: the last checked weekday names the rule.
    auto w = Open();
    Child<QRadioButton>(*w, "1028")->setChecked(true);
    Child<QCheckBox>(*w, "1157")->setChecked(true);
    Child<QCheckBox>(*w, "1011")->setChecked(true);
    Range(*w, "2024-05-01", "2024-05-20", "09:00");
    w->OnOK();
    EXPECT_EQ(w->result(), 1003);
    EXPECT_EQ(m_current.periodType, 1);
    // The week's interval control was left alone, so its default of 1 is written.
    EXPECT_EQ(m_current.periodValue1, "1");
    EXPECT_EQ(m_current.periodValue2, QStringLiteral("星期五"));
    // Both weekdays fall between 05-01 and 05-20, with Fridays on 05-03, 05-10 and 05-17 and
    // Mondays on 05-06, 05-13 and 05-20; all of one weekday's dates come before the next
    // weekday's, so 05-03 is not first.
    EXPECT_EQ(Times(m_current).first(), "2024-05-06 09:00"); // Mondays first

    // Month: the day list's last row.
    auto m = Open();
    Child<QRadioButton>(*m, "21029")->setChecked(true);
    EXPECT_FALSE(Child<QWidget>(*m, "1124")->isHidden());
    auto* days = Child<QComboBox>(*m, "21041");
    days->setCurrentText(QStringLiteral("31"));
    m->OnAddDay();
    days->setCurrentText(QStringLiteral("15"));
    m->OnAddDay();
    // The 31st lands on June's last day, 06-30; an end on 07-05 keeps that date and leaves out
    // 07-15 and 07-31. The rows come out grouped by day in the order they were added, 31 before
    // 15.
    Range(*m, "2024-05-01", "2024-07-05", "09:00"); // "2024-06-31" needs an end after 06-30
    m->OnOK();
    EXPECT_EQ(m_current.periodType, 2);
    EXPECT_EQ(m_current.periodValue1, "15");
    EXPECT_EQ(Times(m_current),
              QStringList({"2024-05-31 09:00", "2024-06-30 09:00", "2024-05-15 09:00", "2024-06-15 09:00"}));
}

TEST_F(Periodicity, RefusalsKeepTheDialogOpen) {
    const struct {
        const char* name;
        const char *from, *to, *time;
        bool week; // the week rule with no weekday checked
        QString message;
    } cases[] = {
        {"start before today", "2024-04-30", "2024-05-06", "11:00", false,
         QStringLiteral("开始日期应大于等于当前日期")},
        {"start after end", "2024-05-07", "2024-05-06", "11:00", false,
         QStringLiteral("开始日期应小于等于结束日期")},
        {"nothing in range", "2024-05-01", "2024-05-06", "11:00", true,
         QStringLiteral("选择的周期内执行任务的时间数为空,请确认选择的频率,日期及起止日期")},
        {"only past times", "2024-05-01", "2024-05-01", "09:00", false,
         QStringLiteral("选择的周期内执行任务的时间数为空,请确认选择的频率,日期及起止日期")},
    };
    // Each case starts from a fresh task and a cleared recorder, so one refusal's box or partial
    // write cannot leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_current = TASK_SETTING();
        auto d = Open();
        if (c.week)
            Child<QRadioButton>(*d, "1028")->setChecked(true);
        Range(*d, c.from, c.to, c.time);
        d->OnOK();
        // A refused OK leaves result() at kStayedOpen, shows exactly one box, and writes neither
        // the times nor the rule.
        EXPECT_EQ(d->result(), kStayedOpen);
        EXPECT_EQ(m_boxes.texts(), QStringList({c.message}));
        EXPECT_TRUE(m_current.occurrenceTimes.empty());
        EXPECT_EQ(m_current.periodType, -1);
    }

    m_boxes.clear();
    auto d = Open();
    Child<QRadioButton>(*d, "21029")->setChecked(true);
    // In month mode with no day row chosen, deleting shows a box and removes nothing.
    d->OnDeleteDays();
    EXPECT_EQ(m_boxes.texts(), QStringList({QStringLiteral("请选择要删除的记录")}));
}

TEST_F(Periodicity, AsksWhenTheFirstOccurrenceIsWithinFiveMinutes) {
    const QString question = LoadStr(146);
    // At 10:00:30, a first run at 10:04 is 3.5 minutes away, so the dialog asks; the queued No
    // keeps it open and stores nothing.
    m_boxes.queueAnswer(IDNO);
    auto no = Open();
    Range(*no, "2024-05-01", "2024-05-03", "10:04");
    no->OnOK();
    EXPECT_EQ(no->result(), kStayedOpen);
    EXPECT_EQ(m_boxes.texts(), QStringList({question}));
    EXPECT_TRUE(m_current.occurrenceTimes.empty());

    m_boxes.clear();
    auto far = Open();
    // 10:06 is 5.5 minutes ahead, which is past the threshold, so OK goes through without a box.
    Range(*far, "2024-05-01", "2024-05-03", "10:06");
    far->OnOK();
    EXPECT_EQ(far->result(), 1003);
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    // Viewing a stored task neither asks nor checks the range.
    TASK_SETTING viewed;
    viewed.readOnly = 1;
    viewed.isSingle = 0;
    viewed.periodType = 0;
    viewed.periodValue1 = QStringLiteral("1");
    // 04-01 lies before kNow, and 05-02 10:04 is more than a day ahead; neither produces a box,
    // because the task is read-only.
    viewed.occurrenceTimes = {QStringLiteral("2024-04-01 10:04"), QStringLiteral("2024-05-02 10:04")};
    m_boxes.clear();
    auto ro = Open(&viewed);
    ro->OnOK();
    EXPECT_EQ(ro->result(), 1003);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(Periodicity, ReopensAStoredTask) {
    // A weekly list is grouped by weekday: its last entry is not its end.
    TASK_SETTING weekly;
    weekly.isSingle = 0;
    weekly.periodType = 1;
    weekly.periodValue1 = QStringLiteral("2");
    weekly.periodValue2 = QStringLiteral("星期五");
    weekly.occurrenceTimes = {QStringLiteral("2024-05-06 08:30"), QStringLiteral("2024-05-20 08:30"),
                              QStringLiteral("2024-05-03 08:30"), QStringLiteral("2024-05-17 08:30")};
    // The start and end are the earliest and latest entries, 05-03 and 05-20, and not the first
    // and last positions; the time comes from the entries' 08:30.
    auto d = Open(&weekly);
    EXPECT_TRUE(Child<QRadioButton>(*d, "1028")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(*d, "1005")->value(), 2);
    EXPECT_EQ(Child<QDateEdit>(*d, "21008")->date(), QDate(2024, 5, 3));
    EXPECT_EQ(Child<QDateEdit>(*d, "1009")->date(), QDate(2024, 5, 20));
    EXPECT_EQ(Child<QTimeEdit>(*d, "31010")->time(), QTime(8, 30));
    EXPECT_FALSE(Child<QCheckBox>(*d, "1011")->isChecked()); // weekdays start unchecked
    EXPECT_TRUE(Child<QWidget>(*d, "1124")->isHidden());

    TASK_SETTING yearly;
    yearly.isSingle = 0;
    yearly.periodType = 3;
    yearly.periodValue1 = QStringLiteral("2");
    yearly.periodValue2 = QStringLiteral("29");
    // Read-only, so the reopened controls come up disabled.
    yearly.readOnly = 1;
    auto y = Open(&yearly);
    EXPECT_TRUE(Child<QRadioButton>(*y, "21030")->isChecked());
    EXPECT_EQ(Child<QComboBox>(*y, "21042")->currentText(), "2");
    EXPECT_EQ(Child<QComboBox>(*y, "21043")->currentText(), "29");
    EXPECT_FALSE(Child<QComboBox>(*y, "21042")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*y, "1160")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(*y, "1012")->isHidden());
}

// Opened on a new task, the builder offers a schedule its OK accepts as it
// stands: every day at the first whole hour at least five minutes ahead,
// for a year.
TEST_F(Periodicity, TheOfferedScheduleIsAccepted) {
    const struct {
        QDateTime now;
        const char* first;
        const char* last;
    } cases[] = {
        {kNow, "2024-05-01 11:00", "2025-04-30 11:00"},
        {QDateTime(QDate(2024, 5, 1), QTime(10, 56)), "2024-05-01 12:00", "2025-04-30 12:00"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 30)), "2025-01-01 00:00", "2025-12-31 00:00"},
    };
    // At 10:00:30 the next whole hour, 11:00, is 59.5 minutes ahead. At 10:56, 11:00 is only 4
    // minutes ahead, so 12:00 is offered. At 23:30 on 12-31, the next hour crosses into 2025-01-01
    // 00:00. The last run is one day short of a year after the first, for example 2025-04-30 for a
    // 2024-05-01 start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        m_boxes.clear();
        m_current = TASK_SETTING();
        // Built here instead of through Open(), so that each case sets its own clock before show()
        // fills in the defaults.
        auto d = std::make_unique<CDlgPeriodicity>(nullptr, &m_current);
        d->SetClock([now = c.now] { return now; });
        d->show();
        EXPECT_TRUE(Child<QRadioButton>(*d, "1027")->isChecked());
        EXPECT_EQ(Child<QSpinBox>(*d, "1055")->value(), 1);
        // A real mouse click on the button, with no control changed, takes the same path a user's
        // first OK would.
        QTest::mouseClick(Child<QPushButton>(*d, "1"), Qt::LeftButton);
        EXPECT_EQ(d->result(), 1003);
        EXPECT_TRUE(m_boxes.texts().isEmpty());
        ASSERT_FALSE(m_current.occurrenceTimes.empty());
        EXPECT_EQ(m_current.occurrenceTimes.front(), QString::fromLatin1(c.first));
        EXPECT_EQ(m_current.occurrenceTimes.back(), QString::fromLatin1(c.last));
        EXPECT_EQ(m_current.periodType, 0);
    }
}

TEST_F(Periodicity, SpeaksTheInterfaceLanguage) {
    SetUiLanguage(kLangEnglish);
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), "Periodic schedule");
    EXPECT_EQ(Child<QRadioButton>(*d, "21030")->text(), "year");
    EXPECT_EQ(Child<QPushButton>(*d, "1160")->text(), "Add");
    // EXPECT failures do not abort the test, so this reset always runs before the next test; the
    // fixture has no TearDown that would do it.
    SetUiLanguage(kLangChinese);
}

class PeriodicityScreenshots : public Periodicity {};

TEST_F(PeriodicityScreenshots, Builder) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    // Screenshots are taken only when a directory is given; elsewhere the test is reported as
    // skipped.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        auto d = Open();
        Child<QRadioButton>(*d, "21029")->setChecked(true);
        // The caption's characters must come from a font, not as empty boxes.
        const QFontMetrics metrics(Child<QRadioButton>(*d, "21029")->font());
        // Each character is checked against the radio button's own font, and any character that
        // fails is reported by its code point.
        for (QChar c : QStringLiteral("周期性设定频率"))
            EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
        // Pending layout and paint events are handled before grab(), so the image shows the month
        // rule's widgets.
        QCoreApplication::processEvents();
        ASSERT_TRUE(d->grab().save(path("periodicity.png")));
    });
}

} // namespace
