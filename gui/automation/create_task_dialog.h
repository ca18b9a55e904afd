#pragma once
// The task wizard: five modal pages that build one task, a work reminder or
// a timed (periodic) SMS. Each page hides itself while the next one runs;
// Back (1001) shows it again, Cancel (1002) and Finish (1003) end every page
// of the chain with the same result. The first page owns the task being
// built and hands it to every later page together with the task being
// modified or viewed (never written to).
//
// Finish commits: the task's rows and the pending records of its SMS in one
// transaction, then one timed submission of the whole schedule on a worker
// thread, then its outcome. Once the call is made the wizard ends with 1003
// whatever the outcome; a transaction that fails leaves the page open with
// nothing written and nothing sent.
#include "automation/task_commit.h"
#include "automation/task_setting.h"
#include "contacts/address_list.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "sms/number_rules.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class CallRunner;
class QComboBox;
class QPushButton;
class VIRTUAL_LIST_BUF;

namespace Ui {
class CDCreateTask1;
class CDCreateTask2;
class CDCreateTask3;
class CDCreateTask4;
class CDCreateTask5;
} // namespace Ui

// What every page of one wizard run shares.
struct TaskWizardState {
    const TASK_SETTING* existing = nullptr; // the task modified or viewed; null for a new one
    TASK_SETTING current;                   // the task the pages fill in
    std::function<QDateTime()> clock;       // "now"; empty: the system's local time

    QDateTime Now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    bool ReadOnly() const { return existing && existing->readOnly; }
};

// The buttons and the commit every page shares.
class CTaskWizardPage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBack = 1001;
    static constexpr int kCancelled = 1002;
    static constexpr int kFinished = 1003;

    // A commit's call is in flight: the page cannot be left.
    bool IsBusy() const { return m_busy; }

    virtual void OnNext() {}
    virtual void OnFinish() {}
    void OnBack();
    // Cancel, Esc and the close box: asks "确定退出?" when the task holds
    // something the user typed.
    void OnCancel();

public slots:
    void reject() override;

protected:
    CTaskWizardPage(TaskWizardState& state, QWidget* parent);
    ~CTaskWizardPage() override;

    // Finds the four buttons of the form and connects them (after setupUi).
    void ConnectButtons();
    QPushButton* Button(const char* id) const;
    // True when Cancel should ask first.
    virtual bool HoldsInput() const;
    // Runs `next` in place of this page; ends this page when it ended the chain.
    int RunNext(QDialog& next);

    // Asks "共有%d条定时短信.确定发送?" for `messages`; true for Yes.
    static bool ConfirmMessages(qint64 messages);
    // Writes the commit; with something to send, the write, the call to the
    // service and its outcome run on a worker with its own connection (the
    // page busy, not closable) and the page ends with 1003 once the outcome
    // is written (`announce`: 153 after an acceptance). Without anything to
    // send it writes and ends at once. A failed write says so and leaves the
    // page open.
    void Commit(TaskCommit commit, bool announce);
    // The same round with something to send, the commit built by `build` on
    // the worker: a schedule of many sends times many numbers makes items
    // enough to stop the window while they are made (and freed).
    void CommitOnWorker(std::function<TaskCommit()> build, bool announce);

    void closeEvent(QCloseEvent* event) override;

    TaskWizardState& m_state;

private:
    void SetBusy(bool busy);
    void OnCommitted(const TaskCommitResult& result);

    std::unique_ptr<CallRunner> m_runner;
    bool m_announce = false;
    bool m_busy = false;
};

// Page 1: the kind of task, its name and description.
class CDCreateTask1 : public CTaskWizardPage {
    Q_OBJECT
public:
    // `existing` is the task to modify or view (null for a new one); the
    // wizard never writes into it.
    explicit CDCreateTask1(QWidget* parent = nullptr, const TASK_SETTING* existing = nullptr);
    ~CDCreateTask1() override;

    // Where "now" comes from for every page (tests fix it).
    void SetClock(std::function<QDateTime()> clock);
    // The task the pages are building (tests look into it).
    const TASK_SETTING& Current() const { return m_ownState.current; }

    void OnNext() override;

protected:
    bool HoldsInput() const override;

private:
    TaskWizardState m_ownState;
    std::unique_ptr<Ui::CDCreateTask1> m_ui;
};

// The single occurrence page 2 proposes: the first whole five minutes at
// least ten minutes after `now`, so that going straight on is accepted
// without a question.
QDateTime ProposedTaskTime(const QDateTime& now);

// Page 2: once at a date and time, or periodic through the schedule builder.
class CDCreateTask2 : public CTaskWizardPage {
    Q_OBJECT
public:
    CDCreateTask2(TaskWizardState& state, QWidget* parent = nullptr);
    ~CDCreateTask2() override;

    void OnOnce();     // 1038
    void OnCycle();    // 1039
    void OnSettings(); // 21044
    void OnNext() override;

private:
    std::unique_ptr<Ui::CDCreateTask2> m_ui;
};

// The lead a stored number of minutes is shown as: up to 30 as minutes, above
// as whole hours (90 shows one hour).
int ShownLeadMinutes(int minutes);

// Page 3: the reminders (window, SMS and its numbers).
class CDCreateTask3 : public CTaskWizardPage {
    Q_OBJECT
public:
    CDCreateTask3(TaskWizardState& state, QWidget* parent = nullptr);
    ~CDCreateTask3() override;

    void OnWindowTip(bool checked);
    void OnSmsTip(bool checked);
    void OnNext() override;
    void OnFinish() override;

private:
    // Reads the page into the current task; false (said, focused) when it is
    // not complete.
    bool ReadPage();
    void SelectLead(QComboBox* combo, const QString& minutes);
    // A reminder whose moment has already passed: says so and asks whether
    // it comes now; false (the page stays) for No.
    bool AcceptLateReminders(const TASK_SETTING& task, const QDateTime& now);

    std::unique_ptr<Ui::CDCreateTask3> m_ui;
};

// Page 4: the text of a timed message.
class CDCreateTask4 : public CTaskWizardPage {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 500;

    CDCreateTask4(TaskWizardState& state, QWidget* parent = nullptr);
    ~CDCreateTask4() override;

    void OnNext() override;

private:
    void OnTextChanged();

    std::unique_ptr<Ui::CDCreateTask4> m_ui;
    bool m_cutting = false;
};

// Page 5: the recipients of a timed message.
class CDCreateTask5 : public CTaskWizardPage, public VirtualListOwner, public PickedContactsReceiver {
    Q_OBJECT
public:
    CDCreateTask5(TaskWizardState& state, QWidget* parent = nullptr);
    ~CDCreateTask5() override;

    void OnAddNumber();    // 1045
    void OnAddRecipient(); // 1049
    void OnRemove();       // 1048
    void OnRemoveAll();    // 1050
    void OnFinish() override;

    // Lines of typed numbers as "添加新号码" hands them over: each through the
    // recipient acceptance, names looked up for mobile numbers. Returns how
    // many lines were refused as no numbers (blank lines and repeats are not).
    int AddTypedNumbers(const QString& lines);
    // The picker's contacts, from the last to the first.
    void ReceivePickedContacts(const std::vector<PickedContact>& contacts) override;

    int RowCount() const;
    // What the additions so far met: refused lines and repeats included.
    const AddNumberCounts& Counts() const { return m_counts; }
    // The recipients as sent.
    std::vector<TaskRecipient> Recipients() const;

    QString CellText(int row, int column) override;

private:
    void LoadExisting();
    void UpdateCount();
    void OnListContextMenu(const QPoint& pos);

    std::unique_ptr<Ui::CDCreateTask5> m_ui;
    std::unique_ptr<VIRTUAL_LIST_BUF> m_list;
    AddNumberCounts m_counts;
};
