#pragma once
// The window reminders of tasks: loading the coming ones, and which are due
// in a given minute.
#include <QString>

#include <vector>

class QDateTime;
struct sqlite3;

// One pending window reminder of a task occurrence.
struct TASK_TIP {
    QString fullTime;   // the occurrence, "%Y-%m-%d %H:%M"
    QString preMinutes; // minutes before it that the reminder is due
    int taskID = 0;
    QString creatTime; // when the task was saved, "%Y-%m-%d %H:%M:%S"
};

// The statement of the reminders: occurrences after the bound minute of the
// tasks that have a window reminder, in time order.
extern const char* const kTaskTipsSql;

// Reloads the reminders of the occurrences after the minute of `now`, in time
// order. Occurrences already marked done still remind: a task whose SMS
// reminders were submitted has its occurrences marked done. False ("出错了"
// in the run log) when the query failed; `tips` then holds what was read.
bool LoadTaskTips(sqlite3* db, const QDateTime& now, std::vector<TASK_TIP>& tips);

// The ids, joined by ",", of every reminder whose occurrence less its lead
// minutes falls in the minute of `now`; empty when none is due. A reminder
// whose time cannot be read is never due. One whose minute was not after the
// minute its task was saved in (the save asked about it) is due in the minute
// after the save, so it comes at once rather than never.
QString DueTaskTipIds(const std::vector<TASK_TIP>& tips, const QDateTime& now);
