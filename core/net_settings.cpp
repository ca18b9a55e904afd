/*
 * Reads and writes the network settings kept in two profile files: the proxy file beside the
 * application, and the server file that holds the default endpoint and the window flag. The server
 * list itself lives in the serverAddress table. SaveNetworkSettings changes both files as one
 * step: it prepares each one and writes it to a temporary file, keeps the old proxy file under a
 * second name, and puts the proxy file back if the second rename fails. Endpoint texts are turned
 * into a web-service address on port 8060 before they are compared or stored. LoadServerChoice
 * offers up to two table rows chosen by DrawServerPicks plus the main endpoint, and marks the one
 * that matches the saved default; failures go to the run log.
 */
#include "core/net_settings.h"

#include "core/app_globals.h"
#include "core/convert.h"
#include "core/deployment.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/sql.h"
#include "platform/ini.h"

#include <QFile>

#include <chrono>
#include <climits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each pick is a row index from 0 to 7 into the server list sorted by display name, so rows after
// the eighth are never offered.
constexpr int kServerPickRange = 8;
constexpr int kDefaultAddressMaxChars = 100;
constexpr int kHidWndMaxChars = 20;
// Read and write for the owner only, because the proxy file holds the proxy user name and
// password.
constexpr mode_t kOwnerOnly = 0600;

// One proxy value from the settings section, cut to kProxyValueMaxChars characters; a missing key
// reads as an empty string.
QString ProxyKey(const QString& path, const char* key) {
    return ini::ReadString(path, kNetSettingSection, key, QString(), kProxyValueMaxChars);
}

// Drops the group and other bits of an existing file; a missing file is fine.
bool MakeOwnerOnly(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Any stat failure, not only a missing file, counts as success here, and the later write
    // decides the outcome.
    if (::stat(native.constData(), &st) != 0)
        return true;
    const mode_t mode = st.st_mode & 07777;
    // Already owner-only, for example 0600, so there is nothing to change.
    if ((mode & 077) == 0)
        return true;
    // Keeps the owner and special bits and clears the rest: 0644 becomes 0600 and 0755 becomes
    // 0700.
    return ::chmod(native.constData(), mode & ~static_cast<mode_t>(077)) == 0;
}

// Hook for tests; while it holds no function, the system rename is used.
RenameFunction& SettingsRename() {
    static RenameFunction rename;
    return rename;
}

// Returns 0 on success, as ::rename does. Only the two commit renames of SaveNetworkSettings go
// through the hook; its roll-back rename calls ::rename directly, so a test can fail a commit and
// still watch the roll-back happen.
int RenameFile(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    return SettingsRename() ? SettingsRename()(a.constData(), b.constData())
                            : ::rename(a.constData(), b.constData());
}

// The proxy keys in the order they are written. Agency is stored as a decimal integer, which
// ReadProxyInfo reads back with ReadInt.
std::vector<ini::KeyValue> ProxyKeys(const ProxyInfo& info) {
    return {{QStringLiteral("Agency"), QString::number(info.agency)},
            {QStringLiteral("Server"), info.server},
            {QStringLiteral("Port"), info.port},
            {QStringLiteral("UserName"), info.userName},
            {QStringLiteral("Passwd"), info.passwd}};
}

} // namespace

void SetSettingsRenameForTests(RenameFunction rename) {
    SettingsRename() = std::move(rename);
}

bool SaveNetworkSettings(const ProxyInfo& info, const QString& endpoint) {
    const QString proxyPath = ProxyInfoPath();
    const QString serverPath = ServerIniPath();
    auto fail = [](const QString& why) {
        LogWriteString(g_logRun, QStringLiteral("ERROR,SaveNetworkSettings,%1").arg(why));
        return false;
    };
    // Tightens an existing proxy file before anything is read or written, so the password it holds
    // is no longer readable by group or others.
    if (!MakeOwnerOnly(proxyPath))
        return fail(QStringLiteral("cannot make %1 owner-only").arg(proxyPath));
    QByteArray proxyContent, serverContent;
    mode_t proxyMode = kOwnerOnly, serverMode = 0644;
    // Both files' new contents are built before either file is touched, so a read failure leaves
    // both as they were. The modes start as owner-only for the proxy file and 0644 for the server
    // file.
    if (!ini::PrepareWrite(proxyPath, kNetSettingSection, ProxyKeys(info), kOwnerOnly, proxyContent,
                           proxyMode) ||
        !ini::PrepareWrite(serverPath, kServerAddressSection, {{QStringLiteral("defaultAddress"), endpoint}},
                           0644, serverContent, serverMode))
        return fail(QStringLiteral("cannot read or may not write the settings files"));
    const QString proxyTmp = ini::WriteTemporary(proxyPath, proxyContent, proxyMode);
    // The server temporary file is written only when the proxy one was, so an empty serverTmp
    // covers both failures, and the cleanup removes whatever proxy temporary exists.
    const QString serverTmp =
        proxyTmp.isEmpty() ? QString() : ini::WriteTemporary(serverPath, serverContent, serverMode);
    if (serverTmp.isEmpty()) {
        QFile::remove(proxyTmp);
        return fail(QStringLiteral("cannot write a temporary file"));
    }
    // The old proxy file stays reachable under a second name until both are in.
    const QString proxyOld = proxyPath + QStringLiteral(".old");
    // A stale ".old" from an earlier run is removed first, because link fails when its target
    // already exists.
    QFile::remove(proxyOld);
    const bool hadProxy = QFile::exists(proxyPath);
    // A hard link rather than a copy: the old file's contents stay reachable after the rename
    // replaces the proxy name.
    if (hadProxy &&
        ::link(QFile::encodeName(proxyPath).constData(), QFile::encodeName(proxyOld).constData()) != 0) {
        QFile::remove(proxyTmp);
        QFile::remove(serverTmp);
        return fail(QStringLiteral("cannot keep %1 for a roll-back").arg(proxyPath));
    }
    if (RenameFile(proxyTmp, proxyPath) != 0) {
        QFile::remove(proxyTmp);
        QFile::remove(serverTmp);
        QFile::remove(proxyOld);
        return fail(QStringLiteral("cannot replace %1").arg(proxyPath));
    }
    // Up to this point the server file is untouched; a failure here is the one case that has to
    // undo the proxy rename.
    if (RenameFile(serverTmp, serverPath) != 0) {
        QFile::remove(serverTmp);
        // If there was an old file, its link is renamed back over the new proxy file. If there was
        // none, the new file is removed, so the installation again has no proxy file. The log line
        // records which outcome happened.
        const bool restored = hadProxy ? ::rename(QFile::encodeName(proxyOld).constData(),
                                                  QFile::encodeName(proxyPath).constData()) == 0
                                       : QFile::remove(proxyPath);
        return fail(QStringLiteral("cannot replace %1; %2 %3")
                        .arg(serverPath, proxyPath,
                             restored ? QStringLiteral("put back") : QStringLiteral("NOT put back")));
    }
    // Both files are in place, so the roll-back link is no longer needed.
    QFile::remove(proxyOld);
    return true;
}

QString NormaliseEndpoint(const QString& address) {
    if (address.contains(QLatin1String("http")))
        return address;
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const QString host = colon >= 0 ? address.left(colon) : address;
    return QStringLiteral("http://%1:8060/webservice.asmx").arg(host);
}

QString ServerListEntryAddress(const QString& entry) {
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    const QString hostPort = colon >= 0 ? entry.left(colon + 1) + QLatin1String("8060") : entry;
    return QStringLiteral("http://%1/webservice.asmx").arg(hostPort);
}

PickGenerator TimeSeededPickGenerator() {
    const auto seed =
        static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count());
    return [engine = std::mt19937(seed)]() mutable { return static_cast<unsigned>(engine()); };
}

// Two independent draws modulo 8. They can be equal, and then LoadServerChoice takes only that one
// row. An empty generator is replaced by a time-seeded one.
ServerPicks DrawServerPicks(const PickGenerator& generator) {
    PickGenerator fallback;
    const PickGenerator* draw = &generator;
    if (!generator) {
        fallback = TimeSeededPickGenerator();
        draw = &fallback;
    }
    ServerPicks picks;
    picks.first = static_cast<int>((*draw)() % kServerPickRange);
    picks.second = static_cast<int>((*draw)() % kServerPickRange);
    return picks;
}

ServerChoice LoadServerChoice(sqlite3* db, ServerPicks picks, const QString& mainEndpoint,
                              const QString& defaultAddress) {
    ServerChoice choice;
    std::string error;
    const int rc = ExecSql(&error, db, "SELECT disName,address FROM serverAddress ORDER BY disName",
                           [&](int columns, char** values, char**) {
                               // rowsRead counts every returned row, taken or not, so a pick past
                               // the last row takes nothing.
                               const int row = choice.rowsRead++;
                               if (columns >= 2 && (row == picks.first || row == picks.second)) {
                                   // A NULL column is taken as empty text. Rows are added in table
                                   // order, and the names and addresses lists stay index-aligned
                                   // for the table rows.
                                   choice.names << Utf8ToUnicode(values[0] ? values[0] : "");
                                   choice.addresses << Utf8ToUnicode(values[1] ? values[1] : "");
                               }
                               return true;
                           });
    // A failed query is only logged, and the choice still offers the main endpoint.
    if (rc != SQLITE_OK)
        LogSqlError(error, rc, "查询服务器列表出错了");
    // The main endpoint is always the last address, after zero to two table rows. It gets no name,
    // so names ends up one shorter than addresses.
    choice.addresses << mainEndpoint;
    // The first address whose normalised form equals the saved default is selected; with no match,
    // selected keeps the value ServerChoice starts with.
    for (int i = 0; i < choice.addresses.size(); ++i) {
        if (NormaliseEndpoint(choice.addresses[i]) == defaultAddress) {
            choice.selected = i;
            break;
        }
    }
    return choice;
}

bool StoreServerList(sqlite3* db, const QStringList& entries) {
    // Every failure returns before commit, so neither the deletion nor any inserted row is kept.
    SqlTransaction transaction(db);
    if (!transaction.active()) {
        LogSqlError(SqlErrorText(db), SQLITE_ERROR, "删除原来记录出错了");
        return false;
    }
    std::string error;
    int rc = ExecSql(&error, db, "DELETE FROM serverAddress");
    if (rc != SQLITE_OK) {
        LogSqlError(error, rc, "删除原来记录出错了");
        return false;
    }
    SqlStatement insert(db, "INSERT INTO serverAddress (disName,address) VALUES (?1,?2)");
    for (int i = 0; i < entries.size(); ++i) {
        // Blank entries are skipped, but names follow the entry's position: entries "a:1", "",
        // "b:2" give 服务器1 and 服务器3.
        if (entries[i].trimmed().isEmpty())
            continue;
        insert.bind(1, QStringLiteral("服务器%1").arg(i + 1)).bind(2, ServerListEntryAddress(entries[i]));
        rc = insert.exec();
        if (rc != SQLITE_OK) {
            LogSqlError(sqlite3_errmsg(db), rc, "写服务器地址出错了");
            return false;
        }
    }
    return transaction.commit() == SQLITE_OK;
}

QString ProxyInfoPath() {
    return AppPath(QString::fromLatin1(kProxyInfoFile));
}

ProxyInfo ReadProxyInfo(const QString& path) {
    ProxyInfo info;
    // The switch is a profile integer ("0x1" is on), as every reader of the
    // file has always taken it.
    info.agency = ini::ReadInt(path, QString::fromLatin1(kNetSettingSection), QStringLiteral("Agency"), 0);
    // Text values, each capped at kProxyValueMaxChars characters.
    info.server = ProxyKey(path, "Server");
    info.port = ProxyKey(path, "Port");
    info.userName = ProxyKey(path, "UserName");
    info.passwd = ProxyKey(path, "Passwd");
    return info;
}

// Writes only the proxy file, without the temporary-file and roll-back steps of
// SaveNetworkSettings. The path in the log line goes through LogEscape, so a file name cannot
// break the line.
bool SaveProxyInfo(const ProxyInfo& info, const QString& path) {
    if (!MakeOwnerOnly(path)) {
        LogWriteString(
            g_logRun,
            QStringLiteral("ERROR,cannot make %1 owner-only").arg(QString::fromStdString(LogEscape(path))));
        return false;
    }
    const bool ok = ini::WriteStrings(path, kNetSettingSection, ProxyKeys(info), kOwnerOnly);
    if (!ok)
        LogWriteString(g_logRun,
                       QStringLiteral("ERROR,cannot write %1").arg(QString::fromStdString(LogEscape(path))));
    return ok;
}

int ProxyPortNumber(const QString& port) {
    return LeadingNumber(port);
}

// At most 100 characters are read, with surrounding blanks removed.
QString ReadDefaultAddress() {
    return ini::ReadString(ServerIniPath(), kServerAddressSection, "defaultAddress", QString(),
                           kDefaultAddressMaxChars)
        .trimmed();
}

bool WriteDefaultAddress(const QString& endpoint) {
    const bool ok = ini::WriteString(ServerIniPath(), kServerAddressSection, "defaultAddress", endpoint);
    if (!ok)
        LogWriteString(
            g_logRun,
            QStringLiteral("ERROR,cannot write %1").arg(QString::fromStdString(LogEscape(ServerIniPath()))));
    return ok;
}

// At most 20 characters are read, and the flag is taken from their leading number.
int ReadHidWnd() {
    return LeadingNumber(
        ini::ReadString(ServerIniPath(), kServerAddressSection, "hidWnd", QString(), kHidWndMaxChars));
}

bool WriteHidWnd(int hide) {
    const bool ok = ini::WriteString(ServerIniPath(), kServerAddressSection, "hidWnd", QString::number(hide));
    if (!ok)
        LogWriteString(
            g_logRun,
            QStringLiteral("ERROR,cannot write %1").arg(QString::fromStdString(LogEscape(ServerIniPath()))));
    return ok;
}
