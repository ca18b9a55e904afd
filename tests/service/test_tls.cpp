// The service over TLS: an https endpoint is reached through a TLS front on
// the loopback service. The certificate is checked against the trusted
// authorities and against the endpoint's host unless [Deployment]
// AllowInvalidCertificates says otherwise; a refused connection fails as a
// network failure does, with a log line that says why, and the service never
// sees the request (it carries the account's password). Both ways of
// connecting are covered: the runtime's own, and the client's cancellable one
// (a call under an HttpCancelScope).
#include "core/http.h"
#include "platform/ini.h"
#include "service/service_state.h"
#include "service/web_service_client.h"
#include "tests/support/service_fixture.h"
#include "tests/support/tls_front.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>
#include <thread>

namespace {

// OpenSSL's default trusted authorities come from this variable when it is
// set: the test trusts exactly the file it names, for the time it lives.
class TrustedAuthorities {
public:
    explicit TrustedAuthorities(const QString& file)
        : m_had(qEnvironmentVariableIsSet("SSL_CERT_FILE")), m_old(qgetenv("SSL_CERT_FILE")) {
        qputenv("SSL_CERT_FILE", file.toLocal8Bit());
        // Nothing from the system's folder of authorities either.
        qputenv("SSL_CERT_DIR", m_empty.path().toLocal8Bit());
    }
    ~TrustedAuthorities() {
        if (m_had)
            qputenv("SSL_CERT_FILE", m_old);
        else
            qunsetenv("SSL_CERT_FILE");
        qunsetenv("SSL_CERT_DIR");
    }

private:
    bool m_had;
    QByteArray m_old;
    QTemporaryDir m_empty;
};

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
            TrustedAuthorities trust(c.trusted == Trust::Front ? front.certificatePath()
                                                               : otherHost.certificatePath());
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
                EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("网络错误.")});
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

} // namespace
