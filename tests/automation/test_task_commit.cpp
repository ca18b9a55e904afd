// What the task wizard's Finish writes and hands to the service: the task's
// rows and the pending records of its SMS in one transaction, one gxmt call
// with the whole schedule (loopback service, or a peer that never answers),
// then the outcome.
#include "automation/task_commit.h"

#include "core/database.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "service/web_service_client.h"
#include "sms/sms_text.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QTimeZone>

#include <optional>

namespace {

// Fixed clock passed to each commit as its "now". The window-only test expects its text form,
// 2025-06-01 10:11:12, in taskInfo.creatTime, so changing it changes that expectation too.
const QDateTime kNow(QDate(2025, 6, 1), QTime(10, 11, 12));

// Builds a type-2 task with a 15-minute window lead. Empty numbers and an empty SMS lead are the
// defaults, and the window-only test relies on them to get no SMS items. isSingle follows the
// occurrence count: exactly one occurrence gives 1, while none or several give 0.
TASK_SETTING Reminder(std::vector<QString> occurrences, const char* numbers = "", const char* smsLead = "") {
    TASK_SETTING t;
    t.taskType = 2;
    t.name = Q("周会");
    t.description = Q("每周例会");
    t.wndPreMinute = Q("15");
    t.smsPreMinute = Q(smsLead);
    t.smsTipNums = Q(numbers);
    t.occurrenceTimes = std::move(occurrences);
    t.isSingle = t.occurrenceTimes.size() == 1 ? 1 : 0;
    return t;
}

// Part counting, checked on strings of one repeated Chinese character. Empty text is 0 parts and
// up to 70 characters is one part. Past 70, each part holds 65: 71 and 130 give 2, 131 gives 3,
// and 500 gives 8 (500/65 is about 7.7, rounded up).
TEST(TaskCommitParts, OneUpToSeventyThenSixtyFivePerPart) {
    const struct {
        int length;
        int parts;
    } cases[] = {{0, 0}, {1, 1}, {70, 1}, {71, 2}, {130, 2}, {131, 3}, {500, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(TaskMessagePartCount(QString(c.length, QChar(0x4E2D))), c.parts);
    }
}

// The SMS reminder's time is the occurrence less its lead in real minutes:
// across the spring-forward night an hour before 03:10 is 01:10.
TEST(TaskCommitItems, ReminderTimesAreRealMinutesBeforeInLocalTime) {
    // On 2024-03-31 Berlin's clocks jump from 02:00 to 03:00. The first case shows the lead is
    // subtracted in elapsed minutes: 60 minutes before 03:10 is 01:10. The second shows 1440
    // minutes before 12:00 landing on 11:00 the previous day, since that span crosses the jump.
    // The third crosses a day and a month.
    const QTimeZone berlin("Europe/Berlin");
    const struct {
        const char* occurrence;
        const char* lead;
        const char* sent;
    } cases[] = {
        {"2024-03-31 03:10", "60", "2024-03-31 01:10:00"},
        {"2024-03-31 12:00", "1440", "2024-03-30 11:00:00"},
        {"2024-06-01 00:05", "10", "2024-05-31 23:55:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.occurrence);
        // One occurrence with one number gives exactly one item. Its content is the prefix plus
        // the task name; the description is not included.
        const auto items = TaskReminderItems(Reminder({Q(c.occurrence)}, "13800000001", c.lead), berlin);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].time, Q(c.sent));
        EXPECT_EQ(items[0].content, Q("[任务提醒]周会"));
    }
}

// The prefix is the program's word and follows the user's language; the
// task's name is the user's and goes out as typed.
TEST(TaskCommitItems, ThePrefixIsInTheUsersLanguage) {
    // The guard resets the language to Chinese when the test leaves, including an early return
    // from a failed ASSERT. Later tests expect the Chinese prefix.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        int language;
        const char* content;
    } cases[] = {{kLangEnglish, "[Task reminder]周会"}, {kLangChinese, "[任务提醒]周会"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(SetUiLanguage(c.language));
        const TASK_SETTING task = Reminder({Q("2025-06-02 09:00")}, "13800000001", "30");
        EXPECT_EQ(TaskReminderContent(task).toStdString(), c.content);
        // The items carry the same text as TaskReminderContent, and both change with the language
        // set just before.
        const auto items = TaskReminderItems(task, QTimeZone("Asia/Shanghai"));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].content.toStdString(), c.content);
    }
}

// Each test starts with the task and send tables emptied, so row lists and counts compare exactly.
class TaskCommitRecords : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ExecSql(nullptr, g_pDB,
                "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM taskInfo; DELETE FROM taskDetail;");
    }
    // Commits through a real client against the loopback service. The lambda is the only way items
    // leave, so the harness's call log shows whether gxmt was called and how often.
    TaskCommitResult Commit(const TaskCommit& commit) {
        CWebServiceClient client(serial(), password());
        return CommitTask(g_pDB, commit, [&](const std::vector<GxmtItem>& items) {
            return CallTimedSubmission(client, items);
        });
    }
    // Occurrence rows in insertion order, as taskID|fullTime|isCompleted.
    static std::vector<std::string> Details() {
        return QueryRows(g_pDB, "SELECT taskID,fullTime,isCompleted FROM taskDetail ORDER BY rowid");
    }
    // Jobs in sendID order, as content|timingTime|count|isFail.
    static std::vector<std::string> Jobs() {
        return QueryRows(g_pDB, "SELECT content,timingTime,count,isFail FROM sendInfo ORDER BY sendID");
    }
    // The table name is concatenated into the SQL, so only the fixed names used in these tests go
    // through here.
    static int Rows(const char* table) {
        return static_cast<int>(QueryScalar(g_pDB, std::string("SELECT COUNT(*) FROM ") + table));
    }
};

// A task without SMS numbers or SMS lead is written, as one taskInfo row plus one taskDetail row
// per occurrence, but it produces no items. So nothing is called and no sendInfo row exists, and
// called=false tells this apart from a call that failed. creatTime is stored with seconds;
// occurrence times are stored as given, without seconds.
TEST_F(TaskCommitRecords, WindowOnlyReminderWritesTheTaskAndCallsNothing) {
    const TASK_SETTING task = Reminder({Q("2025-06-02 09:00"), Q("2025-06-09 09:00")});
    const TaskCommitResult r = Commit(ReminderCommit(task, -1, false, kNow));
    ASSERT_TRUE(r.written);
    EXPECT_FALSE(r.called);
    EXPECT_EQ(QueryRows(g_pDB, "SELECT taskType,name,description,wndPreMinute,smsPreMinute,smsTipNums,"
                               "creatTime,isSingle FROM taskInfo"),
              std::vector<std::string>{"2|周会|每周例会|15|||2025-06-01 10:11:12|0"});
    const std::string id = std::to_string(r.taskId);
    EXPECT_EQ(Details(), (std::vector<std::string>{id + "|2025-06-02 09:00|0", id + "|2025-06-09 09:00|0"}));
    EXPECT_EQ(Rows("sendInfo"), 0);
    EXPECT_TRUE(m_main->calls().empty());
}

// 3 numbers x 4 occurrences: one gxmt of 12 items at the occurrences less
// the lead, 4 jobs under consecutive ids with 3 tagged numbers each.
TEST_F(TaskCommitRecords, ReminderNumbersGoOutInOneCall) {
    const TASK_SETTING task =
        Reminder({Q("2025-06-02 09:00"), Q("2025-06-03 09:00"), Q("2025-06-04 09:00"), Q("2025-06-05 09:00")},
                 "13800000001,13800000002,13800000003", "30");
    const TaskCommit commit = ReminderCommit(task, -1, false, kNow);
    // The item count is fixed before anything is written: 3 numbers x 4 occurrences = 12.
    EXPECT_EQ(commit.submission.items.size(), 12u);
    const TaskCommitResult r = Commit(commit);
    ASSERT_TRUE(r.written);
    ASSERT_TRUE(r.called);
    EXPECT_EQ(r.outcome, SmsSendOutcome::Sent);

    const auto calls = m_main->calls("gxmt");
    ASSERT_EQ(calls.size(), 1u);
    // The three comma-joined fields must line up item by item, so each has to split into exactly
    // 12 entries.
    const QStringList mobiles = QString::fromStdString(calls[0].field("mobile").value_or("")).split(',');
    const QStringList contents = QString::fromStdString(calls[0].field("content").value_or("")).split(',');
    const QStringList times = QString::fromStdString(calls[0].field("stime").value_or("")).split(',');
    ASSERT_EQ(mobiles.size(), 12);
    ASSERT_EQ(contents.size(), 12);
    ASSERT_EQ(times.size(), 12);
    EXPECT_EQ(contents, QStringList(12, GxmtContent(Q("[任务提醒]周会"))));
    EXPECT_EQ(mobiles.mid(0, 3), (QStringList{"13800000001", "13800000002", "13800000003"}));
    // Items run occurrence by occurrence: the first three are the three numbers at the first
    // occurrence. So the fourth time already belongs to the second occurrence: 09:00 less the
    // 30-minute lead, 08:30.
    EXPECT_EQ(times.mid(0, 4), (QStringList{"2025-06-02 08:30:00", "2025-06-02 08:30:00",
                                            "2025-06-02 08:30:00", "2025-06-03 08:30:00"}));

    // One job per occurrence. Count 3 is one part times three numbers, and isFail stays 0 after a
    // Sent outcome.
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"[任务提醒]周会|2025-06-02 08:30:00|3|0",
                                                "[任务提醒]周会|2025-06-03 08:30:00|3|0",
                                                "[任务提醒]周会|2025-06-04 08:30:00|3|0",
                                                "[任务提醒]周会|2025-06-05 08:30:00|3|0"}));
    // The four jobs take consecutive sendIDs, so the highest minus the lowest is exactly 3.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT MAX(sendID)-MIN(sendID) FROM sendInfo"), 3);
    const std::string id = std::to_string(r.taskId);
    // Grouped per job: three numbers rows each, all carrying the new task's id.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT COUNT(*),MIN(taskID),MAX(taskID) FROM sendNums GROUP BY sendID"),
              std::vector<std::string>(4, "3|" + id + "|" + id));
    // Sending the reminders does not do the task: its occurrences stay open.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT isCompleted FROM taskDetail"), std::vector<std::string>{"0"});
}

// A modified task keeps its id; without a new schedule its occurrences stay
// as stored, done ones included.
TEST_F(TaskCommitRecords, ModifyKeepsTheIdAndUnsetScheduleKeepsTheOccurrences) {
    // Id -1 with the flag false creates a new task, whose id is returned in taskId.
    const TaskCommitResult first =
        Commit(ReminderCommit(Reminder({Q("2025-06-02 09:00"), Q("2025-06-03 09:00")}), -1, false, kNow));
    ASSERT_TRUE(first.written);
    const std::string id = std::to_string(first.taskId);
    // One occurrence is marked done directly in the table, so the keep path below can be seen
    // preserving the mark.
    ExecSql(nullptr, g_pDB, "UPDATE taskDetail SET isCompleted=1 WHERE fullTime='2025-06-02 09:00'");

    TASK_SETTING renamed = Reminder({});
    renamed.name = Q("改名的周会");
    // StoredOccurrences returns the stored times in their stored order.
    const std::vector<QString> stored = StoredOccurrences(g_pDB, first.taskId);
    EXPECT_EQ(stored, (std::vector<QString>{Q("2025-06-02 09:00"), Q("2025-06-03 09:00")}));
    renamed.occurrenceTimes = stored;
    // With the existing id and the flag true, taskInfo is updated in place (name changed, one row)
    // and the taskDetail rows are kept, including the done mark.
    const TaskCommitResult kept = Commit(ReminderCommit(renamed, first.taskId, true, kNow));
    ASSERT_TRUE(kept.written);
    EXPECT_EQ(kept.taskId, first.taskId);
    EXPECT_EQ(QueryRows(g_pDB, "SELECT taskID,name FROM taskInfo"),
              std::vector<std::string>{id + "|改名的周会"});
    EXPECT_EQ(Details(), (std::vector<std::string>{id + "|2025-06-02 09:00|1", id + "|2025-06-03 09:00|0"}));

    // With the flag false, the stored occurrences are replaced by the new list, done one included.
    // The id stays and taskInfo still holds a single row.
    const TaskCommitResult rescheduled =
        Commit(ReminderCommit(Reminder({Q("2025-07-01 08:00")}), first.taskId, false, kNow));
    ASSERT_TRUE(rescheduled.written);
    EXPECT_EQ(rescheduled.taskId, first.taskId);
    EXPECT_EQ(Rows("taskInfo"), 1);
    EXPECT_EQ(Details(), std::vector<std::string>{id + "|2025-07-01 08:00|0"});
}

// A timed message: per occurrence one job counted parts x rows, a number
// row per recipient with its name; "'" and "," recorded whole and sent as
// one item each.
TEST_F(TaskCommitRecords, TimedMessageRecordsEveryRecipientOfEveryOccurrence) {
    // Type 0 is a timed message. Its recipients come as rows of number and name, not from
    // smsTipNums.
    TASK_SETTING task;
    task.taskType = 0;
    task.name = Q("O'Neil's 通知");
    task.smsContent = Q("It's done, 明天见") + QString(60, QChar(0x4E2D)); // 73 characters: 2 parts
    task.occurrenceTimes = {Q("2025-06-02 09:00"), Q("2025-06-09 09:00")};
    const std::vector<TaskRecipient> rows = {{Q("13800000001"), Q("O'Brien")}, {Q("13800000002"), Q("张三")}};
    const TaskCommitResult r = Commit(MessageCommit(task, rows, kNow));
    ASSERT_TRUE(r.called);
    EXPECT_EQ(r.outcome, SmsSendOutcome::Sent);
    const std::string content = task.smsContent.toStdString();
    // Each job counts 2 parts x 2 recipients = 4. timingTime is the occurrence with ":00" seconds
    // appended.
    EXPECT_EQ(Jobs(), (std::vector<std::string>{content + "|2025-06-02 09:00:00|4|0",
                                                content + "|2025-06-09 09:00:00|4|0"}));
    const std::string id = std::to_string(r.taskId);
    // The recipient rows repeat for each occurrence, in recipient order, and keep names containing
    // "'" intact.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT numOrMailAddr,name,taskID FROM sendNums ORDER BY rowid"),
              (std::vector<std::string>{"13800000001|O'Brien|" + id, "13800000002|张三|" + id,
                                        "13800000001|O'Brien|" + id, "13800000002|张三|" + id}));
    EXPECT_EQ(QueryRows(g_pDB, "SELECT name,smsContent FROM taskInfo"),
              std::vector<std::string>{"O'Neil's 通知|" + content});
    // Unlike a reminder, a committed timed message leaves each of its occurrences marked done.
    EXPECT_EQ(Details(), (std::vector<std::string>{id + "|2025-06-02 09:00|1", id + "|2025-06-09 09:00|1"}));
    const auto calls = m_main->calls("gxmt");
    ASSERT_EQ(calls.size(), 1u);
    // Four items (2 recipients x 2 occurrences): the comma inside the text does not show up raw in
    // the comma-joined content field.
    EXPECT_EQ(QString::fromStdString(calls[0].field("content").value_or("")).split(',').size(), 4);
}

// A refusal and a call without answer are recorded as such, never as success.
TEST_F(TaskCommitRecords, RefusedAndUnknownOutcomesAreRecorded) {
    struct Case {
        const char* what;
        std::optional<LoopbackAnswer> answer; // none: a peer that hangs up after the request
        SmsSendOutcome outcome;
        const char* job; // count|isFail
        const char* status;
    };
    // A "-4" answer and a SOAP fault both give Failed. The jobs then get count 2 (1 part x 2
    // numbers) with isFail 1, and the numbers' status is NULL. With no answer the outcome is
    // Unknown and the pending values stay: count 0, isFail 0, status "未知".
    const Case cases[] = {
        {"refused", LoopbackAnswer::Text("-4"), SmsSendOutcome::Failed, "2|1", "<null>"},
        {"a fault", LoopbackAnswer::SoapFault(), SmsSendOutcome::Failed, "2|1", "<null>"},
        {"no answer", std::nullopt, SmsSendOutcome::Unknown, "0|0", "未知"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the send tables are cleared per case. The task rows of earlier cases remain but are
        // not checked.
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        m_main->clear();
        RawHttpPeer peer;
        peer.setReply({});
        CWebServiceClient client(serial(), password());
        // A scripted answer is queued for the next gxmt. Without one, the client is pointed at the
        // raw peer instead.
        if (c.answer)
            m_main->scriptOnce("gxmt", *c.answer);
        else
            client.SetEndpoint(peer.url().c_str());
        const TaskCommitResult r = CommitTask(
            g_pDB,
            ReminderCommit(Reminder({Q("2025-06-02 09:00")}, "13800000001,13800000002", "5"), -1, false,
                           kNow),
            [&](const std::vector<GxmtItem>& items) { return CallTimedSubmission(client, items); });
        // called is true in every case, so it only says a call was made, not that it succeeded.
        ASSERT_TRUE(r.called);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(QueryRows(g_pDB, "SELECT count,isFail FROM sendInfo"), std::vector<std::string>{c.job});
        EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT IFNULL(status,'<null>') FROM sendNums"),
                  std::vector<std::string>{c.status});
    }
}

// A failing taskDetail insert rolls everything back before any call; once
// it is gone, the same commit calls once.
TEST_F(TaskCommitRecords, FailedTransactionWritesAndCallsNothing) {
    // The trigger aborts every taskDetail insert. The later check that all four tables are empty
    // shows the taskInfo row of the same commit is rolled back too.
    ExecSql(nullptr, g_pDB,
            "CREATE TRIGGER refuse_detail BEFORE INSERT ON taskDetail BEGIN SELECT RAISE(ABORT, 'refused'); "
            "END;");
    const TaskCommit commit =
        ReminderCommit(Reminder({Q("2025-06-02 09:00")}, "13800000001", "5"), -1, false, kNow);
    EXPECT_FALSE(Commit(commit).written);
    EXPECT_EQ(Rows("taskInfo") + Rows("taskDetail") + Rows("sendInfo") + Rows("sendNums"), 0);
    EXPECT_TRUE(m_main->calls().empty());

    // A modify that fails keeps the task it would have replaced.
    ExecSql(nullptr, g_pDB, "DROP TRIGGER refuse_detail");
    // With the trigger gone, the same commit value succeeds and makes the one gxmt call counted at
    // the end.
    const TaskCommitResult first = Commit(commit);
    ASSERT_TRUE(first.written);
    // This trigger refuses sendNums inserts, so a modify of the stored task fails only after its
    // detail rows would have been replaced.
    ExecSql(
        nullptr, g_pDB,
        "CREATE TRIGGER refuse_nums BEFORE INSERT ON sendNums BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(Commit(ReminderCommit(Reminder({Q("2025-07-01 08:00")}, "13800000001", "5"), first.taskId,
                                       false, kNow))
                     .written);
    // The original occurrence is still there. The gxmt count stays 1, so the failed modify sent
    // nothing.
    EXPECT_EQ(Details(), std::vector<std::string>{std::to_string(first.taskId) + "|2025-06-02 09:00|0"});
    EXPECT_EQ(m_main->calls("gxmt").size(), 1u);
}

} // namespace
