/*
 * Tests the widget helpers against a program-folder database and freshly built Qt widgets. The
 * helpers covered are filling a group tree from ContactGroup, finding and collecting tree items by
 * their stored data, an edit box pinned to one x position, appending and joining table rows,
 * dropping duplicate rows, and loading field names into a combo box. Two describers turn a tree
 * into a sorted string, so expectations do not depend on sibling order. SampleTree gives the find
 * and collect cases one fixed eight-item tree, and the database tests read the shared g_pDB.
 */
#include "core/database.h"
#include "core/sql.h"
#include "gui/widgets/item_edit.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/tree_helpers.h"
#include "tests/support/program_folder.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Adds nothing to ProgramFolderTest; the base supplies the g_pDB that FillGroupTree and
// LoadVisibleFields read.
class FieldHelpers : public ProgramFolderTest {};

// "name#data[child,child]" with the children sorted, so two groups of the
// same parent may come in either order.
QString DescribeFieldTree(const QTreeWidgetItem* item) {
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << DescribeFieldTree(item->child(i));
    // Sorting makes the text independent of insertion order: A's children B and H give
    // "B#2[C#3],H#8" whichever FillGroupTree adds first.
    std::sort(children.begin(), children.end());
    // The '#' separates the label from the item's data, and the bracketed children follow only
    // when there are any, so a leaf reads like "C#3".
    QString text = item->text(0) + QLatin1Char('#') + QString::number(TreeItemData(item));
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    return text;
}

// Describes every top-level item, sorts the results and joins them with commas, giving an empty
// string for an empty tree.
QString DescribeTopLevel(const QTreeWidget& tree) {
    QStringList items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        items << DescribeFieldTree(tree.topLevelItem(i));
    std::sort(items.begin(), items.end());
    return items.join(QLatin1Char(','));
}

// The rows are inserted children before parents (3, 2, 1), so the fill cannot rely on table order.
// Only rows that reach MasterID 0 through positive ids are expected to show: the orphan under 99,
// the 5/6 cycle, ids 0 and -1 and the row under -1 all stay out.
TEST_F(FieldHelpers, FillGroupTree) {
    // 4 has no parent, 5 and 6 are each other's parent, 0 and -1 are no groups.
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "DELETE FROM ContactGroup;"
                "INSERT INTO ContactGroup (GroupID,GroupName,MasterID) VALUES"
                " (3,'C',2),(2,'B',1),(1,'A',0),(7,'G',0),(8,'H',1),(4,'orphan',99),"
                " (5,'cycle5',6),(6,'cycle6',5),(0,'zero',0),(-1,'negative',0),(9,'under-negative',-1)"),
        SQLITE_OK);

    QTreeWidget flat;
    FillGroupTree(&flat, g_pDB);
    EXPECT_EQ(DescribeTopLevel(flat), QStringLiteral("A#1[B#2[C#3],H#8],G#7"));

    // A top-level item holding data 0 receives the groups as its children. The 'other' item, which
    // has no data, must stay empty, and no new top-level items may appear, so the count stays 2.
    QTreeWidget rooted;
    auto* root = new QTreeWidgetItem(&rooted, QStringList{QStringLiteral("全部")});
    root->setData(0, kTreeItemDataRole, 0);
    auto* other = new QTreeWidgetItem(&rooted, QStringList{QStringLiteral("other")});
    FillGroupTree(&rooted, g_pDB);
    EXPECT_EQ(DescribeFieldTree(root), QStringLiteral("全部#0[A#1[B#2[C#3],H#8],G#7]"));
    EXPECT_EQ(other->childCount(), 0);
    EXPECT_EQ(rooted.topLevelItemCount(), 2);

    QTreeWidget untouched;
    // A null database must leave the tree without items.
    FillGroupTree(&untouched, nullptr);
    EXPECT_EQ(untouched.topLevelItemCount(), 0);
}

// A
// +- B (checked)
// |  +- C (checked)
// |  +- D
// +- E
//    +- F (checked)
// G (checked)
// +- H (checked)
struct SampleTree {
    // Index i holds the letter 'A'+i, so F is items[5] with data 105; the header comment gives the
    // shape.
    QTreeWidget tree;
    QTreeWidgetItem* items[8] = {};
    SampleTree() {
        // Each parent index is lower than its child's, so items[parents[i]] exists by the time
        // item i is made; -1 marks a top-level item.
        const int parents[8] = {-1, 0, 1, 1, 0, 4, -1, 6};
        const bool checked[8] = {false, true, true, false, false, true, true, true};
        for (int i = 0; i < 8; ++i) {
            const QStringList text{QString(QChar(u'A' + i))};
            items[i] = parents[i] < 0 ? new QTreeWidgetItem(&tree, text)
                                      : new QTreeWidgetItem(items[parents[i]], text);
            // Data 100+i lets each expectation name the item by its index: 107 is H.
            items[i]->setData(0, kTreeItemDataRole, 100 + i);
            items[i]->setCheckState(0, checked[i] ? Qt::Checked : Qt::Unchecked);
        }
    }
};

// Together the cases show the search covers the start item, its subtree, and its following
// siblings with their subtrees, but never earlier siblings or anything above. Tracing start B with
// 105: B's subtree (C, D) misses, and the next sibling E holds F. From F, 106 (G) is not found
// because F has no children and no following siblings.
TEST_F(FieldHelpers, FindAndCollectTreeItems) {
    SampleTree s;
    struct FindCase {
        int start; // index into the sample, -1 = none given
        qint64 data;
        int expected; // -1 = none
    };
    const FindCase finds[] = {
        {-1, 105, 5}, // the whole tree, deep in the first subtree
        {-1, 107, 7}, // a later top-level item's child
        {0, 100, 0},  // the start itself
        {2, 103, 3},  // a following sibling
        {3, 102, -1}, // an earlier sibling is not searched
        {1, 105, 5},  // the parent's following sibling's subtree
        {4, 102, -1}, // nor an earlier sibling's subtree
        {5, 106, -1}, // nor the parent's siblings
        {-1, 999, -1},
    };
    for (const FindCase& f : finds) {
        QTreeWidgetItem* found =
            FindTreeItemByData(&s.tree, f.start < 0 ? nullptr : s.items[f.start], f.data);
        EXPECT_EQ(found, f.expected < 0 ? nullptr : s.items[f.expected]) << f.start << " " << f.data;
    }
    QTreeWidget empty;
    // An empty tree with no start yields nullptr.
    EXPECT_EQ(FindTreeItemByData(&empty, nullptr, 0), nullptr);

    struct CheckedCase {
        int under; // -1 = the whole tree
        QList<qint64> expected;
    };
    // Checked items are B, C, F, G and H, collected in tree order. Under G only H appears although
    // G is checked, which shows the given item is excluded; D has no children, so it yields
    // nothing.
    const CheckedCase checks[] = {
        {-1, {101, 102, 105, 106, 107}},
        {0, {101, 102, 105}}, // the item itself is not part of its subtree
        {6, {107}},
        {3, {}},
    };
    for (const CheckedCase& c : checks) {
        // The list starts with 42, so the expectation shows GetCheckedTreeItems appends to the
        // list rather than replacing it.
        QList<qint64> out{42};
        GetCheckedTreeItems(&s.tree, c.under < 0 ? nullptr : s.items[c.under], out);
        EXPECT_EQ(out, QList<qint64>{42} + c.expected) << c.under;
    }
}

// The 30 given to CItemEdit fixes its x. Moves and setGeometry keep the requested y, width and
// height, but x snaps back to 30. setFixedX(10) changes the fixed value and moves the box at once,
// keeping y 60.
TEST_F(FieldHelpers, ItemEditKeepsItsHorizontalPosition) {
    QWidget host;
    host.resize(400, 300);
    auto* edit = new CItemEdit(30, &host);
    edit->move(50, 20);
    host.show();
    EXPECT_EQ(edit->pos(), QPoint(30, 20));
    edit->move(120, 40);
    EXPECT_EQ(edit->pos(), QPoint(30, 40));
    edit->setGeometry(200, 60, 80, 22);
    EXPECT_EQ(edit->geometry(), QRect(30, 60, 80, 22));
    edit->setFixedX(10);
    EXPECT_EQ(edit->pos(), QPoint(10, 60));
    edit->move(0, 5);
    EXPECT_EQ(edit->pos(), QPoint(10, 5));
}

// Yields "-" for a row with no item in that column, so missing cells show up in the expected
// lists.
QStringList Column(const QTableWidget& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts << (list.item(row, column) ? list.item(row, column)->text() : QStringLiteral("-"));
    return texts;
}

// The table starts with one row, "old", whose column 1 is empty.
TEST_F(FieldHelpers, AddLinesToListCtrl) {
    QTableWidget list(1, 2);
    list.setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));

    const QStringList wrongSize{QStringLiteral("one")};
    // Two lines but only one name: the call returns an empty string and adds no row.
    EXPECT_EQ(AddLinesToListCtrl(QStringLiteral("138\r\n139"), &list, &wrongSize), QString());
    EXPECT_EQ(list.rowCount(), 1);

    // "  138\r\n139\r\n" gives two rows: the leading spaces are trimmed and the empty piece after
    // the final CRLF is skipped. Each added text comes back followed by a comma.
    EXPECT_EQ(AddLinesToListCtrl(QStringLiteral("  138\r\n139\r\n"), &list), QStringLiteral("138,139,"));
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四")};
    // With a name list, each name goes into column 1 of its line's row; new rows are appended
    // after the existing ones.
    EXPECT_EQ(AddLinesToListCtrl(QStringLiteral("150\r\n151"), &list, &names), QStringLiteral("150,151,"));
    EXPECT_EQ(Column(list, 0), (QStringList{"old", "138", "139", "150", "151"}));
    EXPECT_EQ(Column(list, 1), (QStringList{"-", "-", "-", QStringLiteral("张三"), QStringLiteral("李四")}));
    // JoinListColumn joins column 0 of every row, including "old", with no trailing comma.
    EXPECT_EQ(JoinListColumn(&list), QStringLiteral("old,138,139,150,151"));

    // A list made without columns still receives the cells.
    QTableWidget bare;
    // A table with no columns still receives both cells.
    EXPECT_EQ(AddLinesToListCtrl(QStringLiteral("a\r\nb"), &bare, &names), QStringLiteral("a,b,"));
    EXPECT_EQ(Column(bare, 0), (QStringList{"a", "b"}));
    EXPECT_EQ(Column(bare, 1), names);
    EXPECT_EQ(JoinListColumn(&bare), QStringLiteral("a,b"));
    QTableWidget none;
    // No rows gives an empty string.
    EXPECT_EQ(JoinListColumn(&none), QString());
}

// Column 1 records each row's original index, so the result shows which copy survived. The last
// row of each text is kept, in the order of those last rows: for B,A,B,A, B survives from row 2
// and A from row 3.
TEST_F(FieldHelpers, RemoveDuplicateRowsKeepsTheLast) {
    struct Case {
        QStringList texts;
        QStringList kept; // "text/row it came from"
    };
    const Case cases[] = {
        {{"A", "B", "A"}, {"B/1", "A/2"}},
        {{"A", "A", "A"}, {"A/2"}},
        {{"B", "A", "B", "A"}, {"B/2", "A/3"}},
        {{"A", "B", "C"}, {"A/0", "B/1", "C/2"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The empty case builds a 0×2 table, so the call must cope with no rows.
        QTableWidget list(static_cast<int>(c.texts.size()), 2);
        for (int row = 0; row < c.texts.size(); ++row) {
            list.setItem(row, 0, new QTableWidgetItem(c.texts[row]));
            list.setItem(row, 1, new QTableWidgetItem(QString::number(row)));
        }
        RemoveDuplicateRows(&list);
        QStringList kept;
        for (int row = 0; row < list.rowCount(); ++row)
            kept << list.item(row, 0)->text() + QLatin1Char('/') + list.item(row, 1)->text();
        EXPECT_EQ(kept, c.kept) << c.texts.join(QLatin1Char(',')).toStdString();
    }
}

// The combo starts with one item. The expectation is that it stays at index 0 and that the two
// fields matching "fieldID>18" are appended after it.
TEST_F(FieldHelpers, LoadVisibleFields) {
    QComboBox combo;
    combo.addItem(QStringLiteral("全部"));
    LoadVisibleFields(&combo, QStringLiteral("AND fieldID>18"), g_pDB);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("全部"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("传真"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("备注"));
}

} // namespace
