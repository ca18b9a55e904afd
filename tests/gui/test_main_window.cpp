// The main window against the loopback messaging service: the feature mask,
// the commands and their checks, the add-in's commands, timers and workers.
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/db_backup.h"
#include "core/deployment.h"
#include "core/paths.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/tip_window.h"
#include "gui/contacts/import_wnd_dialog.h"
#include "gui/main/main_window.h"
#include "gui/main/net_mgt_view.h"
#include "gui/main/tree_nodes.h"
#include "gui/shell/app_control.h"
#include "gui/sms/msg_record_view.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"
#include "platform/url_open.h"
#include "platform/worker_thread.h"
#include "service/service_state.h"
#include "sms/send_records.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// One record per dialog that reached the fixture's modal runner, in the order they were run, so
// tests can compare the sequence of dialog classes and, where it matters, a dialog's title.
struct ModalSeen {
    QString className;
    QString title;
};

// Each test scripts the loopback service, opens one CCorvelaneDlg through open(), and observes it
// through the intercepted dialogs, the message boxes and the run log; TearDown puts every injected
// global back.
class MainWindowFixture : public ServiceTest {
protected:
    // The order matters: the base SetUp runs first because m_folder must exist before the account
    // ini path is built, and that path must be set before setAccountKey writes Auto7.
    void SetUp() override {
        ServiceTest::SetUp();
        // Every setAccountKey and every account setting the window reads goes to this per-test
        // file, so tests never share settings.
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        // The exit question is answered per test where it matters.
        setAccountKey("SysSetting", "Auto7", "1");
        // The runner records each dialog before it delegates, so dialogs answered by a test's
        // m_onModal are listed too. The previous runner is kept so TearDown can put it back.
        m_previousRunner = SetModalRunner([this](QDialog& dialog) {
            m_modals.push_back({QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle()});
            // m_onModal may be set or replaced partway through a test. While it is empty, every
            // dialog is cancelled, so no modal dialog ever blocks a test.
            if (m_onModal)
                return m_onModal(dialog);
            return int(IDCANCEL);
        });
    }
    // The window is destroyed first, while the modal runner, the account ini path and the queued
    // file name are still in place. Whatever it does while closing therefore still reaches this
    // test's hooks. The base TearDown runs last because it owns the folder.
    void TearDown() override {
        m_window.reset();
        SetModalRunner(m_previousRunner);
        // This clears a file name queued by SetNextFileName, as the restore test does, so a later
        // test never receives a stale answer.
        SetNextFileName(std::nullopt);
        ReopenMessageBoxes();
        // A RequestQuit made by one test must not close the next test's window.
        ClearQuitRequest();
        g_strAccountIni.clear();
        ServiceTest::TearDown();
    }

    // This writes to the current test's account ini. The key only takes effect if it is written
    // before open() or before the LoadDateMsgSettings call that should read it.
    void setAccountKey(const char* section, const char* key, const char* value) {
        ini::WriteString(g_strAccountIni, QLatin1String(section), QLatin1String(key),
                         QString::fromUtf8(value));
    }
    // This scripts the GetAllInfo2 answer as a record with RESULT, ROLES and SERVICECODE. It must
    // run before open(), because the window asks at start. A result of "0" is the accepted answer,
    // and delayMs holds the answer back for the painting test.
    void scriptMask(const std::string& roles, const std::string& result = "0", const std::string& code = "",
                    int delayMs = 0) {
        LoopbackAnswer a =
            LoopbackAnswer::Registry({{"RESULT", result}, {"ROLES", roles}, {"SERVICECODE", code}});
        a.delayMs = delayMs;
        m_main->script("GetAllInfo2", a);
    }
    // The window is rebuilt on every call, replacing any earlier one. The default rights {"AD"}
    // let every command run. The wait uses EXPECT, not ASSERT, so a window that never becomes
    // ready is reported and the test goes on. The returned reference is valid until m_window is
    // reset.
    CCorvelaneDlg& open(const QStringList& rights = {QStringLiteral("AD")}) {
        m_window = std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(rights));
        m_window->show();
        EXPECT_TRUE(WaitUntil([&] { return m_window->commandsReady(); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        return *m_window;
    }
    // Only class names are compared in most tests; the title is kept separately for the one test
    // that checks it.
    QStringList modalClasses() const {
        QStringList names;
        for (const ModalSeen& m : m_modals)
            names << m.className;
        return names;
    }

    // This is the only owner of the window under test; resetting it closes and destroys that
    // window.
    std::unique_ptr<CCorvelaneDlg> m_window;
    // The list grows over a whole test unless a test clears it before each command it checks.
    std::vector<ModalSeen> m_modals;
    std::function<int(QDialog&)> m_onModal;
    // This is the runner that was installed before SetUp, restored in TearDown.
    ModalRunner m_previousRunner;
};

using MainWindow = MainWindowFixture;

// An entry counts as shown when neither it nor the submenu holding it is hidden.
bool EntryShown(const QAction* action) {
    // A null action, such as a command id with no entry, counts as not shown.
    if (!action || !action->isVisible())
        return false;
    // An entry can stay visible itself while the submenu holding it is hidden, so the action of
    // each menu that holds the entry is checked as well. Only the menus that directly hold the
    // entry are looked at.
    for (QObject* holder : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder); menu && !menu->menuAction()->isVisible())
            return false;
    return true;
}

// The iterator visits items at every depth, so a node is found however deeply it is nested. Nodes
// are matched on the code stored in Qt::UserRole of column 0.
bool TreeHasNode(QTreeWidget* tree, qint64 code) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == code)
            return true;
    return false;
}

// For each ROLES value this checks all 17 tool buttons, twelve menu entries and six tree nodes
// against the case's lists. SendSms and BackupDatabase are never in a hidden list, so they must be
// shown under every mask, and the NetMessages node must always be present. Even "0" hides buttons
// 5, 8 and 14 and the InstantMessaging entry.
TEST_F(MainWindow, FeatureMaskDecidesButtonsEntriesAndNodes) {
    struct Case {
        std::string roles;
        std::vector<int> hiddenButtons;
        std::vector<MenuCommand> hiddenEntries;
        std::vector<qint64> missingNodes;
    };
    // 50176 = 0x8000|0x4000|0x0400: the e-mail and MMS bits.
    const Case cases[] = {
        {"0", {5, 8, 14}, {MenuCommand::InstantMessaging}, {}},
        {"50176",
         {5, 8, 9, 11, 12, 14},
         {MenuCommand::SendEmail, MenuCommand::SendMms, MenuCommand::MobileNews, MenuCommand::PersonalisedMms,
          MenuCommand::InstantMessaging},
         {node::Email, node::Mms}},
        {"20",
         {5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         {MenuCommand::SendEmail, MenuCommand::SendFax, MenuCommand::SendMms, MenuCommand::SendVoice,
          MenuCommand::NetPhone, MenuCommand::NetDisk, MenuCommand::NetManagement,
          MenuCommand::InstantMessaging, MenuCommand::MobileNews, MenuCommand::PersonalisedMms},
         {node::Tasks, node::Fax, node::Email, node::Mms, node::Voice, node::NetManagement}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh window, because the mask is only read at start. The window is
        // reset at the end of every iteration so the next scripted answer goes to a new window.
        scriptMask(c.roles);
        CCorvelaneDlg& w = open();
        for (int i = 0; i < 17; ++i) {
            const bool hidden =
                std::find(c.hiddenButtons.begin(), c.hiddenButtons.end(), i) != c.hiddenButtons.end();
            // A missing button stops the whole test here rather than dereferencing null on the
            // next line.
            ASSERT_NE(w.toolButton(i), nullptr);
            EXPECT_EQ(w.toolButton(i)->isVisible(), !hidden) << "ROLES " << c.roles << " button " << i;
        }
        for (MenuCommand id :
             {MenuCommand::SendEmail, MenuCommand::SendFax, MenuCommand::SendMms, MenuCommand::SendVoice,
              MenuCommand::NetPhone, MenuCommand::NetDisk, MenuCommand::NetManagement,
              MenuCommand::InstantMessaging, MenuCommand::MobileNews, MenuCommand::PersonalisedMms,
              MenuCommand::SendSms, MenuCommand::BackupDatabase}) {
            const bool hidden =
                std::find(c.hiddenEntries.begin(), c.hiddenEntries.end(), id) != c.hiddenEntries.end();
            EXPECT_EQ(EntryShown(w.menuAction(id)), !hidden) << "ROLES " << c.roles << " entry " << int(id);
        }
        for (qint64 code :
             {node::Tasks, node::Fax, node::Email, node::Mms, node::Voice, node::NetManagement}) {
            const bool missing =
                std::find(c.missingNodes.begin(), c.missingNodes.end(), code) != c.missingNodes.end();
            EXPECT_EQ(TreeHasNode(w.tree(), code), !missing) << "ROLES " << c.roles << " node " << code;
        }
        EXPECT_TRUE(TreeHasNode(w.tree(), node::NetMessages));
        m_window.reset();
    }
}

// In English every entry of the menus and of the tool bar is English.
TEST_F(MainWindow, EveryMenuAndToolBarEntrySpeaksEnglish) {
    // The destructor of Restore sets Chinese again even when an ASSERT below ends the test early,
    // so later tests start in the default language.
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    scriptMask("0");
    CCorvelaneDlg& window = open();
    QStringList texts;
    MenuTexts(window.menuBar()->actions(), texts);
    // The menu texts are counted before the tool bar texts are added. The two lower bounds keep
    // the check from passing on an empty or half-built menu, and from passing on a tool bar that
    // contributes nothing.
    const int menuEntries = static_cast<int>(texts.size());
    EXPECT_GT(menuEntries, 40);
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        MenuTexts(bar->actions(), texts);
    EXPECT_GT(texts.size(), menuEntries);
    QStringList chinese;
    // All offending texts are collected and joined into the failure message, so one run shows them
    // all.
    for (const QString& text : texts)
        if (HasChinese(text))
            chinese << text;
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QStringLiteral(" | ")).toStdString();
}

// An accepted answer, result "0", sets the mask to the ROLES value (50176 is 0xC400), puts the
// service code into status part 0, and stores it in the account record.
TEST_F(MainWindow, ServiceNumberOnlyFromAnAcceptedAnswer) {
    scriptMask("50176", "0", "1065730");
    open();
    EXPECT_EQ(m_window->featureMask(), 0xC400);
    EXPECT_TRUE(m_window->statusText(0).contains(QStringLiteral("特服号:1065730")))
        << m_window->statusText(0).toStdString();
    EXPECT_EQ(g_pAccount.field(kAccountServiceNumber), QStringLiteral("1065730"));
    m_window.reset();

    // A refused call fills the record too; none of it counts.
    scriptMask("50176", "-2", "1065730");
    open();
    EXPECT_EQ(m_window->featureMask(), 0);
    EXPECT_TRUE(m_window->statusText(0).endsWith(QStringLiteral("特服号:")))
        << m_window->statusText(0).toStdString();
    EXPECT_TRUE(g_pAccount.field(kAccountServiceNumber).isEmpty());
}

// While certificates go unchecked the account's part of the status bar says
// so in its tip; otherwise it has none.
TEST_F(MainWindow, TheAccountsTipTellsThatCertificatesGoUnchecked) {
    scriptMask("0");
    // The Deployment key is rewritten before each open(), so every window reads the value for its
    // own iteration. The tool tip must name the key only in the unchecked case.
    for (const bool unchecked : {false, true}) {
        SCOPED_TRACE(unchecked ? "AllowInvalidCertificates=1" : "certificates checked");
        ini::WriteString(m_folder->file(QStringLiteral("ServerInfo.ini")), QStringLiteral("Deployment"),
                         QStringLiteral("AllowInvalidCertificates"),
                         unchecked ? QStringLiteral("1") : QStringLiteral("0"));
        CCorvelaneDlg& window = open();
        auto* account = window.findChild<QLabel*>(QStringLiteral("statusPart0"));
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->toolTip().contains(QLatin1String("AllowInvalidCertificates=1")), unchecked)
            << account->toolTip().toStdString();
        m_window.reset();
    }
}

TEST_F(MainWindow, OfflineStartShowsOneBoxAndWithholdsNothing) {
    // ClosedEndpoint makes the start call fail, so no answer is ever accepted.
    SetServiceUrl(ClosedEndpoint());
    open();
    EXPECT_EQ(m_window->featureMask(), 0);
    // The failure is told exactly once, and button 11 stays visible. An unreachable service hides
    // nothing, while the mask 50176 does hide button 11.
    EXPECT_EQ(m_boxes->texts().count(QStringLiteral("连接超时.")), 1);
    EXPECT_TRUE(m_window->toolButton(11)->isVisible());
}

// The window is built by hand rather than through open(), which would wait for the held answer to
// arrive. The answer is held for TimeBoundMs(1500). If building or showing the window blocked
// until the answer came, commandsReady would already be true once the 100 ms timer has fired.
TEST_F(MainWindow, HeldAnswerLeavesTheWindowPainting) {
    scriptMask("0", "0", "", TimeBoundMs(1500));
    m_window =
        std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
    m_window->show();
    bool ticked = false;
    QTimer::singleShot(100, [&] { ticked = true; });
    ASSERT_TRUE(WaitUntil([&] { return ticked; }, std::chrono::milliseconds(TimeBoundMs(1000))));
    EXPECT_FALSE(m_window->commandsReady());
    // While the answer is pending, status part 2 shows the busy text; once commands are ready it
    // must be empty again.
    EXPECT_EQ(m_window->statusText(2), QStringLiteral("正在处理..."));
    EXPECT_FALSE(m_window->grab().isNull());
    EXPECT_TRUE(
        WaitUntil([&] { return m_window->commandsReady(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_TRUE(m_window->statusText(2).isEmpty());
}

// A send of an earlier run that was killed before its last batch: its
// numbers never submitted are still held. The start makes them a failed
// record and says so once; the start after that has nothing to say.
TEST_F(MainWindow, NumbersHeldByAnEarlierRunBecomeFailedAndAreToldOnce) {
    // This builds one record of three numbers, 13800000000 to 13800000002, each keyed by its own
    // value. WriteHolds stores them as held numbers, as a send stopped before its last batch would
    // leave them. The holdId that WriteHolds fills in is the sendID looked up below.
    std::vector<SmsRecipient> numbers(3);
    for (int i = 0; i < 3; ++i) {
        numbers[i].number = std::to_string(13800000000LL + i);
        numbers[i].key = 13800000000LL + i;
    }
    std::vector<SEND_INFO_WRITEDB> records(1);
    ASSERT_TRUE(AllocateSubmissionIds(g_pDB, records));
    records[0].content = QStringLiteral("周六开会");
    records[0].numbers = numbers.data();
    records[0].numCount = 3;
    // The submission time 2026-12-01 09:30 reappears in the box as "2026-12-01 09:30:00".
    const SmsJobInfo job =
        MakeSmsJobInfo(QDateTime(QDate(2026, 12, 1), QTime(9, 30)), QString(), false, 0, QString());
    SmsOutbox outbox(g_pDB, nullptr);
    ASSERT_TRUE(outbox.WriteHolds({&records[0]}, {false}, job, 0));
    const std::string holdId = std::to_string(records[0].holdId);

    open();
    // The box can come after open() returns, so it is waited for rather than checked at once.
    ASSERT_TRUE(
        WaitUntil([&] { return !m_boxes->texts().isEmpty(); }, std::chrono::milliseconds(TimeBoundMs(5000))));
    const QStringList texts = m_boxes->texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("“周六开会”（2026-12-01 09:30:00 提交）：3 个号码未发送")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("“发送失败记录”"))) << texts[0].toStdString();
    // The expected row "0|1|3|3" means: not a draft, failed, a count of 3, and 3 rows in sendNums
    // for that sendID. The held numbers are kept as a failed record, not dropped.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT isDraft,isFail,count,(SELECT COUNT(*) FROM sendNums n WHERE "
                               "n.sendID=i.sendID) FROM sendInfo i WHERE sendID=" +
                                   holdId),
              std::vector<std::string>{"0|1|3|3"});
    EXPECT_TRUE(
        logLines().join(QLatin1Char('\n')).contains(QStringLiteral("未提交的发送号码已转为发送失败记录")));
    m_window.reset();

    // The second start must find nothing held. The boxes are cleared so that only what this start
    // says is checked, after one turn of the event loop.
    m_boxes->clear();
    open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindow, TitleNamesTheKindOfLogin) {
    g_strAppTitle = QStringLiteral("示例商号");
    // Rights starting with "OP" give the operator wording in the title.
    open({QStringLiteral("OP1234")});
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("示例商号 当前登录权限--操作员"));
    g_strAppTitle.clear();
}

TEST_F(MainWindow, NodeCommandsShowTheirViews) {
    open();
    // This is the same wait the import test uses before it selects a node: timer 1 must exist and
    // have stopped.
    ASSERT_TRUE(WaitUntil([&] { return m_window->timer(1) && !m_window->timer(1)->isActive(); }));
    // The record views are one widget for every category: what tells the
    // rows apart is the node it shows.
    struct Case {
        MenuCommand command;
        const char* viewClass;
        qint64 code; // the node shown; 0: a view of one kind
    };
    // node::Sms + 2 and node::Fax + 3 are sub-nodes under those categories. The code 0 for
    // CDlgTask is never compared, because neither cast below matches that class.
    const Case cases[] = {{MenuCommand::SmsFailedRecords, "CDlgMsgRecord", node::Sms + 2},
                          {MenuCommand::TaskManagement, "CDlgTask", 0},
                          {MenuCommand::NetManagement, "CDlgNetMGT", node::NetManagement},
                          {MenuCommand::FaxSentRecords, "CDlgMsgRecord", node::Fax + 3},
                          {MenuCommand::SurveyRecords, "CDlgMsgRecord", node::Survey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        m_window->OnMenuCommand(c.command);
        std::vector<QWidget*> shown;
        // Only direct, visible children of the given class are counted, so exactly one view may be
        // showing after each command. Views left visible by earlier commands would break this.
        for (QWidget* w : m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String(c.viewClass))
                shown.push_back(w);
        ASSERT_EQ(shown.size(), 1u);
        if (auto* records = qobject_cast<CDlgMsgRecord*>(shown.front())) {
            EXPECT_EQ(records->Code(), c.code);
        } else if (auto* net = qobject_cast<CDlgNetMGT*>(shown.front())) {
            EXPECT_EQ(net->nodeCode(), c.code);
        }
    }
}

TEST_F(MainWindow, SkinMenuListsTheSkinFilesAndStoresTheChoice) {
    // The files are written with b before a, and next to a .txt file. The menu must list only the
    // .urf files, sorted by name, without their extension.
    m_folder->writeFile(QStringLiteral("urf/b.urf"), "QWidget { }");
    m_folder->writeFile(QStringLiteral("urf/a.urf"), "QWidget { }");
    m_folder->writeFile(QStringLiteral("urf/notes.txt"), "x");
    open();
    // The entries in the order of the menu: "Windows经典", then the files by name.
    const int classic = int(MenuCommand::FirstSkin);
    ASSERT_NE(m_window->menuAction(classic), nullptr);
    EXPECT_TRUE(m_window->menuAction(classic)->isChecked());
    ASSERT_NE(m_window->menuAction(classic + 2), nullptr);
    EXPECT_EQ(m_window->menuAction(classic + 1)->text(), QStringLiteral("a"));
    EXPECT_EQ(m_window->menuAction(classic + 2)->text(), QStringLiteral("b"));
    EXPECT_EQ(m_window->menuAction(classic + 3), nullptr);
    // Choosing b checks only b and stores "b.urf" under [DefaultSkin] defaultS. Choosing the
    // classic look again stores an empty value.
    m_window->OnMenuCommand(classic + 2);
    EXPECT_TRUE(m_window->menuAction(classic + 2)->isChecked());
    EXPECT_FALSE(m_window->menuAction(classic)->isChecked());
    EXPECT_EQ(ini::ReadString(m_folder->file(QStringLiteral("CsqxConfig.ini")), QStringLiteral("DefaultSkin"),
                              QStringLiteral("defaultS")),
              QStringLiteral("b.urf"));
    m_window->OnMenuCommand(classic);
    EXPECT_TRUE(ini::ReadString(m_folder->file(QStringLiteral("CsqxConfig.ini")),
                                QStringLiteral("DefaultSkin"), QStringLiteral("defaultS"))
                    .isEmpty());
    // The language entry's id is never a skin.
    EXPECT_EQ(m_window->menuAction(MenuCommand::SwitchLanguage)->text(), QStringLiteral("英语"));
}

// ---- commands ---------------------------------------------------------------------

using MenuCommands = MainWindowFixture;

TEST_F(MenuCommands, OperatorWithoutTheRightIsRefused) {
    // The operator's rights list is "OP" followed by twenty "0" flags, so every right is withheld.
    QStringList rights{QStringLiteral("OP")};
    for (int i = 1; i <= 20; ++i)
        rights << QStringLiteral("0");
    open(rights);
    for (MenuCommand id :
         {MenuCommand::BackupDatabase, MenuCommand::CompressDatabase, MenuCommand::RestoreDatabase,
          MenuCommand::OperatorRights, MenuCommand::ServicePassword, MenuCommand::SendEmail,
          MenuCommand::SendFax, MenuCommand::SendVoice, MenuCommand::NewContact, MenuCommand::ImportContacts,
          MenuCommand::ExportContacts}) {
        m_boxes->clear();
        m_window->OnMenuCommand(id);
        // Each of the eleven commands must answer with the refusal box alone. The final check
        // shows that none of them opened a dialog.
        EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("您没有相应权限进行此操作.")}) << int(id);
    }
    EXPECT_TRUE(m_modals.empty());
}

// An operator holding only the right of one channel opens its composer and
// is refused the other two.
TEST_F(MenuCommands, ChannelComposersOpenWithTheirRight) {
    const struct {
        int right;
        MenuCommand command;
        const char* composer;
    } cases[] = {{17, MenuCommand::SendEmail, "CDlgSendEmail"},
                 {18, MenuCommand::SendFax, "CDlgSendFax"},
                 {19, MenuCommand::SendVoice, "CDlgSendSound"}};
    for (const auto& granted : cases) {
        // The flag for right i is at position i after "OP". For right 18, for example, there are
        // seventeen 0s, then a 1, then two more 0s, which opens only CDlgSendFax.
        QStringList rights{QStringLiteral("OP")};
        for (int i = 1; i <= 20; ++i)
            rights << QString::number(i == granted.right ? 1 : 0);
        open(rights);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "right " << granted.right << ", command " << int(c.command));
            m_modals.clear();
            m_boxes->clear();
            m_window->OnMenuCommand(c.command);
            if (c.command == granted.command) {
                EXPECT_EQ(modalClasses(), QStringList{QString::fromLatin1(c.composer)});
                EXPECT_TRUE(m_boxes->texts().isEmpty());
            } else {
                EXPECT_TRUE(m_modals.empty());
                EXPECT_EQ(m_boxes->texts(), QStringList{QStringLiteral("您没有相应权限进行此操作.")});
            }
        }
        m_window.reset();
    }
}

// 在线升级 and 旧版客户端数据转换 start a companion from the program folder;
// one that is missing or cannot be run is told, with the path it was looked
// for at, in the user's language.
TEST_F(MenuCommands, ACompanionThatCannotStartIsTold) {
    // Each case sets its own language, and Restore sets Chinese again after the last case,
    // whatever the outcome.
    struct Restore {
        ~Restore() { SetUiLanguage(kLangChinese); }
    } restore;
    // A file that is missing and one that exists but cannot be run give the same message, in the
    // language set for that case, followed by the full path that was tried.
    const struct {
        MenuCommand command;
        const char* program;
        bool present; // a file that is not executable
        int language;
        const char* message;
    } cases[] = {
        {MenuCommand::ConvertOldData, "Keldrune", false, kLangChinese,
         "无法启动 Keldrune：请确认程序文件存在并且可以执行。\n"},
        {MenuCommand::ConvertOldData, "Keldrune", true, kLangEnglish,
         "Keldrune could not be started: check that its program file exists and can be run.\n"},
        {MenuCommand::OnlineUpdate, "Brannock", false, kLangEnglish,
         "Brannock could not be started: check that its program file exists and can be run.\n"},
        {MenuCommand::PersonalUpdate, "Brannock", true, kLangChinese,
         "无法启动 Brannock：请确认程序文件存在并且可以执行。\n"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.command) << (c.present ? " not executable" : " missing"));
        const QString path = m_folder->file(QString::fromLatin1(c.program));
        // The program is removed first, so a file written for an earlier case never carries over;
        // Keldrune is missing in the first case and present in the second.
        QFile::remove(path);
        if (c.present)
            m_folder->writeFile(QString::fromLatin1(c.program), "#!/bin/sh\n");
        SetUiLanguage(c.language);
        m_boxes->clear();
        m_window->OnMenuCommand(c.command);
        // The updater is started after the account's update address is asked for.
        ASSERT_TRUE(WaitUntil([&] { return !m_boxes->texts().isEmpty(); },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        EXPECT_EQ(m_boxes->texts(), QStringList{QString::fromUtf8(c.message) + path});
        // Besides the box, the run log must hold an ERROR line naming the program that failed to
        // start.
        EXPECT_TRUE(runLog().contains(QStringLiteral("ERROR,start %1").arg(QLatin1String(c.program))));
    }
    EXPECT_TRUE(m_modals.empty());
}

TEST_F(MenuCommands, WithheldFeatureSays339) {
    struct Case {
        int bit;
        std::vector<MenuCommand> commands;
    };
    // Each case scripts ROLES = 0x8000 | bit, which gives 33792, 33024 and 32896. Every command
    // listed for that bit must answer with string 339 alone.
    const Case cases[] = {{0x400, {MenuCommand::SendMms, MenuCommand::PersonalisedMms}},
                          {0x100, {MenuCommand::NetDisk}},
                          {0x80, {MenuCommand::NetManagement, MenuCommand::NetMessageManagement}}};
    for (const Case& c : cases) {
        scriptMask(std::to_string(0x8000 | c.bit));
        open();
        for (MenuCommand id : c.commands) {
            m_boxes->clear();
            m_window->OnMenuCommand(id);
            EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(339)}) << int(id);
        }
        m_window.reset();
    }
    EXPECT_TRUE(m_modals.empty());
}

TEST_F(MenuCommands, AddInSendSms) {
    open();
    // Numbers with no second ",|,|" and no content must give string 352 and open no composer.
    m_window->OnCopyData("SendSMS,|,|13800000000");
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(352)});
    EXPECT_TRUE(m_modals.empty());

    QStringList numbers;
    QString content;
    m_onModal = [&](QDialog& d) {
        if (auto* sms = qobject_cast<CDlgSendSMS*>(&d)) {
            numbers = sms->numbers();
            content = sms->content();
        }
        return int(IDCANCEL);
    };
    // With both separators present, the numbers are split on '|', and the bytes after the last
    // separator must come out as the composer's content.
    m_window->OnCopyData(QByteArray("SendSMS,|,|13800000000|13900000000,|,|\xc4\xe3\xba\xc3"));
    EXPECT_EQ(modalClasses(), QStringList{QStringLiteral("CDlgSendSMS")});
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("13800000000"), QStringLiteral("13900000000")}));
    EXPECT_EQ(content, QStringLiteral("你好"));

    // Stray bytes of nearly a mebibyte are text like any other.
    QByteArray stray(1000000, '\0');
    for (char& b : stray)
        b = char(QRandomGenerator::global()->bounded(256));
    m_window->OnCopyData("SendSMS,|,|" + stray + ",|,|x");
    EXPECT_EQ(m_modals.size(), 2u);
}

TEST_F(MenuCommands, NothingRunsUnderAnotherDialog) {
    open();
    // While CDlgRecharge is modal, the two add-in words that would otherwise open CDlgAbout and
    // CDlgSYSSetting must open nothing. Only the log line tells that they were turned away.
    m_onModal = [&](QDialog&) {
        m_window->OnCopyData("about");
        m_window->OnCopyData("xtsz");
        return int(IDCANCEL);
    };
    m_window->OnMenuCommand(MenuCommand::Recharge);
    EXPECT_EQ(modalClasses(), QStringList{QStringLiteral("CDlgRecharge")});
    EXPECT_TRUE(runLog().contains(QStringLiteral("INFO,add-in command not run: a dialog is open")));
}

TEST_F(MenuCommands, NumberLocationAndDataSplit) {
    QStringList opened;
    // The opener is replaced so that no address leaves the test, and every address that would have
    // opened is recorded. The previous opener is restored at the end.
    const UrlOpener previous = SetUrlOpener([&](const QString& url) {
        opened << url;
        return true;
    });
    open();
    m_window->OnMenuCommand(MenuCommand::NumberLocation);
    // Without NumberLocationHost the command tells which key to set and opens nothing. SplitData
    // needs no host and opens its dialog directly.
    EXPECT_EQ(m_boxes->texts(),
              QStringList{QStringLiteral("手机号归属地查询地址未配置\n尚未配置服务器地址：请在 "
                                         "ServerInfo.ini 的 [Deployment] 中设置 NumberLocationHost。")});
    EXPECT_TRUE(opened.isEmpty());
    m_window->OnMenuCommand(MenuCommand::SplitData);
    EXPECT_EQ(modalClasses(), QStringList{QStringLiteral("CDlgDataSplit")});
    SetUrlOpener(previous);
}

// The help pages and the net messages live on the service's sites: a site
// never configured is told with the key of ServerInfo.ini to set, a
// configured one opens without a word, and an OEM's own address is left to
// the OEM.
TEST_F(MenuCommands, HelpPagesAndNetMessagesNameTheKeyOfTheirSite) {
    QStringList opened;
    const UrlOpener previous = SetUrlOpener([&](const QString& url) {
        opened << url;
        return true;
    });
    open();
    // This is the tell text with %1 standing for the key name. Three of the four help commands
    // depend on SelfServiceHost.
    const QString tell = Q("尚未配置服务器地址：请在 ServerInfo.ini 的 [Deployment] 中设置 %1。");
    const struct {
        MenuCommand command;
        const char* key;
    } helpPages[] = {{MenuCommand::Faq, "WebHost"},
                     {MenuCommand::Suggestions, "SelfServiceHost"},
                     {MenuCommand::SelfService, "SelfServiceHost"},
                     {MenuCommand::Whitelist, "SelfServiceHost"}};
    for (const auto& c : helpPages) {
        m_boxes->clear();
        m_window->OnMenuCommand(c.command);
        EXPECT_EQ(m_boxes->texts(), QStringList{tell.arg(QLatin1String(c.key))}) << int(c.command);
    }
    EXPECT_TRUE(opened.isEmpty());

    // The net messages: told, and the composer still opens.
    m_boxes->clear();
    m_window->OnMenuCommand(MenuCommand::NetMessages);
    EXPECT_EQ(m_boxes->texts(), QStringList{tell.arg(QStringLiteral("WebHost"))});
    // This is waited for, not checked at once, because the composer can open after the command has
    // returned.
    EXPECT_TRUE(WaitUntil([&] { return modalClasses().contains(QStringLiteral("CDlgSendSMS")); }));

    // An OEM address of its own: nothing to say about the deployment.
    ini::WriteString(OemInfoIniPath(), QStringLiteral("Help"), QStringLiteral("SelfUrl"),
                     QStringLiteral("http://help.oem.invalid/self.aspx"));
    m_boxes->clear();
    m_window->OnMenuCommand(MenuCommand::SelfService);
    EXPECT_TRUE(m_boxes->texts().isEmpty());

    const QString ini = ServerIniPath();
    ini::WriteString(ini, QStringLiteral("Deployment"), QStringLiteral("WebHost"),
                     QStringLiteral("www.example.com"));
    ini::WriteString(ini, QStringLiteral("Deployment"), QStringLiteral("SelfServiceHost"),
                     QStringLiteral("self.example.com"));
    m_boxes->clear();
    for (const auto& c : helpPages)
        m_window->OnMenuCommand(c.command);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(opened.size(), 3);
    EXPECT_TRUE(opened.join('|').contains(QStringLiteral("http://www.example.com/")))
        << opened.join('|').toStdString();
    SetUrlOpener(previous);
}

using DateMsgSettingCommands = MainWindowFixture;

TEST_F(DateMsgSettingCommands, MenuAndAddInOpenTheSettings) {
    open();
    // The menu command and the add-in word "rqdxsz" must each open CDlgDateMSGSetting once, in
    // that order.
    m_window->OnMenuCommand(MenuCommand::DateSmsSettings);
    m_window->OnCopyData("rqdxsz");
    EXPECT_EQ(modalClasses(),
              (QStringList{QStringLiteral("CDlgDateMSGSetting"), QStringLiteral("CDlgDateMSGSetting")}));
}

using BatchDateCommand = MainWindowFixture;

TEST_F(BatchDateCommand, MenuOpensTheBatchDateMessages) {
    open();
    m_window->OnMenuCommand(MenuCommand::BatchDateSms);
    ASSERT_EQ(modalClasses(), QStringList{QStringLiteral("CDlgBatchDateMSG")});
    // The title is compared as well, because the class name alone would not show which page of the
    // dialog is meant.
    EXPECT_EQ(m_modals.front().title, QStringLiteral("批量日期短信"));
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

using ContactExportCommand = MainWindowFixture;

TEST_F(ContactExportCommand, MenuOpensTheGroupExport) {
    open();
    m_window->OnMenuCommand(MenuCommand::ExportContacts);
    EXPECT_EQ(modalClasses(), QStringList{QStringLiteral("CDlgExportGroup")});
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_F(MenuCommands, AddInWordsReachTheirCommands) {
    open();
    // Each of the three known words opens its own dialog, in order. "nonsense" adds nothing to the
    // list and no box.
    m_window->OnCopyData("about");
    m_window->OnCopyData("xtsz");
    m_window->OnCopyData("wlsz");
    m_window->OnCopyData("nonsense");
    EXPECT_EQ(modalClasses(), (QStringList{QStringLiteral("CDlgAbout"), QStringLiteral("CDlgSYSSetting"),
                                           QStringLiteral("CDlgNetSetting")}));
}

// Each command reaches its own dialog through the command table, and the
// ids without a handler open nothing and say nothing.
TEST_F(MenuCommands, EachCommandOpensItsDialogAndTheIdleOnesNothing) {
    using C = MenuCommand;
    const struct {
        MenuCommand command;
        const char* dialog; // null: nothing opens
    } cases[] = {
        {C::ExportContacts, "CDlgExportGroup"},
        {C::SplitData, "CDlgDataSplit"},
        {C::Tasks, "CDCreateTask1"},
        {C::NewTask, "CDCreateTask1"},
        {C::Recharge, "CDlgRecharge"},
        {C::ServicePassword, "CDlgModiSerPWD"},
        {C::SendSms, "CDlgSendSMS"},
        {C::PhraseLibrary, "CDlgMsgLib"},
        {C::PersonalisedSms, "CDlgPerMSG"},
        {C::InteractiveSms, "CDlgInteractiveMSG"},
        {C::HolidayGreetings, "CDlgHoliday"},
        {C::BatchDateSms, "CDlgBatchDateMSG"},
        {C::SendEmail, "CDlgSendEmail"},
        {C::SendFax, "CDlgSendFax"},
        {C::SendMms, "CDlgSendMMS"},
        {C::PersonalisedMms, "CDlgSendMMS"},
        {C::SendVoice, "CDlgSendSound"},
        {C::NetDisk, "CDlgNetStore"},
        {C::LoginPassword, "CDlgModifyLogPW"},
        {C::OperatorRights, "CDlgOperatorRights"},
        {C::SystemSettings, "CDlgSYSSetting"},
        {C::NetworkSettings, "CDlgNetSetting"},
        {C::DateSmsSettings, "CDlgDateMSGSetting"},
        {C::Disclaimer, "CDlgResBook"},
        {C::About, "CDlgAbout"},
        {C::MobileNews, "CDlgTelPaper"}, // cancelled: no composer follows
        {C::Lottery, nullptr},
        {C::NetPhone, nullptr},
        {C::InstantMessaging, nullptr},
        {C::DataEngine, nullptr},
    };
    // With the default "AD" rights no command is refused. The lists are cleared before each
    // command, so each is checked on its own. Tasks and NewTask share CDCreateTask1, and SendMms
    // and PersonalisedMms share CDlgSendMMS.
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.command));
        m_modals.clear();
        m_boxes->clear();
        m_window->OnMenuCommand(c.command);
        EXPECT_EQ(modalClasses(), c.dialog ? QStringList{QString::fromLatin1(c.dialog)} : QStringList());
        EXPECT_TRUE(m_boxes->texts().isEmpty());
    }
}

TEST_F(MenuCommands, MailWorkerFollowsTheSavedSwitch) {
    open();
    // Receive is unset at start, so no mail worker runs.
    EXPECT_FALSE(m_window->mailWorkerRunning());
    setAccountKey("EmailSetting", "Receive", "1");
    // Receive=1 is written before the settings dialog, which is then cancelled. The worker starts
    // anyway, so it is the saved file, not the dialog's answer, that decides.
    m_window->OnMenuCommand(MenuCommand::MailSettings); // the dialog is cancelled: the file decides
    EXPECT_TRUE(m_window->mailWorkerRunning());
    setAccountKey("EmailSetting", "Receive", "0");
    m_onModal = [](QDialog&) { return int(IDOK); };
    m_window->OnMenuCommand(MenuCommand::MailSettings);
    // With Receive=0 and the dialog accepted, the worker stops. This is waited for, because it may
    // stop after the command returns.
    EXPECT_TRUE(WaitUntil([&] { return !m_window->mailWorkerRunning(); }));
}

// The window closes for the switch and comes back by itself: the backup
// question says so, in the language the user reads at that moment.
TEST_F(MenuCommands, LanguageSwitchTwiceRestoresTheFirstBytes) {
    const QString file = m_folder->file(QStringLiteral("Language.ini"));
    // These are the starting bytes of Language.ini. Each switch rewrites the file, and two
    // switches must give back exactly these bytes.
    const QByteArray chinese("\x04\x08\0\0", 4);
    m_folder->writeFile(QStringLiteral("Language.ini"), chinese);
    // Auto7=0 lets the backup question appear, and IDNO is queued to answer it.
    setAccountKey("SysSetting", "Auto7", "0");
    SetUiLanguage(kLangChinese);
    open();
    m_boxes->queueAnswer(IDNO);
    m_window->OnMenuCommand(MenuCommand::SwitchLanguage);
    EXPECT_TRUE(WaitUntil([&] { return !m_window->isVisible(); }));
    EXPECT_EQ(m_folder->readFile(QStringLiteral("Language.ini")), QByteArray("\x09\x04\0\0", 4));
    EXPECT_TRUE(m_window->restartOnClose());
    // The window hides itself, and both the window's flag and the global request ask for a
    // restart.
    EXPECT_TRUE(RestartRequested());
    EXPECT_EQ(m_boxes->texts(),
              QStringList{QStringLiteral("程序将重新启动以切换语言。\n重新启动前是否备份数据库?")});
    m_window.reset();

    // The restarted program speaks English; its switch goes back.
    SetUiLanguage(kLangEnglish);
    // The account is set again because closing clears it, as the test of the two workers shows.
    g_pAccount.set({QStringLiteral("SN-TEST-01"), QStringLiteral("secret")});
    m_boxes->clear();
    open();
    m_boxes->queueAnswer(IDNO);
    m_window->OnMenuCommand(MenuCommand::SwitchLanguage);
    EXPECT_TRUE(WaitUntil([&] { return !m_window->isVisible(); }));
    EXPECT_EQ(m_folder->readFile(QStringLiteral("Language.ini")), chinese);
    EXPECT_EQ(
        m_boxes->texts(),
        QStringList{QStringLiteral(
            "The program will restart to change the language.\nBack up the database before it restarts?")});
    SetUiLanguage(kLangChinese);
}

TEST_F(MenuCommands, CompressionRunsOnAWorker) {
    open();
    bool finished = false;
    // The signal tells when the worker has finished. String 340 is then waited for, because the
    // box follows the worker rather than the command.
    QObject::connect(m_window.get(), &CCorvelaneDlg::jobFinished, [&] { finished = true; });
    m_window->OnMenuCommand(MenuCommand::CompressDatabase);
    EXPECT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_TRUE(WaitUntil([&] { return m_boxes->texts().contains(LoadStr(340)); }));
}

TEST_F(MenuCommands, ImportNeedsAGroup) {
    open();
    // With no group selected, the import is refused with string 334 and opens nothing.
    m_window->OnMenuCommand(MenuCommand::ImportContacts);
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(334)});
}

TEST_F(MenuCommands, ImportWindowRunsForTheSelectedGroupAndShowsItAfterwards) {
    // Group 7 is created before open(), so it is in the tree that node 7 is selected from.
    ExecSql(nullptr, g_pDB, "INSERT INTO ContactGroup (GroupID,GroupName,MasterID) VALUES (7,'客户',0)");
    open();
    ASSERT_TRUE(WaitUntil([&] { return m_window->timer(1) && !m_window->timer(1)->isActive(); }));
    m_window->SelectNode(7);
    ASSERT_EQ(m_window->currentGroup(), 7);
    QTreeWidget* tree = m_window->tree();
    const struct {
        int result;
        qint64 newGroup;
        bool treeRebuilt;
    } cases[] = {{1002, 8, false}, {1003, 9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        int target = 0;
        m_onModal = [&](QDialog& dialog) {
            // The import dialog must be aimed at the selected group. A child group, 8 or 9, is
            // created under it while the dialog is open, as a real import could.
            if (auto* import = qobject_cast<CDlgImportWND*>(&dialog)) {
                target = import->m_nGroupId;
                // The import made a group under the target, as a group column does.
                ExecSql(nullptr, g_pDB,
                        "INSERT INTO ContactGroup (GroupID,GroupName,MasterID) VALUES (" +
                            std::to_string(c.newGroup) + ",'新组',7)");
            }
            return c.result;
        };
        m_window->OnMenuCommand(MenuCommand::ImportContacts);
        EXPECT_EQ(target, 7);
        EXPECT_EQ(TreeHasNode(tree, c.newGroup), c.treeRebuilt);
        EXPECT_EQ(m_window->currentGroup(), 7);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toLongLong(), 7);
    }
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
}

// ---- timers --------------------------------------------------------------------------

using Timers = MainWindowFixture;

TEST_F(Timers, ReceiveTimerNeverPollsFasterThanFiveSeconds) {
    // Auto1 with Content1 arms timer 11. In this setup it must run at 5000 ms.
    setAccountKey("SysSetting", "Auto1", "1");
    setAccountKey("SysSetting", "Content1", "abc");
    open();
    ASSERT_NE(m_window->timer(11), nullptr);
    EXPECT_TRUE(m_window->timer(11)->isActive());
    EXPECT_EQ(m_window->timer(11)->interval(), 5000);
}

// Timer 10 runs exactly while a date message or a reminder is on: switching
// one on arms it at once, switching all off stops it.
TEST_F(Timers, DateTimerFollowsTheDateMessages) {
    open();
    const auto dateTimerOn = [&] { return m_window->timer(10) && m_window->timer(10)->isActive(); };
    EXPECT_FALSE(dateTimerOn());
    setAccountKey("DateMSG", "Name1", "birthDay");
    setAccountKey("DateMSG", "AutoSend1", "1");
    setAccountKey("DateMSG", "PreDays1", "0");
    setAccountKey("DateMSG", "SendTime1", "09:00:00");
    setAccountKey("DateMSG", "Content1", "生日快乐");
    // LoadDateMsgSettings returns while its worker is still reading, so every check of timer 10
    // waits until DateMsgLoading turns false.
    const auto loaded = [&] {
        return WaitUntil([&] { return !m_window->DateMsgLoading(); },
                         std::chrono::milliseconds(TimeBoundMs(10000)));
    };
    m_window->LoadDateMsgSettings();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(dateTimerOn());
    // Timer 10 must be a precise timer.
    EXPECT_EQ(m_window->timer(10)->timerType(), Qt::PreciseTimer);
    setAccountKey("DateMSG", "AutoSend1", "0");
    m_window->LoadDateMsgSettings();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(dateTimerOn());
}

// A greeting goes out once for its minute: switching every date message off
// and on again within that minute, or starting the window again within it,
// does not send it a second time.
TEST_F(Timers, AGreetingIsSentOnceAcrossReArmingAndARestartInItsMinute) {
    // The contact's birthday is 12-10. The clock starts at 08:59:40, twenty seconds before
    // SendTime1.
    const QDate day(2026, 12, 10);
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name,mobileNum,birthDay,groupID,perNO,isDeleted) "
                      "VALUES ('寿星','13912345678','2000-12-10',0,1,0)"),
              SQLITE_OK);
    setAccountKey("DateMSG", "Name1", "birthDay");
    setAccountKey("DateMSG", "AutoSend1", "1");
    setAccountKey("DateMSG", "PreDays1", "0");
    setAccountKey("DateMSG", "SendTime1", "09:00:00");
    setAccountKey("DateMSG", "Content1", "生日快乐");
    m_main->script("qxSmsSend", LoopbackAnswer::Text("778899"));

    QDateTime now(day, QTime(8, 59, 40));
    // The clock reads `now` by reference, so moving `now` moves the window's time. Each start
    // waits for both the commands and the first date load.
    const auto start = [&] {
        m_window =
            std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
        m_window->setClock([&] { return now; });
        m_window->show();
        return WaitUntil([&] { return m_window->commandsReady() && !m_window->DateMsgLoading(); },
                         std::chrono::milliseconds(TimeBoundMs(10000)));
    };
    const auto loaded = [&] {
        return WaitUntil([&] { return !m_window->DateMsgLoading(); },
                         std::chrono::milliseconds(TimeBoundMs(10000)));
    };
    // This moves the clock and fires timer 10 directly, then waits for the date jobs to drain, so
    // a send would already have been made by the time sends() counts.
    const auto tickAt = [&](QTime t) {
        now = QDateTime(day, t);
        m_window->OnTimer(10);
        return m_window->dateJobs().WaitIdle(TimeBoundMs(10000));
    };
    const auto sends = [&] { return m_main->calls("qxSmsSend").size(); };

    ASSERT_TRUE(start());
    // At 09:00:10 the greeting goes out once.
    ASSERT_TRUE(tickAt(QTime(9, 0, 10)));
    ASSERT_EQ(sends(), 1u);

    // Switching the greeting off and on at 09:00:20, then ticking at 09:00:30 within the same
    // minute, must not send it again.
    now = QDateTime(day, QTime(9, 0, 20));
    setAccountKey("DateMSG", "AutoSend1", "0");
    m_window->LoadDateMsgSettings();
    ASSERT_TRUE(loaded());
    ASSERT_FALSE(m_window->timer(10)->isActive());
    setAccountKey("DateMSG", "AutoSend1", "1");
    m_window->LoadDateMsgSettings();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(tickAt(QTime(9, 0, 30)));
    EXPECT_EQ(sends(), 1u) << "sent again after switching off and on";

    // A new window started at 09:00:40 and ticked at 09:01:30 still counts one send in all.
    m_window.reset();
    now = QDateTime(day, QTime(9, 0, 40));
    ASSERT_TRUE(start());
    ASSERT_TRUE(tickAt(QTime(9, 1, 30)));
    EXPECT_EQ(sends(), 1u) << "sent again after a restart";
    // The database must also hold a single number row for the contact, not one row per tick.
    SqlStatement records(g_pDB, "SELECT COUNT(*) FROM sendNums WHERE numOrMailAddr='13912345678'");
    ASSERT_EQ(records.step(), SQLITE_ROW);
    EXPECT_EQ(records.int64(0), 1);
}

// The day's recipients are read on a worker. A minute of a new day waits for
// that day's load instead of running on the day before's list: nothing goes
// out while it loads, and once it is taken over the held minute sends the new
// day's greeting only. A later load supersedes one still running.
TEST_F(Timers, AMinuteOfANewDayWaitsForItsLoad) {
    ASSERT_EQ(
        ExecSql(nullptr, g_pDB,
                "INSERT INTO ContactList (name,mobileNum,birthDay,groupID,perNO,isDeleted) VALUES "
                "('十日','13911110010','2000-12-10',0,1,0),('十一日','13911110011','2000-12-11',0,2,0)"),
        SQLITE_OK);
    setAccountKey("DateMSG", "Name1", "birthDay");
    setAccountKey("DateMSG", "AutoSend1", "1");
    setAccountKey("DateMSG", "PreDays1", "0");
    setAccountKey("DateMSG", "SendTime1", "09:00:00");
    setAccountKey("DateMSG", "Content1", "生日快乐");
    m_main->script("qxSmsSend", LoopbackAnswer::Text("778899"));
    // The clock captures a shared copy of the time, so it stays valid for as long as the window
    // lives, and tests move it through *now.
    auto now = std::make_shared<QDateTime>(QDate(2026, 12, 10), QTime(8, 0));
    m_window =
        std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{QStringLiteral("AD")}));
    m_window->setClock([now] { return *now; });
    m_window->show();
    const auto loaded = [&] {
        return WaitUntil([&] { return !m_window->DateMsgLoading(); },
                         std::chrono::milliseconds(TimeBoundMs(10000)));
    };
    ASSERT_TRUE(
        WaitUntil([&] { return m_window->commandsReady(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    ASSERT_TRUE(loaded());
    // At 08:00 on 12-10 the list holds only that day's contact.
    ASSERT_EQ(m_window->dateMsgs().at(0).numberItems, std::vector<QString>{QStringLiteral("13911110010")});

    *now = QDateTime(QDate(2026, 12, 11), QTime(9, 0, 10));
    m_window->OnTimer(10);
    EXPECT_TRUE(m_window->DateMsgLoading()) << "the new day was loaded on the window's thread";
    EXPECT_TRUE(m_window->dateJobs().WaitIdle(TimeBoundMs(10000)));
    EXPECT_TRUE(m_main->calls("qxSmsSend").empty()) << "sent on the day before's list";

    // When the load is taken over, the held minute sends once, to 13911110011 only, and the list
    // now holds that number alone.
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(m_window->dateJobs().WaitIdle(TimeBoundMs(10000)));
    const auto calls = m_main->calls("qxSmsSend");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front().field("mobile"), "13911110011");
    EXPECT_EQ(m_window->dateMsgs().at(0).numberItems, std::vector<QString>{QStringLiteral("13911110011")});

    // Switched off while a load still runs: the newer settings win.
    m_window->LoadDateMsgSettings();
    setAccountKey("DateMSG", "AutoSend1", "0");
    m_window->LoadDateMsgSettings();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(m_window->timer(10)->isActive());
    EXPECT_EQ(m_window->dateMsgs().at(0).autoSend, 0);

    // A quit while a load runs joins it; nothing is taken over afterwards.
    setAccountKey("DateMSG", "AutoSend1", "1");
    m_window->LoadDateMsgSettings();
    // This closes while a load with AutoSend1=1 still runs. After the pause, the loading flag
    // stays set, the old autoSend of 0 remains, and no further send is made.
    m_window->OnClose(false);
    // A predicate that is never true turns WaitUntil into a plain 200 ms pause.
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(m_window->DateMsgLoading());
    EXPECT_EQ(m_window->dateMsgs().at(0).autoSend, 0);
    EXPECT_EQ(m_main->calls("qxSmsSend").size(), 1u);
}

// A holiday today with its reminder on shows the reminder window at start,
// on its holiday tab.
TEST_F(Timers, HolidayTodayShowsTheReminderWindowAtStart) {
    // No clock is injected, so the holiday is stored under the real current month and day.
    const QDate today = QDate::currentDate();
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO holidaySMS (month,day,name,content,recID,type) VALUES (" +
                          std::to_string(today.month()) + "," + std::to_string(today.day()) +
                          ",'测试节','节日快乐',1,0)"),
              SQLITE_OK);
    // AutoTip=1 with preDays=0 means only today's holiday is due, and the tip window must open at
    // start on tab 0.
    setAccountKey("HolidayTip", "AutoTip", "1");
    setAccountKey("HolidayTip", "preDays", "0");
    open();
    CDlgTipWnd* tips = m_window->tipWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->isVisible());
    EXPECT_EQ(tips->windowTitle(), QStringLiteral("节日/生日"));
    EXPECT_EQ(tips->ShownTab(), 0);
}

TEST_F(Timers, DailyCopyWaitsUntilNoDialogIsOpen) {
    open();
    // This is the expected copy, named after the real current date in the format yyyy-MM-dd.
    const QString copy = m_folder->file(
        QStringLiteral("DbBak/%1.db3").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // Timer 14 fires while CDlgRecharge is modal. After 300 ms the copy is still due and no file
    // exists.
    m_onModal = [&](QDialog&) {
        m_window->OnTimer(14);
        // Under the dialog the copy waits.
        WaitUntil([] { return false; }, 300ms);
        EXPECT_TRUE(m_window->backupDue());
        EXPECT_FALSE(QFile::exists(copy));
        return int(IDCANCEL);
    };
    m_window->OnMenuCommand(MenuCommand::Recharge);
    // Once the dialog closes, the copy appears within the time bound and is no longer due.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(copy); }, std::chrono::milliseconds(TimeBoundMs(5000))));
    EXPECT_FALSE(m_window->backupDue());
}

// ---- workers and closing ------------------------------------------------------------

using Workers = MainWindowFixture;

TEST_F(Workers, OneWorkerAtATimeAndABoundedJoin) {
    WorkerThread worker;
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    // The first job blocks until release is set, so the worker is still running when the second
    // start is tried.
    ASSERT_TRUE(worker.start([&] {
        ++runs;
        while (!release)
            std::this_thread::sleep_for(1ms);
    }));
    // A start while a job runs returns false, and its job never runs, so runs stays at 1.
    EXPECT_FALSE(worker.start([&] { ++runs; }));
    EXPECT_TRUE(worker.running());
    release = true;
    // The join is bounded. After it, running() is false and a new start is accepted, bringing runs
    // to 2.
    EXPECT_TRUE(worker.join(5000));
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(worker.start([&] { ++runs; }));
    EXPECT_TRUE(worker.join(5000));
    EXPECT_EQ(runs, 2);
}

// Starting a worker that runs starts nothing: one thread, one start line.
TEST_F(Workers, StartingAgainKeepsOneWorker) {
    // With Receive=1 the mail worker runs from start. Both cancelled settings dialogs then try to
    // start it again.
    setAccountKey("EmailSetting", "Receive", "1");
    open();
    ASSERT_TRUE(m_window->mailWorkerRunning());
    m_window->OnMenuCommand(
        MenuCommand::MailSettings); // the mail settings start it again when it does not run
    m_window->OnMenuCommand(MenuCommand::MailSettings);
    EXPECT_TRUE(m_window->mailWorkerRunning());
    m_window->OnClose(true);
    EXPECT_FALSE(m_window->mailWorkerRunning());
    // The log must hold exactly one start line, so neither later attempt made a second thread.
    EXPECT_EQ(LogLines(runLog()).count(QStringLiteral("INFO,mail thread started")), 1);
}

TEST_F(Workers, BothJoinedBeforeTheAccountIsCleared) {
    setAccountKey("EmailSetting", "Receive", "1");
    // Report=1 under [UserTempSetting] in the OEM ini turns on the report worker.
    m_folder->writeFile(QStringLiteral("OEM/OemInfo.ini"), "[UserTempSetting]\r\nReport=1\r\n");
    open();
    EXPECT_TRUE(m_window->mailWorkerRunning());
    EXPECT_TRUE(m_window->reportWorkerRunning());
    // Closing stops both workers, then clears the account.
    m_window->OnClose(true);
    EXPECT_FALSE(m_window->mailWorkerRunning());
    EXPECT_FALSE(m_window->reportWorkerRunning());
    EXPECT_FALSE(g_pAccount.isSet());
    EXPECT_TRUE(m_boxes->texts().isEmpty()); // Auto7=1: no backup question
}

// A restore whose swap cannot happen (another connection still reads the
// database) leaves the program at work: mail forwarding, report polling and
// the date messages run again, and the user is told.
TEST_F(Workers, FailedRestoreStartsTheStoppedWorkAgain) {
    setAccountKey("EmailSetting", "Receive", "1");
    m_folder->writeFile(QStringLiteral("OEM/OemInfo.ini"), "[UserTempSetting]\r\nReport=1\r\n");
    open();
    ASSERT_TRUE(m_window->mailWorkerRunning());
    ASSERT_TRUE(m_window->reportWorkerRunning());

    // A greeting due at 09:00 on the window's clock.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "INSERT INTO ContactList (name,mobileNum,birthDay,groupID,perNO,isDeleted) "
                      "VALUES ('张三','13800000001','1980-06-01',1,1,0)"),
              SQLITE_OK);
    setAccountKey("DateMSG", "Name1", "birthDay");
    setAccountKey("DateMSG", "AutoSend1", "1");
    setAccountKey("DateMSG", "PreDays1", "0");
    setAccountKey("DateMSG", "SendTime1", "09:00:00");
    setAccountKey("DateMSG", "Content1", "生日快乐");
    // The window's clock is set to 08:59 on 2025-06-01, a minute before the 09:00 greeting for the
    // contact born on 06-01.
    auto now = std::make_shared<QDateTime>(QDate(2025, 6, 1), QTime(8, 59));
    m_window->setClock([now] { return *now; });
    m_window->LoadDateMsgSettings();

    const QString backup = m_folder->file(QStringLiteral("good.bak"));
    // 354 is the result BackupDatabaseTo gives for a successful backup here.
    ASSERT_EQ(BackupDatabaseTo(backup), 354);
    // A change in the log, then a reader of it that the restore cannot end.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "INSERT INTO ContactList (name, perNO) VALUES ('李四', 2)"), SQLITE_OK);
    // The reader steps one row and keeps its statement open during the restore, which holds the
    // database open so the swap cannot happen.
    sqlite3* reader = OpenConnection(SystemDatabasePath());
    ASSERT_NE(reader, nullptr);
    sqlite3_stmt* reading = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT name FROM ContactList", -1, &reading, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
    // SetNextFileName answers the restore's file dialog with the backup just made. The reader is
    // only released after the command has returned.
    SetNextFileName(backup);
    m_window->OnMenuCommand(MenuCommand::RestoreDatabase);
    sqlite3_finalize(reading);
    CloseConnection(reader);

    // The user sees string 341, then the failure text. The window keeps running with g_pDB still
    // open and both workers back.
    EXPECT_EQ(m_boxes->texts(), (QStringList{LoadStr(341), QStringLiteral("恢复数据失败！")}));
    EXPECT_FALSE(m_window->closing());
    ASSERT_NE(g_pDB, nullptr);
    EXPECT_TRUE(m_window->mailWorkerRunning());
    EXPECT_TRUE(m_window->reportWorkerRunning());

    *now = QDateTime(QDate(2025, 6, 1), QTime(9, 0, 30));
    m_window->OnTimer(10);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const LoopbackCall& call : m_main->calls("qxSmsSend"))
                if (call.field("mobile") == "13800000001" && call.field("content") == "生日快乐")
                    return true;
            return false;
        },
        std::chrono::milliseconds(TimeBoundMs(10000))));
}

TEST_F(Workers, ExitAsksForABackupUnlessSwitchedOffOrQuit) {
    // Auto7=0 enables the backup question at exit, and IDNO is queued to answer it.
    setAccountKey("SysSetting", "Auto7", "0");
    open();
    m_boxes->queueAnswer(IDNO);
    m_window->OnClose(true);
    // Closing asks string 332 and nothing else.
    EXPECT_EQ(m_boxes->texts(), QStringList{LoadStr(332)});
    m_window.reset();

    // The account is set again because the previous close cleared it.
    g_pAccount.set({QStringLiteral("SN-TEST-01"), QStringLiteral("secret")});
    m_boxes->clear();
    open();
    // RequestQuit closes the window without any question, even with Auto7=0. TearDown clears the
    // request.
    RequestQuit();
    EXPECT_TRUE(WaitUntil([&] { return !m_window->isVisible(); }));
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_F(Workers, WithoutATrayMinimisingDoesNotHide) {
    open();
    // After a 200 ms pause the minimised window still counts as visible, and no tray balloon was
    // shown.
    m_window->showMinimized();
    WaitUntil([] { return false; }, 200ms);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_boxes->balloons().isEmpty());
}

} // namespace
