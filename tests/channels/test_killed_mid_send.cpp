// The process dies (SIGKILL) while the service holds the second batch of a
// send, for every kind of submission: the first batch stays sent, the one on
// the wire stays "未知", what was never handed over is accounted for, and the
// database is sound.
#include "core/database.h"
#include "tests/support/loopback_service.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct KilledSend {
    const char* name;
    const char* driver;    // tests/support/*_submit_driver_main.cpp
    const char* operation; // the service operation it calls
    const char* numbers;   // how many it sends, in batches of two
    const char* firstAnswer;
    bool customised; // the installation keeps the statistics database
    // Queries over the database after the kill, with their rows.
    std::vector<std::pair<std::string, std::vector<std::string>>> records;
};

void PrintTo(const KilledSend& send, std::ostream* out) {
    *out << send.name;
}

const KilledSend kKilledSends[] = {
    {"Sms",
     CORVELANE_SMS_SUBMIT_DRIVER,
     "qxSmsSend",
     "4",
     "20260305001",
     true,
     {{"SELECT numOrMailAddr,IFNULL(status,'-'),rrid FROM sendNums ORDER BY rowid",
       {"13800000000|-|20260305001", "13800000001|-|20260305001", "13800000002|未知|", "13800000003|未知|"}},
      {"SELECT isFail,count FROM sendInfo", {"0|2"}}}},
    {"PersonalisedSms",
     CORVELANE_PER_MSG_SUBMIT_DRIVER,
     "gxmt",
     "5",
     "9001",
     true,
     // The fifth row is still held: the next start makes it a failed record.
     {{"SELECT n.numOrMailAddr||'|'||IFNULL(n.status,'-')||'|'||i.isFail||'|'||i.count||'|'||i.isDraft "
       "FROM sendNums n JOIN sendInfo i USING(sendID) ORDER BY n.rowid",
       {"13800000000|-|0|1|0", "13800000001|-|0|1|0", "13800000002|未知|0|0|0", "13800000003|未知|0|0|0",
        "13800000004|-|1|1|2"}}}},
    {"Mms",
     CORVELANE_MMS_SUBMIT_DRIVER,
     "qxMmsSend",
     "4",
     "20260305001",
     false,
     {{"SELECT i.count,i.isFail,n.numOrMailAddr,IFNULL(n.status,'-') FROM sendInfo i "
       "JOIN sendNums n ON n.sendID=i.sendID ORDER BY n.rowid",
       {"6|0|13800000000|-", "6|0|13800000001|-", "0|0|13800000002|未知", "0|0|13800000003|未知"}},
      {"SELECT COUNT(*) FROM attachmentContent", {"2"}}}},
};

class KilledMidSend : public ServiceTest, public testing::WithParamInterface<KilledSend> {};

TEST_P(KilledMidSend, WhileTheServiceHoldsTheSecondBatch) {
    const KilledSend& send = GetParam();
    if (send.customised)
        m_folder->writeFile("OEM/OemInfo.ini", "[System]\nCustomize=1\n");
    m_main->scriptOnce(send.operation, LoopbackAnswer::Text(send.firstAnswer));
    m_main->scriptOnce(send.operation, LoopbackAnswer::Held());
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QString::fromUtf8(send.driver), {m_folder->path(), QString::fromStdString(m_main->url()),
                                                  QString::fromLatin1(send.numbers), QStringLiteral("2")});
    ASSERT_TRUE(driver.waitForStarted());
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(30000)));
    EXPECT_EQ(m_main->calls(send.operation).size(), 2u);
    driver.kill(); // SIGKILL
    ASSERT_TRUE(driver.waitForFinished(TimeBoundMs(10000)));
    EXPECT_EQ(driver.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(driver.readAllStandardOutput().contains("finished"));
    m_main->release();

    sqlite3* db = OpenConnection(SystemDatabasePath());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QueryRows(db, "PRAGMA quick_check"), std::vector<std::string>{"ok"});
    for (const auto& [query, rows] : send.records)
        EXPECT_EQ(QueryRows(db, query), rows) << query;
    CloseConnection(db);
}

INSTANTIATE_TEST_SUITE_P(EverySubmission, KilledMidSend, testing::ValuesIn(kKilledSends),
                         [](const testing::TestParamInfo<KilledSend>& info) { return info.param.name; });

} // namespace
