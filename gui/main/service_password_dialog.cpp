#include "gui/main/service_password_dialog.h"

#include "core/account.h"
#include "core/database.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/string_table.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"

#include "ui_service_password_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

CDlgModiSerPWD::CDlgModiSerPWD(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgModiSerPWD>()), m_call(this) {
    m_ui->setupUi(this);
    m_ui->waitRow->hide();
    ApplyControlIds(this);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgModiSerPWD::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgModiSerPWD::reject);
    m_ui->current->setFocus();
    // Wide enough for the title bar to show the caption whole.
    KeepTitleWhole(this);
}

CDlgModiSerPWD::~CDlgModiSerPWD() = default;

void CDlgModiSerPWD::reject() {
    if (m_call.Running()) {
        // As with a call that timed out, nothing is stored here.
        m_call.Stop();
        LogWrite(g_logRun, "INFO,UDPPwd abandoned: the service password dialog was closed while it waited");
    }
    done(1002);
}

void CDlgModiSerPWD::SetWaiting(bool waiting) {
    m_ui->waitRow->setVisible(waiting);
    m_ui->ok->setEnabled(!waiting);
    for (QLineEdit* edit : {m_ui->current, m_ui->newPassword, m_ui->confirm})
        edit->setEnabled(!waiting);
}

void CDlgModiSerPWD::OnOK() {
    if (m_call.Running())
        return;
    const QString newPassword = m_ui->newPassword->text();
    const AccountFields account = g_pAccount.get();
    if (const int refusal = CheckServicePasswordInput(m_ui->current->text(), newPassword,
                                                      m_ui->confirm->text(), account[kAccountPassword])) {
        ShowMessageBox(LoadStr(refusal), mb::Ok | mb::IconWarning);
        return;
    }
    auto result = std::make_shared<int>(-1);
    SetWaiting(true);
    m_call.Run(
        [account, newPassword, result] {
            CWebServiceClient client(account[kAccountSerial], account[kAccountPassword]);
            // A refusal or a network failure is shown by the call itself.
            *result = client.CallUDPPwd(newPassword);
        },
        [this, result, newPassword] {
            SetWaiting(false);
            OnServiceAnswered(*result, newPassword);
        });
}

void CDlgModiSerPWD::OnServiceAnswered(int result, const QString& newPassword) {
    // Any answer that is not a failure code means the service took the new
    // password; keeping the old one here would lock this client out.
    if (result < 0)
        return;
    if (!StoreServicePassword(g_pDB, newPassword)) {
        ShowMessageBox(LoadStr(222), mb::Ok | mb::IconWarning);
        return;
    }
    ShowMessageBox(LoadStr(219), mb::Ok | mb::IconInformation);
    done(1003);
}
