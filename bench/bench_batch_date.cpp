// The batch date messages' query and list over 1,000,000 generated contacts
// with birthdays spread over the year (built untimed), for a whole-year
// period, as the dialog's worker runs it (the compact list), against the
// same statement through bare sqlite3_prepare and sqlite3_step copying the
// same four columns. Each repetition's ratio to its own baseline is printed
// at the end, with the median and the range (target: within 1.5x in every
// repetition).
#include "automation/batch_date.h"
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "core/sql.h"
#include "tests/support/contact_generator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kContacts = 1'000'000;
const QDate kFrom(2025, 1, 1);
const QDate kTo(2025, 12, 31);

struct Fixture : BenchFolder {
    Fixture() {
        if (GenerateDatedContacts(kContacts, 1).count != kContacts)
            throw std::runtime_error("cannot fill the database");
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Mean seconds of each repetition, in order.
std::map<std::string, std::vector<double>> g_seconds;
std::map<std::string, size_t> g_rows;

template <typename Work> void Timed(benchmark::State& state, const std::string& name, Work work) {
    F();
    g_seconds[name].push_back(TimeIterations(state, work, [&](size_t rows) { g_rows[name] = rows; }));
}

struct BareRow {
    std::string name;
    std::string number;
    std::string bd;
    sqlite3_int64 perNO;
};

std::string Text(sqlite3_stmt* st, int column) {
    const unsigned char* text = sqlite3_column_text(st, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(st, column))
                : std::string();
}

void BM_QueryBaseline(benchmark::State& state) {
    Timed(state, "query and list baseline", [] {
        const char* sql =
            "SELECT distinct name,mobileNum,substr(birthDay,6,5) bd,perNO from ContactList where "
            "isDeleted=0 AND bd is not NULL AND bd!='' AND (bd>='01-01' AND bd<='12-31') "
            " \t\t\t\t\t\t ORDER BY bd";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(g_pDB, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error("prepare failed");
        std::vector<BareRow> rows;
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({Text(st, 0), Text(st, 1), Text(st, 2), sqlite3_column_int64(st, 3)});
        sqlite3_finalize(st);
        return rows.size();
    });
}

void BM_Query(benchmark::State& state) {
    Timed(state, "query and list", [] {
        BatchDateList listed;
        if (!FindBatchDates(g_pDB, QStringLiteral("生日"), kFrom, kTo, QString(), listed,
                            [](qint64, qint64) { return true; }))
            throw std::runtime_error("query failed");
        return listed.size();
    });
}

BENCHMARK(BM_QueryBaseline)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const bool ok = RunBenchmarks(argc, argv, [] { F(); });
    const char* name = "query and list";
    const char* base = "query and list baseline";
    const std::vector<double>& runs = g_seconds[name];
    const std::vector<double>& bases = g_seconds[base];
    std::vector<double> ratios;
    for (size_t i = 0; i < runs.size() && i < bases.size(); ++i) {
        ratios.push_back(runs[i] / bases[i]);
        std::printf("%s/%s, repetition %zu: %.2fx (%.1f ms against %.1f ms, %zu against %zu rows)\n", name,
                    base, i + 1, ratios.back(), runs[i] * 1000, bases[i] * 1000, g_rows[name], g_rows[base]);
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("%s/%s: median %.2fx, %.2f-%.2fx over %zu repetitions (target <= 1.5x)\n", name, base,
                    ratios[ratios.size() / 2], ratios.front(), ratios.back(), ratios.size());
    }
    return ok ? 0 : 1;
}
