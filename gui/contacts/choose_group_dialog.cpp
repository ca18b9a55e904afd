/*
 * Shows the contact-group tree with tick boxes and turns the ticked groups into the result the
 * opener's mode needs. OnInitDialog runs on the first show, after the opener has set the mode
 * fields, and builds the tree. In mode 0 the tree has a root for all contacts; in mode 1 that root
 * is missing and so is the group being moved. OnOK either reparents that group at once, builds a
 * group query condition, or stores the ticked groups for the opener to copy or move contacts into.
 * Each success ends with 1003.
 */
#include "gui/contacts/choose_group_dialog.h"

#include "contacts/group_chooser.h"
#include "core/app_globals.h"
#include "core/string_table.h"
#include "gui/widgets/tree_helpers.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_choose_group_dialog.h"

#include <QPushButton>
#include <QTreeWidget>

namespace {

// Every group gets a tick box; the root "联系人" is all contacts, not a
// group, so it gets none.
void AddGroupTickBoxes(QTreeWidgetItem* item) {
    // The recursion covers the whole subtree. Items with data 0 or less, such as the root, lose
    // their tick box and so can never be ticked.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (TreeItemData(child) > 0) {
            child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
            child->setCheckState(0, Qt::Unchecked);
        } else {
            child->setFlags(child->flags() & ~Qt::ItemIsUserCheckable);
        }
        AddGroupTickBoxes(child);
    }
}

} // namespace

CDlgChooseGroup::CDlgChooseGroup(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgChooseGroup>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    // The form has no caption of its own.
    setWindowTitle(g_strAppTitle);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgChooseGroup::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgChooseGroup::reject);
}

CDlgChooseGroup::~CDlgChooseGroup() = default;

// The tree is built here and not in the constructor because the opener sets the mode fields
// between construction and show.
void CDlgChooseGroup::showEvent(QShowEvent* event) {
    if (!m_initialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgChooseGroup::OnInitDialog() {
    m_initialized = true;
    if (m_queryMode)
        m_ui->prompt->setText(tr("请选择要查询的联系人分组"));
    else if (m_moveContacts)
        m_ui->prompt->setText(tr("将所选联系人移动到以下分组(请勾选)"));

    QTreeWidget* tree = m_ui->groupTree;
    tree->clear();
    if (m_treeMode == 0) {
        auto* root = new QTreeWidgetItem(tree, QStringList{tr("联系人")});
        // Data 0 marks this root as not being a group, so AddGroupTickBoxes gives it no tick box.
        root->setData(0, kTreeItemDataRole, 0);
    }
    FillGroupTree(tree, g_pDB);
    if (m_treeMode == 1) {
        // A group cannot go under itself or under one of its own subgroups.
        if (QTreeWidgetItem* self = FindTreeItemByData(tree, nullptr, m_currentGroup))
            delete self;
    }
    // Starting from the invisible root also reaches the top-level items.
    AddGroupTickBoxes(tree->invisibleRootItem());
    tree->expandAll();
}

void CDlgChooseGroup::OnOK() {
    QList<qint64> groups;
    GetCheckedTreeItems(m_ui->groupTree, nullptr, groups);
    // The dialog stays open with a warning until at least one group is ticked.
    if (groups.isEmpty()) {
        ShowMessageBox(LoadStr(175), mb::Ok | mb::IconWarning);
        return;
    }
    if (m_treeMode == 1) {
        // A group has a single parent, so ticking more than one keeps the dialog open.
        if (groups.size() > 1) {
            ShowMessageBox(LoadStr(176), mb::Ok | mb::IconWarning);
            return;
        }
        // Only Done closes the dialog; a refused or failed reparent keeps it open so another group
        // can be ticked.
        switch (SetGroupParent(m_currentGroup, groups.first(), g_pDB)) {
        case ReparentResult::Done:
            done(1003);
            return;
        case ReparentResult::WouldCycle:
            ShowMessageBox(tr("不能将分组移到它自己或它的下级分组之下"), mb::Ok | mb::IconWarning);
            return;
        case ReparentResult::Failed:
            ShowMessageBox(tr("未能修改分组的上级分组"), mb::Ok | mb::IconWarning);
            return;
        }
        return;
    }
    if (m_queryMode) {
        // The condition is kept on the dialog for the opener to read after 1003.
        m_groupCondition = GroupCondition(groups);
        done(1003);
        return;
    }
    // Copy and move: the opener does the work off its window's thread.
    m_targetGroups = groups;
    done(1003);
}

void CDlgChooseGroup::reject() {
    done(2);
}
