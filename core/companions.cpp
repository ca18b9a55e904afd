/*
 * Starts the companion programs (the updater and the converter) as detached processes from the
 * program folder, logging each start or refusal, and moves a waiting updater file into the
 * updater's place. StartUpdater and StartConverter build their arguments and share one starter
 * that checks the file first. MoveWaitingUpdater renames the waiting file over the updater and
 * then sets its mode through a replaceable chmod, which SetChmodForTests swaps and returns.
 */
#include "core/companions.h"

#include "core/convert.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/program_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The chmod used by MoveWaitingUpdater; a null passed to SetChmodForTests puts ::chmod back.
ChmodFunction g_chmod = &::chmod;

bool StartCompanion(const char* executable, const QStringList& arguments) {
    const QString program = AppPath(QString::fromLatin1(executable));
    const QFileInfo info(program);
    // Checked first so a missing or non-executable file is logged with its path, not only as a
    // failed start.
    if (!info.isFile() || !info.isExecutable()) {
        LogWrite(g_logRun,
                 "ERROR,start " + std::string(executable) + ",not an executable file: " + LogEscape(program));
        return false;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, GetAppDirectory(), &pid)) {
        LogWrite(g_logRun, "ERROR,start " + std::string(executable) + ",the process did not start");
        return false;
    }
    LogWrite(g_logRun, "INFO,started " + std::string(executable) + ",pid=" + std::to_string(pid));
    return true;
}

} // namespace

void MoveWaitingUpdater() {
    const QByteArray waiting = QFile::encodeName(AppPath(QString::fromLatin1(kWaitingUpdater)));
    const QByteArray updater = QFile::encodeName(AppPath(QString::fromLatin1(kUpdaterExecutable)));
    struct stat newStat {};
    // Nothing waiting: the current updater is left untouched.
    if (::stat(waiting.constData(), &newStat) != 0)
        return;
    struct stat oldStat {};
    // Read before the rename, which replaces the old file.
    const bool hadOld = ::stat(updater.constData(), &oldStat) == 0;
    if (::rename(waiting.constData(), updater.constData()) != 0) {
        LogWrite(g_logRun, std::string("ERROR,move temp/Brannock,") + std::strerror(errno));
        return;
    }
    // The new copy takes the old updater's mode (it must stay executable);
    // one that cannot be made executable would fail at its next start.
    const mode_t mode = hadOld ? (oldStat.st_mode & 07777) : 0755;
    if (g_chmod(updater.constData(), mode) != 0)
        LogWrite(g_logRun, std::string("ERROR,chmod Brannock,") + std::strerror(errno) +
                               ",mode=" + QString::number(mode, 8).toStdString());
}

// Returns the previous function so the caller can restore it.
ChmodFunction SetChmodForTests(ChmodFunction function) {
    const ChmodFunction previous = g_chmod;
    g_chmod = function ? function : &::chmod;
    return previous;
}

bool StartUpdater(const QString& updateAddress, bool silentCheck) {
    QStringList arguments{updateAddress};
    if (silentCheck)
        arguments << QStringLiteral("/hide");
    return StartCompanion(kUpdaterExecutable, arguments);
}

QString CompanionNotStartedText(const char* executable) {
    return QCoreApplication::translate("Companions", "无法启动 %1：请确认程序文件存在并且可以执行。\n%2")
        .arg(QString::fromLatin1(executable), AppPath(QString::fromLatin1(executable)));
}

bool StartConverter(bool automatic) {
    return StartCompanion(kConverterExecutable,
                          automatic ? QStringList{QStringLiteral("/auto")} : QStringList{});
}
