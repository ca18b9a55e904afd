// The stand-in converted into the system database, and what a failed or
// interrupted conversion leaves behind (nothing).
#include "converter/old_db_converter.h"
#include "core/database.h"
#include "core/startup.h"
#include "tests/converter/converter_fixture.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {

// One query with its expected rows() text. `what` labels the check when it fails.
struct Expectation {
    const char* what;
    std::string sql;
    std::string rows;
};

} // namespace

class ConverterConversion : public ConverterTest {
protected:
    // EXPECT rather than ASSERT, so every mismatch in the table is reported, not just the first.
    void expectAll(const std::vector<Expectation>& table) {
        for (const Expectation& e : table)
            EXPECT_EQ(rows(e.sql), e.rows) << e.what;
    }
};

TEST_F(ConverterConversion, StandInLandsInAFreshDatabase) {
    // The target must be fresh, so converted group ids start from their defaults.
    ASSERT_EQ(rows("SELECT COUNT(*) FROM ContactGroup"), "0");
    // An existing received row with id 57 makes the converted received records start at 58.
    exec("INSERT INTO receivedMSGRecord(receiveID,sendNum,msgContent) VALUES(57,'1','earlier')");
    // Snapshot of the source, so the test can show that conversion leaves it byte for byte
    // unchanged.
    const QByteArray before = FileBytes(source());

    QString error;
    ASSERT_TRUE(convert(&error)) << error.toStdString();

    // "MMS " plus 2100 'x' is 2104 bytes, above the 2048 the expectation below names.
    const std::string mms = "MMS " + std::string(2100, 'x');
    expectAll({
        {"phrase groups keep their ids and quotes",
         "SELECT recID,parentID,content FROM smsSourceGroup ORDER BY recID",
         "10|2|Bob's greetings;11|10|春节"},
        {"phrases keep their ids and quotes",
         "SELECT recID,parentID,content,creatTime FROM smsSourceContent ORDER BY recID",
         "1|10|It's 'quoted'|2011-01-02 10:00:00;2|11|新年好|2011-01-03 11:00:00"},
        {"groups: B first, then in numeric order; 联系人/短信 dropped, 8 maps to 0, parents mapped",
         "SELECT GroupID,GroupName,MasterID FROM ContactGroup ORDER BY GroupID",
         "2|未分组的联系人_old|0;3|O'Brien's|0;4|Child of nine|3;5|Lost parent|0"},
        {"user fields: 7/3/2/2 in ColPosition order, N from the last character",
         "SELECT nameOfValue,name,inUse,isVisible FROM fieldDisplay WHERE inUse=1 AND fieldID>20 ORDER BY "
         "fieldID",
         "txtDef1|T1|1|1;txtDef2|T2|1|1;txtDef3|T3|1|1;txtDef4|T4|1|1;txtDef5|T5|1|1;txtDef6|T6|1|1;txtDef7|"
         "T7|1|1;"
         "numDef1|N1|1|1;numDef2|N2|1|1;numDef3|N3|1|1;boolDef1|B1|1|1;boolDef2|B2|1|1;dateDef1|D1|1|1;"
         "dateDef2|D2|1|1"},
        {"contacts: one row per relation, B without one or for a dropped group; dates cut; flags 是/否",
         "SELECT perNO,name,groupID,mobileNum,birthDay,specialDay,boolDef1,boolDef2,dateDef1 FROM "
         "ContactList "
         "ORDER BY perNO,groupID",
         "2000001|O'Neil 张|3|13800000001|1980-05-06|2000-01-02|是|否|2010-01-01;"
         "2000001|O'Neil 张|4|13800000001|1980-05-06|2000-01-02|是|否|2010-01-01;"
         "2000002|李四|5|13800000001|||是|是|;"
         "2000003||2|13800000003|||否|否|;"
         "2000004|王五|2|13800000003|||是|是|;"
         "2000005|无号码|2||||否|否|"},
        {"the other contact columns land in their new places",
         "SELECT sex,eMail,mark,txtDef1,numDef1 FROM ContactList WHERE perNO=2000001 LIMIT 1",
         "男|a@b.c|r1|tx|42"},
        {"the old account", "SELECT SerNum,PassWd,Sign FROM Register WHERE SerNum<>''",
         "SN-OLD-1|pw'1|【签名】"},
        {"sent records: class mapped, 6 gone, draft and fail from SMSType and ISsuccess",
         "SELECT sendID,sendType,isDraft,isFail,count,submitTime,timingTime FROM sendInfo ORDER BY sendID",
         "100|1|1|0|1|2011-01-05 10:00:00|;101|1|0|1|2|2011-03-07 09:00:00|2011-03-08 09:00:00;"
         "102|5|0|0|1|2011-04-01 09:00:00|;103|4|0|0|1|2011-04-02 09:00:00|;105|2|1|0|1|2011-04-04 09:00:00|;"
         "106|3|0|0|1|not a date|"},
        {"numbers: the common table, else the month's; none for received rows or class 6",
         "SELECT sendID,numOrMailAddr,name FROM sendNums ORDER BY sendID,rowid",
         "100|13800000001|O'Neil 张;100|13900000009|;101|13700000001|March"},
        {"an MMS text longer than 2048 bytes is stored whole, for the sent MMS only",
         "SELECT sendID,sendIDChildID,soundFileFullPath,pictureFullPath,txtContent FROM attachmentContent",
         "103|1|||" + mms},
        {"received: ids after 57, first non-empty name of a number, no name for an unknown number",
         "SELECT receiveID,sendNum,msgContent,sendTime,alreadyRead,name FROM receivedMSGRecord WHERE "
         "receiveID>57 "
         "ORDER BY receiveID",
         "58|13800000001|received one|2011-05-01 09:00:00|1|O'Neil 张;"
         "59|13999999999|received two|2011-05-02 09:00:00|1|;"
         "60|13800000003|received three|2011-05-03 09:00:00|0|王五"},
    });
    EXPECT_EQ(FileBytes(source()), before) << "the source is only read";
}

// The numbers are checked in rowid order, which is insertion order, not by sendID.
TEST_F(ConverterConversion, NumbersFollowTheirRecordsWhateverTheOrderOfTheirTables) {
    // The number tables in no particular order: several rows per record
    // spread over the table, rows of records that do not exist, records with
    // no rows; records themselves out of id order (a sent and a received one
    // at the end); the month's table only where the common one has nothing.
    const std::string common =
        "DELETE FROM tSMSListsChild;"
        "INSERT INTO tSMSListsChild VALUES (90,'late','13500000090'),(105,'c1','13500000003'),"
        "(100,'a1','13500000001'),(999,'orphan','13500000999'),(105,'c2','13500000004'),"
        "(100,'a2','13500000002'),(103,'m1','13500000007'),(-5,'orphan','13500000995');"
        "INSERT INTO tSMSLists VALUES (90,0,'late','2011-04-09 09:00:00','',0,'1',1,'0',''),"
        "(80,0,'received late','2011-05-09 09:00:00','',2,'0',1,'1','13800000003'),"
        "(91,0,'no numbers','2011-06-01 09:00:00','',0,'1',1,'0','');";
    // extraSql runs after the common SQL. numbers is the whole sendNums table in rowid order.
    struct Case {
        const char* what;
        std::string extraSql;
        std::string numbers;
    } cases[] = {
        {"with monthly tables",
         "CREATE TABLE tSMSListsChild20114 (smsId INTEGER, contactName TEXT, phone TEXT);"
         "INSERT INTO tSMSListsChild20114 VALUES (102,'v2','13500000012'),(105,'not used','1'),"
         "(102,'v1','13500000011'),(998,'orphan','13500000998');",
         "100|13500000001|a1;100|13500000002|a2;101|13700000001|March;102|13500000012|v2;"
         "102|13500000011|v1;103|13500000007|m1;105|13500000003|c1;105|13500000004|c2;90|13500000090|late"},
        {"without monthly tables", "DROP TABLE tSMSListsChild20113;",
         "100|13500000001|a1;100|13500000002|a2;103|13500000007|m1;105|13500000003|c1;105|13500000004|c2;"
         "90|13500000090|late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the target's records, so each case's received ids start again at 1 and rowids
        // count afresh. Contacts are not cleared and are not checked here.
        exec("DELETE FROM sendNums; DELETE FROM sendInfo; DELETE FROM receivedMSGRecord;");
        // Rewrites the source with the common rows plus this case's changes.
        WriteOldDatabase(source(), common + c.extraSql);
        QString error;
        ASSERT_TRUE(convert(&error)) << error.toStdString();
        // Record 105 has rows in the common table, so its monthly row 'not used' is skipped.
        // Record 102 has rows only in the monthly table, which it takes as inserted (v2, then v1).
        // When tSMSListsChild20113 is dropped, the 'March' number of record 101 and both numbers
        // of 102 disappear. Records 91 and 102 still get a sendInfo row, and received record 80,
        // added last, gets id 4.
        expectAll({
            {"numbers in the order records come and, per record, in the order of their table",
             "SELECT sendID,numOrMailAddr,name FROM sendNums ORDER BY rowid", c.numbers},
            {"every sent record, with or without numbers", "SELECT sendID FROM sendInfo ORDER BY rowid",
             "100;101;102;103;105;106;90;91"},
            {"received ids in the order the records come",
             "SELECT receiveID,msgContent,name FROM receivedMSGRecord ORDER BY receiveID",
             "1|received one|O'Neil 张;2|received two|;3|received three|王五;4|received late|王五"},
        });
    }
}

TEST_F(ConverterConversion, UsedDatabaseKeepsItsRowsAndConvertedIdsMovePastThem) {
    // The target already holds its own rows: groups 1 and 7, phrase group 10, phrase 5, send 300,
    // received 9, and a provisioned Register row. Converted ids must move past each of these.
    exec("INSERT INTO ContactGroup(GroupID,GroupName,MasterID) VALUES(1,'我的同事',0),(7,'Family',1);"
         "INSERT INTO ContactList(name,mobileNum,groupID,perNO) VALUES('Mine','13100000000',7,1);"
         "INSERT INTO smsSourceGroup VALUES(10,2,'mine');"
         "INSERT INTO smsSourceContent VALUES(5,10,'my phrase','2020-01-01 00:00');"
         "INSERT INTO sendInfo(content,sendID,sendType) VALUES('my send',300,1);"
         "INSERT INTO sendNums(sendID,numOrMailAddr,name) VALUES(300,'13100000000','Mine');"
         "INSERT INTO receivedMSGRecord(receiveID,sendNum,msgContent) VALUES(9,'13100000000','hi');"
         "DELETE FROM Register; INSERT INTO Register(SerNum,PassWd,Sign) VALUES('SN-NEW','x','');");
    QString error;
    ASSERT_TRUE(convert(&error)) << error.toStdString();

    expectAll({
        {"own groups stay, converted ones follow B = largest + 2",
         "SELECT GroupID,GroupName,MasterID FROM ContactGroup ORDER BY GroupID",
         "1|我的同事|0;7|Family|1;9|未分组的联系人_old|0;10|O'Brien's|0;11|Child of nine|10;12|Lost "
         "parent|0"},
        {"own contact stays", "SELECT name,groupID,perNO FROM ContactList WHERE perNO<2000000", "Mine|7|1"},
        {"phrase groups move past 10, a parent naming an old group moves, root 2 stays",
         "SELECT recID,parentID,content FROM smsSourceGroup ORDER BY recID",
         "10|2|mine;20|2|Bob's greetings;21|20|春节"},
        {"phrases move past 5 and follow their groups",
         "SELECT recID,parentID,content FROM smsSourceContent ORDER BY recID",
         "5|10|my phrase;6|20|It's 'quoted';7|21|新年好"},
        {"sends move past 300 with their numbers and MMS text", "SELECT sendID FROM sendInfo ORDER BY sendID",
         "300;400;401;402;403;405;406"},
        {"numbers follow their sends", "SELECT sendID,numOrMailAddr FROM sendNums ORDER BY sendID,rowid",
         "300|13100000000;400|13800000001;400|13900000009;401|13700000001"},
        {"MMS follows its send", "SELECT sendID FROM attachmentContent", "403"},
        {"received ids after the largest", "SELECT receiveID FROM receivedMSGRecord ORDER BY receiveID",
         "9;10;11;12"},
        {"the provisioned account stays alone", "SELECT SerNum FROM Register", "SN-NEW"},
    });
}

// Each case drops tables from the source so that one or more stages fail. The error is the failed
// stages' texts joined with no separator. The dump is taken per case, after the source is
// rewritten.
TEST_F(ConverterConversion, FailedStageLeavesTheTargetAsItWas) {
    struct Case {
        const char* drop;
        const char* text;
    };
    const Case cases[] = {
        {"DROP TABLE SMTemplateCont;", "转换短语库失败"},
        {"DROP TABLE GrpConRelation;", "转换联系人失败"},
        // The records' own pass over the contacts fails too: no record may
        // pass for converted without its contact's name.
        {"DROP TABLE TableContacts;", "转换联系人失败转换发送记录失败"},
        {"DROP TABLE tSMSListsChild;", "转换发送记录失败"},
        {"DROP TABLE SMTemplateGrp; DROP TABLE tSMSLists;", "转换短语库失败转换发送记录失败"},
    };
    for (const Case& c : cases) {
        WriteOldDatabase(source(), c.drop);
        const std::string before = DumpDatabase(SystemDatabasePath());
        QString error;
        // The target is not reset between cases. This only works because each failed run must
        // leave it exactly as the earlier dump found it.
        EXPECT_FALSE(convert(&error)) << c.drop;
        EXPECT_EQ(error.toStdString(), c.text) << c.drop;
        EXPECT_EQ(DumpDatabase(SystemDatabasePath()), before) << c.drop;
    }
}

TEST_F(ConverterConversion, AbortRollsBackEverything) {
    const std::string before = DumpDatabase(SystemDatabasePath());
    OldDatabaseSource from;
    ASSERT_TRUE(from.open(source()));
    // Passed by pointer, so the step callback can set it while Convert is running.
    std::atomic<bool> abort{false};
    int steps = 0;
    ConverterCallbacks callbacks;
    // The abort arrives in the middle of the contacts.
    callbacks.step = [&] {
        // The second step callback sets the flag. Convert must then return false, report
        // aborted(), and leave the dump unchanged.
        if (++steps == 2)
            abort = true;
    };
    OldDatabaseConverter converter(from.reader(), g_pDB, callbacks, &abort);
    EXPECT_FALSE(converter.Convert());
    EXPECT_TRUE(converter.aborted());
    EXPECT_EQ(DumpDatabase(SystemDatabasePath()), before);
}

TEST_F(ConverterConversion, SourcesThatCannotBeOpened) {
    // Three sources: a file that does not exist, a plain text file, and a real copy whose folder
    // and file names contain ';', '{' and '}', characters that carry meaning in an ODBC connection
    // string.
    m_folder->writeFile(QStringLiteral("text.mdb"), "just some text\n");
    const QString odd = m_folder->file(QStringLiteral("odd;name{1}"));
    QDir().mkpath(odd);
    QFile::copy(source(), odd + QStringLiteral("/crm;{x}.mdb"));

    struct Case {
        QString path;
        bool opens;
    };
    const Case cases[] = {
        {m_folder->file(QStringLiteral("missing.mdb")), false},
        {m_folder->file(QStringLiteral("text.mdb")), false},
        {odd + QStringLiteral("/crm;{x}.mdb"), true},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = FileBytes(c.path);
        OldDatabaseSource from;
        std::string count;
        const bool opened =
            from.open(c.path) && from.reader().scalar("SELECT COUNT(*) FROM tSMSLists", count);
        EXPECT_EQ(opened, c.opens) << c.path.toStdString() << " " << from.error().toStdString();
        if (c.opens) {
            EXPECT_EQ(count, "10");
        }
        // Opening must not change any source. For the missing path both reads are empty.
        EXPECT_EQ(FileBytes(c.path), bytes);
    }
}

// From the table: any nonzero number counts as set, including "-1", "2", "1.0" and " 1 " with
// spaces, and so do "True" and "yes" in any case. "0", "0.0", the empty string and unknown words
// do not.
TEST(ConverterFlags, OldSpellingsOfYesAndNo) {
    struct Case {
        const char* value;
        bool set;
    };
    const Case cases[] = {{"1", true},   {"-1", true},   {"True", true}, {"yes", true}, {"YES", true},
                          {"2", true},   {"1.0", true},  {"0", false},   {"", false},   {"False", false},
                          {"no", false}, {"abc", false}, {"0.0", false}, {" 1 ", true}};
    for (const Case& c : cases)
        EXPECT_EQ(OldFlagIsSet(c.value), c.set) << c.value;
}

TEST_F(ConverterConversion, LongValuesAreReadWholeInPieces) {
    // Larger than one read of the driver, with multi-byte characters across
    // the piece boundaries.
    std::string text;
    // Each unit is 13 bytes in UTF-8 (three 3-byte characters, "abc" and a quote). The loop stops
    // at 3077 units, 40001 bytes, so piece boundaries fall inside multi-byte characters.
    while (text.size() < 40000)
        text += "长文本abc'";
    std::string quoted;
    // Quotes are doubled to form an SQL string literal. The stored value keeps single quotes and
    // is compared with `text`.
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    WriteOldDatabase(source(), "UPDATE SMTemplateCont SET SMTMPCONT='" + quoted + "' WHERE SMTMPID=2;");
    QString error;
    ASSERT_TRUE(convert(&error)) << error.toStdString();
    EXPECT_EQ(rows("SELECT content FROM smsSourceContent WHERE recID=2"), text);
}

// Some triggers fire only on a later row (recID=11, perNO=2000003), so a stage fails after some of
// its own writes have already succeeded. Both ABORT and ROLLBACK are covered. The error must start
// with the stage's text and carry the trigger's message "refused".
TEST_F(ConverterConversion, RefusedWriteStopsAndLeavesTheTargetAsItWas) {
    // Each write of the conversion refused once. RAISE(ROLLBACK) ends the
    // transaction from inside the engine, as a full disk or an I/O error may:
    // whatever ran after it would commit on its own.
    struct Case {
        const char* trigger;
        const char* text;
    };
    const Case cases[] = {
        {"BEFORE INSERT ON smsSourceGroup WHEN NEW.recID=11 BEGIN SELECT RAISE(ABORT,'refused'); END",
         "转换短语库失败"},
        {"BEFORE INSERT ON smsSourceContent BEGIN SELECT RAISE(ROLLBACK,'refused'); END", "转换短语库失败"},
        {"BEFORE INSERT ON ContactGroup WHEN NEW.GroupName='Child of nine' BEGIN SELECT "
         "RAISE(ROLLBACK,'refused'); END",
         "转换联系人失败"},
        {"BEFORE UPDATE ON fieldDisplay WHEN NEW.name='N2' BEGIN SELECT RAISE(ABORT,'refused'); END",
         "转换联系人失败"},
        {"BEFORE INSERT ON ContactList WHEN NEW.perNO=2000003 BEGIN SELECT RAISE(ROLLBACK,'refused'); END",
         "转换联系人失败"},
        {"BEFORE INSERT ON ContactList WHEN NEW.groupID=4 BEGIN SELECT RAISE(ABORT,'refused'); END",
         "转换联系人失败"},
        {"BEFORE INSERT ON Register BEGIN SELECT RAISE(ABORT,'refused'); END", "转换发送记录失败"},
        {"BEFORE INSERT ON receivedMSGRecord WHEN NEW.sendNum='13999999999' BEGIN SELECT "
         "RAISE(ROLLBACK,'refused'); END",
         "转换发送记录失败"},
        {"BEFORE INSERT ON sendInfo WHEN NEW.sendID=102 BEGIN SELECT RAISE(ABORT,'refused'); END",
         "转换发送记录失败"},
        {"BEFORE INSERT ON sendNums WHEN NEW.numOrMailAddr='13700000001' BEGIN SELECT "
         "RAISE(ROLLBACK,'refused'); END",
         "转换发送记录失败"},
        {"BEFORE INSERT ON attachmentContent BEGIN SELECT RAISE(ABORT,'refused'); END", "转换发送记录失败"},
        // The mark that the database holds a conversion, written last.
        {"BEFORE INSERT ON oldDatabaseConversion BEGIN SELECT RAISE(ABORT,'refused'); END",
         "保存转换结果失败."},
        {"BEFORE INSERT ON oldDatabaseConversion BEGIN SELECT RAISE(ROLLBACK,'refused'); END",
         "保存转换结果失败."},
    };
    // The mark's table is there (empty) so that a trigger can refuse its row.
    exec(kCreateConversionMark);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        // The trigger is created before the dump, so it is part of both dumps and only the
        // conversion's changes are compared.
        exec(std::string("CREATE TRIGGER refuse ") + c.trigger);
        const std::string before = DumpDatabase(SystemDatabasePath());
        QString error;
        EXPECT_FALSE(convert(&error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.text))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
        EXPECT_EQ(DumpDatabase(SystemDatabasePath()), before);
        exec("DROP TRIGGER refuse");
    }
    // Nothing left behind stands in the way of the next run.
    QString error;
    ASSERT_TRUE(convert(&error)) << error.toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ContactList"), "6");
}

TEST_F(ConverterConversion, FullDiskLeavesTheTargetAsItWas) {
    WriteOldDatabase(source(), kTwoThousandMoreContacts);
    const std::string before = DumpDatabase(SystemDatabasePath());
    // Limits only the already open g_pDB: two pages beyond its current size, far fewer than 2000
    // extra contacts need.
    DatabaseCannotGrow::Apply(g_pDB, 2);
    QString error;
    EXPECT_FALSE(convert(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("转换联系人失败"))) << error.toStdString();
    // SQLite's own text for SQLITE_FULL must reach the error after the stage text.
    EXPECT_TRUE(error.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)))) << error.toStdString();
    EXPECT_EQ(DumpDatabase(SystemDatabasePath()), before);

    // With room again the same source converts whole.
    exec("PRAGMA max_page_count=1073741823");
    ASSERT_TRUE(convert(&error)) << error.toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ContactList"), "2006");
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM ContactList WHERE groupID NOT IN (SELECT GroupID FROM ContactGroup)"),
        "0");
}

// An old database without contacts and send records converts to neither; the
// database's own mark still keeps the main program from starting the
// converter again over what was converted.
TEST_F(ConverterConversion, ConversionWithoutContactsOrRecordsIsStillKnownDone) {
    // Phrases stay in the source, so the conversion still has something to write.
    WriteOldDatabase(source(),
                     "DELETE FROM TableContacts; DELETE FROM GrpConRelation; DELETE FROM tSMSLists;");
    ASSERT_TRUE(OldDatabaseWaitsForConversion(g_pDB));
    QString error;
    ASSERT_TRUE(convert(&error)) << error.toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ContactList") + "/" + rows("SELECT COUNT(*) FROM sendInfo"), "0/0");
    EXPECT_NE(rows("SELECT COUNT(*) FROM smsSourceContent"), "0") << "the phrases were converted";
    // The target waited before the run and no longer does, although no contact or record was
    // converted.
    EXPECT_FALSE(OldDatabaseWaitsForConversion(g_pDB));
}
