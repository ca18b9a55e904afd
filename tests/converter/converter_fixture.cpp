#include "tests/converter/converter_fixture.h"

#include "converter/old_db_converter.h"
#include "core/database.h"

#include <QFile>

#include <atomic>
#include <string>

void ConverterTest::SetUp() {
    ProgramFolderTest::SetUp();
    UseStandInDriver();
    WriteOldDatabase(source());
}

// An empty path means the fixture's own crm.mdb. If the source cannot be opened, the function
// returns false with the source's error and g_pDB is never touched. Otherwise `error` receives the
// converter's text, even on success.
bool ConverterTest::convert(QString* error, const QString& path) {
    OldDatabaseSource from;
    if (!from.open(path.isEmpty() ? source() : path)) {
        if (error)
            *error = from.error();
        return false;
    }
    OldDatabaseConverter converter(from.reader(), g_pDB);
    const bool ok = converter.Convert();
    if (error)
        *error = converter.errorText();
    return ok;
}

// Example: rows (1,'a') and (2,NULL) give "1|a;2|". A failing statement replaces whatever was
// collected with "<error: …>", so the mismatch shows up in the assertion instead of throwing.
std::string ConverterTest::rows(const std::string& sql) const {
    std::string out;
    char* message = nullptr;
    const int rc = sqlite3_exec(
        g_pDB, sql.c_str(),
        [](void* context, int columns, char** values, char**) {
            auto* text = static_cast<std::string*>(context);
            // The separator goes only between rows, so a single row has no leading ";".
            if (!text->empty())
                *text += ";";
            for (int i = 0; i < columns; ++i)
                *text += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
            // Returning 0 lets sqlite3_exec go on to the next row.
            return 0;
        },
        &out, &message);
    if (rc != SQLITE_OK)
        out = "<error: " + std::string(message ? message : "") + ">";
    // sqlite3_free accepts a null pointer, so the message is freed on every path.
    sqlite3_free(message);
    return out;
}

void ConverterTest::exec(const std::string& sql) const {
    char* message = nullptr;
    const int rc = sqlite3_exec(g_pDB, sql.c_str(), nullptr, nullptr, &message);
    // The message is copied before it is freed, because the copy is what gets thrown.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throw std::runtime_error(text);
}

namespace {

// The room is shared between the constructor and the extension callback, and that callback runs
// wherever a connection is opened, including another thread.
std::atomic<int> g_room{0};

// Runs for each connection opened while the extension is registered. The limit counts from the
// page count the file has at that moment.
int LimitNewConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    DatabaseCannotGrow::Apply(db, g_room.load());
    return SQLITE_OK;
}

} // namespace

DatabaseCannotGrow::DatabaseCannotGrow(int room) {
    // The room is stored before registering, so the first new connection already sees it. A second
    // live instance would overwrite it for both.
    g_room = room;
    // sqlite3_auto_extension takes a void(*)(void), hence the cast. Cancelling needs the same
    // pointer.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&LimitNewConnection));
}

DatabaseCannotGrow::~DatabaseCannotGrow() {
    // Only unregisters the callback. Connections opened earlier keep the max_page_count they were
    // given.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&LimitNewConnection));
}

// Example: a file of 40 pages with room 2 gets max_page_count=42, so a write that needs a 43rd
// page fails with SQLITE_FULL. If the page count cannot be read, pages stays 0 and the limit is
// just `room`.
void DatabaseCannotGrow::Apply(sqlite3* db, int room) {
    sqlite3_stmt* statement = nullptr;
    int64_t pages = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        pages = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    const std::string limit = "PRAGMA max_page_count=" + std::to_string(pages + room);
    sqlite3_exec(db, limit.c_str(), nullptr, nullptr, nullptr);
}

// A missing file and an empty file both give an empty array, so they compare equal.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
