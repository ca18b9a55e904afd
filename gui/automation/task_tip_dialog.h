#pragma once
// The reminder of the tasks due now: each task with its next occurrence;
// view a task (the wizard, read-only) or mark that occurrence done, which
// takes the task off the list. One window at a time: tasks due while it is
// open join it; it closes when no task is left on it.
#include "automation/task_list.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Ui {
class CDlgTaskTip;
}
class QMenu;
class QPoint;

class CDlgTaskTip : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTaskTip(QWidget* parent = nullptr);
    ~CDlgTaskTip() override;

    // The clock that says which occurrence is the next one (tests replace it).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The due tasks' ids, joined by ","; the list is queried at once.
    void SetTaskIds(const QString& taskIds);
    // Ids due later join the ones shown; the list is queried again and keeps
    // its selection, and the rows already shown keep their occurrence.
    void AddTaskIds(const QString& taskIds);
    // The window as it was when the program last ended with it open: the
    // tasks with the occurrence each row reminded of (an empty one, or one
    // not given, is looked up as for SetTaskIds).
    void SetShownTasks(const std::map<int, QString>& occurrences);
    // The ids asked for, joined by "," in ascending order.
    QString taskIds() const;
    // The tasks the list shows (a deleted task is not among them).
    const std::vector<TaskTipRow>& rows() const { return m_rows; }

    // ---- handlers (public so tests drive them as a click would) ----
    void OnViewTask(); // 1003, double click, menu 10002
    // Marks the selected rows' occurrences done; those rows leave the list,
    // and the window closes once no row is left.
    void OnMarkCompleted(); // 1004, menu 10001
    void OnCommand(int id);
    // The list's context menu; each action's object name is its command id.
    std::unique_ptr<QMenu> CreateContextMenu();

signals:
    // Stored tasks changed: an occurrence was marked done, or the wizard
    // opened from here saved a task.
    void tasksChanged();

private:
    // Queries the list again; `due` are the ids that just came due, whose
    // next occurrence is looked up anew.
    void Query(const std::set<int>& due);
    // Shows m_rows, `selectedIds` selected (else the first row current).
    void FillList(const std::set<int>& selectedIds);
    void CloseWhenEmpty();
    std::vector<int> SelectedRows() const;
    void EnableButtons();
    void OnContextMenu(const QPoint& pos);

    std::unique_ptr<Ui::CDlgTaskTip> m_ui;
    std::set<int> m_taskIds;
    std::vector<TaskTipRow> m_rows;
    std::function<QDateTime()> m_clock;
};
