#pragma once
// Small helpers the test programs share: the run log read line by line,
// waiting for a condition, an address where nothing listens, and the digest
// form of the service's passwords, and literals of dates, times and texts.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

// The run log's lines without their time stamps (what follows the first
// double blank of each line).
QStringList LogLines(const QString& log);

// Polls `condition` until it holds or `limit` has passed; false on time-out.
// Pending Qt events are handled between polls, so a condition that waits on
// a dialog or a queued signal can come true.
// Without a limit it waits TimeBoundMs(5000).
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
bool WaitUntil(const std::function<bool()>& condition);

// A time bound of a test in milliseconds: as given in a plain build on a
// quiet machine; three times as long under the sanitizers, whose programs
// start and run slower; and longer again while the machine is loaded, by as
// much as its run queue outgrows its cores (at most four times), since a
// test on a busy two-core machine waits for the processor as much as for the
// program. Bounds that tell "at once" from "waits for ever" keep their
// meaning; a bound that a test expects to pass without the event (a wait
// that should time out) is not one.
int TimeBoundMs(int ms);
// A time bound that must stay below `waitMs`, how long the test's subject
// would take if it waited instead of ending at once: TimeBoundMs(ms), but at
// most nine tenths of `waitMs`.
int TimeBoundBelowMs(int ms, int waitMs);

// A port on 127.0.0.1 where nothing listens: bound by the system, then closed.
quint16 ClosedLoopbackPort();
// "http://127.0.0.1:<closed port>" + path: a connection there is refused.
std::string ClosedEndpoint(const std::string& path = "/webservice.asmx");

// The MD5 of `bytes` in upper-case hex, as the service's digests are written.
std::string UpperMd5(const QByteArray& bytes);

// Runs `script` (python -c) with `args` under the system's interpreter,
// /usr/bin/python3, which sees the python3-* packages (openpyxl, xlwt) that
// another python3 earlier on the PATH may lack. Fails the running test when
// the script does not end cleanly; returns what it printed.
QByteArray RunSystemPython(const QString& script, const QStringList& args = {});

// The rows of a query, each row's columns joined by "|" (NULL as "<null>").
std::vector<std::string> QueryRows(sqlite3* db, const std::string& sql);
// The first column of the first row as an integer; -1 when there is none.
int64_t QueryScalar(sqlite3* db, const std::string& sql);

// A screenshot case's pictures in both interface languages: `shoot` runs
// in Chinese, then in English, and saves each picture at `path("name.png")`,
// which is "name.png" in `dir` in Chinese and "name-en.png" in English; the
// interface is Chinese again afterwards.
using ShotPath = std::function<QString(const char* file)>;
void ShootInBothLanguages(const QString& dir, const std::function<void(const ShotPath& path)>& shoot);

class QImage;
// A width × height picture whose pixels tell where they are: red grows to
// the right, green downwards, so crops and scales can be checked by colour.
QImage PositionPicture(int width, int height, int blue = 60);
// The whole file, empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);

// A QString from a UTF-8 literal: the expected texts of the tests are Chinese.
inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A date from its yyyy-MM-dd text.
inline QDate D(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// A time from its yyyy-MM-dd HH:mm:ss text.
inline QDateTime At(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The file's bytes decoded from code page 936 by iconv, a converter of its
// own, so a fault of the program's encoder cannot hide itself.
QString IconvFromCp936(const QString& path);

// The umask set for one test and restored afterwards, so what the program
// makes is judged against a known umask (a typical one by default).
class UmaskScope {
public:
    explicit UmaskScope(unsigned mask = 022);
    ~UmaskScope();
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    unsigned m_saved;
};
// The permission bits of a file or folder (a link's own), -1 when missing.
int PermissionBits(const QString& path);
