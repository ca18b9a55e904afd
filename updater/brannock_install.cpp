// The installation: ending the programs, downloading each listed file,
// backing up and replacing it, and the close of a full update (obsolete
// files, the new description, the change list, the programs started again).
#include "updater/brannock_engine.h"

#include "core/helpers.h"
#include "core/program_files.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "updater/brannock_engine_internal.h"
#include "updater/companion_end.h"
#include "updater/companion_replace.h"
#include "updater/companion_utils.h"
#include "updater/confined_path.h"

#include <QFile>
#include <QProcess>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace brannock;

namespace {

const QString kDownloading = QStringLiteral("下载中...");
const QString kDownloadFailed = QStringLiteral("下载失败");
const QString kInstallFailed = QStringLiteral("升级失败");
const QString kSucceeded = QStringLiteral("成功");

} // namespace

// Ends the main program, then every running process named in CloseFiles, except this updater
// itself and any path outside the program folder.
void CBrannockEngine::endPrograms() {
    EndMainProgram(m_dir);
    const QString self = path(QLatin1String(kUpdaterExecutable));
    for (const INI_INFO& entry : m_closeFiles) {
        const QString target = ConfinedPath(m_dir, entry.key);
        if (target.isEmpty()) {
            Log(QStringLiteral("ERROR,路径不在程序目录内，忽略:%1").arg(Esc(entry.key)));
            continue;
        }
        if (target == self || FindProcessByName(target).empty())
            continue;
        Log(QStringLiteral("强制结束进程%1").arg(Esc(entry.key)));
        EndProcessesOf(target);
    }
    // Cleared, so the programs are ended only once per run.
    m_closeFiles.clear();
}

namespace {

// Where a listed file goes: its name without ".qxf", packed when it ends in
// ".gz", installed without ".gz" or the old executable suffix ".qx".
struct RowPlan {
    QString name;      // relative, "/" separated
    QString installed; // relative
    bool packed = false;
    QString target;   // absolute; empty when refused
    QString download; // absolute; empty when refused
};

// For example "lib\\a.dll.gz" gives name "lib/a.dll.gz", installed name "lib/a.dll" (packed),
// target "<dir>/lib/a.dll", and a download path under the temporary folder.
RowPlan PlanRow(const QString& dir, const QString& key) {
    RowPlan plan;
    plan.name = key;
    if (EndsWithNoCase(plan.name, ".qxf"))
        plan.name.chop(4);
    plan.name = Slashes(plan.name);
    plan.installed = plan.name;
    if (EndsWithNoCase(plan.installed, ".gz")) {
        plan.installed.chop(3);
        plan.packed = true;
    } else if (EndsWithNoCase(plan.installed, ".qx")) {
        plan.installed.chop(3);
    }
    // A key that names user data keeps an empty target, so the row counts as refused.
    if (IsUserDataKey(plan.installed))
        return plan;
    plan.target = ConfinedPath(dir, plan.installed);
    plan.download = ConfinedPath(dir, QLatin1String(kTempFolder) + QLatin1Char('/') + plan.name);
    // A refusal of either path clears the target, and the target alone is what callers test.
    if (plan.target.isEmpty() || plan.download.isEmpty())
        plan.target.clear();
    return plan;
}

} // namespace

// Downloads and installs one row and returns whether the loop over the rows goes on. Only a failed
// download stops it; a failed replacement marks the row as failed and lets the others continue.
bool CBrannockEngine::installRow(int row, const QString& key) {
    const RowPlan plan = PlanRow(m_dir, key);
    const QString& installed = plan.installed;
    const QString& target = plan.target;
    const bool packed = plan.packed;
    auto failRow = [&](const QString& shown) {
        setRowStatus(row, kInstallFailed);
        Log(QStringLiteral("ERROR,替换失败:%1").arg(Esc(shown)));
        return true; // the loop goes on
    };
    if (target.isEmpty())
        return true; // refused before the loop

    // 1-2: download.
    const QString object =
        m_objectPath.left(m_objectPath.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/') + key;
    QString d = plan.download;
    m_view.SetProgress(0);
    setRowStatus(row, kDownloading);
    if (!DownLoadFile(object, d)) {
        Log(QStringLiteral("ERROR,下载失败:%1").arg(Esc(object)));
        setRowStatus(row, kDownloadFailed);
        return false; // the loop ends
    }

    // A new copy of this updater is not written over the running one; it goes to the waiting path,
    // and the temporary folder is then kept at the end.
    const bool self = target == path(QLatin1String(kUpdaterExecutable));
    if (self)
        m_tempRemovable = false;
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    CreateFolderPath(target.left(slash));

    // Backup: an existing file whose copy fails is not replaced.
    bool ok = true;
    // The old file is copied into the run's backup folder under its relative path, e.g.
    // "<backup>/lib/a.dll".
    if (Exists(target)) {
        const QString backup = m_backupFolder + QLatin1Char('/') + installed;
        CreateFolderPath(backup.left(backup.lastIndexOf(QLatin1Char('/'))));
        ok = CopyFileContents(target, backup);
    }
    const QString finalPath = self ? path(QLatin1String(kWaitingUpdater)) : target;
    if (ok && !self)
        Log(QStringLiteral("删除原来的文件:%1").arg(Esc(target)));
    bool placed = false; // this run put a file at finalPath
    if (ok) {
        // A packed file is unpacked into ReplaceFileWith's temporary file, and any other file is
        // copied into it.
        if (packed) {
            ok = ReplaceFileWith(finalPath, [&](const QString& tmp) { return UnGzipFile(tmp, d); });
        } else if (d == finalPath) {
            // When the download itself landed on the waiting path there is nothing to copy; it
            // only has to be a regular file.
            ok = IsRegularFile(d); // the new updater already lies in place
        } else {
            ok = ReplaceFileWith(finalPath, [&](const QString& tmp) { return CopyFileContents(d, tmp); });
        }
        placed = ok;
        if (ok && self)
            ok = ::chmod(QFile::encodeName(finalPath).constData(), 0755) == 0;
    }
    if (ok) {
        // The main executable having been replaced is recorded for later use.
        if (target == path(QLatin1String(kMainExecutable)))
            m_mainReplaced = true;
        Log(QStringLiteral("升级成功:%1").arg(Esc(finalPath)));
        setRowStatus(row, kSucceeded);
        return true;
    }
    // A new updater that cannot run is not left waiting; one that an earlier
    // run left (when this one failed before placing its own) stays.
    if (self && placed)
        ::unlink(QFile::encodeName(finalPath).constData());
    const QString upper = installed.toUpper();
    // Replacement failures for files named MFC… or MSVC… are logged and still count as success.
    if (upper.startsWith(QLatin1String("MFC")) || upper.startsWith(QLatin1String("MSVC"))) {
        Log(QStringLiteral("忽略替换失败的VC运行库:%1").arg(Esc(finalPath)));
        setRowStatus(row, kSucceeded);
        return true;
    }
    return failRow(finalPath);
}

// Asks the user first, then ends the programs, installs every listed row with backups, registers
// components, and completes a full update only when every row succeeded.
void CBrannockEngine::DoUpdate() {
    m_view.EnableOk(false);
    if (ShowMessageBox(Shown(QStringLiteral("强行关闭程序以进行升级吗？强烈建议手动关闭！")),
                       mb::YesNo | mb::IconQuestion, Shown(QStringLiteral("升级提示"))) != IDYES) {
        m_view.EnableOk(true);
        return;
    }
    m_phase = Phase::Updating;
    m_abort = false;
    QString exe = ini::ReadString(path(QStringLiteral("OEM/OemInfo.ini")), QStringLiteral("CompanyInfo"),
                                  QStringLiteral("defaultExeFilePath"), QString(), 100);
    if (exe.isEmpty())
        exe = QLatin1String(kMainExecutable);
    // The main program, or the OEM one, is added to both lists, so it is always ended before
    // installing and started again afterwards.
    m_closeFiles.push_back({exe, QString()});
    m_openFiles.push_back({exe, QString()});
    endPrograms();
    m_view.SetBusy(true);

    if (!m_rows.empty()) {
        // The backup folder is named after the current time, and the local description is saved
        // into it as Update.dat.
        m_backupFolder = path(QStringLiteral("UpdateBak/") + GetTimeString(std::time(nullptr)));
        CreateFolderPath(m_backupFolder);
        CopyFileContents(path(QLatin1String(kLocalDescription)),
                         m_backupFolder + QStringLiteral("/Update.dat"));
        Log(QStringLiteral("建立备份文件夹："));
        Log(Esc(m_backupFolder));
    }
    // A row that names a place outside the folder, or the user's data, fails
    // before anything is downloaded; the update can then not be full.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Refused rows are marked before the first download, so the loop below skips them and the
        // success count can no longer reach the row count.
        if (PlanRow(m_dir, m_rows[i].name).target.isEmpty()) {
            setRowStatus(static_cast<int>(i), kInstallFailed);
            Log(QStringLiteral("ERROR,替换失败:%1").arg(Esc(m_dir + QLatin1Char('/') + m_rows[i].name)));
        }
    }
    int succeeded = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].status == kInstallFailed)
            continue;
        const bool goOn = installRow(static_cast<int>(i), m_rows[i].name);
        if (m_rows[i].status == kSucceeded)
            ++succeeded;
        // After a failed download the remaining rows keep their status, and the update cannot be
        // full.
        if (!goOn)
            break;
    }
    registerFiles();
    // CloseFiles is already empty; OpenFiles and DeleteFiles stay for finishFullUpdate and the
    // later Cancel.
    m_localFileVer.clear();
    m_serverFileVer.clear();
    m_regFile.clear();
    // With no rows, 0 equals 0 and the run also counts as a full update.
    if (succeeded == static_cast<int>(m_rows.size()))
        finishFullUpdate();
    m_view.SetBusy(false);
    m_phase = Phase::Idle;
}

// Each RegFile entry inside the program folder is registered; a failure is logged and shown, and
// the remaining entries are still tried.
void CBrannockEngine::registerFiles() {
    for (const INI_INFO& entry : m_regFile) {
        const QString file = ConfinedPath(m_dir, entry.key);
        if (file.isEmpty()) {
            Log(QStringLiteral("ERROR,路径不在程序目录内，忽略:%1").arg(Esc(entry.key)));
            continue;
        }
        if (!RegisterComDll(file)) {
            Log(QStringLiteral("ERROR,注册组件失败:%1").arg(Esc(file)));
            ShowMessageBox(Shown(QStringLiteral("注册组件失败: ")) + file, mb::IconError,
                           Shown(QStringLiteral("错误")));
        }
    }
}

void CBrannockEngine::DeleteObsoleteFiles() {
    for (const INI_INFO& entry : m_deleteFiles) {
        const QString file = ConfinedPath(m_dir, entry.key);
        // Entries outside the folder and user data are never deleted.
        if (file.isEmpty() || IsUserDataKey(entry.key)) {
            Log(QStringLiteral("ERROR,路径不在程序目录内，忽略:%1").arg(Esc(entry.key)));
            continue;
        }
        if (!Exists(file))
            continue;
        // Kept in the run's backup folder first, like every replaced file.
        if (!m_backupFolder.isEmpty() && IsRegularFile(file)) {
            const QString backup = m_backupFolder + QLatin1Char('/') + Slashes(entry.key);
            CreateFolderPath(backup.left(backup.lastIndexOf(QLatin1Char('/'))));
            if (!CopyFileContents(file, backup)) {
                Log(QStringLiteral("ERROR,备份失败，未删除:%1").arg(Esc(file)));
                continue;
            }
        }
        // Files only, as ever: a folder is left alone.
        if (!IsRegularFile(file) || ::unlink(QFile::encodeName(file).constData()) != 0) {
            Log(QStringLiteral("ERROR,删除失败:%1").arg(Esc(file)));
            continue;
        }
        Log(QStringLiteral("处理新版本需要删除的文件:%1").arg(Esc(file)));
    }
}

// The order matters: obsolete files go first, then the downloaded description becomes the local
// one, so its NewEdit section is the change list read below.
void CBrannockEngine::finishFullUpdate() {
    writeHaveNew(QStringLiteral("0"));
    m_fullUpdateDone = true;
    DeleteObsoleteFiles();
    const QString local = path(QLatin1String(kLocalDescription));
    const QString downloaded = path(QLatin1String(kServerDescription));
    if (IsRegularFile(downloaded) &&
        ::rename(QFile::encodeName(downloaded).constData(), QFile::encodeName(local).constData()) == 0)
        Log(QStringLiteral("替换update.dat"));
    if (m_tempRemovable) {
        Log(QStringLiteral("删除临时文件夹:%1").arg(Esc(path(QLatin1String(kTempFolder)))));
        removeTempFolder();
    }
    moveOemFiles();
    applyOem();

    Log(QStringLiteral("升级成功！修改如下:"));
    setStatus(QStringLiteral("升级成功！修改如下："));
    m_view.SetCancelCaption(QStringLiteral("完成"));
    IniList changes;
    // Only the keys are shown, so any text after '=' in a change line is left out, and repeated
    // lines appear once.
    ReadIniSection(local, changes, QStringLiteral("NewEdit"));
    // The list starts with an empty line before the changes.
    m_changeList = QStringList{QString()};
    for (const INI_INFO& change : changes) {
        m_changeList << change.key;
        Log(Esc(change.key));
    }
    m_view.ShowChangeList(m_changeList);
}

void CBrannockEngine::StartOpenFiles() {
    for (const INI_INFO& entry : m_openFiles) {
        const QString program = ConfinedPath(m_dir, entry.key);
        if (program.isEmpty()) {
            Log(QStringLiteral("ERROR,路径不在程序目录内，忽略:%1").arg(Esc(entry.key)));
            continue;
        }
        // Only regular files this process may execute are started, detached, with the program
        // folder as their working directory.
        if (!IsRegularFile(program) || ::access(QFile::encodeName(program).constData(), X_OK) != 0)
            continue;
        QProcess::startDetached(program, {}, m_dir);
    }
}
