// SMS submission and its records: batches, charges, the pending-then-outcome
// outbox, the send-record file, ids, stopping, and the voice follow-up,
// against in-process senders and the loopback messaging service.
#include "sms/send_records.h"
#include "sms/sms_submission.h"
#include "sms/submission_hold.h"
#include "sms/voice_followup.h"

#include "core/database.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "platform/ini.h"
#include "tests/support/call_gate.h"
#include "tests/support/hash_virtual_list.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::string Text(sqlite3* db, const std::string& sql) {
    SqlStatement st(db, sql);
    return st.step() == SQLITE_ROW ? (st.isNull(0) ? "<null>" : st.text(0)) : "<none>";
}

// Builds a recipient whose key comes from NumberKey. The optional is dereferenced without a check,
// so the number must be one that NumberKey accepts.
SmsRecipient Recipient(const std::string& number, const QString& name = QString()) {
    SmsRecipient r;
    r.number = number;
    r.key = *NumberKey(QString::fromStdString(number));
    r.name = name;
    return r;
}

// Makes count consecutive domestic mobiles starting at first, named N0, N1 and so on. Mobiles(3)
// gives 13800000000 to 13800000002, and Mobiles(2, 13800000003) gives 13800000003 and 13800000004.
SmsNumberLists Mobiles(int count, qint64 first = 13800000000LL) {
    SmsNumberLists lists;
    for (int i = 0; i < count; ++i)
        lists.domestic.push_back(Recipient(std::to_string(first + i), QStringLiteral("N%1").arg(i)));
    return lists;
}

// What the in-process sender saw.
struct SenderLog {
    // Guards calls. The sender appends to it from the submission's worker while the test reads it
    // from its own thread.
    std::mutex mutex;
    std::vector<SmsSendCall> calls;
    // Returns a copy taken under the lock, so a test can walk the calls while later calls may
    // still be appended.
    std::vector<SmsSendCall> all() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Answers at once on the submission's worker: by default every batch is
// accepted with the reference "R<call number>".
class InProcessSender : public SmsSender {
public:
    using Answerer = std::function<SmsSendAnswer(const SmsSendCall&, int index)>;
    // The log is shared with the fixture, so the calls can still be inspected after the submission
    // that owns this sender is destroyed. An empty answerer makes every call an accepted one.
    InProcessSender(std::shared_ptr<SenderLog> log, Answerer answerer = {})
        : m_log(std::move(log)), m_answerer(std::move(answerer)) {}
    SmsSendAnswer Send(const SmsSendCall& call) override {
        int index;
        {
            // The call is logged before the answerer runs, so an answerer that blocks at a gate
            // has already been counted. The index is 0 for the first call and follows call order.
            std::lock_guard lock(m_log->mutex);
            m_log->calls.push_back(call);
            index = static_cast<int>(m_log->calls.size()) - 1;
        }
        if (m_answerer)
            return m_answerer(call, index);
        // Result 0 with an answered transport counts as sent. The reference is 1-based, so the
        // third call gets "R3" while an answerer would see index 2.
        return {0, CallOutcome::Answered, "R" + std::to_string(index + 1)};
    }

private:
    std::shared_ptr<SenderLog> m_log;
    Answerer m_answerer;
};

// A fixed submit time, injected through SetClock, so that record times, send-record file names and
// survey window ends are predictable in every test.
const QDateTime kSubmitTime(QDate(2026, 3, 5), QTime(10, 20, 30));

// Opens the system and customer databases, the send log and a ten-entry settings table. Each
// submission it makes gets an in-process sender whose calls land in the shared m_sent.
class SmsSubmit : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Both databases, as a customised installation has them.
        CloseDatabase();
        // With this OEM file present, the reopened database set also includes the customer
        // database, which receives the CountmsgRecord statistics rows. The next asserts check that
        // it opened.
        m_folder->writeFile("OEM/OemInfo.ini", "[System]\nCustomize=1\n");
        ASSERT_EQ(OpenDatabase(), 0);
        ASSERT_NE(g_pCustomerDB, nullptr);
        // Opens the send log named qx.txt, which sendLog later reads back in its dated, encoded
        // form.
        ASSERT_TRUE(LogOpen(g_logSend, "qx.txt", 1));
        // Ten entries, so that index 8, the batch-size setting, exists. SmsBatchSize falls back to
        // 5000 when the table is empty.
        g_sysSettings.assign(10, SYSSETTING{});
    }
    void TearDown() override {
        // Closes the send log and the send-record file and empties the settings before the base
        // tears down the folder, so no open file handle outlives the test's files.
        LogClose(g_logSend);
        SendInfoClose();
        g_sysSettings.clear();
        ServiceTest::TearDown();
    }

    // Setting 8 decides the batch size. A flag of 1 with a positive leading number in text applies
    // that number; any other value leaves the default of 5000, as BatchSizeFromTheSettings shows.
    void setBatchSize(int flag, const char* text) {
        g_sysSettings[8].flag = flag;
        g_sysSettings[8].text = Q(text);
    }

    // Each submission gets a new in-process sender that appends to the fixture's shared log. The
    // fixed clock makes every record carry the same submit time.
    std::unique_ptr<SmsSubmission> submission(InProcessSender::Answerer answerer = {}) {
        auto s =
            std::make_unique<SmsSubmission>(std::make_unique<InProcessSender>(m_sent, std::move(answerer)));
        s->SetClock([] { return kSubmitTime; });
        return s;
    }

    // Runs a submission to its end (events are handled meanwhile).
    SmsSubmitResult run(SmsSubmission& s, SmsSubmitRequest request) {
        // done and result are written by the finished handler, which runs on this thread while
        // WaitUntil processes events, so they need no lock.
        bool done = false;
        SmsSubmitResult result;
        QObject::connect(&s, &SmsSubmission::finished, [&](const SmsSubmitResult& r) {
            result = r;
            done = true;
        });
        // If Start refuses to begin, the wait below times out and the returned result stays
        // default-constructed.
        EXPECT_TRUE(s.Start(std::move(request)));
        // The bound is 60 seconds, passed through TimeBoundMs. The twelve-thousand-number test
        // needs most of it.
        EXPECT_TRUE(WaitUntil([&] { return done; }, std::chrono::milliseconds(TimeBoundMs(60000))));
        // Once finished has been emitted the submission must no longer report busy.
        EXPECT_FALSE(s.IsBusy());
        return result;
    }

    // Every request carries the charge mark "sales", which each CountmsgRecord row echoes. The
    // only part is "hello" unless parts are given.
    static SmsSubmitRequest request(SmsNumberLists numbers, QStringList parts = {QStringLiteral("hello")}) {
        SmsSubmitRequest r;
        r.numbers = std::move(numbers);
        r.parts = std::move(parts);
        r.mark = QStringLiteral("sales");
        return r;
    }

    // Send records are appended to one text file per day under SendInfo, named yyyyMMdd.txt.
    QByteArray sendRecordFile(const char* date) const {
        return m_folder->readFile(QStringLiteral("SendInfo/%1.txt").arg(date));
    }
    // The send log is stored under enc with its open date appended to the name. The test reads it
    // as UTF-8 text and searches it for lines.
    QString sendLog() const {
        return QString::fromUtf8(m_folder->readFile(
            QStringLiteral("enc/qx.txt_%1.enc").arg(QString::fromStdString(g_logSend.date))));
    }

    // Shared with every InProcessSender made by submission(). Tests that run several submissions
    // in one body clear calls between cases.
    std::shared_ptr<SenderLog> m_sent = std::make_shared<SenderLog>();
};

// ------------------------------------------------------------ pure rules

TEST(SmsSubmitRules, BatchSizeFromTheSettings) {
    struct Case {
        int flag;
        const char* text;
        bool single;
        int expected;
    };
    // Flag 1 with a positive leading number wins, so " 12ab" gives 12. Zero, negative or
    // non-numeric text, and flag 0 with any text, fall back to 5000. A single-number send gets 1
    // whatever the setting says.
    const Case cases[] = {
        {1, "3", false, 3},    {1, "0", false, 5000},   {1, "abc", false, 5000}, {1, "-7", false, 5000},
        {0, "3", false, 5000}, {1, " 12ab", false, 12}, {1, "3", true, 1},       {0, "", true, 1},
    };
    for (const Case& c : cases) {
        g_sysSettings.assign(10, SYSSETTING{});
        g_sysSettings[8] = SYSSETTING{c.flag, Q(c.text)};
        EXPECT_EQ(SmsBatchSize(c.single), c.expected) << c.flag << " '" << c.text << "' " << c.single;
    }
    g_sysSettings.clear();
    EXPECT_EQ(SmsBatchSize(false), 5000); // settings not loaded

    // Cutting a comma-separated list into batches of 2.
    g_sysSettings.assign(10, SYSSETTING{});
    g_sysSettings[8] = SYSSETTING{1, QStringLiteral("2")};
    // CutNumberBatch takes up to a batch of numbers off the front, returns them joined by commas,
    // reports their count and advances rest. With a size of 2, the five numbers come out as 2, 2
    // and then 1.
    std::string_view rest = "1,22,333,4444,55555";
    std::vector<std::pair<std::string, int>> batches;
    while (!rest.empty()) {
        int count = 0;
        std::string batch = CutNumberBatch(rest, false, &count, &rest);
        batches.emplace_back(batch, count);
    }
    const std::vector<std::pair<std::string, int>> expected = {{"1,22", 2}, {"333,4444", 2}, {"55555", 1}};
    EXPECT_EQ(batches, expected);
    g_sysSettings.clear();
}

TEST(SmsSubmitRules, OneOutcomeRuleForEverySender) {
    struct Case {
        int result;
        CallOutcome transport;
        bool voice;
        SmsSendOutcome expected;
    };
    // A non-voice call is sent only on result 0. A voice call is sent here only on 10001, so 10000
    // and 0 count as failures. A NoAnswer transport yields Unknown for either kind, whatever the
    // result. NotSent, or Answered with a bad result, yields Failed.
    const Case cases[] = {
        {0, CallOutcome::Answered, false, SmsSendOutcome::Sent},
        {-1, CallOutcome::Answered, false, SmsSendOutcome::Failed},  // "-4", a fault: refused, however late
        {-1, CallOutcome::NotSent, false, SmsSendOutcome::Failed},   // refused port, ".invalid"
        {-1, CallOutcome::NoAnswer, false, SmsSendOutcome::Unknown}, // closed after the request, time-out
        {10001, CallOutcome::Answered, true, SmsSendOutcome::Sent},
        {10000, CallOutcome::Answered, true, SmsSendOutcome::Failed},
        {0, CallOutcome::Answered, true, SmsSendOutcome::Failed},
        {-999, CallOutcome::NotSent, true, SmsSendOutcome::Failed},
        {-999, CallOutcome::NoAnswer, true, SmsSendOutcome::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutcomeOfCall(c.result, c.transport, c.voice), c.expected) << c.result << " " << c.voice;
}

TEST(SmsSubmitRules, ChargedPartsAndEndMessages) {
    struct PartCase {
        QString text;
        int parts;
    };
    // Up to 70 wide characters or 140 ASCII characters cost one part. One more wide character
    // costs two; one more ASCII character jumps to three. A single character beyond Latin-1 makes
    // 71 characters cost two. An empty text still costs one.
    const PartCase parts[] = {
        {QString(70, QChar(0x4E2D)), 1}, {QString(71, QChar(0x4E2D)), 2},       {QString(140, u'a'), 1},
        {QString(141, u'a'), 3},         {QString(70, u'a') + QChar(0x100), 2}, {QString(), 1},
    };
    for (const PartCase& c : parts)
        EXPECT_EQ(RecordPartCount(c.text), c.parts) << c.text.size();

    // Keeps only the texts of the end messages, so each case compares both the messages and their
    // order.
    const auto texts = [](const SmsSubmitResult& r) {
        QStringList out;
        for (const SmsEndMessage& m : SmsSubmitEndMessages(r))
            out << m.text;
        return out;
    };
    SmsSubmitResult ok;
    ok.allSent = true;
    EXPECT_EQ(texts(ok), QStringList{Q("发送成功")});
    // Failures and unknown outcomes each add their own message, the failure one first. The unknown
    // message carries the count, 7 here.
    SmsSubmitResult mixed;
    mixed.failedCount = 2;
    mixed.unknownCount = 7;
    EXPECT_EQ(texts(mixed),
              (QStringList{Q("部分发送失败,请到短信发送失败记录里重发."),
                           Q("有7个号码未收到服务应答，发送结果未知，请核对后再决定是否重发。")}));
    // A stop caused by a failed write gives a single message of its own.
    SmsSubmitResult stopped;
    stopped.stoppedByWriteFailure = true;
    EXPECT_EQ(texts(stopped), QStringList{Q("写短信记录出错，发送已停止。")});
}

// ------------------------------------------------------------ number lists

TEST_F(SmsSubmit, NumberListsSortByTheNumberNotTheKeysFirstDigit) {
    // Each row is added with its key and, when the name text is non-empty, with its name. Passing
    // nullptr leaves the row nameless, which reads back as an empty name.
    HashVirtualList list;
    const struct {
        const char* number;
        const char* name;
    } rows[] = {
        {"13800138000", "张三"}, {"01012345678", "landline"}, {"0085212345678", ""}, {"20000000000", "top"}};
    for (const auto& r : rows) {
        const qint64 key = *NumberKey(Q(r.number));
        const QString name = Q(r.name);
        list.SetItem(list.GetCount(), &key, *r.name ? &name : nullptr);
    }
    // Each row goes to a list by its number. The 0085 number is international. The mobile, the
    // landline and the number starting with 2 stay domestic, in the order they were added.
    const SmsNumberLists lists = BuildNumberLists(list);
    std::vector<std::string> domestic, international;
    for (const auto& r : lists.domestic)
        domestic.push_back(r.number + "/" + r.name.toStdString());
    for (const auto& r : lists.international)
        international.push_back(r.number + "/" + r.name.toStdString());
    EXPECT_EQ(domestic,
              (std::vector<std::string>{"13800138000/张三", "01012345678/landline", "20000000000/top"}));
    EXPECT_EQ(international, std::vector<std::string>{"0085212345678/"});

    // Drafts leave out overlong keys.
    const qint64 overlong = kDraftKeyLimit;
    // A key at kDraftKeyLimit counts as overlong. The draft list drops it, going from five rows to
    // four, reports one international number and writes the filter line into the run log.
    list.SetItem(list.GetCount(), &overlong, nullptr);
    int intl = -1;
    const auto draft = BuildDraftNumberList(list, &intl);
    EXPECT_EQ(draft.size(), 4u);
    EXPECT_EQ(intl, 1);
    EXPECT_TRUE(runLog().contains(Q("检查到过长号码过滤掉")));
}

// ------------------------------------------------------------ batches and rows

TEST_F(SmsSubmit, TwelveThousandNumbersMakeThreeCallsPerPartAndOneRowPerPart) {
    // Flag 0 ignores the text, so the default batch size of 5000 applies. Twelve thousand numbers
    // then make batches of 5000, 5000 and 2000.
    setBatchSize(0, ""); // the default 5,000
    auto s = submission();
    const QStringList parts = {QStringLiteral("[1/2]first"), QStringLiteral("[2/2]second")};
    const SmsSubmitResult result = run(*s, request(Mobiles(12000), parts));
    EXPECT_TRUE(result.allSent);
    EXPECT_EQ(result.sentCount, 12000);

    // Batch by batch, each batch once per part.
    const auto calls = m_sent->all();
    // Three batches times two parts gives six calls. Each batch goes out once per part before the
    // next batch starts, so the counts come in pairs.
    ASSERT_EQ(calls.size(), 6u);
    const int expectedCounts[] = {5000, 5000, 5000, 5000, 2000, 2000};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].numCount, expectedCounts[i]);
        EXPECT_EQ(calls[i].content, parts[static_cast<int>(i % 2)]);
        EXPECT_FALSE(calls[i].intlOperation);
    }
    // The fifth call is the third batch's first part. Its first number is 13800000000 plus 10000.
    EXPECT_EQ(calls[4].numbers.substr(0, 12), "13800010000,");

    // One success row per part with the summed count, no failure rows.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT content,count,isFail,isDraft,sendType FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"[1/2]first|12000|0|0|1", "[2/2]second|12000|0|0|1"}));
    // Each part's row sums all three batches, 5000+5000+2000, and sendType 1 marks an SMS send.
    // Each number has one row per part, 12000 times 2, with no status once its outcome is known.
    // The six distinct references are R1 to R6, one per call.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE status IS NULL"), 24000);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(DISTINCT rrid) FROM sendNums"), 6);
    // One statistics row per batch and part.
    EXPECT_EQ(
        QueryRows(g_pCustomerDB, "SELECT mark,isFail,msgcount,numcount FROM CountmsgRecord ORDER BY rowid"),
        (std::vector<std::string>{"sales|0|5000|5000", "sales|0|5000|5000", "sales|0|5000|5000",
                                  "sales|0|5000|5000", "sales|0|2000|2000", "sales|0|2000|2000"}));
    // The record writer logs its end line once per call.
    EXPECT_EQ(runLog().count(Q("writeRecordNew,写DB记录结束")), 6);
}

TEST_F(SmsSubmit, ChargesAndOperationsByList) {
    struct Case {
        const char* what;
        std::vector<std::string> numbers;
        bool korean;
        QString text;
        // These totals fit one charge per domestic number per part and twelve per international
        // number, as the international endpoint test also shows. Ten international numbers give
        // 120, the Korean case gives 2+12=14, and two numbers at two parts each give 4.
        int expectedCount; // summed over the rows
        std::vector<bool> intlOperations;
    };
    std::vector<std::string> tenIntl;
    for (int i = 0; i < 10; ++i)
        tenIntl.push_back("008521234567" + std::to_string(i));
    const Case cases[] = {
        {"ten international numbers, one part", tenIntl, false, QStringLiteral("hi"), 120, {true}},
        {"Korean: every number through the international operation",
         {"13800000001", "13800000002", "00821012345678"},
         true,
         QStringLiteral("hi"),
         14,
         {true, true}},
        {"71 wide characters charge two per number",
         {"13800000001", "13800000002"},
         false,
         QString(71, QChar(0x4E2D)),
         4,
         {false}},
        {"141 ASCII characters charge three per number",
         {"13800000001"},
         false,
         QString(141, u'a'),
         3,
         {false}},
        {"a landline goes through the domestic operation, whole",
         {"01012345678"},
         false,
         QStringLiteral("hi"),
         1,
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows and logged calls from the previous case are cleared, so each case's sums and calls
        // stand alone.
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        m_sent->calls.clear();
        SmsNumberLists lists;
        // Numbers are split into the two lists by IsInternationalNumber.
        for (const auto& n : c.numbers)
            (IsInternationalNumber(QString::fromStdString(n)) ? lists.international : lists.domestic)
                .push_back(Recipient(n));
        SmsSubmitRequest r = request(std::move(lists), {c.text});
        // With korean set there are still two calls, one per list, but both go through the
        // international operation.
        r.korean = c.korean;
        auto s = submission();
        EXPECT_TRUE(run(*s, std::move(r)).allSent);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT SUM(count) FROM sendInfo"), c.expectedCount);
        const auto calls = m_sent->all();
        ASSERT_EQ(calls.size(), c.intlOperations.size());
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].intlOperation, c.intlOperations[i]);
        // A single number is sent as it stands, with no separator.
        if (c.numbers.size() == 1) {
            EXPECT_EQ(calls[0].numbers, c.numbers[0]);
        }
    }
}

TEST_F(SmsSubmit, QuotesAndNamesRoundTrip) {
    auto s = submission();
    SmsNumberLists lists;
    // Quotes and SQL text in the name, the content and the mark must come back unchanged. This
    // requires each value to reach the database as data, not as part of the statement text.
    lists.domestic.push_back(Recipient("13800000001", Q("O'Brien \"x\"; DROP TABLE sendNums;--")));
    SmsSubmitRequest r = request(std::move(lists), {Q("it's '引号' \"q\"")});
    r.mark = Q("市场'部");
    EXPECT_TRUE(run(*s, std::move(r)).allSent);
    EXPECT_EQ(Text(g_pDB, "SELECT content FROM sendInfo"), "it's '引号' \"q\"");
    EXPECT_EQ(Text(g_pDB, "SELECT name FROM sendNums"), "O'Brien \"x\"; DROP TABLE sendNums;--");
    EXPECT_EQ(Text(g_pCustomerDB, "SELECT mark FROM CountmsgRecord"), "市场'部");
}

TEST_F(SmsSubmit, DraftIsOneRowWithTheCharge) {
    std::vector<SmsRecipient> numbers = {Recipient("13800000001", Q("a'b")), Recipient("13800000002"),
                                         Recipient("13800000003"), Recipient("0085212345678"),
                                         Recipient("00447700900123")};
    // The draft row takes the charge 27, which fits three domestic numbers at one each and two
    // international ones at twelve each, and it stores 7 as send_receive_Num. isDraft is 1, no
    // timing is set, and no statistics row is written.
    const qint64 id = SaveSmsDraft(g_pDB, Q("草稿'1"), numbers, 2, 7, false, 0, kSubmitTime);
    ASSERT_GT(id, 0);
    EXPECT_EQ(
        QueryRows(g_pDB,
                  "SELECT content,count,isDraft,isFail,sendType,send_receive_Num,timingTime FROM sendInfo"),
        std::vector<std::string>{"草稿'1|27|1|0|1|7|"});
    // Draft numbers keep their names, have an empty reference and a NULL status.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT numOrMailAddr,name,rrid,status FROM sendNums WHERE sendID=" +
                                   std::to_string(id) + " ORDER BY rowid LIMIT 1"),
              std::vector<std::string>{"13800000001|a'b||<null>"});
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums"), 5);
    EXPECT_EQ(QueryScalar(g_pCustomerDB, "SELECT COUNT(*) FROM CountmsgRecord"), 0);

    // A draft with no numbers is still saved; a survey draft keeps its end.
    const qint64 survey = SaveSmsDraft(g_pDB, Q("调查"), {}, 0, 1, true, 30, kSubmitTime);
    // Ids only grow, so the later draft gets a larger id. The survey flag makes sendType 6 and
    // stores the end of the reply window: a 10:20:30 submit time plus 30 minutes gives 10:50:30.
    ASSERT_GT(survey, id);
    EXPECT_EQ(
        Text(g_pDB, "SELECT sendType||'|'||timingTime FROM sendInfo WHERE sendID=" + std::to_string(survey)),
        "6|2026-03-05 10:50:30");
}

// The record a job replaces gives way when the job's numbers are held,
// before the first call: from then on the hold carries them, so a resend
// cut short anywhere leaves each number once on record, never twice. A
// resent sent record (the keep flag) stays.
TEST_F(SmsSubmit, ReplacedRecordGivesWayToTheHoldOrIsKept) {
    // With batches of two, five numbers make three batches and therefore three calls.
    setBatchSize(1, "2");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep-record flag" : "replace");
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        ExecSql(nullptr, g_pCustomerDB, "DELETE FROM CountmsgRecord;");
        // Record 7 is an old failed send with two numbers and one statistics row. The job names it
        // as the record it replaces.
        ExecSql(nullptr, g_pDB,
                "INSERT INTO sendInfo (content,sendID,isFail,isDraft) VALUES ('old',7,1,0);"
                "INSERT INTO sendNums (sendID,numOrMailAddr) VALUES (7,'13900000001'),(7,'13900000002');");
        ExecSql(nullptr, g_pCustomerDB, "INSERT INTO CountmsgRecord (sendID,mark,isFail) VALUES (7,'m',1)");
        std::vector<int64_t> oldRowsSeen;
        std::vector<int64_t> onRecordAtCall;
        // Each call adds a slot to oldRowsSeen. The progress handler that runs after that batch's
        // outcome fills the slot in on the GUI thread.
        auto s = submission([&](const SmsSendCall&, int index) {
            oldRowsSeen.push_back(0); // filled below on the GUI thread
            return SmsSendAnswer{0, CallOutcome::Answered, "R" + std::to_string(index)};
        });
        // Watch the old record after every batch's outcome.
        QObject::connect(s.get(), &SmsSubmission::progress, [&](qint64, qint64) {
            // Counts the rows still under the old record and all rows outside it. At every batch,
            // the hold and the sent rows together must carry the five numbers exactly once.
            oldRowsSeen.back() = QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE sendID=7");
            onRecordAtCall.push_back(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE sendID<>7"));
        });
        SmsSubmitRequest r = request(Mobiles(5));
        r.replaceId = 7;
        r.keepRecord = keep;
        EXPECT_TRUE(run(*s, std::move(r)).allSent);
        // When replacing, the old rows are already gone by the first batch's outcome. With the
        // keep flag, both rows stay throughout.
        EXPECT_EQ(oldRowsSeen, (std::vector<int64_t>(3, keep ? 2 : 0)));
        EXPECT_EQ(onRecordAtCall, (std::vector<int64_t>{5, 5, 5})); // every number, after every batch
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE sendID=7"), keep ? 1 : 0);
        EXPECT_EQ(QueryScalar(g_pCustomerDB, "SELECT COUNT(*) FROM CountmsgRecord WHERE sendID=7"),
                  keep ? 1 : 0);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE sendID<>7"), 5);
        // isDraft 2 marks a hold row, and none may remain once the job has finished.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isDraft=2"), 0); // no hold left
    }
}

// The marks of a send's holds go in together: a statistics row refused by
// the database leaves none of them, never a part of the send's count.
TEST_F(SmsSubmit, HoldMarksGoInAllOrNone) {
    // Starts with no statistics rows, so the counts below cover only this test's marks.
    ExecSql(nullptr, g_pCustomerDB, "DELETE FROM CountmsgRecord;");
    // The trigger aborts any insert whose mark is "bad", so the second of the three marks is
    // refused.
    ASSERT_EQ(ExecSql(nullptr, g_pCustomerDB,
                      "CREATE TRIGGER refuse BEFORE INSERT ON CountmsgRecord WHEN NEW.mark='bad' "
                      "BEGIN SELECT RAISE(ABORT,'disk'); END"),
              SQLITE_OK);
    const QString at = Q("2026-01-01 08:00:00");
    WriteHoldMarks(g_pCustomerDB, {{1, Q("a")}, {2, Q("bad")}, {3, Q("c")}}, at);
    // The refused middle mark takes the first mark with it, so the marks must go in as one
    // transaction.
    EXPECT_EQ(QueryScalar(g_pCustomerDB, "SELECT COUNT(*) FROM CountmsgRecord"), 0);
    // Without the refused mark, both marks go in, in sendID order.
    WriteHoldMarks(g_pCustomerDB, {{1, Q("a")}, {3, Q("c")}}, at);
    EXPECT_EQ(QueryRows(g_pCustomerDB, "SELECT mark FROM CountmsgRecord ORDER BY sendID"),
              (std::vector<std::string>{"a", "c"}));
    // The trigger is dropped so that later tests using the same database are not refused.
    ExecSql(nullptr, g_pCustomerDB, "DROP TRIGGER refuse;");
}

// ------------------------------------------------------------ the send-record file

TEST_F(SmsSubmit, SendRecordLinesByteForByte) {
    struct Case {
        const char* what;
        QString timing;
        bool survey;
        const char* fileDate;
        const char* timingField;
        const char* recordTiming;
    };
    // The file's day follows the timing time when one is set, and the submit time otherwise. The
    // last field is the timing time when timed, and the submit time otherwise. A survey sends now,
    // and its record's timingTime is the submit time plus surveyMinutes: 10:20:30 plus 40 gives
    // 11:00:30.
    const Case cases[] = {
        {"sent now", QString(), false, "20260305", "2026-03-05 10:20:30", ""},
        {"timed", QStringLiteral("2026-03-07 08:15:00"), false, "20260307", "2026-03-07 08:15:00",
         "2026-03-07 08:15:00"},
        // A survey goes out now; its record keeps the end of the reply window.
        {"survey", QStringLiteral("2026-03-12 08:15:00"), true, "20260305", "2026-03-05 10:20:30",
         "2026-03-05 11:00:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder and the rows are cleared so that each case checks exactly one file and one
        // row.
        QDir(m_folder->file("SendInfo")).removeRecursively();
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        m_sent->calls.clear();
        SmsNumberLists lists;
        lists.domestic.push_back(Recipient("13800138000", Q("张三")));
        lists.domestic.push_back(Recipient("01012345678"));
        // Both CRLF and lone LF must become single spaces in the file, so that each record stays
        // on one line.
        SmsSubmitRequest r = request(std::move(lists), {Q("第一行\r\n第二行\nit's")});
        r.timingTime = c.timing;
        r.survey = c.survey;
        r.surveyMinutes = 40;
        auto s = submission();
        EXPECT_TRUE(run(*s, std::move(r)).allSent);
        // Each number gets one CRLF-ended line of fields separated by 0x01 bytes: the content, the
        // number, the name (empty for the nameless landline), the submit time and the timing
        // field.
        const QByteArray expected = QByteArray("第一行 第二行 it's\x01"
                                               "13800138000\x01张三\x01"
                                               "2026-03-05 10:20:30\x01") +
                                    c.timingField + "\r\n" +
                                    "第一行 第二行 it's\x01"
                                    "01012345678\x01\x01" +
                                    "2026-03-05 10:20:30\x01" + c.timingField + "\r\n";
        EXPECT_EQ(sendRecordFile(c.fileDate), expected);
        // Exactly one file exists, so a timed send writes nothing under the submit day.
        EXPECT_EQ(QDir(m_folder->file("SendInfo")).entryList(QDir::Files).size(), 1);
        EXPECT_EQ(Text(g_pDB, "SELECT timingTime FROM sendInfo"), c.recordTiming);
        // A survey is recorded with sendType 6, and every other send with 1.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT sendType FROM sendInfo"), c.survey ? 6 : 1);
        // The service gets the composer's timing time.
        ASSERT_EQ(m_sent->all().size(), 1u);
        // The service receives the timing time as composed, even for a survey whose record holds
        // the window end instead.
        EXPECT_EQ(m_sent->all()[0].timingTime, c.timing);
    }
}

// ------------------------------------------------------------ outcomes

TEST_F(SmsSubmit, OutcomesOfInProcessCalls) {
    struct Case {
        const char* what;
        SmsSendAnswer answer;
        const char* status; // of the numbers afterwards
        int isFail;         // of the row holding them
        int count;          // charged on that row
        bool fileLine;
        const char* logState;
        const char* message;
    };
    // Accepted numbers keep the reference and a NULL status. A refused or unsent batch becomes a
    // failed row, still charged 3, with an empty reference. An unanswered batch stays on a success
    // row marked 未知 and is not charged. Only an accepted batch writes send-record lines.
    const Case cases[] = {
        {"accepted", {0, CallOutcome::Answered, "991"}, "<null>", 0, 3, true, "成功", "发送成功"},
        {"refused",
         {-1, CallOutcome::Answered, ""},
         "<null>",
         1,
         3,
         false,
         "失败",
         "部分发送失败,请到短信发送失败记录里重发."},
        {"not sent",
         {-1, CallOutcome::NotSent, ""},
         "<null>",
         1,
         3,
         false,
         "失败",
         "部分发送失败,请到短信发送失败记录里重发."},
        {"no answer",
         {-1, CallOutcome::NoAnswer, ""},
         "未知",
         0,
         0,
         false,
         "未知",
         "有3个号码未收到服务应答，发送结果未知，请核对后再决定是否重发。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        ExecSql(nullptr, g_pCustomerDB, "DELETE FROM CountmsgRecord;");
        QDir(m_folder->file("SendInfo")).removeRecursively();
        // Every call gets the same answer. Three numbers at the default batch size make a single
        // call.
        auto s = submission([&](const SmsSendCall&, int) { return c.answer; });
        const SmsSubmitResult result = run(*s, request(Mobiles(3)));
        EXPECT_EQ(result.allSent, c.answer.result == 0);
        EXPECT_EQ(
            QueryRows(g_pDB,
                      "SELECT IFNULL(n.status,'<null>'), n.rrid, i.isFail, i.count FROM sendNums n JOIN "
                      "sendInfo i ON i.sendID=n.sendID GROUP BY 1,2,3,4"),
            std::vector<std::string>{std::string(c.status) + "|" + c.answer.rrid + "|" +
                                     std::to_string(c.isFail) + "|" + std::to_string(c.count)});
        // A failed batch's numbers move to a failure row, and the success row that this leaves
        // empty is not kept.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 1); // no empty success row is left
        EXPECT_EQ(!sendRecordFile("20260305").isEmpty(), c.fileLine);
        // The send log gives the number count and a state word for each call.
        EXPECT_TRUE(sendLog().contains(Q("SendSms号码个数：3 状态：") + Q(c.logState) + "."));
        // The statistics tell an unknown outcome as the records do: neither sent nor failed.
        const bool unknown = std::string(c.status) == "未知";
        // The statistics row's isFail is 0 for a sent call, kCountUnknown for an unanswered one
        // and 1 for a failed one.
        EXPECT_EQ(QueryScalar(g_pCustomerDB, "SELECT isFail FROM CountmsgRecord"), c.answer.result == 0 ? 0
                                                                                   : unknown ? kCountUnknown
                                                                                             : 1);
        const auto messages = SmsSubmitEndMessages(result);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, Q(c.message));
    }
}

// Through the real client and the loopback service: what the service says
// decides, however late it says it.
TEST_F(SmsSubmit, OutcomesOfServiceCalls) {
    struct Case {
        const char* what;
        std::optional<LoopbackAnswer> answer; // none: the client is aimed at a closed port
        bool sent;
    };
    // Even when it arrives 1.5 seconds late, "-4" is a refusal and never turns into an unknown
    // outcome. A SOAP fault is a failure as well.
    const Case cases[] = {
        {"an id", LoopbackAnswer::Text("20260305001"), true},
        {"-4", LoopbackAnswer::Text("-4"), false},
        {"-4, answered late", LoopbackAnswer::Text("-4", 1500), false},
        {"a fault", LoopbackAnswer::SoapFault(), false},
        {"refused port", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        // Clears the calls and scripts recorded on the main loopback service by earlier cases.
        m_main->clear();
        auto sender = std::make_unique<ServiceSmsSender>();
        // scriptOnce answers only the next qxSmsSend call. Otherwise the client is pointed at a
        // closed endpoint, so the request never goes out.
        if (c.answer)
            m_main->scriptOnce("qxSmsSend", *c.answer);
        else
            sender->client().SetEndpoint(ClosedEndpoint().c_str());
        // The real service sender replaces the in-process one here and talks to the fixture's
        // loopback services.
        SmsSubmission s(std::move(sender));
        s.SetClock([] { return kSubmitTime; });
        SmsNumberLists lists = Mobiles(2);
        lists.domestic.push_back(Recipient("01012345678"));
        const SmsSubmitResult result = run(s, request(std::move(lists), {Q("您好")}));
        EXPECT_EQ(result.allSent, c.sent);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT isFail FROM sendInfo"), c.sent ? 0 : 1);
        // An accepted call stores the service's id as every number's reference. A failed call
        // leaves each reference empty, hence two commas for three numbers.
        EXPECT_EQ(Text(g_pDB, "SELECT group_concat(rrid) FROM sendNums"),
                  c.sent ? "20260305001,20260305001,20260305001" : ",,");
        if (c.answer) {
            const auto calls = m_main->calls("qxSmsSend");
            ASSERT_EQ(calls.size(), 1u);
            // The landline goes out with the mobiles, in the same comma-separated mobile field of
            // a single call.
            EXPECT_EQ(calls[0].field("mobile").value_or(""), "13800000000,13800000001,01012345678");
        }
    }
}

// A request that went out but got no answer may have been delivered: it is
// neither sent nor failed, and no charge is counted for it.
TEST_F(SmsSubmit, UnansweredServiceCallsStayUnknown) {
    struct Case {
        const char* what;
        bool closeAfterRequest; // else the answer comes after the time-out
    };
    for (const Case& c : {Case{"closed after the request", true}, Case{"answer after the time-out", false}}) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        m_main->clear();
        RawHttpPeer peer;
        // An empty reply makes the peer read the whole request and then close without answering.
        // The request has gone out, but no answer comes back.
        peer.setReply({}); // reads the whole request, then closes
        auto sender = std::make_unique<ServiceSmsSender>();
        if (c.closeAfterRequest) {
            sender->client().SetEndpoint(peer.url().c_str());
        } else {
            // A one-second cap against an answer delayed by three seconds makes the client give up
            // after the request has been sent.
            sender->client().SetTimeoutCap(1);
            m_main->scriptOnce("qxSmsSend", LoopbackAnswer::Text("20260305001", 3000));
        }
        SmsSubmission s(std::move(sender));
        s.SetClock([] { return kSubmitTime; });
        const SmsSubmitResult result = run(s, request(Mobiles(3), {Q("您好")}));
        EXPECT_FALSE(result.allSent);
        EXPECT_EQ(result.unknownCount, 3);
        EXPECT_EQ(result.failedCount, 0);
        // All three numbers are 未知 on a success row that is neither failed nor charged.
        EXPECT_EQ(QueryRows(g_pDB, "SELECT IFNULL(n.status,'<null>'), i.isFail, i.count FROM sendNums n "
                                   "JOIN sendInfo i ON i.sendID=n.sendID GROUP BY 1,2,3"),
                  std::vector<std::string>{"未知|0|0"});
        if (c.closeAfterRequest) {
            // The peer received the request exactly once, so the request did leave before the
            // connection closed.
            EXPECT_EQ(peer.requests().size(), 1u);
        }
    }
}

TEST_F(SmsSubmit, InternationalNumbersGoToTheInternationalEndpoint) {
    SmsNumberLists lists = Mobiles(1);
    lists.international.push_back(Recipient("0085212345678"));
    // No endpoint is set, so the sender uses the configured services. The main service takes the
    // domestic call and the backup service takes the international one.
    SmsSubmission s(std::make_unique<ServiceSmsSender>());
    EXPECT_TRUE(run(s, request(std::move(lists))).allSent);
    ASSERT_EQ(m_main->calls("qxSmsSend").size(), 1u);
    ASSERT_EQ(m_backup->calls("qxSmsSend_g").size(), 1u);
    EXPECT_EQ(m_backup->calls("qxSmsSend_g")[0].field("mobile").value_or(""), "0085212345678");
    // For the same one-part text, the domestic row is charged 1 and the international row 12.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT count FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"1", "12"}));
    // The record writer logs this line when it writes the international record.
    EXPECT_TRUE(runLog().contains(Q("writeRecordNew，写db小灵通")));
}

// ------------------------------------------------------------ write failures

// A write that fails before the first call leaves everything as it was and
// sends nothing. One that fails before a later batch stops the send there:
// that batch and every number after it become a failed record to resend,
// and nothing is half-written.
TEST_F(SmsSubmit, FailedPendingWriteSendsNothingMore) {
    // With batches of two, the five numbers split as 13800000000–01, 13800000002–03 and
    // 13800000004.
    setBatchSize(1, "2");
    struct Case {
        const char* what;
        const char* trigger;
        size_t calls;
        int64_t sentNumbers;
        int64_t failedNumbers;
        int64_t oldRecordRows;
    };
    // The first trigger rejects every insert into sendNums, so the hold cannot be written and
    // nothing is sent. The second rejects giving 13800000003, in batch 2, a status, so batch 2's
    // pending write fails after batch 1 has gone out.
    const Case cases[] = {
        {"the whole job before the first call",
         "CREATE TRIGGER fail BEFORE INSERT ON sendNums BEGIN SELECT RAISE(ABORT,'disk'); END", 0, 0, 0, 1},
        {"second batch",
         "CREATE TRIGGER fail BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='13800000003' AND "
         "NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT,'disk'); END",
         1, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Record 3 is an older send that the job replaces. Whether its number row survives shows
        // whether the replacement went ahead.
        ExecSql(nullptr, g_pDB,
                "DROP TRIGGER IF EXISTS fail; DELETE FROM sendInfo; DELETE FROM sendNums;"
                "INSERT INTO sendInfo (content,sendID,isFail) VALUES ('old draft',3,0);"
                "INSERT INTO sendNums (sendID,numOrMailAddr) VALUES (3,'13900000001');");
        ASSERT_EQ(ExecSql(nullptr, g_pDB, c.trigger), SQLITE_OK);
        m_sent->calls.clear();
        auto s = submission();
        SmsSubmitRequest r = request(Mobiles(5));
        r.replaceId = 3;
        const SmsSubmitResult result = run(*s, std::move(r));
        EXPECT_TRUE(result.stoppedByWriteFailure);
        EXPECT_FALSE(result.allSent);
        EXPECT_EQ(m_sent->all().size(), c.calls);
        // Every number not confirmed sent comes back for resending: all 5 in the first case, and
        // 5−2=3 in the second.
        EXPECT_EQ(result.unsubmitted.size(), static_cast<size_t>(5 - c.sentNumbers));
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums n JOIN sendInfo i USING(sendID) WHERE "
                                     "i.isFail=0 AND i.sendID<>3"),
                  c.sentNumbers);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums n JOIN sendInfo i USING(sendID) WHERE "
                                     "i.isFail=1 AND i.isDraft=0"),
                  c.failedNumbers);
        // Each failed transaction rolls back whole, so no number keeps a half-written status.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE status IS NOT NULL"),
                  0); // nothing half-written
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isDraft=2"), 0);
        // In the first case record 3's single number stays. In the second case record 3 had
        // already given way before batch 1.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE sendID=3"), c.oldRecordRows);
        EXPECT_EQ(SmsSubmitEndMessages(result)[0].text, Q("写短信记录出错，发送已停止。"));
    }
    ExecSql(nullptr, g_pDB, "DROP TRIGGER fail");
}

TEST_F(SmsSubmit, AFailedWriteNamesTheNumbersNoPartReached) {
    setBatchSize(1, "2");
    struct Case {
        const char* what;
        QStringList parts;
        const char* trigger;
        size_t calls;
        std::vector<std::string> unsubmitted;
    };
    // With batches of two, batch 1 is all[0] and all[1], batch 2 is all[2] and all[3], and batch 3
    // is all[4].
    const std::vector<std::string> all{"13800000000", "13800000001", "13800000002", "13800000003",
                                       "13800000004"};
    // In the second case the trigger fires only on part b's job row (isDraft 0), not on a hold
    // row. Batch 1 has already had part a, so only batch 2 onward is named. In the third case
    // batch 2's pending update fails after batch 1 has gone out.
    const Case cases[] = {
        {"first write",
         {Q("a")},
         "CREATE TRIGGER fail BEFORE INSERT ON sendNums BEGIN SELECT RAISE(ABORT,'disk'); END",
         0,
         all},
        // Batch 1 got part a: resending it whole would repeat a.
        {"second part of batch 1",
         {Q("a"), Q("b")},
         "CREATE TRIGGER fail BEFORE INSERT ON sendInfo WHEN NEW.content='b' AND NEW.isDraft=0 BEGIN SELECT "
         "RAISE(ABORT,'disk'); END",
         1,
         {all[2], all[3], all[4]}},
        {"batch 2",
         {Q("a")},
         "CREATE TRIGGER fail BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='13800000002' AND NEW.status "
         "IS "
         "NOT NULL BEGIN SELECT RAISE(ABORT,'disk'); END",
         1,
         {all[2], all[3], all[4]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DROP TRIGGER IF EXISTS fail; DELETE FROM sendInfo; DELETE FROM sendNums;");
        ASSERT_EQ(ExecSql(nullptr, g_pDB, c.trigger), SQLITE_OK);
        m_sent->calls.clear();
        auto s = submission();
        // unsubmitted lists only the numbers that no part reached, in their original order.
        const SmsSubmitResult result = run(*s, request(Mobiles(5), c.parts));
        EXPECT_TRUE(result.stoppedByWriteFailure);
        EXPECT_EQ(m_sent->all().size(), c.calls);
        std::vector<std::string> unsubmitted;
        for (const SmsRecipient& r : result.unsubmitted)
            unsubmitted.push_back(r.number);
        EXPECT_EQ(unsubmitted, c.unsubmitted);
    }
    ExecSql(nullptr, g_pDB, "DROP TRIGGER fail");
}

TEST_F(SmsSubmit, FailedOutcomeTransactionLeavesUnknown) {
    // Only the outcome's update of the job row fails, not the hold's.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER fail BEFORE UPDATE ON sendInfo WHEN OLD.isDraft=0 BEGIN SELECT "
                      "RAISE(ABORT,'disk'); END"),
              SQLITE_OK);
    // The trigger's isDraft=0 condition leaves hold rows (isDraft 2) free to change. Only the job
    // row's update, which belongs to the outcome, fails.
    auto s = submission();
    const SmsSubmitResult result = run(*s, request(Mobiles(2)));
    EXPECT_FALSE(result.allSent);
    EXPECT_TRUE(result.outcomeWriteFailed);
    EXPECT_EQ(result.unknownCount, 2);
    // Rolled back whole: the reference did not stick and nothing was counted.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT status,rrid FROM sendNums"),
              (std::vector<std::string>{"未知|", "未知|"}));
    // The outcome's rows were rolled back together: the reference did not stick, nothing was
    // charged, and the numbers stay 未知.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT count FROM sendInfo"), 0);
    // No send-record line was written either, since the outcome was never stored.
    EXPECT_TRUE(sendRecordFile("20260305").isEmpty());
}

// ------------------------------------------------------------ ids

TEST_F(SmsSubmit, WriterThreadsAndASubmissionNeverShareAnId) {
    // Numbers left without their job never join a new one.
    ExecSql(nullptr, g_pDB, "INSERT INTO sendNums (sendID,numOrMailAddr) VALUES (40,'13900000000')");
    // One number per batch and two parts give 20×2 = 40 calls, so the writers have many chances to
    // interleave with the submission.
    setBatchSize(1, "1");
    std::atomic<bool> stop{false};
    std::mutex idsMutex;
    std::vector<int64_t> threadIds;
    const auto writer = [&] {
        // Each writer has its own connection, so ids from AllocateId are contended between
        // connections, not just between threads.
        sqlite3* db = OpenConnection(SystemDatabasePath());
        ASSERT_NE(db, nullptr);
        while (!stop) {
            // Every id must be positive. The checks below also require it to lie past 40, the id
            // of the orphaned sendNums row.
            const int64_t id = AllocateId(db, "sendInfo", "sendID");
            ASSERT_GT(id, 0);
            SqlStatement ins(db, "INSERT INTO sendInfo (content,sendID) VALUES ('thread',?1)");
            ins.bind(1, id).exec();
            {
                std::lock_guard lock(idsMutex);
                threadIds.push_back(id);
            }
            // Paced, so the writers interleave with the submission instead of
            // starving it of the write lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        CloseConnection(db);
    };
    std::thread a(writer), b(writer);
    auto s = submission();
    const SmsSubmitResult result = run(*s, request(Mobiles(20), {QStringLiteral("a"), QStringLiteral("b")}));
    // A draft saved meanwhile by the composer.
    const qint64 draft = SaveSmsDraft(g_pDB, Q("d"), {}, 0, 1, false, 0, kSubmitTime);
    // The draft is saved while both writers are still running.
    stop = true;
    a.join();
    b.join();
    EXPECT_TRUE(result.allSent);

    // A duplicate among the writers' ids would make the set smaller than the list.
    std::set<int64_t> ids(threadIds.begin(), threadIds.end());
    EXPECT_EQ(ids.size(), threadIds.size());
    // Each id the submission used must be new to the set. The orphan's id 40 is left out of the
    // query.
    for (const std::string& row : QueryRows(g_pDB, "SELECT DISTINCT sendID FROM sendNums WHERE sendID<>40"))
        EXPECT_TRUE(ids.insert(std::stoll(row)).second) << row;
    EXPECT_TRUE(ids.insert(draft).second);
    // The smallest id lies above 40, so the orphan's id was never handed out again.
    EXPECT_GT(*ids.begin(), 40);
    EXPECT_FALSE(threadIds.empty());
    // Every sendInfo id belongs to one writer only.
    EXPECT_EQ(
        QueryScalar(g_pDB,
                    "SELECT COUNT(*) FROM (SELECT sendID FROM sendInfo GROUP BY sendID HAVING COUNT(*)>1)"),
        0);
}

// ------------------------------------------------------------ the GUI thread stays free

TEST_F(SmsSubmit, StopRecordsTheRestAsFailedAfterTheBatchInFlight) {
    setBatchSize(1, "2");
    // Record 2 is an old failed send that this job replaces.
    ExecSql(nullptr, g_pDB,
            "INSERT INTO sendInfo (content,sendID,isFail) VALUES ('old',2,1);"
            "INSERT INTO sendNums (sendID,numOrMailAddr) VALUES (2,'13900000001');");
    // The first call waits at the gate until the test releases it. Later calls go straight
    // through.
    auto gate = std::make_shared<Gate>();
    auto s = submission([gate](const SmsSendCall&, int index) {
        if (index == 0)
            gate->pass();
        return SmsSendAnswer{0, CallOutcome::Answered, "R" + std::to_string(index)};
    });
    bool done = false;
    SmsSubmitResult result;
    QObject::connect(s.get(), &SmsSubmission::finished, [&](const SmsSubmitResult& r) {
        result = r;
        done = true;
    });
    SmsSubmitRequest r = request(Mobiles(5), {QStringLiteral("a"), QStringLiteral("b")});
    r.replaceId = 2;
    ASSERT_TRUE(s->Start(std::move(r)));
    // The call waits; the GUI thread does not: a timer still fires.
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));
    bool timerFired = false;
    // A 10 ms single-shot timer firing shows that the GUI thread's event loop keeps running while
    // the call is blocked.
    QTimer::singleShot(10, [&] { timerFired = true; });
    EXPECT_TRUE(WaitUntil([&] { return timerFired; }));
    // While blocked, the submission stays busy. Batch 1 of part a is pending, with isDraft 0 and
    // status 未知. Every other number and part sits in the hold, with isDraft 2 and no status.
    EXPECT_TRUE(s->IsBusy());
    // The batch in flight is pending; everything after it is held.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT i.isDraft||'|'||IFNULL(n.status,'-') FROM sendNums n JOIN "
                               "sendInfo i USING(sendID) ORDER BY 1"),
              (std::vector<std::string>{"0|未知", "2|-"}));

    // The stop is requested before the blocked call returns. That call's answer is still recorded,
    // and no further call is made.
    s->RequestStop();
    gate->release();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_TRUE(result.stoppedByRequest);
    EXPECT_EQ(result.sentCount, 0);
    EXPECT_EQ(result.failedCount, 5);
    // Part a reached batch 1's two numbers. The other three numbers for part a, and all five for
    // part b, become failed rows charged one per number, and the result counts 5 failed and 0
    // sent.
    ASSERT_EQ(m_sent->all().size(), 1u); // nothing after the stop
    // Part "a" of batch 1 was sent; everything else is on the failure rows.
    EXPECT_EQ(
        QueryRows(g_pDB,
                  "SELECT content,isFail,count,(SELECT COUNT(*) FROM sendNums n WHERE n.sendID=i.sendID) "
                  "FROM sendInfo i ORDER BY content,isFail"),
        (std::vector<std::string>{"a|0|2|2", "a|1|3|3", "b|1|5|5"}));
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE status IS NOT NULL"), 0);
    // No row has a status left, and record 2 gave way to the hold.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE sendID=2"), 0); // gave way to the hold
}

// A run that ends while a call is on the wire (a kill, a power cut) leaves
// that batch "未知" and the rest held. The next start tells the send by its
// numbers, each once however many parts held it, names those whose outcome
// is unknown and where they are, and counts the released holds under the
// job's charge mark.
TEST_F(SmsSubmit, ACutSendIsToldAtTheNextStartByItsNumbers) {
    setBatchSize(1, "2");
    auto gate = std::make_shared<Gate>();
    auto s = submission([gate](const SmsSendCall&, int index) {
        if (index == 0)
            gate->pass();
        return SmsSendAnswer{0, CallOutcome::Answered, "R" + std::to_string(index)};
    });
    bool done = false;
    QObject::connect(s.get(), &SmsSubmission::finished, [&] { done = true; });
    // Three numbers in two parts: batch 1 (two numbers) of part "a" is on the
    // wire; number 3 of part "a" and all three of part "b" are held.
    ASSERT_TRUE(s->Start(request(Mobiles(3), {QStringLiteral("a"), QStringLiteral("b")})));
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));

    // What the next start finds, had the run ended here.
    const std::vector<ReleasedHold> released = ReleaseLeftoverHolds(g_pDB, g_pCustomerDB);
    // ReleaseLeftoverHolds is what the next start runs, so calling it while the call is blocked
    // shows what a cut run would leave. Two holds come back: part a's third number and part b's
    // three numbers.
    ASSERT_EQ(released.size(), 2u);
    const QString message = LeftoverHoldsMessage(released);
    // Number 3 is in both holds but is counted once, so 3 numbers are not sent. The 2 numbers on
    // the wire are reported as unknown.
    EXPECT_TRUE(
        message.contains(Q("“a”（2026-03-05 10:20:30 提交）：3 个号码未发送，另有 2 个号码发送结果未知")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(Q("发送结果未知的号码在“发送成功记录”中，状态为“未知”")))
        << message.toStdString();
    // The released holds are charged under the job's mark as failed statistics rows: one number
    // for part a's hold and three for part b's.
    EXPECT_EQ(QueryRows(g_pCustomerDB,
                        "SELECT mark||'|'||isFail||'|'||numcount FROM CountmsgRecord ORDER BY sendID"),
              (std::vector<std::string>{"sales|1|1", "sales|1|3"}));

    // Stopping and releasing the gate lets the blocked call return, so the submission finishes
    // before the fixture tears down.
    s->RequestStop();
    gate->release();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
}

// A run cut while the last batch of a send is on the wire leaves nothing
// held, only that batch "未知". The next start after the cut run tells it by
// its numbers, and where they are; a start whose rowid is past them (it has
// told them already) does not tell them again.
TEST_F(SmsSubmit, ACutSendWithNothingHeldIsToldByItsUnknownNumbersOnce) {
    auto gate = std::make_shared<Gate>();
    // Every call waits at the gate. At the default batch size each part is one call, so part a's
    // call blocks while part b is held.
    auto s = submission([gate](const SmsSendCall&, int) {
        gate->pass();
        return SmsSendAnswer{0, CallOutcome::Answered, "R"};
    });
    bool done = false;
    QObject::connect(s.get(), &SmsSubmission::finished, [&] { done = true; });
    ASSERT_TRUE(s->Start(request(Mobiles(3), {QStringLiteral("a"), QStringLiteral("b")})));
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));

    // What the next start finds, had the run ended here: part "a" is on the
    // wire, part "b" held.
    const qint64 before = LastNumberRowid(g_pDB);
    // before is the rowid of the last number row, the point that a later start would look past.
    const std::vector<ReleasedHold> released = ReleaseLeftoverHolds(g_pDB, g_pCustomerDB);
    // One hold comes back, part b's. Passing it to FindCutSends leaves out the send it belongs to,
    // so the send is reported once.
    ASSERT_EQ(released.size(), 1u);
    // The held send tells its own unknown numbers: no second line for it.
    EXPECT_TRUE(FindCutSends(g_pDB, 0, released).empty());

    // Had the holds been gone too (every batch submitted), the start tells
    // the send by its unknown numbers.
    const std::vector<CutSend> cut = FindCutSends(g_pDB, 0, {});
    // With no holds passed, part a's three 未知 numbers make one cut send.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].unknownNumbers, 3);
    const QString message = LeftoverHoldsMessage({}, cut);
    EXPECT_EQ(message, Q("上次运行在发送途中中断，以下发送有号码发送结果未知：\n"
                         "“a”（2026-03-05 10:20:30 提交）：3 个号码发送结果未知\n"
                         "发送结果未知的号码在“发送成功记录”中，状态为“未知”，请核对后再决定是否重发。"));
    // Told up to here: a later start looks only past it.
    EXPECT_TRUE(FindCutSends(g_pDB, before, {}).empty());
    // A start that has already reported rows up to before finds nothing. A start given -1, meaning
    // the previous run ended cleanly, finds nothing either.
    EXPECT_TRUE(FindCutSends(g_pDB, -1, {}).empty()) << "the last run ended cleanly";

    // Releasing the gate lets the blocked call return, so the submission finishes before teardown.
    s->RequestStop();
    gate->release();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
}

// A finished send leaves no charge mark of its holds behind.
TEST_F(SmsSubmit, AFinishedSendLeavesOnlyItsOwnStatistics) {
    setBatchSize(1, "2");
    auto s = submission();
    EXPECT_TRUE(run(*s, request(Mobiles(3), {QStringLiteral("a"), QStringLiteral("b")})).allSent);
    // There is one statistics row per batch and part, in call order: batch 1 for a and b (2
    // numbers each), then batch 2 for a and b (1 number each). No hold mark remains.
    EXPECT_EQ(QueryRows(g_pCustomerDB,
                        "SELECT mark||'|'||isFail||'|'||numcount FROM CountmsgRecord ORDER BY rowid"),
              (std::vector<std::string>{"sales|0|2", "sales|0|2", "sales|0|1", "sales|0|1"}));
}

TEST_F(SmsSubmit, DestroyedWhileACallIsInFlightLeavesUnknown) {
    auto gate = std::make_shared<Gate>();
    auto s = submission([gate](const SmsSendCall&, int) {
        gate->pass();
        return SmsSendAnswer{0, CallOutcome::Answered, "late"};
    });
    ASSERT_TRUE(s->Start(request(Mobiles(2))));
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));
    // The test thread is blocked inside reset, so another thread has to open the gate after 100
    // ms.
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->release();
    });
    // Destruction waits for the blocked call to return. Its answer is not stored, so both numbers
    // stay 未知.
    s.reset(); // waits for the call; its answer reaches nobody
    opener.join();
    // Delivers any events still queued after the destruction, so the check sees the final rows.
    QCoreApplication::processEvents();
    EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT status FROM sendNums"), std::vector<std::string>{"未知"});
}

// ------------------------------------------------------------ voice follow-up

class InProcessVoiceSender : public VoiceSender {
public:
    // The answers are handed out in call order and reused cyclically. The list must not be empty,
    // since the index is taken modulo its size. calls is shared so the test can read it after the
    // follow-up is gone.
    InProcessVoiceSender(std::vector<SmsSendAnswer> answers,
                         std::shared_ptr<std::vector<VoiceSendCall>> calls)
        : m_answers(std::move(answers)), m_calls(std::move(calls)) {}
    SmsSendAnswer Send(const VoiceSendCall& call) override {
        m_calls->push_back(call);
        // Call n gets answer (n−1) mod size. With three answers, a fourth call would get the first
        // answer again.
        return m_answers[(m_calls->size() - 1) % m_answers.size()];
    }

private:
    std::vector<SmsSendAnswer> m_answers;
    std::shared_ptr<std::vector<VoiceSendCall>> m_calls;
};

// Starts the follow-up with the caller number 010-555 and waits for finished under WaitUntil's
// default bound.
VoiceFollowUpResult RunVoice(VoiceFollowUp& v, std::vector<std::vector<SmsRecipient>> batches,
                             const QString& text) {
    bool done = false;
    VoiceFollowUpResult result;
    QObject::connect(&v, &VoiceFollowUp::finished, [&](const VoiceFollowUpResult& r) {
        result = r;
        done = true;
    });
    EXPECT_TRUE(v.Start(std::move(batches), text, QStringLiteral("010-555")));
    EXPECT_TRUE(WaitUntil([&] { return done; }));
    return result;
}

TEST_F(SmsSubmit, VoiceFollowUpWritesOneVoiceRecordPerBatch) {
    // The contact 李四 on 13800000002 supplies the name for that otherwise nameless recipient.
    ExecSql(nullptr, g_pDB, "INSERT INTO ContactList (perNO,name,mobileNum) VALUES (1,'李四','13800000002')");
    auto calls = std::make_shared<std::vector<VoiceSendCall>>();
    // In call order, batch 1 is sent (10001), batch 2 is refused (-4) and batch 3 gets no answer.
    VoiceFollowUp v(
        std::make_unique<InProcessVoiceSender>(std::vector<SmsSendAnswer>{{10001, CallOutcome::Answered, {}},
                                                                          {-4, CallOutcome::Answered, {}},
                                                                          {-999, CallOutcome::NoAnswer, {}}},
                                               calls));
    v.SetClock([] { return kSubmitTime; });
    const std::vector<std::vector<SmsRecipient>> batches = {
        {Recipient("13800000001", Q("张三")), Recipient("13800000002")},
        {Recipient("13800000003")},
        {Recipient("13800000004")},
    };
    const VoiceFollowUpResult result = RunVoice(v, batches, Q("语音'内容"));
    EXPECT_EQ(result.sentBatches, 1);
    EXPECT_EQ(result.failedBatches, 1);
    EXPECT_EQ(result.unknownBatches, 1);
    ASSERT_EQ(calls->size(), 3u);
    EXPECT_EQ((*calls)[0].numbers, "13800000001,13800000002");
    EXPECT_EQ((*calls)[0].subject, Q("短信转语音主题"));
    EXPECT_EQ((*calls)[0].callerNumber, QStringLiteral("010-555"));
    // There is one record per batch, with sendType 5. Sent and failed batches are charged 3 per
    // number, giving 6 and 3; the unknown batch is charged nothing.
    EXPECT_EQ(
        QueryRows(g_pDB,
                  "SELECT content,count,isFail,isDraft,sendType,send_receive_Num,submitTime FROM sendInfo "
                  "ORDER BY sendID"),
        (std::vector<std::string>{"短信转语音主题|6|0|0|5|0|2026-03-05 10:20:30",
                                  "短信转语音主题|3|1|0|5|0|2026-03-05 10:20:30",
                                  "短信转语音主题|0|0|0|5|0|2026-03-05 10:20:30"}));
    // Each record gets its own attachment row, with an empty sound path and the voice text, quote
    // kept.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT soundFileFullPath||'|'||txtContent FROM attachmentContent"),
              std::vector<std::string>{"|语音'内容"});
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM attachmentContent"), 3);
    // Sent and failed numbers have no status, while the unanswered one is 未知. The contact's name
    // is filled in.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT numOrMailAddr,name,IFNULL(status,'-') FROM sendNums ORDER BY rowid"),
              (std::vector<std::string>{"13800000001|张三|-", "13800000002|李四|-", "13800000003||-",
                                        "13800000004||未知"}));
    // This mix of outcomes yields a single end message.
    EXPECT_EQ(VoiceFollowUpEndMessages(result).size(), 1u);
}

TEST_F(SmsSubmit, VoiceRecordNamesStopAtOneHundredNumbers) {
    ExecSql(nullptr, g_pDB, "INSERT INTO ContactList (perNO,name,mobileNum) VALUES (1,'李四','13800000000')");
    // With 99 numbers every name is written, N0 to N98. At 100 numbers none is, not even the
    // contact's name for 13800000000.
    for (int n : {99, 100}) {
        SoundRecordInput input;
        input.numbers = Mobiles(n).domestic;
        // The first field is the charge, kVoiceChargePerNumber times n, and it is stored as count.
        // The check below fixes it at 3 per number.
        input.info = {kVoiceChargePerNumber * n, Q("主题"), Q("文本")};
        const qint64 id = SaveSoundRecord(g_pDB, input, 0, 0, kSubmitTime);
        ASSERT_GT(id, 0);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE name<>'' AND sendID=" +
                                         std::to_string(id)),
                  n < 100 ? n : 0);
        EXPECT_EQ(Text(g_pDB, "SELECT count FROM sendInfo WHERE sendID=" + std::to_string(id)),
                  std::to_string(3 * n));
    }
}

TEST_F(SmsSubmit, VoiceFollowUpThroughTheService) {
    // The voice service address is read from ServerInfo.ini, so pointing ExtAddress2 at the
    // backup's path routes qxAudioSend there.
    ini::WriteString(m_folder->file("ServerInfo.ini"), "ExtServerAddress", "ExtAddress2",
                     QString::fromStdString(m_backup->url("/voice.asmx")));
    // script, unlike scriptOnce, answers every call with 10086, which the follow-up counts as a
    // sent batch.
    m_backup->script("qxAudioSend", LoopbackAnswer::Text("10086"));
    VoiceFollowUp v(std::make_unique<ServiceVoiceSender>());
    const VoiceFollowUpResult result = RunVoice(v, {{Recipient("13800000001")}}, Q("您好"));
    EXPECT_EQ(result.sentBatches, 1);
    const auto calls = m_backup->calls("qxAudioSend");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/voice.asmx");
    EXPECT_EQ(QueryRows(g_pDB, "SELECT sendType,count,isFail FROM sendInfo"),
              std::vector<std::string>{"5|3|0"});
}

// Each voice number of a job is on record from before the first call: a
// batch's write that fails leaves that batch and every later one a single
// failed voice record to resend, with nothing sent twice or left held.
TEST_F(SmsSubmit, VoiceFollowUpWriteFailureLeavesTheRestOneFailedRecord) {
    struct Case {
        const char* what;
        const char* failingNumber; // its write to "未知" fails
        size_t calls;
        std::vector<std::string> records; // count|isFail|isDraft|numbers
    };
    const Case cases[] = {
        {"the whole job before the first call", nullptr, 0, {}},
        {"the second batch",
         "13800000003",
         1,
         {"6|0|0|13800000001,13800000002", "9|1|0|13800000003,13800000004,13800000005"}},
        {"the last batch",
         "13800000005",
         2,
         {"6|0|0|13800000001,13800000002", "6|0|0|13800000003,13800000004", "3|1|0|13800000005"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB,
                "DROP TRIGGER IF EXISTS failInsert; DROP TRIGGER IF EXISTS failUpdate; DELETE FROM sendInfo; "
                "DELETE FROM sendNums; DELETE FROM attachmentContent;");
        // The triggers reject a non-null status for the failing number on both insert and update,
        // whichever way the pending write reaches it. Without a failing number, every insert into
        // sendNums fails, so the job's upfront record cannot be written.
        if (c.failingNumber) {
            for (const char* op : {"INSERT", "UPDATE"}) {
                const std::string trigger =
                    std::string("CREATE TRIGGER fail") + (op[0] == 'I' ? "Insert" : "Update") + " BEFORE " +
                    op + " ON sendNums WHEN NEW.numOrMailAddr='" + c.failingNumber +
                    "' AND NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT,'disk'); END";
                ASSERT_EQ(ExecSql(nullptr, g_pDB, trigger.c_str()), SQLITE_OK);
            }
        } else {
            ASSERT_EQ(ExecSql(nullptr, g_pDB,
                              "CREATE TRIGGER failInsert BEFORE INSERT ON sendNums BEGIN SELECT "
                              "RAISE(ABORT,'disk'); END"),
                      SQLITE_OK);
        }
        auto calls = std::make_shared<std::vector<VoiceSendCall>>();
        // Every call is accepted, so only the write failure stops the job.
        VoiceFollowUp v(std::make_unique<InProcessVoiceSender>(
            std::vector<SmsSendAnswer>{{10001, CallOutcome::Answered, {}}}, calls));
        const VoiceFollowUpResult result =
            RunVoice(v,
                     {Mobiles(2, 13800000001).domestic, Mobiles(2, 13800000003).domestic,
                      Mobiles(1, 13800000005).domestic},
                     Q("语音内容"));
        EXPECT_TRUE(result.stoppedByWriteFailure);
        EXPECT_EQ(calls->size(), c.calls);
        // Records are grouped by record and ordered by their lowest number. In the second case
        // batch 1 is sent at 6, and batches 2 and 3 merge into one failed record charged 9, or
        // 3×3.
        EXPECT_EQ(QueryRows(g_pDB,
                            "SELECT i.count,i.isFail,i.isDraft,GROUP_CONCAT(n.numOrMailAddr) FROM sendInfo i "
                            "JOIN sendNums n USING(sendID) GROUP BY i.sendID ORDER BY MIN(n.numOrMailAddr)"),
                  c.records);
        // Every record keeps its voice and its text; no number is left "未知".
        EXPECT_EQ(QueryScalar(g_pDB,
                              "SELECT COUNT(*) FROM sendInfo i WHERE sendType<>5 OR NOT EXISTS (SELECT 1 "
                              "FROM attachmentContent a WHERE a.sendID=i.sendID AND txtContent='语音内容')"),
                  0);
        // No number is left 未知 or with any other status.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE status IS NOT NULL"), 0);
        // There is one attachment row per record, and none at all when nothing could be written.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM attachmentContent"),
                  static_cast<int64_t>(c.records.size()));
    }
    ExecSql(nullptr, g_pDB, "DROP TRIGGER IF EXISTS failInsert; DROP TRIGGER IF EXISTS failUpdate;");
}

class GatedVoiceSender : public VoiceSender {
public:
    // Every call blocks at the gate and then answers 10001, which the follow-up counts as sent.
    explicit GatedVoiceSender(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    SmsSendAnswer Send(const VoiceSendCall&) override {
        m_gate->pass();
        return {10001, CallOutcome::Answered, {}};
    }

private:
    std::shared_ptr<Gate> m_gate;
};

// While the first batch of an edited voice record is with the service, the
// edited record holds that batch ("未知") beside its task's rows, the later
// batch is held out of sight, and the old list is gone: every number is on
// record exactly once. At the end both batches are sent records.
TEST_F(SmsSubmit, EditedVoiceRecordNeverShowsANumberTwiceOrLosesOne) {
    // Record 3 is a voice draft with one plain number and one number tied to task 7, and the job
    // edits it.
    ExecSql(nullptr, g_pDB,
            "INSERT INTO sendInfo (content,sendID,sendType,isDraft,isFail,count) VALUES ('旧',3,5,1,0,3);"
            "INSERT INTO attachmentContent (soundFileFullPath,txtContent,sendID) VALUES ('','旧文本',3);"
            "INSERT INTO sendNums (sendID,numOrMailAddr) VALUES (3,'13900000001');"
            "INSERT INTO sendNums (sendID,numOrMailAddr,taskID) VALUES (3,'13900000009',7);");
    auto gate = std::make_shared<Gate>();
    VoiceFollowUp v(std::make_unique<GatedVoiceSender>(gate));
    bool done = false;
    QObject::connect(&v, &VoiceFollowUp::finished, [&] { done = true; });
    VoiceJob job;
    job.subject = Q("新主题");
    job.text = Q("新文本");
    job.editId = 3;
    // The first batch is 13800000001 and 13800000002, and the second is 13800000003.
    ASSERT_TRUE(v.Start({Mobiles(2, 13800000001).domestic, Mobiles(1, 13800000003).domestic}, job));
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));
    const char* kNumbers =
        "SELECT i.sendID=3,i.isDraft,i.isFail,IFNULL(n.status,'-'),n.numOrMailAddr FROM sendNums "
        "n JOIN sendInfo i USING(sendID) ORDER BY n.numOrMailAddr";
    // While batch 1 is out, record 3 holds it as 未知 and keeps the task row. Batch 2 waits in a
    // separate hold (isDraft 2, isFail 1), and 13900000001 is gone.
    EXPECT_EQ(QueryRows(g_pDB, kNumbers),
              (std::vector<std::string>{"1|0|0|未知|13800000001", "1|0|0|未知|13800000002",
                                        "0|2|1|-|13800000003", "1|0|0|-|13900000009"}));
    gate->release();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    // Once the answer arrives, batch 1's status clears and batch 2 becomes a sent record of its
    // own.
    EXPECT_EQ(QueryRows(g_pDB, kNumbers),
              (std::vector<std::string>{"1|0|0|-|13800000001", "1|0|0|-|13800000002", "0|0|0|-|13800000003",
                                        "1|0|0|-|13900000009"}));
    // Both records take the new subject, charged 6 and 3, and both attachments take the new text.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT content,count FROM sendInfo ORDER BY sendID"),
              (std::vector<std::string>{"新主题|6", "新主题|3"}));
    EXPECT_EQ(QueryRows(g_pDB, "SELECT txtContent FROM attachmentContent ORDER BY sendID"),
              (std::vector<std::string>{"新文本", "新文本"}));
}

// A follow-up destroyed while a batch is with the service (its window
// closed): that batch stays "未知", the batches never reached are a failed
// record at once, not lost.
TEST_F(SmsSubmit, VoiceFollowUpDestroyedMidJobLeavesTheRestFailed) {
    auto gate = std::make_shared<Gate>();
    auto v = std::make_unique<VoiceFollowUp>(std::make_unique<GatedVoiceSender>(gate));
    // Batch 1 is one number and batch 2 is two, so the gate holds batch 1's call.
    ASSERT_TRUE(v->Start({Mobiles(1, 13800000001).domestic, Mobiles(2, 13800000002).domestic}, Q("您好")));
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));
    // The test thread will block inside reset, so the gate is opened from another thread.
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->release();
    });
    // Destruction waits for the blocked call. Its answer is not stored.
    v.reset();
    opener.join();
    QCoreApplication::processEvents();
    // Batch 1 stays 未知 and uncharged. Batch 2 was never reached and is a failed record charged 6.
    EXPECT_EQ(
        QueryRows(
            g_pDB,
            "SELECT i.count,i.isFail,i.isDraft,IFNULL(n.status,'-'),GROUP_CONCAT(n.numOrMailAddr) "
            "FROM sendInfo i JOIN sendNums n USING(sendID) GROUP BY i.sendID ORDER BY MIN(n.numOrMailAddr)"),
        (std::vector<std::string>{"0|0|0|未知|13800000001", "6|1|0|-|13800000002,13800000003"}));
}

} // namespace
