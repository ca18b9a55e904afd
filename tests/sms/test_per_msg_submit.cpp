// Personalised submission through gxmt: batches, what goes on the wire, the
// records before and after each call, outcomes, stopping, the resend road
// and a process killed in the middle of a call.
#include "sms/per_msg_rows.h"
#include "sms/per_msg_submission.h"
#include "sms/sms_submission.h"
#include "sms/submission_hold.h"

#include "core/database.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "platform/encoding.h"
#include "tests/support/call_gate.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// An empty list gives no items, where splitting an empty string would give one empty item; the
// batch checks count items, so an immediate send's empty time list must count as zero.
QStringList Split(const QString& list) {
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
}

// A gxmt content list back to its texts: URL-decoded, then GBK.
QStringList DecodeContents(const std::string& contents) {
    // Each comma-separated item is URL-decoded before the GBK decode. A comma inside a text
    // therefore survives, and a character GBK cannot hold comes back as '?'.
    QStringList texts;
    for (const QString& item : Split(QString::fromStdString(contents)))
        texts << enc::FromGbk(UrlDecode(item.toStdString()));
    return texts;
}

// Shared through a shared_ptr between the fixture and each InProcessGxmt. The worker appends under
// the mutex, and all() hands back a copy taken under the same lock, so the GUI thread can read
// while batches are still going out.
struct SenderLog {
    std::mutex mutex;
    std::vector<GxmtCall> calls;
    std::vector<GxmtCall> all() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Answers at once on the submission's worker; by default every batch is
// accepted.
class InProcessGxmt : public GxmtSender {
public:
    using Answerer = std::function<GxmtAnswer(const GxmtCall&, int index)>;
    InProcessGxmt(std::shared_ptr<SenderLog> log, Answerer answerer)
        : m_log(std::move(log)), m_answerer(std::move(answerer)) {}
    // The index is taken inside the same lock as the push, so each call gets a distinct zero-based
    // position among all calls logged since the last clear. Answerers use it to pick out one
    // batch, such as the second.
    GxmtAnswer Send(const GxmtCall& call) override {
        int index;
        {
            std::lock_guard lock(m_log->mutex);
            m_log->calls.push_back(call);
            index = static_cast<int>(m_log->calls.size()) - 1;
        }
        // With no answerer, code 0 with CallOutcome::Answered is returned, which the submission
        // counts as an accepted batch.
        return m_answerer ? m_answerer(call, index) : GxmtAnswer{0, CallOutcome::Answered};
    }

private:
    std::shared_ptr<SenderLog> m_log;
    Answerer m_answerer;
};

const QDateTime kSubmitTime(QDate(2026, 3, 5), QTime(10, 20, 30));
// Each rrid is this epoch-seconds text followed by the row's position in the send. With the pinned
// clock, row 5 gets kStart + "5".
const QString kStart = QString::number(kSubmitTime.toSecsSinceEpoch());

class PerMsgSubmitTest : public ServiceTest {
protected:
    // The database is closed and opened again after the OEM file is written, so the reopened
    // database sees Customize=1. Ten settings entries are made so that indices 8 and 9 can be
    // assigned by the tests.
    void SetUp() override {
        ServiceTest::SetUp();
        CloseDatabase();
        m_folder->writeFile("OEM/OemInfo.ini", "[System]\nCustomize=1\n");
        ASSERT_EQ(OpenDatabase(), 0);
        ASSERT_NE(g_pCustomerDB, nullptr);
        ASSERT_TRUE(LogOpen(g_logSend, "qx.txt", 1));
        g_sysSettings.assign(10, SYSSETTING{});
    }
    // Undoes SetUp in reverse order, closing the send log and the send-record file before the base
    // fixture tears down.
    void TearDown() override {
        LogClose(g_logSend);
        SendInfoClose();
        g_sysSettings.clear();
        ServiceTest::TearDown();
    }

    // Rows "13800000000 + i" with texts "t<i>" (or the given texts).
    void makeRows(int count, const QStringList& texts = {}, const QStringList& marks = {}) {
        // Drops the rows of any earlier loop case, so keys and rrids start again at index 0.
        m_rows.FreeRows();
        for (int i = 0; i < count; ++i) {
            VIRTUAL_LIST_PERMSG::Message m;
            // The key is the number as an integer, so row i is 13800000000 + i.
            m.key = 13800000000LL + i;
            m.text = i < texts.size() ? texts[i] : QStringLiteral("t%1").arg(i);
            // QStringList::value gives an empty mark past the end of the given list.
            m.mark = marks.value(i);
            m_rows.AppendMessage(std::move(m));
        }
    }

    // Goes through InProcessGxmt, which logs into m_sent. The clock is pinned so rrids, submit
    // times and send-record file names can be predicted.
    std::unique_ptr<PerMsgSubmission> inProcess(InProcessGxmt::Answerer answerer = {}) {
        auto s =
            std::make_unique<PerMsgSubmission>(std::make_unique<InProcessGxmt>(m_sent, std::move(answerer)));
        s->SetClock([] { return kSubmitTime; });
        return s;
    }
    // Goes through the real ServiceGxmtSender to the loopback service that m_main records. A
    // caller can pass a sender whose time-out or endpoint it has already changed.
    std::unique_ptr<PerMsgSubmission> service(std::unique_ptr<ServiceGxmtSender> sender = {}) {
        if (!sender)
            sender = std::make_unique<ServiceGxmtSender>();
        auto s = std::make_unique<PerMsgSubmission>(std::move(sender));
        s->SetClock([] { return kSubmitTime; });
        return s;
    }

    // A batchSize of 0 leaves the batch size to settings entry 9. In BatchesRridsAndTimes, entries
    // "0" and "x" both fall back to 500.
    PerMsgSubmitRequest request(PerMsgRoad road = PerMsgRoad::Imported, int batchSize = 0) {
        PerMsgSubmitRequest r;
        r.rows = &m_rows;
        r.road = road;
        r.batchSize = batchSize;
        return r;
    }

    // The finished slot is connected before Start, so even a very quick finish is caught. The wait
    // is bounded by the scaled 60 s limit, and the submission must no longer be busy once finished
    // has fired.
    PerMsgSubmitResult run(PerMsgSubmission& s, PerMsgSubmitRequest r) {
        bool done = false;
        PerMsgSubmitResult result;
        QObject::connect(&s, &PerMsgSubmission::finished, [&](const PerMsgSubmitResult& got) {
            result = got;
            done = true;
        });
        EXPECT_TRUE(s.Start(std::move(r)));
        EXPECT_TRUE(WaitUntil([&] { return done; }, std::chrono::milliseconds(TimeBoundMs(60000))));
        EXPECT_FALSE(s.IsBusy());
        return result;
    }

    // The send log's file name carries the date that the log itself holds.
    QString sendLog() const {
        return QString::fromUtf8(m_folder->readFile(
            QStringLiteral("enc/qx.txt_%1.enc").arg(QString::fromStdString(g_logSend.date))));
    }
    // Empties the send records in both databases, the send-record file for the pinned date, and
    // the calls logged by both senders, so every loop case counts only its own rows.
    void clearRecords() {
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        ExecSql(nullptr, g_pCustomerDB, "DELETE FROM CountmsgRecord;");
        m_folder->writeFile(QStringLiteral("SendInfo/20260305.txt"), {});
        m_sent->calls.clear();
        m_main->clear();
    }

    VIRTUAL_LIST_PERMSG m_rows;
    // Created here so the same log outlives each submission and can still be inspected after the
    // submission is destroyed.
    std::shared_ptr<SenderLog> m_sent = std::make_shared<SenderLog>();
};

// ------------------------------------------------------------ batches and the wire

TEST_F(PerMsgSubmitTest, BatchesRridsAndTimes) {
    struct Case {
        const char* setting; // entry 9's text
        int rows;
        std::vector<int> batches;
    };
    // Traces: "500" with 1200 rows gives 500, 500, 200. "0" and the non-numeric "x" fall back to
    // 500. "9" with 20 rows gives 9, 9, 2.
    const Case cases[] = {
        {"500", 1200, {500, 500, 200}}, {"0", 501, {500, 1}}, {"-3", 3, {3}},
        {"x", 1000, {500, 500}},        {"9", 20, {9, 9, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        clearRecords();
        // Entry 9 is reassigned in every case, so each case's batch size comes only from its own
        // text.
        g_sysSettings[9] = SYSSETTING{1, Q(c.setting)};
        makeRows(c.rows);
        auto s = inProcess();
        PerMsgSubmitRequest r = request();
        r.timingTime = Q("2026-03-06 08:00:00");
        const PerMsgSubmitResult result = run(*s, r);
        EXPECT_TRUE(result.allSent());
        EXPECT_EQ(result.sentCount, c.rows);
        const auto calls = m_sent->all();
        ASSERT_EQ(calls.size(), c.batches.size());
        // The row counter runs across batches, so rrids keep counting from batch to batch. With
        // "500", the second batch runs from kStart + "500" to kStart + "999".
        int row = 0;
        for (size_t b = 0; b < calls.size(); ++b) {
            EXPECT_EQ(calls[b].count, c.batches[b]);
            const QStringList rrids = Split(calls[b].rrids);
            const QStringList times = Split(calls[b].times);
            ASSERT_EQ(rrids.size(), c.batches[b]);
            EXPECT_EQ(times.size(), c.batches[b]); // one time per item
            EXPECT_EQ(Split(calls[b].numbers).size(), c.batches[b]);
            EXPECT_EQ(rrids.front(), kStart + QString::number(row));
            EXPECT_EQ(rrids.back(), kStart + QString::number(row + c.batches[b] - 1));
            EXPECT_EQ(times.front(), Q("2026-03-06 08:00:00"));
            row += c.batches[b];
        }
        // One record per message, each with its own id and rrid.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(DISTINCT sendID) FROM sendInfo"), c.rows);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(DISTINCT rrid) FROM sendNums"), c.rows);
        // While unanswered-in-flight results are absent, a sent message's record has isFail 0 and
        // count 1, and its number's status stays NULL.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo i JOIN sendNums n ON n.sendID=i.sendID "
                                     "WHERE i.isFail=0 AND i.count=1 AND n.status IS NULL AND "
                                     "i.timingTime='2026-03-06 08:00:00'"),
                  c.rows);
    }
    // Sent at once: no times at all.
    clearRecords();
    // With no timingTime, the rows are sent at once and the call's time list is empty.
    makeRows(2);
    auto s = inProcess();
    run(*s, request());
    EXPECT_EQ(m_sent->all().at(0).times, QString());
}

TEST_F(PerMsgSubmitTest, WhatTheServiceReceives) {
    // The texts hold a full-width comma, an ASCII comma, quotes, a character with no GBK form, and
    // a CRLF, each of which the wire encoding must carry or replace.
    const QStringList texts{Q("您好，张三"), Q("a,b 'c' ก"), Q("第二行\r\n第三行")};
    makeRows(3, texts);
    // A landline keeps its zero on the wire.
    VIRTUAL_LIST_PERMSG::Message landline;
    // The landline goes through the import key function so that its leading zero is kept in the
    // key.
    landline.key = *PerMsgImportNumberKey(Q("01012345678"));
    landline.text = Q("座机");
    m_rows.AppendMessage(landline);
    auto s = service();
    PerMsgSubmitRequest r = request(PerMsgRoad::Imported);
    r.signedFlag = true;
    r.signature = Q("某公司");
    EXPECT_TRUE(run(*s, r).allSent());
    const auto calls = m_main->calls("gxmt");
    ASSERT_EQ(calls.size(), 1u);
    // Numbers keep row order, and the landline's leading zero reaches the service.
    EXPECT_EQ(calls[0].field("mobile").value_or(""), "13800000000,13800000001,13800000002,01012345678");
    EXPECT_EQ(DecodeContents(calls[0].field("content").value_or("")),
              (QStringList{Q("您好，张三【某公司】"), Q("a,b 'c' ?【某公司】") /* no GBK character */,
                           Q("第二行\r\n第三行【某公司】"), Q("座机【某公司】")}));
    // value_or("-") tells a missing field from an empty one. An immediate send still sends stime,
    // but empty.
    EXPECT_EQ(calls[0].field("stime").value_or("-"), "");
    EXPECT_EQ(QString::fromStdString(calls[0].field("rrid").value_or("")),
              QStringList({kStart + "0", kStart + "1", kStart + "2", kStart + "3"}).join(QLatin1Char(',')));
    // Recorded as sent, with the signature, the quote whole.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT content FROM sendInfo ORDER BY sendID").at(1), "a,b 'c' ก【某公司】");
}

TEST_F(PerMsgSubmitTest, RoadsDecideSignatureAndTimes) {
    struct Case {
        PerMsgRoad road;
        bool signature;
    };
    // On the Edited road no signature is added and each item takes the request's time. On the
    // BatchDate road the signature is added and each row brings its own time.
    for (const Case& c : {Case{PerMsgRoad::Edited, false}, Case{PerMsgRoad::BatchDate, true}}) {
        SCOPED_TRACE(static_cast<int>(c.road));
        clearRecords();
        VIRTUAL_LIST_PERMSG rows;
        // Only the BatchDate road reads the per-row time in this initializer. The Edited case
        // shows the request's time replacing it.
        rows.AppendMessage({13800000000LL, 0, Q("a"), {}, Q("2026-04-01 09:00:00"), 0, 0});
        rows.AppendMessage({13800000001LL, 0, Q("b"), {}, Q("2026-05-02 09:00:00"), 0, 0});
        auto s = inProcess();
        PerMsgSubmitRequest r = request(c.road);
        r.rows = &rows;
        r.signedFlag = true;
        r.signature = Q("签");
        // BatchDate is given no request time, so the times can only come from the rows.
        r.timingTime = c.road == PerMsgRoad::Edited ? Q("2026-03-06 08:00:00") : QString();
        EXPECT_TRUE(run(*s, r).allSent());
        const GxmtCall call = m_sent->all().at(0);
        EXPECT_EQ(DecodeContents(call.contents.toStdString()),
                  c.signature ? QStringList({Q("a【签】"), Q("b【签】")}) : QStringList({Q("a"), Q("b")}));
        if (c.road == PerMsgRoad::BatchDate) {
            EXPECT_EQ(call.times, Q("2026-04-01 09:00:00,2026-05-02 09:00:00"));
            EXPECT_EQ(QueryRows(g_pDB, "SELECT timingTime FROM sendInfo ORDER BY sendID"),
                      (std::vector<std::string>{"2026-04-01 09:00:00", "2026-05-02 09:00:00"}));
            // Each send-record line in the file of its own date.
            EXPECT_TRUE(m_folder->readFile(QStringLiteral("SendInfo/20260401.txt")).contains("13800000000"));
            // The send-record line goes into the file of the row's own timing date, not the file
            // of the submit date.
            EXPECT_TRUE(m_folder->readFile(QStringLiteral("SendInfo/20260502.txt")).contains("13800000001"));
        } else {
            EXPECT_EQ(call.times, Q("2026-03-06 08:00:00,2026-03-06 08:00:00"));
        }
    }
}

TEST_F(PerMsgSubmitTest, MarksStatisticsAndSendRecordLines) {
    // The first row has no mark, which reaches the statistics as an empty mark before the first
    // separator.
    makeRows(3, {Q("A"), Q("B"), Q("C\r\nD")}, {QString(), Q("m2"), Q("m3")});
    auto s = inProcess();
    EXPECT_TRUE(run(*s, request()).allSent());
    EXPECT_EQ(
        QueryRows(g_pCustomerDB, "SELECT mark,isFail,msgcount,numcount FROM CountmsgRecord ORDER BY sendID"),
        (std::vector<std::string>{"|0|1|1", "m2|0|1|1", "m3|0|1|1"}));
    // Each statistics row belongs to its message's record.
    EXPECT_EQ(QueryRows(g_pCustomerDB, "SELECT sendID FROM CountmsgRecord ORDER BY sendID"),
              QueryRows(g_pDB, "SELECT sendID FROM sendInfo ORDER BY sendID"));
    // Each line holds the text, number, rrid, and two times, separated by \x01 and ended by CRLF.
    // An immediate send puts the submit time in both time fields, and the CRLF inside a text
    // becomes a single space.
    const QByteArray expected = QByteArray("A\x01"
                                           "13800000000\x01") +
                                kStart.toLatin1() + "0\x01" +
                                "2026-03-05 10:20:30\x01"
                                "2026-03-05 10:20:30\r\n" +
                                "B\x01"
                                "13800000001\x01" +
                                kStart.toLatin1() + "1\x01" +
                                "2026-03-05 10:20:30\x01"
                                "2026-03-05 10:20:30\r\n" +
                                "C D\x01"
                                "13800000002\x01" +
                                kStart.toLatin1() + "2\x01" +
                                "2026-03-05 10:20:30\x01"
                                "2026-03-05 10:20:30\r\n";
    EXPECT_EQ(m_folder->readFile(QStringLiteral("SendInfo/20260305.txt")), expected);
    // The log joins numbers with commas and texts with \b, and writes a CRLF inside a text as the
    // literal characters \r\n.
    EXPECT_TRUE(sendLog().contains(Q("PerSMS_S|13800000000,13800000001,13800000002|A\bB\bC\\r\\nD|")));
}

// ------------------------------------------------------------ outcomes

TEST_F(PerMsgSubmitTest, OutcomesThroughTheService) {
    struct Case {
        const char* what;
        std::function<void(ServiceGxmtSender&, RawHttpPeer&)> arrange;
        const char* status; // of the numbers
        int isFail;
        int count;
        const char* logMark;
        bool fileLine;
        std::vector<const char*> boxes;
    };
    const char* k247 = "部分发送失败，请到失败记录里重新发送";
    const char* kUnknown = "有2个号码未收到服务应答，发送结果未知，请核对后再决定是否重发。";
    // A numeric id means sent. -4, a SOAP fault, a missing result, or a refused connection mean
    // failed. An answer later than the time-out, or a connection closed after the request was
    // written, leave the outcome unknown, with count 0 on the records.
    const Case cases[] = {
        {"an id",
         [this](auto&, auto&) { m_main->scriptOnce("gxmt", LoopbackAnswer::Text("9001")); },
         "<null>",
         0,
         1,
         "PerSMS_S",
         true,
         {"发送成功"}},
        {"-4",
         [this](auto&, auto&) { m_main->scriptOnce("gxmt", LoopbackAnswer::Text("-4")); },
         "<null>",
         1,
         1,
         "PerSMS_F",
         false,
         {k247}},
        {"a fault",
         [this](auto&, auto&) { m_main->scriptOnce("gxmt", LoopbackAnswer::SoapFault()); },
         "<null>",
         1,
         1,
         "PerSMS_F",
         false,
         {k247}},
        {"a missing result",
         [this](auto&, auto&) { m_main->scriptOnce("gxmt", LoopbackAnswer::Missing()); },
         "<null>",
         1,
         1,
         "PerSMS_F",
         false,
         {k247}},
        {"late past the time-out",
         [this](auto& sender, auto&) {
             // The client's time-out is capped and the scripted answer is delayed well beyond it,
             // so the request has gone out but no answer arrives in time.
             sender.client().SetTimeoutCap(1);
             m_main->scriptOnce("gxmt", LoopbackAnswer::Text("9001", 3000));
         },
         "未知",
         0,
         0,
         "PerSMS_U",
         false,
         {kUnknown}},
        {"closed after the request",
         [](auto& sender, auto& peer) { sender.client().SetEndpoint(peer.url().c_str()); },
         "未知",
         0,
         0,
         "PerSMS_U",
         false,
         {kUnknown}},
        {"nothing sent",
         [](auto& sender, auto&) { sender.client().SetEndpoint(ClosedEndpoint().c_str()); },
         "<null>",
         1,
         1,
         "PerSMS_F",
         false,
         {k247}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        makeRows(2, {Q("甲"), Q("乙")});
        // A peer is made for every case, though only the closed-after-request case points the
        // sender at it.
        RawHttpPeer peer;
        peer.setReply({});
        auto sender = std::make_unique<ServiceGxmtSender>();
        c.arrange(*sender, peer);
        auto s = service(std::move(sender));
        const PerMsgSubmitResult result = run(*s, request());
        // DISTINCT must leave a single row, so both numbers and their records share the same
        // status, isFail and count.
        EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT IFNULL(n.status,'<null>')||'|'||i.isFail||'|'||i.count "
                                   "FROM sendNums n JOIN sendInfo i ON i.sendID=n.sendID"),
                  std::vector<std::string>{std::string(c.status) + "|" + std::to_string(c.isFail) + "|" +
                                           std::to_string(c.count)});
        EXPECT_TRUE(sendLog().contains(Q(c.logMark))) << c.logMark;
        // Only the sent case writes a line to the send-record file.
        EXPECT_EQ(!m_folder->readFile(QStringLiteral("SendInfo/20260305.txt")).isEmpty(), c.fileLine);
        QStringList boxes;
        for (const SmsEndMessage& m : PerMsgEndMessages(result, false))
            boxes << m.text;
        QStringList expected;
        for (const char* b : c.boxes)
            expected << Q(b);
        EXPECT_EQ(boxes, expected);
        // The statistics never count an unsent message as sent, and tell an
        // unknown outcome as the records do: neither sent nor failed.
        const bool unknown = std::string(c.status) == "未知";
        // An unknown outcome is expected in the statistics as kCountUnknown. The other cases
        // expect the record's isFail value.
        const int statistic = unknown ? kCountUnknown : c.isFail;
        EXPECT_EQ(QueryRows(g_pCustomerDB, "SELECT DISTINCT isFail FROM CountmsgRecord"),
                  std::vector<std::string>{std::to_string(statistic)});
    }
    // With the second argument true, an empty result gives a different first box from the sent
    // case.
    EXPECT_EQ(PerMsgEndMessages(PerMsgSubmitResult{}, true).at(0).text, Q("提交成功"));
}

// A write that fails before the first call sends and records nothing. One
// that fails before a later batch stops the send there: that batch and the
// rows after it become failed records, and nothing is half-written.
TEST_F(PerMsgSubmitTest, FailedPendingWriteSendsNothing) {
    struct Case {
        const char* what;
        const char* trigger;
        size_t calls;
        int64_t sent;
        int64_t failed;
    };
    // The first trigger refuses every insert into sendNums, so nothing is called or recorded. The
    // second refuses setting a status on row 3. With batches of 2 (rows 0–1, 2–3, 4), only the
    // first batch goes out, and rows 2–4 become failed records.
    const Case cases[] = {
        {"the whole send before the first call",
         "CREATE TRIGGER fail BEFORE INSERT ON sendNums BEGIN SELECT RAISE(ABORT,'disk'); END", 0, 0, 0},
        {"second batch",
         "CREATE TRIGGER fail BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='13800000003' AND "
         "NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT,'disk'); END",
         1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        // Removes the trigger left by the previous case before this case creates its own.
        ExecSql(nullptr, g_pDB, "DROP TRIGGER IF EXISTS fail");
        ASSERT_EQ(ExecSql(nullptr, g_pDB, c.trigger), SQLITE_OK);
        makeRows(5);
        auto s = inProcess();
        const PerMsgSubmitResult result = run(*s, request(PerMsgRoad::Imported, 2));
        EXPECT_TRUE(result.stoppedByWriteFailure);
        EXPECT_EQ(result.unsubmittedRows.size(), static_cast<size_t>(5 - c.sent));
        EXPECT_EQ(m_sent->all().size(), c.calls);
        EXPECT_EQ(QueryRows(g_pDB,
                            "SELECT i.isDraft||'|'||i.isFail||'|'||COUNT(*) FROM sendNums n JOIN sendInfo "
                            "i USING(sendID) WHERE n.status IS NULL GROUP BY i.isDraft,i.isFail ORDER BY 1"),
                  c.calls == 0 ? std::vector<std::string>{}
                               : (std::vector<std::string>{"0|0|" + std::to_string(c.sent),
                                                           "0|1|" + std::to_string(c.failed)}));
        // No status is left set, so the refused pending write left no half-marked numbers behind.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE status IS NOT NULL"), 0);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), c.sent + c.failed);
        EXPECT_EQ(PerMsgEndMessages(result, false).at(0).text, Q("写短信记录出错，发送已停止。"));
    }
    ExecSql(nullptr, g_pDB, "DROP TRIGGER fail");
}

TEST_F(PerMsgSubmitTest, FailedOutcomeWriteLeavesUnknown) {
    // The trigger aborts any update of a sendInfo row whose isDraft is 0, so the outcome cannot be
    // written after the call.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER fail BEFORE UPDATE ON sendInfo WHEN OLD.isDraft=0 BEGIN SELECT "
                      "RAISE(ABORT,'x'); END"),
              SQLITE_OK);
    makeRows(2);
    auto s = inProcess();
    const PerMsgSubmitResult result = run(*s, request());
    EXPECT_TRUE(result.outcomeWriteFailed);
    // Both messages are counted unknown. Their records keep the unknown status with count 0, and
    // no send-record line is written.
    EXPECT_EQ(result.unknownCount, 2);
    EXPECT_EQ(
        QueryRows(g_pDB,
                  "SELECT DISTINCT n.status||'|'||i.count FROM sendNums n JOIN sendInfo i USING(sendID)"),
        std::vector<std::string>{"未知|0"});
    EXPECT_TRUE(m_folder->readFile(QStringLiteral("SendInfo/20260305.txt")).isEmpty());
}

// A batch's statistics land whole or not at all: a row the customer
// database refuses takes the other rows of its batch with it, and the send
// itself goes on as sent.
TEST_F(PerMsgSubmitTest, RefusedStatisticsRowKeepsNoneOfItsBatch) {
    // Row 2, marked 'bad', is in the second batch of 2 (rows 2–3). m3 is lost with it, while m0
    // and m1 of the first batch stay.
    ASSERT_EQ(ExecSql(nullptr, g_pCustomerDB,
                      "CREATE TRIGGER fail BEFORE INSERT ON CountmsgRecord WHEN NEW.mark='bad' AND "
                      "NEW.msgcount>0 BEGIN SELECT RAISE(ABORT,'disk'); END"),
              SQLITE_OK);
    makeRows(4, {}, {Q("m0"), Q("m1"), Q("bad"), Q("m3")});
    auto s = inProcess();
    const PerMsgSubmitResult result = run(*s, request(PerMsgRoad::Imported, 2));
    EXPECT_TRUE(result.allSent());
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isFail=0 AND count=1"), 4);
    EXPECT_EQ(QueryRows(g_pCustomerDB, "SELECT mark FROM CountmsgRecord ORDER BY sendID"),
              (std::vector<std::string>{"m0", "m1"}));
}

TEST_F(PerMsgSubmitTest, IdsStayUniqueBesideOtherWriters) {
    makeRows(30);
    // A composer send to 10 numbers runs alongside, so two submissions allocate sendIDs at the
    // same time.
    auto composer = std::make_unique<SmsSubmission>(std::make_unique<ServiceSmsSender>());
    SmsSubmitRequest composerRequest;
    for (int i = 0; i < 10; ++i) {
        SmsRecipient r;
        r.key = 13900000000LL + i;
        r.number = std::to_string(r.key);
        composerRequest.numbers.domestic.push_back(r);
    }
    composerRequest.parts = {Q("composer")};
    g_sysSettings[8] = SYSSETTING{1, Q("1")};
    bool composerDone = false;
    QObject::connect(composer.get(), &SmsSubmission::finished,
                     [&](const SmsSubmitResult&) { composerDone = true; });

    std::atomic<bool> stop{false};
    std::vector<int64_t> writerIds;
    // A third writer on its own connection allocates and inserts sendInfo rows every 2 ms until
    // stopped. writerIds is touched only on that thread until the join.
    std::thread writer([&] {
        sqlite3* db = OpenConnection(SystemDatabasePath());
        while (!stop) {
            const int64_t id = AllocateId(db, "sendInfo", "sendID");
            SqlStatement ins(db, "INSERT INTO sendInfo (content,sendID) VALUES ('automatic',?1)");
            ins.bind(1, id).exec();
            writerIds.push_back(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        CloseConnection(db);
    });
    ASSERT_TRUE(composer->Start(std::move(composerRequest)));
    auto s = inProcess();
    EXPECT_TRUE(run(*s, request(PerMsgRoad::Imported, 3)).allSent());
    EXPECT_TRUE(WaitUntil([&] { return composerDone; }, std::chrono::milliseconds(TimeBoundMs(60000))));
    stop = true;
    writer.join();
    EXPECT_FALSE(writerIds.empty());
    // No sendID may appear twice among the rows written by all three writers.
    EXPECT_EQ(
        QueryScalar(g_pDB,
                    "SELECT COUNT(*) FROM (SELECT sendID FROM sendInfo GROUP BY sendID HAVING COUNT(*)>1)"),
        0);
    // Every personalised number is under a record of its own text.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums n JOIN sendInfo i USING(sendID) "
                                 "WHERE n.numOrMailAddr LIKE '138%' AND i.content LIKE 't%'"),
              30);
}

// ------------------------------------------------------------ stopping and resending

TEST_F(PerMsgSubmitTest, QuitInBatchTwoRecordsTheRestFailedThenResendsItExactly) {
    // Seven rows in batches of 3 go out as rows 0–2, 3–5 and 6.
    makeRows(7, {}, {Q("m0"), Q("m1"), Q("m2"), Q("m3"), Q("m4"), Q("m5"), Q("m6")});
    auto gate = std::make_shared<Gate>();
    // The answerer blocks on the second call, so the stop arrives while batch two is on the wire.
    auto s = inProcess([gate](const GxmtCall&, int index) {
        if (index == 1)
            gate->pass();
        return GxmtAnswer{0, CallOutcome::Answered};
    });
    bool done = false;
    PerMsgSubmitResult result;
    QObject::connect(s.get(), &PerMsgSubmission::finished, [&](const PerMsgSubmitResult& r) {
        result = r;
        done = true;
    });
    ASSERT_TRUE(s->Start(request(PerMsgRoad::Imported, 3)));
    // The worker is now held inside the second call, and nothing has been answered for it yet.
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));
    // The GUI thread is free while the answer is held.
    bool timerFired = false;
    // The timer must fire while the worker is held, which shows that the event loop keeps running.
    QTimer::singleShot(5, [&] { timerFired = true; });
    EXPECT_TRUE(WaitUntil([&] { return timerFired; }));
    EXPECT_TRUE(s->IsBusy());
    // The stop is requested before the gate is released. Batch two still gets its answer and
    // counts as sent, and batch three is never called, giving 6 sent and 1 failed.
    s->RequestStop();
    gate->release();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_TRUE(result.stoppedByRequest);
    EXPECT_EQ(result.sentCount, 6);
    EXPECT_EQ(result.failedCount, 1);
    EXPECT_EQ(m_sent->all().size(), 2u);
    EXPECT_EQ(
        QueryRows(g_pDB,
                  "SELECT n.numOrMailAddr||'|'||i.content||'|'||i.isFail||'|'||i.count||'|'||"
                  "IFNULL(n.status,'-') FROM sendNums n JOIN sendInfo i USING(sendID) WHERE i.isFail=1"),
        std::vector<std::string>{"13800000006|t6|1|1|-"});
    // The unsent row's statistics keep its own mark and are counted failed.
    EXPECT_EQ(QueryRows(g_pCustomerDB, "SELECT mark||'|'||isFail FROM CountmsgRecord WHERE isFail=1"),
              std::vector<std::string>{"m6|1"});

    // Resent exactly: the one failed message, once.
    const std::vector<qint64> failed{QueryScalar(g_pDB, "SELECT sendID FROM sendInfo WHERE isFail=1")};
    VIRTUAL_LIST_PERMSG resendRows;
    // Exactly one row comes back for the single failed record.
    ASSERT_EQ(LoadFailedRows(g_pDB, failed, 0, 10, resendRows), 1);
    m_sent->calls.clear();
    auto again = inProcess();
    PerMsgSubmitRequest r = request(PerMsgRoad::Resend);
    r.rows = &resendRows;
    EXPECT_TRUE(run(*again, r).allSent());
    ASSERT_EQ(m_sent->all().size(), 1u);
    EXPECT_EQ(m_sent->all()[0].numbers, Q("13800000006"));
    EXPECT_EQ(DecodeContents(m_sent->all()[0].contents.toStdString()), QStringList{Q("t6")});
    // After the resend no failed record remains, so the failed record is not left beside a new
    // one.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isFail=1"), 0);
}

class PerMsgResend : public PerMsgSubmitTest {
protected:
    // A failed record with its numbers, as the record views hold it.
    void failedRecord(qint64 id, const char* content, const std::vector<const char*>& numbers,
                      const char* timing = "") {
        // Inserts a failed record with count equal to the number count, one sendNums row per
        // number with rrid 'old', and a failed statistics row marked 'mk'.
        SqlStatement info(g_pDB, "INSERT INTO sendInfo (content,submitTime,timingTime,count,isFail,sendID) "
                                 "VALUES(?1,'2026-01-01 00:00:00',?2,?3,1,?4)");
        info.bind(1, content)
            .bind(2, timing)
            .bind(3, static_cast<int>(numbers.size()))
            .bind(4, static_cast<int64_t>(id));
        ASSERT_EQ(info.exec(), SQLITE_OK);
        for (const char* n : numbers) {
            SqlStatement num(g_pDB, "INSERT INTO sendNums (sendID,numOrMailAddr,rrid) VALUES(?1,?2,'old')");
            ASSERT_EQ(num.bind(1, static_cast<int64_t>(id)).bind(2, n).exec(), SQLITE_OK);
        }
        SqlStatement stat(g_pCustomerDB,
                          "insert into CountmsgRecord (sendID,mark,submitTime,isFail,msgcount,numcount) "
                          "values (?1,'mk','2026-01-01 00:00:00',1,?2,?2)");
        ASSERT_EQ(stat.bind(1, static_cast<int64_t>(id)).bind(2, static_cast<int>(numbers.size())).exec(),
                  SQLITE_OK);
    }

    PerMsgSubmitResult resend(const std::vector<qint64>& ids, int batchSize,
                              InProcessGxmt::Answerer answerer = {}) {
        m_rows.FreeRows();
        PerMsgResendRows maker(m_rows, g_pDB, ids);
        // Steps one record at a time until Step reports no more, then checks that no step failed.
        while (maker.Step(1)) {
        }
        EXPECT_FALSE(maker.Failed());
        // With nothing to resend, no submission is started and an empty result is returned.
        if (m_rows.GetCount() == 0)
            return {};
        auto s = inProcess(std::move(answerer));
        return run(*s, request(PerMsgRoad::Resend, batchSize));
    }
};

TEST_F(PerMsgResend, OneNumberRecordIsUpdatedInPlace) {
    // The text after "#*#" is not sent: the wire carries only "hello".
    failedRecord(70, "hello#*#mk", {"13800000001"});
    EXPECT_TRUE(resend({70}, 500).allSent());
    const auto call = m_sent->all().at(0);
    EXPECT_EQ(DecodeContents(call.contents.toStdString()), QStringList{Q("hello")});
    // With no timing, the time is the submit minute: 10:20:30 gives 10:20:00.
    EXPECT_EQ(call.times, Q("2026-03-05 10:20:00")); // no timing: this minute
    // The same sendID 70 now shows isFail 0 and the new submit time.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT sendID||'|'||isFail||'|'||count||'|'||submitTime FROM sendInfo"),
              std::vector<std::string>{"70|0|1|2026-03-05 10:20:30"});
    // The old rrid 'old' is replaced by the new kStart + "0".
    EXPECT_EQ(QueryRows(g_pDB, "SELECT rrid||'|'||IFNULL(status,'-') FROM sendNums"),
              std::vector<std::string>{(kStart + "0|-").toStdString()});
    EXPECT_EQ(QueryRows(g_pCustomerDB, "SELECT isFail FROM CountmsgRecord WHERE sendID=70"),
              std::vector<std::string>{"0"});
    // A repeated resend finds nothing to send.
    m_sent->calls.clear();
    // The record is no longer failed, so the second resend produces no rows and no call.
    resend({70}, 500);
    EXPECT_TRUE(m_sent->all().empty());
}

TEST_F(PerMsgResend, SentNumbersOfALargerRecordMoveUnderOneCopy) {
    failedRecord(80, "group text", {"13800000001", "13800000002", "13800000003"}, "2026-02-01 09:00:00");
    // Batches of one: the second number fails.
    const PerMsgSubmitResult result = resend({80}, 1, [](const GxmtCall&, int index) {
        return GxmtAnswer{index == 1 ? -1 : 0, CallOutcome::Answered};
    });
    EXPECT_EQ(result.sentCount, 2);
    EXPECT_EQ(result.failedCount, 1);
    EXPECT_EQ(m_sent->all().at(0).times, Q("2026-02-01 09:00:00"));
    // The two sent numbers move to a new record with count 2. Record 80 keeps only the failed
    // number, with count 1, and no status is left set.
    EXPECT_EQ(QueryRows(g_pDB,
                        "SELECT i.sendID=80,i.isFail,i.count,group_concat(n.numOrMailAddr),"
                        "group_concat(IFNULL(n.status,'-')) FROM sendInfo i JOIN sendNums n USING(sendID) "
                        "GROUP BY i.sendID ORDER BY i.sendID=80"),
              (std::vector<std::string>{"0|0|2|13800000001,13800000003|-,-", "1|1|1|13800000002|-"}));
    // Each sent number gets its own statistics row counted sent, and record 80's row drops to one
    // failed message.
    EXPECT_EQ(QueryRows(g_pCustomerDB,
                        "SELECT sendID=80,isFail,msgcount,numcount FROM CountmsgRecord ORDER BY sendID=80"),
              (std::vector<std::string>{"0|0|1|1", "0|0|1|1", "1|1|1|1"}));

    // The rest resent: the failed record empties and goes; nothing is sent twice.
    m_sent->calls.clear();
    // The second resend sends only the remaining number. Record 80 then holds no failed number and
    // goes away.
    EXPECT_TRUE(resend({80}, 1).allSent());
    ASSERT_EQ(m_sent->all().size(), 1u);
    EXPECT_EQ(m_sent->all()[0].numbers, Q("13800000002"));
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isFail=1"), 0);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE status IS NOT NULL"), 0);
    m_sent->calls.clear();
    resend({80}, 1);
    EXPECT_TRUE(m_sent->all().empty());
}

TEST_F(PerMsgResend, UnknownNumbersAreNotSentAgainUnasked) {
    failedRecord(90, "x", {"13800000001", "13800000002"});
    const PerMsgSubmitResult result = resend({90}, 500, [](const GxmtCall&, int) {
        // Every call is answered with NoAnswer, so both numbers are left with an unknown outcome.
        return GxmtAnswer{-1, CallOutcome::NoAnswer};
    });
    EXPECT_EQ(result.unknownCount, 2);
    EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT status FROM sendNums"), std::vector<std::string>{"未知"});
    m_sent->calls.clear();
    // Unknown numbers are skipped by the row maker, so the repeated resend makes no call.
    resend({90}, 500);
    EXPECT_TRUE(m_sent->all().empty());
}

TEST_F(PerMsgResend, OnlyFailedSmsRecordsGiveRows) {
    // Record 100 is changed to sendType 2 and record 101 to not failed. Record 102 holds one
    // number and one entry that cannot be parsed as a number.
    failedRecord(100, "fax.tif", {"13800000001"});
    ExecSql(nullptr, g_pDB, "UPDATE sendInfo SET sendType=2 WHERE sendID=100");
    failedRecord(101, "sent", {"13800000002"});
    ExecSql(nullptr, g_pDB, "UPDATE sendInfo SET isFail=0 WHERE sendID=101");
    failedRecord(102, "ok", {"13800000003", "not a number"});
    VIRTUAL_LIST_PERMSG rows;
    // Only 13800000003 of record 102 gives a row: the other type, the unfailed record and the
    // unparseable entry are all skipped.
    EXPECT_EQ(LoadFailedRows(g_pDB, {100, 101, 102}, 0, 3, rows), 1);
    VIRTUAL_LIST_PERMSG::Message m;
    ASSERT_TRUE(rows.GetMessage(0, &m));
    EXPECT_EQ(m.sourceId, 102);
    EXPECT_EQ(NumberFromKey(m.key), Q("13800000003"));
}

// A run that ends while a batch is on the wire leaves the later messages
// held. The next start counts each one it releases under its own message's
// charge mark (an empty mark stays empty), as a finished send would have.
TEST_F(PerMsgSubmitTest, HeldMessagesReleasedAtTheNextStartKeepTheirMarks) {
    // Batches of one with four rows, where the third mark is empty.
    makeRows(4, {}, {Q("m0"), Q("m1"), QString(), Q("m3")});
    auto gate = std::make_shared<Gate>();
    // The first call is held, so rows 1–3 are still waiting when the holds are released.
    auto s = inProcess([gate](const GxmtCall&, int index) {
        if (index == 0)
            gate->pass();
        return GxmtAnswer{0, CallOutcome::Answered};
    });
    bool done = false;
    QObject::connect(s.get(), &PerMsgSubmission::finished, [&] { done = true; });
    ASSERT_TRUE(s->Start(request(PerMsgRoad::Imported, 1)));
    ASSERT_TRUE(WaitUntil([&] { return gate->waiters() == 1; }));

    // What the next start finds, had the run ended here.
    ASSERT_EQ(ReleaseLeftoverHolds(g_pDB, g_pCustomerDB).size(), 3u);
    EXPECT_EQ(QueryRows(g_pCustomerDB, "SELECT mark||'|'||isFail||'|'||msgcount||'|'||numcount FROM "
                                       "CountmsgRecord ORDER BY sendID"),
              (std::vector<std::string>{"m1|1|1|1", "|1|1|1", "m3|1|1|1"}));

    // Stops the run and releases the first call so the submission can finish before the fixture
    // tears down.
    s->RequestStop();
    gate->release();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
}

} // namespace
