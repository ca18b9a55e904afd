// The dialogs' forms in English: every text a form shows has its English under
// the dialog's own context, and the labels sit beside the boxes they name. Every
// form and every menu of the main window, walked in English, shows no Chinese
// and no text wider than its control. And the placeholder main window's title
// with the rights of the login.
#include "core/app_globals.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/task_view.h"
#include "gui/automation/tip_window.h"
#include "gui/channels/rec_sound_dialog.h"
#include "gui/channels/weibo_dialog.h"
#include "gui/channels/weibo_reply_dialog.h"
#include "gui/contacts/contact_base_page.h"
#include "gui/contacts/contact_extend_page.h"
#include "gui/contacts/contact_frame.h"
#include "gui/contacts/import_field_panel.h"
#include "gui/main/login_dialog.h"
#include "gui/main/main_window.h"
#include "gui/main/net_mgt_view.h"
#include "gui/main/net_setting_dialog.h"
#include "gui/main/operator_rights_dialog.h"
#include "gui/main/recharge_dialog.h"
#include "gui/main/service_password_dialog.h"
#include "gui/main/test_speed_dialog.h"
#include "gui/sms/msg_record_view.h"
#include "gui/sms/received_record_view.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "tests/gui/window_catalog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/program_folder.h"
#include "tests/support/service_fixture.h"
#include "tests/support/test_helpers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Checks the dialogs' English texts and the layout of every window in both languages.
// DialogFormsTest fixes the application title to "Trial" so expected titles are constant, and
// resets the language, the login rights and the title after each test. Text and LabelOf read a
// control's text by object name, or through the label whose buddy it is, so a table of
// expectations can name both. WindowLayout runs against the loopback service with every modal
// dialog answered at once with IDCANCEL; CollectLayoutFaults walks the widget tree for overlaps,
// overflow, narrow texts and crowded tool bars, and ExpectLaidOut adds the screen-size and title
// checks.
class DialogFormsTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        m_title = g_strAppTitle;
        g_strAppTitle = QStringLiteral("Trial");
    }
    void TearDown() override {
        // Runs even when a test stopped midway, so a failed English test does not leave later
        // tests in English.
        SetUiLanguage(kLangChinese);
        // Tests here set the global login rights; clearing them keeps the next test from seeing a
        // login.
        g_pLoginRights.reset();
        g_strAppTitle = m_title;
        ProgramFolderTest::TearDown();
    }

    QString m_title;
};

// The text of the label whose buddy is the control named `id`.
QString LabelOf(QWidget& dialog, const char* id) {
    // The first label whose buddy has that object name wins; with none, a marker text is returned
    // so the failure shows which id lacked a label instead of crashing.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() && label->buddy()->objectName() == QLatin1String(id))
            return label->text();
    }
    return QStringLiteral("(no label for %1)").arg(QLatin1String(id));
}

// The text of the control named `id`, or with "label:<id>" of its label.
QString Text(QWidget& dialog, const char* id) {
    const QString name = QString::fromLatin1(id);
    if (name.startsWith(QLatin1String("label:")))
        return LabelOf(dialog, id + 6);
    QWidget* w = Child<QWidget>(dialog, name);
    // Labels and buttons are read; any other control yields a marker text that will not match an
    // expectation.
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return QStringLiteral("(no text on %1)").arg(QLatin1String(id));
}

TEST_F(DialogFormsTest, EveryFormSpeaksEnglish) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    const QStringList addresses{QStringLiteral("http://a.test/webservice.asmx")};
    const QStringList adminRights{QStringLiteral("AD")};
    // Lives for the whole test, because the reply dialog's factory captures it by reference.
    CWeiboClient weiboClient;
    const struct {
        const char* name;
        // A factory rather than an object, so each dialog is built only when its row is checked
        // and destroyed before the next.
        std::function<std::unique_ptr<QDialog>()> make;
        QString title;
        // Control id (or "label:<id>" for the label of that box) and its text.
        std::vector<std::pair<const char*, QString>> texts;
    } dialogs[] = {
        {"login",
         [] { return std::make_unique<CDlgModifyLogPW>(true); },
         "Trial--" + LoadStr(102),
         {{"1023", "Administrator"},
          {"1024", "Operator"},
          {"1114", LoadStr(103)},
          {"1113", LoadStr(104)},
          {"1", LoadStr(102)},
          {"2", "Cancel"}}},
        {"change of a login password",
         [&] { return std::make_unique<CDlgModifyLogPW>(false, &adminRights); },
         "Modify the login password",
         {{"1023", "Administrator"},
          {"1024", "Operator"},
          {"1115", "New password:"},
          {"1116", "Confirm the new password:"},
          {"1", "OK"},
          {"2", "Cancel"}}},
        {"service password",
         [] { return std::make_unique<CDlgModiSerPWD>(); },
         "Modify the account password",
         {{"label:1014", "Old password:"},
          {"label:21015", "New password:"},
          {"label:31016", "Confirm the new password:"},
          {"1", "OK"},
          {"2", "Cancel"}}},
        {"network settings",
         [] { return std::make_unique<CDlgNetSetting>(nullptr, [] { return 0u; }); },
         "Network Settings",
         {{"label:51044", "Select a server:"},
          {"1005", "Get servers"},
          {"1003", "Test speed"},
          {"1010", "Use a proxy server"},
          {"1036", "Test connection"},
          {"label:21015", "Server:"},
          {"label:31016", "Port:"},
          {"label:31017", "User name:"},
          {"label:31018", "Password:"},
          {"1092", "Note: choosing a server by hand is not recommended; do so only when the program "
                   "cannot work normally"},
          {"1", "OK"},
          {"2", "Cancel"}}},
        {"speed test",
         [&] { return std::make_unique<CDlgTestSpeed>(&addresses); },
         "Test speed",
         {{"1118", "Start test"},
          {"31006", "Use server"},
          {"1161", "Close"},
          {"1010", "Do not show at start-up"}}},
        {"operator rights",
         [&] { return std::make_unique<CDlgOperatorRights>(&adminRights); },
         "Operator rights",
         {{"10100", "Add"},
          {"10103", "Group management and export"},
          {"10106", "Modify the account password"},
          {"10119", "Data engine"},
          {"1", "Modify"},
          {"2", "Exit"}}},
        {"recharge",
         [] { return std::make_unique<CDlgRecharge>(); },
         "Recharge",
         {{"1053", "Please enter the recharge card's number and password"},
          {"label:1014", "Card number:"},
          {"label:21015", "Card password:"},
          {"1", "OK"},
          {"2", "Cancel"}}},
        {"microblog page waiting for the code",
         [] { return std::make_unique<CDlgWeibo>(nullptr); },
         "",
         {{"1179",
           "Log in to Weibo in your browser, authorise the program, then enter the authorisation code:"},
          {"1", "Login"},
          {"2", "Refresh"},
          {"1003", "Back"}}},
        {"microblog reply",
         [&] {
             // The callback given to the reply dialog returns false whenever it is called.
             return std::make_unique<CDlgWeiboReply>(
                 nullptr, weiboClient, [](std::function<void()>, std::function<void()>) { return false; });
         },
         "Weibo",
         {{"1", "Reply"}, {"2", "Cancel"}}},
        {"sound recorder",
         [] { return std::make_unique<CdlgRecSound>(); },
         "Record sound",
         {{"3", "Record(&R)"}, {"5", "Stop(&S)"}, {"1097", "Play(&P)"}, {"1098", "Done(&O)"}}},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        const std::unique_ptr<QDialog> dlg = d.make();
        // Compared as std::string so a mismatch prints readable text.
        EXPECT_EQ(dlg->windowTitle().toStdString(), d.title.toStdString());
        for (const auto& [id, text] : d.texts)
            EXPECT_EQ(Text(*dlg, id).toStdString(), text.toStdString()) << id;
        // Nothing the form shows was left without its English.
        for (const QString& shown : ShownTexts(*dlg))
            EXPECT_FALSE(HasChinese(shown)) << shown.toStdString();
    }

    // Built again apart from the table to check its list's column headers in order.
    CDlgTestSpeed speed(&addresses);
    const auto* list = Child<QTableWidget>(speed, "1014");
    ASSERT_EQ(list->columnCount(), CDlgTestSpeed::ColumnCount);
    const QStringList columns{"Server", "Description", "Response time (main)", "Result",
                              "Network delay (reference)"};
    for (int c = 0; c < list->columnCount(); ++c)
        EXPECT_EQ(list->horizontalHeaderItem(c)->text().toStdString(), columns[c].toStdString()) << c;
}

// ---------------------------------------------------------------- every form and menu

TEST_F(DialogFormsTest, EveryFormShowsEnglishThatFits) {
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    // Windows that read the login rights see an administrator.
    g_pLoginRights = std::make_unique<QStringList>(QStringList{QStringLiteral("AD")});
    // The import-field panel needs column names to show.
    const QStringList columns{QStringLiteral("Mobile"), QStringLiteral("Name")};
    CWeiboClient weiboClient;
    // Pages that need a parent are built inside this widget, so form->window() below is this
    // widget and it is what gets shown.
    QWidget parent;
    // The top-level windows, then the pages and panes that show inside them
    // (each laid out in a window of its own here).
    std::vector<CatalogWindow> forms = TopLevelWindows();
    const std::vector<CatalogWindow> pages = {
        {"task view", [&] { return std::make_unique<CDlgTask>(&parent); }},
        {"tip window", [&] { return std::make_unique<CDlgTipWnd>(&parent); }},
        {"microblog reply",
         [&] {
             return std::make_unique<CDlgWeiboReply>(
                 nullptr, weiboClient, [](std::function<void()>, std::function<void()>) { return false; });
         }},
        {"contact page", [] { return std::make_unique<CDlgContactBase>(); }},
        {"contact extension page", [] { return std::make_unique<CDlgContactExtend>(); }},
        {"contact list", [] { return std::make_unique<CDlgContactFrame>(); }},
        {"import fields", [&] { return std::make_unique<CDlgImportField>(&columns); }},
        {"network management", [] { return std::make_unique<CDlgNetMGT>(); }},
        {"sent records", [] { return std::make_unique<CDlgMsgRecord>(nullptr); }},
        {"received records", [] { return std::make_unique<CDlgMsgRecord1Received>(nullptr); }},
    };
    // Catalogued windows first, then the pages, checked in one loop.
    forms.insert(forms.end(), pages.begin(), pages.end());
    // Place names come from the database's own table, as the user may edit them.
    QSet<QString> places;
    {
        // Every province and city name in the database is collected, and such texts are allowed to
        // stay in Chinese.
        SqlStatement st(g_pDB, "SELECT Province, City FROM CityInfo");
        while (st.step() == SQLITE_ROW)
            places << st.qtext(0) << st.qtext(1);
    }
    for (const auto& [name, make] : forms) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> form = make();
        // A page shows inside its parent; either is laid out at its default
        // size before anything is measured.
        QWidget* top = form->window();
        top->show();
        // Waits until the form is visible and its window has no resize pending, so the measured
        // geometry is the laid-out one; a form that never shows is reported and skipped.
        if (!WaitUntil([&] { return form->isVisible() && !top->testAttribute(Qt::WA_PendingResizeEvent); })) {
            ADD_FAILURE() << "not shown";
            continue;
        }
        // Lets any layout requests posted by the resize run before texts are read.
        QCoreApplication::processEvents();
        QStringList chinese;
        for (const QString& text : AllShownTexts(*form))
            if (HasChinese(text) && !places.contains(text))
                chinese << text;
        EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QStringLiteral(" | ")).toStdString();
        // Texts wider than their controls are listed one per line.
        const QStringList cut = CutTexts(*form);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
        // Hidden again so the shared parent does not keep a previous page on screen.
        top->hide();
    }
}

// ---------------------------------------------------------------- main window

TEST_F(DialogFormsTest, MainWindowTitleNamesTheKindOfTheLogin) {
    // The kind is read from the first element's prefix: "OPsecret" and "OP" give operator, "AD"
    // and "ADpw" give administrator, "XY" or an empty list leave nothing after the dashes.
    const struct {
        const char* name;
        int language;
        QStringList rights;
        QString title;
    } cases[] = {
        {"operator", kLangChinese, {"OPsecret", "1", "0"}, "Trial 当前登录权限--操作员"},
        {"administrator", kLangChinese, {"AD"}, "Trial 当前登录权限--管理员"},
        {"unknown kind", kLangChinese, {"XY"}, "Trial 当前登录权限--"},
        {"empty array", kLangChinese, {}, "Trial 当前登录权限--"},
        {"operator in English", kLangEnglish, {"OP"}, "Trial Current login rights--Operator"},
        {"administrator in English", kLangEnglish, {"ADpw"}, "Trial Current login rights--Administrator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetUiLanguage(c.language));
        // Ownership moves into the window; the raw pointer is kept to check that the window
        // publishes this very list rather than a copy.
        auto rights = std::make_unique<QStringList>(c.rights);
        const QStringList* published = rights.get();
        CCorvelaneDlg window(std::move(rights));
        EXPECT_EQ(g_pLoginRights.get(), published) << "the window publishes the login's array itself";
        EXPECT_EQ(window.windowTitle().toStdString(), c.title.toStdString());
        // MainWindowTitle over the published list gives the same text as the window's title.
        EXPECT_EQ(MainWindowTitle(g_pLoginRights.get()).toStdString(), c.title.toStdString());
    }
    // Before any login.
    ASSERT_TRUE(SetUiLanguage(kLangChinese));
    // With no rights at all the title ends at the dashes.
    EXPECT_EQ(MainWindowTitle(nullptr).toStdString(), "Trial 当前登录权限--");
}

// ---------------------------------------------------------------- layout

// The usable part of a small laptop screen, less the title bar a window
// manager puts above each window.
constexpr int kScreenWidth = 1024;
// A window fits when it is at most 1024 wide and 670 high: 700 less the 30 of a title bar.
constexpr int kScreenHeight = 700;
constexpr int kTitleBarHeight = 30;

// For example 1024 by 670 fits, while 1024 by 671 or 1025 by 600 does not.
bool FitsTheScreen(const QSize& size) {
    return size.width() <= kScreenWidth && size.height() <= kScreenHeight - kTitleBarHeight;
}

// Class name, object name, the first 30 characters of its text and its geometry in the parent, so
// each fault message says which control and where.
QString Describe(const QWidget* w) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    return QStringLiteral("%1 %2 \"%3\" at (%4,%5 %6x%7)")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text.left(30))
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// Controls whose children are their own parts (a combo's box, a spin box's
// arrows, a list's scroll bars): only the control itself is looked at.
bool IsCompound(const QWidget* w) {
    // A scroll area matches here too, which is why CollectLayoutFaults steps into a scroll area's
    // content by hand.
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QCalendarWidget*>(w) || qobject_cast<const QMenuBar*>(w) ||
           qobject_cast<const QAbstractSlider*>(w);
}

// What is wrong with the shown window's layout: visible sibling controls
// that cover each other, controls that stick out of the widget holding them
// (and so are cut off), buttons, labels and date boxes narrower than their
// text, and tool bars that hide buttons behind their extension arrow.
void CollectLayoutFaults(QWidget* parent, QStringList& faults) {
    // Qt shows this extension button only when the tool bar lacks room for all its actions.
    if (auto* bar = qobject_cast<QToolBar*>(parent)) {
        if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            more && more->isVisible())
            faults << QStringLiteral("%1 hides buttons behind its extension arrow").arg(Describe(bar));
    }
    // A compound control is not searched, except that a scroll area's content widget is walked as
    // a tree of its own.
    if (IsCompound(parent)) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent); scroll && scroll->widget())
            CollectLayoutFaults(scroll->widget(), faults);
        return;
    }
    // Only direct children that are shown, are not windows of their own and have a non-empty
    // geometry.
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w->isVisible() && !w->geometry().isEmpty())
            shown << w;
    }
    // Each pair is compared once, since j starts after i: four shown children give six
    // comparisons.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget* w = shown[i];
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (w->geometry().intersects(shown[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(Describe(w), Describe(shown[j]));
        }
        // Child geometry is in the parent's coordinates, and rect() starts at 0,0, so this flags
        // any part outside the parent.
        if (!parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 sticks out of %2").arg(Describe(w), Describe(parent));
        // A wrapping label can grow downwards, so its width is not measured.
        const bool wraps = qobject_cast<QLabel*>(w) && static_cast<QLabel*>(w)->wordWrap();
        int needed = 0;
        // Plain text labels need their minimum size hint width; labels showing a picture are not
        // measured.
        if (auto* label = qobject_cast<QLabel*>(w); label && !wraps && label->pixmap().isNull())
            needed = label->minimumSizeHint().width();
        else if (auto* button = qobject_cast<QAbstractButton*>(w);
                 button && !(qobject_cast<QToolButton*>(w) &&
                             static_cast<QToolButton*>(w)->toolButtonStyle() == Qt::ToolButtonIconOnly))
            // The widest line of a label that may run over two; a button
            // that shows its icon alone keeps its label as its tool tip.
            needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() + 4;
        else if (qobject_cast<QDateTimeEdit*>(w))
            needed = w->minimumSizeHint().width();
        if (needed > w->width())
            faults << QStringLiteral("%1 is narrower than its text (%2)").arg(Describe(w)).arg(needed);
        // Every shown child is walked in turn; compound ones return after their own checks.
        CollectLayoutFaults(w, faults);
    }
}

// The faults of a shown window, and whether it and its size hint fit the screen.
void ExpectLaidOut(QWidget& window) {
    // Both the size the window has and the size it asks for must fit, so a window that later grows
    // to its hint still fits.
    EXPECT_TRUE(FitsTheScreen(window.size())) << window.width() << "x" << window.height();
    EXPECT_TRUE(FitsTheScreen(window.sizeHint()))
        << window.sizeHint().width() << "x" << window.sizeHint().height();
    // The window must be at least as wide as its whole title in the title bar.
    EXPECT_GE(window.width(), TitleBarWidth(&window)) << "title cut: " << window.windowTitle().toStdString();
    QStringList faults;
    CollectLayoutFaults(&window, faults);
    for (const QString& fault : faults)
        ADD_FAILURE() << fault.toStdString();
}

class WindowLayout : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Each test writes into its own account ini inside the service fixture's folder.
        g_strAccountIni = m_folder->file(QStringLiteral("SN-TEST-01.ini"));
        // Closing the main window asks nothing.
        ini::WriteString(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7"),
                         QStringLiteral("1"));
        // Every modal dialog returns IDCANCEL at once, so nothing waits on a user; the previous
        // runner is kept for TearDown.
        m_previousRunner = SetModalRunner([](QDialog&) { return int(IDCANCEL); });
    }
    void TearDown() override {
        SetModalRunner(m_previousRunner);
        SetUiLanguage(kLangChinese);
        g_pLoginRights.reset();
        // Cleared so no later test writes into this folder's ini.
        g_strAccountIni.clear();
        ServiceTest::TearDown();
    }

    ModalRunner m_previousRunner;
};

// Every catalogued window, then the main window with each of its pages, in
// `language`.
void ExpectEveryWindowLaidOut(int language, LoopbackMessagingService& service) {
    {
        ASSERT_TRUE(SetUiLanguage(language));
        // Each catalogued window is built, shown and measured, then destroyed at the end of its
        // turn.
        for (const CatalogWindow& entry : TopLevelWindows()) {
            SCOPED_TRACE(entry.name);
            const std::unique_ptr<QWidget> window = entry.make();
            window->show();
            QCoreApplication::processEvents();
            // A maximised or full-screen window would be measured at the screen's size instead of
            // its own.
            EXPECT_FALSE(window->isMaximized() || window->isFullScreen());
            ExpectLaidOut(*window);
        }

        // The main window at its default size, with each of its pages in its view.
        service.script("GetAllInfo2", LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}}));
        auto window = std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{"AD"}));
        window->show();
        // The commands and the window's timer 1 must have settled before pages are selected, or a
        // late update could change the layout being measured.
        ASSERT_TRUE(WaitUntil([&] { return window->commandsReady(); }));
        ASSERT_TRUE(WaitUntil([&] { return window->timer(1) && !window->timer(1)->isActive(); }));
        const struct {
            const char* name;
            qint64 node;
        } pages[] = {{"SMS records", node::Sms + 1},
                     {"received SMS", node::Received},
                     {"tasks", node::Tasks},
                     {"network management", node::NetManagement}};
        for (const auto& page : pages) {
            SCOPED_TRACE(page.name);
            // Each page is brought into the main window's view and the whole window is checked
            // again with it.
            window->SelectNode(page.node);
            QCoreApplication::processEvents();
            EXPECT_NE(window->currentView(), nullptr);
            ExpectLaidOut(*window);
        }
        window.reset();
    }
}

TEST_F(WindowLayout, EveryWindowFitsASmallScreenWithNothingCoveredOrCut) {
    ExpectEveryWindowLaidOut(kLangChinese, *m_main);
}

TEST_F(WindowLayout, EveryWindowFitsASmallScreenInEnglish) {
    ExpectEveryWindowLaidOut(kLangEnglish, *m_main);
}

// The windows that had to give way to English, in both languages, for the
// documentation: "window-<name>.png" in Chinese, "window-<name>-en.png" in English.
class WindowLayoutScreenshots : public WindowLayout {};

TEST_F(WindowLayoutScreenshots, BothLanguages) {
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    // Catalogue names mapped to file stems; catalogued windows not listed here are skipped.
    const std::map<std::string, QString> windows{
        {"login", QStringLiteral("window-login")},
        {"system settings", QStringLiteral("window-system-settings")},
        {"date messages", QStringLiteral("window-date-settings")},
        {"MMS preview", QStringLiteral("window-mms-preview")},
        {"picture editor", QStringLiteral("window-picture-editor")}};
    // Chinese pictures get no suffix and English ones "-en", so the login window gives
    // window-login.png and window-login-en.png.
    for (const auto& [language, suffix] : {std::pair{kLangChinese, ""}, std::pair{kLangEnglish, "-en"}}) {
        ASSERT_TRUE(SetUiLanguage(language));
        const auto save = [&](QWidget& window, const QString& name) {
            EXPECT_TRUE(
                window.grab().save(QDir(dir).filePath(name + QLatin1String(suffix) + QStringLiteral(".png"))))
                << name.toStdString();
        };
        for (const CatalogWindow& entry : TopLevelWindows()) {
            const auto file = windows.find(entry.name);
            if (file == windows.end())
                continue;
            const std::unique_ptr<QWidget> window = entry.make();
            window->show();
            QCoreApplication::processEvents();
            save(*window, file->second);
        }
        // Scripted again before each main window is built, once per language.
        m_main->script("GetAllInfo2", LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}}));
        auto window = std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{"AD"}));
        window->show();
        ASSERT_TRUE(WaitUntil([&] { return window->commandsReady(); }));
        ASSERT_TRUE(WaitUntil([&] { return window->timer(1) && !window->timer(1)->isActive(); }));
        for (const auto& [node, name] : {std::pair{node::Sms + 1, QStringLiteral("window-record-page")},
                                         std::pair{node::Received, QStringLiteral("window-received-page")}}) {
            window->SelectNode(node);
            QCoreApplication::processEvents();
            save(*window, name);
        }
    }
}

// A desktop with a large font: the main window's tool bar still shows every
// button, whole, at the smallest width, in both languages.
TEST_F(WindowLayout, MainToolBarShowsEveryButtonWithALargeFont) {
    const QFont previous = QApplication::font();
    // The application font is put back on exit, even after a failed ASSERT.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{previous};
    QFont large = previous;
    large.setPixelSize(15); // 11 points, as on many Linux desktops
    QApplication::setFont(large);
    // Scripted once for both main windows built in the loop.
    m_main->script("GetAllInfo2", LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}}));
    for (const int language : {kLangChinese, kLangEnglish}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(SetUiLanguage(language));
        auto window = std::make_unique<CCorvelaneDlg>(std::make_unique<QStringList>(QStringList{"AD"}));
        window->show();
        ASSERT_TRUE(WaitUntil([&] { return window->commandsReady(); }));
        auto* bar = window->findChild<QToolBar*>(QStringLiteral("toolBar"));
        ASSERT_NE(bar, nullptr);
        QCoreApplication::processEvents();
        // The main window must open 1000 pixels wide, the width at which its tool bar is checked.
        EXPECT_EQ(window->width(), 1000);
        QStringList faults;
        // Only the tool bar's own tree is walked: its extension arrow, and each button's width
        // against its text.
        CollectLayoutFaults(bar, faults);
        for (const QString& fault : faults)
            ADD_FAILURE() << fault.toStdString();
    }
}

} // namespace
