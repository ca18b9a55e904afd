// The main window's timers and what they drive: the start-up selection, the
// daily copy when the program is idle, the date messages with the birthday
// and holiday reminders, and the task reminders.
#include "gui/main/main_window.h"

#include "automation/auto_settings.h"
#include "automation/date_rules.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/db_backup.h"
#include "core/helpers.h"
#include "core/log.h"
#include "gui/automation/task_tip_dialog.h"
#include "gui/automation/task_view.h"
#include "gui/automation/tip_window.h"
#include "gui/widgets/information_pane.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"

#include <QApplication>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>

// ---- timers ----------------------------------------------------------------

namespace {
// How often the minute timers read the clock. Each minute is handed out once
// whatever the period; a test asks for a short one (CORVELANE_TEST_MINUTE_TICK_MS)
// so that a minute is handled at its start rather than up to a minute late.
int MinuteTickMs() {
    static const int period = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("CORVELANE_TEST_MINUTE_TICK_MS", &ok);
        return ok && ms >= 100 && ms < 60000 ? ms : 60000;
    }();
    return period;
}
} // namespace

void CCorvelaneDlg::StartTimer(int id, int periodMs, bool precise) {
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(this);
        t->setObjectName(QStringLiteral("timer%1").arg(id));
        connect(t, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    t->setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
    t->start(periodMs);
}

void CCorvelaneDlg::KillTimer(int id) {
    if (QTimer* t = timer(id))
        t->stop();
}

QTimer* CCorvelaneDlg::timer(int id) const {
    auto it = m_timers.find(id);
    return it == m_timers.end() ? nullptr : it->second;
}

void CCorvelaneDlg::StartTimers() {
    StartTimer(1, 50);
    StartTimer(14, 60000);
    StartTimer(15, 60000);
    LoadDateMsgSettings();
    LoadAutoSettings();
    // Reminders of tasks stored before this start.
    LoadTaskTips();
    // A reminder still open when the program last ended comes back, once
    // the start is through.
    QTimer::singleShot(0, this, [this] { ShowTaskTipsLeftOpen(); });
}

void CCorvelaneDlg::OnTimer(int id) {
    if (m_closing)
        return;
    const QDateTime now = m_clock();
    switch (id) {
    case 1:
        KillTimer(1);
        m_busy = false;
        if (QTreeWidgetItem* contacts = m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr)
            m_tree->setCurrentItem(contacts->childCount() ? contacts->child(0) : contacts);
        if (!g_strInformUrl.isEmpty())
            m_browser->fetch(g_strInformUrl);
        break;
    case 10:
        for (const QString& minute : m_dateGuard.Tick(now))
            HandleDateMinute(minute);
        break;
    case 11:
        ReceiveMessages(0);
        break;
    case 12: {
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        QStringList due;
        QString last;
        for (const QString& minute : m_taskGuard.Tick(now)) {
            last = minute;
            const QDateTime wall = QDateTime::fromString(minute, format);
            const QDateTime at(wall.date(), wall.time(), now.timeZone());
            // A minute the clock skips (into summer time) comes again as its
            // real minute; counted here too, it would remind twice.
            if (at.toString(format) != minute)
                continue;
            const QString ids = DueTaskTipIds(m_taskTips, at);
            if (!ids.isEmpty())
                due << ids;
        }
        // Minutes caught up together remind in one window.
        if (!due.isEmpty())
            ShowTaskTips(due.join(QLatin1Char(',')), last);
        else if (!last.isEmpty())
            m_taskGuard.Done(last);
        break;
    }
    case 13:
        KillTimer(13);
        break;
    case 14:
        KillTimer(14);
        m_bAutoBackupDue = true;
        ArmIdle();
        break;
    case 15:
        SendTimedMails();
        break;
    default:
        break;
    }
}

// The daily copy waits for a moment when nothing but this window is modal:
// never under a dialog, never in the middle of a command.
bool CCorvelaneDlg::IdleForBackup() const {
    if (CurrentModalDialog())
        return false;
    QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == this;
}

void CCorvelaneDlg::ArmIdle() {
    if (m_idleArmed)
        return;
    m_idleArmed = true;
    QTimer::singleShot(0, this, [this] {
        m_idleArmed = false;
        if (!m_bAutoBackupDue || m_closing)
            return;
        if (!IdleForBackup()) {
            QTimer::singleShot(1000, this, [this] { ArmIdle(); });
            return;
        }
        OnKickIdle();
    });
}

void CCorvelaneDlg::OnKickIdle() {
    if (!m_bAutoBackupDue || !IdleForBackup())
        return;
    m_bAutoBackupDue = false;
    m_backupWorker.start([] { AutoBackupDatabase(); });
}

// ---- automatic settings ----------------------------------------------------

void CCorvelaneDlg::LoadAutoSettings() {
    const AutoSettingsLoad load = ReadAutoSettings(g_strAccountIni);
    m_strAuto5Content = load.auto5Content;
    if (load.receiveIntervalMs > 0)
        StartTimer(11, load.receiveIntervalMs);
    else
        KillTimer(11);
    LoadReminders(m_clock().date());
    UpdateDateTimer();
    if (!m_birthdayNumbers.empty() || !m_holidays.empty())
        ShowBirthdayTips();
}

void CCorvelaneDlg::LoadReminders(const QDate& day) {
    m_birthdayNumbers.clear();
    m_holidays.clear();
    m_birthdayTipOn = g_sysSettings.size() > 5 && g_sysSettings[5].flag != 0;
    if (m_birthdayTipOn)
        m_birthdayNumbers = BirthdayReminderNumbers(g_pDB, LeadDays(g_sysSettings[5].text), day);
    const HolidayTipSettings holiday = HolidayTipSettings::Read(g_strAccountIni);
    m_holidayTipOn = holiday.on;
    if (m_holidayTipOn) {
        m_strHolidayPreDays = holiday.preDays;
        m_holidays = DueHolidays(g_pDB, LeadDays(m_strHolidayPreDays), day);
    }
}

void CCorvelaneDlg::LoadDateMsgSettings() {
    LoadDateMsgSettings(m_clock().date());
}

void CCorvelaneDlg::LoadDateMsgSettings(const QDate& day) {
    if (m_closing)
        return;
    m_strToday = day.toString(QStringLiteral("yyyy-MM-dd"));
    // Matching the recipients reads every contact: on a million that is most
    // of a second per message, so it runs on a connection of its own. Until
    // its result is taken over the minutes wait (HandleDateMinute); a newer
    // load (another day, saved settings) stops this one first.
    m_dateLoadPending = true;
    struct Loaded {
        bool enabled = false;
        std::vector<DATEMSGVALUE> settings;
    };
    auto loaded = std::make_shared<Loaded>();
    m_dateLoad.Run(
        [loaded, day, ini = g_strAccountIni, path = SystemDatabasePath(), stop = &m_dateLoad.StopFlag()] {
            const OwnConnection db = OpenOwnConnection(path);
            if (!db) {
                // The settings as the file holds them, with no recipients:
                // the settings dialog still shows which messages are on.
                ::LoadDateMsgSettings(nullptr, ini, day, loaded->settings);
                loaded->enabled = false;
                return false;
            }
            // A stop interrupts the statement in flight, so the join is short.
            InterruptWhenStopped(db.get(), stop, 10000);
            loaded->enabled = ::LoadDateMsgSettings(db.get(), ini, day, loaded->settings);
            return true;
        },
        [this, loaded](bool) {
            if (m_closing)
                return;
            m_dateLoadPending = false;
            m_dateMsgs = std::move(loaded->settings);
            m_bDateMsgEnabled = loaded->enabled;
            UpdateDateTimer();
            std::vector<QString> held;
            held.swap(m_heldDateMinutes);
            // A held minute of a later day starts the next load; the rest wait again.
            for (const QString& minute : held)
                HandleDateMinute(minute);
        });
}

void CCorvelaneDlg::UpdateDateTimer() {
    if (m_closing)
        return;
    const bool on = m_bDateMsgEnabled || m_birthdayTipOn || m_holidayTipOn;
    QTimer* t = timer(10);
    if (!on) {
        KillTimer(10);
        m_dateGuard.Disarm();
    } else if (!t || !t->isActive()) {
        m_dateGuard.Arm(m_clock(), {g_strAccountIni, QStringLiteral("DateMessages")});
        StartTimer(10, MinuteTickMs(), true);
    }
}

void CCorvelaneDlg::HandleDateMinute(const QString& minute) {
    if (m_dateLoadPending) {
        // Never on settings half loaded or of another day: the minute is
        // handled once the load has been taken over. A load a join stopped
        // (a failed restore) is started again.
        m_heldDateMinutes.push_back(minute);
        if (!m_dateLoad.Running())
            LoadDateMsgSettings(QDate::fromString(m_strToday, QStringLiteral("yyyy-MM-dd")));
        return;
    }
    if (minute.left(10) != m_strToday) {
        const QDate day = QDate::fromString(minute.left(10), QStringLiteral("yyyy-MM-dd"));
        LoadDateMsgSettings(day);
        LoadReminders(day);
        UpdateDateTimer();
        if (!m_birthdayNumbers.empty() || !m_holidays.empty())
            ShowBirthdayTips();
        if (m_dateLoadPending) {
            m_heldDateMinutes.push_back(minute);
            return;
        }
    }
    std::vector<DateSend> sends = DueDateSends(m_dateMsgs, minute);
    if (!sends.empty()) {
        const AccountFields account = g_pAccount.get();
        m_dateJobs.setSetup({SystemDatabasePath(), account[kAccountSerial], account[kAccountPassword]});
        // Not yet on record: a restart within the minute handles it again.
        if (!m_dateJobs.Enqueue(g_pDB, std::move(sends)))
            return;
    }
    // Only now, with its greetings held and noted as greeted: a kill before
    // this leaves the minute to a restart, which greets no one twice.
    m_dateGuard.Done(minute);
}

CDlgTipWnd* CCorvelaneDlg::tipWindow() const {
    return m_tipWnd;
}

void CCorvelaneDlg::ShowBirthdayTips() {
    if (m_closing)
        return;
    if (!m_tipWnd)
        m_tipWnd = new CDlgTipWnd(this);
    m_tipWnd->SetLists(m_birthdayNumbers, m_holidays);
    m_tipWnd->show();
    m_tipWnd->raise();
}

void CCorvelaneDlg::LoadTaskTips() {
    if (m_closing)
        return;
    ::LoadTaskTips(g_pDB, m_clock(), m_taskTips);
    QTimer* t = timer(12);
    if ((t && t->isActive()) || m_taskTips.empty())
        return;
    m_taskGuard.Arm(m_clock(), {g_strAccountIni, QStringLiteral("TaskReminders")});
    StartTimer(12, MinuteTickMs(), true);
}

void CCorvelaneDlg::ReloadTasks() {
    if (m_closing)
        return;
    auto view = m_views.find(MainView::Tasks);
    if (view != m_views.end() && view->second && view->second == m_currentView && view->second->isVisible())
        static_cast<CDlgTask*>(view->second)->LoadTasks();
    LoadTaskTips();
}

CDlgTaskTip* CCorvelaneDlg::taskTipWindow() const {
    return m_taskTip;
}

namespace {
// The reminder window's tasks while it is open, in the account's settings:
// "taskID@occurrence" items joined by ",".
const QString kOpenTipsSection = QStringLiteral("TaskReminders");
const QString kOpenTipsKey = QStringLiteral("OnScreen");

bool KeepOpenTaskTips(const CDlgTaskTip* tip) {
    QStringList items;
    if (tip)
        for (const TaskTipRow& row : tip->rows())
            items << QStringLiteral("%1@%2").arg(row.task.taskID).arg(row.thisTime);
    const QString text = items.join(QLatin1Char(','));
    if (ini::ReadString(g_strAccountIni, kOpenTipsSection, kOpenTipsKey) == text)
        return true;
    if (ini::WriteString(g_strAccountIni, kOpenTipsSection, kOpenTipsKey, text))
        return true;
    LogWriteString(g_logRun,
                   QStringLiteral("ERROR,the open task reminders could not be written to %1; a crash "
                                  "now would not bring them back")
                       .arg(g_strAccountIni));
    return false;
}

std::map<int, QString> ReadOpenTaskTips() {
    std::map<int, QString> open;
    const QString text = ini::ReadString(g_strAccountIni, kOpenTipsSection, kOpenTipsKey, QString(), 4000);
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = item.section(QLatin1Char('@'), 0, 0).trimmed().toInt(&ok);
        if (ok && id > 0)
            open[id] = item.section(QLatin1Char('@'), 1).trimmed();
    }
    return open;
}
} // namespace

void CCorvelaneDlg::ShowTaskTips(const QString& ids, const QString& minute) {
    if (m_closing)
        return;
    if (m_taskTip) {
        m_taskTip->AddTaskIds(ids);
        OpenTaskTips(*m_taskTip, minute);
        return;
    }
    CDlgTaskTip tip(this);
    tip.SetClock([this] { return m_clock(); });
    tip.SetTaskIds(ids);
    OpenTaskTips(tip, minute);
}

void CCorvelaneDlg::ShowTaskTipsLeftOpen() {
    const std::map<int, QString> open = ReadOpenTaskTips();
    if (open.empty() || m_closing || m_taskTip)
        return;
    CDlgTaskTip tip(this);
    tip.SetClock([this] { return m_clock(); });
    tip.SetShownTasks(open);
    OpenTaskTips(tip, QString());
}

void CCorvelaneDlg::OpenTaskTips(CDlgTaskTip& tip, const QString& minute) {
    // On record before it shows, and the minute handled only then: a kill
    // while the window is up brings it back at the next start, until the
    // user closes it or marks its tasks done.
    KeepOpenTaskTips(&tip);
    if (!minute.isEmpty())
        m_taskGuard.Done(minute);
    // Tasks deleted since the reminders were loaded remind no more.
    if (m_taskTip || tip.rows().empty())
        return;
    connect(&tip, &CDlgTaskTip::tasksChanged, this, &CCorvelaneDlg::ReloadTasks);
    connect(&tip, &CDlgTaskTip::tasksChanged, this, [&tip] { KeepOpenTaskTips(&tip); });
    m_taskTip = &tip;
    RunModal(tip);
    // A program told to quit with the window up has not had it dismissed.
    if (!m_closing)
        KeepOpenTaskTips(nullptr);
}
