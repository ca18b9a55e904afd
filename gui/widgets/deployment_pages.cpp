#include "gui/widgets/deployment_pages.h"

#include "core/convert.h"
#include "core/deployment.h"
#include "core/service_pages.h"
#include "platform/msgbox.h"
#include "service/service_state.h"

#include <QUrl>

namespace {
void TellHostNotConfigured(DeploymentKey key) {
    ShowMessageBox(HostNotConfiguredText(key), mb::Ok | mb::IconWarning);
}
} // namespace

bool OpenDeploymentPage(const QString& url, DeploymentKey key) {
    if (OpenServicePage(url))
        return true;
    // Only the deployment's own default is blamed on the key: an address
    // that failed for another reason is in the run log.
    if (IsRefusedHost(QUrl(url).host()) && !DeploymentHostConfigured(key))
        TellHostNotConfigured(key);
    return false;
}

bool OpenDeploymentReportPage(DeploymentKey page) {
    // The page is opened with the account's password: it follows the
    // service's scheme, and a plain one is refused while the service is on https.
    const QString service = Utf8ToUnicode(ChosenServiceUrl());
    const QString address = AccountAddress(page, service);
    if (const QString refusal = PlainAddressRefusal(address, service, DeploymentKeyName(page));
        !refusal.isEmpty()) {
        ShowMessageBox(refusal, mb::Ok | mb::IconWarning);
        return false;
    }
    if (OpenReportPageAt(address))
        return true;
    if (!DeploymentHostConfigured(page))
        TellHostNotConfigured(page);
    return false;
}

bool RequireDeploymentHost(DeploymentKey key) {
    if (DeploymentHostConfigured(key))
        return true;
    TellHostNotConfigured(key);
    return false;
}
