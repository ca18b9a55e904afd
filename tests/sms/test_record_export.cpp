/*
 * Tests the CSV and XLSX record exports. Each export pulls rows from a RecordRowReader callback
 * until it returns RowStep::End or RowStep::Failed, and the tests check the written file together
 * with the result's ok flag, row count and error text. ListReader turns a vector of rows into such
 * a callback. Failing readers and unwritable paths must leave no file. A forked child that is
 * killed mid-export leaves temporary files, and the next export of the same target must remove
 * only those. Further tests check the temporary and final file modes under two umasks, and the
 * sheet and file name helpers.
 */
#include "contacts/csv_writer.h"
#include "contacts/xlsx_writer.h"
#include "sms/record_export.h"

#include "tests/support/test_helpers.h"
#include "tests/support/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns a reader that gives back the rows in order, one per call, and then End on every later
// call. It keeps a reference to rows, so the vector must outlive the reader. A temporary passed as
// ListReader({}) lives only until the end of the full expression, and that expression includes the
// export call.
RecordRowReader ListReader(const std::vector<QStringList>& rows) {
    size_t next = 0;
    // The lambda is mutable so that it can advance its own copy of next. A copy of the reader
    // resumes from the copy's cursor and does not share one.
    return [&rows, next](QStringList& cells) mutable {
        if (next >= rows.size())
            return RowStep::End;
        cells = rows[next++];
        return RowStep::Row;
    };
}

// A CRLF pair becomes one space, and each lone CR or LF becomes one space, so "\r\n\r\n" gives two
// spaces. An ASCII comma becomes a fullwidth comma. A fullwidth comma that is already there and
// the empty string pass through unchanged, and no cell is quoted.
TEST(RecordExportCsv, CellsNeverBreakTheirRow) {
    struct Case {
        const char* text;
        const char* cell;
    } cases[] = {
        {"a,b", "a，b"},    {"line1\r\nline2", "line1 line2"}, {"line1\nline2\rline3", "line1 line2 line3"},
        {"\r\n\r\n", "  "}, {"中文，已有", "中文，已有"},      {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvWriter::Cell(QString::fromUtf8(c.text)), QString::fromUtf8(c.cell)) << c.text;
}

// result.rows counts records, not the header, so it is 2 here. The file is read back through a
// CP936 conversion with LF line ends. Empty cells stay as empty fields between commas.
TEST(RecordExportCsv, MultiLineTextStaysOnOneRowInCodePage936) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    const std::vector<QStringList> rows = {
        {"张三", "13800000001", "第一行\r\n第二行,带逗号", "公司", "2024-05-01 08:00:00"},
        {"", "12345", "a\nb", "", ""},
    };
    const RecordExportResult result =
        ExportRecordsCsv(path, {"姓名", "联系电话", "短信内容", "公司名称", "发送时间"}, ListReader(rows));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.rows, 2);
    EXPECT_EQ(IconvFromCp936(path),
              QStringLiteral("姓名,联系电话,短信内容,公司名称,发送时间\n"
                             "张三,13800000001,第一行 第二行，带逗号,公司,2024-05-01 08:00:00\n"
                             ",12345,a b,,\n"));
}

// The first call fails because the parent directory is missing, and it must still report an error
// text. In the second call one row has already been handed out before Failed, yet the file must
// not appear.
TEST(RecordExportCsv, UnwritablePathOrUnreadableRowsLeaveNoFile) {
    QTemporaryDir dir;
    const std::vector<QStringList> rows = {{"x"}};
    const RecordExportResult nowhere =
        ExportRecordsCsv(dir.filePath(QStringLiteral("missing/r.csv")), {"h"}, ListReader(rows));
    EXPECT_FALSE(nowhere.ok);
    EXPECT_FALSE(nowhere.error.isEmpty());

    const QString path = dir.filePath(QStringLiteral("half.csv"));
    int calls = 0;
    const RecordExportResult broken = ExportRecordsCsv(path, {"h"}, [&](QStringList& cells) {
        if (calls++ == 0) {
            cells << "first";
            return RowStep::Row;
        }
        return RowStep::Failed;
    });
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(QFile::exists(path)) << "a part of a list is no export";
}

// The last argument caps each sheet at 3 rows including the header, so the three records split 2 +
// 1 and the header is repeated on the second sheet. Values such as "00123", "=1+1" and "1e5" must
// read back as the same text, not as numbers or formulas.
TEST(RecordExportXlsx, TextCellsUnderTheHeaderContinuingOnFurtherSheets) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xlsx"));
    const std::vector<QStringList> rows = {
        {"张三", "138****5678", "多行\n文本,逗号", "", "2024-05-01"},
        {"", "00123", "=1+1", "公司", ""},
        {"李四", "1e5", "", "", ""},
    };
    const QStringList header = {"姓名", "联系电话", "短信内容", "公司名称", "发送时间"};
    // Three rows a sheet: the header and two records.
    const RecordExportResult result =
        ExportRecordsXlsx(path, QStringLiteral("已接收短信记录"), header, ListReader(rows), 3);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.rows, 3);
    const auto book = ReadXlsx(path);
    ASSERT_EQ(book.size(), 2u);
    // Trailing empty cells read back dropped.
    const std::vector<QStringList> first = {
        header,
        {"张三", "138****5678", "多行\n文本,逗号", "", "2024-05-01"},
        {"", "00123", "=1+1", "公司"},
    };
    const std::vector<QStringList> second = {header, {"李四", "1e5"}};
    EXPECT_EQ(book.at(QStringLiteral("已接收短信记录")), first);
    EXPECT_EQ(book.at(QStringLiteral("已接收短信记录(2)")), second);
}

// The reader returns End on its first call, yet one sheet holding only the header is still
// written.
TEST(RecordExportXlsx, EmptyListGivesAHeaderOnlySheet) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.xlsx"));
    const RecordExportResult result =
        ExportRecordsXlsx(path, QStringLiteral("相应的回复记录"), {"a", "b"}, ListReader({}));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const auto book = ReadXlsx(path);
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book.begin()->second, (std::vector<QStringList>{{"a", "b"}}));
}

// This repeats the CSV failure cases for XLSX: a reader that fails after one row, and a path under
// a directory that does not exist.
TEST(RecordExportXlsx, FailuresLeaveNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.xlsx"));
    int calls = 0;
    const RecordExportResult broken =
        ExportRecordsXlsx(path, QStringLiteral("t"), {"h"}, [&](QStringList& cells) {
            if (calls++ == 0) {
                cells << "first";
                return RowStep::Row;
            }
            return RowStep::Failed;
        });
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(QFile::exists(path));
    const RecordExportResult nowhere = ExportRecordsXlsx(dir.filePath(QStringLiteral("no/dir/f.xlsx")),
                                                         QStringLiteral("t"), {"h"}, ListReader({}));
    EXPECT_FALSE(nowhere.ok);
}

// An export killed half-way leaves its temporary file beside the target,
// under a random name; the next export of the same file removes it, and
// nothing that merely looks like one.
TEST(RecordExportLeftovers, AKilledExportIsClearedByTheNextExportOfTheSameFile) {
    // The same scenario runs for CSV and then for XLSX, each in a fresh directory.
    for (const bool xlsx : {false, true}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(xlsx ? QStringLiteral("r.xlsx") : QStringLiteral("r.csv"));
        const QString name = QFileInfo(path).fileName();
        auto exportTo = [&](const RecordRowReader& next) {
            return xlsx ? ExportRecordsXlsx(path, QStringLiteral("t"), {"h"}, next)
                        : ExportRecordsCsv(path, {"h"}, next);
        };
        // The child raises SIGKILL at row 5000, so it stops without unwinding and without any
        // cleanup by the export. The parent then asserts that the child really died of that
        // signal.
        const pid_t child = ::fork();
        if (child == 0) {
            int rows = 0;
            exportTo([&](QStringList& cells) {
                if (++rows == 5000) // well past the first flush
                    ::raise(SIGKILL);
                cells << QStringLiteral("row %1").arg(rows);
                return RowStep::Row;
            });
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Leftovers are named "." + target name + "." + random part + ".tmp". QDir::Hidden is
        // needed because these names start with a dot.
        QStringList killed =
            QDir(dir.path())
                .entryList({QLatin1Char('.') + name + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
        if (xlsx) // the workbook may not have reached the disk yet: what a later kill leaves
            killed << QLatin1Char('.') + name + QStringLiteral(".1x2y3z.tmp");
        ASSERT_FALSE(killed.isEmpty()) << xlsx;

        // Each look-alike differs from the leftover form in one respect. The next export must keep
        // all of them.
        const QStringList lookAlikes = {
            QLatin1Char('.') + name + QStringLiteral(".ABC.tmp"),            // not the random part's alphabet
            QLatin1Char('.') + name + QStringLiteral(".0123456789abcd.tmp"), // longer than a 64-bit number
            QLatin1Char('.') + name + QStringLiteral("..tmp"),
            QLatin1Char('.') + name + QStringLiteral(".abc.tmp.bak"),
            QStringLiteral(".other.csv.abc.tmp"),
            name + QStringLiteral(".tmp"),
            QStringLiteral("notes.tmp"),
        };
        // A file is created empty only if the kill did not already leave it, so real leftovers
        // keep their contents.
        for (const QString& f : killed + lookAlikes) {
            QFile file(dir.filePath(f));
            if (!file.exists())
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A symlink and a directory whose names fit the leftover form must survive, so the cleanup
        // only deletes regular files.
        const QString linked = QLatin1Char('.') + name + QStringLiteral(".link.tmp");
        const QString folder = QLatin1Char('.') + name + QStringLiteral(".dir.tmp");
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("notes.tmp")), dir.filePath(linked)));
        ASSERT_TRUE(QDir(dir.path()).mkdir(folder));

        const std::vector<QStringList> rows = {{"x"}};
        ASSERT_TRUE(exportTo(ListReader(rows)).ok) << xlsx;
        for (const QString& f : killed)
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(f))) << f.toStdString();
        for (const QString& f : lookAlikes)
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(f))) << f.toStdString();
        EXPECT_TRUE(QFileInfo(dir.filePath(linked)).isSymLink());
        EXPECT_TRUE(QFileInfo(dir.filePath(folder)).isDir());
    }
}

// Index 0 keeps the title, and index n appends "(n+1)". '/' and ':' become '_'. A 40-character
// title is cut so that, with "(2)", it fills the 31 characters allowed for a sheet name.
// XlsxFileName turns ".xls" into ".xlsx", keeps ".xlsx" in any letter case, and appends ".xlsx"
// when there is no extension.
TEST(RecordExportNames, SheetAndFileNames) {
    EXPECT_EQ(ExportSheetName(QStringLiteral("已接收短信记录"), 0), QStringLiteral("已接收短信记录"));
    EXPECT_EQ(ExportSheetName(QStringLiteral("已接收短信记录"), 2), QStringLiteral("已接收短信记录(3)"));
    EXPECT_EQ(ExportSheetName(QStringLiteral("a/b:c"), 0), QStringLiteral("a_b_c"));
    const QString longTitle(40, QLatin1Char('x'));
    EXPECT_EQ(ExportSheetName(longTitle, 1).size(), 31);
    EXPECT_TRUE(ExportSheetName(longTitle, 1).endsWith(QStringLiteral("(2)")));
    EXPECT_EQ(XlsxFileName(QStringLiteral("/t/a.xls")), QStringLiteral("/t/a.xlsx"));
    EXPECT_EQ(XlsxFileName(QStringLiteral("/t/a.XLSX")), QStringLiteral("/t/a.XLSX"));
    EXPECT_EQ(XlsxFileName(QStringLiteral("/t/已接收短信记录")), QStringLiteral("/t/已接收短信记录.xlsx"));
}

} // namespace

namespace {

// While the rows are written, the temporary file beside the export holds the
// records: it is the owner's alone whatever the umask. The finished export is
// the user's own file, with the mode the user's umask gives it.
TEST(RecordExportModes, TemporaryIsOwnerOnlyAndTheExportFollowsTheUmask) {
    // With umask 022 the export must end at 0644, and with 027 it must end at 0640. The temporary
    // must be 0600 under both.
    for (const unsigned mask : {022u, 027u}) {
        for (const bool xlsx : {false, true}) {
            SCOPED_TRACE(std::to_string(mask) + (xlsx ? " xlsx" : " csv"));
            const UmaskScope umask(mask);
            QTemporaryDir dir;
            const QString path = dir.filePath(xlsx ? QStringLiteral("r.xlsx") : QStringLiteral("r.csv"));
            std::vector<int> whileWritten;
            bool given = false;
            // On every call the reader records the mode of each .tmp file in the directory. It is
            // called twice, once for the row and once for End.
            const RecordRowReader reader = [&](QStringList& cells) {
                for (const QString& name :
                     QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden))
                    whileWritten.push_back(PermissionBits(dir.filePath(name)));
                if (given)
                    return RowStep::End;
                given = true;
                cells << "张三"
                      << "13800000001";
                return RowStep::Row;
            };
            const RecordExportResult result =
                xlsx ? ExportRecordsXlsx(path, QStringLiteral("记录"), {"a", "b"}, reader)
                     : ExportRecordsCsv(path, {"a", "b"}, reader);
            ASSERT_TRUE(result.ok) << result.error.toStdString();
            // Two entries of 0600 mean exactly one temporary file was present at each of the two
            // calls.
            EXPECT_EQ(whileWritten, (std::vector<int>{0600, 0600}));
            EXPECT_EQ(PermissionBits(path), static_cast<int>(0666 & ~mask));
        }
    }
}

} // namespace
