/*
 * Shows the tasks that are due with the occurrence each one reminds of, and lets the user view a
 * task read-only in the wizard or mark that occurrence done. m_taskIds holds every id asked for;
 * m_rows holds what the database returned for them, with the time each row shows. SetTaskIds,
 * AddTaskIds and SetShownTasks all end in Query. Query reloads m_rows, restores the occurrence of
 * rows already shown unless their id just came due, and calls FillList with the previous
 * selection. Marking done removes ids from both containers, and the window accepts once m_rows is
 * empty.
 */
#include "gui/automation/task_tip_dialog.h"

#include "core/database.h"
#include "gui/automation/task_view.h"
#include "gui/widgets/widget_helpers.h"

#include "ui_task_tip_dialog.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <map>

namespace {
enum TipColumn { TipNameColumn, TipTimeColumn, TipColumnCount };
} // namespace

CDlgTaskTip::CDlgTaskTip(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgTaskTip>()),
      m_clock([] { return QDateTime::currentDateTime(); }) {
    m_ui->setupUi(this);
    ApplyControlIds(this);

    QTableWidget* list = m_ui->list;
    list->setColumnCount(TipColumnCount);
    list->setHorizontalHeaderLabels({tr("任务名称"), tr("最近一次运行时间")});
    list->setColumnWidth(TipNameColumn, 200);
    list->horizontalHeader()->setStretchLastSection(true);

    connect(m_ui->viewTask, &QPushButton::clicked, this, &CDlgTaskTip::OnViewTask);
    connect(m_ui->markCompleted, &QPushButton::clicked, this, &CDlgTaskTip::OnMarkCompleted);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { EnableButtons(); });
    // The selection is reset to the clicked row because OnViewTask acts on the first selected row
    // only.
    connect(list, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        m_ui->list->clearSelection();
        m_ui->list->selectRow(row);
        OnViewTask();
    });
    connect(list, &QWidget::customContextMenuRequested, this, &CDlgTaskTip::OnContextMenu);
    EnableButtons();
}

CDlgTaskTip::~CDlgTaskTip() = default;

namespace {
// Splits on commas and skips empty pieces and pieces that are not integers after trimming; for
// example, " 3, x,,5,3" gives {3, 5}.
std::set<int> ParseIds(const QString& text) {
    std::set<int> ids;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = piece.trimmed().toInt(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}
} // namespace

void CDlgTaskTip::SetTaskIds(const QString& taskIds) {
    // With m_rows cleared, no row keeps an earlier occurrence: every id is looked up afresh.
    m_taskIds = ParseIds(taskIds);
    m_rows.clear();
    Query(m_taskIds);
}

void CDlgTaskTip::AddTaskIds(const QString& taskIds) {
    const std::set<int> more = ParseIds(taskIds);
    m_taskIds.insert(more.begin(), more.end());
    // Only the new ids count as just due. Rows already shown keep their occurrence, but an id
    // already shown that arrives again gets its next occurrence looked up anew.
    Query(more);
}

void CDlgTaskTip::SetShownTasks(const std::map<int, QString>& occurrences) {
    m_taskIds.clear();
    m_rows.clear();
    for (const auto& [id, time] : occurrences) {
        m_taskIds.insert(id);
        // Ids with an empty time are asked for but not seeded, so they are looked up like new
        // ones.
        if (time.isEmpty())
            continue;
        // Taken as rows shown already: Query keeps their occurrence.
        TaskTipRow shown;
        shown.task.taskID = id;
        shown.thisTime = time;
        m_rows.push_back(std::move(shown));
    }
    // Nothing is due, so every seeded row keeps its restored occurrence.
    Query({});
}

QString CDlgTaskTip::taskIds() const {
    QStringList ids;
    // std::set iterates in ascending order, so the joined text is sorted and free of duplicates.
    for (const int id : m_taskIds)
        ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

void CDlgTaskTip::Query(const std::set<int>& due) {
    // The tasks selected before stay selected, and a row already shown keeps
    // the occurrence it reminded of, even when that has passed meanwhile.
    std::set<int> selectedIds;
    // Selection is remembered by task id rather than by row, because the reload can change the
    // order and number of rows.
    for (const int row : SelectedRows())
        selectedIds.insert(m_rows[static_cast<size_t>(row)].task.taskID);
    std::map<int, QString> shownTimes;
    for (const TaskTipRow& r : m_rows)
        if (!due.count(r.task.taskID))
            shownTimes[r.task.taskID] = r.thisTime;

    // The lookup uses the clock's current minute in "yyyy-MM-dd HH:mm" form; the rows come back in
    // m_rows.
    LoadTipTasks(g_pDB, std::vector<int>(m_taskIds.begin(), m_taskIds.end()),
                 m_clock().toString(QStringLiteral("yyyy-MM-dd HH:mm")), m_rows);
    // A task that is absent from the reload has no row left to restore its time into.
    for (TaskTipRow& r : m_rows)
        if (auto shown = shownTimes.find(r.task.taskID); shown != shownTimes.end())
            r.thisTime = shown->second;
    FillList(selectedIds);
}

void CDlgTaskTip::FillList(const std::set<int>& selectedIds) {
    QTableWidget* list = m_ui->list;
    {
        // Blocked so that the row-by-row selection changes do not call EnableButtons each time; it
        // runs once at the end instead.
        const QSignalBlocker block(list->selectionModel());
        list->clearSelection();
        list->clearContents();
        list->setRowCount(static_cast<int>(m_rows.size()));
        for (int row = 0; row < list->rowCount(); ++row) {
            const TaskTipRow& r = m_rows[static_cast<size_t>(row)];
            list->setItem(row, TipNameColumn, new QTableWidgetItem(r.task.name));
            list->setItem(row, TipTimeColumn, new QTableWidgetItem(r.thisTime));
            if (selectedIds.count(r.task.taskID))
                list->selectionModel()->select(list->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // The first task ready for the buttons (and the keyboard) when
        // nothing was chosen yet.
        if (list->selectionModel()->selectedRows().isEmpty() && list->rowCount() > 0)
            list->setCurrentCell(0, TipNameColumn);
    }
    list->viewport()->update();
    EnableButtons();
}

std::vector<int> CDlgTaskTip::SelectedRows() const {
    std::vector<int> rows;
    // Returns only rows that index m_rows, so callers may index it without checking; sorted so the
    // first entry is the topmost row.
    for (const QModelIndex& index : m_ui->list->selectionModel()->selectedRows())
        if (index.row() >= 0 && index.row() < static_cast<int>(m_rows.size()))
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CDlgTaskTip::EnableButtons() {
    const bool any = !SelectedRows().empty();
    m_ui->viewTask->setEnabled(any);
    m_ui->markCompleted->setEnabled(any);
}

void CDlgTaskTip::OnViewTask() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    TASK_SETTING task;
    // Only the first selected row is viewed.
    if (!ReadTask(g_pDB, m_rows[static_cast<size_t>(rows.front())].task.taskID, task)) {
        // Deleted meanwhile: it leaves the list.
        Query({});
        CloseWhenEmpty();
        return;
    }
    // The wizard gets the task flagged read-only; a 1003 result from it is reported as a change.
    task.readOnly = 1;
    if (RunTaskWizard(this, &task) == 1003)
        emit tasksChanged();
}

void CDlgTaskTip::OnMarkCompleted() {
    std::set<int> done;
    for (const int row : SelectedRows()) {
        const TaskTipRow& r = m_rows[static_cast<size_t>(row)];
        // Only occurrences that MarkTipDone accepts are collected; the others stay in the list.
        if (MarkTipDone(g_pDB, r.task.taskID, r.thisTime))
            done.insert(r.task.taskID);
    }
    if (done.empty())
        return; // nothing changed: the rows stay to be tried again
    // A task done reminds no more from this window; it comes back only when
    // it is due again.
    for (const int id : done)
        m_taskIds.erase(id);
    // The done rows are dropped without a new query, so the remaining rows keep their times.
    // FillList({}) leaves no selection, and the first row becomes current.
    std::erase_if(m_rows, [&done](const TaskTipRow& r) { return done.count(r.task.taskID) > 0; });
    FillList({});
    emit tasksChanged();
    CloseWhenEmpty();
}

void CDlgTaskTip::CloseWhenEmpty() {
    // Nothing left to act on: the window must not keep the main window
    // waiting behind it.
    if (m_rows.empty())
        accept();
}

void CDlgTaskTip::OnCommand(int id) {
    // These ids match the object names that CreateContextMenu gives its actions; any other id does
    // nothing.
    if (id == 10001)
        OnMarkCompleted();
    else if (id == 10002)
        OnViewTask();
}

std::unique_ptr<QMenu> CDlgTaskTip::CreateContextMenu() {
    const bool any = !SelectedRows().empty();
    auto menu = std::make_unique<QMenu>(this);
    for (const auto& [id, text] : {std::pair{10001, tr("标记完成")}, std::pair{10002, tr("查看任务")}}) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        // With nothing selected, both actions are disabled.
        action->setEnabled(any);
    }
    return menu;
}

void CDlgTaskTip::OnContextMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    QAction* chosen = menu->exec(m_ui->list->viewport()->mapToGlobal(pos));
    // exec returns null when the menu is dismissed; a disabled action is ignored.
    if (chosen && chosen->isEnabled())
        OnCommand(chosen->objectName().toInt());
}
