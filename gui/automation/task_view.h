#pragma once
// The task list of the main window's right pane (node "任务列表"): the tasks
// with their occurrences; new, modify, delete and mark done.
#include "automation/task_list.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class CDlgTask;
}
class QMenu;
class QPoint;

// Runs the task wizard on `existing` (null: a new task) and returns its
// result (1003: a task was saved). The task list and the reminder popup open
// it through here; tests replace it and get the previous one back.
using TaskWizardRunner = std::function<int(QWidget* parent, const TASK_SETTING* existing)>;
TaskWizardRunner SetTaskWizardRunner(TaskWizardRunner runner);
int RunTaskWizard(QWidget* parent, const TASK_SETTING* existing);

// The context-menu commands of the task page (the task list's, then the
// occurrence list's).
enum class TaskCommand : int {
    NewTask = 10001,
    Modify = 10002,
    Delete = 10003,
    MarkDone = 10010,
};

// The page's controls, by their control ids in the form.
enum class TaskControl : int {
    DeleteButton = 1005,
    NewTaskButton = 1011,
    ModifyButton = 1012,
    Tasks = 1122,
    Details = 1123,
};

class CDlgTask : public QWidget {
    Q_OBJECT
public:
    explicit CDlgTask(QWidget* parent);
    ~CDlgTask() override;

    // Reloads the list of tasks and shows the first one's occurrences.
    void LoadTasks();

    // ---- handlers (public so tests drive them as a click would) ----
    void OnNewTask();  // 1011, TaskCommand::NewTask
    void OnModify();   // 1012, TaskCommand::Modify
    void OnDelete();   // 1005, TaskCommand::Delete
    void OnMarkDone(); // TaskCommand::MarkDone of the occurrence list
    // A menu command by its id (a TaskCommand; any other id does nothing).
    void OnCommand(int id);
    void OnCommand(TaskCommand command) { OnCommand(int(command)); }
    // The context menus of the task list and the occurrence list; each
    // action's object name is its command id.
    std::unique_ptr<QMenu> CreateTaskMenu();
    std::unique_ptr<QMenu> CreateDetailMenu();

    // What the lists hold, in their order.
    const std::vector<TaskListRow>& tasks() const { return m_tasks; }
    const std::vector<TaskOccurrence>& details() const { return m_details; }

signals:
    // The stored tasks changed (a wizard saved one, tasks were deleted): the
    // reminders are due for a reload.
    void tasksChanged();

private:
    void LoadDetails();
    std::vector<int> SelectedTaskRows() const;
    void ShowCounts();
    void AfterWizard(int result);
    void OnTaskContextMenu(const QPoint& pos);
    void OnDetailContextMenu(const QPoint& pos);

    std::unique_ptr<Ui::CDlgTask> m_ui;
    std::vector<TaskListRow> m_tasks;
    std::vector<TaskOccurrence> m_details;
    int m_detailTaskRow = -1; // the task whose occurrences the detail list shows
};
