/*
 * Works out who is due for date messages and reminders from the contacts and the holidays, with
 * today handed in by the caller. DateInYear and NextOccurrence turn a stored month and day into
 * the next calendar date, folding 29 February onto the 28th in a common year.
 * BirthdayReminderNumbers and DueHolidays read each row's month and day through SmallNumber and
 * keep the dates inside the reminder window. MatchDateField instead matches the event's "MM-dd"
 * text in SQL, once IsDateField has accepted the field. Failed queries are logged and give an
 * empty result.
 */
#include "automation/date_rules.h"

#include "core/convert.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/sql.h"
#include "platform/ini.h"

#include <algorithm>
#include <utility>

namespace {

// One message for the query failures of MatchDateField and BirthdayReminderNumbers.
const char kMatchError[] = "查询日期类型短信中的日期出错了";
const QString kRuleDateFormat = QStringLiteral("yyyy-MM-dd");

// True for one or two ASCII digits only: "7" and "33" pass, while "", "123" and "1a" fail.
// SmallNumber uses the same test, since a month or a day is also one or two digits.
bool IsUserFieldId(const QString& field) {
    if (field.isEmpty() || field.size() > 2)
        return false;
    return std::all_of(field.begin(), field.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A whole number of one or two digits held in a column (month, day).
int SmallNumber(const QString& text) {
    // Anything else, such as "1a" or an empty column, becomes 0, and NextOccurrence's validity
    // check then rejects it as no month or day.
    if (!IsUserFieldId(text))
        return 0;
    return text.toInt();
}

} // namespace

int LeadDays(const QString& text) {
    // A negative leading number becomes 0, so the window never starts before today.
    return std::max(0, LeadingNumber(text));
}

QDate DateInYear(int year, int month, int day) {
    // Only 29 February is moved: in 2023 it becomes 2023-02-28. Other impossible dates, such as
    // 04-31, stay invalid.
    if (month == 2 && day == 29 && !QDate::isLeapYear(year))
        day = 28;
    return QDate(year, month, day);
}

QDate NextOccurrence(int month, int day, const QDate& today) {
    // A month-day no leap year holds is no date at all.
    if (!QDate(2000, month, day).isValid())
        return {};
    const QDate thisYear = DateInYear(today.year(), month, day);
    // A date equal to today counts as this year's occurrence. With today 2024-05-10, 05-10 gives
    // 2024-05-10, and 03-01 has passed, so it gives 2025-03-01.
    return thisYear < today ? DateInYear(today.year() + 1, month, day) : thisYear;
}

bool IsDateField(sqlite3* db, const QString& field) {
    // Names under three characters are taken as user field ids and are not checked against the
    // table. Longer names must be a ContactList column.
    if (field.size() < 3)
        return IsUserFieldId(field);
    return IsTableColumn(db, "ContactList", UnicodeToUtf8(field));
}

bool MatchDateField(sqlite3* db, const QString& field, int leadDays, const QDate& today,
                    std::vector<DateMatch>& out) {
    out.clear();
    if (!IsDateField(db, field)) {
        LogWrite(g_logRun,
                 "ERROR,the date message's field is no date field of the contacts: " + LogEscape(field));
        return false;
    }
    const QDate event = today.addDays(leadDays);
    const QString target = event.toString(QStringLiteral("MM-dd"));
    // On 28 February of a common year the contacts born on the 29th are due too.
    const QString leapDay = event.month() == 2 && event.day() == 28 && !QDate::isLeapYear(event.year())
                                ? QStringLiteral("02-29")
                                : target;
    // substr(x,6,5) takes the "MM-dd" of a "YYYY-MM-DD" value. A user field id is bound as ?3 and
    // joined through autoFieldInfo.personID. A column name cannot be bound as a parameter, so it
    // goes into the text after IsDateField has found it among ContactList's columns.
    const std::string sql =
        field.size() < 3
            ? std::string(
                  "SELECT DISTINCT a.mobileNum,substr(b.fieldValue,6,5) bd \t\t\t\t\t\t FROM ContactList "
                  "a,autoFieldInfo b\t\t\t\t\t\t WHERE  a.perNO=b.personID \t\t\t\t\t\t AND a.isDeleted =0 "
                  "\t\t\t\t\t\t AND a.mobileNum IS NOT NULL  AND a.mobileNum !='' \t\t\t\t\t\t AND bd IS NOT "
                  "NULL AND (bd = ?1 OR bd = ?2) \t\t\t\t\t\t AND b.fieldID=?3")
            : "SELECT DISTINCT mobileNum,substr(" + UnicodeToUtf8(field) +
                  ",6,5) bd FROM ContactList WHERE  isDeleted =0 AND mobileNum IS NOT NULL  AND mobileNum "
                  "!='' "
                  "\t\t\t\t\t\t AND bd IS NOT NULL AND (bd = ?1 OR bd = ?2)";
    SqlStatement st(db, sql);
    if (!st.ok()) {
        LogSqlError(SqlErrorText(db), st.prepareResult(), kMatchError);
        return false;
    }
    // Both ?1 and ?2 are bound even on other days, where both hold the same text. With lead 3 from
    // 2023-02-25, the event is 2023-02-28, which matches "02-28" and "02-29".
    st.bind(1, target).bind(2, leapDay);
    if (field.size() < 3)
        st.bind(3, static_cast<int64_t>(field.toInt()));
    const QString date = event.toString(kRuleDateFormat);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        out.push_back({st.qtext(0), date});
    if (rc != SQLITE_DONE) {
        LogSqlError(SqlErrorText(db), rc, kMatchError);
        // A step failure drops the rows already collected, so a caller never acts on part of the
        // list.
        out.clear();
        return false;
    }
    return true;
}

std::vector<QString> BirthdayReminderNumbers(sqlite3* db, int leadDays, const QDate& today) {
    // One pass over the contacts: every birthday from today up to `leadDays`
    // days ahead is due, as the holidays are.
    SqlStatement st(db,
                    "SELECT mobileNum,substr(birthDay,6,2),substr(birthDay,9,2) FROM ContactList "
                    "WHERE isDeleted=0 AND mobileNum IS NOT NULL AND mobileNum!='' AND birthDay IS NOT NULL "
                    "AND length(birthDay)>=10");
    std::vector<std::pair<QDate, QString>> due;
    if (!st.ok()) {
        LogSqlError(SqlErrorText(db), st.prepareResult(), kMatchError);
        return {};
    }
    // The window is inclusive at both ends, so lead 0 keeps only birthdays that fall today.
    const QDate last = today.addDays(leadDays);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        // The month is at characters 6-7 and the day at 9-10 of "YYYY-MM-DD". The length filter in
        // the query makes sure both are present.
        const QDate next = NextOccurrence(SmallNumber(st.qtext(1)), SmallNumber(st.qtext(2)), today);
        if (next.isValid() && next <= last)
            due.emplace_back(next, st.qtext(0));
    }
    if (rc != SQLITE_DONE) {
        LogSqlError(SqlErrorText(db), rc, kMatchError);
        return {};
    }
    // The nearest birthdays first; a number held by several groups once.
    std::sort(due.begin(), due.end());
    std::vector<QString> numbers;
    for (const auto& [date, number] : due)
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
            numbers.push_back(number);
    return numbers;
}

HolidayTipSettings HolidayTipSettings::Read(const QString& accountIni) {
    HolidayTipSettings s;
    const QString section = QStringLiteral("HolidayTip");
    s.on =
        ini::ReadString(accountIni, section, QStringLiteral("AutoTip"), QString(), 20) == QLatin1String("1");
    s.preDays = ini::ReadString(accountIni, section, QStringLiteral("preDays"), QString(), 20);
    return s;
}

std::vector<HOLIDAYCONTENT> DueHolidays(sqlite3* db, int leadDays, const QDate& today) {
    std::vector<HOLIDAYCONTENT> out;
    SqlStatement st(db,
                    "SELECT month,day,name,recID FROM holidaySMS WHERE type=0 OR type=2 ORDER BY month,day");
    // A failed prepare returns the empty list without a log.
    if (!st.ok())
        return out;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const QDate date =
            NextOccurrence(SmallNumber(st.qtext(0).trimmed()), SmallNumber(st.qtext(1).trimmed()), today);
        if (!date.isValid()) {
            LogWriteString(g_logRun,
                           QStringLiteral("ERROR,holiday recID=%1 has no valid month and day (%2-%3); it is "
                                          "not listed")
                               .arg(st.qtext(3), st.qtext(0), st.qtext(1)));
            continue;
        }
        // With lead 3 and today 2024-09-28, a 10-01 holiday gives 2024-10-01, and 3 days earlier
        // is 2024-09-28, so it is listed. NextOccurrence never returns a past date, so the holiday
        // itself is the upper end.
        if (date.addDays(-leadDays) <= today)
            out.push_back({date.toString(kRuleDateFormat), st.qtext(2)});
    }
    return out;
}
