// The personalised SMS dialog and its two import pages, driven as a user
// would against the loopback messaging service: which buttons each road
// offers, what the list shows against what goes out, the busy state while a
// batch is on the wire, and the import pages' checks.
#include "contacts/xlsx_writer.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "gui/shell/app_control.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/sms/per_msg_import_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/encoding.h"
#include "platform/worker_thread.h"
#include "sms/sms_submission.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/failed_record_resend.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <tuple>

namespace {

// The account signature set in SetUp; the dialog shows it as the suffix "【测试公司】" on the texts of
// roads that sign, and the send puts the same suffix on the wire.
const QString kSignature = QStringLiteral("测试公司");

// The decoded texts of a gxmt call, in item order.
QStringList GxmtTexts(const LoopbackCall& call) {
    QStringList texts;
    // The "content" field holds comma-separated items, each URL-encoded GBK. A call without that
    // field reads as "", and splitting "" still yields one empty item, so the list then has one
    // empty text rather than none.
    const QString contents = QString::fromStdString(call.field("content").value_or(""));
    for (const QString& item : contents.split(QLatin1Char(',')))
        texts << enc::FromGbk(UrlDecode(item.toStdString()));
    return texts;
}

// A missing field reads as "", which compares equal to a null QString.
// TimedSendAndSendNowAfterADeclinedOne relies on this when it expects no "stime" on a send-now
// call.
QString Field(const LoopbackCall& call, const char* name) {
    return QString::fromStdString(call.field(name).value_or(""));
}

// Runs a local event loop for `ms` milliseconds, so timers and queued events are still delivered,
// unlike a blocking sleep. It is used where the dialog must be given time to react to something
// that should change nothing.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// m_main, m_boxes and m_folder come from ServiceTest. m_main records the calls the loopback
// service received and can hold or script its answers. m_boxes records the message boxes shown and
// queues answers to them. m_folder is the program folder that files are written into.
class PerMsgDialogTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The signature is set before logging in, so every dialog opened in a test already sees
        // it.
        g_pAccount.setField(kAccountSignature, kSignature);
        LoginAs(QStringLiteral("AD"), true);
    }
    void TearDown() override {
        // The dialog is destroyed first, while the service and globals it may touch still exist.
        // Each hook a test may have set is then cleared, so the next test starts from the
        // defaults.
        m_dialog.reset();
        SetModalRunner({});
        SetNextFileName(std::nullopt);
        g_pLoginRights.reset();
        ClearQuitRequest();
        ServiceTest::TearDown();
    }

    // An administrator or an operator; `right16` grants the whole numbers.
    static void LoginAs(const QString& account, bool right16) {
        // The rights list is the account name followed by flags for rights 1 to 20. Flag i sits at
        // index i, and only right 16 can be "0". For example, LoginAs("OP", false) gives "OP",
        // then "1" fifteen times, "0" at index 16, and "1" four more times.
        auto rights = std::make_unique<QStringList>();
        *rights << account;
        for (int i = 1; i <= 20; ++i)
            *rights << (i == 16 && !right16 ? QStringLiteral("0") : QStringLiteral("1"));
        g_pLoginRights = std::move(rights);
    }

    // A GBK CSV file in the program folder: a header "手机,姓名" and the rows.
    QString WriteCsv(const QString& name, const QStringList& lines) {
        // The lines are joined with CRLF, with no line break after the last one, and encoded as
        // GBK before writing. The returned value is the full path of the file inside the program
        // folder.
        m_folder->writeFile(name, QByteArray::fromStdString(enc::ToGbk(lines.join(QStringLiteral("\r\n")))));
        return m_folder->file(name);
    }
    QString ThreeRowCsv() {
        // There are three data rows, and the third is a landline-style number. Tests expect all
        // three to become rows in the list.
        return WriteCsv(QStringLiteral("people.csv"),
                        {QStringLiteral("手机,姓名"), QStringLiteral("13800138000,张三"),
                         QStringLiteral("13900139000,李四"), QStringLiteral("01012345678,王五")});
    }
    static PERMSG_IMPORT_PARAM Param(const QString& path, bool signedFlag) {
        // numberColumn is 1-based here: the second import page stores its combo index plus one, so
        // 1 names the first column, "手机". The signed flag becomes signature 1 or 0.
        PERMSG_IMPORT_PARAM param;
        param.filePath = path;
        param.numberColumn = 1;
        param.signature = signedFlag ? 1 : 0;
        return param;
    }

    CDlgPerMSG& Open(const std::function<void(CDlgPerMSG&)>& setup = {}) {
        // setup runs on the new dialog before show(), so a given road is chosen before the dialog
        // builds its rows. Open then waits until row making has finished.
        m_dialog = std::make_unique<CDlgPerMSG>();
        if (setup)
            setup(*m_dialog);
        m_dialog->show();
        WaitRows();
        return *m_dialog;
    }
    void WaitRows() {
        // Rows are made in the background while MakingRows() is true. A timeout is reported with
        // EXPECT, so the test still goes on to show what the list holds.
        EXPECT_TRUE(WaitUntil([&] { return !m_dialog->MakingRows(); }));
    }
    void Import(const QString& path, bool signedFlag, const QString& templ) {
        // Calls FillPerList directly, skipping both import pages, with the same parameter the
        // pages would hand over.
        m_dialog->FillPerList(Param(path, signedFlag), templ);
        WaitRows();
    }
    QPushButton* Button(const char* id) { return Child<QPushButton>(*m_dialog, id); }
    // The buttons a user can see and press, by id.
    QStringList Usable() {
        // The ids are checked in this fixed order, so the QStringList comparisons in the tests
        // also check the order. A button counts only if it is both visible and enabled.
        QStringList ids;
        for (const char* id : {"1003", "41007", "21010", "21004", "31006", "1005"})
            if (!Button(id)->isHidden() && Button(id)->isEnabled())
                ids << QString::fromLatin1(id);
        return ids;
    }
    // Reads the text the list would display. Column 0 is the 1-based row number (row 1 shows "2"),
    // column 1 the number, column 2 the text, and column 3 the time on the batch-date road.
    QString Cell(int row, int column) { return m_dialog->OnGetDispInfo(row, column); }
    // Sends (the question answered Yes) and waits until the dialog ended.
    void SendAndWait(const char* button = "31006") {
        // The confirmation question takes m_boxes' default answer. The wait ends when result()
        // leaves kStayedOpen, or after TimeBoundMs(15000).
        Click(*m_dialog, button);
        EXPECT_TRUE(WaitUntil([&] { return m_dialog->result() != kStayedOpen; },
                              std::chrono::milliseconds(TimeBoundMs(15000))));
    }

    // Owned by the fixture. Tests that loop reset it at the end of each pass, so every Open builds
    // a fresh dialog.
    std::unique_ptr<CDlgPerMSG> m_dialog;
};

TEST_F(PerMsgDialogTest, ImportButtonOnlyForAnAdministrator) {
    struct Case {
        const char* account; // nullptr: nobody logged in
        bool shown;
    };
    // "AD" and "ADMIN" show the button, while "OP", an empty name, "xAD" and nobody do not. So a
    // name that merely contains "AD" after another letter is not enough.
    for (const Case& c : std::initializer_list<Case>{
             {"AD", true}, {"ADMIN", true}, {"OP", false}, {"", false}, {"xAD", false}, {nullptr, false}}) {
        if (c.account)
            LoginAs(QString::fromLatin1(c.account), true);
        else
            g_pLoginRights.reset();
        Open();
        // The account or "nobody" is streamed with the failure, so a failing case can be told
        // apart.
        EXPECT_EQ(!Button("1003")->isHidden(), c.shown) << (c.account ? c.account : "nobody");
        m_dialog.reset();
    }
}

TEST_F(PerMsgDialogTest, ButtonsFollowTheRoad) {
    Open();
    // Opening state: import, composer and Cancel are usable, and the list has three columns
    // without a time column.
    EXPECT_EQ(Usable(), QStringList({"1003", "41007", "1005"}));
    EXPECT_EQ(m_dialog->List()->ColumnCount(), 3);

    Import(ThreeRowCsv(), false, QStringLiteral("<%1姓名%>您好"));
    EXPECT_EQ(m_dialog->List()->ItemCount(), 3);
    // With rows in the list, the entry buttons give way to clear, timed send, send and Cancel.
    EXPECT_EQ(Usable(), QStringList({"21010", "21004", "31006", "1005"}));

    // "21010" empties the list and brings back the opening buttons.
    Click(*m_dialog, "21010");
    EXPECT_EQ(m_dialog->List()->ItemCount(), 0);
    EXPECT_EQ(Usable(), QStringList({"1003", "41007", "1005"}));
    m_dialog.reset();

    // Given rows: only the submit button and Cancel.
    const std::vector<std::function<void(CDlgPerMSG&)>> givenRoads = {
        [](CDlgPerMSG& d) {
            // The resend road, given record ids before show; only the buttons are checked here.
            d.SetResendRecords({1, 2});
        },
        [](CDlgPerMSG& d) {
            // The batch-date road with a single row; its other arguments are left empty or false.
            d.SetBatchDate(QStringLiteral("生日快乐"), {{"张三", "13800138000", "2031-01-01 09:00:00"}}, {},
                           false);
        },
    };
    for (const auto& setup : givenRoads) {
        Open(setup);
        for (const char* id : {"1003", "41007", "21010", "21004"})
            EXPECT_TRUE(Button(id)->isHidden()) << id;
        // On a road whose rows are given, the send button is relabelled "立即提交".
        EXPECT_EQ(Button("31006")->text(), QStringLiteral("立即提交"));
        EXPECT_FALSE(Button("1005")->isHidden());
        m_dialog.reset();
    }
}

TEST_F(PerMsgDialogTest, RowsAfterAnEmptyFileGoBackToTheOpeningState) {
    Open();
    // "12345" is the only data row and yields no row, so the import ends with the box below and an
    // empty list.
    Import(WriteCsv(QStringLiteral("none.csv"), {QStringLiteral("手机,姓名"), QStringLiteral("12345,无效")}),
           true, QStringLiteral("您好"));
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("号码或者内容为空，不能发送！")});
    EXPECT_EQ(m_dialog->List()->ItemCount(), 0);
    // Signed() is false even though the import asked for a signature: an import that produced no
    // rows leaves the dialog unsigned.
    EXPECT_FALSE(m_dialog->Signed());
    EXPECT_EQ(Usable(), QStringList({"1003", "41007", "1005"}));
}

// What column 2 shows is what goes out: the signature behind the text only
// on a road that appends it, and never after "清空列表" took it away.
TEST_F(PerMsgDialogTest, SignatureShownExactlyWhenSent) {
    struct Case {
        const char* name;
        std::function<void()> fill;
        bool signatureShown;
    };
    const QString path = ThreeRowCsv();
    const std::vector<Case> cases = {
        {"imported, signed", [&] { Import(path, true, QStringLiteral("<%1姓名%>您好")); }, true},
        {"imported, not signed", [&] { Import(path, false, QStringLiteral("<%1姓名%>您好")); }, false},
        {"signed import emptied, then the composer",
         [&] {
             Import(path, true, QStringLiteral("<%1姓名%>您好"));
             // Clearing the list after a signed import must also drop the signature, so the
             // composer rows that follow show and send their text bare.
             Click(*m_dialog, "21010");
             // Each pair is a number and 0, as the composer hands them over, and the text carries
             // no signature of its own.
             m_dialog->OnRowsFromComposer({{"13800138000", 0}, {"13900139000", 0}}, QStringLiteral("您好"));
             WaitRows();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's recorded calls and the boxes are cleared per case, so the single gxmt call
        // and the two boxes checked below belong to this case.
        m_main->clear();
        m_boxes->clear();
        Open();
        c.fill();
        const int rows = m_dialog->List()->ItemCount();
        // At least two rows are required, so the comparison with the wire covers more than one
        // text.
        ASSERT_GT(rows, 1);
        QStringList shown;
        for (int i = 0; i < rows; ++i)
            shown << Cell(i, 2);
        // Only the first row's suffix is checked here. The full list of shown texts is compared
        // with what went out further down.
        EXPECT_EQ(shown.front().endsWith(QStringLiteral("【测试公司】")), c.signatureShown)
            << shown.front().toStdString();
        EXPECT_EQ(m_dialog->Signed(), c.signatureShown);

        SendAndWait();
        const auto calls = m_main->calls("gxmt");
        ASSERT_EQ(calls.size(), 1u);
        // The texts in the gxmt call must equal, in order, what column 2 showed; a signature added
        // or dropped on either side breaks this.
        EXPECT_EQ(GxmtTexts(calls[0]), shown);
        // 1003 is the result the dialog ends with after a successful send.
        EXPECT_EQ(m_dialog->result(), 1003);
        EXPECT_EQ(m_boxes->texts(), QStringList({QStringLiteral("确定发送?"), QStringLiteral("发送成功")}));
        m_dialog.reset();
    }
}

TEST_F(PerMsgDialogTest, NumbersShownWholeToEveryone) {
    // An operator without right 16; the assertion confirms the helper really denied it.
    LoginAs(QStringLiteral("OP"), false);
    ASSERT_TRUE(IsRightDenied(16));
    Open();
    Import(ThreeRowCsv(), false, QStringLiteral("您好"));
    ASSERT_EQ(m_dialog->List()->ItemCount(), 3);
    // Even without right 16, the full number is shown, both for a mobile number and for the
    // landline.
    EXPECT_EQ(Cell(0, 1), QStringLiteral("13800138000"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("01012345678"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("2"));
}

TEST_F(PerMsgDialogTest, UnknownFieldOfTheComposerStopsBeforeAnyRow) {
    Open();
    // The placeholder names no field, so the composer road must stop with a box before making any
    // row.
    m_dialog->OnRowsFromComposer({{"13800138000", 0}}, QStringLiteral("<%没有这个字段%>您好"));
    WaitRows();
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("短信内容中的字段“没有这个字段”不存在")});
    EXPECT_EQ(m_dialog->List()->ItemCount(), 0);
    EXPECT_EQ(Usable(), QStringList({"1003", "41007", "1005"}));
}

// While a batch is on the wire nothing may end the dialog or start another
// send, and the window keeps running its events.
TEST_F(PerMsgDialogTest, BusyWhileAnAnswerIsHeld) {
    // Held() makes the loopback service keep its answer to gxmt until release(), so the dialog
    // stays in the middle of a send.
    m_main->script("gxmt", LoopbackAnswer::Held());
    Open();
    Import(ThreeRowCsv(), false, QStringLiteral("您好"));
    Click(*m_dialog, "31006");
    ASSERT_TRUE(m_main->waitForHeld());
    // While busy, all six buttons are hidden and the list is disabled.
    ASSERT_TRUE(m_dialog->IsBusy());
    EXPECT_TRUE(Usable().isEmpty());
    for (const char* id : {"1003", "41007", "21010", "21004", "31006", "1005"})
        EXPECT_TRUE(Button(id)->isHidden()) << id;
    EXPECT_FALSE(m_dialog->List()->isEnabled());

    // A timer firing while the answer is held shows the window still runs its event loop during
    // the send.
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(WaitUntil([&] { return fired; }));

    // Escape, close() and reject() are all tried, and none of them may end the busy dialog.
    SendKey(m_dialog.get(), Qt::Key_Escape);
    m_dialog->close();
    m_dialog->reject();
    // Gives a deferred close time to happen before the dialog is checked as still visible and
    // open.
    Wait(50);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), kStayedOpen);

    // Once the answer comes, the send completes normally and ends with 1003 and the success box.
    m_main->release();
    EXPECT_TRUE(WaitUntil([&] { return m_dialog->result() != kStayedOpen; },
                          std::chrono::milliseconds(TimeBoundMs(15000))));
    EXPECT_EQ(m_dialog->result(), 1003);
    EXPECT_EQ(m_boxes->texts().last(), QStringLiteral("发送成功"));
}

TEST_F(PerMsgDialogTest, QuitDuringASendEndsAfterTheBatchWithoutBoxes) {
    m_main->script("gxmt", LoopbackAnswer::Held());
    Open();
    Import(ThreeRowCsv(), false, QStringLiteral("您好"));
    Click(*m_dialog, "31006");
    ASSERT_TRUE(m_main->waitForHeld());
    // A quit request followed by reject() while the batch is held. After release the dialog ends
    // with IDCANCEL and shows no box beyond the first question.
    RequestQuit();
    m_dialog->reject();
    m_main->release();
    EXPECT_TRUE(WaitUntil([&] { return m_dialog->result() != kStayedOpen; },
                          std::chrono::milliseconds(TimeBoundMs(15000))));
    EXPECT_EQ(m_dialog->result(), IDCANCEL);
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("确定发送?")});
}

// Closed by the user while it sends: it says the send stops after the batch
// on the wire, records the rest as failed and then closes.
TEST_F(PerMsgDialogTest, ClosingWhileSendingStopsAfterTheBatchAndSaysSo) {
    // Ten default settings with entry 9 set to "1", in place only while the dialog opens. The
    // expectations below show one gxmt call and two numbers left as failed.
    g_sysSettings.assign(10, SYSSETTING{});
    g_sysSettings[9].text = QStringLiteral("1");
    m_main->script("gxmt", LoopbackAnswer::Held());
    Open();
    g_sysSettings.clear();
    Import(ThreeRowCsv(), false, QStringLiteral("您好"));
    Click(*m_dialog, "31006");
    ASSERT_TRUE(m_main->waitForHeld());
    // The boxes are cleared so that only what closing says is checked.
    m_boxes->clear();
    // Closing while busy shows StopAfterBatchText() but leaves the dialog open until the held
    // batch is answered.
    m_dialog->close();
    EXPECT_EQ(m_boxes->texts(), QStringList{StopAfterBatchText()});
    EXPECT_EQ(m_dialog->result(), kStayedOpen);
    m_main->release();
    EXPECT_TRUE(WaitUntil([&] { return m_dialog->result() != kStayedOpen; },
                          std::chrono::milliseconds(TimeBoundMs(15000))));
    EXPECT_EQ(m_main->calls("gxmt").size(), 1u);
    // Each number is joined with its record's isFail and ordered by number. The number handed to
    // the service is 0, and the two never handed over are 1.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT n.numOrMailAddr || '|' || i.isFail FROM sendNums n JOIN sendInfo i "
                               "USING(sendID) ORDER BY n.numOrMailAddr"),
              (std::vector<std::string>{"01012345678|1", "13800138000|0", "13900139000|1"}));
}

// A record write that fails in the middle of the send stops it. The rows
// never handed to the service are failed records from then on (or, when even
// that cannot be written, held until the next start makes them so), and only
// there: the window says so and closes, and the start and the resend of the
// failed records get each number accepted exactly once.
TEST_F(PerMsgDialogTest, AFailedRecordWriteOffersTheUnsentRowsOnce) {
    struct Case {
        const char* what;
        const char* triggers;
        bool held;
    };
    // Aborts any update that writes a status on the sendNums row for 13900139000. This is the
    // point where the send reaches its second number.
    constexpr char kRefuseBatch[] =
        "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='13900139000' "
        "AND NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT, 'full'); END;";
    // Also aborts turning a record with isDraft 2 into a failed one (isDraft 0, isFail 1). The
    // unsent rows therefore stay held with isDraft 2.
    const std::string refuseBoth =
        std::string(kRefuseBatch) +
        "CREATE TEMP TRIGGER refuseFailed BEFORE UPDATE ON sendInfo WHEN OLD.isDraft=2 "
        "AND NEW.isDraft=0 AND NEW.isFail=1 BEGIN SELECT RAISE(ABORT, 'full'); END;";
    const Case cases[] = {
        {"the second batch", kRefuseBatch, false},
        {"the second batch and the failed records", refuseBoth.c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_main->clear();
        // Both tables are emptied so the counts of each case start from zero.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendNums; DELETE FROM sendInfo"), SQLITE_OK);
        g_sysSettings.assign(10, SYSSETTING{});
        g_sysSettings[9].text = QStringLiteral("1");
        Open();
        Import(ThreeRowCsv(), false, QStringLiteral("您好"));
        m_boxes->clear();
        // The triggers are installed after the import and before the send, so only the send's
        // writes hit them. As TEMP triggers, they exist only on this connection.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, c.triggers), SQLITE_OK);
        Click(*m_dialog, "31006");
        // The stop leaves the dialog not busy after exactly one gxmt call.
        ASSERT_TRUE(WaitUntil([&] { return !m_dialog->IsBusy() && m_main->calls("gxmt").size() == 1; },
                              std::chrono::milliseconds(TimeBoundMs(15000))));
        // Gives the boxes that follow the stop time to appear before they are checked.
        Wait(50);
        // The triggers are dropped before the restart and the resend, so those writes succeed.
        ASSERT_EQ(
            ExecSql(nullptr, g_pDB, "DROP TRIGGER IF EXISTS refuse; DROP TRIGGER IF EXISTS refuseFailed"),
            SQLITE_OK);

        EXPECT_TRUE(m_boxes->texts().contains(QStringLiteral("写短信记录出错，发送已停止。")));
        // The last box reports two rows not handed over, and its wording depends on whether they
        // could be recorded as failed or are held.
        EXPECT_EQ(m_boxes->texts().last(), UnsubmittedOnRecordText(2, c.held))
            << m_boxes->texts().join(u'|').toStdString();
        // Two held records remain only when writing the failed records was refused too.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isDraft=2"), c.held ? 2 : 0);
        // Sent again from the window as far as it still offers anything.
        if (m_dialog->result() == kStayedOpen && m_dialog->Rows().GetCount() > 0)
            SendAndWait();
        m_dialog.reset();

        // The next start (which says where the held rows went), and the
        // resend of the failed records.
        const RestartAndResend after = RestartAndResendFailedRecords(ResendRoad::PersonalisedSms);
        EXPECT_EQ(after.startMessage.contains(QStringLiteral("“发送失败记录”")), c.held)
            << after.startMessage.toStdString();
        g_sysSettings.clear();
        // Numbers from every gxmt call since the case began are counted. A number accepted twice
        // would show up as a second entry in the multiset.
        std::multiset<QString> numbers;
        for (const LoopbackCall& call : m_main->calls("gxmt"))
            for (const QString& n : Field(call, "mobile").split(u','))
                numbers.insert(n);
        EXPECT_EQ(numbers, (std::multiset<QString>{"01012345678", "13800138000", "13900139000"}));
        // After the resend, no record is left failed or held as a draft.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isFail<>0 OR isDraft<>0"), 0);
    }
}

TEST_F(PerMsgDialogTest, BatchDateRoadSubmitsEachRowAtItsTime) {
    Open([](CDlgPerMSG& d) {
        // Two rows with their own times, and the last argument true: the third column shows the
        // time and the signature is appended.
        d.SetBatchDate(
            QStringLiteral("生日快乐"),
            {{"张三", "13800138000", "2031-01-01 09:00:00"}, {"李四", "13900139000", "2031-02-03 08:30:00"}},
            {0, 0}, true);
    });
    ASSERT_EQ(m_dialog->List()->ItemCount(), 2);
    EXPECT_EQ(m_dialog->List()->ColumnCount(), 4);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("生日快乐【测试公司】"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("2031-02-03 08:30:00"));
    // Only submit and Cancel are usable on this road.
    EXPECT_EQ(Usable(), QStringList({"31006", "1005"}));

    SendAndWait();
    const auto calls = m_main->calls("gxmt");
    ASSERT_EQ(calls.size(), 1u);
    // "mobile" and "stime" are parallel comma-joined lists, one time per row in row order.
    EXPECT_EQ(Field(calls[0], "mobile"), QStringLiteral("13800138000,13900139000"));
    EXPECT_EQ(Field(calls[0], "stime"), QStringLiteral("2031-01-01 09:00:00,2031-02-03 08:30:00"));
    EXPECT_EQ(GxmtTexts(calls[0]),
              QStringList({QStringLiteral("生日快乐【测试公司】"), QStringLiteral("生日快乐【测试公司】")}));
    // This road asks and reports with the submit wording, not the send wording.
    EXPECT_EQ(m_boxes->texts(), QStringList({QStringLiteral("确定提交?"), QStringLiteral("提交成功")}));
}

// The sent-records view hands over failed records: their numbers and texts
// are listed and submitted again, the records then sent.
TEST_F(PerMsgDialogTest, ResendRoadSubmitsTheFailedRecords) {
    // Seeds two failed records, 41 and 42, each with one number.
    for (const auto& [id, content, number] :
         {std::tuple{41, "您好#*#m1", "13800138000"}, std::tuple{42, "再见", "01012345678"}}) {
        SqlStatement info(g_pDB, "INSERT INTO sendInfo (content,submitTime,timingTime,count,isFail,sendID) "
                                 "VALUES(?1,'2026-01-01 00:00:00','',1,1,?2)");
        ASSERT_EQ(info.bind(1, content).bind(2, static_cast<int64_t>(id)).exec(), SQLITE_OK);
        SqlStatement num(g_pDB, "INSERT INTO sendNums (sendID,numOrMailAddr,rrid) VALUES(?1,?2,'old')");
        ASSERT_EQ(num.bind(1, static_cast<int64_t>(id)).bind(2, number).exec(), SQLITE_OK);
    }
    Open([](CDlgPerMSG& d) { d.SetResendRecords({41, 42}); });
    ASSERT_EQ(m_dialog->List()->ItemCount(), 2);
    // The part of the stored content from "#*#" on is neither shown nor sent: "您好#*#m1" becomes
    // "您好".
    EXPECT_EQ(Cell(0, 2), QStringLiteral("您好"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("01012345678"));
    EXPECT_EQ(Usable(), QStringList({"31006", "1005"}));

    SendAndWait();
    const auto calls = m_main->calls("gxmt");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Field(calls[0], "mobile"), QStringLiteral("13800138000,01012345678"));
    EXPECT_EQ(GxmtTexts(calls[0]), QStringList({QStringLiteral("您好"), QStringLiteral("再见")}));
    EXPECT_EQ(m_dialog->result(), 1003);
    // After the resend, neither record is still marked failed.
    SqlStatement failed(g_pDB, "SELECT COUNT(*) FROM sendInfo WHERE isFail<>0");
    ASSERT_EQ(failed.step(), SQLITE_ROW);
    EXPECT_EQ(failed.int64(0), 0);
}

// "编辑内容": the composer in personalised mode hands over its numbers
// with their contacts and its text; each row gets the text filled from its
// contact (by id, else by number).
TEST_F(PerMsgDialogTest, ComposerRoadFillsEachContactsFields) {
    // The contacts with perNO 7 and 8 that the composer's numbers refer to.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name,mobileNum,perNO,isDeleted,groupID) VALUES "
                      "('张三','13800138000',7,0,0),('李四','13900139000',8,0,0)"),
              SQLITE_OK);
    bool composerSeen = false;
    // SetModalRunner takes over every modal dialog: the callback drives it and returns its result,
    // and dialogs other than the composer return 0.
    SetModalRunner([&](QDialog& d) {
        auto* composer = dynamic_cast<CDlgSendSMS*>(&d);
        if (!composer)
            return 0;
        composerSeen = true;
        // Triples of number, name and id. The second has id "0", so its contact must be found by
        // number.
        composer->SetNumberTriples({QStringLiteral("13800138000"), QStringLiteral("张三"),
                                    QStringLiteral("7"), QStringLiteral("13900139000"),
                                    QStringLiteral("李四"), QStringLiteral("0")});
        composer->show();
        // Waits until both numbers are in the composer's list and its intake has stopped, before
        // typing the text.
        EXPECT_TRUE(
            WaitUntil([&] { return composer->NumberList().GetCount() == 2 && !composer->IntakeRunning(); }));
        Child<QTextEdit>(d, "21021")->setPlainText(QStringLiteral("<%姓名%>您好"));
        composer->OnTimingSend(); // "确定(&O)" in this mode
        return d.result();
    });
    Open();
    Click(*m_dialog, "41007");
    WaitRows();
    ASSERT_TRUE(composerSeen);
    // Rows from the composer put the dialog on the Edited road.
    EXPECT_EQ(m_dialog->Road(), PerMsgRoad::Edited);
    ASSERT_EQ(m_dialog->List()->ItemCount(), 2);
    // "<%姓名%>" is filled from each row's own contact.
    EXPECT_EQ(Cell(0, 2), QStringLiteral("张三您好"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("李四您好"));
    EXPECT_EQ(Usable(), QStringList({"21010", "21004", "31006", "1005"}));
}

TEST_F(PerMsgDialogTest, DeclinedQuestionSendsNothing) {
    Open();
    Import(ThreeRowCsv(), false, QStringLiteral("您好"));
    // The next question is answered No.
    m_boxes->queueAnswer(IDNO);
    Click(*m_dialog, "31006");
    // Declining sends nothing, leaves the dialog idle, and keeps the row buttons as they were.
    EXPECT_TRUE(m_main->calls("gxmt").empty());
    EXPECT_FALSE(m_dialog->IsBusy());
    EXPECT_EQ(Usable(), QStringList({"21010", "21004", "31006", "1005"}));
}

// A timed send carries its minute for every message; one declined at the
// question leaves no minute behind for a later "立即发送".
TEST_F(PerMsgDialogTest, TimedSendAndSendNowAfterADeclinedOne) {
    const QString minute = QStringLiteral("2031-05-06 07:08:00");
    // When the time picker appears, it is given the minute and confirmed; other dialogs keep their
    // result.
    SetModalRunner([&](QDialog& d) {
        if (auto* picker = dynamic_cast<CDlgMSGTimeSend*>(&d)) {
            picker->SetPickedTime(QDateTime::fromString(minute, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            picker->OnOK();
        }
        return d.result();
    });
    struct Case {
        const char* name;
        bool declineTimed;
        QString stime;
    };
    // A timed send repeats the minute once per row, three here. The declined case expects no time
    // at all.
    for (const Case& c : {Case{"timed", false, minute + u',' + minute + u',' + minute},
                          Case{"timed declined, then now", true, QString()}}) {
        SCOPED_TRACE(c.name);
        m_main->clear();
        Open();
        Import(ThreeRowCsv(), false, QStringLiteral("您好"));
        if (c.declineTimed) {
            // The timed send is declined at its question, and then "31006" must send at once
            // without the minute picked before.
            m_boxes->queueAnswer(IDNO);
            Click(*m_dialog, "21004");
            EXPECT_TRUE(m_main->calls("gxmt").empty());
            SendAndWait("31006");
        } else {
            SendAndWait("21004");
        }
        const auto calls = m_main->calls("gxmt");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Field(calls[0], "stime"), c.stime);
        m_dialog.reset();
    }
}

// ---- the import pages -------------------------------------------------------------

class PerMsgDialogImportPages : public PerMsgDialogTest {};

TEST_F(PerMsgDialogImportPages, FirstPageRefusals) {
    const QString csv = ThreeRowCsv();
    // A file named like a workbook that is not one.
    m_folder->writeFile(QStringLiteral("broken.xlsx"), QByteArray("not a workbook"));
    struct Case {
        const char* name;
        QString file; // "" : none chosen
        QString separator;
        QStringList boxes;
        bool secondPage;
    };
    // A separator of five characters is accepted and one of six is refused. An unreadable workbook
    // gives two boxes, because the sheet list also stays empty.
    const std::vector<Case> cases = {
        {"no file", QString(), QString(), {QStringLiteral("文件名称不能为空.")}, false},
        {"unreadable workbook, no sheet",
         m_folder->file(QStringLiteral("broken.xlsx")),
         QString(),
         {QStringLiteral("无法读取该表格文件,无法导入!"), QStringLiteral("表名不能为空.")},
         false},
        {"separator of six", csv, QStringLiteral("abcdef"), {QStringLiteral("分隔符太长！")}, false},
        {"separator of five", csv, QStringLiteral("abcde"), {}, true},
        {"no separator", csv, QString(), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        bool secondPage = false;
        // Records whether the second page was opened, and returns 1002 to end it.
        SetModalRunner([&](QDialog& d) {
            secondPage = dynamic_cast<CDlgPerMSGImport1*>(&d) != nullptr;
            return 1002;
        });
        CDlgPerMSGImport page;
        // The path field is read-only, so a file can be chosen only through button "21004".
        EXPECT_TRUE(Child<QLineEdit>(page, "1004")->isReadOnly());
        if (!c.file.isEmpty()) {
            // The next file dialog answers with this path.
            SetNextFileName(c.file);
            Click(page, "21004");
            EXPECT_TRUE(WaitUntil([&] { return !page.busy(); }));
            EXPECT_EQ(Child<QLineEdit>(page, "1004")->text(), c.file);
        }
        // The separator is set, then "1003" moves on; the refusals come from this step.
        Child<QLineEdit>(page, "1165")->setText(c.separator);
        Click(page, "1003");
        EXPECT_TRUE(WaitUntil([&] { return !page.busy(); }));
        EXPECT_EQ(m_boxes->texts(), c.boxes);
        EXPECT_EQ(secondPage, c.secondPage);
    }
}

TEST_F(PerMsgDialogImportPages, SeparatorSplitsTheHeader) {
    // The trailing separator leaves an empty last item after the split.
    const QString path = WriteCsv(QStringLiteral("semi.csv"),
                                  {QStringLiteral("手机;姓名;"), QStringLiteral("13800138000;张三;")});
    QStringList offered;
    SetModalRunner([&](QDialog& d) {
        auto* page2 = dynamic_cast<CDlgPerMSGImport1*>(&d);
        if (page2)
            for (int i = 0; i < Child<QComboBox>(d, "21041")->count(); ++i)
                offered << Child<QComboBox>(d, "21041")->itemText(i);
        return 1002;
    });
    CDlgPerMSGImport page;
    page.TakeFile(path);
    Child<QLineEdit>(page, "1165")->setText(QStringLiteral(";"));
    page.OnNext();
    // Only the two named columns are offered; the empty item after the trailing ";" is not.
    EXPECT_EQ(offered, QStringList({QStringLiteral("手机"), QStringLiteral("姓名")}));
}

TEST_F(PerMsgDialogImportPages, SecondPageChecksBeforeFinishing) {
    // The third column has no name.
    const QStringList columns = {QStringLiteral("手机"), QStringLiteral("姓名"), QString()};
    struct Case {
        const char* name;
        int numberColumn; // -1: none chosen
        QString text;
        QStringList boxes;
        int result;
    };
    // Whitespace-only text counts as empty, and 500 characters is the limit. "<%1手机%>" is refused
    // because column 1 is "姓名": the index and the name of a placeholder must match.
    const std::vector<Case> cases = {
        {"no number column", -1, QStringLiteral("您好"), {QStringLiteral("发送对象不能为空")}, kStayedOpen},
        {"empty message", 0, QString(), {QStringLiteral("短信内容不能为空")}, kStayedOpen},
        {"blank message", 0, QStringLiteral("  \n "), {QStringLiteral("短信内容不能为空")}, kStayedOpen},
        {"500 characters", 0, QString(500, u'好'), {}, 1003},
        {"501 characters", 0, QString(501, u'好'), {QStringLiteral("内容长度不能超过500")}, kStayedOpen},
        {"unknown column",
         0,
         QStringLiteral("<%1手机%>您好"),
         {QStringLiteral("短信内容中的字段“1手机”不存在")},
         kStayedOpen},
        {"known columns", 1, QStringLiteral("<%1姓名%>您好<%0手机%>"), {}, 1003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        CDlgPerMSGImport1 page(columns);
        // The path the finished page must hand on.
        page.m_strPath = QStringLiteral("/x/Temp.csv");
        Child<QComboBox>(page, "21041")->setCurrentIndex(c.numberColumn);
        Child<QPlainTextEdit>(page, "1004")->setPlainText(c.text);
        Child<QCheckBox>(page, "1006")->setChecked(true);
        Click(page, "1005");
        EXPECT_EQ(m_boxes->texts(), c.boxes);
        EXPECT_EQ(page.result(), c.result);
        if (c.result == 1003) {
            // The combo index is stored plus one, so index 1 ("姓名") becomes numberColumn 2. The
            // checked box gives signature 1.
            EXPECT_EQ(page.ImportParam().numberColumn, c.numberColumn + 1);
            EXPECT_EQ(page.ImportParam().signature, 1);
            EXPECT_EQ(page.ImportParam().filePath, QStringLiteral("/x/Temp.csv"));
            // The template is the text with outer whitespace trimmed.
            EXPECT_EQ(page.Template(), c.text.trimmed());
        }
    }
}

TEST_F(PerMsgDialogImportPages, InsertFieldAppendsPlaceholders) {
    // A repeated name and an empty one, to check that each column keeps its own entry.
    CDlgPerMSGImport1 page(
        {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("手机"), QString()});
    QComboBox* numbers = Child<QComboBox>(page, "21041");
    QComboBox* fields = Child<QComboBox>(page, "21040");
    EXPECT_EQ(numbers->count(), 4);
    EXPECT_EQ(numbers->itemText(3), QStringLiteral("NULL字段名为空"));
    // A column without a name is listed as "NULL字段名为空", and no number column is chosen at the
    // start.
    EXPECT_EQ(numbers->currentIndex(), -1);
    EXPECT_EQ(fields->itemText(fields->count() - 1), QStringLiteral("全部字段"));

    QPlainTextEdit* message = Child<QPlainTextEdit>(page, "1004");
    message->setPlainText(QStringLiteral("您好"));
    // The placeholder is appended after the existing text and carries both the column index and
    // the name.
    page.OnInsertField(2);
    EXPECT_EQ(message->toPlainText(), QStringLiteral("您好<%2手机%>"));
    message->clear();
    // The last entry inserts a placeholder for every column in order. An unnamed column becomes
    // "<%3%>" with the index alone.
    page.OnInsertField(fields->count() - 1);
    EXPECT_EQ(message->toPlainText(), QStringLiteral("<%0手机%><%1姓名%><%2手机%><%3%>"));
}

// Where the combo's open list shows item `row`, on the screen.
QPoint ShownItemAt(QComboBox* combo, int row) {
    // Opens the popup and waits up to TimeBoundMs(5000) for its list to become visible. Returns
    // the global centre of item `row`, or a null point if the list never shows.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    if (!WaitUntil([&] { return list->isVisible(); }, std::chrono::milliseconds(TimeBoundMs(5000))))
        return {};
    return list->viewport()->mapToGlobal(list->visualRect(list->model()->index(row, 0)).center());
}

// A click at `global` on the combo's open list, as the mouse gives it.
void ClickOpenList(QComboBox* combo, const QPoint& global) {
    // The point is mapped back into the list's viewport, and a press and release are sent there as
    // a real click would be.
    QAbstractItemView* list = combo->view();
    const QPoint at = list->viewport()->mapFromGlobal(global);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The popup is closed in case the click did not close it, so the next ShownItemAt starts from
    // a closed combo.
    combo->hidePopup();
}

// The field list opens the same way every time, so a field chosen twice in
// a row is found where it was and inserted twice.
TEST_F(PerMsgDialogImportPages, TheSameFieldChosenTwiceIsInsertedTwice) {
    CDlgPerMSGImport1 page({QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("单位")});
    // The page must be exposed on screen for the popup's geometry to be real.
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QComboBox* fields = Child<QComboBox>(page, "21040");
    QPlainTextEdit* message = Child<QPlainTextEdit>(page, "1004");
    const QPoint first = ShownItemAt(fields, 1);
    ClickOpenList(fields, first);
    // Reopened after a choice, the list shows item 1 at the same place.
    EXPECT_EQ(ShownItemAt(fields, 1), first);
    // Clicking the item that is already chosen must still insert it, which yields two
    // placeholders.
    ClickOpenList(fields, first);
    EXPECT_EQ(message->toPlainText(), QStringLiteral("<%1姓名%><%1姓名%>"));
}

TEST_F(PerMsgDialogImportPages, CancelAsksAndBackGoesBack) {
    // "2" asks "确定退出?" under "退出确认". A No keeps the page open, and a Yes ends it with 1002.
    for (int answer : {IDNO, IDYES}) {
        m_boxes->clear();
        m_boxes->queueAnswer(answer);
        CDlgPerMSGImport1 page({QStringLiteral("手机")});
        page.show();
        Click(page, "2");
        ASSERT_EQ(m_boxes->shown().size(), 1u);
        EXPECT_EQ(m_boxes->shown()[0].text, QStringLiteral("确定退出?"));
        EXPECT_EQ(m_boxes->shown()[0].title, QStringLiteral("退出确认"));
        EXPECT_EQ(page.result(), answer == IDYES ? 1002 : kStayedOpen);
    }
    CDlgPerMSGImport1 page({QStringLiteral("手机")});
    // "1003" goes back with 1001 without asking.
    Click(page, "1003");
    EXPECT_EQ(page.result(), 1001);
}

// "导入Excel" through both pages: the pages' choice becomes the rows.
TEST_F(PerMsgDialogImportPages, WizardFillsTheList) {
    const QString xlsx = m_folder->file(QStringLiteral("book.xlsx"));
    {
        // The first sheet holds nothing relevant. The second, "名单", puts the name column before
        // the number. The scope closes the writer before the file is read.
        XlsxWriter writer(xlsx);
        ASSERT_TRUE(writer.AddSheet(QStringLiteral("首页")));
        ASSERT_TRUE(writer.AddRow({QStringLiteral("无关")}));
        ASSERT_TRUE(writer.AddSheet(QStringLiteral("名单")));
        ASSERT_TRUE(writer.AddRow({QStringLiteral("姓名"), QStringLiteral("手机")}));
        ASSERT_TRUE(writer.AddRow({QStringLiteral("张三"), QStringLiteral("13800138000")}));
        ASSERT_TRUE(writer.AddRow({QStringLiteral("李四"), QStringLiteral("13900139000")}));
        ASSERT_TRUE(writer.Close());
    }
    const std::vector<QString> files = {ThreeRowCsv(), xlsx};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const bool sheet = file.endsWith(QLatin1String(".xlsx"));
        QStringList columns;
        SetModalRunner([&](QDialog& d) -> int {
            if (auto* page1 = dynamic_cast<CDlgPerMSGImport*>(&d)) {
                page1->TakeFile(file);
                EXPECT_TRUE(WaitUntil([&] { return !page1->busy(); }));
                // For the workbook, index 1 of the sheet combo picks "名单".
                if (sheet)
                    Child<QComboBox>(d, "21040")->setCurrentIndex(1);
                page1->OnNext();
                EXPECT_TRUE(WaitUntil([&] { return !page1->busy(); }));
                return d.result();
            }
            auto* page2 = dynamic_cast<CDlgPerMSGImport1*>(&d);
            if (!page2)
                return 0;
            QComboBox* numbers = Child<QComboBox>(d, "21041");
            for (int i = 0; i < numbers->count(); ++i)
                columns << numbers->itemText(i);
            // The number column is found by its header, so the same steps work for both column
            // orders.
            numbers->setCurrentIndex(columns.indexOf(QStringLiteral("手机")));
            const int name = columns.indexOf(QStringLiteral("姓名"));
            // The placeholder for the name column is built by ImportColumnPlaceholder, so the page
            // accepts it whichever index the column has.
            Child<QPlainTextEdit>(d, "1004")->setPlainText(ImportColumnPlaceholder(name, columns[name]) +
                                                           QStringLiteral("您好"));
            page2->OnFinish();
            return d.result();
        });
        Open();
        Click(*m_dialog, "1003");
        WaitRows();
        // The columns are offered in the file's header order.
        EXPECT_EQ(columns, sheet ? QStringList({QStringLiteral("姓名"), QStringLiteral("手机")})
                                 : QStringList({QStringLiteral("手机"), QStringLiteral("姓名")}));
        // The CSV gives three rows and the sheet two; row 0's number and row 1's filled text are
        // the same in both.
        ASSERT_EQ(m_dialog->List()->ItemCount(), sheet ? 2 : 3);
        EXPECT_EQ(Cell(0, 1), QStringLiteral("13800138000"));
        EXPECT_EQ(Cell(1, 2), QStringLiteral("李四您好"));
        EXPECT_EQ(Usable(), QStringList({"21010", "21004", "31006", "1005"}));
        m_dialog.reset();
    }
}

// The dialog with imported rows and both import pages, for docs/screenshots.
TEST_F(PerMsgDialogTest, Screenshots) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    // Without the folder variable, no pictures are taken and the test is skipped.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    const QString path =
        WriteCsv(QStringLiteral("orders.csv"),
                 {QStringLiteral("手机,姓名,订单号"), QStringLiteral("13800138000,张三,A1001"),
                  QStringLiteral("13912345678,李四,A1002"), QStringLiteral("01087654321,王五,A1003"),
                  QStringLiteral("13700137000,赵六,A1004")});
    const QString templ = QStringLiteral("<%1姓名%>您好，您的订单<%2订单号%>已发货。");
    // The lambda runs once per language, and `shot` turns a file name into its path for that run.
    ShootInBothLanguages(dir, [&](const ShotPath& shot) {
        {
            CDlgPerMSGImport page;
            page.TakeFile(path);
            // The page is grown to at least 460 by 200 so it is not cut off.
            page.resize(page.sizeHint().expandedTo(QSize(460, 200)));
            ASSERT_TRUE(page.grab().save(shot("personalised-import-file.png")));
        }
        {
            CDlgPerMSGImport1 page(
                {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("订单号")});
            Child<QComboBox>(page, "21041")->setCurrentIndex(0);
            Child<QPlainTextEdit>(page, "1004")->setPlainText(templ);
            Child<QCheckBox>(page, "1006")->setChecked(true);
            page.resize(QSize(480, 340));
            ASSERT_TRUE(page.grab().save(shot("personalised-import-columns.png")));
        }
        Open();
        Import(path, true, templ);
        m_dialog->resize(QSize(760, 420));
        ASSERT_TRUE(m_dialog->grab().save(shot("personalised-sms.png")));
    });
}

} // namespace
