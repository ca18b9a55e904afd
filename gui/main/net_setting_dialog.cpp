/*
 * Lets the user choose the service endpoint and an HTTP proxy, and holds the free functions that
 * put such settings in force. At start the dialog draws two picks, fills the server combo from the
 * database, and loads the proxy boxes from the proxy file. Service calls run through m_call on a
 * worker, and while one runs SetWaiting disables the controls and each handler returns early. OK
 * checks everything, saves both settings in one step and only then applies them. Cancel stops any
 * call and puts the file's proxy back.
 */
#include "gui/main/net_setting_dialog.h"

#include "core/account.h"
#include "core/convert.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/http.h"
#include "core/log.h"
#include "core/string_table.h"
#include "gui/main/test_speed_dialog.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/modal_loops.h"
#include "platform/msgbox.h"
#include "service/service_state.h"
#include "service/web_service_client.h"

#include "ui_net_setting_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <initializer_list>
#include <memory>

namespace {

// The code OK ends with, and also the code the speed test dialog returns when it has chosen a
// server.
constexpr int kResultServerChosen = 1003;

} // namespace

void ApplyProxyInfo(const ProxyInfo& info) {
    // Any non-zero agency turns the proxy on, and zero clears it with null strings and port 0. The
    // UTF-8 temporaries live until SetProxySettings returns.
    if (info.agency != 0)
        SetProxySettings(UnicodeToUtf8(info.server).c_str(), ProxyPortNumber(info.port),
                         UnicodeToUtf8(info.userName).c_str(), UnicodeToUtf8(info.passwd).c_str());
    else
        SetProxySettings(nullptr, 0, nullptr, nullptr);
}

void ReapplyProxyInfoFile() {
    ApplyProxyInfo(ReadProxyInfo());
}

bool UseServerAddress(const QString& address) {
    const QString endpoint = NormaliseEndpoint(address);
    // The address is stored before it is applied, so a failed write leaves the running endpoint as
    // it was, which matches the false result.
    if (!WriteDefaultAddress(endpoint))
        return false;
    SetServiceUrl(UnicodeToUtf8(endpoint));
    return true;
}

CDlgNetSetting::CDlgNetSetting(QWidget* parent, PickGenerator picks)
    : QDialog(parent), m_pickGenerator(std::move(picks)), m_ui(std::make_unique<Ui::CDlgNetSetting>()),
      m_call(this) {
    m_ui->setupUi(this);
    // Hidden until a service call starts; SetWaiting shows and hides it.
    m_ui->waitRow->hide();
    ApplyControlIds(this);

    // A port is a number; anything else would silently mean "no proxy".
    m_ui->proxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_ui->proxyPort));
    // No box takes more than "ProxyInfo.ini" gives back, so what is saved is
    // what the dialog shows after a restart.
    for (QLineEdit* edit : {m_ui->proxyServer, m_ui->proxyPort, m_ui->proxyUser, m_ui->proxyPasswd})
        edit->setMaxLength(kProxyValueMaxChars);

    connect(m_ui->getServer, &QPushButton::clicked, this, &CDlgNetSetting::OnGetServer);
    connect(m_ui->testSpeed, &QPushButton::clicked, this, &CDlgNetSetting::OnTestSpeed);
    connect(m_ui->useProxy, &QCheckBox::clicked, this, &CDlgNetSetting::OnUseProxy);
    connect(m_ui->testConnection, &QPushButton::clicked, this, &CDlgNetSetting::OnTestConnection);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgNetSetting::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgNetSetting::OnCancel);

    // Runs after setupUi, because it fills the controls the form created.
    OnInitDialog();
}

CDlgNetSetting::~CDlgNetSetting() = default;

void CDlgNetSetting::OnInitDialog() {
    // Drawn once per dialog, so each later FillServerList (after a fetch, or when there is no
    // serial) offers the same two rows.
    const ServerPicks picks = DrawServerPicks(m_pickGenerator);
    m_nPick1 = picks.first;
    m_nPick2 = picks.second;
    FillServerList();

    m_ui->proxyType->clear();
    m_ui->proxyType->addItem(QStringLiteral("HTTP"));
    m_ui->proxyType->setCurrentIndex(0);

    const ProxyInfo info = ReadProxyInfo();
    // The proxy controls follow the file's agency flag here, and OnUseProxy keeps them in step
    // afterwards.
    m_ui->useProxy->setChecked(info.agency != 0);
    m_ui->proxyServer->setText(info.server);
    m_ui->proxyPort->setText(info.port);
    m_ui->proxyUser->setText(info.userName);
    m_ui->proxyPasswd->setText(info.passwd);
    enableProxyControls(info.agency != 0);
    // A non-empty warning is added on a new line after the form's advice text; an empty one leaves
    // the text unchanged.
    if (const QString warning = InvalidCertificatesWarning(); !warning.isEmpty())
        m_ui->advice->setText(m_ui->advice->text() + QLatin1Char('\n') + warning);
}

void CDlgNetSetting::FillServerList() {
    m_ui->serverCombo->clear();
    const ServerChoice choice = LoadServerChoice(
        g_pDB, {m_nPick1, m_nPick2}, DeploymentValue(DeploymentKey::MainEndpoint), ReadDefaultAddress());
    m_addresses = choice.addresses;
    m_names = choice.names;
    m_nSelected = choice.selected;
    m_nRow = choice.rowsRead;
    // One entry per named server, then the main address last. For example, with two names the
    // combo offers server 1, server 2 and the main address. OnOK reads m_addresses at the combo's
    // row.
    for (int i = 0; i < m_names.size(); ++i)
        m_ui->serverCombo->addItem(tr("服务器%d").replace(QLatin1String("%d"), QString::number(i + 1)));
    m_ui->serverCombo->addItem(tr("主地址"));
    m_ui->serverCombo->setCurrentIndex(m_nSelected);
}

void CDlgNetSetting::OnGetServer() {
    // Ignored while a call runs, so that a direct call cannot start a second one.
    if (m_call.Running())
        return;
    const AccountFields account = g_pAccount.get();
    // Without a serial the service cannot be asked, so the stored list is only reloaded.
    if (account[kAccountSerial].isEmpty()) {
        FillServerList();
        return;
    }
    // Filled by the worker and read by the completion; the shared pointer keeps it alive for
    // whichever lambda ends last.
    auto servers = std::make_shared<QStringList>();
    SetWaiting(true);
    m_call.Run(
        [account, servers] {
            CWebServiceClient client(account[kAccountSerial], account[kAccountPassword]);
            client.CallGetAllInfo2Test(*servers);
        },
        [this, servers] {
            SetWaiting(false);
            // A list that could not be stored counts as a failed fetch: the old list stays.
            if (servers->isEmpty() || !StoreServerList(g_pDB, *servers))
                ShowMessageBox(LoadStr(232), mb::Ok | mb::IconWarning);
            else
                ShowMessageBox(LoadStr(231), mb::Ok | mb::IconInformation);
            // Reloaded on success and on failure, so the combo shows what the database holds now.
            FillServerList();
        });
}

void CDlgNetSetting::OnTestSpeed() {
    if (m_call.Running())
        return;
    CDlgTestSpeed dlg(&m_addresses, this);
    int answer;
    {
        ModalLoopScope loop(&dlg);
        answer = dlg.exec();
    }
    // A server chosen in the speed test ends this dialog with the same code, so the caller sees
    // one result for both paths.
    if (answer == kResultServerChosen)
        done(kResultServerChosen);
}

void CDlgNetSetting::OnUseProxy() {
    enableProxyControls(m_ui->useProxy->isChecked());
}

void CDlgNetSetting::OnTestConnection() {
    if (m_call.Running())
        return;
    // Read from the boxes, not from the file, so the test uses what was typed before anything is
    // saved.
    const ProxyInfo info = proxyFromControls();
    if (info.server.isEmpty()) {
        ShowMessageBox(LoadStr(234), mb::Ok | mb::IconWarning);
        return;
    }
    if (info.port.isEmpty()) {
        ShowMessageBox(LoadStr(235), mb::Ok | mb::IconWarning);
        return;
    }
    // In force until OK stores it or Cancel puts the file's proxy back.
    if (info.agency != 0)
        ApplyProxyInfo(info);
    const AccountFields account = g_pAccount.get();
    // Starts as the failure code, so a worker that never sets it reads as a network failure.
    auto status = std::make_shared<int>(kResultNetworkFailure);
    SetWaiting(true);
    m_call.Run(
        [account, status] {
            // Built here, so it takes the proxy just put in force.
            CWebServiceClient client(account[kAccountSerial], account[kAccountPassword]);
            *status = client.CallGetStatus();
        },
        [this, status] {
            SetWaiting(false);
            // Only the network-failure code counts as failure; any other status is reported as a
            // working connection.
            if (*status == kResultNetworkFailure)
                ShowMessageBox(LoadStr(237), mb::Ok | mb::IconWarning);
            else
                ShowMessageBox(LoadStr(236), mb::Ok | mb::IconInformation);
        });
}

void CDlgNetSetting::OnOK() {
    if (m_call.Running())
        return;
    const int selected = m_ui->serverCombo->currentIndex();
    // -1 means no row is selected, and a row past m_addresses has no address to use.
    if (selected < 0 || selected >= m_addresses.size()) {
        ShowMessageBox(LoadStr(233), mb::Ok | mb::IconWarning);
        return;
    }
    // Everything is checked before anything changes, so a refusal leaves the
    // endpoint, the proxy and both files as they were.
    const ProxyInfo info = proxyFromControls();
    // Server and port are needed only with the proxy on; when it is off, empty boxes are saved as
    // they are.
    if (info.agency != 0 && info.server.isEmpty()) {
        ShowMessageBox(LoadStr(234), mb::Ok | mb::IconWarning);
        return;
    }
    if (info.agency != 0 && info.port.isEmpty()) {
        ShowMessageBox(LoadStr(235), mb::Ok | mb::IconWarning);
        return;
    }
    const QString endpoint = NormaliseEndpoint(m_addresses[selected]);
    // Both settings are saved in one call before either is applied, so a failed save leaves the
    // running endpoint and proxy untouched.
    if (!SaveNetworkSettings(info, endpoint)) {
        ShowMessageBox(tr("保存网络设置失败!"), mb::Ok | mb::IconWarning);
        return;
    }
    SetServiceUrl(UnicodeToUtf8(endpoint));
    // Applied after the save, so later clients use it; with the proxy off this also clears a proxy
    // that the test put in force.
    ApplyProxyInfo(info);
    ShowMessageBox(LoadStr(193), mb::Ok | mb::IconInformation);
    done(kResultServerChosen);
}

void CDlgNetSetting::OnCancel() {
    if (m_call.Running()) {
        m_call.Stop();
        // The abandoned call shows up in the run log.
        LogWrite(g_logRun,
                 "INFO,service call abandoned: the network settings dialog was closed while it waited");
    }
    // Undoes a proxy the connection test put in force.
    ReapplyProxyInfoFile();
    done(IDCANCEL);
}

void CDlgNetSetting::reject() {
    // Esc and the close box come through here, so they share Cancel's cleanup.
    OnCancel();
}

ProxyInfo CDlgNetSetting::proxyFromControls() const {
    ProxyInfo info;
    // Stored as exactly 1 or 0, whichever value the file held before.
    info.agency = m_ui->useProxy->isChecked() ? 1 : 0;
    info.server = m_ui->proxyServer->text();
    info.port = m_ui->proxyPort->text();
    info.userName = m_ui->proxyUser->text();
    info.passwd = m_ui->proxyPasswd->text();
    return info;
}

void CDlgNetSetting::SetWaiting(bool waiting) {
    m_ui->waitRow->setVisible(waiting);
    // Whatever would start a second call or change what the call uses; a
    // control the proxy box turned off stays off when the box comes back.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->getServer, m_ui->testSpeed, m_ui->serverCombo,
                                                      m_ui->proxyBox, m_ui->ok})
        w->setEnabled(!waiting);
}

void CDlgNetSetting::enableProxyControls(bool enable) {
    // testConnection is in this list, so a connection can be tested only while the proxy box is
    // ticked.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->testConnection, m_ui->proxyType, m_ui->proxyServer,
                                         m_ui->proxyPort, m_ui->proxyUser, m_ui->proxyPasswd})
        w->setEnabled(enable);
}
