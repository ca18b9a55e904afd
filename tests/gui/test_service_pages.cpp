// The windows of the service's web pages: the information pane (a page that
// loads nothing by itself, links to the browser), the self-service and
// administration view, the network disk, About and the disclaimer.
#include "core/account.h"
#include "core/app_globals.h"
#include "core/deployment.h"
#include "core/string_table.h"
#include "gui/channels/res_book_dialog.h"
#include "gui/main/about_dialog.h"
#include "gui/main/net_mgt_view.h"
#include "gui/main/net_store_dialog.h"
#include "gui/shell/gui_globals.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/information_pane.h"
#include "gui/widgets/my_static.h"
#include "platform/msgbox.h"
#include "platform/url_open.h"
#include "service/service_state.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/http_server.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"
#include "tests/support/tls_front.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The account's serial and password are put in place by SetUp. The expected addresses below are
// built from them: the password's "&" becomes "%26" in the administration query, and its
// upper-case MD5 goes in the self-service query.
const QString kSerial = QStringLiteral("SN-0042");
const QString kPassword = QStringLiteral("Plain&Secret");

// Each test runs in its own program folder. SetUp sends every address the code would open to
// m_opened instead of a browser, and installs a known account. TearDown puts back the previous
// opener and account before the base class tears the folder down.
class ServicePages : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The opener this replaces is kept so TearDown can restore it. The lambda returns true, so
        // callers always see the open as succeeding.
        m_previousOpener = SetUrlOpener([this](const QString& url) {
            m_opened.push_back(url);
            return true;
        });
        // The global account is saved before it is replaced, so the next test starts from the same
        // account as this one did.
        m_previousAccount = g_pAccount.get();
        AccountFields account;
        account[kAccountSerial] = kSerial;
        account[kAccountPassword] = kPassword;
        g_pAccount.set(account);
    }
    void TearDown() override {
        // Both globals are restored before ProgramFolderTest::TearDown, the reverse of the order
        // SetUp set them up in.
        SetUrlOpener(m_previousOpener);
        g_pAccount.set(m_previousAccount);
        ProgramFolderTest::TearDown();
    }

    // Configures both hosts in [Deployment]. Tests that skip this see only the unconfigured
    // defaults, so every page that needs a host fails to open.
    void configureHosts() {
        m_folder->writeFile(QStringLiteral("ServerInfo.ini"),
                            "[Deployment]\nSelfServiceHost=self.example.com\nWebHost=www.example.com\n");
    }

    // Fetches `url` into the pane and waits for the outcome.
    static bool FetchAndWait(InformationPane& pane, const QString& url) {
        // Both flags are captured by reference. The connection is dropped before returning, so the
        // lambda never runs after these locals are gone.
        bool finished = false;
        bool ok = false;
        auto connection = QObject::connect(&pane, &InformationPane::fetchFinished, [&](bool result) {
            finished = true;
            ok = result;
        });
        // fetch returns false when it refuses to start, for example for an empty address or while
        // another fetch runs. A refusal fails here and the wait below then times out.
        EXPECT_TRUE(pane.fetch(url));
        // The wait is bounded by TimeBoundMs(15000), so a fetch that never finishes fails the test
        // instead of hanging it.
        EXPECT_TRUE(WaitUntil([&] { return finished; }, std::chrono::milliseconds(TimeBoundMs(15000))));
        QObject::disconnect(connection);
        return ok;
    }

    // Every address handed to the opener, in call order. Tests clear it before each case and count
    // its entries.
    std::vector<QString> m_opened;
    UrlOpener m_previousOpener;
    AccountFields m_previousAccount;
};

// ---------------------------------------------------------------- information pane

// A resource with something in it: a picture or bytes, as the document keeps them.
bool HasData(const QVariant& resource) {
    // An invalid variant means the document holds no resource under that name.
    if (!resource.isValid())
        return false;
    // Byte arrays and strings count only when non-empty. Any other valid type, such as an image or
    // pixmap, counts as loaded data.
    if (resource.typeId() == QMetaType::QByteArray)
        return !resource.toByteArray().isEmpty();
    if (resource.typeId() == QMetaType::QString)
        return !resource.toString().isEmpty();
    return true; // an image, a pixmap
}

// Shows that the pane fetches only the page it is told to. It never loads images, style sheets or
// HTML named by the page, neither from disk nor from the server.
TEST_F(ServicePages, InformationPaneLoadsNothingByItself) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();

    // A real picture on disk: a plain text browser would show it.
    QImage image(4, 4, QImage::Format_RGB32);
    // The image is filled so that the saved file is a complete, readable picture.
    image.fill(Qt::red);
    const QString picture = m_folder->file(QStringLiteral("local.png"));
    ASSERT_TRUE(image.save(picture));
    const QUrl pictureUrl = QUrl::fromLocalFile(picture);
    {
        // A plain QTextBrowser is the baseline: it does resolve the local picture, so the pane's
        // empty results below come from the pane itself.
        QTextBrowser plain;
        plain.setHtml(QStringLiteral("<img src=\"%1\">").arg(pictureUrl.toString()));
        ASSERT_TRUE(HasData(plain.document()->resource(QTextDocument::ImageResource, pictureUrl)))
            << "the check below would prove nothing";
    }

    InformationPane pane;
    // loadResource is called directly for each of the three resource types, and every one must
    // come back empty for a local picture.
    for (int type :
         {QTextDocument::ImageResource, QTextDocument::StyleSheetResource, QTextDocument::HtmlResource})
        EXPECT_FALSE(HasData(pane.loadResource(type, pictureUrl))) << type;
    // Putting the same image tag into the pane's own HTML still leaves the image unloaded.
    pane.setHtml(QStringLiteral("<img src=\"%1\">").arg(pictureUrl.toString()));
    EXPECT_FALSE(HasData(pane.document()->resource(QTextDocument::ImageResource, pictureUrl)));

    // The served page names a local file, a remote picture and a style sheet.
    ASSERT_TRUE(FetchAndWait(pane, server.url(QStringLiteral("/inform"))));
    // The text check proves that the served page really reached the pane before the request count
    // is checked.
    EXPECT_TRUE(pane.toPlainText().contains(QString::fromUtf8("通知 notice")))
        << pane.toPlainText().toStdString();
    // Showing the pane and pumping events twice, with a pause between, gives any deferred resource
    // load time to reach the server.
    pane.resize(400, 300);
    pane.show();
    QApplication::processEvents();
    QThread::msleep(300);
    QApplication::processEvents();
    // Only one request was recorded, for the page itself. So the remote picture and style sheet
    // named in it were never requested.
    const auto requests = server.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, QStringLiteral("/inform"));
}

TEST_F(ServicePages, InformationPaneReadsAtMostOneMebibyte) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    InformationPane pane;
    // The server sends 2 MiB of the single-byte "a", so the character count of the text equals the
    // byte limit. The page is cut to that size, not refused, and the fetch counts as a success.
    ASSERT_TRUE(FetchAndWait(pane, server.url(QStringLiteral("/big-page")))); // 2 MiB of "a"
    EXPECT_EQ(pane.toPlainText().size(), InformationPane::kMaxPageBytes);
    // After a truncated fetch the pane is no longer busy, so a new fetch may start.
    EXPECT_FALSE(pane.fetching());
}

TEST_F(ServicePages, InformationPaneFailureKeepsThePageAndLogs) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    InformationPane pane;
    // This text must survive every failed fetch below.
    pane.setHtml(QStringLiteral("<p>before</p>"));
    // Three failures: a host left at an ".invalid" default is refused before any request; a 404 is
    // logged with its status; an empty page fails without a log line that the test checks.
    const struct {
        const char* what;
        QString url;
        const char* logged;
    } cases[] = {
        {"unconfigured host", QStringLiteral("http://inform.corvelane.invalid/page"),
         "ERROR,HttpGet,host not configured"},
        {"404", server.url(QStringLiteral("/missing")), "ERROR,HttpGet,HTTP status 404"},
        {"empty page", server.url(QStringLiteral("/empty")), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(FetchAndWait(pane, c.url));
        // A failed fetch never replaces or clears the page already shown.
        EXPECT_EQ(pane.toPlainText(), QStringLiteral("before"));
        if (c.logged) {
            EXPECT_TRUE(runLog().contains(QLatin1String(c.logged))) << runLog().toStdString();
        }
    }
    // An empty address is refused at once and no fetch starts.
    EXPECT_FALSE(pane.fetch(QString()));
    // Only the two pages of the loopback server were asked for.
    EXPECT_EQ(server.requests(2).size(), 2u);
}

// Clicked links go to the opener only for http and https. Schemes are lower-cased and a relative
// link is resolved against the page's own address. File, javascript and mailto links open nothing.
TEST_F(ServicePages, InformationPaneLinksOpenOnlyWebAddresses) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    InformationPane pane;
    ASSERT_TRUE(FetchAndWait(pane, server.url(QStringLiteral("/inform"))));
    const struct {
        QString link;
        QString opened; // empty: nothing opens
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:9/more"), QStringLiteral("http://127.0.0.1:9/more")},
        {QStringLiteral("HTTPS://example.com/a?b=1"), QStringLiteral("https://example.com/a?b=1")},
        {QStringLiteral("/relative"), server.url(QStringLiteral("/relative"))},
        {QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("mailto:someone@example.com"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        m_opened.clear();
        // Emitting the signal drives the pane's link handler without synthesising mouse events.
        emit pane.anchorClicked(QUrl(c.link));
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(m_opened.empty());
        } else {
            ASSERT_EQ(m_opened.size(), 1u);
            EXPECT_EQ(m_opened[0], c.opened);
        }
    }
    // A link of the page, clicked for real, does not navigate the pane.
    const QString page = pane.toHtml();
    emit pane.anchorClicked(QUrl(QStringLiteral("http://127.0.0.1:9/more")));
    QApplication::processEvents();
    EXPECT_EQ(pane.toHtml(), page);
}

TEST_F(ServicePages, InformationPaneGoesWhileAFetchWaits) {
    // The pane goes while its fetch may still run: the worker is stopped and
    // joined, and its page never reaches the destroyed pane.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    auto pane = std::make_unique<InformationPane>();
    ASSERT_TRUE(pane->fetch(server.url(QStringLiteral("/big-page"))));
    // A second fetch is refused while the first may still be running.
    EXPECT_FALSE(pane->fetch(server.url(QStringLiteral("/inform")))); // one at a time
    // Destroying the pane mid-fetch, then pumping events, delivers anything queued for it. The
    // test passes if neither step touches the freed pane.
    pane.reset();
    QApplication::processEvents();
}

// ---------------------------------------------------------------- web-site view and network disk

TEST_F(ServicePages, NetMgtNamesItsPageAndOpensItOnlyOnTheButton) {
    configureHosts();
    // The upper-case MD5 of the password's local 8-bit bytes. It is placed in "pwd=" as is.
    const QString digest = QString::fromStdString(UpperMd5(kPassword.toLocal8Bit()));
    // Node code 1000006000 names the self-service list: serial, digest and flag=list. Code
    // 1000006001 names the administration login: the raw serial and the percent-encoded password,
    // where "Plain&Secret" becomes "Plain%26Secret".
    const struct {
        qint64 code;
        QString name;
        QString url;
    } cases[] = {
        {1000006000, QString::fromUtf8("自助服务列表"),
         QStringLiteral("http://self.example.com/login.aspx?sn=SN-0042&pwd=") + digest +
             QStringLiteral("&flag=list")},
        {1000006001, QString::fromUtf8("管理后台"),
         QStringLiteral("http://www.example.com/admin/index.php/index/login.html?admin_user=SN-0042&"
                        "admin_pass=Plain%26Secret")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_opened.clear();
        // A fresh view for each case, so nothing carries over from the previous code.
        CDlgNetMGT view;
        view.SetNodeCode(c.code);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(Child<QLabel>(view, "pageName")->text(), c.name);
        // Showing the view sets its page name but opens nothing; only the button opens the page.
        EXPECT_TRUE(m_opened.empty());
        Click(view, "openInBrowser");
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0], c.url);
    }
    // Shown or not, the view never puts an address on screen or in the log.
    EXPECT_FALSE(runLog().contains(QLatin1String("admin_pass"))) << runLog().toStdString();
    // The plain password must not appear in the log either, not just the query key.
    EXPECT_FALSE(runLog().contains(QLatin1String("Secret")));
}

TEST_F(ServicePages, UnconfiguredHostsOpenNothingAndLogWithoutTheQuery) {
    // No ServerInfo.ini: the hosts are the ".invalid" defaults.
    CDlgNetMGT view;
    // One view is reused for two codes. Without ServerInfo.ini both pages lack a host, so
    // OnOpenInBrowser returns false each time.
    for (qint64 code : {1000006000LL, 1000006500LL}) {
        view.SetNodeCode(code);
        EXPECT_FALSE(view.OnOpenInBrowser());
    }
    CDlgNetStore store;
    store.show();
    QApplication::processEvents();
    // The network disk also fails to open when shown, and reports that through pageOpened.
    EXPECT_FALSE(store.pageOpened());
    EXPECT_TRUE(m_opened.empty());

    const QString log = runLog();
    // Exactly three failure lines: two from the view and one from the store.
    EXPECT_EQ(log.count(QLatin1String("ERROR,OpenServicePage,host not configured")), 3) << log.toStdString();
    // The logged address keeps its path and ends there, at the line break, so the query with the
    // credentials is dropped.
    EXPECT_TRUE(log.contains(QLatin1String("/admin/index.php/index/login.html\r\n")));
    // Neither the credentials nor their query keys may reach the log.
    for (const char* secret : {"admin_pass", "Secret", "SN-0042", "pwd="})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

// A page whose host was never configured says so in one message that names
// the key of ServerInfo.ini to set; a configured host of another page does
// not silence it, and a configured page opens without a word.
TEST_F(ServicePages, AnUnconfiguredPageNamesTheKeyToSet) {
    // One message template, in which %1 is replaced by the name of the missing ServerInfo.ini key.
    const QString tell =
        QString::fromUtf8("尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 %1。");
    // Records every message box shown while it lives, instead of displaying it.
    MessageBoxRecorder boxes;
    // Only the web site: the self-service pages still have no host.
    m_folder->writeFile(QStringLiteral("ServerInfo.ini"), "[Deployment]\nWebHost=www.example.com\n");
    // With only WebHost set, code 1000006000 needs SelfServiceHost: it shows one box and opens
    // nothing. Code 1000007000 uses the configured host: it opens once and shows no box.
    const struct {
        qint64 code;
        QStringList boxes;
        size_t opened;
    } cases[] = {
        {1000006000, {tell.arg(QStringLiteral("SelfServiceHost"))}, 0},
        {1000007000, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        boxes.clear();
        m_opened.clear();
        CDlgNetMGT view;
        view.SetNodeCode(c.code);
        view.show();
        QApplication::processEvents();
        Click(view, "openInBrowser");
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(m_opened.size(), c.opened);
        // Each box shown carries the warning icon bit.
        for (const MessageBoxRequest& box : boxes.shown())
            EXPECT_EQ(box.type & mb::IconWarning, unsigned(mb::IconWarning));
    }

    // The network disk tells it in its own note, without a box.
    boxes.clear();
    CDlgNetStore store;
    store.show();
    QApplication::processEvents();
    // The store reports failure through pageOpened and its "note" label: a fixed first line, then
    // the same message as the box.
    EXPECT_FALSE(store.pageOpened());
    EXPECT_EQ(Child<QLabel>(store, "note")->text(),
              QString::fromUtf8("无法打开网络硬盘页面。\n") + tell.arg(QStringLiteral("SelfServiceHost")));
    EXPECT_TRUE(boxes.texts().isEmpty());

    // Nothing configured: the administration names its own key.
    QFile::remove(m_folder->file(QStringLiteral("ServerInfo.ini")));
    m_opened.clear();
    CDlgNetMGT administration;
    administration.SetNodeCode(1000007000);
    administration.show();
    QApplication::processEvents();
    Click(administration, "openInBrowser");
    // With no file at all, code 1000007000 names WebHost, the key its own page depends on.
    EXPECT_EQ(boxes.texts(), QStringList{tell.arg(QStringLiteral("WebHost"))});

    // And in the user's language.
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    // The destructor restores Chinese even if an assertion returns from the test early.
    struct ChineseAgain {
        ~ChineseAgain() { SetUiLanguage(kLangChinese); }
    } chineseAgain;
    boxes.clear();
    // The same window is clicked again after the switch. The message is built at click time, so it
    // comes out in the current language.
    Click(administration, "openInBrowser");
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral(
                                 "No server is configured: set WebHost in [Deployment] of ServerInfo.ini.")});
    // Still empty since the clear before the administration view was made, because both of its
    // clicks failed.
    EXPECT_TRUE(m_opened.empty());
}

// The composers' report pages: each names its own key when never configured.
TEST_F(ServicePages, ReportPagesNameTheirKeyWhenNeverConfigured) {
    MessageBoxRecorder boxes;
    // Only VoiceReportUrl is configured; the fax and mail report pages stay unset.
    m_folder->writeFile(QStringLiteral("ServerInfo.ini"),
                        "[Deployment]\nVoiceReportUrl=http://www.example.com/voicereport.aspx\n");
    const struct {
        DeploymentKey key;
        QStringList boxes;
    } cases[] = {
        {DeploymentKey::FaxReportUrl,
         {QString::fromUtf8(
             "尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 FaxReportUrl。")}},
        {DeploymentKey::MailReportUrl,
         {QString::fromUtf8(
             "尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 MailReportUrl。")}},
        {DeploymentKey::VoiceReportUrl, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DeploymentKeyName(c.key).toStdString());
        boxes.clear();
        m_opened.clear();
        // OpenDeploymentReportPage returns true exactly when no box is expected. In that case it
        // opens the page once; otherwise it opens nothing.
        EXPECT_EQ(OpenDeploymentReportPage(c.key), c.boxes.isEmpty());
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(m_opened.size(), c.boxes.isEmpty() ? 1u : 0u);
    }
}

// A report page is opened with the account's password: while the service is
// on https a plain-http page is refused with a box naming its key, an https
// one opens, and a built-in address follows the service to https.
TEST_F(ServicePages, ReportPagesFollowAnHttpsService) {
    MessageBoxRecorder boxes;
    m_folder->writeFile(QStringLiteral("ServerInfo.ini"),
                        "[Deployment]\nVoiceReportUrl=http://www.example.com/voicereport.aspx\n"
                        "FaxReportUrl=https://www.example.com/faxreport.aspx\n");
    // Puts the service address back to empty at scope exit, whatever the test's outcome.
    struct PlainServiceAgain {
        ~PlainServiceAgain() { SetServiceUrl(std::string()); }
    } plainAgain;
    // From here on the service runs on https, which changes which report pages may open.
    SetServiceUrl("https://service.example.com/webservice.asmx");

    // The configured plain-http voice page is refused, with one box that names its key.
    EXPECT_FALSE(OpenDeploymentReportPage(DeploymentKey::VoiceReportUrl));
    EXPECT_TRUE(m_opened.empty());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String("VoiceReportUrl"))) << boxes.texts()[0].toStdString();

    boxes.clear();
    // The https fax page opens, and its address gets the account query, starting with "sn=".
    EXPECT_TRUE(OpenDeploymentReportPage(DeploymentKey::FaxReportUrl));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_TRUE(m_opened[0].startsWith(QLatin1String("https://www.example.com/faxreport.aspx?sn=")));
    EXPECT_TRUE(boxes.texts().isEmpty());

    EXPECT_EQ(AccountAddress(DeploymentKey::MailReportUrl, QStringLiteral("https://service.example.com/")),
              QStringLiteral("https:") + DeploymentDefault(DeploymentKey::MailReportUrl).mid(5));

    // A deployment with its service on plain http keeps its plain pages.
    SetServiceUrl("http://service.example.com/webservice.asmx");
    m_opened.clear();
    // Once the service is plain http again, the same http voice page opens.
    EXPECT_TRUE(OpenDeploymentReportPage(DeploymentKey::VoiceReportUrl));
    EXPECT_EQ(m_opened.size(), 1u);
}

// A page the pane cannot load because its server's certificate was refused
// says so in the pane, with the reason.
TEST_F(ServicePages, InformationPaneTellsARefusedCertificate) {
    // Two https servers, but only the other one's certificate is trusted, so the server's
    // certificate is refused.
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    LoopbackHttpServer other(LoopbackHttpServer::Scheme::Https);
    ASSERT_TRUE(other.isRunning()) << other.errorString().toStdString();
    TrustedAuthorities trust({other.certificatePath()}); // not the server's
    InformationPane pane;
    EXPECT_FALSE(FetchAndWait(pane, server.url(QStringLiteral("/short"))));
    const QString text = pane.toPlainText();
    // The pane explains the refusal: it names trusted authorities and the
    // AllowInvalidCertificates=1 setting.
    EXPECT_TRUE(text.contains(QStringLiteral("受信任的机构"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("AllowInvalidCertificates=1"))) << text.toStdString();
    // No HTTP request reached the server, because the connection failed before any request was
    // sent.
    EXPECT_TRUE(server.requests().empty());
}

// The disk page opens when the window is first shown, not when it is constructed. Its address
// carries the serial and ends with flag=hard.
TEST_F(ServicePages, NetStoreOpensTheDiskWhenItShows) {
    configureHosts();
    CDlgNetStore store;
    EXPECT_EQ(store.windowTitle(), QString::fromUtf8("网络硬盘"));
    EXPECT_TRUE(m_opened.empty());
    store.show();
    QApplication::processEvents();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_TRUE(m_opened[0].startsWith(QLatin1String("http://self.example.com/login.aspx?sn=SN-0042&pwd=")));
    EXPECT_TRUE(m_opened[0].endsWith(QLatin1String("&flag=hard")));
    EXPECT_TRUE(store.pageOpened());
    // Shown again: not opened twice.
    store.hide();
    store.show();
    QApplication::processEvents();
    EXPECT_EQ(m_opened.size(), 1u);
    // Escape closes the dialog with IDCANCEL as its result.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&store, &esc);
    EXPECT_EQ(store.result(), IDCANCEL);
}

// ---------------------------------------------------------------- About and disclaimer

struct OemTexts {
    // The six OEM globals, in the same order OemScope saves and sets them.
    QString title, copyright, url, phone, hotLine, nationwide;
};

// Copies the six OEM globals, sets the given texts, and restores the copies on destruction, so no
// test leaks its branding into the next. Passing {} sets all six to empty strings.
class OemScope {
public:
    explicit OemScope(const OemTexts& t)
        : m_saved{g_strAppTitle,     g_strCopyright, g_strCompanyUrl,
                  g_strCompanyPhone, g_strHotLine,   g_strNationwidePhone} {
        Set(t);
    }
    ~OemScope() { Set(m_saved); }

private:
    static void Set(const OemTexts& t) {
        g_strAppTitle = t.title;
        g_strCopyright = t.copyright;
        g_strCompanyUrl = t.url;
        g_strCompanyPhone = t.phone;
        g_strHotLine = t.hotLine;
        g_strNationwidePhone = t.nationwide;
    }
    OemTexts m_saved;
};

// Sends a left-button press and release at local point (2,2), synchronously. The release reports
// no buttons still held, as a real click does.
void ClickLabel(QWidget* label) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
}

TEST_F(ServicePages, AboutShowsTheOemTextsAsPlainText) {
    // The title holds markup, which the plain-text checks below must show literally.
    const OemScope oem({QStringLiteral("<b>Reseller</b> SMS"), QString::fromUtf8("© 2026 Reseller"),
                        QStringLiteral("www.reseller.example"), QStringLiteral("Tel 010-1"),
                        QStringLiteral("Hot 400-2"), QStringLiteral("Free 800-3")});
    CDlgAbout about;
    // The version is displayed as "4.61".
    about.SetVersion(4.61);
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("关于"));
    // Label object names paired with the text each must show.
    const struct {
        const char* id;
        QString text;
    } labels[] = {
        {"1129", g_strAppTitle},        {"1081", QStringLiteral("4.61")}, {"1043", g_strCopyright},
        {"1080", g_strCompanyUrl},      {"1130", g_strCompanyPhone},      {"1131", g_strHotLine},
        {"1132", g_strNationwidePhone},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.id);
        QLabel* label = Child<QLabel>(about, l.id);
        EXPECT_EQ(label->text(), l.text);
        // Every label uses plain text, so "<b>" in the title is never rendered as bold.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_FALSE(Child<QLabel>(about, "1156")->isHidden());
    EXPECT_FALSE(Child<QLabel>(about, "1155")->isHidden());

    // The web-address label is styled as a link: pointing hand cursor, underline and pure blue
    // text.
    CMyStatic* link = Child<CMyStatic>(about, "1080");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    about.show();
    QApplication::processEvents();
    ClickLabel(link);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], QStringLiteral("http://www.reseller.example"));

    // Button "1" closes the dialog with IDOK.
    Click(about, "1");
    EXPECT_EQ(about.result(), IDOK);
}

// The caption goes where the notice already begins with its word, in either
// language; elsewhere it stays.
TEST_F(ServicePages, AboutNeverSaysCopyrightTwice) {
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    const struct {
        int language;
        QString notice;
        bool captionShown;
    } cases[] = {
        {kLangEnglish, QStringLiteral("Copyright (C) Corvelane"), false},
        {kLangEnglish, QStringLiteral("  copyright 2026 Reseller"), false},
        {kLangEnglish, QString::fromUtf8("© 2026 Reseller"), true},
        {kLangChinese, QStringLiteral("Copyright (C) Corvelane"), true},
        {kLangChinese, QString::fromUtf8("版权所有 某公司"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice.toStdString());
        ASSERT_TRUE(SetUiLanguage(c.language));
        const OemScope oem({QStringLiteral("Reseller SMS"), c.notice, QStringLiteral("www.x.example"),
                            QStringLiteral("T"), QStringLiteral("H"), QStringLiteral("N")});
        CDlgAbout about;
        EXPECT_EQ(!Child<QLabel>(about, "1156")->isHidden(), c.captionShown);
        // The notice itself is always shown unchanged; only the caption comes and goes.
        EXPECT_EQ(Child<QLabel>(about, "1043")->text(), c.notice);
    }
}

TEST_F(ServicePages, AboutHidesEmptyLabelsAndKeepsTemplatesWithoutAName) {
    QStringList templates;
    {
        // With every OEM text empty, the labels show the dialog's own template texts. These are
        // saved to compare against below.
        const OemScope none({});
        CDlgAbout about;
        for (const char* id : {"1129", "1043", "1080", "1130", "1131", "1132"})
            templates << Child<QLabel>(about, id)->text();
    }
    {
        // No copyright and no web address: their labels go, a click opens nothing.
        const OemScope oem({QStringLiteral("Reseller SMS"), QString(), QString(), QStringLiteral("Tel"),
                            QStringLiteral("Hot"), QStringLiteral("Free")});
        CDlgAbout about;
        EXPECT_TRUE(Child<QLabel>(about, "1156")->isHidden());
        EXPECT_TRUE(Child<QLabel>(about, "1155")->isHidden());
        // With no web address, clicking the link opens nothing and reports false.
        EXPECT_FALSE(about.OnClickLink());
        EXPECT_EQ(Child<QLabel>(about, "1129")->text(), QStringLiteral("Reseller SMS"));
    }
    {
        // No product name: every other OEM text is ignored, every label stays.
        const OemScope oem({QString(), QStringLiteral("C"), QStringLiteral("www.x.example"),
                            QStringLiteral("T"), QStringLiteral("H"), QStringLiteral("N")});
        // An empty product name makes the dialog ignore all OEM texts. Every label then equals its
        // template and both captions stay visible.
        CDlgAbout about;
        QStringList shown;
        for (const char* id : {"1129", "1043", "1080", "1130", "1131", "1132"})
            shown << Child<QLabel>(about, id)->text();
        EXPECT_EQ(shown, templates);
        EXPECT_EQ(templates.first(), QString::fromUtf8("群发短信客户端"));
        EXPECT_FALSE(Child<QLabel>(about, "1156")->isHidden());
        EXPECT_FALSE(Child<QLabel>(about, "1155")->isHidden());
    }
}

TEST_F(ServicePages, AboutLinkOpensOnlyWebAddresses) {
    const struct {
        QString url;
        QString opened; // empty: nothing opens
    } cases[] = {
        {QStringLiteral("www.example.com"), QStringLiteral("http://www.example.com")},
        {QStringLiteral(" https://example.com/about "), QStringLiteral("https://example.com/about")},
        {QString(), QString()},
        {QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("/usr/bin/xterm"), QString()},
        {QStringLiteral("ftp://example.com/"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const OemScope oem({QStringLiteral("Name"), QString(), c.url, QString(), QString(), QString()});
        m_opened.clear();
        CDlgAbout about;
        // OnClickLink returns true only when an address was handed to the opener.
        EXPECT_EQ(about.OnClickLink(), !c.opened.isEmpty());
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(m_opened.empty());
        } else {
            ASSERT_EQ(m_opened.size(), 1u);
            EXPECT_EQ(m_opened[0], c.opened);
        }
    }
}

TEST_F(ServicePages, ResBookShowsItsStatementAndClosesWithCancel) {
    // The dialog is closed once with Escape and once through close(); both must hide it and leave
    // IDCANCEL.
    for (const char* how : {"escape", "close box"}) {
        SCOPED_TRACE(how);
        CDlgResBook book;
        EXPECT_EQ(book.windowTitle(), QString::fromUtf8("语音短信信息安全责任书"));
        EXPECT_FALSE(Child<QLabel>(book, "picture")->pixmap().isNull());
        EXPECT_FALSE(Child<QLabel>(book, "statement")->text().isEmpty());
        book.show();
        QApplication::processEvents();
        if (std::string(how) == "escape") {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&book, &esc);
        } else {
            book.close();
        }
        EXPECT_FALSE(book.isVisible());
        EXPECT_EQ(book.result(), IDCANCEL);
    }
}

// ---------------------------------------------------------------- English

TEST_F(ServicePages, EveryWindowSpeaksEnglish) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    struct ChineseAgain {
        ~ChineseAgain() { SetUiLanguage(kLangChinese); }
    } chineseAgain;
    // Empty OEM texts make About fall back to its own template texts, which must be in English.
    const OemScope templates({}); // About keeps its own texts
    CDlgAbout about;
    CDlgResBook book;
    CDlgNetStore store; // shown without a configured host: the note of failure
    store.show();
    QApplication::processEvents();
    CDlgNetMGT selfService;
    // selfService keeps its default node code, and the table expects that default to name the
    // self-service list.
    CDlgNetMGT administration;
    administration.SetNodeCode(1000006001);
    // Per window, object names paired with their expected English text. The disclaimer has no
    // named checks and is covered only by the scan for Chinese below.
    const struct {
        const char* name;
        QWidget* window;
        std::vector<std::pair<const char*, QString>> texts;
    } windows[] = {
        {"about",
         &about,
         {{"1129", "Mass messaging client"}, {"1156", "Copyright:"}, {"1155", "Website:"}, {"1", "OK"}}},
        {"disclaimer", &book, {}},
        {"network disk",
         &store,
         {{"2", "Close"},
          {"note", "The online storage page could not be opened.\n"
                   "No server is configured: set SelfServiceHost in [Deployment] of ServerInfo.ini."}}},
        {"self-service",
         &selfService,
         {{"pageName", "Self-service list"}, {"openInBrowser", "Open in browser"}}},
        {"administration", &administration, {{"pageName", "Administration"}}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        for (const auto& [id, text] : w.texts) {
            QWidget* control = Child<QWidget>(*w.window, id);
            // Controls that are not labels are read as buttons.
            const QString shown = qobject_cast<QLabel*>(control)
                                      ? static_cast<QLabel*>(control)->text()
                                      : static_cast<QAbstractButton*>(control)->text();
            EXPECT_EQ(shown.toStdString(), text.toStdString()) << id;
        }
        // Every text shown in each window must contain no Chinese, not only the texts named in the
        // table.
        for (const QString& shown : ShownTexts(*w.window))
            EXPECT_FALSE(HasChinese(shown)) << shown.toStdString();
    }
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(store.windowTitle(), QStringLiteral("Online storage"));
}

} // namespace
