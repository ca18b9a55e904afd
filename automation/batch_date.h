#pragma once
// The batch date messages: the contacts whose date field (birthday, special
// day, a user date field) falls in a period, listed with the day of their
// occasion, and one timed greeting per listed contact at that day less some
// calendar days. No widgets: the dialog gathers the input and shows these
// results.
//
// A year-long period lists every contact with a date, so the rows are kept
// as one vector of records and shown by a virtual list.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QtGlobal>
#include <sqlite3.h>

#include <functional>
#include <vector>

// One contact of the batch date messages. In a query result `date` is the
// month and day ("MM-dd"), in the list the occasion ("yyyy-MM-dd"), in a
// record handed to the personalised SMS the send time ("yyyy-MM-dd
// HH:mm:ss"). Keeping perNO in the record keeps each row's contact id with
// it when rows are removed from the list.
struct FIELDVALUE {
    QString name;
    QString number;
    QString date;
    qint64 perNO = 0;
};

// 0 when the period may be queried, else the string id of the warning:
// 173 when it starts before today, 174 when it ends before it starts.
int CheckBatchDatePeriod(const QDate& from, const QDate& to, const QDate& today);

// The condition on the month-day alias "bd" that the period selects: the
// days between the two month-days, the year-end form when the period wraps
// around New Year, every day when the period spans two calendar years or
// more. A contact born on 29 February is due on 28 February of a common
// year, so a period that ends there takes "02-29" in too.
QString BatchDateCondition(const QDate& from, const QDate& to);

// The ContactList column holding the date field shown as `fieldName`
// (fieldDisplay.nameOfValue). Empty, logged, when there is none or it names
// no column of ContactList.
QString BatchDateColumn(sqlite3* db, const QString& fieldName);

// The contacts (not deleted, with a date) whose month-day in `column`
// meets `condition`, in month-day order, one row per contact however many
// of the chosen groups hold it. `groupCondition` is the group chooser's
// (" AND (groupID=3 OR groupID=5)", built from integers) or empty. False,
// logged and `out` empty, when the column is no ContactList column or the
// query fails.
bool QueryBatchDates(sqlite3* db, const QString& column, const QString& condition,
                     const QString& groupCondition, std::vector<FIELDVALUE>& out);

// The list of a query result for the period: the rows with a number whose
// occasion falls in the period's first year, then, when the period reaches
// into the next year, those whose occasion falls in that year, each with its
// occasion date (29 February is 28 February in a common year). A period of
// two years or more lists the first year from its month-day on and every
// date of the next year. Rows whose date is no month-day at all are left out.
std::vector<FIELDVALUE> ListBatchDates(const std::vector<FIELDVALUE>& result, const QDate& from,
                                       const QDate& to);

// Query and list in one: the field's column, the condition, the query, the
// listing. False when the column or the query failed (logged).
bool FindBatchDates(sqlite3* db, const QString& fieldName, const QDate& from, const QDate& to,
                    const QString& groupCondition, std::vector<FIELDVALUE>& listed);

enum class BatchDateRecords {
    Ready,        // `records` hold one greeting per listed row
    PastOccasion, // an occasion at the send time is already past (message 171)
    Declined,     // the user would not have the early ones sent at once (172)
};

// The greetings of the listed rows: each at its occasion's day less
// `daysBefore` calendar days, at `time` ("%H:%M:00"). When the first send
// time is already past, `sendEarlyAnyway` is asked once; on yes every time
// before now becomes now.
BatchDateRecords MakeBatchDateRecords(const std::vector<FIELDVALUE>& listed, int daysBefore,
                                      const QTime& time, const QDateTime& now,
                                      const std::function<bool()>& sendEarlyAnyway,
                                      std::vector<FIELDVALUE>& records);
