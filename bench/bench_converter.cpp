// The conversion of an older client's database (N contacts with 1.5 group
// relations each, 2N sent records with two numbers each) from the SQLite
// stand-in through the SQLite ODBC driver, against a baseline that reads the
// same source tables through the same driver and inserts the same number of
// rows with bound statements in one transaction. The ratio (x_baseline) is
// each conversion's time over a baseline run made just before it, and it
// stays flat with N because no source query runs per row.
#include "bench/bench_main.h"
#include "converter/old_db_converter.h"
#include "core/database.h"
#include "core/odbc_reader.h"
#include "core/paths.h"
#include "core/sql.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The %1 is filled with the source file's path through QString::arg, so RunBaseline and
// BM_Conversion open the source through the same driver and the same string.
const char kConnect[] = "DRIVER={SQLite3};Database=%1;NoCreat=1";

// Runs one or more statements in order and turns a failure into an exception that carries SQLite's
// message; the message is freed before the throw, and a null message gives empty text.
void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// The stand-in with the bench's rows, written once per size.
QString WriteSource(const QString& folder, int n) {
    // The name ends in .mdb, but the file is written here as an SQLite database and read back only
    // through the SQLite ODBC driver named in kConnect.
    const QString path = folder + QStringLiteral("/crm.mdb");
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The BEGIN here is closed by the COMMIT at the end of the second Exec, so the schema and
    // every generated row land in one transaction; the three groups make group 3 a child of group
    // 1.
    Exec(db, R"(
BEGIN;
CREATE TABLE SMTemplateGrp (SMTEMPID INTEGER, SMTEMPPARID INTEGER, SMTEMPNAME TEXT);
CREATE TABLE SMTemplateCont (SMTMPID INTEGER, SMTMPGRPID INTEGER, SMTMPCONT TEXT, CREATETIME TEXT);
CREATE TABLE TableContactsGroup (GroupID INTEGER, GroupName TEXT, ParentGroupID INTEGER);
CREATE TABLE tGridViewSetFields (ColumnName TEXT, DisplayName TEXT, ColPosition INTEGER);
CREATE TABLE TableContacts (ContactID INTEGER, ContactName TEXT, Sex TEXT, ContactMobil1 TEXT, Birthday TEXT,
  SpecialDate TEXT, Email TEXT, HoTel TEXT, HomeAddr TEXT, CoName TEXT, CoDept TEXT, HeadShip TEXT, province TEXT,
  City TEXT, CoAddr TEXT, Trade TEXT, CoTel TEXT, CoFax TEXT, Remark TEXT, txtUserDef1 TEXT, txtUserDef2 TEXT,
  txtUserDef3 TEXT, txtUserDef4 TEXT, txtUserDef5 TEXT, txtUserDef6 TEXT, txtUserDef7 TEXT, numUserDef1 TEXT,
  numUserDef2 TEXT, numUserDef3 TEXT, boolUserDef1 TEXT, boolUserDef2 TEXT, dateUserDef1 TEXT, dateUserDef2 TEXT);
CREATE TABLE GrpConRelation (ContactID INTEGER, GroupID INTEGER);
CREATE TABLE Account (RegSerial TEXT, passwd TEXT, sSign TEXT);
CREATE TABLE tSMSLists (SMSId INTEGER, Class INTEGER, SMSContent TEXT, Sendtime TEXT, FixedTime TEXT,
  SMSType INTEGER, ISsuccess TEXT, SMSCount INTEGER, Read TEXT, MobilePhone TEXT);
CREATE TABLE tSMSListsChild (smsId INTEGER, contactName TEXT, phone TEXT);
INSERT INTO TableContactsGroup VALUES (1, 'Friends', 0), (2, 'Work', 0), (3, 'Family', 1);
)");
    // The size is spliced as text into recursive CTEs that count x from 1 up to n or 2n.
    const std::string count = std::to_string(n);
    // Each contact x gets group 1 + x % 3, and each even x also gets 1 + (x+1) % 3, so n = 25000
    // gives 37500 relations; each of the 2n sent records gets two numbers, one tied to contact x %
    // n (x = 25001 gives suffix 1 and phone 13800000001) and one with an empty name.
    Exec(
        db,
        ("WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM i WHERE x<" + count +
         ") INSERT INTO TableContacts (ContactID, ContactName, Sex, ContactMobil1, Birthday, Email, CoName, "
         "boolUserDef1) SELECT x, '联系人' || x, '男', 13800000000 + x, '1980-01-01 00:00:00', 'c' || x || "
         "'@example.com', 'Company ' || x, '1' FROM i;"
         "WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM i WHERE x<" +
         count +
         ") INSERT INTO GrpConRelation SELECT x, 1 + x % 3 FROM i UNION ALL SELECT x, 1 + (x+1) % 3 FROM i "
         "WHERE x % 2 = 0;"
         "WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM i WHERE x<" +
         std::to_string(2 * n) +
         ") INSERT INTO tSMSLists SELECT x, 0, 'message number ' || x, '2011-03-07 09:00:00', '', 0, '1', 1, "
         "'0', '' FROM i;"
         "WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM i WHERE x<" +
         std::to_string(2 * n) + ") INSERT INTO tSMSListsChild SELECT x, '联系人' || (x % " + count +
         "), 13800000000 + x % " + count +
         " FROM i UNION ALL SELECT x, '', 13900000000 + x FROM i;"
         "COMMIT;")
            .c_str());
    // Closed only after the COMMIT, so the driver reads the finished file.
    sqlite3_close(db);
    return path;
}

// The file lives inside dir, so it is deleted together with the folder when the Source is
// destroyed.
struct Source {
    QTemporaryDir dir;
    QString path;
};

// Sources are cached per size in a static map, so BM_Baseline and BM_Conversion with the same Arg
// read one shared file, written once and kept until the program exits.
Source& SourceOf(int n) {
    static std::map<int, std::unique_ptr<Source>> sources;
    auto& s = sources[n];
    if (!s) {
        s = std::make_unique<Source>();
        s->path = WriteSource(s->dir.path(), n);
    }
    return *s;
}

// A fresh program folder with the program's own new database, open.
struct Target {
    QTemporaryDir dir;
    // g_pDB points at the new database from here on; the destructor closes it before the folder
    // member is destroyed and removes the folder.
    Target() {
        SetAppDirectory(dir.path());
        if (OpenDatabase() != 0)
            throw std::runtime_error("cannot open the target");
    }
    ~Target() {
        CloseDatabase();
        SetAppDirectory(QString());
    }
};

// One baseline run into a fresh target; its seconds.
double RunBaseline(benchmark::State& state, Source& source) {
    {
        // The target is made before the clock starts, so creating the new database is not timed.
        Target target;
        const auto start = std::chrono::steady_clock::now();
        // Opening the reader is inside the timed span, as it is for the conversion.
        OdbcReader reader;
        if (!reader.open(QString::fromLatin1(kConnect).arg(source.path)))
            state.SkipWithError("cannot open the source");
        // Every insert below goes into this one transaction, which is committed at the end of the
        // timed span.
        SqlTransaction transaction(g_pDB);
        {
            SqlStatement contact(
                g_pDB, "INSERT INTO ContactList(name,sex,mobileNum,birthDay,eMail,coName,groupID,perNO) "
                       "VALUES(?,?,?,?,?,?,?,?)");
            // Keyed by ContactID as text, and a multimap because an even contact has two groups.
            std::multimap<std::string, std::string> relations;
            reader.query("SELECT ContactID,GroupID FROM GrpConRelation", [&](const OdbcRow& row) {
                relations.emplace(row.at(0), row.at(1));
                return true;
            });
            // Each contact is inserted once per relation, so its rows match the relation count:
            // contact 4 has groups 2 and 3 and yields two rows, and a contact with no relation
            // yields none.
            reader.query("SELECT * FROM TableContacts", [&](const OdbcRow& row) {
                const auto range = relations.equal_range(row.value("ContactID"));
                for (auto i = range.first; i != range.second; ++i) {
                    contact.reset();
                    contact.bind(1, row.value("ContactName"))
                        .bind(2, row.value("Sex"))
                        .bind(3, row.value("ContactMobil1"))
                        .bind(4, row.value("Birthday"))
                        .bind(5, row.value("Email"))
                        .bind(6, row.value("CoName"))
                        .bind(7, i->second)
                        .bind(8, row.value("ContactID"));
                    contact.exec();
                }
                return true;
            });
            // Count, draft, fail and type flags are bound as fixed values; only content, times and
            // SMSId come from the source.
            SqlStatement send(
                g_pDB, "INSERT INTO sendInfo(content,submitTime,timingTime,count,isDraft,isFail,sendID,"
                       "sendType) VALUES(?,?,?,?,?,?,?,?)");
            reader.query("SELECT * FROM tSMSLists", [&](const OdbcRow& row) {
                send.reset();
                send.bind(1, row.value("SMSContent"))
                    .bind(2, row.value("Sendtime"))
                    .bind(3, row.value("FixedTime"))
                    .bind(4, 1)
                    .bind(5, 1)
                    .bind(6, 0)
                    .bind(7, row.value("SMSId"))
                    .bind(8, 1);
                send.exec();
                return true;
            });
            SqlStatement number(g_pDB, "INSERT INTO sendNums(sendID,numOrMailAddr,name) VALUES(?,?,?)");
            // The query's column order is smsId, contactName, phone, so at(2) fills numOrMailAddr
            // and at(1) fills name.
            reader.query("SELECT smsId,contactName,phone FROM tSMSListsChild", [&](const OdbcRow& row) {
                number.reset();
                number.bind(1, row.at(0)).bind(2, row.at(2)).bind(3, row.at(1));
                number.exec();
                return true;
            });
        }
        // The inner block has already destroyed the statements, so the commit runs with none of
        // them open, and the commit is part of the timed span.
        transaction.commit();
        // Returning from inside the outer block takes the time before the Target closes its
        // database, so the close is not counted.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

void BM_Baseline(benchmark::State& state) {
    Source& source = SourceOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(RunBaseline(state, source));
}

// state.range(0) is the contact count N passed through Arg.
void BM_Conversion(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Source& source = SourceOf(n);
    for (auto _ : state) {
        // Each conversion is paired with a baseline run just before it, so
        // a repetition's ratio is not skewed by a load that came and went.
        const double baseline = RunBaseline(state, source);
        // Made after the baseline's own Target is gone, so the conversion writes into its own
        // fresh database.
        Target target;
        const auto start = std::chrono::steady_clock::now();
        OdbcReader reader;
        if (!reader.open(QString::fromLatin1(kConnect).arg(source.path)))
            state.SkipWithError("cannot open the source");
        OldDatabaseConverter converter(reader, g_pDB);
        if (!converter.Convert())
            state.SkipWithError(converter.errorText().toStdString().c_str());
        // The span covers opening the reader and the whole Convert call.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // A ratio of 1.0 means the conversion took as long as the baseline run made just before
        // it.
        state.counters["x_baseline"] = seconds / baseline;
        std::string rows;
        // The row counts are read after the clock stops, so these probes are not in the timed
        // span.
        ProbeStep(g_pDB, "SELECT COUNT(*) FROM ContactList", rows);
        state.counters["contact_rows"] = std::stod(rows);
        ProbeStep(g_pDB, "SELECT COUNT(*) FROM sendNums", rows);
        state.counters["number_rows"] = std::stod(rows);
    }
}

} // namespace

// One iteration per size, timed by hand through SetIterationTime so that setup outside the
// measured span is left out.
BENCHMARK(BM_Baseline)
    ->Arg(25000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversion)
    ->Arg(25000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Nothing extra needs setting up before the runs; the process exits with 1 when RunBenchmarks
    // reports failure.
    return RunBenchmarks(argc, argv, [] {}) ? 0 : 1;
}
