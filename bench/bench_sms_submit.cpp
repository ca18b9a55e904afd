// Sending 100,000 numbers in batches of 5,000 with one content part, through
// the whole submission (every number held before the first call, each batch
// moved to pending, an in-process sender answering at once on the
// submission's worker, the outcome update, the send-record lines), against
// bare prepared inserts of the same sendNums rows, one transaction per
// batch. The outbox writes every row three times (held, pending, outcome);
// it should cost no more than twice the bare inserts.
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/sql.h"
#include "sms/sms_submission.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kNumbers = 100'000;
constexpr int kBatch = 5'000;

class AtOnceSender : public SmsSender {
public:
    SmsSendAnswer Send(const SmsSendCall&) override { return {0, CallOutcome::Answered, "2026030500001"}; }
};

struct SubmitFixture : DatabaseCopies {
    SmsNumberLists numbers;
    SubmitFixture() {
        Rng rng{11};
        for (int i = 0; i < kNumbers; ++i) {
            SmsRecipient r;
            r.key = 13000000000LL + static_cast<qint64>(rng.next() % 1000000000ULL);
            r.number = std::to_string(r.key);
            r.name = QStringLiteral("联系人%1").arg(i % 1000);
            numbers.domestic.push_back(std::move(r));
        }
        g_sysSettings.assign(10, SYSSETTING{});
        g_sysSettings[8] = SYSSETTING{1, QString::number(kBatch)};
    }
};

SubmitFixture& Fixture() {
    static SubmitFixture fixture;
    return fixture;
}

BareComparison g_comparison;

bool InsertBare(sqlite3* db, SmsNumberLists& lists) {
    const auto& numbers = lists.domestic;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            db, "INSERT INTO sendNums (sendID,numOrMailAddr,name,rrid,status) VALUES(?1,?2,?3,?4,NULL)", -1,
            &st, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (size_t first = 0; first < numbers.size(); first += kBatch) {
        ok = ok && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        const size_t end = std::min(numbers.size(), first + kBatch);
        for (size_t i = first; i < end; ++i) {
            const std::string name = numbers[i].name.toStdString();
            sqlite3_bind_int64(st, 1, 2);
            sqlite3_bind_text(st, 2, numbers[i].number.data(), static_cast<int>(numbers[i].number.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(st, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, "2026030500001", -1, SQLITE_STATIC);
            ok = ok && sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    return ok;
}

bool Submit(sqlite3* db, SmsNumberLists& lists) {
    SmsSubmission submission(std::make_unique<AtOnceSender>());
    submission.SetDatabases(db, nullptr);
    SmsSubmitRequest request;
    request.numbers = std::move(lists); // the composer hands its lists over
    request.parts = {QStringLiteral("您好，本周六上午十点在会议室开会，请准时参加。")};
    QEventLoop loop;
    SmsSubmitResult result;
    QObject::connect(&submission, &SmsSubmission::finished, [&](const SmsSubmitResult& r) {
        result = r;
        loop.quit();
    });
    if (!submission.Start(std::move(request)))
        return false;
    loop.exec();
    return result.allSent && result.sentCount == kNumbers;
}

void Run(benchmark::State& state, BareComparison::Side side, bool (*work)(sqlite3*, SmsNumberLists&)) {
    SmsNumberLists lists;
    g_comparison.Time(state, Fixture(), side,
                      {[&](sqlite3* db) { return work(db, lists); },
                       [&](sqlite3*) { lists = Fixture().numbers; }}, // copied outside the measured time
                      "numbers/s", kNumbers);
}

void BM_SendNumsBareInserts(benchmark::State& state) {
    Run(state, BareComparison::Baseline, InsertBare);
}
void BM_SmsSubmission(benchmark::State& state) {
    Run(state, BareComparison::Program, Submit);
}

// The baseline runs first: the submission reports itself against it.
BENCHMARK(BM_SendNumsBareInserts)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmsSubmission)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!RunBenchmarks(argc, argv, [] { Fixture(); }))
        return 1;
    g_comparison.Print("submission/bare inserts", "2");
    return 0;
}
