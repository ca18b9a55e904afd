/*
 * Reads the four date messages from the account ini, picks out the recipients due in a handled
 * minute, and keeps per-day greeted notes in the dateMsgSent table. LoadDateMsgSettings gives each
 * recipient a send stamp made of its due date and the send time. DueDateSends compares those
 * stamps with the minute moved forward by the lead days. DropGreeted and MarkGreeted read and
 * write notes keyed by the day, the message number (index plus one) and the date field.
 */
#include "automation/date_messages.h"

#include "automation/date_rules.h"
#include "core/log.h"
#include "core/sql.h"
#include "platform/ini.h"

#include <QStringList>
#include <QTime>

#include <set>

namespace {
const QString kDateMsgSection = QStringLiteral("DateMSG");
const QString kMessageDateFormat = QStringLiteral("yyyy-MM-dd");

// `name` holds a "%1" that is filled with `n`, so "Name%1" with 2 reads key "Name2", cut to
// `maxChars`.
QString Key(const QString& accountIni, const char* name, int n, int maxChars) {
    return ini::ReadString(accountIni, kDateMsgSection, QString::fromLatin1(name).arg(n), QString(),
                           maxChars);
}
} // namespace

bool LoadDateMsgSettings(sqlite3* db, const QString& accountIni, const QDate& today,
                         std::vector<DATEMSGVALUE>& settings) {
    settings.clear();
    bool enabled = false;
    std::vector<DateMatch> matches;
    for (int n = 1; n <= 4; ++n) {
        DATEMSGVALUE msg;
        msg.name = Key(accountIni, "Name%1", n, 20);
        // Text that does not read as a number gives 0, which leaves the message off.
        msg.autoSend = Key(accountIni, "AutoSend%1", n, 20).trimmed().toInt();
        msg.preDays = Key(accountIni, "PreDays%1", n, 20);
        msg.sendTime = Key(accountIni, "SendTime%1", n, 20);
        msg.content = Key(accountIni, "Content%1", n, 300);
        // A message counts as enabled only when it is on and MatchDateField succeeds. A message
        // that is off is still appended, with no recipients.
        if (msg.autoSend != 0 && MatchDateField(db, msg.name, LeadDays(msg.preDays), today, matches)) {
            enabled = true;
            // Read as a time of day alone: a wall time the clock skips on a
            // daylight-saving day is still a stamp the minute step can meet.
            const QTime time = QTime::fromString(msg.sendTime.trimmed(), QStringLiteral("H:m:s"));
            QStringList numbers, stamps;
            msg.numberItems.reserve(matches.size());
            msg.sendTimeItems.reserve(matches.size());
            for (const DateMatch& m : matches) {
                const QString stamp =
                    time.isValid() ? m.date + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"))
                                   : QString();
                msg.numberItems.push_back(m.number);
                msg.sendTimeItems.push_back(stamp);
                numbers << m.number;
                stamps << stamp;
            }
            msg.numbers = numbers.join(QLatin1Char(','));
            msg.sendTimes = stamps.join(QLatin1Char(','));
        }
        settings.push_back(std::move(msg));
    }
    return enabled;
}

std::vector<DateSend> DueDateSends(const std::vector<DATEMSGVALUE>& settings, const QString& minute) {
    std::vector<DateSend> sends;
    // The minute has to be exactly "yyyy-MM-dd HH:mm", 16 characters with a valid day. Anything
    // else yields no sends.
    const QDate day = QDate::fromString(minute.left(10), kMessageDateFormat);
    if (!day.isValid() || minute.size() != 16)
        return sends;
    for (size_t i = 0; i < settings.size() && i < 4; ++i) {
        const DATEMSGVALUE& msg = settings[i];
        if (msg.autoSend == 0 || msg.numberItems.empty())
            continue;
        // The stamps hold the contacts' due date, which lies the lead days after the sending day.
        // Example: minute "<day> 09:30" with 3 lead days gives the key "<day+3> 09:30:00".
        const QString key = day.addDays(LeadDays(msg.preDays)).toString(kMessageDateFormat) + minute.mid(10) +
                            QStringLiteral(":00");
        DateSend send;
        send.message = static_cast<int>(i);
        send.field = msg.name;
        send.minute = minute;
        send.content = msg.content;
        // Numbers and stamps are compared by position, and only up to the shorter vector. A number
        // can appear twice here; DropGreeted removes the repeat.
        for (size_t r = 0; r < msg.numberItems.size() && r < msg.sendTimeItems.size(); ++r)
            if (msg.sendTimeItems[r] == key)
                send.numbers.push_back(msg.numberItems[r]);
        if (!send.numbers.empty())
            sends.push_back(std::move(send));
    }
    return sends;
}

namespace {
// Notes of days before this many are dropped: a clock set back that far
// handles nothing again anyway (the minute guard keeps the last minute).
constexpr int kGreetedKeepDays = 7;

QString GreetedDay(const DateSend& send) {
    return send.minute.left(10);
}
} // namespace

void DropGreeted(sqlite3* db, DateSend& send) {
    std::set<QString> greeted;
    SqlStatement query(db,
                       "SELECT mobileNum FROM dateMsgSent WHERE sendDate=?1 AND msgNo=?2 AND dateField=?3");
    query.bind(1, GreetedDay(send)).bind(2, send.message + 1).bind(3, send.field);
    // rc starts as an error, so a statement that failed to prepare counts as an unreadable record.
    int rc = SQLITE_ERROR;
    while (query.ok() && (rc = query.step()) == SQLITE_ROW)
        greeted.insert(query.qtext(0));
    if (rc != SQLITE_DONE) {
        LogWriteString(g_logRun,
                       QStringLiteral("ERROR,date message %1 of %2: who was greeted today could not "
                                      "be read; every due contact is greeted: %3")
                           .arg(send.message + 1)
                           .arg(send.minute, QString::fromStdString(SqlErrorText(db))));
        greeted.clear();
    }
    // insert(...).second is false for a number that has already been greeted or already seen in
    // the list. Example: numbers A, B, A with B greeted keeps only the first A.
    std::erase_if(send.numbers, [&greeted](const QString& number) { return !greeted.insert(number).second; });
}

bool MarkGreeted(sqlite3* db, const DateSend& send) {
    const QString day = GreetedDay(send);
    const QDate date = QDate::fromString(day, kMessageDateFormat);
    // Dates in the form yyyy-MM-dd compare as text in date order, so this deletes the notes from
    // more than seven days before the send's day.
    SqlStatement prune(db, "DELETE FROM dateMsgSent WHERE sendDate<?1");
    // An unreadable day sets ok to false, so no note is inserted.
    bool ok = date.isValid() &&
              prune.bind(1, date.addDays(-kGreetedKeepDays).toString(kMessageDateFormat)).exec() == SQLITE_OK;
    SqlStatement insert(db,
                        "INSERT INTO dateMsgSent (msgNo,dateField,sendDate,mobileNum) VALUES (?1,?2,?3,?4)");
    for (const QString& number : send.numbers) {
        if (!ok)
            break;
        // The same statement is reset before each rebind. The loop stops at the first failed
        // insert.
        insert.reset();
        ok = insert.bind(1, send.message + 1).bind(2, send.field).bind(3, day).bind(4, number).exec() ==
             SQLITE_OK;
    }
    if (!ok)
        LogWriteString(g_logRun,
                       QStringLiteral("ERROR,date message %1 of %2: its contacts could not be noted "
                                      "as greeted: %3")
                           .arg(send.message + 1)
                           .arg(send.minute, QString::fromStdString(SqlErrorText(db))));
    return ok;
}
