// The OEM branding after the main program was replaced: its OEM name, its
// icon and logo, and the desktop shortcut that starts it.
#include "updater/brannock_engine.h"

#include "core/program_files.h"
#include "platform/ini.h"
#include "updater/brannock_engine_internal.h"
#include "updater/companion_replace.h"
#include "updater/companion_utils.h"
#include "updater/confined_path.h"
#include "updater/exe_icon.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

using namespace brannock;

void CBrannockEngine::applyOem() {
    // The OEM settings live in OEM/OemInfo.ini under the program folder; both values come from its
    // CompanyInfo section and fall back to the empty default passed here.
    const QString oemIni = path(QStringLiteral("OEM/OemInfo.ini"));
    const QString shortcut = ini::ReadString(oemIni, QStringLiteral("CompanyInfo"),
                                             QStringLiteral("defaultShortcutInfo"), QString(), 100);
    const QString exe = ini::ReadString(oemIni, QStringLiteral("CompanyInfo"),
                                        QStringLiteral("defaultExeFilePath"), QString(), 100);
    // Nothing is changed unless the main program was replaced in this run, since the renaming
    // below moves that freshly installed file.
    if (!m_mainReplaced)
        return;
    const QString standard = path(QLatin1String(kMainExecutable));
    QString program = standard;
    // An empty defaultExeFilePath keeps the standard name. Otherwise the name is resolved inside
    // m_dir. An empty result, or a name that IsUserDataKey accepts, is logged and ignored. A name
    // equal to the standard path needs no rename.
    if (!exe.isEmpty()) {
        const QString oemProgram = ConfinedPath(m_dir, exe);
        if (oemProgram.isEmpty() || IsUserDataKey(exe)) {
            Log(QStringLiteral("ERROR,路径不在程序目录内，忽略:%1").arg(Esc(exe)));
        } else if (oemProgram != standard) {
            // Whatever already sits at the OEM name is copied into m_backupFolder under the same
            // relative path, and that path's parent folders are created first.
            const QString backup = m_backupFolder + QLatin1Char('/') + Slashes(exe);
            CreateFolderPath(backup.left(backup.lastIndexOf(QLatin1Char('/'))));
            // When nothing exists at the OEM name there is nothing to keep. When the copy fails
            // the rename is skipped, so the old file is not overwritten without a backup and
            // `program` stays standard.
            const bool kept = !Exists(oemProgram) || CopyFileContents(oemProgram, backup);
            // rename moves the new main program onto the OEM name, replacing any file there in one
            // step; `program` follows it only on success.
            if (kept && ::rename(QFile::encodeName(standard).constData(),
                                 QFile::encodeName(oemProgram).constData()) == 0) {
                Log(QStringLiteral("处理主程序OEM信息.备份旧文件：%1, 改名（%2,%3）")
                        .arg(Esc(backup), Esc(standard), Esc(oemProgram)));
                program = oemProgram;
            }
        }
    }
    // The icon and the PNG go to whichever name `program` ended with. The PNG is made before the
    // shortcut so CreateShortcut can point its Icon line at it.
    const QString ico = path(QStringLiteral("OEM/Logo.ico"));
    if (IsRegularFile(ico)) {
        ReplaceExeIcon(ico, program);
        MakeLogoPng(ico, path(QStringLiteral("OEM/Logo.png")));
    }
    // The shortcut name becomes a file name on the desktop, so it must be one plain component: no
    // slash or backslash, not "." or "..", and it must resolve inside m_dir. For example,
    // "Tools/App" is rejected and logged.
    const bool usable = !shortcut.isEmpty() && !shortcut.contains(QLatin1Char('/')) &&
                        !shortcut.contains(QLatin1Char('\\')) && shortcut != QLatin1String(".") &&
                        shortcut != QLatin1String("..") && !ConfinedPath(m_dir, shortcut).isEmpty();
    if (!usable) {
        if (!shortcut.isEmpty())
            Log(QStringLiteral("ERROR,快捷方式名称无效:%1").arg(Esc(shortcut)));
        return;
    }
    // An older entry of the same name is removed first; its result is ignored, so a missing entry
    // does not stop creation.
    DeleteShortcut(shortcut);
    CreateShortcut(shortcut, program);
}

namespace {

QString DesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// A value for Exec: quoted, with the characters the desktop entry format
// escapes inside quotes; "%" doubled for the field codes.
QString QuotedExec(const QString& program) {
    // Example: /opt/a$b%c becomes "/opt/a\$b%%c" after escaping and quoting, then "/opt/a\\$b%%c"
    // once the backslashes are doubled for the string value.
    QString quoted;
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The value itself is a string whose backslashes are escaped once more.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

// Doubles each backslash, the escape the desktop entry format uses in string values; Name, Path
// and Icon go through it.
QString StringValue(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return text;
}

} // namespace

// Returns true only when the entry file existed and was unlinked. An empty desktop location gives
// false without touching anything.
bool CBrannockEngine::DeleteShortcut(const QString& name) {
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty())
        return false;
    return ::unlink(QFile::encodeName(desktop + QLatin1Char('/') + name + QStringLiteral(".desktop"))
                        .constData()) == 0;
}

bool CBrannockEngine::CreateShortcut(const QString& name, const QString& target) {
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) {
        Log(QStringLiteral("ERROR,创建快捷方式失败，桌面文件夹不存在:%1").arg(Esc(desktop)));
        return false;
    }
    // Path= names the target's folder as the working folder of the launched program.
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n")
                        .arg(StringValue(name), QuotedExec(target), StringValue(folder));
    const QString png = path(QStringLiteral("OEM/Logo.png"));
    // The Icon line is written only when OEM/Logo.png exists, so an entry without branding has
    // none.
    if (IsRegularFile(png))
        entry += QStringLiteral("Icon=%1\n").arg(StringValue(png));
    entry += QStringLiteral("Terminal=false\n");
    const QByteArray bytes = entry.toUtf8();
    const QString file = desktop + QLatin1Char('/') + name + QStringLiteral(".desktop");
    // ReplaceFileWith writes the whole entry to a temporary file and renames it over the old one,
    // so the desktop never shows a half-written entry; the lambda fails on a short write.
    const bool ok = ReplaceFileWith(file, [&](const QString& tmp) {
        QFile f(tmp);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
               f.flush();
    });
    // The mode is then set to 0755 so the entry is executable. Either failure is logged and
    // reported as false, even though the new file stays in place when only chmod fails.
    if (!ok || ::chmod(QFile::encodeName(file).constData(), 0755) != 0) {
        Log(QStringLiteral("ERROR,创建快捷方式失败:%1").arg(Esc(file)));
        return false;
    }
    return true;
}
