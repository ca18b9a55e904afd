// The login dialog in its two modes: the login at start (reading accountInfo
// into the rights array) and the change of a login password.
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/login_accounts.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/main/login_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Drives the login dialog CDlgModifyLogPW in its login mode (constructed with true) and its change
// mode (false plus the caller's rights list), pressing its widgets by object name and then
// checking the result code, the rights list it hands out, the message boxes caught by
// MessageBoxRecorder and the accountInfo rows left behind. The fixture swaps the global
// application title and owns the recorder for each test. The static helpers read and write
// accountInfo through g_pDB. Table-driven tests close the database, delete its file and reopen it
// before each case, so every case starts from the default rows.
class LoginDialogTest : public ProgramFolderTest {
protected:
    // The base setup runs first and the recorder is made last, so boxes shown during base setup
    // are not recorded; the fixed title makes the expected window title "测试短信--" plus string 102
    // independent of the real title.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        m_title = g_strAppTitle;
        g_strAppTitle = QStringLiteral("测试短信");
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }
    // Undoes SetUp in reverse order; g_pLoginRights is cleared because
    // OperatorRightsAreTakenByName stores a rights list there, and a later test would otherwise
    // see it.
    void TearDown() override {
        m_boxes.reset();
        g_pLoginRights.reset();
        g_strAppTitle = m_title;
        ProgramFolderTest::TearDown();
    }

    // An ASSERT inside this helper aborts only the helper, not the calling test, but the failure
    // is still recorded together with the SQL text.
    static void exec(const char* sql) { ASSERT_EQ(ExecSql(nullptr, g_pDB, sql), SQLITE_OK) << sql; }
    static void setValue(const QString& name, const QString& value) {
        // The name and value are bound, not spliced, so quotes in either are stored as typed.
        SqlStatement st(g_pDB, "UPDATE accountInfo SET fieldValue=?1 WHERE fieldName=?2");
        ASSERT_EQ(st.bind(1, value).bind(2, name).exec(), SQLITE_OK);
        // Exactly one changed row is required, so a missing name fails here, and so does a name
        // stored twice.
        ASSERT_EQ(sqlite3_changes(g_pDB), 1) << name.toStdString();
    }
    // Every value stored under the name, in row order.
    static QStringList values(const QString& name) {
        // Ordering by rowid returns the rows in insertion order, so a doubled name shows both
        // values; an absent name gives an empty list.
        SqlStatement st(g_pDB, "SELECT fieldValue FROM accountInfo WHERE fieldName=?1 ORDER BY rowid");
        st.bind(1, name);
        QStringList out;
        while (st.step() == SQLITE_ROW)
            out << st.qtext(0);
        return out;
    }

    // rights is null whenever the login did not succeed, as LoginOutcomes checks.
    struct Outcome {
        int result;
        std::unique_ptr<QStringList> rights;
    };
    // Logs in as the kind of the radio button `kindId` with the password typed.
    static Outcome login(const char* kindId, const QString& password) {
        // Runs without exec: the clicks act on the dialog directly, and takeRights moves the
        // rights list out of the dialog into the Outcome.
        CDlgModifyLogPW dlg(true);
        Click(dlg, kindId);
        Type(Child<QLineEdit>(dlg, "1014"), password);
        Click(dlg, "1");
        return {dlg.result(), dlg.takeRights()};
    }

    QString m_title;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

// ---------------------------------------------------------------- login mode

TEST_F(LoginDialogTest, LoginModeShowsOnlyThePasswordBox) {
    CDlgModifyLogPW dlg(true);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("测试短信--") + LoadStr(102));
    EXPECT_EQ(Child<QLabel>(dlg, "1114")->text(), LoadStr(103));
    EXPECT_EQ(Child<QLabel>(dlg, "1113")->text(), LoadStr(104));
    EXPECT_EQ(Child<QPushButton>(dlg, "1")->text(), LoadStr(102));
    // On open, login mode selects the administrator button 1023.
    EXPECT_TRUE(Child<QRadioButton>(dlg, "1023")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(dlg, "1014")->isHidden());
    // Boxes 1015 and 1016 and labels 1115 and 1116 belong to change mode only and stay hidden when
    // logging in.
    for (const char* id : {"1015", "1016", "1115", "1116"})
        EXPECT_TRUE(Child<QWidget>(dlg, id)->isHidden()) << id;

    // Change mode with no rights list at all; the password box 1014 and its label are hidden, and
    // the new and confirm boxes are shown.
    CDlgModifyLogPW change(false, nullptr);
    EXPECT_EQ(change.windowTitle(), QStringLiteral("修改登录密码"));
    for (const char* id : {"1014", "1114"})
        EXPECT_TRUE(Child<QWidget>(change, id)->isHidden()) << id;
    for (const char* id : {"1015", "1016"})
        EXPECT_FALSE(Child<QWidget>(change, id)->isHidden()) << id;

    // No box takes a 21st character, in either mode.
    const QString typed(25, QLatin1Char('x'));
    // 25 characters are typed into each box, and only the first 20 must remain.
    for (CDlgModifyLogPW* d : {&dlg, &change}) {
        for (const char* id : {"1014", "1015", "1016"}) {
            QLineEdit* edit = Child<QLineEdit>(*d, id);
            Type(edit, typed);
            EXPECT_EQ(edit->text(), typed.left(20)) << id;
        }
    }
}

TEST_F(LoginDialogTest, ChangeModeMakesNoClaimAboutTheInitialPassword) {
    // By the time a password is changed, someone has logged in: the initial
    // password may be anything, so the tip of the login is not shown.
    const QStringList administrator{"AD"};
    const QStringList operatorRights{"OPx", "1"};
    // The cast gives the braced list a common pointer type; nullptr on its own would stop the
    // element type from being deduced.
    for (const QStringList* rights :
         {static_cast<const QStringList*>(nullptr), &administrator, &operatorRights}) {
        CDlgModifyLogPW change(false, rights);
        EXPECT_EQ(Child<QLabel>(change, "1113")->text(), QString())
            << (rights ? rights->front().toStdString() : "none");
    }
    // A fresh login-mode dialog still shows tip 104, so the empty label above comes from change
    // mode and not from a missing string.
    CDlgModifyLogPW login(true);
    EXPECT_EQ(Child<QLabel>(login, "1113")->text(), LoadStr(104));
}

// The login's tip about the empty initial password is shown only while the
// chosen account's password is empty: once the administrator set one, it
// goes, and it comes back for an operator who still has none.
TEST_F(LoginDialogTest, TheEmptyPasswordTipGoesOnceAPasswordIsSet) {
    const QStringList administrator{"AD"};
    {
        CDlgModifyLogPW change(false, &administrator);
        Click(change, "1023");
        Type(Child<QLineEdit>(change, "1015"), QStringLiteral("secret"));
        Type(Child<QLineEdit>(change, "1016"), QStringLiteral("secret"));
        // 1003 is the accepted result; the inner block ends the change dialog before the login
        // dialog opens.
        Click(change, "1");
        ASSERT_EQ(change.result(), 1003);
    }
    const struct {
        const char* kind;
        QString tip;
    } cases[] = {{"1023", QString()}, {"1024", LoadStr(104)}, {"1023", QString()}};
    CDlgModifyLogPW login(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Click(login, c.kind);
        EXPECT_EQ(Child<QLabel>(login, "1113")->text(), c.tip);
    }
}

TEST_F(LoginDialogTest, LoginOutcomes) {
    const struct {
        const char* name;
        const char* setup; // SQL run first
        const char* kind;
        QString typed;
        int result;
        // On success the first element is the stored value, which is the kind prefix plus the
        // password: a stored 'ADpw' opens with typed "pw" and yields "ADpw".
        QString element0; // of the rights array after 1003
        QString box;
        unsigned icon;
    } cases[] = {
        {"initial administrator, empty box", "", "1023", "", 1003, "AD", {}, 0},
        {"initial administrator, anything typed",
         "",
         "1023",
         "x",
         kStayedOpen,
         {},
         LoadStr(217),
         mb::IconWarning},
        {"initial operator", "", "1024", "", 1003, "OP", {}, 0},
        {"administrator password",
         "UPDATE accountInfo SET fieldValue='ADpw' WHERE fieldName='0'",
         "1023",
         "pw",
         1003,
         "ADpw",
         {},
         0},
        {"password compared exactly",
         "UPDATE accountInfo SET fieldValue='ADpw' WHERE fieldName='0'",
         "1023",
         "PW",
         kStayedOpen,
         {},
         LoadStr(217),
         mb::IconWarning},
        {"operator password is not the administrator's",
         "UPDATE accountInfo SET fieldValue='OPop' WHERE fieldName='1'",
         "1024",
         "",
         kStayedOpen,
         {},
         LoadStr(217),
         mb::IconWarning},
        {"operator row missing",
         "DELETE FROM accountInfo WHERE fieldName='1'",
         "1024",
         "",
         kStayedOpen,
         {},
         LoadStr(216),
         mb::IconWarning},
        {"operator row claiming the administrator",
         "UPDATE accountInfo SET fieldValue='ADx' WHERE fieldName='1'",
         "1024",
         "x",
         kStayedOpen,
         {},
         LoadStr(216),
         mb::IconWarning},
        {"empty accountInfo",
         "DELETE FROM accountInfo",
         "1023",
         "",
         kStayedOpen,
         {},
         LoadStr(216),
         mb::IconWarning},
        {"unreadable accountInfo",
         "DROP TABLE accountInfo",
         "1023",
         "",
         kStayedOpen,
         {},
         LoadStr(215),
         mb::IconError},
    };
    // The default database holds '0' = 'AD' and '1' = 'OP', as the initial cases show, so each
    // case's setup SQL starts from those rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloseDatabase();
        QFile::remove(SystemDatabasePath());
        ASSERT_EQ(OpenDatabase(), 0);
        // An empty setup string is skipped by testing only its first character.
        if (*c.setup)
            exec(c.setup);
        // Cleared after the setup SQL, so only the boxes shown by the login itself are counted.
        m_boxes->clear();

        const Outcome out = login(c.kind, c.typed);
        EXPECT_EQ(out.result, c.result);
        if (c.result == 1003) {
            ASSERT_TRUE(out.rights);
            // 21 elements: the stored password value followed by one flag per right.
            EXPECT_EQ(out.rights->size(), 21);
            EXPECT_EQ(out.rights->value(0), c.element0);
        } else {
            EXPECT_FALSE(out.rights) << "a failed login hands out no rights";
        }
        const auto shown = m_boxes->shown();
        if (c.box.isEmpty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.box);
            // Masking keeps only the icon bits, so the buttons of the box do not affect the
            // comparison.
            EXPECT_EQ(shown[0].type & mb::IconMask, c.icon);
        }
    }
}

TEST_F(LoginDialogTest, OperatorRightsAreTakenByName) {
    // The rows arrive out of order, right 6 is missing and foreign rows sit
    // between them: every right must still land in its own element.
    exec("DELETE FROM accountInfo WHERE fieldName LIKE 'name%'");
    QStringList expected{"OPop"};
    setValue("1", "OPop");
    // Inserting from the highest right down makes rowid order the reverse of right order; every
    // fourth right is stored as "0".
    for (int right = kRightCount; right >= 1; --right) {
        const QString flag = right % 4 == 0 ? QStringLiteral("0") : QStringLiteral("1");
        if (right != 6) {
            SqlStatement st(g_pDB, "INSERT INTO accountInfo (fieldName, fieldValue) VALUES (?1, ?2)");
            ASSERT_EQ(st.bind(1, RightFieldName(right)).bind(2, flag).exec(), SQLITE_OK);
        }
        // The two foreign rows are inserted between rights 12 and 11, in the middle of the real
        // rows.
        if (right == 12)
            exec("INSERT INTO accountInfo (fieldName, fieldValue) VALUES ('name6', '1'), ('other', '1')");
    }
    // A missing right reads as "0", like a denied one: right 6 gives "0", right 8 gives "0" and
    // right 7 gives "1".
    for (int right = 1; right <= kRightCount; ++right)
        expected << (right == 6 || right % 4 == 0 ? QStringLiteral("0") : QStringLiteral("1"));

    Outcome out = login("1024", "op");
    ASSERT_EQ(out.result, 1003);
    ASSERT_TRUE(out.rights);
    EXPECT_EQ(*out.rights, expected);

    // The array is what the rights check reads for the rest of the session.
    g_pLoginRights = std::move(out.rights);
    EXPECT_FALSE(IsRightDenied(1));
    EXPECT_TRUE(IsRightDenied(4));
    EXPECT_TRUE(IsRightDenied(6));
    EXPECT_FALSE(IsRightDenied(7));
    EXPECT_TRUE(IsRightDenied(20));
    // An index below 1 has no element and counts as denied.
    EXPECT_TRUE(IsRightDenied(-1));
}

// ---------------------------------------------------------------- change mode

TEST_F(LoginDialogTest, ChangeStoresThePasswordAsTyped) {
    const QStringList administrator{"AD"};
    // Each case stores the password typed as kind prefix plus password, with quotes kept verbatim;
    // an empty password leaves the bare prefix "AD".
    const struct {
        const char* kind;
        QString password;
        const char* field;
        const char* otherField;
        QString value;
    } cases[] = {
        {"1023", "it's\"x", "0", "1", "ADit's\"x"},
        {"1024", "op' OR '1'='1", "1", "0", "OPop' OR '1'='1"},
        {"1023", "", "0", "1", "AD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        m_boxes->clear();
        // Taken before the change, so the check after it proves that only the chosen kind's row
        // was written.
        const QStringList otherBefore = values(c.otherField);
        {
            CDlgModifyLogPW dlg(false, &administrator);
            Click(dlg, c.kind);
            Type(Child<QLineEdit>(dlg, "1015"), c.password);
            Type(Child<QLineEdit>(dlg, "1016"), c.password);
            Click(dlg, "1");
            EXPECT_EQ(dlg.result(), 1003);
        }
        // One information box with string 219 confirms the change.
        EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(219)});
        EXPECT_EQ(m_boxes->shown()[0].type & mb::IconMask, mb::IconInformation);
        EXPECT_EQ(values(c.field), QStringList{c.value});
        EXPECT_EQ(values(c.otherField), otherBefore);

        // The new password opens the login.
        m_boxes->clear();
        // Round trip: the password just stored must open the login with no box at all.
        const Outcome out = login(c.kind, c.password);
        EXPECT_EQ(out.result, 1003);
        EXPECT_TRUE(m_boxes->texts().isEmpty());
    }
}

TEST_F(LoginDialogTest, FailedChangeStaysOpenAndStoresNothing) {
    const QStringList administrator{"AD"};
    // Covers a mismatched confirmation and a change whose row is missing or doubled; every case
    // must keep the dialog open and leave the administrator rows unchanged.
    const struct {
        const char* name;
        const char* setup;
        QString newPassword;
        QString confirm;
        QStringList boxes;
        bool logged;
        QStringList stored; // the administrator rows afterwards
    } cases[] = {
        {"confirmation differs", "", "abc", "abd", {LoadStr(218)}, false, {"AD"}},
        {"row missing", "DELETE FROM accountInfo WHERE fieldName='0'", "abc", "abc", {}, true, {}},
        // Two rows of one name: the change must not pass, nor touch either.
        {"row doubled",
         "DROP INDEX index_fieldName; INSERT INTO accountInfo (fieldName, fieldValue) VALUES ('0', 'ADold')",
         "abc",
         "abc",
         {},
         true,
         {"AD", "ADold"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloseDatabase();
        QFile::remove(SystemDatabasePath());
        ASSERT_EQ(OpenDatabase(), 0);
        if (*c.setup)
            exec(c.setup);
        m_boxes->clear();
        // The log may already hold this line, so only the increase during the change is compared.
        const qsizetype linesBefore = runLog().count(QStringLiteral("更新操作员权限出错了"));

        CDlgModifyLogPW dlg(false, &administrator);
        Type(Child<QLineEdit>(dlg, "1015"), c.newPassword);
        Type(Child<QLineEdit>(dlg, "1016"), c.confirm);
        Click(dlg, "1");
        EXPECT_EQ(dlg.result(), kStayedOpen);
        EXPECT_EQ(m_boxes->texts(), c.boxes);
        EXPECT_EQ(runLog().count(QStringLiteral("更新操作员权限出错了")) - linesBefore, c.logged ? 1 : 0);
        // A missing row stays missing, and a doubled row keeps both of its old values.
        EXPECT_EQ(values("0"), c.stored);
    }
}

TEST_F(LoginDialogTest, OnlyTheAdministratorMayChangeTheAdministratorPassword) {
    const QStringList operatorRights{"OPop", "1"};
    const QStringList administratorRights{"ADpw", "1"};
    const struct {
        const char* name;
        const QStringList* rights;
        bool mayChooseAdministrator;
    } cases[] = {
        {"operator", &operatorRights, false},
        {"no rights given", nullptr, false},
        {"administrator", &administratorRights, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a rights list whose first element starts with the administrator prefix enables
        // button 1023; otherwise the operator button 1024 is preselected.
        CDlgModifyLogPW dlg(false, c.rights);
        auto* admin = Child<QRadioButton>(dlg, "1023");
        EXPECT_EQ(admin->isEnabled(), c.mayChooseAdministrator);
        EXPECT_EQ(admin->isChecked(), c.mayChooseAdministrator);
        EXPECT_EQ(Child<QRadioButton>(dlg, "1024")->isChecked(), !c.mayChooseAdministrator);
    }

    // A click on the disabled button changes nothing: the operator's row is written.
    CDlgModifyLogPW dlg(false, &operatorRights);
    // The button is disabled, so the click leaves the operator selected, and "new" is stored under
    // '1' as "OPnew".
    Click(dlg, "1023");
    Type(Child<QLineEdit>(dlg, "1015"), QStringLiteral("new"));
    Type(Child<QLineEdit>(dlg, "1016"), QStringLiteral("new"));
    Click(dlg, "1");
    EXPECT_EQ(dlg.result(), 1003);
    EXPECT_EQ(values("0"), QStringList{"AD"});
    EXPECT_EQ(values("1"), QStringList{"OPnew"});
}

// ---------------------------------------------------------------- modal run

TEST_F(LoginDialogTest, ModalResults) {
    // The start window runs the login modally: OK, Esc and the close box.
    const std::function<void(CDlgModifyLogPW&)> actions[] = {
        [](CDlgModifyLogPW& d) { Click(d, "1"); },
        [](CDlgModifyLogPW& d) {
            // Escape is sent straight to the dialog, as a key press would arrive while it runs
            // modally.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &esc);
        },
        [](CDlgModifyLogPW& d) { d.close(); },
        [](CDlgModifyLogPW& d) { Click(d, "2"); },
    };
    // OK on a fresh database logs in the administrator with an empty box, giving 1003; Escape, the
    // close box and button "2" all give 1002.
    const int results[] = {1003, 1002, 1002, 1002};
    for (size_t i = 0; i < std::size(actions); ++i) {
        SCOPED_TRACE(i);
        CDlgModifyLogPW dlg(true);
        // A zero-delay timer fires only once exec has started its event loop, so each action
        // happens during the modal run.
        QTimer::singleShot(0, &dlg, [&] {
            actions[i](dlg);
            // done(-1) ends exec when the action left the dialog open, so the test cannot hang,
            // and -1 matches none of the expected results.
            if (dlg.isVisible())
                dlg.done(-1); // the action did not end it
        });
        EXPECT_EQ(dlg.exec(), results[i]);
        // Only an accepted login leaves a rights list to take.
        EXPECT_EQ(dlg.takeRights() != nullptr, results[i] == 1003);
    }
}

} // namespace
