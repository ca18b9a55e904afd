/*
 * Expands a periodic rule into explicit "yyyy-MM-dd HH:mm" occurrence times. A Collector holds the
 * rule's time, `now` and the end date as texts. One collector function per rule kind walks dates
 * from `from`, and the collector keeps those not before `now` and ends the walk once a date text
 * passes the end. ExpandPeriodicRule then pulls impossible days back to the month's end, drops
 * entries this moves before `now`, and keeps each remaining time once, in collection order.
 */
#include "automation/periodicity.h"

#include <QSet>
#include <QStringList>

namespace {

const QString kOccurrenceDateFormat = QStringLiteral("yyyy-MM-dd");

// "%d-%s-%s" with month and day in two digits. The text may name a day the
// month does not have (2024-04-31): it is compared as text against the end
// of the range and only corrected once the list is complete.
QString DateText(int year, int month, int day) {
    return QStringLiteral("%1-%2-%3")
        .arg(year)
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

// Leap years are ignored: month 2 day 30 gives 28, month 4 day 31 gives 30, and month 1 day 31
// stays 31.
int CorrectedDay(int month, int day) {
    if (month == 2 && day >= 29)
        return 28;
    if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11))
        return 30;
    return day;
}

class Collector {
public:
    Collector(const PeriodicRule& rule, const QDateTime& now)
        : m_time(rule.time.toString(QStringLiteral("HH:mm:00"))),
          m_now(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
          m_to(rule.to.toString(kOccurrenceDateFormat)) {}

    // Texts compare as dates only while the year has four digits: past
    // 9999-12-31 "10000-01-01" would sort before any end and never stop.
    bool InRange(const QString& date) const { return date.size() == m_to.size() && date <= m_to; }
    // Date and time are compared with `now` as one text. With rule time 09:00 and now "2024-05-01
    // 09:00:30", "2024-05-01 09:00:00" is earlier, so that date is dropped.
    void Add(const QString& date) {
        const QString candidate = date + QLatin1Char(' ') + m_time;
        if (candidate >= m_now)
            m_dates << date;
    }
    const QStringList& Dates() const { return m_dates; }
    const QString& Now() const { return m_now; }

private:
    QString m_time;
    QString m_now;
    QString m_to;
    QStringList m_dates;
};

void CollectDays(const PeriodicRule& rule, Collector& out) {
    for (QDate date = rule.from; out.InRange(date.toString(kOccurrenceDateFormat));
         date = date.addDays(rule.interval))
        out.Add(date.toString(kOccurrenceDateFormat));
}

void CollectWeeks(const PeriodicRule& rule, Collector& out) {
    for (int weekday = 0; weekday < 7; ++weekday) {
        if (!rule.weekdays[std::size_t(weekday)])
            continue;
        // Qt numbers Monday as 1, while the weekdays array puts Monday at index 0, so `weekday +
        // 1` is the Qt day. `ahead` counts the days to its first occurrence on or after `from`: a
        // Wednesday start gives (1 - 3 + 7) % 7 = 5 for Monday and 0 for Wednesday.
        const int ahead = (weekday + 1 - rule.from.dayOfWeek() + 7) % 7;
        for (QDate date = rule.from.addDays(ahead); out.InRange(date.toString(kOccurrenceDateFormat));
             date = date.addDays(7 * qint64(rule.interval)))
            out.Add(date.toString(kOccurrenceDateFormat));
    }
}

void CollectMonths(const PeriodicRule& rule, Collector& out) {
    for (int day : rule.monthDays) {
        int year = rule.from.year();
        int month = rule.from.month();
        // A day already past in the start month begins in the next month. From 2024-12-20, day 15
        // starts at 2025-01-15 and day 25 at 2024-12-25.
        if (rule.from.day() > day && ++month > 12) {
            month = 1;
            ++year;
        }
        for (QString date = DateText(year, month, day); out.InRange(date);
             date = DateText(year, month, day)) {
            out.Add(date);
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

void CollectYears(const PeriodicRule& rule, Collector& out) {
    int year = rule.from.year();
    // The anniversary is compared as text with the start. From 2024-06-01, 03-10 moves to
    // 2025-03-10, while 06-01 stays in 2024.
    if (DateText(year, rule.month, rule.day) < rule.from.toString(kOccurrenceDateFormat))
        ++year;
    for (QString date = DateText(year, rule.month, rule.day); out.InRange(date);
         date = DateText(++year, rule.month, rule.day))
        out.Add(date);
}

} // namespace

PeriodicError CheckPeriodicRange(const QDate& from, const QDate& to, const QDate& today) {
    // Today is checked before the end, so a range wrong on both counts reports StartBeforeToday.
    if (today > from)
        return PeriodicError::StartBeforeToday;
    if (from > to)
        return PeriodicError::StartAfterEnd;
    return PeriodicError::None;
}

PeriodicSchedule ExpandPeriodicRule(const PeriodicRule& rule, const QDateTime& now) {
    PeriodicSchedule result;
    // Month and year rules never read the interval, so only day and week rules refuse one below 1.
    if ((rule.rule == PeriodRule::Day || rule.rule == PeriodRule::Week) && rule.interval < 1) {
        result.error = PeriodicError::BadInterval;
        return result;
    }
    if (!rule.from.isValid() || !rule.to.isValid() || !rule.time.isValid()) {
        result.error = PeriodicError::Empty;
        return result;
    }
    Collector out(rule, now);
    switch (rule.rule) {
    case PeriodRule::Day:
        CollectDays(rule, out);
        break;
    case PeriodRule::Week:
        CollectWeeks(rule, out);
        break;
    case PeriodRule::Month:
        CollectMonths(rule, out);
        break;
    case PeriodRule::Year:
        CollectYears(rule, out);
        break;
    }

    // The correction can move a time into the past (2024-04-31 09:00 is
    // 2024-04-30 09:00) or onto another one (29, 30 and 31 are all 02-28):
    // neither may become an occurrence, or a reminder would be paid twice.
    const QString time = rule.time.toString(QStringLiteral("HH:mm"));
    QSet<QString> seen;
    for (const QString& date : out.Dates()) {
        const int year = date.section(QLatin1Char('-'), 0, 0).toInt();
        const int month = date.section(QLatin1Char('-'), 1, 1).toInt();
        const int day = CorrectedDay(month, date.section(QLatin1Char('-'), 2, 2).toInt());
        const QString entry = DateText(year, month, day) + QLatin1Char(' ') + time;
        // `now` carries seconds, so ":00" is appended to compare a whole minute. For example,
        // 2024-04-31 09:00 is collected at now 2024-04-30 10:00:00, but it becomes 2024-04-30
        // 09:00 and is dropped.
        if (entry + QStringLiteral(":00") < out.Now() || seen.contains(entry))
            continue;
        seen.insert(entry);
        result.times.push_back(entry);
    }
    if (result.times.empty())
        result.error = PeriodicError::Empty;
    return result;
}

// Any index outside 0 to 6 gives an empty text.
QString PeriodicWeekdayName(int mondayBasedIndex) {
    static const char16_t* const kNames[] = {u"星期一", u"星期二", u"星期三", u"星期四",
                                             u"星期五", u"星期六", u"星期日"};
    if (mondayBasedIndex < 0 || mondayBasedIndex > 6)
        return {};
    return QString::fromUtf16(kNames[mondayBasedIndex]);
}
