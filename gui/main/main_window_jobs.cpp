// The main window's commands that run on its one job worker: the balance,
// the compression of the database, the updater and the net messages.
#include "gui/main/main_window.h"

#include "core/account.h"
#include "core/companions.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/log.h"
#include "core/net_messages.h"
#include "core/program_files.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/shell/status_line.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"
#include "platform/msgbox.h"

#include <QCoreApplication>

#include <sqlite3.h>

// ---- jobs on the window's worker ---------------------------------------------------

bool CCorvelaneDlg::RunJob(std::function<void()> job) {
    if (m_closing || RefuseIfJobBusy())
        return false;
    // The last job tells the window it ended just before its thread returns:
    // that thread has nothing left to do but return.
    constexpr int kJobReturnBoundMs = 5000;
    if (m_jobWorker.running())
        m_jobWorker.join(kJobReturnBoundMs);
    g_hStatusBar(2, CCorvelaneDlg::tr("正在处理..."));
    QPointer<CCorvelaneDlg> self(this);
    const bool started = m_jobWorker.start([self, job = std::move(job)] {
        job();
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (!self)
                    return;
                self->m_jobBusy = false;
                g_hStatusBar(2, QString());
                emit self->jobFinished();
            },
            Qt::QueuedConnection);
    });
    if (!started) {
        LogWrite(g_logRun, "INFO,command not run: the previous one still runs");
        return false;
    }
    m_jobBusy = true;
    return true;
}

bool CCorvelaneDlg::RefuseIfJobBusy() {
    // Busy from the start of a job until the window has taken its end, the
    // span the user sees as "正在处理...".
    if (!m_jobBusy)
        return false;
    // The window's one worker runs a command at a time: the user is told at
    // once, rather than the command vanishing without a word.
    LogWrite(g_logRun, "INFO,command not run: the previous one still runs");
    ShowMessageBox(tr("上一个任务还在进行中，请稍后再试。"), mb::Ok | mb::IconInformation);
    return true;
}

void CCorvelaneDlg::QueryBalance() {
    const AccountFields account = g_pAccount.get();
    RunJob([account] {
        CWebServiceClient client(account[kAccountSerial], account[kAccountPassword]);
        QString reply;
        if (client.HttpGetBalance(reply) != 0) {
            ShowMessageBox(LoadStr(265), mb::Ok | mb::IconWarning);
            return;
        }
        ShowMessageBox(QStringLiteral("%1%2  ").arg(LoadStr(266), reply), mb::Ok | mb::IconInformation);
    });
}

void CCorvelaneDlg::CompressDatabase() {
    QPointer<CCorvelaneDlg> self(this);
    RunJob([self] {
        // Its own connection: the window's stays free while the file is rebuilt.
        int rc = SQLITE_CANTOPEN;
        if (const OwnConnection db = OpenOwnConnection(SystemDatabasePath()))
            rc = ExecSql(nullptr, db.get(), "VACUUM;");
        if (rc != SQLITE_OK) {
            LogWriteString(g_logRun, QStringLiteral("压缩数据库出错了"));
            return;
        }
        // VACUUM may renumber rowids: the panes' ticks and windows are stale.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (!self)
                    return;
                self->RequeryContacts();
                self->RequeryRecordViews();
            },
            Qt::QueuedConnection);
        ShowMessageBox(LoadStr(340), mb::Ok | mb::IconInformation);
    });
}

void CCorvelaneDlg::LaunchUpdater() {
    QPointer<CCorvelaneDlg> self(this);
    RunJob([self] {
        MoveWaitingUpdater();
        const ACCOUNT_SERVICE_INFO info = FetchFeatureMask(30);
        QString address = info.update;
        if (address.isEmpty())
            address = ini::ReadString(ServerIniPath(), QStringLiteral("UpdateServerAddress"),
                                      QStringLiteral("UpdateUrl"), QString(), 100);
        if (!info.update.isEmpty())
            QMetaObject::invokeMethod(
                qApp,
                [self, update = info.update] {
                    if (self)
                        g_accountServiceInfo.update = update;
                },
                Qt::QueuedConnection);
        if (!StartUpdater(address, false))
            QMetaObject::invokeMethod(
                qApp,
                [] { ShowMessageBox(CompanionNotStartedText(kUpdaterExecutable), mb::Ok | mb::IconError); },
                Qt::QueuedConnection);
    });
}

void CCorvelaneDlg::FetchAndOfferNetMessages() {
    // Without the web site there is nothing to fetch: say which key to set;
    // the composer still opens, as it does when the site does not answer.
    RequireDeploymentHost(DeploymentKey::WebHost);
    const QString url = NetMessagesUrl();
    auto fetched = std::make_shared<std::vector<NET_SMS>>(m_netSms);
    QPointer<CCorvelaneDlg> self(this);
    RunJob([self, url, fetched] {
        FetchNetMessages(url, *fetched);
        QMetaObject::invokeMethod(
            qApp,
            [self, fetched] {
                if (!self || self->m_closing)
                    return;
                self->m_netSms = *fetched;
                CDlgSendSMS dialog(self, 1);
                dialog.SetNetMessages(true, &self->m_netSms);
                RunModal(dialog);
                self->m_netSms.clear();
            },
            Qt::QueuedConnection);
    });
}
