/*
 * Tests the number rules that every road shares: AcceptNumber turns text or bytes into a numeric
 * key, putting a "2" in front of a number that begins with 0, so NumberFromKey can restore every
 * leading zero, and a number that begins with two zeros counts as international. The recipient
 * list keys rows by that key, so a repeat is refused and the list keeps its own domestic and
 * international tallies. A file import scans digit runs block by block across chunk boundaries and
 * can be cancelled or stepped. RecipientIntake merges passed triples, ticked contact rows and
 * passed queries in bounded slices, where the first road to bring a number keeps its name and id,
 * and cancelling or destroying the intake stops its read at once.
 */
#include "core/helpers.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "sms/number_import.h"
#include "sms/number_rules.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Returns the list's keys in row order.
std::vector<qint64> Keys(const VIRTUAL_LIST& list) {
    std::vector<qint64> keys;
    for (int i = 0; i < list.GetCount(); ++i)
        keys.push_back(list.GetKey(i));
    return keys;
}

// The key column shows the encoding: a number with a leading 0 gets a "2" put in front, so
// 01012345678 becomes 201012345678, while other numbers keep their value. "sent" is the text
// NumberFromKey rebuilds from the key.
TEST(NumberRules, OneRuleForEveryRoad) {
    struct Case {
        const char* number;
        NumberCheck check;
        qint64 key;
        bool international;
        const char* sent; // the number as requests and records carry it
    };
    // 20000000000 is accepted as itself, so 0000000000, whose key would also be 20000000000, must
    // be refused. A number beginning with "00" is international, 0000000001 included, while
    // 01012345678, with one zero, is domestic.
    const Case cases[] = {
        {"13000000000", NumberCheck::Accepted, 13000000000LL, false, "13000000000"},
        {"20000000000", NumberCheck::Accepted, 20000000000LL, false, "20000000000"},
        {"13800138000", NumberCheck::Accepted, 13800138000LL, false, "13800138000"},
        {" \t13800138000\u3000", NumberCheck::Accepted, 13800138000LL, false, "13800138000"},
        {"01012345678", NumberCheck::Accepted, 201012345678LL, false, "01012345678"},
        {"010123456", NumberCheck::Accepted, 2010123456LL, false, "010123456"},
        {"0085212345678", NumberCheck::Accepted, 20085212345678LL, true, "0085212345678"},
        {"008521234567890", NumberCheck::Accepted, 2008521234567890LL, true, "008521234567890"},
        {"0000000001", NumberCheck::Accepted, 20000000001LL, true, "0000000001"},
        {"12999999999", NumberCheck::Accepted, 12999999999LL, false, "12999999999"}, // landline-like, not "2"
        {"12345678", NumberCheck::Refused, -1, false, ""},                           // 8 digits
        {"2123456789", NumberCheck::Refused, -1, false, ""},                         // begins with "2"
        {"20000000001", NumberCheck::Refused, -1, false, ""},   // past the mobile range, begins with "2"
        {"138-0013-8000", NumberCheck::Refused, -1, false, ""}, // not "138"
        {"13800138000abc", NumberCheck::Refused, -1, false, ""},
        {"1380013 8000", NumberCheck::Refused, -1, false, ""},
        {"0000000000", NumberCheck::Refused, -1, false, ""},             // its key would read as 20000000000
        {"0085212345678901", NumberCheck::Refused, -1, false, ""},       // 16 digits
        {"１３８００１３８０００", NumberCheck::Refused, -1, false, ""}, // full-width digits
        {"+8613800138000", NumberCheck::Refused, -1, false, ""},
        {"", NumberCheck::Empty, -1, false, ""},
        {" \r\n", NumberCheck::Empty, -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const QString text = QString::fromUtf8(c.number);
        // The text road, as typed or pasted numbers take it.
        const NumberAcceptance a = AcceptNumber(QStringView(text));
        EXPECT_EQ(a.check, c.check);
        // The byte road (database rows) agrees with the text road.
        const QByteArray bytes = text.toUtf8();
        // The byte road, as database rows take it. The ideographic space U+3000 is trimmed only on
        // the text road, so on the bytes that case is refused.
        const NumberAcceptance b = AcceptNumber(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (text.contains(QChar(0x3000)))
            EXPECT_EQ(b.check, NumberCheck::Refused) << "only ASCII blanks are trimmed from bytes";
        else
            EXPECT_EQ(b.check, c.check);
        // Key, kind and round trip are defined only for accepted numbers.
        if (c.check != NumberCheck::Accepted)
            continue;
        EXPECT_EQ(a.key, c.key);
        EXPECT_EQ(a.international, c.international);
        EXPECT_EQ(IsInternationalKey(a.key), c.international);
        EXPECT_EQ(IsInternationalNumber(NumberFromKey(a.key)), c.international);
        EXPECT_EQ(NumberFromKey(a.key), QString::fromUtf8(c.sent)) << "no digit is lost";
    }
}

// A repeat is found by key after trimming, so " 13800138000 " counts as a duplicate. Rows keep
// their order of arrival, and AddNumberCounts tallies each result as it is returned.
TEST(NumberRules, ARepeatIsListedOnceAndTheListTalliesItself) {
    VIRTUAL_LIST_BUF list;
    const struct {
        const char* number;
        AddNumberResult result;
    } steps[] = {
        {"13800138000", AddNumberResult::Added},   {" 13800138000 ", AddNumberResult::Duplicate},
        {"0085212345678", AddNumberResult::Added}, {"0085212345678", AddNumberResult::Duplicate},
        {"01012345678", AddNumberResult::Added},   {"", AddNumberResult::Empty},
        {"12345678", AddNumberResult::Refused},
    };
    AddNumberCounts counts;
    for (const auto& s : steps) {
        const AddNumberResult r =
            AddRecipientNumber(list, QString::fromUtf8(s.number), QStringLiteral("名"), 7);
        EXPECT_EQ(r, s.result) << s.number;
        counts.Count(r);
    }
    EXPECT_EQ(Keys(list), (std::vector<qint64>{13800138000LL, 20085212345678LL, 201012345678LL}));
    EXPECT_EQ(list.DomesticCount(), 2) << "a landline with one leading 0 is domestic";
    EXPECT_EQ(list.InternationalCount(), 1);
    EXPECT_EQ(counts.added, 3);
    EXPECT_EQ(counts.duplicates, 2);
    EXPECT_EQ(counts.empty, 1);
    EXPECT_EQ(counts.refused, 1);
}

// All seven numbers are added; FilterPhsNumbers returns how many rows it removed. Four go: the
// international number, the landline, 20000000000 (11 digits but beginning with 2) and the
// 12-digit 123456789012. Three stay.
TEST(NumberRules, PhsFilterKeepsElevenDigitsBeginningWithOne) {
    VIRTUAL_LIST_BUF list;
    for (const char* n : {"0085212345678", "13800138000", "01012345678", "12999999999", "20000000000",
                          "123456789012", "13900139000"})
        AddRecipientNumber(list, QString::fromUtf8(n), QString());
    EXPECT_EQ(FilterPhsNumbers(list), 4);
    EXPECT_EQ(Keys(list), (std::vector<qint64>{13800138000LL, 12999999999LL, 13900139000LL}));
    EXPECT_EQ(list.DomesticCount(), 3);
    EXPECT_EQ(list.InternationalCount(), 0);
    // Lookup still finds the last number after the rows before it were removed, so the key index
    // is rebuilt for the shifted rows.
    EXPECT_TRUE(list.Lookup(13900139000LL, nullptr)) << "the index follows the rows that moved up";
}

// With this rights list (entry 16 "1", the others "0") numbers are masked. Characters 4 to 7
// become stars: 13812345678 shows as 138****5678, and 0085212345678 as 008****345678. The global
// is reset at the end so later tests see no rights list.
TEST(NumberRules, DisplayMasksOnlyWhereTheOperatorMayNotSee) {
    QStringList masked{"OPpw"};
    for (int i = 1; i < 20; ++i)
        masked << (i == 16 ? "1" : "0");
    g_pLoginRights = std::make_unique<QStringList>(masked);
    VIRTUAL_LIST_BUF list;
    AddRecipientNumber(list, u"13812345678", QString());
    AddRecipientNumber(list, u"0085212345678", QStringLiteral("陈"));
    EXPECT_EQ(DisplayNumber(list.GetKey(0)), "138****5678");
    EXPECT_EQ(DisplayNumber(list.GetKey(0), true), "13812345678") << "personalised mode shows it whole";
    EXPECT_EQ(DisplayNumber(list.GetKey(1)), "008****345678");
    EXPECT_EQ(DisplayName(list, 0), "138****5678") << "a nameless row shows its number";
    EXPECT_EQ(DisplayName(list, 1), QStringLiteral("陈"));
    // A row index past the end gives an empty name.
    EXPECT_EQ(DisplayName(list, 2), "");
    g_pLoginRights.reset();
}

// ---------------------------------------------------------------------------
// Text files

std::vector<std::string> Scan(const std::vector<std::string>& pieces, int* tooLong = nullptr) {
    // Feeds the pieces in order to one scanner, then calls Finish so a run at the very end is
    // flushed; TooLong reports how many runs were skipped for length.
    std::vector<std::string> found;
    NumberRunScanner scanner([&](std::string_view run) { found.emplace_back(run); });
    for (const std::string& p : pieces)
        scanner.Feed(p.data(), p.size());
    scanner.Finish();
    if (tooLong)
        *tooLong = scanner.TooLong();
    return found;
}

// Only runs of 11 to 15 digits are taken, read from their first 0 or 1, so "213800138000" yields
// 13800138000. A 10-digit run is ignored without being counted, and a run of 16 or more digits
// counts as too long. A run with no 0 or 1 in it, such as the 20 digits in "other digits alone",
// is no candidate at all.
TEST(NumberRules, ImportRunsAreTakenWholeAcrossPieces) {
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<std::string> runs;
        int tooLong;
    } cases[] = {
        {"LF", {"13800138000\n13900139000\n"}, {"13800138000", "13900139000"}, 0},
        {"CR LF, no end of line", {"13800138000\r\n13900139000"}, {"13800138000", "13900139000"}, 0},
        {"split inside a number", {"1380013", "8000,139", "00139000"}, {"13800138000", "13900139000"}, 0},
        {"split at every byte", {"1", "3", "8", "0", "0", "1", "3", "8", "0", "0", "0"}, {"13800138000"}, 0},
        {"international, 13 digits whole", {"tel:0085212345678;"}, {"0085212345678"}, 0},
        {"15 digits", {"008521234567890"}, {"008521234567890"}, 0},
        {"16 digits skipped and counted", {"0085212345678901 13800138000"}, {"13800138000"}, 1},
        {"a long run across pieces", {"13800138000", "13800138000", " 1"}, {}, 1},
        {"short and other first digits ignored", {"1380013800 23800138000 93800138000"}, {}, 0},
        {"read from the first 0 or 1 of a run",
         {"213800138000 9990085212345678"},
         {"13800138000", "0085212345678"},
         0},
        {"a long candidate behind other digits", {"2", "1380013800013800"}, {}, 1},
        {"other digits alone are no candidate", {"23456789234567892345"}, {}, 0},
        {"binary noise",
         {std::string("\x00\xff"
                      "13800138000\x80\x01",
                      16)},
         {"13800138000"},
         0},
    };
    // tooLong starts at -1, so the check also proves that TooLong was read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int tooLong = -1;
        EXPECT_EQ(Scan(c.pieces, &tooLong), c.runs);
        EXPECT_EQ(tooLong, c.tooLong);
    }
}

// Writes each test file into a fresh program folder and returns its full path.
class NumberRulesImport : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& data) {
        m_folder.writeFile(name, data);
        return m_folder.file(name);
    }
    ProgramFolder m_folder;
};

// The file holds 13900139000 at the start, then 13800138000 split so that "13800" ends the first
// block and "138000" opens the second. Then come 0085212345678, the 10-digit 0000000000, a repeat
// of 13800138000, a full block of zero bytes, and 01012345678 with no line end. The expected
// result is 4 added, 1 duplicate and 0 refused.
TEST_F(NumberRulesImport, ARunAcrossTheBlockBoundaryIsOneNumber) {
    // The number starts 5 bytes before the end of the first 1 MB block.
    QByteArray data(int(kNumberImportBlock) - 5, 'x');
    // The replacement is also 12 bytes, so the block-relative offsets stay as built.
    data.replace(0, 12, "13900139000\n");
    data += "13800138000\r\n0085212345678\n0000000000\n13800138000\n";
    data += QByteArray(int(kNumberImportBlock), '\0'); // binary noise after it
    data += "01012345678";
    VIRTUAL_LIST_BUF list;
    std::vector<std::pair<qint64, qint64>> progress;
    const NumberImportResult r = ImportNumberFile(list, Write("n.txt", data), [&](qint64 done, qint64 total) {
        progress.emplace_back(done, total);
        return true;
    });
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(Keys(list),
              (std::vector<qint64>{13900139000LL, 13800138000LL, 20085212345678LL, 201012345678LL}));
    EXPECT_EQ(list.InternationalCount(), 1);
    EXPECT_EQ(r.counts.added, 4);
    EXPECT_EQ(r.counts.refused, 0) << "0000000000 is too short a run to be taken";
    EXPECT_EQ(r.counts.duplicates, 1);
    ASSERT_FALSE(progress.empty());
    // The last progress report covers the whole file, and each report's done count is at least the
    // one before.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(data.size()), qint64(data.size())));
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].first, progress[i - 1].first);
}

TEST_F(NumberRulesImport, UnreadableFilesFailAndCancelStops) {
    VIRTUAL_LIST_BUF list;
    // A missing path and a folder both report the file as not opened and add nothing.
    EXPECT_FALSE(ImportNumberFile(list, m_folder.file("missing.txt")).opened);
    EXPECT_FALSE(ImportNumberFile(list, m_folder.path()).opened) << "a folder is no file";
    EXPECT_EQ(list.GetCount(), 0);

    // Three blocks, a number in each; cancelled after the first block.
    QByteArray data;
    // Each block starts with its own number, 13800138000 plus the block index, followed by spaces.
    for (int i = 0; i < 3; ++i) {
        QByteArray block(int(kNumberImportBlock), ' ');
        block.replace(0, 11, QByteArray::number(13800138000LL + i));
        data += block;
    }
    const NumberImportResult r =
        ImportNumberFile(list, Write("big.txt", data), [](qint64, qint64) { return false; });
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(Keys(list), (std::vector<qint64>{13800138000LL}));

    // Driven a block at a time, as a window's timer does.
    VIRTUAL_LIST_BUF stepped;
    // The stepped form does the same work one block per Step, which returns false once the file is
    // done; three blocks need at least two calls that return true.
    NumberFileImport import(stepped, Write("big.txt", data));
    ASSERT_TRUE(import.IsOpen());
    EXPECT_EQ(import.BytesTotal(), data.size());
    int steps = 0;
    while (import.Step())
        ++steps;
    EXPECT_GE(steps, 2);
    EXPECT_EQ(stepped.GetCount(), 3);
}

// ---------------------------------------------------------------------------
// Recipients handed over by the openers

TEST(NumberRules, TriplesAndPassedQueries) {
    // The strings are read in groups of number, name and id; eight strings make two triples, and
    // the last two are dropped. A non-numeric id such as "x" gives 0.
    const std::vector<RecipientTriple> triples =
        TriplesFromStrings({"13800138000", "张三", "12", "0085212345678", "", "x", "13900139000", "李四"});
    ASSERT_EQ(triples.size(), 2u) << "an incomplete last group is dropped";
    EXPECT_EQ(triples[0].contactId, 12);
    EXPECT_EQ(triples[1].contactId, 0);

    // RecipientQueryStatement swaps the select list for the table's number and name columns
    // (sendNum,name for receivedMSGRecord, mobileNum,name for ContactList), matching the table
    // name whatever its case, and keeps everything from FROM on as passed. Text with no FROM
    // clause gives an empty statement.
    const struct {
        const char* passed;
        const char* statement;
    } queries[] = {
        {"SELECT * FROM receivedMSGRecord WHERE a='from' ORDER BY id",
         "SELECT sendNum,name FROM receivedMSGRecord WHERE a='from' ORDER BY id"},
        {"select x from ReceivedMsgRecord", "SELECT sendNum,name from ReceivedMsgRecord"},
        {"SELECT perNO FROM ContactList WHERE groupID=4",
         "SELECT mobileNum,name FROM ContactList WHERE groupID=4"},
        {"no clause", ""},
    };
    for (const auto& q : queries)
        EXPECT_EQ(RecipientQueryStatement(QString::fromUtf8(q.passed)), QString::fromUtf8(q.statement))
            << q.passed;
}

using NumberRulesIntake = ContactsFixtureTest;

// The triple comes first, so 13900000003 keeps the name 先到 and the id 99, and "abc" is refused.
// The selection then adds its ticked rows in list order (张三's 13800000001 first), with 13900000003
// counted as a duplicate. The group 1 query adds only 13800000002 as new.
TEST_F(NumberRulesIntake, SlicesKeepOrderIdsAndTheDuplicateRule) {
    // Ticked: 戊, 甲, 丙 and 张三's row in group 2; list order is by number.
    ContactSelection selection(
        QStringLiteral("SELECT name FROM ContactList WHERE groupID IN (2,4) ORDER BY mobileNum,rowid"));
    for (const char* m : {"13900000005", "13900000001", "13900000003"})
        selection.Tick(FixtureRowid(QString::fromLatin1(m), 4), true);
    selection.Tick(FixtureRowid(QStringLiteral("13800000001"), 2), true);

    VIRTUAL_LIST_BUF list;
    RecipientIntake intake(list);
    intake.AddTriples({{"13900000003", "先到", 99}, {"abc", "", 0}});
    intake.AddSelection(g_pDB, selection);
    intake.AddQuery(g_pDB, QStringLiteral("SELECT * FROM ContactList WHERE groupID=1 ORDER BY mobileNum"));

    std::vector<int> counts;
    // Step(2) does a small slice per call; the counts recorded between calls show the work spread
    // over several of them.
    while (intake.Step(2))
        counts.push_back(list.GetCount());
    counts.push_back(list.GetCount());
    EXPECT_GE(counts.size(), 3u) << "the work is handed back between slices";
    EXPECT_TRUE(intake.Done());
    EXPECT_FALSE(intake.QueryFailed());

    EXPECT_EQ(Keys(list), (std::vector<qint64>{13900000003LL, 13800000001LL, 13900000001LL, 13900000005LL,
                                               13800000002LL}));
    QString name;
    EXPECT_TRUE(list.Lookup(13900000003LL, &name));
    EXPECT_EQ(name, QStringLiteral("先到")) << "the first road to bring a number keeps it";
    // Selection rows bring their perNO as contact id, a triple its own id, and a passed query 0.
    EXPECT_EQ(list.GetContactId(0), 99);
    EXPECT_EQ(list.GetContactId(1), 1) << "perNO of 张三";
    SqlStatement perNo(g_pDB, "SELECT perNO FROM ContactList WHERE mobileNum='13900000005'");
    ASSERT_EQ(perNo.step(), SQLITE_ROW);
    EXPECT_EQ(list.GetContactId(3), perNo.int64(0));
    EXPECT_EQ(list.GetContactId(4), 0) << "a passed query brings no ids";
    EXPECT_EQ(intake.Counts().refused, 1);
    EXPECT_EQ(intake.Counts().duplicates, 2) << "13900000003 ticked, 张三 again from group 1";
}

// The query on a table that does not exist fails, yet the triple after it is still added and the
// failure is logged.
TEST_F(NumberRulesIntake, AFailedQueryIsLoggedAndTheRestStillRuns) {
    VIRTUAL_LIST_BUF list;
    RecipientIntake intake(list);
    intake.AddQuery(g_pDB, QStringLiteral("SELECT * FROM NoSuchTable"));
    intake.AddTriples({{"13800138000", "", 0}});
    intake.Run();
    EXPECT_TRUE(intake.QueryFailed());
    EXPECT_EQ(Keys(list), (std::vector<qint64>{13800138000LL}));
    EXPECT_TRUE(runLog().contains(QStringLiteral("用传递过来的SQL查询联系人出错了")));
}

// The rows every kind of selection hands over, as the list shows them: the
// ticked rows of the list statement in its order, each number through the
// rules and taken once, with the perNO of the row that brought it. Read here
// row by row over the whole list, the way the intake once read it.
std::vector<std::pair<qint64, qint64>> ListedTickedRows(const ContactSelection& selection) {
    // The reference reading: every ticked row of the list statement in order, through
    // AcceptNumber, keeping the first row of each key.
    std::vector<std::pair<qint64, qint64>> rows;
    std::unordered_set<qint64> seen;
    EXPECT_TRUE(
        selection.ForEachTicked(g_pDB, QStringLiteral("mobileNum,perNO"), [&](SqlStatement& row, qint64) {
            const NumberAcceptance accepted = AcceptNumber(row.qtext(0));
            // Refused and empty numbers are skipped, and seen keeps the first perNO of a key, so a
            // later repeat cannot replace it.
            if (!NotAdded(accepted) && seen.insert(accepted.key).second)
                rows.emplace_back(accepted.key, row.int64(1));
            return true;
        }));
    return rows;
}

TEST_F(NumberRulesIntake, EveryKindOfSelectionTakesTheTickedRowsInTheListsOrder) {
    // Group 1 gets 3000 generated contacts on top of the fixture's own rows, hence more than 3000
    // rowids.
    GenerateContacts(3000, 1);
    std::vector<qint64> rowids; // group 1 by rowid
    for (SqlStatement st(g_pDB, "SELECT rowid FROM ContactList WHERE groupID=1 ORDER BY rowid");
         st.step() == SQLITE_ROW;)
        rowids.push_back(st.int64(0));
    ASSERT_GT(rowids.size(), 3000u);
    // The pane's statements: its orders, and its duplicates view, whose
    // bracketed part groups the rows.
    const QString group = QStringLiteral("SELECT name FROM ContactList WHERE groupID=1");
    // Three orders of the contact pane and its duplicates view, whose bracketed subselect picks
    // numbers listed more than once in group 1.
    const QString statements[] = {
        group + QStringLiteral(" ORDER BY displayIndex, rowid"),
        group + QStringLiteral(" ORDER BY name collate pinyin ASC, rowid"),
        group + QStringLiteral(" ORDER BY name  collate pinyin DESC, rowid"),
        QStringLiteral("SELECT name FROM contactList WHERE  mobileNum in (select mobileNum from contactList "
                       "where  groupID=1 Group By mobileNum Having Count(mobileNum)>1 ) and groupID=1 ORDER "
                       "BY mobileNum, rowid"),
    };
    struct Kind {
        const char* what;
        std::function<void(ContactSelection&)> tick;
    };
    // The ways of ticking include all-except mode (TickAll, then unticking some rows) and a rowid
    // from group 2, which the group 1 statements never list and so must not bring in.
    const Kind kinds[] = {
        {"one row", [&](ContactSelection& s) { s.Tick(rowids[1500], true); }},
        {"a few rows",
         [&](ContactSelection& s) {
             for (size_t i : {2999u, 7u, 1200u, 8u})
                 s.Tick(rowids[i], true);
         }},
        {"every third row",
         [&](ContactSelection& s) {
             for (size_t i = 0; i < rowids.size(); i += 3)
                 s.Tick(rowids[i], true);
         }},
        {"all", [](ContactSelection& s) { s.TickAll(); }},
        {"all but some",
         [&](ContactSelection& s) {
             s.TickAll();
             for (size_t i : {0u, 1u, 700u, 2998u})
                 s.Tick(rowids[i], false);
         }},
        {"a rowid of another group",
         [&](ContactSelection& s) {
             s.Tick(FixtureRowid(QStringLiteral("13800000001"), 2), true);
             s.Tick(rowids[5], true);
         }},
    };
    for (const QString& statement : statements) {
        for (const Kind& kind : kinds) {
            ContactSelection selection(statement);
            kind.tick(selection);
            int ticked = 0;
            // Counts the rows the selection itself yields, which gives the number of ticked rows
            // the list statement actually lists.
            ASSERT_TRUE(selection.ForEachTicked(g_pDB, QStringLiteral("perNO"), [&](SqlStatement&, qint64) {
                ++ticked;
                return true;
            }));
            VIRTUAL_LIST_BUF list;
            RecipientIntake intake(list);
            intake.AddSelection(g_pDB, selection);
            // Room for every ticked row is made before the first comes in,
            // and not much more than the list or the ticked rowids hold.
            int roomAtFirstRow = -1;
            // Room is read as soon as the first number arrives; if none arrives at all, it is read
            // after the last step.
            while (intake.Step(500))
                if (roomAtFirstRow < 0 && list.GetCount() > 0)
                    roomAtFirstRow = list.Room();
            if (roomAtFirstRow < 0)
                roomAtFirstRow = list.Room();
            EXPECT_FALSE(intake.QueryFailed());
            std::vector<std::pair<qint64, qint64>> taken;
            for (int i = 0; i < list.GetCount(); ++i)
                taken.emplace_back(list.GetKey(i), list.GetContactId(i));
            EXPECT_EQ(taken, ListedTickedRows(selection)) << kind.what << qPrintable(statement);
            EXPECT_GE(roomAtFirstRow, ticked) << kind.what << qPrintable(statement);
            // In all-except mode the rowid set holds the unticked rows, so the bound also allows
            // for the ticked rows. Otherwise it is twice the ticked rowids, with 16 as the floor:
            // four ticked rowids give max(8, 16) = 16.
            const int bound = selection.AllExcept()
                                  ? 2 * (ticked + static_cast<int>(selection.Rowids().size()))
                                  : 2 * static_cast<int>(selection.Rowids().size());
            EXPECT_LE(roomAtFirstRow, std::max(bound, 16)) << kind.what << qPrintable(statement);
        }
    }
}

TEST_F(NumberRulesIntake, ASortedListIsReadAwayFromTheCallerAndACancelStopsTheRead) {
    // The pinyin order makes the first step's statement sort all the group's rows before its first
    // row comes.
    GenerateContacts(60000, 1);
    ContactSelection selection(QStringLiteral(
        "SELECT name FROM ContactList WHERE groupID=1 ORDER BY name collate pinyin ASC, rowid"));
    selection.TickAll();
    selection.Tick(FixtureRowid(QStringLiteral("13800000001"), 1), false);

    // Every step hands control back soon, the first (whose statement sorts
    // the whole group before its first row) too.
    VIRTUAL_LIST_BUF list;
    auto intake = std::make_unique<RecipientIntake>(list);
    intake->AddSelection(g_pDB, selection);
    using Clock = std::chrono::steady_clock;
    auto longest = Clock::duration::zero();
    int steps = 0;
    // Each Step(1000) is timed separately, and the longest must stay under the 60 ms bound
    // TimeBoundMs gives; reaching 10000 rows takes more than ten steps.
    while (list.GetCount() < 10000) {
        const auto t0 = Clock::now();
        ASSERT_TRUE(intake->Step(1000));
        longest = std::max(longest, Clock::now() - t0);
        ++steps;
    }
    EXPECT_GT(steps, 10);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), TimeBoundMs(60));

    // Dropped in the middle: the read stops at once, nothing more arrives,
    // and the window's connection finds the file as it was and can write.
    const int taken = list.GetCount();
    const auto t0 = Clock::now();
    // Destroying the intake in the middle of the read must return within the 200 ms bound, add no
    // more rows, leave no table named like "intake" behind, and hold no lock that would stop the
    // UPDATE on g_pDB.
    intake.reset();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(),
              TimeBoundMs(200));
    EXPECT_EQ(list.GetCount(), taken);
    SqlStatement leftover(g_pDB, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'intake%'");
    ASSERT_EQ(leftover.step(), SQLITE_ROW);
    EXPECT_EQ(leftover.int64(0), 0);
    EXPECT_EQ(
        sqlite3_exec(g_pDB, "UPDATE ContactList SET name=name WHERE groupID=1", nullptr, nullptr, nullptr),
        SQLITE_OK);

    // Cancel does the same for an intake that lives on.
    VIRTUAL_LIST_BUF again;
    // The second intake gets a selection and a triple; after one step Cancel marks it done, and
    // Step then returns false without further work.
    RecipientIntake second(again);
    second.AddSelection(g_pDB, selection);
    second.AddTriples({{"13800138000", "", 0}});
    second.Step(100);
    second.Cancel();
    EXPECT_TRUE(second.Done());
    EXPECT_FALSE(second.Step(100));
}

} // namespace
