// The SMS composer's intake of 1,000,000 ticked contacts (generated, every
// seventh number a repeat) into its number list, against the raw read of the
// same column in the same order into a std::unordered_set<int64_t>:
//   intake    RecipientIntake over a ContactSelection into VIRTUAL_LIST_BUF,
//             in slices of 10,000 rows as the composer's timer drives it
//   baseline  one sqlite3_prepare/sqlite3_step pass, mobileNum as an integer
// The two are measured in turns (TimePaired) and compared over those rounds;
// the ratio intake/baseline is printed at the end (target: within 2x). Then
// the longest single Step for the selections of a list sorted by name (one
// row ticked, all ticked) and of the default order.
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "contacts/contact_selection.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/sql.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"
#include "tests/support/contact_generator.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kContacts = 1'000'000;
constexpr int kGroup = 1;
constexpr int kSlice = 10'000;
const char* const kStatement = "SELECT * FROM ContactList WHERE groupID=1 ORDER BY displayIndex, rowid";

struct Fixture : BenchFolder {
    size_t distinct = 0; // the numbers both found
    Fixture() {
        if (GenerateContacts(kContacts, kGroup).count != kContacts)
            throw std::runtime_error("cannot fill the database");
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

constexpr int kPairs = 4;
PairedTimes g_times;

size_t BaselineRead() {
    std::unordered_set<int64_t> numbers;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT mobileNum " + ContactSelection::FromClause(kStatement).toStdString();
    if (sqlite3_prepare_v2(g_pDB, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error("prepare failed");
    while (sqlite3_step(st) == SQLITE_ROW)
        numbers.insert(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return numbers.size();
}

size_t IntakeRun() {
    ContactSelection selection{QString::fromLatin1(kStatement)};
    selection.TickAll();
    VIRTUAL_LIST_BUF list;
    RecipientIntake intake(list);
    intake.AddSelection(g_pDB, selection);
    while (intake.Step(kSlice)) {
    }
    if (intake.QueryFailed())
        throw std::runtime_error("intake query failed");
    return static_cast<size_t>(list.GetCount());
}

// Baseline and intake in turns (see TimePaired); both must find the same
// numbers.
void BM_IntakePaired(benchmark::State& state) {
    F();
    for (auto _ : state) {
        size_t baselineRows = 0;
        size_t intakeRows = 0;
        g_times = TimePaired(
            kPairs, [&] { baselineRows = BaselineRead(); }, [&] { intakeRows = IntakeRun(); });
        if (baselineRows != intakeRows)
            state.SkipWithError("intake and baseline disagree on the numbers");
        F().distinct = intakeRows;
        state.SetIterationTime(PairedTimes::Mean(g_times.real));
        state.counters["baseline_ms"] = PairedTimes::Mean(g_times.baseline) * 1000;
        state.counters["rows"] = static_cast<double>(intakeRows);
    }
}

// The longest a composer's turn of the event loop waits for one Step of
// the intake (slices of 20,000 rows, as the composer takes them), for the
// selections a user hands over from a list sorted by name and in the
// default order.
struct LongestStep {
    const char* what;
    double ms = 0;
    int rows = 0;
};
std::vector<LongestStep> g_steps;

void BM_LongestStep(benchmark::State& state) {
    F();
    const QString byName =
        QStringLiteral("SELECT * FROM ContactList WHERE groupID=1 ORDER BY name collate pinyin ASC, rowid");
    qint64 middle = 0;
    {
        SqlStatement st(g_pDB, "SELECT rowid FROM ContactList WHERE groupID=1 LIMIT 1 OFFSET 500000");
        if (st.step() == SQLITE_ROW)
            middle = st.int64(0);
    }
    struct Case {
        const char* what;
        QString statement;
        bool all;
    };
    const Case cases[] = {
        {"name order, one ticked", byName, false},
        {"name order, all ticked", byName, true},
        {"default order, all ticked", QString::fromLatin1(kStatement), true},
    };
    for (auto _ : state) {
        g_steps.clear();
        for (const Case& c : cases) {
            ContactSelection selection(c.statement);
            if (c.all)
                selection.TickAll();
            else
                selection.Tick(middle, true);
            VIRTUAL_LIST_BUF list;
            RecipientIntake intake(list);
            intake.AddSelection(g_pDB, selection);
            LongestStep longest{c.what};
            bool more = true;
            while (more) {
                const auto t0 = std::chrono::steady_clock::now();
                more = intake.Step(20'000);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                longest.ms = std::max(longest.ms, ms);
            }
            longest.rows = list.GetCount();
            g_steps.push_back(longest);
        }
        state.SetIterationTime(0.001);
    }
}

BENCHMARK(BM_IntakePaired)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestStep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const bool ok = RunBenchmarks(argc, argv, [] { F(); });
    if (!g_times.real.empty()) {
        for (size_t i = 0; i < g_times.real.size(); ++i)
            std::printf("round %zu: intake %.0f ms, baseline %.0f ms, %.2fx\n", i + 1, g_times.real[i] * 1000,
                        g_times.baseline[i] * 1000, g_times.real[i] / g_times.baseline[i]);
        std::printf(
            "intake/baseline: %.2fx (%.0f ms against %.0f ms, mean of %zu rounds each, %zu numbers)\n",
            g_times.Ratio(), PairedTimes::Mean(g_times.real) * 1000,
            PairedTimes::Mean(g_times.baseline) * 1000, g_times.real.size(), F().distinct);
    }
    for (const LongestStep& step : g_steps)
        std::printf("longest step, %s: %.1f ms (%d numbers taken)\n", step.what, step.ms, step.rows);
    return ok ? 0 : 1;
}
