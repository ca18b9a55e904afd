/*
 * Drives the database start-up code through a temporary program folder and checks what it leaves
 * behind: tables, indexes, seed rows, file modes, run-log lines and return codes. Each test starts
 * with a fresh ProgramFolder and an open run log from SetUp, and works on the globals g_pDB and
 * g_pCustomerDB that OpenDatabase fills and CloseDatabase releases. Small helpers read the schema
 * or a single number back through SqlStatement, build pre-existing databases with raw sqlite3
 * calls, and produce the scrambled file form that UnscrambleDatabaseFile must reverse.
 */
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "platform/ini.h"
#include "tests/support/program_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Renders each sqlite_master row as a "type name: sql" line, ordered by type then name, so two
// schemas compare as plain strings whatever order their objects were created in.
std::string SchemaOf(sqlite3* db) {
    std::string out;
    SqlStatement st(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    while (st.step() == SQLITE_ROW)
        out += st.text(0) + " " + st.text(1) + ": " + st.text(2) + "\n";
    return out;
}

// Returns the first column of the first row, or -1 when no row comes back, including when step
// fails; text such as a fieldValue of '1' is read back as the integer 1.
int64_t Scalar(sqlite3* db, const std::string& sql) {
    SqlStatement st(db, sql);
    return st.step() == SQLITE_ROW ? st.int64(0) : -1;
}

// The scrambled form of a plain database file: marker, then up to 32768 bytes XOR-ed.
QByteArray Scramble(QByteArray plain) {
    // The marker overwrites the first 13 bytes rather than being inserted, so a source of at least
    // 13 bytes keeps its length.
    plain.replace(0, 13, "QEL Encode DB");
    // Bytes 13 through 32780 are XOR-ed; for the 20000-byte case the loop stops at the end of the
    // data, so only 19987 bytes change.
    for (qsizetype i = 13; i < plain.size() && i < 13 + 32768; ++i)
        plain[i] = static_cast<char>(plain[i] ^ 0x5C);
    return plain;
}

class DatabaseTest : public ::testing::Test {
protected:
    // An ASSERT failing here skips the test body, so no test runs without a run log to inspect.
    void SetUp() override {
        m_folder = std::make_unique<ProgramFolder>();
        ASSERT_TRUE(LogOpen(g_logRun, "run.txt", 1));
    }
    void TearDown() override {
        // The database is closed before the log, and the folder is dropped last, so nothing is
        // still open in the folder when it goes away.
        CloseDatabase();
        LogClose(g_logRun);
        m_folder.reset();
    }
    // Rereads the log on every call, under the name LogOpen built from g_logRun.date, so it sees
    // lines written since any earlier call.
    QString runLog() const {
        return QString::fromUtf8(m_folder->readFile(
            QStringLiteral("enc/run.txt_%1.enc").arg(QString::fromStdString(g_logRun.date))));
    }
    // A database made outside the program, as an older client left it.
    void makeDatabase(const char* sql) {
        // sqlite3_open does not create folders, so DB must exist first.
        QDir().mkpath(m_folder->file("DB"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_folder->file("DB/SystemData.db3").toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed again so OpenDatabase meets the file with no other connection on it.
        sqlite3_close(db);
    }
    std::unique_ptr<ProgramFolder> m_folder;
};

// A new folder gets exactly 20 tables and 13 indexes; CountmsgRecord is not among them, as it
// belongs to the customer database only.
TEST_F(DatabaseTest, FreshFolderGetsTheWholeSchemaSeedsAndDefaults) {
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 20);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM sqlite_master WHERE name='CountmsgRecord'"), 0);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM sqlite_master WHERE type='index'"), 13);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                            "('index_perNO','index_groupDisplay','index_numOrMailAddr','index_taskDetail',"
                            "'index_heldRecords','index_dateMsgSent')"),
              6);
    EXPECT_GT(Scalar(g_pDB, "SELECT COUNT(*) FROM CityInfo"), 0);
    // 22 rows: the one '0'/'AD' row, the 20 name rows set to '0', and one more not checked here.
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM accountInfo"), 22);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM accountInfo WHERE fieldName='0' AND fieldValue='AD'"), 1);
    EXPECT_EQ(
        Scalar(g_pDB, "SELECT COUNT(*) FROM accountInfo WHERE fieldName LIKE 'name%' AND fieldValue='0'"),
        20);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM fieldDisplay"), 34);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM fieldDisplay WHERE fieldID=34 AND nameOfValue='dateDef2'"),
              1);
    for (const char* empty : {"ContactList", "ContactGroup", "sendInfo", "Register", "holidaySMS"})
        EXPECT_EQ(Scalar(g_pDB, std::string("SELECT COUNT(*) FROM ") + empty), 0) << empty;
    EXPECT_TRUE(IsTableColumn(g_pDB, "Register", "Sign"));
    EXPECT_TRUE(IsTableColumn(g_pDB, "ContactList", "qq"));
    EXPECT_TRUE(IsTableColumn(g_pDB, "ContactList", "dateDef2"));

    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO sendInfo (content) VALUES ('x');"
                      "INSERT INTO sendNums (sendID) VALUES (1);"
                      "INSERT INTO ContactList (name) VALUES ('n');"),
              SQLITE_OK);
    // Each insert names one column, so the rest show their defaults: 10 here reads as sendType 1
    // with isDraft 0.
    EXPECT_EQ(Scalar(g_pDB, "SELECT sendType * 10 + isDraft FROM sendInfo"), 10);
    EXPECT_EQ(Scalar(g_pDB, "SELECT taskID FROM sendNums"), 0);
    EXPECT_EQ(Scalar(g_pDB, "SELECT isDeleted + displayIndex FROM ContactList"), 0);
    // Without Customize set, no customer database file is made.
    EXPECT_FALSE(QFile::exists(m_folder->file("DB/CustomerData.db3")));
    // The expected failures of the start-up statements are no errors.
    EXPECT_FALSE(runLog().contains(QStringLiteral("ErrCode")));
    EXPECT_EQ(runLog().count(QStringLiteral("db中没有账号信息，新建Register 成功！")), 1);

    // The database holds the service password: only its owner may read it.
    struct stat st {};
    // The folder must be 0700 and each database file 0600, with the file-type bits masked off; the
    // ASSERT also requires the -wal and -shm files to exist.
    for (const auto& [name, mode] : {std::pair<const char*, unsigned>{"DB", 0700u},
                                     {"DB/SystemData.db3", 0600u},
                                     {"DB/SystemData.db3-wal", 0600u},
                                     {"DB/SystemData.db3-shm", 0600u}}) {
        ASSERT_EQ(::stat(m_folder->file(name).toUtf8().constData(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, mode) << name;
    }
}

// Reopening must not seed again: the schema text is identical, accountInfo stays at 22 rows, and
// the changed name17 value survives.
TEST_F(DatabaseTest, OpeningAgainChangesNothing) {
    ASSERT_EQ(OpenDatabase(), 0);
    const std::string first = SchemaOf(g_pDB);
    ExecSql(nullptr, g_pDB, "UPDATE accountInfo SET fieldValue='1' WHERE fieldName='name17'");
    CloseDatabase();
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(SchemaOf(g_pDB), first);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM accountInfo"), 22);
    EXPECT_EQ(Scalar(g_pDB, "SELECT fieldValue FROM accountInfo WHERE fieldName='name17'"), 1);
    EXPECT_FALSE(runLog().contains(QStringLiteral("ErrCode")));
    // Register was new only the first time.
    EXPECT_EQ(runLog().count(QStringLiteral("新建Register")), 1);
}

// Customize=1 in OemInfo.ini sets g_nCustomize and opens a second database holding CountmsgRecord,
// which still stays out of the system database; the second open over both existing files must log
// no ErrCode either.
TEST_F(DatabaseTest, CustomisedInstallationGetsTheCustomerDatabase) {
    m_folder->writeFile("OEM/OemInfo.ini", "[System]\nCustomize=1\n");
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(g_nCustomize, 1);
    ASSERT_NE(g_pCustomerDB, nullptr);
    EXPECT_TRUE(IsTableColumn(g_pCustomerDB, "CountmsgRecord", "numcount"));
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM sqlite_master WHERE name='CountmsgRecord'"), 0);
    CloseDatabase();
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_FALSE(runLog().contains(QStringLiteral("ErrCode")));
}

// An older Register without Sign gets the column added, with NULL in its existing row; as the
// table already exists, the creation message is not logged.
TEST_F(DatabaseTest, OldRegisterGainsTheSignatureAndKeepsItsRow) {
    makeDatabase("CREATE TABLE Register (SerNum CHAR(30), PassWd CHAR(10));"
                 "INSERT INTO Register VALUES ('SN-1', 'pw');");
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_TRUE(IsTableColumn(g_pDB, "Register", "Sign"));
    SqlStatement st(g_pDB, "SELECT SerNum, PassWd, Sign IS NULL FROM Register");
    ASSERT_EQ(st.step(), SQLITE_ROW);
    EXPECT_EQ(st.text(0), "SN-1");
    EXPECT_EQ(st.text(1), "pw");
    EXPECT_EQ(st.int64(2), 1);
    EXPECT_EQ(st.step(), SQLITE_DONE);
    EXPECT_FALSE(runLog().contains(QStringLiteral("新建Register")));
}

// Even a database holding only a one-column ContactList gains the Register table and the newer
// ContactList columns.
TEST_F(DatabaseTest, OldDatabaseGainsMissingTablesAndColumns) {
    makeDatabase("CREATE TABLE ContactList (name TEXT);");
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_TRUE(IsTableColumn(g_pDB, "Register", "Sign"));
    EXPECT_TRUE(IsTableColumn(g_pDB, "ContactList", "displayIndex"));
    EXPECT_TRUE(IsTableColumn(g_pDB, "ContactList", "boolDef2"));
}

// Joins displayIndex values in rowid order with commas, for example "50,40".
std::string DisplayIndexes(sqlite3* db) {
    SqlStatement st(
        db, "SELECT group_concat(displayIndex) FROM (SELECT displayIndex FROM ContactList ORDER BY rowid)");
    return st.step() == SQLITE_ROW ? st.text(0) : std::string();
}

// UpdateIndexValue=1 marks the renumbering as done, so the existing 50,40 order is kept.
TEST_F(DatabaseTest, DisplayOrderIsLeftAloneWhenTheOemFileSaysDone) {
    makeDatabase("CREATE TABLE ContactList (name TEXT, displayIndex INTEGER(10) default 0);"
                 "INSERT INTO ContactList VALUES ('a', 50), ('b', 40);");
    m_folder->writeFile("OEM/OemInfo.ini", "[System]\nUpdateIndexValue=1\n");
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(DisplayIndexes(g_pDB), "50,40");
}

// With the flag at 0, OpenDatabase renumbers rows to 1,2 by rowid and rewrites fieldID 21 to
// txtDef1; the ini is read-only, so the flag write fails, is logged, and the file still reads 0.
TEST_F(DatabaseTest, DisplayOrderIsRewrittenOnceEvenWhenTheOemFileCannotRecordIt) {
    makeDatabase("CREATE TABLE ContactList (name TEXT, displayIndex INTEGER(10) default 0);"
                 "CREATE TABLE fieldDisplay (fieldID INTEGER, name TEXT, nameOfValue TEXT, inUse INTEGER,"
                 " isVisible INTEGER, indexField INTEGER);"
                 "INSERT INTO fieldDisplay VALUES (21, 'x', 'old', 0, 0, 20);"
                 "INSERT INTO ContactList VALUES ('a', 50), ('b', 40);");
    m_folder->writeFile("OEM/OemInfo.ini", "[System]\nUpdateIndexValue=0\n");
    ::chmod(m_folder->file("OEM/OemInfo.ini").toUtf8().constData(), 0444);

    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(DisplayIndexes(g_pDB), "1,2");
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM fieldDisplay WHERE fieldID=21 AND nameOfValue='txtDef1'"),
              1);
    EXPECT_TRUE(runLog().contains(QStringLiteral("UpdateIndexValue"))); // the failed write is logged
    EXPECT_EQ(ini::ReadInt(m_folder->file("OEM/OemInfo.ini"), "System", "UpdateIndexValue", -1), 0);

    // The user reorders; the next start must not undo it.
    ExecSql(nullptr, g_pDB, "UPDATE ContactList SET displayIndex = 10 - rowid");
    // displayIndex = 10 - rowid gives 9,8 for rows 1 and 2; seeing 9,8 after reopening, with the
    // ini still at 0, shows the once-only renumbering does not rest on the ini value alone.
    CloseDatabase();
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(DisplayIndexes(g_pDB), "9,8");
}

// Duplicate name01 rows stop index_fieldName from being created, yet two opens still leave one row
// each for name16 to name20, and the existing name16 keeps its value 1.
TEST_F(DatabaseTest, RightsRowsAreNeverDuplicated) {
    // Duplicate names keep the unique index from being made.
    makeDatabase("CREATE TABLE accountInfo (fieldName TEXT, fieldValue TEXT);"
                 "INSERT INTO accountInfo VALUES ('name01', '0'), ('name01', '1'), ('name16', '1');");
    ASSERT_EQ(OpenDatabase(), 0);
    CloseDatabase();
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM sqlite_master WHERE name='index_fieldName'"), 0);
    for (int i = 16; i <= 20; ++i)
        EXPECT_EQ(
            Scalar(g_pDB, "SELECT COUNT(*) FROM accountInfo WHERE fieldName='name" + std::to_string(i) + "'"),
            1);
    EXPECT_EQ(Scalar(g_pDB, "SELECT fieldValue FROM accountInfo WHERE fieldName='name16'"), 1); // kept
}

TEST_F(DatabaseTest, ScrambledFileBecomesItsPlainSource) {
    ASSERT_EQ(OpenDatabase(), 0);
    // 300 rows push the file past 13 + 32768 bytes, which the ASSERT below confirms, so the
    // full-file case has an unscrambled tail.
    for (int i = 0; i < 300; ++i) // larger than the scrambled block
        ExecSql(nullptr, g_pDB,
                "INSERT INTO ContactList (name, mobileNum) VALUES ('联系人" + std::to_string(i) + "', '138" +
                    std::to_string(10000000 + i) + "')");
    CloseDatabase();
    const QByteArray plain = m_folder->readFile("DB/SystemData.db3");
    ASSERT_GT(plain.size(), 13 + 32768);

    // Two sources: the whole file, whose tail past the XOR block is unchanged by Scramble, and a
    // 20000-byte prefix that ends inside the block.
    struct Case {
        const char* what;
        QByteArray source;
    } cases[] = {{"long file", plain}, {"file shorter than the block", plain.left(20000)}};
    for (const auto& c : cases) {
        m_folder->writeFile("DB/SystemData.db3", Scramble(c.source));
        // Each case is unscrambled twice: the first call must restore the source byte for byte,
        // the second, on a plain file, must return 0 and change nothing.
        EXPECT_EQ(UnscrambleDatabaseFile(m_folder->file("DB/SystemData.db3")), 0) << c.what;
        EXPECT_EQ(m_folder->readFile("DB/SystemData.db3"), c.source) << c.what;
        EXPECT_EQ(UnscrambleDatabaseFile(m_folder->file("DB/SystemData.db3")), 0)
            << c.what; // plain: unchanged
        EXPECT_EQ(m_folder->readFile("DB/SystemData.db3"), c.source) << c.what;
    }
    // Only SystemData.db3 remains in DB after both cases.
    EXPECT_EQ(QDir(m_folder->file("DB")).entryList(QDir::Files).size(), 1); // no temporary left behind

    // OpenDatabase unscrambles a scrambled file itself before using it, as the 300 rows and the
    // log line show.
    m_folder->writeFile("DB/SystemData.db3", Scramble(plain));
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(Scalar(g_pDB, "SELECT COUNT(*) FROM ContactList"), 300);
    EXPECT_TRUE(runLog().contains(QStringLiteral("info,db解密完成.")));

    // Return codes: -3 for a file with no marker, -2 for the 3-byte "QEL", -1 for a missing file.
    m_folder->writeFile("junk.db3", "neither marker here");
    EXPECT_EQ(UnscrambleDatabaseFile(m_folder->file("junk.db3")), -3);
    m_folder->writeFile("short.db3", "QEL");
    EXPECT_EQ(UnscrambleDatabaseFile(m_folder->file("short.db3")), -2);
    EXPECT_EQ(UnscrambleDatabaseFile(m_folder->file("missing.db3")), -1);
    // The log says which file is missing.
    EXPECT_TRUE(runLog().contains(QStringLiteral("error,file not found.") + m_folder->file("missing.db3")))
        << runLog().toStdString();
}

// A plain copy that cannot be written whole leaves the scrambled file as it
// was. The write is made to fail by a file-size limit, in a child process so
// the limit stays there.
TEST_F(DatabaseTest, UnscramblingThatCannotWriteKeepsTheScrambledFile) {
    ASSERT_EQ(OpenDatabase(), 0);
    CloseDatabase();
    const QByteArray scrambled = Scramble(m_folder->readFile("DB/SystemData.db3"));
    m_folder->writeFile("DB/SystemData.db3", scrambled);
    // The fork keeps the RLIMIT_FSIZE limit in the child only; the result comes back in the exit
    // status offset by 100, because a negative code cannot be one, so -4 arrives as 96.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child, so the function gets to return -4.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes is smaller than this database file, so the plain copy cannot be written
        // whole.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(UnscrambleDatabaseFile(m_folder->file("DB/SystemData.db3")) + 100);
    }
    // Back in the parent: the scrambled file must be byte-identical, the child's failure must be
    // in the shared run log, and DB must hold nothing else.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) - 100, -4);
    EXPECT_EQ(m_folder->readFile("DB/SystemData.db3"), scrambled);
    EXPECT_TRUE(runLog().contains(QStringLiteral("error,db解密失败,")));
    // No half-written copy is left beside it.
    EXPECT_EQ(QDir(m_folder->file("DB")).entryList(QDir::Files),
              QStringList{QStringLiteral("SystemData.db3")});
}

// Six program files made read-only get 0644 back, the owner's write bit added to 0444; other.ini,
// outside that set, stays 0444.
TEST_F(DatabaseTest, ResetFileAttributesGivesTheOwnerWriteAccess) {
    const char* names[] = {"DB/SystemData.db3", "Corvelane", "ServerInfo.ini",
                           "CsqxConfig.ini",    "Brannock",  "OEM/OemInfo.ini"};
    for (const char* name : names) {
        m_folder->writeFile(name, "x");
        ASSERT_EQ(::chmod(m_folder->file(name).toUtf8().constData(), 0444), 0);
    }
    m_folder->writeFile("other.ini", "x");
    ::chmod(m_folder->file("other.ini").toUtf8().constData(), 0444);
    ResetFileAttributes();
    struct stat st {};
    for (const char* name : names) {
        ASSERT_EQ(::stat(m_folder->file(name).toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << name; // the owner's write bit, nothing more
    }
    ::stat(m_folder->file("other.ini").toUtf8().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u); // only the program's own files
}

// A non-database file yields kDatabaseDamaged with g_pDB null, the bytes untouched, no -wal file
// made and exactly one ERROR line; the failure text names the database path and differs from the
// unwritable one.
TEST_F(DatabaseTest, FileThatIsNoDatabaseIsLeftAloneAndNamed) {
    const QByteArray junk = QByteArray("not a database at all, just bytes ").repeated(2);
    m_folder->writeFile("DB/SystemData.db3", junk);
    EXPECT_EQ(OpenDatabase(), kDatabaseDamaged);
    EXPECT_EQ(g_pDB, nullptr);
    EXPECT_EQ(m_folder->readFile("DB/SystemData.db3"), junk);
    EXPECT_FALSE(QFile::exists(m_folder->file("DB/SystemData.db3-wal")));
    EXPECT_EQ(runLog().count(QStringLiteral("ERROR,")), 1);
    EXPECT_TRUE(DatabaseFailureText(kDatabaseDamaged).contains(SystemDatabasePath()));
    EXPECT_NE(DatabaseFailureText(kDatabaseUnwritable), DatabaseFailureText(kDatabaseDamaged));
}

// A worker's connection to such a file is refused at once, logged, rather
// than handed out to fail later at every statement.
TEST_F(DatabaseTest, ConnectionToAFileThatIsNoDatabaseIsRefused) {
    const QByteArray junk = QByteArray("not a database at all, just bytes ").repeated(2);
    m_folder->writeFile("DB/other.db3", junk);
    // A non-database path gives a null connection, and the log line names the path, the
    // journal_mode=WAL step and SQLite's message.
    EXPECT_EQ(OpenConnection(m_folder->file("DB/other.db3")), nullptr);
    EXPECT_EQ(m_folder->readFile("DB/other.db3"), junk);
    EXPECT_TRUE(
        runLog().contains(QStringLiteral("ERROR,OpenConnection,%1,journal_mode=WAL,file is not a database")
                              .arg(m_folder->file("DB/other.db3"))))
        << runLog().toStdString();

    // A new path gives a working connection: the pinyin collation is registered, and the journal
    // mode reads back as wal.
    sqlite3* sound = OpenConnection(m_folder->file("DB/new.db3"));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(Scalar(sound, "SELECT 'b' < 'a' COLLATE pinyin"), 0);
    std::string mode;
    EXPECT_EQ(ProbeStep(sound, "PRAGMA journal_mode", mode), SQLITE_ROW);
    EXPECT_EQ(mode, "wal");
    CloseConnection(sound);
}

TEST_F(DatabaseTest, PageCheckFindsDamageTheFirstReadMisses) {
    ASSERT_EQ(OpenDatabase(), 0);
    // DELETE journaling keeps all 3000 rows of 100 characters in the main file, so the damage
    // written below lands on real data pages.
    ExecSql(nullptr, g_pDB,
            "PRAGMA journal_mode=DELETE;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 3000) "
            "INSERT INTO ContactList (name) SELECT printf('%0100d', i) FROM n;");
    CloseDatabase();
    QByteArray bytes = m_folder->readFile("DB/SystemData.db3");
    ASSERT_GT(bytes.size(), 4096 * 40);
    // Fills the 16384 bytes lying between 32768 and 16384 bytes before the end with 0xA5; with
    // over 40 blocks of 4096, this range is far from the start of the file.
    for (qsizetype i = bytes.size() - 4096 * 8; i < bytes.size() - 4096 * 4; ++i)
        bytes[i] = static_cast<char>(0xA5);
    m_folder->writeFile("DB/SystemData.db3", bytes);
    // OpenDatabase(true) must find the damage with quick_check, report it, and leave the file's
    // bytes untouched.
    EXPECT_EQ(OpenDatabase(true), kDatabaseDamaged);
    EXPECT_EQ(m_folder->readFile("DB/SystemData.db3"), bytes);
    EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,OpenDatabase,quick_check,")));
}

TEST_F(DatabaseTest, UnopenableDatabaseIsReported) {
    // A folder where the file should be makes opening fail outright: -1, g_pDB null, and the open
    // error in the log.
    QDir().mkpath(m_folder->file("DB/SystemData.db3")); // a folder where the file should be
    EXPECT_EQ(OpenDatabase(), -1);
    EXPECT_EQ(g_pDB, nullptr);
    EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,打开数据库出错!")));
}

} // namespace
