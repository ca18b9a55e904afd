// Downloads from a loopback server: names, statuses, lengths, redirects,
// HTTPS and cancelling.
#include "core/deployment.h"
#include "platform/ini.h"
#include "tests/support/test_helpers.h"
#include "tests/updater/updater_sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

using UpdaterDownload = UpdaterSandbox;

// Each row downloads to a ".qxf" name and checks the result, the status line and the day log. A
// short body (40 of 100 bytes) fails without a status line. A missing length and a chunked body
// are refused because their length is unknown. A 302 is followed only when it names a Location.
TEST_F(UpdaterDownload, AnswersOfTheServer) {
    const QByteArray chinese = "文件内容 with a blank";
    serve(QStringLiteral("upd/新 文件.txt"), chinese);
    serve(QStringLiteral("upd/plain.bin"), "plain body");
    const struct {
        const char* name;
        QString object;
        bool ok;
        QByteArray body;
        QString status; // status line after a failure ("" when none is set)
        QString logged;
    } cases[] = {
        {"chinese name with a blank", "/upd/新 文件.txt", true, chinese, "", ""},
        {"404", "/upd/none.txt", false, {}, "访问服务器失败！", "http服务器返回错误代码：404！"},
        {"short body", "/short-body", false, {}, "", "下载文件不完整！总长度=100,实际下载长度=40"},
        {"no length", "/no-length", false, {}, "访问服务器失败！", "获取文件长度失败！"},
        {"chunked", "/chunked", false, {}, "访问服务器失败！", "获取文件长度失败！"},
        {"followed 302", "/redirect/upd/plain.bin", true, "plain body", "", "HTTP重定向，代码：302！"},
        {"302 without Location", "/redirect-bare", false, {}, "", "HTTP重定向，代码：302！"},
    };
    for (const auto& c : cases) {
        RecordingView view;
        CBrannockEngine engine(view, prog(), true);
        // Start takes the description URL; DownLoadFile then fetches object paths from the same
        // server.
        engine.Start(server().url(QStringLiteral("/upd/update.dat")));
        QString local = prog(QStringLiteral("temp/got.txt.qxf"));
        // `local` goes in and out: on return it holds the name without ".qxf", whether or not the
        // download succeeded.
        const bool ok = engine.DownLoadFile(c.object, local);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(local, prog(QStringLiteral("temp/got.txt"))) << c.name; // ".qxf" dropped for the caller
        if (c.ok) {
            EXPECT_EQ(Read(local), c.body) << c.name;
        } else {
            EXPECT_FALSE(QFileInfo::exists(local)) << c.name; // nothing partial to install
            EXPECT_EQ(engine.statusText(), c.status) << c.name;
        }
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(dayLog().contains(c.logged)) << c.name;
        }
        QFile::remove(local);
    }
    // The request path went out as UTF-8, escaped, with the time stamp.
    bool seen = false;
    for (const auto& r : server().requests(7))
        if (r.path == QStringLiteral("/upd/%E6%96%B0%20%E6%96%87%E4%BB%B6.txt"))
            seen = r.query.startsWith(QStringLiteral("a="));
    EXPECT_TRUE(seen);
}

// A link to a file outside sits where the download will land. It must be replaced by a regular
// file holding the body, and the sentinel must stay unchanged.
TEST_F(UpdaterDownload, APlantedLinkAtTheTargetIsReplacedNotFollowed) {
    serve(QStringLiteral("upd/plain.bin"), "plain body");
    QDir().mkpath(prog(QStringLiteral("temp")));
    const QString local = prog(QStringLiteral("temp/plain.bin"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside(QStringLiteral("sentinel.txt"))).constData(),
                        QFile::encodeName(local).constData()),
              0);
    RecordingView view;
    CBrannockEngine engine(view, prog(), true);
    engine.Start(server().url(QStringLiteral("/upd/update.dat")));
    QString target = local;
    EXPECT_TRUE(engine.DownLoadFile(QStringLiteral("/upd/plain.bin"), target));
    EXPECT_FALSE(QFileInfo(local).isSymLink());
    EXPECT_EQ(Read(local), "plain body");
    expectUntouched();
}

TEST_F(UpdaterDownload, SelfSignedHttpsOnlyWithTheSwitch) {
    LoopbackHttpServer https(LoopbackHttpServer::Scheme::Https);
    ASSERT_TRUE(https.isRunning()) << https.errorString().toStdString();
    // An empty ini is written first so WriteString has a file to update in each pass.
    Write(prog(QStringLiteral("ServerInfo.ini")), "");
    // With the switch at 0 the self-signed certificate is refused; at 1 the same download
    // succeeds.
    for (bool allow : {false, true}) {
        ini::WriteString(prog(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                         QStringLiteral("AllowInvalidCertificates"),
                         allow ? QStringLiteral("1") : QStringLiteral("0"));
        RecordingView view;
        CBrannockEngine engine(view, prog(), true);
        engine.Start(https.url(QStringLiteral("/x/update.dat")));
        QString local = prog(QStringLiteral("temp/short"));
        EXPECT_EQ(engine.DownLoadFile(QStringLiteral("/short"), local), allow);
        if (allow) {
            EXPECT_EQ(Read(local), LoopbackHttpServer::shortBody());
        } else {
            // Told as a refused certificate, not as a server that is down.
            EXPECT_TRUE(
                engine.statusText().contains(QStringLiteral("证书被拒绝：证书不是受信任的机构签发的")))
                << engine.statusText().toStdString();
            EXPECT_TRUE(engine.statusText().contains(QLatin1String("AllowInvalidCertificates=1")));
        }
    }
}

// The host lies under the reserved .invalid name. An unchanged TransferCount shows that neither
// the check nor the download started a transfer for it.
TEST_F(UpdaterDownload, RefusedHostIsNeverLookedUp) {
    RecordingView view;
    CBrannockEngine engine(view, prog(), false);
    const int before = CBrannockEngine::TransferCount();
    engine.Start(QStringLiteral("http://update.corvelane.invalid/upd/update.dat"));
    engine.CheckUpdate();
    QString local = prog(QStringLiteral("temp/x"));
    EXPECT_FALSE(engine.DownLoadFile(QStringLiteral("/upd/x"), local));
    EXPECT_EQ(CBrannockEngine::TransferCount(), before);
    EXPECT_EQ(haveNew(), QStringLiteral("0"));
}

TEST_F(UpdaterDownload, CancelStopsATransferAtOnce) {
    RecordingView view;
    CBrannockEngine engine(view, prog(), true);
    // The view cancels through the engine on its third pump, partway into a body that would take
    // 50 s to send.
    view.engine = &engine;
    view.abortAtPump = 3;
    engine.Start(server().url(QStringLiteral("/upd/update.dat")));
    QString local = prog(QStringLiteral("temp/slow"));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(engine.DownLoadFile(QStringLiteral("/slow"), local));
    EXPECT_LT(t.elapsed(), TimeBoundBelowMs(5000, 50000)); // the whole body would take 50 s
    // A cancelled download leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(local));
}

} // namespace
