// The SMS composer's recipients: the numbers handed in by the opener, typed,
// picked from the contacts or read from a text file, taken in slice by slice
// so that a list of very many numbers keeps the window painting; the list's
// rows, its count line and its context menu.
#include "gui/sms/send_sms_dialog.h"

#include "core/database.h"
#include "core/numbers.h"
#include "gui/channels/composer_intake.h"
#include "gui/contacts/add_tel_code_dialog.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/modal_runner.h"
#include "platform/msgbox.h"
#include "sms/number_rules.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"

#include "ui_send_sms_dialog.h"

#include <QMenu>
#include <QTimer>

namespace {

// "%d" is replaced after translation, so every translation has to keep it literally.
QString CountLine(int rows) {
    return CDlgSendSMS::tr("号码列表 共 %d 条记录").replace(QLatin1String("%d"), QString::number(rows));
}

} // namespace

// Runs once after opening. It adds the triples, then the ticked contacts, then the query, and
// starts the intake once. The query's row count is shown first and stays up until its rows are in
// (see ShowCount).
void CDlgSendSMS::OnTimer1() {
    if (!m_queryStatement.isEmpty())
        m_ui->countLine->setText(CountLine(m_queryRowCount));
    if (!m_triples.isEmpty()) {
        m_intake->Recipients().AddTriples(TriplesFromStrings(m_triples));
        // Cleared so that a later run cannot add the same triples again.
        m_triples.clear();
    }
    if (m_selection)
        m_intake->Recipients().AddSelection(g_pDB, *m_selection);
    if (!m_queryStatement.isEmpty())
        m_intake->Recipients().AddQuery(g_pDB, m_queryStatement);
    StartIntake();
}

// ---- recipients ---------------------------------------------------------------

bool CDlgSendSMS::IntakeRunning() const {
    return m_intake && m_intake->Running();
}

// The controls are refreshed only when Start reports true.
void CDlgSendSMS::StartIntake() {
    if (m_intake->Start())
        UpdateControls();
}

void CDlgSendSMS::OnImportStepped(qint64 bytesDone, qint64 bytesTotal, bool finished) {
    m_ui->progress->setVisible(!finished);
    m_ui->progress->setRange(0, 1000);
    // Progress is shown in thousandths: 300 of 1200 bytes shows 250. A total of 0 becomes a
    // divisor of 1, so there is no division by zero.
    m_ui->progress->setValue(static_cast<int>(bytesDone * 1000 / std::max<qint64>(bytesTotal, 1)));
}

// After each slice the count line, the text counters and the buttons are refreshed before the
// openers hear the new row count.
void CDlgSendSMS::OnIntakeStepped(bool done) {
    ShowCount();
    RecountContent();
    UpdateControls();
    emit intakeProgress(m_list->GetCount(), done);
}

void CDlgSendSMS::ReceivePickedContacts(const std::vector<PickedContact>& contacts) {
    std::vector<RecipientTriple> triples;
    triples.reserve(contacts.size());
    // perNO is narrowed to int for the triple.
    for (const PickedContact& c : contacts)
        triples.push_back({c.number, c.name, static_cast<int>(c.perNO)});
    m_intake->Recipients().AddTriples(std::move(triples));
    StartIntake();
}

// The entry dialog writes into m_list directly, so the count and counters are refreshed after it
// closes.
void CDlgSendSMS::OnAddNumber() {
    if (InFlight())
        return;
    CDlgAddTelCode entry(this);
    entry.m_numberList = m_list.get();
    RunModal(entry);
    ShowCount();
    RecountContent();
}

void CDlgSendSMS::OnAddRecipient() {
    if (InFlight())
        return;
    // With m_receiver set, the picker hands its ticked contacts to ReceivePickedContacts, which
    // starts the intake.
    CDlgAddressList picker(this);
    picker.m_forSms = true;
    picker.m_receiver = this;
    RunModal(picker);
}

void CDlgSendSMS::OnImportText() {
    // A second import is refused while one is still reading.
    if (InFlight() || m_intake->Importing())
        return;
    const QString path = ChooseOpenFile(this, tr("文本文件(*.txt)|*.txt;|"));
    if (path.isEmpty())
        return;
    if (!m_intake->ImportFile(path)) {
        ShowMessageBox(tr("打开文件失败"), mb::Ok | mb::IconWarning);
        return;
    }
    StartIntake();
}

// Column 0 shows the number; any other column shows the name.
QString CDlgSendSMS::CellText(int row, int column) {
    if (row < 0 || row >= m_list->GetCount())
        return QString();
    // Personalised texts are built from the whole numbers, so they are shown whole.
    if (column == 0)
        return DisplayNumber(m_list->GetKey(row), m_personalized);
    return DisplayName(*m_list, row, m_personalized);
}

void CDlgSendSMS::ShowCount() {
    const int rows = m_list->GetCount();
    m_ui->numberList->SetItemCount(rows);
    m_ui->numberList->RedrawItems();
    // Until a passed query's rows are in, its row count stands.
    if (m_queryStatement.isEmpty() || !IntakeRunning())
        m_ui->countLine->setText(CountLine(rows));
}

void CDlgSendSMS::OnListContextMenu(const QPoint& pos) {
    if (InFlight())
        return;
    QMenu menu(this);
    const std::pair<SmsListCommand, QString> entries[] = {
        {SmsListCommand::RemoveSelected, tr("移出发送列表")},
        {SmsListCommand::ClearList, tr("清空列表")},
        {SmsListCommand::SaveContact, tr("保存联系人")},
        {SmsListCommand::FilterPhsNumbers, tr("过滤小灵通号码")}};
    for (const auto& [command, text] : entries) {
        if (command == SmsListCommand::SaveContact)
            menu.addSeparator();
        QAction* action = menu.addAction(text);
        connect(action, &QAction::triggered, this,
                [this, id = static_cast<int>(command)] { OnListMenuCommand(id); });
    }
    menu.exec(m_ui->numberList->viewport()->mapToGlobal(pos));
}

// Checked again here because tests call this directly, bypassing the menu.
void CDlgSendSMS::OnListMenuCommand(int id) {
    if (InFlight())
        return;
    const std::vector<int> selected = SelectedRows(m_ui->numberList);
    switch (static_cast<SmsListCommand>(id)) {
    case SmsListCommand::RemoveSelected:
        m_list->RemoveRows(selected);
        break;
    case SmsListCommand::ClearList:
        // Pending recipients are cancelled first so that the intake cannot refill the list just
        // cleared.
        m_intake->Recipients().Cancel();
        m_list->FreeRows();
        break;
    case SmsListCommand::SaveContact:
        // If no editor was opened, this returns without clearing the selection or recounting.
        if (!OpenNewContactEditorForListedNumber(this, *m_list, selected))
            return;
        break;
    case SmsListCommand::FilterPhsNumbers:
        FilterPhsNumbers(*m_list);
        break;
    default:
        return;
    }
    // The selection is cleared because the remaining rows have moved under the old indexes.
    if (QItemSelectionModel* selection = m_ui->numberList->selectionModel())
        selection->clearSelection();
    ShowCount();
    RecountContent();
}
