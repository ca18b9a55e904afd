/*
 * Finds the application folder and builds paths under it. A folder set through SetAppDirectory
 * takes precedence; otherwise the folder holding the running executable is used, as read from
 * /proc/self/exe. AppPath joins the folder and a relative path with one slash.
 */
#include "core/paths.h"

#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex g_mutex;
QString g_override;

QString ExecutableFolder() {
    // Computed once, on the first call. The result is empty when the link cannot be read or the
    // executable sits directly under the root.
    static const QString folder = [] {
        char buf[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0)
            return QString();
        QString exe = QFile::decodeName(QByteArray(buf, n));
        int slash = exe.lastIndexOf(QLatin1Char('/'));
        return slash <= 0 ? QString() : exe.left(slash);
    }();
    return folder;
}
} // namespace

QString GetAppDirectory() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    return ExecutableFolder();
}

void SetAppDirectory(const QString& folder) {
    std::lock_guard lock(g_mutex);
    g_override = folder;
    // Trailing slashes are dropped so AppPath does not double them, e.g. "/opt/app//" becomes
    // "/opt/app"; a lone "/" is kept.
    while (g_override.size() > 1 && g_override.endsWith(QLatin1Char('/')))
        g_override.chop(1);
}

QString AppPath(const QString& relative) {
    return GetAppDirectory() + QLatin1Char('/') + relative;
}

QString OemInfoIniPath() {
    return AppPath(QStringLiteral("OEM/OemInfo.ini"));
}

bool CreateDirectoryTree(const QString& path) {
    const QString p = FolderPathToCreate(path);
    // An empty result from FolderPathToCreate is reported as failure, without calling mkpath.
    if (p.isEmpty())
        return false;
    return QDir().mkpath(p);
}
