#pragma once
// A program folder with a fresh database and the stand-in as "crm.mdb",
// read through the SQLite ODBC driver.
#include "tests/support/old_db_fixture.h"
#include "tests/support/program_folder.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

#include <string>

class ConverterTest : public ProgramFolderTest {
protected:
    void SetUp() override;

    QString source() const { return m_folder->file(QStringLiteral("crm.mdb")); }
    // Runs the engine on g_pDB; the error text in `error`.
    bool convert(QString* error = nullptr, const QString& path = QString());
    // The rows of `sql` on g_pDB: columns joined by "|", rows by ";", NULL as "".
    std::string rows(const std::string& sql) const;
    void exec(const std::string& sql) const;
};

// Extra rows for the stand-in: 2000 more contacts (ids 100..2099), each in
// old group 9; more than a fresh target's free pages can take.
inline constexpr const char kTwoThousandMoreContacts[] =
    "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i+1 FROM n WHERE i<2099) "
    "INSERT INTO TableContacts(ContactID,ContactName,ContactMobil1,Remark) "
    "SELECT i,'Contact '||i,printf('139%08d',i),hex(randomblob(60)) FROM n;"
    "INSERT INTO GrpConRelation SELECT ContactID,9 FROM TableContacts WHERE ContactID>=100;";

// While alive, every SQLite connection opened in this process (also one a
// window opens on its own thread) cannot grow its database file past the
// pages it had when opened plus `room`: a full disk, without one.
class DatabaseCannotGrow {
public:
    explicit DatabaseCannotGrow(int room = 0);
    ~DatabaseCannotGrow();
    DatabaseCannotGrow(const DatabaseCannotGrow&) = delete;
    DatabaseCannotGrow& operator=(const DatabaseCannotGrow&) = delete;
    // The same limit on a connection that is already open.
    static void Apply(sqlite3* db, int room);
};

// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
