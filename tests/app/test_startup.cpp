// Start-up decisions taken before the first window: language, the converter
// hand-over probes, skins, the companions and the program's inbox.
#include "core/companions.h"
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "core/startup.h"
#include "core/string_table.h"
#include "gui/main/skin.h"
#include "gui/shell/app_control.h"
#include "platform/instance_channel.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <QLocale>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// StartupTest builds on ProgramFolderTest, whose m_folder is the folder the start-up functions
// below read, write and start companions from; the helpers let a test see how a companion was
// started without running the real one.
class StartupTest : public ProgramFolderTest {
protected:
    // A stub companion: records its arguments (one per line) and its working
    // folder in <name>.args.
    void writeStub(const char* name, mode_t mode = 0755) {
        // The script's absolute path is written into it, so the .args file lands beside the stub
        // whatever working folder the companion gets; ": >" empties it first, so the file holds
        // only the latest start.
        const QString path = m_folder->file(QString::fromLatin1(name));
        m_folder->writeFile(
            QString::fromLatin1(name),
            QByteArray("#!/bin/sh\nout=\"") + path.toUtf8() +
                ".args\"\n: > \"$out\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                "printf 'cwd=%s\\n' \"$(pwd)\" >> \"$out\"\n");
        ::chmod(path.toUtf8().constData(), mode);
    }
    // Removing the old record makes stubArgs wait for the next start instead of returning the
    // previous start's lines at once.
    void forgetArgs(const char* name) { QFile::remove(m_folder->file(QString::fromLatin1(name) + ".args")); }
    // The stub writes the "cwd=" line last, so waiting for it avoids reading a half-written
    // record; after waitMs (scaled by TimeBoundMs) whatever is there is returned and fails the
    // comparison.
    QByteArray stubArgs(const char* name, int waitMs = 3000) {
        const QString args = QString::fromLatin1(name) + ".args";
        WaitUntil([&] { return m_folder->readFile(args).contains("cwd="); },
                  std::chrono::milliseconds(TimeBoundMs(waitMs)));
        return m_folder->readFile(args);
    }
};

// What a killed run was writing in the program folder goes at the next
// start; anything merely named like it stays.
TEST_F(StartupTest, LeftTemporariesOfTheProgramAndNothingElseAreRemoved) {
    // Each row says whether RemoveLeftTemporaries must delete it; every false row differs from a
    // true one by a single detail, such as a five-character suffix, an extra ending, an
    // underscore, the wrong folder or the wrong base name.
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"CsqxConfig.ini.tmp-Ab3dE9", true},
        {"ServerInfo.ini.tmp-000000", true},
        {"DB/SystemData.db3.tmp", true},
        {"DB/SystemData.db3.tmp-journal", true},
        {"DB/SystemData.db3.tmp-wal", true},
        {"DB/SystemData.db3.tmp-shm", true},
        {"DB/SystemData.db3.plain-zZ9yX8", true},
        {"DB/CustomerData.db3.plain-q1W2e3", true},
        {"DbBak/2026-12-01.db3.tmp", true},
        {"DbBak/2026-12-01.db3.tmp-journal", true},
        {"notes.tmp", false},
        {"CsqxConfig.ini.tmp-12345", false}, // five characters
        {"CsqxConfig.ini.tmp-Ab3dE9.bak", false},
        {"CsqxConfig.ini.tmp-Ab_dE9", false},
        {".tmp-abcdef", false},
        {"SystemData.db3.tmp", false}, // not in DB
        {"DB/SystemData.db3.tmp.bak", false},
        {"DB/SystemData.db3.tmp-journal2", false},
        {"DB/Other.db3.tmp", false},
        {"DB/SystemData.db3.plain-12345", false},
        {"DbBak/2026-12-01.db3", false},
        {"DbBak/notes.tmp", false},
        {"enc/run.txt.tmp-abcdef", false}, // not a folder of settings
        {"lib.so.new-abcdef", false},      // the updater's, removed by the updater
    };
    for (const auto& f : files)
        m_folder->writeFile(QString::fromUtf8(f.name), "content");
    // Named like temporaries, but not regular files.
    ASSERT_TRUE(QDir().mkpath(m_folder->file(QStringLiteral("dir.ini.tmp-abcdef"))));
    // A link named like a temporary must be left as a link; its target notes.tmp is itself a kept
    // file.
    ASSERT_TRUE(QFile::link(m_folder->file(QStringLiteral("notes.tmp")),
                            m_folder->file(QStringLiteral("link.ini.tmp-abcdef"))));
    ASSERT_TRUE(QFile::link(m_folder->file(QStringLiteral("notes.tmp")),
                            m_folder->file(QStringLiteral("DB/SystemData.db3.tmp-shm2"))));

    QStringList expected;
    for (const auto& f : files)
        if (f.removed)
            expected << QString::fromUtf8(f.name);
    // The names come back relative to the program folder in no order the test relies on; sorting
    // both lists makes the comparison one of sets.
    QStringList removed = RemoveLeftTemporaries();
    removed.sort();
    expected.sort();
    EXPECT_EQ(removed, expected);
    // Checking the disk as well as the returned list catches a file removed but not reported, or
    // reported but not removed.
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(m_folder->file(QString::fromUtf8(f.name))), !f.removed) << f.name;
    EXPECT_TRUE(QFileInfo(m_folder->file(QStringLiteral("dir.ini.tmp-abcdef"))).isDir());
    EXPECT_TRUE(QFileInfo(m_folder->file(QStringLiteral("link.ini.tmp-abcdef"))).isSymLink());
    // The database itself must survive the removal of its .tmp, -journal, -wal and -shm relatives.
    EXPECT_TRUE(QFileInfo::exists(m_folder->file(QStringLiteral("DB/SystemData.db3"))));
}

TEST_F(StartupTest, LanguageFromLanguageIni) {
    struct Case {
        QByteArray bytes;
        int expected;
    } cases[] = {
        {QByteArray("\x09\x04\x00\x00", 4), kLangEnglish},
        {QByteArray("\x04\x08\x00\x00", 4), kLangChinese},
        {QByteArray("\x04\x08\x00\x00trailing", 12), kLangChinese}, // only four bytes count
    };
    // Each case overwrites Language.ini and expects its own result, so ReadLanguageSetting reads
    // the file on every call.
    for (const auto& c : cases) {
        m_folder->writeFile("Language.ini", c.bytes);
        EXPECT_EQ(ReadLanguageSetting(), c.expected);
    }
}

TEST_F(StartupTest, OtherIdsOfAKnownLanguageChooseByPrimaryLanguage) {
    // For a language the program does not know, the system locale decides, so the expected value
    // is worked out the same way instead of being fixed.
    const int localeRule = QLocale::system().language() == QLocale::Chinese ? kLangChinese : kLangEnglish;
    struct Case {
        QByteArray bytes;
        int id;       // what ReadLanguageSetting gives (and start-up logs)
        int language; // what SetUiLanguage then chooses
    } cases[] = {
        {QByteArray("\x09\x08\x00\x00", 4), 2057, kLangEnglish},     // English (UK)
        {QByteArray("\x04\x04\x00\x00", 4), 1028, kLangChinese},     // Chinese (traditional)
        {QByteArray("\x04\x10\x00\x00", 4), 4100, kLangChinese},     // Chinese (Singapore)
        {QByteArray("\x11\x04\x00\x00", 4), localeRule, localeRule}, // Japanese: the locale decides
    };
    // ReadLanguageSetting keeps the id of a variant of a known language, and SetUiLanguage maps it
    // to English or Chinese; for the unknown language the reader already gives localeRule.
    for (const auto& c : cases) {
        m_folder->writeFile("Language.ini", c.bytes);
        const int id = ReadLanguageSetting();
        EXPECT_EQ(id, c.id);
        EXPECT_TRUE(SetUiLanguage(id)) << id;
        EXPECT_EQ(UiLanguage(), c.language) << id;
    }
    // UiLanguage is shared by every test of the process, so it is set back to Chinese for the ones
    // after this.
    SetUiLanguage(kLangChinese);
}

// The hand-over needs crm.mdb in the program folder and both probed tables, ContactList and
// sendInfo, reported Empty; g_pDB is the fixture's open database.
TEST_F(StartupTest, ConverterHandOverNeedsTwoEmptyTablesThatCouldBeSeen) {
    EXPECT_FALSE(OldDatabaseWaitsForConversion(g_pDB)); // no crm.mdb
    m_folder->writeFile("crm.mdb", "old data");
    EXPECT_TRUE(OldDatabaseWaitsForConversion(g_pDB));
    EXPECT_EQ(ProbeTableRows(g_pDB, "ContactList"), ProbeResult::Empty);

    // One row in sendInfo is enough to refuse; deleting it again leaves the missing table as the
    // only reason for the next refusal.
    ExecSql(nullptr, g_pDB, "INSERT INTO sendInfo (content) VALUES ('x')");
    EXPECT_EQ(ProbeTableRows(g_pDB, "sendInfo"), ProbeResult::HasRows);
    EXPECT_FALSE(OldDatabaseWaitsForConversion(g_pDB));
    ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo");

    // A table that cannot be read is no empty table: nothing is converted over it.
    ExecSql(nullptr, g_pDB, "DROP TABLE sendInfo");
    // A probe of a dropped table is neither Empty nor HasRows; it is logged as a database error,
    // never as an interruption.
    EXPECT_FALSE(OldDatabaseWaitsForConversion(g_pDB));
    EXPECT_TRUE(runLog().contains(QStringLiteral("MY ERROR:访问数据库出错")));
    EXPECT_FALSE(runLog().contains(QStringLiteral("interrupted")));
}

// The skin named under [DefaultSkin] is found in urf, and LoadSkin makes its text the
// application's style sheet.
TEST_F(StartupTest, SkinsAreStyleSheetsAndOnlyText) {
    m_folder->writeFile("urf/blue.urf", "QDialog { background: #0000ff; }");
    // Bytes that are not text make a skin LoadSkin must refuse.
    m_folder->writeFile("urf/binary.urf", QByteArray("\x00\xff\xfe skin", 8));
    m_folder->writeFile("CsqxConfig.ini", "[DefaultSkin]\ndefaultS=blue.urf\n");
    EXPECT_EQ(ConfiguredSkinPath(), m_folder->file("urf/blue.urf"));
    EXPECT_TRUE(LoadSkin(ConfiguredSkinPath()));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#0000ff")));
    EXPECT_FALSE(LoadSkin(m_folder->file("urf/binary.urf")));
    EXPECT_FALSE(LoadSkin(QString()));
    // A refused load leaves the style sheet set earlier in place; only UnloadSkin clears it.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#0000ff"))); // a refused file changes nothing
    UnloadSkin();
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    // A name that climbs out of urf yields an empty path, so no file elsewhere in the program
    // folder is read as a skin.
    m_folder->writeFile("CsqxConfig.ini", "[DefaultSkin]\ndefaultS=../DB/SystemData.db3\n");
    EXPECT_TRUE(ConfiguredSkinPath().isEmpty());
}

// Each path would trip a plain read: a FIFO that blocks, a link to an endless device, a file one
// byte over 4 MiB, and a folder.
TEST_F(StartupTest, OnlyRegularSkinFilesAreRead) {
    QDir().mkpath(m_folder->file("urf"));
    ASSERT_EQ(::mkfifo(m_folder->file("urf/pipe.urf").toUtf8().constData(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", m_folder->file("urf/zero.urf").toUtf8().constData()), 0);
    m_folder->writeFile("urf/big.urf", QByteArray(4 * 1024 * 1024 + 1, 'a'));
    for (const char* name : {"urf/pipe.urf", "urf/zero.urf", "urf/big.urf", "urf"}) {
        // A FIFO without a writer would block a plain open for ever.
        std::atomic<bool> done{false};
        bool loaded = true;
        // LoadSkin runs on its own thread so a blocked open stalls that thread and not the test;
        // loaded starts true, so a call that never finishes cannot count as a refusal.
        std::thread loader([&] {
            loaded = LoadSkin(m_folder->file(QString::fromLatin1(name)));
            done = true;
        });
        WaitUntil([&] { return done.load(); }, std::chrono::milliseconds(TimeBoundMs(5000)));
        // Opening the FIFO for writing lets a reader stuck in its open return, so the join below
        // cannot hang.
        if (!done) {
            // Unblock the reader so the test can end, then fail.
            QFile writer(m_folder->file(QString::fromLatin1(name)));
            writer.open(QIODevice::WriteOnly);
        }
        loader.join();
        EXPECT_TRUE(done.load()) << name;
        EXPECT_FALSE(loaded) << name;
    }
    // None of the refused paths may have set a style sheet.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,LoadSkin,not a regular file")));
}

// StartUpdater passes the address and, when its second argument is true, "/hide" as separate
// arguments; every companion must run with the program folder as its working folder.
TEST_F(StartupTest, CompanionsStartFromTheProgramFolderWithArgumentLists) {
    writeStub("Brannock");
    writeStub("Keldrune");
    ASSERT_TRUE(StartUpdater(QStringLiteral("http://127.0.0.1:1/update.dat"), true));
    EXPECT_EQ(stubArgs("Brannock"),
              "http://127.0.0.1:1/update.dat\n/hide\ncwd=" + m_folder->path().toUtf8() + "\n");
    // An empty address is an argument of its own, never confused with "/hide".
    forgetArgs("Brannock");
    ASSERT_TRUE(StartUpdater(QString(), false));
    // An empty address with no hiding reaches the stub as one empty argument: the lone newline
    // before "cwd=".
    EXPECT_EQ(stubArgs("Brannock"), "\ncwd=" + m_folder->path().toUtf8() + "\n");
    ASSERT_TRUE(StartConverter(true));
    EXPECT_EQ(stubArgs("Keldrune"), "/auto\ncwd=" + m_folder->path().toUtf8() + "\n");

    // Rewritten with mode 0644 the stub is not executable, so StartUpdater returns false and logs
    // the failed start.
    writeStub("Brannock", 0644); // not executable: not started, and said so
    EXPECT_FALSE(StartUpdater(QStringLiteral("x"), true));
    EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,start Brannock")));
}

// The waiting updater arrives with mode 0600; after the move Brannock has the new content and
// 0750, the mode of the file it replaced.
TEST_F(StartupTest, WaitingUpdaterReplacesTheOldOneKeepingItsMode) {
    writeStub("Brannock", 0750);
    m_folder->writeFile("temp/Brannock", "#!/bin/sh\necho new\n");
    ::chmod(m_folder->file("temp/Brannock").toUtf8().constData(), 0600);
    MoveWaitingUpdater();
    EXPECT_EQ(m_folder->readFile("Brannock"), "#!/bin/sh\necho new\n");
    EXPECT_FALSE(QFile::exists(m_folder->file("temp/Brannock")));
    struct stat st {};
    ::stat(m_folder->file("Brannock").toUtf8().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0750u);

    // A move that fails keeps the old updater.
    QDir().mkpath(m_folder->file("temp/Brannock/inside"));
    MoveWaitingUpdater();
    EXPECT_EQ(m_folder->readFile("Brannock"), "#!/bin/sh\necho new\n");
    EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,move temp/Brannock")));
}

TEST_F(StartupTest, WaitingUpdaterWhoseModeCannotBeSetIsLogged) {
    writeStub("Brannock", 0750);
    m_folder->writeFile("temp/Brannock", "#!/bin/sh\necho new\n");
    // SetChmodForTests swaps the chmod the start-up code calls and returns the one before,
    // restored right after the move so later tests use the real call.
    const ChmodFunction previous = SetChmodForTests([](const char*, mode_t) {
        errno = EROFS;
        return -1;
    });
    MoveWaitingUpdater();
    SetChmodForTests(previous);
    // A failed chmod does not undo the move: the new updater stays in place, and the log line
    // carries the errno text and the wanted mode in octal.
    EXPECT_EQ(m_folder->readFile("Brannock"), "#!/bin/sh\necho new\n");
    EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,chmod Brannock,") +
                                  QString::fromLocal8Bit(std::strerror(EROFS)) +
                                  QStringLiteral(",mode=750")));
}

// The inbox: one listener per user (the tests use a folder of their own for
// it), length-prefixed messages, acknowledged.
class InboxTest : public ::testing::Test {
protected:
    // A fresh temporary XDG_RUNTIME_DIR gives each test its own lock file and socket, apart from
    // any running program's.
    void SetUp() override {
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }
    QTemporaryDir m_dir;
    QByteArray m_oldRuntime;
};

TEST_F(InboxTest, OneListenerAndMessagesArrive) {
    EXPECT_FALSE(SendInstanceMessage("show", 200)); // nobody listens
    InstanceServer first;
    ASSERT_TRUE(first.listen());
    InstanceServer second;
    // first holds the lock, so a second listen in the same process fails as a second start would.
    EXPECT_FALSE(second.listen());

    QList<QByteArray> received;
    QObject::connect(&first, &InstanceServer::messageReceived, [&](const QByteArray& m) { received << m; });
    // The message is passed as bytes, and its non-ASCII tail must arrive byte for byte.
    QByteArray gbk("SendSMS,|,|13800000000,|,|\xc4\xe3\xba\xc3");
    bool delivered = false;
    // The sender blocks; the listener answers from the event loop.
    std::thread sender([&] { delivered = SendInstanceMessage(gbk); });
    WaitUntil([&] { return !received.isEmpty(); }, std::chrono::milliseconds(TimeBoundMs(3000)));
    sender.join();
    EXPECT_TRUE(delivered);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front(), gbk);
}

// InstanceRunning asks whether a live process holds the lock, not whether the lock file exists.
TEST_F(InboxTest, OnlyALiveHolderMakesASecondStart) {
    EXPECT_FALSE(InstanceRunning()); // no lock file yet
    {
        InstanceServer first;
        ASSERT_TRUE(first.listen());
        EXPECT_TRUE(InstanceRunning());
        InstanceServer second;
        EXPECT_FALSE(second.listen());
        EXPECT_EQ(second.failure(), InstanceServer::Failure::AnotherInstance);
    }
    EXPECT_FALSE(InstanceRunning()); // the file stays, the lock went

    // A lock file that cannot be opened or locked is no other instance.
    const QString lock = InstanceLockPath();
    // A folder at the lock's path cannot be opened or locked: listen fails with Error, not
    // AnotherInstance, and names the path.
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QDir().mkpath(lock));
    InstanceServer blocked;
    EXPECT_FALSE(blocked.listen());
    EXPECT_EQ(blocked.failure(), InstanceServer::Failure::Error);
    EXPECT_TRUE(blocked.errorString().contains(lock));
    ASSERT_TRUE(QDir(lock).removeRecursively());

    // Nor is a lock file that is a link: it would lock (or create) elsewhere.
    ASSERT_EQ(::symlink(m_dir.filePath(QStringLiteral("elsewhere")).toUtf8().constData(),
                        lock.toUtf8().constData()),
              0);
    InstanceServer linked;
    EXPECT_FALSE(linked.listen());
    EXPECT_EQ(linked.failure(), InstanceServer::Failure::Error);
    // Listening must not create the link's target through the link.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("elsewhere"))));
}

// With neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME set, the inbox folder must be
// HOME/.cache/Corvelane, with the lock inside it.
TEST(InboxFolder, WithoutARuntimeFolderAFolderOfTheUsersOwn) {
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    QTemporaryDir home;
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString folder = InstanceFolder();
    const QString lock = InstanceLockPath();
    bool listened = false;
    {
        InstanceServer server;
        listened = server.listen();
    }
    // The environment is restored before any check, so a failing assertion cannot leave later
    // tests with this test's HOME and runtime folder.
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("HOME", oldHome);
    if (!oldCache.isEmpty())
        qputenv("XDG_CACHE_HOME", oldCache);

    EXPECT_EQ(folder, home.path() + QStringLiteral("/.cache/Corvelane"));
    EXPECT_TRUE(lock.startsWith(folder + QLatin1Char('/')));
    EXPECT_TRUE(listened);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.toUtf8().constData(), &st), 0);
    // lstat checks the folder itself, not a link's target, and the mode must give the user alone
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InboxTest, SocketLeftBehindDoesNotStopAStart) {
    {
        InstanceServer dead;
        ASSERT_TRUE(dead.listen());
        // The lock goes with the process; here it goes with the object, the
        // socket file stays as a crash would leave it.
    }
    // If the dead server's socket file is gone, an empty file takes its place, so the next listen
    // always meets something at the socket's path and must clear it rather than fail.
    QFile leftover(InstanceChannelName());
    if (!leftover.exists()) {
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    InstanceServer next;
    EXPECT_TRUE(next.listen());
}

// The inner dialog opens from a zero timer inside outer's exec, and the quit arrives from another
// timer inside inner's exec, so both are open when it comes; both must end Rejected.
TEST(AppControl, QuitEndsTheOpenDialogs) {
    QDialog outer;
    int outerResult = -1, innerResult = -1;
    QTimer::singleShot(0, [&] {
        QDialog inner(&outer);
        QTimer::singleShot(0, [] { HandleInstanceMessage("quit"); });
        innerResult = inner.exec();
    });
    outerResult = outer.exec();
    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_EQ(outerResult, QDialog::Rejected);
    // The quit request stays set after the dialogs close; ClearQuitRequest resets it for the tests
    // that follow.
    EXPECT_TRUE(QuitRequested());
    ClearQuitRequest();
}

} // namespace
