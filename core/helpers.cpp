/*
 * Holds the logged-in user's rights list and the automatic-behaviour settings in globals, and
 * provides small shared routines: splitting text and CSV lines, URL form encoding and decoding,
 * unique ids, leading-number parsing and an ODBC driver lookup. IsLoggedInAdministrator and
 * IsRightDenied read the rights list and never change it. A null list denies every right.
 */
#include "core/helpers.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/log.h"

#include <QDateTime>
#include <QUuid>

#include <sql.h>
#include <sqlext.h>

// Element 0 marks an administrator when it starts with "AD"; element i holds "0" when right i is
// denied.
std::unique_ptr<QStringList> g_pLoginRights;
// AddSysSetting appends entries here and returns their indices; ClearSysSettings empties the
// vector.
std::vector<SYSSETTING> g_sysSettings;

// ---- Rights ----------------------------------------------------------------

bool IsLoggedInAdministrator() {
    const QStringList* rights = g_pLoginRights.get();
    // An empty list, or an element 0 not starting with "AD", is not an administrator.
    return rights && !rights->isEmpty() && rights->at(0).startsWith(QLatin1String("AD"));
}

bool IsRightDenied(int right) {
    const QStringList* rights = g_pLoginRights.get();
    if (!rights)
        return true;
    // Only a well-formed administrator value counts as one; an empty or
    // damaged element 0 must not lift every restriction.
    if (IsLoggedInAdministrator())
        return right == 16;
    // Element 0 is not a right, and rights beyond the list are denied. With {"US","1","0"}, right
    // 1 is allowed while rights 2 and 3 are denied.
    if (right <= 0 || right >= rights->size())
        return true;
    return rights->at(right) == QLatin1String("0");
}

// ---- Automatic-behaviour settings --------------------------------------------

void ClearSysSettings() {
    g_sysSettings.clear();
}

int AddSysSetting(int flag, const QString& text) {
    g_sysSettings.push_back(SYSSETTING{flag, text});
    // The index of the new entry; after ClearSysSettings, indices start from 0 again.
    return static_cast<int>(g_sysSettings.size()) - 1;
}

// ---- Splitting texts ---------------------------------------------------------

int SplitString(const QString& text, const QString& separator, QStringList& out) {
    out.clear();
    // The text is trimmed first. Empty pieces between separators are kept, but a trailing
    // separator adds none: "a,,b," with "," gives "a", "" and "b", and returns 3.
    const QString rest = text.trimmed();
    if (rest.isEmpty())
        return 0;
    if (separator.isEmpty()) {
        out << rest;
        return 1;
    }
    qsizetype start = 0;
    for (;;) {
        qsizetype pos = rest.indexOf(separator, start);
        if (pos < 0)
            break;
        out << rest.mid(start, pos - start);
        start = pos + separator.size();
    }
    if (start < rest.size())
        out << rest.mid(start);
    return static_cast<int>(out.size());
}

// Each piece after the first starts with its separator, and the text is not trimmed. "a|b|c" with
// "|" gives "a", "|b" and "|c".
int SplitBeforeSeparator(const QString& text, const QString& separator, QStringList& out) {
    out.clear();
    if (text.isEmpty())
        return 0;
    if (separator.isEmpty()) {
        out << text;
        return 1;
    }
    qsizetype start = 0;
    for (;;) {
        // Searching from start + 1 keeps a separator at the very start inside the first piece:
        // "|a|b" gives "|a" and "|b".
        qsizetype pos = text.indexOf(separator, start + 1);
        if (pos < 0)
            break;
        out << text.mid(start, pos - start);
        start = pos;
    }
    out << text.mid(start);
    return static_cast<int>(out.size());
}

// A quote opens a quoted field only at the start of a field, and a doubled quote inside stands for
// one quote. Always returns true: `a,"b""c",d` gives a, b"c and d, and an empty line gives one
// empty field.
bool SplitCsvLine(const QString& line, QChar separator, QStringList& out) {
    out.clear();
    const QChar quote(u'"');
    const QChar* data = line.constData();
    const qsizetype n = line.size();
    QString field;
    bool quoted = false;
    bool fieldStart = true;
    // Runs of ordinary characters are appended at once: an import splits
    // every line of its file here.
    qsizetype i = 0;
    while (i < n) {
        if (quoted) {
            qsizetype j = i;
            while (j < n && data[j] != quote)
                ++j;
            field.append(data + i, j - i);
            if (j == n)
                break; // an unclosed quote runs to the end of the line
            if (j + 1 < n && data[j + 1] == quote) {
                field += quote;
                i = j + 2;
            } else {
                quoted = false;
                i = j + 1;
            }
            fieldStart = false;
            continue;
        }
        const QChar c = data[i];
        if (c == separator) {
            out << field;
            field.clear();
            fieldStart = true;
            ++i;
            continue;
        }
        if (c == quote && fieldStart) {
            quoted = true;
            fieldStart = false;
            ++i;
            continue;
        }
        // A quote inside an unquoted field is an ordinary character.
        qsizetype j = i + 1;
        while (j < n && data[j] != separator && data[j] != quote)
            ++j;
        field.append(data + i, j - i);
        fieldStart = false;
        i = j;
    }
    out << field;
    return true;
}

// ---- URL encoding ------------------------------------------------------------

namespace {
bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

// Keeps ASCII letters, digits, '-', '.' and '_', turns a space into '+' and writes every other
// byte as %XX in upper-case hex. For example, "a b~" becomes "a+b%7E". A null pointer gives an
// empty string.
std::string UrlEncode(const char* bytes, size_t n) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (!bytes)
        return out;
    out.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string UrlEncode(std::string_view bytes) {
    return UrlEncode(bytes.data(), bytes.size());
}

// Decodes in place and ends the result with '\0', so the buffer needs room for n + 1 bytes. A '%'
// without two hex digits after it is kept as it is: "a%2Bb+c%zz" becomes "a+b c%zz".
size_t UrlDecode(char* buffer, size_t n) {
    if (!buffer)
        return 0;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = buffer[i];
        if (c == '+') {
            buffer[out++] = ' ';
        } else if (c == '%' && i + 2 < n && HexValue(buffer[i + 1]) >= 0 && HexValue(buffer[i + 2]) >= 0) {
            buffer[out++] = static_cast<char>(HexValue(buffer[i + 1]) * 16 + HexValue(buffer[i + 2]));
            i += 2;
        } else {
            buffer[out++] = c;
        }
    }
    buffer[out] = '\0';
    return out;
}

std::string UrlDecode(std::string_view text) {
    std::string s(text);
    // A std::string always has room for the terminator after size(), which the in-place decode
    // writes.
    s.resize(UrlDecode(s.data(), s.size()));
    return s;
}

// ---- Ids and numbers ---------------------------------------------------------

QString CreateUniqueId() {
    const QUuid id = QUuid::createUuid();
    // A null UUID means none could be made; the fallback is the current time down to milliseconds.
    if (id.isNull()) {
        // No random source: the time still keeps names of one run apart.
        const QDateTime now = QDateTime::currentDateTime();
        return now.toString(QStringLiteral("yyyyMMddHH:mm:ss")) + QLatin1Char(':') +
               QString::number(now.time().msec());
    }
    // The UUID's fields as 32 hex digits, with no separators.
    return QString::asprintf("%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", id.data1, id.data2, id.data3,
                             id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
                             id.data4[6], id.data4[7]);
}

bool IsMobileNumber(const QString& number) {
    // Only the length and the first character are checked; the other characters are not required
    // to be digits.
    return number.size() == 11 && number.at(0) == QLatin1Char('1');
}

// ---- Outside components ------------------------------------------------------

QString FindOdbcDriver(const QString& part) {
    if (part.isEmpty())
        return QString();
    SQLHENV env = SQL_NULL_HENV;
    // Any ODBC failure, like an empty part, gives an empty string.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return QString();
    QString found;
    const auto version = reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3);
    if (SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, version, 0))) {
        SQLCHAR name[1024];
        SQLCHAR attributes[4096];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        // Walks the installed drivers and returns the first whose name contains part,
        // case-sensitively; when none does, the result is empty.
        while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes,
                                        sizeof attributes, &attributesLength))) {
            direction = SQL_FETCH_NEXT;
            const QString driver = QString::fromUtf8(reinterpret_cast<const char*>(name));
            if (driver.contains(part)) {
                found = driver;
                break;
            }
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

bool RegisterComDll(const QString& path) {
    // Always logs the request and returns false; nothing is registered.
    LogWriteString(g_logRun,
                   QStringLiteral("ERROR,RegisterComDll %1: COM servers do not exist on this system, "
                                  "nothing was registered")
                       .arg(path));
    return false;
}

// Skips leading white space, takes one sign, then reads digits until the first non-digit; no
// digits give 0. "  -12abc" gives -12. Bytes from maxBytes on read as '\0', so the text need not
// be terminated within them.
int LeadingNumber(const char* text, size_t maxBytes) {
    if (!text)
        return 0;
    size_t i = 0;
    auto at = [&](size_t k) -> char { return k < maxBytes ? text[k] : '\0'; };
    while (at(i) && std::isspace(static_cast<unsigned char>(at(i))))
        ++i;
    bool negative = false;
    if (at(i) == '-' || at(i) == '+') {
        negative = at(i) == '-';
        ++i;
    }
    long long n = 0;
    while (at(i) >= '0' && at(i) <= '9') {
        // Capping at INT_MAX + 1 keeps long digit runs from overflowing long long while still
        // letting "-2147483648" reach INT_MIN; a larger positive value is clamped to INT_MAX.
        n = std::min<long long>(n * 10 + (at(i) - '0'), static_cast<long long>(INT_MAX) + 1);
        ++i;
    }
    if (negative)
        n = -n;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

int LeadingNumber(const QString& text) {
    // Parses the text's UTF-8 form.
    return LeadingNumber(text.toUtf8().constData());
}
