/*
 * Reads BIFF8 .xls workbooks from the workbook stream of a compound file and feeds one sheet's
 * cells to a SheetCsvWriter. Open refuses files over 256 MiB and encrypted ones, then gets the
 * stream through the compound-file reader. ReadGlobals then walks the globals records for the date
 * mode, number formats, cell formats, sheet offsets and the shared string table. BiffRecords cuts
 * the stream into records, and BiffPieces reads values and strings that run across CONTINUE
 * records. WriteSheet hands these tables to an XlsSheetReader, whose Read collects the sheet's
 * cells and whose Write sorts them and writes them out.
 */
#include "contacts/xls_reader.h"

#include "contacts/compound_file.h"
#include "contacts/xlsx_reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// Open refuses larger files before reading any of their bytes.
constexpr qint64 kXlsLimit = qint64(256) << 20;

// Record types of BIFF8.
enum : uint16_t {
    kBiffFormula = 0x0006,
    kBiffEof = 0x000A,
    kBiffDateMode = 0x0022,
    kBiffFilePass = 0x002F,
    kBiffContinue = 0x003C,
    kBiffBoundSheet = 0x0085,
    kBiffMulRk = 0x00BD,
    kBiffMulBlank = 0x00BE,
    kBiffRString = 0x00D6,
    kBiffXf = 0x00E0,
    kBiffSst = 0x00FC,
    kBiffLabelSst = 0x00FD,
    kBiffDimensions = 0x0200,
    kBiffBlank = 0x0201,
    kBiffNumber = 0x0203,
    kBiffLabel = 0x0204,
    kBiffBoolErr = 0x0205,
    kBiffString = 0x0207,
    kBiffArray = 0x0221,
    kBiffTable = 0x0236,
    kBiffRk = 0x027E,
    kBiffFormat = 0x041E,
    kBiffShrFmla = 0x04BC,
    kBiffBof = 0x0809,
};

// The largest sheet BIFF8 holds: 65,536 rows by 256 columns (IV65536).
constexpr uint32_t kBiffRows = 65536;
// Place refuses columns at or past this, and the MULRK check uses it too; DIMENSIONS is checked
// against both bounds.
constexpr uint32_t kBiffColumns = 256;

uint16_t BiffU16(const unsigned char* p) {
    // Little-endian whatever the host: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t BiffU32(const unsigned char* p) {
    return static_cast<uint32_t>(BiffU16(p)) | static_cast<uint32_t>(BiffU16(p + 2)) << 16;
}

double BiffDouble(const unsigned char* p) {
    // The eight bytes are gathered little-endian into an integer, and that bit pattern is copied
    // into the double, so the host's byte order does not matter.
    uint64_t bits = 0;
    for (int k = 7; k >= 0; --k)
        bits = bits << 8 | p[k];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK value: a double's high 30 bits or a 30-bit integer, optionally / 100.
double BiffRk(uint32_t rk) {
    double value = 0;
    // With bit 1 set, the upper 30 bits are an integer, shifted as a signed value. With it clear,
    // they become the top 30 bits of a double whose other bits are zero. Bit 0 divides the result
    // by 100: (1234 << 2) | 3 gives 12.34.
    if (rk & 2) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 1 ? value / 100 : value;
}

const char* BiffErrorText(unsigned code) {
    // Codes outside this list all print as #ERROR. The text only goes into a run-log reason.
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        return "#ERROR";
    }
}

// data points into the stream string, so a record stays valid only while that string lives
// unchanged. offset is what error messages report.
struct BiffRecord {
    uint16_t type = 0;
    uint16_t size = 0;
    const unsigned char* data = nullptr;
    size_t offset = 0; // of the record's header in the stream
};

// The records of the stream from an offset, each inside the stream.
class BiffRecords {
public:
    // Holds a reference to the stream, which must outlive the reader.
    BiffRecords(const std::string& stream, size_t at) : m_stream(stream), m_at(at) {}

    // False at the stream's end; `damaged` when a record runs past it.
    bool Next(BiffRecord& record) {
        // A clean end returns false without marking damage.
        if (m_at >= m_stream.size())
            return false;
        if (m_stream.size() - m_at < 4) {
            damaged = true;
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(m_stream.data()) + m_at;
        const uint16_t size = BiffU16(p + 2);
        // Fewer than 4 bytes for a header, or a body longer than what remains, sets damaged. The
        // subtraction is done after the 4-byte check, so it cannot wrap.
        if (m_stream.size() - m_at - 4 < size) {
            damaged = true;
            return false;
        }
        // Filled only with a whole record: a caller never sees a length
        // without its bytes.
        record.type = BiffU16(p);
        record.size = size;
        record.data = p + 4;
        record.offset = m_at;
        m_at += 4 + size_t(record.size);
        return true;
    }
    // The type of the record Next returns, 0 at the end.
    uint16_t PeekType() const {
        // Returns 0 when no full header remains, which ends the callers' peek loops; the position
        // never moves.
        if (m_stream.size() - m_at < 4 || m_at >= m_stream.size())
            return 0;
        return BiffU16(reinterpret_cast<const unsigned char*>(m_stream.data()) + m_at);
    }

    // Only Next sets this. Readers check it after their loops to tell a cut stream from an orderly
    // end.
    bool damaged = false;

private:
    const std::string& m_stream;
    size_t m_at;
};

// Bytes read across a record and its CONTINUE records. The characters of a
// string split by a CONTINUE go on after a fresh option byte there.
class BiffPieces {
public:
    // An empty CONTINUE adds nothing (and costs nothing however many).
    void Add(const BiffRecord& record) {
        // Pieces point into the stream's records, and nothing is copied.
        if (record.size > 0)
            m_pieces.push_back({record.data, record.size});
    }

    bool AtEnd() const {
        // True when no unread byte remains in the current piece or any later one.
        for (size_t i = m_piece; i < m_pieces.size(); ++i)
            if (m_pieces[i].size > (i == m_piece ? m_at : 0))
                return false;
        return true;
    }

    bool Byte(unsigned char& out) {
        // Used-up pieces are stepped over, so a U16 or U32 may take its bytes from two records.
        while (m_piece < m_pieces.size() && m_at >= m_pieces[m_piece].size)
            NextPiece();
        if (m_piece >= m_pieces.size())
            return false;
        out = m_pieces[m_piece].data[m_at++];
        return true;
    }
    bool U16(uint16_t& out) {
        unsigned char a = 0, b = 0;
        if (!Byte(a) || !Byte(b))
            return false;
        out = static_cast<uint16_t>(a | b << 8);
        return true;
    }
    bool U32(uint32_t& out) {
        uint16_t a = 0, b = 0;
        if (!U16(a) || !U16(b))
            return false;
        out = a | static_cast<uint32_t>(b) << 16;
        return true;
    }
    // Fails when fewer than n bytes remain across all pieces; n is 64-bit, so runs * 4 is exact.
    bool Skip(uint64_t n) {
        while (n > 0) {
            while (m_piece < m_pieces.size() && m_at >= m_pieces[m_piece].size)
                NextPiece();
            if (m_piece >= m_pieces.size())
                return false;
            const size_t step = static_cast<size_t>(std::min<uint64_t>(n, m_pieces[m_piece].size - m_at));
            m_at += step;
            n -= step;
        }
        return true;
    }

    // An XLUnicodeString's characters (count and option byte already read),
    // appended as UTF-16.
    bool Characters(uint32_t count, bool wide, std::u16string& out) {
        // At a piece boundary inside the characters, the next piece begins with a fresh option
        // byte whose bit 0 sets the width for the rest. Trace: 5 characters, 3 one-byte ones in
        // the first record, then a CONTINUE starting with option 1 that holds the last 2 at two
        // bytes each.
        while (count > 0) {
            if (m_piece >= m_pieces.size())
                return false;
            if (m_at >= m_pieces[m_piece].size) {
                NextPiece();
                unsigned char options = 0;
                if (m_piece >= m_pieces.size() || m_pieces[m_piece].size == 0)
                    return false;
                options = m_pieces[m_piece].data[m_at++];
                wide = options & 1;
                continue;
            }
            const unsigned char* p = m_pieces[m_piece].data + m_at;
            const size_t left = m_pieces[m_piece].size - m_at;
            if (wide) {
                if (left < 2)
                    return false; // a character cut in two
                out.push_back(static_cast<char16_t>(BiffU16(p)));
                m_at += 2;
            } else {
                // A one-byte character becomes the UTF-16 unit of the same value.
                out.push_back(static_cast<char16_t>(*p));
                ++m_at;
            }
            --count;
        }
        return true;
    }

    // An XLUnicodeRichExtendedString (the shared strings' form), or with
    // `shortCount` a one-byte count, or a plain XLUnicodeString.
    bool String(std::u16string& out, bool shortCount = false) {
        // The layout is a count (two bytes, or one with shortCount), an option byte, a run count
        // if bit 0x08 is set, and an extended size if bit 0x04 is set. The characters follow, then
        // 4 bytes for each run plus the extended bytes, which are both skipped.
        uint16_t count = 0;
        unsigned char options = 0;
        if (shortCount) {
            unsigned char c = 0;
            if (!Byte(c))
                return false;
            count = c;
        } else if (!U16(count)) {
            return false;
        }
        if (!Byte(options))
            return false;
        uint16_t runs = 0;
        uint32_t extra = 0;
        if ((options & 0x08) && !U16(runs))
            return false;
        if ((options & 0x04) && !U32(extra))
            return false;
        out.clear();
        return Characters(count, options & 1, out) && Skip(uint64_t(runs) * 4) && Skip(extra);
    }

private:
    struct Piece {
        const unsigned char* data;
        size_t size;
    };
    void NextPiece() {
        ++m_piece;
        m_at = 0;
    }

    // m_piece is the piece being read and m_at the offset inside it; both only move forward.
    std::vector<Piece> m_pieces;
    size_t m_piece = 0;
    size_t m_at = 0;
};

void AppendUtf16AsUtf8(std::string& out, const std::u16string& text) {
    const QByteArray utf8 = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// Each damage message carries the byte offset where the faulty record starts in the workbook
// stream, or the stream's size when the stream ran out.
QString BiffFail(const char* text, size_t offset) {
    return QStringLiteral("the workbook is damaged: %1 (at byte %2 of its stream)")
        .arg(QLatin1String(text))
        .arg(offset);
}

// A BOF record of BIFF8 of the given substream kind.
bool IsBiff8Bof(const BiffRecord& record, uint16_t kind) {
    // The version field must be 0x0600 and the kind must match: ReadGlobals asks for the globals
    // kind and XlsSheetReader::Read for the worksheet kind. Records shorter than 4 bytes never
    // match.
    return record.type == kBiffBof && record.size >= 4 && BiffU16(record.data) == 0x0600 &&
           BiffU16(record.data + 2) == kind;
}

} // namespace

bool IsEncryptedCompoundFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened, or cannot be moved past its header, counts as not encrypted
    // here.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Directory entries are 128 bytes on 128-byte bounds after the 512-byte
    // header, whatever the sector size.
    constexpr qint64 kBlock = 1 << 20;
    if (!file.seek(512))
        return false;
    // A slot matches when its 32 UTF-16LE name units equal the name up to its terminator, when its
    // length field (bytes 64 and 65) equals the name's bytes with the terminator, and when byte 66
    // is 2. EncryptedPackage has 16 characters, so the length must be 34.
    const auto named = [](const char* entry, const char16_t* name) {
        const size_t length = std::char_traits<char16_t>::length(name);
        for (size_t i = 0; i < 32; ++i) {
            const char16_t want = i < length ? name[i] : u'\0';
            const auto got = static_cast<char16_t>(static_cast<unsigned char>(entry[2 * i]) |
                                                   static_cast<unsigned char>(entry[2 * i + 1]) << 8);
            if (got != want)
                return false;
            if (want == u'\0')
                break;
        }
        // The name's byte count with its terminator, and a stream entry.
        const unsigned nameBytes =
            static_cast<unsigned char>(entry[64]) | static_cast<unsigned char>(entry[65]) << 8;
        return nameBytes == 2 * (length + 1) && entry[66] == 2;
    };
    QByteArray block;
    // Every 128-byte slot after the header is checked. Each block is a multiple of 128 bytes, so
    // the slots keep their alignment from block to block.
    while (!(block = file.read(kBlock)).isEmpty()) {
        for (qsizetype at = 0; at + 128 <= block.size(); at += 128) {
            const char* entry = block.constData() + at;
            if (named(entry, u"EncryptionInfo") || named(entry, u"EncryptedPackage"))
                return true;
        }
    }
    return false;
}

bool XlsWorkbook::Open(const QString& path, QString& error) {
    // The size check and the encryption check both come before the compound-file reader sees the
    // file; OpenBytes skips both and goes straight to parsing.
    if (QFileInfo(path).size() > kXlsLimit) {
        error = QStringLiteral("an .xls file over 256 MiB is refused");
        return false;
    }
    if (IsEncryptedCompoundFile(path)) {
        error = QStringLiteral("the workbook is encrypted");
        return false;
    }
    return ReadCompoundWorkbookPath(path, m_stream, error) && ReadGlobals(error);
}

bool XlsWorkbook::OpenBytes(const char* data, size_t size, QString& error) {
    return ReadCompoundWorkbookBytes(data, size, m_stream, error) && ReadGlobals(error);
}

bool XlsWorkbook::ReadGlobals(QString& error) {
    // Every table is reset first, so a workbook object can be opened again without carrying
    // anything over.
    m_names.clear();
    m_sheetOffsets.clear();
    m_strings.clear();
    m_stringEnds.clear();
    m_dateXf.clear();
    m_literalXf.clear();
    m_date1904 = false;
    if (m_stream.empty()) {
        error = QStringLiteral("an Excel 95 or older workbook (only Excel 97 and later files are read)");
        return false;
    }
    BiffRecords records(m_stream, 0);
    BiffRecord record;
    // When Next fails, record keeps type 0, so a missing or cut first record reports no header,
    // while a BOF of another version reports an old workbook.
    if (!records.Next(record) || !IsBiff8Bof(record, 0x0005)) {
        error = record.type == kBiffBof ? QStringLiteral("an Excel 95 or older workbook (only Excel 97 and "
                                                         "later files are read)")
                                        : BiffFail("no workbook header", 0);
        return false;
    }
    std::map<uint16_t, std::string> formats;
    std::vector<uint16_t> xfFormats;
    bool ended = false;
    // The globals substream ends at its EOF. The sheets are read later from their own offsets.
    while (!ended && records.Next(record)) {
        const unsigned char* p = record.data;
        switch (record.type) {
        case kBiffEof:
            ended = true;
            break;
        case kBiffFilePass:
            error = QStringLiteral("the workbook is encrypted");
            return false;
        case kBiffDateMode:
            // Only a value of 1 selects the 1904 system; any other value, or a short record,
            // leaves the 1900 system.
            m_date1904 = record.size >= 2 && BiffU16(p) == 1;
            break;
        case kBiffFormat: {
            // A FORMAT shorter than its id is passed over, and a later FORMAT with the same id
            // replaces the earlier code.
            if (record.size < 2)
                break;
            BiffPieces piece;
            piece.Add(record);
            uint16_t id = 0;
            std::u16string code;
            if (!piece.U16(id) || !piece.String(code)) {
                error = BiffFail("a number format shorter than its text", record.offset);
                return false;
            }
            std::string utf8;
            AppendUtf16AsUtf8(utf8, code);
            formats[id] = utf8;
            break;
        }
        case kBiffXf:
            if (record.size < 4) {
                error = BiffFail("a cell format shorter than its fields", record.offset);
                return false;
            }
            // XF records are numbered by their order, so the n-th is the XF index that cell
            // records name; only its format id is kept.
            xfFormats.push_back(BiffU16(p + 2));
            break;
        case kBiffBoundSheet: {
            BiffPieces piece;
            piece.Add(record);
            uint32_t offset = 0;
            unsigned char state = 0, kind = 0;
            std::u16string name;
            // The sheet's BOF offset comes first, then the visibility and kind bytes, then a name
            // with a one-byte count.
            if (!piece.U32(offset) || !piece.Byte(state) || !piece.Byte(kind) || !piece.String(name, true)) {
                error = BiffFail("a sheet entry shorter than its name", record.offset);
                return false;
            }
            if (kind != 0)
                break; // a chart, macro or module sheet: no cells to import
            if (offset >= m_stream.size()) {
                error = BiffFail("a sheet that starts past the stream", record.offset);
                return false;
            }
            // Names and offsets are pushed together, so one sheet index picks both, and a sheet of
            // another kind is in neither.
            m_sheetOffsets.push_back(offset);
            m_names << QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
            break;
        }
        case kBiffSst: {
            BiffPieces piece;
            piece.Add(record);
            // The table's CONTINUE records are gathered first so strings can run across them;
            // record then holds the last of them.
            while (records.PeekType() == kBiffContinue && records.Next(record))
                piece.Add(record);
            uint32_t total = 0, unique = 0;
            if (!piece.U32(total) || !piece.U32(unique)) {
                error = BiffFail("a shared string table shorter than its counts", record.offset);
                return false;
            }
            // The count is what the file claims; the strings are what it holds.
            std::u16string text;
            // The loop stops at whichever comes first, so a count claiming more strings than are
            // there costs nothing. A LABELSST index past the strings read fails later in the sheet
            // reader.
            for (uint32_t i = 0; i < unique && !piece.AtEnd(); ++i) {
                if (!piece.String(text)) {
                    error = BiffFail("a shared string that runs past its records", record.offset);
                    return false;
                }
                if (text.size() > static_cast<size_t>(kSheetCellLimit)) {
                    error = QStringLiteral("a cell holds more than 32767 characters");
                    return false;
                }
                // All strings share one UTF-8 buffer with one end offset each. The strings ab,
                // empty and cde give abcde with ends 2, 2, 5, so string k runs from end k-1 (0 for
                // the first) to end k.
                AppendUtf16AsUtf8(m_strings, text);
                m_stringEnds.push_back(static_cast<uint32_t>(m_strings.size()));
            }
            break;
        }
        default:
            break;
        }
    }
    // A stream that ends without the globals EOF counts as damaged, just like one cut inside a
    // record.
    if (records.damaged || !ended) {
        error = BiffFail("the workbook's records run past the stream", m_stream.size());
        return false;
    }
    m_dateXf.reserve(xfFormats.size());
    m_literalXf.reserve(xfFormats.size());
    // Each XF gets a date flag and literal sections by its format id. A custom FORMAT code is
    // judged by its text, and any other id is judged as a built-in one; only custom codes can be
    // literal.
    for (const uint16_t format : xfFormats) {
        const auto custom = formats.find(format);
        const bool known = custom != formats.end();
        m_dateXf.push_back(known ? XlsxWorkbook::IsDateFormat(format, custom->second, true)
                                 : XlsxWorkbook::IsDateFormat(format, {}, false));
        m_literalXf.push_back(known ? LiteralFormatSections(custom->second) : std::vector<std::string>());
    }
    return true;
}

namespace {

// A cell of a sheet: a number (formatted when written, so a number takes no
// more room than its record) or text in one of two buffers, the shared
// strings or the sheet's own. A cell read more than once keeps its last
// value.
struct XlsCell {
    // Number, Date and Literal keep the value in number, while Shared and Own keep the text's end
    // there. A row fits 16 bits and a column 8, which is the format's sheet size.
    enum class Source : uint8_t { Number, Date, Literal, Shared, Own, Unreadable };
    uint16_t row = 0;
    uint8_t column = 0;
    Source source = Source::Own;
    uint32_t begin = 0; // text: where it starts; unreadable: the reason's index; literal: the XF
    union {
        double number;
        uint32_t end; // text: where it ends
    };
};

// Reads one worksheet substream into m_cells, then writes them out. It keeps references to the
// workbook's stream and tables, so it must not outlive them.
class XlsSheetReader {
public:
    XlsSheetReader(const std::string& stream, size_t start, const std::string& strings,
                   const std::vector<uint32_t>& stringEnds, const std::vector<bool>& dateXf,
                   const std::vector<std::vector<std::string>>& literalXf, bool date1904)
        : m_records(stream, start), m_strings(strings), m_stringEnds(stringEnds), m_dateXf(dateXf),
          m_literalXf(literalXf), m_date1904(date1904) {}

    bool Read(QString& error) {
        BiffRecord record;
        if (!m_records.Next(record) || !IsBiff8Bof(record, 0x0010)) {
            error = BiffFail("the sheet does not start with a worksheet header", record.offset);
            return false;
        }
        // Charts drawn on the sheet are substreams of their own inside it.
        int depth = 1;
        while (depth > 0 && m_records.Next(record)) {
            if (record.type == kBiffBof) {
                ++depth;
            } else if (record.type == kBiffEof) {
                --depth;
            } else if (depth == 1 && !Take(record, error)) {
                return false;
            }
        }
        // Running out of records before the sheet's own EOF counts as damage.
        if (m_records.damaged || depth > 0) {
            error = BiffFail("the sheet's records run past the stream", record.offset);
            return false;
        }
        return true;
    }

    bool Write(SheetCsvWriter& out, const WorkbookReader::Progress& progress, QString& error) {
        // Programs write cells row by row; some write them in the order
        // they were filled in.
        const auto before = [](const XlsCell& a, const XlsCell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        };
        // The stable sort keeps the cells of one place in reading order, so the last one read
        // stays last.
        if (!std::is_sorted(m_cells.begin(), m_cells.end(), before))
            std::stable_sort(m_cells.begin(), m_cells.end(), before);
        std::string number;
        // Progress counts rows up to the last row holding a cell.
        const qint64 rows = m_cells.empty() ? 0 : m_cells.back().row + 1;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            const XlsCell& cell = m_cells[i];
            // Of the cells sharing a place, only the last in order is written: of two reads of row
            // 3, column 2, the first is skipped.
            if (i + 1 < m_cells.size() && m_cells[i + 1].row == cell.row &&
                m_cells[i + 1].column == cell.column)
                continue; // read again further on
            bool written = true;
            if (cell.source == XlsCell::Source::Unreadable) {
                written = out.Unreadable(cell.row, cell.column, m_reasons[cell.begin], error);
            } else if (cell.source == XlsCell::Source::Literal) {
                const std::string text = LiteralFormatText(m_literalXf[cell.begin], cell.number);
                // A literal format that yields empty text writes no cell, just like an empty
                // value.
                written = text.empty() || out.Cell(cell.row, cell.column, text, error);
            } else if (cell.source == XlsCell::Source::Number || cell.source == XlsCell::Source::Date) {
                number.clear();
                // A date that AppendSerialDate refuses, such as a negative serial, is written as a
                // plain number.
                if (cell.source != XlsCell::Source::Date ||
                    !AppendSerialDate(number, cell.number, m_date1904))
                    AppendNumber(number, cell.number);
                written = out.Cell(cell.row, cell.column, number, error);
            } else {
                const std::string& text = cell.source == XlsCell::Source::Shared ? m_strings : m_text;
                const std::string_view value(text.data() + cell.begin, cell.end - cell.begin);
                if (!value.empty())
                    written = out.Cell(cell.row, cell.column, value, error);
            }
            if (!written)
                return false;
            const bool rowEnds = i + 1 == m_cells.size() || m_cells[i + 1].row != cell.row;
            // Progress is reported after the last cell of a row whose number is a multiple of
            // 1024, and after the last row. Rows without cells never trigger it, and a false
            // answer stops the write.
            if (progress && rowEnds && (cell.row % 1024 == 0 || cell.row + 1 == rows) &&
                !progress(cell.row + 1, rows)) {
                error = QStringLiteral("stopped");
                return false;
            }
        }
        return true;
    }

private:
    bool Fail(QString& error, const char* text, const BiffRecord& record) {
        error = BiffFail(text, record.offset);
        return false;
    }

    // Row and column of a cell record, within the format's sheet.
    bool Place(const BiffRecord& record, uint16_t& row, uint16_t& column, QString& error) {
        // Callers first check that the record holds row and column. Rows need no check, because 16
        // bits cannot pass the format's last row.
        row = BiffU16(record.data);
        column = BiffU16(record.data + 2);
        if (column >= kBiffColumns)
            return Fail(error, "a cell past column IV", record);
        return true;
    }

    // An XF past the table is not a date.
    bool IsDate(uint16_t xf) const { return xf < m_dateXf.size() && m_dateXf[xf]; }

    // end shares storage with number, so a cell made here holds no number.
    void Add(uint16_t row, uint16_t column, XlsCell::Source source, uint32_t begin, uint32_t end) {
        XlsCell cell;
        cell.row = row;
        cell.column = static_cast<uint8_t>(column);
        cell.source = source;
        cell.begin = begin;
        cell.end = end;
        m_cells.push_back(cell);
    }

    void AddOwn(uint16_t row, uint16_t column, std::string_view text) {
        // The text is copied into the sheet's own buffer, and the cell keeps only its span.
        const auto begin = static_cast<uint32_t>(m_text.size());
        m_text.append(text);
        Add(row, column, XlsCell::Source::Own, begin, static_cast<uint32_t>(m_text.size()));
    }

    void AddNumber(uint16_t row, uint16_t column, uint16_t xf, double value) {
        XlsCell cell;
        cell.row = row;
        cell.column = static_cast<uint8_t>(column);
        cell.source = IsDate(xf) ? XlsCell::Source::Date : XlsCell::Source::Number;
        // A literal format wins over a date format, and its XF index takes the place of a text's
        // start.
        if (xf < m_literalXf.size() && !m_literalXf[xf].empty()) {
            cell.source = XlsCell::Source::Literal;
            cell.begin = xf;
        }
        cell.number = value;
        m_cells.push_back(cell);
    }

    bool AddText(uint16_t row, uint16_t column, const std::u16string& text, QString& error) {
        if (text.size() > static_cast<size_t>(kSheetCellLimit)) {
            error = QStringLiteral("a cell holds more than 32767 characters");
            return false;
        }
        std::string utf8;
        AppendUtf16AsUtf8(utf8, text);
        AddOwn(row, column, utf8);
        return true;
    }

    void AddUnreadable(uint16_t row, uint16_t column, const QString& reason) {
        // The reason's index is the list size before the reason is appended.
        Add(row, column, XlsCell::Source::Unreadable, static_cast<uint32_t>(m_reasons.size()), 0);
        m_reasons << reason;
    }

    bool Take(const BiffRecord& record, QString& error) {
        const unsigned char* p = record.data;
        uint16_t row = 0, column = 0;
        switch (record.type) {
        case kBiffDimensions: {
            // DIMENSIONS is only checked against the format's bounds; its values are not kept.
            if (record.size < 12)
                return Fail(error, "a sheet size record shorter than its fields", record);
            const uint32_t firstRow = BiffU32(p), endRow = BiffU32(p + 4);
            const uint16_t firstColumn = BiffU16(p + 8), endColumn = BiffU16(p + 10);
            if (endRow > kBiffRows || endColumn > kBiffColumns || firstRow > endRow ||
                firstColumn > endColumn) {
                error =
                    QStringLiteral("the sheet claims %1 rows and %2 columns, past the format's 65536 by 256")
                        .arg(endRow)
                        .arg(endColumn);
                return false;
            }
            return true;
        }
        case kBiffNumber:
            // NUMBER holds row, column, XF and an 8-byte double at 6, 14 bytes in all. RK below
            // has a 4-byte RK at 6 instead.
            if (record.size < 14)
                return Fail(error, "a number cell shorter than its fields", record);
            if (!Place(record, row, column, error))
                return false;
            AddNumber(row, column, BiffU16(p + 4), BiffDouble(p + 6));
            return true;
        case kBiffRk:
            if (record.size < 10)
                return Fail(error, "a number cell shorter than its fields", record);
            if (!Place(record, row, column, error))
                return false;
            AddNumber(row, column, BiffU16(p + 4), BiffRk(BiffU32(p + 6)));
            return true;
        case kBiffMulRk: {
            // Row, first column, 6 bytes a cell, last column.
            if (record.size < 12 || (record.size - 6) % 6 != 0)
                return Fail(error, "a run of number cells of a broken length", record);
            if (!Place(record, row, column, error))
                return false;
            // Trace: 18 bytes hold 2 cells. Starting at column 5, the last-column field must read
            // 6, and the run must end before column 256.
            const size_t count = (record.size - 6) / 6;
            if (BiffU16(p + record.size - 2) != column + count - 1 || column + count > kBiffColumns)
                return Fail(error, "a run of number cells past its columns", record);
            for (size_t k = 0; k < count; ++k) {
                const unsigned char* q = p + 4 + 6 * k;
                AddNumber(row, static_cast<uint16_t>(column + k), BiffU16(q), BiffRk(BiffU32(q + 2)));
            }
            return true;
        }
        case kBiffLabelSst: {
            if (record.size < 10)
                return Fail(error, "a text cell shorter than its fields", record);
            if (!Place(record, row, column, error))
                return false;
            // Row, column and XF are followed by a 4-byte index into the shared strings; the cell
            // keeps that string's span in the shared buffer.
            const uint32_t index = BiffU32(p + 6);
            if (index >= m_stringEnds.size())
                return Fail(error, "a text cell naming a shared string past the table", record);
            const uint32_t begin = index == 0 ? 0 : m_stringEnds[index - 1];
            Add(row, column, XlsCell::Source::Shared, begin, m_stringEnds[index]);
            return true;
        }
        case kBiffLabel:
        case kBiffRString: {
            // A rich text label (RSTRING) is a label with its runs after it.
            if (record.size < 8)
                return Fail(error, "a text cell shorter than its fields", record);
            if (!Place(record, row, column, error))
                return false;
            BiffPieces piece;
            piece.Add(record);
            std::u16string text;
            // The 6 bytes of row, column and XF are skipped. Any runs an RSTRING carries after its
            // text are left unread.
            if (!piece.Skip(6) || !piece.String(text))
                return Fail(error, "a text cell shorter than its text", record);
            return AddText(row, column, text, error);
        }
        case kBiffBoolErr:
            if (record.size < 8)
                return Fail(error, "a truth or error cell shorter than its fields", record);
            if (!Place(record, row, column, error))
                return false;
            // A nonzero byte 7 marks an error whose code is in byte 6; otherwise byte 6 is the
            // truth value.
            if (p[7] != 0)
                AddUnreadable(
                    row, column,
                    QStringLiteral("the cell holds the error %1").arg(QLatin1String(BiffErrorText(p[6]))));
            else
                AddOwn(row, column, p[6] ? "TRUE" : "FALSE");
            return true;
        case kBiffFormula:
            return TakeFormula(record, error);
        case kBiffString:
            // A formula's text comes right after it; one on its own means nothing.
            return true;
        // Blank cells are not stored, so they neither add fields nor widen a row.
        case kBiffBlank:
        case kBiffMulBlank:
            return true; // formatting without a value
        default:
            return true;
        }
    }

    bool TakeFormula(const BiffRecord& record, QString& error) {
        const unsigned char* p = record.data;
        // Row, column, XF and the 8-byte result come first.
        if (record.size < 20)
            return Fail(error, "a formula cell shorter than its fields", record);
        uint16_t row = 0, column = 0;
        if (!Place(record, row, column, error))
            return false;
        const uint16_t xf = BiffU16(p + 4);
        const unsigned char* result = p + 6;
        // 0xFFFF in bytes 6 and 7 of the result marks a non-number result whose kind is in byte 0;
        // any other value makes the 8 bytes a double.
        if (BiffU16(result + 6) != 0xFFFF) {
            AddNumber(row, column, xf, BiffDouble(result));
            return true;
        }
        switch (result[0]) {
        case 0: {
            // Text: in the STRING record after the formula (a shared or
            // array formula's own record may come between).
            while (m_records.PeekType() == kBiffShrFmla || m_records.PeekType() == kBiffArray ||
                   m_records.PeekType() == kBiffTable) {
                BiffRecord skipped;
                m_records.Next(skipped);
            }
            // A formula whose STRING record is absent leaves an unreadable cell instead of failing
            // the sheet.
            if (m_records.PeekType() != kBiffString) {
                AddUnreadable(row, column, QStringLiteral("the text of a formula cell is missing"));
                return true;
            }
            BiffRecord text;
            if (!m_records.Next(text))
                return Fail(error, "a formula's text that runs past the stream", record);
            BiffPieces piece;
            piece.Add(text);
            // The formula's text may run on into CONTINUE records.
            while (m_records.PeekType() == kBiffContinue && m_records.Next(text))
                piece.Add(text);
            std::u16string value;
            if (!piece.String(value))
                return Fail(error, "a formula's text shorter than its count", text);
            return AddText(row, column, value, error);
        }
        case 1:
            AddOwn(row, column, result[2] ? "TRUE" : "FALSE");
            return true;
        case 2:
            AddUnreadable(row, column,
                          QStringLiteral("the formula's result is the error %1")
                              .arg(QLatin1String(BiffErrorText(result[2]))));
            return true;
        case 3:
            return true; // an empty text
        default:
            // An unknown kind is logged with its number instead of failing the sheet.
            AddUnreadable(row, column, QStringLiteral("a formula result of unknown kind %1").arg(result[0]));
            return true;
        }
    }

    BiffRecords m_records;
    const std::string& m_strings;
    const std::vector<uint32_t>& m_stringEnds;
    const std::vector<bool>& m_dateXf;
    const std::vector<std::vector<std::string>>& m_literalXf;
    const bool m_date1904;
    std::vector<XlsCell> m_cells;
    std::string m_text;
    QStringList m_reasons;
};

} // namespace

bool XlsWorkbook::WriteSheet(int index, SheetCsvWriter& out, const Progress& progress, QString& error) {
    // m_names and m_sheetOffsets grow together, so an index valid for one is valid for the other.
    if (index < 0 || index >= m_names.size()) {
        error = QStringLiteral("no such sheet");
        return false;
    }
    XlsSheetReader sheet(m_stream, m_sheetOffsets[static_cast<size_t>(index)], m_strings, m_stringEnds,
                         m_dateXf, m_literalXf, m_date1904);
    // The whole sheet is read before any cell goes to the writer, since Write needs every cell in
    // order to sort them.
    return sheet.Read(error) && sheet.Write(out, progress, error);
}
