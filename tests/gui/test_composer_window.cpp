// What every composer does the same way, checked on each of them: a quit
// while the service never answers ends the window soon and leaves the batch
// on the wire unknown, an unconfigured report page names its key, and
// closing while a balance query is out waits for it a moment instead of
// leaving its worker running behind the closed window.
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/deployment.h"
#include "gui/channels/mms_frame_dialog.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/encoding.h"
#include "platform/ini.h"
#include "platform/worker_thread.h"
#include "sms/sms_submission.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/raw_http_peer.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// Numbers as an opener hands them over: number, no name, contact 0.
QStringList Numbers(std::initializer_list<const char*> numbers) {
    // Flattens numbers into the triples a composer takes: number, empty name, "0". Two numbers
    // give six strings.
    QStringList triples;
    for (const char* number : numbers)
        triples << Q(number) << QString() << QStringLiteral("0");
    return triples;
}

// Turns a local event loop for `ms`, so timers and queued signals fire during the wait, which a
// plain sleep would block.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Re-exposes the fixture's members as public so the free lambdas in the case tables can reach
// them. It owns the shown dialog so TearDown destroys it before the globals it uses are restored.
class ComposerTest : public ServiceTest {
public:
    using ServiceTest::m_boxes;
    using ServiceTest::m_folder;
    using ServiceTest::m_main;

    // Shows `dialog` and lets its deferred loading (50 ms after showing)
    // and the intake that follows run.
    template <typename Dialog> Dialog& Show(std::unique_ptr<Dialog> dialog) {
        // The reference is taken before the move, because `dialog` is empty afterwards.
        Dialog& shown = *dialog;
        m_dialog = std::move(dialog);
        shown.show();
        // 150 ms covers the 50 ms deferred load with margin. IsBusy then covers an intake that
        // runs longer.
        Wait(150);
        EXPECT_TRUE(WaitUntil([&] { return !shown.IsBusy(); }));
        return shown;
    }
    // One number per batch.
    static void OneNumberPerBatch() {
        // Replaces all settings with ten defaults and sets only entry 8, so no other setting
        // carries over. TearDown clears them again.
        g_sysSettings.assign(10, SYSSETTING{});
        g_sysSettings[8].flag = 1;
        g_sysSettings[8].text = QStringLiteral("1");
    }
    // A Word document the fax composer takes.
    QString FaxDocument() {
        // The file gets an upper-case .DOC name inside the test folder. The fixed 8-byte head is
        // followed by 3000 filler bytes.
        const QString path = m_folder->file(QStringLiteral("fax.DOC"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(3000, 'w'));
        return path;
    }
    // A GBK CSV file with a header "手机,姓名" and three people.
    QString ThreePeopleCsv() {
        const QStringList lines = {QStringLiteral("手机,姓名"), QStringLiteral("13800138000,张三"),
                                   QStringLiteral("13900139000,李四"), QStringLiteral("01012345678,王五")};
        // Lines are joined with CRLF and the file is encoded as GBK. The first line is the header,
        // and three data rows follow it.
        m_folder->writeFile(QStringLiteral("people.csv"),
                            QByteArray::fromStdString(enc::ToGbk(lines.join(QStringLiteral("\r\n")))));
        return m_folder->file(QStringLiteral("people.csv"));
    }

protected:
    // Points the account ini at a file in the test folder and keeps the old path for TearDown. It
    // also sets a signature and login rights of "AD" followed by twenty "1" entries.
    void SetUp() override {
        ServiceTest::SetUp();
        m_savedIni = g_strAccountIni;
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        g_pAccount.setField(kAccountSignature, QStringLiteral("测试公司"));
        // An administrator with every right.
        auto rights = std::make_unique<QStringList>();
        *rights << QStringLiteral("AD");
        for (int i = 1; i <= 20; ++i)
            *rights << QStringLiteral("1");
        g_pLoginRights = std::move(rights);
    }
    // The dialog goes first, while the globals it may read are still in place. Then the modal
    // runner, quit request, settings, rights and ini path are reset before the base fixture tears
    // down.
    void TearDown() override {
        m_dialog.reset();
        SetModalRunner({});
        ClearQuitRequest();
        g_sysSettings.clear();
        g_pLoginRights.reset();
        g_strAccountIni = m_savedIni;
        ServiceTest::TearDown();
    }

    // The dialog given to Show or made by a report case, owned so it dies in TearDown.
    std::unique_ptr<QDialog> m_dialog;
    // Account ini path saved in SetUp and put back in TearDown.
    QString m_savedIni;
};

// ---- a quit while the service never answers -----------------------------------

struct QuitCase {
    // Case name, used both for printing and for the instantiated test name.
    const char* name;
    // Opens the composer and starts its send against a service that holds
    // its answer to the first batch.
    std::function<QDialog*(ComposerTest&)> start;
    // The result the window must report once it has ended.
    int result; // what the window ends with
    // What the records say afterwards.
    std::function<void(ComposerTest&)> check;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.name;
}

// The statuses of a send's numbers: number, failed record, status.
std::vector<std::string> NumberStates() {
    // One string per number as "number|isFail|status", with a NULL status shown as "<null>".
    // Ordering by number keeps the vector stable.
    return QueryRows(g_pDB, "SELECT n.numOrMailAddr||'|'||i.isFail||'|'||IFNULL(n.status,'<null>') "
                            "FROM sendNums n JOIN sendInfo i USING(sendID) ORDER BY n.numOrMailAddr");
}

const QuitCase kQuitCases[] = {
    {"Sms",
     [](ComposerTest& t) -> QDialog* {
         // With one number per batch, the three numbers make three batches, and only the first is
         // on the wire when the quit comes.
         ComposerTest::OneNumberPerBatch();
         // The service holds its answer "4455" until released.
         t.m_main->script("qxSmsSend", LoopbackAnswer::Held(LoopbackAnswer::Text("4455")));
         auto dialog = std::make_unique<CDlgSendSMS>(nullptr, 1);
         dialog->SetNumberTriples(Numbers({"13800138000", "13800138001", "13800138002"}));
         dialog->SetPrefillContent(QStringLiteral("通知"));
         CDlgSendSMS& d = t.Show(std::move(dialog));
         d.OnSendNow();
         // OnSendNow is called directly. The send question it raises is the one box the test
         // expects afterwards.
         return &d;
     },
     int(IDCANCEL),
     [](ComposerTest& t) {
         // Only the first batch reached the service before the quit.
         EXPECT_EQ(t.m_main->calls("qxSmsSend").size(), 1u);
         // The batch on the wire is unknown, never sent; the rest failed, to be resent.
         EXPECT_EQ(NumberStates(), (std::vector<std::string>{"13800138000|0|未知", "13800138001|1|<null>",
                                                             "13800138002|1|<null>"}));
         // No number carries the held answer's id, since that answer arrives only after the window
         // has ended.
         EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE rrid='4455'"), 0);
     }},
    {"PersonalisedSms",
     [](ComposerTest& t) -> QDialog* {
         // One message per batch, read as the window opens.
         g_sysSettings.assign(10, SYSSETTING{});
         // Entry 9 set to "1" gives one message per batch. It is cleared right after Show because
         // it is read as the window opens.
         g_sysSettings[9].text = QStringLiteral("1");
         t.m_main->script("gxmt", LoopbackAnswer::Held());
         CDlgPerMSG& d = t.Show(std::make_unique<CDlgPerMSG>());
         g_sysSettings.clear();
         PERMSG_IMPORT_PARAM param;
         param.filePath = t.ThreePeopleCsv();
         // Column 1 of the CSV holds the numbers.
         param.numberColumn = 1;
         param.signature = 0;
         // Builds one row per CSV person with the text "您好" in the background, which the wait
         // below lets finish before the send is clicked.
         d.FillPerList(param, QStringLiteral("您好"));
         EXPECT_TRUE(WaitUntil([&] { return !d.MakingRows(); }));
         Click(d, "31006");
         return &d;
     },
     int(IDCANCEL),
     [](ComposerTest& t) {
         EXPECT_EQ(t.m_main->calls("gxmt").size(), 1u);
         // Sorted by number. Only 13800138000, the first CSV row, was in the held batch; the other
         // two are marked failed.
         EXPECT_EQ(NumberStates(), (std::vector<std::string>{"01012345678|1|<null>", "13800138000|0|未知",
                                                             "13900139000|1|<null>"}));
     }},
    {"Mms",
     [](ComposerTest& t) -> QDialog* {
         ComposerTest::OneNumberPerBatch();
         t.m_main->script("qxMmsSend", LoopbackAnswer::Held(LoopbackAnswer::Text("7654321")));
         auto dialog = std::make_unique<CDlgSendMMS>();
         dialog->SetTitle(QStringLiteral("通知"));
         dialog->SetNumberTriples(Numbers({"13800138000", "13900139000"}));
         CDlgSendMMS& d = t.Show(std::move(dialog));
         // The first frame gets text so the send has content.
         d.FrameEditor(0)->TextBox()->setPlainText(QStringLiteral("明日休息"));
         d.OnSendNow();
         return &d;
     },
     int(IDCANCEL),
     [](ComposerTest& t) {
         // Which of the two numbers went first is read from the recorded call's "mobile" field,
         // not assumed.
         ASSERT_EQ(t.m_main->calls("qxMmsSend").size(), 1u);
         // A missing field becomes "" so the comparison below fails visibly instead of crashing.
         const std::string held = t.m_main->calls("qxMmsSend")[0].field("mobile").value_or("");
         // The held batch is unknown, the other one failed; none passes for sent.
         EXPECT_EQ(QueryRows(g_pDB, "SELECT n.numOrMailAddr||'|'||IFNULL(n.status,'<null>') FROM sendNums n "
                                    "JOIN sendInfo i USING(sendID) WHERE i.isFail=0"),
                   std::vector<std::string>{held + "|未知"});
         // Exactly one failed number: the batch that never went out.
         EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendNums n JOIN sendInfo i USING(sendID) "
                                      "WHERE i.isFail=1"),
                   1);
     }},
    {"Fax",
     [](ComposerTest& t) -> QDialog* {
         // Held with no answer text.
         t.m_main->script("qxFaxSend", LoopbackAnswer::Held());
         auto dialog = std::make_unique<CDlgSendFax>();
         dialog->SetNumberTriples(Numbers({"01088888888"}));
         dialog->SetFilePath(t.FaxDocument());
         CDlgSendFax& d = t.Show(std::move(dialog));
         // An empty argument is passed and the send must still start.
         EXPECT_TRUE(d.SendFax(QString()));
         return &d;
     },
     1003, [](ComposerTest&) { EXPECT_EQ(NumberStates(), std::vector<std::string>{"01088888888|0|未知"}); }},
    {"Voice",
     [](ComposerTest& t) -> QDialog* {
         t.m_main->script("qxAudioSend", LoopbackAnswer::Held(LoopbackAnswer::Text("10001")));
         auto dialog = std::make_unique<CDlgSendSound>();
         dialog->SetNumberTriples(Numbers({"13800138000"}));
         CDlgSendSound& d = t.Show(std::move(dialog));
         // Subject and text filled and box 1010 ticked before the send.
         Child<QLineEdit>(d, "21020")->setText(Q("主题"));
         Child<QTextEdit>(d, "1012")->setPlainText(Q("文本"));
         Child<QCheckBox>(d, "1010")->setChecked(true);
         EXPECT_TRUE(d.SendSound(QString()));
         return &d;
     },
     int(IDCANCEL),
     [](ComposerTest&) { EXPECT_EQ(NumberStates(), std::vector<std::string>{"13800138000|0|未知"}); }},
};

// Runs the quit test once for each QuitCase.
class ComposerQuit : public ComposerTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(ComposerQuit, WhileTheServiceNeverAnswersEndsSoonAndLeavesTheBatchUnknown) {
    const QuitCase& c = GetParam();
    // The case opens and starts its composer, which the fixture then owns through m_dialog.
    QDialog* d = c.start(*this);
    ASSERT_NE(d, nullptr);
    // Waits until the request is really held by the service, so the quit comes while the batch is
    // on the wire.
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(10000)));
    RequestQuit();
    const bool ended =
        WaitUntil([&] { return !d->isVisible(); }, std::chrono::milliseconds(TimeBoundMs(8000)));
    // Released only after the window has ended or the wait ran out, so the held answer cannot be
    // what closed it.
    m_main->release();
    EXPECT_TRUE(WaitUntil([] { return WorkersLeftRunningNow() == 0; },
                          std::chrono::milliseconds(TimeBoundMs(15000))));
    // Cleared here before any assert can leave the test, so later waits are not quitting.
    ClearQuitRequest();
    ASSERT_TRUE(ended) << "the quit waited for an answer that never came";
    EXPECT_EQ(d->result(), c.result);
    // The question before the send, and no box after the quit.
    EXPECT_EQ(m_boxes->texts(), QStringList{SendQuestionText(QString())});
    c.check(*this);
}

// Names each instance after its case, e.g. EveryComposer/ComposerQuit.Sms.
INSTANTIATE_TEST_SUITE_P(EveryComposer, ComposerQuit, testing::ValuesIn(kQuitCases),
                         [](const testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

// ---- the report page ----------------------------------------------------------------

struct ReportCase {
    const char* name;
    // Makes a fresh, unshown composer of the case's kind.
    std::function<std::unique_ptr<QDialog>()> make;
    // The [Deployment] key the message must name.
    const char* key;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

const ReportCase kReportCases[] = {
    {"Fax", [] { return std::make_unique<CDlgSendFax>(); }, "FaxReportUrl"},
    {"Email", [] { return std::make_unique<CDlgSendEmail>(); }, "MailReportUrl"},
    {"Voice", [] { return std::make_unique<CDlgSendSound>(); }, "VoiceReportUrl"},
};

class ComposerReportPage : public ComposerTest, public testing::WithParamInterface<ReportCase> {};

// "浏览返回报告" with the report page never configured: the key to set.
TEST_P(ComposerReportPage, AnUnconfiguredReportPageNamesItsKey) {
    // Stored in m_dialog so TearDown destroys it.
    m_dialog = GetParam().make();
    m_dialog->show();
    // Cleared after show(), so only boxes raised by the click count.
    m_boxes->clear();
    Click(*m_dialog, "1017");
    // The key is filled into the message through arg(), so each composer names its own key.
    EXPECT_EQ(m_boxes->texts(),
              QStringList{Q("尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 %1。")
                              .arg(QLatin1String(GetParam().key))});
}

INSTANTIATE_TEST_SUITE_P(EveryComposer, ComposerReportPage, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

// ---- the balance query on close ---------------------------------------------------

using ComposerBalanceOnClose = ComposerTest;

// The same slow peer answers every composer, with a 1500 ms delay, and BalanceUrl in the server
// ini points at it.
TEST_F(ComposerBalanceOnClose, ClosingWaitsForTheQueryInsteadOfLeavingItRunning) {
    RawHttpPeer slow;
    RawHttpReply reply;
    // A plain-text body "100.5" with status 200, which the test expects to see in a box.
    reply.bytes = RawHttpPeer::HttpAnswer(200, "text/plain", "100.5");
    reply.delayMs = 1500;
    slow.setReply(reply);
    ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("BalanceUrl"),
                     QString::fromStdString(slow.url("/GetBalance.ashx")));
    const struct {
        const char* name;
        // The balance control differs: the SMS composer's is "21010", the others use "51028".
        const char* balanceButton;
        std::function<std::unique_ptr<QDialog>()> make;
    } composers[] = {
        {"SMS", "21010", [] { return std::make_unique<CDlgSendSMS>(nullptr, 1); }},
        {"e-mail", "51028", [] { return std::make_unique<CDlgSendEmail>(); }},
        {"voice", "51028", [] { return std::make_unique<CDlgSendSound>(); }},
    };
    for (const auto& c : composers) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        // Requests are counted from before this composer, since earlier loop turns already asked
        // the same peer.
        const size_t asked = slow.requests().size();
        std::unique_ptr<QDialog> composer = c.make();
        composer->show();
        Click(*composer, c.balanceButton);
        // Waits until the query has really reached the peer before closing, so the close happens
        // while it is out.
        ASSERT_TRUE(WaitUntil([&] { return slow.requests().size() > asked; },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        // Destroys the composer while its query is still waiting on the delayed reply.
        composer.reset();
        // Closing waited for the query's worker, so no worker outlives the window.
        EXPECT_FALSE(AnyWorkerLeftRunning());
        // The answer still reaches the user.
        EXPECT_TRUE(WaitUntil([&] { return m_boxes->texts().contains(QStringLiteral("100.5")); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        // All workers have finished before the next composer starts, so counts do not mix between
        // turns.
        ASSERT_TRUE(WaitUntil([] { return WorkersLeftRunningNow() == 0; },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
    }
}

} // namespace
