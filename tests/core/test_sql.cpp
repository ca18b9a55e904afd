/*
 * Checks the SQLite helper layer against the program database the fixture opens in g_pDB. It
 * covers what ExecSql returns and which error lines it writes to the run log, quoting and binding
 * of text, how a SqlStatement that fails to prepare or bind fails every later call while logging
 * once, rollback of an uncommitted SqlTransaction, the column check and id reservation of
 * AllocateId, and two threads that each write through their own connection.
 */
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

namespace {

class SqlTest : public ProgramFolderTest {
protected:
    // Counts run-log lines, so a test can show that a call wrote nothing.
    int logLines() const { return static_cast<int>(runLog().count(QLatin1Char('\n'))); }
};

// Counts the row and returns nonzero, so ExecSql stops after the first row and returns
// SQLITE_INTERRUPT without logging.
int StopAtFirstRow(void* context, int, char**, char**) {
    ++*static_cast<int*>(context);
    return 1;
}

TEST_F(SqlTest, ExecSqlResultsAndFailureLines) {
    const int before = logLines();
    // With no connection, ExecSql returns 1 and writes no log line.
    EXPECT_EQ(ExecSql(nullptr, nullptr, "SELECT 1"), 1); // no connection: no line either
    EXPECT_EQ(logLines(), before);

    int rows = 0;
    EXPECT_EQ(ExecSql(nullptr, g_pDB, "SELECT * FROM fieldDisplay", StopAtFirstRow, &rows), SQLITE_INTERRUPT);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(
        ExecSql(nullptr, g_pDB, "SELECT * FROM fieldDisplay", [](int, char**, char**) { return false; }),
        SQLITE_INTERRUPT);
    EXPECT_EQ(logLines(), before);

    std::string message;
    // The error text goes to the caller's string. The log gets two lines: one ending "SQL=↓", then
    // one holding the statement.
    EXPECT_EQ(ExecSql(&message, g_pDB, "SELEC 1"), SQLITE_ERROR);
    EXPECT_EQ(message, "near \"SELEC\": syntax error");
    const QStringList lines = runLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(
        QStringLiteral("  ERROR, ErrCode =1,SQL error info=near \"SELEC\": syntax error,SQL=\u2193")))
        << lines[lines.size() - 2].toStdString();
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("  SELEC 1")));

    // A code of 0 writes nothing. A nonzero code writes SQLite's text and the caller's own text on
    // one line.
    LogSqlError(message, 0, "not written");
    EXPECT_FALSE(runLog().contains(QStringLiteral("not written")));
    LogSqlError(message, SQLITE_ERROR, QStringLiteral("加载出错了"));
    EXPECT_TRUE(
        runLog().contains(QStringLiteral("SQL ERROR:near \"SELEC\": syntax error,MY ERROR:加载出错了")));
}

TEST_F(SqlTest, QuotedAndBoundTextRoundTrips) {
    // Quotes, a statement break and a comment marker must come back as plain text, both through
    // SqlQuote and through a bound parameter.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE ContactList; --");
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name, perNO) VALUES (" + SqlQuote(hostile) + ", 1)"),
              SQLITE_OK);
    SqlStatement insert(g_pDB, "INSERT INTO ContactList (name, perNO) VALUES (?1, ?2)");
    ASSERT_EQ(insert.bind(1, hostile).bind(2, 2).exec(), SQLITE_OK);

    SqlStatement read(g_pDB, "SELECT name FROM ContactList ORDER BY perNO");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(read.step(), SQLITE_ROW);
        EXPECT_EQ(read.qtext(0), hostile);
    }
    EXPECT_EQ(read.step(), SQLITE_DONE);
    // SqlEscape doubles each single quote.
    EXPECT_EQ(SqlEscape(std::string_view("it's")), "it''s");
}

TEST_F(SqlTest, StatementFailuresAreLogged) {
    SqlStatement bad(g_pDB, "SELECT nope FROM ContactList");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.step(), SQLITE_ROW);
    EXPECT_TRUE(runLog().contains(QStringLiteral("no such column: nope,SQL=\u2193")));
}

// A value that could not be bound fails the statement, logged, instead of
// running it with the parameter left empty or holding the last run's value;
// after reset() the next values are bound and run as usual.
TEST_F(SqlTest, AFailedBindFailsTheStatementAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(SqlStatement&)> bindBadly;
        int expected;
        const char* logged;
    };
    // Binding index 3 in a statement with two parameters gives SQLITE_RANGE. The bind(2) after it
    // does not clear the failure, so no partial row is written.
    const Case cases[] = {
        {"a parameter that does not exist",
         [](SqlStatement& st) { st.bind(1, 10).bind(3, "no such parameter").bind(2, "lost name"); },
         SQLITE_RANGE, "ErrCode =25,SQL error info=column index out of range"},
        {"values bound while the last run is not reset",
         [](SqlStatement& st) {
             // Binding again after the step reached SQLITE_DONE, without reset(), is
             // SQLITE_MISUSE. The DELETE removes the first row, so the count of 0 below judges
             // only the failed second insert.
             st.bind(1, 10).bind(2, "first");
             ASSERT_EQ(st.step(), SQLITE_DONE);
             ExecSql(nullptr, g_pDB, "DELETE FROM ContactGroup");
             st.bind(1, 11).bind(2, "second");
         },
         SQLITE_MISUSE, "ErrCode =21,SQL error info=bad parameter or other API misuse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecSql(nullptr, g_pDB, "DELETE FROM ContactGroup");
        SqlStatement st(g_pDB, "INSERT INTO ContactGroup (GroupID, GroupName, MasterID) VALUES (?1, ?2, 0)");
        ASSERT_TRUE(st.ok());
        c.bindBadly(st);
        // The first bind failure sticks: bindResult, step and exec all return it, and it is logged
        // only once.
        EXPECT_EQ(st.bindResult(), c.expected);
        EXPECT_EQ(st.step(), c.expected);
        EXPECT_EQ(st.exec(), c.expected);
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactGroup"), 0);
        const QStringList lines = runLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(
            lines[lines.size() - 2].endsWith(QString::fromUtf8(c.logged) + QStringLiteral(",SQL=\u2193")))
            << lines[lines.size() - 2].toStdString();
        EXPECT_EQ(runLog().count(QString::fromUtf8(c.logged)), 1); // the first failure only

        // reset() clears the stored bind failure, so the next bind and exec run as usual.
        st.reset();
        EXPECT_EQ(st.bindResult(), SQLITE_OK);
        ASSERT_EQ(st.bind(1, 12).bind(2, "next").exec(), SQLITE_OK);
        EXPECT_EQ(QueryRows(g_pDB, "SELECT GroupID, GroupName FROM ContactGroup"),
                  std::vector<std::string>{"12|next"});
    }
}

TEST_F(SqlTest, TransactionCommitsOrRollsBack) {
    {
        // Leaving the scope without commit rolls back, so 'lost' never appears in the table.
        SqlTransaction tx(g_pDB);
        ASSERT_TRUE(tx.active());
        ExecSql(nullptr, g_pDB,
                "INSERT INTO ContactGroup (GroupID, GroupName, MasterID) VALUES (1, 'lost', 0)");
    } // dropped uncommitted
    {
        SqlTransaction tx(g_pDB);
        ExecSql(nullptr, g_pDB,
                "INSERT INTO ContactGroup (GroupID, GroupName, MasterID) VALUES (2, 'kept', 0)");
        EXPECT_EQ(tx.commit(), SQLITE_OK);
    }
    SqlStatement st(g_pDB, "SELECT group_concat(GroupName) FROM ContactGroup");
    ASSERT_EQ(st.step(), SQLITE_ROW);
    EXPECT_EQ(st.text(0), "kept");
}

TEST_F(SqlTest, ColumnCheckAndIdAllocation) {
    EXPECT_TRUE(IsTableColumn(g_pDB, "ContactList", "mobileNum"));
    // Table and column names match whatever their case, and text that is not a bare column name is
    // refused.
    EXPECT_TRUE(IsTableColumn(g_pDB, "contactlist", "MOBILENUM"));
    EXPECT_FALSE(IsTableColumn(g_pDB, "ContactList", "mobileNum; DROP TABLE x"));
    EXPECT_FALSE(IsTableColumn(g_pDB, "NoTable", "name"));

    EXPECT_EQ(AllocateId(g_pDB, "sendInfo", "sendID"), 1); // empty table
    ExecSql(nullptr, g_pDB, "INSERT INTO sendInfo (content, sendID) VALUES ('x', 10)");
    // With the highest sendID at 10 the next id is 11, and that id counts as taken. A request for
    // 2 then returns 12 and holds 12 and 13, so the next call gives 14. A column that is not valid
    // gives 0.
    const int64_t first = AllocateId(g_pDB, "sendInfo", "sendID");
    EXPECT_EQ(first, 11);
    // Reserved but not yet written: never handed out again.
    EXPECT_EQ(AllocateId(g_pDB, "sendInfo", "sendID", 2), 12);
    EXPECT_EQ(AllocateId(g_pDB, "sendInfo", "sendID"), 14);
    EXPECT_EQ(AllocateId(g_pDB, "sendInfo", "sendID; DROP TABLE sendInfo"), 0);
}

// Two threads each run 40 transactions of one sendInfo row and 25 sendNums rows on their own
// connection. The check looks for 80 distinct ids, each with exactly 25 numbers.
TEST_F(SqlTest, TwoThreadsWithTheirOwnConnectionsLoseNothing) {
    constexpr int kBatches = 40, kRows = 25;
    auto worker = [](int thread) {
        sqlite3* db = OpenConnection(SystemDatabasePath());
        ASSERT_NE(db, nullptr);
        for (int b = 0; b < kBatches; ++b) {
            SqlTransaction tx(db);
            ASSERT_TRUE(tx.active());
            // The id is taken inside the transaction, so the other thread cannot be handed the
            // same id before this batch commits.
            const int64_t id = AllocateId(db, "sendInfo", "sendID");
            SqlStatement info(db, "INSERT INTO sendInfo (content, sendID) VALUES (?1, ?2)");
            info.bind(1, "thread " + std::to_string(thread)).bind(2, id).exec();
            SqlStatement num(db, "INSERT INTO sendNums (sendID, numOrMailAddr) VALUES (?1, ?2)");
            for (int r = 0; r < kRows; ++r)
                num.bind(1, id).bind(2, std::to_string(13800000000LL + r)).exec();
            ASSERT_EQ(tx.commit(), SQLITE_OK);
        }
        CloseConnection(db);
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();

    std::set<int64_t> ids;
    SqlStatement st(
        g_pDB, "SELECT sendID, (SELECT COUNT(*) FROM sendNums n WHERE n.sendID = i.sendID) FROM sendInfo i");
    while (st.step() == SQLITE_ROW) {
        EXPECT_TRUE(ids.insert(st.int64(0)).second) << "duplicate id " << st.int64(0);
        EXPECT_EQ(st.int64(1), kRows);
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(2 * kBatches));
}

} // namespace
