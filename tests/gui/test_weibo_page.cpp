// The microblog page and its reply window against the loopback microblog
// peer, driven as a user would; and the page over the received messages of
// the real main window when the OEM file asks for it.
#include "gui/channels/weibo_dialog.h"

#include "core/app_globals.h"
#include "core/deployment.h"
#include "gui/main/main_window.h"
#include "gui/sms/received_record_view.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/multiline_list_box.h"
#include "platform/ini.h"
#include "platform/url_open.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"
#include "tests/support/weibo_peer.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Each path is where the page is expected to send a request. Tests register the peer's answers
// under these keys and compare the recorded request paths against them, so any request to another
// endpoint gets no prepared answer and fails the path checks.
const QString kTimelinePath = QStringLiteral("/2/statuses/user_timeline.json");
const QString kCommentsPath = QStringLiteral("/2/comments/show.json");
const QString kReplyPath = QStringLiteral("/2/comments/reply.json");
const QString kTokenPath = QStringLiteral("/oauth2/access_token");
// The redirect has its own query "?a=1". StoredTokenDecidesTheStart decodes redirect_uri from the
// authorise URL and expects this exact string, so the page must percent-encode the '?' and '='
// inside the outer query.
const QString kRedirect = QStringLiteral("https://app.example.com/cb?a=1");
// Its length is more than four characters. StoredTokenDecidesTheStart shows that such a token
// makes the page start on the timeline, so every fixture that stores it starts on the timeline.
const QString kToken = QStringLiteral("2.00TokenOfTheTest");

// Two statuses: Chinese with an emoji and a 16-digit id, and a plain one.
QByteArray Timeline(const QString& base) {
    // %1 becomes the peer's base URL, so the attached picture and the avatar (through
    // /pic/redirect) are fetched from the loopback peer. The idstr of the first status is the id
    // that comment, reply and export requests are checked to carry.
    return QStringLiteral(
               R"({"statuses":[)"
               R"({"id":3456789012345678,"idstr":"3456789012345678","text":"今天天气很好 😀",)"
               R"("created_at":"Tue May 14 10:00:00 +0800 2024","source":"网页","original_pic":"%1/pic/length.jpg",)"
               R"("comments_count":2,"reposts_count":1,"user":{"screen_name":"小明","avatar_large":"%1/pic/redirect",)"
               R"("location":"北京","description":"写点什么","followers_count":10,"friends_count":5,)"
               R"("statuses_count":100,"verified":true}},)"
               R"({"id":3456789012345679,"idstr":"3456789012345679","text":"第二条","user":{"screen_name":"小红"}})"
               R"(]})")
        .arg(base)
        .toUtf8();
}

// The comments the peer gives for any status. Their idstr values are what EntryRecord reports for
// comment rows, and what a reply sends as cid: row 1 gives 4000000000000002.
const QByteArray kComments =
    QStringLiteral(R"({"comments":[)"
                   R"({"id":4000000000000001,"idstr":"4000000000000001","text":"评论一 🎉",)"
                   R"("created_at":"Tue May 14 11:00:00 +0800 2024","user":{"screen_name":"甲"}},)"
                   R"({"id":4000000000000002,"idstr":"4000000000000002","text":"评论二",)"
                   R"("created_at":"Tue May 14 12:00:00 +0800 2024","user":{"screen_name":"乙"}})"
                   R"(]})")
        .toUtf8();

// Row text as entries() reads it: a label, the screen name, a space, CRLF, then the status text
// and a closing CRLF. Comparisons are exact, so a change to the spacing or line breaks on the page
// breaks every list assertion.
const QString kStatusEntry = QStringLiteral("用户：小明 \r\n今天天气很好 😀\r\n");
const QString kSecondEntry = QStringLiteral("用户：小红 \r\n第二条\r\n");
const QStringList kTimelineEntries{kStatusEntry, kSecondEntry};
// Comment rows have a different label before the name but the same layout: name, space, CRLF,
// text, CRLF.
const QStringList kCommentEntries{QStringLiteral("该评论来自用户：甲 \r\n评论一 🎉\r\n"),
                                  QStringLiteral("该评论来自用户：乙 \r\n评论二\r\n")};

// Works on a URL query as well as on a form-encoded POST body. Values come back fully
// percent-decoded, so encoded redirect URLs and ids compare as plain text. A missing key gives an
// empty string.
QString QueryValue(const QString& query, const char* key) {
    return QUrlQuery(query).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// A press before the double-click: the view only reports a double-click on
// the item the press hit.
void DoubleClick(QListWidget* list, int row) {
    // Item views take mouse input on their viewport, so events go there. pos is in viewport
    // coordinates, taken from the centre of the row's visual rect.
    QWidget* viewport = list->viewport();
    const QPoint pos = list->visualItemRect(list->item(row)).center();
    const QPointF global = viewport->mapToGlobal(pos);
    // This is the order a real double-click arrives in. The press and the double-click carry the
    // left button as held, and both releases carry no buttons.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, pos, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

// Presses and releases the right button on the row's centre, which is enough for the view to
// select that row. No context-menu event is sent; tests look at the menu through MenuCommands
// instead.
void RightClick(QListWidget* list, int row) {
    QWidget* viewport = list->viewport();
    const QPoint pos = list->visualItemRect(list->item(row)).center();
    const QPointF global = viewport->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// The context menu's commands: id -> enabled.
std::map<int, bool> MenuCommands(CDlgWeibo& page, int row) {
    // Each action's objectName holds its command id as decimal text. Separators are skipped. A
    // null menu gives an empty map, which never equals an expected set of commands.
    std::map<int, bool> out;
    const std::unique_ptr<QMenu> menu = page.CreateContextMenu(row);
    if (!menu)
        return out;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            out[action->objectName().toInt()] = action->isEnabled();
    return out;
}

// SetUp points the account INI at the temporary folder. It starts the peer and writes the peer's
// URL and the redirect into the server INI before any page is opened. It also replaces the URL
// opener and the modal runner so that nothing leaves the process.
class WeiboPageTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        m_peer = std::make_unique<WeiboPeer>();
        // A peer that failed to listen stops SetUp here, with its error text, before any INI
        // points at it.
        ASSERT_TRUE(m_peer->isRunning()) << m_peer->errorString().toStdString();
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("WeiboApiUrl"),
                         m_peer->baseUrl());
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("WeiboRedirectUrl"),
                         kRedirect);
        // Opening a URL only records it in m_opened and reports success. No browser starts, and
        // the authorise URL can be checked afterwards.
        m_previousOpener = SetUrlOpener([this](const QString& url) {
            m_opened << url;
            return true;
        });
        // Every modal dialog is answered at once with IDCANCEL. The content of an SMS composer is
        // recorded first, which is how forwarding is observed.
        m_previousRunner = SetModalRunner([this](QDialog& dialog) {
            if (auto* composer = qobject_cast<CDlgSendSMS*>(&dialog))
                m_composed << composer->content();
            return int(IDCANCEL);
        });
    }
    void TearDown() override {
        // The page goes first, while the peer still runs and the hooks are still installed.
        // Clearing the queued file name keeps a choice one test did not use from reaching the
        // next. The previous hooks are restored before the peer is stopped.
        m_page.reset();
        SetNextFileName(std::nullopt);
        SetModalRunner(m_previousRunner);
        SetUrlOpener(m_previousOpener);
        m_peer.reset();
        g_strAccountIni.clear();
        ServiceTest::TearDown();
    }

    void storeToken(const QString& token) {
        ini::WriteString(g_strAccountIni, QStringLiteral("WeiBo"), QStringLiteral("AccessToken"), token);
    }
    QString storedToken() const {
        return ini::ReadString(g_strAccountIni, QStringLiteral("WeiBo"), QStringLiteral("AccessToken"));
    }
    // Any earlier page is replaced. The new page is built before the old one is destroyed, because
    // make_unique runs before the assignment. The page is shown so that visibility and focus
    // checks mean something.
    CDlgWeibo& open() {
        m_page = std::make_unique<CDlgWeibo>(nullptr);
        m_page->resize(640, 480);
        m_page->show();
        return *m_page;
    }
    // Waits for the page's request to end.
    bool idle() {
        // Polls Busy until it turns false. It returns false if the bound passes first, so callers
        // can ASSERT on it.
        return WaitUntil([&] { return !m_page->Busy(); }, milliseconds(TimeBoundMs(10000)));
    }
    void click(WeiboControl id) {
        Click(*m_page, id);
        ASSERT_TRUE(idle());
    }
    // Row texts in list order. Errors and placeholders are rows too, so they appear here.
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < m_page->List()->count(); ++i)
            out << m_page->List()->item(i)->text();
        return out;
    }
    // A page with a token showing the timeline of the peer.
    CDlgWeibo& openTimeline() {
        // The token is stored before open so the page starts on the timeline. Both answers are set
        // up front so later double-clicks get comments. After this helper the peer has seen
        // exactly one request, the timeline refresh, and request counts in later tests start from
        // that.
        storeToken(kToken);
        m_peer->setAnswer(kTimelinePath, 200, Timeline(m_peer->baseUrl()));
        m_peer->setAnswer(kCommentsPath, 200, kComments);
        open();
        click(WeiboControl::Refresh);
        EXPECT_EQ(entries(), kTimelineEntries);
        return *m_page;
    }
    // "path" or "path?query" of each request so far, waiting for `count`.
    QStringList requests(size_t count) {
        QStringList out;
        for (const WeiboPeerRequest& r : m_peer->requests(count))
            out << r.method + QLatin1Char(' ') + r.path;
        return out;
    }

    // The loopback peer. It records every request in order across all pages opened in one test.
    std::unique_ptr<WeiboPeer> m_peer;
    std::unique_ptr<CDlgWeibo> m_page;
    // URLs passed to the replaced opener, in order.
    QStringList m_opened;
    // Content of each SMS composer the runner cancelled, in order.
    QStringList m_composed;
    // Hooks in place before SetUp; TearDown puts them back.
    UrlOpener m_previousOpener;
    ModalRunner m_previousRunner;
};

using WeiboPage = WeiboPageTest;

TEST_F(WeiboPage, StoredTokenDecidesTheStart) {
    // "2.00" plus 76 characters makes 80 characters. The cases show the limit: "abcd" (4) sends
    // the page to authorisation, "abcde" (5) starts it on the timeline.
    const QString longToken = QStringLiteral("2.00") + QString(76, QLatin1Char('x'));
    const struct {
        const char* name;
        QString token;
        bool authorises;
    } cases[] = {
        {"none", QString(), true},
        {"four characters", QStringLiteral("abcd"), true},
        {"five characters", QStringLiteral("abcde"), false},
        {"eighty characters", longToken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // m_opened is cleared so that the size check below counts only the URL opened by this
        // case's page.
        m_opened.clear();
        storeToken(c.token);
        CDlgWeibo& page = open();
        EXPECT_EQ(page.Mode(), c.authorises ? CDlgWeibo::NotAuthorised : CDlgWeibo::TimelineShown);
        EXPECT_EQ(Child<QLineEdit>(page, WeiboControl::Code)->isVisible(), c.authorises);
        EXPECT_EQ(Child<QPushButton>(page, WeiboControl::Login)->isVisible(), c.authorises);
        EXPECT_EQ(page.List()->isVisible(), !c.authorises);
        EXPECT_EQ(page.List()->count(), 0);
        // With a usable token, nothing is opened and the list stays empty until Refresh. The
        // client holds the token at its full stored length: all 80 characters in the last case.
        if (!c.authorises) {
            EXPECT_TRUE(m_opened.isEmpty());
            EXPECT_EQ(page.Client().AccessToken(), c.token) << "used whole";
            continue;
        }
        EXPECT_EQ(page.focusWidget(), Child<QLineEdit>(page, WeiboControl::Code));
        ASSERT_EQ(m_opened.size(), 1);
        const QUrl url(m_opened[0]);
        // The authorise URL is built on the peer's base URL. Its query must carry the client id,
        // the decoded redirect and response_type=code.
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), m_peer->url(QStringLiteral("/oauth2/authorize")));
        EXPECT_EQ(QueryValue(url.query(), "client_id"), QStringLiteral("5093182746"));
        EXPECT_EQ(QueryValue(url.query(), "redirect_uri"), kRedirect);
        EXPECT_EQ(QueryValue(url.query(), "response_type"), QStringLiteral("code"));
    }
    // No start sent anything: the first request is the refresh of the last page.
    m_peer->setAnswer(kTimelinePath, 200, Timeline(m_peer->baseUrl()));
    click(WeiboControl::Refresh);
    const std::vector<WeiboPeerRequest> sent = m_peer->requests(2, 300);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, kTimelinePath);
    EXPECT_EQ(QueryValue(sent[0].query, "access_token"), longToken);
}

TEST_F(WeiboPage, LoginStoresTheTokenAndShowsTheTimeline) {
    CDlgWeibo& page = open();
    // A refused code changes nothing.
    m_peer->setAnswer(kTokenPath, 400, R"({"error":"invalid_grant"})");
    Type(Child<QLineEdit>(page, WeiboControl::Code), QStringLiteral("BADCODE"));
    click(WeiboControl::Login);
    EXPECT_EQ(page.Mode(), CDlgWeibo::NotAuthorised);
    EXPECT_TRUE(Child<QLineEdit>(page, WeiboControl::Code)->isVisible());
    EXPECT_TRUE(storedToken().isEmpty());

    // Both answers are set before Enter, because a successful login goes straight on to fetch the
    // timeline.
    m_peer->setAnswer(kTokenPath, 200,
                      QStringLiteral(R"({"access_token":"%1","expires_in":157679999})").arg(kToken).toUtf8());
    m_peer->setAnswer(kTimelinePath, 200, Timeline(m_peer->baseUrl()));
    // The box still holds BADCODE, so it is cleared first and the form carries only GOODCODE.
    Child<QLineEdit>(page, WeiboControl::Code)->clear();
    Type(Child<QLineEdit>(page, WeiboControl::Code), QStringLiteral("GOODCODE"));
    // Enter in the code box is "登录".
    SendKey(Child<QLineEdit>(page, WeiboControl::Code), Qt::Key_Return);
    // The token request, then the timeline's.
    ASSERT_TRUE(WaitUntil([&] { return !page.Busy() && page.List()->count() > 0; }));
    EXPECT_EQ(storedToken(), kToken);
    EXPECT_EQ(page.Mode(), CDlgWeibo::TimelineShown);
    EXPECT_FALSE(Child<QLineEdit>(page, WeiboControl::Code)->isVisible());
    EXPECT_FALSE(Child<QPushButton>(page, WeiboControl::Login)->isVisible());
    EXPECT_TRUE(page.List()->isVisible());
    EXPECT_EQ(entries(), kTimelineEntries);
    // Three requests: sent[0] is the refused exchange, sent[1] the accepted one, and sent[2] the
    // timeline with the new token. "&code=GOODCODE&" shows the code is sent as a middle field of
    // the form body.
    const std::vector<WeiboPeerRequest> sent = m_peer->requests(3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[1].body.contains("&code=GOODCODE&"));
    EXPECT_EQ(sent[2].path, kTimelinePath);
    EXPECT_EQ(QueryValue(sent[2].query, "access_token"), kToken);
}

TEST_F(WeiboPage, CommentsReturnWithoutARequestRefreshWithOne) {
    CDlgWeibo& page = openTimeline();
    // Double-clicking status row 0 fetches its comments and switches the mode. Row 1 then carries
    // the second comment's id as its record.
    DoubleClick(page.List(), 0);
    ASSERT_TRUE(idle());
    EXPECT_EQ(page.Mode(), CDlgWeibo::CommentsShown);
    EXPECT_EQ(entries(), kCommentEntries);
    EXPECT_EQ(page.EntryRecord(1), 4000000000000002LL);
    // In comment mode a double-click fetches nothing.
    DoubleClick(page.List(), 0);
    ASSERT_TRUE(idle());
    EXPECT_EQ(entries(), kCommentEntries);

    click(WeiboControl::Back);
    EXPECT_EQ(page.Mode(), CDlgWeibo::TimelineShown);
    EXPECT_EQ(entries(), kTimelineEntries);
    // Only the first refresh and the comment fetch reached the peer. Going back restores the
    // timeline that was already held.
    EXPECT_EQ(m_peer->requests(3, 300).size(), 2u) << "no request for the second double-click or for 返回";
    click(WeiboControl::Refresh);
    EXPECT_EQ(entries(), kTimelineEntries);

    // The comment fetch used the first status's idstr and the token. The final Refresh did make a
    // third timeline request.
    const std::vector<WeiboPeerRequest> sent = m_peer->requests(3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, kTimelinePath);
    EXPECT_EQ(sent[1].path, kCommentsPath);
    EXPECT_EQ(QueryValue(sent[1].query, "id"), QStringLiteral("3456789012345678"));
    EXPECT_EQ(QueryValue(sent[1].query, "access_token"), kToken);
    EXPECT_EQ(sent[2].path, kTimelinePath);
}

TEST_F(WeiboPage, RightClickOnlySelectsAndOffersTheModesCommands) {
    CDlgWeibo& page = openTimeline();
    // A right click on row 1 selects it but stays in timeline mode and opens no comments.
    RightClick(page.List(), 1);
    EXPECT_EQ(page.List()->currentRow(), 1);
    EXPECT_EQ(page.Mode(), CDlgWeibo::TimelineShown);
    // Timeline rows offer commands 10002 and 10003, both enabled. Building the menu for row 0 also
    // moves the selection to row 0.
    EXPECT_EQ(MenuCommands(page, 0), (std::map<int, bool>{{10002, true}, {10003, true}}));
    EXPECT_EQ(page.List()->currentRow(), 0) << "the menu's entry is selected";
    // The list has two rows, so row 2 has no entry and CreateContextMenu returns null.
    EXPECT_FALSE(page.CreateContextMenu(2)) << "no entry, no menu";

    DoubleClick(page.List(), 0);
    ASSERT_TRUE(idle());
    // Comment rows offer 10001 and 10002. The request count stays at two: the refresh and this
    // double-click's fetch.
    EXPECT_EQ(MenuCommands(page, 1), (std::map<int, bool>{{10001, true}, {10002, true}}));
    EXPECT_EQ(m_peer->requests(3, 300).size(), 2u) << "the right click fetched nothing";
}

TEST_F(WeiboPage, EntriesWithoutARecordOfferNoRecordCommand) {
    // The body is 1512 bytes: 1500 'e' inside the JSON wrapping. The "long error cut" case expects
    // the row to hold only its first 1000 bytes.
    const QByteArray longError = QByteArray(R"({"error":")") + QByteArray(1500, 'e') + "\"}";
    const struct {
        const char* name;
        int timelineStatus;
        QByteArray timelineBody;
        QByteArray comments; // empty: the timeline's entry is checked
        QString entry;
        std::map<int, bool> commands;
    } cases[] = {
        {"timeline refused",
         400,
         R"({"error":"expired_token"})",
         {},
         QStringLiteral("错误信息：\r\n{\"error\":\"expired_token\"} \r\n \r\n"),
         {{10002, true}, {10003, false}}},
        {"long error cut",
         500,
         longError,
         {},
         QStringLiteral("错误信息：\r\n%1 \r\n \r\n").arg(QString::fromLatin1(longError.left(1000))),
         {{10002, true}, {10003, false}}},
        {"status without comments",
         200,
         {},
         R"({"comments":[],"total_number":0})",
         QStringLiteral("该微博没有评论！"),
         {{10001, false}, {10002, true}}},
    };
    // Counts the requests the peer should hold, across every case, since the peer lives for the
    // whole test. One per refresh, plus one when a case double-clicks for comments: 1 after the
    // first case, 2 after the second, 4 after the third.
    size_t sentSoFar = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeToken(kToken);
        m_peer->setAnswer(kTimelinePath, c.timelineStatus,
                          c.timelineBody.isEmpty() ? Timeline(m_peer->baseUrl()) : c.timelineBody);
        m_peer->setAnswer(kCommentsPath, 200, c.comments);
        CDlgWeibo& page = open();
        click(WeiboControl::Refresh);
        ++sentSoFar;
        if (!c.comments.isEmpty()) {
            DoubleClick(page.List(), 0);
            ASSERT_TRUE(idle());
            ++sentSoFar;
        }
        ASSERT_EQ(entries(), QStringList{c.entry});
        // Error rows and the no-comments placeholder carry no record. That is why 10003 or 10001
        // is disabled in each case's menu.
        EXPECT_FALSE(page.EntryRecord(0));
        EXPECT_EQ(MenuCommands(page, 0), c.commands);
        // Nothing happens on the entry: no request, the same list.
        const int mode = page.Mode();
        DoubleClick(page.List(), 0);
        // Reply and Export on a row without a record must open no reply window and show no box. A
        // double-click must send no request.
        page.OnMenuCommand(WeiboCommand::Reply);
        page.OnMenuCommand(WeiboCommand::Export);
        ASSERT_TRUE(idle());
        EXPECT_EQ(page.Mode(), mode);
        EXPECT_EQ(entries(), QStringList{c.entry});
        EXPECT_EQ(page.ReplyDialog(), nullptr);
        EXPECT_TRUE(m_boxes->texts().isEmpty());
        // Waiting for one more request than expected, with a short bound, proves that none of the
        // actions above reached the peer.
        EXPECT_EQ(m_peer->requests(sentSoFar + 1, 300).size(), sentSoFar);
        m_page.reset();
    }
}

TEST_F(WeiboPage, ForwardSendsTheTextAfterTheFirstLineBreak) {
    CDlgWeibo& page = openTimeline();
    // Forwarding row 0 sends the text after the first CRLF: "用户：小明 \r\n今天天气很好 😀\r\n" gives "今天天气很好
    // 😀\r\n", the closing CRLF kept.
    page.List()->setCurrentRow(0);
    page.OnMenuCommand(WeiboCommand::ForwardAsSms);
    // An empty comment list makes the second status's comment view hold a single placeholder row
    // with no line break. Forwarding that row opens the composer with an empty text, the second
    // recorded value.
    m_peer->setAnswer(kCommentsPath, 200, R"({"comments":[]})");
    DoubleClick(page.List(), 1);
    ASSERT_TRUE(idle());
    page.List()->setCurrentRow(0);
    page.OnMenuCommand(WeiboCommand::ForwardAsSms);
    EXPECT_EQ(m_composed, (QStringList{QStringLiteral("今天天气很好 😀\r\n"), QString()}));
}

TEST_F(WeiboPage, DelayedAnswerLeavesTheWindowResponsive) {
    storeToken(kToken);
    // The answer is held back 1500 ms. The 20 ms timer counts event-loop turns during the wait,
    // and at least 20 ticks shows the loop was not blocked for the request.
    m_peer->setAnswer(kTimelinePath, 200, Timeline(m_peer->baseUrl()), 1500);
    CDlgWeibo& page = open();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    // Plain Click, not click(), so the busy state can be seen before waiting. During the request
    // Refresh, Back and the list are disabled; they are enabled again once it ends.
    Click(page, WeiboControl::Refresh);
    ASSERT_TRUE(page.Busy());
    for (WeiboControl id : {WeiboControl::Refresh, WeiboControl::Back})
        EXPECT_FALSE(Child<QPushButton>(page, id)->isEnabled()) << int(id);
    EXPECT_FALSE(page.List()->isEnabled());
    ASSERT_TRUE(idle());
    EXPECT_GE(ticks, 20);
    EXPECT_TRUE(page.List()->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(page, WeiboControl::Refresh)->isEnabled());
    EXPECT_EQ(entries(), kTimelineEntries);
}

TEST_F(WeiboPage, LeavingDuringARequestEndsItPromptly) {
    storeToken(kToken);
    // The answer would take 20 s. requests(1) makes sure the request has reached the peer before
    // the page is destroyed. Destruction under 5 s shows the page does not wait for the answer.
    m_peer->setAnswer(kTimelinePath, 200, Timeline(m_peer->baseUrl()), 20000);
    open();
    Click(*m_page, WeiboControl::Refresh);
    ASSERT_TRUE(m_page->Busy());
    ASSERT_EQ(m_peer->requests(1).size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    m_page.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// ---------------------------------------------------------------- reply

using WeiboPageReply = WeiboPageTest;

TEST_F(WeiboPageReply, EmptyIsRefusedFailureShowsTheAnswerSuccessCloses) {
    CDlgWeibo& page = openTimeline();
    // Comment mode, second comment selected. The reply window shows that comment read-only in
    // control 1005.
    DoubleClick(page.List(), 0);
    ASSERT_TRUE(idle());
    page.List()->setCurrentRow(1);
    page.OnMenuCommand(WeiboCommand::Reply);
    CDlgWeiboReply* reply = page.ReplyDialog();
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->isVisible());
    EXPECT_EQ(reply->windowTitle(), QStringLiteral("微博"));
    EXPECT_EQ(Child<QPlainTextEdit>(*reply, "1005")->toPlainText(), QStringLiteral("评论二"));
    EXPECT_TRUE(Child<QPlainTextEdit>(*reply, "1005")->isReadOnly());

    // Sending with an empty reply box shows a single box and sends nothing. The box list is
    // cleared so later counts start at zero.
    Click(*reply, "1");
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("发送内容不能为空！")});
    m_boxes->clear();

    // A refused reply shows the peer's body as the box text, titled "error" with the error icon,
    // and the window stays open so the text can be sent again.
    m_peer->setAnswer(kReplyPath, 403, R"({"error":"permission denied"})");
    Child<QPlainTextEdit>(*reply, "1004")->setPlainText(QStringLiteral("谢谢 a+b&c"));
    Click(*reply, "1");
    ASSERT_TRUE(idle());
    const std::vector<MessageBoxRequest> boxes = m_boxes->shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral(R"({"error":"permission denied"})"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("error"));
    EXPECT_EQ(boxes[0].type & mb::IconMask, mb::IconError);
    EXPECT_TRUE(reply->isVisible());

    // A success closes the window and shows no further box; the count stays at the earlier one.
    m_peer->setAnswer(kReplyPath, 200, R"({"id":4000000000000009})");
    Click(*reply, "1");
    ASSERT_TRUE(idle());
    EXPECT_FALSE(reply->isVisible());
    EXPECT_EQ(m_boxes->shown().size(), 1u);

    // The same window for the next comment.
    page.List()->setCurrentRow(0);
    // Reply reuses the same window and loads the newly selected comment into 1005.
    page.OnMenuCommand(WeiboCommand::Reply);
    EXPECT_EQ(page.ReplyDialog(), reply);
    EXPECT_EQ(Child<QPlainTextEdit>(*reply, "1005")->toPlainText(), QStringLiteral("评论一 🎉"));

    // The requests are timeline, comments, then the two replies. Both replies carry the second
    // comment's cid, the status id and the token in the form body.
    const std::vector<WeiboPeerRequest> sent = m_peer->requests(4);
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i : {2u, 3u}) {
        const QString body = QString::fromUtf8(sent[i].body);
        EXPECT_EQ(sent[i].path, kReplyPath);
        EXPECT_EQ(QueryValue(body, "cid"), QStringLiteral("4000000000000002"));
        EXPECT_EQ(QueryValue(body, "id"), QStringLiteral("3456789012345678"));
        EXPECT_EQ(QueryValue(body, "access_token"), kToken);
    }
}

// ---------------------------------------------------------------- export

using WeiboPageExport = WeiboPageTest;

// The texts of the XML file's elements, "PARENT/NAME=text" in document order.
QStringList XmlTexts(const QString& path) {
    // An unreadable file gives one marker line naming the path, so assertion output shows what
    // went wrong.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read %1)").arg(path)};
    QXmlStreamReader xml(&file);
    QStringList names;
    QStringList out;
    // names is the stack of open elements. Non-whitespace text is recorded only with at least two
    // open elements, as parent/element=text. CSTALOG is recorded with its two attributes before it
    // is pushed. Any parse error is added last.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("CSTALOG"))
                out << QStringLiteral("CSTALOG WEIBO=%1 Attribute=%2")
                           .arg(xml.attributes().value(QLatin1String("WEIBO")),
                                xml.attributes().value(QLatin1String("Attribute")));
            names << xml.name().toString();
        } else if (xml.isCharacters() && !xml.isWhitespace() && names.size() >= 2) {
            out << names[names.size() - 2] + QLatin1Char('/') + names.back() + QLatin1Char('=') +
                       xml.text().toString();
        } else if (xml.isEndElement()) {
            names.removeLast();
        }
    }
    if (xml.hasError())
        out << QStringLiteral("(error %1)").arg(xml.errorString());
    return out;
}

TEST_F(WeiboPageExport, StatusCommentsAndPicturesGoToTheChosenFile) {
    CDlgWeibo& page = openTimeline();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("status.xml"));
    // The save chooser will return this path instead of asking. LastProposedFileName reports the
    // default name the page offered.
    SetNextFileName(path);
    page.List()->setCurrentRow(0);
    page.OnMenuCommand(WeiboCommand::Export);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
    EXPECT_EQ(LastProposedFileName(), QStringLiteral("单条微博"));

    const QStringList texts = XmlTexts(path);
    ASSERT_GE(texts.size(), 8) << texts.join('\n').toStdString();
    // The root comes first with WEIBO=1 and Attribute=2, and the first text is the screen name
    // under CONTENT.
    EXPECT_EQ(texts[0], QStringLiteral("CSTALOG WEIBO=1 Attribute=2"));
    EXPECT_EQ(texts[1], QStringLiteral("CONTENT/USERNAME=小明"));
    EXPECT_TRUE(texts.contains(QStringLiteral("CONTENT/TEXT=今天天气很好 😀")));
    EXPECT_TRUE(texts.contains(QStringLiteral("CONTENT/USERID=3456789012345678")));
    const QStringList comments = texts.filter(QRegularExpression(QStringLiteral("^COMMENT/(NAME|TEXT)=")));
    EXPECT_EQ(comments, (QStringList{"COMMENT/NAME=甲", "COMMENT/TEXT=评论一 🎉", "COMMENT/NAME=乙",
                                     "COMMENT/TEXT=评论二"}));
    // Both pictures lie in the program's picture folder, the avatar after its redirect.
    for (const char* element : {"CONTENT/HEADPIC=", "CONTENT/ATTACHEDPIC="}) {
        const QStringList found = texts.filter(QLatin1String(element));
        ASSERT_EQ(found.size(), 1) << element;
        const QString picture = found[0].mid(int(strlen(element)));
        EXPECT_TRUE(picture.startsWith(m_folder->file(QStringLiteral("WeiboPic/")))) << picture.toStdString();
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << picture.toStdString();
        EXPECT_EQ(file.readAll(), WeiboPeer::picture());
    }
    // requests(5) waits for up to five requests. The last one recorded is a comment fetch for the
    // status, even though this test never double-clicked it.
    const std::vector<WeiboPeerRequest> sent = m_peer->requests(5);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().path, kCommentsPath);
    EXPECT_EQ(QueryValue(sent.back().query, "id"), QStringLiteral("3456789012345678"));
}

TEST_F(WeiboPageExport, NoFileWithoutTheCommentsOrAChoice) {
    CDlgWeibo& page = openTimeline();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("status.xml"));
    // A cancelled chooser writes nothing.
    SetNextFileName(QString());
    page.List()->setCurrentRow(1);
    page.OnMenuCommand(WeiboCommand::Export);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    // Comments that could not be fetched: a box, no file, no question.
    m_peer->setAnswer(kCommentsPath, 500, R"({"error":"busy"})");
    SetNextFileName(path);
    page.OnMenuCommand(WeiboCommand::Export);
    ASSERT_TRUE(idle());
    ASSERT_EQ(m_boxes->texts().size(), 1);
    EXPECT_TRUE(m_boxes->texts()[0].contains(QStringLiteral(R"({"error":"busy"})")));
    EXPECT_FALSE(QFile::exists(path));
}

// ---------------------------------------------------------------- main window

class WeiboPageMainWindow : public WeiboPageTest {
protected:
    void SetUp() override {
        // Auto7 is written to the account INI before any main window is created.
        WeiboPageTest::SetUp();
        ini::WriteString(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7"),
                         QStringLiteral("1"));
    }
    void TearDown() override {
        // The window goes before the message boxes are reopened and before the base fixture tears
        // down the page, peer and hooks.
        m_window.reset();
        ReopenMessageBoxes();
        WeiboPageTest::TearDown();
    }
    std::unique_ptr<CCorvelaneDlg> m_window;
};

TEST_F(WeiboPageMainWindow, ShowWeiboPutsThePageOverTheReceivedList) {
    storeToken(kToken);
    // The 600 ms delay keeps the request running long enough to read the status bar while it is
    // busy.
    m_peer->setAnswer(kTimelinePath, 200, Timeline(m_peer->baseUrl()), 600);
    for (const char* showWeibo : {"0", "1"}) {
        SCOPED_TRACE(showWeibo);
        // The OEM file is rewritten before each window is built, so each pass reads its own
        // ShowWeibo value.
        m_folder->writeFile(QStringLiteral("OEM/OemInfo.ini"),
                            QByteArray("[System]\r\nShowWeibo=") + showWeibo);
        m_window = std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{"AD"}));
        m_window->show();
        ASSERT_TRUE(WaitUntil([&] { return m_window->commandsReady(); }, milliseconds(TimeBoundMs(10000))));
        // The tree takes selections once the start-up timer has run.
        ASSERT_TRUE(WaitUntil([&] { return m_window->timer(1) && !m_window->timer(1)->isActive(); }));
        m_window->SelectNode(node::Received);
        auto* received = qobject_cast<CDlgMsgRecord1Received*>(m_window->currentView());
        ASSERT_NE(received, nullptr);
        EXPECT_TRUE(received->isVisible());
        // With ShowWeibo=0 the received view has no microblog page. The window is dropped so the
        // next pass builds a fresh one.
        if (QLatin1String(showWeibo) == QLatin1String("0")) {
            EXPECT_EQ(received->MicroblogPage(), nullptr);
            m_window.reset();
            continue;
        }
        CDlgWeibo* page = received->MicroblogPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        // The page covers the whole received view and keeps covering it after the view is resized.
        EXPECT_EQ(page->geometry(), received->rect());
        received->resize(received->width() + 40, received->height() + 30);
        EXPECT_EQ(page->geometry(), received->rect()) << "resized with the page";
        // A request says so in the status bar while it runs.
        Click(*page, WeiboControl::Refresh);
        // Status pane 2 shows the busy text while the request runs and is cleared when it ends.
        EXPECT_EQ(m_window->statusText(2), QStringLiteral("正在处理..."));
        ASSERT_TRUE(WaitUntil([&] { return !page->Busy(); }, milliseconds(TimeBoundMs(10000))));
        EXPECT_TRUE(m_window->statusText(2).isEmpty());
        EXPECT_EQ(page->List()->count(), 2);
        // The QPointer turns null when the page is deleted. This shows that destroying the main
        // window also destroys the page.
        QPointer<CDlgWeibo> gone(page);
        m_window.reset();
        EXPECT_TRUE(gone.isNull());
    }
}

} // namespace
