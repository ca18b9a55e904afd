#pragma once
// The periodic schedule builder: a recurrence rule, a time of day and a
// validity range become the explicit occurrence list of a periodic task.
// It ends with 1003 once the list is built; the rule and the list are then
// written into the wizard's current task.
#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

struct TASK_SETTING;

namespace Ui {
class CDlgPeriodicity;
}

class CDlgPeriodicity : public QDialog {
    Q_OBJECT
public:
    // `existing` is the task being modified or viewed (read only; may be
    // null); `current` is the wizard's task the rule and the list go into.
    CDlgPeriodicity(const TASK_SETTING* existing, TASK_SETTING* current, QWidget* parent = nullptr);
    ~CDlgPeriodicity() override;

    // Tests move "now"; the default is the system clock.
    using Clock = std::function<QDateTime()>;
    void SetClock(Clock clock);

    // ---- handlers (public so tests drive them as a click would) ----
    void OnRule(int rule); // 0 day, 1 week, 2 month, 3 year
    void OnAddDay();       // 1160
    void OnDeleteDays();   // 21004
    void OnOK();           // 1

private:
    QDateTime Now() const;
    // The range and time a new schedule opens with, from Now().
    void SetOpeningSchedule();

    std::unique_ptr<Ui::CDlgPeriodicity> m_ui;
    const TASK_SETTING* m_existing;
    TASK_SETTING* m_current;
    Clock m_clock;
    bool m_openedOnTask = false; // the range and time shown are a stored task's
};
