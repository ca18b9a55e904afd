// Records written in place over the record a composer was opened on (fax,
// voice, e-mail): the stored sendID kept, the list's rows replaced, a task's
// rows kept, the attachment updated or added, and failures rolled back with
// each channel's message.
#include "channels/channel_records.h"

#include "core/app_globals.h"
#include "core/database.h"
#include "core/sql.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

namespace {

// Sets only number and name; the key keeps its default.
SmsRecipient Number(const char* number, const char* name = "") {
    SmsRecipient r;
    r.number = number;
    r.name = Q(name);
    return r;
}

// ------------------------------------------------------------ records in place

class FaxSendRecords : public ProgramFolderTest {
protected:
    std::vector<std::string> rows(const std::string& sql) { return QueryRows(g_pDB, sql); }

    // A stored record as an older save left it: two numbers of its own, one a
    // task made, and (withAttachment) its attachment row.
    void storeOld(qint64 id, int sendType, bool withAttachment) {
        // The stored record has two numbers of its own with no taskID given, and one with taskID 7
        // and status 'x'. An in-place write must replace the first two and keep the third. Because
        // those two are deleted and the new numbers appended, the task row ends up first by rowid.
        const std::string s = std::to_string(id);
        std::string sql = "INSERT INTO sendInfo (content,submitTime,timingTime,count,isDraft,isFail,sendID,"
                          "sendType,send_receive_Num) VALUES('old','2026-01-01 00:00:00','',9,1,0," +
                          s + "," + std::to_string(sendType) +
                          ",0);"
                          "INSERT INTO sendNums (sendID,numOrMailAddr,name) VALUES(" +
                          s + ",'1','a'),(" + s +
                          ",'2','b');"
                          "INSERT INTO sendNums (sendID,numOrMailAddr,name,status,taskID) VALUES(" +
                          s + ",'task','t','x',7);";
        // Without withAttachment, the record has no attachment row. The voice case uses this to
        // make the write insert instead of update.
        if (withAttachment)
            sql += "INSERT INTO attachmentContent (soundFileFullPath,txtContent,sendID) "
                   "VALUES('old.wav','old'," +
                   s + ");";
        ASSERT_EQ(ExecSql(nullptr, g_pDB, sql), 0);
    }

    // rec.numbers points into the caller's vector, which must outlive the record and every write
    // made with it.
    ChannelRecord record(int sendType, const std::vector<SmsRecipient>& numbers, qint64 id) {
        ChannelRecord rec;
        rec.sendType = sendType;
        // The quotes in the content check that the written SQL keeps them intact.
        rec.content = Q("新的 'x'");
        rec.submitTime = QStringLiteral("2026-03-05 10:20:30");
        rec.timingTime = QStringLiteral("2026-03-06 08:00:00");
        rec.numbers = numbers.data();
        rec.numCount = static_cast<int>(numbers.size());
        rec.sendId = id;
        rec.inPlace = true;
        // A fax record takes a fixed count. Other channels carry a charge per number (3 for voice,
        // 1 otherwise) and one attachment.
        if (sendType == kSendTypeFax) {
            rec.fixedCount = kFaxRecordCount;
        } else {
            rec.chargePerNumber = sendType == kSendTypeVoice ? 3 : 1;
            rec.attachments.push_back({Q("new.wav"), QString(), Q("正文")});
        }
        return rec;
    }
};

TEST_F(FaxSendRecords, EditExistingUpdatesInPlaceAndKeepsTheSendId) {
    const std::vector<SmsRecipient> numbers = {Number("3", "丙"), Number("4", "O'Neil")};
    struct Case {
        const char* name;
        int sendType;
        bool storedAttachment;
        const char* pending; // count|isDraft|isFail
        const char* sent;
        const char* attachment; // after the write; "" = no row
    };
    // Pending counts are 0, except fax's -1. Once sent, voice counts 2 numbers × 3 = 6 and e-mail
    // 2 × 1 = 2, while fax stays at -1.
    const Case cases[] = {
        {"fax", kSendTypeFax, false, "-1|0|0", "-1|0|0", ""},
        {"voice", kSendTypeVoice, true, "0|0|0", "6|0|0", "new.wav|正文"},
        // The stored voice record lost its attachment row: the update changes
        // nothing, so the row is inserted.
        {"voice without attachment", kSendTypeVoice, false, "0|0|0", "6|0|0", "new.wav|正文"},
        {"e-mail", kSendTypeEmail, true, "0|0|0", "2|0|0", "new.wav|正文"},
    };
    // Each case uses a new id starting at 501, so rows from earlier cases do not mix in.
    qint64 id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        storeOld(id, c.sendType, c.storedAttachment);
        const std::string s = std::to_string(id);
        // Taken before the write, to show that the in-place write adds no sendInfo row.
        const qint64 before = QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo");
        ChannelRecordWriter writer(g_pDB);
        ChannelRecord rec = record(c.sendType, numbers, id);
        ASSERT_TRUE(writer.WritePending(rec));
        // The write keeps the given sendID instead of taking a new one.
        EXPECT_EQ(rec.sendId, id);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo"), before);
        // The row is updated with the new content and times. The new numbers stay 未知 with taskID 0
        // while pending.
        EXPECT_EQ(rows("SELECT content,submitTime,timingTime,count,isDraft,isFail,sendType FROM sendInfo "
                       "WHERE sendID=" +
                       s),
                  std::vector<std::string>{"新的 'x'|2026-03-05 10:20:30|2026-03-06 08:00:00|" +
                                           std::string(c.pending) + "|" + std::to_string(c.sendType)});
        // The list replaced the rows of taskID 0; the task's row stays.
        EXPECT_EQ(
            rows("SELECT numOrMailAddr,name,IFNULL(status,'<null>'),taskID FROM sendNums WHERE sendID=" + s +
                 " ORDER BY rowid"),
            (std::vector<std::string>{"task|t|x|7", "3|丙|未知|0", "4|O'Neil|未知|0"}));
        const auto attachment =
            rows("SELECT soundFileFullPath,txtContent FROM attachmentContent WHERE sendID=" + s);
        if (*c.attachment) {
            EXPECT_EQ(attachment, std::vector<std::string>{c.attachment});
        } else {
            EXPECT_TRUE(attachment.empty());
        }

        // After Sent, the new numbers' status becomes NULL while the task row keeps 'x'.
        ASSERT_TRUE(writer.WriteOutcome(rec, SmsSendOutcome::Sent));
        EXPECT_EQ(rows("SELECT count,isDraft,isFail FROM sendInfo WHERE sendID=" + s),
                  std::vector<std::string>{c.sent});
        EXPECT_EQ(rows("SELECT IFNULL(status,'<null>') FROM sendNums WHERE sendID=" + s + " ORDER BY rowid"),
                  (std::vector<std::string>{"x", "<null>", "<null>"}));
    }
}

TEST_F(FaxSendRecords, EachStateOfAFaxRecord) {
    const std::vector<SmsRecipient> numbers = {Number("075512345678")};
    struct Case {
        const char* name;
        int road; // 0 pending + outcome, 1 failed at once, 2 draft
        SmsSendOutcome outcome;
        const char* info;   // count|isDraft|isFail
        const char* status; // of the number
    };
    // Road 0 writes pending and then the outcome. Only Unknown leaves the number at 未知, and Failed
    // sets isFail without a status.
    const Case cases[] = {
        {"sent", 0, SmsSendOutcome::Sent, "-1|0|0", "<null>"},
        {"failed", 0, SmsSendOutcome::Failed, "-1|0|1", "<null>"},
        {"unknown", 0, SmsSendOutcome::Unknown, "-1|0|0", "未知"},
        {"failed without a call", 1, SmsSendOutcome::Failed, "-1|0|1", "<null>"},
        {"draft", 2, SmsSendOutcome::Sent, "-1|1|0", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // sendId 0 makes the writer insert a new record and set a positive id.
        ChannelRecord rec = record(kSendTypeFax, numbers, 0); // a new record
        ChannelRecordWriter writer(g_pDB);
        if (c.road == 0) {
            ASSERT_TRUE(writer.WritePending(rec));
            ASSERT_TRUE(writer.WriteOutcome(rec, c.outcome));
        } else {
            ASSERT_TRUE(c.road == 1 ? writer.WriteFailed(rec) : writer.WriteDraft(rec));
        }
        ASSERT_GT(rec.sendId, 0);
        const std::string s = std::to_string(rec.sendId);
        // The trailing 2 is the sendType these tests expect for fax.
        EXPECT_EQ(rows("SELECT count,isDraft,isFail,sendType FROM sendInfo WHERE sendID=" + s),
                  std::vector<std::string>{std::string(c.info) + "|2"});
        EXPECT_EQ(rows("SELECT IFNULL(status,'<null>') FROM sendNums WHERE sendID=" + s),
                  std::vector<std::string>{c.status});
    }
}

TEST_F(FaxSendRecords, AFailedStatementRollsBackTheRecordInPlace) {
    struct Case {
        int sendType;
        const char* trigger;
        ChannelWriteError error;
        const char* message;
        const char* logLine;
    };
    // The logged line can be fuller than the shown message; for example, a failed fax number
    // insert shows 存入号码列表出错了 but logs 存入传真号码列表出错了. A failed attachment update is reported as
    // AttachmentInsert. The WHEN clauses fail only the second number's insert, so the rollback
    // must undo a partly written list.
    const Case cases[] = {
        {kSendTypeFax, "BEFORE UPDATE ON sendInfo", ChannelWriteError::JobRow, "存入传真记录出错了",
         "存入传真记录出错了"},
        {kSendTypeFax, "BEFORE DELETE ON sendNums", ChannelWriteError::NumbersDelete,
         "删除原传真号码记录出错了", "删除原传真号码记录出错了"},
        {kSendTypeFax, "BEFORE INSERT ON sendNums WHEN NEW.numOrMailAddr='4'",
         ChannelWriteError::NumbersInsert, "存入号码列表出错了", "存入传真号码列表出错了"},
        {kSendTypeVoice, "BEFORE UPDATE ON attachmentContent", ChannelWriteError::AttachmentInsert,
         "存入语音记录附件出错了", "存入语音记录附件出错了"},
        {kSendTypeVoice, "BEFORE DELETE ON sendNums", ChannelWriteError::NumbersDelete,
         "删除原语音号码记录出错了", "删除原语音号码记录出错了"},
        {kSendTypeEmail, "BEFORE INSERT ON sendNums WHEN NEW.numOrMailAddr='4'",
         ChannelWriteError::NumbersInsert, "存入邮件地址出错了", "存入邮件地址列表出错了"},
    };
    const std::vector<SmsRecipient> numbers = {Number("3"), Number("4")};
    qint64 id = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        ++id;
        // Each case stores a fresh record with an attachment and takes a snapshot of its sendInfo
        // row before the trigger is added.
        storeOld(id, c.sendType, true);
        const std::string s = std::to_string(id);
        const auto stored = rows("SELECT * FROM sendInfo WHERE sendID=" + s);
        ASSERT_EQ(ExecSql(nullptr, g_pDB,
                          std::string("CREATE TRIGGER fail ") + c.trigger +
                              " BEGIN SELECT RAISE(ABORT,'no'); END;"),
                  0);
        // Pending and draft writes must fail the same way, with the same error and text.
        for (int draft = 0; draft < 2; ++draft) {
            ChannelRecordWriter writer(g_pDB);
            ChannelRecord rec = record(c.sendType, numbers, id);
            EXPECT_FALSE(draft ? writer.WriteDraft(rec) : writer.WritePending(rec));
            EXPECT_EQ(writer.lastError(), c.error);
            EXPECT_EQ(writer.lastErrorText(), Q(c.message));
            // The stored record is untouched, no transaction left open.
            EXPECT_EQ(rows("SELECT * FROM sendInfo WHERE sendID=" + s), stored);
            EXPECT_EQ(rows("SELECT numOrMailAddr FROM sendNums WHERE sendID=" + s + " ORDER BY rowid"),
                      (std::vector<std::string>{"1", "2", "task"}));
            EXPECT_EQ(rows("SELECT soundFileFullPath FROM attachmentContent WHERE sendID=" + s),
                      std::vector<std::string>{"old.wav"});
            // Autocommit being back on shows that the failed write ended its transaction.
            EXPECT_NE(sqlite3_get_autocommit(g_pDB), 0);
        }
        // The log is checked once, after both attempts.
        EXPECT_TRUE(LogLines(runLog()).contains(Q(c.logLine)));
        // Dropping the trigger lets the next case create its own under the same name.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TRIGGER fail"), 0);
    }
}

} // namespace
