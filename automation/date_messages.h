#pragma once
// The date messages (greetings sent on the contacts' dates) and the holiday
// reminders that the main window keeps.
#include <QDate>
#include <QString>
#include <sqlite3.h>

#include <vector>

// One date message.
struct DATEMSGVALUE {
    QString name;      // the date field: a ContactList column, or a user field's id
    int autoSend = 0;  // 0 = off
    QString preDays;   // days in advance
    QString sendTime;  // hours and minutes followed by ":00"
    QString content;   // may hold "<%" field "%>" markers
    QString sendTimes; // "%Y-%m-%d %H:%M:%S" per recipient, joined by ","
    QString numbers;   // the recipients' mobile numbers, joined by ",", in sendTimes' order
    // The same recipients item by item; the minute step compares these, so
    // a number or stamp can never shift its neighbours. An empty stamp (an
    // unreadable send time) never matches.
    std::vector<QString> numberItems;
    std::vector<QString> sendTimeItems;
};

// One holiday due for a reminder.
struct HOLIDAYCONTENT {
    QString date; // the coming occurrence, "YYYY-MM-DD"
    QString name;
};

// Refills `settings` with the four date messages of [DateMSG] in
// `accountIni` (appended also when off) and, for each one on, the contacts
// due `PreDays` days after `today` with their send stamps. True when some
// message is on and names a date field of the contacts.
bool LoadDateMsgSettings(sqlite3* db, const QString& accountIni, const QDate& today,
                         std::vector<DATEMSGVALUE>& settings);

// One date message's recipients due in one minute.
struct DateSend {
    int message = 0; // index into the date messages
    QString field;   // the message's date field (its name)
    QString minute;  // the handled minute, "yyyy-MM-dd HH:mm"
    QString content;
    std::vector<QString> numbers;
};

// The sends due in `minute` ("yyyy-MM-dd HH:mm", local), in message order:
// recipients whose stamp is that minute plus the message's days in advance.
// Who was greeted already is not known here: see DropGreeted.
std::vector<DateSend> DueDateSends(const std::vector<DATEMSGVALUE>& settings, const QString& minute);

// A date message greets a contact at most once a day, whatever its send
// time or days in advance are changed to and whatever minute is handled
// again after a crash. The day is the one of the send's minute; the message
// is its number with its date field.
//
// Drops from `send` the numbers its message has greeted on that day (and
// repeated numbers). When the record cannot be read the numbers stay (and
// the run log says so).
void DropGreeted(sqlite3* db, DateSend& send);
// Notes the numbers of `send` as greeted on its day, inside the caller's
// transaction (the one that puts the send on record), and drops the notes of
// days long past. False (logged) when a statement failed.
bool MarkGreeted(sqlite3* db, const DateSend& send);
