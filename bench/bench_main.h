#pragma once
// The common start of every benchmark program: a Qt application object (the
// core reads its resources through it), Google Benchmark's command line, the
// program's own fixture, then the registered benchmarks.
#include "core/database.h"

#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

// Returns false when the command line was not understood.
template <typename Setup> bool RunBenchmarks(int argc, char** argv, Setup setup) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

// splitmix64: the same data on every run and every machine.
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

// Times each iteration of `work` (it returns the rows it handled) by hand,
// for benchmarks registered with UseManualTime; `rows` sees each count.
// Returns the mean seconds of one iteration.
template <typename Work, typename Rows> double TimeIterations(benchmark::State& state, Work work, Rows rows) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const size_t n = work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
        state.counters["rows"] = static_cast<double>(n);
        rows(n);
    }
    return total / static_cast<double>(state.iterations());
}

// The baseline and the real path measured in turns: `pairs` rounds of one
// run each, the order swapped every round so that neither always runs on
// the cache the other left. Both sides thus see the same moments of a
// loaded machine, and they are compared over the same rounds: the ratio is
// the real path's total time over the baseline's.
struct PairedTimes {
    std::vector<double> baseline; // seconds, per round
    std::vector<double> real;
    static double Mean(const std::vector<double>& runs) {
        double total = 0;
        for (double s : runs)
            total += s;
        return runs.empty() ? 0 : total / static_cast<double>(runs.size());
    }
    double Ratio() const { return Mean(real) / Mean(baseline); }
};

template <typename Baseline, typename Real> PairedTimes TimePaired(int pairs, Baseline baseline, Real real) {
    PairedTimes times;
    const auto timed = [](auto& work) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            times.baseline.push_back(timed(baseline));
            times.real.push_back(timed(real));
        } else {
            times.real.push_back(timed(real));
            times.baseline.push_back(timed(baseline));
        }
    }
    return times;
}

// One run of a side of a BareComparison, on a fresh copy of the database.
struct CopyRun {
    // Timed: true when the run did its job.
    std::function<bool(sqlite3*)> work;
    // Untimed, before: what the run takes that must not count (a copy of its
    // input, say).
    std::function<void(sqlite3*)> prepare = {};
    // Untimed, after: true when what the run left is right.
    std::function<bool(sqlite3*)> check = {};
};

// "The bare work, then the program's, and the ratio": two benchmarks of one
// program, the baseline registered first, each timing its runs on fresh
// copies of one database opened as the program opens it. The program's side
// reports itself against the baseline ("x_bare"); main prints the ratio.
class BareComparison {
public:
    enum Side { Baseline = 0, Program = 1 };

    // Times the runs of one side. `copies` hands out the copies
    // (DatabaseCopies of bench_database.h); `items` per run are reported as
    // `rate` per second.
    template <typename Copies>
    void Time(benchmark::State& state, Copies& copies, Side side, const CopyRun& run, const char* rate,
              double items) {
        double total = 0;
        for (auto _ : state) {
            const QString path = copies.freshCopy();
            sqlite3* db = OpenConnection(path);
            if (!db) {
                state.SkipWithError("cannot open the copy");
                return;
            }
            if (run.prepare)
                run.prepare(db);
            const auto t0 = std::chrono::steady_clock::now();
            bool ok = run.work(db);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (ok && run.check)
                ok = run.check(db);
            state.SetIterationTime(s);
            total += s;
            CloseConnection(db);
            Copies::remove(path);
            if (!ok) {
                state.SkipWithError("the run failed");
                return;
            }
        }
        m_mean[side] = total / static_cast<double>(state.iterations());
        m_repetitions[side].push_back(m_mean[side]);
        state.counters[rate] =
            benchmark::Counter(items * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        if (side == Program && m_mean[Baseline] > 0)
            state.counters["x_bare"] = m_mean[Program] / m_mean[Baseline];
    }

    // The mean seconds of one run in the latest benchmark of a side; 0 until
    // one ran whole.
    double Mean(Side side) const { return m_mean[side]; }
    // Those means, one per repetition of the benchmarks.
    const std::vector<double>& Repetitions(Side side) const { return m_repetitions[side]; }
    bool Complete() const { return m_mean[Baseline] > 0 && m_mean[Program] > 0; }

    // "<what>: <program> ms / <baseline> ms = <ratio>x (target <= <target>x)",
    // once both sides ran.
    void Print(const char* what, const char* target) const {
        if (Complete())
            std::printf("%s: %.1f ms / %.1f ms = %.2fx (target <= %sx)\n", what, m_mean[Program] * 1e3,
                        m_mean[Baseline] * 1e3, m_mean[Program] / m_mean[Baseline], target);
    }

private:
    double m_mean[2] = {0, 0};
    std::vector<double> m_repetitions[2];
};
