/*
 * Tests the database backup and restore routines against a program folder of the test's own: the
 * daily automatic copy and its expiry, CopyDatabaseFile with its progress callback and status, and
 * BackupDatabaseTo and RestoreDatabaseFile with their numeric results and log lines. The fixture's
 * SetUp adds two contacts, so Original() is what any good copy must hold. Helpers add contacts,
 * read a copy through a new connection and run quick_check on it, build standalone databases,
 * damage files in place and scramble a backup. While a CountTmpReads object lives, a counting VFS
 * is the default, so a test can measure how much of a copy in progress is read back.
 */
#include "core/database.h"
#include "core/db_backup.h"
#include "core/log.h"
#include "core/sql.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scrambled form of a plain database file: marker, then up to 32768 bytes XOR-ed.
QByteArray ScrambleBackup(QByteArray plain) {
    // Puts the 13-character marker over the first 13 bytes; replace with equal lengths keeps the
    // size, and the SQLite header magic is gone, so the restore test expects this file rejected
    // with 359.
    plain.replace(0, 13, "QEL Encode DB");
    // XORs each byte from offset 13 up to, but not including, 13 + 32768 with 0x5C; a file shorter
    // than 32781 bytes is XORed to its end, and a longer one keeps its tail as it was.
    for (qsizetype i = 13; i < plain.size() && i < 13 + 32768; ++i)
        plain[i] = static_cast<char>(plain[i] ^ 0x5C);
    return plain;
}

// Appends one ContactList row per name in a single transaction, with perNO values continuing after
// the current maximum; a failing ASSERT returns from the function early.
void AddContacts(sqlite3* db, const QStringList& names) {
    SqlTransaction tx(db);
    int64_t next = 0;
    {
        // IFNULL turns the NULL MAX of an empty table into 0, so the first added row gets perNO 1;
        // if the highest perNO is 2, the next name gets 3.
        SqlStatement max(db, "SELECT IFNULL(MAX(perNO), 0) FROM ContactList");
        ASSERT_EQ(max.step(), SQLITE_ROW);
        next = max.int64(0);
    }
    // Prepared once and bound again for each name; every row shares the same mobile number and
    // group 1.
    SqlStatement st(
        db, "INSERT INTO ContactList (name, mobileNum, groupID, perNO) VALUES (?1, '13800000000', 1, ?2)");
    for (const QString& name : names) {
        // Pre-increment, so each name takes the next unused perNO.
        st.bind(1, name).bind(2, ++next);
        ASSERT_EQ(st.exec(), SQLITE_OK);
        // Reset is needed before the statement can be stepped again with new bindings.
        st.reset();
    }
    // Other connections see none of the rows until this commit.
    ASSERT_EQ(tx.commit(), SQLITE_OK);
}

// The contact names in pinyin order: needs the program's collation.
QStringList ContactNames(sqlite3* db) {
    QStringList names;
    // The ORDER BY names the pinyin collation, so the connection must have it registered or the
    // prepare fails; with it, 阿明 sorts before 张三.
    SqlStatement st(db, "SELECT name FROM ContactList ORDER BY name COLLATE pinyin");
    while (st.step() == SQLITE_ROW)
        names << st.qtext(0);
    return names;
}

// What a copy file holds, read through a connection of its own.
QStringList NamesInFile(const QString& path) {
    sqlite3* db = OpenConnection(path);
    // Failing to open gives a one-item list, so a comparison with the expected names fails and
    // shows why.
    if (!db)
        return {QStringLiteral("<cannot open>")};
    QStringList names = ContactNames(db);
    // quick_check returns the single row "ok" on a sound file; any other first row, or none at
    // all, appends a marker that the tests look for with contains().
    SqlStatement check(db, "PRAGMA quick_check");
    if (check.step() != SQLITE_ROW || check.text(0) != "ok")
        names << QStringLiteral("<quick_check failed>");
    CloseConnection(db);
    return names;
}

// A VFS over the default one that counts the bytes read from files whose
// name ends in ".tmp" (a copy in the making); the default while alive.
class CountTmpReads {
public:
    // Copies the current default VFS and replaces only xOpen, so every other VFS call goes
    // straight to the default; registering with makeDflt set to 1 makes connections opened
    // afterwards use it.
    CountTmpReads() {
        s_real = sqlite3_vfs_find(nullptr);
        m_vfs = *s_real;
        m_vfs.zName = "count-tmp-reads";
        // Each file object holds this wrapper's File record followed by the default VFS's own file
        // object, so SQLite must allocate room for both.
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_real->szOsFile;
        m_vfs.xOpen = &Open;
        // Counting starts again at zero for each new object.
        s_bytes = 0;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~CountTmpReads() {
        // Unregistering the wrapper and registering the saved VFS as default again restores the
        // state from before the constructor; connections opened while the wrapper was alive still
        // point at m_vfs, so they must be closed before the object is destroyed.
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_real, 1);
    }
    // Total bytes requested through Read on .tmp files since construction, whether or not each
    // read succeeded.
    static int64_t bytes() { return s_bytes; }

private:
    // The layout SQLite sees as the file object: base must come first so SQLite's pointer can be
    // cast to File, real points at the default VFS's object placed right after it, and counted
    // marks a name ending in .tmp.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool counted;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        // The default VFS's file object lives in the extra szOsFile bytes right after the File
        // record.
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // A null name, given for temporary files SQLite names itself, is treated as empty and is
        // not counted.
        const std::string text = name ? name : "";
        // The name needs more than four characters, so a name of just ".tmp" does not count, while
        // "copy.db3.tmp" does.
        file->counted = text.size() > 4 && text.compare(text.size() - 4, 4, ".tmp") == 0;
        const int rc = s_real->xOpen(s_real, name, file->real, flags, outFlags);
        // SQLite calls xClose only when pMethods is set after xOpen, so the wrapper's methods are
        // installed only if the default VFS installed its own; a failed open leaves pMethods null.
        file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
        return rc;
    }
    static int Read(sqlite3_file* f, void* buffer, int n, sqlite3_int64 offset) {
        // n is the requested length, added before the read, so a short read still counts in full.
        if (reinterpret_cast<File*>(f)->counted)
            s_bytes += n;
        return Real(f)->pMethods->xRead(Real(f), buffer, n, offset);
    }
    static int Fetch(sqlite3_file*, sqlite3_int64, int, void** p) {
        *p = nullptr; // no memory mapping: every page comes through Read
        return SQLITE_OK;
    }
    // Fetch never hands out a mapped page, so there is nothing to release.
    static int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

    static const sqlite3_io_methods kMethods;
    // Static because the plain function pointers in kMethods and Open cannot reach an object; two
    // objects alive at once would share s_real and s_bytes.
    static inline sqlite3_vfs* s_real = nullptr;
    static inline std::atomic<int64_t> s_bytes{0};
    // Must outlive its registration, because SQLite keeps the pointer, not a copy.
    sqlite3_vfs m_vfs{};
};

// A version 3 table, so SQLite also uses the shared-memory and fetch entries; every entry forwards
// to the real file except Read, which counts, and Fetch and Unfetch, which keep memory mapping
// out.
const sqlite3_io_methods CountTmpReads::kMethods = {
    3,
    [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
    &CountTmpReads::Read,
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
    [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
    [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
        return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
    &CountTmpReads::Fetch,
    &CountTmpReads::Unfetch,
};

// A database file of its own with `contacts` rows, closed (all in the file).
QString MakeDatabase(const QString& path, int contacts) {
    // The table is built here rather than by the program's schema, so the file holds only this
    // table and its index.
    sqlite3* db = OpenConnection(path);
    // The name column declares the pinyin collation, so both the index and any later read need it;
    // the index adds pages beyond those of the table.
    ExecSql(nullptr, db,
            "CREATE TABLE ContactList(name TEXT COLLATE pinyin, mobileNum TEXT, perNO INTEGER);"
            "CREATE INDEX contact_name ON ContactList(name)");
    // The recursive CTE counts x from 1 up to contacts, one row each: with contacts set to 3 it
    // yields 联系人1 to 联系人3, mobile numbers 13800000001 to 13800000003 and perNO 1 to 3.
    ExecSql(nullptr, db,
            "WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM i WHERE x<" +
                std::to_string(contacts) +
                ") INSERT INTO ContactList SELECT '联系人' || x, 13800000000 + x, x FROM i");
    CloseConnection(db);
    // Returns the path unchanged, so one call both builds the file and names it.
    return path;
}

// Writes `bytes` at `offset` of a file.
void Overwrite(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    // ReadWrite opens without truncating, so only the given bytes change and the file keeps its
    // size.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool Exists(const QString& path) {
    // QFileInfo::exists follows symlinks and is false for a dangling link, so isSymLink is checked
    // as well; a leftover link counts as existing.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Fixture whose SetUp adds two contacts to the program database, so every test begins with
// Original() as its content.
class DbBackup : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        AddContacts(g_pDB, {QStringLiteral("张三"), QStringLiteral("阿明")});
    }
    QString db() const { return SystemDatabasePath(); }
    // yyyy-MM-dd, the form the name of the daily copy takes.
    QString today() const { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }
    QStringList logLines() const { return LogLines(runLog()); }
    // The two SetUp names in pinyin order, as ContactNames returns them.
    static QStringList Original() { return {QStringLiteral("阿明"), QStringLiteral("张三")}; }
};

TEST_F(DbBackup, DailyCopyIsMadeOncePerDay) {
    // The first run creates the day's copy; the second, after a third contact is added, finds the
    // name already taken and leaves the file as it is.
    AutoBackupDatabase();
    AddContacts(g_pDB, {QStringLiteral("李四")});
    AutoBackupDatabase();

    const QString copy = m_folder->file(QStringLiteral("DbBak/%1.db3").arg(today()));
    // Hidden files are listed too, so no leftover of any kind can hide from the comparison.
    EXPECT_EQ(QDir(m_folder->file("DbBak")).entryList(QDir::Files | QDir::Hidden),
              QStringList{today() + QStringLiteral(".db3")});
    // The second run changed nothing: the copy is the first run's.
    EXPECT_EQ(NamesInFile(copy), Original());
    // The copy must be readable and writable by its owner only, mode bits 0600.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QStringList lines = logLines();
    // Exactly one success line naming the copy, written by the first run.
    EXPECT_EQ(lines.count(QStringLiteral("自动备份DB成功。") + copy), 1);
    // Finding the day's copy is no failure: an INFO line names it.
    EXPECT_EQ(lines.filter(QStringLiteral("自动备份DB失败")), QStringList{});
    EXPECT_EQ(lines.filter(QStringLiteral("今天已经自动备份过DB")),
              QStringList{QStringLiteral("INFO,今天已经自动备份过DB（文件已经存在）。") + copy});
}

TEST_F(DbBackup, DailyCopiesBeyondFiveNewestExpire) {
    // With today's copy there are seven; names compare without regard to
    // case, and only "*.db3" (in any case) is a copy.
    const QStringList old = {"2024-01-01.DB3", "2024-01-02.db3", "2024-01-03.db3",
                             "2024-01-04.DB3", "2024-01-05.db3", "2024-01-06.db3"};
    // The old copies need not be valid databases for expiry to count them.
    for (const QString& name : old)
        m_folder->writeFile("DbBak/" + name, "old copy");
    m_folder->writeFile("DbBak/x.txt", "not a copy");
    m_folder->writeFile("DbBak/1999-01-01.db3.bak", "not a copy");

    // Seven copies counting today's: the two oldest by name, 2024-01-01.DB3 and 2024-01-02.db3,
    // are removed, and the newest five stay.
    AutoBackupDatabase();

    QStringList left = QDir(m_folder->file("DbBak")).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"1999-01-01.db3.bak", "2024-01-03.db3", "2024-01-04.DB3", "2024-01-05.db3",
                                 "2024-01-06.db3", today() + ".db3", "x.txt"}));
    // Removals are logged newest first among the expired files, each line with the file's full
    // path.
    EXPECT_EQ(logLines().filter(QStringLiteral("删除过期的自动备份文件")),
              (QStringList{"删除过期的自动备份文件" + m_folder->file("DbBak/2024-01-02.db3"),
                           "删除过期的自动备份文件" + m_folder->file("DbBak/2024-01-01.DB3")}));
}

TEST_F(DbBackup, CopyWhileAnotherConnectionWrites) {
    // Enough rows for the copy to take many steps.
    QStringList many;
    // Six-digit zero-padded numbers give 20000 distinct names; with SetUp's two, the file holds
    // 20002 rows.
    for (int i = 0; i < 20000; ++i)
        many << QStringLiteral("联系人%1").arg(i, 6, 10, QLatin1Char('0'));
    AddContacts(g_pDB, many);

    const QString target = m_folder->file("copy.db3");
    // Another connection holds an open write transaction: the copy does not
    // wait for it and leaves its rows out.
    sqlite3* writer = OpenConnection(db());
    ASSERT_NE(writer, nullptr);
    // BEGIN IMMEDIATE takes the write lock at once, and the insert stays uncommitted for the whole
    // copy.
    ASSERT_EQ(ExecSql(nullptr, writer, "BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(ExecSql(nullptr, writer, "INSERT INTO ContactList (name, perNO) VALUES ('未提交', 999999)"),
              SQLITE_OK);
    int steps = 0;
    // Every progress report must keep copied within total; returning true lets the copy go on.
    DbCopyResult r = CopyDatabaseFile(db(), target, true, [&](int copied, int total) {
        EXPECT_LE(copied, total);
        ++steps;
        return true;
    });
    ASSERT_TRUE(r.ok()) << static_cast<int>(r.status) << " errno " << r.error;
    // More than one report shows the copy went ahead in steps rather than all at once.
    EXPECT_GT(steps, 1);
    QStringList names = NamesInFile(target);
    // 20000 added plus SetUp's two: the uncommitted row is absent.
    EXPECT_EQ(names.size(), 20002);
    EXPECT_FALSE(names.contains(QStringLiteral("<quick_check failed>")));
    EXPECT_FALSE(names.contains(QStringLiteral("未提交")));
    EXPECT_EQ(ExecSql(nullptr, writer, "COMMIT"), SQLITE_OK); // the writer was never disturbed
    CloseConnection(writer);

    // Another connection commits between two steps: it is not held up, and
    // the copy is the state the copy began with, whole and checked.
    steps = 0;
    r = CopyDatabaseFile(db(), target, true, [&](int, int) {
        // The fixture connection changes a committed row only on the first report, after the copy
        // has begun.
        if (++steps == 1) {
            EXPECT_EQ(ExecSql(nullptr, g_pDB, "UPDATE ContactList SET name='改名' WHERE perNO=999999"),
                      SQLITE_OK);
        }
        return true;
    });
    ASSERT_TRUE(r.ok()) << static_cast<int>(r.status) << " errno " << r.error;
    names = NamesInFile(target);
    // The 20002 earlier rows plus the row the writer committed above make 20003.
    EXPECT_EQ(names.size(), 20003);
    EXPECT_TRUE(names.contains(QStringLiteral("未提交")));
    // The rename made during the copy is absent, so the copy holds the state from its start.
    EXPECT_FALSE(names.contains(QStringLiteral("改名")));
    EXPECT_FALSE(names.contains(QStringLiteral("<quick_check failed>")));
    // Neither the temporary file nor a WAL file is left beside the target.
    EXPECT_FALSE(Exists(target + ".tmp"));
    EXPECT_FALSE(Exists(target + "-wal"));
}

TEST_F(DbBackup, CopyIsCheckedWithoutReadingItBack) {
    // 80000 rows make a file larger than 4 MiB (4 << 20 = 4194304 bytes).
    const QString source = MakeDatabase(m_folder->file("big.db3"), 80000);
    const qint64 size = QFileInfo(source).size();
    ASSERT_GT(size, 4 << 20); // well past a connection's page cache
    const QString target = m_folder->file("copy.db3");
    {
        // The counting VFS is the default only inside this block, so NamesInFile below reads
        // without it and adds nothing to the count.
        CountTmpReads reads;
        const DbCopyResult r = CopyDatabaseFile(source, target, false);
        ASSERT_TRUE(r.ok()) << static_cast<int>(r.status) << " errno " << r.error;
        // Less than a twentieth of the file's size may be read from the .tmp file; for a 5 MiB
        // copy that means under 262144 bytes, far less than reading the copy back whole.
        EXPECT_LT(reads.bytes(), size / 20) << "of " << size << " bytes";
    }
    // The copy is whole, sound and a file of its own (no WAL named in its header).
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(20);
    // Bytes 18 and 19 of a SQLite header are the file format's write and read versions; 1 means
    // rollback journal, 2 would mean WAL.
    EXPECT_EQ(head.at(18), 1);
    EXPECT_EQ(head.at(19), 1);
    const QStringList names = NamesInFile(target);
    // Exactly the 80000 generated rows, and no marker from NamesInFile.
    EXPECT_EQ(names.size(), 80000);
    EXPECT_FALSE(names.contains(QStringLiteral("<quick_check failed>")));
}

TEST_F(DbBackup, DamagedDatabaseNeverReplacesTheLastGoodCopy) {
    const QString source = MakeDatabase(m_folder->file("damaged.db3"), 20000);
    // A page in the middle claims far more cells than it can hold: the pages
    // copy as they are, the check finds it.
    const qint64 pages = QFileInfo(source).size() / 4096;
    // Offset 3 of a b-tree page header is its two-byte cell count; with 600 pages of 4096 bytes,
    // the write lands at 300 * 4096 + 3 = 1228803 and sets the count to 65535.
    Overwrite(source, (pages / 2) * 4096 + 3, QByteArray("\xff\xff", 2));
    struct Case {
        const char* what;
        bool writerActive; // another connection holds the write lock during the copy
    } cases[] = {{"checked while copied", false}, {"checked after the copy", true}};
    const QByteArray older = "the last good copy";
    // Each case starts from the same older content in daily.db3, so a replaced file would show up
    // as a changed read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_folder->writeFile("daily.db3", older);
        sqlite3* writer = nullptr;
        // The write lock is held on the source for the whole copy, and the damaged page must still
        // be caught.
        if (c.writerActive) {
            writer = OpenConnection(source);
            ASSERT_EQ(ExecSql(nullptr, writer, "BEGIN IMMEDIATE"), SQLITE_OK);
        }
        const DbCopyResult r = CopyDatabaseFile(source, m_folder->file("daily.db3"), true);
        // Both cases must end in CheckFailed, with the older content unchanged and no temporary
        // file left.
        EXPECT_EQ(r.status, DbCopyStatus::CheckFailed);
        EXPECT_EQ(m_folder->readFile("daily.db3"), older);
        EXPECT_FALSE(Exists(m_folder->file("daily.db3.tmp")));
        // In the first case writer is still null here.
        CloseConnection(writer);
    }
}

TEST_F(DbBackup, FailedCopyKeepsOlderBackup) {
    const QString target = m_folder->file("older.bak");
    const QByteArray older = "an older backup";
    struct Case {
        const char* what;
        DbCopyProgress progress;
    } cases[] = {
        {"stopped at the first step", [](int, int) { return false; }},
        {"stopped at the last step", [](int copied, int total) { return copied < total; }},
    };
    // The first callback refuses at once; the second lets every step run except the last, when
    // copied equals total.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_folder->writeFile("older.bak", older);
        const DbCopyResult r = CopyDatabaseFile(db(), target, true, c.progress);
        EXPECT_EQ(r.status, DbCopyStatus::Aborted);
        // BackupDatabaseTo with the same callback fails too, returning 355 rather than a status.
        EXPECT_EQ(BackupDatabaseTo(target, c.progress), 355);
        EXPECT_EQ(m_folder->readFile("older.bak"), older);
        EXPECT_FALSE(Exists(target + ".tmp"));
    }
    // Two aborted lines in all over the two cases.
    EXPECT_EQ(logLines().filter(QStringLiteral("ERROR,BackupDatabase,aborted,")).size(), 2);

    if (::geteuid() != 0) { // root writes into any folder
        QDir().mkpath(m_folder->file("locked"));
        m_folder->writeFile("locked/older.bak", older);
        ::chmod(QFile::encodeName(m_folder->file("locked")).constData(), 0500);
        // With the folder at mode 0500, nothing can be created or renamed inside it, so the backup
        // fails with 355; write permission is then given back so that the fixture can remove the
        // folder.
        EXPECT_EQ(BackupDatabaseTo(m_folder->file("locked/older.bak")), 355);
        ::chmod(QFile::encodeName(m_folder->file("locked")).constData(), 0700);
        EXPECT_EQ(m_folder->readFile("locked/older.bak"), older);
    }

    // The copy is complete but cannot take the name: what has it stays.
    m_folder->writeFile("taken.bak/inside", older);
    // taken.bak is a folder that is not empty, so renaming the finished copy onto it fails; rename
    // reports EISDIR when the new name is a directory and the old one is not.
    const DbCopyResult taken = CopyDatabaseFile(db(), m_folder->file("taken.bak"), true);
    EXPECT_EQ(taken.status, DbCopyStatus::PublishFailed);
    EXPECT_EQ(taken.error, EISDIR);
    EXPECT_EQ(m_folder->readFile("taken.bak/inside"), older);
    // The finished .tmp file is removed after the rename fails.
    EXPECT_FALSE(Exists(m_folder->file("taken.bak.tmp")));

    // A complete copy does replace it.
    EXPECT_EQ(BackupDatabaseTo(target), 354);
    // Here 354 marks success, and the replaced file holds the two SetUp contacts.
    EXPECT_EQ(NamesInFile(target), Original());
}

TEST_F(DbBackup, BackupRefusesTheLiveDatabase) {
    // link.bak is a symlink to the live file, one of four spellings of that file below.
    ASSERT_EQ(::symlink(QFile::encodeName(db()).constData(),
                        QFile::encodeName(m_folder->file("link.bak")).constData()),
              0);
    // The live path itself, its WAL file, a path through .. that resolves to it, and the symlink.
    const QString targets[] = {db(), db() + "-wal", m_folder->file("DB/../DB/SystemData.db3"),
                               m_folder->file("link.bak")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        // Each one is refused with 355, and the open database still reads its two contacts.
        EXPECT_EQ(BackupDatabaseTo(target), 355);
        EXPECT_EQ(ContactNames(g_pDB), Original());
    }
    // The link itself was not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(m_folder->file("link.bak")).isSymLink());
    // Opened afresh, the file also holds only the two contacts.
    EXPECT_EQ(NamesInFile(db()), Original());
}

TEST_F(DbBackup, RestoreRefusesWhatIsNoBackup) {
    // A real backup, to make the scrambled one from.
    ASSERT_EQ(BackupDatabaseTo(m_folder->file("good.bak")), 354);
    m_folder->writeFile("short.bak", "SQLite forma"); // 12 bytes
    // Begins "SQLite Format" with a capital F, so it differs from the header magic at its eighth
    // byte.
    m_folder->writeFile("text.bak", "SQLite Format is what this text talks about.\n");
    // The exact 16-byte magic followed by 4080 bytes of 0x7f, 4096 bytes in all, so only the rest
    // of the header can show that this is no database.
    m_folder->writeFile("fake.bak", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x7f'));
    m_folder->writeFile("scrambled.bak", ScrambleBackup(m_folder->readFile("good.bak")));
    // A folder named like a backup cannot be opened as a file.
    QDir().mkpath(m_folder->file("folder.bak"));

    const QString open = "ERROR,恢复备份数据库时，打开备份文件出错！";
    const QString header = "ERROR,恢复备份数据库时，读取备份文件头出错！";
    const QString format = "ERROR,恢复备份数据库时，备份文件格式错误！";
    struct Case {
        QString file;
        int id;
        QString line;
    } cases[] = {
        {m_folder->file("missing.bak"), 357, open},
        {m_folder->file("folder.bak"), 357, open},
        {db(), 357, open},
        {m_folder->file("short.bak"), 358, header},
        {m_folder->file("text.bak"), 359, format},
        {m_folder->file("fake.bak"), 359, format},
        {m_folder->file("scrambled.bak"), 359, format},
    };
    // The bytes of the live file, compared at the end to show that no case wrote to it.
    const QByteArray live = m_folder->readFile("DB/SystemData.db3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        int stops = 0;
        int resumes = 0;
        // The callbacks count their calls; a rejected file must never stop or resume the workers.
        EXPECT_EQ(RestoreDatabaseFile(
                      c.file, [&] { ++stops; }, [&] { ++resumes; }),
                  c.id);
        EXPECT_EQ(stops, 0);
        EXPECT_EQ(resumes, 0);
        // The latest log line is the error line of this case.
        EXPECT_EQ(logLines().last(), c.line);
        EXPECT_FALSE(Exists(db() + ".tmp"));
        ASSERT_NE(g_pDB, nullptr);
        // The fixture connection stays open and unchanged.
        EXPECT_EQ(ContactNames(g_pDB), Original());
    }
    EXPECT_EQ(m_folder->readFile("DB/SystemData.db3"), live);
}

TEST_F(DbBackup, RestorePutsTheBackupInPlace) {
    const QString backup = m_folder->file("good.bak");
    // 354 is the success result, as in the other tests.
    ASSERT_EQ(BackupDatabaseTo(backup), 354);
    // After the backup, the database moves away from it: 张三 deleted, 李四 added.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM ContactList WHERE name='张三'"), SQLITE_OK);
    AddContacts(g_pDB, {QStringLiteral("李四")});
    ASSERT_TRUE(Exists(db() + "-wal")); // changes waiting in the log of the old file

    int stops = 0;
    int resumes = 0;
    // 360 is the result of a successful restore; the stop callback runs once and the resume
    // callback never.
    EXPECT_EQ(RestoreDatabaseFile(
                  backup, [&] { ++stops; }, [&] { ++resumes; }),
              360);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(resumes, 0); // the program ends on the restored file
    // The restore leaves the program with no open connection.
    EXPECT_EQ(g_pDB, nullptr);
    // No WAL, shared-memory or temporary file remains, so the old file's pending log cannot be
    // applied to the restored one.
    for (const char* suffix : {"-wal", "-shm", ".tmp"})
        EXPECT_FALSE(Exists(db() + suffix)) << suffix;

    // Reopening gives the backup's content, the two SetUp contacts.
    ASSERT_EQ(OpenDatabase(), 0);
    EXPECT_EQ(ContactNames(g_pDB), Original());
    EXPECT_EQ(NamesInFile(backup), Original()); // the chosen file only read
}

TEST_F(DbBackup, FailedRestoreKeepsTheDatabase) {
    const QString backup = m_folder->file("good.bak");
    ASSERT_EQ(BackupDatabaseTo(backup), 354);
    // The database now has three contacts, one more than the backup.
    AddContacts(g_pDB, {QStringLiteral("李四")});
    const QStringList now = {QStringLiteral("阿明"), QStringLiteral("李四"), QStringLiteral("张三")};

    // Shared with the first case's callback and cleared after each case.
    sqlite3* reader = nullptr;
    sqlite3_stmt* reading = nullptr;
    struct Case {
        const char* what;
        std::function<void()> stopWorkers;
    } cases[] = {
        // A worker that did not stop: it still reads the old file.
        {"a reader left",
         [&] {
             reader = OpenConnection(db());
             sqlite3_prepare_v2(reader, "SELECT name FROM ContactList", -1, &reading, nullptr);
             // A stepped statement keeps a read transaction open on the old file while the restore
             // runs.
             sqlite3_step(reading);
         }},
        // The prepared copy vanished: the rename fails after every connection closed.
        {"the copy gone", [&] { QFile::remove(db() + ".tmp"); }},
    };
    // Counts the error lines expected so far, since the log keeps the lines of earlier cases.
    int failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The workers start again once the old file is open again, and only then.
        int resumes = 0;
        bool openAtResume = false;
        // Both cases return kRestoreFailed, and the resume callback runs once, with g_pDB already
        // open again.
        EXPECT_EQ(RestoreDatabaseFile(backup, c.stopWorkers,
                                      [&] {
                                          ++resumes;
                                          openAtResume = g_pDB != nullptr;
                                      }),
                  kRestoreFailed);
        EXPECT_EQ(resumes, 1);
        EXPECT_TRUE(openAtResume);
        // sqlite3_finalize accepts null, so this also runs for the second case, where nothing was
        // prepared.
        sqlite3_finalize(reading);
        reading = nullptr;
        CloseConnection(reader);
        reader = nullptr;
        ASSERT_NE(g_pDB, nullptr);
        // All three contacts from before the restore are there.
        EXPECT_EQ(ContactNames(g_pDB), now);
        EXPECT_FALSE(Exists(db() + ".tmp"));
        EXPECT_EQ(logLines().filter(QStringLiteral("ERROR,RestoreDatabase,")).size(), ++failures);
    }
    // The database is the old one in every respect: it takes writes.
    AddContacts(g_pDB, {QStringLiteral("王五")});
    // Four contacts after the write.
    EXPECT_EQ(ContactNames(g_pDB).size(), 4);
}

} // namespace
