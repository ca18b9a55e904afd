/*
 * Builds the addresses of the service's web pages from the current account and the deployment
 * settings, and opens them in the browser. AccountPageUrl is the common builder.
 * OpenAccountWebPage, OpenReportPage and OpenReportPageAt hand its address to OpenServicePage,
 * which refuses anything but http(s) addresses and refused hosts, logging each refusal through
 * LogNotOpened before anything reaches OpenUrlExternally. AccountPageUrl and AdministrationPageUrl
 * read g_pAccount once per call into a local AccountFields.
 */
#include "core/service_pages.h"

#include "core/account.h"
#include "core/deployment.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/md5.h"
#include "platform/ini.h"
#include "platform/url_open.h"

#include <QUrl>

namespace {

// Only the administration page uses this: the text goes to UrlEncode as UTF-8 bytes, and the
// result is read back as Latin-1.
QString Encoded(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    return QString::fromLatin1(UrlEncode(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void LogNotOpened(const QString& why, const QString& url) {
    const qsizetype mark = url.indexOf(QLatin1Char('?'));
    const QString page = mark < 0 ? url : url.left(mark);
    LogWriteString(g_logRun,
                   QStringLiteral("ERROR,OpenServicePage,%1,url=%2")
                       .arg(QString::fromStdString(LogEscape(why)), QString::fromStdString(LogEscape(page))));
}

} // namespace

QString AccountPageUrl(const QString& page, const QString& key1, const QString& key2) {
    const AccountFields account = g_pAccount.get();
    const QString serial = account[kAccountSerial];
    // The multi-argument arg fills %1 to %5 in one pass, so a '%' inside the serial is never taken
    // as a placeholder. With key1 "sn" and key2 "pwd" the result is
    // "<page>?sn=<serial>&pwd=<digest>".
    const QString digest = QString::fromLatin1(MD5UpperOfAnsi(account[kAccountPassword]));
    return QStringLiteral("%1?%2=%3&%4=%5").arg(page, key1, serial, key2, digest);
}

QString OpenAccountWebPage(const QString& page, const QString& key1, const QString& key2,
                           const QString& flag) {
    const QString url = AccountPageUrl(page, key1, key2);
    // The flag goes in unencoded, and an address returned here never passes OpenServicePage's
    // checks.
    if (!flag.isEmpty())
        return url + QStringLiteral("&flag=") + flag;
    OpenServicePage(url);
    return url;
}

bool OpenReportPage(DeploymentKey page) {
    return OpenReportPageAt(DeploymentValue(page));
}

bool OpenReportPageAt(const QString& address) {
    return OpenServicePage(AccountPageUrl(address, QStringLiteral("sn"), QStringLiteral("pwd")));
}

bool OpenServicePage(const QString& url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogNotOpened(QStringLiteral("not an http(s) address"), url);
        return false;
    }
    // The log line names the host and where to configure it, and the address is still cut before
    // its query.
    if (IsRefusedHost(parsed.host())) {
        LogNotOpened(QStringLiteral("host not configured: \"%1\" (set it in ServerInfo.ini [Deployment])")
                         .arg(parsed.host()),
                     url);
        return false;
    }
    return OpenUrlExternally(url);
}

QString SelfServicePageUrl() {
    // The configured host is inserted as it stands, over plain http.
    return QStringLiteral("http://%1/login.aspx").arg(DeploymentValue(DeploymentKey::SelfServiceHost));
}

// Unlike AccountPageUrl, both values here pass through Encoded, and the password itself goes in
// rather than its MD5.
QString AdministrationPageUrl() {
    const AccountFields account = g_pAccount.get();
    return QStringLiteral("http://%1/admin/index.php/index/login.html?admin_user=%2&admin_pass=%3")
        .arg(DeploymentValue(DeploymentKey::WebHost), Encoded(account[kAccountSerial]),
             Encoded(account[kAccountPassword]));
}

QString ChannelServerAddress(const QString& channel) {
    QString key;
    // Channel names compare exactly; any other name returns an empty text without reading the
    // file.
    if (channel == QStringView(u"彩信"))
        key = QStringLiteral("ExtAddress1");
    else if (channel == QStringView(u"语音"))
        key = QStringLiteral("ExtAddress2");
    else
        return QString();
    return ini::ReadString(ServerIniPath(), QStringLiteral("ExtServerAddress"), key);
}
