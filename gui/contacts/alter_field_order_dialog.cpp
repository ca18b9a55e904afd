/*
 * Lets the user reorder the visible contact fields and move fields between a visible and a hidden
 * list, then saves both orders. The constructor loads both lists through LoadFieldOrder, and each
 * item carries its field id in Qt::UserRole. Every move, hide or show takes items out of one list
 * widget and puts them into the other list, or elsewhere in the same one, then calls UpdateButtons
 * so the buttons match the new state. Fields for which IsFieldAlwaysVisible holds are never moved
 * to the hidden list. OnSave writes the ids of both lists in their shown order and ends with 1003;
 * cancel ends with 2.
 */
#include "gui/contacts/alter_field_order_dialog.h"

#include "contacts/field_settings.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_alter_field_order_dialog.h"

#include <QListWidget>
#include <QPushButton>

#include <vector>

namespace {

// Fields are saved and tested by this id, not by the shown name, so a translated or renamed label
// does not matter.
int FieldIdOf(const QListWidgetItem* item) {
    return item->data(Qt::UserRole).toInt();
}

// The item is created without an owner; the list widget's addItem takes it over.
QListWidgetItem* NewFieldItem(const FieldEntry& field) {
    auto* item = new QListWidgetItem(FieldShownName(field.name));
    item->setData(Qt::UserRole, field.fieldId);
    return item;
}

// Ids are collected in row order, and this order is what SaveFieldOrder receives, so a field's row
// is its saved position.
std::vector<int> FieldIds(const QListWidget* list) {
    std::vector<int> ids;
    for (int i = 0; i < list->count(); ++i)
        ids.push_back(FieldIdOf(list->item(i)));
    return ids;
}

} // namespace

CDlgAlterFieldOrder::CDlgAlterFieldOrder(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgAlterFieldOrder>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    connect(m_ui->up, &QPushButton::clicked, this, &CDlgAlterFieldOrder::OnUp);
    connect(m_ui->down, &QPushButton::clicked, this, &CDlgAlterFieldOrder::OnDown);
    connect(m_ui->hideOne, &QPushButton::clicked, this, &CDlgAlterFieldOrder::OnHideOne);
    connect(m_ui->hideAll, &QPushButton::clicked, this, &CDlgAlterFieldOrder::OnHideAll);
    connect(m_ui->showOne, &QPushButton::clicked, this, &CDlgAlterFieldOrder::OnShowOne);
    connect(m_ui->showAll, &QPushButton::clicked, this, &CDlgAlterFieldOrder::OnShowAll);
    connect(m_ui->save, &QPushButton::clicked, this, &CDlgAlterFieldOrder::OnSave);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgAlterFieldOrder::reject);

    std::vector<FieldEntry> visible;
    std::vector<FieldEntry> hidden;
    LoadFieldOrder(visible, hidden, g_pDB);
    for (const FieldEntry& field : visible)
        m_ui->visibleFields->addItem(NewFieldItem(field));
    for (const FieldEntry& field : hidden)
        m_ui->hiddenFields->addItem(NewFieldItem(field));
    // These are connected once both lists are filled, and UpdateButtons then runs once for the
    // initial state.
    connect(m_ui->visibleFields, &QListWidget::currentRowChanged, this, &CDlgAlterFieldOrder::UpdateButtons);
    connect(m_ui->hiddenFields, &QListWidget::currentRowChanged, this, &CDlgAlterFieldOrder::UpdateButtons);
    UpdateButtons();
}

CDlgAlterFieldOrder::~CDlgAlterFieldOrder() = default;

// takeItem and insertItem move the item to its new row. Making it current keeps the selection on
// the moved field, so repeated Up or Down presses keep moving the same field.
void CDlgAlterFieldOrder::MoveRow(int from, int to) {
    QListWidget* list = m_ui->visibleFields;
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
    list->setCurrentRow(to);
    UpdateButtons();
}

void CDlgAlterFieldOrder::OnUp() {
    const int row = m_ui->visibleFields->currentRow();
    if (row > 0)
        MoveRow(row, row - 1);
}

void CDlgAlterFieldOrder::OnDown() {
    const int row = m_ui->visibleFields->currentRow();
    // row >= 0 rules out no selection (-1), and the second test stops at the last row.
    if (row >= 0 && row + 1 < m_ui->visibleFields->count())
        MoveRow(row, row + 1);
}

void CDlgAlterFieldOrder::OnHideOne() {
    QListWidget* visible = m_ui->visibleFields;
    const int row = visible->currentRow();
    // Nothing happens when no row is selected or the field must stay visible; a hidden field goes
    // to the end of the hidden list.
    if (row < 0 || IsFieldAlwaysVisible(FieldIdOf(visible->item(row))))
        return;
    m_ui->hiddenFields->addItem(visible->takeItem(row));
    UpdateButtons();
}

void CDlgAlterFieldOrder::OnHideAll() {
    QListWidget* visible = m_ui->visibleFields;
    // The index only advances past kept fields, because takeItem shifts the later rows up. For
    // example, with rows [A kept, B, C], row 0 is kept, row 1 takes B, C moves up to row 1 and is
    // taken next.
    for (int row = 0; row < visible->count();) {
        if (IsFieldAlwaysVisible(FieldIdOf(visible->item(row))))
            ++row;
        else
            m_ui->hiddenFields->addItem(visible->takeItem(row));
    }
    UpdateButtons();
}

void CDlgAlterFieldOrder::OnShowOne() {
    QListWidget* hidden = m_ui->hiddenFields;
    const int row = hidden->currentRow();
    if (row < 0)
        return;
    // A shown field is appended to the end of the visible list, not put back at its former
    // position.
    m_ui->visibleFields->addItem(hidden->takeItem(row));
    UpdateButtons();
}

void CDlgAlterFieldOrder::OnShowAll() {
    QListWidget* hidden = m_ui->hiddenFields;
    while (hidden->count() > 0)
        m_ui->visibleFields->addItem(hidden->takeItem(0));
    UpdateButtons();
}

void CDlgAlterFieldOrder::UpdateButtons() {
    const QListWidget* visible = m_ui->visibleFields;
    const QListWidget* hidden = m_ui->hiddenFields;
    const int row = visible->currentRow();
    // The bound check also guards the visible->item(row) call below.
    const bool selected = row >= 0 && row < visible->count();
    m_ui->up->setEnabled(selected && row > 0);
    m_ui->down->setEnabled(selected && row + 1 < visible->count());
    // hideable counts the visible fields that may be hidden; when it is zero, both hide buttons
    // are off even with a row selected.
    int hideable = 0;
    for (int i = 0; i < visible->count(); ++i)
        hideable += IsFieldAlwaysVisible(FieldIdOf(visible->item(i))) ? 0 : 1;
    m_ui->hideAll->setEnabled(hideable > 0);
    // Short-circuiting on `selected` keeps item(row) from being called with -1.
    m_ui->hideOne->setEnabled(hideable > 0 && selected &&
                              !IsFieldAlwaysVisible(FieldIdOf(visible->item(row))));
    const bool anyHidden = hidden->count() > 0;
    m_ui->showAll->setEnabled(anyHidden);
    m_ui->showOne->setEnabled(anyHidden && hidden->currentRow() >= 0);
}

void CDlgAlterFieldOrder::OnSave() {
    // On failure the dialog stays open with a warning, so 1003 means both orders were written.
    if (!SaveFieldOrder(FieldIds(m_ui->visibleFields), FieldIds(m_ui->hiddenFields), g_pDB)) {
        ShowMessageBox(tr("保存字段设置失败"), mb::Ok | mb::IconWarning);
        return;
    }
    done(1003);
}

// Esc and the close box also come here through QDialog, so every cancel ends with 2.
void CDlgAlterFieldOrder::reject() {
    done(2);
}
