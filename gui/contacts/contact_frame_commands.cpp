// The contact list pane's commands: its buttons and context menu, the editor,
// query window, composers and field dialogs they open, the duplicates view,
// the illegal-number filter and moving one contact up or down.
#include "gui/contacts/contact_frame.h"

#include "contacts/field_settings.h"
#include "core/database.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/contacts/add_field_dialog.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/alter_field_order_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/contacts/contact_frame_internal.h"
#include "gui/shell/status_line.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_contact_frame.h"

#include <QMenu>
#include <QPushButton>

#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

// The address-list picker as the pane's query window: its OK sends an SMS
// to the contacts ticked there.
void OpenQueryPicker(QWidget* parent) {
    CDlgAddressList picker(parent);
    picker.m_queryMode = true;
    RunModal(picker);
}

// A function-local static holds the opener for every pane, set to OpenQueryPicker on first use;
// SetQueryOpener replaces it for all panes at once, and an empty function makes OpenQuery skip the
// window but still re-query.
std::function<void(QWidget*)>& QueryOpener() {
    static std::function<void(QWidget*)> opener = OpenQueryPicker;
    return opener;
}

} // namespace

void CDlgContactFrame::SetQueryOpener(std::function<void(QWidget*)> opener) {
    QueryOpener() = std::move(opener);
}

// No menu opens while a job runs. A right click on empty space passes row -1. The chosen action's
// object name carries its command id, which toInt turns back into the id for OnCommand; exec
// returns null when the menu is dismissed.
void CDlgContactFrame::OnContextMenu(const QPoint& pos) {
    if (JobRunning())
        return;
    const QModelIndex index = m_ui->list->indexAt(pos);
    std::unique_ptr<QMenu> menu = CreateContextMenu(index.isValid() ? index.row() : -1);
    QAction* chosen = menu->exec(m_ui->list->viewport()->mapToGlobal(pos));
    if (chosen && chosen->isEnabled())
        OnCommand(chosen->objectName().toInt());
}

// Besides building the menu, this sets m_currentRow and m_menuRowid, which OpenMenuRow,
// SelectFromMenuRow and MoveCurrent read when a command is later chosen. For example, one ticked
// row on empty space that lies beyond the held rows gives m_currentRow -1 and m_menuRowid set to
// that rowid.
std::unique_ptr<QMenu> CDlgContactFrame::CreateContextMenu(int row) {
    const int ticked = TickedCount();
    const int total = m_rows.Count();
    const bool onEmpty = row < 0;
    // Cleared first, so a rowid left over from an earlier menu is never opened.
    m_menuRowid = 0;
    if (!onEmpty) {
        m_currentRow = row;
    } else if (ticked == 1) {
        // The ticks name the row; only "all but these" needs the list read.
        const qint64 rowid = !m_selection->AllExcept() ? *m_selection->Rowids().begin() : [&] {
            const std::vector<qint64> rowids = TickedRowids();
            return rowids.empty() ? qint64{0} : rowids.front();
        }();
        m_currentRow = RowNearView(rowid);
        if (m_currentRow < 0)
            m_menuRowid = rowid;
    }
    // A menu on empty space without exactly one tick has no row, so every command acting on one
    // row is greyed.
    const bool noRow = onEmpty && ticked != 1;
    // For example, 5 ticked of 5 rows greys "tick all" and tick above/below; an empty list is
    // never all ticked.
    const bool allTicked = total > 0 && ticked >= total;
    // "过滤重复数据" (not its "cancel" form) in the user's language.
    const QString duplicatesText = Button(ContactCommand::DuplicatesButton)->text();
    // This is greyed only while the button's text is the one that turns the duplicates view on and
    // the list has fewer than two rows; leaving the view always stays available.
    const bool duplicatesGrey = total < 2 && duplicatesText == LoadStr(363);

    auto menu = std::make_unique<QMenu>(this);
    // A greyed popup says why when the mouse rests on it.
    menu->setToolTipsVisible(true);
    // The hint is empty once anything is ticked, so the submenus then show no tooltip.
    const QString tickFirst = ticked > 0 ? QString() : ContactFrameTr("请先勾选联系人（每行前的方框）");
    // Each action's object name holds its command id as text, which OnContextMenu parses back.
    const auto add = [](QMenu* m, int id, const QString& text, bool grey) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::number(id));
        a->setEnabled(!grey);
        return a;
    };
    add(menu.get(), 10001, ContactFrameTr("打开联系人"), noRow);
    menu->addSeparator();
    // With nothing ticked, copy and move take the row under the mouse.
    const bool noGroupRows = ticked == 0 && onEmpty;
    QMenu* groups = menu->addMenu(ContactFrameTr("组管理"));
    groups->setObjectName(QStringLiteral("groupMenu"));
    groups->setEnabled(!noGroupRows);
    groups->menuAction()->setToolTip(noGroupRows ? tickFirst : QString());
    add(groups, 10002, ContactFrameTr("复制到组"), noGroupRows);
    add(groups, 10003, ContactFrameTr("移动到组"), noGroupRows);
    QMenu* send = menu->addMenu(ContactFrameTr("向所选联系人"));
    send->setObjectName(QStringLiteral("sendMenu"));
    send->setEnabled(ticked > 0);
    send->menuAction()->setToolTip(tickFirst);
    add(send, 10004, ContactFrameTr("发送短信"), ticked == 0);
    add(send, 10005, ContactFrameTr("发送传真"), ticked == 0);
    add(send, 10006, ContactFrameTr("发送邮件"), ticked == 0);
    add(send, 10007, ContactFrameTr("发送彩信"), ticked == 0);
    add(send, 10008, ContactFrameTr("发送语音"), ticked == 0);
    menu->addSeparator();
    add(menu.get(), 10010, ContactFrameTr("删除所选联系人"), ticked == 0);
    menu->addSeparator();
    add(menu.get(), 10011, duplicatesText, duplicatesGrey);
    add(menu.get(), 10012, ContactFrameTr("过滤非法号码"), false);
    menu->addSeparator();
    QMenu* multi = menu->addMenu(ContactFrameTr("多行选择(取消)"));
    multi->setObjectName(QStringLiteral("multiMenu"));
    // The range-tick submenu shares the duplicates flag, so outside the duplicates view a list of
    // 0 or 1 rows loses it, while inside the view it stays.
    multi->setEnabled(!duplicatesGrey);
    add(multi, 10013, ContactFrameTr("全选"), allTicked);
    add(multi, 10014, ContactFrameTr("反选"), false);
    multi->addSeparator();
    add(multi, 10015, ContactFrameTr("行上全选"), noRow || allTicked);
    add(multi, 10016, ContactFrameTr("行下全选"), noRow || allTicked);
    multi->addSeparator();
    add(multi, 10017, ContactFrameTr("行上全不选"), noRow);
    add(multi, 10018, ContactFrameTr("行下全不选"), noRow);
    multi->addSeparator();
    // Ticking between needs exactly two ticks to span.
    add(multi, 10019, ContactFrameTr("(两)行间全选"), ticked != 2);
    add(multi, 10020, ContactFrameTr("全不选"), ticked == 0);
    add(menu.get(), 10021, ContactFrameTr("将所选联系人置顶"), ticked == 0);
    add(menu.get(), 10022, ContactFrameTr("上移"), noRow);
    add(menu.get(), 10023, ContactFrameTr("下移"), noRow);
    return menu;
}

// The id is looked up in a fixed table, and an id with no entry does nothing. Only entries flagged
// `redraw` repaint the list and recount here; every other handler refreshes on its own or not at
// all.
void CDlgContactFrame::OnCommand(int id) {
    // The ticks and the rows a job works on stay as they are until it ends.
    if (JobRunning())
        return;
    using C = ContactCommand;
    using P = CDlgContactFrame;
    // `redraw`: the command changes ticks in place, and the list and the
    // counts show them afterwards.
    struct Handler {
        ContactCommand command;
        void (*run)(CDlgContactFrame& pane);
        bool redraw;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // constexpr. The SMS button and the menu's SMS entry open the same composer.
    static constexpr Handler kHandlers[] = {
        {C::AddContactButton, [](P& p) { p.AddContact(); }, false},
        {C::QueryButton, [](P& p) { p.OpenQuery(); }, false},
        {C::CustomFieldsButton, [](P& p) { p.RunFieldDialog(C::CustomFieldsButton); }, false},
        {C::FieldDisplayButton, [](P& p) { p.RunFieldDialog(C::FieldDisplayButton); }, false},
        {C::SendSmsButton, [](P& p) { p.OpenComposer(C::SendSms); }, false},
        {C::SendSms, [](P& p) { p.OpenComposer(C::SendSms); }, false},
        {C::SendFax, [](P& p) { p.OpenComposer(C::SendFax); }, false},
        {C::SendEmail, [](P& p) { p.OpenComposer(C::SendEmail); }, false},
        {C::SendMms, [](P& p) { p.OpenComposer(C::SendMms); }, false},
        {C::SendVoice, [](P& p) { p.OpenComposer(C::SendVoice); }, false},
        {C::SelectAllButton, [](P& p) { p.TickAll(); }, true},
        {C::TickAll, [](P& p) { p.TickAll(); }, true},
        {C::InvertButton, [](P& p) { p.Ticks().Invert(); }, true},
        {C::InvertTicks, [](P& p) { p.Ticks().Invert(); }, true},
        {C::ShowContactButton, [](P& p) { p.OpenTickedRow(); }, false},
        {C::DeleteButton, [](P& p) { p.DeleteTicked(); }, false},
        {C::DeleteTicked, [](P& p) { p.DeleteTicked(); }, false},
        {C::DuplicatesButton, [](P& p) { p.ToggleDuplicates(); }, false},
        {C::Duplicates, [](P& p) { p.ToggleDuplicates(); }, false},
        {C::FilterIllegalNumbers, [](P& p) { p.FilterIllegalNumbers(); }, false},
        {C::OpenContact, [](P& p) { p.OpenMenuRow(); }, false},
        {C::CopyToGroup, [](P& p) { p.CopyOrMove(false); }, false},
        {C::MoveToGroup, [](P& p) { p.CopyOrMove(true); }, false},
        {C::TickAbove, [](P& p) { p.SelectFromMenuRow(true, true); }, false},
        {C::TickBelow, [](P& p) { p.SelectFromMenuRow(false, true); }, false},
        {C::UntickAbove, [](P& p) { p.SelectFromMenuRow(true, false); }, false},
        {C::UntickBelow, [](P& p) { p.SelectFromMenuRow(false, false); }, false},
        {C::TickBetween, [](P& p) { p.TickBetweenTheTwo(); }, false},
        {C::UntickAll, [](P& p) { p.UntickAll(); }, true},
        {C::MoveTickedToTop, [](P& p) { p.MoveSelectedToTop(); }, false},
        {C::MoveUp, [](P& p) { p.MoveCurrent(-1); }, false},
        {C::MoveDown, [](P& p) { p.MoveCurrent(1); }, false},
    };
    // This is a linear scan; the first entry whose command equals the id runs, and the scan then
    // returns.
    for (const Handler& h : kHandlers) {
        if (int(h.command) != id)
            continue;
        h.run(*this);
        if (h.redraw) {
            m_ui->list->RedrawItems();
            UpdateCounts();
        }
        return;
    }
}

// Adding needs right 1. A new contact is offered the shown group when one is selected (id > 0),
// else -1; only an editor result of 1003 re-queries.
void CDlgContactFrame::AddContact() {
    if (RefuseIfRightDenied(1))
        return;
    if (OpenNewContactEditor(this, m_groupId > 0 ? m_groupId : -1) == 1003)
        Requery();
}

// The re-query runs even when no opener is set.
void CDlgContactFrame::OpenQuery() {
    if (QueryOpener())
        QueryOpener()(this);
    // The picker may have deleted contacts or made initials.
    Requery();
}

// On an empty list nothing changes. The new selection is built over the same statement as the old
// one.
void CDlgContactFrame::TickAll() {
    if (m_rows.Count() > 0) {
        // New ticks rather than the old ones emptied: nothing to copy
        // when a job still holds them.
        auto all = std::make_shared<ContactSelection>(m_selection->Statement());
        all->TickAll();
        ReplaceTicks(std::move(all));
    }
}

// With no current row and no stored rowid, OpenRow gets -1.
void CDlgContactFrame::OpenMenuRow() {
    // A ticked row far from the shown ones is opened by its rowid, without
    // reading the list as far as its place.
    if (m_currentRow < 0 && m_menuRowid != 0) {
        if (OpenContactEditor(this, m_menuRowid) == 1003)
            Requery();
        return;
    }
    OpenRow(m_currentRow);
}

// A list of at most kRowsOnTheSpot rows is ticked on the spot; for example, 20001 rows runs as the
// pane's job instead.
void CDlgContactFrame::TickBetweenTheTwo() {
    // Found by reading the list's order only as far as the two ticks lie.
    if (TickedCount() == 2)
        ChangeTicks(m_rows.Count() <= kRowsOnTheSpot,
                    [](ContactSelection& ticks, RowSource& rows) { return TickBetweenTicked(ticks, rows); });
}

// A fresh empty selection over the same statement replaces the ticks, so a job still holding the
// old selection sees it unchanged.
void CDlgContactFrame::UntickAll() {
    ReplaceTicks(std::make_shared<ContactSelection>(m_selection->Statement()));
}

// A rowid of 0 is taken as no row, and nothing opens.
void CDlgContactFrame::OpenRow(int row) {
    const qint64 rowid = m_rows.Rowid(row);
    if (rowid == 0)
        return;
    if (OpenContactEditor(this, rowid) == 1003)
        Requery();
}

// Opening needs right 3 and exactly one tick, else a warning shows. The size check covers a list
// read that yields no rowid.
void CDlgContactFrame::OpenTickedRow() {
    if (RefuseIfRightDenied(3))
        return;
    if (TickedCount() != 1) {
        ShowMessageBox(LoadStr(179), mb::Ok | mb::IconWarning);
        return;
    }
    const std::vector<qint64> rowids = TickedRowids();
    if (rowids.size() == 1 && OpenContactEditor(this, rowids.front()) == 1003)
        Requery();
}

// Only a result of 1003 re-queries, and the result is returned either way.
int CDlgContactFrame::ShowContactInfo(qint64 perNO) {
    const int result = OpenContactEditorForPerNo(this, perNO);
    if (result == 1003)
        Requery();
    return result;
}

// The shared pointer keeps this selection alive for as long as a composer runs, even if the pane's
// ticks are replaced meanwhile. The SMS composer is made with no parent, unlike the others.
void CDlgContactFrame::OpenComposer(ContactCommand command) {
    // Held while the composer is open: a list shown meanwhile (a sort that
    // ends) replaces the pane's ticks, not the ones the composer reads.
    const std::shared_ptr<const ContactSelection> ticks = Snapshot();
    switch (command) {
    case ContactCommand::SendSms: {
        CDlgSendSMS dialog(nullptr, 1);
        dialog.SetRecipientSource(ticks.get());
        RunModal(dialog);
        return;
    }
    case ContactCommand::SendFax: {
        // The fax and e-mail composers get the pane's list of texts, which
        // it never fills: they open without recipients.
        CDlgSendFax dialog(this);
        dialog.SetNumberTriples({});
        RunModal(dialog);
        return;
    }
    case ContactCommand::SendEmail: {
        CDlgSendEmail dialog(this);
        dialog.SetAddresses({});
        RunModal(dialog);
        return;
    }
    case ContactCommand::SendMms: {
        CDlgSendMMS dialog(this);
        dialog.SetRecipientSource(ticks.get());
        RunModal(dialog);
        return;
    }
    case ContactCommand::SendVoice: {
        CDlgSendSound dialog(this);
        dialog.SetRecipientSource(ticks.get());
        RunModal(dialog);
        return;
    }
    default:
        return;
    }
}

// Either field dialog runs modally; only a result of 1003 reloads the fields, columns and list.
void CDlgContactFrame::RunFieldDialog(ContactCommand command) {
    int result;
    if (command == ContactCommand::CustomFieldsButton) {
        CDlgAddField dialog(this);
        result = RunModal(dialog);
    } else {
        CDlgAlterFieldOrder dialog(this);
        result = RunModal(dialog);
    }
    if (result == 1003)
        ReloadFields();
}

// The direction comes from the button's text: the text LoadStr(363) turns the duplicates view on,
// and any other text turns it off. The query uses the default order and clears the ticks.
// Status-bar slot 2 shows a message while it runs, and the button is enabled again afterwards.
void CDlgContactFrame::ToggleDuplicates() {
    g_hStatusBar(2, LoadStr(185));
    const bool duplicates = Button(ContactCommand::DuplicatesButton)->text() == LoadStr(363);
    QueryContacts(m_groupId, duplicates, -1);
    g_hStatusBar(2, QString());
    Button(ContactCommand::DuplicatesButton)->setEnabled(true);
}

// The scan covers the shown group, or all contacts when no group is selected. Every illegal
// number's rowid is gathered before anything is deleted, and the inner block ends the reading
// statement before the delete transaction starts.
void CDlgContactFrame::FilterIllegalNumbers() {
    // It deletes contacts, so it needs the delete right.
    if (RefuseIfRightDenied(2))
        return;
    if (ShowMessageBox(LoadStr(184), mb::YesNo | mb::IconQuestion) != IDYES)
        return;
    g_hStatusBar(2, LoadStr(185));
    std::vector<qint64> rowids;
    QStringList numbers;
    {
        SqlStatement st(g_pDB, m_groupId > 0 ? "SELECT rowid, mobileNum FROM contactList WHERE groupID=?"
                                             : "SELECT rowid, mobileNum FROM contactList");
        if (m_groupId > 0)
            st.bind(1, m_groupId);
        // Starting at SQLITE_ERROR makes a statement that failed to prepare count as a read error,
        // the same as a failed step; only SQLITE_DONE means every row was read.
        int rc = SQLITE_ERROR;
        if (st.ok())
            while ((rc = st.step()) == SQLITE_ROW) {
                const QString number = st.qtext(1);
                if (!IsLegalNumber(number)) {
                    rowids.push_back(st.int64(0));
                    numbers << number;
                }
            }
        if (rc != SQLITE_DONE) {
            LogWriteString(g_logRun, QStringLiteral("过滤非法号码时获取手机号码出错了"));
            g_hStatusBar(2, QString());
            return;
        }
    }
    // It starts true, so finding no illegal numbers still reports 0 deleted and re-queries.
    bool ok = true;
    if (!rowids.empty()) {
        LogWrite(g_logRun, "过滤掉的非法号码是：" + LogEscape(numbers.join(QLatin1Char(','))));
        SqlTransaction tx(g_pDB);
        // The short-circuit stops at the first failure, and the rollback then undoes every
        // deletion: all or nothing.
        ok = tx.active() && DeleteContactRowids(g_pDB, rowids, 0) && tx.commit() == SQLITE_OK;
        if (!ok) {
            tx.rollback();
            LogWriteString(g_logRun, QStringLiteral("删除非法手机号码出错了"));
        }
    }
    if (ok) {
        QString text = ContactFrameTr("删除非法号码%d个");
        // The count is put in place of "%d" by hand; for example, 3 rowids gives the text with 3.
        text.replace(QLatin1String("%d"), QString::number(rowids.size()));
        ShowMessageBox(text, mb::Ok | mb::IconInformation);
    }
    // The list is re-queried whatever the outcome, in default order and outside the duplicates
    // view.
    QueryContacts(m_groupId, false, -1);
    g_hStatusBar(2, QString());
}

// This swaps list column 1 of the current row and its neighbour, both in ContactList's
// displayIndex and in the cache. For example, step -1 on row 5 pairs it with row 4.
void CDlgContactFrame::MoveCurrent(int step) {
    const int row = m_currentRow;
    const int other = row + step;
    // Row 0 with step -1 gives other -1, and nothing happens, as at the last row with step 1.
    if (row < 0 || other < 0 || other >= m_rows.Count())
        return;
    // The rows' mutex is held from the cache check to the cell swap, so both rows stay cached
    // while their values are read and rewritten.
    std::lock_guard lock(m_rows.Mutex());
    if (!m_rows.IsCached(row) || !m_rows.IsCached(other))
        return;
    const QString a = m_rows.CellText(row, 1);
    const QString b = m_rows.CellText(other, 1);
    const qint64 rowA = m_rows.Rowid(row);
    const qint64 rowB = m_rows.Rowid(other);
    // Both updates run in one transaction, so either both values are swapped or neither.
    SqlTransaction tx(g_pDB);
    SqlStatement st(g_pDB, "UPDATE  ContactList SET displayIndex=? WHERE rowid=?");
    bool ok = tx.active() && st.ok();
    if (ok) {
        st.bind(1, static_cast<int64_t>(b.toLongLong())).bind(2, static_cast<int64_t>(rowA));
        ok = st.exec() == SQLITE_OK;
    }
    if (ok) {
        // The statement is reset before it is bound again for the second row.
        st.reset();
        st.bind(1, static_cast<int64_t>(a.toLongLong())).bind(2, static_cast<int64_t>(rowB));
        ok = st.exec() == SQLITE_OK;
    }
    if (!ok || tx.commit() != SQLITE_OK) {
        tx.rollback();
        return;
    }
    // The cached cells are swapped by hand, so the list shows the new values without a read.
    m_rows.SetCell(row, 1, b.toStdString());
    m_rows.SetCell(other, 1, a.toStdString());
    // The tick follows the highlighted contact to its new place.
    ContactSelection& ticks = Ticks();
    const bool tickA = ticks.IsTicked(rowA);
    const bool tickB = ticks.IsTicked(rowB);
    ticks.Tick(rowA, tickB);
    ticks.Tick(rowB, tickA);
    m_currentRow = other;
    const QModelIndex index = m_ui->list->model()->index(other, 0);
    m_ui->list->setCurrentIndex(index);
    m_ui->list->scrollTo(index);
    m_ui->list->RedrawItems();
    UpdateCounts();
}
