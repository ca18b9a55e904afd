/*
 * Shows which service web page the selected tree entry stands for and opens that page in the
 * browser. SetNodeCode stores the code and relabels the page name, and OnOpenInBrowser reads the
 * stored code to choose between the self-service list and the administration page, each opened for
 * its own deployment host key.
 */
#include "gui/main/net_mgt_view.h"

#include "core/deployment.h"
#include "core/service_pages.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/widget_helpers.h"

#include "ui_net_mgt_view.h"

#include <QPushButton>

CDlgNetMGT::CDlgNetMGT(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CDlgNetMGT>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    connect(m_ui->openInBrowser, &QPushButton::clicked, this, &CDlgNetMGT::OnOpenInBrowser);
    // Sets the label for the default entry, so the page name matches m_nodeCode before any tree
    // entry is selected.
    SetNodeCode(kSelfServiceNode);
}

CDlgNetMGT::~CDlgNetMGT() = default;

void CDlgNetMGT::SetNodeCode(qint64 code) {
    m_nodeCode = code;
    m_ui->pageName->setText(code == kSelfServiceNode ? tr("自助服务列表") : tr("管理后台"));
}

bool CDlgNetMGT::OnOpenInBrowser() {
    if (m_nodeCode == kSelfServiceNode)
        return OpenDeploymentPage(OpenAccountWebPage(SelfServicePageUrl(), QStringLiteral("sn"),
                                                     QStringLiteral("pwd"), QStringLiteral("list")),
                                  DeploymentKey::SelfServiceHost);
    // Carries the plain password: handed to the browser, nowhere else.
    return OpenDeploymentPage(AdministrationPageUrl(), DeploymentKey::WebHost);
}
