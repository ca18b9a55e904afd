/*
 * Reads and changes the task tables for the task list and the tip window. The reads cover the task
 * list with each task's count of open occurrences, one task with its schedule, and tip rows
 * carrying the next occurrence at or after a given time. The changes delete tasks or mark
 * occurrences done, each inside one transaction that is committed only if every statement
 * succeeds. Every read selects TASK_COLUMNS and fills the task with ReadTaskColumns, so the
 * macro's order and the reader's order must match; each query's extra columns follow at
 * kTaskColumnCount.
 */
#include "automation/task_list.h"

#include "core/log.h"
#include "core/sql.h"

#include <string>

// The columns of one task, read by ReadTaskColumns from the first one given.
#define TASK_COLUMNS                                                                                         \
    "a.taskType,a.name,a.description,a.wndPreMinute,a.smsPreMinute,a.smsTipNums,a.smsContent,a.taskID,"      \
    "a.isSingle,a.periodType,a.periodValue1,a.periodValue2"

namespace {

// The number of columns in TASK_COLUMNS. If a column is added, this constant, the macro and
// ReadTaskColumns must all change together.
constexpr int kTaskColumnCount = 12;

void ReadTaskColumns(const SqlStatement& row, int first, TASK_SETTING& task) {
    int c = first;
    task.taskType = static_cast<std::uint8_t>(row.int64(c++));
    task.name = row.qtext(c++);
    task.description = row.qtext(c++);
    task.wndPreMinute = row.qtext(c++);
    task.smsPreMinute = row.qtext(c++);
    task.smsTipNums = row.qtext(c++);
    task.smsContent = row.qtext(c++);
    task.taskID = static_cast<std::int32_t>(row.int64(c++));
    task.isSingle = static_cast<std::int32_t>(row.int64(c++));
    // A NULL periodType reads as -1, which keeps "no period" apart from 0. `c` is advanced
    // separately because column c is read twice here.
    task.periodType = row.isNull(c) ? -1 : static_cast<std::int32_t>(row.int64(c));
    ++c;
    task.periodValue1 = row.qtext(c++);
    task.periodValue2 = row.qtext(c++);
}

void LogFailure(sqlite3* db, int code, const char* text) {
    // A failure found while the code is still SQLITE_OK, for example a failed step logged with a
    // successful prepareResult, is logged as SQLITE_ERROR, so it never appears as success.
    LogSqlError(SqlErrorText(db), code == SQLITE_OK ? SQLITE_ERROR : code, text);
}

// Marks the occurrences `fullTimes` of `taskID` done in one transaction;
// `failure` goes to the run log when anything fails (nothing is then changed).
bool UpdateOccurrences(sqlite3* db, int taskID, const std::vector<QString>& fullTimes, const char* failure) {
    SqlTransaction transaction(db);
    if (!transaction.active()) {
        LogFailure(db, transaction.beginResult(), failure);
        return false;
    }
    // Each pass resets before binding. A fullTime that matches no row still steps to SQLITE_DONE
    // and is no error. An empty list commits an empty transaction and returns true.
    SqlStatement update(db, "UPDATE taskDetail SET isCompleted=1 WHERE fullTime=? AND taskID=?");
    for (const QString& fullTime : fullTimes) {
        update.reset();
        update.bind(1, fullTime).bind(2, taskID);
        if (!update.ok() || update.step() != SQLITE_DONE) {
            LogFailure(db, update.prepareResult(), failure);
            return false;
        }
    }
    const int rc = transaction.commit();
    if (rc != SQLITE_OK) {
        LogFailure(db, rc, failure);
        return false;
    }
    return true;
}

} // namespace

// comCount is the number of the task's taskDetail rows that still have isCompleted=0. LoadTasks
// reads it just after creatTime.
const char* const kLoadTasksSql =
    "SELECT " TASK_COLUMNS ",a.creatTime,"
    "(SELECT count(*) FROM taskDetail b WHERE b.taskID=a.taskID AND b.isCompleted=0) comCount "
    "FROM taskInfo a ORDER BY a.taskID";

bool LoadTasks(sqlite3* db, std::vector<TaskListRow>& rows) {
    rows.clear();
    SqlStatement query(db, kLoadTasksSql);
    // Starts as SQLITE_ERROR, so a statement that failed to prepare skips the loop and is reported
    // as a failure. A query with no rows ends with SQLITE_DONE and returns true with `rows` empty.
    int rc = SQLITE_ERROR;
    while (query.ok() && (rc = query.step()) == SQLITE_ROW) {
        TaskListRow& row = rows.emplace_back();
        ReadTaskColumns(query, 0, row.task);
        row.creatTime = query.qtext(kTaskColumnCount);
        row.openOccurrences = static_cast<int>(query.int64(kTaskColumnCount + 1));
    }
    if (rc != SQLITE_DONE) {
        LogFailure(db, rc, "出错了");
        return false;
    }
    return true;
}

bool LoadTaskDetails(sqlite3* db, int taskID, std::vector<TaskOccurrence>& occurrences) {
    occurrences.clear();
    SqlStatement query(db, "SELECT isCompleted,fullTime FROM taskDetail WHERE taskID=? ORDER BY fullTime");
    query.bind(1, taskID);
    int rc = SQLITE_ERROR;
    while (query.ok() && (rc = query.step()) == SQLITE_ROW)
        occurrences.push_back({query.qtext(1), query.int64(0) != 0});
    if (rc != SQLITE_DONE) {
        LogFailure(db, rc, "查询任务从表出错了");
        return false;
    }
    return true;
}

// A task that does not exist returns false without logging. `task` is replaced only when both
// queries succeed, and its occurrences come back sorted by fullTime.
bool ReadTask(sqlite3* db, int taskID, TASK_SETTING& task) {
    SqlStatement info(db, "SELECT " TASK_COLUMNS " FROM taskInfo a WHERE a.taskID=?");
    info.bind(1, taskID);
    if (!info.ok() || info.step() != SQLITE_ROW)
        return false;
    TASK_SETTING read;
    ReadTaskColumns(info, 0, read);
    SqlStatement times(db, "SELECT fullTime FROM taskDetail WHERE taskID=? ORDER BY fullTime");
    times.bind(1, taskID);
    int rc = SQLITE_ERROR;
    while (times.ok() && (rc = times.step()) == SQLITE_ROW)
        read.occurrenceTimes.push_back(times.qtext(0));
    if (rc != SQLITE_DONE) {
        LogFailure(db, rc, "用taskID查询任务时间出错了");
        return false;
    }
    task = std::move(read);
    return true;
}

// For each id the taskInfo row is deleted before its taskDetail rows. Any failure returns before
// the commit, so no task is half deleted. Ids with no rows are no error.
bool DeleteTasks(sqlite3* db, const std::vector<int>& taskIDs) {
    SqlTransaction transaction(db);
    if (!transaction.active()) {
        LogFailure(db, transaction.beginResult(), "删除任务主表记录出错了");
        return false;
    }
    SqlStatement info(db, "DELETE FROM taskInfo WHERE taskID=?");
    SqlStatement detail(db, "DELETE FROM taskDetail WHERE taskID=?");
    for (const int id : taskIDs) {
        info.reset();
        info.bind(1, id);
        if (!info.ok() || info.step() != SQLITE_DONE) {
            LogFailure(db, info.prepareResult(), "删除任务主表记录出错了");
            return false;
        }
        detail.reset();
        detail.bind(1, id);
        if (!detail.ok() || detail.step() != SQLITE_DONE) {
            LogFailure(db, detail.prepareResult(), "删除任务从表记录出错了");
            return false;
        }
    }
    const int rc = transaction.commit();
    if (rc != SQLITE_OK) {
        LogFailure(db, rc, "删除任务主表记录出错了");
        return false;
    }
    return true;
}

bool MarkOccurrencesDone(sqlite3* db, int taskID, const std::vector<QString>& fullTimes) {
    return UpdateOccurrences(db, taskID, fullTimes, "任务明细表标记完成出错了");
}

bool LoadTipTasks(sqlite3* db, const std::vector<int>& taskIDs, const QString& now,
                  std::vector<TaskTipRow>& rows) {
    rows.clear();
    // With no ids no query is made and the result is true with `rows` empty.
    if (taskIDs.empty())
        return true;
    const std::string sql =
        "SELECT " TASK_COLUMNS ","
        "(SELECT min(b.fullTime) FROM taskDetail b WHERE b.taskID=a.taskID AND b.fullTime>=?) "
        "thisTime FROM taskInfo a WHERE a.taskID IN(" +
        SqlParameterList(taskIDs.size()) + ") ORDER BY a.taskID";
    SqlStatement query(db, sql);
    // `now` fills the first placeholder, so the ids are bound from index 2 onward in the IN list.
    query.bind(1, now);
    for (size_t i = 0; i < taskIDs.size(); ++i)
        query.bind(static_cast<int>(i) + 2, taskIDs[i]);
    int rc = SQLITE_ERROR;
    while (query.ok() && (rc = query.step()) == SQLITE_ROW) {
        TaskTipRow& row = rows.emplace_back();
        ReadTaskColumns(query, 0, row.task);
        // thisTime is the earliest occurrence at or after `now`, whether or not that occurrence is
        // already done.
        row.thisTime = query.qtext(kTaskColumnCount);
    }
    if (rc != SQLITE_DONE) {
        LogFailure(db, rc, "用需要提醒的taskID查询任务内容出错了");
        return false;
    }
    return true;
}

// Marks one occurrence done, the single-item case of MarkOccurrencesDone, logged under its own
// message.
bool MarkTipDone(sqlite3* db, int taskID, const QString& fullTime) {
    return UpdateOccurrences(db, taskID, {fullTime}, "从任务提示框标记完成出错了");
}
