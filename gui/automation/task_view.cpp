/*
 * Shows the stored tasks in one table and the occurrences of one of them in a second, and runs the
 * task wizard for new, modified or viewed tasks. The wizard runs through a replaceable function
 * held in a static, so SetTaskWizardRunner changes it for every RunTaskWizard caller. LoadTasks
 * reads m_tasks and fills the task table. LoadDetails then picks one selected task, records its
 * row in m_detailTaskRow and fills m_details. OnModify and OnMarkDone rely on m_detailTaskRow to
 * know whose occurrences m_details holds. A wizard result of 1003, or a successful delete, reloads
 * the tasks and emits tasksChanged.
 */
#include "gui/automation/task_view.h"

#include "core/database.h"
#include "core/string_table.h"
#include "gui/automation/create_task_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_task_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace {

enum TaskColumn { NameColumn, DoneColumn, CreatedColumn, DescriptionColumn, TaskColumnCount };
enum DetailColumn { DetailDoneColumn, DetailTimeColumn, DetailColumnCount };

int DefaultTaskWizard(QWidget* parent, const TASK_SETTING* existing) {
    CDCreateTask1 wizard(parent, existing);
    // Runs the wizard modally; its result code is what callers compare with 1003.
    return RunModal(wizard);
}

TaskWizardRunner& WizardRunner() {
    // Initialized once, on first use, to the real wizard.
    static TaskWizardRunner runner = DefaultTaskWizard;
    return runner;
}

QTableWidgetItem* TaskCell(const QString& text) {
    return new QTableWidgetItem(text);
}

// The selected rows of a list, in list order.
std::vector<int> SelectedRows(const QTableWidget* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

TaskWizardRunner SetTaskWizardRunner(TaskWizardRunner runner) {
    TaskWizardRunner previous = std::move(WizardRunner());
    // A null runner restores the default; the runner it replaces is returned, so a test can put it
    // back.
    WizardRunner() = runner ? std::move(runner) : TaskWizardRunner(DefaultTaskWizard);
    return previous;
}

int RunTaskWizard(QWidget* parent, const TASK_SETTING* existing) {
    // A copy: a runner that replaces itself while it runs stays alive.
    const TaskWizardRunner runner = WizardRunner();
    return runner(parent, existing);
}

CDlgTask::CDlgTask(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CDlgTask>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    setObjectName(QStringLiteral("CDlgTask"));

    QTableWidget* tasks = m_ui->tasks;
    tasks->setColumnCount(TaskColumnCount);
    tasks->setHorizontalHeaderLabels({tr("任务名称"), tr("完成"), tr("创建时间"), tr("任务描述")});
    tasks->setColumnWidth(NameColumn, 150);
    tasks->setColumnWidth(DoneColumn, 40);
    tasks->setColumnWidth(CreatedColumn, 120);
    tasks->setColumnWidth(DescriptionColumn, 300);
    tasks->horizontalHeader()->setStretchLastSection(true);

    QTableWidget* details = m_ui->details;
    details->setColumnCount(DetailColumnCount);
    details->setHorizontalHeaderLabels({tr("完成"), tr("任务时间")});
    details->setColumnWidth(DetailDoneColumn, 40);
    details->setColumnWidth(DetailTimeColumn, 140);
    details->horizontalHeader()->setStretchLastSection(true);

    connect(m_ui->newTask, &QPushButton::clicked, this, &CDlgTask::OnNewTask);
    connect(m_ui->modify, &QPushButton::clicked, this, &CDlgTask::OnModify);
    connect(m_ui->deleteTasks, &QPushButton::clicked, this, &CDlgTask::OnDelete);
    connect(tasks->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { LoadDetails(); });
    connect(tasks, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        m_ui->tasks->clearSelection();
        m_ui->tasks->selectRow(row);
        OnModify();
    });
    connect(tasks, &QWidget::customContextMenuRequested, this, &CDlgTask::OnTaskContextMenu);
    connect(details, &QWidget::customContextMenuRequested, this, &CDlgTask::OnDetailContextMenu);
    ShowCounts();
}

CDlgTask::~CDlgTask() = default;

void CDlgTask::LoadTasks() {
    ::LoadTasks(g_pDB, m_tasks);
    QTableWidget* list = m_ui->tasks;
    {
        // One detail load for the first row, not one per changed selection.
        const QSignalBlocker block(list->selectionModel());
        list->clearSelection();
        list->clearContents();
        list->setRowCount(static_cast<int>(m_tasks.size()));
        for (int row = 0; row < list->rowCount(); ++row) {
            const TaskListRow& t = m_tasks[static_cast<size_t>(row)];
            list->setItem(row, NameColumn, TaskCell(t.task.name));
            // A task counts as done when it has fewer than one open occurrence.
            list->setItem(row, DoneColumn, TaskCell(t.openOccurrences < 1 ? tr("是") : tr("否")));
            list->setItem(row, CreatedColumn, TaskCell(t.creatTime));
            list->setItem(row, DescriptionColumn, TaskCell(t.task.description));
        }
        if (list->rowCount() > 0)
            list->setCurrentCell(0, NameColumn);
    }
    list->viewport()->update();
    // Selection signals were blocked during the fill, so the details are loaded here, once.
    LoadDetails();
}

void CDlgTask::LoadDetails() {
    const std::vector<int> selected = SelectedTaskRows();
    const int current = m_ui->tasks->currentRow();
    // The row last clicked, when it is among the selected ones.
    int row = -1;
    // Example: with rows 2 and 5 selected and current row 5, the details are row 5's. If the
    // current row is 0 and not selected, they are row 2's, the topmost. With nothing selected the
    // row is -1 and the detail table is empty.
    if (std::find(selected.begin(), selected.end(), current) != selected.end())
        row = current;
    else if (!selected.empty())
        row = selected.front();
    m_detailTaskRow = row;
    m_details.clear();
    if (row >= 0)
        ::LoadTaskDetails(g_pDB, m_tasks[static_cast<size_t>(row)].task.taskID, m_details);

    QTableWidget* list = m_ui->details;
    list->clearContents();
    list->setRowCount(static_cast<int>(m_details.size()));
    for (int i = 0; i < list->rowCount(); ++i) {
        const TaskOccurrence& o = m_details[static_cast<size_t>(i)];
        list->setItem(i, DetailDoneColumn, TaskCell(o.completed ? tr("是") : tr("否")));
        list->setItem(i, DetailTimeColumn, TaskCell(o.fullTime));
    }
    // The counts are taken from the tables' row counts, so they follow every fill.
    ShowCounts();
}

std::vector<int> CDlgTask::SelectedTaskRows() const {
    std::vector<int> rows = SelectedRows(m_ui->tasks);
    // Drops rows beyond m_tasks so that callers can index it directly.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int r) { return r < 0 || r >= static_cast<int>(m_tasks.size()); }),
               rows.end());
    return rows;
}

void CDlgTask::ShowCounts() {
    m_ui->taskCount->setText(QString::number(m_ui->tasks->rowCount()));
    m_ui->detailCount->setText(QString::number(m_ui->details->rowCount()));
}

void CDlgTask::OnNewTask() {
    AfterWizard(RunTaskWizard(this, nullptr));
}

void CDlgTask::OnModify() {
    const std::vector<int> rows = SelectedTaskRows();
    // Needs exactly one selected task; none or several give a warning.
    if (rows.size() != 1) {
        ShowMessageBox(tr("只能针对选定的一条记录进行此操作"), mb::Ok | mb::IconWarning);
        return;
    }
    TASK_SETTING task = m_tasks[static_cast<size_t>(rows.front())].task;
    // m_details may belong to another task if the selection changed without a detail load, so it
    // is reloaded to send this task's occurrences.
    if (m_detailTaskRow != rows.front())
        LoadDetails();
    // The copy carries the occurrence times from the detail table, replacing whatever the row's
    // task held.
    task.occurrenceTimes.clear();
    for (const TaskOccurrence& o : m_details)
        task.occurrenceTimes.push_back(o.fullTime);
    AfterWizard(RunTaskWizard(this, &task));
}

void CDlgTask::AfterWizard(int result) {
    // Any other result means nothing to reload.
    if (result != 1003)
        return;
    LoadTasks();
    emit tasksChanged();
}

void CDlgTask::OnDelete() {
    // Stops here when RefuseIfRightDenied(12) returns true.
    if (RefuseIfRightDenied(12))
        return;
    const std::vector<int> rows = SelectedTaskRows();
    if (rows.empty()) {
        ShowMessageBox(LoadStr(154), mb::Ok | mb::IconWarning);
        return;
    }
    const QString question =
        tr("已选中%d条记录,确定删除?").replace(QLatin1String("%d"), QString::number(rows.size()));
    if (ShowMessageBox(question, mb::YesNo | mb::IconQuestion) != IDYES)
        return;
    std::vector<int> ids;
    for (const int row : rows)
        ids.push_back(m_tasks[static_cast<size_t>(row)].task.taskID);
    const bool deleted = DeleteTasks(g_pDB, ids);
    if (!deleted)
        ShowMessageBox(LoadStr(160), mb::Ok | mb::IconError);
    // The list reloads even after a failure, so it shows what is actually stored; tasksChanged is
    // emitted only on success.
    LoadTasks();
    if (deleted)
        emit tasksChanged();
}

void CDlgTask::OnMarkDone() {
    // No task's details are shown, so there is nothing to mark.
    if (m_detailTaskRow < 0)
        return;
    std::vector<QString> times;
    for (const int row : SelectedRows(m_ui->details))
        if (row >= 0 && row < static_cast<int>(m_details.size()))
            times.push_back(m_details[static_cast<size_t>(row)].fullTime);
    if (times.empty())
        return;
    // Kept aside because LoadDetails reassigns m_detailTaskRow.
    const int taskRow = m_detailTaskRow;
    MarkOccurrencesDone(g_pDB, m_tasks[static_cast<size_t>(taskRow)].task.taskID, times);
    LoadDetails();
    // The task's own "完成" follows its occurrences.
    const int open = static_cast<int>(std::count_if(m_details.begin(), m_details.end(),
                                                    [](const TaskOccurrence& o) { return !o.completed; }));
    // Example: four occurrences with one open, and that one is marked, gives open 0, so the cell
    // shows "是". Only that cell is updated, with no LoadTasks, so the task selection stays as it
    // was.
    m_tasks[static_cast<size_t>(taskRow)].openOccurrences = open;
    if (QTableWidgetItem* done = m_ui->tasks->item(taskRow, DoneColumn))
        done->setText(open < 1 ? tr("是") : tr("否"));
}

void CDlgTask::OnCommand(int id) {
    // The id is cast to TaskCommand; values that match no case do nothing.
    switch (TaskCommand(id)) {
    case TaskCommand::NewTask:
        OnNewTask();
        break;
    case TaskCommand::Modify:
        OnModify();
        break;
    case TaskCommand::Delete:
        OnDelete();
        break;
    case TaskCommand::MarkDone:
        OnMarkDone();
        break;
    default:
        break;
    }
}

namespace {
void AddCommand(QMenu& menu, TaskCommand command, const QString& text, bool enabled = true) {
    QAction* action = menu.addAction(text);
    // The command travels as the action's object name; RunContextMenu reads it back with toInt.
    action->setObjectName(QString::number(int(command)));
    action->setEnabled(enabled);
}

void RunContextMenu(QMenu& menu, QTableWidget* list, const QPoint& pos, CDlgTask* view) {
    QAction* chosen = menu.exec(list->viewport()->mapToGlobal(pos));
    // A dismissed menu returns null; a disabled action is ignored.
    if (chosen && chosen->isEnabled())
        view->OnCommand(chosen->objectName().toInt());
}
} // namespace

std::unique_ptr<QMenu> CDlgTask::CreateTaskMenu() {
    auto menu = std::make_unique<QMenu>(this);
    AddCommand(*menu, TaskCommand::NewTask, tr("新建任务"));
    AddCommand(*menu, TaskCommand::Modify, tr("修改"));
    // All three task commands are enabled; OnModify and OnDelete check the selection themselves.
    AddCommand(*menu, TaskCommand::Delete, tr("删除"));
    return menu;
}

std::unique_ptr<QMenu> CDlgTask::CreateDetailMenu() {
    auto menu = std::make_unique<QMenu>(this);
    // Enabled only while a detail row is selected.
    AddCommand(*menu, TaskCommand::MarkDone, tr("标记完成"), !SelectedRows(m_ui->details).empty());
    return menu;
}

void CDlgTask::OnTaskContextMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu = CreateTaskMenu();
    RunContextMenu(*menu, m_ui->tasks, pos, this);
}

void CDlgTask::OnDetailContextMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu = CreateDetailMenu();
    RunContextMenu(*menu, m_ui->details, pos, this);
}
