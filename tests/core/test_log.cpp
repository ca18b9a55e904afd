/*
 * Exercises the logging layer in a temporary program folder through gtest, with a test clock
 * installed by SetLogClock so that every time stamp, file date and midnight switch is set by the
 * test. Tests open logs with LogOpen or SendInfoOpen, write through LogWrite, LogWriteString and
 * SendInfoWrite, then read the resulting files back byte for byte. Helpers build local times,
 * sparse files and listings of files. ScopedLog and TearDown close logs and reset the clock and
 * the send-record state, so no test carries over into the next. LogEscape is checked on its own,
 * without the fixture.
 */
#include "core/log.h"

#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;

// Converts local calendar fields through mktime, so file dates follow the machine's time zone;
// tm_isdst = -1 lets mktime work out daylight saving itself. Milliseconds are added after the
// conversion because std::tm has no field below seconds.
Clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm)) + milliseconds(ms);
}

// Builds the first line a log writes when it opens: the stamp of the opening moment, a fixed label
// and CRLF. Used only to build expected file contents.
std::string Header(const std::string& stamp) {
    return stamp + "日志日期\r\n";
}

// Reads the size through stat, so a sparse file reports its logical length, not the blocks it
// uses; -1 when stat fails, which never equals an expected size.
int64_t FileSize(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// A sparse file of the given size, with its folder.
void MakeSparseFile(const QString& path, int64_t size) {
    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on and
    // also reports the mismatches that follow.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate extends the file without writing data, so a size near kLogSizeLimit costs little
    // disk on file systems with sparse files; O_TRUNC shrinks a leftover larger file first.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Every file under `root` whose content holds `marker`, as paths relative to
// `root` joined by blanks.
std::string FilesHolding(const QString& root, const QByteArray& marker) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Each file is read whole; a file that cannot be opened is skipped rather than failing the
        // search.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marker))
            found << QDir(root).relativeFilePath(path);
    }
    // Sorting makes the result independent of iteration order; the string is empty when no file
    // holds the marker.
    found.sort();
    return found.join(QLatin1Char(' ')).toStdString();
}

// The names in a folder, joined by blanks.
std::string Entries(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
        .join(QLatin1Char(' '))
        .toStdString();
}

// A log record that is closed however the test ends.
struct ScopedLog {
    // daily defaults to 1, the mode that switches files at midnight; tests pass 0 for a log that
    // keeps its first file.
    explicit ScopedLog(int daily = 1) { log.daily = daily; }
    // Runs even when an ASSERT ends the test early, so no open file survives into the next test.
    ~ScopedLog() { LogClose(log); }
    LOG_FILE log;
};

// A program folder and a clock the test sets. Each reading of the clock moves
// it on by m_step, so a test can also let time run while threads write.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<ProgramFolder>();
        // The time is set before the clock is installed, so the very first reading already sees
        // the fixed date.
        setTime(LocalTime(2024, 5, 1, 12, 0, 0));
        // fetch_add returns the current tick count and then advances it by m_step; with m_step at
        // 0, every reading gives the same instant, so the stamps in expected strings are exact.
        SetLogClock([this] { return Clock::time_point(Clock::duration(m_now.fetch_add(m_step.load()))); });
    }
    void TearDown() override {
        // The clock goes first, so nothing after this test calls a lambda bound to a destroyed
        // fixture; SendInfoClose drops any send-record file a test left open; the folder is
        // removed last, after all files are closed.
        SetLogClock(nullptr);
        SendInfoClose();
        m_folder.reset();
    }

    void setTime(Clock::time_point tp) { m_now = tp.time_since_epoch().count(); }
    std::string read(const QString& relative) const { return m_folder->readFile(relative).toStdString(); }
    bool exists(const QString& relative) const { return QFileInfo::exists(m_folder->file(relative)); }

    std::unique_ptr<ProgramFolder> m_folder;
    // Stores ticks of Clock::duration as atomics, so writer threads can read and advance the clock
    // at the same time.
    std::atomic<Clock::rep> m_now{0};
    std::atomic<Clock::rep> m_step{0};
};

// ---- Daily files and line format ----------------------------------------------

TEST_F(LogTest, DailyLogMovesToANewFileWithItsOwnHeaderAtMidnight) {
    ScopedLog run;      // the run log: daily, enc
    ScopedLog fixed(0); // not daily: keeps the file it opened
    // The header stamp is the moment of LogOpen, not of the first write, as the expected contents
    // below show.
    setTime(LocalTime(2024, 5, 1, 23, 59, 58, 250));
    ASSERT_TRUE(LogOpen(run.log, "run.txt", 1));
    ASSERT_TRUE(LogOpen(fixed.log, "fixed.txt", 0));

    setTime(LocalTime(2024, 5, 1, 23, 59, 59, 999));
    LogWrite(run.log, "before");
    LogWrite(fixed.log, "before");
    // Exactly 00:00:00.000 already counts as the new day for the daily log.
    setTime(LocalTime(2024, 5, 2, 0, 0, 0, 0));
    LogWrite(run.log, "after");
    LogWrite(fixed.log, "after");
    setTime(LocalTime(2024, 5, 2, 0, 0, 1, 500));
    LogWrite(run.log, "later");

    EXPECT_EQ(read("enc/run.txt_2024-05-01.enc"),
              Header("2024-05-01 23:59:58.250") + "23:59:59.999  before\r\n");
    EXPECT_EQ(read("enc/run.txt_2024-05-02.enc"),
              Header("2024-05-02 00:00:00.000") + "00:00:00.000  after\r\n00:00:01.500  later\r\n");
    EXPECT_EQ(run.log.date, "2024-05-02");

    // The non-daily log keeps writing the 05-01 file past midnight and never creates a file for
    // 05-02.
    EXPECT_EQ(read("Log/fixed.txt_2024-05-01.txt"),
              Header("2024-05-01 23:59:58.250") + "23:59:59.999  before\r\n00:00:00.000  after\r\n");
    EXPECT_FALSE(exists("Log/fixed.txt_2024-05-02.txt"));
}

TEST_F(LogTest, LineIsTimeOfDayTwoBlanksTheWholeTextAndCrlf) {
    ScopedLog run;
    setTime(LocalTime(2024, 5, 1, 9, 5, 7, 42));
    ASSERT_TRUE(LogOpen(run.log, "run.txt", 1));
    // 100000 characters plus an end marker show that a line is never cut to a buffer size.
    const std::string longText = std::string(100000, 'x') + "end";
    LogWrite(run.log, "INFO,登录成功");
    LogWrite(run.log, longText);
    // The QString variant must land in the file as UTF-8 bytes.
    LogWriteString(run.log, QStringLiteral("ERROR,发送失败 ↓"));
    // Empty text still gives a full line: the stamp, two blanks and CRLF.
    LogWrite(run.log, "");

    // Opening again on the same day appends to the file.
    LogClose(run.log);
    setTime(LocalTime(2024, 5, 1, 9, 5, 8, 0));
    // Reopening writes a second header into the existing file instead of truncating it.
    ASSERT_TRUE(LogOpen(run.log, "run.txt", 1));
    LogWrite(run.log, "again");

    EXPECT_EQ(read("enc/run.txt_2024-05-01.enc"),
              Header("2024-05-01 09:05:07.042") + "09:05:07.042  INFO,登录成功\r\n" + "09:05:07.042  " +
                  longText + "\r\n" + "09:05:07.042  ERROR,发送失败 ↓\r\n" + "09:05:07.042  \r\n" +
                  Header("2024-05-01 09:05:08.000") + "09:05:08.000  again\r\n");
}

// ---- Folder rules of DLL_LOG.INI -------------------------------------------------

// Runs the test inside the program folder, so that a relative LogPath wrongly
// taken as a root ends up where the test looks, not in the build folder.
class WorkingFolder {
public:
    // Saves the current folder before changing it, and the destructor restores it even when an
    // assertion ends the test.
    explicit WorkingFolder(const QString& folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~WorkingFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

TEST_F(LogTest, FolderFollowsLogPathAndTheFullPathName) {
    enum Opener { Log, SendInfo };
    struct Case {
        const char* what;
        std::optional<QString> logPath; // no value: no DLL_LOG.INI
        Opener opener;
        const char* name; // "{app}" is the program folder
        int enc;
        const char* expected; // "{leaf}" is the last component of the program folder
    };
    // The table pins the rules: a LogPath shorter than three characters is ignored; from three
    // characters on it is a root, below which the program folder's last component is added;
    // backslashes become slashes; a name with a path picks its own folder, unless a LogPath root
    // is set, in which case the root is used without the leaf; send records go to SendInfo, with
    // the dashes dropped from the date.
    const Case cases[] = {
        {"no DLL_LOG.INI", std::nullopt, Log, "run.txt", 1, "{app}/enc/run.txt_2024-05-01.enc"},
        {"empty LogPath, plain log", QString(), Log, "qx.txt", 0, "{app}/Log/qx.txt_2024-05-01.txt"},
        {"one character is no root", "L", Log, "run.txt", 1, "{app}/enc/run.txt_2024-05-01.enc"},
        {"two characters are no root", "lg", Log, "run.txt", 0, "{app}/Log/run.txt_2024-05-01.txt"},
        {"two Chinese characters are no root", "日志", Log, "run.txt", 1, "{app}/enc/run.txt_2024-05-01.enc"},
        {"three characters are a root", "abc", Log, "run.txt", 1,
         "{app}/abc/{leaf}/enc/run.txt_2024-05-01.enc"},
        {"root shared by programs", "{app}/root", Log, "run.txt", 1,
         "{app}/root/{leaf}/enc/run.txt_2024-05-01.enc"},
        {"root written with backslashes", "{app}\\win\\root", Log, "qx.txt", 0,
         "{app}/win/root/{leaf}/Log/qx.txt_2024-05-01.txt"},
        {"full path name", std::nullopt, Log, "{app}/own/dir/run.txt", 1,
         "{app}/own/dir/enc/run.txt_2024-05-01.enc"},
        {"full path name, short LogPath", "lg", Log, "{app}/own/run.txt", 0,
         "{app}/own/Log/run.txt_2024-05-01.txt"},
        {"full path name, LogPath wins", "{app}/root", Log, "{app}/own/run.txt", 1,
         "{app}/root/enc/run.txt_2024-05-01.enc"},
        {"full path name with backslashes", std::nullopt, Log, "{app}\\bs\\run.txt", 1,
         "{app}/bs/enc/run.txt_2024-05-01.enc"},
        {"send records", std::nullopt, SendInfo, "2024-05-01", 0, "{app}/SendInfo/20240501.txt"},
        {"send records, short LogPath", "L", SendInfo, "20240501", 0, "{app}/SendInfo/20240501.txt"},
        {"send records under a root", "{app}/root", SendInfo, "20240501", 0,
         "{app}/root/{leaf}/SendInfo/20240501.txt"},
    };

    const QString app = m_folder->path();
    const QString leaf = QFileInfo(app).fileName();
    // Replaces every {app}; s is taken by value, so the table strings stay untouched.
    auto expand = [&](QString s) { return s.replace(QStringLiteral("{app}"), app); };
    // A relative root such as abc resolves against this folder, so any stray file lands where
    // FilesHolding searches.
    WorkingFolder inApp(app);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the INI each round keeps the LogPath of one case from applying to the next.
        QFile::remove(m_folder->file("DLL_LOG.INI"));
        if (c.logPath)
            m_folder->writeFile("DLL_LOG.INI", "[Set]\r\nLogPath=" + expand(*c.logPath).toUtf8() + "\r\n");
        // Numbered per case, with a trailing semicolon, so marker-1; can never match inside
        // marker-11;.
        const QByteArray marker = "marker-" + QByteArray::number(++n) + ";";
        const std::string name = expand(QString::fromUtf8(c.name)).toStdString();
        if (c.opener == Log) {
            // The log closes when this block ends, before the search, so its line is on disk by
            // then.
            ScopedLog log(0);
            ASSERT_TRUE(LogOpen(log.log, name, c.enc));
            LogWrite(log.log, marker.toStdString());
        } else {
            ASSERT_TRUE(SendInfoOpen(name.c_str()));
            SendInfoWrite(marker.toStdString());
            SendInfoClose();
        }
        const QString expected =
            expand(QString::fromUtf8(c.expected)).replace(QStringLiteral("{leaf}"), leaf);
        // Exactly one file may hold the marker, and it must be the expected one; a second copy
        // anywhere under the program folder would add a second path.
        EXPECT_EQ(FilesHolding(app, marker), QDir(app).relativeFilePath(expected).toStdString());
    }
}

// ---- Size stop -------------------------------------------------------------------

TEST_F(LogTest, FileOverFiveGiBTakesNoLinesFromTheNextSizeCheckOn) {
    // Every case and the final part reuse this one file; MakeSparseFile truncates it at the start
    // of each case.
    const QString path = m_folder->file("enc/run.txt_2024-05-01.enc");
    const std::string line = "12:00:00.000  INFO,x\r\n";
    // Measured in bytes with Header, so the multi-byte label counts at its real size; each line is
    // 22 bytes: a 12-character time, two blanks, INFO,x and CRLF.
    const int64_t header = static_cast<int64_t>(Header("2024-05-01 12:00:00.000").size());
    const int64_t lineSize = static_cast<int64_t>(line.size());
    // Lines 1 to 1001 go into the file; the size is read before line 1002.
    const int64_t atCheck = header + 1001 * lineSize;

    struct Case {
        const char* what;
        int64_t startSize;
        bool keepsWriting;
    };
    // Start sizes put the size at the check, startSize plus atCheck, exactly on kLogSizeLimit or
    // one byte past it.
    const Case cases[] = {
        {"exactly the limit at the check", kLogSizeLimit - atCheck, true},
        {"one byte over the limit at the check", kLogSizeLimit - atCheck + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSparseFile(path, c.startSize);
        // A fresh log each round, opened at the fixed 12:00:00.000, appends to the sparse file;
        // its header is counted in atCheck.
        ScopedLog run;
        ASSERT_TRUE(LogOpen(run.log, "run.txt", 1));
        for (int i = 0; i < 1001; ++i)
            LogWrite(run.log, "INFO,x");
        // All 1001 lines arrive whatever the start size, because no size check has run yet.
        ASSERT_EQ(FileSize(path), c.startSize + atCheck);
        // At the limit the log goes on up to the next check, which finds it over.
        for (int i = 0; i < 3000; ++i)
            LogWrite(run.log, "INFO,x");
        // At exactly the limit, 1002 more lines go in before a later check stops the log; one byte
        // over, none of the 3000 arrive.
        EXPECT_EQ(FileSize(path), c.startSize + atCheck + (c.keepsWriting ? 1002 * lineSize : 0));
    }

    // A stopped log writes again once a check finds the file small: here the
    // next day's file.
    ScopedLog run;
    ASSERT_TRUE(LogOpen(run.log, "run.txt", 1));
    for (int i = 0; i < 1002; ++i)
        LogWrite(run.log, "INFO,x");
    const int64_t stopped = FileSize(path);
    LogWrite(run.log, "INFO,x");
    // One more line changes nothing, because the log is stopped.
    ASSERT_EQ(FileSize(path), stopped);
    // The new day opens a new, small file, which lets writing resume; the stopped 05-01 file stays
    // as it was.
    setTime(LocalTime(2024, 5, 2, 0, 0, 0, 0));
    LogWrite(run.log, "next day");
    EXPECT_EQ(read("enc/run.txt_2024-05-02.enc"),
              Header("2024-05-02 00:00:00.000") + "00:00:00.000  next day\r\n");
    EXPECT_EQ(FileSize(path), stopped);
}

TEST_F(LogTest, StoppedLogWritesAgainWhenTheFileHasShrunk) {
    const QString path = m_folder->file("enc/run.txt_2024-05-01.enc");
    // One byte over the limit from the start, so the first check already stops the log.
    MakeSparseFile(path, kLogSizeLimit + 1);
    ScopedLog run;
    ASSERT_TRUE(LogOpen(run.log, "run.txt", 1));
    // 1001 lines go in; the check before the 1002nd finds the file over the limit and clears
    // writeEnabled.
    for (int i = 0; i < 1002; ++i)
        LogWrite(run.log, "INFO,x");
    ASSERT_FALSE(run.log.writeEnabled);

    // Someone empties the file while the program runs.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);
    // These 1001 lines are dropped without a size check, so the emptied file stays empty.
    for (int i = 0; i < 1001; ++i)
        LogWrite(run.log, "INFO,x");
    LogWrite(run.log, "INFO,back"); // the next size check
    EXPECT_TRUE(run.log.writeEnabled);
    // No header is written again: writing resumes in the same open file, which now holds only this
    // line.
    EXPECT_EQ(read("enc/run.txt_2024-05-01.enc"), "12:00:00.000  INFO,back\r\n");
}

// ---- Threads ---------------------------------------------------------------------

TEST_F(LogTest, ThreadsWritingAcrossMidnightKeepEveryLineWholeAndOnce) {
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    // The clock moves 1 ms with every reading, so midnight falls half-way.
    setTime(LocalTime(2024, 5, 1, 23, 59, 52, 0));
    // One millisecond converted into ticks of the system clock, whose tick length depends on the
    // platform.
    m_step = std::chrono::duration_cast<Clock::duration>(milliseconds(1)).count();
    // The text can be rebuilt from the thread number and the index alone, so each line in a file
    // can be compared exactly with what was written.
    auto text = [](int t, int i) {
        std::string s = "T" + std::to_string(t) + " #" + std::to_string(i) + " ";
        for (int k = 0; k < 60; ++k)
            s.push_back(static_cast<char>('a' + (t * 7 + i + k) % 26));
        return s;
    };

    {
        // The scope closes the log before the files are read.
        ScopedLog run;
        ASSERT_TRUE(LogOpen(run.log, "run.txt", 1));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i)
                    LogWrite(run.log, text(t, i));
            });
        for (auto& th : threads)
            th.join();
    }
    // Freezes the clock again once all writes are done.
    m_step = 0;

    // Counts how often each thread and line pair appears across both files; every entry must end
    // at exactly 1.
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kLines, 0));
    const QRegularExpression lineRe(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)  T(\\d+) #(\\d+) [a-z]{60}$"));
    struct Day {
        const char* file;
        const char* date;
        const char* hour;
    };
    for (const Day& day : {Day{"enc/run.txt_2024-05-01.enc", "2024-05-01 ", "23:"},
                           Day{"enc/run.txt_2024-05-02.enc", "2024-05-02 ", "00:"}}) {
        SCOPED_TRACE(day.file);
        const QString content = QString::fromUtf8(read(day.file));
        // The file must end in CRLF, so split leaves an empty last element, which removeLast
        // drops.
        ASSERT_TRUE(content.endsWith(QStringLiteral("\r\n")));
        QStringList lines = content.split(QStringLiteral("\r\n"));
        lines.removeLast();
        ASSERT_GT(lines.size(), 1);
        // One header, first; midnight must not make the writers reopen a file twice.
        EXPECT_TRUE(lines.front().startsWith(QString::fromLatin1(day.date)) &&
                    lines.front().endsWith(QStringLiteral("日志日期")))
            << lines.front().toStdString();
        EXPECT_EQ(content.count(QStringLiteral("日志日期")), 1);

        QString previous;
        int bad = 0;
        int unordered = 0;
        // Index 0 is the header; only the lines after it are checked.
        for (qsizetype k = 1; k < lines.size(); ++k) {
            const auto m = lineRe.match(lines[k]);
            const int t = m.hasMatch() ? m.captured(2).toInt() : -1;
            const int i = m.hasMatch() ? m.captured(3).toInt() : -1;
            // mid(14) skips the 12-character time and the two blanks; each time must also fall in
            // this file's hour, so a line from before midnight in the 05-02 file fails.
            if (t < 0 || t >= kThreads || i < 0 || i >= kLines ||
                lines[k].mid(14) != QString::fromStdString(text(t, i)) || !lines[k].startsWith(day.hour)) {
                // Only the first bad line is printed, to keep the output short; every bad line is
                // still counted.
                if (bad++ == 0)
                    ADD_FAILURE() << "bad line " << k << ": " << lines[k].toStdString();
                continue;
            }
            ++seen[t][i];
            // The times are fixed-width and zero-padded, so comparing them as strings gives time
            // order.
            if (m.captured(1) < previous)
                ++unordered;
            previous = m.captured(1);
        }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(unordered, 0) << "lines out of time order";
    }
    int missing = 0;
    int repeated = 0;
    for (const auto& thread : seen)
        for (int count : thread) {
            missing += count == 0;
            repeated += count > 1;
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);
}

// ---- Send records ----------------------------------------------------------------

TEST_F(LogTest, SendRecordsGoToTheDateFileAsBareLines) {
    struct Case {
        const char* date;
        const char* file;
    };
    // Each date form leaves eight digits once the dashes are gone, and those digits name the file;
    // the lines get no stamp and no header.
    const Case cases[] = {
        {"2024-05-01", "SendInfo/20240501.txt"},
        {"20240502", "SendInfo/20240502.txt"},
        {"2024-05-03 10:00:00", "SendInfo/20240503.txt"}, // eight characters once the dashes are gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        ASSERT_TRUE(SendInfoOpen(c.date));
        SendInfoWrite("13800000000,成功");
        SendInfoWrite("13900000000,失败");
        SendInfoClose();
        EXPECT_EQ(read(c.file), "13800000000,成功\r\n13900000000,失败\r\n");
    }
    // The day's file is appended to, never started over.
    ASSERT_TRUE(SendInfoOpen("2024-05-01"));
    SendInfoWrite("13700000000,成功");
    SendInfoClose();
    EXPECT_EQ(read("SendInfo/20240501.txt"), "13800000000,成功\r\n13900000000,失败\r\n13700000000,成功\r\n");
}

TEST_F(LogTest, SendRecordsRefuseNamesThatAreNoDateAndKeepTheOpenFile) {
    ASSERT_TRUE(SendInfoOpen("2024-05-01"));
    // Null, empty and dash-only names, and names with a parent step or either kind of separator,
    // must all be refused.
    for (const char* name : {static_cast<const char*>(nullptr), "", "--", "..", "../x", "/etc/x", "a/b",
                             "..\\x", "a\\b", "\\etc"}) {
        EXPECT_FALSE(SendInfoOpen(name)) << (name ? name : "(null)");
    }
    // A refused open leaves the earlier file current, so this line lands in 20240501.txt.
    SendInfoWrite("still open");
    SendInfoClose();
    EXPECT_EQ(read("SendInfo/20240501.txt"), "still open\r\n");
    // No refused name created anything: SendInfo holds one file, and the program folder holds only
    // SendInfo.
    EXPECT_EQ(Entries(m_folder->file("SendInfo")), "20240501.txt");
    EXPECT_EQ(Entries(m_folder->path()), "SendInfo");
}

// A send-record file that cannot take its lines (a full disk, a file that
// cannot be opened) is logged and told to the user once, not once per line;
// a line that gets through again ends the failure, so the next one is told.
TEST_F(LogTest, SendRecordsThatCannotBeWrittenAreToldOnce) {
    // Captures message boxes instead of showing them, so the test can count them and read their
    // text.
    MessageBoxRecorder boxes;
    // Failures of send records are logged into the global run log g_logRun as ERROR,SendInfo
    // lines; it is not a ScopedLog, so it is closed by hand at the end.
    ASSERT_TRUE(LogOpen(g_logRun, "run.txt", 1));
    const auto runLogLines = [&] {
        return QString::fromStdString(read(QStringLiteral("enc/run.txt_2024-05-01.enc")))
            .count(QStringLiteral("ERROR,SendInfo,"));
    };
    ASSERT_TRUE(QDir().mkpath(m_folder->file("SendInfo")));
    struct Case {
        const char* what;
        const char* date;
        const char* file;
        std::function<void(const QString& path)> prepare;
        bool opens;
        const char* error;
    };
    const Case cases[] = {
        {"the disk is full", "2024-05-01", "SendInfo/20240501.txt",
         [](const QString& path) {
             // A link to /dev/full opens fine, but every write to it fails with ENOSPC.
             ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(path).constData()), 0);
         },
         true, "No space left on device"},
        {"the file cannot be opened", "2024-05-03", "SendInfo/20240503.txt",
         [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, false, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        const int before = runLogLines();
        const QString path = m_folder->file(QString::fromLatin1(c.file));
        c.prepare(path);
        // The same failing day twice still gives one log line and one box, so the failure is told
        // once, not once per line or per open.
        for (int day = 0; day < 2; ++day) {
            EXPECT_EQ(SendInfoOpen(c.date), c.opens);
            SendInfoWrite("13800000000,成功");
            // With the buffer overrun, the failure shows up while writing, not only when the
            // stream is flushed at close.
            SendInfoWrite(std::string(256 * 1024, 'x')); // more than the stream's buffer
            SendInfoClose();
        }
        EXPECT_EQ(runLogLines(), before + 1);
        EXPECT_TRUE(QString::fromStdString(read(QStringLiteral("enc/run.txt_2024-05-01.enc")))
                        .contains(QStringLiteral("ERROR,SendInfo,%1,%2").arg(path, QLatin1String(c.error))));
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_EQ(boxes.texts()[0], QStringLiteral("发送记录文件无法写入，部分发送记录未保存:") + path);

        // A day whose file takes its lines: written, and nothing more told.
        ASSERT_TRUE(SendInfoOpen("2024-05-02"));
        SendInfoWrite("13900000000,成功");
        SendInfoClose();
        EXPECT_EQ(boxes.texts().size(), 1);
    }
    // The good day is written once in each case, so its file holds the line twice.
    EXPECT_EQ(read("SendInfo/20240502.txt"), "13900000000,成功\r\n13900000000,成功\r\n");
    LogClose(g_logRun);
}

// ---- Closed logs -----------------------------------------------------------------

TEST_F(LogTest, ClosedOrUnopenedLogDropsLinesSilently) {
    // A LOG_FILE that was never opened has no file, so writes to it are dropped and create
    // nothing.
    LOG_FILE never;
    never.daily = 1;
    LogWrite(never, "dropped");
    LogWriteString(never, QStringLiteral("dropped"));
    EXPECT_EQ(never.file, nullptr);
    SendInfoWrite("dropped"); // no send-record file open

    // The open fails where a file stands in place of the folder "enc".
    m_folder->writeFile("enc", "not a folder");
    {
        ScopedLog blocked;
        EXPECT_FALSE(LogOpen(blocked.log, "run.txt", 1));
        LogWrite(blocked.log, "dropped");
        EXPECT_EQ(blocked.log.file, nullptr);
    }

    // A log closed by its owner stays closed, also when the day changes.
    ScopedLog run;
    ASSERT_TRUE(LogOpen(run.log, "qx.txt", 0));
    LogWrite(run.log, "kept");
    // After LogClose, neither a later write nor a change of day reopens the file.
    LogClose(run.log);
    LogWrite(run.log, "dropped");
    setTime(LocalTime(2024, 5, 2, 0, 0, 0, 0));
    LogWrite(run.log, "dropped");
    EXPECT_EQ(run.log.file, nullptr);

    EXPECT_EQ(read("Log/qx.txt_2024-05-01.txt"),
              Header("2024-05-01 12:00:00.000") + "12:00:00.000  kept\r\n");
    // No file anywhere holds a dropped line, and Log has no 05-02 file.
    EXPECT_EQ(FilesHolding(m_folder->path(), "dropped"), "");
    EXPECT_EQ(Entries(m_folder->file("Log")), "qx.txt_2024-05-01.txt");
}

// A plain TEST, because LogEscape needs neither the program folder nor the clock.
TEST(LogEscape, OutsideTextStaysOnOneLineAndReadsBack) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"SendSMS,|,|1\r\nERROR,forged", "SendSMS,|,|1\\r\\nERROR,forged"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0bell\a esc\x1b del\x7f", 19), "nul\\x00bell\\x07 esc\\x1B del\\x7F"},
        {"C:\\dir\\n.txt", "C:\\\\dir\\\\n.txt"}, // a backslash cannot pass for an escape
        {"中文 and UTF-8 stay", "中文 and UTF-8 stay"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogEscape(c.in), c.out) << c.in;
    // The QString overload escapes in the same way and returns UTF-8 bytes.
    EXPECT_EQ(LogEscape(QStringLiteral("名单\n.xls")), "名单\\n.xls");
}

} // namespace
