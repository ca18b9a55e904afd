/*
 * Start-up steps that run before the first window: choosing the interface language, deciding
 * whether the old database still needs converting, keeping the run marker, removing temporaries a
 * killed run left, and narrowing the program data to its owner. The run-marker functions share one
 * file and one file-scope value. MarkRunStarted reads a leftover marker's rowid into that value,
 * which UnfinishedRunNumbersAfter returns. NoteNumbersTold rewrites the marker only while it
 * exists. MarkRunEnded deletes it, so the next start's PreviousRunUnfinished sees a clean end.
 */
#include "core/startup.h"

#include "core/database.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/program_files.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "platform/private_files.h"
#include "platform/stale_temporaries.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <vector>

int ReadLanguageSetting() {
    QFile f(AppPath(QStringLiteral("Language.ini")));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray b = f.read(4);
        if (b.size() == 4) {
            const auto u = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(b[i])); };
            // The bytes are read little-endian: 09 04 00 00 gives 0x0409, which is 1033.
            const int id = static_cast<int>(u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24);
            // Any English or Chinese id (2057, 1028, 4100, ...) is kept: its
            // primary language chooses. Another language falls to the locale.
            if (IsKnownUiLanguage(id))
                return id;
        }
    }
    // Used when the file is missing, shorter than four bytes, or names a language that is neither
    // English nor Chinese.
    return QLocale::system().language() == QLocale::Chinese ? kLangChinese : kLangEnglish;
}

int ApplyLanguageSetting() {
    const int language = ReadLanguageSetting();
    SetUiLanguage(language);
    return language;
}

ProbeResult ProbeTableRows(sqlite3* db, const char* table) {
    std::string message;
    // The callback stops the query at its first row, so the result code alone tells the answer.
    const int rc = ExecSql(&message, db, std::string("select * from ") + table,
                           [](int, char**, char**) { return false; });
    // The code reads an interrupted query as one that reached a row.
    if (rc == SQLITE_INTERRUPT)
        return ProbeResult::HasRows;
    if (rc == SQLITE_OK)
        return ProbeResult::Empty;
    LogSqlError(message, rc, "访问数据库出错");
    return ProbeResult::Failed;
}

bool OldDatabaseWaitsForConversion(sqlite3* db) {
    if (!QFile::exists(AppPath(QString::fromLatin1(kOldDatabase))))
        return false;
    // Failed also refuses here, so the converter never runs over a table that could not be read.
    if (ProbeTableRows(db, "ContactList") != ProbeResult::Empty)
        return false;
    if (ProbeTableRows(db, "sendInfo") != ProbeResult::Empty)
        return false;
    const ConversionMark mark = ReadConversionMark(db);
    // ReadConversionMark logs nothing itself, so an unreadable mark is logged here; it is not
    // Absent, so the answer is false.
    if (mark == ConversionMark::Unreadable)
        LogSqlError(sqlite3_errmsg(db), sqlite3_errcode(db), "访问数据库出错");
    return mark == ConversionMark::Absent;
}

ConversionMark ReadConversionMark(sqlite3* db) {
    if (!db)
        return ConversionMark::Unreadable;
    std::string value;
    int rc = ProbeStep(db,
                       "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                       "name='oldDatabaseConversion' COLLATE NOCASE",
                       value);
    // The row count is asked only when the table exists. Missing table: value "0", Absent. Empty
    // table: EXISTS gives "0", Absent. A committed row gives "1", Present.
    if (rc == SQLITE_ROW && value != "0")
        rc = ProbeStep(db, "SELECT EXISTS(SELECT 1 FROM oldDatabaseConversion)", value);
    if (rc != SQLITE_ROW)
        return ConversionMark::Unreadable;
    return value == "0" ? ConversionMark::Absent : ConversionMark::Present;
}

QString RunMarkerPath() {
    std::string folder, base;
    LogFolderAndBase("run.txt", folder, base);
    // Only the folder is used; the base name is discarded.
    return QString::fromStdString(folder) + QStringLiteral("/enc/Corvelane.running");
}

namespace {
// Read by MarkRunStarted from the marker an unfinished run left.
qint64 g_unfinishedRunNumbersAfter = -1;
} // namespace

bool PreviousRunUnfinished() {
    return QFile::exists(RunMarkerPath());
}

void MarkRunStarted() {
    // Reset first, so a start after a clean end reports -1.
    g_unfinishedRunNumbersAfter = -1;
    QFile left(RunMarkerPath());
    if (left.open(QIODevice::ReadOnly)) {
        // An unfinished run's marker stays as it is: what it carries is told
        // by this start, and carried on should this run be cut before that.
        bool ok = false;
        const qint64 rowid = left.readAll().trimmed().toLongLong(&ok);
        // An empty marker or text that is not a whole number leaves -1.
        if (ok && rowid >= 0)
            g_unfinishedRunNumbersAfter = rowid;
        // The existing marker is neither replaced nor emptied, so its rowid survives until
        // NoteNumbersTold rewrites it.
        return;
    }
    // A fresh marker is empty, so it carries no rowid until NoteNumbersTold writes one.
    if (!CreatePrivateEmptyFile(RunMarkerPath()))
        LogWrite(g_logRun, std::string("ERROR,run marker,") + LogEscape(std::string(std::strerror(errno))));
}

qint64 UnfinishedRunNumbersAfter() {
    return g_unfinishedRunNumbersAfter;
}

void NoteNumbersTold(qint64 rowid) {
    // Only a run that has a marker carries it on.
    if (!QFile::exists(RunMarkerPath()))
        return;
    // Replaced whole: a run cut in the middle of this leaves the old rowid.
    QSaveFile marker(RunMarkerPath());
    if (!marker.open(QIODevice::WriteOnly) || marker.write(QByteArray::number(rowid)) < 0 ||
        !marker.commit()) {
        LogWrite(g_logRun, "ERROR,run marker," + LogEscape(marker.errorString().toStdString()));
        return;
    }
    // The committed file is a new one, so its permissions are narrowed again after each write.
    NarrowToOwner(RunMarkerPath());
}

void MarkRunEnded() {
    QFile::remove(RunMarkerPath());
}

QStringList RemoveLeftTemporaries() {
    // The empty entry stands for the file itself, without an engine companion.
    static const char* const kEngineCompanions[] = {"", "-journal", "-wal", "-shm"};
    std::vector<TemporaryName> db;
    std::vector<TemporaryName> dailyCopies;
    for (const char* companion : kEngineCompanions) {
        db.push_back({QStringLiteral("SystemData.db3"), QStringLiteral(".tmp") + QLatin1String(companion)});
        dailyCopies.push_back({QString(), QStringLiteral(".db3.tmp") + QLatin1String(companion)});
    }
    for (const char* database : {"SystemData.db3", "CustomerData.db3"})
        db.push_back({QLatin1String(database), QStringLiteral(".plain-"), true});

    const std::vector<TemporaryName> settings{{QString(), QStringLiteral(".tmp-"), true}};

    const struct {
        QString folder;
        const std::vector<TemporaryName>& names;
    } places[] = {
        {QString(), settings},
        {QStringLiteral("DB"), db},
        {QStringLiteral("DbBak"), dailyCopies},
    };
    QStringList removed;
    for (const auto& place : places) {
        // Prefixing the folder keeps the returned paths relative to the program folder, for
        // example "DB/SystemData.db3.tmp".
        const QString prefix = place.folder.isEmpty() ? QString() : place.folder + QLatin1Char('/');
        for (const QString& name : RemoveTemporaries(AppPath(place.folder), place.names))
            removed << prefix + name;
    }
    return removed;
}

void NarrowProgramData() {
    QStringList folders;
    for (const char* name : {"DB", "DbBak", "TempSyncDB", "enc", "Log", "SendInfo"})
        folders << AppPath(QString::fromLatin1(name));
    std::string logRoot, base;
    LogFolderAndBase("run.txt", logRoot, base);
    for (const char* name : {"/enc", "/Log", "/SendInfo"}) {
        const QString folder = QString::fromStdString(logRoot) + QLatin1String(name);
        // Skips a folder already listed, for when the log folder is the program folder itself.
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        NarrowTreeToOwner(folder);

    static const char* const kShared[] = {kConfigIni, "ServerInfo.ini", "Language.ini", "DLL_LOG.INI"};
    const QDir root(GetAppDirectory());
    const QStringList settings =
        root.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : settings) {
        bool shared = false;
        for (const char* other : kShared)
            shared = shared || name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
        if (!shared)
            NarrowToOwner(root.filePath(name));
    }
}
