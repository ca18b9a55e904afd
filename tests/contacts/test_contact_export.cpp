// The export of contacts by group, read back by independent programs:
// Python's csv module for the CSV files, openpyxl for the workbooks.
#include "contacts/contact_export.h"

#include "contacts/csv_reader.h"
#include "contacts/csv_writer.h"
#include "core/helpers.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "platform/encoding.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/test_helpers.h"
#include "tests/support/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <vector>

namespace {

// The rows of a CSV file as Python's csv module reads it in GB18030.
std::vector<QStringList> ReadCsvWithPython(const QString& path) {
    // Python opens the file as gb18030 with newline="" so line breaks inside quoted cells reach
    // csv.reader untouched, and strict=True turns a malformed quote into an exception and a
    // nonzero exit; the rows go to standard output as one JSON array of arrays of strings.
    static const char kReader[] = R"PY(
import csv, json, sys
with open(sys.argv[1], encoding="gb18030", newline="") as f:
    sys.stdout.write(json.dumps(list(csv.reader(f, strict=True))))
)PY";
    QProcess python;
    // The script is given with -c, so the path that follows it arrives in the script as
    // sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    // EXPECT rather than ASSERT lets the helper still return: after a timeout or a crash the
    // output is no JSON array, array() is empty, and the caller's comparison fails on an empty row
    // list instead.
    EXPECT_TRUE(python.waitForFinished(TimeBoundMs(60000)));
    // Standard error carries the Python traceback, for example the csv.Error raised in strict
    // mode.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows.push_back(cells);
    }
    return rows;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    // A file that is missing or cannot be opened reads as an empty array, so a comparison with
    // earlier contents fails as a mismatch and does not abort the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The header and rows the export should hold, read from the database, each
// value whole; trailing empty cells dropped for the .xlsx reader.
std::vector<QStringList> ExpectedRows(const QList<qint64>& groups, bool trimTrailing) {
    std::vector<QStringList> rows;
    QStringList header;
    // Header and statement come from one field list, so the expected body is produced by the very
    // SQL text the export builds for these fields and groups.
    const std::vector<ExportField> fields = ReadExportFields(g_pDB);
    for (const ExportField& f : fields)
        header << f.name;
    rows.push_back(header);
    SqlStatement st(g_pDB, ExportContactsSql(fields, groups));
    while (st.step() == SQLITE_ROW) {
        QStringList cells;
        // Every column goes through qtext, so each expected cell is text, as a written CSV or a
        // text-only sheet gives it back.
        for (int c = 0; c < st.columnCount(); ++c)
            cells << st.qtext(c);
        rows.push_back(cells);
    }
    // For example, a row {"a", "", ""} becomes {"a"}; a row of only empty cells becomes an empty
    // list but keeps its place, so row counts still match.
    if (trimTrailing)
        for (QStringList& row : rows)
            while (!row.isEmpty() && row.back().isEmpty())
                row.removeLast();
    return rows;
}

class ContactExport : public ContactsFixtureTest {
protected:
    // Names resolve to paths inside the fixture's folder m_folder.
    QString file(const char* name) const { return m_folder->file(QString::fromUtf8(name)); }
    void setNote(const QString& mobile, const QString& note) {
        // The update matches on the number, so every row sharing it gets the note; the fixture has
        // two rows with 13800000001, so a single setNote on that number reaches both of them.
        SqlStatement st(g_pDB, "UPDATE ContactList SET mark=? WHERE mobileNum=?");
        st.bind(1, note).bind(2, mobile);
        ASSERT_EQ(st.exec(), SQLITE_OK);
    }
};

// Fields 22 and 23 get column texts that must be left out of the list, while field 28 gets
// numDef1, a valid column, and must be added.
TEST_F(ContactExport, FieldsInUseByIdWhoseColumnSortsBeforeZ) {
    // Field 22 switched on under a column that sorts after "z", field 23 under
    // one that is no column at all: neither may reach the statement.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "UPDATE fieldDisplay SET inUse=1, nameOfValue='zz' WHERE fieldID=22;"
                "UPDATE fieldDisplay SET inUse=1, nameOfValue='name FROM fieldDisplay --' WHERE fieldID=23;"
                "UPDATE fieldDisplay SET inUse=1, name='数字', nameOfValue='numDef1' WHERE fieldID=28;"),
        SQLITE_OK);
    QStringList names, columns;
    for (const ExportField& f : ReadExportFields(g_pDB)) {
        names << f.name;
        columns << f.column;
    }
    // The 23 names count field 28 and neither field 22 nor field 23.
    EXPECT_EQ(names.size(), 23);
    EXPECT_EQ(names.mid(0, 3), (QStringList{"姓名", "性别", "手机或小灵通"}));
    // Index 19 is mark, the note column that the CSV test reads as cell 19; numDef1 of field 28
    // lands at index 21, between txtDef1 and boolDef1.
    EXPECT_EQ(columns.mid(19), (QStringList{"mark", "txtDef1", "numDef1", "boolDef1"}));
    EXPECT_EQ(names.mid(20), (QStringList{"爱好", "数字", "会员"}));
    EXPECT_TRUE(runLog().contains(QStringLiteral("字段23的列名无效")));
}

// The statement texts are pinned byte for byte and then run against the fixture: for each case the
// count query and the number of rows the select yields must agree.
TEST_F(ContactExport, StatementsOfTheTickedGroups) {
    const std::vector<ExportField> fields = {{"姓名", "name"}, {"手机", "mobileNum"}};
    struct Case {
        QList<qint64> groups;
        std::string count;
        std::string rows;
        qint64 expected;
    };
    // No groups means no filter at all; each ticked group adds an a.groupID=N term, joined by OR
    // inside one parenthesis after WHERE 1=1. From these cases, groups 1, 2, 3 and 4 hold 2, 1, 1
    // and 6 contacts and group 5 none, 10 in all.
    const Case cases[] = {
        {{},
         "select count(mobileNum) from contactList",
         "SELECT name,mobileNum FROM contactList a WHERE 1=1 ",
         10},
        {{3, 5},
         "select count(mobileNum) from contactList where groupID in(3,5)",
         "SELECT name,mobileNum FROM contactList a WHERE 1=1  AND ( a.groupID=3 OR a.groupID=5 )",
         1},
        {{4},
         "select count(mobileNum) from contactList where groupID in(4)",
         "SELECT name,mobileNum FROM contactList a WHERE 1=1  AND ( a.groupID=4 )",
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ExportCountSql(c.groups), c.count);
        EXPECT_EQ(ExportContactsSql(fields, c.groups), c.rows);
        EXPECT_EQ(QueryScalar(g_pDB, c.count), c.expected);
        EXPECT_EQ(QueryRows(g_pDB, c.rows).size(), size_t(c.expected));
    }
}

TEST_F(ContactExport, CsvCellsSurviveAReadBack) {
    // Commas, quotes and every kind of line break, a 300-character note,
    // characters code page 936 cannot hold, a leading zero.
    const QString note = QString(QStringLiteral("备")).repeated(300);
    // Both rows with 13800000001 get this note, with its comma, its quotes and its CR LF, LF and
    // lone CR breaks.
    setNote(QStringLiteral("13800000001"), QStringLiteral("a,b \"引号\"\r\n第二行\n第三行\r末行"));
    setNote(QStringLiteral("13800000002"), note);
    setNote(QStringLiteral("13900000001"), QStringLiteral("emoji 😀 end"));
    setNote(QStringLiteral("13900000003"), QStringLiteral("zoë@example.com"));
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "UPDATE ContactList SET name='O\"Brien, Jr.', conTel='0012' WHERE mobileNum='13900000002';"
                "UPDATE ContactList SET name='Łukasz Zoë' WHERE mobileNum='13900000003';"
                "UPDATE ContactList SET name='䶮 𠮷' WHERE mobileNum='13900000004';"
                "UPDATE fieldDisplay SET name='备注,说明' WHERE fieldID=20"),
        SQLITE_OK);
    // Numbers are whole also for an operator whose numbers are masked.
    QStringList rights{QStringLiteral("OP")};
    for (int i = 1; i <= 20; ++i)
        rights << QStringLiteral("1");
    // A list of "OP" followed by twenty "1" entries is one that NumbersMasked reports as masking;
    // the assert makes sure the export below really runs with masking on.
    g_pLoginRights = std::make_unique<QStringList>(rights);
    ASSERT_TRUE(NumbersMasked());

    const QString path = file("contacts.csv");
    // An empty group list exports every contact.
    const ContactExportResult result = ExportContacts(g_pDB, path, ExportFormat::Csv, {});
    // Reset before the result is asserted, so a failed assert cannot leave the global rights set
    // for later tests.
    g_pLoginRights.reset();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.rows, 10);
    EXPECT_EQ(ExportMessageId(result), 162);
    // The export writes through path + ".tmp", the name the failure test spoils; after a success
    // nothing of it may remain.
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    const std::vector<QStringList> rows = ReadCsvWithPython(path);
    // Python's read must equal the database values cell for cell, with numbers whole despite the
    // masking.
    EXPECT_EQ(rows, ExpectedRows({}, false));
    // The import's own reader gives the same texts back.
    CsvRecordReader reader;
    // open leaves the header as the first record: imported is compared with rows, header included.
    ASSERT_EQ(reader.open(path), CsvHeaderResult::Ok);
    std::vector<QStringList> imported;
    QStringList fields;
    while (reader.next(fields) == CsvRecordReader::Next::Record)
        imported.push_back(fields);
    EXPECT_EQ(imported, rows);
    // The 11 rows are the header plus the fixture's ten contacts.
    ASSERT_EQ(rows.size(), 11u);
    // The header cell that holds a comma comes back whole, so it was quoted.
    EXPECT_EQ(rows[0][19], QStringLiteral("备注,说明"));
    EXPECT_EQ(rows[1][2], QStringLiteral("13800000001"));
    EXPECT_EQ(rows[3][19], note);
    EXPECT_EQ(rows[6][19], QStringLiteral("emoji 😀 end"));
    EXPECT_EQ(rows[8][0], QStringLiteral("Łukasz Zoë"));
    EXPECT_EQ(rows[8][19], QStringLiteral("zoë@example.com"));
    EXPECT_EQ(rows[9][0], QStringLiteral("䶮 𠮷"));

    // The header line, then records ending in CR LF; breaks inside a quoted
    // cell stay as they were.
    const QByteArray bytes = FileBytes(path);
    QStringList header;
    // The expected first line is every header name through CsvWriter::QuotedCell, joined by commas
    // and turned into bytes by enc::ToGbk.
    for (const ExportField& f : ReadExportFields(g_pDB))
        header << CsvWriter::QuotedCell(f.name);
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromStdString(enc::ToGbk(header.join(','))) + "\r\n"));
    // Inside the quoted note each quote is doubled; the commas around it show it is a middle cell.
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(
        enc::ToGbk(QStringLiteral(",\"a,b \"\"引号\"\"\r\n第二行\n第三行\r末行\",")))));
    // The last record is terminated as well.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Eleven records, and the CR LF inside the note of both rows of 张三.
    EXPECT_EQ(bytes.count("\r\n"), 11 + 2);
}

// Each case exports the ticked groups and reads back column 2, the mobile number, in statement
// order; result.total must count the same rows.
TEST_F(ContactExport, TickedGroupsOrAll) {
    struct Case {
        QList<qint64> groups;
        QStringList numbers;
    };
    const Case cases[] = {
        {{},
         {"13800000001", "13800000001", "13800000002", "13800000002", "13800000002", "13900000001",
          "13900000002", "13900000003", "13900000004", "13900000005"}},
        {{2}, {"13800000001"}},
        {{1, 3}, {"13800000001", "13800000002", "13800000002"}},
        {{5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers.join(' ').toStdString());
        // Every case writes over the same file.
        const QString path = file("groups.csv");
        const ContactExportResult result = ExportContacts(g_pDB, path, ExportFormat::Csv, c.groups);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.total, c.numbers.size());
        const std::vector<QStringList> rows = ReadCsvWithPython(path);
        // Even group 5, which holds nobody, gets a file with its header row, so rows is never
        // empty here.
        ASSERT_FALSE(rows.empty());
        QStringList numbers;
        // Row 0 is the header.
        for (size_t r = 1; r < rows.size(); ++r)
            numbers << rows[r][2];
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST_F(ContactExport, WorkbookOfTextSheetsEachHeaded) {
    // 70000 contacts more than fill a sheet of 65535 rows.
    GenerateContacts(70000, 4);
    const QString note = QString(QStringLiteral("注")).repeated(300);
    setNote(QStringLiteral("13800000001"), note);
    // The most a cell holds.
    const QString longest = QString(QStringLiteral("长")).repeated(32767);
    setNote(QStringLiteral("13900000003"), longest);
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "UPDATE fieldDisplay SET inUse=1, name='数字', nameOfValue='numDef1' WHERE fieldID=28;"
                      "UPDATE ContactList SET numDef1=42, conTel='00123' WHERE mobileNum='13800000002'"),
              SQLITE_OK);
    const QString path = file("contacts.xlsx");
    qint64 calls = 0;
    const ContactExportResult result =
        ExportContacts(g_pDB, path, ExportFormat::Xlsx, {}, [&](qint64 done, qint64 total) {
            EXPECT_EQ(done, calls++);
            EXPECT_EQ(total, 70010);
            return true;
        });
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.rows, 70010);
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    auto sheets = ReadXlsx(path);
    ASSERT_EQ(sheets.size(), 2u);
    const std::vector<QStringList>& first = sheets[QStringLiteral("Sheet1")];
    const std::vector<QStringList>& second = sheets[QStringLiteral("Sheet2")];
    ASSERT_EQ(first.size(), 65535u);
    // The first sheet holds a header and 65534 contacts; the second gets the header and the other
    // 70010 − 65534 = 4476 contacts, 4477 rows.
    ASSERT_EQ(second.size(), 1u + 70010 - 65534);
    // Both sheets start with the same header.
    EXPECT_EQ(second[0], first[0]);
    // Every row in statement order, every cell text (a number cell would
    // read "<int>"), the note whole.
    std::vector<QStringList> rows = first;
    // Dropping the second sheet's header joins the two sheets into one table, which must equal
    // ExpectedRows with trailing empty cells trimmed.
    rows.insert(rows.end(), second.begin() + 1, second.end());
    const std::vector<QStringList> expected = ExpectedRows({}, true);
    EXPECT_TRUE(rows == expected);
    // Row 1 is the first contact with 13800000001, row 8 the one with 13900000003, and row 3 the
    // first with 13800000002, whose conTel keeps its leading zeros and whose numDef1 42 reads back
    // as the text "42".
    EXPECT_EQ(first[1][19], note);
    EXPECT_EQ(first[8][19], longest);
    EXPECT_EQ(first[3][17], QStringLiteral("00123"));
    EXPECT_EQ(first[3][21], QStringLiteral("42"));
}

TEST_F(ContactExport, AFailedExportKeepsTheEarlierFile) {
    struct Case {
        const char* name;
        ExportFormat format;
        std::function<void(const QString& path)> spoil; // makes the write fail
    };
    const Case cases[] = {
        // The temporary file cannot be made, or the disk takes no bytes.
        {"tmp-taken.csv", ExportFormat::Csv, [](const QString& path) { QDir().mkdir(path + ".tmp"); }},
        {"tmp-taken.xlsx", ExportFormat::Xlsx, [](const QString& path) { QDir().mkdir(path + ".tmp"); }},
        {"full.csv", ExportFormat::Csv, [](const QString& path) { QFile::link("/dev/full", path + ".tmp"); }},
        {"full.xlsx", ExportFormat::Xlsx,
         [](const QString& path) { QFile::link("/dev/full", path + ".tmp"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name);
        m_folder->writeFile(QString::fromUtf8(c.name), "earlier export");
        // The earlier export is written first, then the spoiler blocks path + ".tmp": a folder by
        // that name cannot be opened as a file, and a symbolic link to /dev/full makes every write
        // fail for lack of space.
        c.spoil(path);
        const ContactExportResult result = ExportContacts(g_pDB, path, c.format, {});
        EXPECT_FALSE(result.ok);
        // Both ways of failing, in both formats, report the same message id.
        EXPECT_EQ(ExportMessageId(result), 194);
        EXPECT_EQ(FileBytes(path), "earlier export");
        // isFile is false both for the spoiler's folder and for the link, which resolves to a
        // device, so this check fails only if the export left a regular temporary file.
        EXPECT_FALSE(QFileInfo(path + ".tmp").isFile());
    }
    // The failures write an error line to the run log.
    EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,导出联系人失败")));

    // A folder its user may not write to (the permission binds no superuser).
    if (geteuid() != 0) {
        const QString folder = file("locked");
        ASSERT_TRUE(QDir().mkdir(folder));
        m_folder->writeFile(QStringLiteral("locked/old.csv"), "earlier export");
        // Mode 0555 keeps the folder readable but lets no file be created in it, so no temporary
        // can be made beside old.csv; 0755 is set back before the file is read.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx})
            EXPECT_FALSE(ExportContacts(g_pDB, folder + "/old.csv", format, {}).ok);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_EQ(FileBytes(folder + "/old.csv"), "earlier export");
    }
}

// The callback returns false once done reaches 3, so rows 0, 1 and 2 pass. The export then stops
// with three rows counted and cancelled set, and the earlier file stays as it was.
TEST_F(ContactExport, StoppedOrUnreadableRowsLeaveNothing) {
    for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx}) {
        const QString path = file(format == ExportFormat::Csv ? "stop.csv" : "stop.xlsx");
        m_folder->writeFile(QFileInfo(path).fileName(), "earlier export");
        const ContactExportResult stopped =
            ExportContacts(g_pDB, path, format, {}, [](qint64 done, qint64) { return done < 3; });
        EXPECT_FALSE(stopped.ok);
        EXPECT_TRUE(stopped.cancelled);
        EXPECT_EQ(stopped.rows, 3);
        EXPECT_EQ(FileBytes(path), "earlier export");
        EXPECT_FALSE(QFile::exists(path + ".tmp"));
    }

    // The contacts cannot be read: each format's line in the run log.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "ALTER TABLE ContactList RENAME TO Gone"), SQLITE_OK);
    const ContactExportResult csv = ExportContacts(g_pDB, file("none.csv"), ExportFormat::Csv, {});
    const ContactExportResult xlsx = ExportContacts(g_pDB, file("none.xlsx"), ExportFormat::Xlsx, {});
    EXPECT_FALSE(csv.ok);
    EXPECT_FALSE(xlsx.ok);
    // No file existed at these paths before, and a failed query must not create one.
    EXPECT_FALSE(QFile::exists(file("none.csv")));
    EXPECT_FALSE(QFile::exists(file("none.xlsx")));
    // LogLines splits the run log into lines, so each text must be a whole line.
    const QStringList lines = LogLines(runLog());
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR: 导出时查询联系人出错了")));
    EXPECT_TRUE(lines.contains(QStringLiteral("出错了")));
}

} // namespace

namespace {

// While the rows are written, the temporary file beside the export holds the
// contacts: it is the owner's alone whatever the umask. The finished export
// is the user's own file, with the mode the user's umask gives it.
TEST_F(ContactExport, TemporaryIsOwnerOnlyAndTheExportFollowsTheUmask) {
    // std::to_string prints the mask in decimal (022 as 18); it only labels the trace.
    for (const unsigned mask : {022u, 027u}) {
        for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx}) {
            SCOPED_TRACE(std::to_string(mask) + (format == ExportFormat::Csv ? " csv" : " xlsx"));
            const UmaskScope umask(mask);
            const QString path = file(format == ExportFormat::Csv ? "mode.csv" : "mode.xlsx");
            // The value stays -1 if the callback never sees done == 1, and the 0600 check then
            // fails.
            int whileWritten = -1;
            const ContactExportResult result =
                ExportContacts(g_pDB, path, format, {}, [&](qint64 done, qint64) {
                    // At done == 1 the export is under way and the temporary exists, so its mode
                    // is read during the write.
                    if (done == 1)
                        whileWritten = PermissionBits(path + ".tmp");
                    return true;
                });
            ASSERT_TRUE(result.ok) << result.error.toStdString();
            EXPECT_EQ(whileWritten, 0600);
            // Mask 022 gives 0644, and 027 gives 0640.
            EXPECT_EQ(PermissionBits(path), static_cast<int>(0666 & ~mask));
        }
    }
}

} // namespace
