/*
 * Writes tasks straight into taskInfo and taskDetail with prepared statements, failing the running
 * test on the first statement that fails, and builds the occurrence time strings used for them.
 */
#include "tests/support/stored_tasks.h"

#include "core/sql.h"

#include <gtest/gtest.h>

#include <algorithm>

void StoreTask(sqlite3* db, const StoredTask& task) {
    SqlStatement info(db,
                      "INSERT INTO taskInfo (taskType,name,description,wndPreMinute,smsPreMinute,smsTipNums,"
                      "smsContent,taskID,creatTime,isSingle,periodType,periodValue1,periodValue2) "
                      "VALUES (?,?,?,?,?,?,'',?,?,?,?,'','')");
    // Null strings are bound as '' rather than NULL. A task with exactly one occurrence gets
    // isSingle 1 and periodType -1; any other task gets 0 and 0.
    info.bind(1, task.taskType)
        .bind(2, task.name)
        .bind(3, task.description)
        .bind(4, task.wndPreMinute.isNull() ? QStringLiteral("") : task.wndPreMinute)
        .bind(5, task.smsPreMinute.isNull() ? QStringLiteral("") : task.smsPreMinute)
        .bind(6, task.smsTipNums.isNull() ? QStringLiteral("") : task.smsTipNums)
        .bind(7, task.taskID)
        .bind(8, task.creatTime)
        .bind(9, task.times.size() == 1 ? 1 : 0)
        .bind(10, task.times.size() == 1 ? -1 : 0);
    ASSERT_EQ(info.exec(), SQLITE_OK) << "taskInfo " << task.taskID;
    // One statement is reused for every occurrence and reset before each row. An occurrence counts
    // as done only when its string matches an entry of `done` exactly.
    SqlStatement detail(db, "INSERT INTO taskDetail (taskID,fullTime,isCompleted) VALUES (?,?,?)");
    for (const QString& time : task.times) {
        detail.reset();
        const bool done = std::find(task.done.begin(), task.done.end(), time) != task.done.end();
        detail.bind(1, task.taskID).bind(2, time).bind(3, done ? 1 : 0);
        ASSERT_EQ(detail.exec(), SQLITE_OK) << "taskDetail " << task.taskID << " " << time.toStdString();
    }
}

// Example: a first time of 2024-03-01 09:00, count 3 and stepDays 7 give "2024-03-01 09:00",
// "2024-03-08 09:00" and "2024-03-15 09:00".
std::vector<QString> OccurrenceTimes(const QDateTime& first, int count, int stepDays) {
    std::vector<QString> times;
    for (int i = 0; i < count; ++i)
        times.push_back(first.addDays(qint64(i) * stepDays).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return times;
}
