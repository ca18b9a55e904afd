// Periodic schedules expanded into occurrence times: order, corrections at
// month ends, and what is dropped.
#include "automation/periodicity.h"

#include "tests/support/test_helpers.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Parses the text as a local time with no zone; a text that does not fit the "yyyy-MM-dd HH:mm"
// pattern gives an invalid QDateTime.
QDateTime AtMinute(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Sets only the kind, the date range and the time of day; interval, weekdays, monthDays, month and
// day keep what PeriodicRule starts with, and each case below sets the ones its kind needs.
PeriodicRule Rule(PeriodRule kind, const char* from, const char* to, const char* time = "09:00") {
    PeriodicRule rule;
    rule.rule = kind;
    rule.from = D(from);
    rule.to = D(to);
    rule.time = QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm"));
    return rule;
}

// Copies the schedule's times into a QStringList so that each case can be compared, in order, with
// a literal list.
QStringList Times(const PeriodicSchedule& schedule) {
    QStringList list;
    for (const QString& time : schedule.times)
        list << time;
    return list;
}

TEST(Periodicity, ExpandsEachRuleInItsOrder) {
    PeriodicRule everyTwoDays = Rule(PeriodRule::Day, "2024-05-01", "2024-05-06");
    everyTwoDays.interval = 2;

    // Index 0 is Monday and 4 is Friday; the expected list gives every Monday and then every
    // Friday, so expansion goes weekday by weekday, not in calendar order.
    PeriodicRule mondayFriday = Rule(PeriodRule::Week, "2024-05-01", "2024-05-20");
    mondayFriday.weekdays[0] = true; // Monday
    mondayFriday.weekdays[4] = true; // Friday

    // 2024-05-01 is itself a Wednesday, so an interval of 2 counted from the start gives 05-01,
    // 05-15 and 05-29.
    PeriodicRule everySecondWeek = Rule(PeriodRule::Week, "2024-05-01", "2024-05-31");
    everySecondWeek.interval = 2;
    everySecondWeek.weekdays[2] = true; // Wednesday, the start day itself

    // Day 31 in a shorter month is moved to an earlier day: the expected list gives 04-30 and
    // 06-30, and 02-28 even though 2024 has a 29 February.
    PeriodicRule monthEnds = Rule(PeriodRule::Month, "2024-01-15", "2024-07-31");
    monthEnds.monthDays = {31};
    // Copies the rule and moves only its end, so monthEnds itself still runs to 07-31.
    PeriodicRule monthEndsToApril = monthEnds;
    monthEndsToApril.to = D("2024-04-30");

    // The start, 11-15, lies after the 10th, so November gives nothing; the first time is 12-10,
    // and the run goes on into 2025 until the 02-28 end.
    PeriodicRule tenthFromFifteenth = Rule(PeriodRule::Month, "2024-11-15", "2025-02-28");
    tenthFromFifteenth.monthDays = {10};

    PeriodicRule listOrder = Rule(PeriodRule::Month, "2024-05-01", "2024-06-30");
    // The day list {20, 5} gives all the 20ths before all the 5ths, so the list's order decides
    // the result's order.
    listOrder.monthDays = {20, 5};

    PeriodicRule leapDay = Rule(PeriodRule::Year, "2024-01-01", "2027-12-31");
    leapDay.month = 2;
    leapDay.day = 29;

    // 2024-03-01 lies before the 06-01 start, so the first time is 2025-03-01.
    PeriodicRule yearAfterStart = Rule(PeriodRule::Year, "2024-06-01", "2026-12-31");
    yearAfterStart.month = 3;
    yearAfterStart.day = 1;

    const struct {
        const char* name;
        PeriodicRule rule;
        const char* now;
        QStringList times;
    } cases[] = {
        // 05-01 09:00 is already past at 10:00 on 05-01.
        {"every 2 days", everyTwoDays, "2024-05-01 10:00", {"2024-05-03 09:00", "2024-05-05 09:00"}},
        {"every 2 days, early",
         everyTwoDays,
         "2024-05-01 08:00",
         {"2024-05-01 09:00", "2024-05-03 09:00", "2024-05-05 09:00"}},
        {"Mondays, then Fridays",
         mondayFriday,
         "2024-04-30 00:00",
         {"2024-05-06 09:00", "2024-05-13 09:00", "2024-05-20 09:00", "2024-05-03 09:00", "2024-05-10 09:00",
          "2024-05-17 09:00"}},
        {"every second Wednesday",
         everySecondWeek,
         "2024-04-30 00:00",
         {"2024-05-01 09:00", "2024-05-15 09:00", "2024-05-29 09:00"}},
        {"day 31",
         monthEnds,
         "2024-01-01 00:00",
         {"2024-01-31 09:00", "2024-02-28 09:00", "2024-03-31 09:00", "2024-04-30 09:00", "2024-05-31 09:00",
          "2024-06-30 09:00", "2024-07-31 09:00"}},
        // "2024-04-31" is later than the end "2024-04-30": April has none.
        {"day 31 to 04-30",
         monthEndsToApril,
         "2024-01-01 00:00",
         {"2024-01-31 09:00", "2024-02-28 09:00", "2024-03-31 09:00"}},
        {"day 10 from the 15th, over the year end",
         tenthFromFifteenth,
         "2024-11-01 00:00",
         {"2024-12-10 09:00", "2025-01-10 09:00", "2025-02-10 09:00"}},
        {"day list in list order",
         listOrder,
         "2024-04-30 00:00",
         {"2024-05-20 09:00", "2024-06-20 09:00", "2024-05-05 09:00", "2024-06-05 09:00"}},
        {"29 February yearly",
         leapDay,
         "2023-12-31 00:00",
         {"2024-02-28 09:00", "2025-02-28 09:00", "2026-02-28 09:00", "2027-02-28 09:00"}},
        {"yearly day before the start",
         yearAfterStart,
         "2024-01-01 00:00",
         {"2025-03-01 09:00", "2026-03-01 09:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // now is the moment the expansion starts from; times earlier than it are dropped, as in
        // the first case, where 10:00 drops 05-01 09:00.
        const PeriodicSchedule schedule = ExpandPeriodicRule(c.rule, AtMinute(c.now));
        EXPECT_EQ(schedule.error, PeriodicError::None);
        EXPECT_EQ(Times(schedule), c.times);
    }
}

TEST(Periodicity, CorrectionNeverRepeatsNorGoesPast) {
    // 29, 30 and 31 all fall on 02-28: one occurrence, or the reminder is
    // stored and paid three times. A repeat in the day list is one too.
    PeriodicRule lateDays = Rule(PeriodRule::Month, "2025-02-01", "2025-03-31");
    // In February 2025, days 29, 30 and 31 all become 02-28, which is kept once. The second 31
    // adds nothing, and March keeps each of its days once, in list order.
    lateDays.monthDays = {29, 30, 31, 31};
    EXPECT_EQ(Times(ExpandPeriodicRule(lateDays, AtMinute("2025-01-01 00:00"))),
              QStringList({"2025-02-28 09:00", "2025-03-29 09:00", "2025-03-30 09:00", "2025-03-31 09:00"}));

    // "04-31 09:00" is not earlier than 04-30 10:00 as text, but is once
    // corrected to 04-30 09:00.
    PeriodicRule april = Rule(PeriodRule::Month, "2024-04-30", "2024-05-31");
    april.monthDays = {31};
    // The 31st of April becomes 04-30 09:00, which is earlier than 04-30 10:00 and is dropped, so
    // only 05-31 is left.
    EXPECT_EQ(Times(ExpandPeriodicRule(april, AtMinute("2024-04-30 10:00"))),
              QStringList({"2024-05-31 09:00"}));

    // Nothing left: empty, as when the rule finds nothing at all.
    april.to = D("2024-05-01");
    // With the end at 05-01, April's time is dropped and May's lies past the end, so no time is
    // left and the error is Empty.
    EXPECT_EQ(ExpandPeriodicRule(april, AtMinute("2024-04-30 10:00")).error, PeriodicError::Empty);
    PeriodicRule noWeekday = Rule(PeriodRule::Week, "2024-05-01", "2024-05-31");
    // A weekly rule with no weekday chosen finds no day at all, which also gives Empty.
    EXPECT_EQ(ExpandPeriodicRule(noWeekday, AtMinute("2024-04-30 10:00")).error, PeriodicError::Empty);
}

TEST(Periodicity, TheLastYearTheDatePickerAllowsEndsTheSchedule) {
    // Past 9999-12-31 the next date has a five-digit year; every rule must
    // still stop at the end of the range instead of running on.
    PeriodicRule days = Rule(PeriodRule::Day, "9999-12-01", "9999-12-31");
    // Ten days from 12-01 lands exactly on the 12-31 end; the next date would fall in year 10000.
    days.interval = 10;
    PeriodicRule weeks = Rule(PeriodRule::Week, "9999-12-01", "9999-12-31");
    // 9999-12-06 is the first Monday. Three weeks later is 12-27, and the next step would leave
    // the range.
    weeks.interval = 3;
    weeks.weekdays[0] = true;
    PeriodicRule months = Rule(PeriodRule::Month, "9999-11-01", "9999-12-31");
    months.monthDays = {15};
    PeriodicRule years = Rule(PeriodRule::Year, "9997-01-01", "9999-12-31");
    years.month = 12;
    years.day = 31;
    const struct {
        const char* name;
        PeriodicRule rule;
        QStringList times;
    } cases[] = {
        {"days", days, {"9999-12-01 09:00", "9999-12-11 09:00", "9999-12-21 09:00", "9999-12-31 09:00"}},
        {"weeks", weeks, {"9999-12-06 09:00", "9999-12-27 09:00"}},
        {"months", months, {"9999-11-15 09:00", "9999-12-15 09:00"}},
        {"years", years, {"9997-12-31 09:00", "9998-12-31 09:00", "9999-12-31 09:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting moment lies years before every range, so no time is dropped for being past
        // and only the range end stops each rule.
        EXPECT_EQ(Times(ExpandPeriodicRule(c.rule, AtMinute("2024-01-01 00:00"))), c.times);
    }
}

TEST(Periodicity, RefusesWhatCannotBeBuilt) {
    PeriodicRule zero = Rule(PeriodRule::Day, "2024-05-01", "2024-05-06");
    zero.interval = 0; // would never advance
    EXPECT_EQ(ExpandPeriodicRule(zero, AtMinute("2024-04-30 10:00")).error, PeriodicError::BadInterval);
    // The interval stays 0 and a weekday is chosen, so the result is BadInterval, not Empty.
    zero.rule = PeriodRule::Week;
    zero.weekdays[0] = true;
    EXPECT_EQ(ExpandPeriodicRule(zero, AtMinute("2024-04-30 10:00")).error, PeriodicError::BadInterval);

    const struct {
        const char *from, *to, *today;
        PeriodicError error;
    } ranges[] = {
        {"2024-05-01", "2024-05-06", "2024-05-02", PeriodicError::StartBeforeToday},
        {"2024-05-07", "2024-05-06", "2024-05-01", PeriodicError::StartAfterEnd},
        {"2024-05-01", "2024-05-01", "2024-05-01", PeriodicError::None},
    };
    // A start equal to today, and an end equal to the start, are both allowed; only a start before
    // today or after the end is refused.
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.from);
        EXPECT_EQ(CheckPeriodicRange(D(r.from), D(r.to), D(r.today)), r.error);
    }
}

} // namespace
