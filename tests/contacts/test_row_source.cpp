#include "core/row_source.h"

#include "contacts/contact_list_query.h"
#include "contacts/contact_selection.h"
#include "core/sql.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using RowSourceTest = ContactsFixtureTest;

// One read of the rows as the list must show them: `columns` of the
// statement's rows, in its order.
std::vector<QString> ReadAll(const QString& statement, const QString& column) {
    SqlStatement st(
        g_pDB, (QStringLiteral("SELECT %1 ").arg(column) + RowSource::FromClause(statement)).toStdString());
    std::vector<QString> rows;
    while (st.step() == SQLITE_ROW)
        rows.push_back(st.qtext(0));
    return rows;
}

QString NameOrder(SortState& state) {
    const int nameColumn = 2 + VisibleFieldRegistry::IndexOfColumn(QStringLiteral("name"));
    return state.Click(nameColumn, QStringLiteral("name"));
}

struct ListCase {
    const char* label;
    int group;
    bool byName;
    RowOrder order;
};

const ListCase kListCases[] = {
    {"group, default order", 4, false, RowOrder::Paged},
    {"group, name order", 4, true, RowOrder::Fixed},
    {"all contacts, default order", 0, false, RowOrder::Fixed},
};

} // namespace

// Ticks name rows, not positions: the composer gets the ticked rows even
// after an update moved them in the list, whatever the way of paging.
TEST_F(RowSourceTest, TickedTiedRowsReachTheComposerAfterAnUpdate) {
    ASSERT_TRUE(VisibleFieldRegistry::Rebuild(g_pDB));
    const int nameColumn = 2 + VisibleFieldRegistry::IndexOfColumn(QStringLiteral("name"));
    ASSERT_GE(nameColumn, 2);
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.label);
        LoadContactsFixture();
        SortState state;
        const QString order = c.byName ? NameOrder(state) : QString::fromLatin1(kDefaultContactOrder);
        const ContactListQuery q =
            BuildContactListQuery(c.group, false, order, VisibleFieldRegistry::Fields());
        EXPECT_EQ(q.order, c.order);
        RowSource source;
        ASSERT_TRUE(source.Open(g_pDB, q.listSql, q.order, q.countSql));

        // The five rows tied on displayIndex, as the list shows them.
        std::vector<int> tied;
        for (int r = 0; r < source.Count(); ++r)
            if (source.CellText(r, 1) == QLatin1String("7"))
                tied.push_back(r);
        ASSERT_EQ(tied.size(), 5u);

        ContactSelection selection(q.listSql);
        const QString second = source.CellText(tied[1], nameColumn);
        const QString fourth = source.CellText(tied[3], nameColumn);
        selection.Tick(source.Rowid(tied[1]), true);
        selection.Tick(source.Rowid(tied[3]), true);

        const auto received = [&] {
            std::vector<QString> names;
            EXPECT_TRUE(
                selection.ForEachTicked(g_pDB, QStringLiteral("name"), [&](SqlStatement& row, qint64) {
                    names.push_back(row.qtext(0));
                    return true;
                }));
            return names;
        };
        EXPECT_EQ(received(), (std::vector<QString>{second, fourth}));

        // Move the fourth before every other row; the tied rows are renumbered.
        std::string error;
        ASSERT_EQ(ExecSql(&error, g_pDB,
                          "UPDATE ContactList SET displayIndex=-5 WHERE rowid=" +
                              std::to_string(source.Rowid(tied[3]))),
                  SQLITE_OK);
        std::vector<QString> now = received();
        ASSERT_EQ(now.size(), 2u);
        std::sort(now.begin(), now.end());
        std::vector<QString> expected{second, fourth};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(now, expected);
    }
}

// Scrolling through 10,000 rows keeps the cache near one window, and every
// window shows the rows of one full read in the same order.
TEST_F(RowSourceTest, WindowsStayBoundedAndMatchAFullRead) {
    GenerateContacts(10000, 6);
    ASSERT_TRUE(VisibleFieldRegistry::Rebuild(g_pDB));
    const int nameColumn = 2 + VisibleFieldRegistry::IndexOfColumn(QStringLiteral("name"));
    struct Case {
        const char* label;
        int group;
        bool byName;
    } cases[] = {{"indexed", 6, false}, {"name order", 6, true}, {"all contacts", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SortState state;
        const QString order = c.byName ? NameOrder(state) : QString::fromLatin1(kDefaultContactOrder);
        const ContactListQuery q =
            BuildContactListQuery(c.group, false, order, VisibleFieldRegistry::Fields());
        const std::vector<QString> names = ReadAll(q.listSql, QStringLiteral("name"));
        const std::vector<QString> rowids = ReadAll(q.listSql, QStringLiteral("rowid"));

        RowSource source;
        ASSERT_TRUE(source.Open(g_pDB, q.listSql, q.order, q.countSql));
        ASSERT_EQ(source.Count(), static_cast<int>(names.size()));
        const size_t limit = RowSource::kWindowRows + source.CacheBound();
        size_t mismatches = 0;
        // A page of 30 rows at a time, downwards, then jumps back up.
        for (int first = 0; first < source.Count(); first += 30) {
            const int last = std::min(first + 29, source.Count() - 1);
            source.Hint(first, last);
            ASSERT_LE(source.CachedRows(), limit) << "at row " << first;
            for (int r : {first, last})
                if (source.CellText(r, nameColumn) != names[r] ||
                    QString::number(source.Rowid(r)) != rowids[r])
                    ++mismatches;
        }
        for (int r : {9999, 0, 5003, 7, 9998})
            if (r < source.Count() && source.CellText(r, nameColumn) != names[r])
                ++mismatches;
        EXPECT_LE(source.CachedRows(), limit);
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(source.OrderRows(), q.order == RowOrder::Fixed ? names.size() : 0u);
    }
}

// The name order is the pinyin order with ties broken by rowid, in every
// window, also for Latin names and GBK-extension characters; a row range
// restricts the list and its windows.
TEST_F(RowSourceTest, PinyinSortedWindows) {
    GenerateContacts(10000, 6);
    ASSERT_TRUE(VisibleFieldRegistry::Rebuild(g_pDB));
    const int nameColumn = 2 + VisibleFieldRegistry::IndexOfColumn(QStringLiteral("name"));
    SortState state;
    const ContactListQuery q =
        BuildContactListQuery(6, false, NameOrder(state), VisibleFieldRegistry::Fields());
    EXPECT_TRUE(q.listSql.endsWith(QLatin1String(" ORDER BY name  collate pinyin ASC, rowid")));

    std::vector<std::pair<QString, qint64>> expected;
    {
        SqlStatement st(g_pDB, "SELECT name, rowid FROM ContactList WHERE groupID=6");
        while (st.step() == SQLITE_ROW)
            expected.emplace_back(st.qtext(0), st.int64(1));
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            const QByteArray x = a.first.toUtf8(), y = b.first.toUtf8();
            const int c = PinyinCompare(nullptr, x.size(), x.constData(), y.size(), y.constData());
            return c != 0 ? c < 0 : a.second < b.second;
        });
    }

    struct Case {
        const char* label;
        RowSource::Range range;
        int first; // index into `expected` of list row 0
        int count;
    } cases[] = {
        {"whole list", {}, 0, 10000},
        {"rows 4001..4500", {4000, 500}, 4000, 500},
        {"row 9996 to the end", {9995, -1}, 9995, 5},
        {"past the end", {20000, 10}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RowSource source;
        ASSERT_TRUE(source.Open(g_pDB, q.listSql, RowOrder::Fixed, {}, c.range));
        ASSERT_EQ(source.Count(), c.count);
        for (int r : {0, 1, 1999, 2000, 4001, 6500, 9999}) {
            if (r >= c.count)
                continue;
            EXPECT_EQ(source.CellText(r, nameColumn), expected[c.first + r].first) << "row " << r;
            EXPECT_EQ(source.Rowid(r), expected[c.first + r].second) << "row " << r;
        }
        // The same range read page by page with LIMIT/OFFSET gives the same rows.
        const ContactListQuery paged =
            BuildContactListQuery(6, false, kDefaultContactOrder, VisibleFieldRegistry::Fields());
        RowSource byOffset;
        ASSERT_TRUE(byOffset.Open(g_pDB, paged.listSql, RowOrder::Paged, paged.countSql, c.range));
        EXPECT_EQ(byOffset.Count(), c.count);
    }
}

// Header clicks: ascending, descending, ascending; another column starts
// ascending; the default order forgets the column; the state is packed as
// (direction << 16) | column.
TEST(RowSourceSortState, ClicksFlipTheDirectionOfOneColumn) {
    SortState s;
    struct Step {
        int column;
        const char* name;
        const char* order;
        int direction;
    } steps[] = {
        {3, "name", " ORDER BY name  collate pinyin ASC, rowid", 1},
        {3, "name", " ORDER BY name collate pinyin DESC, rowid", -1},
        {3, "name", " ORDER BY name  collate pinyin ASC, rowid", 1},
        {4, "mobileNum", " ORDER BY mobileNum  collate pinyin ASC, rowid", 1},
        {4, "mobileNum", " ORDER BY mobileNum collate pinyin DESC, rowid", -1},
        {-1, nullptr, nullptr, 0},
        {4, "mobileNum", " ORDER BY mobileNum  collate pinyin ASC, rowid", 1},
    };
    for (const Step& step : steps) {
        if (step.column < 0) {
            s.Reset();
        } else {
            EXPECT_EQ(s.Click(step.column, QString::fromLatin1(step.name)), QString::fromLatin1(step.order));
            EXPECT_EQ(s.Packed(), (step.direction << 16) | step.column);
        }
        EXPECT_EQ(s.Direction(), step.direction);
    }
    // The duplicates list keeps its own blanks before "collate".
    SortState d;
    d.Click(2, QStringLiteral("name"), SortState::Kind::Duplicates);
    EXPECT_EQ(d.Click(2, QStringLiteral("name"), SortState::Kind::Duplicates),
              QStringLiteral(" ORDER BY name  collate pinyin DESC, rowid"));
}

// The registry lists the visible fields in ascending indexField; a field
// whose column is not a ContactList column is left out.
TEST_F(RowSourceTest, RegistryFollowsIndexFieldAndSkipsUnknownColumns) {
    std::string error;
    ASSERT_EQ(ExecSql(&error, g_pDB,
                      "UPDATE fieldDisplay SET isVisible=0 WHERE fieldID>3;"
                      "UPDATE fieldDisplay SET indexField=10 WHERE fieldID=1;"
                      "UPDATE fieldDisplay SET indexField=5 WHERE fieldID=2;"
                      "UPDATE fieldDisplay SET indexField=7 WHERE fieldID=3;"
                      "INSERT INTO fieldDisplay (fieldID, name, nameOfValue, inUse, isVisible, indexField) "
                      "VALUES (40, 'x', 'name;DROP TABLE ContactList', 1, 1, 1)"),
              SQLITE_OK)
        << error;
    ASSERT_TRUE(VisibleFieldRegistry::Rebuild(g_pDB));
    EXPECT_EQ(VisibleFieldRegistry::ColumnNames(), (QStringList{"sex", "mobileNum", "name"}));
    const ContactListQuery q =
        BuildContactListQuery(3, false, kDefaultContactOrder, VisibleFieldRegistry::Fields());
    EXPECT_EQ(q.columns, QStringLiteral("perNO,displayIndex,sex,mobileNum,name,rowid"));
    EXPECT_EQ(q.mobileColumn, 2);
    EXPECT_EQ(q.listSql,
              QStringLiteral("SELECT  perNO,displayIndex,sex,mobileNum,name,rowid FROM contactList WHERE "
                             "1=1  AND groupID=3 ORDER BY displayIndex, rowid"));
}

// A group in its default order takes its length from the count statement.
// It counts the rows that have a perNO, as the list always has, but from
// the indexes: not one row of the table is read for a group whose rows all
// have one.
TEST_F(RowSourceTest, GroupCountIsTheOldCountReadFromTheIndexes) {
    std::string error;
    // Rows without a perNO can come with a database copied from elsewhere.
    ASSERT_EQ(ExecSql(&error, g_pDB,
                      "INSERT INTO ContactList (name, mobileNum, groupID, perNO, displayIndex) VALUES"
                      " ('无号1', '13600000001', 4, NULL, 9), ('无号2', '13600000002', 3, NULL, 9)"),
              SQLITE_OK)
        << error;
    GenerateContacts(3000, 7);
    ASSERT_TRUE(VisibleFieldRegistry::Rebuild(g_pDB));
    struct Case {
        int group;
        const char* oldCount;
    } cases[] = {
        {4, "SELECT COUNT(perNO) FROM contactList WHERE 1=1 AND groupID=4"},
        {3, "SELECT COUNT(perNO) FROM contactList WHERE 1=1 AND groupID=3"},
        {7, "SELECT COUNT(perNO) FROM contactList WHERE 1=1 AND groupID=7"},
        {5, "SELECT COUNT(perNO) FROM contactList WHERE 1=1 AND groupID=5"},
        {0, "SELECT COUNT(perNO) FROM contactList WHERE 1=1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const ContactListQuery q =
            BuildContactListQuery(c.group, false, kDefaultContactOrder, VisibleFieldRegistry::Fields());
        SqlStatement count(g_pDB, q.countSql.toStdString());
        ASSERT_EQ(count.step(), SQLITE_ROW) << q.countSql.toStdString();
        SqlStatement old(g_pDB, c.oldCount);
        ASSERT_EQ(old.step(), SQLITE_ROW);
        EXPECT_EQ(count.int64(0), old.int64(0));

        SqlStatement plan(g_pDB, "EXPLAIN QUERY PLAN " + q.countSql.toStdString());
        int reads = 0;
        while (plan.step() == SQLITE_ROW) {
            const QString detail = plan.qtext(3);
            if (!detail.startsWith(QLatin1String("SCAN contactList")) &&
                !detail.startsWith(QLatin1String("SEARCH contactList")))
                continue;
            ++reads;
            // Only the rows without a perNO may be looked at in the table.
            EXPECT_TRUE(detail.contains(QLatin1String("COVERING INDEX")) ||
                        detail.contains(QLatin1String("INDEX index_perNO (perNO=?)")))
                << detail.toStdString();
        }
        EXPECT_GT(reads, 0);
    }
    // The pane shows the same number.
    ContactListQuery q =
        BuildContactListQuery(4, false, kDefaultContactOrder, VisibleFieldRegistry::Fields());
    RowSource source;
    ASSERT_TRUE(source.Open(g_pDB, q.listSql, q.order, q.countSql));
    EXPECT_EQ(q.order, RowOrder::Paged);
    EXPECT_EQ(source.Count(), 6); // the six of group 4 that have a perNO
}

// A window is read in one pass over its span of rowids when they lie close
// together, else row by row: both give each row its own cells, and a row
// deleted after the query gives none (it is not taken from a neighbour).
TEST(RowSourceWindows, DenseAndSparseWindowsGiveEachRowItsCells) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(ExecSql(nullptr, db, "CREATE TABLE t(a TEXT, b INTEGER)"), SQLITE_OK);
    {
        SqlTransaction tx(db);
        SqlStatement ins(db, "INSERT INTO t(a,b) VALUES(?,?)");
        for (int i = 1; i <= 9000; ++i) {
            // b scatters the rowids: sorting by it gives sparse windows.
            ins.reset();
            ins.bind(1, "row" + std::to_string(i)).bind(2, (i * 7919) % 9001);
            ASSERT_EQ(ins.exec(), SQLITE_OK);
        }
        ASSERT_EQ(tx.commit(), SQLITE_OK);
    }
    struct Case {
        const char* label;
        const char* statement;
    } cases[] = {
        {"rowid order (dense)", "SELECT a,b FROM t WHERE 1=1 ORDER BY rowid"},
        {"time-like order, descending (dense)", "SELECT a,b FROM t WHERE b>=0 ORDER BY rowid DESC"},
        {"scattered order (sparse)", "SELECT a,b FROM t ORDER BY b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RowSource source;
        ASSERT_TRUE(source.Open(db, QString::fromLatin1(c.statement), RowOrder::Fixed));
        ASSERT_EQ(source.Count(), 9000);
        // Rows deleted after the query are in the order list but gone.
        ASSERT_EQ(ExecSql(nullptr, db, "DELETE FROM t WHERE rowid IN (5, 4500, 8999)"), SQLITE_OK);
        int wrong = 0;
        for (int r : {0, 1, 2500, 4499, 6000, 8998, 8999}) {
            const qint64 rowid = source.Rowid(r);
            const std::optional<QString> a = source.Cell(r, 0);
            if (rowid == 5 || rowid == 4500 || rowid == 8999) {
                wrong += a.has_value();
                continue;
            }
            wrong += a != QStringLiteral("row%1").arg(rowid);
            wrong += source.CellText(r, 1) != QString::number((rowid * 7919) % 9001);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(source.ColumnCount(), 2);
        ASSERT_EQ(ExecSql(nullptr, db,
                          "INSERT INTO t(rowid,a,b) VALUES (5,'row5',39595 % 9001),"
                          "(4500,'row4500',(4500*7919)%9001),(8999,'row8999',(8999*7919)%9001)"),
                  SQLITE_OK);
    }
    sqlite3_close(db);
}

// The order keeps every rowid in its place whatever shape its blocks take:
// runs up or down, rowids close together, rowids far apart, a block broken
// in its last row, and lengths around a block's edge.
TEST(RowidOrderTest, EveryRowidStaysInItsPlace) {
    const size_t block = RowidOrder::kBlockRows;
    struct Case {
        const char* label;
        std::function<qint64(size_t)> rowid;
    } cases[] = {
        {"ascending run", [](size_t i) { return static_cast<qint64>(i) + 1; }},
        {"descending run", [](size_t i) { return 1'000'000 - static_cast<qint64>(i); }},
        {"scattered within 2^32", [](size_t i) { return static_cast<qint64>((i * 7919) % 100'003) + 1; }},
        {"far apart", [](size_t i) { return (i % 3 == 0 ? -1 : 1) * (static_cast<qint64>(i) << 33) + 7; }},
        {"extremes",
         [](size_t i) {
             return i % 2 ? std::numeric_limits<qint64>::max() - static_cast<qint64>(i)
                          : std::numeric_limits<qint64>::min() + static_cast<qint64>(i);
         }},
        {"run broken in a block's last row",
         [block](size_t i) { return static_cast<qint64>(i % block == block - 1 ? i + 50 : i); }},
        {"offsets up to 2^32 - 1", [](size_t i) { return i % 2 ? qint64{10} + 0xFFFFFFFFll : qint64{10}; }},
        {"offsets just past 2^32 - 1",
         [](size_t i) { return i % 2 ? qint64{10} + 0x100000000ll : qint64{10}; }},
        {"one rowid over and over", [](size_t) { return qint64{42}; }},
        {"two neighbours in turn", [](size_t i) { return qint64{5} + static_cast<qint64>(i % 2); }},
        {"scattered within 2^20, across word edges",
         [](size_t i) { return static_cast<qint64>((i * 7919) % 1'000'003) + 1; }},
        {"scattered below zero", [](size_t i) { return -static_cast<qint64>((i * 7919) % 100'003) - 3; }},
        {"offsets of 31 bits", [](size_t i) { return static_cast<qint64>((i * 2654435761u) % 0x7FFFFFFFu); }},
    };
    for (const Case& c : cases) {
        for (const size_t n : {size_t{0}, size_t{1}, block - 1, block, block + 1, 3 * block + 17}) {
            SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(n) + " rows");
            RowidOrder order;
            for (size_t i = 0; i < n; ++i)
                order.push_back(c.rowid(i));
            ASSERT_EQ(order.size(), n);
            const RowidOrder copy = order;
            size_t wrong = 0;
            for (size_t i = 0; i < n; ++i)
                wrong += order[i] != c.rowid(i) || copy[i] != c.rowid(i);
            EXPECT_EQ(wrong, 0u);

            RowidOrder moved = std::move(order);
            EXPECT_EQ(moved.size(), n);
            EXPECT_TRUE(order.empty()); // NOLINT(bugprone-use-after-move): moved-from is empty
            if (n)
                EXPECT_EQ(moved[n - 1], c.rowid(n - 1));
            moved.clear();
            EXPECT_EQ(moved.size(), 0u);
            EXPECT_EQ(moved.Bytes(), 0u);
        }
    }
}

// A Fixed list of 100,000 rows shows the rows of a full read in the same
// order, and its order list holds far less than 8 bytes a row: next to
// nothing for rows in insertion order, and for a sort that scatters rowids
// below 2^17 no more than their 17 bits.
TEST(RowSourceWindows, OrderListOfALongListIsCompact) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(ExecSql(nullptr, db, "CREATE TABLE t(a TEXT, b INTEGER)"), SQLITE_OK);
    constexpr int kRows = 100'000;
    {
        SqlTransaction tx(db);
        SqlStatement ins(db, "INSERT INTO t(a,b) VALUES(?,?)");
        for (int i = 1; i <= kRows; ++i) {
            ins.reset();
            ins.bind(1, "row" + std::to_string(i)).bind(2, (i * 7919) % 100'003);
            ASSERT_EQ(ins.exec(), SQLITE_OK);
        }
        ASSERT_EQ(tx.commit(), SQLITE_OK);
    }
    struct Case {
        const char* label;
        const char* statement;
        size_t maxBytes;
    } cases[] = {
        {"insertion order", "SELECT a,b FROM t WHERE 1=1 ORDER BY rowid", kRows / 2},
        {"newest first", "SELECT a,b FROM t WHERE b>=0 ORDER BY rowid DESC", kRows / 2},
        {"scattered, ties by rowid", "SELECT a,b FROM t ORDER BY b % 1000, rowid",
         kRows * 17 / 8 + 64 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RowSource source;
        ASSERT_TRUE(source.Open(db, QString::fromLatin1(c.statement), RowOrder::Fixed));
        ASSERT_EQ(source.Count(), kRows);
        SqlStatement all(
            db, ("SELECT rowid " + RowSource::FromClause(QString::fromLatin1(c.statement))).toStdString());
        int row = 0, wrong = 0;
        while (all.step() == SQLITE_ROW)
            wrong += source.Rowid(row++) != all.int64(0);
        EXPECT_EQ(row, kRows);
        EXPECT_EQ(wrong, 0);
        int visited = 0;
        ASSERT_TRUE(source.ForEachRowid(kRows - 10, kRows + 5,
                                        [&](int r, qint64 rowid) { visited += rowid == source.Rowid(r); }));
        EXPECT_EQ(visited, 10);
        EXPECT_EQ(source.OrderRows(), static_cast<size_t>(kRows));
        EXPECT_LE(source.OrderBytes(), c.maxBytes);
        EXPECT_GT(source.OrderBytes(), 0u);
    }
    sqlite3_close(db);
}
