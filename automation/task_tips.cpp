/*
 * Loads the coming window reminders with one bound query and picks those due in a given minute.
 * Both work at minute resolution on the same zero-padded "yyyy-MM-dd HH:mm" text, so comparing the
 * strings orders the times.
 */
#include "automation/task_tips.h"

#include "automation/task_schedule.h"
#include "core/helpers.h"
#include "core/sql.h"

#include <QDateTime>
#include <QStringList>

namespace {
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");
}

const char* const kTaskTipsSql =
    "SELECT a.fullTime,b.wndPreMinute,a.taskID,b.creatTime FROM taskInfo b "
    "JOIN taskDetail a ON a.taskID=b.taskID "
    "WHERE b.wndPreMinute IS NOT NULL AND b.wndPreMinute!='' AND a.fullTime>? ORDER BY a.fullTime";

bool LoadTaskTips(sqlite3* db, const QDateTime& now, std::vector<TASK_TIP>& tips) {
    tips.clear();
    SqlStatement query(db, kTaskTipsSql);
    query.bind(1, now.toString(kMinuteFormat));
    // Starting at SQLITE_ERROR means a statement that never prepared, so ok() is false, is
    // reported as a failure rather than as no reminders.
    int rc = SQLITE_ERROR;
    while (query.ok() && (rc = query.step()) == SQLITE_ROW)
        tips.push_back({query.qtext(0), query.qtext(1), static_cast<int>(query.int64(2)), query.qtext(3)});
    if (rc != SQLITE_DONE) {
        LogSqlError(SqlErrorText(db), rc, "出错了");
        return false;
    }
    return true;
}

QString DueTaskTipIds(const std::vector<TASK_TIP>& tips, const QDateTime& now) {
    const QString minute = now.toString(kMinuteFormat);
    QStringList ids;
    for (const TASK_TIP& tip : tips) {
        QDateTime due = OccurrenceLessLead(tip.fullTime, LeadingNumber(tip.preMinutes), now.timeZone());
        if (!due.isValid())
            continue;
        // creatTime carries seconds, and left(16) keeps only its minute. Example: a 10-minute lead
        // on a 10:05 occurrence of a task saved at 09:58:30 gives 09:55. That is not after 09:58,
        // so the reminder falls due at 09:59.
        QDateTime saved = QDateTime::fromString(tip.creatTime.left(16), kMinuteFormat);
        if (saved.isValid()) {
            saved.setTimeZone(now.timeZone());
            if (due.toString(kMinuteFormat) <= saved.toString(kMinuteFormat))
                due = saved.addSecs(60);
        }
        if (due.toString(kMinuteFormat) == minute)
            ids << QString::number(tip.taskID);
    }
    return ids.join(QLatin1Char(','));
}
