#include "tests/support/submission_crash.h"

#include "core/database.h"
#include "core/sql.h"
#include "tests/support/loopback_service.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kNumbers = 5000;
constexpr int kBatch = 200;
constexpr int kCalls = kNumbers / kBatch;
constexpr long long kFirstNumber = 13800000000LL;

std::vector<std::string> SplitNumbers(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

// The service of one run: it answers each call by a seeded draw (about 10 %
// refused, 5 % dropped after the request was read), and keeps which numbers
// it took. A dropped call counts as taken: its outcome is unknown to the
// sender, and it must never be sent again blindly.
class CrashService {
public:
    CrashService(std::string operation, unsigned seed) : m_operation(std::move(operation)), m_random(seed) {
        m_service.setAnswerer([this](const LoopbackCall& call) -> std::optional<LoopbackAnswer> {
            if (call.operation != m_operation)
                return std::nullopt;
            std::lock_guard lock(m_mutex);
            ++m_calls;
            const int draw = m_acceptAll ? 99 : static_cast<int>(m_random() % 100);
            if (draw < 10)
                return LoopbackAnswer::Text("-2", 3);
            for (const std::string& n : SplitNumbers(call.field("mobile").value_or("")))
                ++m_taken[n];
            if (draw < 15)
                return LoopbackAnswer::Drop();
            return LoopbackAnswer::Text(std::to_string(20261212000000LL + m_calls), 3);
        });
    }
    std::string url() const { return m_service.url(); }
    int calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void acceptAll() {
        std::lock_guard lock(m_mutex);
        m_acceptAll = true;
    }
    std::map<std::string, int> taken() {
        std::lock_guard lock(m_mutex);
        return m_taken;
    }

private:
    LoopbackMessagingService m_service;
    std::string m_operation;
    std::mutex m_mutex;
    std::mt19937 m_random;
    bool m_acceptAll = false;
    int m_calls = 0;
    std::map<std::string, int> m_taken;
};

// Where each number of the send stands in the records.
struct Standing {
    std::map<std::string, std::string> state; // number -> sent, failed, unknown, held
    std::map<std::string, int> rows;          // number -> rows on record
};

Standing ReadStanding(sqlite3* db, int sendType) {
    Standing s;
    SqlStatement st(db, "SELECT n.numOrMailAddr,i.isDraft,i.isFail,IFNULL(n.status,'') FROM sendNums n JOIN "
                        "sendInfo i ON i.sendID=n.sendID WHERE i.sendType=?1");
    st.bind(1, sendType);
    while (st.step() == SQLITE_ROW) {
        const std::string number = st.text(0);
        const int64_t draft = st.int64(1);
        const int64_t fail = st.int64(2);
        const std::string status = st.text(3);
        std::string state = draft == 2         ? "held"
                            : draft != 0       ? "draft"
                            : status == "未知" ? "unknown"
                            : fail != 0        ? "failed"
                                               : "sent";
        s.state[number] = state;
        ++s.rows[number];
    }
    return s;
}

// One send killed after `callsBeforeKill` calls plus `jitterMs`, then the
// next start and the resend of the failed records.
void KillAndResend(const CrashDriver& run, int callsBeforeKill, int jitterMs, unsigned seed) {
    SCOPED_TRACE("kill after " + std::to_string(callsBeforeKill) + " calls + " + std::to_string(jitterMs) +
                 " ms, seed " + std::to_string(seed));
    ProgramFolder folder;
    CrashService service(run.operation, seed);

    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QString::fromLatin1(run.program), {folder.path(), QString::fromStdString(service.url()),
                                                    QString::number(kNumbers), QString::number(kBatch)});
    ASSERT_TRUE(driver.waitForStarted());
    bool ended = false;
    WaitUntil(
        [&] {
            ended = driver.state() == QProcess::NotRunning;
            return ended || service.calls() >= callsBeforeKill;
        },
        std::chrono::milliseconds(TimeBoundMs(60000)));
    if (!ended) {
        QThread::msleep(static_cast<unsigned long>(jitterMs));
        driver.kill();
    }
    ASSERT_TRUE(driver.waitForFinished(TimeBoundMs(10000)));

    const std::map<std::string, int> takenBefore = service.taken();
    const QString dbPath = folder.file(QStringLiteral("DB/SystemData.db3"));
    if (!QFile::exists(dbPath)) {
        // Killed before the database was made: then nothing went out.
        EXPECT_EQ(service.calls(), 0);
        return;
    }
    {
        sqlite3* db = OpenConnection(dbPath);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(QueryRows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        const Standing s = ReadStanding(db, run.sendType);
        CloseConnection(db);
        if (s.rows.empty()) {
            // Killed before the send was on record: then nothing went out.
            EXPECT_EQ(service.calls(), 0);
            return;
        }
        ASSERT_EQ(s.rows.size(), static_cast<size_t>(kNumbers)) << "numbers recorded nowhere";
        for (const auto& [number, rows] : s.rows)
            ASSERT_EQ(rows, 1) << number << " is on record " << rows << " times";
        for (const auto& [number, state] : s.state) {
            const bool taken = takenBefore.count(number) != 0;
            if (state == "sent")
                ASSERT_TRUE(taken) << number << " recorded as sent, never accepted";
            if (state == "failed" || state == "held")
                ASSERT_FALSE(taken) << number << " recorded " << state << " but accepted";
        }
    }

    // The next start, then "重发" of every failed record, with a service
    // that now takes everything.
    service.acceptAll();
    QProcess resend;
    resend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    resend.start(QString::fromLatin1(run.program), {folder.path(), QString::fromStdString(service.url()),
                                                    QStringLiteral("resend"), QString::number(kBatch)});
    ASSERT_TRUE(resend.waitForStarted());
    ASSERT_TRUE(resend.waitForFinished(TimeBoundMs(120000)));
    EXPECT_EQ(resend.exitStatus(), QProcess::NormalExit);

    sqlite3* db = OpenConnection(dbPath);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QueryScalar(db, "SELECT COUNT(*) FROM sendInfo WHERE isDraft=2"), 0);
    const Standing after = ReadStanding(db, run.sendType);
    CloseConnection(db);
    const std::map<std::string, int> takenAfter = service.taken();
    for (long long i = 0; i < kNumbers; ++i) {
        const std::string number = std::to_string(kFirstNumber + i);
        const int before = takenBefore.count(number) ? takenBefore.at(number) : 0;
        const int total = takenAfter.count(number) ? takenAfter.at(number) : 0;
        ASSERT_LE(total, 1) << number << " accepted " << total << " times";
        const auto state = after.state.find(number);
        ASSERT_NE(state, after.state.end()) << number << " lost by the resend";
        // Unknown numbers are left for the user to check; every other
        // number the service never took went out in the resend.
        if (before == 0 && state->second != "unknown")
            ASSERT_EQ(total, 1) << number << " never accepted (" << state->second << ")";
    }
}

} // namespace

void KillAtSpreadMoments(const CrashDriver& run) {
    // Under the sanitizers every run takes several times as long: every other
    // moment, still spread over the whole send, keeps the test inside its
    // time-out on a loaded two-core machine.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kMomentStep = 2;
#else
    constexpr int kMomentStep = 1;
#endif
    std::mt19937 random(20261212);
    for (int moment = 0; moment < 21; ++moment) {
        const int calls = moment * kCalls / 20;
        const int jitter = static_cast<int>(random() % 12);
        if (moment % kMomentStep != 0)
            continue;
        KillAndResend(run, calls, jitter, 1000u + static_cast<unsigned>(moment));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
