/*
 * Tops up the account with a prepaid card. OnOK checks the number and password, then runs the
 * recharge and a balance query on a worker through m_call, and the completion reports the result.
 * SetWaiting locks OK and the inputs meanwhile. reject stops a call still running and ends with
 * 1002; a success ends with 1003.
 */
#include "gui/main/recharge_dialog.h"

#include "core/account.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/string_table.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"

#include "ui_recharge_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

CDlgRecharge::CDlgRecharge(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgRecharge>()), m_call(this) {
    m_ui->setupUi(this);
    m_ui->waitRow->hide();
    ApplyControlIds(this);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgRecharge::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgRecharge::reject);
    m_ui->cardNo->setFocus();
}

CDlgRecharge::~CDlgRecharge() = default;

void CDlgRecharge::reject() {
    if (m_call.Running()) {
        m_call.Stop();
        LogWrite(g_logRun, "INFO,ChargUp abandoned: the recharge dialog was closed while it waited");
    }
    done(1002);
}

void CDlgRecharge::SetWaiting(bool waiting) {
    m_ui->waitRow->setVisible(waiting);
    m_ui->ok->setEnabled(!waiting);
    m_ui->cardNo->setEnabled(!waiting);
    m_ui->cardPassword->setEnabled(!waiting);
}

void CDlgRecharge::OnOK() {
    // A second OK during a call is ignored.
    if (m_call.Running())
        return;
    const QString cardNo = m_ui->cardNo->text();
    const QString cardPassword = m_ui->cardPassword->text();
    if (!IsRechargeInputValid(cardNo, cardPassword)) {
        ShowMessageBox(LoadStr(250), mb::Ok | mb::IconWarning);
        return;
    }
    // Both fields start at -1, so a call that never sets them reads as a failure, and a missing
    // count reads as unknown.
    struct Answer {
        int result = -1;
        int count = -1;
    };
    // Shared by the worker and the completion. The card strings and the account are captured by
    // copy, so the worker reads no widget and no global.
    auto answer = std::make_shared<Answer>();
    const AccountFields account = g_pAccount.get();
    SetWaiting(true);
    m_call.Run(
        [account, cardNo, cardPassword, answer] {
            CWebServiceClient client(account[kAccountSerial], account[kAccountPassword]);
            // A refusal or a network failure is shown by the call itself.
            answer->result = client.CallChargUp(cardNo, cardPassword);
            if (answer->result < 0)
                return;
            // The service answers with a result code only; the count comes
            // from the balance page. Without it the recharge is still
            // reported, just without a count.
            QString reply;
            // A balance query that returns 0 yields the count from its reply; any other return
            // leaves -1, and the message then leaves the count out.
            answer->count = client.HttpGetBalance(reply) == 0 ? BalanceCountOfReply(reply) : -1;
        },
        [this, answer] {
            SetWaiting(false);
            // A failed recharge was already shown by CallChargUp, so the dialog stays open for
            // another try.
            if (answer->result < 0)
                return;
            QString text = tr("充值成功.");
            if (answer->count >= 0) {
                text = tr("充值成功.\n\n您当前账户可用条数为:%d");
                // %d is replaced by hand; for example, a count of 120 ends the message with 120.
                text.replace(QLatin1String("%d"), QString::number(answer->count));
            }
            ShowMessageBox(text, mb::Ok | mb::IconInformation);
            done(1003);
        });
}
