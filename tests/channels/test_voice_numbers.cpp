// Which numbers a voice message goes to, and the voice records written
// without a window (the follow-up of an SMS) and in place of a stored one.
#include "channels/voice_numbers.h"
#include "core/database.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/virtual_list.h"
#include "sms/row_sources.h"
#include "sms/voice_followup.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace {

// Each case pairs a typed number with the key it must give, or with none. Mobile numbers keep
// their value as key; here they are accepted from 13800138000 up to 20000000000 and refused at
// 12999999999. Fixed lines starting with 0 get a leading 2, so "075512345678" becomes
// 2075512345678. A number already carrying that 2, a wrong length, a separator, a letter, an 00
// prefix, all zeros and the empty string get no key.
TEST(VoiceNumbers, MobileAndDomesticFixedLineOnly) {
    const struct {
        const char* number;
        std::optional<qint64> key;
    } cases[] = {
        {"075512345678", 2075512345678LL},                                 // area code and number, 12 digits
        {"0755123456", 20755123456LL},                                     // 10 digits, the shortest
        {"01012345678", 201012345678LL},                                   // Beijing
        {"13800138000", 13800138000LL},    {"20000000000", 20000000000LL}, // the top of the mobile range
        {"12999999999", std::nullopt},                                     // below it
        {"12345", std::nullopt},           {"20123456789", std::nullopt}, // typed as if it carried the marker
        {"2075512345678", std::nullopt},                                  // the same with a real key's digits
        {"075512345", std::nullopt},                                      // 9 digits
        {"0755123456789", std::nullopt},                                  // 13 digits
        {"0085212345678", std::nullopt},                                  // international
        {"0000000000", std::nullopt},      {"0755-1234567", std::nullopt},
        {"1380013800a", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(VoiceNumberKey(Q(c.number)), c.key);
        // Each key found must itself pass IsVoiceKey, and NumberFromKey must drop the added 2 and
        // restore the leading 0.
        if (c.key) {
            EXPECT_TRUE(IsVoiceKey(*c.key));
            // No digit lost on the way back.
            EXPECT_EQ(NumberFromKey(*c.key), Q(c.number));
        }
    }
}

// Of the five rows, the marked international number and 123456789 are the two that are not voice
// keys.
TEST(VoiceNumbers, FilterKeepsOnlyVoiceKeysInOrder) {
    VIRTUAL_LIST_BUF list;
    const qint64 keys[] = {13800138000LL, 20085212345678LL, 2075512345678LL, 123456789LL, 13900139000LL};
    for (qint64 key : keys) {
        const QString name = QString::number(key);
        ASSERT_TRUE(list.SetItem(list.GetCount(), &key, &name));
    }
    // Rows before `from` are left alone.
    EXPECT_EQ(FilterVoiceNumbers(list, 4), 0);
    // The return is the count of rows removed. Five rows minus two leaves three, and the rows that
    // stay close up in their old order. In the call above, only row 4 lies from index 4 on, and it
    // is a voice key, so nothing was removed.
    EXPECT_EQ(FilterVoiceNumbers(list), 2);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetKey(0), 13800138000LL);
    EXPECT_EQ(list.GetKey(1), 2075512345678LL);
    EXPECT_EQ(list.GetKey(2), 13900139000LL);
    QString name;
    // Old row 2 is now row 1, and its name moved with its key.
    ASSERT_TRUE(list.GetRow(1, nullptr, &name));
    EXPECT_EQ(name, QStringLiteral("2075512345678"));
}

// Runs against the database in g_pDB. m_boxes captures the message boxes the writers raise, so a
// failure's text can be checked.
class VoiceSendRecords : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    void TearDown() override {
        m_boxes.reset();
        ProgramFolderTest::TearDown();
    }
    // The key is the number read as an integer. This fits mobile numbers and already-marked keys,
    // but a fixed line needs its number set apart from its key, as one test does below.
    static SmsRecipient Recipient(const char* number, const char* name = "") {
        SmsRecipient r;
        r.number = number;
        r.key = QString::fromLatin1(number).toLongLong();
        r.name = Q(name);
        return r;
    }
    // Each row comes back as its columns joined with '|'.
    static std::vector<std::string> Rows(const std::string& sql) { return QueryRows(g_pDB, sql); }
    const QDateTime kNow = QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30));
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

// Three recipients, but a charge worth two. count takes the charge as given, which is 6, so
// kVoiceChargePerNumber is 3, and sendNums gets 6 / 3 = 2 rows. The subject becomes the content,
// the text goes to an attachment with an empty sound path, and the attachment's sendID is the
// returned id.
TEST_F(VoiceSendRecords, WindowlessSaveTakesCountAndSubjectFromItsInfo) {
    SoundRecordInput input;
    input.numbers = {Recipient("13800000001"), Recipient("13800000002"), Recipient("13800000003")};
    // The follow-up hands over two numbers' worth: only those are recorded.
    input.info = {2 * kVoiceChargePerNumber, Q("短信转语音主题"), Q("Tom's offer")};
    const qint64 id = SaveSoundRecord(g_pDB, input, 0, 0, kNow);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Rows("SELECT content,submitTime,count,isDraft,isFail,sendType,send_receive_Num FROM sendInfo"),
              std::vector<std::string>{"短信转语音主题|2026-03-05 10:20:30|6|0|0|5|0"});
    EXPECT_EQ(Rows("SELECT soundFileFullPath,txtContent,sendID FROM attachmentContent"),
              std::vector<std::string>{"|Tom's offer|" + std::to_string(id)});
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums"), 2);
}

// Each case starts from record 9 with one number of its own (taskID 0) and one of task 3. The seed
// then adds the job row alone, the job and attachment rows, or neither. In every case the edit
// must keep id 9, leave one job row and one attachment row, and replace only the taskID 0 numbers.
TEST_F(VoiceSendRecords, EditInPlaceKeepsTheIdAndInsertsWhatIsMissing) {
    const struct {
        const char* label;
        const char* seed;
        SmsSendOutcome outcome;
        const char* job; // isDraft|isFail|count after the outcome
    } cases[] = {
        {"attachment gone", "INSERT INTO sendInfo VALUES('旧','2026-01-01 00:00:00','',3,1,0,9,5,0);",
         SmsSendOutcome::Sent, "0|0|6"},
        {"both rows there",
         "INSERT INTO sendInfo VALUES('旧','2026-01-01 00:00:00','',3,0,1,9,5,0);"
         "INSERT INTO attachmentContent (soundFileFullPath,txtContent,sendID) VALUES ('a.wav','',9);",
         SmsSendOutcome::Failed, "0|1|6"},
        {"record gone", "", SmsSendOutcome::Sent, "0|0|6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The tables are emptied first, so each case sees only its own seed.
        ASSERT_EQ(
            ExecSql(
                nullptr, g_pDB,
                (std::string(
                     "DELETE FROM sendInfo; DELETE FROM sendNums; DELETE FROM attachmentContent;"
                     "INSERT INTO sendNums (sendID,numOrMailAddr,name,taskID) VALUES (9,'13700000000','',0),"
                     "(9,'13600000000','',3);") +
                 c.seed)
                    .c_str()),
            SQLITE_OK);
        SoundRecordInput input;
        input.numbers = {Recipient("13800000001", "张三"), Recipient("2075512345678")};
        input.numbers[1].number = "075512345678";
        // The quote in the subject must reach SQL escaped; the empty text stays empty in
        // txtContent.
        input.info = {2 * kVoiceChargePerNumber, Q("新'主题"), QString()};
        input.soundPath = Q("/tmp/新.wav");
        input.sendTime = QStringLiteral("2026-03-06 08:00:00");
        input.editId = 9;
        // While pending, the job shows count 0 and no failure, and each new number waits with
        // status 未知.
        ASSERT_EQ(SaveSoundRecordPending(g_pDB, input, kNow), 9);
        EXPECT_EQ(Rows("SELECT count,isFail FROM sendInfo"), std::vector<std::string>{"0|0"});
        EXPECT_EQ(
            Rows("SELECT numOrMailAddr||'|'||IFNULL(status,'-') FROM sendNums WHERE taskID=0 ORDER BY rowid"),
            (std::vector<std::string>{"13800000001|未知", "075512345678|未知"}));
        // The outcome fills in the job: isDraft 0, isFail only for Failed, and count 6, the charge
        // for two numbers. The numbers' status becomes NULL, shown as '-'.
        ASSERT_TRUE(SaveSoundRecordOutcome(g_pDB, 9, input, c.outcome));
        EXPECT_EQ(Rows("SELECT isDraft||'|'||isFail||'|'||count FROM sendInfo WHERE sendID=9"),
                  std::vector<std::string>{c.job});
        EXPECT_EQ(Rows("SELECT content,timingTime FROM sendInfo"),
                  std::vector<std::string>{"新'主题|2026-03-06 08:00:00"});
        // An existing attachment row is rewritten with the new path rather than joined by a second
        // one.
        EXPECT_EQ(Rows("SELECT soundFileFullPath,txtContent,sendID FROM attachmentContent"),
                  std::vector<std::string>{"/tmp/新.wav||9"});
        // The task's number stays as it was; the record's own are the new ones.
        EXPECT_EQ(
            Rows("SELECT numOrMailAddr,name,taskID,IFNULL(status,'-') FROM sendNums ORDER BY rowid"),
            (std::vector<std::string>{"13600000000||3|-", "13800000001|张三|0|-", "075512345678||0|-"}));
    }
}

// Unlike Sent or Failed, Unknown leaves count at 0 and keeps the number's status 未知.
TEST_F(VoiceSendRecords, UnknownOutcomeStaysUnknown) {
    SoundRecordInput input;
    input.numbers = {Recipient("13800000001")};
    input.info = {kVoiceChargePerNumber, Q("主题"), Q("文本")};
    const qint64 id = SaveSoundRecordPending(g_pDB, input, kNow);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(SaveSoundRecordOutcome(g_pDB, id, input, SmsSendOutcome::Unknown));
    EXPECT_EQ(Rows("SELECT count,isFail,status FROM sendInfo JOIN sendNums USING (sendID)"),
              std::vector<std::string>{"0|0|未知"});
}

TEST_F(VoiceSendRecords, FailedWriteRollsTheWholeRecordBack) {
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO sendInfo VALUES('旧','2026-01-01 00:00:00','',3,1,0,9,5,0);"
                      "INSERT INTO sendNums (sendID,numOrMailAddr) VALUES (9,'13700000000');"
                      "CREATE TRIGGER refuse BEFORE INSERT ON attachmentContent BEGIN "
                      "SELECT RAISE(ABORT,'full'); END;"),
              SQLITE_OK);
    SoundRecordInput input;
    input.numbers = {Recipient("13800000001")};
    input.info = {kVoiceChargePerNumber, Q("新"), Q("文本")};
    input.editId = 9;
    // The save returns 0 with one message. The old content, isDraft and number are all back, so
    // the whole edit was undone together.
    EXPECT_EQ(SaveSoundRecord(g_pDB, input, 1, 0, kNow), 0);
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("存入语音记录附件出错了")});
    EXPECT_EQ(Rows("SELECT content,isDraft FROM sendInfo"), std::vector<std::string>{"旧|1"});
    EXPECT_EQ(Rows("SELECT numOrMailAddr FROM sendNums"), std::vector<std::string>{"13700000000"});
}

// A pending record that cannot hold its numbers is never called, and the
// user is told why the send did not start.
TEST_F(VoiceSendRecords, PendingRecordWithoutItsNumbersIsToldAndRolledBack) {
    // Here the number inserts fail instead. The pending save returns 0 with its own message and
    // leaves no job or attachment row.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "CREATE TRIGGER refuse BEFORE INSERT ON sendNums BEGIN SELECT RAISE(ABORT,'full'); END;"),
        SQLITE_OK);
    SoundRecordInput input;
    input.numbers = {Recipient("13800000001")};
    input.info = {kVoiceChargePerNumber, Q("主题"), Q("文本")};
    EXPECT_EQ(SaveSoundRecordPending(g_pDB, input, kNow), 0);
    EXPECT_EQ(m_boxes->texts(), QStringList{Q("存入语音记录主题等出错了")});
    EXPECT_TRUE(Rows("SELECT sendID FROM sendInfo").empty());
    EXPECT_TRUE(Rows("SELECT sendID FROM attachmentContent").empty());
}

} // namespace
