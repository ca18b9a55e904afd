#pragma once
// The stored tasks (taskInfo, one row per task; taskDetail, one row per
// occurrence) as the task list, the reminder popup and the wizard read and
// change them. Every value is bound; ids are integers.
#include "automation/task_setting.h"

#include <QString>

#include <vector>

struct sqlite3;

// One row of the task list.
struct TaskListRow {
    TASK_SETTING task; // without its occurrences
    QString creatTime;
    int openOccurrences = 0; // occurrences not yet done
};

// The statement of the task list: the open occurrences are counted per task
// through the (taskID, fullTime) index.
extern const char* const kLoadTasksSql;

// Every task, ordered by taskID. False (rows as far as read, and "出错了" in
// the run log) when the query failed.
bool LoadTasks(sqlite3* db, std::vector<TaskListRow>& rows);

// One occurrence of a task.
struct TaskOccurrence {
    QString fullTime; // "%Y-%m-%d %H:%M"
    bool completed = false;
};

// The occurrences of `taskID` in time order; "查询任务从表出错了" on a failure.
bool LoadTaskDetails(sqlite3* db, int taskID, std::vector<TaskOccurrence>& occurrences);

// The task `taskID` with its occurrence times, for the wizard. False when
// there is no such task or a query failed ("用taskID查询任务时间出错了" for
// the occurrences).
bool ReadTask(sqlite3* db, int taskID, TASK_SETTING& task);

// Deletes the tasks and their occurrences in one transaction: all of them or,
// on a failure ("删除任务主表记录出错了", "删除任务从表记录出错了"), none.
bool DeleteTasks(sqlite3* db, const std::vector<int>& taskIDs);

// Marks the occurrences `fullTimes` of the task `taskID` done, in one
// transaction; "任务明细表标记完成出错了" on a failure. Other tasks'
// occurrences at the same minutes stay as they are.
bool MarkOccurrencesDone(sqlite3* db, int taskID, const std::vector<QString>& fullTimes);

// One task of the reminder popup.
struct TaskTipRow {
    TASK_SETTING task; // without its occurrences
    QString thisTime;  // its first occurrence from now on; empty when none
};

// The tasks among `taskIDs` that exist, ordered by taskID, each with its
// first occurrence not before `now` ("%Y-%m-%d %H:%M");
// "用需要提醒的taskID查询任务内容出错了" on a failure.
bool LoadTipTasks(sqlite3* db, const std::vector<int>& taskIDs, const QString& now,
                  std::vector<TaskTipRow>& rows);

// The popup's mark done: the occurrence `fullTime` of `taskID`;
// "从任务提示框标记完成出错了" on a failure.
bool MarkTipDone(sqlite3* db, int taskID, const QString& fullTime);
