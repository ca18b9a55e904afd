// The batch date messages' query and list over 1,000,000 generated contacts
// with birthdays spread over the year (built untimed), for a whole-year
// period, against the same statement through bare sqlite3_prepare and
// sqlite3_step copying the same four columns. The ratio is printed at the
// end (target: within 1.5x).
#include "automation/batch_date.h"
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "core/sql.h"
#include "tests/support/contact_generator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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

std::map<std::string, double> g_seconds;
std::map<std::string, size_t> g_rows;

template <typename Work> void Timed(benchmark::State& state, const std::string& name, Work work) {
    F();
    g_seconds[name] = TimeIterations(state, work, [&](size_t rows) { g_rows[name] = rows; });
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
        std::vector<FIELDVALUE> listed;
        if (!FindBatchDates(g_pDB, QStringLiteral("生日"), kFrom, kTo, QString(), listed))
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
    if (g_seconds.count(name) && g_seconds.count(base))
        std::printf("%s/%s: %.2fx (%.1f ms against %.1f ms, %zu against %zu rows)\n", name, base,
                    g_seconds[name] / g_seconds[base], g_seconds[name] * 1000, g_seconds[base] * 1000,
                    g_rows[name], g_rows[base]);
    return ok ? 0 : 1;
}
