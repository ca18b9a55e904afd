/*
 * Drives the received-messages page. The constructor builds six list columns, connects each button
 * to OnCommand with its ReceivedCommand, and checks the show-all or show-some radio from the
 * account ini. Queries go through m_records, and ShowList only resets the virtual list's row
 * count, sort arrow and total. Rows are then pulled on demand through the VirtualListOwner
 * callbacks CacheHint, CellText, CellChecked and RowTextColor. Buttons and context-menu actions
 * both end in OnCommand, which dispatches to the command methods. Exports run on m_export's
 * worker, and SetExporting keeps export and delete disabled until the job's completion callback
 * turns them back on.
 */
#include "gui/sms/received_record_view.h"

#include "contacts/xlsx_writer.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/string_table.h"
#include "gui/channels/weibo_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/sms/interactive_msg_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/senior_query_dialog.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"
#include "platform/msgbox.h"

#include "ui_received_record_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

namespace {

// Text colour that RowTextColor returns for rows that m_records reports as unread.
constexpr QRgb kUnreadColor = qRgb(255, 0, 0);

} // namespace

CDlgMsgRecord1Received::CDlgMsgRecord1Received(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgMsgRecord1Received>()), m_records(g_pDB) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    setWindowFlags(Qt::Widget);

    // A nonzero Customize2 in the System section of the OEM ini makes Export write the customer
    // report for the date and time range instead of the xlsx list.
    m_customerReport =
        ini::ReadInt(OemInfoIniPath(), QStringLiteral("System"), QStringLiteral("Customize2"), 0) != 0;

    CVirtualListCtrl* list = m_ui->list;
    // CellText passes the view's column index unchanged to DisplayCell, so this order is the order
    // those indices mean.
    const std::pair<const char*, int> columns[] = {
        {QT_TR_NOOP("已读"), 50},      {QT_TR_NOOP(" 姓名"), 55},     {QT_TR_NOOP("手机或小灵通"), 100},
        {QT_TR_NOOP("短信内容"), 340}, {QT_TR_NOOP("公司名称"), 150}, {QT_TR_NOOP("发送时间"), 120},
    };
    for (const auto& [text, width] : columns)
        list->InsertColumn(list->ColumnCount(), tr(text), width);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->InitToolTips();
    list->SetOwner(this);
    // A plain click marks the row read, while a click on an invalid index, such as the empty space
    // below the last row, is ignored.
    connect(list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            OnRowClicked(index.row());
    });
    connect(list, &QWidget::customContextMenuRequested, this, &CDlgMsgRecord1Received::OnContextMenu);

    using C = ReceivedCommand;
    const std::pair<QAbstractButton*, ReceivedCommand> buttons[] = {
        {m_ui->query, C::QueryButton},
        {m_ui->seniorQuery, C::SeniorQueryButton},
        {m_ui->forward, C::ForwardButton},
        {m_ui->reply, C::ReplyButton},
        {m_ui->exportRecords, C::ExportButton},
        {m_ui->deleteRecords, C::DeleteButton},
        {m_ui->interactive, C::InteractiveButton},
        {m_ui->showAll, C::ShowAllButton},
        {m_ui->showSome, C::ShowSomeButton},
    };
    // The init-capture copies the command because a structured binding cannot be captured directly
    // in C++17.
    for (const auto& [button, command] : buttons)
        connect(button, &QAbstractButton::clicked, this, [this, command = command] { OnCommand(command); });

    // As the main window queries: the saved condition when `ShowSome` is
    // set, else everything (both 0, never chosen, included).
    const ReceivedShowSettings settings = ReadReceivedShowSettings(g_strAccountIni);
    (settings.showSome ? m_ui->showSome : m_ui->showAll)->setChecked(true);

    // Each date edit is paired with its tick box; an unticked box yields no date, and QueryByDate
    // then passes a null QDate for that bound.
    SetUpTickedDate(m_ui->fromTick, m_ui->fromDate);
    SetUpTickedDate(m_ui->toTick, m_ui->toDate);
    // The times are read only by ExportCustomerReport, and these defaults cover whole days from
    // 00:00 to 23:59.
    m_ui->fromTime->setTime(QTime(0, 0));
    m_ui->toTime->setTime(QTime(23, 59));
}

CDlgMsgRecord1Received::~CDlgMsgRecord1Received() {
    // Its worker is joined before the list and the records below go.
    delete m_weibo;
    // Once the list's members start going, it no longer has this page as its owner.
    m_ui->list->SetOwner(nullptr);
}

void CDlgMsgRecord1Received::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The flag is set by whoever made the page, after the constructor.
    if (m_microblog && !m_weibo) {
        // The null check on m_weibo makes it only once. Its geometry is set to rect() so it covers
        // the whole page, and raise puts it above the list and buttons.
        m_weibo = new CDlgWeibo(this);
        m_weibo->setGeometry(rect());
        m_weibo->show();
        m_weibo->raise();
    }
}

void CDlgMsgRecord1Received::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Keeps the microblog page covering the whole page after every resize.
    if (m_weibo)
        m_weibo->setGeometry(rect());
}

CVirtualListCtrl* CDlgMsgRecord1Received::List() const {
    return m_ui->list;
}

// ---- the list ------------------------------------------------------------------

void CDlgMsgRecord1Received::QueryRecords(const QString& filter, int sortColumn) {
    // m_records keeps the filter and sort, so Requery and header clicks can repeat this query.
    m_records.Query(filter, sortColumn);
    ShowList(sortColumn);
}

void CDlgMsgRecord1Received::Requery() {
    m_records.Requery();
    // The arrow comes back only when the saved sort has a direction. Direction 0 means the default
    // order and passes -1.
    ShowList(ReceivedSortState().Direction() != 0 ? ReceivedSortState().Column() : -1);
}

void CDlgMsgRecord1Received::ShowList(int sortColumn) {
    CVirtualListCtrl* list = m_ui->list;
    // Rows can move after any query, so the current row and the selection are dropped, and the
    // load-failure log is rearmed for the new result.
    m_currentRow = -1;
    m_loadFailureLogged = false;
    list->clearSelection();
    // The virtual list learns only the row count here; cell text is fetched later through CellText
    // as rows become visible.
    list->SetItemCount(m_records.Count());
    if (sortColumn < 0 || ReceivedSortState().Direction() == 0)
        list->ClearSortArrow();
    else
        list->SetSortArrow(ReceivedSortState().Column(), ReceivedSortState().Direction());
    list->RedrawItems();
    m_ui->total->setText(QString::number(m_records.Count()));
}

void CDlgMsgRecord1Received::CacheHint(int first, int last) {
    RowSource& source = m_records.Source();
    // The source is told which rows the view is about to draw. If the first of them is still not
    // cached afterwards, reading it failed.
    source.Hint(first, last);
    // Once per query, not on every repaint of rows that cannot be read.
    if (!m_loadFailureLogged && first >= 0 && first < source.Count() && !source.IsCached(first)) {
        m_loadFailureLogged = true;
        LogWrite(g_logRun, "CDlgMsgRecord1Received::ReadDbToMemory出错了");
    }
}

QString CDlgMsgRecord1Received::CellText(int row, int column) {
    return m_records.DisplayCell(row, column);
}

std::optional<bool> CDlgMsgRecord1Received::CellChecked(int row, int column) {
    // Only the read column has a check box; the other columns return no check state at all.
    if (column != kRecvRead)
        return std::nullopt;
    return m_records.IsRead(row);
}

void CDlgMsgRecord1Received::SetCellChecked(int row, int column, bool checked) {
    // The box shows the read state: ticking it reads the message, and a read
    // message cannot be made unread.
    if (column == kRecvRead && checked)
        OnRowClicked(row);
}

std::optional<QRgb> CDlgMsgRecord1Received::RowTextColor(int row) {
    // Rows out of range and rows already read keep the list's default text colour.
    if (row < 0 || row >= m_records.Count() || m_records.IsRead(row))
        return std::nullopt;
    return kUnreadColor;
}

bool CDlgMsgRecord1Received::HeaderClicked(int column) {
    // A column outside the six does nothing.
    if (column < 0 || column >= kReceivedListColumns)
        return true;
    // The sort keeps the rows the user narrowed the list to.
    QueryRecords(m_records.Filter(), column);
    return true;
}

void CDlgMsgRecord1Received::OnRowClicked(int row) {
    if (row < 0 || row >= m_records.Count())
        return;
    m_currentRow = row;
    // The row is repainted only when MarkRead returns 1, so its red text and box change to the
    // read look; any other result leaves the view as it is.
    if (m_records.MarkRead(row) == 1) {
        QAbstractItemModel* model = m_ui->list->model();
        // dataChanged over every column of this one row makes the view ask CellChecked and
        // RowTextColor again.
        emit model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
        m_ui->list->viewport()->update();
    }
}

std::vector<RowSpan> CDlgMsgRecord1Received::SelectedSpans() const {
    return SelectedRowRanges(m_ui->list);
}

int CDlgMsgRecord1Received::SingleSelectedRow() const {
    const std::vector<RowSpan> spans = SelectedSpans();
    // Only one span holding one row counts. For example, spans {(4,4)} give 4, while {(4,5)} or
    // {(2,2),(7,7)} give -1.
    if (spans.size() != 1 || spans.front().first != spans.front().second)
        return -1;
    return spans.front().first;
}

// ---- commands --------------------------------------------------------------------

void CDlgMsgRecord1Received::OnCommand(int id) {
    using C = ReceivedCommand;
    // Buttons and menu entries share this switch. An id matching no case falls to default and does
    // nothing.
    switch (ReceivedCommand(id)) {
    case C::QueryButton:
        QueryByDate();
        break;
    case C::SeniorQueryButton:
        SeniorQuery();
        break;
    case C::ForwardButton:
    case C::Forward:
        Forward();
        break;
    case C::ReplyButton:
    case C::Reply:
        Reply();
        break;
    case C::ExportButton:
    case C::Export:
        Export();
        break;
    case C::DeleteButton:
    case C::Delete:
        DeleteSelected();
        break;
    // The interactive rules dialog runs modally, and the list is not requeried afterwards.
    case C::InteractiveButton: {
        CDlgInteractiveMSG dialog(this);
        RunModal(dialog);
        break;
    }
    case C::ShowAllButton:
        ShowBySettings(false);
        break;
    case C::ShowSomeButton:
        ShowBySettings(true);
        break;
    case C::SaveAsContact:
        SaveAsContact();
        break;
    default:
        break;
    }
}

void CDlgMsgRecord1Received::OnContextMenu(const QPoint& pos) {
    const QModelIndex index = m_ui->list->indexAt(pos);
    // A click on empty space builds the menu with row -1, which leaves only Export enabled, and
    // only while no export runs.
    std::unique_ptr<QMenu> menu = CreateContextMenu(index.isValid() ? index.row() : -1);
    QAction* chosen = menu->exec(m_ui->list->viewport()->mapToGlobal(pos));
    // The action's object name holds its command id, set in CreateContextMenu. A dismissed menu or
    // a disabled action does nothing.
    if (chosen && chosen->isEnabled())
        OnCommand(chosen->objectName().toInt());
}

std::unique_ptr<QMenu> CDlgMsgRecord1Received::CreateContextMenu(int row) {
    const bool hit = row >= 0 && row < m_records.Count();
    // A right click on a row makes it current without changing the selection.
    if (hit)
        m_currentRow = row;
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](ReceivedCommand command, const QString& text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(int(command)));
        action->setEnabled(enabled);
    };
    // Saving as a contact is offered only when the row's name cell is empty.
    add(ReceivedCommand::SaveAsContact, tr("保存联系人"), hit && m_records.Cell(row, kRecvName).isEmpty());
    menu->addSeparator();
    add(ReceivedCommand::Forward, tr("转发"), hit);
    add(ReceivedCommand::Reply, tr("回复"), hit);
    menu->addSeparator();
    // Export does not depend on the clicked row. Delete needs a row and no running export, because
    // rows deleted under the export would fail it.
    add(ReceivedCommand::Export, tr("导出"), !ExportBusy());
    menu->addSeparator();
    add(ReceivedCommand::Delete, tr("删除"), hit && !ExportBusy());
    return menu;
}

void CDlgMsgRecord1Received::QueryByDate() {
    // Both bounds come from the tick boxes, and the sort falls back to the default order.
    QueryRecords(ReceivedRecords::DateFilter(TickedDate(m_ui->fromTick, m_ui->fromDate).value_or(QDate()),
                                             TickedDate(m_ui->toTick, m_ui->toDate).value_or(QDate())),
                 -1);
}

void CDlgMsgRecord1Received::SeniorQuery() {
    CDlgSeniorQuery dialog(this);
    dialog.SetReceivedMode(true);
    // A cancelled dialog gives no condition, and the list stays as it was.
    if (const std::optional<QString> condition = dialog.RunForCondition())
        QueryRecords(*condition, -1);
}

void CDlgMsgRecord1Received::ShowBySettings(bool some) {
    const QString section = QStringLiteral("ReceiveMsg");
    // Both keys are written, so ShowAll and ShowSome are never both 1. The saved condition's SQL
    // is then read back from the same ini for the query.
    ini::WriteStrings(g_strAccountIni, section,
                      {{QStringLiteral("ShowAll"), some ? QStringLiteral("0") : QStringLiteral("1")},
                       {QStringLiteral("ShowSome"), some ? QStringLiteral("1") : QStringLiteral("0")}});
    (some ? m_ui->showSome : m_ui->showAll)->setChecked(true);
    // Show all queries with an empty filter, which is just "WHERE 1=1".
    QueryRecords(some ? ReadReceivedShowSettings(g_strAccountIni).sql : QString(), -1);
}

void CDlgMsgRecord1Received::Forward() {
    // Forward needs exactly one selected row; anything else shows warning string 179.
    const int row = SingleSelectedRow();
    if (row < 0) {
        ShowMessageBox(LoadStr(179), mb::Ok | mb::IconWarning);
        return;
    }
    CDlgSendSMS composer(this, 1);
    // The composer is prefilled with the message text, not with the sender.
    composer.SetPrefillContent(m_records.Cell(row, kRecvContent));
    RunModal(composer);
}

void CDlgMsgRecord1Received::Reply() {
    // Every sender of the list as the query showed it, whatever is selected;
    // a message stored since then is not in it.
    CDlgSendSMS composer(this, 1);
    // The statement and count of the current result let the composer take its recipients from the
    // same rows the list shows.
    composer.SetRecipientQuery(m_records.BoundedListStatement(), m_records.Count());
    RunModal(composer);
}

void CDlgMsgRecord1Received::DeleteSelected() {
    // Delete is guarded by right 13 and refused while an export runs.
    if (ExportBusy() || RefuseIfRightDenied(13))
        return;
    const std::vector<RowSpan> spans = SelectedSpans();
    int selected = 0;
    // Spans are inclusive, so (3,5) counts 3 rows.
    for (const RowSpan& s : spans)
        selected += s.second - s.first + 1;
    if (selected == 0) {
        ShowMessageBox(LoadStr(180), mb::Ok | mb::IconWarning);
        return;
    }
    if (!ConfirmDeleteCount(selected))
        return;
    // The confirmed count is logged before anything is deleted.
    LogWriteString(g_logRun, QStringLiteral("删除了接收短信记录 %1 条").arg(selected));
    const ReceivedRecords::DeleteOutcome outcome = m_records.Delete(spans);
    // The list is reloaded whatever the outcome, so it matches the table before the result is
    // reported.
    Requery();
    ShowDeleteOutcome(outcome.ok);
}

void CDlgMsgRecord1Received::Export() {
    // Export is guarded by right 15 and refused while another export runs.
    if (ExportBusy() || RefuseIfRightDenied(15))
        return;
    // The customer report is written on the GUI thread and does not use m_export.
    if (m_customerReport) {
        ExportCustomerReport();
        return;
    }
    const QString chosen = ChooseSaveFile(this, tr("Microsoft Excel文件(*.xlsx)|*.xlsx||"),
                                          ReceivedRecords::ExportTitle(), QStringLiteral("xlsx"));
    if (chosen.isEmpty())
        return;
    // On success a message is shown. A stop by the user stays silent. Any other failure is logged,
    // and the export falls back to CSV, which asks for a new path.
    StartExport(XlsxFileName(chosen), false, [this](const RecordExportResult& xlsx) {
        if (xlsx.ok) {
            ShowMessageBox(LoadStr(228), mb::Ok | mb::IconInformation);
            return;
        }
        if (xlsx.stopped)
            return; // the user's "取消"
        LogWriteString(g_logRun, QStringLiteral("导出接收短信记录失败: %1").arg(xlsx.error));
        ShowMessageBox(tr("Excel组件存在问题，导出失败。将导出csv格式文件"), mb::Ok | mb::IconWarning);
        // ExportCsv starts a second job from inside this callback, after the wrapper in
        // StartExport has already run SetExporting(false).
        ExportCsv();
    });
}

void CDlgMsgRecord1Received::ExportCsv() {
    const QString csvPath = ChooseSaveFile(this, tr("CSV文件(*.csv)|*.csv||"), ReceivedRecords::ExportTitle(),
                                           QStringLiteral("csv"));
    if (csvPath.isEmpty())
        return;
    // A CSV failure has no further fallback; it is logged and reported.
    StartExport(csvPath, true, [this](const RecordExportResult& csv) {
        if (csv.ok) {
            ShowMessageBox(LoadStr(228), mb::Ok | mb::IconInformation);
            return;
        }
        if (csv.stopped)
            return;
        LogWriteString(g_logRun, QStringLiteral("导出接收短信记录失败: %1").arg(csv.error));
        ShowMessageBox(tr("导出记录失败"), mb::Ok | mb::IconWarning);
    });
}

void CDlgMsgRecord1Received::StartExport(const QString& path, bool csv,
                                         std::function<void(const RecordExportResult&)> then) {
    // Start calls then at once when the database cannot be opened, and the wrapper below turns the
    // controls back on in that case too.
    SetExporting(true);
    m_export.Start(
        m_records.Count(),
        [&](sqlite3* db) -> RecordExportJob::Work {
            // The rows and the order the list shows now, read over the worker's connection.
            auto rows = std::make_shared<RowSource>();
            // OpenCopy gives the worker its own row source over its own connection, holding the
            // list's current rows and order. The shared_ptr keeps that source alive inside the
            // work closure.
            rows->OpenCopy(db, m_records.Source());
            // path and csv are copied into the work because it runs later on the worker.
            return [rows, path, csv](const RecordExportWatch& watch) {
                return csv ? ReceivedRecords::ExportCsv(*rows, path, watch)
                           : ReceivedRecords::ExportXlsx(*rows, path, watch);
            };
        },
        [this, then = std::move(then)](const RecordExportResult& result) {
            // The buttons come back before the caller's handler, so a CSV fallback started inside
            // that handler can disable them again.
            SetExporting(false);
            then(result);
        });
}

void CDlgMsgRecord1Received::SetExporting(bool exporting) {
    // Rows deleted under the export would fail it; a second export waits.
    m_ui->exportRecords->setEnabled(!exporting);
    m_ui->deleteRecords->setEnabled(!exporting);
}

void CDlgMsgRecord1Received::ExportCustomerReport() {
    const QString path = ChooseSaveFile(this, tr("CSV文件(*.csv)|*.csv||"), ReceivedRecords::ExportTitle(),
                                        QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // The report range takes the date edits' dates even when their boxes are unticked, joined with
    // the time edits.
    const QDateTime from(m_ui->fromDate->date(), m_ui->fromTime->time());
    const QDateTime to(m_ui->toDate->date(), m_ui->toTime->time());
    // The export runs synchronously, with no progress dialog.
    if (m_records.ExportCustomerReport(path, from, to))
        ShowMessageBox(LoadStr(228), mb::Ok | mb::IconInformation);
    else
        ShowMessageBox(tr("导出记录失败"), mb::Ok | mb::IconWarning);
}

void CDlgMsgRecord1Received::SaveAsContact() {
    // Saving as a contact follows the same single-row rule as Forward.
    const int row = SingleSelectedRow();
    if (row < 0) {
        ShowMessageBox(LoadStr(179), mb::Ok | mb::IconWarning);
        return;
    }
    // The stored number, never the masked text of the cell.
    OpenNewContactEditorForNumber(this, m_records.Cell(row, kRecvNumber));
}
