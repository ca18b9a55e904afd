/*
 * Turns a task saved from the wizard into its stored rows and its SMS items, and writes them.
 * ReminderCommit and MessageCommit build a TaskCommit; its submission items are laid out
 * occurrence by occurrence, with one item per number or recipient inside each occurrence.
 * WriteTaskPending puts the task rows and the pending send records into one transaction.
 * CommitTask runs that transaction first and makes the single service call only after it has
 * committed, then writes the call's outcome through the pending record.
 */
#include "automation/task_commit.h"

#include "automation/task_schedule.h"
#include "core/log.h"
#include "core/sql.h"
#include "sms/sms_text.h"

#include <QCoreApplication>

#include <string>

namespace {

// Appended to minute-precision times, so every item time has the form "yyyy-MM-dd HH:mm:00".
// Because the form is fixed, item times compare correctly as text.
const QString kTimeSeconds = QStringLiteral(":00");

void LogFailure(sqlite3* db, const char* what) {
    LogWrite(g_logRun, std::string("ERROR,") + what + "," + SqlErrorText(db));
}

// Logs under `what` and returns false. Every caller then returns false at once, so the transaction
// is never committed.
bool Exec(SqlStatement& statement, sqlite3* db, const char* what) {
    if (statement.exec() == SQLITE_OK)
        return true;
    LogFailure(db, what);
    return false;
}

} // namespace

QStringList TaskTipNumbers(const TASK_SETTING& task) {
    QStringList numbers;
    // The pieces are trimmed again after the split. For "a, ,b" the blank piece " " survives
    // SkipEmptyParts but is empty once trimmed, so the result is ["a","b"].
    for (const QString& piece : task.smsTipNums.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString number = piece.trimmed();
        if (!number.isEmpty())
            numbers << number;
    }
    return numbers;
}

QString TaskReminderContent(const TASK_SETTING& task) {
    // The prefix is the program's own word, so it follows the user's
    // language; the task's name is the user's and goes out as typed.
    return QCoreApplication::translate("TaskCommit", "[任务提醒]") + task.name;
}

std::vector<GxmtItem> TaskReminderItems(const TASK_SETTING& task, const QTimeZone& zone) {
    std::vector<GxmtItem> items;
    const QStringList numbers = TaskTipNumbers(task);
    if (numbers.isEmpty())
        return items;
    const QString content = TaskReminderContent(task);
    // A lead that is blank or not a number reads as 0 from toInt, so the reminder comes at the
    // occurrence itself.
    const int lead = task.smsPreMinute.trimmed().toInt();
    // This is an upper bound: occurrences that cannot be read add no items.
    items.reserve(task.occurrenceTimes.size() * static_cast<size_t>(numbers.size()));
    for (const QString& occurrence : task.occurrenceTimes) {
        // An invalid moment is logged and skipped, and the remaining occurrences still produce
        // their items.
        const QDateTime at = OccurrenceLessLead(occurrence, lead, zone);
        if (!at.isValid()) {
            LogWrite(g_logRun, "ERROR,任务时间无法识别," + occurrence.toStdString());
            continue;
        }
        // The time is converted into `zone` before formatting, so the minute is written in that
        // zone whatever the QDateTime's own spec is. Example: occurrence 09:00 with smsPreMinute
        // "15" gives "08:45:00".
        const QString time = at.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")) + kTimeSeconds;
        for (const QString& number : numbers)
            items.push_back({number, content, time});
    }
    return items;
}

// The occurrence text is used as stored, with no lead and no parsing. Items are ordered occurrence
// first, then recipient; MessageCommit's names loop relies on this order.
std::vector<GxmtItem> TaskMessageItems(const TASK_SETTING& task, const std::vector<TaskRecipient>& rows) {
    std::vector<GxmtItem> items;
    items.reserve(task.occurrenceTimes.size() * rows.size());
    for (const QString& occurrence : task.occurrenceTimes) {
        const QString time = occurrence + kTimeSeconds;
        for (const TaskRecipient& row : rows)
            items.push_back({row.number, task.smsContent, time});
    }
    return items;
}

// Times are compared as zero-padded "yyyy-MM-dd HH:mm" texts. Example: at now 10:05 with lead 10,
// occurrence 10:10 has moment 10:00 and is late, while 10:20 has moment 10:10 and is not. The
// `occurrence < late.occurrence` test keeps the earliest late occurrence, whatever order the list
// is in.
LateReminder FirstLateReminder(const TASK_SETTING& task, int leadMinutes, const QDateTime& now,
                               const QTimeZone& zone) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    const QString nowMinute = now.toTimeZone(zone).toString(format);
    LateReminder late;
    for (const QString& occurrence : task.occurrenceTimes) {
        if (occurrence < nowMinute)
            continue;
        const QDateTime moment = OccurrenceLessLead(occurrence, leadMinutes, zone);
        if (!moment.isValid())
            continue;
        const QString momentMinute = moment.toTimeZone(zone).toString(format);
        if (momentMinute <= nowMinute && (late.occurrence.isEmpty() || occurrence < late.occurrence))
            late = {occurrence, momentMinute};
    }
    return late;
}

// ORDER BY rowid returns the times in the order they were inserted. If a step fails partway, the
// rows already read are cleared, so a caller never gets part of a schedule.
std::vector<QString> StoredOccurrences(sqlite3* db, qint64 taskId) {
    std::vector<QString> times;
    SqlStatement query(db, "SELECT fullTime FROM taskDetail WHERE taskID=?1 ORDER BY rowid");
    query.bind(1, static_cast<int64_t>(taskId));
    int step = SQLITE_ERROR;
    while ((step = query.step()) == SQLITE_ROW)
        times.push_back(query.qtext(0));
    if (step != SQLITE_DONE) {
        LogWrite(g_logRun, "ERROR,读取任务时间表出错了," + SqlErrorText(db));
        times.clear();
    }
    return times;
}

TaskCommit ReminderCommit(const TASK_SETTING& task, qint64 replaceTaskId, bool keepOccurrences,
                          const QDateTime& now, const QTimeZone& zone) {
    TaskCommit commit;
    commit.task = task;
    commit.replaceTaskId = replaceTaskId;
    // keepOccurrences is ignored for a new task (replaceTaskId -1), because such a task has no
    // rows to keep.
    commit.keepOccurrences = replaceTaskId >= 0 && keepOccurrences;
    commit.isCompleted = 0;
    commit.creatTime = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // An occurrence that is over needs no reminder, and one would still be
    // paid: a schedule kept through a modify holds its past occurrences.
    TASK_SETTING ahead = task;
    // An occurrence in the current minute is kept. Only occurrences earlier than now's minute are
    // dropped.
    const QString nowMinute = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    std::erase_if(ahead.occurrenceTimes, [&](const QString& occurrence) { return occurrence < nowMinute; });
    commit.submission.items = TaskReminderItems(ahead, zone);
    // A reminder whose moment has passed goes out now, not for a minute the
    // service can no longer keep.
    const QString nowTime = now.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")) + kTimeSeconds;
    // Example: now 10:05, occurrence 10:10, lead 10. The item time is 10:00:00, which is before
    // 10:05:00, so it becomes 10:05:00.
    for (GxmtItem& item : commit.submission.items)
        if (item.time < nowTime)
            item.time = nowTime;
    commit.submission.submitTime = commit.creatTime;
    commit.submission.partsPerNumber = 1;
    return commit;
}

// Its taskDetail rows are written with isCompleted 1, whereas a reminder's rows are written with
// 0.
TaskCommit MessageCommit(const TASK_SETTING& task, const std::vector<TaskRecipient>& rows,
                         const QDateTime& now) {
    TaskCommit commit;
    commit.task = task;
    commit.isCompleted = 1;
    commit.creatTime = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    commit.submission.items = TaskMessageItems(task, rows);
    commit.submission.names.reserve(commit.submission.items.size());
    // Names are appended in the same occurrence-then-recipient order as TaskMessageItems, so
    // names[i] is the name for items[i].
    for (size_t i = 0; i < task.occurrenceTimes.size(); ++i)
        for (const TaskRecipient& row : rows)
            commit.submission.names.push_back(row.name);
    commit.submission.submitTime = commit.creatTime;
    commit.submission.partsPerNumber = TaskMessagePartCount(task.smsContent);
    return commit;
}

bool WriteTaskPending(sqlite3* db, const TaskCommit& commit, TaskPending& pending) {
    // Cleared first, so a false return never leaves a previous task's id or record in `pending`.
    pending = TaskPending();
    if (!db)
        return false;
    SqlTransaction tx(db);
    if (!tx.active()) {
        LogFailure(db, "保存任务出错了,begin transaction");
        return false;
    }
    const TASK_SETTING& task = commit.task;
    qint64 taskId = commit.replaceTaskId;
    // A modified task keeps its id: its taskInfo row is deleted here and inserted again below
    // under the same taskID.
    if (taskId >= 0) {
        SqlStatement info(db, "DELETE FROM taskInfo WHERE taskID=?1");
        info.bind(1, static_cast<int64_t>(taskId));
        if (!Exec(info, db, "删除原有任务主表记录出错了"))
            return false;
        if (!commit.keepOccurrences) {
            SqlStatement detail(db, "DELETE FROM taskDetail WHERE taskID=?1");
            detail.bind(1, static_cast<int64_t>(taskId));
            if (!Exec(detail, db, "删除原有任务从表记录出错了"))
                return false;
        } else if (commit.isCompleted) {
            SqlStatement done(db, "UPDATE taskDetail SET isCompleted=1 WHERE taskID=?1");
            done.bind(1, static_cast<int64_t>(taskId));
            if (!Exec(done, db, "更新任务时间表出错了"))
                return false;
        }
    } else {
        // Above every taskDetail row too: rows left without their task never
        // join a new one.
        taskId = AllocateId(db, "taskInfo", "taskID", 1, {{"taskDetail", "taskID"}});
        // Any id of 0 or below is treated as a failed allocation.
        if (taskId <= 0) {
            LogFailure(db, "取任务编号出错了");
            return false;
        }
    }

    SqlStatement info(db, "INSERT INTO taskInfo (taskType,name,description,wndPreMinute,smsPreMinute,"
                          "smsTipNums,smsContent,taskID,creatTime,isSingle,periodType,periodValue1,"
                          "periodValue2) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
    info.bind(1, static_cast<int>(task.taskType))
        .bind(2, task.name)
        .bind(3, task.description)
        .bind(4, task.wndPreMinute)
        .bind(5, task.smsPreMinute)
        .bind(6, task.smsTipNums)
        .bind(7, task.smsContent)
        .bind(8, static_cast<int64_t>(taskId))
        .bind(9, commit.creatTime)
        .bind(10, task.isSingle)
        .bind(11, task.periodType)
        .bind(12, task.periodValue1)
        .bind(13, task.periodValue2);
    if (!Exec(info, db, "插入任务记录主表出错了"))
        return false;

    if (!commit.keepOccurrences) {
        SqlStatement detail(db, "INSERT INTO taskDetail (isCompleted,fullTime,taskID) VALUES (?1,?2,?3)");
        // Columns 1 and 3 are bound once for all rows; only the time in column 2 is bound again
        // for each row.
        detail.bind(1, commit.isCompleted).bind(3, static_cast<int64_t>(taskId));
        for (const QString& occurrence : task.occurrenceTimes) {
            detail.bind(2, occurrence);
            if (!Exec(detail, db, "插入任务记录时间表出错了"))
                return false;
            detail.reset();
        }
    }

    AutoSendRecord record;
    // With no items, `record` stays empty and no send rows are written. CommitTask then makes no
    // call.
    if (!commit.submission.items.empty() && !WriteTimedPendingRows(db, commit.submission, taskId, record))
        return false;
    if (tx.commit() != SQLITE_OK) {
        LogFailure(db, "保存任务出错了,commit transaction");
        tx.rollback();
        return false;
    }
    // Filled only after the commit succeeded. On every failure path `pending` stays as it was
    // cleared at the start.
    pending.taskId = taskId;
    pending.record = std::move(record);
    return true;
}

// The call is skipped when there is nothing to send or no `call` is given. In that case `called`
// stays false and `outcome` keeps its default Sent, so callers should read `called` before
// `outcome`.
TaskCommitResult CommitTask(sqlite3* db, const TaskCommit& commit, const TimedCall& call) {
    TaskCommitResult result;
    TaskPending pending;
    if (!WriteTaskPending(db, commit, pending))
        return result;
    result.written = true;
    result.taskId = pending.taskId;
    if (pending.record.empty() || !call)
        return result;
    result.called = true;
    result.outcome = WriteTimedOutcome(db, pending.record, call(commit.submission.items));
    return result;
}
