#pragma once
// What the task wizard's Finish writes and submits. A work reminder and a
// timed message each become one transaction: the task's rows (taskInfo, one
// taskDetail row per occurrence) and, when SMS go out, the pending send
// records of the whole schedule. Only once that transaction committed is the
// service called, once, with every item of the schedule; the call's outcome
// is written afterwards (timed_submission.h). A failing statement rolls the
// whole transaction back, so nothing half-written is left and nothing has
// been sent.
#include "automation/task_setting.h"
#include "automation/timed_submission.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtGlobal>
#include <sqlite3.h>

#include <functional>
#include <vector>

// The numbers of a reminder: the trimmed smsTipNums split at ",", empty
// pieces dropped.
QStringList TaskTipNumbers(const TASK_SETTING& task);

// "[任务提醒]" (in the user's language) + the task's name: the text of its
// SMS reminders.
QString TaskReminderContent(const TASK_SETTING& task);

// The SMS reminders of a work reminder: per occurrence, in order, one item
// per number at the occurrence less smsPreMinute real minutes in `zone`
// ("%Y-%m-%d %H:%M:00"). None without numbers; an occurrence that cannot be
// read is skipped.
std::vector<GxmtItem> TaskReminderItems(const TASK_SETTING& task,
                                        const QTimeZone& zone = QTimeZone::systemTimeZone());

// One recipient of a timed message.
struct TaskRecipient {
    QString number; // as sent
    QString name;
};

// A timed message: per occurrence t, in order, one item per recipient with
// smsContent at t + ":00".
std::vector<GxmtItem> TaskMessageItems(const TASK_SETTING& task, const std::vector<TaskRecipient>& rows);

// A reminder whose moment came before the task was saved: the first
// occurrence still ahead of `now` (not before its minute) whose moment,
// `leadMinutes` before it, is not after the minute of `now`. Such a reminder
// comes at once instead (by SMS in the minute of the save, in the window in
// the minute after it). Empty when there is none.
struct LateReminder {
    QString occurrence; // "%Y-%m-%d %H:%M"
    QString moment;     // when it was due, same form
};
LateReminder FirstLateReminder(const TASK_SETTING& task, int leadMinutes, const QDateTime& now,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());

// The occurrences stored for a task, in the order written. Empty (logged)
// when the query fails.
std::vector<QString> StoredOccurrences(sqlite3* db, qint64 taskId);

// One commit.
struct TaskCommit {
    TASK_SETTING task;            // the wizard's current task; its occurrenceTimes are the schedule
    qint64 replaceTaskId = -1;    // a modified task: its rows go, its id stays; -1 for a new task
    bool keepOccurrences = false; // with replaceTaskId: its taskDetail rows stay as they are
    int isCompleted = 0;          // of the taskDetail rows written
    QString creatTime;            // "%Y-%m-%d %H:%M:%S"
    TimedSubmission submission;   // the SMS of the schedule; no items: nothing is sent
};

// The work reminder's commit (page 3 Finish) at `now`. SMS reminders go out
// only for occurrences not earlier than now, and one whose moment has passed
// goes out in the minute of `now`. Its occurrences are stored open: a task
// is done when the user marks it so, never at its saving.
TaskCommit ReminderCommit(const TASK_SETTING& task, qint64 replaceTaskId, bool keepOccurrences,
                          const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The timed message's commit (page 5 Finish) at `now`: parts x recipients
// charged per occurrence.
TaskCommit MessageCommit(const TASK_SETTING& task, const std::vector<TaskRecipient>& rows,
                         const QDateTime& now);

// What the pending transaction left for the call and the outcome.
struct TaskPending {
    qint64 taskId = -1;
    AutoSendRecord record; // empty when nothing is to be sent
};

// The one transaction: for a modified task the removal of its old rows
// (taskDetail only without keepOccurrences), then taskInfo, taskDetail and
// the pending send records. The task's id comes from AllocateId for a new
// task. False (rolled back, logged): nothing was written and nothing may be
// sent.
bool WriteTaskPending(sqlite3* db, const TaskCommit& commit, TaskPending& pending);

// The whole round on the calling thread: the pending transaction, then, when
// there is something to send, `call` once with every item, then the outcome.
struct TaskCommitResult {
    bool written = false; // false: nothing was written or called
    bool called = false;
    qint64 taskId = -1;
    SmsSendOutcome outcome = SmsSendOutcome::Sent;
};
using TimedCall = std::function<TimedCallAnswer(const std::vector<GxmtItem>& items)>;
TaskCommitResult CommitTask(sqlite3* db, const TaskCommit& commit, const TimedCall& call);
