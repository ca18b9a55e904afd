// The companions' utilities and day log.
#include "tests/support/test_helpers.h"
#include "tests/updater/updater_sandbox.h"
#include "updater/companion_log.h"
#include "updater/companion_replace.h"
#include "updater/companion_utils.h"
#include "updater/confined_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using UpdaterUtilities = UpdaterSandbox;

// Trailing separators and backslashes are both accepted, and an existing folder counts as success.
TEST_F(UpdaterUtilities, CreateFolderPathMakesEachLevelAndRefusesRelativePaths) {
    EXPECT_TRUE(CreateFolderPath(prog(QStringLiteral("a/b/"))));
    EXPECT_TRUE(QFileInfo(prog(QStringLiteral("a/b"))).isDir());
    EXPECT_TRUE(CreateFolderPath(prog(QStringLiteral("c\\d\\e"))));
    EXPECT_TRUE(QFileInfo(prog(QStringLiteral("c/d/e"))).isDir());
    EXPECT_TRUE(CreateFolderPath(prog(QStringLiteral("a/b")))); // exists already

    const QString cwd = QDir::currentPath();
    // The working folder is moved to the sandbox root, so a relative path, if it were created,
    // would show up under root where the check below looks.
    ASSERT_TRUE(QDir::setCurrent(root()));
    EXPECT_FALSE(CreateFolderPath(QStringLiteral("rel/x")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/rel")));
    // Restored so later tests do not run inside the sandbox.
    QDir::setCurrent(cwd);
}

// tm_isdst = -1 lets mktime decide daylight saving, so the round trip yields the same wall time in
// any zone. tm_mon 5 is June because months count from 0. The format joins the date with dashes
// and the time with underscores.
TEST_F(UpdaterUtilities, GetTimeStringFormatsLocalTime) {
    std::tm tm{};
    tm.tm_year = 2012 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 9;
    tm.tm_hour = 7;
    tm.tm_min = 5;
    tm.tm_sec = 3;
    tm.tm_isdst = -1;
    EXPECT_EQ(GetTimeString(std::mktime(&tm)), QStringLiteral("2012-06-09 07_05_03"));
}

// Non-ASCII characters are escaped per UTF-8 byte in upper-case hex. "+", "=", "&" and "?" pass
// through. "%", "#", the quote, tab and DEL are escaped, since each would change how the path is
// read.
TEST_F(UpdaterUtilities, UrlEncodePathEscapesOnlyWhatBreaksAPath) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"/upd/a b.txt", "/upd/a%20b.txt"},         {"/upd/中.dll", "/upd/%E4%B8%AD.dll"},
        {"/a+b/c=d&e?f", "/a+b/c=d&e?f"},           {"/50%#x\"y", "/50%25%23x%22y"},
        {std::string("/t\tn\x7f", 5), "/t%09n%7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncodePath(c.in), c.out) << c.in;
}

// Each case runs through the file and the in-memory entry points.
TEST_F(UpdaterUtilities, UnGzipAcceptsOnlyOneCompleteMemberWithinItsBounds) {
    // 15 bytes repeated 2000 times give 30,000 bytes, enough to compress well.
    const QByteArray content = QByteArray("packed content ").repeated(2000);
    const QByteArray gz = Gzip(content);
    // A bomb: 4 MiB of zeros packed into a few KiB.
    const QByteArray zeros(4 << 20, '\0');
    const QByteArray bomb = Gzip(zeros);
    constexpr qint64 kCap = kUnGzipMaxOutput;
    constexpr qint64 kReserve = kUnGzipDiskReserve;
    const struct {
        const char* name;
        QByteArray source;
        qint64 cap;
        qint64 reserve;
        bool ok;
        QByteArray result;
    } cases[] = {
        {"valid", gz, kCap, kReserve, true, content},
        {"empty source", QByteArray(), kCap, kReserve, false, QByteArray()},
        {"truncated", gz.left(gz.size() / 2), kCap, kReserve, false, QByteArray()},
        {"not gzip", QByteArray("plain text, never packed"), kCap, kReserve, false, QByteArray()},
        {"second member", Gzip("one,") + Gzip("two"), kCap, kReserve, false, QByteArray()},
        {"trailing garbage", gz + "garbage", kCap, kReserve, false, QByteArray()},
        {"trailing zero bytes", gz + QByteArray(16, '\0'), kCap, kReserve, false, QByteArray()},
        {"bomb past the cap", bomb, 1 << 20, kReserve, false, QByteArray()},
        {"bomb one byte past the cap", bomb, (4 << 20) - 1, kReserve, false, QByteArray()},
        {"exactly the cap", bomb, 4 << 20, kReserve, true, zeros},
        // More kept free than the disk has: not even a small file fits.
        {"disk too full", gz, kCap, qint64(1) << 62, false, QByteArray()},
    };
    for (const auto& c : cases) {
        const QString source = prog(QStringLiteral("src.gz"));
        const QString target = prog(QStringLiteral("out.bin"));
        Write(source, c.source);
        // A failed unpack must leave no target file, as the else branch checks.
        EXPECT_EQ(UnGzipFile(target, source, UnGzipLimits{c.cap, c.reserve}), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(Read(target), c.result) << c.name;
        else
            EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
        QFile::remove(target);

        // UnGzipBytes takes only an output cap, so the disk-reserve row has nothing to test in
        // memory.
        if (c.reserve != kReserve)
            continue; // the disk plays no part in memory
        // The output starts non-empty, so a failing call must clear it rather than leave "stale",
        // and a succeeding one must replace it.
        QByteArray out("stale");
        EXPECT_EQ(UnGzipBytes(c.source.constData(), static_cast<size_t>(c.source.size()), &out, c.cap), c.ok)
            << c.name;
        EXPECT_EQ(out, c.result) << c.name;
    }
}

// The rows show what counts as a leftover: a name, then ".new-" in lower case, then exactly six
// letters or digits ending the name. Such names are found in subfolders at any depth, but never
// under DB or enc.
TEST_F(UpdaterUtilities, ReplacementLeftoversAreRemovedAndNothingElse) {
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"lib.so.new-Ab3dE9", true},
        {"data/a.txt.new-000000", true},
        {"new/中 b.txt.new-zzZZ99", true},
        {"a/b/c/d/tool.new-Q1w2E3", true},
        {"notes.tmp", false},
        {"x.new-12345", false},   // five characters
        {"x.new-1234567", false}, // seven
        {"x.new-12_456", false},  // not mkstemp's alphabet
        {".new-abcdef", false},   // no name before it
        {"x.new-abcdef.bak", false},
        {"x.NEW-abcdef", false},
        {"x.old-abcdef", false},
        {"lib.so", false},
        {"DB/SystemData.db3.new-abcdef", false}, // the user's data is never entered
        {"enc/update.enc.new-abcdef", false},
    };
    for (const auto& f : files)
        Write(prog(QString::fromUtf8(f.name)), "content");
    // Named like leftovers, but not regular files of the folder.
    QDir().mkpath(prog(QStringLiteral("dir.new-abcdef")));
    Write(outside(QStringLiteral("target.new-abcdef")), "outside");
    ASSERT_EQ(::symlink(QFile::encodeName(outside(QStringLiteral("target.new-abcdef"))).constData(),
                        QFile::encodeName(prog(QStringLiteral("link.new-abcdef"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside()).constData(),
                        QFile::encodeName(prog(QStringLiteral("linked"))).constData()),
              0);

    QStringList expected;
    for (const auto& f : files)
        if (f.removed)
            expected << QString::fromUtf8(f.name);
    QStringList removed = RemoveReplacementLeftovers(prog());
    // Both lists are sorted because the folder walk gives no fixed order; the names are relative
    // to the program folder.
    removed.sort();
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(prog(QString::fromUtf8(f.name))), !f.removed) << f.name;
    EXPECT_TRUE(QFileInfo(prog(QStringLiteral("dir.new-abcdef"))).isDir());
    // The link itself stays, and its target outside keeps its content.
    EXPECT_TRUE(QFileInfo(prog(QStringLiteral("link.new-abcdef"))).isSymLink());
    EXPECT_EQ(Read(outside(QStringLiteral("target.new-abcdef"))), "outside");
    expectUntouched();
}

// One link points at a folder outside and one at a file outside. Deleting the folder must unlink
// both, and expectUntouched checks that nothing outside changed.
TEST_F(UpdaterUtilities, DeleteFolderRemovesLinksNeverTheirTargets) {
    Write(prog(QStringLiteral("gone/sub/file.txt")), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(outside()).constData(),
                        QFile::encodeName(prog(QStringLiteral("gone/sub/out"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside(QStringLiteral("sentinel.txt"))).constData(),
                        QFile::encodeName(prog(QStringLiteral("gone/file-link"))).constData()),
              0);
    EXPECT_TRUE(DeleteFolder(prog(QStringLiteral("gone"))));
    EXPECT_FALSE(QFileInfo::exists(prog(QStringLiteral("gone"))));
    expectUntouched();
}

// ConfinedPath maps a key to a path under the root, turning backslashes into slashes and dropping
// "./". It refuses empty, absolute, drive-letter, "..", control-character and symlink-crossing
// keys. "out" is a link leading outside, so even the bare "out" is refused.
TEST_F(UpdaterUtilities, ConfinedPathKeepsKeysInsideTheRoot) {
    ASSERT_EQ(::symlink(QFile::encodeName(outside()).constData(),
                        QFile::encodeName(prog(QStringLiteral("out"))).constData()),
              0);
    const struct {
        QString key;
        QString expected; // relative to prog, or empty when refused
    } cases[] = {
        {QStringLiteral("a.txt"), QStringLiteral("a.txt")},
        {QStringLiteral("dir\\b.txt"), QStringLiteral("dir/b.txt")},
        {QStringLiteral("./c.txt"), QStringLiteral("c.txt")},
        {QString(), QString()},
        {QStringLiteral("/etc/passwd"), QString()},
        {QStringLiteral("\\x.txt"), QString()},
        {QStringLiteral("C:x.txt"), QString()},
        {QStringLiteral("../outside/sentinel.txt"), QString()},
        {QStringLiteral("a/../../x"), QString()},
        {QStringLiteral("a\x01.txt"), QString()},
        {QStringLiteral("out/sentinel.txt"), QString()},
        {QStringLiteral("out"), QString()},
    };
    for (const auto& c : cases) {
        const QString expected = c.expected.isEmpty() ? QString() : prog(c.expected);
        EXPECT_EQ(ConfinedPath(prog(), c.key), expected) << c.key.toStdString();
    }
    // Only a first path component naming user data counts, regardless of case, as "db" shows.
    // "DBX" and a DB folder deeper down do not count.
    for (const char* key : {"DB/SystemData.db3", "db", "DbBak/x", "UpdateBak/1/x", "enc/a", "Log/run.txt"})
        EXPECT_TRUE(IsUserDataKey(QString::fromLatin1(key))) << key;
    for (const char* key : {"DBX/a", "data/DB/x", "a.txt"})
        EXPECT_FALSE(IsUserDataKey(QString::fromLatin1(key))) << key;
}

using UpdaterLog = UpdaterSandbox;

// Builds the moment from local wall time; months are given from 1 here and shifted for tm.
std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour, int minute,
                                                  int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Undoes the log's scrambling by XOR-ing every byte with the same value; a file that cannot be
// opened yields empty bytes.
QByteArray Descrambled(const QString& path) {
    QFile f(path);
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    for (char& c : bytes)
        c = static_cast<char>(c ^ 0x5C);
    return bytes;
}

// Restores the real clock even when an ASSERT leaves the test early, so later tests do not log
// with a frozen time.
struct ClockGuard {
    ~ClockGuard() { companion::SetLogClock(nullptr); }
};

TEST_F(UpdaterLog, RecordsAreScrambledStampedAndReopenAtMidnight) {
    ClockGuard guard;
    auto now = LocalMoment(2026, 3, 1, 23, 59, 59) + std::chrono::milliseconds(250);
    // The lambda captures `now` by reference, so the assignment below moves the log's clock
    // without setting it again.
    companion::SetLogClock([&] { return now; });
    ASSERT_TRUE(companion::LogOpen(QStringLiteral("convert"), true));
    companion::LogWriteW(QStringLiteral("升级成功:a.txt"));
    // The second record falls two seconds later on the next day, so it must open a new day's file
    // rather than append to the first.
    now = LocalMoment(2026, 3, 2, 0, 0, 1);
    companion::LogWrite("after midnight");
    companion::LogClose();

    const QByteArray first = Descrambled(prog(QStringLiteral("enc/convert_2026-03-01.enc")));
    // A record is CRLF, the local time with milliseconds, two spaces, then the text. The wide text
    // appears as the encoded bytes given in hex.
    EXPECT_EQ(first, QByteArray("\r\n2026-03-01 23:59:59.250  ") + QByteArray::fromHex("c9fdbcb6b3c9b9a6") +
                         ":a.txt");
    EXPECT_EQ(Descrambled(prog(QStringLiteral("enc/convert_2026-03-02.enc"))),
              QByteArray("\r\n2026-03-02 00:00:01.000  after midnight"));
    // Scrambled on disk: no plain text.
    EXPECT_FALSE(Read(prog(QStringLiteral("enc/convert_2026-03-02.enc"))).contains("midnight"));
}

TEST_F(UpdaterLog, StopsPast300MiBAtTheThousandRecordCheck) {
    ClockGuard guard;
    const auto now = LocalMoment(2026, 3, 1, 12, 0, 0);
    companion::SetLogClock([&] { return now; });
    const QString path = prog(QStringLiteral("enc/update_2026-03-01.enc"));
    QDir().mkpath(prog(QStringLiteral("enc")));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts one byte past the stop size without using disk space, so the limit is
        // already crossed when the log opens.
        ASSERT_TRUE(f.resize(companion::kLogStopSize + 1)); // sparse
    }
    ASSERT_TRUE(companion::LogOpen(QStringLiteral("update"), true));
    for (int i = 0; i < 1100; ++i)
        companion::LogWrite("record");
    companion::LogClose();
    // The length of one record is taken from its exact text, so the expected size counts whole
    // records.
    const qint64 record = qint64(std::strlen("\r\n2026-03-01 12:00:00.000  record"));
    // The records before the check are written; the check stops the rest.
    EXPECT_EQ(QFileInfo(path).size(), companion::kLogStopSize + 1 + 1001 * record);
}

// The day log tells what was installed and converted: its folder and files
// are the owner's alone whatever the umask, and so is an older log of the
// day that the run appends to.
TEST_F(UpdaterLog, DayLogIsTheOwnersAlone) {
    ClockGuard guard;
    const auto now = LocalMoment(2026, 3, 1, 12, 0, 0);
    companion::SetLogClock([&] { return now; });
    // The log is closed before enc is removed, so LogOpen must create the folder itself and its
    // mode can be checked.
    companion::LogClose();
    ASSERT_TRUE(QDir(prog(QStringLiteral("enc"))).removeRecursively());
    // Under umask 022 new folders would be 0755 and files 0644, unless the log sets the modes
    // itself.
    const UmaskScope umask(022);
    Write(prog(QStringLiteral("Log/convert_2026-03-01.txt")), "older records");
    ASSERT_EQ(
        ::chmod(QFile::encodeName(prog(QStringLiteral("Log/convert_2026-03-01.txt"))).constData(), 0644), 0);
    for (const bool scrambled : {true, false}) {
        SCOPED_TRACE(scrambled);
        const QString name = scrambled ? QStringLiteral("update") : QStringLiteral("convert");
        const QString folder = prog(scrambled ? QStringLiteral("enc") : QStringLiteral("Log"));
        ASSERT_TRUE(companion::LogOpen(name, scrambled));
        companion::LogWrite("record");
        companion::LogClose();
        // Only enc is created by the log here; the Log folder was made by Write above, so its mode
        // is not the log's doing.
        if (scrambled)
            EXPECT_EQ(PermissionBits(folder), 0700);
        EXPECT_EQ(PermissionBits(folder + QLatin1Char('/') + name + QStringLiteral("_2026-03-01") +
                                 (scrambled ? QStringLiteral(".enc") : QStringLiteral(".txt"))),
                  0600);
    }
}

} // namespace
