// The SMS composer driven as a user would, against the loopback messaging
// service: the list, the counters, the modes and a send to the end.
#include "contacts/address_list.h"
#include "contacts/contact_record.h"
#include "contacts/contact_selection.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/net_messages.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "core/virtual_list.h"
#include "gui/contacts/contact_base_page.h"
#include "gui/contacts/contact_info_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/sms/msg_record_view.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/worker_thread.h"
#include "service/service_state.h"
#include "sms/number_rules.h"
#include "sms/sms_submission.h"
#include "tests/support/contact_generator.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/failed_record_resend.h"
#include "tests/support/record_generator.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Drives the SMS composer dialog the way a user would, against loopback messaging services that
// record each call and answer as scripted, and checks its list, counters, modes, records in the
// database and close behaviour. The SendComposer fixture logs in, sets the account file, title and
// signature, and restores those globals afterwards; Open builds a composer, lets a setter hand it
// numbers or text, and waits until its intake of recipients is over. HeldAnswer and held scripted
// answers keep a service call pending so a test can act while a batch is on the wire. kSendBound
// caps every wait for a submission to end.
const auto kSendBound = std::chrono::milliseconds(TimeBoundMs(15000));

// A service answer the test lets go when it chooses.
class HeldAnswer {
public:
    // Installs an answerer for every call: calls to other operations get no answer from it, and a
    // call to `operation` marks arrival, then waits for release for at most 30 seconds before
    // returning `answer` as text.
    void hold(LoopbackMessagingService& service, const std::string& operation, std::string answer) {
        service.setAnswerer(
            [this, operation, answer](const LoopbackCall& call) -> std::optional<LoopbackAnswer> {
                if (call.operation != operation)
                    return std::nullopt;
                std::unique_lock lock(m_mutex);
                m_arrived = true;
                // The 30-second limit keeps the call from waiting forever if a test fails before
                // it releases; the predicate guards against spurious wakeups and against a release
                // that came before the wait.
                m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
                return LoopbackAnswer::Text(answer);
            });
    }
    bool arrived() {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    // Releasing on destruction lets any call still waiting return its answer when a test ends
    // early.
    ~HeldAnswer() { release(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_arrived = false;
    bool m_released = false;
};

// Each test starts with a composer-free state and an administrator login; m_dialog owns the
// composer that Open builds, and every new Open replaces, and so destroys, the previous one.
class SendComposer : public ServiceTest {
protected:
    // Saves the globals it changes before changing them, so TearDown can put back exactly what the
    // next test expects; the signature set here is what appears as 【测试公司】 in the sent texts below.
    void SetUp() override {
        ServiceTest::SetUp();
        m_savedIni = g_strAccountIni;
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        m_savedTitle = g_strAppTitle;
        m_savedCustomize = g_nCustomize;
        g_strAppTitle = QStringLiteral("Corvelane");
        g_pAccount.setField(kAccountSignature, QStringLiteral("测试公司"));
        LoginAs(QStringLiteral("AD"), false);
    }
    // The composer is destroyed first, while the modal runner, login rights and globals it was
    // built under are still set; the globals are then restored in the reverse of SetUp.
    void TearDown() override {
        m_dialog.reset();
        SetModalRunner({});
        g_pLoginRights.reset();
        g_strAccountIni = m_savedIni;
        g_strAppTitle = m_savedTitle;
        g_nCustomize = m_savedCustomize;
        ServiceTest::TearDown();
    }

    // An administrator, or an operator with or without right 16.
    static void LoginAs(const QString& account, bool right16) {
        // The rights list is the account name followed by 20 flags; with right16 false the
        // sixteenth flag is "0", so "OP", false gives "OP" then fifteen "1", a "0" and four more
        // "1".
        auto rights = std::make_unique<QStringList>();
        *rights << account;
        for (int i = 1; i <= 20; ++i)
            *rights << (i == 16 && !right16 ? QStringLiteral("0") : QStringLiteral("1"));
        g_pLoginRights = std::move(rights);
    }

    // Builds the composer, lets the opener's setter run, shows it and waits
    // until the recipients handed in are listed.
    CDlgSendSMS& Open(const std::function<void(CDlgSendSMS&)>& setup = {}, int listFlag = 1) {
        m_dialog = std::make_unique<CDlgSendSMS>(nullptr, listFlag);
        if (setup)
            setup(*m_dialog);
        m_dialog->show();
        // The first wait may pass before any intake has started, because the hand-over comes from
        // a timer; waiting past that timer and checking again makes sure the handed numbers are
        // listed before Open returns.
        EXPECT_TRUE(WaitUntil([&] { return !m_dialog->IntakeRunning(); }));
        // Timer 1 hands the numbers over 50 ms after opening.
        QTest_Wait(120);
        EXPECT_TRUE(WaitUntil([&] { return !m_dialog->IntakeRunning(); }));
        return *m_dialog;
    }
    // Runs a local event loop for `ms` milliseconds so timers and queued events of the dialog get
    // processed while the test waits.
    static void QTest_Wait(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Flattens rows into the number, name, id string groups the composer takes: {{"13800000001",
    // "", 0}} becomes three entries, the id as a decimal string.
    static QStringList Triples(std::initializer_list<std::tuple<const char*, const char*, int>> rows) {
        QStringList out;
        for (const auto& [number, name, id] : rows)
            out << QString::fromUtf8(number) << QString::fromUtf8(name) << QString::number(id);
        return out;
    }
    // The content box and labels are found by their object names; "21021" is the text box whose
    // content is sent.
    void SetContent(const QString& text) { Child<QTextEdit>(*m_dialog, "21021")->setPlainText(text); }
    QString Label(const char* id) { return Child<QLabel>(*m_dialog, id)->text(); }
    // Sends now and waits for the end of the submission.
    bool SendNowAndWait() {
        bool finished = false;
        bool allSent = false;
        auto c = QObject::connect(m_dialog.get(), &CDlgSendSMS::sendFinished, [&](bool sent) {
            finished = true;
            allSent = sent;
        });
        m_dialog->OnSendNow();
        EXPECT_TRUE(WaitUntil([&] { return finished; }, kSendBound));
        QObject::disconnect(c);
        return allSent;
    }
    // Reads the first column of the first row as a number; -1 stands for no row at all, which no
    // count compared below can equal.
    static qint64 Scalar(const char* sql) {
        SqlStatement st(g_pDB, sql);
        return st.step() == SQLITE_ROW ? st.int64(0) : -1;
    }

    // The send-time picker as the user answers it: `when` chosen, then OK
    // (its chosen time in `chosen`); any other dialog is cancelled.
    static int PickTime(QDialog& dialog, const QDateTime& when, QString* chosen = nullptr) {
        auto* picker = qobject_cast<CDlgMSGTimeSend*>(&dialog);
        if (!picker)
            return int(IDCANCEL);
        picker->SetPickedTime(when);
        // The chosen time is read after OnOK, so `chosen` holds what the picker settled on, not
        // the value passed in.
        picker->OnOK();
        if (chosen)
            *chosen = picker->ChosenTime();
        return picker->result();
    }

    std::unique_ptr<CDlgSendSMS> m_dialog;
    QString m_savedIni;
    QString m_savedTitle;
    int m_savedCustomize = 0;
};

// 71 wide characters exceed the 70 of one short message, so the prefill alone must switch the
// long-SMS box "1006" on.
TEST_F(SendComposer, PrefillOfMoreThanSeventyCharactersOpensAsLongSms) {
    const QString text(71, QChar(0x4F60));
    CDlgSendSMS& d = Open([&](CDlgSendSMS& dialog) { dialog.SetPrefillContent(text); });
    // Label "1020" counts the characters (71) and "1021" the charge per number, ceil(71 / 67) = 2.
    EXPECT_TRUE(Child<QCheckBox>(d, "1006")->isChecked());
    EXPECT_EQ(Child<QTextEdit>(d, "21021")->toPlainText(), text);
    // A long SMS of 71 wide characters is charged ceil(71 / 67) per number.
    EXPECT_EQ(Label("1020"), "71");
    EXPECT_EQ(Label("1021"), "2");
    EXPECT_EQ(Label("1032"), "24");
}

// One good number, the same with surrounding spaces, a dashed form, a repeat and an international
// number: the trimmed and the dashed forms are not listed separately, leaving three rows.
TEST_F(SendComposer, AddInNumbersAndContentArriveOnTheFirstTimer) {
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumbersAndContent(
            {"13800138000", " 13900139000 ", "138-0013-8000", "13800138000", "0085212345678"},
            QStringLiteral("您好"));
    });
    // Refused and repeated numbers are left out; the international one is counted 12 times.
    ASSERT_EQ(d.NumberList().GetCount(), 3);
    EXPECT_EQ(d.CellText(0, 0), "13800138000");
    // The international number comes third, after the two domestic ones kept.
    EXPECT_EQ(d.CellText(2, 0), "0085212345678");
    EXPECT_EQ(Label("countLine"), "号码列表 共 3 条记录");
    EXPECT_EQ(Child<QTextEdit>(d, "21021")->toPlainText(), "您好");
    // The tally counts 1 + 1 + 12 = 14 for the two domestic numbers and the international one.
    EXPECT_EQ(Label("1037"), "14 条");
}

// Each case logs in afresh and opens a new composer; only an operator holding right 16, on an
// ordinary list, sees the middle digits masked.
TEST_F(SendComposer, MaskingIsForDisplayOnly) {
    struct Case {
        const char* account;
        bool right16;
        int listFlag;
        bool personalized;
        const char* shown;
    };
    const Case cases[] = {
        {"OP", true, 1, false, "138****5678"},
        {"OP", false, 1, false, "13812345678"},
        {"AD", true, 1, false, "13812345678"},
        // Personalised texts are built from whole numbers: shown whole.
        {"OP", true, 0, true, "13812345678"},
    };
    for (const Case& c : cases) {
        // Login rights are read when the composer is built, so LoginAs comes before Open.
        LoginAs(QString::fromLatin1(c.account), c.right16);
        CDlgSendSMS& d = Open(
            [&](CDlgSendSMS& dialog) {
                dialog.SetPersonalizedMode(c.personalized);
                dialog.SetNumberTriples(Triples({{"13812345678", "", 0}}));
            },
            c.listFlag);
        ASSERT_EQ(d.NumberList().GetCount(), 1);
        EXPECT_EQ(d.CellText(0, 0), c.shown) << c.account << c.right16 << c.personalized;
        // A nameless row shows its number in the name column, masked alike.
        EXPECT_EQ(d.CellText(0, 1), c.shown);
    }

    // "保存联系人" gets the real number, whatever the list shows.
    LoginAs(QStringLiteral("OP"), true);
    // The second composer is opened as an operator with right 16, so its list shows masked numbers
    // while the command below must still reach the whole one.
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13812345678", "张三", 5}, {"13900001111", "", 0}}));
    });
    QString editorNumber;
    int editors = 0;
    // Every modal dialog is cancelled; a contact editor is counted and its number to save read
    // before the cancel.
    SetModalRunner([&](QDialog& dialog) {
        if (auto* editor = qobject_cast<CDlgContactInfo*>(&dialog)) {
            ++editors;
            editorNumber = editor->BasePage()->MobileToSave();
        }
        return int(IDCANCEL);
    });
    // Command 10003 with no row selected shows message 179 and opens no editor.
    d.OnListMenuCommand(10003);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(179)});
    EXPECT_EQ(editors, 0);
    d.List()->selectRow(0);
    // With row 0 selected the editor opens once and gets the whole number, not the masked one the
    // list shows.
    d.OnListMenuCommand(10003);
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(editorNumber, "13812345678");
}

// In personalised mode (list flag 0) the composer does not send: it hands each number with its
// contact id and the unexpanded template to the opener and closes with 1003.
TEST_F(SendComposer, PersonalisedHandOverKeepsEachNumbersContactAfterARemoval) {
    std::vector<PersonalizedRecipient> handed;
    QString handedText;
    int calls = 0;
    CDlgSendSMS& d = Open(
        [&](CDlgSendSMS& dialog) {
            dialog.SetPersonalizedMode(true);
            dialog.SetNumberTriples(
                Triples({{"13800000001", "甲", 11}, {"13800000002", "乙", 22}, {"01012345678", "丙", 33}}));
            dialog.SetPersonalizedHandOver(
                [&](const std::vector<PersonalizedRecipient>& r, const QString& text) {
                    ++calls;
                    handed = r;
                    handedText = text;
                });
        },
        0);
    // Personalised mode relabels the buttons as OK and Cancel, disables "1003", and forces the
    // long-SMS box on and locked.
    EXPECT_EQ(Child<QPushButton>(d, "1018")->text(), "确定(&O)");
    EXPECT_EQ(Child<QPushButton>(d, "1019")->text(), "取消(&C)");
    EXPECT_FALSE(Child<QPushButton>(d, "1003")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(d, "1006")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(d, "1006")->isEnabled());

    // Removing the middle row (command 10001) shifts the landline from index 2 to 1; the hand-over
    // must keep its id 33 with it rather than take the id of the row that was removed.
    d.List()->selectRow(1);
    d.OnListMenuCommand(10001);
    ASSERT_EQ(d.NumberList().GetCount(), 2);
    SetContent(QStringLiteral("<%姓名%>您好"));
    // The timing-send button is what triggers the hand-over here; no time picker or service call
    // is involved.
    d.OnTimingSend();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].number, "13800000001");
    EXPECT_EQ(handed[0].contactId, 11);
    // Sent whole, with the contact that came with it.
    EXPECT_EQ(handed[1].number, "01012345678");
    EXPECT_EQ(handed[1].contactId, 33);
    EXPECT_EQ(handedText, "<%姓名%>您好");
    EXPECT_EQ(d.result(), 1003);
    // Nothing reached the messaging service: the hand-over replaces sending.
    EXPECT_TRUE(m_main->calls().empty());
}

// The survey window in minutes must lie between 20 and 10000 inclusive; 19, 10001 and an empty
// field are refused with the range message before any confirmation.
TEST_F(SendComposer, SurveyWindowMustLieFromTwentyToTenThousandMinutes) {
    struct Case {
        const char* minutes;
        bool accepted;
    };
    const Case cases[] = {{"19", false}, {"10001", false}, {"", false}, {"20", true}, {"10000", true}};
    for (const Case& c : cases) {
        CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
            dialog.SetSurveyMode(true);
            dialog.SetNumberTriples(Triples({{"13800000001", "", 0}}));
        });
        // Survey mode sets its own title and fills "21015" with the reply hint.
        EXPECT_EQ(d.windowTitle(), "发送短信调查");
        EXPECT_EQ(Child<QLineEdit>(d, "21015")->text(), "(请回复Y或N)");
        SetContent(QStringLiteral("满意吗"));
        Child<QLineEdit>(d, "1004")->setText(QString::fromLatin1(c.minutes));
        m_boxes->clear();
        // An accepted window reaches the confirmation, which says no here.
        m_boxes->queueAnswer(IDNO);
        d.OnSendNow();
        const QStringList expected = c.accepted
                                         ? QStringList{LoadStr(276)}
                                         : QStringList{QStringLiteral("有效分钟数只能在20-10000之间.")};
        EXPECT_EQ(m_boxes->texts(), expected) << c.minutes;
        EXPECT_FALSE(d.IsBusy());
    }
    EXPECT_TRUE(m_main->calls().empty());
}

// The channel test sends a fixed test text, not the composer's content, and refuses a list of more
// than 20 numbers.
TEST_F(SendComposer, ChannelTestSendsItsOwnTextToAtMostTwentyNumbers) {
    QStringList many;
    // Numbers 13800000000 to 13800000020, padded to two digits, each with an empty name and id
    // "0": 21 rows.
    for (int i = 0; i < 21; ++i)
        many << QStringLiteral("138000000%1").arg(i, 2, 10, QLatin1Char('0')) << QString()
             << QStringLiteral("0");
    CDlgSendSMS& d = Open([&](CDlgSendSMS& dialog) {
        dialog.SetPrefillContent(QStringLiteral("正式内容"));
        dialog.SetNumberTriples(many);
    });
    ASSERT_EQ(d.NumberList().GetCount(), 21);
    Child<QCheckBox>(d, "1027")->setChecked(true);
    // With 21 rows the test is refused with the limit message, and both the signature box "1027"
    // and the long-SMS box "1006" end up unchecked.
    d.OnChannelTest();
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("号码列表条数不能超过20.")});
    EXPECT_FALSE(Child<QCheckBox>(d, "1027")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(d, "1006")->isChecked());

    // Removing the last row leaves exactly 20, the most the channel test accepts.
    d.List()->selectRow(20);
    d.OnListMenuCommand(10001);
    ASSERT_EQ(d.NumberList().GetCount(), 20);
    m_boxes->clear();
    bool finished = false;
    QObject::connect(&d, &CDlgSendSMS::sendFinished, [&] { finished = true; });
    d.OnChannelTest();
    ASSERT_TRUE(WaitUntil([&] { return finished; }, kSendBound));
    // The content of every qxSmsSend call is joined, so the checks hold however the text was split
    // into calls.
    const auto calls = m_main->calls("qxSmsSend");
    ASSERT_FALSE(calls.empty());
    QString sent;
    for (const LoopbackCall& call : calls)
        sent += QString::fromStdString(call.field("content").value_or(""));
    // The test text, not the content box's, with the signature once.
    EXPECT_TRUE(sent.contains(QStringLiteral("本条短信为测试通道短信"))) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("正式内容")));
    // With "1027" unchecked by the refusal above, the signature still appears once: the test text
    // carries it by itself.
    EXPECT_EQ(sent.count(QStringLiteral("【测试公司】")), 1);
    // Twenty 11-digit numbers joined by 19 commas give 20 × 11 + 19 = 239 characters in the first
    // call.
    EXPECT_EQ(calls.front().field("mobile").value_or("").size(), 20u * 11 + 19);
}

TEST_F(SendComposer, SendNowRecordsTheBatchAndEmptiesTheComposer) {
    // The scripted answer "778899" is what the service returns for the batch, and becomes every
    // number's rrid below.
    m_main->script("qxSmsSend", LoopbackAnswer::Text("778899"));
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", "张三", 7}, {"01012345678", "", 0}}));
    });
    SetContent(QStringLiteral("明天开会"));
    // Checking "1027" appends the signature; RecountContent refreshes preview "21023" to show
    // content plus signature.
    Child<QCheckBox>(d, "1027")->setChecked(true);
    d.RecountContent();
    EXPECT_EQ(Child<QTextEdit>(d, "21023")->toPlainText(), "明天开会【测试公司】");
    m_boxes->clear();
    EXPECT_TRUE(SendNowAndWait());
    // Confirmation 276 comes before the send and message 280 after it.
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(276), LoadStr(280)}));

    const auto calls = m_main->calls("qxSmsSend");
    ASSERT_EQ(calls.size(), 1u);
    // The landline goes out whole, through the domestic operation.
    EXPECT_EQ(calls[0].field("mobile"), "13800138000,01012345678");
    EXPECT_EQ(calls[0].field("content"), "明天开会【测试公司】");
    EXPECT_TRUE(m_backup->calls("qxSmsSend_g").empty());

    SqlStatement info(g_pDB, "SELECT sendID,content,count,isFail,isDraft,sendType FROM sendInfo");
    ASSERT_EQ(info.step(), SQLITE_ROW);
    const qint64 id = info.int64(0);
    EXPECT_EQ(info.qtext(1), "明天开会【测试公司】");
    // count is 2, one charge for each number of a short text; isFail and isDraft are 0 and
    // sendType 1.
    EXPECT_EQ(info.int64(2), 2);
    EXPECT_EQ(info.int64(3), 0);
    EXPECT_EQ(info.int64(4), 0);
    EXPECT_EQ(info.int64(5), 1);
    EXPECT_NE(info.step(), SQLITE_ROW);
    // The numbers are recorded in list order with their names, all under the batch's sendID, the
    // service's answer as rrid and a null status.
    SqlStatement nums(g_pDB, "SELECT sendID,numOrMailAddr,name,rrid,status FROM sendNums ORDER BY rowid");
    const std::pair<const char*, const char*> rows[] = {{"13800138000", "张三"}, {"01012345678", ""}};
    for (const auto& [number, name] : rows) {
        ASSERT_EQ(nums.step(), SQLITE_ROW);
        EXPECT_EQ(nums.int64(0), id);
        EXPECT_EQ(nums.qtext(1), number);
        EXPECT_EQ(nums.qtext(2), QString::fromUtf8(name));
        EXPECT_EQ(nums.qtext(3), "778899");
        EXPECT_TRUE(nums.isNull(4));
    }
    EXPECT_NE(nums.step(), SQLITE_ROW);

    // Ready for the next message.
    EXPECT_EQ(d.NumberList().GetCount(), 0);
    EXPECT_TRUE(Child<QTextEdit>(d, "21021")->toPlainText().isEmpty());
    EXPECT_EQ(Label("countLine"), "号码列表 共 0 条记录");
    EXPECT_TRUE(Child<QPushButton>(d, "1019")->isEnabled());
}

// A batch whose answer is held keeps the composer open and locked until the answer comes back, and
// a close asked for meanwhile is carried out only then.
TEST_F(SendComposer, WhileAnAnswerIsHeldTheWindowLivesAndClosesOnlyAfterTheBatch) {
    HeldAnswer held;
    held.hold(*m_main, "qxSmsSend", "4455");
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", "", 0}}));
        dialog.SetPrefillContent(QStringLiteral("通知"));
    });
    bool finished = false;
    QObject::connect(&d, &CDlgSendSMS::sendFinished, [&] { finished = true; });
    d.OnSendNow();
    ASSERT_TRUE(WaitUntil([&] { return held.arrived(); }, kSendBound));
    ASSERT_TRUE(d.IsBusy());
    // While busy, the four buttons and the two boxes "21014" and "41013" are disabled so the user
    // cannot change or resend the batch.
    for (const char* id : {"1017", "1018", "1019", "1015"})
        EXPECT_FALSE(Child<QPushButton>(d, id)->isEnabled()) << id;
    EXPECT_FALSE(Child<QCheckBox>(d, "21014")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(d, "41013")->isEnabled());

    // Cancel, Esc and the close box do not close it while the batch is out:
    // the first says that the send stops after that batch.
    m_boxes->clear();
    // Three ways of closing are tried in turn; only the first shows the stop-after-batch message,
    // the later two add nothing.
    d.reject();
    SendKey(&d, Qt::Key_Escape);
    d.close();
    EXPECT_TRUE(d.isVisible());
    // kStayedOpen as the result shows none of the three closed the dialog.
    EXPECT_EQ(d.result(), kStayedOpen);
    EXPECT_EQ(m_boxes->texts(), QStringList{StopAfterBatchText()});

    // The window's own timers still run, and a box one of them opens (a
    // nested event loop) does not hold back the outcome.
    bool timerFired = false;
    bool writtenInsideTheBox = false;
    // This timer fires inside the WaitUntil below; it releases the answer and then runs a nested
    // loop, as a message box would, polling every 5 ms until the batch's number is recorded with
    // rrid 4455 and a null status, or the bound passes.
    QTimer::singleShot(10, [&] {
        timerFired = true;
        held.release();
        QEventLoop box;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (Scalar("SELECT COUNT(*) FROM sendNums WHERE rrid='4455' AND status IS NULL") == 1) {
                writtenInsideTheBox = true;
                box.quit();
            }
        });
        poll.start(5);
        QTimer::singleShot(TimeBoundMs(10000), &box, &QEventLoop::quit);
        box.exec();
    });
    // finished turning true while the timer's nested loop may still be running shows the outcome
    // is not held back by that loop.
    ASSERT_TRUE(WaitUntil([&] { return finished; }, kSendBound));
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(writtenInsideTheBox);

    // Once the batch is told, it closes as it was asked to.
    EXPECT_EQ(d.result(), int(IDCANCEL));
    EXPECT_FALSE(d.isVisible());
}

TEST_F(SendComposer, QuitWhileSendingFinishesTheBatchOnTheWireAndRecordsTheRestAsFailed) {
    // One number per batch: the quit arrives while batch 1 is held.
    g_sysSettings.assign(10, SYSSETTING{});
    g_sysSettings[8].flag = 1;
    g_sysSettings[8].text = QStringLiteral("1");
    HeldAnswer held;
    held.hold(*m_main, "qxSmsSend", "4455");
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(
            Triples({{"13800138000", "", 0}, {"13800138001", "", 0}, {"13800138002", "", 0}}));
        dialog.SetPrefillContent(QStringLiteral("通知"));
    });
    d.OnSendNow();
    ASSERT_TRUE(WaitUntil([&] { return held.arrived(); }, kSendBound));
    m_boxes->clear();

    // A quit request must not close the window while batch 1 is on the wire; it closes after the
    // release.
    RequestQuit();
    EXPECT_TRUE(d.isVisible()) << "a quit must not drop the batch on the wire";
    held.release();
    EXPECT_TRUE(WaitUntil([&] { return !d.isVisible(); }, kSendBound));
    // The quit flag and the settings are cleared before the checks so a failed check does not
    // leave them set for the next test.
    ClearQuitRequest();
    g_sysSettings.clear();

    EXPECT_EQ(d.result(), int(IDCANCEL));
    // A quit closes without any message box, unlike a user's close.
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join(u'|').toStdString();
    // Only the held batch was submitted; it is recorded as sent with its rrid, and the two numbers
    // never submitted are recorded under a failed record.
    EXPECT_EQ(m_main->calls("qxSmsSend").size(), 1u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendNums n JOIN sendInfo i USING(sendID) "
                     "WHERE i.isFail=0 AND n.rrid='4455' AND n.status IS NULL"),
              1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendNums n JOIN sendInfo i USING(sendID) WHERE i.isFail=1"), 2);
}

// A record handed to the composer from the record page and sent: only a
// resent failed record or an opened draft gives way to the send. A forwarded
// record of any kind keeps every number it had: the failed numbers of a
// forwarded failed record were never sent again.
TEST_F(SendComposer, OnlyAResentFailedRecordOrAnOpenedDraftGivesWayToTheSend) {
    // Every case sends through this scripted answer; record 7 with two numbers is the record the
    // page shows.
    m_main->script("qxSmsSend", LoopbackAnswer::Text("5566"));
    const struct {
        const char* name;
        qint64 code; // the record page's category
        int isDraft, isFail;
        bool resend;
        bool replaced;
    } cases[] = {
        {"forward a failed record", 1000000002, 0, 1, false, false},
        {"forward a draft", 1000000001, 1, 0, false, false},
        {"forward a sent record", 1000000003, 0, 0, false, false},
        {"resend a failed record", 1000000002, 0, 1, true, true},
        {"open a draft", 1000000001, 1, 0, true, true},
        {"resend a sent record", 1000000003, 0, 0, true, false},
    };
    // Each case starts from empty tables and one record 7 with the case's draft and fail flags.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;"), SQLITE_OK);
        ASSERT_TRUE(InsertSentRecord(
            {7, 1, c.isDraft, c.isFail, QStringLiteral("旧通知"), "2024-05-02 08:00:00"}, 3));
        ASSERT_TRUE(InsertSendNumber(7, QStringLiteral("13900000001"), QStringLiteral("甲")));
        ASSERT_TRUE(InsertSendNumber(7, QStringLiteral("13900000002"), QString()));
        bool sent = false;
        // The runner stands in for the composer the page opens: a forward gets one new number
        // added, a resend is expected to arrive with the record's two numbers, and both are sent
        // at once before 1003 is returned.
        SetModalRunner([&](QDialog& dialog) {
            auto* sms = qobject_cast<CDlgSendSMS*>(&dialog);
            if (!sms)
                return int(IDCANCEL);
            // A forwarded text comes without numbers: the user adds one.
            if (!c.resend)
                sms->SetNumberTriples(Triples({{"13700000001", "新", 0}}));
            sms->show();
            const int numbers = c.resend ? 2 : 1;
            EXPECT_TRUE(
                WaitUntil([&] { return sms->NumberList().GetCount() == numbers && !sms->IntakeRunning(); }));
            auto done = QObject::connect(sms, &CDlgSendSMS::sendFinished, [&](bool all) { sent = all; });
            sms->OnSendNow();
            EXPECT_TRUE(WaitUntil([&] { return sent; }, kSendBound));
            QObject::disconnect(done);
            sms->hide();
            return 1003;
        });
        CDlgMsgRecord page(nullptr);
        // The case's category code selects which records the page lists; exactly record 7 must
        // match.
        page.QueryRecords(c.code, QString(), -1);
        ASSERT_EQ(page.RecordList()->ItemCount(), 1);
        page.RecordList()->selectRow(0);
        if (c.resend)
            page.OnResend();
        else
            page.OnForward();
        SetModalRunner({});
        // sent stays false if the composer never opened or the send did not finish, so this fails
        // the case before the record checks.
        ASSERT_TRUE(sent);

        // The new send is recorded beside the old record or in its place.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendInfo WHERE sendID<>7 AND isDraft=0 AND isFail=0"), 1);
        // Record 7 and its two numbers are gone only when replaced; otherwise both remain.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendInfo WHERE sendID=7"), c.replaced ? 0 : 1);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendNums WHERE sendID=7"), c.replaced ? 0 : 2);
        if (!c.replaced) {
            // isDraft*10+isFail packs both flags into one number: a draft gives 10, a failed
            // record 1, a sent one 0, so a kept record must still carry its old flags.
            EXPECT_EQ(Scalar("SELECT isDraft*10+isFail FROM sendInfo WHERE sendID=7"),
                      c.isDraft * 10 + c.isFail);
        }
    }
}

// Closing the window while it sends is not ignored without a word: it says
// the send stops after the batch on the wire, stops it there, records the
// rest as failed and then closes.
TEST_F(SendComposer, ClosingWhileSendingStopsAfterTheBatchAndSaysSo) {
    // One number per batch, as in the quit test, so closing lands while batch 1 of 3 is held.
    g_sysSettings.assign(10, SYSSETTING{});
    g_sysSettings[8].flag = 1;
    g_sysSettings[8].text = QStringLiteral("1");
    // Held makes the loopback service keep this call pending until release, which waitForHeld
    // waits to see.
    m_main->script("qxSmsSend", LoopbackAnswer::Held(LoopbackAnswer::Text("4455")));
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(
            Triples({{"13800138000", "", 0}, {"13800138001", "", 0}, {"13800138002", "", 0}}));
        dialog.SetPrefillContent(QStringLiteral("通知"));
    });
    d.OnSendNow();
    ASSERT_TRUE(m_main->waitForHeld(TimeBoundMs(10000)));
    m_boxes->clear();
    // A close while busy shows the stop-after-batch message and leaves the window visible.
    d.close();
    EXPECT_EQ(m_boxes->texts(), QStringList{StopAfterBatchText()});
    EXPECT_TRUE(d.isVisible()); // the batch on the wire is still to be told
    m_main->release();
    EXPECT_TRUE(WaitUntil([&] { return !d.isVisible(); }, kSendBound));
    g_sysSettings.clear();
    EXPECT_EQ(d.result(), int(IDCANCEL));
    // After release only the held batch was submitted; the two other numbers are recorded under a
    // failed record and the message pointing to the failed records is shown.
    EXPECT_EQ(m_main->calls("qxSmsSend").size(), 1u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendNums n JOIN sendInfo i USING(sendID) WHERE i.isFail=1"), 2);
    EXPECT_TRUE(m_boxes->texts().contains(QStringLiteral("部分发送失败,请到短信发送失败记录里重发.")))
        << m_boxes->texts().join(u'|').toStdString();
}

// A record write that fails in the middle of a send (a full disk, a busy
// database) stops it. The numbers never handed to the service are offered
// for another send in one place only: the composer's list when nothing of
// the job reached the record, else the failed records (at once, or after the
// next start when even they could not be written). Doing what the program
// says, the composer again, then the start and the resend of every failed
// record, gets each number accepted by the service exactly once.
TEST_F(SendComposer, AFailedRecordWriteOffersTheUnsentNumbersOnce) {
    // The three numbers every case tries to send; with one number per batch each call carries one
    // of them.
    const std::vector<std::string> all{"13800138000", "13800138001", "13800138002"};
    struct Case {
        const char* what;
        std::string trigger;
        int kept;     // numbers the list keeps
        int onRecord; // numbers told to be on record
        bool held;    // ... held for the next start
    };
    // Prefix of a temporary trigger that aborts updates of one number's row; each case finishes it
    // with the number and, for the first two update cases, the condition that a status is being
    // set.
    const std::string refuseUpdate =
        "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON sendNums WHEN NEW.numOrMailAddr='";
    // The cases fail, in turn: every insert, so nothing of the job is recorded and all 3 stay in
    // the list; setting the first number's status, so 3 stay on record; setting the second's,
    // after the first went out, so 2 stay on record; and any update of the second, including
    // marking it failed, so its record waits for the next start.
    const Case cases[] = {
        {"the job's first write",
         "CREATE TEMP TRIGGER refuse BEFORE INSERT ON sendNums BEGIN SELECT RAISE(ABORT, 'full'); END", 3, 0,
         false},
        {"the first batch",
         refuseUpdate + all[0] + "' AND NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT, 'full'); END", 0, 3,
         false},
        {"a later batch",
         refuseUpdate + all[1] + "' AND NEW.status IS NOT NULL BEGIN SELECT RAISE(ABORT, 'full'); END", 0, 2,
         false},
        {"a later batch and its failed record",
         refuseUpdate + all[1] + "' BEGIN SELECT RAISE(ABORT, 'full'); END", 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls, tables and settings are reset per case, so the final multiset counts only this
        // case's submissions.
        m_main->clear();
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DELETE FROM sendNums; DELETE FROM sendInfo"), SQLITE_OK);
        g_sysSettings.assign(10, SYSSETTING{});
        g_sysSettings[8].flag = 1;
        g_sysSettings[8].text = QStringLiteral("1");
        ASSERT_EQ(ExecSql(nullptr, g_pDB, c.trigger), SQLITE_OK);
        CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
            dialog.SetNumberTriples(
                Triples({{"13800138000", "甲", 0}, {"13800138001", "乙", 0}, {"13800138002", "丙", 0}}));
            dialog.SetPrefillContent(QStringLiteral("明天开会"));
        });
        m_boxes->clear();
        EXPECT_FALSE(SendNowAndWait());
        // The trigger is dropped right after the failed send so the resend and restart below can
        // write.
        ASSERT_EQ(ExecSql(nullptr, g_pDB, "DROP TRIGGER refuse"), SQLITE_OK);
        const QStringList boxes = m_boxes->texts();
        EXPECT_TRUE(boxes.contains(QStringLiteral("写短信记录出错，发送已停止。")))
            << boxes.join(u'|').toStdString();

        // What the window keeps, and what it says.
        EXPECT_EQ(d.NumberList().GetCount(), c.kept);
        // Numbers kept in the list come with the content left as typed, and the message names how
        // many were kept.
        if (c.kept > 0) {
            EXPECT_EQ(Child<QTextEdit>(d, "21021")->toPlainText(), "明天开会");
            EXPECT_TRUE(boxes.contains(
                QStringLiteral("有%1个号码未发送，已留在号码列表中，可再次发送。").arg(c.kept)))
                << boxes.join(u'|').toStdString();
        } else {
            // Otherwise the message says how many numbers are on record and whether they wait for
            // the next start.
            EXPECT_TRUE(boxes.contains(UnsubmittedOnRecordText(c.onRecord, c.held)))
                << boxes.join(u'|').toStdString();
        }

        // Sent again from the window as far as it still offers anything.
        if (d.NumberList().GetCount() > 0)
            EXPECT_TRUE(SendNowAndWait());
        m_dialog.reset();

        // The next start, and every failed record resent from its view.
        const RestartAndResend after = RestartAndResendFailedRecords(ResendRoad::Sms);
        EXPECT_EQ(after.startMessage.contains(QStringLiteral("“发送失败记录”")), c.held)
            << after.startMessage.toStdString();

        std::multiset<std::string> numbers;
        for (const LoopbackCall& call : m_main->calls("qxSmsSend"))
            numbers.insert(call.field("mobile").value_or(""));
        // Each number accepted exactly once across the first send, the window's resend and the
        // record resends.
        EXPECT_EQ(numbers, std::multiset<std::string>(all.begin(), all.end()));
        // No failed or draft record remains after the resends.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendInfo WHERE isFail<>0 OR isDraft<>0"), 0);
        g_sysSettings.clear();
    }
}

// With the voice box "41013" checked, a text of at most 300 characters leads, after the SMS, to
// the voice question; a voice send is made and recorded as sendType 5.
TEST_F(SendComposer, VoiceFollowUpRecordsAVoiceSend) {
    struct Case {
        int length;
        bool asked;
    };
    // Only a text of at most 300 characters may follow as voice.
    for (const Case c : {Case{300, true}, Case{301, false}}) {
        m_main->clear();
        m_main->script("qxSmsSend", LoopbackAnswer::Text("5151"));
        m_main->script("qxAudioSend", LoopbackAnswer::Text("10001"));
        // The tables are emptied per case so the sendType counts below belong to this case.
        ExecSql(nullptr, g_pDB, "DELETE FROM sendInfo; DELETE FROM sendNums;");
        CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
            dialog.SetNumberTriples(Triples({{"13800138000", "张三", 7}, {"13900139000", "", 0}}));
        });
        SetContent(QString(c.length, QLatin1Char('a')));
        Child<QCheckBox>(d, "41013")->setChecked(true);
        m_boxes->clear();
        EXPECT_TRUE(SendNowAndWait());
        const QStringList boxes = m_boxes->texts();
        EXPECT_EQ(boxes.contains(QStringLiteral("是否再以语音方式发送?")), c.asked) << c.length;
        EXPECT_EQ(m_main->calls("qxAudioSend").size(), c.asked ? 1u : 0u);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendInfo WHERE sendType=5"), c.asked ? 1 : 0);
        if (!c.asked)
            continue;
        EXPECT_EQ(boxes.last(), QStringLiteral("语音发送成功"));
        // The voice call gets both numbers comma-joined in list order.
        EXPECT_EQ(m_main->calls("qxAudioSend")[0].field("mobile"), "13800138000,13900139000");
        EXPECT_EQ(Scalar("SELECT count FROM sendInfo WHERE sendType=5"), 6);
        EXPECT_EQ(Scalar("SELECT isFail FROM sendInfo WHERE sendType=5"), 0);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sendNums JOIN sendInfo USING(sendID) WHERE sendType=5"), 2);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM attachmentContent"), 1);
        // The SMS itself is recorded as before: a long SMS of 300 characters
        // is charged ceil(300 / 67) per number.
        EXPECT_EQ(Scalar("SELECT count FROM sendInfo WHERE sendType=1"), 10);
    }
}

// Button "21010" queries the balance page of the backup service: a 200 answer shows its body with
// an information icon, a 500 shows message 265 with a warning icon.
TEST_F(SendComposer, BalanceAnswerOrFailure) {
    struct Case {
        LoopbackPage page;
        QString shown;
        unsigned icon;
    };
    const Case cases[] = {{{200, "100.5"}, QStringLiteral("100.5"), mb::IconInformation},
                          {{500, "boom"}, LoadStr(265), mb::IconWarning}};
    CDlgSendSMS& d = Open();
    for (const Case& c : cases) {
        m_backup->scriptPage("/GetBalance.ashx", c.page);
        m_boxes->clear();
        Click(d, "21010");
        // The answer arrives from a worker, so the test waits for a box to be shown rather than
        // checking right after the click.
        ASSERT_TRUE(WaitUntil([&] { return !m_boxes->shown().empty(); }, kSendBound));
        EXPECT_EQ(m_boxes->texts(), QStringList{c.shown});
        // IconMask keeps only the icon bits of the box type.
        EXPECT_EQ(m_boxes->shown().front().type & mb::IconMask, c.icon);
        // The query's worker is free again before the next one.
        QTest_Wait(200);
    }
}

TEST_F(SendComposer, ChargeMarkIsAskedForWhereStatisticsAreKept) {
    // Customisation 1 makes the charge field "1165" appear, but not in personalised mode.
    g_nCustomize = 1;
    {
        CDlgSendSMS& d = Open(
            [](CDlgSendSMS& dialog) {
                dialog.SetPersonalizedMode(true);
                dialog.SetNumberTriples(Triples({{"13800000001", "", 0}}));
            },
            0);
        EXPECT_FALSE(Child<QLineEdit>(d, "1165")->isVisibleTo(&d));
    }
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13800000001", "", 0}}));
        dialog.SetPrefillContent(QStringLiteral("你好"));
    });
    EXPECT_TRUE(Child<QLineEdit>(d, "1165")->isVisibleTo(&d));
    m_boxes->clear();
    // With "1165" empty, the confirmation 276 is answered and the send then stops at the prompt
    // for the field, leaving the number listed and nothing sent.
    d.OnSendNow();
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(276), QStringLiteral("请输入短信归属！")}));
    EXPECT_FALSE(d.IsBusy());
    EXPECT_EQ(d.NumberList().GetCount(), 1);
    EXPECT_TRUE(m_main->calls().empty());
}

TEST_F(SendComposer, TimedSendPassesTheChosenMinute) {
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", "", 0}}));
        dialog.SetPrefillContent(QStringLiteral("定时问候"));
    });
    // Two days ahead, so the chosen time is in the future.
    const QDateTime when = QDateTime::currentDateTime().addDays(2);
    QString chosen;
    bool finished = false;
    QObject::connect(&d, &CDlgSendSMS::sendFinished, [&] { finished = true; });
    SetModalRunner([&](QDialog& dialog) { return PickTime(dialog, when, &chosen); });
    d.OnTimingSend();
    ASSERT_TRUE(WaitUntil([&] { return finished; }, kSendBound));
    ASSERT_FALSE(chosen.isEmpty());
    const auto calls = m_main->calls("qxSmsSend");
    ASSERT_EQ(calls.size(), 1u);
    // The picker's chosen time goes to the service as "stime" and into the record's timingTime
    // unchanged.
    EXPECT_EQ(QString::fromStdString(calls[0].field("stime").value_or("")), chosen);
    SqlStatement info(g_pDB, "SELECT timingTime FROM sendInfo");
    ASSERT_EQ(info.step(), SQLITE_ROW);
    EXPECT_EQ(info.qtext(0), chosen);

    // Cancelling the picker sends nothing.
    SetModalRunner([](QDialog&) { return int(IDCANCEL); });
    SetContent(QStringLiteral("再来"));
    const qint64 key = 13800138001LL;
    // Row 0 gets a different key before the retry; with the picker cancelled the count of
    // qxSmsSend calls stays 1.
    d.NumberList().SetItem(0, &key, nullptr);
    d.OnTimingSend();
    EXPECT_EQ(m_main->calls("qxSmsSend").size(), 1u);
    EXPECT_FALSE(d.IsBusy());
}

// The question before a timed send names the minute it is submitted for,
// where the language has words for it; "No" submits nothing.
TEST_F(SendComposer, TheTimedSendsQuestionNamesItsTime) {
    // Puts the Chinese interface back even when an ASSERT below leaves the test early.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    // A fixed 09:30 two days ahead makes the English question's text predictable.
    const QDateTime when(QDate::currentDate().addDays(2), QTime(9, 30));
    const struct {
        int language;
        QString asked;
    } cases[] = {
        {kLangChinese, LoadStr(276)},
        {kLangEnglish, "Submit the timed message for " + when.toString("yyyy-MM-dd HH:mm") + "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(SetUiLanguage(c.language));
        CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
            dialog.SetNumberTriples(Triples({{"13800138000", "", 0}}));
            dialog.SetPrefillContent(QStringLiteral("定时问候"));
        });
        SetModalRunner([&](QDialog& dialog) { return PickTime(dialog, when); });
        m_boxes->clear();
        m_boxes->queueAnswer(IDNO);
        // A real click on "1018" goes through the picker, then the question; the queued No stops
        // the send.
        QTest::mouseClick(Child<QPushButton>(d, "1018"), Qt::LeftButton);
        EXPECT_EQ(m_boxes->texts(), QStringList{c.asked});
        EXPECT_FALSE(d.IsBusy());
        EXPECT_TRUE(m_main->calls("qxSmsSend").empty());
        SetModalRunner({});
        m_dialog.reset();
    }
}

TEST_F(SendComposer, PreviewShowsTheNumberedPartsButTheComposedTextIsSent) {
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13800138000", "", 0}}));
    });
    // Unchecking the long-SMS box makes a 100-character text go as two parts.
    Child<QCheckBox>(d, "1006")->click(); // "长短信" off: the text is split
    const QString text(100, QChar(0x4E00));
    SetContent(text);
    const QString preview = Child<QTextEdit>(d, "21023")->toPlainText();
    // The preview numbers the parts [1/2] and [2/2], each from the start of a line.
    EXPECT_TRUE(preview.startsWith(QStringLiteral("[1/2]"))) << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("\n[2/2]"))) << preview.toStdString();
    ASSERT_TRUE(d.CheckSendInput());
    // The final text stays the typed text without part numbers; ContentParts holds the two parts.
    EXPECT_EQ(d.FinalText(), text);
    EXPECT_EQ(d.ContentParts().size(), 2);
}

TEST_F(SendComposer, ClosingAnEditedComposerAsksFirst) {
    CDlgSendSMS& d = Open();
    SetContent(QStringLiteral("草稿"));
    // An edited composer asks before closing: No keeps it open with kStayedOpen, Yes closes it
    // with IDCANCEL.
    m_boxes->queueAnswer(IDNO);
    d.reject();
    EXPECT_EQ(d.result(), kStayedOpen);
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("确定退出?")});
    m_boxes->queueAnswer(IDYES);
    d.reject();
    EXPECT_EQ(d.result(), int(IDCANCEL));

    // A quit of the program closes an edited composer without a question.
    CDlgSendSMS& again = Open();
    SetContent(QStringLiteral("草稿"));
    m_boxes->clear();
    // A program quit closes the edited composer without asking.
    RequestQuit();
    ClearQuitRequest();
    EXPECT_FALSE(again.isVisible());
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

// 45000 contacts, all ticked, come in over several intake slices; sending stays disabled until the
// last.
TEST_F(SendComposer, TickedContactsComeInSlicesAndSendingWaits) {
    GenerateContacts(45000, 1);
    ContactSelection ticked(QStringLiteral("SELECT name FROM ContactList ORDER BY rowid"));
    ticked.TickAll();
    m_dialog = std::make_unique<CDlgSendSMS>(nullptr, 1);
    m_dialog->SetRecipientSource(&ticked);
    std::vector<int> counts;
    bool sendRefusedMeanwhile = false;
    // Each slice reports the rows listed so far; a slice that is not the last with "1019" disabled
    // shows the send was refused meanwhile.
    QObject::connect(m_dialog.get(), &CDlgSendSMS::intakeProgress, [&](int rows, bool done) {
        counts.push_back(rows);
        if (!done && !Child<QPushButton>(*m_dialog, "1019")->isEnabled())
            sendRefusedMeanwhile = true;
    });
    m_dialog->show();
    ASSERT_TRUE(WaitUntil([&] { return !counts.empty() && !m_dialog->IntakeRunning(); }, kSendBound));
    // More than one slice, each adding to the count.
    ASSERT_GE(counts.size(), 2u);
    // The first count is below the last, so later slices added rows.
    EXPECT_LT(counts.front(), counts.back());
    EXPECT_TRUE(sendRefusedMeanwhile);
    EXPECT_TRUE(Child<QPushButton>(*m_dialog, "1019")->isEnabled());
    // Every seventh generated row repeats a number: each is listed once.
    const qint64 distinct = Scalar("SELECT COUNT(DISTINCT mobileNum) FROM ContactList");
    EXPECT_EQ(m_dialog->NumberList().GetCount(), distinct);
    EXPECT_EQ(Label("countLine"), QStringLiteral("号码列表 共 %1 条记录").arg(distinct));
}

// A list sorted by name hands its ticks over by rowid: the composer lists
// exactly the ticked rows in the list's order, whether one, all or all but
// some are ticked; closing it in the middle of an intake stops the read.
TEST_F(SendComposer, TicksOfANameSortedListComeInInTheListsOrder) {
    GenerateContacts(20000, 1);
    // The same order as the list page: by name in pinyin collation, ties by rowid.
    const QString statement = QStringLiteral(
        "SELECT name FROM ContactList WHERE groupID=1 ORDER BY name collate pinyin ASC, rowid");
    std::vector<qint64> listed; // rowids in list order
    std::vector<QString> numbers;
    {
        // Reads the rowids and numbers in that order; the expected result for each case is built
        // from them.
        SqlStatement st(g_pDB,
                        "SELECT rowid,mobileNum FROM ContactList WHERE groupID=1 ORDER BY name collate "
                        "pinyin ASC, rowid");
        while (st.step() == SQLITE_ROW) {
            listed.push_back(st.int64(0));
            numbers.push_back(st.qtext(1));
        }
    }
    ASSERT_EQ(listed.size(), 20000u);
    struct Case {
        const char* what;
        std::function<void(ContactSelection&)> tick;
    };
    const Case cases[] = {
        {"one", [&](ContactSelection& s) { s.Tick(listed[12345], true); }},
        {"all", [](ContactSelection& s) { s.TickAll(); }},
        {"all but the first and the last",
         [&](ContactSelection& s) {
             s.TickAll();
             s.Tick(listed.front(), false);
             s.Tick(listed.back(), false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactSelection ticked(statement);
        c.tick(ticked);
        std::vector<qint64> expected;
        std::set<qint64> seen;
        // Walks the list order, keeping ticked rows whose number is accepted and not seen before,
        // by key, as the composer should.
        for (size_t i = 0; i < listed.size(); ++i) {
            if (!ticked.IsTicked(listed[i]))
                continue;
            const NumberAcceptance accepted = AcceptNumber(numbers[i]);
            if (!NotAdded(accepted) && seen.insert(accepted.key).second)
                expected.push_back(accepted.key);
        }
        CDlgSendSMS& dialog = Open([&](CDlgSendSMS& d) { d.SetRecipientSource(&ticked); });
        std::vector<qint64> keys;
        for (int i = 0; i < dialog.NumberList().GetCount(); ++i)
            keys.push_back(dialog.NumberList().GetKey(i));
        EXPECT_EQ(keys, expected);
    }

    // Closed while the rows come in: the read stops, the window goes, and the
    // database is free for the window's own writes.
    ContactSelection all(statement);
    all.TickAll();
    m_dialog = std::make_unique<CDlgSendSMS>(nullptr, 1);
    m_dialog->SetRecipientSource(&all);
    m_dialog->show();
    ASSERT_TRUE(WaitUntil([&] { return m_dialog->IntakeRunning(); }));
    // Only a list with rows counts as edited, so Yes is queued only then for the exit question.
    if (m_dialog->NumberList().GetCount() > 0)
        m_boxes->queueAnswer(IDYES); // "确定退出?"
    m_dialog->reject();
    // The intake has stopped on close, and no event processed later adds rows.
    EXPECT_FALSE(m_dialog->IntakeRunning());
    EXPECT_FALSE(m_dialog->isVisible());
    const int kept = m_dialog->NumberList().GetCount();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_dialog->NumberList().GetCount(), kept);
    // An update of the rows being read succeeds, so the stopped read holds nothing open on them.
    EXPECT_EQ(
        sqlite3_exec(g_pDB, "UPDATE ContactList SET name=name WHERE groupID=1", nullptr, nullptr, nullptr),
        SQLITE_OK);
}

TEST_F(SendComposer, TextFileImport) {
    // Two numbers on CRLF lines, a comma, a 12-digit run, control bytes and a landline.
    m_folder->writeFile("numbers.txt", "13800000001\r\n13800000002,138000000013\n\x01\x02 01012345678");
    CDlgSendSMS& d = Open();
    // A missing file gives "打开文件失败" and adds nothing.
    SetNextFileName(m_folder->file("missing.txt"));
    d.OnImportText();
    EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("打开文件失败")});
    EXPECT_EQ(d.NumberList().GetCount(), 0);

    SetNextFileName(m_folder->file("numbers.txt"));
    d.OnImportText();
    // The import fills the list in an intake, so the test waits for it to end.
    ASSERT_TRUE(WaitUntil([&] { return !d.IntakeRunning(); }));
    // 12 digits are one number, taken whole; the noise between runs is skipped.
    EXPECT_EQ(d.NumberList().GetCount(), 4);
    EXPECT_EQ(d.CellText(2, 0), "138000000013");
    EXPECT_EQ(d.CellText(3, 0), "01012345678");
    EXPECT_EQ(Label("countLine"), "号码列表 共 4 条记录");
    // Clears the queued file name so later dialogs are not answered with it.
    SetNextFileName(std::nullopt);
}

TEST_F(SendComposer, ListMenuCommands) {
    CDlgSendSMS& d = Open([](CDlgSendSMS& dialog) {
        dialog.SetNumberTriples(Triples({{"13800000001", "", 0},
                                         {"075512345678", "", 0},
                                         {"13800000002", "", 0},
                                         {"0085212345678", "", 0}}));
        dialog.SetPrefillContent(QStringLiteral("你好"));
    });
    // Mobile, 12-digit landline, mobile and international: 1 + 1 + 1 + 12 = 15.
    EXPECT_EQ(Label("1037"), "15 条");
    // "过滤小灵通号码" keeps the 11-digit mobile numbers; the tallies follow.
    d.OnListMenuCommand(10004);
    EXPECT_EQ(d.NumberList().GetCount(), 2);
    EXPECT_EQ(Label("countLine"), "号码列表 共 2 条记录");
    EXPECT_EQ(Label("1037"), "2 条");
    // Command 10002 empties the list and the tally to 0.
    d.OnListMenuCommand(10002);
    EXPECT_EQ(d.NumberList().GetCount(), 0);
    EXPECT_EQ(Label("1037"), "0 条");
}

TEST_F(SendComposer, NetMessageTitlesInsertTheirText) {
    const std::vector<NET_SMS> messages{{QStringLiteral("问候"), QStringLiteral("早上好")},
                                        {QStringLiteral("节日"), QStringLiteral("节日快乐")}};
    // The titles go into combo "1172"; each title's text is inserted at the cursor.
    CDlgSendSMS& d = Open([&](CDlgSendSMS& dialog) { dialog.SetNetMessages(true, &messages); });
    auto* combo = Child<QComboBox>(d, "1172");
    ASSERT_TRUE(combo->isVisibleTo(&d));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "节日");
    SetContent(QStringLiteral("您好，"));
    Child<QTextEdit>(d, "21021")->moveCursor(QTextCursor::End);
    combo->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so
    // the signal is sent by hand.
    emit combo->activated(1);
    // The title's text goes in at the end cursor with "。" after it.
    EXPECT_EQ(Child<QTextEdit>(d, "21021")->toPlainText(), "您好，节日快乐。");
}

TEST_F(SendComposer, Screenshots) {
    // Runs only when the variable names a folder; otherwise skipped.
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    const QStringList numbers =
        Triples({{"13800138000", "张三", 1}, {"13912345678", "李四", 2}, {"01087654321", "王五", 3}});
    // Takes three shots in each interface language: personalised, survey and net message modes.
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        {
            CDlgSendSMS& d = Open(
                [&](CDlgSendSMS& dialog) {
                    dialog.SetPersonalizedMode(true);
                    dialog.SetNumberTriples(numbers);
                    dialog.SetPrefillContent(QStringLiteral("<%姓名%>您好，您的订单已发货。"));
                },
                0);
            ASSERT_TRUE(d.grab().save(path("sms-composer-personalised.png")));
        }
        {
            CDlgSendSMS& d = Open([&](CDlgSendSMS& dialog) {
                dialog.SetSurveyMode(true);
                dialog.SetNumberTriples(numbers);
                dialog.SetPrefillContent(QStringLiteral("您对本次服务满意吗？"));
            });
            Child<QLineEdit>(d, "1004")->setText(QStringLiteral("60"));
            Child<QCheckBox>(d, "31007")->setChecked(true);
            d.RecountContent();
            ASSERT_TRUE(d.grab().save(path("sms-composer-survey.png")));
        }
        {
            const std::vector<NET_SMS> messages{
                {QStringLiteral("新年问候"), QStringLiteral("新年快乐，万事如意")},
                {QStringLiteral("会议通知"), QStringLiteral("明天上午九点开会")}};
            CDlgSendSMS& d = Open([&](CDlgSendSMS& dialog) {
                dialog.SetNetMessages(true, &messages);
                dialog.SetNumberTriples(numbers);
                dialog.SetPrefillContent(QStringLiteral("新年快乐，万事如意。"));
            });
            ASSERT_TRUE(d.grab().save(path("sms-composer-net.png")));
        }
    });
}

} // namespace
