// The service over TLS: an https endpoint is reached through a TLS front on
// the loopback service. The certificate is checked against the trusted
// authorities and against the endpoint's host unless [Deployment]
// AllowInvalidCertificates says otherwise; a refused connection fails as a
// network failure does, with a log line that says why, and the service never
// sees the request (it carries the account's password). Both ways of
// connecting are covered: the runtime's own, and the client's cancellable one
// (a call under an HttpCancelScope).
#include "core/deployment.h"
#include "core/http.h"
#include "core/string_table.h"
#include "platform/ini.h"
#include "service/service_state.h"
#include "service/web_service_client.h"
#include "tests/support/service_fixture.h"
#include "tests/support/tls_front.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

class ServiceTls : public ServiceTest {
protected:
    void AllowInvalid(bool allow) {
        ini::WriteString(m_folder->file("ServerInfo.ini"), "Deployment", "AllowInvalidCertificates",
                         allow ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // GetStatus on `url`, on a worker under a cancel scope or on this thread.
    int GetStatus(const std::string& url, bool cancellable) {
        SetServiceUrl(url);
        int result = 0;
        const auto call = [&] {
            CWebServiceClient client(serial(), password());
            client.SetTimeoutCap(20);
            result = client.CallGetStatus();
        };
        if (!cancellable) {
            call();
            return result;
        }
        HttpCancel cancel;
        std::thread worker([&] {
            HttpCancelScope scope(cancel);
            call();
        });
        worker.join();
        return result;
    }
};

TEST_F(ServiceTls, TheCertificateDecidesWhetherTheCallGoesOut) {
    m_main->script("GetStatus", LoopbackAnswer::Text("7"));
    // The service's own certificate, and one made out to another host.
    LoopbackTlsFront front(m_main->port());
    ASSERT_TRUE(front.isRunning()) << front.errorString().toStdString();
    LoopbackTlsFront otherHost(m_main->port(), QStringLiteral("service.example.com"));
    ASSERT_TRUE(otherHost.isRunning()) << otherHost.errorString().toStdString();

    enum class Trust { Front, OtherHost };
    const struct {
        const char* name;
        LoopbackTlsFront* server;
        Trust trusted; // the one authority the client trusts
        bool allowInvalid;
        bool answered;
        const char* reason; // in the log line of a refusal
    } cases[] = {
        {"trusted certificate for the address", &front, Trust::Front, false, true, nullptr},
        {"certificate nobody trusted", &front, Trust::OtherHost, false, false, "certificate"},
        {"trusted certificate for another host", &otherHost, Trust::OtherHost, false, false, "mismatch"},
        {"untrusted, invalid certificates allowed", &front, Trust::OtherHost, true, true, nullptr},
        {"other host, invalid certificates allowed", &otherHost, Trust::Front, true, true, nullptr},
    };
    for (const bool cancellable : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cancellable ? ", under a cancel scope" : ""));
            TrustedAuthorities trust(
                {c.trusted == Trust::Front ? front.certificatePath() : otherHost.certificatePath()});
            AllowInvalid(c.allowInvalid);
            m_main->clear();
            m_boxes->clear();
            const qsizetype logStart = runLog().size();
            const size_t before = c.server->handshakes().size();

            const int result = GetStatus(c.server->url(), cancellable);
            const QString log = runLog().mid(logStart); // this case's lines
            if (c.answered) {
                EXPECT_EQ(result, 7);
                ASSERT_EQ(m_main->calls("GetStatus").size(), 1u);
                EXPECT_EQ(m_main->calls("GetStatus")[0].field("pwd"), std::optional<std::string>(kPassword));
                EXPECT_EQ(c.server->handshakes(before + 1).back(), "ACCEPTED");
                EXPECT_TRUE(m_boxes->texts().isEmpty());
                EXPECT_FALSE(log.contains(QStringLiteral("TLS connection"))) << log.toStdString();
            } else {
                EXPECT_EQ(result, kResultNetworkFailure);
                EXPECT_TRUE(m_main->calls().empty()) << "the password never reached the service";
                ASSERT_EQ(m_boxes->texts().size(), 1);
                EXPECT_TRUE(m_boxes->texts()[0].contains(QLatin1String("AllowInvalidCertificates")))
                    << m_boxes->texts()[0].toStdString();
                EXPECT_TRUE(log.contains(QStringLiteral("Error,GetStatus，nRet="))) << log.toStdString();
                const QString line =
                    QStringLiteral("ERROR,CWebServiceClient,TLS connection to \"127.0.0.1\" failed: ");
                ASSERT_TRUE(log.contains(line)) << log.toStdString();
                const QString rest =
                    log.mid(log.indexOf(line) + line.size()).section(QLatin1Char('\n'), 0, 0);
                EXPECT_TRUE(rest.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
                    << rest.toStdString();
            }
        }
    }
}

// A TLS failure says nothing about whether the main address is up, and a
// plain backup is exactly where an attacker on the path wants the digest to
// go: receiving never leaves an https main address for a plain-http backup,
// whether the main address failed in its handshake, its certificate, or
// otherwise. A backup on https is still taken.
TEST_F(ServiceTls, ReceivingNeverFallsBackFromHttpsToAPlainBackup) {
    m_main->script("mo", LoopbackAnswer::Text("1"));
    m_backup->script("mo", LoopbackAnswer::Text("1"));
    LoopbackTlsFront front(m_main->port());
    ASSERT_TRUE(front.isRunning()) << front.errorString().toStdString();
    LoopbackTlsFront otherHost(m_main->port(), QStringLiteral("service.example.com"));
    ASSERT_TRUE(otherHost.isRunning()) << otherHost.errorString().toStdString();
    LoopbackTlsFront backupFront(m_backup->port());
    ASSERT_TRUE(backupFront.isRunning()) << backupFront.errorString().toStdString();
    TrustedAuthorities trust({front.certificatePath(), backupFront.certificatePath()});
    LoopbackTlsFront plainServer(m_main->port(), QStringLiteral("127.0.0.1"),
                                 LoopbackTlsFront::Certificate::None);
    ASSERT_TRUE(plainServer.isRunning()) << plainServer.errorString().toStdString();

    const struct {
        const char* name;
        std::string main;
        bool mainFaults; // the main service answers mo with a fault
        bool httpsBackup;
        bool switches;
        const char* told; // in the one box the user sees
    } cases[] = {
        {"certificate for another host", otherHost.url(), false, false, false, "AllowInvalidCertificates"},
        {"handshake refused (a plain server)", plainServer.url(), false, false, false, "TLS"},
        {"main answers with faults, plain backup", front.url(), true, false, false, "BackupEndpoint"},
        // Told once per run: the first case told of this server already.
        {"certificate for another host, https backup", otherHost.url(), false, true, false, nullptr},
        {"main answers with faults, https backup", front.url(), true, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopBackupSwitchThread();
        SetServiceUrl(c.main);
        ini::WriteString(m_folder->file("ServerInfo.ini"), "Deployment", "BackupEndpoint",
                         QString::fromStdString(c.httpsBackup ? backupFront.url() : m_backup->url()));
        m_main->script("mo", c.mainFaults ? LoopbackAnswer::SoapFault() : LoopbackAnswer::Text("1"));
        m_main->clear();
        m_backup->clear();
        m_boxes->clear();
        const qsizetype logStart = runLog().size();

        std::vector<RECV_MSG> messages;
        CWebServiceClient client(serial(), password());
        client.SetTimeoutCap(10);
        client.RecevieMSG(messages);
        const QString log = runLog().mid(logStart);

        EXPECT_EQ(IsBackupUrl(), c.switches);
        EXPECT_EQ(log.contains(QStringLiteral("主地址不通")), c.switches) << log.toStdString();
        if (c.switches) {
            ASSERT_EQ(m_backup->calls("mo").size(), 1u);
            EXPECT_EQ(m_backup->calls("mo")[0].field("pwd"), std::optional<std::string>(digest()));
        } else {
            EXPECT_TRUE(m_backup->calls().empty()) << "the digest reached the backup";
        }
        const QStringList boxes = m_boxes->texts();
        if (c.told) {
            ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(boxes[0].contains(QLatin1String(c.told))) << boxes[0].toStdString();
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The service address on https, and a peer there that refuses the
// handshake: whatever the session does (receive, reports, sends, the balance
// call and page, the start-up upload), not one request reaches any of the
// plain ports behind (the service's own, the backup and international one,
// the balance and version pages).
TEST_F(ServiceTls, ARefusedHandshakeSendsNothingToAPlainPort) {
    for (LoopbackMessagingService* service : {m_main.get(), m_backup.get()}) {
        service->script("mo", LoopbackAnswer::Text("1"));
        service->scriptPage("/GetBalance.ashx", LoopbackPage{200, "42"});
    }
    LoopbackTlsFront refusing(m_main->port(), QStringLiteral("127.0.0.1"),
                              LoopbackTlsFront::Certificate::None);
    ASSERT_TRUE(refusing.isRunning()) << refusing.errorString().toStdString();
    SetServiceUrl(refusing.url());

    CWebServiceClient client(serial(), password());
    client.SetTimeoutCap(10);
    std::vector<RECV_MSG> messages;
    EXPECT_EQ(client.RecevieMSG(messages), -1);
    std::vector<RECV_REPORT> reports;
    EXPECT_EQ(client.GetReport(reports), -1);
    std::string id;
    EXPECT_EQ(client.CallSmsSend(id, "13800000001", QStringLiteral("hi"), QString(), ""), -1);
    EXPECT_EQ(client.CallSmsSendIntl(id, "0044123456", QStringLiteral("hi"), QString(), ""), -1);
    EXPECT_EQ(client.CallBalanceTimed(), -1);
    QString balance;
    EXPECT_EQ(client.HttpGetBalance(balance), -3);
    EXPECT_EQ(client.UploadClientVersion("2.0"), -3);

    EXPECT_FALSE(IsBackupUrl());
    for (LoopbackMessagingService* service : {m_main.get(), m_backup.get()}) {
        EXPECT_TRUE(service->calls().empty());
        EXPECT_TRUE(service->pageRequests().empty());
    }
    EXPECT_GE(refusing.handshakes(1).size(), 1u);
}

// With the service on https every address that carries the account (the
// international and channel servers, the balance and version pages) must be
// https too: a plain one is refused, nothing reaches it, and the user is told
// which setting to correct. A built-in default follows the service to https.
// A deployment whose service is on plain http keeps plain addresses.
TEST_F(ServiceTls, OnAnHttpsServiceNoAddressThatCarriesTheAccountIsPlain) {
    m_main->script("GetStatus", LoopbackAnswer::Text("7"));
    m_backup->script("GetStatus", LoopbackAnswer::Text("7"));
    m_backup->script("qxSmsSend_g", LoopbackAnswer::Text("123"));
    m_backup->scriptPage("/GetBalance.ashx", LoopbackPage{200, "42"});
    m_main->scriptPage("/apis/rims-provider/snExt/synchro/saveCSV", LoopbackPage{200, "1"});
    LoopbackTlsFront front(m_main->port());
    ASSERT_TRUE(front.isRunning()) << front.errorString().toStdString();
    TrustedAuthorities trust({front.certificatePath()});
    const QString ini = m_folder->file("ServerInfo.ini");
    // The channel server is the main service's plain port.
    ini::WriteString(ini, "ExtServerAddress", "ExtAddress1",
                     QStringLiteral("127.0.0.1:%1").arg(m_main->port()));

    const struct {
        const char* name;
        const char* key;
        std::function<bool(CWebServiceClient&)> call; // true: the call succeeded
    } cases[] = {
        {"international send", "IntlEndpoint",
         [](CWebServiceClient& c) {
             std::string id;
             return c.CallSmsSendIntl(id, "0044123456", QStringLiteral("hi"), QString(), "") == 0;
         }},
        {"channel server", "ExtAddress1",
         [](CWebServiceClient& c) {
             SelectChannelServer(c, QStringLiteral("彩信"));
             return c.CallGetStatus() == 7;
         }},
        {"balance page", "BalanceUrl",
         [this](CWebServiceClient&) {
             ShowAccountBalance(serial(), password());
             return m_boxes->texts().value(0) == QStringLiteral("42");
         }},
        {"version upload", "VersionUploadUrl",
         [](CWebServiceClient& c) { return c.UploadClientVersion("2.0") == 0; }},
    };
    for (const bool httpsService : {true, false}) {
        SetServiceUrl(httpsService ? front.url() : m_main->url());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (httpsService ? ", https service" : ", plain service"));
            m_main->clear();
            m_backup->clear();
            m_boxes->clear();
            CWebServiceClient client(serial(), password());
            client.SetTimeoutCap(20);
            const bool succeeded = c.call(client);
            const QString boxes = m_boxes->texts().join(QLatin1Char('\n'));
            if (httpsService) {
                EXPECT_FALSE(succeeded);
                EXPECT_TRUE(m_main->calls().empty());
                EXPECT_TRUE(m_backup->calls().empty());
                EXPECT_TRUE(m_backup->pageRequests().empty());
                EXPECT_TRUE(m_main->pageRequests().empty());
                if (std::string_view(c.key) != "VersionUploadUrl") { // the start-up upload is silent
                    EXPECT_TRUE(boxes.contains(QLatin1String(c.key))) << boxes.toStdString();
                }
                EXPECT_TRUE(runLog().contains(QLatin1String(c.key)));
            } else {
                EXPECT_TRUE(succeeded) << boxes.toStdString();
            }
        }
    }
    // The service itself on https answers as ever.
    SetServiceUrl(front.url());
    CWebServiceClient client(serial(), password());
    EXPECT_EQ(client.CallGetStatus(), 7);

    // Built-in defaults follow the service's scheme; configured ones stay.
    ini::WriteString(ini, "Deployment", "BalanceUrl", QString());
    const QString https = QString::fromStdString(front.url());
    EXPECT_EQ(AccountAddress(DeploymentKey::BalanceUrl, https),
              QStringLiteral("https:") + DeploymentDefault(DeploymentKey::BalanceUrl).mid(5));
    EXPECT_EQ(AccountAddress(DeploymentKey::BalanceUrl, QStringLiteral("http://127.0.0.1/")),
              DeploymentDefault(DeploymentKey::BalanceUrl));
    EXPECT_EQ(AccountAddress(DeploymentKey::IntlEndpoint, https),
              QString::fromStdString(m_backup->url("/gjwebservice.asmx")));
}

// A refused certificate is told as one, with its reason, in both languages,
// on the service client's road and on libcurl's (the balance page), and the
// nothing of the account reaches the service.
TEST_F(ServiceTls, ARefusedCertificateIsToldWithItsReason) {
    m_main->script("GetStatus", LoopbackAnswer::Text("7"));
    m_backup->scriptPage("/GetBalance.ashx", LoopbackPage{200, "42"});
    LoopbackTlsFront untrusted(m_main->port());
    LoopbackTlsFront otherHost(m_main->port(), QStringLiteral("service.example.com"));
    LoopbackTlsFront expired(m_main->port(), QStringLiteral("127.0.0.1"),
                             LoopbackTlsFront::Certificate::Expired);
    LoopbackTlsFront balanceUntrusted(m_backup->port());
    LoopbackTlsFront balanceOtherHost(m_backup->port(), QStringLiteral("service.example.com"));
    LoopbackTlsFront balanceExpired(m_backup->port(), QStringLiteral("127.0.0.1"),
                                    LoopbackTlsFront::Certificate::Expired);
    for (LoopbackTlsFront* f :
         {&untrusted, &otherHost, &expired, &balanceUntrusted, &balanceOtherHost, &balanceExpired})
        ASSERT_TRUE(f->isRunning()) << f->errorString().toStdString();
    // Trusted: the other host's and the expired certificates, not the first.
    TrustedAuthorities trust({otherHost.certificatePath(), expired.certificatePath(),
                              balanceOtherHost.certificatePath(), balanceExpired.certificatePath()});
    const struct {
        const char* name;
        LoopbackTlsFront* service;
        LoopbackTlsFront* balance;
        const char* chinese;
        const char* english;
    } cases[] = {
        {"unknown issuer", &untrusted, &balanceUntrusted, "受信任的机构", "trusted authority"},
        {"host name mismatch", &otherHost, &balanceOtherHost, "主机名", "host name"},
        {"expired", &expired, &balanceExpired, "已过期", "expired"},
    };
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    for (const int language : {kLangChinese, kLangEnglish}) {
        ASSERT_TRUE(SetUiLanguage(language));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == kLangEnglish ? ", English" : ", Chinese"));
            const char* reason = language == kLangEnglish ? c.english : c.chinese;
            m_main->clear();
            m_backup->clear();
            m_boxes->clear();
            SetServiceUrl(c.service->url());
            ini::WriteString(m_folder->file("ServerInfo.ini"), "Deployment", "BalanceUrl",
                             QString::fromStdString(c.balance->url("/GetBalance.ashx")));
            CWebServiceClient client(serial(), password());
            client.SetTimeoutCap(20);
            EXPECT_EQ(client.CallGetStatus(), kResultNetworkFailure);
            ShowAccountBalance(serial(), password());
            EXPECT_TRUE(m_main->calls().empty());
            EXPECT_TRUE(m_backup->pageRequests().empty());
            const QStringList boxes = m_boxes->texts();
            ASSERT_EQ(boxes.size(), 2);
            for (const QString& box : boxes) {
                EXPECT_TRUE(box.contains(QString::fromUtf8(reason), Qt::CaseInsensitive))
                    << box.toStdString();
                EXPECT_TRUE(box.contains(QLatin1String("AllowInvalidCertificates"))) << box.toStdString();
                EXPECT_TRUE(box.contains(QStringLiteral("127.0.0.1:"))) << box.toStdString();
            }
        }
    }
}

} // namespace
