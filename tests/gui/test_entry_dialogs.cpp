// The entry dialogs (fax numbers, addresses, a group name, mobile numbers),
// the bare data-split dialog and the number-location launcher.
#include "core/deployment.h"
#include "core/helpers.h"
#include "core/string_table.h"
#include "gui/contacts/add_tel_code_dialog.h"
#include "gui/contacts/data_split_dialog.h"
#include "gui/contacts/entry_dialogs.h"
#include "gui/contacts/number_location.h"
#include "gui/shell/app_control.h"
#include "platform/url_open.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/hash_virtual_list.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The one text box of each entry dialog, whatever its kind.
void SetBoxText(QDialog& dialog, const QString& text) {
    // The multi-line kinds have a QTextEdit, which is looked for first; otherwise the single-line
    // box named 1014 is used.
    if (auto* rich = dialog.findChild<QTextEdit*>())
        rich->setPlainText(text);
    else
        Child<QLineEdit>(dialog, "1014")->setText(text);
}

// Pairs a trace label with a factory, so each test builds a fresh dialog of every kind through the
// shared CEntryDialog base.
struct EntryKind {
    const char* name;
    std::function<std::unique_ptr<CEntryDialog>()> make;
};

// Built once on first call and then reused; these four kinds are what the loops of the first two
// tests run over.
const std::vector<EntryKind>& EntryKinds() {
    static const std::vector<EntryKind> kinds = {
        {"fax", [] { return std::make_unique<CDlgAddFaxNO>(); }},
        {"mail", [] { return std::make_unique<CDlgAddMailAddr>(); }},
        {"group", [] { return std::make_unique<CDlgAddGroup>(); }},
        {"numbers", [] { return std::make_unique<CDlgAddTelCode>(); }},
    };
    return kinds;
}

// Logged in as given for the test's lifetime; nobody when the rights are empty.
class LoginAs {
public:
    // Sets g_pLoginRights to a copy of the rights, or clears it when they are empty. The
    // destructor clears it rather than restoring it, so after the scope nobody is logged in,
    // whatever held before.
    explicit LoginAs(const QStringList& rights) {
        if (!rights.isEmpty())
            g_pLoginRights = std::make_unique<QStringList>(rights);
        else
            g_pLoginRights.reset();
    }
    ~LoginAs() { g_pLoginRights.reset(); }
};

// The contact editor as button 1142 reaches it, answering `result`.
class EditorStub {
public:
    // Swaps the static s_openNewContact for a lambda that records each mobile passed and returns
    // result. The lambda captures this, so the stub must outlive every click of 1142; the
    // destructor restores the earlier opener.
    explicit EditorStub(int result) {
        m_previous = CDlgAddTelCode::s_openNewContact;
        CDlgAddTelCode::s_openNewContact = [this, result](QWidget*, const QString& mobile) {
            opened << mobile;
            return result;
        };
    }
    ~EditorStub() { CDlgAddTelCode::s_openNewContact = m_previous; }
    QStringList opened;

private:
    CDlgAddTelCode::NewContactOpener m_previous;
};

// For every kind, whitespace-only text is refused with 内容不能为空. and the dialog stays open; then OK
// yields 1003 with m_text trimmed. In the multi-line example the outer spaces and final newline
// go, each line end becomes \r\n, the blank line stays and so does the space before
// 01088888888-808.
TEST(EntryDialogs, OkHandsTheTextOverTrimmedAndRefusesBlanks) {
    for (const EntryKind& kind : EntryKinds()) {
        SCOPED_TRACE(kind.name);
        MessageBoxRecorder boxes;
        std::unique_ptr<CEntryDialog> dialog = kind.make();
        SetBoxText(*dialog, QStringLiteral("  \n "));
        Click(*dialog, "1");
        EXPECT_EQ(dialog->result(), kStayedOpen);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("内容不能为空.")});

        const bool multiLine = dialog->findChild<QTextEdit*>() != nullptr;
        const QString typed = multiLine ? QStringLiteral("  a@b.cn\nc@d.cn\r\n\n 01088888888-808 \n")
                                        : QStringLiteral("  新分组 ");
        SetBoxText(*dialog, typed);
        Click(*dialog, "1");
        EXPECT_EQ(dialog->result(), 1003);
        EXPECT_EQ(dialog->m_text, multiLine ? QStringLiteral("a@b.cn\r\nc@d.cn\r\n\r\n 01088888888-808")
                                            : QStringLiteral("新分组"));
        // One box in all, so the successful OK adds no message.
        EXPECT_EQ(boxes.texts().size(), 1) << "nothing more was said";
    }
}

TEST(EntryDialogs, CancelAsksOnlyWhenSomethingWasTyped) {
    // Each case gives the text typed, the answers queued, how many boxes appear and the result.
    // Empty or whitespace-only text closes with 1002 without asking; a typed number asks, No keeps
    // the dialog, and Yes closes with 1002.
    const struct {
        const char* typed;
        std::vector<int> answers;
        int asked;
        int result;
    } cases[] = {
        {"", {}, 0, 1002},
        {" \r\n\t ", {}, 0, 1002},
        {"13800138000", {IDNO}, 1, kStayedOpen},
        {"13800138000", {IDYES}, 1, 1002},
    };
    for (const EntryKind& kind : EntryKinds()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " '" + c.typed + "'");
            MessageBoxRecorder boxes;
            for (int a : c.answers)
                boxes.queueAnswer(a);
            std::unique_ptr<CEntryDialog> dialog = kind.make();
            SetBoxText(*dialog, QString::fromUtf8(c.typed));
            Click(*dialog, "2");
            EXPECT_EQ(dialog->result(), c.result);
            ASSERT_EQ(static_cast<int>(boxes.shown().size()), c.asked);
            if (c.asked) {
                EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("确定退出?"));
                EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("退出确认"));
            }
        }
    }
    // Esc takes the same road.
    MessageBoxRecorder boxes;
    // Esc on an untouched dialog also ends it with 1002 and asks nothing.
    CDlgAddGroup group;
    SendKey(&group, Qt::Key_Escape);
    EXPECT_EQ(group.result(), 1002);
    EXPECT_TRUE(boxes.shown().empty());

    // A quit of the program ends an edited entry without a question.
    CDlgAddGroup edited;
    SetBoxText(edited, QStringLiteral("Team"));
    edited.show();
    // A quit request ends even an edited, shown dialog with 1002 and no question. The request is
    // cleared straight away so it does not reach later tests.
    RequestQuit();
    ClearQuitRequest();
    EXPECT_EQ(edited.result(), 1002);
    EXPECT_TRUE(boxes.shown().empty());
}

// Row 0 already holds 13900139000. Of the seven lines, the repeated 13800138000 and the listed
// 13900139000 add nothing and two are refused, so three rows join row 0 for a count of 4. The name
// after the first number is ignored.
TEST(EntryDialogs, NumbersGoIntoTheOpenersList) {
    MessageBoxRecorder boxes;
    HashVirtualList list;
    const qint64 listed = 13900139000LL;
    list.SetItem(0, &listed, nullptr);
    CDlgAddTelCode dialog;
    dialog.m_numberList = &list;
    Child<QTextEdit>(dialog, "21021")
        ->setPlainText(QStringLiteral("13800138000 张三\n0085212345678\n2085212345678\n12999999999\n"
                                      "20000000000\n13800138000\n13900139000\n"));
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1003);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetKey(1), 13800138000LL);
    EXPECT_EQ(list.GetKey(2), 20085212345678LL);
    EXPECT_EQ(list.GetKey(3), 20000000000LL);
    // The list's own tallies cover the row it held before and the new ones.
    EXPECT_EQ(list.DomesticCount(), 3);
    EXPECT_EQ(list.InternationalCount(), 1);
    // The two lines that are no numbers are said; repeats are not refusals.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("有2行不是手机号码，未添加。")});

    // Without a list the text is only handed over.
    CDlgAddTelCode bare;
    Child<QTextEdit>(bare, "21021")->setPlainText(QStringLiteral("13800138000\n"));
    Click(bare, "1");
    EXPECT_EQ(bare.result(), 1003);
    // The trailing newline of the typed text is gone from m_text.
    EXPECT_EQ(bare.m_text, QStringLiteral("13800138000"));
}

// Lines typed into "添加新号码" that are no numbers are counted and said,
// in the user's language, and the numbers among them still go in.
TEST(EntryDialogs, LinesThatAreNoNumbersAreSaid) {
    // Each case types real key events, line by line with Return after each, in the given UI
    // language, and gives the expected message and rows added. The second case has four lines but
    // reports 2: 12345 and Anna count, the blank line does not. Repeats give no message and one
    // row.
    const struct {
        int language;
        const char* typed;
        QStringList told;
        int added;
    } cases[] = {
        {kLangEnglish,
         "13800138000\n12345",
         {QStringLiteral("Lines not added because they are not mobile numbers: 1.")},
         1},
        {kLangEnglish,
         "12345\nAnna\n\n13800138001",
         {QStringLiteral("Lines not added because they are not mobile numbers: 2.")},
         1},
        {kLangChinese, "12345", {QStringLiteral("有1行不是手机号码，未添加。")}, 0},
        {kLangChinese, "13800138000\n13800138000", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // ASSERT, because every expected text depends on the language switch having worked.
        ASSERT_TRUE(SetUiLanguage(c.language));
        MessageBoxRecorder boxes;
        HashVirtualList list;
        CDlgAddTelCode dialog;
        dialog.m_numberList = &list;
        dialog.show();
        auto* box = Child<QTextEdit>(dialog, "21021");
        QTest::mouseClick(box->viewport(), Qt::LeftButton);
        for (const QString& line : QString::fromUtf8(c.typed).split(QLatin1Char('\n'))) {
            QTest::keyClicks(box, line);
            QTest::keyClick(box, Qt::Key_Return);
        }
        QTest::mouseClick(Child<QPushButton>(dialog, "1"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), 1003);
        EXPECT_EQ(boxes.texts(), c.told);
        EXPECT_EQ(list.GetCount(), c.added);
    }
    // Back to Chinese, the language the other tests' expected texts are written in.
    SetUiLanguage(kLangChinese);
}

// Only the administrator case shows button 1142; operators, with or without more entries, and no
// login hide it. isHidden is used because the dialog is never shown, and an unshown widget's
// children are never visible.
TEST(EntryDialogs, AddToContactsIsForAdministratorsOnly) {
    const struct {
        const char* who;
        QStringList rights;
        bool shown;
    } cases[] = {
        {"administrator", {QStringLiteral("ADsecret")}, true},
        {"operator with rights",
         {QStringLiteral("OPsecret"), QStringLiteral("1"), QStringLiteral("1")},
         false},
        {"operator without rights", {QStringLiteral("OPsecret")}, false},
        {"nobody logged in", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        LoginAs login(c.rights);
        CDlgAddTelCode dialog;
        EXPECT_EQ(!Child<QPushButton>(dialog, "1142")->isHidden(), c.shown);
    }
}

// Too long or two lines give 163; a non-number, empty text or 2085212345678 give 164. A legal
// number, trimmed of its spaces, goes to the editor. The editor's IDCANCEL keeps the dialog open
// with nothing listed, while 1003 ends it with 1003 and the number in the list.
TEST(EntryDialogs, AddToContactsTakesOneLegalNumber) {
    LoginAs login({QStringLiteral("ADsecret")});
    const struct {
        const char* typed;
        int editorResult;
        QString said;
        const char* opened;
        int result;
    } cases[] = {
        {"12345678901234567", 1003, LoadStr(163), nullptr, kStayedOpen},
        {"13800138000\n13900139000", 1003, LoadStr(163), nullptr, kStayedOpen},
        {"abc", 1003, LoadStr(164), nullptr, kStayedOpen},
        {"", 1003, LoadStr(164), nullptr, kStayedOpen},
        {"2085212345678", 1003, LoadStr(164), nullptr, kStayedOpen},
        {" 13800138000 ", IDCANCEL, QString(), "13800138000", kStayedOpen},
        {"0085212345678", 1003, QString(), "0085212345678", 1003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxRecorder boxes;
        EditorStub editor(c.editorResult);
        HashVirtualList list;
        CDlgAddTelCode dialog;
        dialog.m_numberList = &list;
        Child<QTextEdit>(dialog, "21021")->setPlainText(QString::fromUtf8(c.typed));
        Click(dialog, "1142");
        EXPECT_EQ(boxes.texts(), c.said.isEmpty() ? QStringList() : QStringList{c.said});
        EXPECT_EQ(editor.opened, c.opened ? QStringList{QString::fromUtf8(c.opened)} : QStringList());
        EXPECT_EQ(dialog.result(), c.result);
        // A saved contact ends the dialog as OK does: its number is in the list.
        EXPECT_EQ(list.GetCount(), c.result == 1003 ? 1 : 0);
    }
    // Pins strings 163 and 164 to their texts, so the cases above are shown to check the intended
    // messages.
    EXPECT_EQ(LoadStr(163), QStringLiteral("只能将一个号码添加至联系人！"));
    EXPECT_EQ(LoadStr(164), QStringLiteral("号码为空或是非法手机号码，请重新填写！"));
}

// Buttons 1 and 2 just end the dialog with IDOK and IDCANCEL and show no message. The four labels
// must be among the texts the dialog shows.
TEST(EntryDialogs, DataSplitOnlyCloses) {
    const struct {
        const char* button;
        int result;
    } cases[] = {{"1", IDOK}, {"2", IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        MessageBoxRecorder boxes;
        CDlgDataSplit dialog;
        Click(dialog, c.button);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_TRUE(boxes.shown().empty());
    }
    CDlgDataSplit dialog;
    const QStringList texts = ShownTexts(dialog);
    for (const char* text :
         {"分割", "取消", "1.只处理发送成功记录和发送失败记录.", "2.分割后有利于提高运行速度."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

// The browser as the launcher reaches it: records each address and answers
// `opens`.
class NumberLocation : public ::testing::Test {
protected:
    // SetUrlOpener hands back the opener it replaces, which is kept for TearDown. The new opener
    // records each URL and returns m_opens, which a test sets to false to make opening fail.
    void SetUp() override {
        m_previous = SetUrlOpener([this](const QString& url) {
            m_opened << url;
            return m_opens;
        });
    }
    void TearDown() override { SetUrlOpener(m_previous); }
    // Writes ServerInfo.ini with one [Deployment] section holding NumberLocationHost, with CRLF
    // line ends.
    void Configure(const QByteArray& host) {
        m_folder.writeFile(QStringLiteral("ServerInfo.ini"),
                           "[Deployment]\r\nNumberLocationHost=" + host + "\r\n");
    }

    ProgramFolder m_folder;
    QStringList m_opened;
    bool m_opens = true;
    UrlOpener m_previous;
};

TEST_F(NumberLocation, OpensTheConfiguredPage) {
    MessageBoxRecorder boxes;
    Configure("127.0.0.1:8080");
    EXPECT_TRUE(CDlgTelNumAttri::Open(nullptr));
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("http://127.0.0.1:8080/Locating/query.aspx?m=")});
    EXPECT_TRUE(boxes.shown().empty());

    // When the opener fails, Open returns false and says 无法打开网页.
    m_opens = false;
    EXPECT_FALSE(CDlgTelNumAttri::Open(nullptr));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("无法打开网页")});
}

// No file, an empty key and a host under .invalid all give the not-configured message and open
// nothing. Each pass removes the file first, so an earlier pass's settings cannot carry over.
TEST_F(NumberLocation, WithoutAHostNothingOpens) {
    const struct {
        const char* why;
        QByteArray ini;
    } cases[] = {
        {"no settings file", QByteArray()},
        {"empty key", "[Deployment]\r\nNumberLocationHost=\r\n"},
        {"a host under .invalid", "[Deployment]\r\nNumberLocationHost=where.example.invalid:81\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(m_folder.file(QStringLiteral("ServerInfo.ini")));
        if (!c.ini.isEmpty())
            m_folder.writeFile(QStringLiteral("ServerInfo.ini"), c.ini);
        MessageBoxRecorder boxes;
        OpenNumberLocation(nullptr);
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("手机号归属地查询地址未配置\n尚未配置服务器地址：请在 "
                                             "ServerInfo.ini 的 [Deployment] 中设置 "
                                             "NumberLocationHost。")});
    }
    // The built-in default host is itself refused, matching the no-file case above, which opens
    // nothing.
    EXPECT_TRUE(IsRefusedHost(DeploymentDefault(DeploymentKey::NumberLocationHost)));
}

TEST(EntryDialogsScreenshots, AddTelCode) {
    // Runs only when CORVELANE_SCREENSHOT_DIR is set. It logs in as administrator so button 1142
    // appears in each language's image.
    const char* dir = std::getenv("CORVELANE_SCREENSHOT_DIR");
    if (!dir || !*dir)
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR is not set";
    LoginAs login({QStringLiteral("ADsecret")});
    ShootInBothLanguages(QString::fromLocal8Bit(dir), [&](const ShotPath& path) {
        CDlgAddTelCode dialog;
        Child<QTextEdit>(dialog, "21021")
            ->setPlainText(QStringLiteral("13800138000\n13912345678 张三\n0085212345678\n"));
        dialog.show();
        EXPECT_TRUE(dialog.grab().save(path("add-tel-code.png")));
    });
}

} // namespace
