/*
 * Lists the automatic contact fields in a three-column table: a tick for in use, a read-only type,
 * and a name the user can rename in a line edit laid over the name cell. A rename is checked
 * against the other fields and the reserved names, and only the in-memory copy m_fields takes it.
 * The ticks stay in the table until OK copies them into a copy of m_fields. That copy and the set
 * of fields in use when the dialog opened go together to SaveAutoFields. Esc in the rename box
 * drops only the edit; Esc or Cancel elsewhere drops the edit and ends the dialog unsaved.
 */
#include "gui/contacts/add_field_dialog.h"

#include "contacts/field_settings.h"
#include "core/app_globals.h"
#include "core/string_table.h"
#include "gui/widgets/item_edit.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_add_field_dialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <utility>

namespace {

// Column order of the fields table; the tick item also carries the field id under Qt::UserRole.
constexpr int kTickColumn = 0;
constexpr int kTypeColumn = 1;
constexpr int kNameColumn = 2;

} // namespace

CDlgAddField::CDlgAddField(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CDlgAddField>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgAddField::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgAddField::reject);

    QTableWidget* list = m_ui->fields;
    m_fields = LoadAutoFields(g_pDB);
    m_reservedNames = ReservedFieldNames(g_pDB);
    // Table row i is m_fields[i]: EndRename and OnOK index both with the same row, so the rows
    // must keep this order.
    list->setRowCount(static_cast<int>(m_fields.size()));
    for (int row = 0; row < static_cast<int>(m_fields.size()); ++row) {
        const AUTOFIELD& field = m_fields[static_cast<size_t>(row)];
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(field.inUse ? Qt::Checked : Qt::Unchecked);
        tick->setData(Qt::UserRole, field.fieldId);
        list->setItem(row, kTickColumn, tick);
        auto* type = new QTableWidgetItem(tr(AutoFieldTypeText(field.fieldId, field.nameOfValue)));
        type->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        list->setItem(row, kTypeColumn, type);
        // The fields the program named are shown in the user's language; the
        // stored name stays as it is unless the user gives a new one.
        auto* name = new QTableWidgetItem(FieldShownName(field.name));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        list->setItem(row, kNameColumn, name);
        if (field.inUse)
            m_inUseBefore.insert(field.fieldId);
    }
    list->resizeColumnToContents(kTickColumn);
    list->resizeColumnToContents(kTypeColumn);
    // Only a click in the name column opens the rename box; the tick column toggles by itself.
    connect(list, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kNameColumn)
            BeginRename(row);
    });
    // Scrolling takes the box along, never sideways.
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The edit is a child of the viewport, so it is moved to the name cell's new rect whenever
        // the rows scroll.
        if (m_renameEdit)
            m_renameEdit->setGeometry(
                m_ui->fields->visualItemRect(m_ui->fields->item(m_renameRow, kNameColumn)));
    });
}

CDlgAddField::~CDlgAddField() = default;

void CDlgAddField::BeginRename(int row) {
    QTableWidget* list = m_ui->fields;
    if (row < 0 || row >= list->rowCount())
        return;
    // An edit already open is finished and checked before a new box takes its place.
    EndRename();
    const QRect cell = list->visualItemRect(list->item(row, kNameColumn));
    m_renameRow = row;
    m_renameEdit = new CItemEdit(cell.x(), list->viewport());
    m_renameEdit->setObjectName(QStringLiteral("renameEdit"));
    m_renameEdit->setGeometry(cell);
    m_renameEdit->setText(list->item(row, kNameColumn)->text());
    m_renameEdit->selectAll();
    m_renameEdit->installEventFilter(this);
    // QLineEdit emits editingFinished on Enter and on focus loss, so either one ends the edit
    // through EndRename.
    connect(m_renameEdit, &QLineEdit::editingFinished, this, &CDlgAddField::EndRename);
    m_renameEdit->show();
    m_renameEdit->setFocus();
}

void CDlgAddField::EndRename() {
    if (!m_renameEdit)
        return;
    // Taken first: the message box below moves the focus, which ends the
    // edit a second time.
    CItemEdit* edit = std::exchange(m_renameEdit, nullptr);
    const int row = std::exchange(m_renameRow, -1);
    // The name is trimmed and compared with the shown, translated form. An unchanged box therefore
    // leaves the stored name of a program-named field alone.
    const QString name = edit->text().trimmed();
    edit->hide();
    edit->deleteLater();
    if (name == FieldShownName(m_fields[static_cast<size_t>(row)].name))
        return;
    // CheckFieldName gives 0 to accept, or else a string-table id to show. On a refusal the box is
    // already gone and the old name stays.
    const int refusal = CheckFieldName(name, m_fields, row, m_reservedNames);
    if (refusal != 0) {
        ShowMessageBox(LoadStr(refusal), mb::Ok | mb::IconWarning);
        return;
    }
    m_fields[static_cast<size_t>(row)].name = name;
    m_ui->fields->item(row, kNameColumn)->setText(name);
}

// Drops the edit without checking or storing it; used by Esc in the box and by the dialog's
// reject.
void CDlgAddField::CancelRename() {
    if (!m_renameEdit)
        return;
    CItemEdit* edit = std::exchange(m_renameEdit, nullptr);
    m_renameRow = -1;
    edit->hide();
    edit->deleteLater();
}

bool CDlgAddField::eventFilter(QObject* watched, QEvent* event) {
    // Esc in the box drops the edit instead of closing the dialog.
    if (watched == m_renameEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelRename();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgAddField::OnOK() {
    // An open rename is applied first so that OK saves it. The ticks go into a copy, so a failed
    // save leaves m_fields and the table as they were and the user can try again.
    EndRename();
    std::vector<AUTOFIELD> rows = m_fields;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        rows[static_cast<size_t>(row)].inUse =
            m_ui->fields->item(row, kTickColumn)->checkState() == Qt::Checked;
    if (!SaveAutoFields(rows, m_inUseBefore, g_strAccountIni, g_pDB)) {
        ShowMessageBox(tr("保存字段设置失败"), mb::Ok | mb::IconWarning);
        return;
    }
    // Success ends the dialog with 1003, while reject ends it with 2.
    done(1003);
}

// Cancel and Esc both come here: the open box is dropped unchecked and nothing is saved.
void CDlgAddField::reject() {
    CancelRename();
    done(2);
}
