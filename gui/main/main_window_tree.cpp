// The main window's group tree: the groups under "联系人" and the fixed
// record, task and page nodes, the view each node shows, and the pop-up menu
// and label editing that add, delete, rename and move groups.
#include "gui/main/main_window.h"

#include "contacts/cloud_copy.h"
#include "contacts/group_edit.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/start_settings.h"
#include "core/string_table.h"
#include "gui/automation/task_view.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/contacts/contact_frame.h"
#include "gui/contacts/entry_dialogs.h"
#include "gui/main/net_mgt_view.h"
#include "gui/shell/status_line.h"
#include "gui/sms/msg_record_view.h"
#include "gui/sms/received_record_view.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "sms/received_records.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include <optional>
#include <utility>

namespace {

// Right levels handed to RefuseIfRightDenied before each group command; rename, add, move and
// upload all use the same level.
constexpr int kRenameRight = 4;
constexpr int kAddRight = 4;
constexpr int kDeleteRight = 8;
constexpr int kNewContactRight = 1;
constexpr int kMoveRight = 4;
// The upload hands every contact out; the download replaces them, like a restore.
constexpr int kCloudUploadRight = 4;
// The download asks for a level of its own, separate from the upload's.
constexpr int kCloudDownloadRight = 11;

// Group codes lie strictly between node::Contacts and node::kFirstFixedNode, so neither the 联系人
// root nor any fixed record, task or page node counts as a group.
bool IsGroupCode(qint64 code) {
    return code > node::Contacts && code < node::kFirstFixedNode;
}

// In-place editing of a group's name. The tree's model is never written
// here: the window stores the name first and sets the label only when that
// worked.
class GroupLabelDelegate : public QStyledItemDelegate {
public:
    using Begin = std::function<bool(const QModelIndex&)>;
    using End = std::function<void(const QModelIndex&, const QString&)>;
    // m_begin decides whether an edit may open at all; m_end gets the typed text when the editor
    // commits.
    GroupLabelDelegate(QObject* parent, Begin begin, End end)
        : QStyledItemDelegate(parent), m_begin(std::move(begin)), m_end(std::move(end)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Returning nullptr gives Qt no editor, so a refused edit never opens and nothing reaches
        // setModelData.
        if (!m_begin(index))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // The rows keep the height of their text: the 16x16 pictures fit in it
    // and do not push the lower nodes down.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only the height is replaced; the width still comes from the base class and so still
        // counts the picture.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem text = option;
        // initStyleOption fills the copy from the index's data; the picture is then removed, so
        // sizeFromContents measures the text alone.
        initStyleOption(&text, index);
        text.features &= ~QStyleOptionViewItem::HasDecoration;
        text.icon = QIcon();
        text.decorationSize = QSize();
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        size.setHeight(
            style->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), option.widget).height());
        return size;
    }
    // The model argument is ignored, so the label keeps its old text until the window sets it.
    // Only a QLineEdit editor forwards its text; any other editor forwards nothing.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            m_end(index, line->text());
    }

private:
    Begin m_begin;
    End m_end;
};

// A depth-first search that checks the item itself before its children, using exact,
// case-sensitive text equality on column 0.
bool NameInSubtree(const QTreeWidgetItem* item, const QString& name) {
    if (item->text(0) == name)
        return true;
    for (int i = 0; i < item->childCount(); ++i)
        if (NameInSubtree(item->child(i), name))
            return true;
    return false;
}

// Descends through every child, groups or not, but only items with a group code become editable.
void MakeGroupsEditable(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (IsGroupCode(TreeItemData(child)))
            child->setFlags(child->flags() | Qt::ItemIsEditable);
        MakeGroupsEditable(child);
    }
}

// The picture of a tree node, by its code. A group directly under 联系人
// looks different from one deeper down; every channel's three record nodes
// share the same three pictures.
QIcon NodeIcon(qint64 code, bool topGroup) {
    const char* name = nullptr;
    if (code == node::Contacts)
        name = "contacts";
    else if (IsGroupCode(code))
        name = topGroup ? "group" : "subgroup";
    else {
        // Fixed nodes are matched by exact code in this table. Any code not listed keeps a null
        // name and falls through to the record check below.
        static const std::pair<qint64, const char*> kFixedNodes[] = {{node::Received, "received"},
                                                                     {node::Survey, "survey"},
                                                                     {node::Sms, "sms"},
                                                                     {node::Tasks, "tasks"},
                                                                     {node::Fax, "fax"},
                                                                     {node::Email, "email"},
                                                                     {node::Mms, "mms"},
                                                                     {node::Voice, "voice"},
                                                                     {node::NetManagement, "net-management"},
                                                                     {node::NetMessages, "net-messages"}};
        for (const auto& [fixed, fixedName] : kFixedNodes)
            if (code == fixed)
                name = fixedName;
    }
    // Runs only when nothing has matched yet. A code above kFirstFixedNode whose remainder modulo
    // 1000 is 1, 2 or 3 is one of a channel's record children, as made by FillMainTree's channel
    // lambda. For example, a code ending in 002 gets "failed".
    if (!name && code > node::kFirstFixedNode && code % 1000 >= 1 && code % 1000 <= 3)
        name = code % 1000 == 1 ? "draft" : code % 1000 == 2 ? "failed" : "sent";
    // An unknown code gets an empty icon rather than a missing resource.
    if (!name)
        return QIcon();
    return QIcon(QStringLiteral(":/tree/%1.png").arg(QLatin1String(name)));
}

// The pictures of the groups below `item` (联系人 or a group), at any depth.
void SetGroupIcons(QTreeWidgetItem* item, bool underContacts) {
    // Only the direct children of the first call get `underContacts`; every deeper level is passed
    // false. Called with 联系人 and true, top groups get "group" and the rest get "subgroup".
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        child->setIcon(0, NodeIcon(TreeItemData(child), underContacts));
        SetGroupIcons(child, false);
    }
}

// The texts from the outermost ancestor down to `item`.
QStringList NodePath(const QTreeWidgetItem* item) {
    // Prepending puts the outermost text first: for subgroup B in group A the path is {联系人's
    // label, A, B}.
    QStringList path;
    for (; item; item = item->parent())
        path.prepend(item->text(0));
    return path;
}

} // namespace

void CCorvelaneDlg::SetUpTree() {
    // Each change of the current item, by click, keyboard or setCurrentItem, goes through
    // OnTreeSelection.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelection(); });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnTreeRightClick(pos); });
    // A click on the selected group or F2 starts editing its name, as does 10003.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The delegate is parented to m_tree, which owns and deletes it.
    m_tree->setItemDelegate(new GroupLabelDelegate(
        m_tree, [this](const QModelIndex& index) { return OnBeginLabelEdit(m_tree->itemFromIndex(index)); },
        [this](const QModelIndex& index, const QString& text) {
            // After the editor has closed, so a message box cannot take its
            // focus and commit it a second time.
            QPersistentModelIndex edited(index);
            // The persistent index stays valid only while its row exists; if the tree is cleared
            // or the node is deleted before the timer fires, the edit is dropped.
            QTimer::singleShot(0, this, [this, edited, text] {
                if (edited.isValid())
                    OnEndLabelEdit(m_tree->itemFromIndex(edited), text);
            });
        }));
}

void CCorvelaneDlg::FillMainTree() {
    // m_busy already set on entry means start-up is still running; it decides below whether this
    // call restores the selection itself.
    const bool startUp = m_busy;
    // The current node's code is taken before clear() destroys the items; with no current item,
    // 联系人 is restored.
    const qint64 selected = m_tree->currentItem() ? TreeItemData(m_tree->currentItem()) : node::Contacts;
    // While m_busy is set, OnTreeSelection returns at once, so clearing and rebuilding show no
    // view.
    m_busy = true;
    m_tree->clear();
    const int mask = featureMask();
    // A null parent makes a top-level item. Every icon is set with topGroup false here; the group
    // icons are corrected afterwards by SetGroupIcons.
    auto add = [&](QTreeWidgetItem* parent, const QString& text, qint64 code) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, text);
        item->setData(0, kTreeItemDataRole, code);
        item->setIcon(0, NodeIcon(code, false));
        return item;
    };
    // Each channel gets three record children numbered code+1 to code+3, the remainders that
    // NodeIcon and ShowFixedNodeView recognise.
    auto channel = [&](const QString& text, qint64 code) {
        QTreeWidgetItem* item = add(nullptr, text, code);
        add(item, LoadStr(133), code + 1);
        add(item, LoadStr(134), code + 2);
        add(item, LoadStr(135), code + 3);
        return item;
    };
    QTreeWidgetItem* contacts = add(nullptr, LoadStr(122), node::Contacts);
    // Groups under a missing parent or in a cycle are left out.
    FillGroupTree(m_tree, g_pDB);
    // Runs after FillGroupTree, so the group items already exist when they are flagged editable
    // and given their pictures.
    MakeGroupsEditable(contacts);
    SetGroupIcons(contacts, true);
    QTreeWidgetItem* sms = channel(LoadStr(123), node::Sms);
    add(sms, LoadStr(124), node::Received);
    add(sms, LoadStr(125), node::Survey);
    struct Optional {
        int text;
        qint64 code;
        int bit;
        bool records;
    };
    const Optional optional[] = {
        {126, node::Tasks, feature::Tasks, false}, {127, node::Fax, feature::Fax, true},
        {128, node::Email, feature::Email, true},  {129, node::Mms, feature::Mms, true},
        {130, node::Voice, feature::Voice, true},  {131, node::NetManagement, feature::NetManagement, false}};
    for (const Optional& o : optional) {
        // A set bit in the feature mask hides that node; a clear bit shows it.
        if (mask & o.bit)
            continue;
        // Channels with records get the three record children; tasks and net management are single
        // nodes.
        if (o.records)
            channel(LoadStr(o.text), o.code);
        else
            add(nullptr, LoadStr(o.text), o.code);
    }
    // The net messages node does not depend on the mask and is added on every fill.
    add(nullptr, LoadStr(132), node::NetMessages);
    contacts->setExpanded(true);
    sms->setExpanded(true);
    if (startUp)
        return; // start-up's first timer ends the busy state and selects
    // A refill after a move or an import: the selection must be served again,
    // or the tree would ignore every later click.
    m_busy = false;
    // If the remembered node no longer exists, for example a deleted group or a hidden feature,
    // 联系人 is selected instead. With m_busy already cleared, this selection shows its view.
    QTreeWidgetItem* again = FindTreeItemByData(m_tree, nullptr, selected);
    m_tree->setCurrentItem(again ? again : contacts);
}

void CCorvelaneDlg::SelectNode(qint64 code) {
    // An unknown code changes nothing.
    if (QTreeWidgetItem* item = FindTreeItemByData(m_tree, nullptr, code))
        m_tree->setCurrentItem(item);
}

// Scans `start` and every later sibling at its level, each with its whole subtree. Callers pass
// the first top-level item (联系人), so every node after it is searched too, fixed ones included: a
// name equal to a channel or record label also counts as existing.
bool CCorvelaneDlg::GroupNameExists(const QString& name, QTreeWidgetItem* start) const {
    if (!start)
        return false;
    QTreeWidgetItem* parent = start->parent() ? start->parent() : m_tree->invisibleRootItem();
    // indexOfChild returns -1 when `start` is not a child of `parent`, and the i >= 0 test then
    // stops the loop at once.
    for (int i = parent->indexOfChild(start); i >= 0 && i < parent->childCount(); ++i)
        if (NameInSubtree(parent->child(i), name))
            return true;
    return false;
}

// ---- selection and views ---------------------------------------------------------

void CCorvelaneDlg::OnTreeSelection() {
    // Ignored while the tree is being refilled or the window is closing.
    if (m_busy || m_closing)
        return;
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const qint64 code = TreeItemData(item);
    // Status part 2 shows the processing text only while the view runs its query, and it is
    // cleared at the end.
    m_statusParts[2]->setText(CCorvelaneDlg::tr("正在处理..."));
    m_groupCaption = GroupCaption(NodePath(item));
    QWidget* view = nullptr;
    // The 联系人 root and every group show the contact pane; the root passes node::Contacts itself as
    // the group id.
    if (code < node::kFirstFixedNode) {
        m_currentGroup = int(code);
        view = ShowContactsView(m_currentGroup, m_groupCaption);
    } else {
        // -1 marks that no group is selected, as is the case for every fixed node.
        m_currentGroup = -1;
        view = ShowFixedNodeView(code);
    }
    // A null view, returned for a channel node itself, leaves the previous view showing.
    if (view) {
        // Views are kept in m_views and reused, so the new view may be the one already shown; it
        // is hidden only when it differs.
        if (m_currentView && m_currentView != view)
            m_currentView->hide();
        m_currentView = view;
        view->show();
        OnSize();
    }
    m_statusParts[2]->clear();
}

QWidget* CCorvelaneDlg::ShowContactsView(int group, const QString& caption) {
    CDlgContactFrame* pane = ContactPane();
    pane->SetGroupCaption(caption);
    pane->QueryContacts(group, false, -1);
    return pane;
}

// find() is used instead of operator[], so this const check never adds an entry; with no pane yet,
// no job can be running.
bool CCorvelaneDlg::ContactJobRunning() const {
    const auto view = m_views.find(MainView::Contacts);
    return view != m_views.end() && view->second &&
           static_cast<CDlgContactFrame*>(view->second)->JobRunning();
}

CDlgContactFrame* CCorvelaneDlg::ContactPane() {
    // Made on first use and kept, like every view.
    QWidget*& view = m_views[MainView::Contacts];
    if (!view)
        view = new CDlgContactFrame(this);
    return static_cast<CDlgContactFrame*>(view);
}

void CCorvelaneDlg::RequeryContacts() {
    // Only a pane that exists can hold rowids that a rebuild renumbered.
    if (QWidget* view = m_views[MainView::Contacts])
        static_cast<CDlgContactFrame*>(view)->Requery();
}

void CCorvelaneDlg::RequeryRecordViews() {
    if (QWidget* view = m_views[MainView::Records])
        static_cast<CDlgMsgRecord*>(view)->Requery();
    if (QWidget* view = m_views[MainView::Received])
        static_cast<CDlgMsgRecord1Received*>(view)->Requery();
}

QWidget* CCorvelaneDlg::ShowFixedNodeView(qint64 code) {
    // The channel is the code rounded down to a multiple of 1000, and the child is the remainder.
    // For example, Fax+2 gives channel Fax and child 2, which picks the Records view.
    const qint64 channel = code - code % 1000;
    const qint64 child = code % 1000;
    const bool channelNode = channel == node::Sms || channel == node::Fax || channel == node::Email ||
                             channel == node::Mms || channel == node::Voice;
    std::optional<MainView> viewId;
    // The survey node shares the Records view with every channel's record children.
    if ((channelNode && child >= 1 && child <= 3) || code == node::Survey)
        viewId = MainView::Records;
    else if (code == node::Received)
        viewId = MainView::Received;
    else if (code == node::Tasks)
        viewId = MainView::Tasks;
    else if (code == node::NetManagement || code == node::NetMessages)
        viewId = MainView::NetManagement;
    if (!viewId)
        return nullptr; // a channel node itself: the view stays
    // A reference into the map, so the assignments below store the new view for later selections.
    QWidget*& view = m_views[*viewId];
    if (!view) {
        switch (*viewId) {
        case MainView::Records:
            view = new CDlgMsgRecord(this);
            break;
        case MainView::Received: {
            auto* received = new CDlgMsgRecord1Received(this);
            received->SetMicroblogFlag(ShowWeiboPage());
            view = received;
            break;
        }
        case MainView::Tasks: {
            auto* tasks = new CDlgTask(this);
            // Each change the task view reports reloads the window's task tips.
            connect(tasks, &CDlgTask::tasksChanged, this, &CCorvelaneDlg::LoadTaskTips);
            view = tasks;
            break;
        }
        // Reached for both NetManagement and NetMessages, which share one CDlgNetMGT.
        default:
            view = new CDlgNetMGT(this);
            break;
        }
    }
    // Every selection queries again, including when the view already existed, so switching nodes
    // always reloads the data.
    switch (*viewId) {
    case MainView::Records:
        // The node code is passed on, so one Records view serves every record node and the survey.
        static_cast<CDlgMsgRecord*>(view)->QueryRecords(code, QString(), -1);
        break;
    case MainView::Received:
        // The received-message filter is read from the account ini on every selection.
        static_cast<CDlgMsgRecord1Received*>(view)->QueryRecords(
            ReadReceivedShowSettings(g_strAccountIni).filter(), -1);
        break;
    case MainView::Tasks:
        static_cast<CDlgTask*>(view)->LoadTasks();
        break;
    default:
        // NetManagement and NetMessages reuse one page, told apart by the code it is given.
        static_cast<CDlgNetMGT*>(view)->SetNodeCode(code);
        break;
    }
    return view;
}

// ---- pop-up menu and commands ------------------------------------------------------

std::unique_ptr<QMenu> CCorvelaneDlg::BuildGroupMenu(qint64 code) {
    // The menu is parented to the window but owned by the returned unique_ptr, which deletes it.
    auto menu = std::make_unique<QMenu>(this);
    // On the 联系人 root, delete, rename, new contact and import stay disabled; add, manage and both
    // cloud entries stay enabled.
    const bool root = code == node::Contacts;
    // Every entry writes groups or contacts: none while a contact job does.
    const bool writing = ContactJobRunning();
    // The command id is stored in each action's data and in its object name "menu<id>".
    auto entry = [writing](QMenu* into, int id, const QString& text, bool enabled) {
        QAction* a = into->addAction(text);
        a->setData(id);
        a->setObjectName(QStringLiteral("menu%1").arg(id));
        // A running contact job disables every entry, whatever `enabled` says.
        a->setEnabled(enabled && !writing);
    };
    entry(menu.get(), int(GroupCommand::AddGroup), LoadStr(136), true);
    entry(menu.get(), int(GroupCommand::DeleteGroup), LoadStr(137), !root);
    entry(menu.get(), int(GroupCommand::RenameGroup), LoadStr(138), !root);
    menu->addSeparator();
    entry(menu.get(), int(GroupCommand::NewContact), LoadStr(139), !root);
    menu->addSeparator();
    entry(menu.get(), int(MenuCommand::ImportContacts), LoadStr(140), !root);
    // The manage submenu holds one entry.
    QMenu* manage = menu->addMenu(LoadStr(142));
    entry(manage, int(GroupCommand::ManageGroups), LoadStr(141), true);
    QMenu* cloud = menu->addMenu(CCorvelaneDlg::tr("云端同步"));
    entry(cloud, int(GroupCommand::UploadToCloud), CCorvelaneDlg::tr("本机数据覆盖云端数据"), true);
    entry(cloud, int(GroupCommand::DownloadFromCloud), CCorvelaneDlg::tr("云端数据覆盖本机数据"), true);
    return menu;
}

void CCorvelaneDlg::OnTreeRightClick(const QPoint& pos) {
    if (m_closing)
        return;
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (!item)
        return;
    // The right-clicked node is made current first, which shows its view, so the command that
    // follows acts on currentItem.
    m_tree->setCurrentItem(item);
    const qint64 code = TreeItemData(item);
    // Fixed nodes get no menu.
    if (code >= node::kFirstFixedNode)
        return;
    m_currentGroup = int(code);
    activateWindow();
    raise();
    std::unique_ptr<QMenu> menu = BuildGroupMenu(code);
    const QPoint global = m_tree->viewport()->mapToGlobal(pos);
    // When m_popupMenuRunner is set, it replaces exec to show the menu and return the chosen
    // action.
    QAction* chosen = m_popupMenuRunner ? m_popupMenuRunner(*menu, global) : menu->exec(global);
    // A disabled action is ignored even if it was returned.
    if (!chosen || !chosen->isEnabled())
        return;
    const int id = chosen->data().toInt();
    // Import goes straight to OnMenuCommand; the other entries go through OnGroupCommand.
    if (id == int(MenuCommand::ImportContacts))
        OnMenuCommand(id);
    else
        OnGroupCommand(id);
}

void CCorvelaneDlg::OnGroupCommand(int id) {
    // Checked again because a contact job may have started while the menu was open.
    if (m_closing || ContactJobRunning())
        return;
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const qint64 code = TreeItemData(item);
    if (code >= node::kFirstFixedNode)
        return;
    m_currentGroup = int(code);
    // Import acts only on a group; on the 联系人 root it is dropped.
    if (id == int(MenuCommand::ImportContacts)) {
        if (IsGroupCode(code))
            OnMenuCommand(id);
        return;
    }
    switch (GroupCommand(id)) {
    case GroupCommand::AddGroup:
        // Adding is allowed under the root as well as under any group.
        AddGroupUnder(item);
        break;
    case GroupCommand::DeleteGroup:
        if (IsGroupCode(code))
            DeleteGroupNode(item);
        break;
    case GroupCommand::RenameGroup:
        if (IsGroupCode(code) && !RefuseIfRightDenied(kRenameRight)) {
            // OnBeginLabelEdit records the same name again when editItem opens the editor through
            // the delegate.
            m_renameOld = item->text(0);
            m_tree->editItem(item);
        }
        break;
    case GroupCommand::NewContact:
        if (IsGroupCode(code) && !RefuseIfRightDenied(kNewContactRight))
            OpenNewContactEditor(this, int(code));
        break;
    case GroupCommand::ManageGroups:
        if (!RefuseIfRightDenied(kMoveRight)) {
            // Tree mode 1 on the chooser, starting from the current node. Only a RunModal result
            // of 1003, the value AddGroupUnder also takes as acceptance, refills the tree.
            CDlgChooseGroup chooser(this);
            chooser.m_treeMode = 1;
            chooser.m_currentGroup = code;
            if (RunModal(chooser) == 1003)
                FillMainTree();
        }
        break;
    case GroupCommand::UploadToCloud:
    case GroupCommand::DownloadFromCloud:
        SyncWithCloud(GroupCommand(id) == GroupCommand::UploadToCloud);
        break;
    default:
        break;
    }
}

void CCorvelaneDlg::SyncWithCloud(bool upload) {
    // Order matters: the right is checked first, then the worker, and only then is the user asked
    // to confirm.
    if (RefuseIfRightDenied(upload ? kCloudUploadRight : kCloudDownloadRight))
        return;
    // Asked only when the copy can start: a busy worker would drop it after the Yes.
    if (RefuseIfJobBusy())
        return;
    if (ShowMessageBox(LoadStr(upload ? 344 : 348), mb::YesNo | mb::IconWarning, LoadStr(345)) != IDYES)
        return;
    // Without a database, no job runs and a default-built result is reported.
    if (!g_pDB) {
        OnCloudSyncDone(upload, CloudCopyResult{});
        return;
    }
    // The QPointer lets the posted step find out whether the window still exists.
    QPointer<CCorvelaneDlg> self(this);
    RunJob([self, upload] {
        // A connection of the worker's own: the window's stays free meanwhile.
        const CloudCopyResult result = [upload] {
            // The connection is opened inside the worker and released when this inner lambda
            // returns, before the result is posted.
            const OwnConnection db = OpenOwnConnection(SystemDatabasePath());
            return upload ? SyncLocal2Remote(db.get()) : SyncRemote2Local(db.get());
        }();
        // Queued on qApp, so OnCloudSyncDone runs on the GUI thread, and only while the window
        // exists and is not closing.
        QMetaObject::invokeMethod(
            qApp,
            [self, upload, result] {
                if (self && !self->m_closing)
                    self->OnCloudSyncDone(upload, result);
            },
            Qt::QueuedConnection);
    });
}

void CCorvelaneDlg::OnCloudSyncDone(bool upload, const CloudCopyResult& result) {
    // Any message from the copy is shown before the final success or failure box.
    if (!result.message.isEmpty())
        ShowMessageBox(result.message, mb::Ok | mb::IconWarning);
    // An upload changes nothing local, so only a successful download refills the tree and reloads
    // the pane's fields.
    if (result.ok && !upload) {
        // Groups, fields and contacts all came from the copy.
        FillMainTree();
        if (QWidget* view = m_views[MainView::Contacts])
            static_cast<CDlgContactFrame*>(view)->ReloadFields();
    }
    // After a download, the final box offers OK and Cancel; which one is pressed is not used.
    const unsigned buttons = upload ? mb::Ok : mb::OkCancel;
    if (result.ok)
        ShowMessageBox(LoadStr(346), buttons | mb::IconInformation);
    else
        ShowMessageBox(LoadStr(347), buttons | mb::IconError);
}

void CCorvelaneDlg::AddGroupUnder(QTreeWidgetItem* item) {
    if (RefuseIfRightDenied(kAddRight))
        return;
    CDlgAddGroup dialog(this);
    if (RunModal(dialog) != 1003)
        return;
    const QString name = dialog.m_text;
    // Uniqueness is checked across the whole tree from 联系人 on, not only among the new group's
    // siblings.
    if (GroupNameExists(name, m_tree->topLevelItem(0))) {
        ShowMessageBox(LoadStr(342), mb::Ok | mb::IconError);
        return;
    }
    qint64 id = 0;
    // Operation 0 stores the group under the item's code and returns the new id through `id`.
    if (!GroupSql(item, 0, name, &id)) {
        ShowMessageBox(CCorvelaneDlg::tr("新建分组失败!"), mb::Ok | mb::IconError);
        return;
    }
    // The new node is appended as the item's last child; the tree is not refilled.
    auto* added = new QTreeWidgetItem(item, QStringList{name});
    added->setData(0, kTreeItemDataRole, id);
    // The top-group picture is used only when the parent is the top-level 联系人 node.
    added->setIcon(0, NodeIcon(id, TreeItemData(item) == node::Contacts && !item->parent()));
    added->setFlags(added->flags() | Qt::ItemIsEditable);
}

void CCorvelaneDlg::DeleteGroupNode(QTreeWidgetItem* item) {
    if (RefuseIfRightDenied(kDeleteRight))
        return;
    const qint64 code = TreeItemData(item);
    // Subgroups stored since the tree was filled count as well: they go too.
    const bool hasSubgroups = item->childCount() > 0 || !GroupDescendants(code, g_pDB).empty();
    if (hasSubgroups && ShowMessageBox(LoadStr(343), mb::YesNo | mb::IconQuestion) != IDYES)
        return;
    // The delete runs as a job of the contact pane, which is created here if it does not exist
    // yet.
    CDlgContactFrame* pane = ContactPane();
    // If a job is already running, the delete is dropped without a message.
    if (pane->JobRunning())
        return;
    g_hStatusBar(2, LoadStr(185));
    // The job function gets the pane's sqlite3 connection and progress object, and the second
    // lambda runs when the job ends.
    pane->RunJob([code](sqlite3* db,
                        const GroupWorkProgress& progress) { return DeleteGroupTree(code, db, progress); },
                 [this, code](bool ok, bool cancelled) {
                     g_hStatusBar(2, QString());
                     // Stopped: nothing was deleted, and the node stays.
                     if (cancelled || m_closing)
                         return;
                     if (!ok) {
                         ShowMessageBox(CCorvelaneDlg::tr("删除分组失败!"), mb::Ok | mb::IconError);
                         return;
                     }
                     // Found again: the tree may have been filled anew meanwhile.
                     // Losing the current node shows the one the tree selects
                     // next; otherwise a list of all contacts has lost rows.
                     QTreeWidgetItem* current = m_tree->currentItem();
                     // FindTreeItemByData may return null, and deleting null does nothing.
                     // Deleting the item also deletes its subgroup items, and if it was current,
                     // the tree moves the selection and shows the new node.
                     delete FindTreeItemByData(m_tree, nullptr, code);
                     // A pane with GroupId <= 0 lists contacts from every group, so rows of the
                     // deleted groups have to be queried away.
                     if (m_tree->currentItem() == current && ContactPane()->GroupId() <= 0)
                         ContactPane()->Requery();
                 });
}

// Operation 0 adds a group under the item's code and 2 renames the item's group; any other value
// fails. newId may be null.
bool CCorvelaneDlg::GroupSql(QTreeWidgetItem* item, int operation, const QString& name, qint64* newId) {
    const qint64 code = TreeItemData(item);
    switch (operation) {
    case 0: {
        const qint64 id = AddGroup(name, code, g_pDB);
        if (newId)
            *newId = id;
        // Only a positive id counts as a stored group.
        return id > 0;
    }
    case 2:
        return RenameGroup(code, name, g_pDB);
    default:
        return false;
    }
}

// ---- label editing ---------------------------------------------------------------------

bool CCorvelaneDlg::OnBeginLabelEdit(QTreeWidgetItem* item) {
    // Returning false makes createEditor return nullptr, so no editor opens for fixed nodes, for
    // the root, or while a contact job runs.
    if (!item || !IsGroupCode(TreeItemData(item)) || ContactJobRunning())
        return false;
    // Taken here, so F2 and a click on the selected group compare with the
    // name the edit started from, as the menu's rename does.
    m_renameOld = item->text(0);
    return true;
}

void CCorvelaneDlg::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text) {
    // The item may be null if the index no longer maps to an item.
    if (!item || m_closing || !IsGroupCode(TreeItemData(item)))
        return;
    // The name is trimmed before the checks and before it is stored.
    const QString name = text.trimmed();
    // An empty name is refused; the label keeps its old text because the model was never written.
    if (name.isEmpty()) {
        ShowMessageBox(CCorvelaneDlg::tr("内容不能为空."), mb::Ok | mb::IconWarning);
        return;
    }
    // An unchanged name skips the uniqueness search, which would otherwise find the group itself.
    if (name != m_renameOld && GroupNameExists(name, m_tree->topLevelItem(0))) {
        ShowMessageBox(LoadStr(349), mb::Ok | mb::IconError);
        return;
    }
    // The name is stored first; the label changes only after the rename succeeded.
    if (!GroupSql(item, 2, name)) {
        ShowMessageBox(CCorvelaneDlg::tr("重命名失败!"), mb::Ok | mb::IconError);
        return;
    }
    item->setText(0, name);
    // The pane's caption names the selected group's path, which may run
    // through the renamed node.
    if (QTreeWidgetItem* current = m_tree->currentItem(); current && IsGroupCode(TreeItemData(current))) {
        // The caption is rebuilt from the current node's path, which now contains the new name.
        m_groupCaption = GroupCaption(NodePath(current));
        ContactPane()->SetGroupCaption(m_groupCaption);
    }
}
