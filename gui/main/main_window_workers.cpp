// The main window's workers: the receive job, the mail-to-SMS and report
// loops, the timed e-mails, and how they start, stop and are joined.
#include "gui/main/main_window.h"

#include "automation/interactive_records.h"
#include "automation/received_traffic.h"
#include "automation/report_thread.h"
#include "channels/mail_settings.h"
#include "channels/mail_thread.h"
#include "channels/timed_mail.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/string_table.h"
#include "gui/contacts/contact_frame.h"
#include "gui/shell/status_line.h"
#include "gui/sms/received_record_view.h"
#include "platform/ini.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kJoinBoundMs = 60000;

// The receive job's view of the window: every step is posted to the GUI
// thread and does nothing once the window is gone.
class WindowReceiveSink : public ReceiveJobSink {
public:
    explicit WindowReceiveSink(CCorvelaneDlg* window) : m_window(window) {}
    void SetStatusText(const QString& text) override {
        Post([text](CCorvelaneDlg*) { g_hStatusBar(2, text); });
    }
    void NothingToReceive() override {
        Post([](CCorvelaneDlg*) {
            ShowMessageBox(LoadStr(353), mb::Ok | mb::IconInformation, g_strAppTitle);
        });
    }
    void BatchStored(bool manual, const QString& filter) override {
        Post([manual, filter](CCorvelaneDlg* w) { w->ShowReceivedBatch(manual, filter); });
    }

private:
    void Post(std::function<void(CCorvelaneDlg*)> step) {
        QPointer<CCorvelaneDlg> window = m_window;
        QMetaObject::invokeMethod(
            qApp,
            [window, step = std::move(step)] {
                if (window && !window->closing())
                    step(window);
            },
            Qt::QueuedConnection);
    }
    QPointer<CCorvelaneDlg> m_window;
};
} // namespace

bool CCorvelaneDlg::IsInReceiveWindow() const {
    return ::IsInReceiveWindow(ReceiveWindow::Read(g_strAccountIni), m_clock());
}

void CCorvelaneDlg::ReceiveMessages(int manual) {
    if (m_closing)
        return;
    if (!manual && !IsInReceiveWindow())
        return;
    if (m_receiveWorker.running()) {
        // A timer call under a running job is skipped; the command makes the
        // running job answer as to a command.
        if (manual && m_receiveJob)
            m_receiveJob->manual = true;
        return;
    }
    auto state = std::make_shared<ReceiveJobState>();
    state->manual = manual != 0;
    m_receiveJob = state;
    const ReceiveJobInputs inputs = ReceiveJobInputs::Collect(g_strAccountIni);
    auto sink = std::make_shared<WindowReceiveSink>(this);
    m_receiveWorker.start([inputs, sink, state] { RunReceiveJob(inputs, sink.get(), state); });
}

void CCorvelaneDlg::LookupContactName(const QString& number, QString out[2]) {
    ::LookupContactName(g_pDB, number, out);
}

bool CCorvelaneDlg::WriteInteractiveRecord(bool personalised, const std::vector<NUM_CONTENT>& items,
                                           AutoSendRecord& record) {
    return ::WriteInteractiveRecord(g_pDB, personalised, items, record);
}

void CCorvelaneDlg::ShowReceivedBatch(bool manual, const QString& filter) {
    if (m_closing)
        return;
    if (manual) {
        const QTreeWidgetItem* before = m_tree->currentItem();
        SelectNode(node::Received);
        // Choosing the node has just queried its view.
        if (m_tree->currentItem() != before)
            return;
    }
    auto it = m_views.find(MainView::Received);
    if (it != m_views.end() && it->second)
        static_cast<CDlgMsgRecord1Received*>(it->second)->QueryRecords(filter, -1);
}

// ---- workers -----------------------------------------------------------------

void CCorvelaneDlg::StartMailWorker() {
    if (m_mailWorker.running()) {
        // A worker told to stop may still be ending a transfer or a call:
        // forwarding switched on again starts anew once it has ended.
        if (!m_mailControl->running) {
            QTimer::singleShot(200, this, [this] {
                if (MailReceiveEnabled(g_strAccountIni) && !m_closing)
                    StartMailWorker();
            });
        }
        return;
    }
    m_mailControl->running = true;
    m_mailControl->stop.reset();
    // The worker gets copies; the account it reads at every pass.
    MailWorkerSetup setup;
    setup.databasePath = SystemDatabasePath();
    setup.accountIni = g_strAccountIni;
    m_mailWorker.start([control = m_mailControl, setup] { EmailThreadProc(*control, setup); });
}

void CCorvelaneDlg::SendTimedMails() {
    if (m_closing || m_timedMailWorker.running())
        return;
    // The worker gets copies: the account may be cleared while it runs.
    const AccountFields account = g_pAccount.get();
    const QString serial = account[kAccountSerial];
    const QString password = account[kAccountPassword];
    const QString dbPath = SystemDatabasePath();
    const QDateTime now = m_clock();
    auto stop = m_timedMailStop;
    m_timedMailWorker.start([dbPath, serial, password, now, stop] {
        const OwnConnection db = OpenOwnConnection(dbPath);
        if (!db)
            return;
        MailSubmitModule module;
        SendDueTimedMails(db.get(), module, serial, password, now, [stop] { return stop->load(); });
    });
}

void CCorvelaneDlg::StopLoops() {
    m_mailControl->running = false;
    m_mailControl->stop.set();
    m_reportControl->running = false;
    m_reportControl->stop.set();
    if (m_receiveJob)
        m_receiveJob->stop = true;
}

void CCorvelaneDlg::StartWorkers() {
    if (MailReceiveEnabled(g_strAccountIni))
        StartMailWorker();
    if (ini::ReadInt(OemInfoIniPath(), QStringLiteral("UserTempSetting"), QStringLiteral("Report"), 0) != 0 &&
        !m_reportWorker.running()) {
        // The worker gets copies; the account it reads at every poll.
        ReportWorkerSetup setup;
        setup.databasePath = SystemDatabasePath();
        m_reportControl->running = true;
        m_reportControl->stop.reset();
        m_reportWorker.start([control = m_reportControl, setup] { ReportThreadProc(*control, setup); });
    }
}

void CCorvelaneDlg::JoinWorkers() {
    StopLoops();
    // A contact job stopped stores nothing; it must not outlive the file.
    if (QWidget* view = m_views[MainView::Contacts])
        static_cast<CDlgContactFrame*>(view)->StopJob();
    struct Named {
        WorkerThread* worker;
        const char* name;
    };
    m_timedMailStop->store(true);
    const Named workers[] = {{&m_mailWorker, "mail"},      {&m_timedMailWorker, "timed e-mail"},
                             {&m_reportWorker, "report"},  {&m_infoWorker, "feature mask"},
                             {&m_jobWorker, "job"},        {&m_backupWorker, "daily copy"},
                             {&m_receiveWorker, "receive"}};
    // A date-message load in flight is interrupted and joined.
    m_dateLoad.Stop();
    // Date sends still queued are recorded failed; the call in flight ends
    // within the same bound.
    if (!m_dateJobs.Close(g_pDB, kJoinBoundMs))
        LogWrite(g_logRun,
                 "ERROR,the date job did not end within 60 s; the program ends without waiting for it");
    for (const Named& w : workers) {
        if (!w.worker->join(kJoinBoundMs))
            LogWrite(g_logRun,
                     std::string("ERROR,the ") + w.name +
                         " worker did not end within 60 s; the program ends without waiting for it");
    }
}

void CCorvelaneDlg::ResumeWorkers() {
    if (m_closing)
        return;
    m_dateJobs.Reopen();
    StartWorkers();
}
