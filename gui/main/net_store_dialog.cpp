/*
 * Opens the network disk page in the browser the first time the dialog is shown, and reports the
 * outcome in its note. showEvent calls OpenPage only while m_tried is false, and OpenPage records
 * in m_opened whether the browser got the page. Every way out ends with IDCANCEL.
 */
#include "gui/main/net_store_dialog.h"

#include "core/deployment.h"
#include "core/service_pages.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_net_store_dialog.h"

#include <QPushButton>

CDlgNetStore::CDlgNetStore(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CDlgNetStore>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    connect(m_ui->close, &QPushButton::clicked, this, &CDlgNetStore::reject);
    KeepTitleWhole(this);
}

CDlgNetStore::~CDlgNetStore() = default;

void CDlgNetStore::reject() {
    done(IDCANCEL);
}

void CDlgNetStore::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // m_tried is set before the attempt, so a dialog that is hidden and shown again never opens
    // the page twice.
    if (!m_tried)
        OpenPage();
}

void CDlgNetStore::OpenPage() {
    m_tried = true;
    m_opened = OpenServicePage(OpenAccountWebPage(SelfServicePageUrl(), QStringLiteral("sn"),
                                                  QStringLiteral("pwd"), QStringLiteral("hard")));
    QString note = m_opened ? tr("网络硬盘已在浏览器中打开。") : tr("无法打开网络硬盘页面。");
    // The note is the dialog's one message: it names the key to set.
    if (!m_opened && !DeploymentHostConfigured(DeploymentKey::SelfServiceHost))
        note += QLatin1Char('\n') + HostNotConfiguredText(DeploymentKey::SelfServiceHost);
    m_ui->note->setText(note);
    // The window is already up: it grows to the note's lines.
    adjustSize();
}
