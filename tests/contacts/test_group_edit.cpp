// Adding, deleting and renaming groups in the database, and the caption of
// a tree node.
#include "contacts/group_edit.h"
#include "core/sql.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The helpers read ContactGroup and ContactList straight from g_pDB, so each test checks the
// stored rows rather than only what the edit functions return.
class GroupTreeEdit : public ContactsFixtureTest {
protected:
    // ASSERT_EQ in a void helper returns only from Exec, not from the calling test; the failure is
    // still recorded along with the SQLite error text.
    static void Exec(const char* sql) {
        std::string error;
        ASSERT_EQ(ExecSql(&error, g_pDB, sql), SQLITE_OK) << error;
    }
    // Gives the first column of the first row, or -1 when the statement yields no row, so a
    // missing result fails any count comparison.
    static qint64 Count(const std::string& sql) {
        SqlStatement st(g_pDB, sql);
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }
    // "id:name:parent" of every group, in GroupID order.
    static QStringList Groups() {
        QStringList rows;
        // Ordering by rowid after GroupID keeps two rows that share a GroupID in a stable order,
        // so a duplicated id shows up as two entries.
        SqlStatement st(g_pDB,
                        "SELECT GroupID, GroupName, MasterID FROM ContactGroup ORDER BY GroupID, rowid");
        while (st.step() == SQLITE_ROW)
            rows << QStringLiteral("%1:%2:%3").arg(st.int64(0)).arg(st.qtext(1)).arg(st.int64(2));
        return rows;
    }
    // "groupID" of every contact, in rowid order.
    static QStringList ContactGroups() {
        QStringList rows;
        SqlStatement st(g_pDB, "SELECT groupID FROM ContactList ORDER BY rowid");
        while (st.step() == SQLITE_ROW)
            rows << QString::number(st.int64(0));
        return rows;
    }
    QStringList log() const { return LogLines(runLog()); }
};

// With groups up to 6 already stored, each AddGroup must return one past the largest id at that
// moment: 7, then 8, 9 and 10.
TEST_F(GroupTreeEdit, AddTakesTheNextFreeIdAtInsertTimeAndStoresTheNameAsTyped) {
    // A group stored behind the caller's back, as an import does.
    Exec("INSERT INTO ContactGroup VALUES(6, 'X', 0)");
    struct Case {
        QString name;
        qint64 parent;
        qint64 id;
    };
    // The names hold quotes, a comment marker and LIKE wildcards; reading each back unchanged
    // checks that it is stored exactly as typed.
    const Case cases[] = {{QStringLiteral("新组"), 4, 7},
                          {QStringLiteral("O'Brien"), 0, 8},
                          {QStringLiteral("' OR 1=1 --"), 3, 9},
                          {QStringLiteral("%_\""), 0, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(AddGroup(c.name, c.parent, g_pDB), c.id) << c.name.toStdString();
        SqlStatement st(g_pDB, "SELECT GroupName, MasterID FROM ContactGroup WHERE GroupID=?");
        st.bind(1, static_cast<int64_t>(c.id));
        ASSERT_EQ(st.step(), SQLITE_ROW);
        EXPECT_EQ(st.qtext(0), c.name);
        EXPECT_EQ(st.int64(1), c.parent);
    }
    // Ten rows with ten distinct ids mean no id was handed out twice.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactGroup"), 10);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT GroupID) FROM ContactGroup"), 10);
}

// The cases run in order on one database, so each one starts from what the previous delete left.
TEST_F(GroupTreeEdit, DeleteTakesTheSubtreeAndItsContactsOnly) {
    // 6 under C, stored after any tree was filled; 7 and 8 name each other
    // as parents; 9 under the cycle.
    Exec("INSERT INTO ContactGroup VALUES(6, 'F', 3), (7, 'G', 8), (8, 'H', 7), (9, 'I', 7);"
         "INSERT INTO ContactList (name, mobileNum, groupID, perNO) VALUES ('六', '13700000006', 6, 20),"
         " ('七', '13700000007', 7, 21)");
    struct Case {
        qint64 group;
        std::vector<qint64> descendants;
        QStringList groupsLeft;
        QStringList contactGroupsLeft;
    };
    // Deleting 3 takes 6 and its contact, and 1 takes 2. Deleting 7 takes 8 and 9 despite the 7–8
    // cycle, and GroupDescendants lists them without the group itself. Group 5, whose parent 99
    // does not exist, survives every case.
    const Case cases[] = {
        {3,
         {6},
         {"1:A:0", "2:B:1", "4:D:0", "5:E:99", "7:G:8", "8:H:7", "9:I:7"},
         {"1", "2", "1", "4", "4", "4", "4", "4", "4", "7"}},
        {1, {2}, {"4:D:0", "5:E:99", "7:G:8", "8:H:7", "9:I:7"}, {"4", "4", "4", "4", "4", "4", "7"}},
        {7, {8, 9}, {"4:D:0", "5:E:99"}, {"4", "4", "4", "4", "4", "4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupDescendants(c.group, g_pDB), c.descendants) << c.group;
        ASSERT_TRUE(DeleteGroupTree(c.group, g_pDB)) << c.group;
        EXPECT_EQ(Groups(), c.groupsLeft) << c.group;
        EXPECT_EQ(ContactGroups(), c.contactGroupsLeft) << c.group;
    }
}

// A large group goes in batches, each reported; the report's false stops
// the delete, which then keeps every row and says nothing.
TEST_F(GroupTreeEdit, ALargeGroupIsDeletedInReportedBatchesAndAStopKeepsEverything) {
    // 45000 contacts in group 4 make the delete run over several reported batches.
    GenerateContacts(45000, 4);
    const QStringList groupsBefore = Groups();
    const qint64 all = Count("SELECT COUNT(*) FROM ContactList");
    const qint64 inGroup = Count("SELECT COUNT(*) FROM ContactList WHERE groupID=4");
    std::vector<std::pair<qint64, qint64>> told;
    // The callback returns true on the first report and false on the second, so the delete stops
    // after exactly two batches.
    const auto stopAtSecond = [&](qint64 done, qint64 total) {
        told.emplace_back(done, total);
        return told.size() < 2;
    };
    // A stopped delete returns false, keeps every contact and group, and logs no error.
    EXPECT_FALSE(DeleteGroupTree(4, g_pDB, stopAtSecond));
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList"), all);
    EXPECT_EQ(Groups(), groupsBefore);
    EXPECT_FALSE(runLog().contains(QStringLiteral("出错了")));

    told.clear();
    ASSERT_TRUE(DeleteGroupTree(4, g_pDB, [&](qint64 done, qint64 total) {
        told.emplace_back(done, total);
        return true;
    }));
    // There are at least three reports and done rises strictly; the last report has both done and
    // total equal to the group's contact count.
    ASSERT_GE(told.size(), 3u);
    for (size_t i = 1; i < told.size(); ++i)
        EXPECT_LT(told[i - 1].first, told[i].first);
    EXPECT_EQ(told.back(), std::make_pair(inGroup, inGroup));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList"), all - inGroup);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactGroup WHERE GroupID=4"), 0);
}

TEST_F(GroupTreeEdit, AFailingStatementChangesNothing) {
    const QStringList groupsBefore = Groups();
    const QStringList contactsBefore = ContactGroups();
    struct Case {
        const char* trigger;
        std::function<bool()> change;
        const char* logged;
    };
    // Each trigger aborts one kind of statement. A case passes only if the edit returns false,
    // both tables match the snapshot, and the expected line is logged.
    const Case cases[] = {
        {"CREATE TRIGGER t BEFORE INSERT ON ContactGroup BEGIN SELECT RAISE(ABORT, 'no'); END",
         [] { return AddGroup(QStringLiteral("新"), 1, g_pDB) != 0; }, "更新组时出错了"},
        // The groups go first, then the contacts fail: the groups come back.
        {"CREATE TRIGGER t BEFORE DELETE ON ContactList WHEN OLD.groupID=2 BEGIN SELECT RAISE(ABORT, 'no'); "
         "END",
         [] { return DeleteGroupTree(1, g_pDB); }, "删除组时删除联系人出错了"},
        {"CREATE TRIGGER t BEFORE DELETE ON ContactGroup BEGIN SELECT RAISE(ABORT, 'no'); END",
         [] { return DeleteGroupTree(1, g_pDB); }, "删除组时删除分组出错了"},
        {"CREATE TRIGGER t BEFORE UPDATE ON ContactGroup BEGIN SELECT RAISE(ABORT, 'no'); END",
         [] { return RenameGroup(2, QStringLiteral("新"), g_pDB); }, "更新组时出错了"},
    };
    for (const Case& c : cases) {
        Exec(c.trigger);
        EXPECT_FALSE(c.change()) << c.trigger;
        EXPECT_EQ(Groups(), groupsBefore) << c.trigger;
        EXPECT_EQ(ContactGroups(), contactsBefore) << c.trigger;
        EXPECT_TRUE(log().contains(QString::fromUtf8(c.logged))) << c.trigger;
        // Every trigger is named t, so dropping it clears the way for the next case's trigger.
        Exec("DROP TRIGGER t");
    }
    // No transaction is left open behind a failure.
    EXPECT_TRUE(RenameGroup(2, QStringLiteral("B2"), g_pDB));
    // Autocommit being on shows that no BEGIN was left open by the failed edits.
    EXPECT_TRUE(sqlite3_get_autocommit(g_pDB));
}

TEST_F(GroupTreeEdit, RenameRunsTheUpdateEvenForTheSameName) {
    // The AFTER UPDATE trigger records every UPDATE that ran. The third rename to "B", the same
    // name the group already has, must still add a row.
    Exec(
        "CREATE TABLE renamed(name TEXT);"
        "CREATE TRIGGER r AFTER UPDATE ON ContactGroup BEGIN INSERT INTO renamed VALUES(NEW.GroupName); END");
    for (const QString& name : {QStringLiteral("B"), QStringLiteral("it's"), QStringLiteral("B")})
        EXPECT_TRUE(RenameGroup(2, name, g_pDB));
    QStringList names;
    SqlStatement st(g_pDB, "SELECT name FROM renamed ORDER BY rowid");
    while (st.step() == SQLITE_ROW)
        names << st.qtext(0);
    EXPECT_EQ(names, (QStringList{"B", "it's", "B"}));
    EXPECT_EQ(Groups().at(1), QStringLiteral("2:B:1"));
}

TEST(GroupTreeCaption, NodeAndAtMostFiveAncestors) {
    struct Case {
        QStringList path;
        QString caption;
    };
    // A path of seven entries keeps only its last six; shorter paths are joined whole with "->".
    const Case cases[] = {
        {{"联系人"}, "联系人"},
        {{"联系人", "A"}, "联系人->A"},
        {{"联系人", "A", "B", "C"}, "联系人->A->B->C"},
        {{"短信", "草稿箱"}, "短信->草稿箱"},
        {{"联系人", "1", "2", "3", "4", "5", "6"}, "1->2->3->4->5->6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupCaption(c.path), c.caption) << c.caption.toStdString();
}

} // namespace
