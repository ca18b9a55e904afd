// The stored tasks as the task list and the reminder popup read and change
// them, on a database the program built itself.
#include "automation/task_list.h"
#include "automation/task_tips.h"

#include "core/database.h"
#include "core/sql.h"
#include "tests/support/program_folder.h"
#include "tests/support/stored_tasks.h"
#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

namespace {

// Four tasks are stored on the database the program built. Per the comment below, the fields are
// id, name, window lead, occurrence times, the done subset, and an optional description.
class TaskList : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // 12: two of three occurrences done; 15: all done; 20: none stored;
        // 21 shares 12's open minute, to show that counts and marks stay per task.
        StoreTask(g_pDB, {12,
                          Q("周会 'A'"),
                          Q("10"),
                          {Q("2024-05-06 09:00"), Q("2024-05-13 09:00"), Q("2024-05-20 09:00")},
                          {Q("2024-05-06 09:00"), Q("2024-05-13 09:00")},
                          Q("每周一")});
        StoreTask(g_pDB, {15, Q("交报表"), Q(""), {Q("2024-05-31 17:00")}, {Q("2024-05-31 17:00")}});
        StoreTask(g_pDB, {20, Q("空任务"), Q("5"), {}, {}});
        StoreTask(g_pDB, {21, Q("同一分钟"), Q("0"), {Q("2024-05-20 09:00"), Q("2024-05-27 09:00")}, {}});
    }
    // The taskID is concatenated into the SQL; rows come back as fullTime|isCompleted in time
    // order.
    std::vector<std::string> detailRows(int taskID) const {
        return QueryRows(g_pDB, "SELECT fullTime,isCompleted FROM taskDetail WHERE taskID=" +
                                    std::to_string(taskID) + " ORDER BY fullTime");
    }
};

// LoadTasks lists all four tasks, in the order 12, 15, 20, 21. openOccurrences counts the not-done
// rows: 12 has 3 stored, 2 done, so 1 open; 20 has no detail rows and still appears with 0. The
// list leaves occurrenceTimes empty.
TEST_F(TaskList, LoadsEveryTaskWithItsOpenOccurrences) {
    std::vector<TaskListRow> rows;
    ASSERT_TRUE(LoadTasks(g_pDB, rows));
    const struct {
        int taskID;
        const char* name;
        int open;
    } expected[] = {{12, "周会 'A'", 1}, {15, "交报表", 0}, {20, "空任务", 0}, {21, "同一分钟", 2}};
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].taskID);
        EXPECT_EQ(rows[i].task.taskID, expected[i].taskID);
        EXPECT_EQ(rows[i].task.name, Q(expected[i].name));
        EXPECT_EQ(rows[i].openOccurrences, expected[i].open);
        EXPECT_TRUE(rows[i].task.occurrenceTimes.empty());
    }
    EXPECT_EQ(rows[0].task.description, Q("每周一"));
    EXPECT_EQ(rows[0].task.wndPreMinute, Q("10"));
    EXPECT_EQ(rows[0].task.taskType, 2);
    EXPECT_EQ(rows[0].task.isSingle, 0);
    EXPECT_EQ(rows[1].task.isSingle, 1);
    EXPECT_EQ(rows[0].creatTime, Q("2024-01-01 08:00:00"));
}

// The extra row is inserted last but sorts first, so LoadTaskDetails and ReadTask must both order
// by fullTime. Done flags in that order: 04-29 open, 05-06 and 05-13 done, 05-20 open.
TEST_F(TaskList, DetailsAndReadTaskAreThatTasksOccurrencesInTimeOrder) {
    // Stored out of order.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO taskDetail (taskID,fullTime,isCompleted) VALUES "
                      "(12,'2024-04-29 09:00',0)"),
              SQLITE_OK);
    std::vector<TaskOccurrence> details;
    ASSERT_TRUE(LoadTaskDetails(g_pDB, 12, details));
    ASSERT_EQ(details.size(), 4u);
    const bool done[] = {false, true, true, false};
    for (size_t i = 0; i < details.size(); ++i)
        EXPECT_EQ(details[i].completed, done[i]) << details[i].fullTime.toStdString();
    EXPECT_EQ(details.front().fullTime, Q("2024-04-29 09:00"));
    EXPECT_EQ(details.back().fullTime, Q("2024-05-20 09:00"));

    TASK_SETTING task;
    ASSERT_TRUE(ReadTask(g_pDB, 12, task));
    EXPECT_EQ(task.name, Q("周会 'A'"));
    EXPECT_EQ(task.taskID, 12);
    EXPECT_EQ(task.occurrenceTimes, (std::vector<QString>{Q("2024-04-29 09:00"), Q("2024-05-06 09:00"),
                                                          Q("2024-05-13 09:00"), Q("2024-05-20 09:00")}));
    // For an unknown id, ReadTask returns false and leaves the output untouched.
    TASK_SETTING missing;
    missing.name = Q("untouched");
    EXPECT_FALSE(ReadTask(g_pDB, 99, missing));
    EXPECT_EQ(missing.name, Q("untouched"));
}

// Task 20 has no detail rows and is still removed from taskInfo.
TEST_F(TaskList, DeleteRemovesBothTablesRowsOfTheChosenTasksOnly) {
    ASSERT_TRUE(DeleteTasks(g_pDB, {12, 20}));
    EXPECT_EQ(QueryRows(g_pDB, "SELECT taskID FROM taskInfo ORDER BY taskID"),
              (std::vector<std::string>{"15", "21"}));
    EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT taskID FROM taskDetail ORDER BY taskID"),
              (std::vector<std::string>{"15", "21"}));
}

// A delete that fails half-way leaves the task whole: never a task without
// its occurrences, nor occurrences of a task that is gone.
TEST_F(TaskList, DeleteThatFailsChangesNothing) {
    // The trigger blocks only the deletion of task 21's details, so task 12's part could succeed
    // on its own. The counts show it was undone: 4 tasks, and 3 + 2 = 5 detail rows. The failure
    // is written to the run log.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER keep_detail BEFORE DELETE ON taskDetail WHEN old.taskID=21 "
                      "BEGIN SELECT RAISE(ABORT,'kept'); END"),
              SQLITE_OK);
    EXPECT_FALSE(DeleteTasks(g_pDB, {12, 21}));
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM taskInfo"), 4);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM taskDetail WHERE taskID IN (12,21)"), 5);
    EXPECT_TRUE(runLog().contains(Q("删除任务从表记录出错了"))) << runLog().toStdString();
}

// MarkOccurrencesDone matches task id and time together, so task 21's row in the same minute stays
// open.
TEST_F(TaskList, MarkDoneTouchesOnlyTheTasksOwnOccurrences) {
    ASSERT_TRUE(MarkOccurrencesDone(g_pDB, 12, {Q("2024-05-20 09:00")}));
    EXPECT_EQ(detailRows(12),
              (std::vector<std::string>{"2024-05-06 09:00|1", "2024-05-13 09:00|1", "2024-05-20 09:00|1"}));
    // Task 21 has an occurrence in the same minute: it stays open.
    EXPECT_EQ(detailRows(21), (std::vector<std::string>{"2024-05-20 09:00|0", "2024-05-27 09:00|0"}));

    // MarkTipDone marks one occurrence of one task.
    ASSERT_TRUE(MarkTipDone(g_pDB, 21, Q("2024-05-27 09:00")));
    EXPECT_EQ(detailRows(21), (std::vector<std::string>{"2024-05-20 09:00|0", "2024-05-27 09:00|1"}));
    EXPECT_EQ(detailRows(12).back(), "2024-05-20 09:00|1");
}

// Unknown ids are skipped, and rows come back in id order whatever the input order. thisTime is
// the earliest occurrence at or after the given minute. At 09:01, task 12 has none and is still
// listed with an empty thisTime. An empty id list clears rows that held two entries.
TEST_F(TaskList, TipTasksAreTheExistingOnesWithTheirNextOccurrence) {
    std::vector<TaskTipRow> rows;
    // 99 was deleted; ids come in any order.
    ASSERT_TRUE(LoadTipTasks(g_pDB, {21, 99, 12, 15}, Q("2024-05-20 09:00"), rows));
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        int taskID;
        const char* thisTime;
    } expected[] = {{12, "2024-05-20 09:00"}, // the minute itself counts
                    {15, "2024-05-31 17:00"}, // done or not
                    {21, "2024-05-20 09:00"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].task.taskID, expected[i].taskID);
        EXPECT_EQ(rows[i].thisTime, Q(expected[i].thisTime)) << expected[i].taskID;
    }
    EXPECT_EQ(rows[0].task.name, Q("周会 'A'"));

    ASSERT_TRUE(LoadTipTasks(g_pDB, {12, 21}, Q("2024-05-20 09:01"), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].thisTime, QString()); // nothing from now on
    EXPECT_EQ(rows[1].thisTime, Q("2024-05-27 09:00"));
    ASSERT_TRUE(LoadTipTasks(g_pDB, {}, Q("2024-05-20 09:01"), rows));
    EXPECT_TRUE(rows.empty());
}

// The list counts and the popup finds occurrences per task through the
// start-up index, not by scanning taskDetail once per task.
TEST_F(TaskList, QueriesUseTheOccurrenceIndex) {
    // Each query's EXPLAIN QUERY PLAN must name index_taskDetail. The plan rows are joined with
    // newlines so a failure prints the whole plan.
    for (const std::string sql :
         {std::string(kLoadTasksSql), std::string(kTaskTipsSql),
          std::string("SELECT min(b.fullTime) FROM taskDetail b WHERE b.taskID=12 AND b.fullTime>='x'")}) {
        std::string plan;
        for (const std::string& row : QueryRows(g_pDB, "EXPLAIN QUERY PLAN " + sql))
            plan += row + "\n";
        EXPECT_NE(plan.find("index_taskDetail"), std::string::npos) << sql << "\n" << plan;
    }
}

} // namespace
