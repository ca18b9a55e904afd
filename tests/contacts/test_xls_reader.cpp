/*
 * Checks that the spreadsheet reader turns binary workbooks into the expected CSV or refuses them
 * with a stated reason. The first two tests use files on disk: reference workbooks whose sheets
 * must match stored CSV exports cell by cell, and damaged files that must be refused within a time
 * bound. The remaining tests build workbooks in memory. Le, Rec, Cell, Double, Text and Bof
 * assemble BIFF8 records, Workbook wraps a sheet's records in fixed globals, and CompoundOf packs
 * the stream into a compound file. Convert writes that file, opens it with Spreadsheet and saves
 * the first sheet as CSV, returning the text or the open or save error.
 */
#include "contacts/csv_reader.h"
#include "contacts/sheet_csv.h"
#include "contacts/spreadsheet.h"
#include "contacts/xls_reader.h"
#include "tests/support/test_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Directory of the reference workbooks and, for each sheet, its expected export named
// contacts.<sheet>.csv.
const QString kSheets = QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/sheets/");
// Directory of damaged .xls files that the reader must refuse.
const QString kXlsCorpus = QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/../../fuzz/corpus/xls/");

// If the header check does not return Ok the result is empty; callers catch that through their
// non-empty and size assertions.
std::vector<QStringList> ReadCsvRecords(const QString& path) {
    std::vector<QStringList> records;
    CsvRecordReader reader;
    if (reader.open(path) != CsvHeaderResult::Ok)
        return records;
    QStringList fields;
    while (reader.next(fields) == CsvRecordReader::Next::Record)
        records.push_back(fields);
    return records;
}

// Exact, case-sensitive match against seven error texts, so a cell that only contains one of them
// among other text does not count.
bool IsErrorText(const QString& text) {
    static const QStringList kErrors = {QStringLiteral("#DIV/0!"), QStringLiteral("#N/A"),
                                        QStringLiteral("#VALUE!"), QStringLiteral("#REF!"),
                                        QStringLiteral("#NAME?"),  QStringLiteral("#NUM!"),
                                        QStringLiteral("#NULL!")};
    return kErrors.contains(text);
}

// Every cell of both LibreOffice workbooks is what LibreOffice shows; a cell
// LibreOffice shows as an error is left empty and listed as unreadable.
TEST(XlsReader, LibreOfficeWorkbooksGiveWhatLibreOfficeShows) {
    QTemporaryDir dir;
    // Both files must give the same two sheets with the same contents, so one set of expected CSVs
    // serves both forms.
    for (const char* name : {"contacts.xls", "contacts.xlsx"}) {
        SCOPED_TRACE(name);
        Spreadsheet book;
        ASSERT_TRUE(book.Open(kSheets + QLatin1String(name))) << book.ErrorText().toStdString();
        ASSERT_EQ(book.SheetNames(), (QStringList{QStringLiteral("客户"), QStringLiteral("第二页")}));
        for (const QString& sheet : book.SheetNames()) {
            SCOPED_TRACE(sheet.toStdString());
            // Each sheet overwrites the same temporary CSV, so the comparison must finish before
            // the next sheet is saved.
            const QString csv = dir.filePath(QStringLiteral("Temp.csv"));
            ASSERT_TRUE(book.SaveSheetAsCsv(sheet, csv)) << book.ErrorText().toStdString();
            const std::vector<QStringList> got = ReadCsvRecords(csv);
            const std::vector<QStringList> shown =
                ReadCsvRecords(kSheets + QStringLiteral("contacts.") + sheet + QStringLiteral(".csv"));
            ASSERT_FALSE(shown.empty());
            // Record and field counts must match before fields are compared, which keeps got[r][c]
            // below in range.
            ASSERT_EQ(got.size(), shown.size());
            size_t errors = 0;
            for (size_t r = 0; r < shown.size(); ++r) {
                ASSERT_EQ(got[r].size(), shown[r].size()) << "record " << r;
                for (qsizetype c = 0; c < shown[r].size(); ++c) {
                    if (!IsErrorText(shown[r][c])) {
                        EXPECT_EQ(got[r][c].toStdString(), shown[r][c].toStdString())
                            << "record " << r << " column " << c;
                        continue;
                    }
                    ++errors;
                    EXPECT_TRUE(got[r][c].isEmpty());
                    // The matching entry must carry the CSV record index and column of the cell,
                    // and its reason must contain the error text shown there.
                    const auto& bad = book.UnreadableCells();
                    const auto it = std::find_if(bad.begin(), bad.end(), [&](const UnreadableCell& u) {
                        return u.record == static_cast<int64_t>(r) && u.column == static_cast<uint32_t>(c);
                    });
                    ASSERT_NE(it, bad.end()) << "record " << r << " column " << c;
                    EXPECT_TRUE(it->reason.contains(shown[r][c])) << it->reason.toStdString();
                }
            }
            // Checked after each sheet, so the list must hold only the cells of the sheet just
            // saved, with no entries beyond the error cells counted.
            EXPECT_EQ(book.UnreadableCells().size(), errors);
        }
    }
}

// Files found by fuzzing the reader this one replaced: each is refused
// (the import window then says it cannot read the workbook) at once.
TEST(XlsReader, DamagedFilesAreRefusedAtOnce) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"xls-doublefree.xls", "a run of number cells of a broken length"},
        {"xls-heapoverflow.xls", "a number format shorter than its text"},
        {"xls-timeout.xls", "a sheet size record shorter than its fields"},
        {"xls-rows-ffffffff.xls", "a sheet size record shorter than its fields"},
        {"xls-slow-lo.xls", "the sheet claims 1376256 rows and 11 columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        Spreadsheet book;
        bool read = book.Open(kXlsCorpus + QLatin1String(c.name));
        // If Open fails the loop runs over an empty list and read stays false; once a save fails
        // the && skips later saves, so ErrorText still holds the failing reason.
        for (const QString& sheet : read ? book.SheetNames() : QStringList())
            read = read && book.SaveSheetAsCsv(sheet, dir.filePath(QStringLiteral("Temp.csv")));
        EXPECT_FALSE(read);
        EXPECT_TRUE(book.ErrorText().contains(QLatin1String(c.reason))) << book.ErrorText().toStdString();
        // The open and every save together must finish within the bound, checked per file.
        EXPECT_LT(timer.elapsed(), TimeBoundMs(2000));
    }
}

// ---- workbooks built record by record --------------------------------------------------

std::string Le(uint32_t value, int width) {
    // Writes the low `width` bytes of value, least significant first; for example Le(0x0809, 2)
    // gives the bytes 09 08.
    std::string out;
    for (int k = 0; k < width; ++k)
        out.push_back(static_cast<char>(value >> (8 * k) & 0xFF));
    return out;
}

std::string Rec(uint16_t type, const std::string& body) {
    // A record is a two-byte type, a two-byte body length, then the body; only the low 16 bits of
    // the length are kept.
    return Le(type, 2) + Le(static_cast<uint32_t>(body.size()), 2) + body;
}

std::string Cell(uint16_t row, uint16_t column, uint16_t xf = 0) {
    // The six-byte prefix shared by cell records: row, column, then XF index.
    return Le(row, 2) + Le(column, 2) + Le(xf, 2);
}

std::string Double(double value) {
    uint64_t bits = 0;
    // The double's bit pattern as eight little-endian bytes, low 32 bits first.
    std::memcpy(&bits, &value, sizeof bits);
    return Le(static_cast<uint32_t>(bits), 4) + Le(static_cast<uint32_t>(bits >> 32), 4);
}

// An XLUnicodeString of Latin-1 characters, compressed.
std::string Text(const std::string& latin1) {
    // The option byte 0 marks one byte per character.
    return Le(static_cast<uint32_t>(latin1.size()), 2) + std::string(1, '\0') + latin1;
}

std::string Bof(uint16_t kind) {
    // A BOF record with version 0x0600 and the given substream kind; this file uses 0x0005 for the
    // globals, 0x0010 for a worksheet and 0x0020 for a chart.
    return Rec(0x0809, Le(0x0600, 2) + Le(kind, 2) + std::string(12, '\0'));
}

// The EOF record has an empty body and closes the current substream.
const std::string kEof = Rec(0x000A, "");

// A compound file of 512-byte sectors: the FAT, the directory, then the
// workbook stream (padded to 4096 bytes so it lives in the big FAT).
std::string CompoundOf(std::string stream) {
    // A stream under the 4096-byte cutoff written at header offset 56 would belong in the mini
    // stream, which this builder does not create.
    stream.resize(std::max<size_t>(stream.size(), 4096), '\0');
    // For example, a 4096-byte stream takes 8 sectors, which are numbered 2 to 9 after the FAT and
    // directory.
    const size_t sectors = (stream.size() + 511) / 512;
    // Filling with 0xFF marks every DIFAT slot after the first, from offset 80 on, as unused.
    std::string header(512, '\xFF');
    header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.replace(8, 16, 16, '\0');
    // Minor version 0x3E, major version 3, the byte order mark, sector shift 9 for 512-byte
    // sectors, mini sector shift 6, then zeroed reserved fields.
    header.replace(24, 20,
                   Le(0x3E, 2) + Le(3, 2) + Le(0xFFFE, 2) + Le(9, 2) + Le(6, 2) + std::string(10, '\0'));
    // One FAT sector, the directory at sector 1, the 4096-byte cutoff, and no mini FAT or extra
    // DIFAT sectors, given as end-of-chain markers and zero counts.
    header.replace(44, 32,
                   Le(1, 4) + Le(1, 4) + Le(0, 4) + Le(4096, 4) + Le(0xFFFFFFFE, 4) + Le(0, 4) +
                       Le(0xFFFFFFFE, 4) + Le(0, 4));
    // The first DIFAT slot places the single FAT at sector 0.
    header.replace(76, 4, Le(0, 4));
    // Sector 0 is marked as FAT and sector 1, the directory, as a one-sector chain; stream sector
    // s+2 points to s+3 until the last ends the chain, so 8 sectors give 3, 4, up to 9, then end.
    // One FAT sector holds 128 entries, so the stream can span at most 126 sectors.
    std::string fat = Le(0xFFFFFFFD, 4) + Le(0xFFFFFFFE, 4);
    for (size_t s = 0; s < sectors; ++s)
        fat += Le(s + 1 == sectors ? 0xFFFFFFFE : static_cast<uint32_t>(s + 3), 4);
    fat.resize(512, '\xFF');
    // Builds a 128-byte directory entry: UTF-16LE name, its byte length with terminator (18 for
    // "Workbook"), type, no siblings, the child, then start sector and size.
    const auto entry = [](const std::u16string& name, int type, uint32_t child, uint32_t start,
                          uint32_t size) {
        std::string e(128, '\0');
        for (size_t i = 0; i < name.size(); ++i)
            e.replace(2 * i, 2, Le(name[i], 2));
        e.replace(64, 2, Le(static_cast<uint32_t>(2 * (name.size() + 1)), 2));
        e[66] = static_cast<char>(type);
        e.replace(68, 12, Le(0xFFFFFFFF, 4) + Le(0xFFFFFFFF, 4) + Le(child, 4));
        e.replace(116, 8, Le(start, 4) + Le(size, 4));
        return e;
    };
    // The root (type 5) has no stream data and points to entry 1, the Workbook stream (type 2)
    // starting at sector 2.
    std::string directory = entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0) +
                            entry(u"Workbook", 2, 0xFFFFFFFF, 2, static_cast<uint32_t>(stream.size()));
    directory.resize(512, '\0');
    // Pads to whole sectors only after the directory recorded the size, so the stored size
    // excludes this padding.
    stream.resize(sectors * 512, '\0');
    return header + fat + directory + stream;
}

// Globals with XF 0 (General), XF 1 (a built-in date) and XF 2 (a custom
// date format), the given shared strings, one sheet of `cells`.
std::string Workbook(const std::string& cells, const std::string& sst = "") {
    // Format 164 is the custom date format; the three XF records name formats 0, 14 and 164 and so
    // become XF indices 0, 1 and 2 in order.
    std::string globals = Bof(0x0005) + Rec(0x041E, Le(164, 2) + Text("yyyy\"x\"m")) +
                          Rec(0x00E0, Le(0, 2) + Le(0, 2) + std::string(16, '\0')) +
                          Rec(0x00E0, Le(0, 2) + Le(14, 2) + std::string(16, '\0')) +
                          Rec(0x00E0, Le(0, 2) + Le(164, 2) + std::string(16, '\0')) + sst;
    const std::string name("\x02\x00S1", 4); // a one-byte count, compressed
    const std::string boundSheet = Rec(0x0085, Le(0, 4) + Le(0, 2) + name);
    // The sheet's BOF follows the BoundSheet record and the globals' EOF, so its offset counts
    // both. The first BoundSheet is built with offset 0 only to measure its length, which does not
    // depend on the offset.
    const uint32_t sheetAt = static_cast<uint32_t>(globals.size() + boundSheet.size() + kEof.size());
    globals += Rec(0x0085, Le(sheetAt, 4) + Le(0, 2) + name) + kEof;
    return globals + Bof(0x0010) + cells + kEof;
}

struct Built {
    std::string result; // the CSV without BOM, or "<open: why>", "<save: why>"
    std::vector<UnreadableCell> unreadable;
};

// Each call rewrites built.xls and Temp.csv in dir, so cases sharing a directory must run one
// after another. The first three bytes of the CSV, its BOM, are dropped, and failures return an
// empty unreadable list.
Built Convert(const std::string& stream, const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("built.xls"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const std::string bytes = CompoundOf(stream);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    Spreadsheet book;
    if (!book.Open(path))
        return {"<open: " + book.ErrorText().toStdString() + ">", {}};
    const QString csv = dir.filePath(QStringLiteral("Temp.csv"));
    // value(0) yields an empty name when the workbook lists no sheets.
    if (!book.SaveSheetAsCsv(book.SheetNames().value(0), csv))
        return {"<save: " + book.ErrorText().toStdString() + ">", {}};
    QFile out(csv);
    out.open(QIODevice::ReadOnly);
    return {out.readAll().toStdString().substr(3), book.UnreadableCells()};
}

// Output is a grid from row 0 and column 0 to the highest cell used, with gaps written as empty
// fields. Cells at (1,1) and (0,2) give two records of three fields each, and a cell written twice
// keeps its last value.
TEST(XlsReader, RecordsBecomeCells) {
    QTemporaryDir dir;
    // Two shared strings; the second split by a CONTINUE whose option
    // byte turns the rest of it into two-byte characters.
    const std::string sst =
        Rec(0x00FC, Le(2, 4) + Le(2, 4) + Text("ab") + Le(4, 2) + std::string(1, '\0') + "cd") +
        Rec(0x003C, std::string(1, '\x01') + Le(0x4E59, 2) + Le(0x00EB, 2));
    // csv holds either the exact expected output or, when it starts with "<", the start of the
    // expected failure text.
    struct Case {
        const char* what;
        std::string cells;
        std::string csv; // or the start of a failure
        size_t unreadable = 0;
    };
    // RK traces: 1234<<2|3 sets the integer and divide-by-100 flags, giving 12.34, while 7<<2|2 is
    // the integer 7. Serial 45293.5 under the built-in date XF shows as 2024-01-02 12:00:00. A
    // whole serial under custom format 164 shows as the same ISO date, so the format's text does
    // not shape the output.
    const std::vector<Case> cases = {
        {"shared strings across a CONTINUE, a label, numbers",
         Rec(0x00FD, Cell(0, 0) + Le(0, 4)) + Rec(0x00FD, Cell(0, 1) + Le(1, 4)) +
             Rec(0x0204, Cell(0, 2) + Text("0123")) + Rec(0x0203, Cell(1, 0) + Double(13800138000.0)) +
             Rec(0x027E, Cell(1, 1) + Le(1234 << 2 | 3, 4)) + // the integer 12.34 as RK
             Rec(0x0203, Cell(1, 2, 1) + Double(45293.5)),
         "ab,cd乙ë,0123\r\n13800138000,12.34,2024-01-02 12:00:00\r\n"},
        {"a run of RK numbers, dates by built-in and custom formats",
         Rec(0x00BD, Cell(0, 0, 0).substr(0, 4) + Le(0, 2) + Le(7 << 2 | 2, 4) + Le(1, 2) +
                         Le(45293 << 2 | 2, 4) + Le(2, 2) + Le(45293 << 2 | 2, 4) + Le(2, 2)),
         "7,2024-01-02,2024-01-02\r\n"},
        {"formula results: number, text after a shared formula, truth, empty text, error",
         Rec(0x0006, Cell(0, 0) + Double(13800000003.0) + std::string(6, '\0')) +
             Rec(0x0006, Cell(0, 1) + std::string(1, '\0') + std::string(5, '\0') + Le(0xFFFF, 2) +
                             std::string(6, '\0')) +
             Rec(0x04BC, std::string(10, '\0')) + Rec(0x0207, Text("0123")) +
             Rec(0x0006, Cell(0, 2) + std::string(1, '\x01') + std::string(1, '\0') + std::string(1, '\x01') +
                             std::string(3, '\0') + Le(0xFFFF, 2) + std::string(6, '\0')) +
             Rec(0x0006, Cell(0, 3) + std::string(1, '\x03') + std::string(5, '\0') + Le(0xFFFF, 2) +
                             std::string(6, '\0')) +
             Rec(0x0006, Cell(0, 4) + std::string(1, '\x02') + std::string(1, '\0') + std::string(1, '\x07') +
                             std::string(3, '\0') + Le(0xFFFF, 2) + std::string(6, '\0')) +
             Rec(0x0204, Cell(0, 5) + Text("x")),
         "13800000003,0123,TRUE,,,x\r\n", 1},
        {"a text formula whose text is missing, an error cell",
         Rec(0x0006, Cell(1, 0) + std::string(1, '\0') + std::string(5, '\0') + Le(0xFFFF, 2) +
                         std::string(6, '\0')) +
             Rec(0x0205, Cell(1, 1) + std::string(1, '\x2A') + std::string(1, '\x01')) +
             Rec(0x0205, Cell(1, 2) + std::string(1, '\x00') + std::string(1, '\x00')),
         ",,\r\n,,FALSE\r\n", 2},
        {"cells written out of order, one cell twice (the last counts)",
         Rec(0x0204, Cell(1, 1) + Text("b")) + Rec(0x0204, Cell(0, 2) + Text("a")) +
             Rec(0x0204, Cell(1, 1) + Text("c")),
         ",,a\r\n,c,\r\n"},
        {"a chart drawn on the sheet is passed over",
         Rec(0x0204, Cell(0, 0) + Text("a")) + Bof(0x0020) + Rec(0x0204, Cell(0, 1) + Text("chart")) + kEof,
         "a\r\n"},
        {"sheet dimensions within the format",
         Rec(0x0200, Le(0, 4) + Le(65536, 4) + Le(0, 2) + Le(256, 2) + Le(0, 2)), ""},
        {"rows past 65536 claimed",
         Rec(0x0200, Le(0, 4) + Le(0xFFFFFFFF, 4) + Le(0, 2) + Le(0, 2) + Le(0, 2)),
         "<save: the sheet claims 4294967295 rows"},
        {"columns past 256 claimed", Rec(0x0200, Le(0, 4) + Le(1, 4) + Le(0, 2) + Le(257, 2) + Le(0, 2)),
         "<save: the sheet claims 1 rows and 257 columns"},
        {"a cell past column IV", Rec(0x0204, Cell(0, 256) + Text("a")),
         "<save: the workbook is damaged: a cell past column IV"},
        {"a shared string past the table", Rec(0x00FD, Cell(0, 0) + Le(2, 4)),
         "<save: the workbook is damaged: a text cell naming a shared string past the table"},
        {"a label longer than its record", Rec(0x0204, Cell(0, 0) + Le(50, 2) + std::string(1, '\0') + "ab"),
         "<save: the workbook is damaged: a text cell shorter than its text"},
        {"a number cell cut short", Rec(0x0203, Cell(0, 0) + "1234"),
         "<save: the workbook is damaged: a number cell shorter than its fields"},
        {"a run of numbers past column IV",
         Rec(0x00BD, Cell(0, 255).substr(0, 4) + Le(0, 2) + Le(2, 4) + Le(0, 2) + Le(2, 4) + Le(256, 2)),
         "<save: the workbook is damaged: a run of number cells past its columns"},
        {"a formula's text running past the stream",
         Rec(0x0006, Cell(0, 0) + std::string(6, '\0') + Le(0xFFFF, 2) + std::string(6, '\0')) +
             std::string("\x07\x02\xFF\xFF", 4),
         "<save: the workbook is damaged: a formula's text that runs past the stream"},
        {"a record running past the stream", std::string("\x04\x02\xFF\xFF", 4),
         "<save: the workbook is damaged: the sheet's records run past the stream"},
    };
    // In formula records the first result byte selects text taken from a following STRING record
    // (0), a truth value (1), an error (2) or empty text (3). An error result, a text result with
    // no STRING, or a BOOLERR with flag 1 leaves the cell empty and listed as unreadable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built built = Convert(Workbook(c.cells, sst), dir);
        // rfind(prefix, 0) == 0 is a starts-with test, so only the start of a failure message is
        // pinned.
        if (c.csv.rfind("<", 0) == 0)
            EXPECT_EQ(built.result.rfind(c.csv, 0), 0u) << built.result;
        else
            EXPECT_EQ(built.result, c.csv);
        // Failure cases expect zero, matching the empty list Convert returns on failure.
        EXPECT_EQ(built.unreadable.size(), c.unreadable);
    }
}

TEST(XlsReader, DamagedGlobalsAreRefused) {
    QTemporaryDir dir;
    const std::string sheet = Rec(0x0204, Cell(0, 0) + Text("a"));
    const std::string good = Workbook(sheet);
    struct Case {
        const char* what;
        std::string stream;
        const char* reason;
    };
    // Bytes 4 and 5 are the version field of the first BOF, right after its type and length.
    std::string biff5 = good;
    biff5[4] = 0x00;
    biff5[5] = 0x05; // version 0x0500
    std::string sheetPastEnd = good;
    // Finds the BoundSheet record by its type bytes, the first place 85 00 occurs in this stream;
    // +4 skips its type and length to reach the sheet offset.
    const size_t boundSheet = sheetPastEnd.find(std::string("\x85\x00", 2));
    sheetPastEnd.replace(boundSheet + 4, 4, Le(0x7FFFFFFF, 4));
    // The truncated globals lose BoundSheet and EOF, and the 100-character string has only two
    // bytes present. A huge claimed string count alone is not a reason to refuse, so that case
    // expects the sheet to be read.
    const std::vector<Case> cases = {
        {"an Excel 95 workbook", biff5, "Excel 95 or older"},
        {"a password", Bof(0x0005) + Rec(0x002F, std::string(6, '\0')) + kEof, "encrypted"},
        {"no end of the globals", good.substr(0, boundSheet), "run past the stream"},
        {"a sheet past the stream", sheetPastEnd, "a sheet that starts past the stream"},
        {"a shared string running past its records",
         Workbook(sheet, Rec(0x00FC, Le(1, 4) + Le(1, 4) + Le(100, 2) + std::string(1, '\0') + "ab")),
         "a shared string that runs past its records"},
        {"a shared string table claiming four billion strings",
         Workbook(sheet, Rec(0x00FC, Le(0xFFFFFFFF, 4) + Le(0xFFFFFFFF, 4) + Text("a"))), nullptr},
        {"not a workbook at all", std::string("garbage"), "no workbook header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built built = Convert(c.stream, dir);
        // A null reason means the workbook must open and its sheet must read back as the single
        // cell "a".
        if (!c.reason) {
            EXPECT_EQ(built.result, "a\r\n");
            continue;
        }
        EXPECT_EQ(built.result.rfind("<open: ", 0), 0u) << built.result;
        EXPECT_NE(built.result.find(c.reason), std::string::npos) << built.result;
    }
}

} // namespace
