/*
 * Maps each deployment key to its ini key name and built-in default, and reads overrides from the
 * deployment section of ServerInfo.ini. The table is indexed directly by the enum's value, and
 * compile-time checks keep that indexing valid. The other functions build on DeploymentValue: they
 * decide whether a host is still a placeholder under ".invalid", and whether a plain-HTTP address
 * is upgraded or refused when the service URL uses HTTPS.
 */
#include "core/deployment.h"

#include "core/paths.h"
#include "platform/ini.h"

#include <QCoreApplication>
#include <QUrl>

#include <iterator>

namespace {

// One row per key: the ini key name, and the value used when the ini entry is missing or blank.
struct Entry {
    DeploymentKey key;
    const char* name;
    const char* defaultValue;
};

// Ports and paths are the service's; only the host names are ours.
constexpr Entry kEntries[] = {
    {DeploymentKey::MainEndpoint, "MainEndpoint", CORVELANE_MAIN_ENDPOINT},
    {DeploymentKey::BackupEndpoint, "BackupEndpoint", "http://backup.corvelane.invalid:8060/webservice.asmx"},
    {DeploymentKey::IntlEndpoint, "IntlEndpoint", "http://backup.corvelane.invalid:8060/gjwebservice.asmx"},
    {DeploymentKey::BalanceUrl, "BalanceUrl", "http://backup.corvelane.invalid/GetBalance.ashx"},
    {DeploymentKey::VersionUploadUrl, "VersionUploadUrl",
     "http://sync.corvelane.invalid:1180/apis/rims-provider/snExt/synchro/saveCSV"},
    {DeploymentKey::SelfServiceHost, "SelfServiceHost", "selfservice.corvelane.invalid"},
    {DeploymentKey::WebHost, "WebHost", "www.corvelane.invalid"},
    {DeploymentKey::FtpHost, "FtpHost", "ftp.corvelane.invalid"},
    {DeploymentKey::ServiceNamespace, "ServiceNamespace", CORVELANE_SERVICE_NAMESPACE},
    {DeploymentKey::NumberLocationHost, "NumberLocationHost", "location.corvelane.invalid"},
    {DeploymentKey::WeiboApiUrl, "WeiboApiUrl", "https://weibo-api.corvelane.invalid"},
    {DeploymentKey::WeiboRedirectUrl, "WeiboRedirectUrl", "https://weibo.corvelane.invalid/authorized"},
    {DeploymentKey::FaxReportUrl, "FaxReportUrl", "http://www.corvelane.invalid/faxreport.aspx"},
    {DeploymentKey::VoiceReportUrl, "VoiceReportUrl", "http://www.corvelane.invalid/voicereport.aspx"},
    {DeploymentKey::MailReportUrl, "MailReportUrl", "http://www.corvelane.invalid/mailreport.aspx"},
    {DeploymentKey::MailServer, "MailServer", "mail.corvelane.invalid:25"},
};
// One row per key, so no key can lack a name or a default.
static_assert(std::size(kEntries) == kDeploymentKeyCount);

// EntryOf indexes by the enum's value.
constexpr bool EntriesInEnumOrder() {
    // Row i must hold key i, so that EntryOf can index without searching; a reordered table fails
    // to compile.
    for (size_t i = 0; i < std::size(kEntries); ++i)
        if (static_cast<size_t>(kEntries[i].key) != i)
            return false;
    return true;
}
static_assert(EntriesInEnumOrder());

const Entry& EntryOf(DeploymentKey key) {
    // A value outside the table falls back to the first row instead of reading past the end.
    auto i = static_cast<size_t>(key);
    return i < std::size(kEntries) ? kEntries[i] : kEntries[0];
}

} // namespace

QString DeploymentKeyName(DeploymentKey key) {
    return QString::fromLatin1(EntryOf(key).name);
}

QString DeploymentDefault(DeploymentKey key) {
    return QString::fromLatin1(EntryOf(key).defaultValue);
}

QString DeploymentValue(DeploymentKey key) {
    QString value =
        ini::ReadString(ServerIniPath(), QString::fromLatin1(kDeploymentSection), DeploymentKeyName(key))
            .trimmed();
    // The value is trimmed first, so a whitespace-only entry also gets the default and cannot
    // blank an address.
    return value.isEmpty() ? DeploymentDefault(key) : value;
}

QString ServerIniPath() {
    return AppPath(QStringLiteral("ServerInfo.ini"));
}

// A missing key reads 0, so the option is off unless set to a nonzero integer.
bool AllowInvalidCertificates() {
    return ini::ReadInt(ServerIniPath(), QString::fromLatin1(kDeploymentSection),
                        QStringLiteral("AllowInvalidCertificates"), 0) != 0;
}

bool MailAllowPlainLogin() {
    return ini::ReadInt(ServerIniPath(), QString::fromLatin1(kDeploymentSection),
                        QStringLiteral("MailAllowPlainLogin"), 0) != 0;
}

QString OldDatabaseConnectTemplate() {
    const QString value = ini::ReadString(ServerIniPath(), QString::fromLatin1(kDeploymentSection),
                                          QStringLiteral("OldDatabaseConnect"))
                              .trimmed();
    return value.isEmpty() ? QString::fromLatin1(kOldDatabaseConnectDefault) : value;
}

// Empty names and names under the reserved ".invalid" domain count as unconfigured. Example: "
// Mail.Corvelane.INVALID.:25" is lowered to "mail.corvelane.invalid.:25", its port is cut off, and
// its trailing dot is chopped, so it ends in ".invalid" and is refused.
bool IsRefusedHost(const QString& host) {
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('[')))
        return false; // an IPv6 literal is never a name under .invalid
    // "name:port" (one colon); more colons would be a bare IPv6 address.
    if (h.count(QLatin1Char(':')) == 1)
        h.truncate(h.indexOf(QLatin1Char(':')));
    // Trailing dots are dropped so a fully qualified "host.invalid." matches as well.
    while (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    if (h.isEmpty())
        return true;
    return h == QLatin1String("invalid") || h.endsWith(QLatin1String(".invalid"));
}

bool DeploymentHostConfigured(DeploymentKey key) {
    const QString value = DeploymentValue(key);
    // A value with a scheme is judged by its URL host, and an unparsable URL counts as
    // unconfigured. A bare value such as "ftp.corvelane.invalid" or "host:25" is judged as it
    // stands.
    if (value.contains(QLatin1String("://"))) {
        const QUrl url(value);
        return url.isValid() && !IsRefusedHost(url.host());
    }
    return !IsRefusedHost(value);
}

QString HostNotConfiguredText(DeploymentKey key) {
    return QCoreApplication::translate("Deployment",
                                       "尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 %1。")
        .arg(DeploymentKeyName(key));
}

bool IsHttpsAddress(const QString& url) {
    return url.trimmed().startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

QString AccountAddress(DeploymentKey key, const QString& serviceUrl) {
    const QString value = DeploymentValue(key);
    if (value != DeploymentDefault(key) || !IsHttpsAddress(serviceUrl))
        return value;
    if (value.startsWith(QLatin1String("http:"), Qt::CaseInsensitive))
        return QStringLiteral("https:") + value.mid(5);
    return value;
}

bool PlainAddressRefused(const QString& url, const QString& serviceUrl) {
    return IsHttpsAddress(serviceUrl) &&
           url.trimmed().startsWith(QLatin1String("http:"), Qt::CaseInsensitive);
}

// An empty string means the address is accepted. Otherwise %1 is the key name and %2 the trimmed
// URL.
QString PlainAddressRefusal(const QString& url, const QString& serviceUrl, const QString& keyName) {
    if (!PlainAddressRefused(url, serviceUrl))
        return QString();
    return QCoreApplication::translate("Deployment",
                                       "服务地址使用 HTTPS，但 %1 是明文 HTTP "
                                       "地址（%2），帐号和密码不会经它发出：请在 ServerInfo.ini "
                                       "中把 %1 改为 https 地址。")
        .arg(keyName, url.trimmed());
}
