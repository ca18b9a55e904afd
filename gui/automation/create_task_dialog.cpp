/*
 * A five-page wizard that builds a task. All pages share one TaskWizardState, owned by page 1,
 * which takes the name, type and description. Page 2 sets a single time or a periodic schedule.
 * Page 3 sets reminder leads and numbers for types other than 0, and for type 2 it finishes. Page
 * 4 takes the SMS text and page 5 the recipients. Each page opens the next modally through
 * RunNext, and a Back result returns control to the earlier page. Finish goes through
 * CTaskWizardPage::Commit, which writes at once when there is nothing to submit and otherwise
 * hands the write and the service call to a CallRunner worker that reports to OnCommitted while
 * the page stays busy.
 */
#include "gui/automation/create_task_dialog.h"

#include "core/account.h"
#include "core/database.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/periodicity_dialog.h"
#include "gui/contacts/add_tel_code_dialog.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"
#include "sms/call_runner.h"
#include "sms/row_sources.h"
#include "sms/sms_text.h"

#include "ui_create_task1.h"
#include "ui_create_task2.h"
#include "ui_create_task3.h"
#include "ui_create_task4.h"
#include "ui_create_task5.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace {

// Mobile numbers whose contact name is looked up, and the picker's range.
constexpr qint64 kNamedNumberMin = 13000000000LL;
// Both ends are inclusive. ReceivePickedContacts keeps only numbers in this range, and
// AddTypedNumbers looks up a name only for them.
constexpr qint64 kNamedNumberMax = 20000000000LL;

// A text of the wizard's commit, shared by its two Finish pages.
QString CommitText(const char* text) {
    // The texts are translated in the "TaskWizard" context, so page 3's and page 5's Finish share
    // one set of translations.
    return QCoreApplication::translate("TaskWizard", text);
}

void Warn(int stringId) {
    ShowMessageBox(LoadStr(stringId), mb::Ok | mb::IconWarning);
}

// A text that is not a plain integer fails toLongLong and counts as out of range. For example,
// "13800000000" is in range and "12345" is not.
bool InNamedRange(const QString& number) {
    bool ok = false;
    const qint64 value = number.toLongLong(&ok);
    return ok && value >= kNamedNumberMin && value <= kNamedNumberMax;
}

} // namespace

// ---- the shared page --------------------------------------------------------

CTaskWizardPage::CTaskWizardPage(TaskWizardState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_runner(std::make_unique<CallRunner>()) {}

CTaskWizardPage::~CTaskWizardPage() {
    // The runner first: it waits for a call in flight and delivers nothing
    // afterwards, so no answer reaches a half-destroyed page.
    m_runner.reset();
}

QPushButton* CTaskWizardPage::Button(const char* id) const {
    // Buttons are found by object name, so a page without one of the four names gets nullptr here.
    return findChild<QPushButton*>(QString::fromLatin1(id));
}

void CTaskWizardPage::ConnectButtons() {
    connect(Button("1037"), &QPushButton::clicked, this, &CTaskWizardPage::OnBack);
    // Next and Finish are ignored while a commit runs, just as Back and Cancel are in their own
    // handlers. This is on top of SetBusy turning the buttons off.
    connect(Button("1041"), &QPushButton::clicked, this, [this] {
        if (!m_busy)
            OnNext();
    });
    connect(Button("21043"), &QPushButton::clicked, this, [this] {
        if (!m_busy)
            OnFinish();
    });
    connect(Button("2"), &QPushButton::clicked, this, &CTaskWizardPage::OnCancel);
}

bool CTaskWizardPage::HoldsInput() const {
    // A read-only task holds nothing to lose, so Cancel closes without asking.
    if (m_state.ReadOnly())
        return false;
    return !m_state.current.name.trimmed().isEmpty() || !m_state.current.description.trimmed().isEmpty();
}

void CTaskWizardPage::OnBack() {
    if (!m_busy)
        done(kBack);
}

void CTaskWizardPage::OnCancel() {
    // A running commit cannot be left, so Cancel is ignored until OnCommitted.
    if (m_busy)
        return;
    // With no name and no description the page closes at once. Otherwise ConfirmExit asks first.
    if (!HoldsInput()) {
        done(kCancelled);
        return;
    }
    ConfirmExit(this);
}

// Esc takes the same path as the Cancel button.
void CTaskWizardPage::reject() {
    OnCancel();
}

void CTaskWizardPage::closeEvent(QCloseEvent* event) {
    // The close box never closes the page by itself. Only a done call from OnCancel or ConfirmExit
    // ends it.
    event->ignore();
    OnCancel();
}

int CTaskWizardPage::RunNext(QDialog& next) {
    // The wizard reads as one window: the next page opens where this one
    // is, at its size (a page whose controls need more grows to fit), and
    // Back brings this page up where the user left the next one.
    const bool shown = isVisible();
    if (shown)
        next.setGeometry(geometry());
    const int result = RunWizardStep(*this, next, {kCancelled, kFinished});
    // The geometry is taken back only on Back, because after any other result this page is not
    // shown again to the user.
    if (shown && result == kBack)
        setGeometry(next.geometry());
    return result;
}

bool CTaskWizardPage::ConfirmMessages(qint64 messages) {
    // The count fills the %d. Only a yes answer goes on.
    return ShowMessageBox(WithNumbers(CommitText("共有%d条定时短信.确定发送?"), {messages}),
                          mb::YesNo | mb::IconQuestion) == IDYES;
}

void CTaskWizardPage::SetBusy(bool busy) {
    m_busy = busy;
    // Every push button on the page is switched, so after a commit every button is left enabled.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setDisabled(busy);
    // The page cannot be left meanwhile (OnCancel and Back wait); the
    // pointer tells that it works.
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CTaskWizardPage::Commit(TaskCommit commit, bool announce) {
    // A commit with no items needs no service call, so it is written on the GUI connection and the
    // page ends.
    if (commit.submission.items.empty()) {
        // Nothing to send: a few rows, written at once.
        TaskPending pending;
        // When this fails the page stays open, and the user can press Finish again.
        if (!WriteTaskPending(g_pDB, commit, pending)) {
            // Nothing was written and nothing sent: Finish may be pressed again.
            ShowMessageBox(CommitText("保存任务失败，未提交任何短信。"), mb::Ok | mb::IconError);
            return;
        }
        done(kFinished);
        return;
    }
    // std::function needs a copyable callable. The shared pointer makes the lambda copyable, and
    // build moves the commit out at its one call.
    auto shared = std::make_shared<TaskCommit>(std::move(commit));
    CommitOnWorker([shared] { return std::move(*shared); }, announce);
}

void CTaskWizardPage::CommitOnWorker(std::function<TaskCommit()> build, bool announce) {
    // A schedule of many numbers: its one transaction, the call and the
    // outcome on the worker with its own connection, the page busy and not
    // closable meanwhile, so the write is all there or not at all.
    const char* file = g_pDB ? sqlite3_db_filename(g_pDB, "main") : nullptr;
    const QString path = file && *file ? QString::fromUtf8(file) : SystemDatabasePath();
    // The flag is kept in a member because OnCommitted reads it later, once the worker has ended.
    m_announce = announce;
    // The client is built on the GUI thread from the account's serial and password, and shared
    // into the worker.
    auto client = std::make_shared<CWebServiceClient>(g_pAccount.field(kAccountSerial),
                                                      g_pAccount.field(kAccountPassword));
    SetBusy(true);
    const bool started = m_runner->Run<TaskCommitResult>(
        this,
        [client, build = std::move(build), path] {
            const OwnConnection db = OpenOwnConnection(path);
            // A connection that fails to open gives a default result, which OnCommitted reports as
            // nothing saved.
            if (!db)
                return TaskCommitResult();
            // build runs on the worker. For page 5, that is where MessageCommit makes one item per
            // send and number.
            const TaskCommit commit = build();
            return CommitTask(db.get(), commit, [client](const std::vector<GxmtItem>& items) {
                return CallTimedSubmission(*client, items);
            });
        },
        [this](TaskCommitResult result) { OnCommitted(result); });
    if (!started)
        OnCommitted(TaskCommitResult()); // nothing was written
}

void CTaskWizardPage::OnCommitted(const TaskCommitResult& result) {
    SetBusy(false);
    // Unwritten means the page stays and Finish can be pressed again. A written commit always ends
    // the wizard, with or without a call.
    if (!result.written) {
        // Nothing was written and nothing sent: Finish may be pressed again.
        ShowMessageBox(CommitText("保存任务失败，未提交任何短信。"), mb::Ok | mb::IconError);
        return;
    }
    if (result.called) {
        switch (result.outcome) {
        case SmsSendOutcome::Sent:
            // Only page 5 passes announce true. Page 3's reminders finish quietly when they are
            // sent.
            if (m_announce)
                ShowMessageBox(LoadStr(153), mb::Ok | mb::IconInformation);
            break;
        case SmsSendOutcome::Failed:
            ShowMessageBox(QCoreApplication::translate("CDlgAutoSend", "定时短信未被接受，已记入失败记录。"),
                           mb::Ok | mb::IconWarning);
            break;
        case SmsSendOutcome::Unknown:
            ShowMessageBox(QCoreApplication::translate(
                               "CDlgAutoSend",
                               "定时短信已提交，但未收到服务应答，结果未知，请核对后再决定是否重新提交。"),
                           mb::Ok | mb::IconWarning);
            break;
        }
    }
    // The schedule is at the service now: Finish must not submit it again.
    done(kFinished);
}

// ---- page 1 -----------------------------------------------------------------

CDCreateTask1::CDCreateTask1(QWidget* parent, const TASK_SETTING* existing)
    : CTaskWizardPage(m_ownState, parent), m_ui(std::make_unique<Ui::CDCreateTask1>()) {
    // existing is set before anything reads the state. The buttons for the send type, Back and
    // Finish are off on the first page.
    m_ownState.existing = existing;
    m_ui->setupUi(this);
    ApplyControlIds(this);
    ConnectButtons();
    m_ui->sendSms->hide();
    m_ui->back->setEnabled(false);
    m_ui->finish->setEnabled(false);
    if (existing) {
        QRadioButton* radios[] = {m_ui->timedSms, m_ui->sendSms, m_ui->workReminder};
        // A stored type picks its radio by index 0 to 2. A value of 3 or more checks nothing here.
        if (existing->taskType < 3)
            radios[existing->taskType]->setChecked(true);
        m_ui->name->setText(existing->name);
        m_ui->description->setPlainText(existing->description);
        if (existing->readOnly) {
            for (QWidget* w : std::initializer_list<QWidget*>{
                     m_ui->timedSms, m_ui->sendSms, m_ui->workReminder, m_ui->name, m_ui->description})
                w->setEnabled(false);
        }
    }
}

CDCreateTask1::~CDCreateTask1() = default;

// The clock goes into the shared state, so later pages use it for now and page 2 passes it on to
// the periodicity dialog.
void CDCreateTask1::SetClock(std::function<QDateTime()> clock) {
    m_ownState.clock = std::move(clock);
}

bool CDCreateTask1::HoldsInput() const {
    // This page reads its widgets rather than the state, because the state gets the name and
    // description only on Next.
    if (m_ownState.ReadOnly())
        return false;
    return !m_ui->name->text().trimmed().isEmpty() || !m_ui->description->toPlainText().trimmed().isEmpty();
}

void CDCreateTask1::OnNext() {
    const QString name = m_ui->name->text().trimmed();
    if (name.isEmpty()) {
        Warn(143);
        // A name made only of spaces is cleared, so the field shows as empty.
        m_ui->name->clear();
        m_ui->name->setFocus();
        return;
    }
    TASK_SETTING& current = m_ownState.current;
    // With no radio checked, taskType keeps the value it had before.
    if (m_ui->timedSms->isChecked())
        current.taskType = 0;
    else if (m_ui->sendSms->isChecked())
        current.taskType = 1;
    else if (m_ui->workReminder->isChecked())
        current.taskType = 2;
    current.name = name;
    current.description = m_ui->description->toPlainText();
    CDCreateTask2 next(m_ownState, this);
    if (RunNext(next) != kBack)
        m_ownState.current = TASK_SETTING(); // the wizard is over: nothing of it is kept
}

// ---- page 2 -----------------------------------------------------------------

QDateTime ProposedTaskTime(const QDateTime& now) {
    // Ten minutes leave time to look at the page before the time comes
    // close enough to be questioned; a whole five minutes reads as chosen.
    constexpr qint64 kAhead = 10 * 60;
    // For example, at 09:52:30 the earliest time is 10:02:30, or 36150 s into the day. This rounds
    // up to 36300 s, which is 605 minutes, so 10:05 is proposed.
    constexpr qint64 kGrain = 5 * 60;
    const QDateTime earliest = now.addSecs(kAhead);
    const QTime t = earliest.time();
    // Any milliseconds count as one more second, so 10:05:00.001 rounds to 10:10 while
    // 10:05:00.000 stays 10:05.
    const qint64 intoDay = t.hour() * 3600 + t.minute() * 60 + t.second() + (t.msec() > 0 ? 1 : 0);
    const int minutes = int((intoDay + kGrain - 1) / kGrain * kGrain / 60);
    // A rounding that reaches 1440 minutes rolls over to 00:00 on the next day. For example, an
    // earliest time of 23:56 becomes 00:00 the following day.
    if (minutes >= 24 * 60)
        return QDateTime(earliest.date().addDays(1), QTime(0, 0), earliest.timeZone());
    return QDateTime(earliest.date(), QTime(minutes / 60, minutes % 60), earliest.timeZone());
}

CDCreateTask2::CDCreateTask2(TaskWizardState& state, QWidget* parent)
    : CTaskWizardPage(state, parent), m_ui(std::make_unique<Ui::CDCreateTask2>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    ConnectButtons();
    m_ui->finish->setEnabled(false);
    // The proposed time is shown first. A stored task's first occurrence then replaces it.
    const QDateTime proposed = ProposedTaskTime(m_state.Now());
    m_ui->date->setDate(proposed.date());
    m_ui->time->setTime(proposed.time());
    const TASK_SETTING* existing = m_state.existing;
    // New tasks, and stored tasks with isSingle nonzero, open on the single-time choice.
    const bool once = !existing || existing->isSingle != 0;
    (once ? m_ui->once : m_ui->cycle)->setChecked(true);
    m_ui->date->setEnabled(once);
    m_ui->time->setEnabled(once);
    m_ui->settings->setEnabled(!once);
    if (existing && !existing->occurrenceTimes.empty()) {
        const QString& first = existing->occurrenceTimes.front();
        // The stored text has the form "yyyy-MM-dd HH:mm", written further down in OnNext. Its
        // first 10 characters give the date and its last 5 the time.
        m_ui->date->setDate(QDate::fromString(first.left(10), QStringLiteral("yyyy-MM-dd")));
        m_ui->time->setTime(QTime::fromString(first.right(5), QStringLiteral("HH:mm")));
    }
    if (m_state.ReadOnly()) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui->once, m_ui->cycle, m_ui->date, m_ui->time})
            w->setEnabled(false);
    }
    connect(m_ui->once, &QRadioButton::clicked, this, &CDCreateTask2::OnOnce);
    connect(m_ui->cycle, &QRadioButton::clicked, this, &CDCreateTask2::OnCycle);
    connect(m_ui->settings, &QPushButton::clicked, this, &CDCreateTask2::OnSettings);
}

CDCreateTask2::~CDCreateTask2() = default;

void CDCreateTask2::OnOnce() {
    m_ui->date->setEnabled(true);
    m_ui->time->setEnabled(true);
    m_ui->settings->setEnabled(false);
}

void CDCreateTask2::OnCycle() {
    m_ui->date->setEnabled(false);
    m_ui->time->setEnabled(false);
    m_ui->settings->setEnabled(true);
    // Choosing periodic opens the rule dialog at once.
    OnSettings();
}

void CDCreateTask2::OnSettings() {
    // The dialog gets a pointer to the shared current setting. Only a result of 1003 marks the
    // task periodic and moves straight on through OnNext.
    CDlgPeriodicity builder(m_state.existing, &m_state.current, this);
    if (m_state.clock)
        builder.SetClock(m_state.clock);
    if (RunModal(builder) != 1003)
        return;
    m_state.current.isSingle = 0;
    OnNext();
}

void CDCreateTask2::OnNext() {
    TASK_SETTING& current = m_state.current;
    const bool readOnly = m_state.ReadOnly();
    // With cycle checked this block is skipped, and the times set by the periodicity dialog stand.
    if (m_ui->once->isChecked()) {
        current.isSingle = 1;
        // A time still being typed counts as typed.
        m_ui->date->interpretText();
        m_ui->time->interpretText();
        const QDateTime now = m_state.Now();
        const QDate date = m_ui->date->date();
        // Seconds are dropped, so the checks and the stored text work in whole minutes.
        const QTime time(m_ui->time->time().hour(), m_ui->time->time().minute());
        if (!readOnly) {
            if (date < now.date()) {
                Warn(144);
                return;
            }
            // Both sides are zero-padded HH:mm text, so comparing them as strings orders them as
            // times.
            if (date == now.date() &&
                time.toString(QStringLiteral("HH:mm")) < now.toString(QStringLiteral("HH:mm"))) {
                Warn(145);
                return;
            }
            const QDateTime at(date, time, now.timeZone());
            // A time less than five minutes ahead needs a yes to go on.
            if (at < now.addSecs(5 * 60) &&
                ShowMessageBox(LoadStr(146), mb::YesNo | mb::IconQuestion) != IDYES)
                return;
        }
        current.occurrenceTimes = {date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                                   time.toString(QStringLiteral("HH:mm"))};
    }
    // A new task with no times needs a schedule first. A stored task may go on without one, and
    // page 3's Finish then takes its stored times.
    if (!readOnly && !m_state.existing && current.occurrenceTimes.empty()) {
        Warn(147);
        return;
    }
    // Timed SMS tasks skip the reminders page and go straight to the content page.
    if (current.taskType == 0) {
        CDCreateTask4 next(m_state, this);
        RunNext(next);
        return;
    }
    CDCreateTask3 next(m_state, this);
    RunNext(next);
    // The reminders' page releases the schedule whatever ended it: a
    // periodic one has to be set again after Back.
    current.occurrenceTimes.clear();
}

// ---- page 3 -----------------------------------------------------------------

int ShownLeadMinutes(int minutes) {
    // Leads over 30 minutes are rounded down to whole hours, so they match an offered entry. For
    // example, 90 shows as 60, while 25 stays 25, matches no entry and leaves the combo with no
    // choice.
    return minutes > 30 ? minutes / 60 * 60 : minutes;
}

namespace {

// The lead times offered, in minutes, with their texts.
struct Lead {
    int minutes;
    const char* text;
};
// QT_TRANSLATE_NOOP only marks the texts. The tr call in CDCreateTask3's constructor translates
// them in the class context.
constexpr Lead kLeads[] = {
    {5, QT_TRANSLATE_NOOP("CDCreateTask3", "5分钟")},     {10, QT_TRANSLATE_NOOP("CDCreateTask3", "10分钟")},
    {15, QT_TRANSLATE_NOOP("CDCreateTask3", "15分钟")},   {20, QT_TRANSLATE_NOOP("CDCreateTask3", "20分钟")},
    {30, QT_TRANSLATE_NOOP("CDCreateTask3", "30分钟")},   {60, QT_TRANSLATE_NOOP("CDCreateTask3", "1小时")},
    {120, QT_TRANSLATE_NOOP("CDCreateTask3", "2小时")},   {240, QT_TRANSLATE_NOOP("CDCreateTask3", "4小时")},
    {480, QT_TRANSLATE_NOOP("CDCreateTask3", "8小时")},   {960, QT_TRANSLATE_NOOP("CDCreateTask3", "16小时")},
    {1440, QT_TRANSLATE_NOOP("CDCreateTask3", "24小时")},
};

QString LeadOf(const QCheckBox* box, const QComboBox* combo) {
    // An unticked box or no choice gives an empty lead. Otherwise the lead is the entry's minutes
    // as decimal text.
    if (!box->isChecked() || combo->currentIndex() < 0)
        return QString();
    return QString::number(combo->currentData().toInt());
}

} // namespace

CDCreateTask3::CDCreateTask3(TaskWizardState& state, QWidget* parent)
    : CTaskWizardPage(state, parent), m_ui(std::make_unique<Ui::CDCreateTask3>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    ConnectButtons();
    for (QComboBox* combo : {m_ui->windowLead, m_ui->smsLead}) {
        for (const Lead& lead : kLeads)
            combo->addItem(tr(lead.text), lead.minutes);
        // Both combos start with no choice and disabled. Ticking their box enables them.
        combo->setCurrentIndex(-1);
        combo->setEnabled(false);
    }
    m_ui->numbers->setEnabled(false);
    // Work reminders end on this page, so Finish is on and Next is off. Other types go on to the
    // content page.
    const bool reminder = m_state.current.taskType == 2;
    m_ui->next->setEnabled(!reminder);
    m_ui->finish->setEnabled(reminder);
    connect(m_ui->numbers, &QPlainTextEdit::textChanged, this,
            [this] { CheckNumberListEdit(m_ui->numbers); });
    connect(m_ui->windowTip, &QCheckBox::clicked, this, &CDCreateTask3::OnWindowTip);
    connect(m_ui->smsTip, &QCheckBox::clicked, this, &CDCreateTask3::OnSmsTip);

    if (const TASK_SETTING* existing = m_state.existing) {
        if (!existing->wndPreMinute.isEmpty()) {
            m_ui->windowTip->setChecked(true);
            m_ui->windowLead->setEnabled(true);
            SelectLead(m_ui->windowLead, existing->wndPreMinute);
        }
        if (!existing->smsPreMinute.isEmpty()) {
            m_ui->smsTip->setChecked(true);
            m_ui->smsLead->setEnabled(true);
            m_ui->numbers->setEnabled(true);
            SelectLead(m_ui->smsLead, existing->smsPreMinute);
        }
        QString numbers = existing->smsTipNums;
        // Stored numbers are comma-separated and are shown one per line.
        m_ui->numbers->setPlainText(numbers.replace(QLatin1Char(','), QLatin1Char('\n')));
        if (existing->readOnly) {
            m_ui->windowTip->setEnabled(false);
            m_ui->smsTip->setEnabled(false);
        }
    }
}

CDCreateTask3::~CDCreateTask3() = default;

void CDCreateTask3::SelectLead(QComboBox* combo, const QString& minutes) {
    combo->setCurrentIndex(combo->findData(ShownLeadMinutes(minutes.trimmed().toInt())));
}

void CDCreateTask3::OnWindowTip(bool checked) {
    m_ui->windowLead->setEnabled(checked);
    // Ticking selects the first lead, 5 minutes. Unticking clears the choice, so LeadOf gives an
    // empty lead.
    m_ui->windowLead->setCurrentIndex(checked ? 0 : -1);
}

void CDCreateTask3::OnSmsTip(bool checked) {
    m_ui->smsLead->setEnabled(checked);
    m_ui->numbers->setEnabled(checked);
    m_ui->smsLead->setCurrentIndex(checked ? 0 : -1);
}

bool CDCreateTask3::ReadPage() {
    TASK_SETTING& current = m_state.current;
    // The window lead is read without checks. Only the SMS reminder needs numbers.
    current.wndPreMinute = LeadOf(m_ui->windowTip, m_ui->windowLead);
    // An unticked SMS reminder sends nothing, whatever its box still holds.
    if (!m_ui->smsTip->isChecked()) {
        current.smsPreMinute.clear();
        current.smsTipNums.clear();
        return true;
    }
    QStringList lines;
    for (const QString& line : m_ui->numbers->toPlainText().split(QLatin1Char('\n'))) {
        const QString number = line.trimmed();
        if (!number.isEmpty())
            lines << number;
    }
    if (lines.isEmpty()) {
        Warn(148);
        m_ui->numbers->setFocus();
        return false;
    }
    const QString numbers = lines.join(QLatin1Char(','));
    // The joined text is limited to 1200 characters, commas included. For example, two 11-digit
    // numbers take 23.
    if (numbers.size() > 1200) {
        Warn(149);
        return false;
    }
    current.smsPreMinute = LeadOf(m_ui->smsTip, m_ui->smsLead);
    current.smsTipNums = numbers;
    return true;
}

void CDCreateTask3::OnNext() {
    if (!ReadPage())
        return;
    CDCreateTask4 next(m_state, this);
    RunNext(next);
}

bool CDCreateTask3::AcceptLateReminders(const TASK_SETTING& task, const QDateTime& now) {
    LateReminder late;
    for (const QString* lead :
         {&task.wndPreMinute, task.smsTipNums.isEmpty() ? nullptr : &task.smsPreMinute}) {
        if (!lead || lead->trimmed().isEmpty())
            continue;
        const LateReminder found = FirstLateReminder(task, lead->trimmed().toInt(), now, now.timeZone());
        if (!found.occurrence.isEmpty() && (late.occurrence.isEmpty() || found.moment < late.moment))
            late = found;
    }
    if (late.occurrence.isEmpty())
        return true;
    // Saved as it stands the reminder would never come: the user says
    // whether it comes now or changes the lead time.
    const QString question = CommitText("任务时间 %1 的提醒本应在 %2 发出，这一时刻已经过去。\n\n"
                                        "是否立即提醒？选“否”可返回修改提醒时间。")
                                 .arg(late.occurrence, late.moment);
    if (ShowMessageBox(question, mb::YesNo | mb::IconQuestion) == IDYES)
        return true;
    (m_ui->windowLead->isEnabled() ? m_ui->windowLead : m_ui->smsLead)->setFocus();
    return false;
}

void CDCreateTask3::OnFinish() {
    if (!ReadPage())
        return;
    // A read-only task writes nothing and simply ends.
    if (m_state.ReadOnly()) {
        done(kFinished);
        return;
    }
    TASK_SETTING task = m_state.current;
    qint64 replace = -1;
    bool keep = false;
    if (const TASK_SETTING* existing = m_state.existing) {
        replace = existing->taskID;
        // A schedule not set again stays as stored, and so does the rule it
        // was built from: the next modify opens on it again.
        if (task.occurrenceTimes.empty()) {
            task.occurrenceTimes = StoredOccurrences(g_pDB, replace);
            task.isSingle = existing->isSingle;
            task.periodType = existing->periodType;
            task.periodValue1 = existing->periodValue1;
            task.periodValue2 = existing->periodValue2;
            keep = true;
        }
    }
    const QDateTime now = m_state.Now();
    if (!AcceptLateReminders(task, now))
        return;
    // With keep true the stored rule stays with the task, and replace names the stored task to
    // overwrite. It stays -1 for a new task.
    const TaskCommit commit = ReminderCommit(task, replace, keep, now, now.timeZone());
    const auto messages = static_cast<qint64>(commit.submission.items.size());
    // A commit with no items is saved without asking.
    if (messages > 0 && !ConfirmMessages(messages))
        return;
    // Reminders are committed without the sent announcement.
    Commit(commit, false);
}

// ---- page 4 -----------------------------------------------------------------

CDCreateTask4::CDCreateTask4(TaskWizardState& state, QWidget* parent)
    : CTaskWizardPage(state, parent), m_ui(std::make_unique<Ui::CDCreateTask4>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    ConnectButtons();
    m_ui->finish->setEnabled(false);
    connect(m_ui->content, &QPlainTextEdit::textChanged, this, &CDCreateTask4::OnTextChanged);
    if (m_state.existing) {
        // A stored task shows its content locked, since its messages were already submitted.
        m_ui->content->setPlainText(m_state.existing->smsContent);
        m_ui->content->setEnabled(false);
    }
}

CDCreateTask4::~CDCreateTask4() = default;

void CDCreateTask4::OnTextChanged() {
    // setPlainText fires textChanged again, and m_cutting makes that nested call return at once.
    if (m_cutting)
        return;
    QString text = m_ui->content->toPlainText();
    if (text.size() > kMaxLength) {
        m_cutting = true;
        text.truncate(kMaxLength);
        m_ui->content->setPlainText(text);
        m_ui->content->moveCursor(QTextCursor::End);
        m_cutting = false;
        Warn(152);
    }
    const qint64 n = text.size();
    // The part count is rounded up. For example, n = kWideSmsLength + 1 gives 2 parts.
    m_ui->counter->setText(WithNumbers(tr("你已输入%d个字符,该短信手机将分为%d条,总共0条."),
                                       {n, (n + kWideSmsLength - 1) / kWideSmsLength}));
}

void CDCreateTask4::OnNext() {
    const QString content = m_ui->content->toPlainText().trimmed();
    if (content.isEmpty()) {
        Warn(151);
        m_ui->content->setFocus();
        return;
    }
    // The trimmed text is stored, not the text as typed.
    m_state.current.smsContent = content;
    CDCreateTask5 next(m_state, this);
    RunNext(next);
}

// ---- page 5 -----------------------------------------------------------------

CDCreateTask5::CDCreateTask5(TaskWizardState& state, QWidget* parent)
    : CTaskWizardPage(state, parent), m_ui(std::make_unique<Ui::CDCreateTask5>()),
      m_list(std::make_unique<VIRTUAL_LIST_BUF>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    ConnectButtons();
    m_ui->next->setEnabled(false);
    CVirtualListCtrl* list = m_ui->list;
    list->InsertColumn(0, tr("手机号列表"), 80);
    list->InsertColumn(1, tr("联系人"), 100);
    list->SetSortingOn(false);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->SetOwner(this);
    connect(m_ui->addNumber, &QPushButton::clicked, this, &CDCreateTask5::OnAddNumber);
    connect(m_ui->addRecipient, &QPushButton::clicked, this, &CDCreateTask5::OnAddRecipient);
    connect(m_ui->remove, &QPushButton::clicked, this, &CDCreateTask5::OnRemove);
    connect(m_ui->removeAll, &QPushButton::clicked, this, &CDCreateTask5::OnRemoveAll);
    // A stored task shows its stored recipients, and adding or removing is off. Only new tasks get
    // the context menu.
    if (m_state.existing) {
        LoadExisting();
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui->addNumber, m_ui->addRecipient, m_ui->remove,
                                                          m_ui->removeAll})
            w->setEnabled(false);
    } else {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, &CDCreateTask5::OnListContextMenu);
    }
    UpdateCount();
}

CDCreateTask5::~CDCreateTask5() {
    // The owner is cleared so the list does not call CellText after the page goes.
    m_ui->list->SetOwner(nullptr);
}

void CDCreateTask5::LoadExisting() {
    // DISTINCT drops rows that repeat both the number and the name.
    SqlStatement query(g_pDB, "SELECT DISTINCT numOrMailAddr,name FROM sendNums WHERE taskID=?1");
    query.bind(1, static_cast<int64_t>(m_state.existing->taskID));
    int step = SQLITE_ERROR;
    while ((step = query.step()) == SQLITE_ROW)
        m_counts.Count(AddRecipientNumber(*m_list, query.qtext(0), query.qtext(1)));
    // The loop also ends on an error, and that is only logged: the list shows what was read before
    // it.
    if (step != SQLITE_DONE)
        LogWrite(g_logRun, "ERROR,出错了," + SqlErrorText(g_pDB));
}

int CDCreateTask5::RowCount() const {
    return m_list->GetCount();
}

std::vector<TaskRecipient> CDCreateTask5::Recipients() const {
    std::vector<TaskRecipient> rows;
    rows.reserve(static_cast<size_t>(m_list->GetCount()));
    // The rows come in the list's order, with the number taken from the row's key.
    for (int i = 0; i < m_list->GetCount(); ++i) {
        QString name;
        m_list->GetRow(i, nullptr, &name);
        rows.push_back({NumberFromKey(m_list->GetKey(i)), name});
    }
    return rows;
}

QString CDCreateTask5::CellText(int row, int column) {
    if (row < 0 || row >= m_list->GetCount())
        return QString();
    if (column == 0)
        return MaskNumber(NumberFromKey(m_list->GetKey(row)));
    QString name;
    m_list->GetRow(row, nullptr, &name);
    return name;
}

// Every change to m_list has to end here, or the view's row count falls out of step with the
// buffer.
void CDCreateTask5::UpdateCount() {
    const int rows = m_list->GetCount();
    m_ui->count->setText(WithNumbers(tr("接收人号码列表,共 %d 条记录."), {rows}));
    m_ui->list->SetItemCount(rows);
    m_ui->list->RedrawItems();
}

int CDCreateTask5::AddTypedNumbers(const QString& lines) {
    const int refusedBefore = m_counts.refused;
    // One prepared statement is reset and used again for every line.
    SqlStatement lookup(g_pDB, "SELECT name FROM ContactList WHERE mobileNum=?1 AND isDeleted=0 LIMIT 1");
    for (const QString& line : lines.split(QLatin1Char('\n'))) {
        const NumberAcceptance accepted = AcceptNumber(QStringView(line));
        // Refused lines are counted and skipped.
        if (const auto notAdded = NotAdded(accepted)) {
            m_counts.Count(*notAdded);
            continue;
        }
        const QString number = NumberFromKey(accepted.key);
        QString name;
        // A number already listed gets no lookup, and an unknown number is added with an empty
        // name.
        if (InNamedRange(number) && !m_list->Lookup(accepted.key, nullptr)) {
            lookup.reset();
            lookup.bind(1, number);
            const int step = lookup.step();
            if (step == SQLITE_ROW)
                name = lookup.qtext(0);
            else if (step != SQLITE_DONE)
                LogWrite(g_logRun, "ERROR,加载发送列表用手机号码查询姓名出错了," + SqlErrorText(g_pDB));
        }
        m_counts.Count(AddRecipientKey(*m_list, accepted.key, name));
    }
    UpdateCount();
    // The result counts only the lines refused by this call, not those refused before it.
    return m_counts.refused - refusedBefore;
}

void CDCreateTask5::OnAddNumber() {
    CDlgAddTelCode entry(this);
    // Only a result of 1003 adds the typed lines and reports the ones not added.
    if (RunModal(entry) == 1003)
        CDlgAddTelCode::TellLinesNotAdded(AddTypedNumbers(entry.m_text));
}

void CDCreateTask5::OnAddRecipient() {
    CDlgAddressList picker(this);
    picker.m_forTask = true;
    picker.m_receiver = this;
    RunModal(picker);
}

void CDCreateTask5::ReceivePickedContacts(const std::vector<PickedContact>& contacts) {
    // Picks outside the named range are skipped without being counted.
    for (auto it = contacts.rbegin(); it != contacts.rend(); ++it) {
        const QString number = it->number.trimmed();
        if (!InNamedRange(number))
            continue;
        m_counts.Count(AddRecipientNumber(*m_list, number, it->name, static_cast<int>(it->perNO)));
    }
    UpdateCount();
}

void CDCreateTask5::OnRemove() {
    const std::vector<int> selected = SelectedRows(m_ui->list);
    // Removing needs a selection, and it is warned about when there is none.
    if (selected.empty()) {
        Warn(154);
        return;
    }
    m_list->RemoveRows(selected);
    m_ui->list->clearSelection();
    UpdateCount();
}

void CDCreateTask5::OnRemoveAll() {
    m_list->FreeRows();
    m_ui->list->clearSelection();
    UpdateCount();
}

void CDCreateTask5::OnListContextMenu(const QPoint& pos) {
    const QModelIndex hit = m_ui->list->indexAt(pos);
    QMenu menu(this);
    QAction* remove = menu.addAction(tr("清除"));
    // The entry needs a row under the cursor, but it removes the whole selection, as the button
    // does.
    remove->setEnabled(hit.isValid());
    connect(remove, &QAction::triggered, this, &CDCreateTask5::OnRemove);
    menu.addSeparator();
    connect(menu.addAction(tr("清除全部")), &QAction::triggered, this, &CDCreateTask5::OnRemoveAll);
    menu.exec(m_ui->list->viewport()->mapToGlobal(pos));
}

void CDCreateTask5::OnFinish() {
    // A task that exists already keeps what it submitted.
    if (m_state.existing) {
        done(kFinished);
        return;
    }
    std::vector<TaskRecipient> rows = Recipients();
    if (rows.empty()) {
        Warn(148);
        return;
    }
    const TASK_SETTING& task = m_state.current;
    // For example, 2 parts, 3 times and 100 numbers make 600 messages. With no times the count is
    // 0 and the question is still asked.
    const qint64 messages = static_cast<qint64>(TaskMessagePartCount(task.smsContent)) *
                            static_cast<qint64>(task.occurrenceTimes.size()) *
                            static_cast<qint64>(rows.size());
    if (!ConfirmMessages(messages))
        return;
    const QDateTime now = m_state.Now();
    if (task.occurrenceTimes.empty()) {
        Commit(MessageCommit(task, rows, now), true); // nothing to send
        return;
    }
    // Every send times every number: the items are made on the worker.
    CommitOnWorker([task, rows = std::move(rows), now] { return MessageCommit(task, rows, now); }, true);
}
