#include "gui/contacts/contact_frame.h"

#include "contacts/contact_record.h"
#include "contacts/field_settings.h"
#include "contacts/group_chooser.h"
#include "core/database.h"
#include "core/helpers.h"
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
#include "gui/contacts/choose_group_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/shell/gui_globals.h"
#include "gui/shell/status_line.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "gui/widgets/worker_progress.h"
#include "platform/msgbox.h"

#include "ui_contact_frame.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The address-list picker as the pane's query window: its OK sends an SMS
// to the contacts ticked there.
void OpenQueryPicker(QWidget* parent) {
    CDlgAddressList picker(parent);
    picker.m_queryMode = true;
    RunModal(picker);
}

std::function<void(QWidget*)>& QueryOpener() {
    static std::function<void(QWidget*)> opener = OpenQueryPicker;
    return opener;
}

QString Tr(const char* text) {
    return QCoreApplication::translate("CDlgContactFrame", text);
}

// The group chooser's own texts: its copy and move end in the pane now.
QString ChooserTr(const char* text) {
    return QCoreApplication::translate("CDlgChooseGroup", text);
}

// Deletes the rows in batches of bound rowids inside the caller's
// transaction; `groupId` > 0 keeps the delete inside that group. The group
// is tested on each row the rowids find ("+groupID" keeps SQLite from
// walking the whole group through its index once per batch). `progress` is
// told each batch and may stop the delete (false).
bool DeleteRowids(sqlite3* db, const std::vector<qint64>& rowids, int groupId,
                  const GroupWorkProgress& progress = {}) {
    constexpr size_t kBatch = 500;
    for (size_t at = 0; at < rowids.size(); at += kBatch) {
        const size_t n = std::min(kBatch, rowids.size() - at);
        std::string sql = "DELETE FROM  ContactList  WHERE rowid IN(" + SqlParameterList(n) + ")";
        if (groupId > 0)
            sql += " AND +groupID=?";
        SqlStatement st(db, sql);
        if (!st.ok())
            return false;
        for (size_t i = 0; i < n; ++i)
            st.bind(static_cast<int>(i) + 1, static_cast<int64_t>(rowids[at + i]));
        if (groupId > 0)
            st.bind(static_cast<int>(n) + 1, groupId);
        if (st.exec() != SQLITE_OK)
            return false;
        if (progress && !progress(static_cast<qint64>(at + n), static_cast<qint64>(rowids.size())))
            return false;
    }
    return true;
}

// Gives the ticked rows of `selection`, in list order, display positions
// before every other contact, in one transaction.
bool MoveRowsToTop(sqlite3* db, const ContactSelection& selection, const GroupWorkProgress& progress) {
    SqlTransaction tx(db);
    if (!tx.active())
        return false;
    qint64 m = 0;
    {
        SqlStatement st(db, "SELECT MIN(displayIndex) FROM ContactList");
        if (st.step() == SQLITE_ROW && !st.isNull(0))
            m = st.int64(0);
    }
    std::vector<qint64> rowids;
    if (!ReadTickedRowids(selection, db, rowids, progress))
        return false;
    SqlStatement st(db, "UPDATE  ContactList SET displayIndex=? WHERE rowid=?");
    if (!st.ok())
        return false;
    // In list order: the first ticked row ends up nearest the top.
    const qint64 n = static_cast<qint64>(rowids.size());
    for (qint64 i = 0; i < n; ++i) {
        st.bind(1, static_cast<int64_t>(m - n + i)).bind(2, static_cast<int64_t>(rowids[i]));
        if (st.exec() != SQLITE_OK)
            return false;
        if ((i + 1) % 4096 == 0 && progress && !progress(i + 1, n))
            return false;
    }
    return tx.commit() == SQLITE_OK;
}

} // namespace

CDlgContactFrame::CDlgContactFrame(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgContactFrame>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    // The caption and the two counts speak in the dialogs' shared font.
    for (const char* id : {"1040", "1042", "1043"})
        if (auto* label = findChild<QLabel*>(QLatin1String(id)))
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

    const std::pair<QPushButton*, int> buttons[] = {
        {m_ui->addContact, 1003},   {m_ui->query, 21004},      {m_ui->customFields, 1005},
        {m_ui->fieldDisplay, 1006}, {m_ui->sendSms, 1007},     {m_ui->selectAll, 1008},
        {m_ui->invert, 1009},       {m_ui->showContact, 1010}, {m_ui->deleteContacts, 1011},
        {m_ui->duplicates, 1012},
    };
    for (const auto& [button, id] : buttons)
        connect(button, &QPushButton::clicked, this, [this, id = id] { OnCommand(id); });

    m_passIndicatorDelay.setSingleShot(true);
    m_passIndicatorDelay.setInterval(500);
    connect(&m_passIndicatorDelay, &QTimer::timeout, this, [this] {
        if (!m_passRunning)
            return;
        m_ui->passProgress->show();
        m_ui->cancelPass->setVisible(m_passCancellable);
    });
    connect(m_ui->cancelPass, &QPushButton::clicked, this, &CDlgContactFrame::CancelPass);
    // A job shows its progress, and the way to stop it, once it has taken
    // about a second.
    m_ui->jobProgress->hide();
    m_ui->cancelJob->hide();
    m_progressDelay = new QTimer(this);
    m_progressDelay->setSingleShot(true);
    m_progressDelay->setInterval(1000);
    connect(m_progressDelay, &QTimer::timeout, this, [this] {
        m_ui->jobProgress->show();
        m_ui->cancelJob->show();
    });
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

QPushButton* CDlgContactFrame::Button(int id) const {
    return findChild<QPushButton*>(QString::number(id));
}

void CDlgContactFrame::SetQueryOpener(std::function<void(QWidget*)> opener) {
    QueryOpener() = std::move(opener);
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

void CDlgContactFrame::RunJob(std::function<bool(sqlite3* db, const GroupWorkProgress& progress)> work,
                              std::function<void(bool ok, bool cancelled)> then) {
    // The worker opens the file the window's connection has open.
    const char* file = g_pDB ? sqlite3_db_filename(g_pDB, "main") : nullptr;
    const QString path = file && *file ? QString::fromUtf8(file) : SystemDatabasePath();
    m_jobCancelled = false;
    SetBusy(true);
    const std::atomic<bool>& stop = m_job.StopFlag();
    GroupWorkProgress progress = QueuedPermilleProgress(
        this, [this](int permille) { OnJobProgress(permille); }, stop);
    m_job.Run(
        [path, work = std::move(work), progress = std::move(progress), &stop] {
            sqlite3* db = OpenConnection(path);
            if (!db)
                return false;
            // A stop also ends a statement that runs long on its own (the
            // sort of a whole list), so the window waits for it briefly.
            InterruptWhenStopped(db, &stop);
            void* flag = const_cast<std::atomic<bool>*>(&stop);
            // Waiting for another writer ends with a stop too; otherwise it
            // waits as long as the connection's own time-out (10 s).
            sqlite3_busy_handler(
                db,
                [](void* f, int count) {
                    if (static_cast<const std::atomic<bool>*>(f)->load() || count >= 2000)
                        return 0;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return 1;
                },
                flag);
            const bool ok = work(db, progress);
            InterruptWhenStopped(db, nullptr);
            CloseConnection(db);
            return ok;
        },
        [this, then = std::move(then)](bool ok) {
            SetBusy(false);
            then(ok, m_jobCancelled);
        });
}

void CDlgContactFrame::StopJob() {
    // A pass reads the file too: neither may outlive the database it reads.
    StopPass();
    if (!m_job.Running())
        return;
    m_job.Stop();
    SetBusy(false);
}

void CDlgContactFrame::CancelJob() {
    if (!m_job.Running())
        return;
    m_jobCancelled = true;
    m_ui->cancelJob->setEnabled(false);
    m_job.RequestStop();
}

void CDlgContactFrame::OnJobProgress(int permille) {
    if (m_job.Running())
        m_ui->jobProgress->setValue(permille);
}

void CDlgContactFrame::SetBusy(bool busy) {
    // The list keeps scrolling and painting; its clicks wait (see JobRunning()).
    m_ui->contactButtons->setEnabled(!busy);
    m_ui->listButtons->setEnabled(!busy);
    m_ui->jobProgress->setValue(0);
    m_ui->cancelJob->setEnabled(true);
    if (busy) {
        m_progressDelay->start();
        return;
    }
    m_progressDelay->stop();
    m_ui->jobProgress->hide();
    m_ui->cancelJob->hide();
}

void CDlgContactFrame::SetGroupCaption(const QString& text) {
    m_ui->caption->setText(text);
}

void CDlgContactFrame::BuildColumns() {
    CVirtualListCtrl* list = m_ui->list;
    list->SetItemCount(0);
    while (list->DeleteColumn(0)) {
    }
    list->InsertColumn(0, Tr("选择"), 50);
    list->InsertColumn(1, Tr("序号"), 50);
    const std::vector<VisibleField>& fields = VisibleFieldRegistry::Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        list->InsertColumn(static_cast<int>(i) + 2, FieldShownName(fields[i].name), 100);
    const int mobile = VisibleFieldRegistry::IndexOfName(QStringLiteral("手机或小灵通"));
    m_mobileNameColumn = mobile < 0 ? 0 : mobile + 2;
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

// The duplicates view's pass: every repetition of a number after its first
// arrives ticked. Filled on whichever thread runs the pass.
struct RepeatedNumbers {
    std::vector<qint64> ticks;
    QString previous;
    bool first = true;
};

} // namespace

void CDlgContactFrame::RunQuery(const QString& orderBy, int arrowColumn, int arrowDirection) {
    Button(1012)->setText(m_duplicatesMode ? LoadStr(365) : LoadStr(363));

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
    const auto show = [this, q, orderBy, arrowColumn, arrowDirection, repeated](bool ok, RowSource::Pass&& pass) {
        m_rows.Adopt(g_pDB, std::move(pass));
        ShowList(q, orderBy, arrowColumn, arrowDirection, ok, repeated->ticks);
    };

    if (q.order == RowOrder::Fixed) {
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
    m_selection = ContactSelection(m_listSql);
    for (qint64 rowid : ticks)
        m_selection.Tick(rowid, true);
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
    m_selection = ContactSelection(m_listSql);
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
    m_passCancellable = running && cancellable;
    // A short pass shows nothing; a long one its bar (and the way out).
    if (running) {
        m_passIndicatorDelay.start();
        return;
    }
    m_passIndicatorDelay.stop();
    m_ui->passProgress->hide();
    m_ui->cancelPass->hide();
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
    for (int id : {1008, 1009, 1010, 1011})
        Button(id)->setEnabled(total >= 1);
    // A duplicates view must always be left again, even with few rows.
    Button(1012)->setEnabled(total >= 2 || m_duplicatesMode);
    if (total >= 1 && AllTicked())
        Button(1008)->setEnabled(false);
}

int CDlgContactFrame::TickedCount() const {
    if (!m_selection.AllExcept())
        return static_cast<int>(m_selection.Rowids().size());
    return std::max(0, m_rows.Count() - static_cast<int>(m_selection.Rowids().size()));
}

bool CDlgContactFrame::AllTicked() const {
    return m_rows.Count() > 0 && TickedCount() >= m_rows.Count();
}

void CDlgContactFrame::UpdateCounts() {
    m_ui->ticked->setText(QString::number(TickedCount()));
    if (m_rows.Count() > 0)
        Button(1008)->setEnabled(!AllTicked());
}

bool CDlgContactFrame::IsRowTicked(int row) {
    const qint64 rowid = m_rows.Rowid(row);
    return rowid != 0 && m_selection.IsTicked(rowid);
}

void CDlgContactFrame::TickRow(int row, bool ticked) {
    const qint64 rowid = m_rows.Rowid(row);
    if (rowid == 0)
        return;
    m_selection.Tick(rowid, ticked);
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
    return text;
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

void CDlgContactFrame::SelectRange(int from, int to, bool tick) {
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    m_rows.ForEachRowid(lo, hi, [&](int, qint64 rowid) { m_selection.Tick(rowid, tick); });
    m_ui->list->RedrawItems();
    UpdateCounts();
}

std::vector<qint64> CDlgContactFrame::TickedRowids() const {
    std::vector<qint64> rowids;
    if (m_selection.IsEmpty())
        return rowids;
    if (!m_selection.ForEachTicked(g_pDB, QStringLiteral("perNO"), [&](SqlStatement&, qint64 rowid) {
            rowids.push_back(rowid);
            return true;
        }))
        LogWriteString(g_logRun, QStringLiteral("出错了"));
    return rowids;
}

void CDlgContactFrame::OnContextMenu(const QPoint& pos) {
    if (JobRunning())
        return;
    const QModelIndex index = m_ui->list->indexAt(pos);
    std::unique_ptr<QMenu> menu = CreateContextMenu(index.isValid() ? index.row() : -1);
    QAction* chosen = menu->exec(m_ui->list->viewport()->mapToGlobal(pos));
    if (chosen && chosen->isEnabled())
        OnCommand(chosen->objectName().toInt());
}

std::unique_ptr<QMenu> CDlgContactFrame::CreateContextMenu(int row) {
    const int ticked = TickedCount();
    const int total = m_rows.Count();
    const bool onEmpty = row < 0;
    if (!onEmpty) {
        m_currentRow = row;
    } else if (ticked == 1) {
        const std::vector<qint64> rowids = TickedRowids();
        m_currentRow = -1;
        if (!rowids.empty())
            m_rows.ForEachRowid(0, total - 1, [&](int r, qint64 rowid) {
                if (rowid == rowids.front())
                    m_currentRow = r;
            });
    }
    const bool noRow = onEmpty && ticked != 1;
    const bool allTicked = total > 0 && ticked >= total;
    const QString duplicatesText = Button(1012)->text();
    const bool duplicatesGrey = total < 2 && duplicatesText.contains(QStringLiteral("数据"));

    auto menu = std::make_unique<QMenu>(this);
    const auto add = [](QMenu* m, int id, const QString& text, bool grey) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::number(id));
        a->setEnabled(!grey);
        return a;
    };
    add(menu.get(), 10001, Tr("打开联系人"), noRow);
    menu->addSeparator();
    QMenu* groups = menu->addMenu(Tr("组管理"));
    groups->setObjectName(QStringLiteral("groupMenu"));
    groups->setEnabled(ticked > 0);
    add(groups, 10002, Tr("复制到组"), ticked == 0);
    add(groups, 10003, Tr("移动到组"), ticked == 0);
    QMenu* send = menu->addMenu(Tr("向所选联系人"));
    send->setObjectName(QStringLiteral("sendMenu"));
    send->setEnabled(ticked > 0);
    add(send, 10004, Tr("发送短信"), ticked == 0);
    add(send, 10005, Tr("发送传真"), ticked == 0);
    add(send, 10006, Tr("发送邮件"), ticked == 0);
    add(send, 10007, Tr("发送彩信"), ticked == 0);
    add(send, 10008, Tr("发送语音"), ticked == 0);
    menu->addSeparator();
    add(menu.get(), 10010, Tr("删除所选联系人"), ticked == 0);
    menu->addSeparator();
    add(menu.get(), 10011, duplicatesText, duplicatesGrey);
    add(menu.get(), 10012, Tr("过滤非法号码"), false);
    menu->addSeparator();
    QMenu* multi = menu->addMenu(Tr("多行选择(取消)"));
    multi->setObjectName(QStringLiteral("multiMenu"));
    multi->setEnabled(!duplicatesGrey);
    add(multi, 10013, Tr("全选"), allTicked);
    add(multi, 10014, Tr("反选"), false);
    multi->addSeparator();
    add(multi, 10015, Tr("行上全选"), noRow || allTicked);
    add(multi, 10016, Tr("行下全选"), noRow || allTicked);
    multi->addSeparator();
    add(multi, 10017, Tr("行上全不选"), noRow);
    add(multi, 10018, Tr("行下全不选"), noRow);
    multi->addSeparator();
    add(multi, 10019, Tr("(两)行间全选"), ticked != 2);
    add(multi, 10020, Tr("全不选"), ticked == 0);
    add(menu.get(), 10021, Tr("将所选联系人置顶"), ticked == 0);
    add(menu.get(), 10022, Tr("上移"), noRow);
    add(menu.get(), 10023, Tr("下移"), noRow);
    return menu;
}

void CDlgContactFrame::OnCommand(int id) {
    // The ticks and the rows a job works on stay as they are until it ends.
    if (JobRunning())
        return;
    const int total = m_rows.Count();
    switch (id) {
    case 1003:
        if (RefuseIfRightDenied(1))
            return;
        if (OpenNewContactEditor(this, m_groupId > 0 ? m_groupId : -1) == 1003)
            Requery();
        return;
    case 21004:
        if (QueryOpener())
            QueryOpener()(this);
        // The picker may have deleted contacts or made initials.
        Requery();
        return;
    case 1005:
    case 1006:
        RunFieldDialog(id);
        return;
    case 1007:
    case 10004:
    case 10005:
    case 10006:
    case 10007:
    case 10008:
        OpenComposer(id);
        return;
    case 1008:
    case 10013:
        if (total > 0)
            m_selection.TickAll();
        break;
    case 1009:
    case 10014: {
        // "All except" and "only these" swap over the same set of rows.
        const std::unordered_set<qint64> rows = m_selection.Rowids();
        const bool wasAllExcept = m_selection.AllExcept();
        if (wasAllExcept)
            m_selection.Clear();
        else
            m_selection.TickAll();
        for (qint64 rowid : rows)
            m_selection.Tick(rowid, wasAllExcept);
        break;
    }
    case 1010:
        if (RefuseIfRightDenied(3))
            return;
        OpenTickedRow();
        return;
    case 1011:
    case 10010:
        DeleteTicked();
        return;
    case 1012:
    case 10011:
        ToggleDuplicates();
        return;
    case 10012:
        FilterIllegalNumbers();
        return;
    case 10001:
        OpenRow(m_currentRow);
        return;
    case 10002:
    case 10003:
        CopyOrMove(id == 10003);
        return;
    case 10015:
        if (m_currentRow >= 0)
            SelectRange(0, m_currentRow, true);
        return;
    case 10016:
        if (m_currentRow >= 0)
            SelectRange(m_currentRow, total - 1, true);
        return;
    case 10017:
        if (m_currentRow >= 0)
            SelectRange(0, m_currentRow, false);
        return;
    case 10018:
        if (m_currentRow >= 0)
            SelectRange(m_currentRow, total - 1, false);
        return;
    case 10019: {
        const std::vector<qint64> rowids = TickedRowids();
        if (rowids.size() != 2)
            return;
        int lo = -1, hi = -1;
        m_rows.ForEachRowid(0, total - 1, [&](int r, qint64 rowid) {
            if (rowid == rowids[0])
                lo = r;
            if (rowid == rowids[1])
                hi = r;
        });
        if (lo >= 0 && hi >= 0)
            SelectRange(lo, hi, true);
        return;
    }
    case 10020:
        m_selection.Clear();
        break;
    case 10021:
        MoveSelectedToTop();
        return;
    case 10022:
        MoveCurrent(-1);
        return;
    case 10023:
        MoveCurrent(1);
        return;
    default:
        return;
    }
    m_ui->list->RedrawItems();
    UpdateCounts();
}

void CDlgContactFrame::OpenRow(int row) {
    const qint64 rowid = m_rows.Rowid(row);
    if (rowid == 0)
        return;
    if (OpenContactEditor(this, rowid) == 1003)
        Requery();
}

void CDlgContactFrame::OpenTickedRow() {
    if (TickedCount() != 1) {
        ShowMessageBox(LoadStr(179), mb::Ok | mb::IconWarning);
        return;
    }
    const std::vector<qint64> rowids = TickedRowids();
    if (rowids.size() == 1 && OpenContactEditor(this, rowids.front()) == 1003)
        Requery();
}

int CDlgContactFrame::ShowContactInfo(qint64 perNO) {
    const int result = OpenContactEditorForPerNo(this, perNO);
    if (result == 1003)
        Requery();
    return result;
}

void CDlgContactFrame::OpenComposer(int id) {
    switch (id) {
    case 1007:
    case 10004: {
        CDlgSendSMS dialog(nullptr, 1);
        dialog.SetRecipientSource(&m_selection);
        RunModal(dialog);
        return;
    }
    case 10005: {
        // The fax and e-mail composers get the pane's list of texts, which
        // it never fills: they open without recipients.
        CDlgSendFax dialog(this);
        dialog.SetNumberTriples({});
        RunModal(dialog);
        return;
    }
    case 10006: {
        CDlgSendEmail dialog(this);
        dialog.SetAddresses({});
        RunModal(dialog);
        return;
    }
    case 10007: {
        CDlgSendMMS dialog(this);
        dialog.SetRecipientSource(&m_selection);
        RunModal(dialog);
        return;
    }
    case 10008: {
        CDlgSendSound dialog(this);
        dialog.SetRecipientSource(&m_selection);
        RunModal(dialog);
        return;
    }
    default:
        return;
    }
}

void CDlgContactFrame::CopyOrMove(bool move) {
    if (JobRunning() || RefuseIfRightDenied(4))
        return;
    CDlgChooseGroup dialog(this);
    dialog.m_treeMode = 0;
    dialog.m_moveContacts = move;
    dialog.m_currentGroup = m_groupId;
    dialog.m_selection = &m_selection;
    if (RunModal(dialog) != 1003 || dialog.m_targetGroups.isEmpty())
        return;
    const QList<qint64> groups = dialog.m_targetGroups;
    RunJob(
        [selection = m_selection, groups, move](sqlite3* db, const GroupWorkProgress& progress) {
            // A row can only be in one group: a move goes to the first ticked one.
            return move ? MoveContactsToGroup(selection, groups.first(), db, progress)
                        : CopyContactsToGroups(selection, groups, db, nullptr, progress);
        },
        [this, move](bool ok, bool cancelled) {
            // Stopped: nothing was stored, and the ticks stay for another try.
            if (cancelled)
                return;
            if (!ok) {
                ShowMessageBox(move ? ChooserTr("未能将所选联系人移动到目标分组")
                                    : ChooserTr("未能将所选联系人复制到目标分组"),
                               mb::Ok | mb::IconWarning);
                return;
            }
            ShowMessageBox(move ? ChooserTr("已成功将所选联系人移动到目标分组")
                                : ChooserTr("已成功将所选联系人复制到目标分组"),
                           mb::Ok | mb::IconInformation);
            Requery();
        });
}

void CDlgContactFrame::RunFieldDialog(int id) {
    int result;
    if (id == 1005) {
        CDlgAddField dialog(this);
        result = RunModal(dialog);
    } else {
        CDlgAlterFieldOrder dialog(this);
        result = RunModal(dialog);
    }
    if (result == 1003)
        ReloadFields();
}

void CDlgContactFrame::ReloadFields() {
    VisibleFieldRegistry::Rebuild(g_pDB);
    SortState::Pane(SortState::Kind::Normal).Reset();
    SortState::Pane(SortState::Kind::Duplicates).Reset();
    BuildColumns();
    Requery();
}

void CDlgContactFrame::DeleteTicked() {
    if (JobRunning() || RefuseIfRightDenied(2))
        return;
    const int ticked = TickedCount();
    if (ticked == 0) {
        ShowMessageBox(LoadStr(154), mb::Ok | mb::IconWarning);
        return;
    }
    if (!ConfirmDeleteCount(ticked))
        return;
    LogWriteString(g_logRun, QStringLiteral("删除了 %1 条 联系人").arg(ticked));
    g_hStatusBar(2, LoadStr(185));
    auto unreadable = std::make_shared<bool>(false);
    RunJob(
        [selection = m_selection, group = m_groupId, unreadable](sqlite3* db,
                                                                 const GroupWorkProgress& progress) {
            SqlTransaction tx(db);
            std::vector<qint64> rowids;
            if (!tx.active())
                return false;
            if (!ReadTickedRowids(selection, db, rowids, progress)) {
                *unreadable = true;
                return false;
            }
            return DeleteRowids(db, rowids, group, progress) && tx.commit() == SQLITE_OK;
        },
        [this, unreadable](bool ok, bool cancelled) {
            g_hStatusBar(2, QString());
            // Stopped: nothing was deleted, and the ticks stay.
            if (cancelled)
                return;
            if (!ok) {
                if (*unreadable)
                    LogWriteString(g_logRun, QStringLiteral("出错了"));
                LogWriteString(g_logRun, QStringLiteral("删除联系人固定字段出错了"));
            }
            QueryContacts(m_groupId, false, -1);
        });
}

void CDlgContactFrame::ToggleDuplicates() {
    g_hStatusBar(2, LoadStr(185));
    const bool duplicates = Button(1012)->text() == LoadStr(363);
    QueryContacts(m_groupId, duplicates, -1);
    g_hStatusBar(2, QString());
    Button(1012)->setEnabled(true);
}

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
    bool ok = true;
    if (!rowids.empty()) {
        LogWrite(g_logRun, "过滤掉的非法号码是：" + LogEscape(numbers.join(QLatin1Char(','))));
        SqlTransaction tx(g_pDB);
        ok = tx.active() && DeleteRowids(g_pDB, rowids, 0) && tx.commit() == SQLITE_OK;
        if (!ok) {
            tx.rollback();
            LogWriteString(g_logRun, QStringLiteral("删除非法手机号码出错了"));
        }
    }
    if (ok) {
        QString text = Tr("删除非法号码%d个");
        text.replace(QLatin1String("%d"), QString::number(rowids.size()));
        ShowMessageBox(text, mb::Ok | mb::IconInformation);
    }
    QueryContacts(m_groupId, false, -1);
    g_hStatusBar(2, QString());
}

bool CDlgContactFrame::MoveSelectedToTop() {
    if (JobRunning() || TickedCount() == 0)
        return false;
    RunJob(
        [selection = m_selection](sqlite3* db, const GroupWorkProgress& progress) {
            return MoveRowsToTop(db, selection, progress);
        },
        [this](bool, bool cancelled) {
            if (!cancelled)
                QueryContacts(m_groupId, m_duplicatesMode, -1);
        });
    return true;
}

void CDlgContactFrame::MoveCurrent(int step) {
    const int row = m_currentRow;
    const int other = row + step;
    if (row < 0 || other < 0 || other >= m_rows.Count())
        return;
    std::lock_guard lock(m_rows.Mutex());
    if (!m_rows.IsCached(row) || !m_rows.IsCached(other))
        return;
    const QString a = m_rows.CellText(row, 1);
    const QString b = m_rows.CellText(other, 1);
    const qint64 rowA = m_rows.Rowid(row);
    const qint64 rowB = m_rows.Rowid(other);
    SqlTransaction tx(g_pDB);
    SqlStatement st(g_pDB, "UPDATE  ContactList SET displayIndex=? WHERE rowid=?");
    bool ok = tx.active() && st.ok();
    if (ok) {
        st.bind(1, static_cast<int64_t>(b.toLongLong())).bind(2, static_cast<int64_t>(rowA));
        ok = st.exec() == SQLITE_OK;
    }
    if (ok) {
        st.reset();
        st.bind(1, static_cast<int64_t>(a.toLongLong())).bind(2, static_cast<int64_t>(rowB));
        ok = st.exec() == SQLITE_OK;
    }
    if (!ok || tx.commit() != SQLITE_OK) {
        tx.rollback();
        return;
    }
    m_rows.SetCell(row, 1, b.toStdString());
    m_rows.SetCell(other, 1, a.toStdString());
    // The tick follows the highlighted contact to its new place.
    const bool tickA = m_selection.IsTicked(rowA);
    const bool tickB = m_selection.IsTicked(rowB);
    m_selection.Tick(rowA, tickB);
    m_selection.Tick(rowB, tickA);
    m_currentRow = other;
    const QModelIndex index = m_ui->list->model()->index(other, 0);
    m_ui->list->setCurrentIndex(index);
    m_ui->list->scrollTo(index);
    m_ui->list->RedrawItems();
    UpdateCounts();
}
