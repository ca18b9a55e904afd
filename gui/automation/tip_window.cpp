/*
 * Shows the due holidays and birthdays in one table with two tabs, m_tab choosing which list
 * FillList draws (0 holidays, 1 birthdays). SetLists rebuilds the birthday tips from the database
 * for the given numbers, picks the tab and restarts the reminder sound as the account's ini file
 * asks. The context menu's two actions are enabled only on the birthday tab with rows selected.
 * OnMenuCommand turns the selected rows into contacts for the composer opener or a perNO for the
 * contact opener, both replaceable through their setters. done() stops the sound on every way of
 * closing.
 */
#include "gui/automation/tip_window.h"

#include "contacts/address_list.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/log.h"
#include "core/numbers.h"
#include "gui/automation/reminder_sound.h"
#include "gui/contacts/contact_frame.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"

#include "ui_tip_window.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

// Set on every column after each refill, since the column count switches between two and three.
constexpr int kColumnWidth = 100;

QTableWidgetItem* TipCell(const QString& text) {
    return new QTableWidgetItem(text);
}

} // namespace

CDlgTipWnd::CDlgTipWnd(QWidget* mainWindow)
    : QDialog(mainWindow), m_ui(std::make_unique<Ui::CDlgTipWnd>()), m_mainWindow(mainWindow) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    // Modeless: the main window keeps taking input while the reminders are shown.
    setModal(false);

    connect(m_ui->holidayTab, &QPushButton::clicked, this, &CDlgTipWnd::ShowHolidays);
    connect(m_ui->birthdayTab, &QPushButton::clicked, this, &CDlgTipWnd::ShowBirthdays);
    connect(m_ui->list, &QWidget::customContextMenuRequested, this, &CDlgTipWnd::OnListContextMenu);
    connect(m_ui->list, &QTableWidget::itemSelectionChanged, this, &CDlgTipWnd::UpdateMenu);

    // The menu is a child of the window and is deleted with it; each action's object name is its
    // numeric command id, so an action can be found by its command.
    m_menu = new QMenu(this);
    for (const auto& [command, text] : {std::pair{TipCommand::SendSms, tr("发送短信")},
                                        std::pair{TipCommand::ShowContact, tr("查看联系人")}}) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(QString::number(int(command)));
        // The structured binding is copied into its own capture because a lambda cannot capture a
        // structured binding before C++20.
        connect(action, &QAction::triggered, this, [this, command = command] { OnMenuCommand(command); });
    }

    // Runs the composer modally, so the call returns only once the composer is closed.
    m_openComposer = [this](const std::vector<PickedContact>& contacts) {
        CDlgSendSMS composer(this, 1);
        composer.SetNumberTriples(PickedContactTriples(contacts));
        RunModal(composer);
    };
    m_openContact = [this](qint64 perNO) {
        // The main window's contact pane, so a save shows there; a window
        // opened before the pane exists uses a pane of its own.
        if (CDlgContactFrame* pane = m_mainWindow ? m_mainWindow->findChild<CDlgContactFrame*>() : nullptr) {
            pane->ShowContactInfo(perNO);
            return;
        }
        CDlgContactFrame pane(this);
        pane.ShowContactInfo(perNO);
    };
    // m_tab starts at 1 and both vectors are empty, so the first fill draws the birthday headings
    // with no rows before any SetLists.
    FillList();
}

CDlgTipWnd::~CDlgTipWnd() {
    // Stops the player before m_player is destroyed with the window.
    StopSound();
}

void CDlgTipWnd::SetComposerOpener(ComposerOpener opener) {
    m_openComposer = std::move(opener);
}

void CDlgTipWnd::SetContactOpener(ContactOpener opener) {
    m_openContact = std::move(opener);
}

void CDlgTipWnd::SetSoundPlayer(std::unique_ptr<ReminderSoundPlayer> player) {
    // The old player is stopped before it is replaced and destroyed.
    StopSound();
    m_player = std::move(player);
}

void CDlgTipWnd::SetLists(const std::vector<QString>& birthdayNumbers,
                          const std::vector<HOLIDAYCONTENT>& holidays) {
    // No numbers means no database query and an empty birthday list.
    m_birthTips = birthdayNumbers.empty() ? std::vector<BIRTHTIP>{} : LoadBirthTips(g_pDB, birthdayNumbers);
    m_holidays = holidays;
    // Holidays come first when there are both.
    m_tab = m_holidays.empty() ? 1 : 0;
    FillList();
    // Any sound from earlier lists stops first; a new one starts only when something is due.
    StopSound();
    if (!m_birthTips.empty() || !m_holidays.empty())
        StartSound();
}

void CDlgTipWnd::ShowHolidays() {
    m_tab = 0;
    FillList();
}

void CDlgTipWnd::ShowBirthdays() {
    m_tab = 1;
    FillList();
}

void CDlgTipWnd::FillList() {
    QTableWidget* list = m_ui->list;
    // clearContents keeps the header items, which are set again below for the current tab.
    list->clearContents();
    if (m_tab == 0) {
        list->setColumnCount(2);
        list->setHorizontalHeaderLabels({tr("节日名称"), tr("节日日期")});
        list->setRowCount(static_cast<int>(m_holidays.size()));
        for (int row = 0; row < list->rowCount(); ++row) {
            const HOLIDAYCONTENT& h = m_holidays[static_cast<size_t>(row)];
            list->setItem(row, 0, TipCell(h.name));
            list->setItem(row, 1, TipCell(h.date));
        }
    } else {
        list->setColumnCount(3);
        list->setHorizontalHeaderLabels({tr("姓名"), tr("手机号码"), tr("生日")});
        list->setRowCount(static_cast<int>(m_birthTips.size()));
        for (int row = 0; row < list->rowCount(); ++row) {
            const BIRTHTIP& b = m_birthTips[static_cast<size_t>(row)];
            list->setItem(row, 0, TipCell(b.name));
            // Shown as the operator may see it; the actions use the row's
            // real number.
            list->setItem(row, 1, TipCell(MaskNumber(b.mobileNum)));
            list->setItem(row, 2, TipCell(b.bd));
        }
    }
    for (int column = 0; column < list->columnCount(); ++column)
        list->setColumnWidth(column, kColumnWidth);
    m_ui->holidayTab->setChecked(m_tab == 0);
    m_ui->birthdayTab->setChecked(m_tab == 1);
    // The tab may have changed, so the menu's enabled state is recomputed.
    UpdateMenu();
}

std::vector<int> CDlgTipWnd::SelectedRows() const {
    std::vector<int> rows;
    // selectedRows returns only rows whose every column is selected, which the SelectRows-style
    // selection gives; sorting keeps the list's order.
    for (const QModelIndex& index : m_ui->list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CDlgTipWnd::UpdateMenu() {
    // The commands act on contacts: only birthday rows have one.
    const bool enabled = m_tab == 1 && !SelectedRows().empty();
    for (QAction* action : m_menu->actions())
        action->setEnabled(enabled);
}

void CDlgTipWnd::OnListContextMenu(const QPoint& pos) {
    // Recomputed before showing, so the menu matches the selection at the moment of the click.
    UpdateMenu();
    m_menu->popup(m_ui->list->viewport()->mapToGlobal(pos));
}

void CDlgTipWnd::OnMenuCommand(int id) {
    // Checked again here because the handler is also called directly, without the menu's enabled
    // state.
    if (m_tab != 1)
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (TipCommand(id) == TipCommand::SendSms) {
        std::vector<PickedContact> contacts;
        for (int row : rows) {
            const BIRTHTIP& b = m_birthTips[static_cast<size_t>(row)];
            // The unmasked number goes to the composer; a perNO that is not a number gives 0 from
            // toLongLong.
            contacts.push_back({b.mobileNum, b.name, b.perNO.toLongLong()});
        }
        if (m_openComposer)
            m_openComposer(contacts);
    } else if (TipCommand(id) == TipCommand::ShowContact) {
        // The current row wins if it is selected, otherwise the lowest selected row. Example:
        // selected {2, 5} with current 5 opens row 5; with current 7 it opens row 2.
        int row = rows.front();
        if (const int current = m_ui->list->currentRow();
            std::find(rows.begin(), rows.end(), current) != rows.end())
            row = current;
        if (m_openContact)
            m_openContact(m_birthTips[static_cast<size_t>(row)].perNO.toLongLong());
    }
}

void CDlgTipWnd::StartSound() {
    const QString section = QStringLiteral("SysSetting");
    // Only the exact value "1" turns the sound on; a missing key or any other value plays nothing.
    if (ini::ReadString(g_strAccountIni, section, QStringLiteral("Auto5"), QString(), 20) !=
        QLatin1String("1"))
        return;
    const QString path =
        ini::ReadString(g_strAccountIni, section, QStringLiteral("Content5"), QString(), 200);
    const QFileInfo file(path);
    // An empty path, a path that is not a file or an unreadable file is logged and plays nothing.
    if (path.isEmpty() || !file.isFile() || !file.isReadable()) {
        LogWrite(g_logRun, "ERROR,CDlgTipWnd,sound cannot be played: " + LogEscape(path));
        return;
    }
    // Created only on first need, so a player handed in through SetSoundPlayer is used instead.
    if (!m_player)
        m_player = std::make_unique<MediaSoundPlayer>();
    m_player->Play(path);
}

void CDlgTipWnd::StopSound() {
    if (m_player)
        m_player->Stop();
}

void CDlgTipWnd::done(int result) {
    // Every way of closing ends here: the sound stops and the window hides.
    StopSound();
    QDialog::done(result);
}
