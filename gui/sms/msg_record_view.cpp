/*
 * Shows the stored message records of one category in a virtual list, with the chosen record's
 * recipients and text in a right-hand pane split off by a draggable bar. QueryRecords is the entry
 * point: it picks the category for a code, rebuilds the columns, opens the row source m_rows and
 * loads the first record's recipients into m_detail. Later row changes reload that detail through
 * a queued call. Buttons and context menus lead to handlers that delete, forward, resend, export
 * or search records; those that open a composer usually requery once it closes. Exports run
 * through m_export over a copy of the rows, and while one runs the export and delete buttons are
 * disabled.
 */
#include "gui/sms/msg_record_view.h"

#include "contacts/xlsx_writer.h"
#include "core/database.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/string_table.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/shell/status_line.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/sms/relevant_reply_dialog.h"
#include "gui/sms/seek_num_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/senior_query_dialog.h"
#include "gui/sms/tj_record_dialog.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "sms/record_export.h"

#include "ui_msg_record_view.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Right numbers handed to RefuseIfRightDenied before deleting and before exporting.
constexpr int kDeleteRight = 14;
constexpr int kExportRight = 15;
// Result of RunModal that makes this page requery; the fax composer's IDOK is turned into it too.
constexpr int kComposerDone = 1003;
// Width in pixels of the splitter bar; LayOutLists starts the right pane this far past m_splitX.
constexpr int kSplitterWidth = 4;

// Adds one action whose data holds the command id, which OnMenuCommand reads back after exec; the
// object name is built from the same id, so id 3 gives "menu3".
void AddMenuEntry(QMenu* menu, RecordCommand command, const QString& text, bool enabled) {
    const int id = int(command);
    QAction* a = menu->addAction(text);
    a->setData(id);
    a->setObjectName(QStringLiteral("menu%1").arg(id));
    a->setEnabled(enabled);
}

} // namespace

// Answers one of the page's two lists.
class CDlgMsgRecord::ListOwner : public VirtualListOwner {
public:
    // One owner is built per list: with recipients false it serves m_rows to the records list,
    // with true it serves m_detail to the recipients list.
    ListOwner(CDlgMsgRecord* page, bool recipients) : m_page(page), m_recipients(recipients) {}
    // Passes the visible row range on to the matching row source so it can fetch those rows ahead
    // of the cell requests.
    void CacheHint(int first, int last) override {
        (m_recipients ? m_page->m_detail : m_page->m_rows).Hint(first, last);
    }
    QString CellText(int row, int column) override {
        return m_recipients ? m_page->RecipientCellText(row, column) : m_page->RecordCellText(row, column);
    }
    // Returning true in both cases marks the click as handled by the owner.
    bool HeaderClicked(int column) override {
        if (m_recipients)
            return true; // the recipients keep their order
        m_page->OnHeaderClicked(column);
        return true;
    }

private:
    CDlgMsgRecord* m_page;
    bool m_recipients;
};

// Wires the generated form, the two list owners, the splitter and every button; the total label,
// per-message resend and statistics stay hidden until SetupCategory shows them for a category that
// has them.
CDlgMsgRecord::CDlgMsgRecord(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CDlgMsgRecord>()),
      m_recordOwner(std::make_unique<ListOwner>(this, false)),
      m_recipientOwner(std::make_unique<ListOwner>(this, true)) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    setObjectName(QStringLiteral("CDlgMsgRecord"));

    // Both lists share grid, whole-row selection, custom context menus and tool tips; only the
    // records list allows several rows to be selected.
    for (CVirtualListCtrl* list : {m_ui->records, m_ui->recipients}) {
        list->setShowGrid(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        list->InitToolTips();
    }
    m_ui->records->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui->recipients->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->recipients->SetSortingOn(false);
    m_ui->records->SetOwner(m_recordOwner.get());
    m_ui->recipients->SetOwner(m_recipientOwner.get());

    // The bar moves the records' right edge and the right pane's left edge.
    m_ui->splitter->AddLinked(m_ui->records, ZSplitter::SideRight);
    m_ui->splitter->AddLinked(m_ui->recipients, ZSplitter::SideLeft);
    m_ui->splitter->AddLinked(m_ui->recordText, ZSplitter::SideLeft);
    m_ui->splitter->SetDirections(ZSplitter::DirLeft | ZSplitter::DirRight);
    // Only the records' edge is remembered, so a later resize in LayOutLists keeps the bar where
    // the user dragged it instead of going back to three fifths.
    connect(m_ui->splitter, &ZSplitter::moved, this, [this](const QRect& rect, QWidget* linked) {
        if (linked == m_ui->records)
            m_splitX = rect.right() + 1;
    });
    // The list area is laid out by hand, so its resize events are watched here and passed to
    // LayOutLists.
    m_ui->listArea->installEventFilter(this);

    // The text can be read and copied, not changed.
    m_ui->recordText->setReadOnly(true);

    // Each date edit is paired with its tick box; TickedDate later reads the pair when building
    // the date filter.
    SetUpTickedDate(m_ui->fromTick, m_ui->fromDate);
    SetUpTickedDate(m_ui->toTick, m_ui->toDate);

    connect(m_ui->query, &QPushButton::clicked, this, &CDlgMsgRecord::OnDateQuery);
    connect(m_ui->advancedQuery, &QPushButton::clicked, this, &CDlgMsgRecord::OnAdvancedQuery);
    connect(m_ui->remove, &QPushButton::clicked, this, &CDlgMsgRecord::OnDeleteOrSurvey);
    connect(m_ui->forward, &QPushButton::clicked, this, &CDlgMsgRecord::OnForward);
    connect(m_ui->resend, &QPushButton::clicked, this, &CDlgMsgRecord::OnResend);
    connect(m_ui->exportRecords, &QPushButton::clicked, this, &CDlgMsgRecord::OnExport);
    connect(m_ui->perResend, &QPushButton::clicked, this, &CDlgMsgRecord::OnPerResend);
    connect(m_ui->statistics, &QPushButton::clicked, this, &CDlgMsgRecord::OnStatistics);

    // An invalid current index becomes -1, which OnCurrentRowChanged ignores.
    connect(
        m_ui->records->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { OnCurrentRowChanged(current.isValid() ? current.row() : -1); });
    // A double click resends, so it goes through the same single-selection check as the button.
    connect(m_ui->records, &QAbstractItemView::doubleClicked, this, [this] { OnResend(); });
    connect(m_ui->records, &QWidget::customContextMenuRequested, this, &CDlgMsgRecord::OnRecordsContextMenu);
    connect(m_ui->recipients, &QWidget::customContextMenuRequested, this,
            &CDlgMsgRecord::OnRecipientsContextMenu);

    m_ui->totalLabel->hide();
    m_ui->perResend->hide();
    m_ui->statistics->hide();
}

CDlgMsgRecord::~CDlgMsgRecord() {
    // The lists may still ask for cells while they are taken down.
    m_ui->records->SetOwner(nullptr);
    m_ui->recipients->SetOwner(nullptr);
}

CVirtualListCtrl* CDlgMsgRecord::RecordList() const {
    return m_ui->records;
}

CVirtualListCtrl* CDlgMsgRecord::RecipientList() const {
    return m_ui->recipients;
}

// ---- layout --------------------------------------------------------------------

bool CDlgMsgRecord::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed: after the layout it goes on to the base filter and the widget as
    // usual.
    if (watched == m_ui->listArea && event->type() == QEvent::Resize)
        LayOutLists();
    return QWidget::eventFilter(watched, event);
}

// Places the records, bar, recipients and text by hand; for example, a 1000 by 600 area with no
// drag yet gives m_splitX 600, the pane starting at 604 and 396 wide, the text 200 high at y 400
// and the recipients 398 high above it.
void CDlgMsgRecord::LayOutLists() {
    const QRect area = m_ui->listArea->rect();
    if (m_splitX < 0)
        m_splitX = area.width() * 3 / 5;
    // Keeps at least 60 pixels on either side of the bar; when the area is narrower than 120 the
    // upper bound stays 60 so the clamp range is never inverted.
    m_splitX = std::clamp(m_splitX, 60, std::max(60, area.width() - 60));
    const int right = m_splitX + kSplitterWidth;
    const int textHeight = area.height() / 3;
    m_ui->records->setGeometry(0, 0, m_splitX, area.height());
    m_ui->splitter->setGeometry(m_splitX, 0, kSplitterWidth, area.height());
    m_ui->recipients->setGeometry(right, 0, area.width() - right, area.height() - textHeight - 2);
    m_ui->recordText->setGeometry(right, area.height() - textHeight, area.width() - right, textHeight);
}

// ---- the query -------------------------------------------------------------------

void CDlgMsgRecord::SetupCategory() {
    // Callers only reach here with a category set; the old columns are removed from the last one
    // down, then rebuilt from the category's list.
    const RecordCategory& c = *m_category;
    CVirtualListCtrl* list = m_ui->records;
    while (list->ColumnCount() > 0)
        list->DeleteColumn(list->ColumnCount() - 1);
    for (const RecordListColumn& col : c.columns)
        list->InsertColumn(list->ColumnCount(), col.heading, col.width);
    SetRecipientColumns();

    m_ui->kindLabel->setText(c.countLabel);
    m_ui->advancedQuery->setVisible(c.advancedQuery);
    m_ui->perResend->setVisible(c.perResend);
    // Statistics is shown only when the category offers it and g_nCustomize is nonzero.
    m_ui->statistics->setVisible(c.statistics && g_nCustomize != 0);
    m_ui->totalLabel->setVisible(!c.totalCaption.isEmpty());
}

void CDlgMsgRecord::SetRecipientColumns() {
    CVirtualListCtrl* list = m_ui->recipients;
    while (list->ColumnCount() > 0)
        list->DeleteColumn(list->ColumnCount() - 1);
    for (const RecordListColumn& col : m_category->recipientColumns)
        list->InsertColumn(list->ColumnCount(), col.heading, col.width);
}

// sortColumn -1 means no sort, from a plain or filtered query; any other value comes from a header
// click. m_querying stays true for the whole reload so the selection changes made here do not
// start a second detail load through OnCurrentRowChanged.
void CDlgMsgRecord::QueryRecords(qint64 code, const QString& filter, int sortColumn) {
    // The category and its columns are looked up again only when the code changes or none is set
    // yet.
    const bool newCategory = !m_category || m_code != code;
    m_code = code;
    m_querying = true;
    ClearDetail();
    m_ui->records->clearSelection();
    // The list is emptied before m_rows is closed, so it asks for no cells from a closed source.
    m_ui->records->SetItemCount(0);
    m_rows.Close();
    m_currentRow = -1;
    m_maxRowid = 0;
    m_ui->recordText->clear();
    if (newCategory)
        m_category = RecordCategoryFor(code);
    // An unknown code leaves both lists empty with zero counts and no category, which every
    // handler checks before acting.
    if (!m_category) {
        m_ui->recordCount->setText(QStringLiteral("0"));
        m_ui->recipientCount->setText(QStringLiteral("0"));
        m_querying = false;
        return;
    }
    if (sortColumn == -1)
        m_ui->remove->setText(m_category->IsSurvey() ? tr("发送调查记录") : tr("删除"));
    // A header click keeps the columns: they are the ones clicked.
    if (newCategory)
        SetupCategory();

    // The order clause and the header arrow come from the same column, with the direction taken
    // from RecordSortState.
    const QString order = RecordOrderClause(*m_category, sortColumn);
    if (sortColumn < 0)
        m_ui->records->ClearSortArrow();
    else
        m_ui->records->SetSortArrow(sortColumn, RecordSortState().Direction());

    // On failure only a log line is written; the list then shows whatever count m_rows reports.
    const RecordListResult result =
        OpenRecordList(g_pDB, m_rows, RecordListStatement(*m_category, filter, order));
    if (!result.ok)
        LogWriteString(g_logRun, QStringLiteral("加载记录列表出错了"));
    // Kept for OnDeleteAll, which passes this highest rowid of the last query to
    // DeleteAllSmsRecords.
    m_maxRowid = result.maxRowid;

    m_ui->records->SetItemCount(m_rows.Count());
    m_ui->records->RedrawItems();
    m_ui->totalLabel->setText(QStringLiteral("%1: %2").arg(m_category->totalCaption).arg(result.total));
    m_ui->recordCount->setText(QString::number(m_rows.Count()));

    // The first row's detail is loaded directly and m_currentRow set first, so the selection below
    // matches it and no queued reload follows.
    if (m_rows.Count() > 0) {
        m_currentRow = 0;
        LoadRecordDetail(0);
        m_ui->records->setCurrentIndex(m_ui->records->model()->index(0, 0));
        m_ui->records->selectRow(0);
    }
    m_ui->recipientCount->setText(QString::number(m_detail.Count()));
    m_querying = false;
}

void CDlgMsgRecord::Requery() {
    if (m_category)
        QueryRecords(m_code, QString(), -1);
}

// Clears the recipients of the current record and m_sendId, which OnSeekNumber and OnExportNumbers
// test before acting.
void CDlgMsgRecord::ClearDetail() {
    m_detail.Close();
    m_detailStatement.clear();
    m_sendId = 0;
    m_ui->recipients->clearSelection();
    m_ui->recipients->SetItemCount(0);
    m_ui->recipientCount->setText(QStringLiteral("0"));
}

// Reads the send id and text from the given row, builds the recipient query (bounded by the submit
// and end times for a survey) and fills the recipients list. A survey's text pane also shows the
// count from SurveyNoReplyCount for the same window.
void CDlgMsgRecord::LoadRecordDetail(int row) {
    const RecordCategory& c = *m_category;
    ClearDetail();
    m_sendId = m_rows.CellText(row, c.sendIdColumn).toLongLong();
    const QString text = m_rows.CellText(row, c.TextColumn());
    if (c.IsSurvey()) {
        const QString from = m_rows.CellText(row, c.SubmitTimeColumn());
        const QString to = m_rows.CellText(row, c.surveyEndColumn);
        m_detailStatement = RecordDetailStatement(c, m_sendId, from, to);
        m_ui->recordText->setPlainText(SurveyText(SurveyNoReplyCount(g_pDB, m_sendId, from, to), text));
    } else {
        m_detailStatement = RecordDetailStatement(c, m_sendId);
        m_ui->recordText->setPlainText(text);
    }
    // The statement is kept even when opening fails, so OnExportNumbers can still run it.
    if (!m_detail.Open(g_pDB, m_detailStatement, RowOrder::Fixed)) {
        LogWriteString(g_logRun, QStringLiteral("加载记录列表出错了"));
        m_detail.Close();
    }
    m_ui->recipients->SetItemCount(m_detail.Count());
    m_ui->recipients->RedrawItems();
    m_ui->recipientCount->setText(QString::number(m_detail.Count()));
    FitRecipientNumbers();
}

// Only widens the number column to fit the longest number or its heading; a wider column set by
// the user is left alone.
void CDlgMsgRecord::FitRecipientNumbers() {
    CVirtualListCtrl* list = m_ui->recipients;
    if (list->ColumnCount() < 2)
        return;
    // (The table view hides the item view's public size hint.)
    const int contents = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(1);
    const int needed = std::max(contents, list->horizontalHeader()->sectionSizeHint(1));
    if (needed > list->columnWidth(1))
        list->setColumnWidth(1, needed);
}

// The detail is not loaded here: the row is recorded and ShowCurrentRecord runs later from the
// event loop.
void CDlgMsgRecord::OnCurrentRowChanged(int row) {
    if (m_querying || row < 0 || row == m_currentRow)
        return;
    m_currentRow = row;
    g_hStatusBar(2, tr("正在处理..."));
    // Later, so the status text is painted before the recipients load.
    QMetaObject::invokeMethod(this, &CDlgMsgRecord::ShowCurrentRecord, Qt::QueuedConnection);
}

// Checks the row again because a requery may have emptied or shortened m_rows before this queued
// call ran.
void CDlgMsgRecord::ShowCurrentRecord() {
    if (m_category && m_currentRow >= 0 && m_currentRow < m_rows.Count())
        LoadRecordDetail(m_currentRow);
    g_hStatusBar(2, QString());
}

// Columns beyond the category's list return an empty string, so the list never asks m_rows for a
// field it does not have.
QString CDlgMsgRecord::RecordCellText(int row, int column) {
    if (!m_category || column < 0 || column >= static_cast<int>(m_category->columns.size()))
        return {};
    return m_rows.CellText(row, column);
}

QString CDlgMsgRecord::RecipientCellText(int row, int column) {
    if (!m_category || column < 0 || column >= static_cast<int>(m_category->recipientColumns.size()))
        return {};
    const QString text = m_detail.CellText(row, column);
    // The second column holds the number and is shown masked by MaskNumber.
    if (column == 1)
        return MaskNumber(text);
    // Sent records show the delivery status in their third column.
    if (column == 2 && m_category->kind == RecordKind::Sent)
        return ShownSendStatus(text);
    return text;
}

void CDlgMsgRecord::OnHeaderClicked(int column) {
    // The date filter is not kept: a header click sorts the whole category.
    if (m_category)
        QueryRecords(m_code, QString(), column);
}

// Each end of the date range takes part only as TickedDate gives it for its tick box and date.
void CDlgMsgRecord::OnDateQuery() {
    if (!m_category)
        return;
    QueryRecords(
        m_code,
        RecordDateFilter(TickedDate(m_ui->fromTick, m_ui->fromDate), TickedDate(m_ui->toTick, m_ui->toDate)),
        -1);
}

void CDlgMsgRecord::OnAdvancedQuery() {
    if (!m_category)
        return;
    CDlgSeniorQuery dialog(this);
    // The survey's list shows failed rows too, so its condition adds no
    // draft and failure terms.
    dialog.SetSurveyMode(m_category->IsSurvey());
    dialog.SetFieldNames(m_category->fieldNames);
    // No condition comes back when the dialog is left without one, and the list then stays as it
    // is.
    if (const std::optional<QString> condition = dialog.RunForCondition())
        QueryRecords(m_code, *condition, -1);
}

// ---- selection -----------------------------------------------------------------

RowRanges CDlgMsgRecord::SelectedRanges() const {
    return SelectedRowRanges(m_ui->records);
}

// Any failure while reading the send ids gives an empty vector, never a partial list.
std::vector<qint64> CDlgMsgRecord::GetDbIDofSelected() {
    std::vector<qint64> ids;
    if (!SendIdsOfRows(g_pDB, m_rows, SelectedRanges(), &ids))
        ids.clear();
    return ids;
}

// Ranges are inclusive first and last rows: one range 4 to 4 gives row 4, while 4 to 6, two ranges
// or none show the warning and give -1.
int CDlgMsgRecord::SingleSelectedRow() {
    const RowRanges ranges = SelectedRanges();
    if (ranges.size() != 1 || ranges.front().first != ranges.front().second) {
        ShowMessageBox(LoadStr(179), mb::Ok | mb::IconWarning);
        return -1;
    }
    return ranges.front().first;
}

// ---- delete ----------------------------------------------------------------------

void CDlgMsgRecord::OnDeleteOrSurvey() {
    if (!m_category)
        return;
    // In a survey category this button opens a survey composer instead of deleting, and the list
    // is read again only when it ends with kComposerDone.
    if (m_category->IsSurvey()) {
        CDlgSendSMS composer(this, 1);
        composer.SetSurveyMode(true);
        if (RunModal(composer) == kComposerDone)
            Requery();
        return;
    }
    // Nothing is deleted while an export is running.
    if (ExportBusy() || RefuseIfRightDenied(kDeleteRight))
        return;
    const RowRanges ranges = SelectedRanges();
    qint64 count = 0;
    // Counts the rows in the inclusive ranges: 0 to 2 and 5 to 5 give 3 + 1 = 4.
    for (const auto& [first, last] : ranges)
        count += last - first + 1;
    if (count == 0) {
        ShowMessageBox(LoadStr(180), mb::Ok | mb::IconWarning);
        return;
    }
    if (!ConfirmDeleteCount(count))
        return;
    const QString line = DeleteLogLine(*m_category, static_cast<int>(count));
    if (!line.isEmpty())
        LogWriteString(g_logRun, line);
    std::vector<qint64> ids;
    // The ids are read before the requery below closes m_rows; the list is read again whether or
    // not the delete worked, and the outcome is shown after.
    const bool ok = SendIdsOfRows(g_pDB, m_rows, ranges, &ids) && DeleteSentRecords(g_pDB, ids);
    QueryRecords(m_code, QString(), -1);
    ShowDeleteOutcome(ok);
}

// Only categories that allow it reach the delete; the list is read again whatever the result.
void CDlgMsgRecord::OnDeleteAll() {
    if (!m_category || !m_category->deleteAll || ExportBusy())
        return;
    if (RefuseIfRightDenied(kDeleteRight))
        return;
    const bool ok = DeleteAllSmsRecords(g_pDB, m_category->kind, m_maxRowid);
    if (!ok)
        LogWriteString(g_logRun, QStringLiteral("删除记录出错了"));
    QueryRecords(m_code, QString(), -1);
    ShowDeleteOutcome(ok);
}

// ---- hand-overs --------------------------------------------------------------------

void CDlgMsgRecord::OnForward() {
    if (!m_category)
        return;
    const int row = SingleSelectedRow();
    if (row >= 0)
        HandOver(row, false);
}

void CDlgMsgRecord::OnResend() {
    if (!m_category)
        return;
    const int row = SingleSelectedRow();
    if (row >= 0)
        HandOver(row, true);
}

// Opens the composer for the category's channel with the record's text, send id and, for a resend,
// its recipients read through the same detail statement LoadRecordDetail uses. The status line
// shows the busy text only while those recipients are read.
void CDlgMsgRecord::HandOver(int row, bool resend) {
    const RecordCategory& c = *m_category;
    const qint64 sendId = m_rows.CellText(row, c.sendIdColumn).toLongLong();
    const QString text = m_rows.CellText(row, c.TextColumn());
    QStringList triples;
    if (resend) {
        g_hStatusBar(2, tr("正在处理..."));
        QString detail = RecordDetailStatement(c, sendId);
        if (c.IsSurvey())
            detail = RecordDetailStatement(c, sendId, m_rows.CellText(row, c.SubmitTimeColumn()),
                                           m_rows.CellText(row, c.surveyEndColumn));
        RecipientTriples(g_pDB, detail, &triples);
        g_hStatusBar(2, QString());
    }
    // Only a resent failed record and an opened draft give way to what the
    // composer sends or saves. A forward hands on the text alone: the record
    // it came from stays, with every number it had; so does a sent record.
    const bool replace = resend && c.kind != RecordKind::Sent;
    int result = 0;
    switch (c.channel) {
    case RecordChannel::Sms: {
        CDlgSendSMS composer(this, 1);
        composer.SetPrefillContent(text);
        if (c.IsSurvey()) {
            composer.SetSurveyMode(true);
        } else {
            // The record id is handed on only outside surveys; SetKeepRecord tells the composer
            // whether the stored record stays.
            composer.SetLoadedRecordId(static_cast<int>(sendId));
            composer.SetKeepRecord(!replace);
            // A survey kept as a draft opens again as a survey.
            if (c.kind == RecordKind::Draft) {
                // A draft with stored survey minutes reopens in survey mode with the same minutes.
                if (const std::optional<int> minutes = SurveyDraftMinutes(g_pDB, sendId)) {
                    composer.SetSurveyMode(true);
                    composer.SetSurveyMinutes(*minutes);
                }
            }
        }
        if (!triples.isEmpty())
            composer.SetNumberTriples(triples);
        result = RunModal(composer);
        break;
    }
    case RecordChannel::Fax: {
        CDlgSendFax composer(this);
        composer.SetFilePath(text);
        composer.SetStoredRecord(sendId, replace);
        if (!triples.isEmpty())
            composer.SetNumberTriples(triples);
        result = RunModal(composer);
        // Its draft ends with IDOK.
        if (result == IDOK)
            result = kComposerDone;
        break;
    }
    case RecordChannel::Email: {
        CDlgSendEmail composer(this);
        composer.SetSubject(text);
        composer.SetStoredRecord(static_cast<int>(sendId), replace);
        if (!triples.isEmpty())
            composer.SetNumberTriples(triples);
        RunModal(composer);
        // It stays open after its sends and closes with Cancel: what it sent
        // or saved is only in the records once it has closed.
        result = kComposerDone;
        break;
    }
    case RecordChannel::Mms: {
        CDlgSendMMS composer(this);
        composer.SetTitle(text);
        composer.SetStoredRecord(static_cast<int>(sendId), replace);
        if (!triples.isEmpty())
            composer.SetNumberTriples(triples);
        result = RunModal(composer);
        break;
    }
    case RecordChannel::Voice: {
        CDlgSendSound composer(this);
        composer.SetSubject(text);
        composer.SetStoredRecord(static_cast<int>(sendId), replace);
        if (!triples.isEmpty())
            composer.SetNumberTriples(triples);
        result = RunModal(composer);
        break;
    }
    }
    // A resend replaces the record it came from (or adds a sent one beside
    // it) whether or not the composer closed itself afterwards: the list is
    // read again so that no resent row is left to be sent a second time.
    if (result == kComposerDone || resend)
        Requery();
}

// Hands every selected record's send id to the per-message dialog; with none selected a warning is
// shown instead.
void CDlgMsgRecord::OnPerResend() {
    if (!m_category || !m_category->perResend)
        return;
    const std::vector<qint64> ids = GetDbIDofSelected();
    if (ids.empty()) {
        ShowMessageBox(LoadStr(229), mb::Ok | mb::IconWarning);
        return;
    }
    CDlgPerMSG dialog(this);
    dialog.SetResendRecords(ids);
    if (RunModal(dialog) == kComposerDone)
        Requery();
}

void CDlgMsgRecord::OnStatistics() {
    DlgTJRecord dialog(this);
    RunModal(dialog);
}

// The selected row's sub number is handed to the reply search, which needs exactly one selected
// row.
void CDlgMsgRecord::OnRelevantReply() {
    if (!m_category || !m_category->replySearch)
        return;
    const int row = SingleSelectedRow();
    if (row < 0)
        return;
    DlgRelevantReplySMS dialog(m_rows.CellText(row, m_category->subNumberColumn), this);
    RunModal(dialog);
}

// Needs a loaded record; the dialog returns the match as a 1-based position, so position 5 selects
// row 4.
void CDlgMsgRecord::OnSeekNumber() {
    if (!m_category || !m_category->recipientMenu || m_sendId == 0)
        return;
    DlgSeekNum dialog(m_sendId, this);
    if (RunModal(dialog) != 1003)
        return;
    const int position = dialog.FoundPosition(); // 1-based
    CVirtualListCtrl* list = m_ui->recipients;
    if (position < 1 || position > list->ItemCount())
        return;
    QAbstractItemModel* model = list->model();
    // Scrolls to the row after the match (or the last row) first, so that row is in view along
    // with the matched one.
    list->scrollTo(model->index(std::min(position, list->ItemCount() - 1), 0));
    list->scrollTo(model->index(position - 1, 0));
    list->setCurrentIndex(model->index(position - 1, 0));
    list->selectRow(position - 1);
}

// ---- export --------------------------------------------------------------------------

void CDlgMsgRecord::OnExport() {
    // Needs the category, no export already running and the export right; the filter string uses
    // the pipe-separated form ChooseSaveFile takes.
    if (!m_category || ExportBusy() || RefuseIfRightDenied(kExportRight))
        return;
    const QString chosen = ChooseSaveFile(this, tr("Microsoft Excel文件(*.xlsx)|*.xlsx||"), m_category->title,
                                          QStringLiteral("xlsx"));
    if (chosen.isEmpty())
        return;
    // On success a message is shown; a stopped export says nothing; any other failure is logged
    // and then offered again as CSV through ExportCsvFallback.
    StartExport(XlsxFileName(chosen), false, [this](const RecordExportResult& result) {
        if (result.ok) {
            ShowMessageBox(LoadStr(228), mb::Ok | mb::IconInformation);
            return;
        }
        if (result.stopped)
            return; // the user's "取消"
        LogWriteString(g_logRun, QStringLiteral("ERROR,CDlgMsgRecord::ExportRecordsToExcel,") + result.error);
        ShowMessageBox(tr("Excel组件存在问题，导出失败。将导出csv格式文件"), mb::Ok | mb::IconWarning);
        ExportCsvFallback();
    });
}

// Same flow as OnExport but writes CSV and, on failure, only logs and warns.
void CDlgMsgRecord::ExportCsvFallback() {
    if (!m_category)
        return;
    const QString chosen =
        ChooseSaveFile(this, tr("CSV文件(*.csv)|*.csv||"), m_category->title, QStringLiteral("csv"));
    if (chosen.isEmpty())
        return;
    StartExport(chosen, true, [this](const RecordExportResult& result) {
        if (result.ok) {
            ShowMessageBox(LoadStr(228), mb::Ok | mb::IconInformation);
            return;
        }
        if (result.stopped)
            return;
        LogWriteString(g_logRun, QStringLiteral("ERROR,CDlgMsgRecord::ExportRecordsToCsv,") + result.error);
        ShowMessageBox(tr("导出记录失败"), mb::Ok | mb::IconWarning);
    });
}

// Exports every column of the category in the order the list shows. The first callback runs with
// the worker's database connection and returns the work; the last one re-enables the buttons
// before calling then.
void CDlgMsgRecord::StartExport(const QString& path, bool csv,
                                std::function<void(const RecordExportResult&)> then) {
    std::vector<int> columns;
    for (int i = 0; i < static_cast<int>(m_category->columns.size()); ++i)
        columns.push_back(i);
    // Title, header, path and columns are copied into the work closure, so it needs nothing from
    // the page while it runs.
    const QString title = m_category->title;
    const QStringList header = m_category->exportNames;
    SetExporting(true);
    m_export.Start(
        m_rows.Count(),
        [&](sqlite3* db) -> RecordExportJob::Work {
            // The rows and the order the list shows now, read over the worker's connection.
            auto rows = std::make_shared<RowSource>();
            // The copy is held by a shared pointer so the work closure, which is copied by value,
            // keeps it open for as long as it runs.
            rows->OpenCopy(db, m_rows);
            return [rows, columns, path, csv, title, header](const RecordExportWatch& watch) {
                const RecordRowReader reader = RowSourceReader(*rows, columns);
                return csv ? ExportRecordsCsv(path, header, reader, watch)
                           : ExportRecordsXlsx(path, title, header, reader, 0, watch);
            };
        },
        [this, then = std::move(then)](const RecordExportResult& result) {
            SetExporting(false);
            then(result);
        });
}

void CDlgMsgRecord::SetExporting(bool exporting) {
    // Records deleted under the export would fail it; a second export waits.
    m_ui->exportRecords->setEnabled(!exporting);
    // A survey's button opens a composer rather than deleting, so it stays enabled during an
    // export.
    m_ui->remove->setEnabled(!exporting || (m_category && m_category->IsSurvey()));
}

// Writes the numbers of the record shown in the recipients list, run through m_detailStatement;
// with no record loaded that statement is empty and nothing happens.
void CDlgMsgRecord::OnExportNumbers() {
    if (!m_category || !m_category->recipientMenu || m_detailStatement.isEmpty())
        return;
    if (RefuseIfRightDenied(kExportRight))
        return;
    const QString chosen =
        ChooseSaveFile(this, tr("CSV文件(*.csv)|*.csv||"), tr("号码列表"), QStringLiteral("csv"));
    if (chosen.isEmpty())
        return;
    QString error;
    // The database work runs here, not through m_export, so the page waits for it.
    if (ExportNumberList(g_pDB, m_detailStatement, chosen, &error)) {
        ShowMessageBox(LoadStr(228), mb::Ok | mb::IconInformation);
        return;
    }
    LogWriteString(g_logRun, QStringLiteral("ERROR,CDlgMsgRecord::ExportNumbers,") + error);
    ShowMessageBox(tr("导出记录失败"), mb::Ok | mb::IconWarning);
}

// ---- menus ------------------------------------------------------------------------------

std::unique_ptr<QMenu> CDlgMsgRecord::BuildRecordMenu(bool onRow) {
    // The menu is parented to the page but owned by the returned pointer; with no category it
    // stays empty and the caller shows nothing.
    auto menu = std::make_unique<QMenu>(this);
    if (!m_category)
        return menu;
    // Forward, resend, reply search and delete act on the selection, so they are disabled when the
    // click was not on a row.
    AddMenuEntry(menu.get(), RecordCommand::Forward, tr("转发"), onRow);
    AddMenuEntry(menu.get(), RecordCommand::Resend, tr("重发"), onRow);
    menu->addSeparator();
    AddMenuEntry(menu.get(), RecordCommand::Export, tr("导出"), !ExportBusy());
    if (m_category->replySearch)
        AddMenuEntry(menu.get(), RecordCommand::RelevantReplies, tr("相应的回复记录"), onRow);
    if (!m_category->IsSurvey()) {
        menu->addSeparator();
        AddMenuEntry(menu.get(), RecordCommand::Delete, tr("删除"), onRow && !ExportBusy());
    }
    if (m_category->deleteAll)
        AddMenuEntry(menu.get(), RecordCommand::DeleteAll, tr("删除全部记录"), onRow && !ExportBusy());
    return menu;
}

std::unique_ptr<QMenu> CDlgMsgRecord::BuildRecipientMenu() {
    auto menu = std::make_unique<QMenu>(this);
    if (!m_category || !m_category->recipientMenu)
        return menu;
    AddMenuEntry(menu.get(), RecordCommand::ExportNumbers, tr("导出"), true);
    AddMenuEntry(menu.get(), RecordCommand::SeekNumber, tr("查询"), true);
    return menu;
}

void CDlgMsgRecord::OnRecordsContextMenu(const QPoint& pos) {
    // A click on empty space still opens the menu, with only the row-independent entries enabled.
    const bool onRow = m_ui->records->indexAt(pos).isValid();
    std::unique_ptr<QMenu> menu = BuildRecordMenu(onRow);
    if (menu->isEmpty())
        return;
    if (QAction* chosen = menu->exec(m_ui->records->viewport()->mapToGlobal(pos)))
        OnMenuCommand(chosen->data().toInt());
}

void CDlgMsgRecord::OnRecipientsContextMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu = BuildRecipientMenu();
    if (menu->isEmpty())
        return;
    if (QAction* chosen = menu->exec(m_ui->recipients->viewport()->mapToGlobal(pos)))
        OnMenuCommand(chosen->data().toInt());
}

// Maps the command id stored in the chosen action back to its handler; unknown ids do nothing.
void CDlgMsgRecord::OnMenuCommand(int id) {
    switch (RecordCommand(id)) {
    case RecordCommand::RelevantReplies:
        OnRelevantReply();
        break;
    case RecordCommand::Forward:
        OnForward();
        break;
    case RecordCommand::Resend:
        OnResend();
        break;
    case RecordCommand::Export:
        OnExport();
        break;
    case RecordCommand::Delete:
        // Delete is not offered for surveys, and OnDeleteOrSurvey would open a composer for them,
        // so the case is checked again here.
        if (m_category && !m_category->IsSurvey())
            OnDeleteOrSurvey();
        break;
    case RecordCommand::DeleteAll:
        OnDeleteAll();
        break;
    case RecordCommand::ExportNumbers:
        OnExportNumbers();
        break;
    case RecordCommand::SeekNumber:
        OnSeekNumber();
        break;
    default:
        break;
    }
}
