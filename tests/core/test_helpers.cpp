/*
 * Runs the shared helper functions through table-driven gtest cases: rights checks, the
 * system-settings list, string and CSV splitting, URL encoding and decoding, unique ids, mobile
 * numbers, ODBC driver lookup and COM DLL registration. Most tests build an array of cases, loop
 * over it and stream each case's label into the failure message, so a broken row can be named. The
 * rights and settings tests change process-wide globals (g_pLoginRights, g_sysSettings) and reset
 * them afterwards, so no other test inherits their state.
 */
#include "core/helpers.h"

#include "tests/support/program_folder.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

namespace {

// ---- IsRightDenied -----------------------------------------------------------

class RightsTest : public ::testing::Test {
protected:
    // Resetting after each test keeps a rights array left by the last table row from reaching any
    // other test in the same process.
    void TearDown() override { g_pLoginRights.reset(); }
    // nullopt stores a null pointer, which the "no array" rows need. Otherwise the global gets its
    // own copy. Each call replaces whatever array was there before.
    static void setRights(const std::optional<QStringList>& rights) {
        g_pLoginRights = rights ? std::make_unique<QStringList>(*rights) : nullptr;
    }
};

// An operator whose array has 10 elements: rights 1 to 9, odd ones granted.
QStringList Operator10() {
    // Element 0 is the account value and elements 1 to 9 are the flags. So right 9 is the last
    // readable flag and right 10 already lies past the array.
    return {"OP01", "1", "0", "1", "0", "1", "0", "1", "0", "1"};
}

// 20 elements, every flag granted, under the given account value.
QStringList AllGranted(const QString& account) {
    // The loop runs i = 1..19 and appends 19 flags, giving 20 elements with the account at index
    // 0, which is long enough to reach right 16.
    QStringList r{account};
    for (int i = 1; i < 20; ++i)
        r << QStringLiteral("1");
    return r;
}

// 20 elements, every flag "0".
QStringList NoneGranted(const QString& account) {
    // Same layout as AllGranted, 20 elements, but every flag is "0". The administrator rows use it
    // to show that flags are ignored.
    QStringList r{account};
    for (int i = 1; i < 20; ++i)
        r << QStringLiteral("0");
    return r;
}

// From these rows: with no array or an empty one, every right is denied. Right -1 is granted only
// to account values beginning with "AD" (case-sensitive, no leading blank). An administrator
// ignores both the flags and the array length. Right 16 runs the other way: an operator holding
// flag "1" gets false, while an administrator with every flag set gets true.
TEST_F(RightsTest, TableOfUsersAndRights) {
    struct Case {
        const char* what;
        std::optional<QStringList> rights;
        int right;
        bool denied;
    };
    const Case cases[] = {
        {"no array, ordinary right", std::nullopt, 1, true},
        {"no array, masking right", std::nullopt, 16, true},
        {"no array, administrators only", std::nullopt, -1, true},
        {"empty array", QStringList{}, 1, true},
        {"operator, granted flag", Operator10(), 1, false},
        {"operator, flag 0", Operator10(), 2, true},
        {"operator, last element", Operator10(), 9, false},
        {"operator, first number past the array", Operator10(), 10, true},
        {"operator, far past the array", Operator10(), 16, true},
        {"operator, administrators only", Operator10(), -1, true},
        {"operator, element 0 is no grant", Operator10(), 0, true},
        {"operator, masking granted means masked", AllGranted("OP"), 16, false},
        {"operator, masking not granted", NoneGranted("OP"), 16, true},
        {"administrator ignores flags", NoneGranted("AD"), 5, false},
        {"administrator past the array", QStringList{"AD"}, 19, false},
        {"administrator, administrators only", QStringList{"AD"}, -1, false},
        {"administrator never masked", AllGranted("AD"), 16, true},
        {"longer administrator value", NoneGranted("ADMIN"), 3, false},
        // A damaged account value must not make an administrator.
        {"empty element 0 keeps the flags", NoneGranted(""), 5, true},
        {"empty element 0, granted flag", AllGranted(""), 5, false},
        {"empty element 0, administrators only", AllGranted(""), -1, true},
        {"lower-case ad is no administrator", NoneGranted("ad"), 5, true},
        {"leading blank is no administrator", NoneGranted(" AD"), 5, true},
        {"lone A is no administrator", NoneGranted("A"), -1, true},
    };
    // setRights replaces the array on every row, so the rows do not depend on each other. The
    // message names the row and the right on failure.
    for (const Case& c : cases) {
        setRights(c.rights);
        EXPECT_EQ(IsRightDenied(c.right), c.denied) << c.what << ", right " << c.right;
    }
}

// ---- System settings ---------------------------------------------------------

TEST(SysSettingsTest, AddReturnsIndexAndClearEmpties) {
    // g_sysSettings is global, so it is cleared first in case earlier code in the process filled
    // it. AddSysSetting returns the index of the element it just appended.
    ClearSysSettings();
    EXPECT_EQ(AddSysSetting(1, "30"), 0);
    // A null QString text is still stored, so it takes index 1 and the next add gets index 2.
    EXPECT_EQ(AddSysSetting(0, QString()), 1);
    EXPECT_EQ(AddSysSetting(2, "5000"), 2);
    ASSERT_EQ(g_sysSettings.size(), 3u);
    EXPECT_EQ(g_sysSettings[2].flag, 2);
    EXPECT_EQ(g_sysSettings[2].text, "5000");
    ClearSysSettings();
    EXPECT_TRUE(g_sysSettings.empty());
    // After ClearSysSettings, indices start again at 0.
    EXPECT_EQ(AddSysSetting(7, "x"), 0);
    // Leaves the global empty for whatever runs next.
    ClearSysSettings();
}

// ---- Splitting ---------------------------------------------------------------

struct SplitCase {
    // Shared by the SplitString and SplitBeforeSeparator tables: input text, separator, and the
    // exact list expected.
    QString text;
    QString separator;
    QStringList expected;
};

// From these rows: surrounding blanks and CR/LF are trimmed before splitting ("  a,b \r\n" gives
// a, b). Leading and inner separators make empty fields, but a trailing one does not. Empty or
// whitespace-only text gives no fields. Multi-character separators work. An empty separator
// returns the whole text as one element.
TEST(SplitStringTest, Table) {
    const SplitCase cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"  a,b \r\n", ",", {"a", "b"}},
        {",a,b", ",", {"", "a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b"}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {" \r\n ", ",", {}},
        {"138\r\n139\r\n\r\n140\r\n", "\r\n", {"138", "139", "", "140"}},
        {"one\r\n**\r\ntwo\r\n**\r\nthree", "\r\n**\r\n", {"one", "two", "three"}},
        {"abc", "", {"abc"}},
    };
    for (const SplitCase& c : cases) {
        // The stale entries must be replaced, not appended to, and the returned count must equal
        // the new list size.
        QStringList out{"stale", "entries"};
        const int n = SplitString(c.text, c.separator, out);
        EXPECT_EQ(out, c.expected) << c.text.toStdString() << " / " << c.separator.toStdString();
        EXPECT_EQ(n, out.size());
    }
}

// Each piece after the first begins with the separator itself. Text before the first separator
// forms a piece only when it is non-empty (",ab,cd" gives ",ab", ",cd"). A separator at the end or
// repeated becomes a piece of its own ("a,,b" gives "a", ",", ",b").
TEST(SplitBeforeSeparatorTest, Table) {
    const SplitCase cases[] = {
        {"ab,cd,ef", ",", {"ab", ",cd", ",ef"}},
        {",ab,cd", ",", {",ab", ",cd"}},
        {"a,,b", ",", {"a", ",", ",b"}},
        {"ab,", ",", {"ab", ","}},
        {"abc", ",", {"abc"}},
        {",", ",", {","}},
        {"", ",", {}},
        {"x<%a%><%b%>", "<%", {"x", "<%a%>", "<%b%>"}},
        {" a b", " ", {" a", " b"}},
    };
    for (const SplitCase& c : cases) {
        // A stale element again checks that the output is replaced, not extended.
        QStringList out{"stale"};
        const int n = SplitBeforeSeparator(c.text, c.separator, out);
        EXPECT_EQ(out, c.expected) << c.text.toStdString() << " / " << c.separator.toStdString();
        EXPECT_EQ(n, out.size());
    }
}

// From these rows: leading and trailing separators give empty fields, unlike SplitString, and an
// empty line gives one empty field. In quotes, separators are kept and "" becomes one quote. Text
// after a closing quote is appended ("x"y gives xy). An unclosed quote runs to the end of the
// line. Quotes inside an unquoted field stay literal, doubled ones too (a""b stays a""b).
TEST(SplitCsvLineTest, Table) {
    struct Case {
        QString line;
        QChar separator;
        QStringList expected;
    };
    const Case cases[] = {
        {R"(,"a,b","c""d",)", u',', {"", "a,b", "c\"d", ""}},
        {"a,b,c", u',', {"a", "b", "c"}},
        {"13800138000", u',', {"13800138000"}},
        {"", u',', {""}},
        {",", u',', {"", ""}},
        {R"("")", u',', {""}},
        {R"("""")", u',', {"\""}},
        {R"("x"y,z)", u',', {"xy", "z"}},
        {R"(a"b,c)", u',', {"a\"b", "c"}},
        {R"("open,to the end)", u',', {"open,to the end"}},
        {R"(a;"b;c";d)", u';', {"a", "b;c", "d"}},
        {"a,b;c", u';', {"a,b", "c"}},
        {"张三,\"北京,朝阳\"", u',', {"张三", "北京,朝阳"}},
        {R"(x,"a""",y)", u',', {"x", "a\"", "y"}},
        {R"(a""b,"c""d""e"f)", u',', {"a\"\"b", "c\"d\"ef"}},
        {R"(,,"",)", u',', {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        // A longer array from an earlier line must shrink to this line's fields.
        QStringList out{"1", "2", "3", "4", "5", "6"};
        // Every row here returns true, including the unterminated quote.
        EXPECT_TRUE(SplitCsvLine(c.line, c.separator, out));
        EXPECT_EQ(out, c.expected) << c.line.toStdString();
    }
}

// ---- URL encoding ------------------------------------------------------------

TEST(UrlEncodeTest, Table) {
    struct Case {
        std::string in;
        std::string out;
    };
    // From these rows: only ASCII letters, digits, '-', '.' and '_' pass unchanged, a space
    // becomes '+', and every other byte becomes %XX in upper-case hex.
    const Case cases[] = {
        {"a b", "a+b"},
        {"&", "%26"},
        {"AZaz09-._", "AZaz09-._"},
        {"~/?=%+*", "%7E%2F%3F%3D%25%2B%2A"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"},     // UTF-8 of a Chinese character
        {"\xD6\xD0", "%D6%D0"},            // the same in GBK
        {"\xE9\xFF", "%E9%FF"},            // Latin-1 letters are not ASCII letters
        {std::string("a\0b", 3), "a%00b"}, // a zero byte is data, not an end
        {"\r\n\t", "%0D%0A%09"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncode(c.in.data(), c.in.size()), c.out) << c.in;
    // A null pointer with a non-zero length yields an empty string.
    EXPECT_EQ(UrlEncode(nullptr, 5), "");
}

TEST(UrlDecodeTest, Table) {
    struct Case {
        std::string in;
        std::string out;
    };
    // From these rows: '+' becomes a space, and %XX decodes with either hex case. An escape that
    // is cut short or is not hex is copied as it stands. In "%%41", the first '%' is followed by
    // '%', so it is copied and "%41" then decodes to A.
    const Case cases[] = {
        {"a+b", "a b"},
        {"%4a", "J"},
        {"%4A", "J"},
        {"%26x%3d1", "&x=1"},
        {"%E4%B8%AD", "\xE4\xB8\xAD"},
        {"%00", std::string("\0", 1)},
        {"100%", "100%"},
        {"%4", "%4"},
        {"x%", "x%"},
        {"%zz", "%zz"},
        {"%4g1", "%4g1"},
        {"%%41", "%A"},
        {"plain-text_.", "plain-text_."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(UrlDecodeTest, StopsAtTheGivenLengthAndTerminates) {
    // The bytes after n are valid hex digits: reading them would decode "%4A".
    char buf[] = "ab%4A";
    // With n = 4 the input ends at "%4", an incomplete escape, so it is copied literally and the
    // returned length stays 4.
    EXPECT_EQ(UrlDecode(buf, 4), 4u);
    EXPECT_STREQ(buf, "ab%4");

    char buf2[] = "ab%41";
    EXPECT_EQ(UrlDecode(buf2, 3), 3u);
    EXPECT_STREQ(buf2, "ab%");

    // Shrinking leaves a terminator right after the decoded bytes.
    char buf3[] = "%41%42+c";
    // Eight bytes shrink to four: %41 to A, %42 to B, '+' to a space, then c.
    EXPECT_EQ(UrlDecode(buf3, 8), 4u);
    EXPECT_STREQ(buf3, "AB c");
}

TEST(UrlDecodeTest, RoundTripsEveryByte) {
    // All 256 byte values. The encoded text may hold only unreserved characters plus '+' and '%',
    // and decoding it must return the exact original bytes.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    const std::string encoded = UrlEncode(all);
    const char* kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._+%";
    EXPECT_EQ(encoded.find_first_not_of(kept), std::string::npos);
    EXPECT_EQ(UrlDecode(encoded), all);
}

// ---- Ids and numbers ---------------------------------------------------------

TEST(CreateUniqueIdTest, PatternAndUniqueness) {
    // The first two groups (8 + 4 digits) upper case, the third lower, the eight bytes upper.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{12}[0-9a-f]{4}[0-9A-F]{16}$"));
    // Fifty ids must each match the 32-hex-digit pattern. A set holding 50 entries proves no two
    // were equal.
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = CreateUniqueId();
        EXPECT_TRUE(pattern.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50);
}

// The rows accept any 11-character string whose first character is '1'. "1abcdefghij" passes, so
// the remaining characters are not checked to be digits. Ten or twelve characters, or a different
// first digit, fail.
TEST(IsMobileNumberTest, Table) {
    struct Case {
        QString number;
        bool mobile;
    };
    const Case cases[] = {
        {"13800138000", true},   {"19912345678", true}, {"23800138000", false}, {"1380013800", false},
        {"138001380001", false}, {"", false},           {"1", false},           {"1abcdefghij", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMobileNumber(c.number), c.mobile) << c.number.toStdString();
}

// ---- Outside components ------------------------------------------------------

TEST(FindOdbcDriverTest, FindsTheInstalledSqliteDriver) {
    // Needs the SQLite ODBC driver installed on the machine running the tests. The installed name
    // only has to start with the query, while an exact name comes back unchanged.
    const QString driver = FindOdbcDriver("SQLite");
    EXPECT_TRUE(driver.startsWith("SQLite")) << driver.toStdString();
    EXPECT_EQ(FindOdbcDriver("SQLite3"), "SQLite3");
    EXPECT_EQ(FindOdbcDriver("NoSuchDriverXyz"), "");
    EXPECT_EQ(FindOdbcDriver(""), "");
    // The match is case-sensitive, as driver names are.
    EXPECT_EQ(FindOdbcDriver("sqlite"), "");
}

// ProgramFolderTest supplies m_folder and runLog() for checking what was logged.
class RegisterComDllTest : public ProgramFolderTest {};

// Registration fails here, and the run log must name both the function and the DLL file.
TEST_F(RegisterComDllTest, FailsAndSaysWhy) {
    EXPECT_FALSE(RegisterComDll(m_folder->file("jmail.dll")));
    const QString log = runLog();
    EXPECT_TRUE(log.contains("RegisterComDll")) << log.toStdString();
    EXPECT_TRUE(log.contains("jmail.dll")) << log.toStdString();
}

} // namespace
