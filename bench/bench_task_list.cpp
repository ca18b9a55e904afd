// The task list and the reminder loader over 1,000 tasks of 365 daily
// occurrences each (365,000 taskDetail rows, every one still to come, every
// task with a window reminder), each against the same statement run bare
// through sqlite3_prepare/sqlite3_step copying the same columns. Target:
// within 1.5 times the bare run. The query plans are printed: both find the
// occurrences of a task through index_taskDetail.
#include "automation/task_list.h"
#include "automation/task_tips.h"
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "core/database.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 1,000 tasks of 365 occurrences: 365,000 taskDetail rows.
constexpr int kTasks = 1'000;
constexpr int kOccurrences = 365;
// The reference time: the reminder statement is bound to its text, and every generated occurrence
// lies after it.
const QDateTime kNow(QDate(2025, 1, 1), QTime(0, 0));

// Fills the folder's database g_pDB in place, once, through two prepared inserts; every task
// shares the same constant columns and differs only in name, description and taskID.
struct TaskFixture : BenchFolder {
    TaskFixture() {
        sqlite3* db = g_pDB;
        sqlite3_stmt* info = nullptr;
        sqlite3_stmt* detail = nullptr;
        if (sqlite3_prepare_v2(
                db,
                "INSERT INTO taskInfo (taskType,name,description,wndPreMinute,smsPreMinute,"
                "smsTipNums,smsContent,taskID,creatTime,isSingle,periodType,periodValue1,"
                "periodValue2) VALUES (2,?1,?2,'10','','','',?3,'2024-12-01 08:00:00',0,0,'1','')",
                -1, &info, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "INSERT INTO taskDetail (taskID,fullTime,isCompleted) VALUES (?1,?2,?3)",
                               -1, &detail, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot fill the database");
        // One transaction around all 366,000 inserts.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int task = 1; task <= kTasks; ++task) {
            const std::string name = "任务" + std::to_string(task);
            const std::string description = "每天提醒的第" + std::to_string(task) + "项工作";
            sqlite3_bind_text(info, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(info, 2, description.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(info, 3, task);
            sqlite3_step(info);
            sqlite3_reset(info);
            // First occurrence at kNow plus 480 + task % 600 minutes: task 1 at 08:01, task 600 at
            // 08:00, task 1000 at 14:40, so all fall between 08:00 and 17:59.
            const QDateTime first = kNow.addSecs(60 * (8 * 60 + task % 600));
            for (int day = 0; day < kOccurrences; ++day) {
                // Same yyyy-MM-dd HH:mm format as kNowText, minutes without seconds.
                const QByteArray time =
                    first.addDays(day).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8();
                sqlite3_bind_int(detail, 1, task);
                sqlite3_bind_text(detail, 2, time.constData(), static_cast<int>(time.size()),
                                  SQLITE_TRANSIENT);
                // The first 30 days of each task are marked completed: 30,000 rows at 1, 335,000
                // at 0.
                sqlite3_bind_int(detail, 3, day < 30 ? 1 : 0);
                sqlite3_step(detail);
                sqlite3_reset(detail);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(info);
        sqlite3_finalize(detail);
    }
};

TaskFixture& Fixture() {
    static TaskFixture fixture;
    return fixture;
}

// Mean seconds per run: list bare, list, tips bare, tips.
double g_seconds[4] = {0, 0, 0, 0};

// The statement stepped to its end, every column copied out as text.
size_t RunBare(const char* sql, const QByteArray& bound) {
    // Returns 0 when prepare fails, which the caller's row-count check then reports.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(g_pDB, sql, -1, &st, nullptr) != SQLITE_OK)
        return 0;
    // A null array, as ListBare passes, leaves the statement unbound.
    if (!bound.isNull())
        sqlite3_bind_text(st, 1, bound.constData(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    std::vector<std::vector<std::string>> rows;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string>& row = rows.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // Text is read before its byte count so the count is that of the text form; a NULL
            // column gives a null pointer and 0 bytes, kept as an empty string.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row.emplace_back(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
        }
    }
    sqlite3_finalize(st);
    // All rows stay held until here, so the copying is part of what is timed.
    return rows.size();
}

// Each result must equal expectedRows, or the run is marked with an error after timing. Odd slots
// are loaders and even slots their bare runs, so slot 3 (tips) divides by slot 2 (tips bare) for
// x_bare, and only once that baseline has a mean.
void Run(benchmark::State& state, int slot, size_t (*work)(), size_t expectedRows) {
    Fixture();
    bool wrong = false;
    g_seconds[slot] = TimeIterations(state, work, [&](size_t n) { wrong = wrong || n != expectedRows; });
    if (wrong)
        state.SkipWithError("unexpected row count");
    if (slot % 2 == 1 && g_seconds[slot - 1] > 0)
        state.counters["x_bare"] = g_seconds[slot] / g_seconds[slot - 1];
}

// kNow as yyyy-MM-dd HH:mm text, bound as the reminder statement's first parameter.
const QByteArray kNowText = kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8();

size_t ListBare() {
    return RunBare(kLoadTasksSql, QByteArray());
}
size_t List() {
    std::vector<TaskListRow> rows;
    LoadTasks(g_pDB, rows);
    return rows.size();
}
size_t TipsBare() {
    return RunBare(kTaskTipsSql, kNowText);
}
size_t Tips() {
    std::vector<TASK_TIP> tips;
    LoadTaskTips(g_pDB, kNow, tips);
    return tips.size();
}

// Every occurrence is expected back from the reminder statement: 1,000 × 365 = 365,000.
constexpr size_t kTipRows = size_t(kTasks) * kOccurrences;

void BM_TaskListBare(benchmark::State& state) {
    Run(state, 0, ListBare, kTasks);
}
void BM_TaskList(benchmark::State& state) {
    Run(state, 1, List, kTasks);
}
void BM_TaskTipsBare(benchmark::State& state) {
    Run(state, 2, TipsBare, kTipRows);
}
void BM_TaskTips(benchmark::State& state) {
    Run(state, 3, Tips, kTipRows);
}

// Each baseline runs right before the loader it measures.
BENCHMARK(BM_TaskListBare)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskList)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
// Fewer iterations for the 365,000-row runs than for the 1,000-row list.
BENCHMARK(BM_TaskTipsBare)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskTips)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Prints the detail column (index 3) of EXPLAIN QUERY PLAN for each step of the plan; prints
// nothing if the prepare fails.
void PrintPlan(const char* name, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(g_pDB, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
        return;
    std::printf("query plan of %s:\n", name);
    while (sqlite3_step(st) == SQLITE_ROW)
        std::printf("  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
}

} // namespace

int main(int argc, char** argv) {
    // The plans are printed from the call handed to RunBenchmarks, after the fixture is built.
    if (!RunBenchmarks(argc, argv, [] {
            Fixture();
            PrintPlan("the task list", kLoadTasksSql);
            PrintPlan("the reminders", kTaskTipsSql);
        }))
        return 1;
    // Pair i reads slot 2i (bare) and 2i+1 (loader) and prints only when both have a mean.
    const char* names[] = {"task list", "task reminders"};
    for (int i = 0; i < 2; ++i)
        if (g_seconds[2 * i] > 0 && g_seconds[2 * i + 1] > 0)
            std::printf("%s/bare: %.1f ms / %.1f ms = %.2fx (target <= 1.5x)\n", names[i],
                        g_seconds[2 * i + 1] * 1e3, g_seconds[2 * i] * 1e3,
                        g_seconds[2 * i + 1] / g_seconds[2 * i]);
    return 0;
}
