// A timed message of 100 recipients at 1,000 occurrences committed as the
// wizard's Finish does (the items, the pending transaction of 1,000 jobs and
// 100,000 number rows with the task, the lists of one 100,000-item gxmt built
// as the call sends them, for an in-process sender that answers at once, the
// outcome update), against bare prepared inserts of the same rows in one
// transaction. Target: within 2x.
#include "automation/task_commit.h"
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "core/database.h"
#include "core/sql.h"
#include "service/web_service_client.h"
#include "sms/gxmt_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// 100 recipients at 1,000 occurrences: 100,000 number rows, the count both sides must reach.
constexpr int kRows = 100;
constexpr int kOccurrences = 1'000;

// Holds the task and its recipients, built once; both sides read them through const references and
// neither changes them.
struct CommitFixture : DatabaseCopies {
    TASK_SETTING task;
    std::vector<TaskRecipient> rows;
    // A fixed creation time, so every run writes the same timestamps.
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    CommitFixture() {
        task.taskType = 0;
        task.name = QStringLiteral("每日提醒");
        task.smsContent = QStringLiteral("您好，今天上午十点在三楼会议室开例会，请准时参加，谢谢。");
        task.isSingle = 0;
        task.periodType = 0;
        task.periodValue1 = QStringLiteral("1");
        // 1,000 occurrences on consecutive days starting from first, each as a date plus 09:30
        // with no seconds.
        const QDate first(2026, 1, 2);
        for (int i = 0; i < kOccurrences; ++i)
            task.occurrenceTimes.push_back(first.addDays(i).toString(QStringLiteral("yyyy-MM-dd")) +
                                           QStringLiteral(" 09:30"));
        // Numbers are 13000000000 plus a value below 1,000,000,000, eleven digits each; names
        // carry the row index.
        Rng rng{7};
        for (int i = 0; i < kRows; ++i)
            rows.push_back({QString::number(13000000000LL + static_cast<qint64>(rng.below(1000000000))),
                            QStringLiteral("联系人%1").arg(i)});
    }
};

CommitFixture& Fixture() {
    static CommitFixture fixture;
    return fixture;
}

// Its means per repetition, in order, pair each one with its own baseline.
BareComparison g_comparison;

// True only on SQLITE_DONE; the reset runs either way so the statement can be bound again for the
// next row.
bool Step(sqlite3_stmt* st) {
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

// SQLITE_TRANSIENT makes the engine copy the text, so callers may pass temporaries, as the
// toStdString() result for the task name below.
void BindText(sqlite3_stmt* st, int index, const std::string& text) {
    sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Writes the rows the commit is measured against: one taskInfo row, then per occurrence one
// taskDetail row, one sendInfo row and 100 sendNums rows, 102,001 inserts in a single transaction.
bool InsertBare(sqlite3* db) {
    const CommitFixture& f = Fixture();
    const std::string content = f.task.smsContent.toStdString();
    const std::string created = f.now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    // Names and numbers are converted once here so the inner loop only binds.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const TaskRecipient& r : f.rows)
        rows.emplace_back(r.number.toStdString(), r.name.toStdString());
    sqlite3_stmt* info = nullptr;
    sqlite3_stmt* nums = nullptr;
    sqlite3_stmt* task = nullptr;
    sqlite3_stmt* detail = nullptr;
    // The && chain stops at the first failed prepare; the statements after it stay null, which
    // sqlite3_finalize accepts.
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,"
                                 "sendID,sendType,send_receive_Num) VALUES(?1,?2,?3,?4,0,0,?5,1,0)",
                                 -1, &info, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO sendNums (sendID,numOrMailAddr,name,taskID,rrid,status) "
                                 "VALUES(?1,?2,?3,1,'',NULL)",
                                 -1, &nums, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO taskInfo (taskType,name,smsContent,taskID,creatTime) "
                                 "VALUES(0,?1,?2,1,?3)",
                                 -1, &task, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO taskDetail (isCompleted,fullTime,taskID) VALUES(1,?1,1)",
                                 -1, &detail, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    BindText(task, 1, f.task.name.toStdString());
    BindText(task, 2, content);
    BindText(task, 3, created);
    ok = ok && Step(task);
    // ok in the condition ends the loop at the first failed step.
    for (int i = 0; ok && i < kOccurrences; ++i) {
        const std::string occurrence = f.task.occurrenceTimes[static_cast<size_t>(i)].toStdString();
        BindText(detail, 1, occurrence);
        ok = ok && Step(detail);
        BindText(info, 1, content);
        BindText(info, 2, created);
        // timingTime gets seconds appended: an occurrence at 09:30 becomes 09:30:00.
        BindText(info, 3, occurrence + ":00");
        sqlite3_bind_int(info, 4, kRows);
        // sendID is the occurrence's position plus one, 1 to 1,000; the 100 sendNums rows of that
        // occurrence share it.
        sqlite3_bind_int64(info, 5, i + 1);
        ok = ok && Step(info);
        for (const auto& [number, name] : rows) {
            sqlite3_bind_int64(nums, 1, i + 1);
            BindText(nums, 2, number);
            BindText(nums, 3, name);
            ok = ok && Step(nums);
        }
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (sqlite3_stmt* st : {info, nums, task, detail})
        sqlite3_finalize(st);
    return ok;
}

// Commits through CommitTask; the callback joins the items with JoinGxmtBytes and answers at once
// with result 0 and CallOutcome::Answered. Success needs a call, a Sent outcome and 100,000 items
// in that call.
bool Commit(sqlite3* db) {
    const CommitFixture& f = Fixture();
    size_t sent = 0;
    const TaskCommitResult result =
        CommitTask(db, MessageCommit(f.task, f.rows, f.now), [&](const std::vector<GxmtItem>& items) {
            // The sender builds the lists the call carries, as CallTimedSubmission
            // does, and answers at once.
            const GxmtBytes lists = JoinGxmtBytes(items);
            // Items are counted only when the joined lists hold numbers, so an empty join leaves
            // sent at 0 and the run fails.
            sent = lists.numbers.size() > 0 ? items.size() : 0;
            TimedCallAnswer answer;
            answer.result = 0;
            answer.transport = CallOutcome::Answered;
            return answer;
        });
    return result.called && result.outcome == SmsSendOutcome::Sent &&
           sent == static_cast<size_t>(kRows) * kOccurrences;
}

// Only the work is passed: each run writes into the database the comparison hands it, with no
// reset or check callback.
void Run(benchmark::State& state, BareComparison::Side side, bool (*work)(sqlite3*)) {
    g_comparison.Time(state, Fixture(), side, {work}, "rows/s", static_cast<double>(kRows) * kOccurrences);
}

void BM_TaskRowsBareInserts(benchmark::State& state) {
    Run(state, BareComparison::Baseline, InsertBare);
}
void BM_TimedMessageCommit(benchmark::State& state) {
    Run(state, BareComparison::Program, Commit);
}

// The baseline runs first: the commit reports itself against it.
BENCHMARK(BM_TaskRowsBareInserts)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Same iteration count as the baseline, so repetitions pair one to one.
BENCHMARK(BM_TimedMessageCommit)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv, [] { Fixture(); }))
        return 1;
    // Per-repetition means of each side, in run order.
    const std::vector<double>& bare = g_comparison.Repetitions(BareComparison::Baseline);
    const std::vector<double>& commit = g_comparison.Repetitions(BareComparison::Program);
    std::vector<double> ratios;
    // Pairs up to the shorter list; repetition i of the commit over repetition i of the bare
    // inserts.
    for (size_t i = 0; i < bare.size() && i < commit.size(); ++i) {
        ratios.push_back(commit[i] / bare[i]);
        std::printf("timed-message commit/bare inserts, repetition %zu: %.1f ms / %.1f ms = %.2fx\n", i + 1,
                    commit[i] * 1e3, bare[i] * 1e3, ratios.back());
    }
    if (!ratios.empty()) {
        // After sorting, size/2 is the median for an odd count (index 1 of 3) and the upper middle
        // for an even one; front and back are the least and greatest ratios.
        std::sort(ratios.begin(), ratios.end());
        std::printf("timed-message commit/bare inserts: median %.2fx, %.2f-%.2fx over %zu repetitions "
                    "(target <= 2x)\n",
                    ratios[ratios.size() / 2], ratios.front(), ratios.back(), ratios.size());
    }
    return 0;
}
