/*
 * Finds the contacts whose date field falls, by month and day, within a sending period, and turns
 * them into send records. A display field name is mapped to a checked ContactList column,
 * BatchDateCondition narrows the query to the period's month-days, and the rows, ordered by
 * month-day, are expanded into one dated row for each year of the period that holds them. Results
 * come either as a FIELDVALUE vector or as the compact, stoppable BatchDateList, and
 * MakeBatchDateRecords sets each row's send time.
 */
#include "automation/batch_date.h"

#include "automation/date_rules.h"
#include "core/convert.h"
#include "core/log.h"
#include "core/sql.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

const char kColumnError[] = "批量短信查询固定字段的字段名出错了";
const char kQueryError[] = "批量短信查询最终结果出错了";
const QString kBatchDateFormat = QStringLiteral("yyyy-MM-dd");
// A 29 February contact is due on 28 February in a common year; these two texts carry that rule
// through the condition and the listings.
const QString kLeapDay = QStringLiteral("02-29");
const QString kLeapDayInCommonYear = QStringLiteral("02-28");

QString MonthDay(const QDate& date) {
    return date.toString(QStringLiteral("MM-dd"));
}

// "MM-dd" as month and day; false for any other text.
bool ParseMonthDay(const QString& text, int& month, int& day) {
    // Exactly five characters, with digits around a dash at index 2, so "3-15" or "03/15" fail
    // before any number is read.
    if (text.size() != 5 || text[2] != u'-')
        return false;
    for (int i : {0, 1, 3, 4})
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    month = text.left(2).toInt();
    day = text.mid(3, 2).toInt();
    // A month-day that no year holds (02-30, 13-01) is no occasion.
    return QDate(2000, month, day).isValid();
}

// The month-day as it falls in `year`, for comparing with the period's.
QString MonthDayInYear(const QString& monthDay, int year) {
    // "02-29" in 2023 gives "02-28"; in 2024, and for any other month-day, the text comes back
    // unchanged.
    return monthDay == kLeapDay && !QDate::isLeapYear(year) ? kLeapDayInCommonYear : monthDay;
}

} // namespace

// The start is checked first, so a period that both began before today and ends before it starts
// gets 173; a start on today itself passes.
int CheckBatchDatePeriod(const QDate& from, const QDate& to, const QDate& today) {
    if (from < today)
        return 173;
    if (from > to)
        return 174;
    return 0;
}

// Builds the condition on the query's "MM-dd" bd: from 2024-11-01 to 2025-02-10 the from text is
// greater, so the period wraps the new year and gives "bd<='02-10' OR bd>='11-01'"; 2024-03-01 to
// 2024-05-01 gives a plain range.
QString BatchDateCondition(const QDate& from, const QDate& to) {
    const QString fromMD = MonthDay(from);
    QString toMD = MonthDay(to);
    // The 29th's contacts are due on the 28th of a common year.
    if (toMD == kLeapDayInCommonYear && !QDate::isLeapYear(to.year()))
        toMD = kLeapDay;
    const int span = to.year() - from.year();
    const QString everyDay = QStringLiteral("bd>='01-01' AND  bd<='12-31'");
    // Two or more year boundaries apart, the period holds a whole calendar year, so every
    // month-day occurs.
    if (span > 1)
        return everyDay;
    if (fromMD > toMD)
        return QStringLiteral("bd<='%1' OR bd>='%2'").arg(toMD, fromMD);
    if (from.year() < to.year())
        return everyDay;
    return QStringLiteral("bd>='%1' AND bd<='%2'").arg(fromMD, toMD);
}

// Maps a display field name to the ContactList column that fieldDisplay names for it, taking the
// first row; every failure is logged, a statement error apart from a missing row, and yields an
// empty text.
QString BatchDateColumn(sqlite3* db, const QString& fieldName) {
    SqlStatement st(db, "SELECT nameOfValue FROM fieldDisplay WHERE name=?");
    if (!st.ok()) {
        LogSqlError(SqlErrorText(db), st.prepareResult(), kColumnError);
        return QString();
    }
    st.bind(1, fieldName);
    const int rc = st.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            LogSqlError(SqlErrorText(db), rc, kColumnError);
        else
            LogWrite(g_logRun, std::string("ERROR,") + kColumnError + ",no field " + LogEscape(fieldName));
        return QString();
    }
    const QString column = st.qtext(0);
    // The name comes from data: only a real column may enter the statement.
    if (column.isEmpty() || !IsTableColumn(db, "ContactList", UnicodeToUtf8(column))) {
        LogWrite(g_logRun, std::string("ERROR,") + kColumnError + ",no column " + LogEscape(column));
        return QString();
    }
    return column;
}

namespace {

// The statement of a query: one text for both forms, so they list the same
// rows in the same order.
std::string BatchDateSql(const QString& column, const QString& condition, const QString& groupCondition) {
    // bd is characters 6 to 10 of the column, the "MM-dd" of a "yyyy-MM-dd" value; the group
    // condition goes in as given between the period condition and ORDER BY, and ordering by bd
    // gives month-day order.
    return "SELECT distinct name,mobileNum,substr(" + UnicodeToUtf8(column) +
           ",6,5) bd,perNO from ContactList where isDeleted=0 AND bd is not NULL AND "
           "bd!='' AND (" +
           UnicodeToUtf8(condition) + ") " + UnicodeToUtf8(groupCondition) + " \t\t\t\t\t\t ORDER BY bd";
}

// ParseMonthDay on the engine's UTF-8 bytes.
bool ParseMonthDayBytes(const unsigned char* text, int bytes, int& month, int& day) {
    // A NULL column gives a null pointer and is refused.
    if (!text || bytes != 5 || text[2] != '-')
        return false;
    for (int i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9')
            return false;
    month = (text[0] - '0') * 10 + (text[1] - '0');
    day = (text[3] - '0') * 10 + (text[4] - '0');
    return QDate(2000, month, day).isValid();
}

} // namespace

// The column goes into the statement text, so it is checked again here; on a step error the rows
// read so far are dropped, so out is either complete or empty.
bool QueryBatchDates(sqlite3* db, const QString& column, const QString& condition,
                     const QString& groupCondition, std::vector<FIELDVALUE>& out) {
    out.clear();
    if (!IsTableColumn(db, "ContactList", UnicodeToUtf8(column))) {
        LogWrite(g_logRun, std::string("ERROR,") + kQueryError + ",no column " + LogEscape(column));
        return false;
    }
    SqlStatement st(db, BatchDateSql(column, condition, groupCondition));
    if (!st.ok()) {
        LogSqlError(SqlErrorText(db), st.prepareResult(), kQueryError);
        return false;
    }
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        out.push_back({st.qtext(0), st.qtext(1), st.qtext(2), st.int64(3)});
    if (rc != SQLITE_DONE) {
        LogSqlError(SqlErrorText(db), rc, kQueryError);
        out.clear();
        return false;
    }
    return true;
}

// Expands the query's rows into dated rows: one pass for the start year and, when the period
// reaches a later year, one for the next year. From 2024-11-01 to 2025-02-10 a "12-25" contact
// becomes 2024-12-25 and "01-15" becomes 2025-01-15; start-year pass first, each in query order,
// keeps the list in date order.
std::vector<FIELDVALUE> ListBatchDates(const std::vector<FIELDVALUE>& result, const QDate& from,
                                       const QDate& to) {
    std::vector<FIELDVALUE> listed;
    const QString fromMD = MonthDay(from);
    const QString toMD = MonthDay(to);
    const int fromY = from.year();
    const int span = to.year() - fromY;
    // Each row is listed in `year` when `wanted` says so for its month-day
    // as it falls in that year.
    auto pass = [&](int year, auto wanted) {
        for (const FIELDVALUE& row : result) {
            int month = 0;
            int day = 0;
            // Rows without a number, or with a month-day no year holds, are dropped here rather
            // than in the query.
            if (row.number.isEmpty() || !ParseMonthDay(row.date, month, day))
                continue;
            if (!wanted(MonthDayInYear(row.date, year)))
                continue;
            listed.push_back(
                {row.name, row.number, DateInYear(year, month, day).toString(kBatchDateFormat), row.perNO});
        }
    };
    pass(fromY, [&](const QString& md) { return md >= fromMD && (span >= 1 || md <= toMD); });
    if (span >= 1)
        pass(fromY + 1, [&](const QString& md) { return span != 1 || md <= toMD; });
    return listed;
}

bool FindBatchDates(sqlite3* db, const QString& fieldName, const QDate& from, const QDate& to,
                    const QString& groupCondition, std::vector<FIELDVALUE>& listed) {
    listed.clear();
    const QString column = BatchDateColumn(db, fieldName);
    if (column.isEmpty())
        return false;
    std::vector<FIELDVALUE> result;
    if (!QueryBatchDates(db, column, BatchDateCondition(from, to), groupCondition, result))
        return false;
    listed = ListBatchDates(result, from, to);
    return true;
}

FIELDVALUE BatchDateList::operator[](size_t row) const {
    return {Name(row), Number(row), Date(row), PerNO(row)};
}

// m_text holds each kept contact's name followed at once by its number; c.text is where the name
// starts.
QString BatchDateList::Name(size_t row) const {
    const Contact& c = m_contacts[m_rows[row].contact];
    return m_text.mid(c.text, c.nameLength);
}

QString BatchDateList::Number(size_t row) const {
    const Contact& c = m_contacts[m_rows[row].contact];
    return m_text.mid(c.text + c.nameLength, c.numberLength);
}

QString BatchDateList::Date(size_t row) const {
    return QDate::fromJulianDay(m_rows[row].julianDay).toString(kBatchDateFormat);
}

qint64 BatchDateList::PerNO(size_t row) const {
    return m_contacts[m_rows[row].contact].perNO;
}

// Removes rows [first, last), with last cut to the row count; only rows go, so the contacts and
// text the remaining rows point into stay.
void BatchDateList::Erase(size_t first, size_t last) {
    last = std::min(last, m_rows.size());
    if (first < last)
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                     m_rows.begin() + static_cast<std::ptrdiff_t>(last));
}

void BatchDateList::Clear() {
    m_text = QString();
    m_contacts = {};
    m_rows = {};
}

// Gives the same listing as the vector form, but each contact's text is stored once in m_text and
// each row is only a contact index and a Julian day; progress(0, 0) returning false stops the
// search, clears the list and returns false.
bool FindBatchDates(sqlite3* db, const QString& fieldName, const QDate& from, const QDate& to,
                    const QString& groupCondition, BatchDateList& listed,
                    const std::function<bool(qint64, qint64)>& progress) {
    listed.Clear();
    const QString column = BatchDateColumn(db, fieldName);
    if (column.isEmpty())
        return false;
    if (!IsTableColumn(db, "ContactList", UnicodeToUtf8(column))) {
        LogWrite(g_logRun, std::string("ERROR,") + kQueryError + ",no column " + LogEscape(column));
        return false;
    }
    // The engine selects and sorts before the first row comes: its progress
    // handler is where a stop is heard meanwhile.
    struct Poll {
        const std::function<bool(qint64, qint64)>* progress;
        bool stopped = false;
    } poll{&progress};
    auto keepGoing = [&poll] {
        if (!poll.stopped && *poll.progress && !(*poll.progress)(0, 0))
            poll.stopped = true;
        return !poll.stopped;
    };
    // SQLite calls the handler about every 20000 virtual machine instructions; a nonzero return
    // interrupts the statement, and poll.stopped tells that apart from an error. poll lives on
    // this stack, so the handler is removed on every way out.
    sqlite3_progress_handler(
        db, 20000,
        [](void* context) -> int {
            Poll& p = *static_cast<Poll*>(context);
            if (!p.stopped && *p.progress && !(*p.progress)(0, 0))
                p.stopped = true;
            return p.stopped ? 1 : 0;
        },
        &poll);
    int rc = SQLITE_ERROR;
    {
        SqlStatement st(db, BatchDateSql(column, BatchDateCondition(from, to), groupCondition));
        if (!st.ok()) {
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            LogSqlError(SqlErrorText(db), st.prepareResult(), kQueryError);
            return false;
        }
        // The raw handle reads name and number as UTF-16, QChar's form, so they append without
        // conversion; each pointer lasts only until the next step, so its text is copied at once.
        sqlite3_stmt* h = st.handle();
        // Only the rows the listing can show are kept: with a number and a
        // month-day that some year holds.
        qint64 read = 0;
        while ((rc = st.step()) == SQLITE_ROW) {
            if ((++read & 0xFFF) == 0 && !keepGoing())
                break;
            int month = 0;
            int day = 0;
            if (!ParseMonthDayBytes(sqlite3_column_text(h, 2), sqlite3_column_bytes(h, 2), month, day))
                continue;
            const auto* number = static_cast<const QChar*>(sqlite3_column_text16(h, 1));
            // Each text call comes before its byte count, and the count halved is the number of
            // UTF-16 units.
            const int numberLength = sqlite3_column_bytes16(h, 1) / 2;
            if (!number || numberLength == 0)
                continue;
            const auto* name = static_cast<const QChar*>(sqlite3_column_text16(h, 0));
            // A NULL or empty name keeps the contact with an empty name; only a missing number
            // drops it.
            const int nameLength = name ? sqlite3_column_bytes16(h, 0) / 2 : 0;
            BatchDateList::Contact c;
            c.text = listed.m_text.size();
            c.nameLength = nameLength;
            c.numberLength = numberLength;
            c.perNO = sqlite3_column_int64(h, 3);
            c.month = month;
            c.day = day;
            if (nameLength > 0)
                listed.m_text.append(name, nameLength);
            listed.m_text.append(number, numberLength);
            listed.m_contacts.push_back(c);
        }
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (poll.stopped) {
        listed.Clear();
        return false;
    }
    if (rc != SQLITE_DONE) {
        LogSqlError(SqlErrorText(db), rc, kQueryError);
        listed.Clear();
        return false;
    }
    // The listing of ListBatchDates, on month and day as numbers: "MM-dd"
    // texts compare as the numbers month * 100 + day do.
    const int fromMD = from.month() * 100 + from.day();
    const int toMD = to.month() * 100 + to.day();
    const int fromY = from.year();
    const int span = to.year() - fromY;
    std::vector<BatchDateList::Contact>& contacts = listed.m_contacts;
    auto pass = [&](int year, auto wanted) {
        const bool leap = QDate::isLeapYear(year);
        for (size_t i = 0; i < contacts.size(); ++i) {
            const BatchDateList::Contact& c = contacts[i];
            // A 29 February contact is compared and dated as 28 February in a common year, as
            // MonthDayInYear does for the vector form.
            const int day = c.month == 2 && c.day == 29 && !leap ? 28 : c.day;
            if (!wanted(c.month * 100 + day))
                continue;
            // A contact listed in both years gets two rows sharing one Contact.
            listed.m_rows.push_back(
                {static_cast<quint32>(i), static_cast<qint32>(QDate(year, c.month, day).toJulianDay())});
        }
    };
    pass(fromY, [&](int md) { return md >= fromMD && (span >= 1 || md <= toMD); });
    if (span >= 1)
        pass(fromY + 1, [&](int md) { return span != 1 || md <= toMD; });
    listed.m_rows.shrink_to_fit();
    listed.m_contacts.shrink_to_fit();
    listed.m_text.squeeze();
    return true;
}

namespace {

// Rows must run in date order; each is due daysBefore days ahead at time. With now 2024-06-10
// 09:00:00, time 08:30 and daysBefore 3, a 2024-06-12 row is due 2024-06-09 08:30:00, before now,
// so sendEarlyAnyway is asked once and on yes goes out at now; a 2024-06-10 row is itself past,
// giving PastOccasion.
template <typename Rows>
BatchDateRecords MakeRecords(const Rows& listed, int daysBefore, const QTime& time, const QDateTime& now,
                             const std::function<bool()>& sendEarlyAnyway, std::vector<FIELDVALUE>& records) {
    records.clear();
    records.reserve(listed.size());
    const QString nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString timeText = QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:00"));
    bool asked = false;
    for (size_t i = 0; i < listed.size(); ++i) {
        const FIELDVALUE row = listed[i];
        const QDate occasion = QDate::fromString(row.date, kBatchDateFormat);
        if (!occasion.isValid())
            continue;
        // Both sides are fixed-width "yyyy-MM-dd HH:mm:ss" texts, so text order is time order.
        if (row.date + timeText < nowText) {
            records.clear();
            return BatchDateRecords::PastOccasion;
        }
        QString at = occasion.addDays(-daysBefore).toString(kBatchDateFormat) + timeText;
        if (at < nowText) {
            // The rows run in date order: the first early one is asked about
            // for all, and they all go out at once.
            if (!asked) {
                asked = true;
                // No callback counts as a no; Declined and PastOccasion both leave records empty.
                if (!sendEarlyAnyway || !sendEarlyAnyway()) {
                    records.clear();
                    return BatchDateRecords::Declined;
                }
            }
            at = nowText;
        }
        records.push_back({row.name, row.number, at, row.perNO});
    }
    return BatchDateRecords::Ready;
}

} // namespace

BatchDateRecords MakeBatchDateRecords(const std::vector<FIELDVALUE>& listed, int daysBefore,
                                      const QTime& time, const QDateTime& now,
                                      const std::function<bool()>& sendEarlyAnyway,
                                      std::vector<FIELDVALUE>& records) {
    return MakeRecords(listed, daysBefore, time, now, sendEarlyAnyway, records);
}

BatchDateRecords MakeBatchDateRecords(const BatchDateList& listed, int daysBefore, const QTime& time,
                                      const QDateTime& now, const std::function<bool()>& sendEarlyAnyway,
                                      std::vector<FIELDVALUE>& records) {
    return MakeRecords(listed, daysBefore, time, now, sendEarlyAnyway, records);
}
