// The address book's cloud copy against a real FTP server on 127.0.0.1
// (pyftpdlib): what an upload leaves on the server, what a download brings
// back and keeps, and every way a copy, the server or the settings can fail
// without touching the local tables.
#include "contacts/cloud_copy.h"
#include "core/account.h"
#include "core/compress.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/ftp_transfer.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/sql.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/ftp_server.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The account serial is set in SetUp. NameOf puts it before the digest in each copy's name on the
// server, and the work files are named after it.
const QString kSerial = QStringLiteral("SN-CLOUD-01");
// Both directions return this message when the host is unusable, the server can't be reached or
// the login is refused.
const QString kConnectText = QStringLiteral("连接到服务器出错！");

// Returns the lower-case hex MD5 of the bytes, 32 characters, as it appears in copy names.
QString Md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Returns empty bytes when the file can't be opened, so a missing file compares as empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh program folder, run log, fixture database, account serial and loopback
// FTP server. TearDown undoes them in reverse order so nothing reaches the next test.
class CloudCopy : public ::testing::Test {
protected:
    // The program folder's name; "XXXXXX" is made unique.
    virtual QString folderTemplate() const { return QString(); }

    void SetUp() override {
        m_folder = std::make_unique<ProgramFolder>(folderTemplate());
        // runLog builds the log's file name from g_logRun.date.
        g_logRun.daily = 1;
        ASSERT_TRUE(LogOpen(g_logRun, "run.txt", 1));
        ASSERT_EQ(OpenDatabase(), 0);
        LoadContactsFixture();
        g_pAccount.setField(kAccountSerial, kSerial);
        m_server = std::make_unique<LoopbackFtpServer>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->errorString().toStdString();
        // Tests for other hosts call configure again with the host to try.
        m_server->configure();
    }
    void TearDown() override {
        // The server stops first, and the folder goes last, after the database and log are closed.
        m_server.reset();
        g_pAccount.clear();
        CloseDatabase();
        LogClose(g_logRun);
        m_folder.reset();
    }

    QString runLog() const {
        // Reads the day's run log file from the program folder as UTF-8.
        return QString::fromUtf8(m_folder->readFile(
            QStringLiteral("enc/run.txt_%1.enc").arg(QString::fromStdString(g_logRun.date))));
    }

    // The three tables' rows (sorted: a refill renumbers rowids) and their
    // schema: columns, indexes and triggers.
    static std::vector<std::string> Snapshot() {
        std::vector<std::string> all;
        // Each row is prefixed with its table's name, so identical rows from two tables can't swap
        // places unnoticed.
        for (const char* table : {"ContactList", "ContactGroup", "fieldDisplay"}) {
            std::vector<std::string> rows = QueryRows(g_pDB, std::string("SELECT * FROM ") + table);
            std::sort(rows.begin(), rows.end());
            for (std::string& row : rows)
                all.push_back(std::string(table) + ":" + row);
        }
        // Schema rows carry each definition's SQL, so a restore that replaced a table with the
        // copy's plain CREATE TABLE AS version would change the snapshot.
        for (const std::string& row :
             QueryRows(g_pDB, "SELECT type, name, sql FROM sqlite_master WHERE tbl_name IN "
                              "('ContactList', 'ContactGroup', 'fieldDisplay') ORDER BY type, name"))
            all.push_back("schema:" + row);
        return all;
    }
    // As a gtest ASSERT inside a helper, a failure returns only from Exec; the test goes on and
    // the failure is recorded.
    static void Exec(const std::string& sql, sqlite3* db = g_pDB) {
        std::string error;
        ASSERT_EQ(ExecSql(&error, db, sql), SQLITE_OK) << error << "\n" << sql;
    }
    // Builds today's backup path, DbBak/YYYY-MM-DD.db3 under the program folder.
    QString todaysBackup() const {
        return m_folder->file(QStringLiteral("DbBak/%1.db3").arg(QDate::currentDate().toString(Qt::ISODate)));
    }
    // With kSerial this gives SN-CLOUD-01_ followed by the 32 hex digits of the digest and .db.
    static QString NameOf(const QByteArray& compressed, const QString& serial = kSerial) {
        return serial + QLatin1Char('_') + Md5(compressed) + QStringLiteral(".db");
    }

    // A copy as another client would store it: the live tables copied by
    // CREATE TABLE AS SELECT into a database of their own, then `change`
    // run on it; the compressed bytes.
    QByteArray makeCopy(const std::string& change = std::string()) {
        // The old copy is removed first so CREATE TABLE can't fail on tables left from an earlier
        // call.
        const QString path = m_scratch.path() + QStringLiteral("/copy.db3");
        QFile::remove(path);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        {
            // The path goes in as a bound value, and the block ends the statement before the
            // tables are copied and src is detached.
            SqlStatement attach(db, "ATTACH ?1 AS src");
            EXPECT_EQ(attach.bind(1, SystemDatabasePath()).exec(), SQLITE_OK);
        }
        for (const char* table : {"ContactList", "ContactGroup", "fieldDisplay"})
            Exec(std::string("CREATE TABLE ") + table + " AS SELECT * FROM src." + table, db);
        Exec("DETACH src", db);
        // The change runs after the detach, so it can alter only the copy.
        if (!change.empty())
            Exec(change, db);
        // The database is closed before compressing so the file on disk is complete.
        sqlite3_close(db);
        return compressFile(path);
    }
    // Each call overwrites copy.gz in the scratch folder and returns its bytes, or empty bytes if
    // they can't be read.
    QByteArray compressFile(const QString& path) {
        const QString packed = m_scratch.path() + QStringLiteral("/copy.gz");
        EXPECT_TRUE(CompressFile(packed, path));
        return ReadAll(packed);
    }
    // Compresses arbitrary bytes, for copies that are not databases or are damaged ones.
    QByteArray compressBytes(const QByteArray& plain) {
        const QString path = m_scratch.path() + QStringLiteral("/plain");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plain);
        f.close();
        return compressFile(path);
    }
    void putCopy(const QByteArray& compressed, const QString& name = QString(),
                 const QDateTime& modified = QDateTime::currentDateTime().addSecs(-60)) {
        // By default the copy is named by its own digest and dated a minute back.
        m_server->put(name.isEmpty() ? NameOf(compressed) : name, compressed, modified);
    }
    // Removes the stored files straight from the server's folder, so no FTP request is made.
    void clearServer() {
        for (const QString& name : m_server->files())
            QFile::remove(m_server->filePath(name));
    }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<LoopbackFtpServer> m_server;
    // Holds the copies the tests build, apart from the program folder the code under test writes
    // to.
    QTemporaryDir m_scratch;
};

TEST_F(CloudCopy, RoundTripRestoresTablesWithTheirSchemaAndMakesTodaysBackup) {
    const std::vector<std::string> before = Snapshot();
    const CloudCopyResult up = SyncLocal2Remote(g_pDB);
    ASSERT_TRUE(up.ok) << runLog().toStdString();
    EXPECT_TRUE(up.message.isEmpty());

    // One file, named by the digest of exactly its bytes, holding the three
    // tables as a zlib stream.
    const QStringList files = m_server->files();
    ASSERT_EQ(files.size(), 1);
    const QByteArray stored = ReadAll(m_server->filePath(files[0]));
    // The name must match the digest of the stored bytes themselves.
    EXPECT_EQ(files[0], NameOf(stored));
    const QString inflated = m_scratch.path() + QStringLiteral("/inflated.db3");
    ASSERT_TRUE(UncompressFile(m_server->filePath(files[0]), inflated));
    {
        sqlite3* copy = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2(QFile::encodeName(inflated).constData(), &copy, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        // Only the three table names are listed, so the copy holds no indexes, triggers or other
        // tables.
        EXPECT_EQ(QueryRows(copy, "SELECT name FROM sqlite_master ORDER BY name"),
                  (std::vector<std::string>{"ContactGroup", "ContactList", "fieldDisplay"}));
        EXPECT_EQ(QueryScalar(copy, "SELECT COUNT(*) FROM ContactList"),
                  QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactList"));
        sqlite3_close(copy);
    }

    // Everything changes locally, then the copy comes back.
    Exec("DELETE FROM ContactList WHERE groupID = 4");
    Exec("UPDATE ContactList SET name = '改名' WHERE perNO = 1");
    Exec("INSERT INTO ContactGroup VALUES (9, '新组', 0)");
    Exec("UPDATE fieldDisplay SET name = '别名' WHERE fieldID = 21");
    ASSERT_NE(Snapshot(), before);
    // The backup appears only during the download.
    ASSERT_FALSE(QFile::exists(todaysBackup()));
    const CloudCopyResult down = SyncRemote2Local(g_pDB);
    ASSERT_TRUE(down.ok) << runLog().toStdString();
    // Every row of all three tables and every schema row match the state at upload.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(QFile::exists(todaysBackup()));

    // The local definition stays: its defaults and indexes work as before.
    Exec("INSERT INTO ContactList (name, perNO, groupID) VALUES ('新人', 777, 1)");
    // isDeleted is left out of the insert and still comes back 0, so the local column default
    // survived the refill.
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT isDeleted FROM ContactList WHERE perNO = 777"), 0);

    const QStringList log = LogLines(runLog());
    for (const char* line :
         {"SyncLocal2Remote...", "SyncLocal2Remote 成功！", "SyncRemote2Local...", "SyncRemote2Local 成功！"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(runLog().contains(QLatin1String("quillmarshden")));
}

TEST_F(CloudCopy, SameDataKeepsOneNameChangedDataAddsAFile) {
    // Unchanged data compresses to the same bytes, so the second upload carries the same name and
    // the server keeps one file. After a change a second name appears and the first stays.
    ASSERT_TRUE(SyncLocal2Remote(g_pDB).ok);
    const QStringList first = m_server->files();
    ASSERT_EQ(first.size(), 1);
    ASSERT_TRUE(SyncLocal2Remote(g_pDB).ok);
    EXPECT_EQ(m_server->files(), first);
    Exec("UPDATE ContactList SET mark = '变了' WHERE perNO = 1");
    ASSERT_TRUE(SyncLocal2Remote(g_pDB).ok);
    const QStringList both = m_server->files();
    ASSERT_EQ(both.size(), 2);
    EXPECT_TRUE(both.contains(first[0]));
}

TEST_F(CloudCopy, ContactLimitIsCheckedBeforeAnyFileIsWritten) {
    const qint64 present = QueryScalar(g_pDB, "SELECT COUNT(perNO) FROM ContactList");
    // present plus the generated count is kCloudCopyMaxContacts + 1, one over the limit.
    const GeneratedContacts added = GenerateContacts(int(kCloudCopyMaxContacts + 1 - present), 4);
    // Counting FTP requests shows the refusal happens before any connection.
    const int requests = FtpRequestCount();
    const CloudCopyResult refused = SyncLocal2Remote(g_pDB);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("上传失败！联系人数量不能超过100000 ！"));
    EXPECT_FALSE(QFileInfo::exists(AppPath(QStringLiteral("TempSyncDB"))));
    EXPECT_EQ(FtpRequestCount(), requests);
    EXPECT_TRUE(m_server->files().isEmpty());

    // One contact fewer is within the limit.
    Exec("DELETE FROM ContactList WHERE perNO = " + std::to_string(added.firstPerNo));
    const CloudCopyResult accepted = SyncLocal2Remote(g_pDB);
    EXPECT_TRUE(accepted.ok) << runLog().toStdString();
    EXPECT_EQ(m_server->files().size(), 1);
}

TEST_F(CloudCopy, ACopyTooLargeToComeBackIsNotStored) {
    // Notes of random characters: about 5 MiB that no compressor makes small.
    QRandomGenerator random(11);
    SqlTransaction tx(g_pDB);
    SqlStatement st(g_pDB, "INSERT INTO ContactList (name, perNO, groupID, mark) VALUES ('噪声', ?1, 4, ?2)");
    // 2500 notes of 2000 characters drawn from the 94 printable ASCII codes 0x21 to 0x7E give
    // 5,000,000 bytes.
    for (int i = 0; i < 2500; ++i) {
        QByteArray note;
        for (int k = 0; k < 2000; ++k)
            note.append(char(0x21 + random.bounded(94)));
        ASSERT_EQ(st.bind(1, 5000 + i).bind(2, std::string_view(note.constData(), note.size())).exec(),
                  SQLITE_OK);
        // Reset lets the same prepared statement run again with the next bindings.
        st.reset();
    }
    ASSERT_EQ(tx.commit(), SQLITE_OK);

    const CloudCopyResult result = SyncLocal2Remote(g_pDB);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("上传失败！通讯录数据过大，无法保存到云端。"));
    // The compressed work file stays behind and is over the cap, yet nothing was sent.
    EXPECT_GT(QFileInfo(AppPath(QStringLiteral("TempSyncDB/%1.db3.gz").arg(kSerial))).size(),
              kCloudCopyMaxCompressedBytes);
    EXPECT_TRUE(m_server->files().isEmpty());
}

TEST_F(CloudCopy, ABadCopyChangesNothing) {
    QRandomGenerator random(5);
    // 3,300,000 random bytes don't shrink when compressed, so that copy stays over 3 MiB,
    // 3,145,728 bytes.
    QByteArray noise;
    for (int i = 0; i < 3300000; ++i)
        noise.append(char(random.generate() & 0xFF));
    const QByteArray valid = makeCopy();
    struct Case {
        const char* what;
        QByteArray compressed;
        QString name;        // empty: named by its digest; "-": none stored
        bool backupExpected; // the checks passed, the refill failed
    };
    const std::vector<Case> cases = {
        {"no copy at all", QByteArray(), QStringLiteral("-"), false},
        {"no copy for this account", valid, NameOf(valid, QStringLiteral("SN-OTHER")), false},
        {"no copy whose name starts with the serial", valid, QStringLiteral("x") + NameOf(valid), false},
        {"digest of other bytes", valid, NameOf(valid + "x"), false},
        {"a zlib bomb", compressBytes(QByteArray(40 * 1024 * 1024, '\0')), QString(), false},
        {"not a database", compressBytes(QByteArray(8192, 'a')), QString(), false},
        {"a damaged database",
         [&] {
             // A page of the copy overwritten: quick_check finds it.
             makeCopy();
             // makeCopy's returned bytes are dropped; it is called to leave copy.db3 behind.
             QByteArray plain = ReadAll(m_scratch.path() + QStringLiteral("/copy.db3"));
             // Bytes 4096 to 8191 become 0xFF.
             plain.replace(4096, 4096, QByteArray(4096, '\xFF'));
             return compressBytes(plain);
         }(),
         QString(), false},
        {"a view in place of a table",
         makeCopy("DROP TABLE ContactGroup; CREATE VIEW ContactGroup AS "
                  "SELECT 1 AS GroupID, 'v' AS GroupName, 0 AS MasterID"),
         QString(), false},
        {"fieldDisplay missing", makeCopy("DROP TABLE fieldDisplay"), QString(), false},
        {"compressed over 3 MiB", compressBytes(noise), QString(), false},
        {"a contact the local trigger refuses",
         makeCopy("UPDATE ContactList SET name = 'FAIL' WHERE perNO = 2"), QString(), true},
        {"fieldDisplay without a common column",
         makeCopy("DROP TABLE fieldDisplay; CREATE TABLE "
                  "fieldDisplay (a, b); INSERT INTO fieldDisplay VALUES (1, 2)"),
         QString(), true},
    };
    // The snapshot is taken once, because every case must leave the tables exactly as this.
    const std::vector<std::string> before = Snapshot();
    for (const Case& c : cases) {
        clearServer();
        // The backup folder is emptied each time so a backup can only come from this case.
        QDir(AppPath(QStringLiteral("DbBak"))).removeRecursively();
        if (c.name != QLatin1String("-"))
            putCopy(c.compressed, c.name);
        // Each bad copy fails with an empty message, unlike the connect failures. The two cases
        // that pass the checks leave a backup, though their refill changes no rows.
        const CloudCopyResult result = SyncRemote2Local(g_pDB);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_TRUE(result.message.isEmpty()) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
        EXPECT_EQ(QFile::exists(todaysBackup()), c.backupExpected) << c.what;
    }
    // The same database still takes a sound copy.
    clearServer();
    // After all the failures a sound copy still restores, so none of them left state behind that
    // blocks it.
    putCopy(makeCopy("UPDATE ContactList SET name = '好' WHERE perNO = 2"));
    EXPECT_TRUE(SyncRemote2Local(g_pDB).ok) << runLog().toStdString();
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactList WHERE name = '好'"), 1);
}

TEST_F(CloudCopy, TheNewestCopyWinsWhicheverIsListedFirst) {
    const QByteArray older = makeCopy("UPDATE ContactList SET name = '旧' WHERE perNO = 1");
    const QByteArray newer = makeCopy("UPDATE ContactList SET name = '新' WHERE perNO = 1");
    const QDateTime now = QDateTime::currentDateTime();
    // The two orders of modification times, so the listing order cannot decide.
    for (int flip = 0; flip < 2; ++flip) {
        clearServer();
        const QByteArray& first = flip ? newer : older;
        const QByteArray& second = flip ? older : newer;
        putCopy(first, QString(), now.addSecs(flip ? -100 : -3600));
        putCopy(second, QString(), now.addSecs(flip ? -3600 : -100));
        ASSERT_TRUE(SyncRemote2Local(g_pDB).ok) << runLog().toStdString();
        EXPECT_EQ(QueryRows(g_pDB, "SELECT DISTINCT name FROM ContactList WHERE perNO = 1"),
                  std::vector<std::string>{"新"})
            << flip;
    }
}

TEST_F(CloudCopy, AHighlyCompressibleCopyComesBack) {
    // The same long note on every contact: the copy shrinks far more than
    // twenty-fold.
    const QByteArray packed =
        makeCopy("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO ContactList (name, perNO, groupID, mark) "
                 "SELECT '备注' || i, 10000 + i, 4, printf('%.3000c', '#') FROM n");
    // plain over packed must be at least 66, so the download shows that a copy compressed this
    // strongly is still accepted, unlike the 40 MiB of zeros refused earlier.
    const qint64 plain = QFileInfo(m_scratch.path() + QStringLiteral("/copy.db3")).size();
    ASSERT_GE(plain / packed.size(), 66);
    putCopy(packed);
    ASSERT_TRUE(SyncRemote2Local(g_pDB).ok) << runLog().toStdString();
    EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactList WHERE perNO > 10000"), 3000);
}

TEST_F(CloudCopy, UnusableHostOrSerialSendsNothing) {
    // Builds the server's own host with an account name put in front of it.
    const QString withUser = QStringLiteral("imupdate@") + m_server->hostValue();
    struct Case {
        const char* what;
        QString host;
        QString serial;
        QString message;
    };
    const Case cases[] = {
        {"host not configured", QString(""), kSerial, kConnectText},
        {"host under .invalid", QStringLiteral("ftp.example.invalid"), kSerial, kConnectText},
        {"host under .invalid with a port", QStringLiteral("FTP.Example.INVALID.:4000"), kSerial,
         kConnectText},
        {"an account in the host", withUser, kSerial, kConnectText},
        {"a path in the serial", m_server->hostValue(), QStringLiteral("../SN"), QString()},
        {"a pattern as serial", m_server->hostValue(), QStringLiteral("*"), QString()},
        {"no serial", m_server->hostValue(), QString(), QString()},
    };
    // Host cases fail with the connect message and serial cases with an empty one; neither sends a
    // request or touches the tables.
    const std::vector<std::string> before = Snapshot();
    for (const Case& c : cases) {
        m_server->configure(c.host);
        g_pAccount.setField(kAccountSerial, c.serial);
        const int requests = FtpRequestCount();
        // Both directions are tried for each case, and the request count covers the two.
        for (bool upload : {true, false}) {
            const CloudCopyResult result = upload ? SyncLocal2Remote(g_pDB) : SyncRemote2Local(g_pDB);
            EXPECT_FALSE(result.ok) << c.what << upload;
            EXPECT_EQ(result.message, c.message) << c.what << upload;
        }
        EXPECT_EQ(FtpRequestCount(), requests) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
    // Across all cases the server received no command and holds no file.
    EXPECT_TRUE(m_server->commands().isEmpty());
    EXPECT_TRUE(m_server->files().isEmpty());
}

TEST_F(CloudCopy, ARefusedLoginOrConnectionIsAConnectError) {
    // Login to this second server is expected to fail, and the other host is a loopback port with
    // nothing listening.
    LoopbackFtpServer otherPassword(QStringLiteral("another"));
    ASSERT_TRUE(otherPassword.isRunning());
    const QString hosts[] = {otherPassword.hostValue(),
                             QStringLiteral("127.0.0.1:%1").arg(ClosedLoopbackPort())};
    for (const QString& host : hosts) {
        m_server->configure(host);
        for (bool upload : {true, false}) {
            const CloudCopyResult result = upload ? SyncLocal2Remote(g_pDB) : SyncRemote2Local(g_pDB);
            EXPECT_FALSE(result.ok) << host.toStdString();
            EXPECT_EQ(result.message, kConnectText) << host.toStdString();
        }
    }
    // USER being received shows the client reached the login step before it was refused.
    EXPECT_TRUE(otherPassword.commands().contains(QStringLiteral("USER imupdate")));
    const QStringList log = LogLines(runLog());
    // Two hosts times two directions make four connect errors in the log.
    EXPECT_EQ(log.count(QStringLiteral("ERROR,连接到FTP服务器出错！")), 4);
    EXPECT_FALSE(runLog().contains(QLatin1String("quillmarshden")));
}

// A quote in the program folder's path reaches the statements only as a
// bound value.
class CloudCopyQuotedFolder : public CloudCopy {
protected:
    // The apostrophe puts a quote into every path under the program folder.
    QString folderTemplate() const override { return QStringLiteral("corvelane-it's-XXXXXX"); }
};

TEST_F(CloudCopyQuotedFolder, RoundTripWorks) {
    // Makes sure the quote is really in the path before relying on it.
    ASSERT_TRUE(AppPath(QString()).contains(QLatin1Char('\'')));
    const std::vector<std::string> before = Snapshot();
    ASSERT_TRUE(SyncLocal2Remote(g_pDB).ok) << runLog().toStdString();
    // Deleting every contact makes the restore do all the work the snapshot checks.
    Exec("DELETE FROM ContactList");
    ASSERT_TRUE(SyncRemote2Local(g_pDB).ok) << runLog().toStdString();
    EXPECT_EQ(Snapshot(), before);
}

} // namespace

// The work files hold the whole address book: whatever the umask, and also
// when an older run left the folder open, both directions leave the folder
// and every file in it the owner's alone.
TEST_F(CloudCopy, WorkFilesAreTheOwnersAlone) {
    // With umask 022, new folders would default to 0755 and files to 0644, so the checks below
    // show the sync sets modes itself.
    const UmaskScope umask(022);
    const QString work = m_folder->file(QStringLiteral("TempSyncDB"));
    ASSERT_TRUE(QDir().mkpath(work));
    using Sync = CloudCopyResult (*)(sqlite3*);
    for (Sync sync : {Sync(&SyncLocal2Remote), Sync(&SyncRemote2Local)}) {
        // The folder is opened up to 0755 before each direction, as an older run could have left
        // it.
        ASSERT_EQ(::chmod(QFile::encodeName(work).constData(), 0755), 0);
        ASSERT_TRUE(sync(g_pDB).ok) << runLog().toStdString();
        EXPECT_EQ(PermissionBits(work), 0700);
        // Hidden files are listed too, so none escapes the mode check.
        const QStringList files = QDir(work).entryList(QDir::Files | QDir::Hidden);
        // Both the database and its compressed form stay in the folder after the sync.
        EXPECT_TRUE(files.contains(kSerial + QStringLiteral(".db3")));
        EXPECT_TRUE(files.contains(kSerial + QStringLiteral(".db3.gz")));
        for (const QString& name : files)
            EXPECT_EQ(PermissionBits(work + QLatin1Char('/') + name), 0600) << name.toStdString();
    }
}
