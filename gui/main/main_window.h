#pragma once
// The program's main window: menu, tool bar, group tree, information pane,
// status bar, tray icon, timers and the two workers of the mail-to-SMS and
// status-report loops. Its modal loop is the program's main loop.
#include "automation/date_job.h"
#include "automation/date_messages.h"
#include "automation/minute_guard.h"
#include "automation/task_tips.h"
#include "core/net_messages.h"
#include "gui/main/tree_nodes.h"
#include "gui/shell/status_line.h"
#include "gui/widgets/worker_progress.h"
#include "platform/worker_event.h"
#include "platform/worker_thread.h"
#include "service/web_service_client.h"
#include "sms/num_content.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDlgContactFrame;
class CDlgTaskTip;
class CDlgTipWnd;
struct CloudCopyResult;
struct AutoSendRecord;
struct ReceiveJobState;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPoint;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class InformationPane;
class ZSplitter;

// What GetAllInfo2 told about the account after login: the feature mask
// `rights` (a set bit withholds a feature), the server list and the update
// text. Written on the GUI thread only.
extern ACCOUNT_SERVICE_INFO g_accountServiceInfo;

// Asks the service for the account's feature mask with the logged-in
// account (`timeoutSeconds` > 0 caps the call). Only an answer of 0 or more
// counts: a failed or refused call gives the empty record (mask 0, no
// service number). Runs on any thread.
ACCOUNT_SERVICE_INFO FetchFeatureMask(int timeoutSeconds = 0);

// The main window's menu and tool-bar commands. The values are fixed: the
// spreadsheet add-in, the tool bar and the forms have always used them.
enum class MenuCommand : int {
    NewContact = 32774,
    ImportContacts = 32776,
    ExportContacts = 32777,
    Tasks = 32784,
    Recharge = 32788,
    QueryBalance = 32789,
    ServicePassword = 32790,
    SendSms = 32793,
    ReceiveSms = 32794,
    SmsFailedRecords = 32795,
    SmsSentRecords = 32796,
    PhraseLibrary = 32797,
    PersonalisedSms = 32798,
    ExcelSms = 32799,
    InteractiveSms = 32800,
    HolidayGreetings = 32801,
    BatchDateSms = 32802,
    SendEmail = 32804,
    EmailFailedRecords = 32805,
    EmailSentRecords = 32806,
    SendFax = 32808,
    FaxFailedRecords = 32809,
    FaxSentRecords = 32810,
    SurveyRecords = 32811,
    SendMms = 32813,
    MmsFailedRecords = 32814,
    MmsSentRecords = 32815,
    SendVoice = 32817,
    VoiceFailedRecords = 32818,
    VoiceSentRecords = 32819,
    Lottery = 32820,
    NumberLocation = 32821,
    NetPhone = 32822,
    NetDisk = 32823,
    NetManagement = 32824,
    InstantMessaging = 32825,
    BackupDatabase = 32826,
    CompressDatabase = 32827,
    RestoreDatabase = 32828,
    SplitData = 32829,
    DataEngine = 32830,
    LoginPassword = 32831,
    OperatorRights = 32832,
    SystemSettings = 32833,
    NetworkSettings = 32834,
    DateSmsSettings = 32835,
    InstallExcelAddIn = 32836,
    RemoveExcelAddIn = 32837,
    OnlineUpdate = 32838,
    PersonalUpdate = 32839,
    UserGuide = 32841,
    Faq = 32842,
    Suggestions = 32843,
    SelfService = 32844,
    About = 32845,
    NewTask = 32846,
    Exit = 32847,
    TaskManagement = 32849,
    MobileNews = 32850,
    Whitelist = 32851,
    Disclaimer = 32852,
    ConvertOldData = 32853,
    NetMessages = 32856,
    MailSettings = 32857,
    NetMessageManagement = 32858,
    PersonalisedMms = 32859,
    // The view menu's skin entries take the ids from here on, stepping over
    // the language switch.
    FirstSkin = 32860,
    SwitchLanguage = 32871,
};

// The group tree's pop-up menu; its "导入" entry is MenuCommand::ImportContacts.
enum class GroupCommand : int {
    AddGroup = 10001,
    DeleteGroup = 10002,
    RenameGroup = 10003,
    NewContact = 10004,
    ManageGroups = 10005,
    UploadToCloud = 10006,
    DownloadFromCloud = 10007,
};

// The views the main window shows beside its tree, by the ids of their forms.
enum class MainView : unsigned {
    Contacts = 129,
    Records = 190,
    NetManagement = 211,
    Received = 3134,
    Tasks = 3137,
};

class CCorvelaneDlg : public QDialog, public StatusLine {
    Q_OBJECT
public:
    // Takes the login's rights array and publishes it as g_pLoginRights.
    explicit CCorvelaneDlg(std::unique_ptr<QStringList> loginRights, QWidget* parent = nullptr);
    ~CCorvelaneDlg() override;

    // Menu and tool-bar commands 32771-32959 (the skin entries among them);
    // an id without a command does nothing.
    void OnMenuCommand(int id);
    void OnMenuCommand(MenuCommand command) { OnMenuCommand(int(command)); }
    // A command of the spreadsheet add-in (code page 936, fields joined by ",|,|").
    void OnCopyData(const QByteArray& command);
    // The one road out: close box, Exit, "C" and "quit" (which asks nothing).
    void OnClose(bool ask = true);
    // Part `part` (0-2) of the status bar, as plain text.
    void SetStatusText(int part, const QString& text) override;
    // Selects the tree node with that code (first found, depth first); the
    // selection change shows its view.
    void SelectNode(qint64 code);
    // The group tree's commands (and MenuCommand::ImportContacts from its
    // menu) on the selected node.
    void OnGroupCommand(int id);
    void OnGroupCommand(GroupCommand command) { OnGroupCommand(int(command)); }
    // True when a node from `start` on (its subtree and its following
    // siblings, depth first) is named exactly `name`.
    bool GroupNameExists(const QString& name, QTreeWidgetItem* start) const;
    // A right click at `pos` (viewport coordinates) on the tree.
    void OnTreeRightClick(const QPoint& pos);
    // The contact list pane, made on first use.
    CDlgContactFrame* ContactPane();
    // A job of the contact pane runs (a group delete among them): it holds
    // the database's write lock, so the tree's writing commands wait.
    bool ContactJobRunning() const;
    // Re-queries the contact list pane, if there is one, and clears its
    // ticks: after anything that may renumber rowids (VACUUM).
    void RequeryContacts();
    // The record pages again in their default order, ticks cleared (rowids
    // may have changed).
    void RequeryRecordViews();

    // [SysSetting] into g_sysSettings, the receive timer, and the birthday
    // and holiday reminders of today; timer 10 then runs exactly while a
    // date message or a reminder is on.
    void LoadAutoSettings();
    // The date messages and today's recipients, read on a worker and taken
    // over when it ends (DateMsgLoading() false again); timer 10 as above.
    void LoadDateMsgSettings();
    // A load of the date messages has not been taken over yet: the minutes
    // of timer 10 wait for it.
    bool DateMsgLoading() const { return m_dateLoadPending; }
    // The coming window reminders of tasks; timer 12 runs once there are any.
    void LoadTaskTips();
    // After the stored tasks changed: the task list again when it is shown,
    // and the reminders.
    void ReloadTasks();
    // Starts the receive job on its worker: automatic calls (`manual` 0)
    // only inside the receive window. While a job runs a timer call is
    // skipped and a manual one makes the running job count as manual.
    void ReceiveMessages(int manual);
    // True when automatic receiving is allowed now (by the window's clock).
    bool IsInReceiveWindow() const;
    // out[0] = name, out[1] = coName of the contact with that number.
    void LookupContactName(const QString& number, QString out[2]);
    // The pending record of an automatic send made on the GUI thread.
    bool WriteInteractiveRecord(bool personalised, const std::vector<NUM_CONTENT>& items,
                                AutoSendRecord& record);
    // The window's part after a batch was stored: the received node selected
    // when `manual`, the received view re-queried with `filter`.
    void ShowReceivedBatch(bool manual, const QString& filter);
    bool receiveWorkerRunning() const { return m_receiveWorker.running(); }
    // True once the window began to close.
    bool closing() const { return m_closing; }
    void OnTimer(int id);
    void OnKickIdle();
    void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);

    // ---- state, for the program and its tests
    // True once the feature mask arrived and the menus were built.
    bool commandsReady() const { return m_commandsReady; }
    int featureMask() const { return g_accountServiceInfo.rights; }
    // The menu entry of a command (null when it has none).
    QAction* menuAction(int id) const;
    QAction* menuAction(MenuCommand command) const { return menuAction(int(command)); }
    // Tool-bar button `index` (0-16).
    QAction* toolButton(int index) const;
    QMenuBar* menuBar() const { return m_menuBar; }
    QTreeWidget* tree() const { return m_tree; }
    // The selected group (0: all contacts), -1 while a fixed node is selected.
    int currentGroup() const { return m_currentGroup; }
    // "联系人->A->B": the path of the node selected last.
    QString groupCaption() const { return m_groupCaption; }
    QWidget* currentView() const { return m_currentView; }
    // How the tree's pop-up menu is run: by default QMenu::exec at `globalPos`.
    // Tests replace it to see the menu and choose an entry (null: none).
    using PopupMenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    void setPopupMenuRunner(PopupMenuRunner runner) { m_popupMenuRunner = std::move(runner); }
    QTimer* timer(int id) const;
    QString statusText(int part) const;
    bool restartOnClose() const { return m_restartOnClose; }
    bool backupDue() const { return m_bAutoBackupDue; }
    bool mailWorkerRunning() const { return m_mailWorker.running(); }
    bool reportWorkerRunning() const { return m_reportWorker.running(); }
    bool timedMailWorkerRunning() const { return m_timedMailWorker.running(); }
    // The clock of the minute timers (tests replace it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    std::vector<TASK_TIP>& taskTips() { return m_taskTips; }
    const std::vector<DATEMSGVALUE>& dateMsgs() const { return m_dateMsgs; }
    const std::vector<QString>& birthdayNumbers() const { return m_birthdayNumbers; }
    CDlgTipWnd* tipWindow() const;
    // The task reminder while it is open, else null.
    CDlgTaskTip* taskTipWindow() const;
    const std::vector<HOLIDAYCONTENT>& holidays() const { return m_holidays; }
    const QString& today() const { return m_strToday; }
    DateJobQueue& dateJobs() { return m_dateJobs; }

signals:
    // The feature mask arrived and the menus, tool bar and tree are built.
    void commandsBuilt();
    // A worker job (balance, compression, updater, net messages) ended.
    void jobFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    void ApplyFeatureMask(const ACCOUNT_SERVICE_INFO& info);
    void BuildToolBar();
    void BuildMenu();
    void BuildSkinMenu(QMenu* view);
    void OnSkin(int position);
    // Selection, pop-up menu and label editing of the tree.
    void SetUpTree();
    // Rebuilds the whole tree; outside start-up the selected node (or else
    // the contacts node) is selected again.
    void FillMainTree();
    void OnTreeSelection();
    // The view of a fixed node (records, received, tasks, pages), made once
    // and queried for `code`; null for a node without a view of its own.
    QWidget* ShowFixedNodeView(qint64 code);
    // The contact list pane for `group` (0: all contacts) under `caption`.
    QWidget* ShowContactsView(int group, const QString& caption);
    std::unique_ptr<QMenu> BuildGroupMenu(qint64 code);
    void AddGroupUnder(QTreeWidgetItem* item);
    // Deletes the group with its subgroups and contacts as the contact pane's
    // job (its progress row and "取消"); the node goes when the job has
    // deleted them, a failure is told, a stop leaves both as they were.
    void DeleteGroupNode(QTreeWidgetItem* item);
    // UploadToCloud and DownloadFromCloud of the address book's cloud copy:
    // rights, the question, the work on the job worker, then the outcome.
    void SyncWithCloud(bool upload);
    void OnCloudSyncDone(bool upload, const CloudCopyResult& result);
    // Stores a group change of `item`: 0 adds `name` under it (its id into
    // `newId`), 2 renames it.
    bool GroupSql(QTreeWidgetItem* item, int operation, const QString& name = QString(),
                  qint64* newId = nullptr);
    bool OnBeginLabelEdit(QTreeWidgetItem* item);
    void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);
    void OnSize();
    // Makes every button of the tool bar fit `width`, none behind the
    // extension arrow.
    void FitToolBar(int width);
    void StartTimers();
    // The day's lists: date messages, birthday and holiday reminders.
    // A date-message load supersedes one still running.
    void LoadDateMsgSettings(const QDate& day);
    void LoadReminders(const QDate& day);
    // Timer 10 on exactly while something needs it; armed from now.
    void UpdateDateTimer();
    // One handled minute of timer 10: a new day reloads the lists first,
    // then the minute's due recipients go to the date job.
    void HandleDateMinute(const QString& minute);
    // Shows the birthday and holiday reminder window with the current lists.
    void ShowBirthdayTips();
    // The task reminder for `ids`, due in the handled `minute` of timer 12:
    // joins the open one, else opens when any of the tasks still exists.
    void ShowTaskTips(const QString& ids, const QString& minute);
    // The reminder window as it was when the program last ended with it open.
    void ShowTaskTipsLeftOpen();
    // Keeps `tip`'s tasks on record as open, marks `minute` (when given)
    // handled, and runs `tip` unless a reminder window is open already.
    void OpenTaskTips(CDlgTaskTip& tip, const QString& minute);
    void StartWorkers();
    void StartMailWorker();
    // Timer 15: the timed e-mails whose time has come go out on their worker
    // (one run at a time; a minute that finds it busy is left to the next).
    void SendTimedMails();
    void ShowAccountInStatusBar();
    // Clears both loops' flags and sets their stop events.
    void StopLoops();
    void JoinWorkers();
    // After a JoinWorkers that did not end the program (a failed restore):
    // the date job takes sends again and the loops start as at start-up.
    void ResumeWorkers();
    void StartTimer(int id, int periodMs, bool precise = false);
    void KillTimer(int id);
    void ArmIdle();
    bool IdleForBackup() const;

    // Commands (main_window_commands.cpp; the worker's jobs in main_window_jobs.cpp).
    bool Refused(int id);
    // What command `id` does (null: nothing).
    using CommandRun = void (*)(CCorvelaneDlg& window);
    static CommandRun CommandHandlerOf(int id);
    // Imports into the selected group, then shows that group.
    void ImportIntoCurrentGroup();
    // The task wizard; a task it stored shows in the task list.
    void CreateTask();
    void OpenConverter();
    void OpenPhraseLibrary();
    void OpenExcelSheet();
    void OpenMmsComposer(bool personalised);
    void EditSystemSettings();
    void EditDateSmsSettings();
    void ShowAbout();
    // The mobile newspaper, then the MMS composer with its frames.
    void OpenMobileNews();
    void RunAddInCommand(const QStringList& fields);
    void OpenSmsComposer(const QStringList& numbers, const QString& content);
    void QueryBalance();
    void CompressDatabase();
    void LaunchUpdater();
    void FetchAndOfferNetMessages();
    void SwitchLanguage();
    void OpenHelpPage(MenuCommand page);
    void OpenMailSettings();
    void RestoreFromBackup();
    bool RunJob(std::function<void()> job);
    // True, after telling the user, while a job still holds the worker.
    bool RefuseIfJobBusy();

    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QTreeWidget* m_tree = nullptr;
    ZSplitter* m_splitter = nullptr;
    InformationPane* m_browser = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusParts[3] = {};
    QWidget* m_currentView = nullptr;
    std::map<MainView, QWidget*> m_views;
    std::map<int, QAction*> m_menuActions;
    std::vector<QAction*> m_toolActions;
    std::vector<QAction*> m_skinActions;
    QStringList m_skinNames;
    std::map<int, QTimer*> m_timers;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;

    std::vector<NUM_CONTENT> m_numContents;
    std::vector<DATEMSGVALUE> m_dateMsgs;
    bool m_bDateMsgEnabled = false;
    QString m_strToday;
    // Today's birthday reminders (numbers) and whether the two reminders are on.
    std::vector<QString> m_birthdayNumbers;
    // The reminder window: made on first use, a child of this window.
    QPointer<CDlgTipWnd> m_tipWnd;
    bool m_birthdayTipOn = false;
    bool m_holidayTipOn = false;
    QString m_strHolidayPreDays;
    std::vector<TASK_TIP> m_taskTips;
    QPointer<CDlgTaskTip> m_taskTip;
    std::vector<HOLIDAYCONTENT> m_holidays;
    std::vector<NET_SMS> m_netSms;
    QString m_strAuto5Content;
    MinuteGuard m_taskGuard;
    MinuteGuard m_dateGuard;

    int m_currentGroup = -1;
    QString m_renameOld;
    QString m_groupCaption;
    PopupMenuRunner m_popupMenuRunner;
    bool m_busy = true;
    bool m_bAutoBackupDue = false;
    bool m_restartOnClose = false;
    bool m_commandsReady = false;
    bool m_initDone = false;
    bool m_closing = false;
    bool m_idleArmed = false;
    std::function<QDateTime()> m_clock;

    // The two loops of the other subsystems, and the window's own jobs.
    // Shared with their workers: one that outlives its bounded join still
    // touches nothing freed.
    std::shared_ptr<WorkerControl> m_mailControl = std::make_shared<WorkerControl>();
    std::shared_ptr<WorkerControl> m_reportControl = std::make_shared<WorkerControl>();
    WorkerThread m_mailWorker;
    WorkerThread m_reportWorker;
    WorkerThread m_infoWorker;
    WorkerThread m_jobWorker;
    // A job runs on m_jobWorker and the window has not yet taken its end.
    bool m_jobBusy = false;
    WorkerThread m_backupWorker;
    // The receive job, one at a time, and the state it shares with the window.
    WorkerThread m_receiveWorker;
    std::shared_ptr<ReceiveJobState> m_receiveJob;
    // The date job: due recipients, minute by minute.
    DateJobQueue m_dateJobs;
    // The date messages' load: its worker, whether its result is still to be
    // taken over, and the minutes of timer 10 that came meanwhile (handled,
    // in order, on the loaded settings).
    WindowJob m_dateLoad{this};
    bool m_dateLoadPending = false;
    std::vector<QString> m_heldDateMinutes;
    // The timed e-mails the program keeps; set when the window closes, so a
    // run ends after the message in flight.
    WorkerThread m_timedMailWorker;
    std::shared_ptr<std::atomic<bool>> m_timedMailStop = std::make_shared<std::atomic<bool>>(false);
};

// "%s 当前登录权限--%s": the product name and the kind of the login.
QString MainWindowTitle(const QStringList* rights);
