#pragma once
// Decisions start-up takes before the first window, kept apart from main so
// tests can call them.
#include <QStringList>

#include <sqlite3.h>

// The user-interface language id: the first four bytes of "Language.ini" in
// the program folder (little-endian) when their primary language is English
// or Chinese (2057 and 1028 stay as they are; SetUiLanguage chooses by the
// primary language); otherwise, or without the file, a Chinese system locale
// gives 2052 and any other 1033.
int ReadLanguageSetting();

// Puts that language in place (SetUiLanguage): our own translation and Qt's,
// so message boxes get their buttons in the same language. The main program
// and both companions call it once their application object exists, so all
// three speak the language the user chose. Returns the id in effect.
int ApplyLanguageSetting();

enum class ProbeResult { Empty, HasRows, Failed };
// Whether a table holds a row; the query stops at the first one. A failure is
// logged with "访问数据库出错".
ProbeResult ProbeTableRows(sqlite3* db, const char* table);

// The old client's "crm.mdb" lies beside the program and the new database
// certainly holds no contacts, no send records and no conversion (an old
// database without contacts and records converts to none either). A probe
// that failed counts as "not empty": the converter rewrites tables and must
// never run over data that could not be seen.
bool OldDatabaseWaitsForConversion(sqlite3* db);

// The converter commits a row into this table in the same transaction as the
// data it converted, so the database itself says that it holds a conversion:
// the settings file's mark and the renamed "crm.mdb" come only after the
// commit, and a run cut in between leaves neither. The converter creates the
// table in that transaction; a database never converted into has none.
inline constexpr char kCreateConversionMark[] =
    "CREATE TABLE IF NOT EXISTS oldDatabaseConversion (convertedAt TEXT)";
inline constexpr char kInsertConversionMark[] =
    "INSERT INTO oldDatabaseConversion(convertedAt) VALUES(datetime('now','localtime'))";
enum class ConversionMark { Absent, Present, Unreadable };
// Unreadable (nothing logged) when the database could not be asked.
ConversionMark ReadConversionMark(sqlite3* db);

// A marker beside the logs ("enc/Corvelane.running") says a run is under way.
// A start that finds it follows a run that did not end cleanly (a crash, a
// kill, a power cut), so the database is checked before it is used.
QString RunMarkerPath();
bool PreviousRunUnfinished();
void MarkRunStarted();
void MarkRunEnded();
// The marker also carries the last sendNums rowid a start has told the user
// about: once the start's message on the sends the last run cut was read
// (or there was none), NoteNumbersTold writes the rowid of that moment. The
// next start, when the run did not end cleanly, looks at the numbers after
// it: UnfinishedRunNumbersAfter, read by MarkRunStarted (which keeps the
// marker of an unfinished run as it is until then). -1: the last run ended
// cleanly, or its marker carries no rowid.
qint64 UnfinishedRunNumbersAfter();
void NoteNumbersTold(qint64 rowid);

// Removes the temporary files a run killed while writing left in the program
// folder: settings files' "<name>.tmp-XXXXXX" beside them, in "DB" the
// restore's "SystemData.db3.tmp" (with the engine's -journal, -wal, -shm)
// and the unscrambling's "<database>.plain-XXXXXX", in "DbBak" a daily
// copy's "<date>.db3.tmp" (with the same companions). Only regular files of
// exactly those names; called once the single-instance lock is ours, so no
// other run of the program can be writing them. Returns the paths removed,
// relative to the program folder.
QStringList RemoveLeftTemporaries();

// The user's data in the program folder that an older run, or a wider umask,
// left open to others is made the owner's alone: the folders of the logs
// (also under the log folder DLL_LOG.INI names), the databases and their
// copies, the cloud copy's work files, with everything in them, and the
// settings files beside the program, which hold the proxy password, the
// per-account settings with the mailbox password and the microblog token.
// Links are never followed. The executables, the settings shared with the
// companions (CsqxConfig.ini, ServerInfo.ini, Language.ini, DLL_LOG.INI) and
// every other file or folder stay as they are.
void NarrowProgramData();
