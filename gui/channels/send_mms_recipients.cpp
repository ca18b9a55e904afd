// The MMS composer's number list: the numbers handed in, typed or picked
// from the contacts (ticked contacts taken in slice by slice), the rows
// shown, the count and charge lines and the list's context menu.
#include "gui/channels/send_mms_dialog.h"

#include "channels/mms_numbers.h"
#include "contacts/address_list.h"
#include "core/database.h"
#include "core/numbers.h"
#include "gui/channels/composer_intake.h"
#include "gui/channels/send_mms_internal.h"
#include "gui/contacts/add_tel_code_dialog.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/modal_runner.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"

#include "ui_send_mms_dialog.h"

#include <QMenu>

// ---- recipients ---------------------------------------------------------------

bool CDlgSendMMS::IntakeRunning() const {
    // m_intake may be null, so it is tested before Running is asked.
    return m_intake && m_intake->Running();
}

void CDlgSendMMS::StartIntake() {
    // The controls are updated only when Start reports that it began.
    if (m_intake->Start())
        UpdateControls();
}

void CDlgSendMMS::OnIntakeStepped() {
    // After each intake step the count line and the controls reflect the rows added so far.
    UpdateNumberCount();
    UpdateControls();
}

void CDlgSendMMS::OnAddNumbers(const QStringList& triples) {
    // From the last triple to the first: of a number handed over twice the
    // later row's name is kept.
    for (qsizetype i = (triples.size() / 3) * 3 - 3; i >= 0; i -= 3) {
        // A trailing incomplete triple is skipped. With 7 strings the loop starts at (7/3)*3-3 = 3
        // and visits 3, then 0.
        const std::optional<qint64> key = MmsNumberKey(triples.at(i).trimmed());
        // Strings that give no key are skipped, as are numbers already listed. Walking backwards,
        // the later triple of a duplicate is added first, so its name wins.
        if (!key || m_list->Lookup(*key, nullptr))
            continue;
        const QString name = triples.at(i + 1);
        bool ok = false;
        // A contact id that is not a number is stored as 0, and an empty name is passed as null.
        const int contactId = triples.at(i + 2).trimmed().toInt(&ok);
        m_list->SetItem(m_list->GetCount(), &*key, name.isEmpty() ? nullptr : &name, ok ? contactId : 0);
    }
    UpdateNumberCount();
}

void CDlgSendMMS::ReceivePickedContacts(const std::vector<PickedContact>& contacts) {
    OnAddNumbers(PickedContactTriples(contacts));
}

void CDlgSendMMS::OnAddNumber() {
    if (Working())
        return;
    CDlgAddTelCode entry(this);
    entry.m_numberList = m_list.get();
    // The dialog edits m_list directly through m_numberList. The count is refreshed only on a
    // result of 1003.
    if (RunModal(entry) == 1003)
        UpdateNumberCount();
}

void CDlgSendMMS::OnAddRecipient() {
    if (Working())
        return;
    CDlgAddressList picker(this);
    picker.m_forMms = true;
    picker.m_receiver = this;
    if (RunModal(picker) == 1003)
        UpdateNumberCount();
}

QString CDlgSendMMS::CellText(int row, int column) {
    // Rows out of range give empty text. Column 0 shows the formatted number, and any other column
    // the stored name.
    if (row < 0 || row >= m_list->GetCount())
        return QString();
    if (column == 0)
        return MmsNumberDisplay(m_list->GetKey(row));
    QString name;
    m_list->GetRow(row, nullptr, &name);
    return name;
}

void CDlgSendMMS::UpdateNumberCount(int n) {
    // A negative n means the list's own count is used. With 4 rows the charge line shows 12,
    // because each number is charged 3.
    const int rows = n < 0 ? m_list->GetCount() : n;
    m_ui->countLine->setText(MmsNumbered(tr("号码列表 共 %d 条记录"), rows));
    m_ui->numberList->SetItemCount(rows);
    m_ui->numberList->RedrawItems();
    m_ui->chargeLine->setText(MmsNumbered(tr("本次按 %d 条扣费."), 3 * m_ui->numberList->ItemCount()));
}

void CDlgSendMMS::OnListContextMenu(const QPoint& pos) {
    if (Working())
        return;
    const QModelIndex hit = m_ui->numberList->indexAt(pos);
    bool named = false;
    if (hit.isValid()) {
        QString name;
        // Named records whether the row under the cursor already has a name. Such a row is not
        // offered for saving as a contact.
        named = m_list->GetRow(hit.row(), nullptr, &name) && !name.isEmpty();
    }
    QMenu menu(this);
    QAction* remove = menu.addAction(tr("移出发送列表"));
    remove->setEnabled(hit.isValid());
    connect(remove, &QAction::triggered, this,
            [this] { OnListMenuCommand(int(MmsListCommand::RemoveSelected)); });
    menu.addSeparator();
    QAction* save = menu.addAction(tr("保存联系人"));
    save->setEnabled(hit.isValid() && !named);
    connect(save, &QAction::triggered, this, [this] { OnListMenuCommand(int(MmsListCommand::SaveContact)); });
    QAction* clear = menu.addAction(tr("清空列表"));
    connect(clear, &QAction::triggered, this, [this] { OnListMenuCommand(int(MmsListCommand::ClearList)); });
    // exec blocks until the menu closes. A chosen action calls OnListMenuCommand with its id.
    menu.exec(m_ui->numberList->viewport()->mapToGlobal(pos));
}

void CDlgSendMMS::OnListMenuCommand(int id) {
    if (Working())
        return;
    // The commands act on the selected rows, not on the row that was right-clicked.
    const std::vector<int> selected = SelectedRows(m_ui->numberList);
    switch (static_cast<MmsListCommand>(id)) {
    case MmsListCommand::RemoveSelected:
        m_list->RemoveRows(selected);
        break;
    case MmsListCommand::SaveContact:
        // Returns early, leaving the selection and count untouched.
        OpenNewContactEditorForListedNumber(this, *m_list, selected);
        return;
    case MmsListCommand::ClearList:
        // Pending contact intake is cancelled before the rows are freed, so it does not refill the
        // cleared list.
        m_intake->Recipients().Cancel();
        m_list->FreeRows();
        break;
    default:
        return;
    }
    // After rows are removed the old selection would point at other rows, so it is cleared.
    if (QItemSelectionModel* selection = m_ui->numberList->selectionModel())
        selection->clearSelection();
    UpdateNumberCount();
}
