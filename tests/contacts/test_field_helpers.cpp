/*
 * Tests the contact-field helpers: ordering groups into a tree, reading groups from the database,
 * looking up a contact's field values by field name, and listing the visible field names. The
 * tests that need a database each build a DatabaseFolder, which opens the run log and the database
 * for the test's lifetime. Several tests also check that a failing query leaves a known message in
 * that log, read back through runLog.
 */
#include "contacts/contact_fields.h"
#include "contacts/group_tree.h"
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "tests/support/program_folder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A program folder with the run log and a fresh database, for the tests of
// this suite (whose other tests need none, so there is no fixture class).
class DatabaseFolder {
public:
    DatabaseFolder() {
        g_logRun.daily = 1;
        // m_ok is true only if the log opened and OpenDatabase returned 0, so tests stop at
        // ASSERT_TRUE(folder.ok()) instead of running on a missing database.
        m_ok = LogOpen(g_logRun, "run.txt", 1) && OpenDatabase() == 0;
    }
    ~DatabaseFolder() {
        // Closing runs in reverse order of opening, so the log is still open for anything written
        // while the database closes.
        CloseDatabase();
        LogClose(g_logRun);
    }
    bool ok() const { return m_ok; }
    QString runLog() const {
        // The log file's name ends in g_logRun.date, so the text is read back under the same date
        // the log was opened with.
        return QString::fromUtf8(m_folder.readFile(
            QStringLiteral("enc/run.txt_%1.enc").arg(QString::fromStdString(g_logRun.date))));
    }

private:
    ProgramFolder m_folder;
    bool m_ok = false;
};

// (GroupID, GroupID of the parent or 0 for the top) in the order placed.
using Placed = std::vector<std::pair<int, int>>;

// Maps each placement's array indices back to GroupIDs, and a parent index below 0 to 0. For
// example, groups {1,0},{2,1} place as (0,-1),(1,0), which becomes {(1,0),(2,1)}.
Placed Place(std::vector<TREE_GROUP> groups) {
    Placed placed;
    for (const GroupPlacement& p : PlaceGroups(groups)) {
        placed.emplace_back(groups[static_cast<size_t>(p.group)].GroupID,
                            p.parent < 0 ? 0 : groups[static_cast<size_t>(p.parent)].GroupID);
    }
    return placed;
}

TEST(FieldHelpers, GroupPlacement) {
    struct Case {
        const char* what;
        std::vector<TREE_GROUP> groups; // GroupID, MasterID
        Placed expected;
    };
    // In the first case, pass one places 1, 10 and 2, because 5's parent 7 and 7's parent 10 are
    // not yet placed when they are read. Pass two places 7, since 5 is read before 7 and waits
    // again. Pass three places 5.
    const Case cases[] = {
        {"hierarchy over passes: a child read before its parent waits for the next pass",
         {{1, 0, {}, false}, {5, 7, {}, false}, {7, 10, {}, false}, {10, 0, {}, false}, {2, 1, {}, false}},
         {{1, 0}, {10, 0}, {2, 1}, {7, 10}, {5, 7}}},
        {"orphan (parent never exists) is left out, with its children",
         {{1, 0, {}, false}, {4, 99, {}, false}, {8, 4, {}, false}, {2, 1, {}, false}},
         {{1, 0}, {2, 1}}},
        {"a cycle of parents ends and stays out",
         {{5, 6, {}, false}, {6, 5, {}, false}, {9, 9, {}, false}, {1, 0, {}, false}},
         {{1, 0}}},
        {"ids of 0 or less are never placed, nor their children",
         {{0, 0, {}, false}, {-1, 0, {}, false}, {3, 0, {}, false}, {4, -1, {}, false}},
         {{3, 0}}},
        {"siblings keep the array order",
         {{3, 0, {}, false}, {1, 0, {}, false}, {2, 3, {}, false}, {4, 3, {}, false}},
         {{3, 0}, {1, 0}, {2, 3}, {4, 3}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Place(c.groups), c.expected) << c.what;

    // PlaceGroups also marks the array it is given: the group whose parent 42 never exists keeps
    // placed false.
    std::vector<TREE_GROUP> groups{{1, 0, {}, false}, {2, 42, {}, false}};
    PlaceGroups(groups);
    EXPECT_TRUE(groups[0].placed);
    EXPECT_FALSE(groups[1].placed);
}

TEST(FieldHelpers, ReadContactGroupsSkipsIdsBelowOne) {
    DatabaseFolder folder;
    ASSERT_TRUE(folder.ok());
    // The rows with GroupID 0 and -3 must be dropped, and 总部 is inserted last, so the ORDER BY
    // MasterID check below cannot pass by insertion order.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "DELETE FROM ContactGroup;"
                      "INSERT INTO ContactGroup (GroupID,GroupName,MasterID) VALUES"
                      " (2,'销售',1),(0,'零',0),(-3,'负',0),(1,'总部',0)"),
              SQLITE_OK);
    const std::vector<TREE_GROUP> groups = ReadContactGroups(g_pDB);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].GroupID, 1); // ORDER BY MasterID
    EXPECT_EQ(groups[0].name, QStringLiteral("总部"));
    EXPECT_EQ(groups[1].GroupID, 2);
    EXPECT_EQ(groups[1].MasterID, 1);
    // With no database the result is empty rather than a failure.
    EXPECT_TRUE(ReadContactGroups(nullptr).empty());
}

TEST(FieldHelpers, ContactFieldValues) {
    DatabaseFolder folder;
    ASSERT_TRUE(folder.ok());
    // The deleted contact with the same number comes first, so a lookup that
    // forgot isDeleted would find it; the last fieldDisplay row names no
    // column, and its text must never run as SQL.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name,sex,mobileNum,perNO,isDeleted,mark,numDef1) VALUES"
                      " ('旧号码','男','13900000002',7,1,'deleted',NULL),"
                      " ('张三','男','13800000001',5,0,NULL,12),"
                      " ('李四','女','13900000002',8,0,'it''s',NULL);"
                      "INSERT INTO fieldDisplay (fieldID,name,nameOfValue,inUse,isVisible,indexField) VALUES"
                      " (99,'坏字段','mark FROM ContactList; DROP TABLE ContactList; --',0,0,99)"),
              SQLITE_OK);
    // 不存在 names no field, and 坏字段 names the injected row, so each lookup also covers an unknown
    // name and a bad column.
    const QStringList names{QStringLiteral("姓名"), QStringLiteral("不存在"), QStringLiteral("性别"),
                            QStringLiteral("备注"), QStringLiteral("坏字段"), QStringLiteral("自定义数字1")};
    struct Case {
        const char* what;
        const char* mobile;
        int64_t perNO;
        QStringList expected;
    };
    // A nonzero perNO wins over the number. With perNO 0 the number picks the one live contact
    // sharing it. Sex comes back as 先生 or 女士, a NULL column as "", and the number 12 as the text
    // "12".
    const Case cases[] = {
        {"by perNO (the number is not looked at)",
         "13900000002",
         5,
         {QStringLiteral("张三"), "", QStringLiteral("先生"), "", "", QStringLiteral("12")}},
        {"by mobile, deleted contacts skipped",
         "13900000002",
         0,
         {QStringLiteral("李四"), "", QStringLiteral("女士"), QStringLiteral("it's"), "", ""}},
        {"no such contact", "10000000000", 0, {"", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        // The list starts non-empty to show that values are appended after what is already there.
        QStringList out{QStringLiteral("before")};
        const std::vector<NAMEORID> refs =
            GetContactFieldValues(out, names, QString::fromUtf8(c.mobile), c.perNO, g_pDB);
        EXPECT_EQ(out, QStringList{QStringLiteral("before")} + c.expected) << c.what;
        // There is one reference per asked name, in the same order, even for names with no field,
        // as refs[1] shows with an empty nameOfValue and fieldID 0.
        ASSERT_EQ(refs.size(), static_cast<size_t>(names.size()));
        EXPECT_EQ(refs[0].nameOfValue, QStringLiteral("name"));
        EXPECT_EQ(refs[0].fieldID, 1);
        EXPECT_TRUE(refs[1].nameOfValue.isEmpty());
        EXPECT_EQ(refs[1].fieldID, 0);
        EXPECT_EQ(refs[5].fieldID, 28);
    }
    // One reader for many contacts, its statements reused in turn.
    ContactFieldReader reader(g_pDB, names);
    // Two rounds over all cases show that a reused reader gives the same result every time.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            QStringList out;
            reader.Read(out, QString::fromUtf8(c.mobile), c.perNO);
            EXPECT_EQ(out, c.expected) << c.what << ", reused reader";
        }
    // The table still has its columns after the bad field's text was met, so that text was not run
    // as SQL.
    EXPECT_TRUE(IsTableColumn(g_pDB, "ContactList", "mobileNum"));
    EXPECT_TRUE(folder.runLog().contains(QStringLiteral("查询字段值时出错了")));

    // Without a database every name still gets its (empty) value.
    QStringList out;
    GetContactFieldValues(out, names, QString(), 5, nullptr);
    EXPECT_EQ(out, QStringList(names.size(), QString()));
    EXPECT_TRUE(folder.runLog().contains(QStringLiteral("查询ID和名称时出错了")));
}

TEST(FieldHelpers, VisibleFieldNames) {
    DatabaseFolder folder;
    ASSERT_TRUE(folder.ok());
    // Field 21 is put in use and visible with indexField -1, so it sorts first. Field 4 is hidden,
    // field 6 is put out of use, and the extra condition below drops field 3.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "UPDATE fieldDisplay SET inUse=1,isVisible=1,indexField=-1 WHERE fieldID=21;"
                      "UPDATE fieldDisplay SET isVisible=0 WHERE fieldID=4;"
                      "UPDATE fieldDisplay SET inUse=0 WHERE fieldID=6"),
              SQLITE_OK);
    const QStringList names = VisibleFieldNames(QStringLiteral("AND fieldID<>3"), g_pDB);
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names[0], QStringLiteral("自定义文本1"));
    EXPECT_EQ(names[1], QStringLiteral("姓名"));
    EXPECT_EQ(names[2], QStringLiteral("性别"));
    for (const char* absent : {"手机或小灵通", "生日", "QQ", "自定义文本2"})
        EXPECT_FALSE(names.contains(QString::fromUtf8(absent))) << absent;
    // 20 visible fields before the updates, less fields 3, 4 and 6, plus field 21.
    EXPECT_EQ(names.size(), 20 - 3 + 1);

    // The extra condition is pasted into the query, so a bad column makes the query fail, giving
    // an empty list and a log line.
    EXPECT_TRUE(VisibleFieldNames(QStringLiteral("AND nosuchcolumn=1"), g_pDB).isEmpty());
    EXPECT_TRUE(folder.runLog().contains(QStringLiteral("查询在用且可见的字段时出错了")));
}

} // namespace
