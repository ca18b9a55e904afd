/*
 * Opens the number-location query page in the system browser, its host read from the deployment
 * settings. A refused or unset host, or a failed launch, is told to the user and gives false.
 */
#include "gui/contacts/number_location.h"

#include "core/deployment.h"
#include "platform/msgbox.h"
#include "platform/url_open.h"

#include <QCoreApplication>

namespace {
QString LocationTr(const char* text) {
    return QCoreApplication::translate("CDlgTelNumAttri", text);
}
} // namespace

QString CDlgTelNumAttri::PageUrl() {
    const QString host = DeploymentValue(DeploymentKey::NumberLocationHost);
    // A host that IsRefusedHost rejects gives an empty URL, which Open reports as not configured.
    if (IsRefusedHost(host))
        return QString();
    return QStringLiteral("http://") + host + QStringLiteral("/Locating/query.aspx?m=");
}

bool CDlgTelNumAttri::Open(QWidget*) {
    const QString url = PageUrl();
    if (url.isEmpty()) {
        ShowMessageBox(LocationTr("手机号归属地查询地址未配置") + QLatin1Char('\n') +
                           HostNotConfiguredText(DeploymentKey::NumberLocationHost),
                       mb::Ok | mb::IconWarning);
        return false;
    }
    if (!OpenUrlExternally(url)) {
        ShowMessageBox(LocationTr("无法打开网页"), mb::Ok | mb::IconWarning);
        return false;
    }
    return true;
}
