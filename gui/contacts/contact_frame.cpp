// The contact list pane's layout and list: its controls, the columns, the
// queries and the passes that fill the list, the ticks and the cells it draws.
#include "gui/contacts/contact_frame.h"

#include "contacts/contact_fields.h"
#include "contacts/field_settings.h"
#include "core/database.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/contact_frame_internal.h"
#include "gui/contacts/delayed_progress_row.h"
#include "gui/shell/gui_globals.h"
#include "gui/shell/status_line.h"
#include "gui/widgets/widget_helpers.h"

#include "ui_contact_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>

QString ContactFrameTr(const char* text) {
    return QCoreApplication::translate("CDlgContactFrame", text);
}

CDlgContactFrame::CDlgContactFrame(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgContactFrame>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    // The caption and the two counts speak in the dialogs' shared font.
    for (ContactFrameControl id :
         {ContactFrameControl::Caption, ContactFrameControl::Total, ContactFrameControl::Ticked})
        if (auto* label = findChild<QLabel*>(QString::number(int(id))))
            label->setFont(g_fontNormal);
    setWindowFlags(Qt::Widget);

    CVirtualListCtrl* list = m_ui->list;
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->InitToolTips();
    list->SetOwner(this);
    connect(list, &QAbstractItemView::clicked, this, &CDlgContactFrame::OnRowClicked);
    connect(list, &QAbstractItemView::doubleClicked, this, &CDlgContactFrame::OnRowDoubleClicked);
    connect(list, &QWidget::customContextMenuRequested, this, &CDlgContactFrame::OnContextMenu);

    using C = ContactCommand;
    const std::pair<QPushButton*, ContactCommand> buttons[] = {
        {m_ui->addContact, C::AddContactButton},
        {m_ui->query, C::QueryButton},
        {m_ui->customFields, C::CustomFieldsButton},
        {m_ui->fieldDisplay, C::FieldDisplayButton},
        {m_ui->sendSms, C::SendSmsButton},
        {m_ui->selectAll, C::SelectAllButton},
        {m_ui->invert, C::InvertButton},
        {m_ui->showContact, C::ShowContactButton},
        {m_ui->deleteContacts, C::DeleteButton},
        {m_ui->duplicates, C::DuplicatesButton},
    };
    for (const auto& [button, command] : buttons)
        connect(button, &QPushButton::clicked, this, [this, command = command] { OnCommand(command); });

    // A long pass shows a bar, and "取消" when it may be cancelled, after
    // half a second.
    m_passRow = std::make_unique<DelayedProgressRow>(m_ui->passProgress, m_ui->cancelPass, 500);
    connect(m_ui->cancelPass, &QPushButton::clicked, this, &CDlgContactFrame::CancelPass);
    // A job shows its progress, and the way to stop it, once it has taken
    // about a second.
    m_jobRow = std::make_unique<DelayedProgressRow>(m_ui->jobProgress, m_ui->cancelJob, 1000);
    connect(m_ui->cancelJob, &QPushButton::clicked, this, &CDlgContactFrame::CancelJob);

    VisibleFieldRegistry::Rebuild(g_pDB);
    BuildColumns();
    UpdateButtons();
}

CDlgContactFrame::~CDlgContactFrame() {
    m_rowJob.Stop();
    StopJob();
    m_ui->list->SetOwner(nullptr);
}

CVirtualListCtrl* CDlgContactFrame::List() const {
    return m_ui->list;
}

QPushButton* CDlgContactFrame::Button(ContactCommand button) const {
    return findChild<QPushButton*>(QString::number(int(button)));
}

void CDlgContactFrame::closeEvent(QCloseEvent* event) {
    // The pane lives as long as the main window; closing only hides it. It
    // stops a pass that would otherwise replace the list unseen, and a job
    // still running, which then stores nothing.
    StopPass();
    if (JobRunning()) {
        StopJob();
        g_hStatusBar(2, QString());
    }
    event->accept();
    hide();
}

void CDlgContactFrame::SetGroupCaption(const QString& text) {
    m_ui->caption->setText(text);
}

void CDlgContactFrame::BuildColumns() {
    CVirtualListCtrl* list = m_ui->list;
    list->SetItemCount(0);
    while (list->DeleteColumn(0)) {
    }
    list->InsertColumn(0, ContactFrameTr("选择"), 50);
    list->InsertColumn(1, ContactFrameTr("序号"), 50);
    const std::vector<VisibleField>& fields = VisibleFieldRegistry::Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        list->InsertColumn(static_cast<int>(i) + 2, FieldShownName(fields[i].name), 100);
    const int mobile = VisibleFieldRegistry::IndexOfName(QStringLiteral("手机或小灵通"));
    m_mobileNameColumn = mobile < 0 ? 0 : mobile + 2;
}

void CDlgContactFrame::ReloadFields() {
    VisibleFieldRegistry::Rebuild(g_pDB);
    SortState::Pane(SortState::Kind::Normal).Reset();
    SortState::Pane(SortState::Kind::Duplicates).Reset();
    BuildColumns();
    Requery();
}

void CDlgContactFrame::QueryContacts(int groupId, bool duplicates, int sortColumn) {
    if (!m_passRunning) {
        m_sortBeforePass[0] = SortState::Pane(SortState::Kind::Normal);
        m_sortBeforePass[1] = SortState::Pane(SortState::Kind::Duplicates);
    }
    m_groupId = groupId;
    m_duplicatesMode = duplicates;
    const SortState::Kind kind = duplicates ? SortState::Kind::Duplicates : SortState::Kind::Normal;
    SortState& state = SortState::Pane(kind);
    const std::vector<VisibleField>& fields = VisibleFieldRegistry::Fields();
    QString order;
    int arrowColumn = -1;
    int arrowDirection = 0;
    if (sortColumn < 2 || sortColumn - 2 >= static_cast<int>(fields.size())) {
        state.Reset();
        order = QString::fromLatin1(duplicates ? kDuplicatesContactOrder : kDefaultContactOrder);
    } else {
        order = state.Click(sortColumn, fields[sortColumn - 2].nameOfValue, kind);
        arrowColumn = sortColumn;
        arrowDirection = state.Direction();
    }
    RunQuery(order, arrowColumn, arrowDirection);
}

void CDlgContactFrame::Requery() {
    QueryContacts(m_groupId, m_duplicatesMode, -1);
}

namespace {

// True when the list of `listSql` (an order an index serves) holds at most
// kRowsOnTheSpot rows: counted on the window's thread, it costs no more
// than reading that many index entries.
bool CountsOnTheSpot(const QString& listSql) {
    const QString probe = QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 %1 LIMIT %2)")
                              .arg(RowSource::FromClause(listSql))
                              .arg(CDlgContactFrame::kRowsOnTheSpot + 1);
    SqlStatement st(g_pDB, probe.toStdString());
    return st.step() == SQLITE_ROW && st.int64(0) <= CDlgContactFrame::kRowsOnTheSpot;
}

// The duplicates view's pass: every repetition of a number after its first
// arrives ticked. Filled on whichever thread runs the pass.
struct RepeatedNumbers {
    std::vector<qint64> ticks;
    QString previous;
    bool first = true;
};

} // namespace

void CDlgContactFrame::RunQuery(const QString& orderBy, int arrowColumn, int arrowDirection) {
    Button(ContactCommand::DuplicatesButton)->setText(m_duplicatesMode ? LoadStr(365) : LoadStr(363));

    const ContactListQuery q =
        BuildContactListQuery(m_groupId, m_duplicatesMode, orderBy, VisibleFieldRegistry::Fields());

    QString passColumn;
    if (m_duplicatesMode && m_mobileNameColumn >= 2)
        passColumn = VisibleFieldRegistry::Fields()[m_mobileNameColumn - 2].nameOfValue;
    auto repeated = std::make_shared<RepeatedNumbers>();
    RowSource::PassVisitor visit;
    if (!passColumn.isEmpty())
        visit = [repeated](int, qint64 rowid, SqlStatement& st) {
            const QString number = st.qtext(1);
            if (!repeated->first && number == repeated->previous)
                repeated->ticks.push_back(rowid);
            repeated->previous = number;
            repeated->first = false;
        };
    const auto show = [this, q, orderBy, arrowColumn, arrowDirection, repeated](bool ok,
                                                                                RowSource::Pass&& pass) {
        m_rows.Adopt(g_pDB, std::move(pass));
        ShowList(q, orderBy, arrowColumn, arrowDirection, ok, repeated->ticks);
    };

    // A fixed order takes a pass over the rows; a large group's count (the
    // first group at login may hold a million) reads its whole index too.
    if (q.order == RowOrder::Fixed || !CountsOnTheSpot(q.listSql)) {
        // A sort: the same rows in another order, so the shown list stays
        // usable meanwhile and the pass may be cancelled. Any other query
        // may follow a change of the rows (a delete, a restore that renumbered
        // the rowids): its old list could tick the wrong rows, so it goes.
        const bool sameRows =
            arrowColumn >= 0 && m_shownGroup == m_groupId && m_shownDuplicates == m_duplicatesMode;
        RowSourceJob::Request request{q.listSql, q.order, q.countSql, {}, passColumn, visit};
        if (m_rowJob.Start(g_pDB, std::move(request), show)) {
            if (!sameRows)
                ClearShownList(q);
            SetPassRunning(true, sameRows);
            return;
        }
    } else {
        // An index serves this list at once; a pass still running for an
        // earlier query must not replace it.
        m_rowJob.Cancel();
    }
    RowSource::Pass pass;
    const bool ok = RowSource::Prepare(g_pDB, q.listSql, q.order, q.countSql, {}, passColumn, visit, pass);
    show(ok, std::move(pass));
}

void CDlgContactFrame::ShowList(const ContactListQuery& q, const QString& orderBy, int arrowColumn,
                                int arrowDirection, bool ok, const std::vector<qint64>& ticks) {
    SetPassRunning(false, false);
    m_shownGroup = m_groupId;
    m_shownDuplicates = m_duplicatesMode;
    m_currentOrder = orderBy;
    m_currentRow = -1;
    m_toggledByBox = -1;
    m_listSql = q.listSql;
    m_mobileColumn = q.mobileColumn;
    m_fieldColumns = q.fieldColumns;
    auto shown = std::make_shared<ContactSelection>(m_listSql);
    for (qint64 rowid : ticks)
        shown->Tick(rowid, true);
    ReplaceTicks(std::move(shown));
    if (!ok)
        LogWriteString(g_logRun, QStringLiteral("初始化联系人列表出错了"));
    if (arrowColumn < 0)
        m_ui->list->ClearSortArrow();
    else
        m_ui->list->SetSortArrow(arrowColumn, arrowDirection);
    VisibleFieldRegistry::SetListRowCount(m_rows.Count());
    m_ui->list->SetItemCount(m_rows.Count());
    m_ui->list->RedrawItems();
    m_ui->total->setText(QString::number(m_rows.Count()));
    UpdateCounts();
    UpdateButtons();
}

void CDlgContactFrame::ClearShownList(const ContactListQuery& q) {
    m_shownGroup = m_groupId;
    m_shownDuplicates = m_duplicatesMode;
    m_currentRow = -1;
    m_toggledByBox = -1;
    m_rows.Close();
    m_listSql = q.listSql;
    m_mobileColumn = q.mobileColumn;
    m_fieldColumns = q.fieldColumns;
    ReplaceTicks(std::make_shared<ContactSelection>(m_listSql));
    m_ui->list->ClearSortArrow();
    VisibleFieldRegistry::SetListRowCount(0);
    m_ui->list->SetItemCount(0);
    m_ui->list->RedrawItems();
    m_ui->total->setText(QStringLiteral("0"));
    UpdateCounts();
    UpdateButtons();
}

void CDlgContactFrame::SetPassRunning(bool running, bool cancellable) {
    m_passRunning = running;
    // A short pass shows nothing; a long one its bar (and the way out).
    if (running) {
        m_passRow->Start(cancellable);
        return;
    }
    m_passRow->Stop();
}

void CDlgContactFrame::CancelPass() {
    if (!m_passRunning)
        return;
    m_rowJob.Cancel();
    SortState::Pane(SortState::Kind::Normal) = m_sortBeforePass[0];
    SortState::Pane(SortState::Kind::Duplicates) = m_sortBeforePass[1];
    SetPassRunning(false, false);
}

void CDlgContactFrame::StopPass() {
    m_rowJob.Stop();
    if (!m_passRunning)
        return;
    SortState::Pane(SortState::Kind::Normal) = m_sortBeforePass[0];
    SortState::Pane(SortState::Kind::Duplicates) = m_sortBeforePass[1];
    SetPassRunning(false, false);
}

void CDlgContactFrame::UpdateButtons() {
    const int total = m_rows.Count();
    for (ContactCommand button : {ContactCommand::SelectAllButton, ContactCommand::InvertButton,
                                  ContactCommand::ShowContactButton, ContactCommand::DeleteButton})
        Button(button)->setEnabled(total >= 1);
    // A duplicates view must always be left again, even with few rows.
    Button(ContactCommand::DuplicatesButton)->setEnabled(total >= 2 || m_duplicatesMode);
    if (total >= 1 && AllTicked())
        Button(ContactCommand::SelectAllButton)->setEnabled(false);
}

int CDlgContactFrame::TickedCount() const {
    if (!m_selection->AllExcept())
        return static_cast<int>(m_selection->Rowids().size());
    return std::max(0, m_rows.Count() - static_cast<int>(m_selection->Rowids().size()));
}

bool CDlgContactFrame::AllTicked() const {
    return m_rows.Count() > 0 && TickedCount() >= m_rows.Count();
}

void CDlgContactFrame::UpdateCounts() {
    m_ui->ticked->setText(QString::number(TickedCount()));
    if (m_rows.Count() > 0)
        Button(ContactCommand::SelectAllButton)->setEnabled(!AllTicked());
}

bool CDlgContactFrame::IsRowTicked(int row) {
    const qint64 rowid = m_rows.Rowid(row);
    return rowid != 0 && m_selection->IsTicked(rowid);
}

void CDlgContactFrame::TickRow(int row, bool ticked) {
    const qint64 rowid = m_rows.Rowid(row);
    if (rowid == 0)
        return;
    Ticks().Tick(rowid, ticked);
    UpdateCounts();
    m_ui->list->RedrawItems();
}

void CDlgContactFrame::LoadRows(int row) {
    m_rows.Load(row);
}

void CDlgContactFrame::CacheHint(int first, int last) {
    m_rows.Hint(first, last);
}

QString CDlgContactFrame::CellText(int row, int column) {
    if (column == 0)
        return {};
    if (column == 1)
        return QString::number(row + 1);
    const QString text = m_rows.CellText(row, column);
    // Column c shows fetched column c; the fields start at list column 2.
    if (m_mobileColumn > 0 && column == m_mobileColumn + 1)
        return MaskNumber(text);
    return ShownContactValue(m_fieldColumns.value(column - 2), text);
}

std::optional<bool> CDlgContactFrame::CellChecked(int row, int column) {
    if (column != 0)
        return std::nullopt;
    return IsRowTicked(row);
}

void CDlgContactFrame::SetCellChecked(int row, int column, bool checked) {
    if (column != 0 || JobRunning())
        return;
    m_toggledByBox = row;
    TickRow(row, checked);
}

bool CDlgContactFrame::HeaderClicked(int column) {
    // "选择" and "序号" never sort; the arrow is ours either way.
    if (column > 1 && !JobRunning())
        QueryContacts(m_groupId, m_duplicatesMode, column);
    return true;
}

void CDlgContactFrame::OnRowClicked(const QModelIndex& index) {
    if (!index.isValid() || JobRunning())
        return;
    const int row = index.row();
    // The check box has set the tick already.
    if (m_toggledByBox == row) {
        m_toggledByBox = -1;
        return;
    }
    m_toggledByBox = -1;
    TickRow(row, !IsRowTicked(row));
}

void CDlgContactFrame::OnRowDoubleClicked(const QModelIndex& index) {
    if (index.isValid() && !JobRunning())
        OpenRow(index.row());
}

void CDlgContactFrame::ReplaceTicks(std::shared_ptr<ContactSelection> ticks) {
    std::shared_ptr<ContactSelection> old = std::exchange(m_selection, std::move(ticks));
    // Freeing a million remembered rowids takes the window's thread a tenth
    // of a second: a large set nobody else holds goes on a pool thread.
    if (old.use_count() == 1 && old->Rowids().size() > static_cast<size_t>(kRowsOnTheSpot))
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
}

ContactSelection& CDlgContactFrame::Ticks() {
    if (m_selection.use_count() > 1)
        m_selection = std::make_shared<ContactSelection>(*m_selection);
    return *m_selection;
}

void CDlgContactFrame::SelectRange(int from, int to, bool tick) {
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    // A paged list reads rows 0..hi to find them, a fixed one walks lo..hi:
    // both are short while hi is.
    ChangeTicks(hi < kRowsOnTheSpot, [lo, hi, tick](ContactSelection& ticks, RowSource& rows) {
        return TickRowRange(ticks, rows, lo, hi, tick);
    });
}

void CDlgContactFrame::ChangeTicks(bool onTheSpot,
                                   std::function<bool(ContactSelection& ticks, RowSource& rows)> change) {
    if (onTheSpot) {
        if (!change(Ticks(), m_rows))
            LogWriteString(g_logRun, QStringLiteral("出错了"));
        m_ui->list->RedrawItems();
        UpdateCounts();
        return;
    }
    // The list as shown now (a fixed order's rowids are a compact copy); the
    // worker reads it over its own connection.
    auto shown = std::make_shared<RowSource>();
    if (!shown->OpenCopy(g_pDB, m_rows))
        return;
    const std::shared_ptr<const ContactSelection> before = m_selection;
    auto after = std::make_shared<ContactSelection>();
    // Not held by the completion: the ticks it replaces go as ReplaceTicks lets them.
    const std::weak_ptr<const ContactSelection> shownTicks = before;
    RunJob(
        [shown, before, after, change = std::move(change)](sqlite3* db, const GroupWorkProgress&) {
            RowSource rows;
            if (!rows.OpenCopy(db, *shown))
                return false;
            *after = *before;
            return change(*after, rows);
        },
        [this, shownTicks, after](bool ok, bool cancelled) {
            // A list shown since then has ticks of its own.
            const bool same = !shownTicks.owner_before(m_selection) && !m_selection.owner_before(shownTicks);
            if (!ok || cancelled || !same)
                return;
            ReplaceTicks(after);
            m_ui->list->RedrawItems();
            UpdateCounts();
        });
}

int CDlgContactFrame::RowNearView(qint64 rowid) {
    const int total = m_rows.Count();
    if (rowid == 0 || total == 0)
        return -1;
    const QRect shown = m_ui->list->viewport()->rect();
    const QModelIndex top = m_ui->list->indexAt(shown.topLeft());
    const QModelIndex bottom = m_ui->list->indexAt(shown.bottomLeft());
    const int first = std::max(0, (top.isValid() ? top.row() : 0) - RowSource::kWindowRows);
    const int last =
        std::min(total - 1, (bottom.isValid() ? bottom.row() : total - 1) + RowSource::kWindowRows);
    // Only rows already held: asking for another would read it.
    for (int r = first; r <= last; ++r)
        if (m_rows.IsCached(r) && m_rows.Rowid(r) == rowid)
            return r;
    return -1;
}

void CDlgContactFrame::SelectFromMenuRow(bool above, bool tick) {
    const int total = m_rows.Count();
    if (m_currentRow >= 0) {
        if (above)
            SelectRange(0, m_currentRow, tick);
        else
            SelectRange(m_currentRow, total - 1, tick);
        return;
    }
    if (m_menuRowid == 0)
        return;
    ChangeTicks(false, [rowid = m_menuRowid, above, tick](ContactSelection& ticks, RowSource& rows) {
        int at = -1;
        if (!rows.ForEachRowid(0, rows.Count() - 1, [&](int r, qint64 id) {
                if (at < 0 && id == rowid)
                    at = r;
            }))
            return false;
        if (at < 0)
            return true;
        return above ? TickRowRange(ticks, rows, 0, at, tick)
                     : TickRowRange(ticks, rows, at, rows.Count() - 1, tick);
    });
}

std::vector<qint64> CDlgContactFrame::TickedRowids() const {
    std::vector<qint64> rowids;
    if (m_selection->IsEmpty())
        return rowids;
    if (!m_selection->ForEachTicked(g_pDB, QStringLiteral("perNO"), [&](SqlStatement&, qint64 rowid) {
            rowids.push_back(rowid);
            return true;
        }))
        LogWriteString(g_logRun, QStringLiteral("出错了"));
    return rowids;
}
