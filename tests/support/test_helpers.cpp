/*
 * Gives the test programs small shared helpers: reading the run log, bounded waiting, loopback
 * addresses that refuse connections, digests, SQLite queries, outside converters, and process-wide
 * settings that are put back when their scope ends. Every time bound goes through TimeBoundMs,
 * which scales a plain figure by build and machine load, so WaitUntil and the python and iconv
 * runners all lengthen alike on a slow or busy machine. Helpers that run another program report
 * trouble through gtest's EXPECT macros and still return what was printed, so the calling test
 * goes on with output that may be empty.
 */
#include "tests/support/test_helpers.h"

#include "core/sql.h"
#include "core/string_table.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

// Lines are split on CRLF with empty ones dropped, and each keeps what follows its first double
// space, or the whole line when there is none: "12:00:01  login ok" gives "login ok".
QStringList LogLines(const QString& log) {
    QStringList lines;
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype gap = line.indexOf(QStringLiteral("  "));
        lines << (gap >= 0 ? line.mid(gap + 2) : line);
    }
    return lines;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Soon at first, then every 25 ms: many conditions start a program or
    // open a database, and polling those every 5 ms for minutes costs the
    // machine more than the test it waits for.
    auto pause = std::chrono::milliseconds(5);
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero limit; the last check can fall up to one pause plus event handling after the
    // limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(pause);
        // Pauses run 5, 10 and 20 ms, then 25 ms for every later poll.
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
    return true;
}

// Example: 5000 ms under AddressSanitizer on 4 cores with a load average of 10 gives factor
// clamp(2.5, 1, 4) = 2.5, so 5000 × 3 × 2.5 = 37500 ms; a load below the core count leaves the
// factor at 1, so a bound is never shortened.
int TimeBoundMs(int ms) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kBuild = 3.0;
#else
    constexpr double kBuild = 1.0;
#endif
    double load = 0;
    // The cores this process may run on (a run pinned with taskset has
    // fewer than the machine).
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // Falls back to the online processor count when the affinity mask cannot be read.
    const long cores =
        sched_getaffinity(0, sizeof mask, &mask) == 0 ? CPU_COUNT(&mask) : sysconf(_SC_NPROCESSORS_ONLN);
    double factor = 1.0;
    // The factor stays 1 unless getloadavg fills the one sample asked for.
    if (getloadavg(&load, 1) == 1 && cores > 0)
        factor = std::clamp(load / static_cast<double>(cores), 1.0, 4.0);
    return static_cast<int>(ms * kBuild * factor);
}

int TimeBoundBelowMs(int ms, int waitMs) {
    // Example: TimeBoundBelowMs(2000, 3000) is at most 2700 even when load scales 2000 to 6000;
    // waitMs is divided by 10 before the multiply, so 1005 gives 900.
    return std::min(TimeBoundMs(ms), waitMs / 10 * 9);
}

bool WaitUntil(const std::function<bool()>& condition) {
    return WaitUntil(condition, std::chrono::milliseconds(TimeBoundMs(5000)));
}

quint16 ClosedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Returns 0 when socket, bind or getsockname fails, and ClosedEndpoint then writes port 0 into
    // its URL.
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd); // never listened: connecting there is refused
    return port;
}

std::string ClosedEndpoint(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + path;
}

std::string UpperMd5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

std::vector<std::string> QueryRows(sqlite3* db, const std::string& sql) {
    std::vector<std::string> rows;
    SqlStatement st(db, sql);
    // Stops at the first step result other than SQLITE_ROW, so an error ends the list just as the
    // last row does.
    while (st.step() == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < st.columnCount(); ++c) {
            if (c > 0)
                row += "|";
            row += st.isNull(c) ? "<null>" : st.text(c);
        }
        rows.push_back(row);
    }
    return rows;
}

int64_t QueryScalar(sqlite3* db, const std::string& sql) {
    SqlStatement st(db, sql);
    // Any step result other than SQLITE_ROW, whether no rows or an error, maps to -1.
    return st.step() == SQLITE_ROW ? st.int64(0) : -1;
}

QByteArray RunSystemPython(const QString& script, const QStringList& args) {
    const QString system = QStringLiteral("/usr/bin/python3");
    QProcess python;
    // Prefers /usr/bin/python3 when it is executable, else whatever python3 the PATH finds.
    python.start(QFileInfo(system).isExecutable() ? system : QStringLiteral("python3"),
                 QStringList{QStringLiteral("-c"), script} + args);
    // On a time-out or a nonzero exit the EXPECTs only record a failure; the output read so far is
    // still returned.
    EXPECT_TRUE(python.waitForFinished(TimeBoundMs(120000)));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

QImage PositionPicture(int width, int height, int blue) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgb((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), blue));
    return image;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString IconvFromCp936(const QString& path) {
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP936"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-8"), path});
    EXPECT_TRUE(iconv.waitForFinished(TimeBoundMs(10000)));
    EXPECT_EQ(iconv.exitCode(), 0) << iconv.readAllStandardError().toStdString();
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

// umask returns the previous mask, which is kept for the destructor to restore.
UmaskScope::UmaskScope(unsigned mask) : m_saved(::umask(static_cast<mode_t>(mask))) {}
UmaskScope::~UmaskScope() {
    ::umask(static_cast<mode_t>(m_saved));
}

int PermissionBits(const QString& path) {
    struct stat st {};
    // lstat makes a symbolic link report its own bits, and & 07777 keeps the setuid, setgid,
    // sticky and rwx bits without the file type.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

void ShootInBothLanguages(const QString& dir, const std::function<void(const ShotPath& path)>& shoot) {
    // The destructor runs on every exit, including the early return of a failed ASSERT_TRUE, so
    // the interface is always Chinese again.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    for (const bool english : {false, true}) {
        ASSERT_TRUE(SetUiLanguage(english ? kLangEnglish : kLangChinese));
        shoot([&](const char* file) {
            QString name = QString::fromLatin1(file);
            if (english)
                name.insert(name.lastIndexOf(QLatin1Char('.')), QLatin1String("-en"));
            return QDir(dir).filePath(name);
        });
    }
}
