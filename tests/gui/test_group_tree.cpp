// The main window's group tree on the contacts fixture: what it shows, the
// view each node brings up, and adding, deleting, renaming and moving groups
// through its menu and label editing.
#include "core/app_globals.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/contacts/contact_frame.h"
#include "gui/contacts/entry_dialogs.h"
#include "gui/main/main_window.h"
#include "gui/sms/msg_record_view.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "platform/ini.h"
#include "sms/sent_records.h"
#include "tests/support/contact_generator.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/ftp_server.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The exact box text for a missing right; the rights tests compare the whole list of shown boxes
// against it.
const QString kRightsText = QStringLiteral("您没有相应权限进行此操作.");

// "text#code[children]" of the items below `item`, in tree order.
QString Describe(const QTreeWidgetItem* item) {
    // Walks children in tree order and brackets only items that have children. The passed item's
    // own text is left out, so describing the invisible root gives the whole tree.
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        QString text = child->text(0) + QLatin1Char('#') + QString::number(TreeItemData(child));
        if (child->childCount() > 0)
            text += QLatin1Char('[') + Describe(child) + QLatin1Char(']');
        children << text;
    }
    return children.join(QLatin1Char(','));
}

// One menu entry as the test saw it: "id" plus "-" when greyed.
struct MenuSeen {
    // Each enabled entry is its data id; a greyed one adds "-". Submenus are flattened and
    // separators dropped.
    QStringList entries;
};

class GroupTree : public ServiceTest {
protected:
    void SetUp() override {
        // The order matters: the service base, then the contacts fixture, then the account ini,
        // then the modal runner.
        ServiceTest::SetUp();
        LoadContactsFixture();
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        ini::WriteString(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7"),
                         QStringLiteral("1"));
        // The runner records every modal's class name. For the group chooser it notes its mode and
        // current group. It gives each add-group dialog the next queued name and returns 1003, and
        // hands any other dialog to m_onModal or cancels it.
        m_previousRunner = SetModalRunner([this](QDialog& dialog) {
            m_modals << QString::fromLatin1(dialog.metaObject()->className());
            if (auto* chooser = qobject_cast<CDlgChooseGroup*>(&dialog))
                m_chooserMode = {chooser->m_treeMode, chooser->m_currentGroup};
            if (auto* add = qobject_cast<CDlgAddGroup*>(&dialog)) {
                // With no name queued the add dialog is cancelled, so an add the test did not
                // prepare changes nothing.
                if (m_groupNames.empty())
                    return int(IDCANCEL);
                add->m_text = m_groupNames.front();
                m_groupNames.erase(m_groupNames.begin());
                return 1003;
            }
            return m_onModal ? m_onModal(dialog) : int(IDCANCEL);
        });
    }
    void TearDown() override {
        // The window goes first, while the test's runner is still installed; then the saved runner
        // comes back, and the ini path is cleared so later tests do not write into this folder's
        // file.
        m_window.reset();
        SetModalRunner(m_previousRunner);
        g_strAccountIni.clear();
        ServiceTest::TearDown();
    }

    // The GetAllInfo2 answer is scripted before the window is built, so its ROLES decide which
    // nodes appear (see the roles cases). rights becomes the window's rights list; the default
    // {"AD"} lets every command run.
    CCorvelaneDlg& open(const std::string& roles = "0", const QStringList& rights = {QStringLiteral("AD")}) {
        m_main->script("GetAllInfo2", LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", roles}}));
        m_window = std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(rights));
        m_window->show();
        // Both waits run before the popup runner is set, so start-up is finished before any
        // right-click in a test.
        EXPECT_TRUE(WaitUntil([&] { return m_window->commandsReady(); }));
        // Start-up's first timer ends the busy state and selects the first group.
        EXPECT_TRUE(WaitUntil([&] { return m_window->timer(1) && !m_window->timer(1)->isActive(); }));
        // Replaces showing the menu: records what it would show and returns the entry whose id
        // equals m_menuChoice. That is 0 by default, which no expected id uses, so nothing runs
        // unless a test sets it.
        m_window->setPopupMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            MenuSeen seen;
            QAction* chosen = nullptr;
            // A std::function is needed so the lambda can call itself for submenus.
            std::function<void(QMenu&)> walk = [&](QMenu& m) {
                for (QAction* a : m.actions()) {
                    if (a->menu()) {
                        walk(*a->menu());
                        continue;
                    }
                    if (a->isSeparator())
                        continue;
                    seen.entries << QString::number(a->data().toInt()) + (a->isEnabled() ? "" : "-");
                    if (a->data().toInt() == m_menuChoice)
                        chosen = a;
                }
            };
            walk(menu);
            m_menus.push_back(seen);
            return chosen;
        });
        return *m_window;
    }
    QTreeWidget* tree() const { return m_window->tree(); }
    // Searches the whole tree, with no start item, for the node carrying code.
    QTreeWidgetItem* item(qint64 code) const { return FindTreeItemByData(tree(), nullptr, code); }
    // Describes the children of the first top-level node, the contacts node.
    QString contactsBranch() const { return Describe(tree()->topLevelItem(0)); }

    // The label editor of the tree, once it is open.
    QLineEdit* editor() const {
        // The tree's label editor is a QLineEdit child; it counts as open only while visible.
        for (QLineEdit* e : tree()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // Types `text` into the open label editor and presses Enter.
    void finishEdit(const QString& text) {
        QLineEdit* e = nullptr;
        // Waits for the editor, since F2 or the rename command may open it asynchronously.
        ASSERT_TRUE(WaitUntil([&] { return (e = editor()) != nullptr; }));
        e->setText(text);
        SendKey(e, Qt::Key_Return);
        // The 50 ms wait always times out; it only lets the queued rename handling run before the
        // test checks the result.
        ASSERT_TRUE(WaitUntil([&] { return editor() == nullptr; }));
        // The edit is handled after the editor closed.
        WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    // Waits until the contact pane's job (a group delete) has ended.
    void settle() const {
        // The bound is TimeBoundMs(60000), so large deletes on slow machines still finish inside
        // it.
        ASSERT_TRUE(WaitUntil([&] { return !m_window->ContactPane()->JobRunning(); },
                              std::chrono::milliseconds(TimeBoundMs(60000))));
    }
    static std::string IntegrityCheck() {
        SqlStatement st(g_pDB, "PRAGMA integrity_check");
        return st.step() == SQLITE_ROW ? st.text(0) : "?";
    }

    static QStringList Groups() {
        QStringList rows;
        // Ordered by GroupID, then rowid, so a repeated id would show up as two adjacent rows;
        // each row reads "id:name:master".
        SqlStatement st(g_pDB,
                        "SELECT GroupID, GroupName, MasterID FROM ContactGroup ORDER BY GroupID, rowid");
        while (st.step() == SQLITE_ROW)
            rows << QStringLiteral("%1:%2:%3").arg(st.int64(0)).arg(st.qtext(1)).arg(st.int64(2));
        return rows;
    }
    static qint64 Count(const std::string& sql) {
        SqlStatement st(g_pDB, sql);
        // -1 marks a query that returned no row.
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }
    static void Exec(const char* sql) {
        std::string error;
        // Fails the test with SQLite's error text when a setup statement does not succeed.
        ASSERT_EQ(ExecSql(&error, g_pDB, sql), SQLITE_OK) << error;
    }

    std::unique_ptr<CCorvelaneDlg> m_window;
    ModalRunner m_previousRunner;
    QStringList m_modals;
    // Consumed front first, one name per add dialog.
    std::vector<QString> m_groupNames;
    // The chooser's tree mode and current group; {-1,-1} until a chooser opens.
    std::pair<int, qint64> m_chooserMode{-1, -1};
    // Answers modals other than the add dialog; when unset they are cancelled.
    std::function<int(QDialog&)> m_onModal;
    std::vector<MenuSeen> m_menus;
    int m_menuChoice = 0;
};

// "OPpw" then twenty flags, the right'th one "0" and the rest "1". For right 4 the list is
// "OPpw","1","1","1","0", then sixteen more "1", 21 entries in all.
QStringList OperatorRightsWithout(int right) {
    QStringList rights{QStringLiteral("OPpw")};
    for (int i = 1; i <= 20; ++i)
        rights << (i == right ? QStringLiteral("0") : QStringLiteral("1"));
    return rights;
}

// Besides the fixed nodes, only A, B, C and D may show under the contacts node.
TEST_F(GroupTree, ShowsPlacedGroupsAndTheNodesTheServiceAllows) {
    // Two groups naming each other as parent, besides the fixture's E under
    // the missing group 99: none of them can be placed.
    Exec("INSERT INTO ContactGroup VALUES(6, 'F', 7), (7, 'G', 6)");
    const QString channel = QStringLiteral("[草稿箱#%1,发送失败记录#%2,发送成功记录#%3]");
    // Builds a channel's three record nodes from its base code: records(1000002000) gives
    // 草稿箱#1000002001, 发送失败记录#1000002002, 发送成功记录#1000002003.
    auto records = [&](qint64 code) { return channel.arg(code + 1).arg(code + 2).arg(code + 3); };
    const QString contacts = QStringLiteral("联系人#0[A#1[B#2[C#3]],D#4]");
    const QString sms = QStringLiteral("短信#1000000000[草稿箱#1000000001,发送失败记录#1000000002,"
                                       "发送成功记录#1000000003,已接收记录#1000000004,调查记录#1000000005]");
    struct Case {
        std::string roles;
        QString tree;
    };
    // 43008 = 0x8000 | 0x2000 (fax) | 0x0800 (tasks).
    const Case cases[] = {
        {"0", contacts + "," + sms + ",任务列表#1000001000,传真#1000002000" + records(1000002000) +
                  ",邮件#1000003000" + records(1000003000) + ",彩信#1000004000" + records(1000004000) +
                  ",语音#1000005000" + records(1000005000) + ",网络管理#1000006000,网信管理#1000007000"},
        {"43008", contacts + "," + sms + ",邮件#1000003000" + records(1000003000) + ",彩信#1000004000" +
                      records(1000004000) + ",语音#1000005000" + records(1000005000) +
                      ",网络管理#1000006000,网信管理#1000007000"},
    };
    // A new window per case, since the roles are read when the window is made.
    for (const Case& c : cases) {
        open(c.roles);
        EXPECT_EQ(Describe(tree()->invisibleRootItem()), c.tree) << c.roles;
        m_window.reset();
    }
}

// Every node carries a picture of its kind: the kinds are told apart, and
// nodes of one kind (a channel's record nodes, groups at one depth) look
// alike, also a group added after the fill.
TEST_F(GroupTree, EveryNodeKindHasItsOwnPicture) {
    // A top-level group and a subgroup under D are added after the fill, so their pictures are
    // checked too.
    open();
    m_groupNames = {QStringLiteral("顶层"), QStringLiteral("下层")};
    m_window->SelectNode(node::Contacts);
    m_window->OnGroupCommand(GroupCommand::AddGroup);
    m_window->SelectNode(4);
    m_window->OnGroupCommand(GroupCommand::AddGroup);
    // No box may appear, otherwise the adds failed and the counts below would be off.
    ASSERT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();

    // Codes between 0 and kFirstFixedNode are groups, split by whether their parent is the
    // contacts node. Received, survey and every multiple of 1000 (including the contacts node's 0)
    // form a kind of their own. Anything else is a record kind by code % 1000: 1000002002 is
    // "record 2".
    auto kindOf = [&](const QTreeWidgetItem* item) -> QString {
        const qint64 code = TreeItemData(item);
        if (code > 0 && code < node::kFirstFixedNode)
            return item->parent() == tree()->topLevelItem(0) ? QStringLiteral("group")
                                                             : QStringLiteral("subgroup");
        if (code == node::Received || code == node::Survey || code % 1000 == 0)
            return QString::number(code);
        return QStringLiteral("record %1").arg(code % 1000); // draft, failed, sent of any channel
    };
    std::map<QString, QImage> pictures;
    std::map<QString, int> counts;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* item = parent->child(i);
            const QString kind = kindOf(item);
            // Each icon is rendered at 16×16 and compared as an image, so equal pictures count as
            // equal even when they come from different QIcon objects.
            const QImage picture = item->icon(0).pixmap(16, 16).toImage();
            EXPECT_FALSE(picture.isNull()) << item->text(0).toStdString();
            if (picture.isNull())
                continue;
            ++counts[kind];
            // The first picture of a kind is the reference; every later node of that kind must
            // match it.
            auto [seen, added] = pictures.emplace(kind, picture);
            if (!added)
                EXPECT_EQ(seen->second, picture) << item->text(0).toStdString() << " differs from its kind";
            walk(item);
        }
    };
    walk(tree()->invisibleRootItem());
    // 联系人, two kinds of group, five channels, three record kinds,
    // received, survey, tasks, network management, net messages.
    EXPECT_EQ(pictures.size(), 16u);
    EXPECT_EQ(counts[QStringLiteral("group")], 3);    // A, D, 顶层
    EXPECT_EQ(counts[QStringLiteral("subgroup")], 3); // B, C, 下层
    EXPECT_EQ(counts[QStringLiteral("record 1")], 5); // a draft box for each channel
    for (auto a = pictures.begin(); a != pictures.end(); ++a)
        for (auto b = std::next(a); b != pictures.end(); ++b)
            EXPECT_NE(a->second, b->second) << a->first.toStdString() << " and " << b->first.toStdString();
}

// For each node the test checks the current item, the selected group, the caption path joined by
// "->", an empty status field 2 and the view shown. currentGroup is -1 off the contacts branch, 0
// on the contacts node and the id on a group.
TEST_F(GroupTree, SelectingANodeShowsItsViewAndCaption) {
    open();
    struct Case {
        qint64 code;
        const char* viewClass; // "": the view shown before stays
        int group;
        const char* caption;
    };
    const Case cases[] = {
        {node::Sms + 1, "CDlgMsgRecord", -1, "短信->草稿箱"},
        {node::Received, "CDlgMsgRecord1Received", -1, "短信->已接收记录"},
        {node::Sms, "", -1, "短信"},
        {node::Survey, "CDlgMsgRecord", -1, "短信->调查记录"},
        {node::Tasks, "CDlgTask", -1, "任务列表"},
        {node::Fax + 2, "CDlgMsgRecord", -1, "传真->发送失败记录"},
        {node::Email + 3, "CDlgMsgRecord", -1, "邮件->发送成功记录"},
        {node::Mms + 1, "CDlgMsgRecord", -1, "彩信->草稿箱"},
        {node::Voice + 2, "CDlgMsgRecord", -1, "语音->发送失败记录"},
        {node::Voice, "", -1, "语音"},
        {node::NetManagement, "CDlgNetMGT", -1, "网络管理"},
        {node::NetMessages, "CDlgNetMGT", -1, "网信管理"},
        {3, "CDlgContactFrame", 3, "联系人->A->B->C"},
        {node::Contacts, "CDlgContactFrame", 0, "联系人"},
        {4, "CDlgContactFrame", 4, "联系人->D"},
    };
    // Keyed by view class; five classes are expected over all cases.
    std::map<QString, QWidget*> made;
    for (const Case& c : cases) {
        QWidget* before = m_window->currentView();
        m_window->SelectNode(c.code);
        EXPECT_EQ(TreeItemData(tree()->currentItem()), c.code);
        EXPECT_EQ(m_window->currentGroup(), c.group) << c.code;
        EXPECT_EQ(m_window->groupCaption(), QString::fromUtf8(c.caption)) << c.code;
        EXPECT_TRUE(m_window->statusText(2).isEmpty()) << c.code;
        QWidget* view = m_window->currentView();
        // An empty class means the node shows no view of its own and the previous one stays.
        if (!*c.viewClass) {
            EXPECT_EQ(view, before) << c.code;
            continue;
        }
        ASSERT_NE(view, nullptr) << c.code;
        EXPECT_EQ(QLatin1String(view->metaObject()->className()), QLatin1String(c.viewClass)) << c.code;
        EXPECT_TRUE(view->isVisible()) << c.code;
        // Each view is made once and kept.
        auto [it, first] = made.emplace(QString::fromLatin1(c.viewClass), view);
        EXPECT_EQ(it->second, view) << c.code;
    }
    EXPECT_EQ(made.size(), 5u);
    // The pane shows the group selected last.
    EXPECT_EQ(m_window->ContactPane()->GroupId(), 4);
    int visible = 0;
    for (auto& [name, view] : made)
        visible += view->isVisible() ? 1 : 0;
    // Only one view may be visible after all the switches.
    EXPECT_EQ(visible, 1);
}

// isDraft 0, isFail 0 and sendType 1 put the row under SMS sent records, so only Sms+3 lists one
// row and every other record node lists none.
TEST_F(GroupTree, RecordViewForEachRecordNode) {
    // One SMS sent record, so that node has a row to select.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO sendInfo (content,submitTime,isDraft,isFail,sendID,sendType) "
                      "VALUES ('hello','2024-05-01 08:00:00',0,0,41,1)"),
              SQLITE_OK);
    open();
    QWidget* page = nullptr;
    // Each record node must bring up the same CDlgMsgRecord page, switched to that node's code and
    // filter.
    for (const qint64 code : RecordCategoryCodes()) {
        m_window->SelectNode(code);
        auto* view = qobject_cast<CDlgMsgRecord*>(m_window->currentView());
        ASSERT_NE(view, nullptr) << code;
        EXPECT_TRUE(view->isVisible()) << code;
        // One page serves every record node, queried for the node chosen.
        if (!page)
            page = view;
        EXPECT_EQ(view, page) << code;
        EXPECT_EQ(view->Code(), code);
        EXPECT_TRUE(view->ListStatement().contains(RecordCategoryFor(code)->filter)) << code;
        EXPECT_EQ(view->RecordList()->ItemCount(), code == node::Sms + 3 ? 1 : 0) << code;
    }
    // Another record chosen: "正在处理..." shows until its recipients are in.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO sendInfo (content,submitTime,isDraft,isFail,sendID,sendType) "
                      "VALUES ('older','2024-04-01 08:00:00',0,0,40,1)"),
              SQLITE_OK);
    // Reselecting the node requeries, so the second row now shows as well.
    m_window->SelectNode(node::Sms + 3);
    auto* view = static_cast<CDlgMsgRecord*>(m_window->currentView());
    ASSERT_EQ(view->RecordList()->ItemCount(), 2);
    // Row 1 is expected to be the record with sendID 40. Status field 2 reads "正在处理..." right
    // after the selection and is empty once the recipients have loaded.
    view->RecordList()->setCurrentIndex(view->RecordList()->model()->index(1, 0));
    EXPECT_EQ(m_window->statusText(2), QStringLiteral("正在处理..."));
    EXPECT_TRUE(WaitUntil([&] { return view->CurrentSendId() == 40; }));
    EXPECT_TRUE(m_window->statusText(2).isEmpty());

    // A rebuilt database renumbers rowids: the page queries again and the
    // selection starts afresh.
    view->RecordList()->clearSelection();
    view->OnHeaderClicked(0);
    m_window->RequeryRecordViews();
    // After the requery the statement ends with the submitTime DESC, rowid order, and the selected
    // id is expected to be 41, the newer record.
    EXPECT_TRUE(view->ListStatement().endsWith(QLatin1String(" ORDER BY submitTime DESC, rowid")));
    EXPECT_EQ(view->GetDbIDofSelected(), std::vector<qint64>{41});
}

TEST_F(GroupTree, MenuOnlyOnContactNodes) {
    open();
    // Only the contacts branch is expanded, so the group items have on-screen rectangles to click.
    tree()->collapseAll();
    item(node::Contacts)->setExpanded(true);
    struct Case {
        qint64 code; // -1: empty space below the items
        QStringList entries;
    };
    // On a group every entry is enabled. On the contacts node only 10001 and 10005 to 10007 are,
    // with 10002 to 10004 and 32776 greyed.
    const QStringList all{"10001", "10002", "10003", "10004", "32776", "10005", "10006", "10007"};
    const Case cases[] = {
        {node::Contacts, {"10001", "10002-", "10003-", "10004-", "32776-", "10005", "10006", "10007"}},
        {1, all},
        {node::Sms, {}},
        {node::NetMessages, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        m_menus.clear();
        // Three pixels above the viewport's bottom; the assert makes sure no item is there for the
        // empty-space case.
        QPoint pos(5, tree()->viewport()->height() - 3);
        if (c.code >= 0)
            pos = tree()->visualItemRect(item(c.code)).center();
        else
            ASSERT_EQ(tree()->itemAt(pos), nullptr);
        m_window->OnTreeRightClick(pos);
        if (c.entries.isEmpty()) {
            EXPECT_TRUE(m_menus.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(m_menus.size(), 1u) << c.code;
        EXPECT_EQ(m_menus[0].entries, c.entries) << c.code;
        // The right-click also selects the node, so currentGroup follows the clicked code.
        EXPECT_EQ(m_window->currentGroup(), c.code);
    }
    // A greyed entry does nothing; an entry chosen on a group runs.
    m_menuChoice = int(GroupCommand::NewContact);
    m_window->OnTreeRightClick(tree()->visualItemRect(item(node::Contacts)).center());
    EXPECT_TRUE(m_modals.isEmpty());
    m_window->OnTreeRightClick(tree()->visualItemRect(item(4)).center());
    EXPECT_EQ(m_modals, QStringList{"CDlgContactInfo"});
}

TEST_F(GroupTree, AddRefusesTakenNamesAndNeverRepeatsAnId) {
    open();
    const QStringList before = Groups();
    // A record node's name, the contacts node's name, an existing group and a fixed node's name
    // are all refused with LoadStr(342), and nothing is stored.
    for (const QString& taken : {QStringLiteral("草稿箱"), QStringLiteral("联系人"), QStringLiteral("C"),
                                 QStringLiteral("网信管理")}) {
        m_boxes->clear();
        m_groupNames = {taken};
        m_window->SelectNode(1);
        m_window->OnGroupCommand(GroupCommand::AddGroup);
        EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(342)}) << taken.toStdString();
        EXPECT_EQ(Groups(), before);
    }
    // A group stored behind the tree's back takes id 6; the next add must not.
    Exec("INSERT INTO ContactGroup VALUES(6, 'X', 0)");
    m_boxes->clear();
    m_groupNames = {QStringLiteral("新组"), QStringLiteral("O'Brien")};
    m_window->SelectNode(4);
    m_window->OnGroupCommand(GroupCommand::AddGroup);
    m_window->SelectNode(node::Contacts);
    m_window->OnGroupCommand(GroupCommand::AddGroup);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(Groups(), before + QStringList({"6:X:0", "7:新组:4", "8:O'Brien:0"}));
    EXPECT_EQ(contactsBranch(), QStringLiteral("A#1[B#2[C#3]],D#4[新组#7],O'Brien#8"));
}

TEST_F(GroupTree, DeleteAsksOnlyForAGroupWithSubgroups) {
    open();
    // A leaf: no question.
    m_window->SelectNode(3);
    m_window->OnGroupCommand(GroupCommand::DeleteGroup);
    settle();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(contactsBranch(), QStringLiteral("A#1[B#2],D#4"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList WHERE groupID=3"), 0);
    // With subgroups: one question; No keeps everything.
    m_boxes->queueAnswer(IDNO);
    m_window->SelectNode(1);
    m_window->OnGroupCommand(GroupCommand::DeleteGroup);
    settle();
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(343)});
    EXPECT_EQ(contactsBranch(), QStringLiteral("A#1[B#2],D#4"));
    m_boxes->clear();
    m_window->SelectNode(1);
    // The second attempt on A has no answer queued; it ends with A and B and their contacts gone
    // while D keeps its 6 contacts and the fixture's E under 99 stays.
    m_window->OnGroupCommand(GroupCommand::DeleteGroup);
    settle();
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(343)});
    EXPECT_EQ(contactsBranch(), QStringLiteral("D#4"));
    EXPECT_EQ(Groups(), (QStringList{"4:D:0", "5:E:99"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList WHERE groupID IN(1,2)"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList WHERE groupID=4"), 6);
    // The contacts node is never deleted.
    m_boxes->clear();
    // On the contacts node, delete shows nothing and removes nothing.
    m_window->SelectNode(node::Contacts);
    m_window->OnGroupCommand(GroupCommand::DeleteGroup);
    settle();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), QStringLiteral("联系人"));
}

TEST_F(GroupTree, AFailureLeavesTreeAndDatabaseAsTheyWere) {
    open();
    struct Case {
        const char* trigger;
        std::function<void()> act;
        QString shown;
    };
    // Each trigger makes one statement of a command fail. The delete trigger only fires for
    // contacts of C, A's grandchild, so the failure comes midway through the delete and the rows
    // already deleted must come back.
    const Case cases[] = {
        {"CREATE TRIGGER t BEFORE INSERT ON ContactGroup BEGIN SELECT RAISE(ABORT, 'no'); END",
         [this] {
             m_groupNames = {QStringLiteral("新")};
             m_window->SelectNode(1);
             m_window->OnGroupCommand(GroupCommand::AddGroup);
         },
         QStringLiteral("新建分组失败!")},
        {"CREATE TRIGGER t BEFORE DELETE ON ContactList WHEN OLD.groupID=3 BEGIN SELECT RAISE(ABORT, 'no'); "
         "END",
         [this] {
             m_window->SelectNode(1);
             m_window->OnGroupCommand(GroupCommand::DeleteGroup);
             settle();
         },
         QStringLiteral("删除分组失败!")},
        {"CREATE TRIGGER t BEFORE UPDATE ON ContactGroup BEGIN SELECT RAISE(ABORT, 'no'); END",
         [this] {
             m_window->SelectNode(2);
             m_window->OnGroupCommand(GroupCommand::RenameGroup);
             finishEdit(QStringLiteral("新"));
         },
         QStringLiteral("重命名失败!")},
    };
    const QStringList groups = Groups();
    const QString shown = contactsBranch();
    const qint64 contacts = Count("SELECT COUNT(*) FROM ContactList");
    for (const Case& c : cases) {
        Exec(c.trigger);
        m_boxes->clear();
        c.act();
        // value() on index -1 gives an empty string, so a missing failure box fails the comparison
        // instead of crashing.
        EXPECT_EQ(m_boxes->texts().value(m_boxes->texts().size() - 1), c.shown) << c.trigger;
        EXPECT_EQ(contactsBranch(), shown) << c.trigger;
        EXPECT_EQ(Groups(), groups) << c.trigger;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList"), contacts) << c.trigger;
        Exec("DROP TRIGGER t");
    }
}

// A group of many contacts is deleted on the contact pane's worker: the
// window keeps turning, the tree's writing commands are greyed and refused
// meanwhile, and at the end the group's rows are gone, all of them and no
// other, and its node with them.
TEST_F(GroupTree, ALargeGroupIsDeletedOnTheWorkerWhileTheWindowAnswers) {
    // D gets 30000 more contacts, making the delete long enough to observe.
    GenerateContacts(30000, 4);
    open();
    const qint64 others = Count("SELECT COUNT(*) FROM ContactList WHERE groupID<>4");
    // Another writer holds the database: the delete waits for it, visibly.
    sqlite3* holder = OpenConnection(QString::fromUtf8(sqlite3_db_filename(g_pDB, "main")));
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(ExecSql(nullptr, holder, "BEGIN IMMEDIATE"), SQLITE_OK);
    int beats = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // Counts ticks while the job runs; reaching 10 shows the event loop keeps running during the
    // delete.
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { beats += m_window->ContactPane()->JobRunning() ? 1 : 0; });
    heartbeat.start();

    m_menuChoice = int(GroupCommand::DeleteGroup);
    m_window->OnTreeRightClick(tree()->visualItemRect(item(4)).center());
    CDlgContactFrame* pane = m_window->ContactPane();
    ASSERT_TRUE(pane->JobRunning());
    ASSERT_TRUE(WaitUntil([&] { return beats >= 10; }, std::chrono::milliseconds(TimeBoundMs(10000))));
    // The pane's progress row, with its way out, shows after about a second.
    ASSERT_TRUE(WaitUntil([&] { return !Child<QPushButton>(*pane, "cancelJob")->isHidden(); },
                          std::chrono::milliseconds(TimeBoundMs(10000))));
    // Every entry of the tree's menu is greyed, and a command asked for anyway does nothing.
    m_menus.clear();
    m_menuChoice = int(GroupCommand::AddGroup);
    m_groupNames = {QStringLiteral("新")};
    // A right-click on A mid-job shows a menu, but every entry carries the greyed mark.
    m_window->OnTreeRightClick(tree()->visualItemRect(item(1)).center());
    ASSERT_EQ(m_menus.size(), 1u);
    for (const QString& entry : m_menus[0].entries)
        EXPECT_TRUE(entry.endsWith(QLatin1Char('-'))) << entry.toStdString();
    // Asking for the command directly must not open the add dialog, and D must still be in the
    // tree.
    m_window->OnGroupCommand(GroupCommand::AddGroup);
    EXPECT_TRUE(m_modals.isEmpty());
    EXPECT_NE(item(4), nullptr);

    // Once the lock is released the delete finishes. Only D's rows go, D's node goes with them, no
    // box is shown, and the file passes the integrity check.
    ASSERT_EQ(ExecSql(nullptr, holder, "COMMIT"), SQLITE_OK);
    CloseConnection(holder);
    settle();
    heartbeat.stop();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList WHERE groupID=4"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactList"), others);
    EXPECT_EQ(contactsBranch(), QStringLiteral("A#1[B#2[C#3]]"));
    EXPECT_FALSE(Groups().join(',').contains(QStringLiteral("4:D:0")));
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(IntegrityCheck(), "ok");
}

// Closing the program during a group delete stops it: the group and its
// contacts are all there or all gone, and the database is sound.
TEST_F(GroupTree, ACloseDuringAGroupDeleteStopsItAndKeepsTheDatabaseSound) {
    // Two rounds: in one a writer holds the lock, so the delete has not written yet; in the other
    // the close comes after progress shows or the job has ended. The fixture is reloaded so each
    // round starts from the same data.
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "waiting for another writer" : "while it deletes");
        LoadContactsFixture();
        GenerateContacts(30000, 4);
        const QStringList groups = Groups();
        const qint64 all = Count("SELECT COUNT(*) FROM ContactList");
        open();
        sqlite3* holder = nullptr;
        if (held) {
            holder = OpenConnection(QString::fromUtf8(sqlite3_db_filename(g_pDB, "main")));
            ASSERT_NE(holder, nullptr);
            ASSERT_EQ(ExecSql(nullptr, holder, "BEGIN IMMEDIATE"), SQLITE_OK);
        }
        m_window->SelectNode(4);
        m_window->OnGroupCommand(GroupCommand::DeleteGroup);
        CDlgContactFrame* pane = m_window->ContactPane();
        ASSERT_TRUE(pane->JobRunning());
        if (held)
            WaitUntil([] { return false; }, std::chrono::milliseconds(50));
        else
            WaitUntil(
                [&] { return Child<QProgressBar>(*pane, "jobProgress")->value() > 0 || !pane->JobRunning(); },
                std::chrono::milliseconds(TimeBoundMs(10000)));
        QElapsedTimer closing;
        closing.start();
        m_window->OnClose(false);
        // The close must return within TimeBoundMs(3000) even while the job runs.
        EXPECT_LT(closing.elapsed(), TimeBoundMs(3000));
        if (holder) {
            EXPECT_EQ(ExecSql(nullptr, holder, "COMMIT"), SQLITE_OK);
            CloseConnection(holder);
        }
        m_window.reset();
        const qint64 left = Count("SELECT COUNT(*) FROM ContactList");
        // A held round must keep everything. Otherwise either nothing is gone, or all 30006 of D's
        // contacts are (30000 generated plus the fixture's 6) and group 4 with them.
        if (held || left == all) {
            EXPECT_EQ(left, all);
            EXPECT_EQ(Groups(), groups);
        } else {
            EXPECT_EQ(left, all - 30006);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactGroup WHERE GroupID=4"), 0);
        }
        EXPECT_EQ(IntegrityCheck(), "ok");
    }
}

TEST_F(GroupTree, RenameComparesWithTheNameTheEditStartedFrom) {
    // The trigger logs the new name on every UPDATE, so an update that stores the same name still
    // shows up.
    Exec(
        "CREATE TABLE renamed(name TEXT);"
        "CREATE TRIGGER r AFTER UPDATE ON ContactGroup BEGIN INSERT INTO renamed VALUES(NEW.GroupName); END");
    open();
    auto renamed = [] {
        QStringList names;
        SqlStatement st(g_pDB, "SELECT name FROM renamed ORDER BY rowid");
        while (st.step() == SQLITE_ROW)
            names << st.qtext(0);
        return names;
    };
    struct Case {
        qint64 group;
        bool byKey; // F2 instead of the menu's rename
        QString typed;
        QString label;       // the node's text afterwards
        QStringList boxes;   // what was shown
        QStringList updates; // names the update stored
    };
    // A blank name is refused with a box. So are another group's name (D) and a fixed node's name
    // (草稿箱), with LoadStr(349). The label keeps B in each refused case, and only it's is stored.
    const Case cases[] = {
        // The menu's rename starts on A; then F2 on B keeps its own name:
        // the update runs and no "exists" refusal comes.
        {1, false, QStringLiteral("A"), QStringLiteral("A"), {}, {"A"}},
        {2, true, QStringLiteral("B"), QStringLiteral("B"), {}, {"B"}},
        {2, true, QStringLiteral("  "), QStringLiteral("B"), {"内容不能为空."}, {}},
        {2, false, QStringLiteral("D"), QStringLiteral("B"), {LoadStr(349)}, {}},
        {2, true, QStringLiteral("草稿箱"), QStringLiteral("B"), {LoadStr(349)}, {}},
        {2, false, QStringLiteral("it's"), QStringLiteral("it's"), {}, {"it's"}},
    };
    for (const Case& c : cases) {
        // The log is cleared so each case sees only its own updates.
        Exec("DELETE FROM renamed");
        m_boxes->clear();
        m_window->SelectNode(c.group);
        if (c.byKey)
            SendKey(tree(), Qt::Key_F2);
        else
            m_window->OnGroupCommand(GroupCommand::RenameGroup);
        finishEdit(c.typed);
        EXPECT_EQ(item(c.group)->text(0), c.label) << c.typed.toStdString();
        EXPECT_EQ(m_boxes->texts(), c.boxes) << c.typed.toStdString();
        EXPECT_EQ(renamed(), c.updates) << c.typed.toStdString();
    }
    SqlStatement st(g_pDB, "SELECT GroupName FROM ContactGroup WHERE GroupID=2");
    ASSERT_EQ(st.step(), SQLITE_ROW);
    EXPECT_EQ(st.qtext(0), QStringLiteral("it's"));
    // The caption of the selected group follows the new name.
    EXPECT_EQ(m_window->groupCaption(), QStringLiteral("联系人->A->it's"));
    // Fixed nodes and the contacts node are never edited.
    for (qint64 code : {node::Contacts, node::Sms, node::Sms + 1}) {
        m_window->SelectNode(code);
        SendKey(tree(), Qt::Key_F2);
        EXPECT_EQ(editor(), nullptr) << code;
    }
}

TEST_F(GroupTree, MoveOpensTheParentChoiceAndRefillsTheTree) {
    open();
    // Stands in for the chooser's OK: it moves B under D itself and returns 1003.
    m_onModal = [](QDialog&) {
        // What the chooser stores on OK: B goes under D.
        std::string error;
        ExecSql(&error, g_pDB, "UPDATE ContactGroup SET MasterID=4 WHERE GroupID=2");
        return 1003;
    };
    m_window->SelectNode(2);
    m_window->OnGroupCommand(GroupCommand::ManageGroups);
    EXPECT_EQ(m_modals, QStringList{"CDlgChooseGroup"});
    // The chooser opens in mode 1 with group 2, the selected group.
    EXPECT_EQ(m_chooserMode, (std::pair<int, qint64>{1, 2}));
    // The tree is refilled with B, and C under it, now below D, and the selection stays on B.
    EXPECT_EQ(contactsBranch(), QStringLiteral("A#1,D#4[B#2[C#3]]"));
    EXPECT_EQ(TreeItemData(tree()->currentItem()), 2);
    // The refilled tree still follows the selection.
    m_window->SelectNode(node::Tasks);
    EXPECT_EQ(m_window->currentGroup(), -1);
    m_window->SelectNode(3);
    EXPECT_EQ(m_window->currentGroup(), 3);
    EXPECT_EQ(m_window->groupCaption(), QStringLiteral("联系人->D->B->C"));
}

TEST_F(GroupTree, EachCommandChecksItsRight) {
    struct Case {
        GroupCommand command;
        int right;
    };
    // The right each command needs, as a position in OperatorRightsWithout's list.
    const Case cases[] = {{GroupCommand::AddGroup, 4},
                          {GroupCommand::DeleteGroup, 8},
                          {GroupCommand::RenameGroup, 4},
                          {GroupCommand::NewContact, 1},
                          {GroupCommand::ManageGroups, 4}};
    for (const Case& c : cases) {
        // Without the right there is only the rights box: no dialog, no editor and still the
        // fixture's 5 groups.
        open("0", OperatorRightsWithout(c.right));
        m_modals.clear();
        m_boxes->clear();
        m_window->SelectNode(2);
        m_window->OnGroupCommand(c.command);
        EXPECT_EQ(m_boxes->texts(), QStringList{kRightsText}) << int(c.command);
        EXPECT_TRUE(m_modals.isEmpty()) << int(c.command);
        EXPECT_EQ(editor(), nullptr) << int(c.command);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactGroup"), 5) << int(c.command);
        // With the right the command goes ahead.
        m_window.reset();
        // The second window lacks a different right (2 instead of 1 for the right-1 command), so
        // the command's own right is present.
        open("0", OperatorRightsWithout(c.right == 1 ? 2 : 1));
        m_boxes->clear();
        // No answers the delete question; the rename is finished with B's own name, so the fixture
        // data stays as it was.
        m_boxes->queueAnswer(IDNO);
        m_window->SelectNode(2);
        m_window->OnGroupCommand(c.command);
        EXPECT_FALSE(m_boxes->texts().contains(kRightsText)) << int(c.command);
        if (c.command == GroupCommand::RenameGroup)
            finishEdit(QStringLiteral("B"));
        m_window.reset();
    }
}

// The cloud copy's two commands of the tree menu, against a real FTP server.
class CloudCopyCommands : public GroupTree {
protected:
    void SetUp() override {
        GroupTree::SetUp();
        m_ftp = std::make_unique<LoopbackFtpServer>();
        ASSERT_TRUE(m_ftp->isRunning()) << m_ftp->errorString().toStdString();
        // The server is started and configured after the base setup, and torn down only after the
        // window is gone.
        m_ftp->configure();
    }
    void TearDown() override {
        GroupTree::TearDown();
        m_ftp.reset();
    }
    // Runs `command` on group 2, answering its question with `answer`, and
    // waits until the job's outcome was shown.
    void run(GroupCommand command, int answer = IDYES) {
        m_boxes->clear();
        m_boxes->queueAnswer(answer);
        m_window->SelectNode(2);
        m_window->OnGroupCommand(command);
        if (answer == IDYES) {
            EXPECT_TRUE(
                WaitUntil([&] { return m_boxes->texts().size() >= 2 && m_window->statusText(2).isEmpty(); },
                          std::chrono::milliseconds(TimeBoundMs(20000))));
        }
    }

    std::unique_ptr<LoopbackFtpServer> m_ftp;
};

TEST_F(CloudCopyCommands, EachDirectionChecksItsRightBeforeAsking) {
    struct Case {
        GroupCommand command;
        int right;
        int question;
    };
    // Upload needs right 4 and asks LoadStr(344); download needs right 11 and asks LoadStr(348).
    const Case cases[] = {{GroupCommand::UploadToCloud, 4, 344}, {GroupCommand::DownloadFromCloud, 11, 348}};
    for (const Case& c : cases) {
        open("0", OperatorRightsWithout(c.right));
        run(c.command, IDNO);
        EXPECT_EQ(m_boxes->texts(), QStringList{kRightsText}) << int(c.command);
        m_window.reset();
        // With the right the question comes; No does nothing more.
        open("0", OperatorRightsWithout(c.right == 4 ? 11 : 4));
        run(c.command, IDNO);
        // Exactly one box: the question, titled LoadStr(345), with no rights refusal before it.
        ASSERT_EQ(m_boxes->shown().size(), 1u) << int(c.command);
        EXPECT_EQ(m_boxes->shown()[0].text, LoadStr(c.question)) << int(c.command);
        EXPECT_EQ(m_boxes->shown()[0].title, LoadStr(345)) << int(c.command);
        m_window.reset();
    }
    // No FTP command was sent in any round, since every run was refused or answered No.
    EXPECT_TRUE(m_ftp->commands().isEmpty());
}

TEST_F(CloudCopyCommands, UploadThenDownloadBringsTheGroupsBack) {
    open();
    run(GroupCommand::UploadToCloud);
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(344), LoadStr(346)}));
    // The upload leaves exactly one file on the server.
    ASSERT_EQ(m_ftp->files().size(), 1);

    const QString branch = contactsBranch();
    Exec("DELETE FROM ContactGroup WHERE GroupID = 4");
    // D is removed from the database and the tree, so only the download can bring the branch back.
    delete item(4);
    ASSERT_NE(contactsBranch(), branch);
    run(GroupCommand::DownloadFromCloud);
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(348), LoadStr(346)}));
    EXPECT_EQ(contactsBranch(), branch);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ContactGroup WHERE GroupID = 4"), 1);

    // Without a copy for the account the download fails and says so.
    for (const QString& name : m_ftp->files())
        QFile::remove(m_ftp->filePath(name));
    run(GroupCommand::DownloadFromCloud);
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(348), LoadStr(347)}));
}

TEST_F(CloudCopyCommands, AServerThatRefusesTheLoginIsReported) {
    LoopbackFtpServer other(QStringLiteral("another"));
    ASSERT_TRUE(other.isRunning());
    // The second server is configured after the fixture's; the upload is expected to end with a
    // connection error box followed by LoadStr(347).
    other.configure();
    open();
    run(GroupCommand::UploadToCloud);
    EXPECT_EQ(m_boxes->texts(),
              (QStringList{LoadStr(344), QStringLiteral("连接到服务器出错！"), LoadStr(347)}));
}

// While the window's one worker still runs a command (here the update
// check, held by the service), a command that needs it is refused at once
// with a word, the cloud copy before its question; once the worker is free
// the same copy asks and runs.
TEST_F(CloudCopyCommands, ABusyWorkerIsToldBeforeAnyQuestion) {
    open();
    LoopbackAnswer held = LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}});
    // The update check's answer is held for TimeBoundMs(1000), which keeps the worker busy while
    // the other commands are tried.
    held.delayMs = TimeBoundMs(1000);
    m_main->script("GetAllInfo2", held);
    int ended = 0;
    QObject::connect(m_window.get(), &CCorvelaneDlg::jobFinished, [&] { ++ended; });
    m_window->OnMenuCommand(MenuCommand::OnlineUpdate);
    ASSERT_EQ(m_window->statusText(2), QStringLiteral("正在处理..."));

    const QString busy = QStringLiteral("上一个任务还在进行中，请稍后再试。");
    m_boxes->clear();
    m_window->SelectNode(2);
    m_window->OnGroupCommand(GroupCommand::UploadToCloud);
    // The upload is refused with the busy text before its question; the balance query likewise,
    // and the FTP server sees nothing.
    EXPECT_EQ(m_boxes->texts(), QStringList{busy});
    m_boxes->clear();
    m_window->OnMenuCommand(MenuCommand::QueryBalance);
    EXPECT_EQ(m_boxes->texts(), QStringList{busy});
    EXPECT_TRUE(m_ftp->commands().isEmpty());

    // After jobFinished the same upload asks and completes normally.
    ASSERT_TRUE(WaitUntil([&] { return ended > 0; }, std::chrono::milliseconds(TimeBoundMs(20000))));
    run(GroupCommand::UploadToCloud);
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(344), LoadStr(346)}));
}

class GroupTreeScreenshots : public GroupTree {};

// The same window in both languages: the English one is the README's.
TEST_F(GroupTreeScreenshots, MainWindowWithAGroupSortedByName) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    // Skipped unless the variable names a folder for the pictures.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    // D gets 100000 generated contacts.
    GenerateContacts(100000, 4);
    struct Restore {
        // Restores Chinese when the test ends, also after a failed assertion.
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        int language;
        const char* file;
    } shots[] = {{kLangChinese, "main-window-contacts.png"}, {kLangEnglish, "main-window-contacts-en.png"}};
    for (const auto& shot : shots) {
        ASSERT_TRUE(SetUiLanguage(shot.language));
        // The window is rebuilt after each language switch, before it is opened again.
        m_window.reset();
        open();
        m_window->resize(1004, 702);
        m_window->SelectNode(4);
        CDlgContactFrame* pane = m_window->ContactPane();
        // Sorts the list by column 2 and waits until the pane is no longer busy before ticking
        // rows 1 and 3.
        pane->HeaderClicked(2);
        ASSERT_TRUE(WaitUntil([&] { return !pane->Busy(); }, std::chrono::milliseconds(TimeBoundMs(20000))));
        pane->TickRow(1, true);
        pane->TickRow(3, true);
        // Lets pending paint events run so the grab shows the ticks.
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_window->grab().save(QDir(dir).filePath(QString::fromLatin1(shot.file))));
    }
}

} // namespace
