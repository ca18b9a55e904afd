/*
 * Turns the cell values a workbook reader hands over into the text of one CSV file and streams it
 * to disk. Free helpers format numbers, date serials, literal number formats and date-time text as
 * UTF-8. SheetCsvWriter quotes each field and fills skipped columns and rows with empty fields. It
 * writes through a 1 MiB buffer into a temporary file beside the target. Calls must run Begin,
 * then Cell or Unreadable in ascending row and column order, then Finish, which maps unreadable
 * cells to CSV record numbers, pads short rows in a second pass and renames the file over the
 * target.
 */
#include "contacts/sheet_csv.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Buffered output is written once it reaches 1 MiB, and PadRows reads back in chunks of the same
// size.
constexpr size_t kFlushAt = 1 << 20;
// A sheet's CSV never grows past what the import reads.
constexpr qint64 kOutputLimit = qint64(2) << 30;

// A field needs quoting when it holds a separator, a quote or a line break; any other text goes
// out bare.
bool NeedsQuotes(std::string_view text) {
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

// Quoted fields double each inner quote, so a"b is written as "a""b".
void AppendField(std::string& out, std::string_view text) {
    if (!NeedsQuotes(text)) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Zero-pads to at least width digits: 7 with width 2 gives 07, and 1900 with width 4 stays 1900.
// 24 bytes hold any long long with its sign.
void AppendDigits(std::string& out, int64_t value, int width) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
    out.append(buf);
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Moving January and February to the end of the previous year puts the leap day last in each
    // counted year. 146097 is the day count of a 400-year era. Trace for 1970-01-01: y becomes
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Undoes DaysFromCivil: it rebuilds the era, the year of the era and a March-based day of the
    // year. It then turns months 10 and 11 of that March year back into January and February of
    // the next calendar year.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

void AppendTime(std::string& out, int64_t seconds) {
    // Expects seconds within one day, so hours run from 0 to 23; 43200 gives 12:00:00.
    AppendDigits(out, seconds / 3600, 2);
    out.push_back(':');
    AppendDigits(out, seconds / 60 % 60, 2);
    out.push_back(':');
    AppendDigits(out, seconds % 60, 2);
}

} // namespace

qsizetype Utf16Length(std::string_view utf8) {
    // Each byte that is not a continuation byte (10xxxxxx) counts one unit, and each lead byte of
    // a four-byte sequence counts one more. A two-byte é counts 1, and a four-byte emoji counts 2.
    qsizetype n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n;
        if (c >= 0xF0)
            ++n; // a character outside the BMP takes two
    }
    return n;
}

void AppendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("#NUM!");
        return;
    }
    // The 15 significant digits a spreadsheet shows, written out in fixed
    // form: 13800138000, 1.5, 0.001, 12345678901234600000; never 1.38E+10.
    char buf[32];
    // %.14e yields one digit, a point, 14 digits and an exponent, so digits gets the 15
    // significant digits and p + 17 points at the exponent's sign. Trace for 13800138000: the text
    // is 1.38001380000000e+10, the trailing zeros are cut to 13800138, the exponent is 10 and
    // point is 11, so three zeros follow.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits(1, *p);
    digits.append(p + 2, 14);
    const int exponent = std::atoi(p + 17);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // Zero of either sign prints as 0, because this test comes before any minus sign is written.
    if (digits == "0") {
        out.push_back('0');
        return;
    }
    if (negative)
        out.push_back('-');
    const int point = exponent + 1; // digits before the decimal point
    const int n = static_cast<int>(digits.size());
    // With point at 0 or below, zeros follow "0.": 0.001 has digits 1 and exponent -3, so point is
    // -2 and two zeros come first. With point past the digits, zeros are appended. Otherwise the
    // point falls inside the digits, as in 1.5.
    if (point <= 0) {
        out.append("0.");
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits);
    } else if (point >= n) {
        out.append(digits);
        out.append(static_cast<size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(point));
    }
}

void AppendNumberText(std::string& out, std::string_view text) {
    // Whole numbers of up to 15 digits are the common case (phone numbers,
    // counts) and print as they stand.
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    // The fast path takes an optional minus and 1 to 15 digits with no leading zero, though a lone
    // 0 passes. Inputs such as 007 or -0 go through parsing and print as 7 and 0.
    const size_t digits = text.size() - i;
    if (digits > 0 && digits <= 15 && (text[i] != '0' || (digits == 1 && i == 0)) &&
        std::all_of(text.begin() + i, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        out.append(text);
        return;
    }
    double value = 0;
    // Text the parse does not consume whole, such as 12abc or text with a plus sign or spaces, is
    // kept as written. A 16-digit 1234567890123456 parses and prints rounded as 1234567890123460.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        out.append(text);
        return;
    }
    AppendNumber(out, value);
}

bool AppendSerialDate(std::string& out, double serial, bool date1904) {
    // Negative, non-finite and too-large serials are not dates; the sheet reader then prints the
    // plain number instead.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return false;
    // Rounding to whole seconds comes before the split, so a time just below midnight rolls into
    // the next day. For 1.5 the total is 129600 seconds: day 1 and 43200 seconds, printed as
    // 1900-01-01 12:00:00 in the 1900 system.
    const int64_t total = std::llround(serial * 86400.0);
    const int64_t days = total / 86400;
    const int64_t seconds = total % 86400;
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    // The 1904 system counts plainly from 1904-01-01 as day 0.
    if (date1904) {
        CivilFromDays(DaysFromCivil(1904, 1, 1) + days, y, m, d);
    } else if (days == 0) {
        AppendTime(out, seconds);
        return true;
    } else if (days == 60) {
        // The day spreadsheet programs count although 1900 was no leap year.
        y = 1900, m = 2, d = 29;
    } else {
        // Days 1 to 59 count from 1899-12-31, and days from 61 count from 1899-12-30 to step over
        // the phantom day. Serial 1 is 1900-01-01, and serial 61 is 1900-03-01.
        CivilFromDays(DaysFromCivil(1899, 12, days < 60 ? 31 : 30) + days, y, m, d);
    }
    // A year past 9999 is refused, so the year always takes exactly four digits.
    if (y > 9999)
        return false;
    AppendDigits(out, y, 4);
    out.push_back('-');
    AppendDigits(out, m, 2);
    out.push_back('-');
    AppendDigits(out, d, 2);
    if (seconds != 0) {
        out.push_back(' ');
        AppendTime(out, seconds);
    }
    return true;
}

std::vector<std::string> LiteralFormatSections(std::string_view code) {
    std::vector<std::string> sections;
    size_t at = 0;
    // Each section must be a quoted text with no quote inside, and sections are parted by single
    // semicolons with nothing else around them. "TRUE";"TRUE";"FALSE" gives three sections. An
    // unquoted code such as 0.0, an empty code, or one ending in a semicolon gives none.
    while (at <= code.size()) {
        if (at == code.size() || code[at] != '"')
            return {};
        const size_t close = code.find('"', at + 1);
        if (close == std::string_view::npos)
            return {};
        sections.emplace_back(code.substr(at + 1, close - at - 1));
        at = close + 1;
        if (at == code.size())
            break;
        // A fifth section, or anything but a semicolon after a closing quote, makes the whole
        // format non-literal.
        if (code[at] != ';' || sections.size() == 4)
            return {};
        ++at;
    }
    return sections;
}

std::string LiteralFormatText(const std::vector<std::string>& sections, double value) {
    if (sections.empty())
        return {};
    // With the sections TRUE, TRUE, FALSE, -1 picks the second and 0 picks the third. With only
    // one section, every value, NaN included, gets the first.
    if (value < 0 && sections.size() >= 2)
        return sections[1];
    if (value == 0 && sections.size() >= 3)
        return sections[2];
    return sections[0];
}

void AppendDateTimeText(std::string& out, std::string_view text) {
    // Any other length or ending is passed on as it stands, including text that is no date at all.
    if (text.size() == 19 && text.substr(10) == " 00:00:00")
        text = text.substr(0, 10);
    out.append(text);
}

SheetCsvWriter::SheetCsvWriter(const QString& path) : m_path(path) {}

SheetCsvWriter::~SheetCsvWriter() = default;

bool SheetCsvWriter::Begin(QString& error) {
    const QFileInfo target(m_path);
    // The temporary file lies in the target's folder under the target's name plus a random suffix,
    // so the final rename stays within one folder.
    m_file = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') + target.fileName() +
                                              QStringLiteral(".XXXXXX"));
    if (!m_file->open()) {
        error = QStringLiteral("cannot create a file beside %1: %2").arg(m_path, m_file->errorString());
        return false;
    }
    // Leaves room past the flush mark, so the row that crosses it seldom makes the string grow.
    m_buffer.reserve(kFlushAt + 64 * 1024);
    // The buffer starts with the UTF-8 byte order mark, which the first Flush counts into
    // m_written like any other byte.
    m_buffer.assign("\xEF\xBB\xBF");
    return true;
}

bool SheetCsvWriter::Flush(QString& error) {
    // m_written is raised before the write, so the limit covers the bytes about to go out as well
    // as those already written.
    m_written += static_cast<qint64>(m_buffer.size());
    if (m_written > kOutputLimit) {
        error = QStringLiteral("the sheet's CSV would exceed 2 GiB");
        return false;
    }
    if (m_file->write(m_buffer.data(), static_cast<qint64>(m_buffer.size())) !=
        static_cast<qint64>(m_buffer.size())) {
        error = QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), m_file->errorString());
        return false;
    }
    m_buffer.clear();
    return true;
}

bool SheetCsvWriter::CloseRow(QString& error) {
    m_buffer.append("\r\n");
    // The row's field count is kept for padding and its text flag for numbering records. The count
    // fits in uint16_t because columns stop below kSheetMaxColumns.
    m_rowColumns.push_back(static_cast<uint16_t>(m_columns));
    m_rowHasText.push_back(m_hasText);
    m_columns = 0;
    m_hasText = false;
    // The buffer is flushed only at row ends, once it holds 1 MiB or more.
    return m_buffer.size() < kFlushAt || Flush(error);
}

bool SheetCsvWriter::Cell(uint32_t row, uint32_t column, std::string_view utf8, QString& error) {
    // Order is checked against the current row and the fields already written in it, so a repeated
    // or earlier column fails. m_row starts at -1, which no row is below.
    if (row < m_row || (row == m_row && column < m_columns) || column >= kSheetMaxColumns) {
        error = QStringLiteral("cells out of order");
        return false;
    }
    if (row != m_row) {
        // Closes the row being written, then closes empty lines until the line count reaches the
        // new row; a first cell in row 2 first writes two empty lines.
        if (m_row >= 0 && !CloseRow(error))
            return false;
        // Rows without a value in between are lines of empty fields.
        while (static_cast<int64_t>(m_rowColumns.size()) < row)
            if (!CloseRow(error))
                return false;
        m_row = row;
    }
    // Commas for the empty fields before this one and the one that parts it.
    m_buffer.append(column - (m_columns > 0 ? m_columns - 1 : 0), ',');
    // Trace for the commas: cells in columns 0 and 3 of one row get no comma, then 3 commas (3 - 0
    // with m_columns at 1), leaving two empty fields between them. A row whose first cell is in
    // column 2 starts with two commas.
    AppendField(m_buffer, utf8);
    // An empty value, as Unreadable passes, still takes its field and widens the row, but it does
    // not mark the line as holding text.
    m_hasText = m_hasText || !utf8.empty();
    m_columns = column + 1;
    m_maxColumns = std::max(m_maxColumns, m_columns);
    return true;
}

bool SheetCsvWriter::Unreadable(uint32_t row, uint32_t column, const QString& reason, QString& error) {
    // An empty field keeps the row and its width.
    if (!Cell(row, column, {}, error))
        return false;
    // Cell has accepted this place, so entries arrive in ascending row order, which the single
    // pass in Finish relies on.
    m_unreadable.push_back({row, column, reason});
    return true;
}

bool SheetCsvWriter::Finish(QString& error) {
    if (m_row >= 0 && !CloseRow(error))
        return false;
    // The import passes over empty lines: a row is a record of its own only
    // when its line holds a comma or a character.
    int64_t records = 0;
    size_t next = 0;
    // One pass over the lines numbers records while it relabels the unreadable cells, and it stops
    // once all are relabeled. With one column and lines holding text, nothing and text, a cell in
    // sheet row 2 becomes record 1. With two or more columns, padding gives every line a comma, so
    // each row is a record.
    for (size_t row = 0; row < m_rowColumns.size() && next < m_unreadable.size(); ++row) {
        for (; next < m_unreadable.size() && m_unreadable[next].record == static_cast<int64_t>(row); ++next)
            m_unreadable[next].record = records;
        if (m_maxColumns > 1 || m_rowHasText[row])
            ++records;
    }
    // When Flush fails it has already set the message, so only a failure of the file's own flush
    // gets this general one.
    if (!Flush(error) || !m_file->flush()) {
        if (error.isEmpty())
            error = QStringLiteral("cannot write %1").arg(m_file->fileName());
        return false;
    }
    qint64 padding = 0;
    // An empty line counts as one field: with a widest row of 3, a line of 1 field gets 2 commas,
    // and so does an empty line.
    for (uint16_t n : m_rowColumns)
        padding += m_maxColumns - std::max<uint32_t>(n, 1);
    // The padding can still push a file that fit the limit past it, so the sum is checked before
    // any padding is written.
    if (m_written + padding > kOutputLimit) {
        error = QStringLiteral("the sheet's CSV would exceed 2 GiB");
        return false;
    }
    if (padding > 0 && !PadRows(error))
        return false;
    if (std::rename(QFile::encodeName(m_file->fileName()).constData(),
                    QFile::encodeName(m_path).constData()) != 0) {
        error = QStringLiteral("cannot put %1 in place: %2")
                    .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The file now lives at m_path, and auto-removal is turned off so destroying the object leaves
    // it alone. On every earlier failure m_file is kept, and QTemporaryFile removes its temporary
    // file when the writer goes.
    m_file->setAutoRemove(false);
    m_file.reset();
    return true;
}

// Rows shorter than the widest get their missing empty fields: a second pass
// over what was written, since the widest row may come last.
bool SheetCsvWriter::PadRows(QString& error) {
    // The padded copy is a second temporary file beside the target. It replaces m_file at the end,
    // and the first copy is removed as its object is destroyed.
    const QFileInfo target(m_path);
    auto padded = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') +
                                                   target.fileName() + QStringLiteral(".XXXXXX"));
    if (!padded->open() || !m_file->seek(0)) {
        error = QStringLiteral("cannot pad the rows of %1").arg(m_path);
        return false;
    }
    std::vector<char> in(kFlushAt);
    std::string out;
    out.reserve(kFlushAt * 2);
    size_t line = 0;
    // quoted and cr carry over between chunks, so a field or a CR LF split by a read boundary is
    // still read right. Each quote toggles quoted, and a doubled quote toggles it twice, leaving
    // it as it was.
    bool quoted = false;
    bool cr = false;
    for (;;) {
        const qint64 n = m_file->read(in.data(), static_cast<qint64>(in.size()));
        if (n < 0) {
            error = QStringLiteral("cannot read back %1").arg(m_file->fileName());
            return false;
        }
        if (n == 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            const char c = in[static_cast<size_t>(i)];
            if (c == '"')
                quoted = !quoted;
            // Our own lines end in CR LF outside quotes; a quoted field's
            // breaks are data.
            if (!quoted && cr && c == '\n' && line < m_rowColumns.size()) {
                out.pop_back();
                const uint32_t have = std::max<uint32_t>(m_rowColumns[line++], 1);
                out.append(m_maxColumns - have, ',');
                out.push_back('\r');
            }
            cr = !quoted && c == '\r';
            out.push_back(c);
        }
        // Output is written out once it reaches 1 MiB; padding can make it larger than the chunk
        // that was read.
        if (out.size() >= kFlushAt) {
            if (padded->write(out.data(), static_cast<qint64>(out.size())) !=
                static_cast<qint64>(out.size())) {
                error = QStringLiteral("cannot write %1").arg(padded->fileName());
                return false;
            }
            out.clear();
        }
    }
    if (padded->write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()) ||
        !padded->flush()) {
        error = QStringLiteral("cannot write %1").arg(padded->fileName());
        return false;
    }
    m_file = std::move(padded);
    return true;
}
