// The fax job: typed numbers and their contacts' names, the document check,
// the list's rows, and a send through the loopback service: the request,
// the records of each outcome, the record opened for a resend, and the
// checks that keep a send from starting.
#include "channels/channel_records.h"
#include "channels/composer_rows.h"
#include "channels/fax_send.h"

#include "core/app_globals.h"
#include "core/database.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "platform/msgbox.h"
#include "tests/support/program_folder.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Builds the recipient type the fax job shares with SMS. The number is kept as given, the name
// goes through Q, and a number with no contact gets an empty name.
SmsRecipient Number(const char* number, const char* name = "") {
    SmsRecipient r;
    r.number = number;
    r.name = Q(name);
    return r;
}

// ------------------------------------------------------------ numbers and files

using FaxSendNumbers = ProgramFolderTest;

TEST_F(FaxSendNumbers, TypedLinesTakeTheirContactsNamesAndALongLineRefusesAll) {
    // Adds three contacts. One has a Chinese name and an extension in its fax number, one has a
    // quote in both name and number (doubled here for the SQL literal), and one has a NULL name,
    // which must come back as an empty name rather than fail the lookup.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "INSERT INTO CONTACTLIST (name,conFax,groupID,perNO) VALUES('张三','01088888888-808',1,1),"
                "('O''Brien','0''1',1,2),(NULL,'075500000000',1,3);"),
        0);
    struct Case {
        const char* name;
        const char* typed;
        bool tooLong;
        std::vector<std::string> rows; // number|name
    };
    // Tracing the first case: the blank line is dropped, "  075512345678 " is trimmed and finds no
    // contact, "0'1" matches O'Brien's fax number with its quote intact, and the NULL-named
    // contact gives "". Sixteen characters is the longest line still taken.
    const Case cases[] = {
        {"names from conFax",
         "01088888888-808\r\n\r\n  075512345678 \r\n0'1\n075500000000",
         false,
         {"01088888888-808|张三", "075512345678|", "0'1|O'Brien", "075500000000|"}},
        {"sixteen characters", "0123456789012345", false, {"0123456789012345|"}},
        // Seventeen: nothing of the batch, not even the good line before it.
        {"seventeen characters", "01088888888\r\n01234567890123456\r\n02000000000", true, {}},
        {"blank lines only", "\r\n  \r\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FaxNumberLines lines = ReadFaxNumberLines(g_pDB, Q(c.typed));
        EXPECT_EQ(lines.tooLong, c.tooLong);
        std::vector<std::string> got;
        for (const SmsRecipient& r : lines.numbers)
            got.push_back(r.number + "|" + r.name.toStdString());
        EXPECT_EQ(got, c.rows);
    }
    // The text is bound, never part of the statement.
    EXPECT_EQ(FaxContactName(g_pDB, Q("x' OR '1'='1")), QString());
    // Counting the rows shows that the lookup's text changed nothing in the table.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM CONTACTLIST"), 3);
}

// Only a ".doc" extension is taken, in any letter case and whatever the rest of the name holds.
// ".docx", ".dot", ".doc" followed by another extension, a bare "doc" with no dot, and an empty
// path are all refused.
TEST(FaxSendFiles, OnlyWordDocFilesAreTaken) {
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"/tmp/a.doc", true},      {"/tmp/A.DOC", true}, {"/tmp/传真 it's.Doc", true}, {"/tmp/a.docx", false},
        {"/tmp/a.doc.exe", false}, {"/tmp/doc", false},  {"/tmp/a.dot", false},        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFaxDocument(Q(c.path)), c.taken) << c.path;
}

TEST(FaxSendRows, RemovingAndFilteringKeepTheOrder) {
    // Numbers 1 and 2 are appended twice. RemoveDuplicates keeps the first of each, so 1,2,1,3,2,4
    // becomes 1,2,3,4, with each name still beside its own number.
    TextComposerRows rows;
    for (const char* n : {"1", "2", "1", "3", "2", "4"})
        rows.Append(Q(n), Q("n") + Q(n));
    rows.RemoveDuplicates();
    // Renders the rows as "number/name" joined by commas, so one string comparison checks both
    // columns and their order.
    auto numbers = [&] {
        QStringList out;
        for (int i = 0; i < rows.Count(); ++i)
            out << rows.Cell(i, 0) + QLatin1Char('/') + rows.Cell(i, 1);
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(numbers(), QStringLiteral("1/n1,2/n2,3/n3,4/n4"));
    // Index 2 is the row holding 3, so 1,2,4 is left.
    rows.Remove({2});
    EXPECT_EQ(numbers(), QStringLiteral("1/n1,2/n2,4/n4"));
    // The indices refer to the rows as they stood before the call. 7 and -1 are out of range and
    // skipped, the repeated 0 counts once, and removing rows 0 and 2 of 1,2,4 leaves only 2. Had 0
    // been removed first and 2 then looked up in the shorter list, 4 would have survived.
    rows.Remove({2, 0, 7, -1, 0});
    EXPECT_EQ(numbers(), QStringLiteral("2/n2"));
}

// ------------------------------------------------------------ sending

// A Word 97 file's signature and some bytes of every value.
QByteArray DocBytes(int size) {
    // The first eight bytes are the signature. The rest come from a generator with a fixed seed,
    // so every run writes the same document.
    QByteArray bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QRandomGenerator generator(42);
    // bounded(256) gives values 0 to 255, so the file carries every byte value, and the base64
    // round trip in the request test must bring each back unchanged.
    while (bytes.size() < size)
        bytes.append(static_cast<char>(generator.bounded(256)));
    return bytes;
}

class FaxSendService : public ServiceTest {
protected:
    // Before each test, writes a 5000-byte document into the program folder under a name holding a
    // quote and Chinese characters. The open must succeed, or the sends below would read a missing
    // file.
    void SetUp() override {
        ServiceTest::SetUp();
        m_doc = m_folder->file(Q("it's 传真.doc"));
        m_bytes = DocBytes(5000);
        QFile f(m_doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m_bytes);
    }

    std::vector<std::string> rows(const std::string& sql) { return QueryRows(g_pDB, sql); }

    // Two numbers in a fixed order, the first with a quoted contact name and the second with none.
    // The request test expects them joined in this order, and the records keep that order by
    // rowid.
    FaxJob job() {
        FaxJob job;
        job.path = m_doc;
        job.numbers = {Number("01088888888-808", "O'Brien"), Number("075512345678")};
        return job;
    }

    // Both halves of a send, the call made here.
    FaxSendResult send(FaxJob& job, FaxStart* start = nullptr) {
        // A fixed submit time makes the stored submitTime predictable. When the start is anything
        // but Started, the default result comes back and neither the service nor FinishFaxSend is
        // reached, which the no-start test relies on.
        const FaxStart started = PrepareFaxSend(g_pDB, job, QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30)));
        if (start)
            *start = started;
        if (started != FaxStart::Started)
            return FaxSendResult{};
        // The same job is passed again so the outcome is written under the sendId that
        // PrepareFaxSend gave it.
        return FinishFaxSend(g_pDB, job, ServiceFaxSender().Send(FaxCallOf(job)));
    }

    QString m_doc;
    QByteArray m_bytes;
};

// count stays -1 for every outcome. Only a refusal sets isFail, and only the unknown outcome
// writes "未知" into each number's status, leaving it NULL otherwise. The end message is built from
// the outcome alone.
TEST_F(FaxSendService, EachOutcomeIsRecordedAndTold) {
    struct Case {
        const char* name;
        LoopbackAnswer answer;
        SmsSendOutcome outcome;
        const char* info;   // count|isDraft|isFail|sendType
        const char* status; // of both numbers
        const char* box;
    };
    const Case cases[] = {
        {"accepted", LoopbackAnswer::Text("0"), SmsSendOutcome::Sent, "-1|0|0|2", "<null>", "发送成功"},
        {"refused", LoopbackAnswer::Text("-3"), SmsSendOutcome::Failed, "-1|0|1|2", "<null>", "发送失败"},
        // An answer without its result element is the service's own refusal.
        {"no result element", LoopbackAnswer::Missing(), SmsSendOutcome::Failed, "-1|0|1|2", "<null>",
         "发送失败"},
        // The request went out and no readable result came back: never a success.
        {"unreadable result", LoopbackAnswer::Text(""), SmsSendOutcome::Unknown, "-1|0|0|2", "未知",
         "有1个号码未收到服务应答，发送结果未知，请核对后再决定是否重发。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case scripts the loopback service's answer to qxFaxSend before the send, so the
        // four outcomes differ only by the service's reply.
        m_main->script("qxFaxSend", c.answer);
        FaxJob j = job();
        const FaxSendResult result = send(j);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_TRUE(result.outcomeWritten);
        const std::string id = std::to_string(j.sendId);
        // The content column holds the document's path, not its bytes.
        EXPECT_EQ(rows("SELECT content,count,isDraft,isFail,sendType FROM sendInfo WHERE sendID=" + id),
                  std::vector<std::string>{m_doc.toStdString() + "|" + c.info});
        EXPECT_EQ(rows("SELECT numOrMailAddr,name,IFNULL(status,'<null>') FROM sendNums WHERE sendID=" + id +
                       " ORDER BY rowid"),
                  (std::vector<std::string>{"01088888888-808|O'Brien|" + std::string(c.status),
                                            "075512345678||" + std::string(c.status)}));
        EXPECT_EQ(FaxEndMessage(result.outcome).text, Q(c.box));
    }
}

TEST_F(FaxSendService, TheRequestReachesTheConfiguredServiceAndNothingElse) {
    // Runs once with an empty timing, which is a send now, and once with a timing text.
    // m_main->clear() drops the previous iteration's calls so that exactly one qxFaxSend call is
    // expected each time.
    for (const char* timing : {"", "2026-12-12 08:30:00"}) {
        SCOPED_TRACE(timing);
        m_main->clear();
        FaxJob j = job();
        j.timingTime = Q(timing);
        testing::internal::CaptureStdout();
        const FaxSendResult result = send(j);
        // An empty endpoint would make the SOAP library print the request,
        // password digest included, on standard output.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result.outcome, SmsSendOutcome::Sent);
        const auto calls = m_main->calls("qxFaxSend");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].path, "/webservice.asmx");
        EXPECT_EQ(calls[0].field("sn"), std::optional<std::string>(kSerial));
        EXPECT_EQ(calls[0].field("pwd"), std::optional<std::string>(digest()));
        // The numbers go as one comma-joined field, in the job's order.
        EXPECT_EQ(calls[0].field("mobile"), std::optional<std::string>("01088888888-808,075512345678"));
        EXPECT_EQ(calls[0].field("stime"), std::optional<std::string>(timing));
        // "<file name>,<base64 of the document>"
        const std::string content = calls[0].field("content").value_or("");
        // The file name holds no comma, so the first comma separates it from the base64 text.
        const size_t comma = content.find(',');
        ASSERT_NE(comma, std::string::npos);
        EXPECT_EQ(Q(content.substr(0, comma).c_str()), Q("it's 传真.doc"));
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(content.substr(comma + 1))), m_bytes);
        // The time as picked; "" for a send now.
        EXPECT_EQ(rows("SELECT timingTime,submitTime FROM sendInfo WHERE sendID=" + std::to_string(j.sendId)),
                  std::vector<std::string>{std::string(timing) + "|2026-03-05 10:20:30"});
    }
    // The backup service receives nothing in either iteration.
    EXPECT_TRUE(m_backup->calls().empty());
}

TEST_F(FaxSendService, ResendingTheOpenedRecordKeepsItsIdAndTheTasksRows) {
    FaxJob draft = job();
    // Passing true stores a draft: isDraft 1, count -1 and an empty timing, as the next check
    // shows.
    ASSERT_TRUE(SaveFaxRecord(g_pDB, draft, true, QDateTime::currentDateTime()));
    const std::string id = std::to_string(draft.sendId);
    // A row with taskID 9 on the same record; the resend must leave it in place.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "INSERT INTO sendNums (sendID,numOrMailAddr,name,taskID) VALUES(" + id + ",'task','t',9)"),
        0);
    EXPECT_EQ(rows("SELECT count,isDraft,isFail,timingTime FROM sendInfo WHERE sendID=" + id),
              std::vector<std::string>{"-1|1|0|"});

    // editExisting with the draft's sendId makes the send rewrite that record instead of inserting
    // a new one.
    FaxJob resend;
    resend.sendId = draft.sendId;
    resend.editExisting = true;
    resend.path = m_doc;
    resend.numbers = {Number("02000000000", "新")};
    // "-1" is a refusal here, so the record ends as sent (isDraft 0) and failed (isFail 1).
    m_main->script("qxFaxSend", LoopbackAnswer::Text("-1"));
    const FaxSendResult result = send(resend);
    EXPECT_EQ(resend.sendId, draft.sendId);
    EXPECT_EQ(result.sendId, draft.sendId);
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 1);
    EXPECT_EQ(rows("SELECT count,isDraft,isFail FROM sendInfo WHERE sendID=" + id),
              std::vector<std::string>{"-1|0|1"});
    // Afterwards the record's numbers are the task's row followed by the resend's single number
    // with taskID 0. The draft's two numbers are not among them.
    EXPECT_EQ(rows("SELECT numOrMailAddr,taskID FROM sendNums WHERE sendID=" + id + " ORDER BY rowid"),
              (std::vector<std::string>{"task|9", "02000000000|0"}));
}

TEST_F(FaxSendService, NothingIsSentOrRecordedWhenASendDoesNotStart) {
    struct Case {
        const char* name;
        bool noNumbers, noFile, declined;
        const char* trigger;
        FaxStart start;
        const char* box;
    };
    // Each case stops at a different check. No numbers or no file gives Empty, a No to the
    // confirmation gives Declined, and a trigger that aborts every insert into sendNums gives
    // WriteFailed.
    const Case cases[] = {
        {"no numbers", true, false, false, nullptr, FaxStart::Empty, "号码列表和文件都不能为空"},
        {"no file", false, true, false, nullptr, FaxStart::Empty, "号码列表和文件都不能为空"},
        {"declined", false, false, true, nullptr, FaxStart::Declined, "确定发送?"},
        {"pending record", false, false, false, "BEFORE INSERT ON sendNums", FaxStart::WriteFailed,
         "存入号码列表出错了"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        if (c.trigger) {
            // The trigger makes writing the numbers fail after the send was confirmed. Both table
            // counts below staying zero shows that no sendInfo row is left behind either.
            ASSERT_EQ(ExecSql(nullptr, g_pDB,
                              std::string("CREATE TRIGGER fail ") + c.trigger +
                                  " BEGIN SELECT RAISE(ABORT,'no'); END;"),
                      0);
        }
        // IDNO answers the confirmation box, so the send is refused at that question.
        if (c.declined)
            m_boxes->queueAnswer(IDNO);
        FaxJob j = job();
        if (c.noNumbers)
            j.numbers.clear();
        if (c.noFile)
            j.path.clear();
        // Started is what a send that got through would report, and every case expects something
        // else.
        FaxStart start = FaxStart::Started;
        send(j, &start);
        EXPECT_EQ(start, c.start);
        ASSERT_FALSE(m_boxes->texts().isEmpty());
        EXPECT_EQ(m_boxes->texts().back(), Q(c.box));
        EXPECT_TRUE(m_main->calls("qxFaxSend").empty());
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), 0);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums"), 0);
        if (c.trigger) {
            // Dropping the trigger keeps it from failing the inserts of the cases after this one.
            ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TRIGGER fail"), 0);
        }
    }
}

} // namespace
