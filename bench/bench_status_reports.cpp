// One poll of 10,000 delivery reports written into a sendNums of 1,000,000
// rows (200 jobs of 5,000 numbers, one reference each) with the start-up
// indexes, through the report worker's writer, against the same UPDATE as a
// bare prepared loop in one transaction on the same data. The writer should
// cost no more than 1.3 times the bare loop.
#include "automation/report_thread.h"
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "core/database.h"
#include "core/paths.h"
#include "service/web_service_client.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 200 jobs of 5,000 numbers fill 1,000,000 sendNums rows; the 10,000 reports are drawn from those
// rows.
constexpr int kJobs = 200;
constexpr int kPerJob = 5'000;
constexpr int kReports = 10'000;

// Builds the template database once: every sendNums row goes straight into templatePath, and the
// reports are kept in memory for each run to copy.
struct ReportFixture : DatabaseCopies {
    std::vector<RECV_REPORT> reports;
    ReportFixture() {
        sqlite3* db = OpenConnection(templatePath);
        sqlite3_stmt* st = nullptr;
        if (!db || sqlite3_prepare_v2(db, "INSERT INTO sendNums (sendID,numOrMailAddr,rrid) VALUES(?1,?2,?3)",
                                      -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot fill the database");
        Rng rng{7};
        // Every inserted number with its job's reference, 1,000,000 pairs, so each report names a
        // row that exists.
        std::vector<std::pair<std::string, std::string>> rows;
        rows.reserve(static_cast<size_t>(kJobs) * kPerJob);
        for (int job = 1; job <= kJobs; ++job) {
            // One transaction per job: 200 commits of 5,000 inserts each rather than one per row.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // Shared by all 5,000 numbers of a job and distinct between jobs, since the suffix
            // runs from 100001 to 100200.
            const std::string rrid = "2026121100" + std::to_string(100000 + job);
            for (int i = 0; i < kPerJob; ++i) {
                // 13000000000 plus a value below 1,000,000,000 gives eleven digits from
                // 13000000000 to 13999999999; numbers may repeat.
                std::string number = std::to_string(13000000000ULL + rng.next() % 1000000000ULL);
                sqlite3_bind_int(st, 1, job);
                // SQLITE_TRANSIENT makes the engine copy the text, so moving number into rows
                // afterwards leaves no binding pointing at its buffer.
                sqlite3_bind_text(st, 2, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, rrid.data(), static_cast<int>(rrid.size()), SQLITE_TRANSIENT);
                sqlite3_step(st);
                sqlite3_reset(st);
                rows.emplace_back(std::move(number), rrid);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(st);
        CloseConnection(db);
        // Reports pick rows by index, so one row can be picked more than once. Every i divisible
        // by 3 gets UNDELIV: i = 0, 3, …, 9999 gives 3,334 of them, and the other 6,666 get
        // DELIVRD.
        for (int i = 0; i < kReports; ++i) {
            const auto& [number, rrid] = rows[rng.below(rows.size())];
            reports.push_back({QString::fromStdString(number), QString::fromStdString(rrid),
                               i % 3 ? QStringLiteral("DELIVRD") : QStringLiteral("UNDELIV")});
        }
    }
};

// Built on first call and shared by both benchmarks, so the million inserts happen once per
// process.
ReportFixture& Fixture() {
    static ReportFixture fixture;
    return fixture;
}

BareComparison g_comparison;

// Steps kStatusReportUpdate with status, number and reference as parameters 1 to 3, all 10,000
// reports in one transaction.
bool UpdateBare(sqlite3* db, std::vector<RECV_REPORT>& reports) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kStatusReportUpdate, -1, &st, nullptr) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const RECV_REPORT& r : reports) {
        const QByteArray status = r.status.toUtf8(), number = r.number.toUtf8(), rrid = r.rrid.toUtf8();
        sqlite3_bind_text(st, 1, status.constData(), static_cast<int>(status.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, number.constData(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, rrid.constData(), static_cast<int>(rrid.size()), SQLITE_TRANSIENT);
        // After the first failed step the remaining reports are bound and reset but not stepped,
        // and COMMIT is not attempted.
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    return ok;
}

// Counts as success only if WriteStatusReports returns true and leaves the vector empty.
bool Writer(sqlite3* db, std::vector<RECV_REPORT>& reports) {
    WorkerControl control;
    control.running = true;
    return WriteStatusReports(db, reports, &control) && reports.empty();
}

// More than half of the numbers carry a status after a run.
bool ReportsWritten(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sendNums WHERE status IS NOT NULL", -1, &st, nullptr);
    // The bar is more than 5,000 rows; a null statement from a failed prepare yields false.
    const bool any = st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > kReports / 2;
    sqlite3_finalize(st);
    return any;
}

// Writer leaves reports empty on success, so the second callback refills it from the fixture's
// copy before a run; ReportsWritten is the check handed to the comparison.
void Run(benchmark::State& state, BareComparison::Side side,
         bool (*work)(sqlite3*, std::vector<RECV_REPORT>&)) {
    std::vector<RECV_REPORT> reports;
    g_comparison.Time(state, Fixture(), side,
                      {[&](sqlite3* db) { return work(db, reports); },
                       [&](sqlite3*) { reports = Fixture().reports; }, // copied outside the measured time
                       ReportsWritten},
                      "reports/s", kReports);
}

void BM_ReportUpdateBareLoop(benchmark::State& state) {
    Run(state, BareComparison::Baseline, UpdateBare);
}
void BM_ReportWriter(benchmark::State& state) {
    Run(state, BareComparison::Program, Writer);
}

// The baseline runs first: the writer reports itself against it.
BENCHMARK(BM_ReportUpdateBareLoop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportWriter)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv, [] { Fixture(); }))
        return 1;
    // The second argument is the target ratio printed with the result, the 1.3 bound stated at the
    // top.
    g_comparison.Print("report writer/bare loop", "1.3");
    return 0;
}
