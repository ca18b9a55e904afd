// A service call made under an HttpCancelScope ends as soon as its
// HttpCancel is cancelled from another thread, whether it still waits for
// the connection or already for the answer: it fails as a network failure
// would, shows no error box, and a call that is not cancelled is answered as
// before.
#include "core/http.h"
#include "service/service_state.h"
#include "service/web_service_client.h"
#include "tests/support/service_fixture.h"
#include "tests/support/silent_service.h"
#include "tests/support/test_helpers.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using CallCancel = ServiceTest;

TEST_F(CallCancel, ACancelEndsTheCallInBoundWhereverItWaits) {
    const struct {
        const char* name;
        SilentServicePeer::Kind kind;
        bool cancelFirst;
        bool https;
    } cases[] = {
        {"waiting for the answer", SilentServicePeer::Kind::Deaf, false, false},
        {"waiting for the connection", SilentServicePeer::Kind::Unreachable, false, false},
        {"cancelled before the call", SilentServicePeer::Kind::Unreachable, true, false},
        // Connected, the client's hello written, the server's never comes.
        {"waiting for the TLS handshake", SilentServicePeer::Kind::Deaf, false, true},
        {"waiting for the connection of an https call", SilentServicePeer::Kind::Unreachable, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentServicePeer silent(c.kind);
        ASSERT_TRUE(silent.ok());
        SetServiceUrl(c.https ? "https://127.0.0.1:" + std::to_string(silent.port()) + "/webservice.asmx"
                              : silent.url());
        m_boxes->clear();
        HttpCancel cancel;
        if (c.cancelFirst)
            cancel.cancel();
        std::atomic<bool> started{false};
        std::atomic<int> result{0};
        QElapsedTimer sinceStart;
        sinceStart.start();
        std::thread worker([&] {
            CWebServiceClient client(serial(), password());
            // Without the cancel the call would wait this long.
            client.SetTimeoutCap(10);
            HttpCancelScope scope(cancel);
            started = true;
            result = client.CallGetStatus();
        });
        while (!started)
            std::this_thread::yield();
        // Long enough for the call to be waiting on its socket.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        cancel.cancel();
        worker.join();
        EXPECT_LT(sinceCancel.elapsed(), TimeBoundMs(2000));
        EXPECT_LT(sinceStart.elapsed(), TimeBoundMs(5000));
        EXPECT_EQ(result.load(), kResultNetworkFailure);
        EXPECT_TRUE(m_boxes->texts().isEmpty()) << "nobody waits for an abandoned call's error";
        EXPECT_TRUE(runLog().contains(QStringLiteral("Error,GetStatus，nRet="))) << "logged as before";
    }
}

TEST_F(CallCancel, ACallUnderAScopeThatIsNotCancelledIsAnsweredAsBefore) {
    m_main->script("GetStatus", LoopbackAnswer::Text("7"));
    HttpCancel cancel;
    int result = 0;
    std::thread worker([&] {
        HttpCancelScope scope(cancel);
        CWebServiceClient client(serial(), password());
        result = client.CallGetStatus();
    });
    worker.join();
    EXPECT_EQ(result, 7);
    EXPECT_EQ(m_main->calls("GetStatus").size(), 1u);
    // A connection refused is still the network failure it was, with its box.
    SetServiceUrl(ClosedEndpoint());
    std::thread refused([&] {
        HttpCancelScope scope(cancel);
        CWebServiceClient client(serial(), password());
        result = client.CallGetStatus();
    });
    refused.join();
    EXPECT_EQ(result, kResultNetworkFailure);
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("网络错误.")});
}

} // namespace
