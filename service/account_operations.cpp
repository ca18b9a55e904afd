// The account: connection test, service password, recharge, account
// information and rights, the timed balance call, and the two plain HTTP
// queries (balance page, version upload).
#include "core/account.h"
#include "core/convert.h"
#include "core/deployment.h"
#include "core/helpers.h"
#include "core/http.h"
#include "core/string_table.h"
#include "platform/encoding.h"
#include "platform/msgbox.h"
#include "service/service_client_internal.h"

#include <QUrl>

#include <chrono>

namespace {

// Seconds that Invoke may wait: 40 for the status and password calls, 50 for recharge and account
// information, and 10 for the timed balance call.
constexpr int kStatusTimeoutSeconds = 40;
constexpr int kAccountTimeoutSeconds = 50;
constexpr int kBalanceTimeoutSeconds = 10;
constexpr char kClientVersion[] = "4.61";

// Reads field `i` of the global account and returns it as UTF-8 for a request.
std::string AccountText(int i) {
    return UnicodeToUtf8(g_pAccount.field(i));
}

// Turns the server list text into entries: "|/" becomes "/" before the split on commas, so
// "a|/b,c" gives "a/b" and "c". Null or empty text gives an empty list.
QStringList SplitServerList(const char* slist) {
    if (!slist || !*slist)
        return {};
    QString text = Utf8ToUnicode(slist);
    text.replace(QStringLiteral("|/"), QStringLiteral("/"));
    return text.split(QLatin1Char(','));
}

// Null text becomes an empty QString instead of being converted.
QString Q(const char* text) {
    return text ? Utf8ToUnicode(text) : QString();
}

} // namespace

// Uses the serial and password of the global account, not m_sn and m_pwd. A transport failure
// shows an error and gives kResultNetworkFailure, a missing answer gives kResultNoAnswer, and any
// other answer gives its leading number.
int CWebServiceClient::CallGetStatus() {
    BeginCall();
    _ns1__GetStatus req;
    _ns1__GetStatusResponse resp;
    req.sn = Dup(AccountText(kAccountSerial));
    req.pwd = Dup(AccountText(kAccountPassword));
    LogWrite(g_logRun, "call GetStatus");
    const int rc = Invoke("GetStatus", kStatusTimeoutSeconds, &WebServiceSoapProxy::GetStatus, req, resp);
    int outcome;
    if (rc != SOAP_OK) {
        LogWrite(g_logRun, "Error,GetStatus，nRet=" + std::to_string(rc));
        ShowServiceError(FailureText("网络错误."));
        outcome = kResultNetworkFailure;
    } else {
        LogWrite(g_logRun, "GetStatus，webResult=" + LogText(resp.GetStatusResult));
        outcome = resp.GetStatusResult ? LeadingNumber(resp.GetStatusResult) : kResultNoAnswer;
    }
    EndCall();
    return outcome;
}

// Sends the new password as UTF-8. The answer goes through ShowResultText, whose value is
// returned. A transport failure gives -1 and a missing answer gives kResultNoAnswer.
int CWebServiceClient::CallUDPPwd(const QString& newPassword) {
    BeginCall();
    _ns1__UDPPwd req;
    _ns1__UDPPwdResponse resp;
    req.sn = Dup(AccountText(kAccountSerial));
    req.pwd = Dup(AccountText(kAccountPassword));
    req.newpwd = Dup(UnicodeToUtf8(newPassword));
    LogWrite(g_logRun, "call UDPPwd");
    const int rc = Invoke("UDPPwd", kStatusTimeoutSeconds, &WebServiceSoapProxy::UDPPwd, req, resp);
    int outcome;
    if (rc != SOAP_OK) {
        LogWrite(g_logRun, "Error,UDPPwd，nRet=" + std::to_string(rc));
        ShowServiceError(FailureText("网络错误."));
        outcome = -1;
    } else {
        LogWrite(g_logRun, "UDPPwd，webResult=" + LogText(resp.UDPPwdResult));
        outcome = resp.UDPPwdResult ? ShowResultText(resp.UDPPwdResult) : kResultNoAnswer;
    }
    EndCall();
    return outcome;
}

// Recharges with a card number and card password under the longer account timeout. The outcomes
// follow the same rules as CallUDPPwd.
int CWebServiceClient::CallChargUp(const QString& cardNo, const QString& cardPassword) {
    BeginCall();
    _ns1__ChargUp req;
    _ns1__ChargUpResponse resp;
    req.sn = Dup(AccountText(kAccountSerial));
    req.pwd = Dup(AccountText(kAccountPassword));
    req.cardno = Dup(UnicodeToUtf8(cardNo));
    req.cardpwd = Dup(UnicodeToUtf8(cardPassword));
    LogWrite(g_logRun, "call ChargUp");
    const int rc = Invoke("ChargUp", kAccountTimeoutSeconds, &WebServiceSoapProxy::ChargUp, req, resp);
    int outcome;
    if (rc != SOAP_OK) {
        LogWrite(g_logRun, "Error,ChargUp，nRet=" + std::to_string(rc));
        ShowServiceError(FailureText("网络错误."));
        outcome = -1;
    } else {
        LogWrite(g_logRun, "ChargUp，webResult=" + LogText(resp.ChargUpResult));
        outcome = resp.ChargUpResult ? ShowResultText(resp.ChargUpResult) : kResultNoAnswer;
    }
    EndCall();
    return outcome;
}

// `info` is written only when an answer with a RESULT arrives. After a transport failure (-1) or
// an answer without a RESULT (kResultNoAnswer), it keeps what it held.
int CWebServiceClient::CallGetAllInfo2(ACCOUNT_SERVICE_INFO& info) {
    BeginCall();
    _ns1__GetAllInfo2 req;
    _ns1__GetAllInfo2Response resp;
    req.sn = Dup(m_sn);
    req.pwd = Dup(m_pwd);
    req.ver = Dup(kClientVersion);
    req.oem = Dup("");
    LogWrite(g_logRun, "call GetAllInfo2");
    const int rc =
        Invoke("GetAllInfo2", kAccountTimeoutSeconds, &WebServiceSoapProxy::GetAllInfo2, req, resp);
    if (rc != SOAP_OK) {
        LogWrite(g_logRun, "Error,GetAllInfo2，nRet=" + std::to_string(rc));
        ShowServiceError(FailureText("连接超时."));
        EndCall();
        return -1;
    }
    const ns1__RegistryInfo2* r = resp.GetAllInfo2Result;
    LogWrite(g_logRun, "GetAllInfo2，webResult=" + LogText(r ? r->RESULT : nullptr));
    if (!r || !r->RESULT) {
        EndCall();
        return kResultNoAnswer;
    }
    // The fields are filled before RESULT is read as a number, so a negative result code still
    // leaves them set in `info`.
    info.rights = RightsOfRoles(r->ROLES);
    info.update = Q(r->UPDATE);
    info.servers = SplitServerList(r->SLIST);
    info.serviceCode = Q(r->SERVICECODE);
    const int outcome = LeadingNumber(r->RESULT);
    EndCall();
    return outcome;
}

// Sends the same request with an empty version and uses it for its server list. `servers` is
// cleared first, so every failure leaves it empty. A transport failure returns the raw SOAP code
// rather than -1.
int CWebServiceClient::CallGetAllInfo2Test(QStringList& servers) {
    BeginCall();
    servers.clear();
    _ns1__GetAllInfo2 req;
    _ns1__GetAllInfo2Response resp;
    req.sn = Dup(m_sn);
    req.pwd = Dup(m_pwd);
    req.ver = Dup("");
    req.oem = Dup("");
    const int rc =
        Invoke("GetAllInfo2", kAccountTimeoutSeconds, &WebServiceSoapProxy::GetAllInfo2, req, resp);
    if (rc != SOAP_OK) {
        ShowServiceError(FailureText("网络错误."));
        EndCall();
        return rc;
    }
    const ns1__RegistryInfo2* r = resp.GetAllInfo2Result;
    int outcome = kResultNoAnswer;
    if (r) {
        servers = SplitServerList(r->SLIST);
        if (r->RESULT)
            outcome = ShowResultText(r->RESULT);
    }
    EndCall();
    return outcome;
}

// Times one balance call on the steady clock, Invoke included. Success returns milliseconds; any
// transport failure returns -1.
int CWebServiceClient::CallBalanceTimed() {
    BeginCall();
    _ns1__balance req;
    _ns1__balanceResponse resp;
    req.sn = Dup(m_sn);
    req.pwd = Dup(m_digest);
    const auto start = std::chrono::steady_clock::now();
    const int rc = Invoke("balance", kBalanceTimeoutSeconds, &WebServiceSoapProxy::balance, req, resp);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EndCall();
    if (rc != SOAP_OK)
        return -1;
    // A loopback answer can take 0 ms, which callers would read as a failure.
    return std::max(1, static_cast<int>(elapsed.count()));
}

// Clears m_refusalText first, so text from an earlier call does not remain. An address that
// PlainAddressRefusal rejects against the chosen service URL is logged and returns -1 with no
// request made. A negative HttpGet result stores the TLS refusal text for the URL's host.
int CWebServiceClient::AccountPageGet(DeploymentKey key, const std::string& query, std::string& answer) {
    m_refusalText.clear();
    const QString service = Utf8ToUnicode(ChosenServiceUrl());
    const QString url = AccountAddress(key, service);
    m_refusalText = PlainAddressRefusal(url, service, DeploymentKeyName(key));
    if (!m_refusalText.isEmpty()) {
        LogWriteString(g_logRun,
                       QStringLiteral("ERROR,HttpGet,plain http address refused while the service is on "
                                      "https,url=%1 (correct %2 in ServerInfo.ini)")
                           .arg(QString::fromStdString(LogEscape(url)), DeploymentKeyName(key)));
        return -1;
    }
    QString error;
    const int n = HttpGet(error, url, query, answer);
    if (n < 0)
        m_refusalText = TlsRefusalText(QUrl(url).authority(), error);
    return n;
}

int CWebServiceClient::HttpGetBalance(QString& reply) {
    // The serial is URL-encoded, but the digest is appended as stored.
    const std::string query = "sn=" + UrlEncode(m_sn) + "&pwd=" + m_digest;
    std::string answer;
    // A zero result from the fetch fails just as a negative one does; both become -3.
    if (AccountPageGet(DeploymentKey::BalanceUrl, query, answer) <= 0)
        return -3;
    reply = enc::DecodeText(answer);
    return 0;
}

// Runs one balance query on a client of its own. A refusal for safety shows that client's failure
// text as an error, any other failure shows a loaded string as a warning, and success shows the
// page's decoded text.
void ShowAccountBalance(const QString& serial, const QString& password) {
    CWebServiceClient client(serial, password);
    QString reply;
    if (client.HttpGetBalance(reply) != 0) {
        if (client.LastCallRefusedForSafety())
            ShowMessageBox(client.FailureText(""), mb::Ok | mb::IconError);
        else
            ShowMessageBox(LoadStr(265), mb::Ok | mb::IconWarning);
        return;
    }
    ShowMessageBox(reply, mb::Ok | mb::IconInformation);
}

// A null version is sent as an empty value. A positive fetch result gives 0, anything else -3.
int CWebServiceClient::UploadClientVersion(const char* version) {
    const std::string query =
        "sn=" + UrlEncode(m_sn) + "&pwd=" + m_digest + "&csVersion=" + UrlEncode(version ? version : "");
    std::string answer;
    return AccountPageGet(DeploymentKey::VersionUploadUrl, query, answer) > 0 ? 0 : -3;
}
