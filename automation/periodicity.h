#pragma once
// Periodic schedules: a recurrence rule, a time of day and a validity range
// expanded into the explicit occurrence times of a periodic task.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <vector>

enum class PeriodRule { Day = 0, Week = 1, Month = 2, Year = 3 };

struct PeriodicRule {
    PeriodRule rule = PeriodRule::Day;
    int interval = 1;               // every N days or weeks
    std::array<bool, 7> weekdays{}; // Monday to Sunday
    std::vector<int> monthDays;     // days of every month, in list order; repeats allowed
    int month = 1;                  // one day of every year
    int day = 1;
    QDate from; // validity range, both ends included
    QDate to;
    QTime time; // time of day of every occurrence
};

enum class PeriodicError {
    None,
    BadInterval, // an interval below 1 would never advance
    StartBeforeToday,
    StartAfterEnd,
    Empty, // no occurrence in the range
};

struct PeriodicSchedule {
    PeriodicError error = PeriodicError::None;
    std::vector<QString> times; // "%Y-%m-%d %H:%M"
};

// The validity range against today: a start before today or after the end
// is refused.
PeriodicError CheckPeriodicRange(const QDate& from, const QDate& to, const QDate& today);

// Expands `rule` into occurrence times not earlier than `now`. Weekly lists
// are grouped by weekday (all Mondays, then all Tuesdays, ...), monthly ones
// by the day list's order. Days past a month's end are pulled back: 31
// becomes 30 in April, June, September and November, and every day from 29
// on becomes 28 in February, leap years too. A time that comes out twice
// after that is kept once, at its first place.
PeriodicSchedule ExpandPeriodicRule(const PeriodicRule& rule, const QDateTime& now);

// The Chinese weekday names, Monday first; the stored rule uses them.
QString PeriodicWeekdayName(int mondayBasedIndex);
