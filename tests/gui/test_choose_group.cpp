// The group chooser in its four modes, driven as a user would.
#include "contacts/contact_selection.h"
#include "core/sql.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/widgets/tree_helpers.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"

#include <QDir>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixture for the group chooser on top of ContactsFixtureTest. The expected strings below show the
// fixture's tree: A(1) holds B(2), B holds C(3), and D(4) sits beside A under the root item with
// data 0.
class ChooseGroup : public ContactsFixtureTest {
protected:
    // Every helper finds the tree through this lookup of the child named "groupTree", so renaming
    // that control breaks all of them.
    static QTreeWidget* Tree(CDlgChooseGroup& dialog) { return Child<QTreeWidget>(dialog, "groupTree"); }
    // Finds each group's item by its data anywhere in the tree and ticks column 0. An ASSERT
    // inside a void helper only returns from the helper, so a missing group fails the test and
    // leaves the later groups in the list unticked.
    static void TickGroups(CDlgChooseGroup& dialog, const std::vector<qint64>& groups) {
        for (qint64 group : groups) {
            QTreeWidgetItem* item = FindTreeItemByData(Tree(dialog), nullptr, group);
            ASSERT_NE(item, nullptr) << group;
            item->setCheckState(0, Qt::Checked);
        }
    }
    // Pastes a raw WHERE fragment into a COUNT(*) and returns -1 when no row comes back. For
    // example, Count("1") counts every contact row.
    static qint64 Count(const std::string& where) {
        SqlStatement st(g_pDB, "SELECT COUNT(*) FROM ContactList WHERE " + where);
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }
    // Reads a group's MasterID, its parent, or returns -1 when the group has no row. The tests
    // read a top-level group such as A as having 0.
    static qint64 MasterOf(int group) {
        SqlStatement st(g_pDB, "SELECT MasterID FROM ContactGroup WHERE GroupID=?");
        st.bind(1, group);
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }
    // "name#data[children]" of the whole tree, in tree order.
    static QString Describe(const QTreeWidgetItem* item) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i) {
            const QTreeWidgetItem* child = item->child(i);
            // Each child becomes "text#data", and a child with children gets its own list in
            // brackets. A root holding A, which holds B, gives "A#1[B#2]".
            QString text = child->text(0) + QLatin1Char('#') + QString::number(TreeItemData(child));
            if (child->childCount() > 0)
                text += QLatin1Char('[') + Describe(child) + QLatin1Char(']');
            children << text;
        }
        // Siblings are joined by commas with no spaces, so the expected strings must match
        // exactly.
        return children.join(QLatin1Char(','));
    }

    // Collects the texts of the message boxes the dialog raises, and each case compares them with
    // what it expects.
    MessageBoxRecorder m_boxes;
};

const QString kGroup4List =
    QStringLiteral("SELECT name FROM ContactList WHERE groupID=4 ORDER BY displayIndex, rowid");
// Each row sets the three mode switches and gives the prompt label text and the whole tree that
// must follow from them.
TEST_F(ChooseGroup, PromptAndTreeFollowTheMode) {
    const struct {
        int treeMode;
        bool move;
        bool query;
        const char* prompt;
        const char* tree;
    } cases[] = {
        {0, false, false, "将所选联系人复制到以下分组(请勾选)", "联系人#0[A#1[B#2[C#3]],D#4]"},
        {0, true, false, "将所选联系人移动到以下分组(请勾选)", "联系人#0[A#1[B#2[C#3]],D#4]"},
        {0, false, true, "请选择要查询的联系人分组", "联系人#0[A#1[B#2[C#3]],D#4]"},
        // Parent mode for B: neither B nor C is offered.
        {1, false, false, "将所选联系人复制到以下分组(请勾选)", "A#1,D#4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        CDlgChooseGroup dialog;
        dialog.m_treeMode = c.treeMode;
        dialog.m_moveContacts = c.move;
        dialog.m_queryMode = c.query;
        // Current group 2 is B. Only parent mode (treeMode 1) uses it here: B and its subtree C
        // drop out, so the tree is just "A#1,D#4".
        dialog.m_currentGroup = 2;
        // Called directly without show(), which is enough to build the prompt and the tree for
        // inspection.
        dialog.OnInitDialog();
        EXPECT_EQ(Child<QLabel>(dialog, "1087")->text(), QString::fromUtf8(c.prompt));
        EXPECT_EQ(Describe(Tree(dialog)->invisibleRootItem()), QString::fromUtf8(c.tree));
        // Groups have tick boxes; "all contacts" is no group and has none.
        const QTreeWidgetItem* first = Tree(dialog)->topLevelItem(0);
        // In modes 0 the first top-level item is the root "all contacts" item (#0), which has
        // neither the checkable flag nor check-state data. In parent mode the first item is A, a
        // real group, and it has both.
        EXPECT_EQ(first->flags().testFlag(Qt::ItemIsUserCheckable), c.treeMode == 1);
        EXPECT_EQ(first->data(0, Qt::CheckStateRole).isValid(), c.treeMode == 1);
    }
}

TEST_F(ChooseGroup, CopyAndMoveHandTheTickedGroupsToTheOpener) {
    // The opener copies or moves on its worker; the chooser stores nothing
    // and ends with the groups in tree order (B under A comes before D).
    const struct {
        bool move;
        std::vector<qint64> ticked;
        QList<qint64> handed;
    } cases[] = {{false, {3, 1, 2}, {1, 2, 3}}, {true, {4, 2}, {2, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        m_boxes.clear();
        ContactSelection selection(kGroup4List);
        selection.TickAll();
        // Total row count taken before OK, so the check afterwards shows the chooser neither
        // inserted nor deleted rows.
        const qint64 rows = Count("1");
        CDlgChooseGroup dialog;
        dialog.m_moveContacts = c.move;
        dialog.m_selection = &selection;
        dialog.show();
        TickGroups(dialog, c.ticked);
        Click(dialog, "1");
        // Ends with the same result as every other accepted case in these tests.
        EXPECT_EQ(dialog.result(), 1003);
        // The chooser only records the targets; the later checks show copying or moving is left to
        // the opener.
        EXPECT_EQ(dialog.m_targetGroups, c.handed);
        EXPECT_EQ(m_boxes.texts(), QStringList{});
        EXPECT_EQ(Count("1"), rows);
        // Group 4 still holds its six rows even in the move case, because the chooser moves
        // nothing itself.
        EXPECT_EQ(Count("groupID=4"), 6);
    }
}

TEST_F(ChooseGroup, TargetCountIsChecked) {
    const struct {
        int treeMode;
        std::vector<qint64> ticked;
        const char* shown;
    } cases[] = {
        {0, {}, "目标分组不能为空"},
        {1, {}, "目标分组不能为空"},
        {1, {1, 4}, "目标分组只能有一个"},
    };
    // One selection serves all cases because none of them gets past the target check.
    ContactSelection selection(kGroup4List);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        m_boxes.clear();
        CDlgChooseGroup dialog;
        dialog.m_treeMode = c.treeMode;
        // Current group 3 is C. Since every case is refused, C must still have parent 2
        // afterwards, as checked after the loop.
        dialog.m_currentGroup = 3;
        dialog.m_selection = &selection;
        dialog.show();
        TickGroups(dialog, c.ticked);
        Click(dialog, "1");
        // The dialog refused OK and stayed open, and the only box is the count message of that
        // case.
        EXPECT_EQ(dialog.result(), kStayedOpen);
        EXPECT_EQ(m_boxes.texts(), QStringList{QString::fromUtf8(c.shown)});
    }
    EXPECT_EQ(MasterOf(3), 2);
}

TEST_F(ChooseGroup, ParentModeMovesTheGroupAndRefusesACycle) {
    {
        // The tree changed after the dialog opened: D went under C, so D now
        // lies below A and cannot become A's parent.
        CDlgChooseGroup dialog;
        dialog.m_treeMode = 1;
        dialog.m_currentGroup = 1;
        dialog.show();
        // D is moved under C only after the dialog has shown its tree. The refusal therefore needs
        // the cycle check to read the database at OK time: A→B→C→D makes D a descendant of A.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE ContactGroup SET MasterID=3 WHERE GroupID=4"), SQLITE_OK);
        TickGroups(dialog, {4});
        Click(dialog, "1");
        EXPECT_EQ(dialog.result(), kStayedOpen);
        EXPECT_EQ(m_boxes.texts(), QStringList{"不能将分组移到它自己或它的下级分组之下"});
        // A stays at the top level.
        EXPECT_EQ(MasterOf(1), 0);
    }
    m_boxes.clear();
    // D is put back at the top level, so it is no longer below A or B and may become B's parent.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE ContactGroup SET MasterID=0 WHERE GroupID=4"), SQLITE_OK);
    CDlgChooseGroup dialog;
    dialog.m_treeMode = 1;
    dialog.m_currentGroup = 2;
    dialog.show();
    TickGroups(dialog, {4});
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    // B now hangs under D, and C keeps B as its parent, so the whole subtree moves together.
    EXPECT_EQ(MasterOf(2), 4);
    EXPECT_EQ(MasterOf(3), 2);
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

TEST_F(ChooseGroup, QueryModeBuildsTheCondition) {
    // Group 5 is put at the top level before the dialog opens.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE ContactGroup SET MasterID=0 WHERE GroupID=5"), SQLITE_OK);
    CDlgChooseGroup dialog;
    dialog.m_queryMode = true;
    dialog.show();
    TickGroups(dialog, {5, 3});
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    // The ids come out ascending whatever the tick order (5 then 3). The leading " AND " lets the
    // caller append the text to an existing WHERE clause.
    EXPECT_EQ(dialog.m_groupCondition, " AND (groupID=3 OR groupID=5)");
    EXPECT_TRUE(m_boxes.texts().isEmpty());
}

// Control "2" cancels. The result is 2, and group 1 still holds its fixture count of 2 rows
// although it was ticked.
TEST_F(ChooseGroup, CancelDoesNothing) {
    ContactSelection selection(kGroup4List);
    selection.TickAll();
    CDlgChooseGroup dialog;
    dialog.m_selection = &selection;
    dialog.show();
    TickGroups(dialog, {1});
    Click(dialog, "2");
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_EQ(Count("groupID=1"), 2);
}

// A subclass only so the screenshot test gets its own suite name while sharing every helper.
class ChooseGroupScreenshots : public ChooseGroup {};

TEST_F(ChooseGroupScreenshots, CopyMode) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    // Skipped unless a folder is given, so normal runs write no files.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    // The lambda builds a fresh dialog on each call, so each picture starts from an untouched tree
    // with only B ticked.
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        CDlgChooseGroup dialog;
        dialog.show();
        TickGroups(dialog, {2});
        ASSERT_TRUE(dialog.grab().save(path("choose-group.png")));
    });
}

} // namespace
