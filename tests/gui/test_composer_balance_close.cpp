// Closing the e-mail or voice composer while its balance query is out waits
// for the answer a moment, as the SMS composer does, instead of leaving the
// query's worker running behind the closed window.
#include "core/deployment.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "platform/ini.h"
#include "platform/worker_thread.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace {

using ComposerBalanceOnClose = ServiceTest;

TEST_F(ComposerBalanceOnClose, ClosingWaitsForTheQueryInsteadOfLeavingItRunning) {
    RawHttpPeer slow;
    RawHttpReply reply;
    reply.bytes = RawHttpPeer::HttpAnswer(200, "text/plain", "100.5");
    reply.delayMs = 1500;
    slow.setReply(reply);
    ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("BalanceUrl"),
                     QString::fromStdString(slow.url("/GetBalance.ashx")));
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    } composers[] = {
        {"e-mail", [] { return std::make_unique<CDlgSendEmail>(); }},
        {"voice", [] { return std::make_unique<CDlgSendSound>(); }},
    };
    for (const auto& c : composers) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        const size_t asked = slow.requests().size();
        std::unique_ptr<QDialog> composer = c.make();
        composer->show();
        Click(*composer, "51028");
        ASSERT_TRUE(WaitUntil([&] { return slow.requests().size() > asked; },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        composer.reset();
        EXPECT_FALSE(AnyWorkerLeftRunning());
        // The answer still reaches the user.
        EXPECT_TRUE(WaitUntil([&] { return m_boxes->texts().contains(QStringLiteral("100.5")); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        ASSERT_TRUE(WaitUntil([] { return WorkersLeftRunningNow() == 0; },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
    }
}

} // namespace
