/*
 * Tests of Spreadsheet, which opens a workbook and writes one sheet as CSV: UTF-8 with a byte
 * order mark, fields joined by commas, rows ended by CRLF. SpreadsheetFixtures runs Python scripts
 * with openpyxl and xlwt to make real .xlsx and .xls files, then compares the whole CSV.
 * SpreadsheetWritten builds zip archives and compound files byte by byte, using Zip, Workbook,
 * SheetPart, Bomb and CompoundFile, to test single cell rules and the reasons given when a file is
 * refused. Every conversion calls Open and then SaveSheetAsCsv, and after a refusal the folder
 * must hold nothing but the input file. Separate tests call CheckCompoundBytes,
 * CheckCompoundFilePath, XlsxWorkbook::IsDateFormat and AppendSerialDate directly.
 */
#include "contacts/spreadsheet.h"

#include "contacts/compound_file.h"

#include "contacts/sheet_csv.h"
#include "contacts/xlsx_reader.h"
#include "tests/support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// ---- workbooks made by other programs -------------------------------------------

// openpyxl writes the string, number, date and boolean cells; its texts are
// then moved to a shared string table, and the kinds it never writes
// (formula strings, rich text with phonetic runs, escaped characters,
// errors) are added, as Excel would have written them.
const char kOpenpyxlBook[] = R"PY(
import datetime, re, sys, zipfile, openpyxl
from openpyxl.styles import PatternFill
path, epoch = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
if epoch == "1904":
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws.title = "客户"
ws.append(["姓名", "手机", "金额", "生日", "到店", "农历", "自定义", "备注", "会员"])
ws.append(["张三", 13800138000, 1.5, datetime.date(2024, 1, 2), datetime.datetime(2024, 1, 2, 13, 45, 30),
           datetime.date(2023, 12, 31), datetime.datetime(2020, 2, 29, 8, 5), 'a,b "c"\nd', True])
ws["F2"].number_format = 'yyyy"年"m"月"d"日"'
ws["G2"].number_format = "dd/mm/yyyy hh:mm"
ws.append(["李四", None, None, 42])
ws.append([None])
ws.append(["王五", 1e-7, 0.1 + 0.2, datetime.date(2000, 1, 1), -0.25, 12345678901234567890,
           datetime.time(12, 0), 2.0, False])
ws["D5"].number_format = "mm-dd-yy"
# Formatting without a value counts for nothing: a trailing column, the
# rows after the last value, a cell in the empty row.
fill = PatternFill("solid", fgColor="FFFF00")
for ref in ("L1", "L3", "B4", "A8", "C9"):
    ws[ref].fill = fill
wb.create_sheet("第二页").append(["x"])
wb.save(path)

if epoch == "1904":
    sys.exit(0)
with zipfile.ZipFile(path) as z:
    parts = {n: z.read(n) for n in z.namelist()}
# Excel keeps its texts in a shared table: move openpyxl's inline strings
# there, then add a rich text with a phonetic run.
items = []
def share(m):
    items.append("<si><t%s>%s</t></si>" % (m.group(3), m.group(4)))
    return '<c %st="s"%s><v>%d</v></c>' % (m.group(1), m.group(2), len(items) - 1)
sheet = re.sub(r'<c ([^>]*?)t="inlineStr"([^>]*)><is><t([^>]*)>(.*?)</t></is></c>', share,
               parts["xl/worksheets/sheet1.xml"].decode(), flags=re.S)
items.append('<si><r><t>漢</t></r><r><rPr><b/></rPr><t>字</t></r>'
             '<rPh sb="0" eb="2"><t>かんじ</t></rPh><phoneticPr fontId="1"/></si>')
parts["xl/sharedStrings.xml"] = ('<?xml version="1.0" encoding="UTF-8"?>'
    '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
    % (len(items), len(items), "".join(items))).encode()
parts["xl/_rels/workbook.xml.rels"] = parts["xl/_rels/workbook.xml.rels"].replace(b"</Relationships>",
    b'<Relationship Id="rIdSST" Target="sharedStrings.xml" '
    b'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/></Relationships>')
parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(b"</Types>",
    b'<Override PartName="/xl/sharedStrings.xml" '
    b'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
row = ('<row r="6">'
       '<c r="A6" t="inlineStr"><is><t>内联</t></is></c>'
       '<c r="B6" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
       '<c r="C6" t="inlineStr"><is><r><t>富</t></r><r><t xml:space="preserve">文 本</t></r>'
       '<rPh sb="0" eb="1"><t>ふ</t></rPh></is></c>'
       '<c r="D6" t="e"><v>#N/A</v></c>'
       '<c r="E6" t="s"><v>%d</v></c>'
       '<c r="F6" t="inlineStr"><is><t>行_x000D_尾</t></is></c>'
       '</row>') % (len(items) - 1)
parts["xl/worksheets/sheet1.xml"] = sheet.replace('<row r="8"', row + '<row r="8"').encode()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in parts.items():
        z.writestr(name, data)
)PY";

// The same first columns as kOpenpyxlBook in the legacy format. A number is a date only when a
// date format is given to it, so 42 in row 3 stays a number. The styled empty string at row 7 must
// add no row, and the untouched row 4 prints as commas only because a later row holds values.
const char kXlwtBook[] = R"PY(
import datetime, sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("客户")
for col, text in enumerate(["姓名", "手机", "金额", "生日", "到店", "备注"]):
    ws.write(0, col, text)
ws.write(1, 0, "张三")
ws.write(1, 1, 13800138000)
ws.write(1, 2, 1.5)
ws.write(1, 3, datetime.date(2024, 1, 2), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
ws.write(1, 4, datetime.datetime(2024, 1, 2, 13, 45, 30), xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS"))
ws.write(1, 5, 'a,b "c"\nd')
ws.write(2, 0, "李四")
ws.write(2, 3, 42)
ws.write(4, 0, "王五")
ws.write(4, 1, 0.1 + 0.2)
ws.write(4, 3, datetime.date(2000, 1, 1), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
ws.write(4, 4, datetime.datetime(2000, 1, 1), xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS"))
ws.write(7, 2, "", xlwt.easyxf("pattern: pattern solid;"))
wb.add_sheet("第二页").write(0, 0, "x")
wb.save(sys.argv[1])
)PY";

// Every saved CSV begins with these three bytes; SpreadsheetWritten::Convert checks them and
// strips them.
const char kBom[] = "\xEF\xBB\xBF";

std::string ReadAll(const QString& path) {
    QFile file(path);
    // A file that can't be opened gives a sentinel rather than an empty string, so an expected
    // empty CSV can't match it by accident.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// The folder holds only the files named: no temporary file stayed behind.
QStringList FilesIn(const QString& folder) {
    // Only plain files, sorted by name, so each expected list must be given in that sorted order.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Each test gets a fresh temporary folder, removed with the fixture, so FilesIn sees only what
// that test wrote.
class SpreadsheetFixtures : public ::testing::Test {
protected:
    QString Make(const char* script, const QString& name, const QStringList& more = {}) {
        const QString path = m_dir.filePath(name);
        // The output path is argv[1] and `more` follows it; kOpenpyxlBook reads the date epoch
        // from argv[2]. A failed script is not caught here; it shows up later as a failed Open.
        RunSystemPython(QString::fromUtf8(script), QStringList{path} + more);
        return path;
    }
    // Opens `path` and saves `sheet`; the CSV's bytes, or "<failed: why>".
    std::string Convert(const QString& path, const QString& sheet) {
        Spreadsheet book;
        if (!book.Open(path))
            return "<failed: " + book.ErrorText().toStdString() + ">";
        // Every call writes the same Temp.csv and overwrites the last one, which is why FilesIn
        // finds a single CSV after several conversions.
        const QString csv = m_dir.filePath(QStringLiteral("Temp.csv"));
        if (!book.SaveSheetAsCsv(sheet, csv))
            return "<failed: " + book.ErrorText().toStdString() + ">";
        return ReadAll(csv);
    }

    QTemporaryDir m_dir;
};

TEST_F(SpreadsheetFixtures, OpenpyxlWorkbookGivesTheExpectedCsv) {
    const QString path = Make(kOpenpyxlBook, QStringLiteral("客户.xlsx"), {QStringLiteral("1900")});
    Spreadsheet book;
    ASSERT_TRUE(book.Open(path)) << book.ErrorText().toStdString();
    EXPECT_EQ(book.SheetNames(), (QStringList{QStringLiteral("客户"), QStringLiteral("第二页")}));
    // Convert opens its own Spreadsheet each time, so nothing carries over from this object.
    book.Close();

    // Worked values: 1e-7 has its exponent written out as 0.0000001; 0.1 + 0.2 is cut to 15
    // significant digits, giving 0.3; 12345678901234567890 keeps 15 digits and pads with zeros;
    // time(12, 0) alone becomes 12:00:00; midnight datetimes lose their time part. Dates come out
    // as ISO whatever their format code, so the Chinese format and "mm-dd-yy" also give
    // yyyy-mm-dd. The width stays at 9 columns despite the fill on L1. Row 6 has six cells padded
    // to nine; _x000D_ becomes a carriage return, so that field is quoted; the phonetic run かんじ is
    // dropped.
    const std::string expected =
        std::string(kBom) + "姓名,手机,金额,生日,到店,农历,自定义,备注,会员\r\n"
                            "张三,13800138000,1.5,2024-01-02,2024-01-02 13:45:30,2023-12-31,"
                            "2020-02-29 08:05:00,\"a,b \"\"c\"\"\nd\",TRUE\r\n"
                            "李四,,,42,,,,,\r\n"
                            ",,,,,,,,\r\n"
                            "王五,0.0000001,0.3,2000-01-01,-0.25,12345678901234600000,12:00:00,2,FALSE\r\n"
                            "内联,ab,富文 本,,漢字,\"行\r尾\",,,\r\n"; // the error cell is unreadable
    EXPECT_EQ(Convert(path, QStringLiteral("客户")), expected);
    // The one-cell second sheet shows that widths and rows are worked out per sheet.
    EXPECT_EQ(Convert(path, QStringLiteral("第二页")), std::string(kBom) + "x\r\n");
    // A name no sheet has takes the last sheet.
    EXPECT_EQ(Convert(path, QStringLiteral("没有")), std::string(kBom) + "x\r\n");

    // The content decides: the same workbook named ".xls" reads the same.
    const QString renamed = m_dir.filePath(QStringLiteral("其实是xlsx.xls"));
    ASSERT_TRUE(QFile::copy(path, renamed));
    EXPECT_EQ(Convert(renamed, QStringLiteral("客户")), expected);
    // One CSV, the copy and the original, and no temporary file left by any of the three
    // conversions.
    EXPECT_EQ(FilesIn(m_dir.path()),
              (QStringList{QStringLiteral("Temp.csv"), QStringLiteral("其实是xlsx.xls"),
                           QStringLiteral("客户.xlsx")}));
}

TEST_F(SpreadsheetFixtures, Date1904WorkbookCountsFrom1904) {
    // The 1904 run leaves the script before the shared-string rewrite, so only rows 2 and 5 are
    // searched for. They must print the same dates as the 1900 book, which shows the serials are
    // read against the workbook's own epoch.
    const QString path = Make(kOpenpyxlBook, QStringLiteral("mac.xlsx"), {QStringLiteral("1904")});
    const std::string csv = Convert(path, QStringLiteral("客户"));
    EXPECT_NE(csv.find("张三,13800138000,1.5,2024-01-02,2024-01-02 13:45:30,2023-12-31,2020-02-29 08:05:00,"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("王五,0.0000001,0.3,2000-01-01,"), std::string::npos) << csv;
}

TEST_F(SpreadsheetFixtures, XlwtWorkbookGivesTheExpectedCsv) {
    const QString path = Make(kXlwtBook, QStringLiteral("老格式.xls"));
    Spreadsheet book;
    ASSERT_TRUE(book.Open(path)) << book.ErrorText().toStdString();
    EXPECT_EQ(book.SheetNames(), (QStringList{QStringLiteral("客户"), QStringLiteral("第二页")}));
    // The row for 王五 shows a midnight datetime with an HH:MM:SS format printed as a bare date, and
    // 0.1 + 0.2 as 0.3. The styled empty cell at row 8 adds neither a row nor a column.
    EXPECT_EQ(Convert(path, QStringLiteral("客户")),
              std::string(kBom) +
                  "姓名,手机,金额,生日,到店,备注\r\n"
                  "张三,13800138000,1.5,2024-01-02,2024-01-02 13:45:30,\"a,b \"\"c\"\"\nd\"\r\n"
                  "李四,,,42,,\r\n"
                  ",,,,,\r\n"
                  "王五,0.3,,2000-01-01,2000-01-01,\r\n");
    EXPECT_EQ(Convert(path, QStringLiteral("第二页")), std::string(kBom) + "x\r\n");
}

// Builds a little-endian value from the four bytes at `at`, starting with the most significant
// byte. The caller keeps at + 4 within `bytes`; there is no bounds check.
uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

// Writes the low `width` bytes of `value`, least significant first; width 2 is used for the 16-bit
// header fields.
void PutLe(std::string& bytes, size_t at, uint32_t value, int width = 4) {
    for (int k = 0; k < width; ++k)
        bytes[at + k] = static_cast<char>(value >> (8 * k) & 0xFF);
}

// Compound files whose structure points outside the file, in circles or at
// nothing are refused before a record is read: each is refused with why, read from a file or
// from memory; the xlwt workbook they are made from passes and reads.
TEST_F(SpreadsheetFixtures, UnsoundCompoundFilesAreRefused) {
    const QString source = Make(kXlwtBook, QStringLiteral("sound.xls"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string sound = file.readAll().toStdString();
    file.close();
    QString why;
    // The untouched file must pass both checks first, so each refusal below comes from the single
    // change made in that case.
    ASSERT_TRUE(CheckCompoundBytes(sound.data(), sound.size(), why)) << why.toStdString();
    ASSERT_TRUE(CheckCompoundFilePath(source, why)) << why.toStdString();
    // xlwt writes 512-byte sectors, one FAT sector, and the workbook as a
    // stream of the big FAT.
    ASSERT_EQ(Le32(sound, 44), 1u);
    // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512; for example
    // sector 0 sits at byte 512.
    const size_t fat = (Le32(sound, 76) + 1) * 512;
    const uint32_t directorySector = Le32(sound, 48);
    const size_t directory = (directorySector + 1) * 512;
    // The directory stores names as UTF-16LE, so the search pattern has a zero byte after each
    // letter. The search starts at the directory so that bytes earlier in the file can't match.
    const size_t workbook = sound.find(std::string("W\0o\0r\0k\0b\0o\0o\0k\0", 16), directory);
    ASSERT_NE(workbook, std::string::npos);
    const uint32_t start = Le32(sound, workbook + 116);
    const uint32_t size = Le32(sound, workbook + 120);
    ASSERT_GE(size, 4096u);
    uint32_t last = start;
    // Follows the FAT from the stream's first sector to the end-of-chain mark to find its last
    // sector, whose entry the loop and out-of-file cases then rewrite. The walk has no guard of
    // its own; it relies on the check above having passed.
    while (Le32(sound, fat + 4 * last) != 0xFFFFFFFEu)
        last = Le32(sound, fat + 4 * last);
    // Sectors the size needs, rounded up: 4100 bytes gives 9. Making the size sectors * 512 + 1
    // asks for exactly one byte more than the chain holds.
    const uint32_t sectors = (size + 511) / 512;

    // Sector shift 9, the first FAT sector 0xFFFFFFFF, the directory at
    // sector 0x1000, all else 0xFF.
    std::string hostile(4608, '\xFF');
    // 4608 bytes is the header plus eight 512-byte sectors. The byte-order field stays 0xFFFF, so
    // this file is refused for its byte order before any sector value is used.
    hostile.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    PutLe(hostile, 30, 9, 2);
    PutLe(hostile, 48, 0x1000);
    // The same sector values behind a header that is otherwise sane.
    std::string saneHeader = hostile;
    // Version, byte order, mini sector shift and FAT count are set to sane values, but the FAT
    // sector list is still all 0xFF, so the first FAT sector points outside the file.
    PutLe(saneHeader, 26, 3, 2);
    PutLe(saneHeader, 28, 0xFFFE, 2);
    PutLe(saneHeader, 32, 6, 2);
    PutLe(saneHeader, 44, 1);
    PutLe(saneHeader, 72, 0);
    PutLe(saneHeader, 56, 4096);

    // A header that holds together, its FAT in
    // the first sector and its directory in the last, every entry 0xFF, so
    // every name claims 65,535 bytes.
    std::string longNames(4608, '\xFF');
    // The FAT is sector 0 and the directory is sector 7, the last of the eight. The other chain
    // starts hold the end-of-chain mark, so only the directory entries, all 0xFF, are left to
    // refuse; the expected reason is "no root".
    longNames.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    longNames.replace(8, 16, 16, '\0');
    PutLe(longNames, 24, 0x3E, 2);
    PutLe(longNames, 26, 3, 2);
    PutLe(longNames, 28, 0xFFFE, 2);
    PutLe(longNames, 30, 9, 2);
    PutLe(longNames, 32, 6, 2);
    PutLe(longNames, 44, 1);
    PutLe(longNames, 48, 7);
    PutLe(longNames, 56, 4096);
    PutLe(longNames, 60, 0xFFFFFFFE);
    PutLe(longNames, 64, 0);
    PutLe(longNames, 68, 0xFFFFFFFE);
    PutLe(longNames, 72, 0);
    PutLe(longNames, 76, 0);
    // The FAT entry for sector 7 holds the end-of-chain mark, so the directory chain is one sector
    // long.
    PutLe(longNames, 512 + 4 * 7, 0xFFFFFFFE); // the directory: one sector

    // Each case is a copy of the sound file with 32-bit values written at the given offsets.
    const auto with = [&](std::initializer_list<std::pair<size_t, uint32_t>> changes) {
        std::string bytes = sound;
        for (const auto& [at, value] : changes)
            PutLe(bytes, at, value);
        return bytes;
    };
    std::string twice = sound;
    // Copies the whole Workbook entry over the free third directory slot, 256 bytes in, so two
    // entries carry the name Workbook.
    twice.replace(directory + 256, 128, sound.substr(workbook, 128)); // the third entry is free
    // Each reason must appear in both the why text and ErrorText. In the cases, 0x0009FEFF and
    // 0x000CFFFE each write two 16-bit fields at once; 0x000C gives a sector shift of 12,
    // 4096-byte sectors. Writing 200 | 2 << 16 at the name length keeps the stream type byte at 2,
    // as CompoundFile sets it, while claiming 200 bytes in a 64-byte field. 'X' at the name's
    // start breaks the name Workbook.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"sector values past the file", hostile, "byte order"},
        {"names of 65535 bytes", longNames, "no root"},
        {"its sectors behind a sane header", saneHeader, "a FAT sector outside the file"},
        {"a truncated header", sound.substr(0, 300), "shorter than a compound file header"},
        {"cut before its FAT", sound.substr(0, fat), "a FAT sector outside the file"},
        {"the FAT in a sector past the end", with({{76, 0x1000}}), "a FAT sector outside the file"},
        {"a FAT sector count past the file", with({{44, 0x7FFFFFFF}}), "FAT sector count beyond the file"},
        {"another byte order", with({{28, 0x0009FEFF}}), "byte order"},
        {"4096-byte sectors in a version 3 file", with({{28, 0x000CFFFE}}),
         "does not match the format version"},
        {"128-byte mini sectors", with({{32, 7}}), "mini sector size"},
        {"the directory past the end", with({{48, 0x1000}}), "the directory chain leaves the file"},
        {"the directory chain past the end", with({{fat + 4 * directorySector, 0x500}}),
         "the directory chain leaves the file"},
        {"the directory chain in a loop", with({{fat + 4 * directorySector, directorySector}}),
         "the directory chain runs in a loop"},
        {"a directory link past the directory", with({{directory + 76, 1000}}), "links past the directory"},
        {"a name longer than its field", with({{workbook + 64, 200 | 2u << 16}}),
         "name longer than its field"},
        {"no Workbook stream", with({{workbook, 'X'}}), "no Workbook stream"},
        {"two Workbook streams", twice, "more than one Workbook stream"},
        {"the Workbook chain in a loop", with({{fat + 4 * last, start}}),
         "the Workbook chain runs in a loop"},
        {"the Workbook chain past the end", with({{fat + 4 * last, 0x7000}}),
         "the Workbook chain leaves the file"},
        {"the Workbook starting past the end", with({{workbook + 116, 0x100000}}),
         "the Workbook chain leaves the file"},
        {"a Workbook longer than its chain", with({{workbook + 120, sectors * 512 + 1}}),
         "the Workbook stream is longer than its chain"},
        {"a small Workbook outside the mini stream", with({{workbook + 120, 100}}),
         "the Workbook chain leaves the mini stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same `why` is reused across cases, so each check must replace its text rather than
        // add to it.
        EXPECT_FALSE(CheckCompoundBytes(c.bytes.data(), c.bytes.size(), why));
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        const QString path = m_dir.filePath(QStringLiteral("bad.xls"));
        QFile out(path);
        // Truncate matters: a shorter case must not keep the tail of a longer one written earlier.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        out.close();
        // A refused workbook is what the import windows report as unreadable.
        Spreadsheet book;
        // A fresh Spreadsheet per case, so the error text can only come from this file.
        EXPECT_FALSE(book.Open(path));
        EXPECT_TRUE(book.ErrorText().contains(QLatin1String(c.reason))) << book.ErrorText().toStdString();
    }
}

TEST_F(SpreadsheetFixtures, StoppedOrFailedConversionLeavesNoFile) {
    const QString path = Make(kOpenpyxlBook, QStringLiteral("book.xlsx"), {QStringLiteral("1900")});
    Spreadsheet book;
    ASSERT_TRUE(book.Open(path)) << book.ErrorText().toStdString();
    const QString csv = m_dir.filePath(QStringLiteral("Temp.csv"));
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    // The callback gets done and total and returns whether to go on; returning false on the first
    // report must end the save with false and leave no CSV behind.
    EXPECT_FALSE(book.SaveSheetAsCsv(QStringLiteral("客户"), csv, [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
        return false;
    }));
    EXPECT_GT(lastTotal, 0);
    EXPECT_LE(lastDone, lastTotal);
    // Neither Temp.csv nor a partial or temporary file is left after the stop.
    EXPECT_EQ(FilesIn(m_dir.path()), QStringList{QStringLiteral("book.xlsx")});

    // Progress that lets it run ends at its total.
    EXPECT_TRUE(book.SaveSheetAsCsv(QStringLiteral("客户"), csv, [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
        return true;
    }));
    // The last report of a run that finishes has done equal to total.
    EXPECT_EQ(lastDone, lastTotal);

    // A folder that does not exist: a failure, not a file elsewhere.
    EXPECT_FALSE(book.SaveSheetAsCsv(QStringLiteral("客户"), m_dir.filePath(QStringLiteral("无/Temp.csv"))));
    // Saving into a missing folder must fail and set an error text.
    EXPECT_FALSE(book.ErrorText().isEmpty());
}

// ---- workbooks written here ------------------------------------------------------

struct ZipEntry {
    // An entry as Zip writes it: `size` is the inflated length and `crc` the CRC-32 of the
    // inflated bytes, while `data` is what goes into the archive.
    std::string name;
    std::string data;      // stored as it stands, or raw deflate when `deflated`
    bool deflated = false; // `data` is a raw deflate stream of `size` bytes
    uint64_t size = 0;
    // Zip writes this value into both the local and the central header.
    uint32_t crc = 0;
};

// Zip fields are little-endian, so the low byte goes first.
void Put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
// Low half first, which keeps the whole value little-endian.
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Method 0 (stored): the size is the data's length and the CRC is zlib's crc32 over it, starting
// from 0.
ZipEntry Stored(const std::string& name, const std::string& data) {
    return {name, data, false, data.size(),
            static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())))};
}

// A zip of the entries (no zip64: every entry stays below 4 GiB).
std::string Zip(const std::vector<ZipEntry>& entries) {
    // Each entry's local header and data go into `out`, while its central directory record goes
    // into `central` with the offset of that local header. The end record follows with the entry
    // count, the size of the central directory and where it starts.
    std::string out;
    std::string central;
    for (const ZipEntry& e : entries) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // The two headers share the same fields; only the central one has the extra leading
        // version field and, after the name length, the comment, disk, attribute and offset
        // fields.
        auto header = [&](std::string& to, bool isCentral) {
            Put32(to, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral)
                Put16(to, 20);
            Put16(to, 20);
            Put16(to, 0);
            Put16(to, e.deflated ? 8 : 0);
            Put16(to, 0);
            Put16(to, 0x21);
            Put32(to, e.crc);
            // Compressed size is the bytes actually stored and uncompressed size is `size`; for
            // Stored entries the two are equal.
            Put32(to, static_cast<uint32_t>(e.data.size()));
            Put32(to, static_cast<uint32_t>(e.size));
            Put16(to, static_cast<unsigned>(e.name.size()));
            Put16(to, 0);
            if (isCentral) {
                Put16(to, 0);
                Put16(to, 0);
                Put16(to, 0);
                Put32(to, 0);
                Put32(to, offset);
            }
            to += e.name;
        };
        header(out, false);
        out += e.data;
        header(central, true);
    }
    // Where the central directory starts, which the end record points to.
    const uint32_t start = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(entries.size()));
    Put16(out, static_cast<unsigned>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

// SheetPart puts rows between this head and kSheetTail, so a case gives only its <row> elements.
const char kSheetHead[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
const char kSheetTail[] = "</sheetData></worksheet>";

// A workbook of one sheet "S" whose part is `sheet`; `replace` swaps parts.
std::vector<ZipEntry> Workbook(const ZipEntry& sheet, const std::vector<ZipEntry>& replace = {}) {
    // Package rels lead to xl/workbook.xml, which names a single sheet S, and its rels lead to
    // sheet1.xml and the shared strings. Shared string 0 is 甲 and 1 is empty; a t="s" index of 2
    // is out of range. Every part is stored, not deflated.
    std::vector<ZipEntry> entries = {
        Stored(
            "_rels/.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"),
        Stored(
            "xl/workbook.xml",
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"),
        Stored(
            "xl/_rels/workbook.xml.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"),
        Stored(
            "xl/sharedStrings.xml",
            R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>甲</t></si><si><t></t></si></sst>)"),
        sheet,
    };
    // A replacement only swaps a part with the same name; a name that isn't in the list is
    // dropped, not added.
    for (const ZipEntry& r : replace)
        for (ZipEntry& e : entries)
            if (e.name == r.name)
                e = r;
    return entries;
}

ZipEntry SheetPart(const std::string& rows) {
    return Stored("xl/worksheets/sheet1.xml", kSheetHead + rows + kSheetTail);
}

// `total` bytes of `fill` after an XML start, deflated: the same full-flush
// block repeated, so a gibibyte is made without compressing one.
ZipEntry Bomb(const std::string& name, uint64_t total, char fill) {
    // The XML start and an open <row> come first, so the fill sits inside a well-formed element
    // that is never closed.
    const std::string head = std::string(kSheetHead) + "<row r=\"1\">";
    const std::string blanks(1 << 20, fill);
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib wrapper, which is what a zip entry with
    // method 8 holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(1 << 16, '\0');
    // The output buffer is 64 KiB, so each piece given here has to compress to less than that. One
    // mebibyte of a single byte at level 9 does.
    auto deflateSome = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        deflate(&z, flush);
        return block.substr(0, block.size() - z.avail_out);
    };
    // A full flush ends on a byte boundary and resets the history, so the fill's compressed block
    // decodes the same however many times it is repeated after this point.
    ZipEntry e{name, deflateSome(head, Z_FULL_FLUSH), true, head.size() + total, 0};
    const std::string repeat = deflateSome(blanks, Z_FULL_FLUSH);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
    const uLong blockCrc =
        crc32(0, reinterpret_cast<const Bytef*>(blanks.data()), static_cast<uInt>(blanks.size()));
    // Steps of 1 MiB: 1 << 30 adds 1024 copies. crc32_combine joins each block's CRC without
    // touching the data again. A `total` that isn't a multiple of 1 MiB would inflate to more than
    // `size`.
    for (uint64_t done = 0; done < total; done += blanks.size()) {
        e.data += repeat;
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(blanks.size()));
    }
    // Finishing with no input only writes the final block, so the stream ends.
    e.data += deflateSome(std::string(), Z_FINISH);
    deflateEnd(&z);
    e.crc = static_cast<uint32_t>(crc);
    return e;
}

// A compound file's signature and one directory sector whose entry `slot`
// is a stream named `stream` (no stream when it is empty); the rest zeros.
std::string CompoundFile(const std::u16string& stream, int slot) {
    // Only the signature and one directory entry are set; every other header field is zero.
    std::string bytes(4096, '\0');
    bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (stream.empty())
        return bytes;
    // The first sector after the 512-byte header holds four 128-byte entries, and `slot` picks one
    // of them.
    char* entry = bytes.data() + 512 + 128 * slot;
    for (size_t i = 0; i < stream.size(); ++i)
        entry[2 * i] = static_cast<char>(stream[i]);
    // The name length counts the terminating null: "EncryptionInfo" has 14 units, giving 30.
    entry[64] = static_cast<char>(2 * (stream.size() + 1));
    entry[66] = 2; // a stream
    return bytes;
}

class SpreadsheetWritten : public ::testing::Test {
protected:
    // The file is closed when `file` goes out of scope at the return, so the bytes are on disk
    // before the path is used.
    QString Write(const std::string& bytes, const QString& name = QStringLiteral("book.xlsx")) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // "<open: why>" or "<save: why>" when refused, else the CSV without its BOM.
    std::string Convert(const QString& path) {
        Spreadsheet book;
        if (!book.Open(path))
            return "<open: " + book.ErrorText().toStdString() + ">";
        const QString csv = m_dir.filePath(QStringLiteral("Temp.csv"));
        // An empty sheet name; each workbook here has only the sheet S, which is what gets
        // written.
        if (!book.SaveSheetAsCsv(QString(), csv)) {
            // After a failed save no CSV may exist, not even a partial one.
            EXPECT_FALSE(QFile::exists(csv));
            return "<save: " + book.ErrorText().toStdString() + ">";
        }
        const std::string bytes = ReadAll(csv);
        // Every CSV must start with the BOM; the cases then compare only the text after it.
        EXPECT_EQ(bytes.substr(0, 3), kBom);
        return bytes.substr(3);
    }

    QTemporaryDir m_dir;
};

TEST_F(SpreadsheetWritten, CellsBecomeCsvRows) {
    struct Case {
        const char* what;
        std::string rows;
        std::string csv;
    };
    // Worked cases: XFD is column 16384, so each row has 16383 commas. An empty shared string, an
    // empty t="str" value and a styled cell with no value don't widen a row, so the first row
    // gives just 7. The .5 second after 07:08:09 is dropped. A cell whose value isn't a number,
    // such as abc, is written as it stands.
    const std::vector<Case> cases = {
        {"no references: rows and cells follow each other",
         R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c t="s"><v>0</v></c></row>)", "1,2\r\n甲,\r\n"},
        {"the widest row last pads the rows before it",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="3"><c r="C3"><v>3</v></c></row>)",
         "1,,\r\n,,\r\n,,3\r\n"},
        {"a quoted line break is no row end for the padding",
         R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&#13;&#10;b,</t></is></c></row>)"
         R"(<row r="2"><c r="B2"><v>2</v></c></row>)",
         "\"a\r\nb,\",\r\n,2\r\n"},
        {"empty values and an empty shared string are no values",
         R"(<row r="1"><c r="A1"><v>7</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="str"><v></v></c><c r="D1" s="3"/></row>)",
         "7\r\n"},
        {"numbers: exponent written out, .0 dropped, 15 digits",
         R"(<row><c><v>1.3800138E10</v></c><c><v>3.0</v></c><c><v>1E-3</v></c><c><v>-0</v></c><c><v>0.30000000000000004</v></c><c><v>abc</v></c></row>)",
         "13800138000,3,0.001,0,0.3,abc\r\n"},
        {"booleans and ISO dates",
         R"(<row><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c t="d"><v>2024-05-06T00:00:00</v></c><c t="d"><v>2024-05-06T07:08:09.5Z</v></c></row>)",
         "TRUE,FALSE,2024-05-06,2024-05-06 07:08:09\r\n"},
        {"the last cell of a sheet", R"(<row r="2"><c r="XFD2"><v>1</v></c></row>)",
         std::string(16383, ',') + "\r\n" + std::string(16383, ',') + "1\r\n"},
        {"no cells at all", "<row r=\"5\" ht=\"20\"/>", ""},
    };
    // Each case becomes the only sheet of a fresh archive.
    for (const Case& c : cases)
        EXPECT_EQ(Convert(Write(Zip(Workbook(SheetPart(c.rows))))), c.csv) << c.what;
}

TEST_F(SpreadsheetWritten, HostileFilesAreRefused) {
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        const char* name;
        const char* stage;  // "<open: " or "<save: "
        const char* reason; // a part of ErrorText()
    };
    // Longer than the 32767 characters the refusals name, both inline and as a shared string.
    const std::string longCell(40000, 'x');
    // Only Zip and Workbook wait until the case runs; any Bomb entry passed in is built when the
    // case list is built.
    auto bookWith = [](const std::vector<ZipEntry>& replace,
                       const std::string& rows = "<row><c><v>1</v></c></row>") {
        return [=] { return Zip(Workbook(SheetPart(rows), replace)); };
    };
    // Expected to be refused for the DOCTYPE itself, whether or not an entity is then used.
    const char* doctype =
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;">]>)";
    const std::string compound = CompoundFile(u"", 0);
    const std::string encrypted = CompoundFile(u"EncryptionInfo", 1);
    std::string garbage = compound;
    // A fixed byte pattern after the signature, the same on every run.
    for (size_t i = 8; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(i * 131 % 251);
    const std::string good = Zip(Workbook(SheetPart("<row><c><v>1</v></c></row>")));

    // An empty reason matches any error text, so those cases check only the stage. Zeros are
    // caught as malformed XML before any size limit, while blanks are well-formed and are stopped
    // only by the inflate ratio. The 100 unclosed <a> elements after the row must be refused for
    // nesting depth. A compound file or a CSV text named .xlsx or .xls is judged by its content.
    const std::vector<Case> cases = {
        {"a truncated zip", [&] { return good.substr(0, good.size() / 2); }, "book.xlsx", "<open: ", ""},
        // Blanks are well-formed, so only the count of inflated bytes stops them.
        {"a gibibyte of blanks deflated",
         bookWith({Bomb("xl/worksheets/sheet1.xml", uint64_t(1) << 30, ' ')}), "book.xlsx",
         "<save: ", "the part xl/worksheets/sheet1.xml inflates more than 100-fold"},
        {"a gibibyte of zeros deflated",
         bookWith({Bomb("xl/worksheets/sheet1.xml", uint64_t(1) << 30, '\0')}), "book.xlsx",
         "<save: ", "xl/worksheets/sheet1.xml is no well-formed XML"},
        {"a gibibyte of blanks as the workbook", bookWith({Bomb("xl/workbook.xml", uint64_t(1) << 30, ' ')}),
         "book.xlsx", "<open: ", "the part xl/workbook.xml inflates more than 100-fold"},
        {"a DOCTYPE with entities in the workbook",
         bookWith({Stored("xl/workbook.xml", std::string(doctype) + "<workbook>&lol2;</workbook>")}),
         "book.xlsx", "<open: ", "xl/workbook.xml: a DOCTYPE is refused"},
        {"a DOCTYPE in the sheet",
         bookWith(
             {Stored("xl/worksheets/sheet1.xml", std::string(doctype) + "<worksheet>&lol2;</worksheet>")}),
         "book.xlsx", "<save: ", "xl/worksheets/sheet1.xml: a DOCTYPE is refused"},
        {"a 40,000-character inline cell",
         bookWith({}, "<row><c t=\"inlineStr\"><is><t>" + longCell + "</t></is></c></row>"), "book.xlsx",
         "<save: ", "xl/worksheets/sheet1.xml: a cell holds more than 32767"},
        {"a 40,000-character shared string",
         bookWith({Stored("xl/sharedStrings.xml", "<sst><si><t>" + longCell + "</t></si></sst>")}),
         "book.xlsx", "<save: ", "xl/sharedStrings.xml: a cell holds more than 32767"},
        {"a reference past column XFD", bookWith({}, R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"),
         "book.xlsx", "<save: ", "xl/worksheets/sheet1.xml: a cell reference past XFD1048576: XFE1"},
        {"a row past 1048576", bookWith({}, R"(<row r="1048577"><c><v>1</v></c></row>)"), "book.xlsx",
         "<save: ", "xl/worksheets/sheet1.xml: a row number past 1048576"},
        {"rows out of order",
         bookWith({}, R"(<row r="2"><c><v>1</v></c></row><row r="1"><c><v>1</v></c></row>)"), "book.xlsx",
         "<save: ", "xl/worksheets/sheet1.xml: rows out of order"},
        {"a shared string index past the table", bookWith({}, R"(<row><c t="s"><v>2</v></c></row>)"),
         "book.xlsx", "<save: ", "xl/worksheets/sheet1.xml: a shared string index out of range"},
        {"a sheet outside the archive",
         bookWith({Stored(
             "xl/_rels/workbook.xml.rels",
             R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="../../../etc/passwd"/></Relationships>)")}),
         "book.xlsx", "<open: ", "a relationship points outside the archive"},
        {"an external sheet",
         bookWith({Stored(
             "xl/_rels/workbook.xml.rels",
             R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="file:///etc/passwd" TargetMode="External"/></Relationships>)")}),
         "book.xlsx", "<open: ", "a relationship points outside the archive"},
        {"elements nested past any sheet",
         bookWith(
             {}, "<row><c><v>1</v></c></row>" +
                     [] {
                         std::string deep;
                         for (int i = 0; i < 100; ++i)
                             deep += "<a>";
                         return deep;
                     }()),
         "book.xlsx", "<save: ", "xl/worksheets/sheet1.xml: elements nested too deep"},
        {"only a chart sheet",
         bookWith({Stored(
             "xl/_rels/workbook.xml.rels",
             R"(<Relationships><Relationship Id="rId1" Type="x/chartsheet" Target="charts/c.xml"/></Relationships>)")}),
         "book.xlsx", "<open: ", "the workbook has no worksheet"},
        {"an encrypted workbook", [&] { return encrypted; }, "book.xlsx",
         "<open: ", "the workbook is encrypted"},
        {"a garbage .xls", [&] { return garbage; }, "book.xls", "<open: ", ""},
        {"no workbook at all", [] { return std::string("姓名,手机\r\n"); }, "book.xls", "<open: ", ""},
    };
    for (const Case& c : cases) {
        const std::string result = Convert(Write(c.bytes(), QString::fromUtf8(c.name)));
        // rfind from position 0 checks that the result begins with the expected stage prefix.
        EXPECT_EQ(result.rfind(c.stage, 0), 0u) << c.what << ": " << result;
        EXPECT_NE(result.find(c.reason), std::string::npos) << c.what << ": " << result;
        // Only the input file is left: a refused open or save writes no CSV and no temporary file.
        EXPECT_EQ(FilesIn(m_dir.path()), QStringList{QString::fromUtf8(c.name)}) << c.what;
        // Removing the input lets the next case start with an empty folder.
        QFile::remove(m_dir.filePath(QString::fromUtf8(c.name)));
    }
}

TEST_F(SpreadsheetWritten, EncryptedAndOversizedCompoundFilesAreNotHandedOn) {
    const std::string encrypted = CompoundFile(u"EncryptedPackage", 0);
    Spreadsheet book;
    // An entry named EncryptedPackage in slot 0, with an .xlsx name, must still be reported as
    // encrypted.
    EXPECT_FALSE(book.Open(Write(encrypted, QStringLiteral("secret.xlsx"))));
    EXPECT_TRUE(book.ErrorText().contains(QStringLiteral("encrypted"))) << book.ErrorText().toStdString();

    // Past 256 MiB the file is not read (a sparse file: no disk used).
    const QString large = Write(encrypted.substr(0, 8), QStringLiteral("large.xls"));
    // The signature, then zeros up to one byte past 256 MiB, so the size limit is tested without
    // writing that much.
    ASSERT_TRUE(QFile::resize(large, (qint64(256) << 20) + 1));
    EXPECT_FALSE(book.Open(large));
    // The same Spreadsheet is reused, so this text has to come from the second Open and not be
    // left over from the first.
    EXPECT_TRUE(book.ErrorText().contains(QStringLiteral("256 MiB"))) << book.ErrorText().toStdString();
}

TEST(SpreadsheetFormats, DateFormatsAreRecognised) {
    struct Case {
        int id;
        const char* code; // nullptr: a built-in format
        bool date;
    };
    // The third argument says whether a custom code is given. Built-in ids are judged by the id
    // alone. In codes, d, m, y and h count only outside quotes, outside brackets and when not
    // escaped, so "[$-804]" and "[Red]" are skipped, "days" is quoted, \d is escaped and 0.00E+00
    // has no date letters.
    const Case cases[] = {
        {14, nullptr, true},
        {22, nullptr, true},
        {31, nullptr, true}, // yyyy"年"m"月"d"日" in the Chinese built-ins
        {47, nullptr, true},
        {58, nullptr, true},
        {0, nullptr, false},
        {2, nullptr, false},
        {49, nullptr, false}, // "@"
        {164, "yyyy\"年\"m\"月\"d\"日\"", true},
        {164, "[$-804]yyyy年m月d日 hh:mm", true},
        {164, "dd/mm/yyyy", true},
        {164, "[Red]0.00", false},
        {164, "\"days\"0", false},
        {164, "0.00E+00", false},
        {164, "\\d0", false},
        {164, "#,##0_);[Red](#,##0)", false},
        {164, "General", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XlsxWorkbook::IsDateFormat(c.id, c.code ? c.code : "", c.code != nullptr), c.date)
            << c.id << " " << (c.code ? c.code : "");
}

TEST(SpreadsheetFormats, SerialDates) {
    struct Case {
        double serial;
        bool date1904;
        const char* text; // nullptr: no date
    };
    // In the 1900 system serial 60 is the 1900-02-29 that never existed and 61 is 1900-03-01. The
    // fraction 0.5729166667 is 49500 seconds, 13:45:00. 45293.99999999 is a fraction of a second
    // before midnight and rounds up to the next day. A value below 1 is a time alone. The 1904
    // system starts at 0 on 1904-01-01 and lags by 1462 days: 43831 + 1462 = 45293, the same
    // 2024-01-02. 2958465 is the last day allowed, and anything past it or below 0 gives false.
    const Case cases[] = {
        {1, false, "1900-01-01"},
        {59, false, "1900-02-28"},
        {60, false, "1900-02-29"}, // the phantom leap day
        {61, false, "1900-03-01"},
        {45293, false, "2024-01-02"},
        {45293.5729166667, false, "2024-01-02 13:45:00"},
        {45293.99999999, false, "2024-01-03"}, // rounds to the next midnight
        {0.5, false, "12:00:00"},
        {0, true, "1904-01-01"},
        {43831.25, true, "2024-01-02 06:00:00"},
        {2958465, false, "9999-12-31"},
        {2958466, false, nullptr},
        {-1, false, nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        // The text is appended to `out`; when the result is false only ok is checked.
        const bool ok = AppendSerialDate(out, c.serial, c.date1904);
        EXPECT_EQ(ok, c.text != nullptr) << c.serial;
        if (c.text) {
            EXPECT_EQ(out, c.text) << c.serial;
        }
    }
}

} // namespace
