// A sheet's cells, with the shared strings and the styles that mark dates,
// streamed from the package into the CSV writer.
#include "contacts/xlsx_parts.h"

#include <charconv>

using xlsx::Attr;
using xlsx::kSharedStringsLimit;
using xlsx::kSheetLimit;
using xlsx::XmlHandler;

namespace {

// UTF-8 bytes a cell of kSheetCellLimit characters can take.
constexpr size_t kCellBytesLimit = 4 * kSheetCellLimit;

// True only for a non-empty decimal that is all digits and fits uint64_t: "12" passes, while
// "12a", "-1", "+1", "" and overflowing values fail.
bool ParseUnsigned(std::string_view text, uint64_t& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

// "_xHHHH_" stands for a character XML cannot carry (a CR, a control
// character); "_x005F_" escapes a literal underscore.
void DecodeEscapes(std::string& text) {
    // Text without "_x" is left untouched, with no copy made.
    if (text.find("_x") == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned code = 0;
        // Needs all seven characters, "_x" plus four hex digits plus "_", inside the text;
        // surrogate values stay as they stand, since a lone half is no character.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16).ptr == text.data() + i + 6 &&
            (code < 0xD800 || code > 0xDFFF)) {
            const QByteArray utf8 = QString(QChar(static_cast<char16_t>(code))).toUtf8();
            out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
            // Skips the rest of the escape. The output is not scanned again, so "_x005F_x000D_"
            // becomes the literal "_x000D_", not a CR.
            i += 6;
        } else {
            out.push_back(text[i]);
        }
    }
    text.swap(out);
}

// Collects the text runs (<t>) of a string item, leaving out phonetic runs.
class RichTextCollector {
public:
    // The item's UTF-8 so far; Reset must run at each new item.
    std::string text;

    void Reset() {
        text.clear();
        m_capture = false;
        m_phonetic = 0;
    }
    // rPh is counted rather than flagged so nested ones are matched; a t inside a phonetic run is
    // never captured.
    void Start(std::string_view name) {
        if (name == "rPh")
            ++m_phonetic;
        else if (name == "t" && m_phonetic == 0)
            m_capture = true;
    }
    void End(std::string_view name) {
        if (name == "rPh")
            --m_phonetic;
        else if (name == "t")
            m_capture = false;
    }
    // False when the text outgrew any cell.
    bool Text(const char* s, int len) {
        if (m_capture)
            text.append(s, static_cast<size_t>(len));
        // Checked on the bytes gathered so far, before escapes are decoded, to bound memory;
        // Finish makes the exact check.
        return text.size() <= kCellBytesLimit;
    }
    // Decodes the escapes; false when the text is longer than a cell.
    bool Finish() {
        DecodeEscapes(text);
        // Measured in UTF-16 units after decoding, since escapes shrink the text: "_x000D_" is
        // seven bytes but one character.
        return Utf16Length(text) <= kSheetCellLimit;
    }

private:
    bool m_capture = false;
    int m_phonetic = 0;
};

const QString kCellTooLong = QStringLiteral("a cell holds more than 32767 characters");

} // namespace

// Every string of the table concatenated, with ends[i] the offset one past string i. For "ab", ""
// and "c", text is "abc" and ends is {2, 2, 3}; At(1) is empty and At(2) is "c". i must be below
// ends.size().
struct XlsxWorkbook::SharedStrings {
    std::string text;
    std::vector<uint32_t> ends;

    std::string_view At(size_t i) const {
        const uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
};

namespace {

// Appends each si item to the shared table as it closes, so the index of a string is its position
// in the part.
class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(std::string& text, std::vector<uint32_t>& ends)
        : m_text(text), m_ends(ends) {}

    void Start(std::string_view name, const char**) override {
        if (name == "si") {
            m_inItem = true;
            m_item.Reset();
        } else if (m_inItem) {
            m_item.Start(name);
        }
    }
    void End(std::string_view name) override {
        if (name == "si") {
            m_inItem = false;
            // Even an empty item gets its end offset, so the indexes of the items after it stay in
            // place.
            if (!m_item.Finish())
                return Fail(kCellTooLong);
            m_text.append(m_item.text);
            m_ends.push_back(static_cast<uint32_t>(m_text.size()));
        } else if (m_inItem) {
            m_item.End(name);
        }
    }
    void Text(const char* s, int len) override {
        if (m_inItem && !m_item.Text(s, len))
            Fail(kCellTooLong);
    }

private:
    std::string& m_text;
    std::vector<uint32_t>& m_ends;
    RichTextCollector m_item;
    bool m_inItem = false;
};

// A cell reference: column letters A to XFD, row 1 to 1048576; either part
// may be missing ("B" or "3" never occur, but a row without "r" does).
bool ParseCellRef(const char* ref, uint32_t& column, uint32_t& row) {
    // Letters are read in base 26 with A as 1: "B3" gives column 1 and row 2, both counting from
    // 0, and "AA1" gives 26 + 1 = 27, so column 26. Checking col after each letter keeps it from
    // overflowing.
    uint32_t col = 0;
    const char* p = ref;
    for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
        col = col * 26 + static_cast<uint32_t>((*p | 0x20) - 'a' + 1);
        if (col > kSheetMaxColumns)
            return false;
    }
    uint64_t r = 0;
    // Both parts are needed here: a reference with no letters, no digits, trailing text or row 0
    // is refused.
    if (col == 0 || !ParseUnsigned(p, r) || r == 0 || r > kSheetMaxRows)
        return false;
    column = col - 1;
    row = static_cast<uint32_t>(r - 1);
    return true;
}

// Streams a worksheet's XML into the CSV writer cell by cell. Within sheetData, rows and cells
// must come in strictly increasing order. Each cell's t and s attributes decide how its raw text
// becomes the written value. Only the cached value in v is read, so formulas are not evaluated.
class SheetHandler : public XmlHandler {
public:
    SheetHandler(SheetCsvWriter& out, const XlsxWorkbook::SharedStrings* strings,
                 const std::vector<bool>& dateStyles,
                 const std::vector<std::vector<std::string>>& literalStyles, bool date1904)
        : m_out(out), m_strings(strings), m_dateStyles(dateStyles), m_literalStyles(literalStyles),
          m_date1904(date1904) {
        m_value.reserve(256);
        m_raw.reserve(256);
    }

    void Start(std::string_view name, const char** attrs) override {
        // Until sheetData opens, every element is ignored; after it closes the same holds again,
        // so nothing past the cells is read.
        if (!m_inData) {
            m_inData = name == "sheetData";
            return;
        }
        // Inside a cell only v and inline-string content are taken; other children, such as f,
        // leave m_capture off, so their text is dropped.
        if (m_inCell) {
            if (name == "v") {
                m_capture = true;
            } else if (name == "is") {
                m_inInline = true;
                m_inline.Reset();
            } else if (m_inInline) {
                m_inline.Start(name);
            }
        } else if (name == "c") {
            StartCell(attrs);
        } else if (name == "row") {
            StartRow(attrs);
        }
    }

    void End(std::string_view name) override {
        if (!m_inData)
            return;
        if (name == "v") {
            m_capture = false;
        } else if (name == "c") {
            EndCell();
        } else if (name == "is") {
            m_inInline = false;
        } else if (m_inInline) {
            m_inline.End(name);
        } else if (name == "sheetData") {
            m_inData = false;
        }
    }

    void Text(const char* s, int len) override {
        if (m_capture) {
            m_raw.append(s, static_cast<size_t>(len));
            // Bounds the raw value's memory in bytes, like the inline text.
            if (m_raw.size() > kCellBytesLimit)
                Fail(kCellTooLong);
        } else if (m_inInline && !m_inline.Text(s, len)) {
            Fail(kCellTooLong);
        }
    }

private:
    // Number is the default for a cell with no t; an unknown t value falls to Text, like "str".
    enum class Kind { Number, Shared, Inline, Text, Boolean, Date, Error };

    void StartRow(const char** attrs) {
        uint64_t r = 0;
        const char* ref = Attr(attrs, "r");
        if (!ref) {
            // A row with no r follows the last row: after row 5 (m_row 4) it is 6; the first such
            // row is 1.
            r = m_rows == 0 ? 1 : uint64_t(m_row) + 2; // the row after the last one (m_row counts from 0)
        } else if (!ParseUnsigned(ref, r) || r == 0 || r > kSheetMaxRows) {
            return Fail(QStringLiteral("a row number past 1048576: %1").arg(QString::fromUtf8(ref)));
        }
        // Rows must strictly increase, so a repeated row number fails as well as a lower one.
        if (m_rows > 0 && r - 1 <= m_row)
            return Fail(QStringLiteral("rows out of order at row %1").arg(r));
        // Reached only by a row without r that follows the last allowed row.
        if (r > kSheetMaxRows)
            return Fail(QStringLiteral("more than 1048576 rows"));
        m_row = static_cast<uint32_t>(r - 1);
        ++m_rows;
        // Reset so the first cell without r in the new row lands in column 0.
        m_cellsInRow = 0;
    }

    void StartCell(const char** attrs) {
        if (m_rows == 0)
            return Fail(QStringLiteral("a cell outside a row"));
        m_inCell = true;
        m_raw.clear();
        m_kind = Kind::Number;
        m_dateStyle = false;
        m_literal = nullptr;
        // A cell with no r takes the column after the previous cell of the row, or column 0 if it
        // is the row's first.
        uint32_t column = m_cellsInRow ? m_column + 1 : 0;
        // attrs is a null-terminated list of name and value pairs, as expat passes them.
        for (const char** a = attrs; a[0]; a += 2) {
            const char* name = a[0];
            if (name[0] == 'r' && name[1] == 0) {
                uint32_t row = 0;
                if (!ParseCellRef(a[1], column, row))
                    return Fail(
                        QStringLiteral("a cell reference past XFD1048576: %1").arg(QString::fromUtf8(a[1])));
                // A reference must name the current row: "B3" inside the row with r="4" fails.
                if (row != m_row)
                    return Fail(
                        QStringLiteral("cell %1 in row %2").arg(QString::fromUtf8(a[1])).arg(m_row + 1));
            } else if (name[0] == 't' && name[1] == 0) {
                const std::string_view t = a[1];
                m_kind = t == "s"           ? Kind::Shared
                         : t == "inlineStr" ? Kind::Inline
                         : t == "b"         ? Kind::Boolean
                         : t == "d"         ? Kind::Date
                         : t == "n"         ? Kind::Number
                         : t == "e"         ? Kind::Error
                                            : Kind::Text; // str
            } else if (name[0] == 's' && name[1] == 0) {
                uint64_t style = 0;
                // An index that is out of range or no number leaves the cell undated; a literal
                // format is kept only for a style that has sections.
                m_dateStyle =
                    ParseUnsigned(a[1], style) && style < m_dateStyles.size() && m_dateStyles[style];
                if (style < m_literalStyles.size() && !m_literalStyles[style].empty())
                    m_literal = &m_literalStyles[style];
            }
        }
        // ParseCellRef already bounds the referenced columns; this catches an implicit column that
        // steps past the last one.
        if (column >= kSheetMaxColumns)
            return Fail(QStringLiteral("a cell past column XFD in row %1").arg(m_row + 1));
        // Columns must strictly increase within a row, so a duplicate reference fails too.
        if (m_cellsInRow && column <= m_column)
            return Fail(QStringLiteral("cells out of order in row %1").arg(m_row + 1));
        m_column = column;
        ++m_cellsInRow;
    }

    // Turns the raw text of the finished cell into m_value according to its kind and passes it to
    // the writer; an empty value writes no cell.
    void EndCell() {
        m_inCell = false;
        m_value.clear();
        switch (m_kind) {
        case Kind::Number:
            // A number cell with no v is empty and writes nothing.
            if (m_raw.empty())
                break;
            // A date-styled number whose text does not parse fully as a double, or that
            // AppendSerialDate refuses, falls through to the literal format and then to plain
            // number text.
            if (m_dateStyle) {
                double serial = 0;
                const auto r = std::from_chars(m_raw.data(), m_raw.data() + m_raw.size(), serial);
                if (r.ec == std::errc() && r.ptr == m_raw.data() + m_raw.size() &&
                    AppendSerialDate(m_value, serial, m_date1904))
                    break;
            }
            if (m_literal) {
                double number = 0;
                const auto r = std::from_chars(m_raw.data(), m_raw.data() + m_raw.size(), number);
                if (r.ec == std::errc() && r.ptr == m_raw.data() + m_raw.size()) {
                    m_value = LiteralFormatText(*m_literal, number);
                    break;
                }
            }
            AppendNumberText(m_value, m_raw);
            break;
        case Kind::Shared: {
            uint64_t index = 0;
            if (m_raw.empty())
                break;
            // With no shared strings part m_strings is null, so any s cell with a value fails
            // here.
            if (!m_strings || !ParseUnsigned(m_raw, index) || index >= m_strings->ends.size())
                return Fail(QStringLiteral("a shared string index out of range: %1")
                                .arg(QString::fromStdString(m_raw)));
            const std::string_view text = m_strings->At(index);
            // Shared text goes straight to the writer without the length check below, since Finish
            // checked it when the table was read.
            if (text.empty())
                return;
            if (!m_out.Cell(m_row, m_column, text, m_writeError))
                Fail(m_writeError);
            return;
        }
        case Kind::Inline:
            if (!m_inline.Finish())
                return Fail(kCellTooLong);
            // The swap moves the text without copying; the collector is Reset at the next is
            // element.
            m_value.swap(m_inline.text);
            break;
        case Kind::Text:
            // Text cells carry their value in v, with the same escapes as shared strings.
            DecodeEscapes(m_raw);
            m_value.swap(m_raw);
            break;
        case Kind::Error:
            // A value the import must not take as text ("#N/A" is no number).
            if (!m_out.Unreadable(
                    m_row, m_column,
                    QStringLiteral("the cell holds the error %1").arg(QString::fromStdString(m_raw)),
                    m_writeError))
                Fail(m_writeError);
            return;
        case Kind::Boolean:
            // "0" is FALSE and any other non-empty value is TRUE; with no v nothing is written.
            if (!m_raw.empty())
                m_value = m_raw == "0" ? "FALSE" : "TRUE";
            break;
        case Kind::Date: {
            // ISO 8601, as some writers store dates: the same form as a
            // date-formatted number.
            if (m_raw.size() >= 19 && m_raw[10] == 'T') {
                // The T becomes a space and the text is cut to 19 characters, dropping fractional
                // seconds and any zone suffix.
                m_raw[10] = ' ';
                m_raw.resize(19);
            }
            AppendDateTimeText(m_value, m_raw);
            break;
        }
        }
        // Measured in UTF-16 units, like the limit.
        if (Utf16Length(m_value) > kSheetCellLimit)
            return Fail(kCellTooLong);
        if (!m_value.empty() && !m_out.Cell(m_row, m_column, m_value, m_writeError))
            Fail(m_writeError);
    }

    SheetCsvWriter& m_out;
    // Null when the workbook has no shared strings part.
    const XlsxWorkbook::SharedStrings* m_strings;
    // Both style tables belong to the workbook and must stay unchanged while the handler runs.
    const std::vector<bool>& m_dateStyles;
    const std::vector<std::vector<std::string>>& m_literalStyles;
    const bool m_date1904;

    bool m_inData = false;
    bool m_inCell = false;
    bool m_capture = false;
    bool m_inInline = false;
    // Rows seen so far; 0 until the first row, which tells a missing first r and a cell outside
    // any row apart.
    uint64_t m_rows = 0;
    // Counts from 0; m_column is the last cell's column, meaningful only while m_cellsInRow is
    // above 0.
    uint32_t m_row = 0;
    uint32_t m_column = 0;
    uint32_t m_cellsInRow = 0;
    Kind m_kind = Kind::Number;
    bool m_dateStyle = false;
    // Null unless the cell's style has literal format sections.
    const std::vector<std::string>* m_literal = nullptr;
    std::string m_raw;
    std::string m_value;
    RichTextCollector m_inline;
    // Filled by the writer when it refuses a cell, then passed to Fail.
    QString m_writeError;
};

} // namespace

// With no shared strings part the table stays empty and true is returned.
bool XlsxWorkbook::ReadSharedStrings(PartReader& reader, SharedStrings& strings, QString& error) {
    if (m_sharedStrings.name.empty())
        return true;
    SharedStringsHandler handler(strings.text, strings.ends);
    return reader.Read(m_sharedStrings, kSharedStringsLimit, handler, error);
}

// Each call rereads the styles and shared strings before the sheet, since the sheet handler needs
// both; the progress total is the sum of the three compressed sizes.
bool XlsxWorkbook::WriteSheet(int index, SheetCsvWriter& out, const Progress& progress, QString& error) {
    // m_zip stays null until Open has run.
    if (!m_zip || index < 0 || index >= static_cast<int>(m_sheets.size())) {
        error = QStringLiteral("no such sheet");
        return false;
    }
    const Part& sheet = m_sheets[static_cast<size_t>(index)].part;
    const qint64 total =
        static_cast<qint64>(m_styles.compressed + m_sharedStrings.compressed + sheet.compressed);
    PartReader reader(m_zip, &progress, total);
    SharedStrings strings;
    if (!ReadStyles(reader, error) || !ReadSharedStrings(reader, strings, error))
        return false;
    // m_dateStyles and m_literalStyles are held by reference, so they must not change while the
    // sheet is read.
    SheetHandler handler(out, m_sharedStrings.name.empty() ? nullptr : &strings, m_dateStyles,
                         m_literalStyles, m_date1904);
    return reader.Read(sheet, kSheetLimit, handler, error);
}
