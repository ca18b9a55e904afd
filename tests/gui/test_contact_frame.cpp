// The contact list pane, driven as the main window and a user would.
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/contact_frame.h"

#include "core/app_globals.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "core/virtual_list.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/test_helpers.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Waits (the event loop turning) until the pane's job has ended.
bool WaitForJob(CDlgContactFrame& pane) {
    return QTest::qWaitFor([&] { return !pane.Busy(); }, TimeBoundMs(60000));
}

void LeftClick(QWidget* w, const QPoint& pos) {
    const QPointF global = w->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class ContactFrame : public ContactsFixtureTest {
protected:
    void SetUp() override {
        ContactsFixtureTest::SetUp();
        g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
        SortState::Pane(SortState::Kind::Normal).Reset();
        SortState::Pane(SortState::Kind::Duplicates).Reset();
    }
    void TearDown() override {
        SetModalRunner({});
        g_pLoginRights.reset();
        ContactsFixtureTest::TearDown();
    }

    // An operator holding every right but `missing` (0: none missing).
    static void LogInOperator(int missing) {
        QStringList rights(21, QStringLiteral("1"));
        rights[0] = QStringLiteral("OP");
        if (missing > 0)
            rights[missing] = QStringLiteral("0");
        g_pLoginRights = std::make_unique<QStringList>(rights);
    }

    static void Exec(const std::string& sql) {
        std::string error;
        ASSERT_EQ(ExecSql(&error, g_pDB, sql), SQLITE_OK) << error;
    }
    static qint64 Scalar(const std::string& sql) {
        SqlStatement st(g_pDB, sql);
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }
    static QString Label(CDlgContactFrame& pane, ContactFrameControl id) {
        return Child<QLabel>(pane, id)->text();
    }
    static bool Enabled(CDlgContactFrame& pane, ContactCommand button) {
        return Child<QPushButton>(pane, button)->isEnabled();
    }

    // The column of a field in the list.
    static int FieldColumn(const char* column) {
        return 2 + VisibleFieldRegistry::IndexOfColumn(QString::fromLatin1(column));
    }
    // The shown names, top to bottom.
    static QStringList Names(CDlgContactFrame& pane) {
        QStringList names;
        for (int r = 0; r < pane.TotalRows(); ++r)
            names << pane.CellText(r, FieldColumn("name"));
        return names;
    }
    static std::set<int> TickedRows(CDlgContactFrame& pane) {
        std::set<int> rows;
        for (int r = 0; r < pane.TotalRows(); ++r)
            if (pane.IsRowTicked(r))
                rows.insert(r);
        return rows;
    }
    static std::map<QString, bool> MenuState(CDlgContactFrame& pane, int row) {
        std::map<QString, bool> state;
        std::unique_ptr<QMenu> menu = pane.CreateContextMenu(row);
        for (QObject* o : menu->findChildren<QObject*>()) {
            if (auto* a = qobject_cast<QAction*>(o); a && !a->objectName().isEmpty())
                state[a->objectName()] = a->isEnabled();
            if (auto* m = qobject_cast<QMenu*>(o); m && !m->objectName().isEmpty())
                state[m->objectName()] = m->isEnabled();
        }
        return state;
    }

    // Ticks the first row of 13800000002 (李四) and the last of 13900000005
    // (戊); false when the fixture does not list each twice.
    static bool TickLiSiAndWu(CDlgContactFrame& pane) {
        const int mobile = FieldColumn("mobileNum");
        std::vector<int> rows;
        for (int r = 0; r < pane.TotalRows(); ++r)
            if (pane.CellText(r, mobile) == QLatin1String("13800000002") ||
                pane.CellText(r, mobile) == QLatin1String("13900000005"))
                rows.push_back(r);
        if (rows.size() != 4u)
            return false;
        for (int r : {rows[0], rows[3]})
            pane.TickRow(r, true);
        return true;
    }

    // Waits until the pane shows the list of its last query.
    static void Settle(CDlgContactFrame& pane) {
        ASSERT_TRUE(WaitUntil([&] { return !pane.Busy(); }, std::chrono::milliseconds(TimeBoundMs(20000))));
    }
    static std::vector<qint64> ShownRowids(CDlgContactFrame& pane) {
        std::vector<qint64> rowids;
        pane.Rows().ForEachRowid(0, pane.TotalRows() - 1,
                                 [&](int, qint64 rowid) { rowids.push_back(rowid); });
        return rowids;
    }
    static std::vector<qint64> Rowids(const std::string& sql) {
        std::vector<qint64> rowids;
        SqlStatement st(g_pDB, sql);
        while (st.step() == SQLITE_ROW)
            rowids.push_back(st.int64(0));
        return rowids;
    }
    // A click on a header section, as the mouse gives it.
    static void ClickHeader(CDlgContactFrame& pane, int column) {
        QHeaderView* header = pane.List()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The group chooser as the user answers it: `group` ticked, then OK;
    // any other dialog is cancelled.
    static int ChooseGroupAndConfirm(QDialog& dialog, qint64 group) {
        auto* chooser = dynamic_cast<CDlgChooseGroup*>(&dialog);
        if (!chooser)
            return 2;
        chooser->OnInitDialog();
        if (QTreeWidgetItem* item =
                FindTreeItemByData(Child<QTreeWidget>(dialog, "groupTree"), nullptr, group))
            item->setCheckState(0, Qt::Checked);
        chooser->OnOK();
        return dialog.result();
    }

    // Right-clicks `row` of the pane's list and, in the menu that opens,
    // chooses `entry` of its popup `popupName` with the mouse. False when the
    // menu, the popup or the entry did not show up enabled.
    static bool ChooseFromRowMenu(CDlgContactFrame& pane, int row, const char* popupName, const char* entry) {
        CVirtualListCtrl* list = pane.List();
        list->scrollTo(list->model()->index(row, 2));
        const QPoint at = list->visualRect(list->model()->index(row, 2)).center();
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            const auto popupShown = [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr;
            };
            if (!QTest::qWaitFor(popupShown, TimeBoundMs(5000)))
                return;
            auto* popup = menu->findChild<QMenu*>(QString::fromLatin1(popupName));
            if (!popup || !popup->isEnabled()) {
                menu->close();
                return;
            }
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(popup->menuAction()).center());
            auto* action = popup->findChild<QAction*>(QString::fromLatin1(entry));
            if (!action || !action->isEnabled() ||
                !QTest::qWaitFor([&] { return popup->isVisible(); }, TimeBoundMs(5000))) {
                menu->close();
                return;
            }
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(action).center());
            chosen = true;
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        return chosen;
    }

    MessageBoxRecorder m_boxes;
};

TEST_F(ContactFrame, AnEmptyGroupShowsZeroAndGreysItsCommands) {
    CDlgContactFrame pane;
    pane.QueryContacts(5, false, -1);
    EXPECT_EQ(Label(pane, ContactFrameControl::Total), "0");
    EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "0");
    using C = ContactCommand;
    const ContactCommand listButtons[] = {C::SelectAllButton, C::InvertButton, C::ShowContactButton,
                                          C::DeleteButton, C::DuplicatesButton};
    for (ContactCommand id : listButtons)
        EXPECT_FALSE(Enabled(pane, id)) << int(id);
    const std::map<QString, bool> menu = MenuState(pane, -1);
    const QStringList greyed{QStringLiteral("groupMenu"),     QStringLiteral("sendMenu"),
                             ControlName(C::CopyToGroup),     ControlName(C::SendSms),
                             ControlName(C::SendVoice),       ControlName(C::DeleteTicked),
                             ControlName(C::MoveTickedToTop), ControlName(C::OpenContact)};
    for (const QString& id : greyed)
        EXPECT_FALSE(menu.at(id)) << id.toStdString();
    EXPECT_TRUE(menu.at(ControlName(C::FilterIllegalNumbers)));

    // A group with rows enables them again.
    pane.QueryContacts(4, false, -1);
    EXPECT_EQ(Label(pane, ContactFrameControl::Total), "6");
    for (ContactCommand id : listButtons)
        EXPECT_TRUE(Enabled(pane, id)) << int(id);
}

// The row menu's 向所选联系人 acts on the ticked rows, and 组管理 on them or,
// with none ticked, on the row under the mouse: where an entry has nothing
// to act on it is greyed, and resting the mouse on it says why, in the
// user's language; otherwise it opens and says nothing.
TEST_F(ContactFrame, AGreyedGroupMenuSaysWhy) {
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const QString zh = QStringLiteral("请先勾选联系人（每行前的方框）");
    const QString en = QStringLiteral("Tick contacts first (the box at the start of each row)");
    const struct {
        int language;
        bool tick;
        int row; // -1: the menu opens on empty space
        QString groupTip, sendTip;
    } cases[] = {
        {kLangChinese, false, -1, zh, zh}, {kLangEnglish, false, -1, en, en},
        {kLangChinese, false, 0, "", zh},  {kLangEnglish, false, 0, "", en},
        {kLangEnglish, true, 0, "", ""},   {kLangEnglish, true, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " row " << c.row << (c.tick ? " ticked" : ""));
        SetUiLanguage(c.language);
        CDlgContactFrame pane;
        pane.QueryContacts(4, false, -1);
        if (c.tick)
            pane.TickRow(1, true);
        std::unique_ptr<QMenu> menu = pane.CreateContextMenu(c.row);
        menu->popup(QPoint(0, 0));
        for (const auto& [name, tip] :
             {std::pair{"groupMenu", c.groupTip}, std::pair{"sendMenu", c.sendTip}}) {
            SCOPED_TRACE(name);
            auto* popup = menu->findChild<QMenu*>(QString::fromLatin1(name));
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->isEnabled(), tip.isEmpty());
            QToolTip::hideText();
            const QPoint at = menu->actionGeometry(popup->menuAction()).center();
            QHelpEvent hover(QEvent::ToolTip, at, menu->mapToGlobal(at));
            QApplication::sendEvent(menu.get(), &hover);
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
        }
        menu->close();
    }
    QToolTip::hideText();
}

// With nothing ticked, 组管理's copy and move take the row the user
// right-clicked, chosen through the menu the click opens, in either
// language; the other rows stay where they are and nothing gets ticked.
TEST_F(ContactFrame, GroupMenuWithNothingTickedTakesTheRightClickedRow) {
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    SetModalRunner([](QDialog& dialog) { return ChooseGroupAndConfirm(dialog, 2); });
    const struct {
        int language;
        const char* entry;
        bool move;
        QString told;
    } cases[] = {
        {kLangChinese, "10002", false, "已成功将所选联系人复制到目标分组"},
        {kLangEnglish, "10002", false, "The selected contacts have been copied to the target groups"},
        {kLangChinese, "10003", true, "已成功将所选联系人移动到目标分组"},
        {kLangEnglish, "10003", true, "The selected contacts have been moved to the target group"},
    };
    const auto rowsOf = [](int group) {
        QStringList out;
        SqlStatement st(g_pDB, "SELECT name || ' ' || mobileNum FROM ContactList WHERE groupID=" +
                                   std::to_string(group) + " ORDER BY 1");
        while (st.step() == SQLITE_ROW)
            out << st.qtext(0);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.entry);
        SetUiLanguage(c.language);
        LoadContactsFixture();
        Exec("DELETE FROM ContactList WHERE groupID=2");
        m_boxes.clear();
        CDlgContactFrame pane;
        pane.resize(800, 400);
        pane.show();
        pane.QueryContacts(4, false, -1);
        Settle(pane);
        const int row = 2;
        const QString clicked =
            pane.CellText(row, FieldColumn("name")) + ' ' + pane.CellText(row, FieldColumn("mobileNum"));
        QStringList rest = rowsOf(4);
        rest.removeOne(clicked);

        ASSERT_TRUE(ChooseFromRowMenu(pane, row, "groupMenu", c.entry));
        ASSERT_TRUE(WaitForJob(pane));
        EXPECT_EQ(rowsOf(2), QStringList{clicked});
        QStringList inGroup4 = rest;
        if (!c.move) {
            inGroup4 << clicked;
            inGroup4.sort();
        }
        EXPECT_EQ(rowsOf(4), inGroup4);
        EXPECT_EQ(m_boxes.texts(), QStringList{c.told});
        EXPECT_EQ(pane.TickedCount(), 0);
    }
}

TEST_F(ContactFrame, HeaderClicksSortAscendingDescendingAscending) {
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    const QStringList byDisplay = Names(pane);
    const int name = FieldColumn("name");
    CVirtualListCtrl* list = pane.List();
    const QStringList ascending{"丙", "丁", "甲", "李四", "戊", "乙"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    struct Step {
        int column;
        QStringList names;
        int arrowColumn;
        int arrowDirection;
    } steps[] = {
        {name, ascending, name, 1}, {name, descending, name, -1}, {name, ascending, name, 1},
        {0, ascending, name, 1},    {1, ascending, name, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.column);
        list->horizontalHeader()->sectionClicked(s.column);
        Settle(pane);
        EXPECT_EQ(Names(pane), s.names);
        EXPECT_EQ(list->SortColumn(), s.arrowColumn);
        EXPECT_EQ(list->SortDirection(), s.arrowDirection);
    }
    // The main window's query goes back to the default order and clears the arrow.
    pane.QueryContacts(4, false, -1);
    EXPECT_EQ(Names(pane), byDisplay);
    EXPECT_EQ(list->SortColumn(), -1);
    EXPECT_TRUE(pane.ListSql().endsWith(" ORDER BY displayIndex, rowid"));
}

TEST_F(ContactFrame, IllegalNumberFilterDeletesOnlyIllegalRowsOfTheGroup) {
    Exec("INSERT INTO ContactList (name, mobileNum, groupID, perNO, displayIndex) VALUES"
         " ('a', '13000000000', 6, 20, 1), ('b', '20000000000', 6, 21, 2), ('c', '0123456789', 6, 22, 3),"
         " ('d', '12999999999', 6, 23, 4), ('e', '2123', 6, 24, 5), ('f', 'abcdefghijk', 6, 25, 6),"
         " ('g', '2123', 4, 26, 8)");
    CDlgContactFrame pane;
    pane.QueryContacts(6, false, -1);
    pane.OnCommand(ContactCommand::FilterIllegalNumbers);
    EXPECT_EQ(m_boxes.texts(), (QStringList{LoadStr(184), QStringLiteral("删除非法号码3个")}));
    EXPECT_EQ(Names(pane), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE mobileNum='2123' AND groupID=4"), 1);

    m_boxes.clear();
    pane.OnCommand(ContactCommand::FilterIllegalNumbers);
    EXPECT_EQ(m_boxes.texts(), (QStringList{LoadStr(184), QStringLiteral("删除非法号码0个")}));
    EXPECT_EQ(Label(pane, ContactFrameControl::Total), "3");

    // "No" changes nothing.
    m_boxes.clear();
    m_boxes.queueAnswer(IDNO);
    pane.QueryContacts(4, false, -1);
    pane.OnCommand(ContactCommand::FilterIllegalNumbers);
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(184)});
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE mobileNum='2123'"), 1);
}

TEST_F(ContactFrame, DuplicatesModeTicksRepetitionsAndDeleteLeavesOne) {
    struct Case {
        const char* label;
        int perNos[3];
    } cases[] = {{"three contacts", {30, 31, 32}}, {"two rows share a perNO", {30, 31, 31}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoadContactsFixture();
        Exec("DELETE FROM ContactList WHERE groupID=6;"
             "INSERT INTO ContactList (name, mobileNum, groupID, perNO, displayIndex) VALUES"
             " ('x1', '13700000001', 6, " +
             std::to_string(c.perNos[0]) +
             ", 3),"
             " ('x2', '13700000001', 6, " +
             std::to_string(c.perNos[1]) +
             ", 2),"
             " ('x3', '13700000001', 6, " +
             std::to_string(c.perNos[2]) +
             ", 1),"
             " ('y', '13700000002', 6, 40, 0)");
        CDlgContactFrame pane;
        pane.QueryContacts(6, false, -1);
        pane.OnCommand(ContactCommand::DuplicatesButton);
        Settle(pane);
        EXPECT_TRUE(pane.DuplicatesMode());
        EXPECT_EQ(Child<QPushButton>(pane, ContactCommand::DuplicatesButton)->text(), LoadStr(365));
        EXPECT_EQ(pane.TotalRows(), 3);
        EXPECT_EQ(TickedRows(pane), (std::set<int>{1, 2}));
        EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "2");
        pane.OnCommand(ContactCommand::DeleteButton);
        ASSERT_TRUE(WaitForJob(pane));
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE mobileNum='13700000001'"), 1);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE groupID=6"), 2);
        EXPECT_FALSE(pane.DuplicatesMode());
    }
    // Fewer than two rows in duplicates mode: the way back stays open.
    CDlgContactFrame pane;
    pane.QueryContacts(6, true, -1);
    Settle(pane);
    EXPECT_EQ(pane.TotalRows(), 0);
    EXPECT_TRUE(Enabled(pane, ContactCommand::DuplicatesButton));
    EXPECT_TRUE(MenuState(pane, -1).at(ControlName(ContactCommand::Duplicates)));
    pane.OnCommand(ContactCommand::Duplicates);
    EXPECT_FALSE(pane.DuplicatesMode());
}

TEST_F(ContactFrame, DeleteTouchesOnlyTheTickedRowsOfTheView) {
    struct Case {
        const char* label;
        int group;
        const char* number;
        qint64 rowsLeftWithNumber;
    } cases[] = {
        // 张三 is in groups 1 and 2 with one perNO: only group 1's row goes.
        {"group view", 1, "13800000001", 1},
        // 李四 has three rows; the all-contacts view deletes the one ticked.
        {"all contacts", 0, "13800000002", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoadContactsFixture();
        CDlgContactFrame pane;
        pane.QueryContacts(c.group, false, -1);
        Settle(pane);
        const qint64 before = Scalar("SELECT COUNT(*) FROM ContactList");
        int row = -1;
        for (int r = 0; r < pane.TotalRows() && row < 0; ++r)
            if (pane.CellText(r, FieldColumn("mobileNum")) == QLatin1String(c.number))
                row = r;
        ASSERT_GE(row, 0);
        pane.TickRow(row, true);
        pane.OnCommand(ContactCommand::DeleteButton);
        ASSERT_TRUE(WaitForJob(pane));
        EXPECT_EQ(m_boxes.texts().last(), QStringLiteral("1") + LoadStr(159));
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList"), before - 1);
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ContactList WHERE mobileNum='") + c.number + "'"),
                  c.rowsLeftWithNumber);
        Settle(pane);
        EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "0");
    }
    // Nothing ticked: string 154, nothing deleted.
    m_boxes.clear();
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    pane.OnCommand(ContactCommand::DeleteTicked);
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(154)});
}

TEST_F(ContactFrame, MaskingFollowsRight16) {
    struct Case {
        const char* who;
        int missing; // -1 administrator
        const char* shown;
    } cases[] = {{"administrator", -1, "13800000002"},
                 {"operator with right 16", 0, "138****0002"},
                 {"operator without right 16", 16, "13800000002"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        if (c.missing < 0)
            g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
        else
            LogInOperator(c.missing);
        CDlgContactFrame pane;
        pane.QueryContacts(4, false, -1);
        EXPECT_EQ(pane.CellText(0, FieldColumn("mobileNum")), c.shown);
    }
}

TEST_F(ContactFrame, RangeTicksIncludeTheCurrentRow) {
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    struct Step {
        ContactCommand command;
        int currentRow;
        std::set<int> ticked;
    } steps[] = {
        {ContactCommand::TickAbove, 2, {0, 1, 2}},
        {ContactCommand::TickBelow, 3, {0, 1, 2, 3, 4, 5}},
        {ContactCommand::UntickAbove, 1, {2, 3, 4, 5}},
        {ContactCommand::UntickBelow, 3, {2}},
        {ContactCommand::UntickAll, 0, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.command));
        pane.SetCurrentRow(s.currentRow);
        pane.OnCommand(s.command);
        EXPECT_EQ(TickedRows(pane), s.ticked);
        EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), QString::number(s.ticked.size()));
    }
    // Between two ticked rows.
    pane.TickRow(1, true);
    pane.TickRow(3, true);
    pane.OnCommand(ContactCommand::TickBetween);
    EXPECT_EQ(TickedRows(pane), (std::set<int>{1, 2, 3}));
    // All, invert, invert.
    pane.OnCommand(ContactCommand::SelectAllButton);
    EXPECT_FALSE(Enabled(pane, ContactCommand::SelectAllButton));
    pane.OnCommand(ContactCommand::InvertButton);
    EXPECT_EQ(TickedRows(pane), std::set<int>{});
    pane.TickRow(4, true);
    pane.OnCommand(ContactCommand::InvertButton);
    EXPECT_EQ(TickedRows(pane), (std::set<int>{0, 1, 2, 3, 5}));
    EXPECT_TRUE(Enabled(pane, ContactCommand::SelectAllButton));
    // The re-query entry point clears every tick.
    pane.Requery();
    EXPECT_EQ(TickedRows(pane), std::set<int>{});
    EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "0");
}

TEST_F(ContactFrame, MoveToTopUpAndDown) {
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    const int name = FieldColumn("name");
    // Group 4 by display order: 李四(5), then 甲 乙 丙 丁 戊 tied on 7.
    ASSERT_EQ(Names(pane), (QStringList{"李四", "甲", "乙", "丙", "丁", "戊"}));
    pane.TickRow(3, true);
    pane.TickRow(5, true);
    ASSERT_TRUE(pane.MoveSelectedToTop());
    ASSERT_TRUE(WaitForJob(pane));
    EXPECT_EQ(Names(pane), (QStringList{"丙", "戊", "李四", "甲", "乙", "丁"}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE displayIndex < 1"), 2);
    EXPECT_EQ(TickedRows(pane), std::set<int>{});

    // Down from row 0 exchanges the display positions of rows 0 and 1.
    const qint64 first = Scalar("SELECT displayIndex FROM ContactList WHERE name='丙'");
    const qint64 second = Scalar("SELECT displayIndex FROM ContactList WHERE name='戊'");
    pane.CellText(0, name); // shown, so cached
    pane.SetCurrentRow(0);
    pane.OnCommand(ContactCommand::MoveDown);
    EXPECT_EQ(pane.CurrentRow(), 1);
    EXPECT_EQ(Scalar("SELECT displayIndex FROM ContactList WHERE name='丙'"), second);
    EXPECT_EQ(Scalar("SELECT displayIndex FROM ContactList WHERE name='戊'"), first);
    pane.OnCommand(ContactCommand::MoveUp);
    EXPECT_EQ(pane.CurrentRow(), 0);
    EXPECT_EQ(Scalar("SELECT displayIndex FROM ContactList WHERE name='丙'"), first);
    pane.Requery();
    EXPECT_EQ(Names(pane).mid(0, 2), (QStringList{"丙", "戊"}));
    // Up from the first row does nothing.
    pane.SetCurrentRow(0);
    pane.OnCommand(ContactCommand::MoveUp);
    EXPECT_EQ(pane.CurrentRow(), 0);
}

TEST_F(ContactFrame, EachMissingRightRefusesItsCommand) {
    const QString refusal = QStringLiteral("您没有相应权限进行此操作.");
    struct Case {
        int right;
        ContactCommand command;
    } cases[] = {{1, ContactCommand::AddContactButton},  {2, ContactCommand::DeleteButton},
                 {2, ContactCommand::DeleteTicked},      {2, ContactCommand::FilterIllegalNumbers},
                 {3, ContactCommand::ShowContactButton}, {4, ContactCommand::CopyToGroup},
                 {4, ContactCommand::MoveToGroup}};
    int opened = 0;
    SetModalRunner([&](QDialog&) {
        ++opened;
        return 2;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        LogInOperator(c.right);
        m_boxes.clear();
        CDlgContactFrame pane;
        pane.QueryContacts(4, false, -1);
        pane.OnCommand(ContactCommand::SelectAllButton);
        pane.OnCommand(c.command);
        EXPECT_EQ(m_boxes.texts(), QStringList{refusal});
        EXPECT_EQ(pane.TotalRows(), 6);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList"), 10);
}

TEST_F(ContactFrame, ComposersAndTheChooserGetTheTickedRows) {
    CDlgContactFrame pane;
    pane.QueryContacts(0, false, -1);
    Settle(pane);
    ASSERT_TRUE(TickLiSiAndWu(pane));

    // The SMS composer receives the pane's selection.
    QStringList received;
    SetModalRunner([&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<CDlgSendSMS*>(&dialog), nullptr);
        pane.Selection().ForEachTicked(g_pDB, QStringLiteral("name"), [&](SqlStatement& row, qint64) {
            received << row.qtext(0);
            return true;
        });
        return 2;
    });
    pane.OnCommand(ContactCommand::SendSmsButton);
    EXPECT_EQ(received, (QStringList{"李四", "戊"}));

    // Copy from all contacts into group B (2), which holds 张三 only.
    SetModalRunner([&](QDialog& dialog) {
        auto* chooser = dynamic_cast<CDlgChooseGroup*>(&dialog);
        EXPECT_NE(chooser, nullptr);
        if (!chooser)
            return 2;
        EXPECT_FALSE(chooser->m_moveContacts);
        EXPECT_EQ(chooser->m_selection, &pane.Selection());
        chooser->OnInitDialog();
        auto* tree = Child<QTreeWidget>(dialog, "groupTree");
        QTreeWidgetItem* item = FindTreeItemByData(tree, nullptr, 2);
        EXPECT_NE(item, nullptr);
        if (item)
            item->setCheckState(0, Qt::Checked);
        chooser->OnOK();
        return dialog.result();
    });
    pane.OnCommand(ContactCommand::CopyToGroup);
    ASSERT_TRUE(WaitForJob(pane));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE groupID=2"), 3);
    EXPECT_EQ(m_boxes.texts().last(), QStringLiteral("已成功将所选联系人复制到目标分组"));
    EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "0");
}

// The fax and e-mail entries open their composers without recipients; the
// voice composer takes the ticked contacts through its voice rules.
TEST_F(ContactFrame, FaxMailAndVoiceEntriesOpenTheirComposers) {
    // The composers read the account's settings file.
    struct AccountIni {
        QString saved = g_strAccountIni;
        ~AccountIni() { g_strAccountIni = saved; }
    } accountIni;
    g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
    CDlgContactFrame pane;
    pane.QueryContacts(0, false, -1);
    Settle(pane);
    ASSERT_TRUE(TickLiSiAndWu(pane));

    QString opened;
    QStringList rows;
    SetModalRunner([&](QDialog& dialog) {
        opened = QString::fromLatin1(dialog.metaObject()->className());
        rows.clear();
        auto* fax = qobject_cast<CDlgSendFax*>(&dialog);
        auto* mail = qobject_cast<CDlgSendEmail*>(&dialog);
        auto* voice = qobject_cast<CDlgSendSound*>(&dialog);
        if (!fax && !mail && !voice)
            return 2;
        // Shown as a modal run shows it; the voice list loads once it is up.
        dialog.show();
        if (voice) {
            // Its start timer is due 50 ms after the show: only an event pass
            // that began later than that is sure to have run it, however
            // slowly the machine answers.
            QElapsedTimer up;
            up.start();
            bool passedDue = false;
            EXPECT_TRUE(WaitUntil([&] {
                const bool ready = passedDue && !voice->IntakeRunning();
                passedDue = up.elapsed() > 100;
                return ready;
            }));
        }
        auto& composer = static_cast<ChannelComposer&>(dialog);
        const int count = fax    ? fax->Rows().Count()
                          : mail ? mail->RowCount()
                                 : voice->NumberList().GetCount();
        for (int row = 0; row < count; ++row)
            rows << composer.CellText(row, 0) + QLatin1Char('|') + composer.CellText(row, 1);
        return 2;
    });
    const struct {
        ContactCommand command;
        const char* composer;
        QStringList rows;
    } cases[] = {
        {ContactCommand::SendFax, "CDlgSendFax", {}},
        {ContactCommand::SendEmail, "CDlgSendEmail", {}},
        {ContactCommand::SendVoice, "CDlgSendSound", {"13800000002|李四", "13900000005|戊"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.command));
        opened.clear();
        pane.OnCommand(c.command);
        EXPECT_EQ(opened, QString::fromLatin1(c.composer));
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ContactFrame, QueryOpensThePickerInQueryModeAndRequeries) {
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    pane.TickRow(0, true);
    bool queryMode = false;
    SetModalRunner([&](QDialog& dialog) {
        auto* picker = dynamic_cast<CDlgAddressList*>(&dialog);
        EXPECT_NE(picker, nullptr);
        queryMode = picker && picker->m_queryMode;
        Exec("DELETE FROM ContactList WHERE mobileNum='13900000001'");
        return 2;
    });
    pane.OnCommand(ContactCommand::QueryButton);
    EXPECT_TRUE(queryMode);
    // What the picker deleted is gone from the pane, and the ticks with it.
    EXPECT_EQ(pane.TotalRows(), 5);
    EXPECT_EQ(pane.TickedCount(), 0);
}

// The editor opens on the row itself: button 1010 with exactly one tick,
// a double-click and 10001 on the row under the mouse; a save re-queries.
TEST_F(ContactFrame, TheEditorOpensTheChosenRow) {
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    QStringList opened;
    SetModalRunner([&](QDialog& dialog) {
        opened << Child<QLineEdit>(dialog, "1004")->text();
        return 2;
    });
    pane.OnCommand(ContactCommand::ShowContactButton);
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(179)});
    pane.TickRow(2, true);
    pane.OnCommand(ContactCommand::ShowContactButton);
    pane.SetCurrentRow(4);
    pane.OnCommand(ContactCommand::OpenContact);
    pane.List()->doubleClicked(pane.List()->model()->index(5, 3));
    EXPECT_EQ(opened, (QStringList{"乙", "丁", "戊"}));
    pane.TickRow(3, true);
    m_boxes.clear();
    pane.OnCommand(ContactCommand::ShowContactButton);
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(179)});
    // A click on empty space with one ticked row takes that row.
    pane.OnCommand(ContactCommand::UntickAll);
    pane.TickRow(1, true);
    EXPECT_TRUE(MenuState(pane, -1).at(ControlName(ContactCommand::OpenContact)));
    EXPECT_EQ(pane.CurrentRow(), 1);
}

// Clicking a row toggles its tick; clicking its check box toggles it once.
TEST_F(ContactFrame, ClicksToggleTicks) {
    CDlgContactFrame pane;
    pane.resize(800, 500);
    pane.show();
    pane.QueryContacts(4, false, -1);
    CVirtualListCtrl* list = pane.List();
    QCoreApplication::processEvents();
    const QRect cell = list->visualRect(list->model()->index(1, 3));
    LeftClick(list->viewport(), cell.center());
    EXPECT_EQ(TickedRows(pane), std::set<int>{1});
    LeftClick(list->viewport(), cell.center());
    EXPECT_EQ(TickedRows(pane), std::set<int>{});
    // The check box of row 2.
    const QModelIndex box = list->model()->index(2, 0);
    list->model()->setData(box, Qt::Checked, Qt::CheckStateRole);
    list->clicked(box);
    EXPECT_EQ(TickedRows(pane), std::set<int>{2});
    EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "1");
    // Esc leaves the pane where it is.
    SendKey(list, Qt::Key_Escape);
    EXPECT_TRUE(pane.isVisible());
}

// The field dialogs ending with 1003 rebuild the columns from the fields.
// In English the built-in fields' columns are headed in English, while the
// database keeps their Chinese names; a name the user typed is shown as typed.
TEST_F(ContactFrame, BuiltInColumnsSpeakEnglishAndTypedNamesStay) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    std::map<QString, QString> headers;
    const std::vector<VisibleField>& fields = VisibleFieldRegistry::Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        headers[fields[i].name] =
            pane.List()->model()->headerData(static_cast<int>(i) + 2, Qt::Horizontal).toString();
    const std::pair<const char*, const char*> expected[] = {
        {"姓名", "Name"}, {"性别", "Sex"}, {"手机或小灵通", "Mobile or PHS"}, {"生日", "Birthday"}};
    for (const auto& [stored, shown] : expected)
        EXPECT_EQ(headers[QString::fromUtf8(stored)].toStdString(), shown) << stored;
    // The fixture's own field names are shown as they were typed.
    int typed = 0;
    for (const VisibleField& f : fields)
        if (f.fieldId > 20 && HasChinese(f.name)) {
            EXPECT_EQ(headers[f.name], f.name);
            ++typed;
        }
    EXPECT_GT(typed, 0);
    // The stored names are untouched and the mobile column is still found by its stored name.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM fieldDisplay WHERE name IN ('姓名','性别','手机或小灵通')"), 3);
    EXPECT_GE(VisibleFieldRegistry::IndexOfName(QStringLiteral("手机或小灵通")), 0);
}

// The sex and the industry are stored in Chinese, as the editor offers them;
// the English list shows them in English and the database keeps them. A
// value the user typed is shown as typed.
TEST_F(ContactFrame, StoredSexAndIndustryShowInTheUsersLanguage) {
    Exec("INSERT INTO ContactList (name, mobileNum, groupID, perNO, sex, conIndusty, displayIndex) VALUES"
         " ('a', '13000000001', 6, 40, '女', '教育/培训', 1), ('b', '13000000002', 6, 41, '男', '自营', 2),"
         " ('c', '13000000003', 6, 42, '未说', '', 3)");
    const struct {
        int language;
        QStringList sexes;
        QStringList industries;
    } cases[] = {
        {kLangEnglish, {"Female", "Male", "未说"}, {"Education/training", "自营", ""}},
        {kLangChinese, {"女", "男", "未说"}, {"教育/培训", "自营", ""}},
    };
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(SetUiLanguage(c.language));
        CDlgContactFrame pane;
        pane.QueryContacts(6, false, -1);
        ASSERT_EQ(pane.TotalRows(), 3);
        QStringList sexes;
        QStringList industries;
        for (int r = 0; r < 3; ++r) {
            sexes << pane.CellText(r, FieldColumn("sex"));
            industries << pane.CellText(r, FieldColumn("conIndusty"));
        }
        EXPECT_EQ(sexes, c.sexes);
        EXPECT_EQ(industries, c.industries);
        // A group of one contact: filtering its duplicates is greyed in the
        // row menu, whatever the language of the button's text.
        Exec("UPDATE ContactList SET groupID=7 WHERE perNO IN (41, 42)");
        pane.QueryContacts(6, false, -1);
        EXPECT_FALSE(MenuState(pane, -1).at(ControlName(ContactCommand::Duplicates)));
        Exec("UPDATE ContactList SET groupID=6 WHERE perNO IN (41, 42)");
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE sex='女' AND conIndusty='教育/培训'"), 1);
}

TEST_F(ContactFrame, FieldDialogsRebuildTheColumns) {
    CDlgContactFrame pane;
    pane.QueryContacts(4, false, -1);
    const int before = pane.List()->ColumnCount();
    for (ContactCommand command : {ContactCommand::CustomFieldsButton, ContactCommand::FieldDisplayButton}) {
        SCOPED_TRACE(int(command));
        Exec(command == ContactCommand::CustomFieldsButton
                 ? "UPDATE fieldDisplay SET isVisible=0 WHERE fieldID=2"
                 : "UPDATE fieldDisplay SET isVisible=0 WHERE fieldID=21");
        SetModalRunner([](QDialog&) { return 1003; });
        pane.OnCommand(command);
        EXPECT_EQ(pane.List()->ColumnCount(),
                  before - (command == ContactCommand::CustomFieldsButton ? 1 : 2));
        EXPECT_EQ(pane.TotalRows(), 6);
        EXPECT_EQ(pane.List()->model()->headerData(2, Qt::Horizontal).toString(),
                  VisibleFieldRegistry::DisplayNames().value(0));
    }
    // Another result leaves the columns alone.
    Exec("UPDATE fieldDisplay SET isVisible=1 WHERE fieldID IN (2, 21)");
    SetModalRunner([](QDialog&) { return 2; });
    pane.OnCommand(ContactCommand::FieldDisplayButton);
    EXPECT_EQ(pane.List()->ColumnCount(), before - 2);
    VisibleFieldRegistry::Rebuild(g_pDB);
}

// A sort made on the worker gives the order the list always had: pinyin by
// the column, rowid between equal values; the duplicates view ticks every
// repetition of a number after its first in that order. A second click
// while the first pass runs wins.
TEST_F(ContactFrame, SortsOnTheWorkerKeepPinyinOrderRowidTiesAndTicks) {
    GenerateContacts(20000, 4);
    VisibleFieldRegistry::Rebuild(g_pDB);
    const int name = FieldColumn("name");
    const int mobile = FieldColumn("mobileNum");
    struct Case {
        const char* label;
        int group;
        bool duplicates;
        int column;
        int clicks; // on the column's header, one right after the other
        const char* order;
        int arrow;
    } cases[] = {
        {"name ascending", 4, false, name, 1, "name collate pinyin ASC, rowid", 1},
        {"second click supersedes: descending", 4, false, name, 2, "name collate pinyin DESC, rowid", -1},
        {"third click: ascending again", 4, false, name, 3, "name collate pinyin ASC, rowid", 1},
        {"all contacts, mobile number", 0, false, mobile, 1, "mobileNum collate pinyin ASC, rowid", 1},
        {"duplicates view by name", 4, true, name, 1, "name collate pinyin ASC, rowid", 1},
        {"duplicates view, default order", 4, true, name, 0, "mobileNum, rowid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SortState::Pane(SortState::Kind::Normal).Reset();
        SortState::Pane(SortState::Kind::Duplicates).Reset();
        CDlgContactFrame pane;
        pane.resize(800, 400);
        pane.show();
        pane.QueryContacts(c.group, c.duplicates, -1);
        Settle(pane);
        const int column = c.column;
        if (!c.duplicates)
            pane.TickRow(0, true); // a sort clears the ticks
        for (int i = 0; i < c.clicks; ++i)
            ClickHeader(pane, column);
        Settle(pane);

        std::string where = c.group > 0 ? "groupID=" + std::to_string(c.group) : "1=1";
        if (c.duplicates)
            where += " AND mobileNum IN (SELECT mobileNum FROM contactList WHERE " + where +
                     " GROUP BY mobileNum HAVING COUNT(mobileNum)>1)";
        const std::vector<qint64> expected =
            Rowids("SELECT rowid FROM contactList WHERE " + where + " ORDER BY " + c.order);
        ASSERT_GT(expected.size(), 1000u);
        EXPECT_EQ(ShownRowids(pane), expected);
        EXPECT_EQ(Label(pane, ContactFrameControl::Total), QString::number(expected.size()));
        EXPECT_EQ(pane.List()->SortColumn(), c.arrow == 0 ? -1 : column);
        if (c.arrow != 0)
            EXPECT_EQ(pane.List()->SortDirection(), c.arrow);

        std::set<int> repeats;
        if (c.duplicates) {
            SqlStatement st(g_pDB,
                            "SELECT mobileNum FROM contactList WHERE " + where + " ORDER BY " + c.order);
            QString previous;
            for (int r = 0; st.step() == SQLITE_ROW; ++r) {
                if (r > 0 && st.qtext(0) == previous)
                    repeats.insert(r);
                previous = st.qtext(0);
            }
            // In number order every repetition follows its first.
            if (c.clicks == 0)
                ASSERT_FALSE(repeats.empty());
        }
        EXPECT_EQ(TickedRows(pane), repeats);
        EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), QString::number(repeats.size()));
    }
}

// While the pass of a sort runs, the window keeps turning its event loop,
// and the list it showed before stays there and answers.
TEST_F(ContactFrame, TheListAnswersWhileItsSortRuns) {
    GenerateContacts(60000, 4);
    CDlgContactFrame pane;
    pane.resize(800, 400);
    pane.show();
    pane.QueryContacts(4, false, -1);
    Settle(pane);
    const std::vector<qint64> before = ShownRowids(pane);
    const QString firstName = pane.CellText(0, FieldColumn("name"));

    int beats = 0;
    int beatsWhileSorting = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        ++beats;
        if (pane.Busy())
            ++beatsWhileSorting;
    });
    heartbeat.start();
    ClickHeader(pane, FieldColumn("name"));
    ASSERT_TRUE(pane.Busy());
    EXPECT_EQ(pane.Rows().Rowid(0), before.front());
    EXPECT_EQ(pane.CellText(0, FieldColumn("name")), firstName);
    EXPECT_EQ(pane.CellText(59000, 1), QStringLiteral("59001"));
    pane.TickRow(1, true); // the old list takes ticks meanwhile
    Settle(pane);
    heartbeat.stop();
    EXPECT_GE(beatsWhileSorting, 2) << "beats in all: " << beats;
    EXPECT_EQ(ShownRowids(pane),
              Rowids("SELECT rowid FROM contactList WHERE groupID=4 ORDER BY name COLLATE pinyin, rowid"));
    EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "0");

    // Any other query (another group, a requery after a delete) shows no
    // stale rows meanwhile: nothing can be ticked that is not in its list.
    pane.QueryContacts(0, false, -1);
    EXPECT_TRUE(pane.Busy());
    EXPECT_EQ(pane.TotalRows(), 0);
    EXPECT_EQ(Label(pane, ContactFrameControl::Total), "0");
    EXPECT_EQ(pane.List()->SortColumn(), -1);
    Settle(pane);
    EXPECT_EQ(pane.TotalRows(), Scalar("SELECT COUNT(*) FROM ContactList"));
}

// A group too large to count on the window's thread is counted on the
// worker: the list is empty until then, and a group chosen meanwhile wins.
TEST_F(ContactFrame, ALargeGroupIsCountedOnTheWorkerAndAStaleCountIsDropped) {
    GenerateContacts(30000, 4);
    CDlgContactFrame pane;
    pane.resize(800, 400);
    pane.show();
    pane.QueryContacts(4, false, -1);
    EXPECT_TRUE(pane.Busy());
    EXPECT_EQ(pane.TotalRows(), 0);
    Settle(pane);
    EXPECT_EQ(ShownRowids(pane),
              Rowids("SELECT rowid FROM contactList WHERE groupID=4 ORDER BY displayIndex, rowid"));
    EXPECT_EQ(Label(pane, ContactFrameControl::Total), "30006");

    // Another group clicked before the count arrives: its list stays.
    pane.QueryContacts(4, false, -1);
    pane.QueryContacts(1, false, -1);
    EXPECT_FALSE(pane.Busy());
    const std::vector<qint64> groupA =
        Rowids("SELECT rowid FROM contactList WHERE groupID=1 ORDER BY displayIndex, rowid");
    EXPECT_EQ(ShownRowids(pane), groupA);
    WaitUntil([] { return false; }, std::chrono::milliseconds(TimeBoundMs(300)));
    EXPECT_EQ(pane.GroupId(), 1);
    EXPECT_EQ(ShownRowids(pane), groupA);
    EXPECT_EQ(Label(pane, ContactFrameControl::Total), QString::number(groupA.size()));
}

// The range entries of the list's menu tick the same rows in the list's
// order, default or by name (pinyin, rowid between equal names), whether
// the window's thread ticks them or, past the first rows, the worker; a
// copy to a group then takes exactly those rows.
TEST_F(ContactFrame, LargeRangeTicksFollowTheListOrderAndCopyThoseRows) {
    constexpr int kRows = 30000;
    GenerateContacts(kRows, 7);
    VisibleFieldRegistry::Rebuild(g_pDB);
    struct Case {
        ContactCommand command;
        int row;         // the row the menu opens on
        bool fromAll;    // all rows ticked first
        int lo, hi;      // the rows ticked afterwards
        int byHand = -1; // the one row ticked by hand; the menu opens on empty space (row -1)
    } cases[] = {
        {ContactCommand::TickAbove, 25000, false, 0, 25000},
        {ContactCommand::TickBelow, 25000, false, 25000, kRows - 1},
        {ContactCommand::UntickAbove, 25000, true, 25001, kRows - 1},
        {ContactCommand::UntickBelow, 25000, true, 0, 24999},
        {ContactCommand::TickBelow, 100, false, 100, kRows - 1},
        {ContactCommand::TickAbove, 100, false, 0, 100},
        {ContactCommand::TickBetween, 29000, false, 100, 29000}, // between rows 100 and 29000, ticked by hand
        // On empty space the entries act on the ticked row: one shown, and
        // one far below the shown rows, which the worker finds.
        {ContactCommand::TickAbove, -1, false, 0, 3, 3},
        {ContactCommand::TickBelow, -1, false, 25000, kRows - 1, 25000},
    };
    for (bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "by name" : "default order");
        SortState::Pane(SortState::Kind::Normal).Reset();
        CDlgContactFrame pane;
        pane.resize(800, 400);
        pane.show();
        pane.QueryContacts(7, false, -1);
        Settle(pane);
        if (byName) {
            ClickHeader(pane, FieldColumn("name"));
            Settle(pane);
        }
        const std::vector<qint64> order =
            Rowids(std::string("SELECT rowid FROM contactList WHERE groupID=7 ORDER BY ") +
                   (byName ? "name COLLATE pinyin, rowid" : "displayIndex, rowid"));
        ASSERT_EQ(ShownRowids(pane), order);
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.command));
            pane.OnCommand(ContactCommand::UntickAll);
            if (c.fromAll)
                pane.OnCommand(ContactCommand::SelectAllButton);
            if (c.command == ContactCommand::TickBetween) {
                pane.TickRow(c.lo, true);
                pane.TickRow(c.hi, true);
            }
            if (c.byHand >= 0)
                pane.TickRow(c.byHand, true);
            std::unique_ptr<QMenu> menu = pane.CreateContextMenu(c.row);
            auto* entry = menu->findChild<QAction*>(QString::number(int(c.command)));
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(entry->isEnabled());
            pane.OnCommand(c.command);
            // Past the first rows the worker ticks, and the list keeps answering.
            if (c.row >= CDlgContactFrame::kRowsOnTheSpot || c.command == ContactCommand::TickBetween ||
                c.byHand >= CDlgContactFrame::kRowsOnTheSpot)
                EXPECT_TRUE(pane.JobRunning());
            ASSERT_TRUE(WaitForJob(pane));
            std::set<qint64> expected(order.begin() + c.lo, order.begin() + c.hi + 1);
            std::set<qint64> ticked;
            for (qint64 rowid : order)
                if (pane.Selection().IsTicked(rowid))
                    ticked.insert(rowid);
            EXPECT_EQ(ticked, expected);
            EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), QString::number(expected.size()));
        }

        // 复制到组 with the last range ticked: group B (2) gets copies of those rows.
        Exec("DELETE FROM ContactList WHERE groupID=2");
        std::vector<qint64> ticked;
        for (qint64 rowid : order)
            if (pane.Selection().IsTicked(rowid))
                ticked.push_back(rowid);
        SetModalRunner([](QDialog& dialog) { return ChooseGroupAndConfirm(dialog, 2); });
        pane.OnCommand(ContactCommand::CopyToGroup);
        ASSERT_TRUE(WaitForJob(pane));
        SetModalRunner({});
        std::string list;
        for (qint64 rowid : ticked)
            list += (list.empty() ? "" : ",") + std::to_string(rowid);
        const auto numbers = [](const std::string& where) {
            QStringList out;
            SqlStatement st(g_pDB,
                            "SELECT name || mobileNum FROM ContactList WHERE " + where + " ORDER BY 1");
            while (st.step() == SQLITE_ROW)
                out << st.qtext(0);
            return out;
        };
        EXPECT_EQ(numbers("groupID=2"), numbers("rowid IN(" + list + ")"));
    }
}

// Closing the pane, destroying it (the program ends) or its cancel button
// stop a sort: the list and the sort state stay as they were, the database
// is untouched, and the next click sorts ascending.
TEST_F(ContactFrame, CloseCancelOrDestroyStopTheSort) {
    GenerateContacts(60000, 4);
    VisibleFieldRegistry::Rebuild(g_pDB);
    const qint64 rows = Scalar("SELECT COUNT(*) FROM ContactList");
    const int name = FieldColumn("name");
    enum class How { Close, Cancel, Destroy };
    for (How how : {How::Close, How::Cancel, How::Destroy}) {
        SCOPED_TRACE(static_cast<int>(how));
        SortState::Pane(SortState::Kind::Normal).Reset();
        auto pane = std::make_unique<CDlgContactFrame>();
        pane->show();
        pane->QueryContacts(4, false, -1);
        Settle(*pane);
        const std::vector<qint64> before = ShownRowids(*pane);
        ClickHeader(*pane, name);
        ASSERT_TRUE(pane->Busy());
        QElapsedTimer stopping;
        stopping.start();
        switch (how) {
        case How::Close:
            pane->close();
            break;
        case How::Cancel:
            Child<QPushButton>(*pane, "cancelPass")->click();
            break;
        case How::Destroy:
            pane.reset();
            break;
        }
        EXPECT_LT(stopping.elapsed(), TimeBoundMs(2000));
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList"), rows);
        SqlStatement check(g_pDB, "PRAGMA quick_check");
        ASSERT_EQ(check.step(), SQLITE_ROW);
        EXPECT_EQ(check.qtext(0), QStringLiteral("ok"));
        if (!pane)
            continue;
        EXPECT_FALSE(pane->Busy());
        // A pass that ended before the stop must not land later either.
        QTest::qWait(300);
        EXPECT_EQ(ShownRowids(*pane), before);
        EXPECT_EQ(pane->List()->SortColumn(), -1);
        pane->show();
        ClickHeader(*pane, name);
        Settle(*pane);
        EXPECT_EQ(pane->List()->SortDirection(), 1);
        EXPECT_EQ(
            ShownRowids(*pane),
            Rowids("SELECT rowid FROM contactList WHERE groupID=4 ORDER BY name COLLATE pinyin, rowid"));
    }
}

TEST_F(ContactFrame, ACopyOrMoveThatFailsStoresNothingAndSaysSo) {
    // A contact named "FAIL" in group 4, last in its list, written past the
    // fixture's trigger: copying or moving it fails.
    Exec("DROP TRIGGER fail_insert;"
         "INSERT INTO ContactList (name, mobileNum, groupID, perNO, isDeleted, displayIndex)"
         " VALUES ('FAIL', '13900000009', 4, 50, 0, 99);"
         "CREATE TRIGGER fail_insert BEFORE INSERT ON ContactList WHEN NEW.name='FAIL'"
         " BEGIN SELECT RAISE(ABORT, 'x'); END;");
    const struct {
        ContactCommand command;
        const char* shown;
    } cases[] = {
        {ContactCommand::CopyToGroup, "未能将所选联系人复制到目标分组"},
        {ContactCommand::MoveToGroup, "未能将所选联系人移动到目标分组"},
    };
    SetModalRunner([](QDialog& dialog) { return ChooseGroupAndConfirm(dialog, 1); });
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.command));
        m_boxes.clear();
        CDlgContactFrame pane;
        pane.QueryContacts(4, false, -1);
        pane.OnCommand(ContactCommand::SelectAllButton);
        pane.OnCommand(c.command);
        ASSERT_TRUE(WaitForJob(pane));
        EXPECT_EQ(m_boxes.texts(), QStringList{QString::fromUtf8(c.shown)});
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE groupID=1"), 2);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ContactList WHERE groupID=4"), 7);
        // The ticks stay for another try.
        EXPECT_EQ(pane.TickedCount(), 7);
    }
    EXPECT_EQ(runLog().count(QStringLiteral("复制或移动分组出错了")), 2);
}

// The pane's long jobs on enough rows to be seen running: the generated
// contacts of group 7, every one ticked. A second connection can hold the
// database, so that a job waits for it for as long as a test needs.
class ContactFrameJobs : public ContactFrame {
protected:
    static constexpr int kRows = 5000;

    void TearDown() override {
        Release();
        ContactFrame::TearDown();
    }
    void Fill() {
        LoadContactsFixture();
        GenerateContacts(kRows, 7);
    }
    void Hold() {
        m_holder = OpenConnection(QString::fromUtf8(sqlite3_db_filename(g_pDB, "main")));
        ASSERT_NE(m_holder, nullptr);
        ASSERT_EQ(ExecSql(nullptr, m_holder, "BEGIN IMMEDIATE"), SQLITE_OK);
    }
    void Release() {
        if (!m_holder)
            return;
        EXPECT_EQ(ExecSql(nullptr, m_holder, "COMMIT"), SQLITE_OK);
        CloseConnection(m_holder);
        m_holder = nullptr;
    }
    // Group 7, all ticked, then `command`; copy and move go to group B (2).
    static void Start(CDlgContactFrame& pane, ContactCommand command) {
        pane.show();
        pane.QueryContacts(7, false, -1);
        pane.OnCommand(ContactCommand::SelectAllButton);
        ASSERT_EQ(pane.TickedCount(), kRows);
        SetModalRunner([](QDialog& dialog) { return ChooseGroupAndConfirm(dialog, 2); });
        pane.OnCommand(command);
    }
    // What a job may change, in one line.
    static std::string Digest() {
        SqlStatement st(g_pDB,
                        "SELECT COUNT(*), SUM(groupID), SUM(displayIndex), SUM(perNO) FROM ContactList");
        if (st.step() != SQLITE_ROW)
            return "?";
        return st.text(0) + "/" + st.text(1) + "/" + st.text(2) + "/" + st.text(3);
    }
    static std::string IntegrityCheck() {
        SqlStatement st(g_pDB, "PRAGMA integrity_check");
        return st.step() == SQLITE_ROW ? st.text(0) : "?";
    }

    sqlite3* m_holder = nullptr;
};

TEST_F(ContactFrameJobs, JobsRunWhileTheWindowAnswersAndEndAsBefore) {
    const struct {
        const char* label;
        ContactCommand command;
        const char* done; // 1 once the job has done its work
    } cases[] = {
        {"delete in a group view", ContactCommand::DeleteButton,
         "SELECT COUNT(*) = 0 FROM ContactList WHERE groupID=7"},
        // Group B held 张三 only; the copies' perNOs are one block.
        {"copy to a group", ContactCommand::CopyToGroup,
         "SELECT COUNT(*) = 5000 AND MAX(perNO) - MIN(perNO) = 4999 AND"
         " (SELECT COUNT(*) FROM ContactList WHERE groupID=7) = 5000"
         " FROM ContactList WHERE groupID=2 AND mobileNum <> '13800000001'"},
        {"move to a group", ContactCommand::MoveToGroup,
         "SELECT COUNT(*) = 5001 AND (SELECT COUNT(*) FROM ContactList WHERE groupID=7) = 0"
         " FROM ContactList WHERE groupID=2"},
        {"move to top", ContactCommand::MoveTickedToTop,
         "SELECT COUNT(*) = 5000 FROM ContactList WHERE displayIndex < 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fill();
        m_boxes.clear();
        CDlgContactFrame pane;
        Hold();
        // The heartbeat: the window's event loop turning while the job waits.
        int beats = 0;
        QTimer heartbeat;
        heartbeat.setInterval(10);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { beats += pane.Busy() ? 1 : 0; });
        heartbeat.start();
        Start(pane, c.command);
        ASSERT_TRUE(pane.Busy());
        // The buttons are off and the list takes no commands meanwhile.
        EXPECT_FALSE(Enabled(pane, ContactCommand::DeleteButton));
        EXPECT_FALSE(Enabled(pane, ContactCommand::AddContactButton));
        pane.OnCommand(ContactCommand::UntickAll);
        EXPECT_EQ(pane.TickedCount(), kRows);
        // The event loop turns while the job waits; after about a second
        // the progress and the way to stop show (seen once: it takes that second).
        ASSERT_TRUE(QTest::qWaitFor([&] { return beats >= 10; }, TimeBoundMs(10000)));
        if (c.command == ContactCommand::DeleteButton) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Child<QPushButton>(pane, "cancelJob")->isHidden(); },
                                        TimeBoundMs(10000)));
            EXPECT_FALSE(Child<QProgressBar>(pane, "jobProgress")->isHidden());
        }
        Release();
        ASSERT_TRUE(WaitForJob(pane));
        EXPECT_EQ(Scalar(c.done), 1);
        EXPECT_TRUE(Enabled(pane, ContactCommand::AddContactButton));
        EXPECT_TRUE(Child<QPushButton>(pane, "cancelJob")->isHidden());
        EXPECT_EQ(Label(pane, ContactFrameControl::Ticked), "0");
        EXPECT_EQ(IntegrityCheck(), "ok");
    }
    EXPECT_FALSE(runLog().contains(QStringLiteral("出错了")));
}

TEST_F(ContactFrameJobs, CancelCloseAndDestructionStopTheJobAndStoreNothing) {
    enum class Stop { Cancel, Close, Destroy };
    const struct {
        const char* label;
        ContactCommand command;
        Stop stop;
    } cases[] = {
        {"cancel a copy", ContactCommand::CopyToGroup, Stop::Cancel},
        {"close during a delete", ContactCommand::DeleteButton, Stop::Close},
        {"destroy during move to top", ContactCommand::MoveTickedToTop, Stop::Destroy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fill();
        const std::string before = Digest();
        m_boxes.clear();
        auto pane = std::make_unique<CDlgContactFrame>();
        Hold();
        Start(*pane, c.command);
        ASSERT_TRUE(pane->Busy());
        if (c.stop == Stop::Cancel)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Child<QPushButton>(*pane, "cancelJob")->isHidden(); },
                                        TimeBoundMs(10000)));
        else
            QTest::qWait(50);
        const QStringList shown = m_boxes.texts();
        QElapsedTimer stopping;
        stopping.start();
        switch (c.stop) {
        case Stop::Cancel:
            Click(*pane, "cancelJob");
            ASSERT_TRUE(WaitForJob(*pane));
            break;
        case Stop::Close:
            pane->close();
            EXPECT_FALSE(pane->Busy());
            break;
        case Stop::Destroy:
            pane.reset();
            break;
        }
        // Joined while the other writer still holds the database.
        EXPECT_LT(stopping.elapsed(), TimeBoundMs(3000));
        Release();
        QCoreApplication::processEvents();
        EXPECT_EQ(Digest(), before);
        EXPECT_EQ(IntegrityCheck(), "ok");
        // Nothing reported: the user stopped it. The ticks stay for another try.
        EXPECT_EQ(m_boxes.texts(), shown);
        if (pane) {
            EXPECT_EQ(pane->TickedCount(), kRows);
            EXPECT_TRUE(Enabled(*pane, ContactCommand::DeleteButton));
        }
    }
    EXPECT_FALSE(runLog().contains(QStringLiteral("出错了")));

    // Stopped while it writes: all of it or none of it is stored.
    Fill();
    const std::string before = Digest();
    {
        CDlgContactFrame pane;
        Start(pane, ContactCommand::DeleteButton);
        QTest::qWaitFor([&] { return Child<QProgressBar>(pane, "jobProgress")->value() > 0 || !pane.Busy(); },
                        TimeBoundMs(10000));
        pane.close();
        EXPECT_FALSE(pane.Busy());
    }
    const qint64 left = Scalar("SELECT COUNT(*) FROM ContactList WHERE groupID=7");
    EXPECT_TRUE(left == 0 || (left == kRows && Digest() == before)) << left;
    EXPECT_EQ(IntegrityCheck(), "ok");
}

} // namespace
