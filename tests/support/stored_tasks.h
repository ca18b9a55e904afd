#pragma once
// Tasks written straight into taskInfo and taskDetail, as the task wizard
// stores them, for the tests of the task list and the reminders.
#include <QDateTime>
#include <QString>

#include <vector>

struct sqlite3;

struct StoredTask {
    int taskID = 0;
    QString name;
    QString wndPreMinute;       // empty: no window reminder (stored as '')
    std::vector<QString> times; // occurrences, "yyyy-MM-dd HH:mm"
    std::vector<QString> done;  // those of `times` already marked done
    QString description;
    QString smsPreMinute;
    QString smsTipNums;
    int taskType = 2; // a work reminder
    QString creatTime = QStringLiteral("2024-01-01 08:00:00");
};

// Writes the task and its occurrences; fails the running test on an error.
void StoreTask(sqlite3* db, const StoredTask& task);

// `count` occurrences `stepDays` apart from `first` ("yyyy-MM-dd HH:mm").
std::vector<QString> OccurrenceTimes(const QDateTime& first, int count, int stepDays = 1);
