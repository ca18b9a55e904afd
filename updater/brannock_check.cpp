// The update check: reading the update description, comparing its versions
// with the installed ones and listing the files to download.
#include "updater/brannock_engine.h"

#include "core/program_files.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "updater/brannock_engine_internal.h"
#include "updater/companion_utils.h"
#include "updater/confined_path.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

using namespace brannock;

namespace {

// Any description larger than 1 MiB makes ReadIniSection fail before it reads anything.
constexpr qint64 kMaxDescriptionSize = 1024 * 1024;

const QString kReady = QStringLiteral("准备更新");

// An empty part does not count as digits, so it is compared as text.
bool IsDigits(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The key's server name in the ".gz" form of a description.
QString ServerNameOf(const QString& key) {
    if (EndsWithNoCase(key, ".qx"))
        return key.left(key.size() - 3) + QStringLiteral(".gz");
    // The name keeps its case: it is also the installed file's name.
    if (EndsWithNoCase(key, "dll") || EndsWithNoCase(key, "xls") || EndsWithNoCase(key, "db3"))
        return key + QStringLiteral(".gz");
    return key;
}

// A key's installed name: no ".qxf", then no ".gz", and ".qx" (the old
// executable suffix) dropped, since executables here have none.
QString InstalledNameOf(QString name) {
    if (EndsWithNoCase(name, ".qxf"))
        name.chop(4);
    if (EndsWithNoCase(name, ".gz"))
        name.chop(3);
    else if (EndsWithNoCase(name, ".qx"))
        name.chop(3);
    return name;
}

} // namespace

// Compares dot-separated versions part by part and returns -1, 0 or 1. Two all-digit parts compare
// by numeric value, and any other pair compares case-insensitively as text. When one side runs out
// of parts first it is the smaller, so "1.2" is below "1.2.0", "1.10" is above "1.9", and "1.a"
// equals "1.A".
int CompareVersionTexts(const QString& a, const QString& b) {
    const QStringList x = a.split(QLatin1Char('.'));
    const QStringList y = b.split(QLatin1Char('.'));
    const qsizetype n = std::max(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= x.size())
            return -1;
        if (i >= y.size())
            return 1;
        const QString& s = x[i];
        const QString& t = y[i];
        int c = 0;
        if (IsDigits(s) && IsDigits(t)) {
            QString u = s, v = t;
            while (u.size() > 1 && u.startsWith(QLatin1Char('0')))
                u.remove(0, 1);
            while (v.size() > 1 && v.startsWith(QLatin1Char('0')))
                v.remove(0, 1);
            // Once leading zeros are gone, the longer digit string is the larger one, so parts of
            // any length compare without converting to a number; equal lengths compare lexically,
            // e.g. "0120" → "120" against "119" gives 1.
            c = u.size() != v.size() ? (u.size() < v.size() ? -1 : 1) : u.compare(v);
        } else {
            c = s.compare(t, Qt::CaseInsensitive);
        }
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// Appends the section's lines to list as key/value pairs and returns false only when the file is
// over kMaxDescriptionSize.
bool CBrannockEngine::ReadIniSection(const QString& file, IniList& list, const QString& section) {
    if (QFileInfo(file).size() > kMaxDescriptionSize)
        return false;
    // The keys already listed, case-folded: a description of a million short
    // lines is looked up in linear time, not compared line with line.
    QSet<QString> listed;
    for (const INI_INFO& known : list)
        listed.insert(known.key.toCaseFolded());
    for (const QString& line : ini::ReadSection(file, section)) {
        const qsizetype first = line.indexOf(QLatin1Char('='));
        INI_INFO info;
        if (first < 0) {
            info.key = line;
        } else {
            info.key = line.left(first);
            const qsizetype second = line.indexOf(QLatin1Char('='), first + 1);
            // Only the text between the first and second '=' is the value: "a.dll=1.2=x" gives key
            // "a.dll" and value "1.2", and a line without '=' becomes a key with an empty value.
            info.value = second < 0 ? line.mid(first + 1) : line.mid(first + 1, second - first - 1);
        }
        info.key = info.key.trimmed();
        info.value = info.value.trimmed();
        // The first occurrence of a key wins, whatever its case, and this also holds against
        // entries that were in list before the call.
        if (!listed.contains(info.key.toCaseFolded())) {
            listed.insert(info.key.toCaseFolded());
            list.push_back(info);
        }
    }
    return true;
}

// Fetches the server description into the temporary folder, reads both descriptions and lists the
// newer files, and records the outcome as HaveNew 1 or 0 in the config file.
void CBrannockEngine::CheckUpdate() {
    m_phase = Phase::Checking;
    m_abort = false;
    Log(QStringLiteral("连接到服务器..."));
    setStatus(QStringLiteral("正在连接到服务器..."));
    // Only a silent run ends here; an interactive window stays open to show the status or the rows
    // to install.
    auto endCheckOnly = [this] {
        if (!m_interactive) {
            FreeLists();
            endDialog(IDOK);
        }
    };
    if (!m_addressUsable) {
        setStatus(QStringLiteral("连接到升级服务器出错！"));
        Log(QStringLiteral("ERROR,连接到服务器失败！"));
        writeHaveNew(QStringLiteral("0"));
        m_phase = Phase::Idle;
        endCheckOnly();
        return;
    }
    CreateFolderPath(path(QLatin1String(kTempFolder)));
    QString description = path(QLatin1String(kServerDescription));
    ::unlink(QFile::encodeName(description).constData());
    const bool downloaded = DownLoadFile(m_objectPath, description);
    // From here on the phase is Idle, so a Cancel ends the window instead of aborting.
    m_phase = Phase::Idle;
    IniList local;
    bool readable = downloaded &&
                    ReadIniSection(path(QLatin1String(kLocalDescription)), local, QStringLiteral("FileVer"));
    if (readable) {
        m_localFileVer = std::move(local);
        readable = ReadIniSection(description, m_serverFileVer, QStringLiteral("FileVer")) &&
                   ReadIniSection(description, m_regFile, QStringLiteral("RegFile")) &&
                   ReadIniSection(description, m_closeFiles, QStringLiteral("CloseFiles")) &&
                   ReadIniSection(description, m_openFiles, QStringLiteral("OpenFiles")) &&
                   ReadIniSection(description, m_deleteFiles, QStringLiteral("DeleteFiles"));
    }
    if (!readable) {
        Log(QStringLiteral("ERROR,获取服务器上版本号出错！"));
        setStatus(QStringLiteral("获取服务器上版本号出错！"));
        writeHaveNew(QStringLiteral("0"));
        endCheckOnly();
        return;
    }
    if (CompareVersions()) {
        Log(QStringLiteral("检测到以上文件需要升级..."));
        writeHaveNew(QStringLiteral("1"));
        endCheckOnly();
        return;
    }
    // With nothing to update, the downloaded description goes with the temporary folder.
    removeTempFolder();
    setStatus(QStringLiteral("当前版本已是最新！"));
    Log(QStringLiteral("当前版本已是最新."));
    writeHaveNew(QStringLiteral("0"));
    endCheckOnly();
}

// Adds a row for each server file that is newer than the installed one or has no local entry, and
// also for a file whose version is current but is missing on disk. Returns whether any row was
// added.
bool CBrannockEngine::CompareVersions() {
    const bool gzForm =
        !m_serverFileVer.empty() && m_serverFileVer.front().key.endsWith(QLatin1String(".gz"));
    if (gzForm)
        for (INI_INFO& local : m_localFileVer)
            local.key = ServerNameOf(local.key);
    const QString oemExe =
        ini::ReadString(path(QStringLiteral("OEM/OemInfo.ini")), QStringLiteral("CompanyInfo"),
                        QStringLiteral("defaultExeFilePath"), QString(), 100);
    bool listedAny = false;
    for (const INI_INFO& server : m_serverFileVer) {
        bool list = true;
        for (const INI_INFO& local : m_localFileVer) {
            if (server.key.compare(local.key, Qt::CaseInsensitive) != 0)
                continue;
            if (CompareVersionTexts(server.value, local.value) > 0)
                break;
            QString installed = local.key;
            // Keys that name the main program are checked on disk under the OEM executable path
            // when the OEM info sets one.
            if (server.key.toLower().contains(QLatin1String("corvelane")) && !oemExe.isEmpty())
                installed = oemExe;
            const QString file = ConfinedPath(m_dir, InstalledNameOf(installed));
            // A name that ConfinedPath refuses gives an empty path, and the entry is not listed.
            list = !file.isEmpty() && !Exists(file);
            if (list)
                Log(QStringLiteral("检测到缺少文件: %1 ,将自动下载...").arg(Esc(file)));
            break;
        }
        if (!list)
            continue;
        m_rows.push_back({server.key, kReady});
        m_view.AddRow(server.key, Shown(kReady));
        m_view.EnableOk(true);
        Log(Esc(server.key));
        listedAny = true;
    }
    if (!listedAny) {
        setStatus(QStringLiteral("未检测到需要更新的文件"));
        return false;
    }
    // The two file columns are set up only once at least one row exists.
    m_view.ShowFileColumns();
    setStatus(QStringLiteral("检测到以下文件需要更新："));
    return true;
}
