// The account dialogs: the service password (against the loopback messaging
// service), the operator's rights, and the recharge with a prepaid card.
#include "core/account.h"
#include "core/database.h"
#include "core/login_accounts.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/main/net_setting_dialog.h"
#include "gui/main/operator_rights_dialog.h"
#include "gui/main/recharge_dialog.h"
#include "gui/main/service_password_dialog.h"
#include "gui/shell/app_control.h"
#include "service/service_state.h"
#include "service/web_service_client.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/service_fixture.h"
#include "tests/support/silent_service.h"
#include "tests/support/test_helpers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs one batch of statements on the shared connection g_pDB. If it fails, the ASSERT leaves only
// this helper, so the calling test keeps going, and the statement text appears in the failure
// message.
void Exec(const char* sql) {
    ASSERT_EQ(ExecSql(nullptr, g_pDB, sql), SQLITE_OK) << sql;
}

// Reads the named column of the first matching row as text. For example, Value("Register",
// "PassWd") gives the stored password. The default where clause "1" matches every row. No row
// gives std::nullopt, which is unequal to any QString, so a missing row fails the caller's
// EXPECT_EQ instead of crashing.
std::optional<QString> Value(const char* table, const char* column, const char* where = "1") {
    SqlStatement st(g_pDB, std::string("SELECT ") + column + " FROM " + table + " WHERE " + where);
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    return st.qtext(0);
}

// Reads the stored flag of one right from accountInfo. The field name comes from RightFieldName
// and is bound as parameter 1. Gives std::nullopt when that right has no row, so a test can tell a
// missing row from a "0".
std::optional<QString> RightValue(int right) {
    SqlStatement st(g_pDB, "SELECT fieldValue FROM accountInfo WHERE fieldName=?1");
    st.bind(1, RightFieldName(right));
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    return st.qtext(0);
}

using AccountDialogTest = ServiceTest;

// Clicks OK and waits until the call it may start has been answered and applied.
template <typename Dialog> void ClickOk(Dialog& dlg) {
    // Waiting on Busy() covers both outcomes. A refusal found before any call leaves Busy() false
    // at once. A started call keeps it true until its answer has been applied. A timeout only
    // records a failure, and the test then checks whatever state was reached.
    Click(dlg, "1");
    EXPECT_TRUE(WaitUntil([&] { return !dlg.Busy(); }, std::chrono::milliseconds(TimeBoundMs(15000))));
}

// Each box must cut typed input at its limit. The 20 typed characters become "1234567890a" in a
// password box with limit 11, and "12345678" in the recharge password box with limit 8.
TEST_F(AccountDialogTest, BoxesTakeNoMoreThanTheirLimit) {
    CDlgModiSerPWD password;
    CDlgRecharge recharge;
    const struct {
        QDialog* dialog;
        const char* id;
        int limit;
    } boxes[] = {
        {&password, "1014", 11}, {&password, "21015", 11}, {&password, "31016", 11},
        {&recharge, "1014", 17}, {&recharge, "21015", 8},
    };
    // Twenty characters, longer than every limit in the table, so every box has to cut.
    const QString typed = QStringLiteral("1234567890abcdefghij");
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.dialog->objectName().toStdString() + " " + b.id);
        QLineEdit* edit = Child<QLineEdit>(*b.dialog, QLatin1String(b.id));
        Type(edit, typed);
        EXPECT_EQ(edit->text(), typed.left(b.limit));
    }
}

// ---------------------------------------------------------------- service password

TEST_F(AccountDialogTest, ServicePasswordInputIsCheckedBeforeAnyCall) {
    // The table also fixes the order of the checks. A length error (220) wins over a wrong current
    // password, as "wrong!" with a five-character new password shows. A wrong current password
    // (221) wins over a confirmation that differs (218). The empty confirmation and the
    // five-character current password show that every box's length is checked, not only the new
    // password's.
    const struct {
        const char* name;
        QString current;
        QString newPassword;
        QString confirm;
        int refusal;
    } cases[] = {
        {"new password of 5", kPassword, "12345", "12345", 220},
        {"empty confirmation", kPassword, "123456", "", 220},
        {"current of 5", "secre", "123456", "123456", 220},
        {"length before the current password", "wrong!", "12345", "12345", 220},
        {"current password wrong", "secreT", "123456", "123456", 221},
        {"current before the confirmation", "secreT", "123456", "654321", 221},
        {"confirmation differs", kPassword, "123456", "654321", 218},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog and a cleared recorder for each case, so texts() holds only that case's
        // box.
        m_boxes->clear();
        CDlgModiSerPWD dlg;
        Fill(dlg, {{"1014", c.current}, {"21015", c.newPassword}, {"31016", c.confirm}});
        ClickOk(dlg);
        // Every refusal leaves the dialog open with its input for another try.
        EXPECT_EQ(dlg.result(), kStayedOpen);
        EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(c.refusal)});
    }
    // No case may reach either loopback service or change the password held in g_pAccount.
    EXPECT_TRUE(m_main->calls().empty());
    EXPECT_TRUE(m_backup->calls().empty());
    EXPECT_EQ(g_pAccount.field(kAccountPassword), kPassword);
}

TEST_F(AccountDialogTest, ServicePasswordRefusedChangesNothing) {
    // A Register row exists here, so only the service's refusal can keep the local password at
    // 'secret'.
    Exec("INSERT INTO Register (SerNum, PassWd) VALUES ('SN-TEST-01', 'secret')");
    // The main service answers UDPPwd with "-2", a negative answer, which the dialog must treat as
    // a refusal.
    m_main->script("UDPPwd", LoopbackAnswer::Text("-2"));
    CDlgModiSerPWD dlg;
    Fill(dlg, {{"1014", kPassword}, {"21015", "newpass1"}, {"31016", "newpass1"}});
    ClickOk(dlg);

    EXPECT_EQ(dlg.result(), kStayedOpen);
    EXPECT_EQ(m_boxes->texts(), QStringList{"-2"}); // the service's refusal, shown by the call
    EXPECT_EQ(g_pAccount.field(kAccountPassword), kPassword);
    EXPECT_EQ(Value("Register", "PassWd"), QStringLiteral("secret"));
    // Exactly one call: the refusal is not retried, and newpwd carries the typed password
    // unchanged.
    ASSERT_EQ(m_main->calls("UDPPwd").size(), 1u);
    EXPECT_EQ(m_main->calls("UDPPwd")[0].field("newpwd"), "newpass1");
}

TEST_F(AccountDialogTest, ServicePasswordAcceptedButNotStoredLocally) {
    // No Register row: the service has the new password, the database cannot take it.
    CDlgModiSerPWD dlg;
    Fill(dlg, {{"1014", kPassword}, {"21015", "newpass1"}, {"31016", "newpass1"}});
    ClickOk(dlg);

    EXPECT_EQ(dlg.result(), kStayedOpen);
    // Box 222 and the run-log entry report that the database update failed, because there is no
    // Register row. g_pAccount already holds the new password, since the service accepted it.
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(222)});
    EXPECT_TRUE(runLog().contains(QStringLiteral("修改密码时，数据库更新数据出错")));
    EXPECT_EQ(g_pAccount.field(kAccountPassword), QStringLiteral("newpass1"));

    // Later calls already speak with the password the service now holds.
    CWebServiceClient client(QString::fromLatin1(kSerial), QString::fromLatin1(kPassword));
    client.CallGetStatus();
    ASSERT_EQ(m_main->calls("GetStatus").size(), 1u);
    EXPECT_EQ(m_main->calls("GetStatus")[0].field("pwd"), "newpass1");
}

TEST_F(AccountDialogTest, ServicePasswordChanged) {
    Exec("INSERT INTO Register (SerNum, PassWd) VALUES ('SN-TEST-01', 'secret')");
    // The quotes and the "--" must come back unchanged from Register, and SerNum must stay as
    // inserted. So the text has to reach the database as a value, not as part of a statement.
    const QString newPassword = QStringLiteral("it's'--1");
    CDlgModiSerPWD dlg;
    Fill(dlg, {{"1014", kPassword}, {"21015", newPassword}, {"31016", newPassword}});
    ClickOk(dlg);

    // 1003 is the result the dialog closes with on success, unlike kStayedOpen after a refusal.
    EXPECT_EQ(dlg.result(), 1003);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(219)});
    EXPECT_EQ(Value("Register", "PassWd"), newPassword);
    EXPECT_EQ(Value("Register", "SerNum"), QStringLiteral("SN-TEST-01"));
    EXPECT_EQ(g_pAccount.field(kAccountPassword), newPassword);
    // The single call carries the old password in pwd and the new one in newpwd.
    const auto calls = m_main->calls("UDPPwd");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].field("pwd"), kPassword);
    EXPECT_EQ(calls[0].field("newpwd"), newPassword.toStdString());
}

TEST_F(AccountDialogTest, ServicePasswordStoredOnAPositiveAnswer) {
    // By the service's convention only a negative answer is a refusal: after
    // "1" the service holds the new password, so this client must too.
    Exec("INSERT INTO Register (SerNum, PassWd) VALUES ('SN-TEST-01', 'secret')");
    // "1" is a positive answer, so it must be accepted just like the unscripted answer in
    // ServicePasswordChanged.
    m_main->script("UDPPwd", LoopbackAnswer::Text("1"));
    CDlgModiSerPWD dlg;
    Fill(dlg, {{"1014", kPassword}, {"21015", "newpass1"}, {"31016", "newpass1"}});
    ClickOk(dlg);

    EXPECT_EQ(dlg.result(), 1003);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(219)});
    EXPECT_EQ(g_pAccount.field(kAccountPassword), QStringLiteral("newpass1"));
    EXPECT_EQ(Value("Register", "PassWd"), QStringLiteral("newpass1"));
    ASSERT_EQ(m_main->calls("UDPPwd").size(), 1u);
}

// ---------------------------------------------------------------- operator rights

class RightsDialogTest : public ProgramFolderTest {
protected:
    // The rights tests need only the program folder, not the loopback services. The recorder is
    // created after the base SetUp and destroyed before the base TearDown, the reverse order.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    void TearDown() override {
        m_boxes.reset();
        ProgramFolderTest::TearDown();
    }

    static QCheckBox* Box(QWidget& dialog, int right) {
        // Box object names are 10099 plus the right. Right 1 is "10100", and right 6 would be
        // "10105".
        return Child<QCheckBox>(dialog, QString::number(10099 + right));
    }
    // Sets every right row (fieldName starting with "name") to one value. A right the dialog never
    // writes then keeps a known value the test can check.
    static void SetAllRows(const char* value) {
        SqlStatement st(g_pDB, "UPDATE accountInfo SET fieldValue=?1 WHERE fieldName LIKE 'name%'");
        ASSERT_EQ(st.bind(1, value).exec(), SQLITE_OK);
    }

    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

TEST_F(RightsDialogTest, BoxesFollowTheArrayAndAShortArrayLeavesTheRestUnchecked) {
    SetAllRows("1");
    // Flags are read as numbers; ten elements reach right 9.
    const QStringList rights{"OPx", "1", "2", "0", "abc", " 1", "1", "1", "1", "1"};
    // Element 0 is the operator, and elements 1 to 9 give rights 1 to 9. "2" and " 1" count as
    // granted; "0" and "abc" do not. Rights 10 and up have no element, so they show unchecked even
    // though their rows hold "1".
    CDlgOperatorRights dlg(&rights);
    // Right 6 has no box, so the dialog can neither show nor change it.
    EXPECT_EQ(dlg.findChild<QCheckBox*>(QStringLiteral("10105")), nullptr) << "right 6 has no box";
    for (int right : EditableRights())
        EXPECT_EQ(Box(dlg, right)->isChecked(), right <= 9 && right != 3 && right != 4) << right;

    Click(dlg, "1");
    EXPECT_EQ(dlg.result(), 1003);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(238)});
    // Right 6 keeps the "1" written by SetAllRows. Every other right is stored as its box showed,
    // so rights 3, 4 and 10 onwards become "0".
    for (int right = 1; right <= kRightCount; ++right) {
        const bool granted = right == 6 || (right <= 9 && right != 3 && right != 4); // 6 is left alone
        EXPECT_EQ(RightValue(right), granted ? "1" : "0") << right;
    }
}

// All rights start granted and checked. Clicking each editable box unchecks it, and every one must
// then be written as "0", none skipped.
TEST_F(RightsDialogTest, EveryBoxUncheckedStoresZeroEverywhere) {
    SetAllRows("1");
    QStringList rights{"OPx"};
    for (int right = 1; right <= kRightCount; ++right)
        rights << "1";
    CDlgOperatorRights dlg(&rights);
    for (int right : EditableRights())
        Box(dlg, right)->click();
    Click(dlg, "1");
    EXPECT_EQ(dlg.result(), 1003);
    for (int right : EditableRights())
        EXPECT_EQ(RightValue(right), "0") << right;
}

// With only the operator element, every box starts unchecked. Right 18's row was deleted, so
// saving must insert it with "1", while right 17 is stored as "0".
TEST_F(RightsDialogTest, MissingRightRowIsCreated) {
    Exec("DELETE FROM accountInfo WHERE fieldName='name18'");
    const QStringList rights{"OPx"};
    CDlgOperatorRights dlg(&rights);
    Box(dlg, 18)->click();
    Click(dlg, "1");
    EXPECT_EQ(dlg.result(), 1003);
    EXPECT_EQ(RightValue(18), "1");
    EXPECT_EQ(RightValue(17), "0");
}

TEST_F(RightsDialogTest, FailedSaveRollsBackAndStaysOpen) {
    // The trigger aborts only the update of right 12's row. The rights written before it in the
    // same save must be rolled back with it, so every right stays "0".
    Exec("CREATE TRIGGER refuse12 BEFORE UPDATE ON accountInfo WHEN NEW.fieldName='name12' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QStringList rights{"OPx"};
    CDlgOperatorRights dlg(&rights);
    for (int right : EditableRights())
        Box(dlg, right)->click();
    Click(dlg, "1");

    // A failed save shows no box, only a run-log entry, and leaves the dialog open.
    EXPECT_EQ(dlg.result(), kStayedOpen);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_TRUE(runLog().contains(QStringLiteral("更新操作员权限出错了")));
    for (int right : EditableRights())
        EXPECT_EQ(RightValue(right), "0") << right << ": the rights before the failure are rolled back too";
    EXPECT_TRUE(Box(dlg, 1)->isChecked()) << "the choice stays for another try";

    // Nothing of the failed save is left pending on the connection.
    Exec("DROP TRIGGER refuse12");
    // Once the trigger is gone, the same unchanged choice is saved again. Right 12 must now reach
    // "1", which also shows the failed save left nothing behind on the connection.
    Click(dlg, "1");
    EXPECT_EQ(dlg.result(), 1003);
    EXPECT_EQ(RightValue(12), "1");
}

// ---------------------------------------------------------------- recharge

TEST_F(AccountDialogTest, RechargeCardLengthsAreCheckedBeforeAnyCall) {
    // Every case breaks a length rule. A 16-character number is refused, and so are passwords of 5
    // and 7 characters, while RechargeOutcomes passes 17 and 6 ("a1b2c3"). All give box 250 and
    // reach no service.
    const struct {
        const char* name;
        QString cardNo;
        QString cardPassword;
    } cases[] = {
        {"number of 16", "1234567890123456", "123456"},
        {"password of 7", "12345678901234567", "1234567"},
        {"password of 5", "12345678901234567", "12345"},
        {"both empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        CDlgRecharge dlg;
        Fill(dlg, {{"1014", c.cardNo}, {"21015", c.cardPassword}});
        ClickOk(dlg);
        EXPECT_EQ(dlg.result(), kStayedOpen);
        EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(250)});
    }
    EXPECT_TRUE(m_main->calls().empty());
}

TEST_F(AccountDialogTest, RechargeOutcomes) {
    // The service's answer decides the outcome: "0" and "5" are accepted, and "-2" is refused.
    // After acceptance, the backup service's balance page is read and its count is appended. For
    // example, " 88.5" shows as "88". A failing page, or one answering "-2", leaves only the plain
    // success text.
    const QString success = QStringLiteral("充值成功.\n\n您当前账户可用条数为:");
    const struct {
        const char* name;
        const char* result;
        LoopbackPage balance;
        int dialogResult;
        QString box;
        unsigned icon;
        bool balanceAsked;
    } cases[] = {
        {"accepted", "0", {200, "1234"}, 1003, success + "1234", mb::IconInformation, true},
        {"a positive result is an accepted one",
         "5",
         {200, " 88.5"},
         1003,
         success + "88",
         mb::IconInformation,
         true},
        {"balance page failing", "0", {500, "boom"}, 1003, "充值成功.", mb::IconInformation, true},
        {"balance page without a count", "0", {200, "-2"}, 1003, "充值成功.", mb::IconInformation, true},
        {"refused", "-2", {200, "1234"}, kStayedOpen, "-2", 0, false}, // the call's own box
    };
    // Letters in the number are the service's to judge.
    const QString cardNo = QStringLiteral("ABCDEFGH123456789");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        // Both services are cleared for each case, so the call and page-request counts below
        // belong to this case alone.
        m_main->clear();
        m_backup->clear();
        // The main service answers ChargUp with the case's result, and the backup service serves
        // the balance page.
        m_main->script("ChargUp", LoopbackAnswer::Text(c.result));
        m_backup->scriptPage("/GetBalance.ashx", c.balance);

        CDlgRecharge dlg;
        Fill(dlg, {{"1014", cardNo}, {"21015", "a1b2c3"}});
        ClickOk(dlg);
        EXPECT_EQ(dlg.result(), c.dialogResult);
        const auto shown = m_boxes->shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.box);
        // An icon of 0 skips the check. The refused case's box is shown by the call itself, and
        // its icon is not fixed here.
        if (c.icon) {
            EXPECT_EQ(shown[0].type & mb::IconMask, c.icon);
        }
        // The balance is asked for only after an accepted recharge, never after a refusal.
        EXPECT_EQ(m_backup->pageRequests().size(), c.balanceAsked ? 1u : 0u);

        const auto calls = m_main->calls("ChargUp");
        ASSERT_EQ(calls.size(), 1u);
        // The card number goes to the service with its letters, as typed.
        EXPECT_EQ(calls[0].field("cardno"), cardNo.toStdString());
        EXPECT_EQ(calls[0].field("cardpwd"), "a1b2c3");
    }
}

// ---------------------------------------------------------------- a service that never answers

// Each call of the account dialogs waits on a worker: the dialog goes on
// answering and shows that it waits, with the button that would start a
// second call off; ending the dialog (each case another way) ends the call
// at once, with nothing stored and no error box.
TEST_F(AccountDialogTest, AServiceThatNeverAnswersHoldsNoDialog) {
    // The Register row lets the end check that the stored password stayed 'secret' through every
    // abandoned call.
    Exec("INSERT INTO Register (SerNum, PassWd) VALUES ('SN-TEST-01', 'secret')");
    SilentServicePeer silent;
    ASSERT_TRUE(silent.ok());
    // Every service call of the dialogs goes to the silent peer, which accepts the call but never
    // answers.
    SetServiceUrl(silent.url());
    // Were a call made on the window's thread, it would hold the test this long.
    SetServiceTimeoutCap(10);

    // Each case opens a dialog, starts a call, names the button that must turn off while the call
    // waits, ends the dialog its own way, and gives the result expected then.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog&)> start;
        const char* startButton;
        std::function<void(QDialog&)> end;
        int endResult;
    };
    // "2" is the cancel button of the recharge dialog.
    const auto clickCancel = [](QDialog& d) { Click(d, "2"); };
    const Case cases[] = {
        {"recharge, cancel button", [] { return std::make_unique<CDlgRecharge>(); },
         [](QDialog& d) {
             Fill(d, {{"1014", "ABCDEFGH123456789"}, {"21015", "a1b2c3"}});
             Click(d, "1");
         },
         "1", clickCancel, 1002},
        {"service password, quit", [] { return std::make_unique<CDlgModiSerPWD>(); },
         [](QDialog& d) {
             Fill(d, {{"1014", kPassword}, {"21015", "newpass1"}, {"31016", "newpass1"}});
             Click(d, "1");
         },
         "1", [](QDialog&) { HandleInstanceMessage("quit"); }, 1002},
        {"get servers, Esc", [] { return std::make_unique<CDlgNetSetting>(nullptr, [] { return 0u; }); },
         [](QDialog& d) { Click(d, "1005"); }, "1005",
         [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"test connection through the silent proxy, close box",
         [] { return std::make_unique<CDlgNetSetting>(nullptr, [] { return 0u; }); },
         [&silent](QDialog& d) {
             // The proxy box is ticked and pointed at the silent peer's port, so the connection
             // test waits on the silent peer too.
             Child<QCheckBox>(d, "1010")->click();
             Child<QLineEdit>(d, "21015")->setText("127.0.0.1");
             Child<QLineEdit>(d, "31016")->setText(QString::number(silent.port()));
             Click(d, "1036");
         },
         "1036", [](QDialog& d) { d.close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        std::unique_ptr<QDialog> dialog = c.open();
        QDialog& d = *dialog;
        d.show();
        QElapsedTimer started;
        started.start();
        c.start(d);
        // Starting the call must return within the bound. A call made on the window's thread would
        // instead hold until the timeout cap.
        EXPECT_LT(started.elapsed(), TimeBoundMs(1000)) << "the call does not hold the window";
        EXPECT_FALSE(Child<QPushButton>(d, c.startButton)->isEnabled());
        EXPECT_TRUE(d.findChild<QWidget*>("waitRow")->isVisible());

        // The event loop turns while the call waits.
        int ticks = 0;
        // A 10 ms timer records the largest gap between its beats. Twenty beats with no gap over
        // the bound show that the event loop kept turning while the call waited.
        qint64 largestGap = 0;
        QElapsedTimer sinceTick;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            largestGap = std::max(largestGap, sinceTick.restart());
            ++ticks;
        });
        sinceTick.start();
        beat.start();
        EXPECT_TRUE(WaitUntil([&] { return ticks >= 20; }, std::chrono::milliseconds(TimeBoundMs(5000))));
        beat.stop();
        EXPECT_LT(largestGap, TimeBoundMs(1000));
        EXPECT_TRUE(d.isVisible()) << "still waiting for the service";
        EXPECT_TRUE(m_boxes->texts().isEmpty());

        QElapsedTimer ending;
        ending.start();
        // Ending the dialog must also end the waiting call within the bound and close the dialog
        // with the case's result.
        c.end(d);
        EXPECT_LT(ending.elapsed(), TimeBoundMs(2000)) << "the call ends with the dialog";
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), c.endResult);
        // Lets any queued answer arrive; a call whose dialog has ended must show no box.
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_boxes->texts().isEmpty()) << "an abandoned call shows nothing";
        // The "quit" case leaves a quit request behind. Clearing it keeps that request from ending
        // the next case's dialog.
        ClearQuitRequest();
    }
    EXPECT_EQ(g_pAccount.field(kAccountPassword), kPassword);
    EXPECT_EQ(Value("Register", "PassWd"), QStringLiteral("secret"));
    // The net-setting cases typed the silent port as proxy. Closing without OK must restore the
    // file's proxy, port 0.
    EXPECT_EQ(CurrentServiceSettings().proxyPort, 0) << "the settings' cancel put the file's proxy back";
    // The cap is process-wide, so it is reset for later tests.
    SetServiceTimeoutCap(0);
}

} // namespace
