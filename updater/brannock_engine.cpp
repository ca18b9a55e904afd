// The update engine's common ground: its construction, what it shows through
// the view, the start (the address's parts, the OEM files), the temporary
// folder, and the end of the window with the lists it frees.
#include "updater/brannock_engine.h"

#include "core/deployment.h"
#include "core/program_files.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "updater/brannock_engine_internal.h"
#include "updater/companion_replace.h"
#include "updater/companion_utils.h"
#include "updater/http_transfer.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

using namespace brannock;

// The engine only uses the view; its owner must keep the view alive for as long as the engine.
CBrannockEngine::CBrannockEngine(IUpdateView& view, const QString& programFolder, bool interactive)
    : m_view(view), m_dir(programFolder), m_interactive(interactive),
      m_http(std::make_unique<CHttpTransfer>()) {}

CBrannockEngine::~CBrannockEngine() = default;

QString CBrannockEngine::path(const QString& relative) const {
    // Relative names are joined to the program folder with '/', e.g. "OEM" gives "<folder>/OEM".
    return m_dir + QLatin1Char('/') + relative;
}

void CBrannockEngine::setStatus(const QString& text) {
    // The translated text is kept as well as shown.
    m_status = Shown(text);
    m_view.SetStatusText(m_status);
}

void CBrannockEngine::setRowStatus(int row, const QString& status) {
    // The row keeps the Chinese status, which the engine compares.
    m_rows[static_cast<size_t>(row)].status = status;
    m_view.SetRowStatus(row, Shown(status));
}

void CBrannockEngine::writeHaveNew(const QString& value) {
    ini::WriteString(path(QLatin1String(kConfigIni)), QStringLiteral("Update"), QStringLiteral("HaveNew"),
                     value);
}

void CBrannockEngine::endDialog(int result) {
    // Stored before the view is told, so a silent run, whose view does nothing, can still read the
    // result through endResult.
    m_endResult = result;
    m_view.EndDialog(result);
}

void CBrannockEngine::Start(const QString& updateAddress) {
    // Usable only as a valid, strictly parsed http or https address with a host that IsRefusedHost
    // accepts; otherwise the origin and object path stay empty and every later download fails
    // early.
    const QUrl url(updateAddress, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    m_addressUsable = url.isValid() &&
                      (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                      !url.host().isEmpty() && !IsRefusedHost(url.host());
    if (m_addressUsable) {
        QString host = url.host(QUrl::FullyEncoded);
        if (host.contains(QLatin1Char(':'))) // an IPv6 address
            host = QLatin1Char('[') + host + QLatin1Char(']');
        m_origin = scheme + QStringLiteral("://") + host;
        // port() is -1 when the address names none, so the scheme's default port stays implicit.
        if (url.port() > 0)
            m_origin += QLatin1Char(':') + QString::number(url.port());
        // Kept decoded; DownLoadFile encodes it again when it builds each request.
        m_objectPath = url.path(QUrl::FullyDecoded);
        if (m_objectPath.isEmpty())
            m_objectPath = QStringLiteral("/");
    }
    // Runs whether or not the address is usable.
    moveOemFiles();
}

void CBrannockEngine::moveOemFiles() {
    const QString oem = path(QStringLiteral("OEM"));
    CreateFolderPath(oem);
    // Each "*.oem" file in the program folder is moved into OEM without its suffix, e.g.
    // "Logo.ico.oem" becomes "OEM/Logo.ico".
    const QStringList names = QDir(m_dir).entryList({QStringLiteral("*.oem")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QString from = path(name);
        if (!IsRegularFile(from)) // a link is never moved into OEM
            continue;
        ::chmod(QFile::encodeName(from).constData(), 0644);
        MoveNoReplace(from, oem + QLatin1Char('/') + name.left(name.size() - 4));
    }
}

void CBrannockEngine::removeTempFolder() {
    const QString temp = path(QLatin1String(kTempFolder));
    // Without a waiting updater the whole temporary folder goes; with one, only its entry named
    // "Brannock" is kept.
    if (!IsRegularFile(path(QLatin1String(kWaitingUpdater)))) {
        DeleteFolder(temp);
        return;
    }
    // A new updater left by an earlier run still waits for the main program.
    const QStringList entries =
        QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry != QLatin1String("Brannock"))
            DeleteFolder(temp + QLatin1Char('/') + entry);
}

int CBrannockEngine::OnBnClickedCancel() {
    // After a full update, closing the window starts the listed programs and reports IDOK; in
    // every other case it reports IDCANCEL.
    if (m_fullUpdateDone)
        StartOpenFiles();
    FreeLists();
    const int result = m_fullUpdateDone ? IDOK : IDCANCEL;
    endDialog(result);
    return result;
}

void CBrannockEngine::FreeLists() {
    m_localFileVer.clear();
    m_serverFileVer.clear();
    m_regFile.clear();
    m_closeFiles.clear();
    m_openFiles.clear();
    m_deleteFiles.clear();
}
