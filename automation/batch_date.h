#pragma once
// The batch date messages: the contacts whose date field (birthday, special
// day, a user date field) falls in a period, listed with the day of their
// occasion, and one timed greeting per listed contact at that day less some
// calendar days. No widgets: the dialog gathers the input and shows these
// results.
//
// A year-long period lists every contact with a date: the listed rows are
// kept compact (BatchDateList) and shown by a virtual list.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QtGlobal>
#include <sqlite3.h>

#include <functional>
#include <vector>

class BatchDateList;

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

// The listed rows of a query, as ListBatchDates lists them, without a record
// of strings per row: the names and numbers lie end to end in one text, a
// contact is a few integers, and a listed row is the contact's index and its
// occasion. A million listed contacts take tens of megabytes, not hundreds.
class BatchDateList {
public:
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    // Row `row` (< size()) as the list shows it: the occasion "yyyy-MM-dd".
    FIELDVALUE operator[](size_t row) const;
    QString Name(size_t row) const;
    QString Number(size_t row) const;
    QString Date(size_t row) const;
    qint64 PerNO(size_t row) const;
    // Removes the rows [first, last); the others keep their order.
    void Erase(size_t first, size_t last);
    void Clear();

private:
    friend bool FindBatchDates(sqlite3*, const QString&, const QDate&, const QDate&, const QString&,
                               BatchDateList&, const std::function<bool(qint64, qint64)>&);
    struct Contact {
        qsizetype text = 0; // where its name starts in m_text; the number follows
        qint32 nameLength = 0;
        qint32 numberLength = 0;
        qint64 perNO = 0;
        int month = 0;
        int day = 0;
    };
    struct Row {
        quint32 contact = 0;
        qint32 julianDay = 0;
    };
    QString m_text;
    std::vector<Contact> m_contacts;
    std::vector<Row> m_rows;
};

// Query and list in one: the field's column, the condition, the query, the
// listing. False when the column or the query failed (logged).
bool FindBatchDates(sqlite3* db, const QString& fieldName, const QDate& from, const QDate& to,
                    const QString& groupCondition, std::vector<FIELDVALUE>& listed);

// The same rows in the same order, kept compact, for a worker thread with its
// own connection: `progress(0, 0)` is asked now and then while the engine
// selects and sorts (it gives no figures), and the query ends, false with
// `listed` empty and nothing logged, once it returns false.
bool FindBatchDates(sqlite3* db, const QString& fieldName, const QDate& from, const QDate& to,
                    const QString& groupCondition, BatchDateList& listed,
                    const std::function<bool(qint64 done, qint64 total)>& progress);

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
BatchDateRecords MakeBatchDateRecords(const BatchDateList& listed, int daysBefore, const QTime& time,
                                      const QDateTime& now, const std::function<bool()>& sendEarlyAnyway,
                                      std::vector<FIELDVALUE>& records);
