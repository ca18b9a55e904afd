// The group chooser's copy: 100,000 contacts ("all except 10" of a group)
// of a 1,000,000-row table copied into another group, against the one
// set-wise statement a database engineer would write for the same copy: an
// INSERT ... SELECT over the group in list order, handed the ten unticked
// rowids, numbering the new perNOs with row_number() from a block that
// AllocateId reserved.
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "contacts/contact_record.h"
#include "contacts/contact_selection.h"
#include "contacts/group_chooser.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/sql.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kContacts = 1'000'000;
constexpr int kGroupEvery = 10; // every tenth contact is in the source group
constexpr int kSourceGroup = 1;
// The copies' group: fill gives rows only groups 1 to 51, so every row with this group is a copy,
// and removeCopies can delete them all by group.
constexpr int kTargetGroup = 900;

struct CopyFixture : BenchFolder {
    // Lists group 1 in displayIndex, rowid order, the same order that the rowid scan below and the
    // set-wise statement use, so all three agree on which row is where.
    ContactSelection selection{QStringLiteral(
        "SELECT name,mobileNum FROM ContactList WHERE groupID=1 ORDER BY displayIndex, rowid")};
    std::vector<qint64> rowids;   // the ticked rows in list order
    std::vector<qint64> unticked; // the ten rows left out, for the baseline

    CopyFixture() {
        fill();
        selection.TickAll();
        std::vector<qint64> all;
        SqlStatement st(g_pDB, "SELECT rowid FROM ContactList WHERE groupID=1 ORDER BY displayIndex, rowid");
        while (st.step() == SQLITE_ROW)
            all.push_back(st.int64(0));
        // Ten rows spread over the list stay unticked.
        const size_t step = all.size() / 10;
        for (size_t i = 0; i < all.size(); ++i) {
            // With 100,010 rows, step is 10,001, so indexes 5, 10,006, 20,007 and so on up to
            // 90,014 stay unticked; i / step < 10 keeps the count at ten when the size is not a
            // multiple of step.
            if (i % step == 5 && i / step < 10) {
                selection.Tick(all[i], false);
                unticked.push_back(all[i]);
            } else
                rowids.push_back(all[i]);
        }
        // "all except 10"
        if (all.size() - rowids.size() != 10)
            throw std::runtime_error("selection is not all except 10");
    }
    ~CopyFixture() {
        CloseDatabase();
        SetAppDirectory(QString());
    }

    // One transaction around all 1,000,000 inserts, with a fixed seed, so every run of the program
    // builds the same table.
    void fill() {
        Rng rng{7};
        SqlTransaction tx(g_pDB);
        SqlStatement st(
            g_pDB, "INSERT INTO ContactList (name, sex, mobileNum, eMail, coName, province, city, mark, "
                   "groupID, perNO, isDeleted, firstLetter, displayIndex, txtDef1) "
                   "VALUES (?1, ?2, ?3, ?4, '某某有限公司', '广东', '深圳', '', ?5, ?6, 0, 'A', ?7, ?8)");
        if (!tx.active() || !st.ok())
            throw std::runtime_error("cannot fill the database");
        // The source group gets 100,010 rows, so "all except 10" is 100,000.
        const int sourceRows = kContacts / kGroupEvery + 10;
        for (int i = 1; i <= kContacts; ++i) {
            const uint64_t v = rng.next();
            // Rows 1 to 100,010 form the source group; the rest fall in groups 2 to 51 by v % 50.
            const int group = i <= sourceRows ? kSourceGroup : 2 + static_cast<int>(v % 50);
            // displayIndex is v % 100000, so list order differs from rowid order and ties fall
            // back to rowid.
            st.bind(1, "联系人" + std::to_string(i))
                .bind(2, (v & 1) ? "男" : "女")
                .bind(3, std::to_string(13000000000ULL + v % 1000000000ULL))
                .bind(4, "user" + std::to_string(i) + "@example.com")
                .bind(5, static_cast<int64_t>(group))
                .bind(6, static_cast<int64_t>(i))
                .bind(7, static_cast<int64_t>(v % 100000))
                .bind(8, "备注" + std::to_string(v % 1000));
            if (st.exec() != SQLITE_OK)
                throw std::runtime_error("insert failed");
            // Reset after each exec so the one prepared statement takes the next row's bindings.
            st.reset();
        }
        if (tx.commit() != SQLITE_OK)
            throw std::runtime_error("commit failed");
    }

    // Runs after every timed iteration, outside the measured time, so each copy starts from a
    // table with no row of the target group.
    static void removeCopies() {
        if (ExecSql(nullptr, g_pDB,
                    "DELETE FROM ContactList WHERE groupID=" + std::to_string(kTargetGroup)) != SQLITE_OK)
            throw std::runtime_error("cannot remove the copies");
    }
};

// Built on first use; main's setup calls it so the million-row fill happens before any timing.
CopyFixture& Fixture() {
    static CopyFixture fixture;
    return fixture;
}

double g_seconds[2] = {0, 0}; // mean per run: set-wise statement, chooser copy

bool SetWiseStatement() {
    auto& f = Fixture();
    std::string others;
    // Each name in kContactColumns but groupID and perNO, each led by a comma, so the same list
    // follows groupID,perNO in the INSERT and the two bound values in the SELECT.
    for (const char* column : kContactColumns) {
        if (std::strcmp(column, "groupID") != 0 && std::strcmp(column, "perNO") != 0)
            others += std::string(",") + column;
    }
    std::string left_out;
    // The ten unticked rowids, comma-separated, for NOT IN.
    for (qint64 rowid : f.unticked)
        left_out += (left_out.empty() ? "" : ",") + std::to_string(rowid);
    SqlTransaction tx(g_pDB);
    // Reserves 100,000 perNOs inside the transaction; row_number() starts at 1, so the first row
    // in list order gets perNo and the last gets perNo + 99,999.
    const int64_t perNo = AllocateId(g_pDB, "ContactList", "perNO", static_cast<int64_t>(f.rowids.size()));
    SqlStatement st(g_pDB, "INSERT INTO ContactList(groupID,perNO" + others +
                               ") SELECT ?1,?2-1+row_number() OVER "
                               "(ORDER BY displayIndex, rowid)" +
                               others + " FROM ContactList WHERE groupID=1 AND rowid NOT IN (" + left_out +
                               ") ORDER BY displayIndex, rowid");
    st.bind(1, kTargetGroup).bind(2, perNo);
    return st.ok() && st.exec() == SQLITE_OK && tx.commit() == SQLITE_OK;
}

bool ChooserCopy() {
    return CopyContactsToGroups(Fixture().selection, {kTargetGroup}, g_pDB);
}

// Deletes the copies after each iteration, failed or not, so the next iteration and the other
// benchmark see the same table.
void Run(benchmark::State& state, bool (*work)(), int slot) {
    Fixture();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
        CopyFixture::removeCopies();
        if (!ok) {
            state.SkipWithError("copy failed");
            return;
        }
    }
    // Reached only when every iteration succeeded; a skipped benchmark leaves its slot at 0, and
    // main then prints nothing.
    g_seconds[slot] = total / static_cast<double>(state.iterations());
    // The chooser's ratio needs the set-wise mean, which the registration order below produces
    // first.
    if (slot > 0 && g_seconds[0] > 0)
        state.counters["x_setwise"] = g_seconds[slot] / g_seconds[0];
}

void BM_SetWiseStatement(benchmark::State& state) {
    Run(state, SetWiseStatement, 0);
}
void BM_ChooserCopy(benchmark::State& state) {
    Run(state, ChooserCopy, 1);
}

BENCHMARK(BM_SetWiseStatement)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooserCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv, [] { Fixture(); }))
        return 1;
    if (g_seconds[0] > 0 && g_seconds[1] > 0)
        std::printf(
            "chooser copy of %zu contacts / one set-wise INSERT ... SELECT: %.1f ms / %.1f ms = %.2fx\n",
            Fixture().rowids.size(), g_seconds[1] * 1e3, g_seconds[0] * 1e3, g_seconds[1] / g_seconds[0]);
    return 0;
}
