/*
 * Lists the saved interactive rules by name, each row carrying its record id under kIdRole, and
 * lets the user pick one or delete some. A pick, by OK or by double click, ends with 1003 and
 * leaves the id and name to be read. Deleting acts on the database at once.
 */
#include "gui/sms/condi_list_dialog.h"

#include "core/string_table.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "sms/interactive_rules.h"

#include "ui_condi_list_dialog.h"

#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kIdRole = Qt::UserRole;

// The selected rows, highest first, so removing one keeps the others' numbers.
std::vector<int> SelectedRows(const QTableWidget* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Example: with rows 1 and 3 selected, 3 is removed before 1; removing 1 first would move the
    // old row 3 to 2.
    std::sort(rows.rbegin(), rows.rend());
    return rows;
}

} // namespace

CDlgCondiList::CDlgCondiList(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CDlgCondiList>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);

    QTableWidget* list = m_ui->list;
    // The column title sits well into the column, as it always has.
    list->setHorizontalHeaderLabels({QString(34, QLatin1Char(' ')) + tr("名称")});
    const std::vector<RuleListEntry> rules = ListRules(g_pDB);
    list->setRowCount(static_cast<int>(rules.size()));
    for (int row = 0; row < list->rowCount(); ++row) {
        auto* item = new QTableWidgetItem(rules[static_cast<size_t>(row)].name);
        item->setData(kIdRole, QVariant::fromValue<qint64>(rules[static_cast<size_t>(row)].recID));
        list->setItem(row, 0, item);
    }

    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgCondiList::OnOK);
    connect(m_ui->remove, &QPushButton::clicked, this, &CDlgCondiList::OnDelete);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgCondiList::reject);
    // A double click goes through OnOK, so it uses the selection the click has made.
    connect(list, &QTableWidget::cellDoubleClicked, this, [this] { OnOK(); });
    KeepTitleWhole(this);
}

CDlgCondiList::~CDlgCondiList() = default;

void CDlgCondiList::OnOK() {
    const std::vector<int> rows = SelectedRows(m_ui->list);
    // No selection and a multiple selection are refused alike.
    if (rows.size() != 1) {
        ShowMessageBox(LoadStr(179), mb::Ok | mb::IconWarning);
        return;
    }
    const QTableWidgetItem* item = m_ui->list->item(rows.front(), 0);
    m_chosenId = item->data(kIdRole).toLongLong();
    m_chosenName = item->text();
    done(1003);
}

void CDlgCondiList::OnDelete() {
    for (int row : SelectedRows(m_ui->list)) {
        // A row goes only when its database delete succeeded; there is no confirmation.
        if (DeleteRule(m_ui->list->item(row, 0)->data(kIdRole).toLongLong(), g_pDB))
            m_ui->list->removeRow(row);
    }
}

void CDlgCondiList::accept() {
    OnOK();
}

void CDlgCondiList::reject() {
    done(IDCANCEL);
}
