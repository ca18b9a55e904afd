// The main window itself: its layout, status bar and tray icon, the start
// that waits for the feature mask, and the one road out when it closes.
#include "gui/main/main_window.h"

#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/http.h"
#include "core/program_files.h"
#include "core/startup.h"
#include "core/string_table.h"
#include "gui/main/backup_commands.h"
#include "gui/shell/app_control.h"
#include "gui/shell/gui_globals.h"
#include "gui/shell/status_line.h"
#include "gui/widgets/information_pane.h"
#include "gui/widgets/widget_helpers.h"
#include "gui/widgets/zsplitter.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "sms/submission_hold.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

ACCOUNT_SERVICE_INFO g_accountServiceInfo;

namespace {

// The client area at the default and smallest size: 1000 x 700 with a window
// manager's title bar, so the window fits the usable part of a laptop screen.
constexpr int kMainWindowWidth = 1000;
constexpr int kMainWindowHeight = 670;

} // namespace

void CCorvelaneDlg::SetStatusText(int part, const QString& text) {
    if (part < 0 || part > 2 || !m_statusParts[part])
        return;
    m_statusParts[part]->setText(text);
}

ACCOUNT_SERVICE_INFO FetchFeatureMask(int timeoutSeconds) {
    const AccountFields account = g_pAccount.get();
    if (account[kAccountSerial].isEmpty())
        return {};
    CWebServiceClient client(account[kAccountSerial], account[kAccountPassword]);
    if (timeoutSeconds > 0)
        client.SetTimeoutCap(timeoutSeconds);
    ACCOUNT_SERVICE_INFO info;
    // The wrapper fills its record even for a refused call.
    return client.CallGetAllInfo2(info) < 0 ? ACCOUNT_SERVICE_INFO() : info;
}

QString MainWindowTitle(const QStringList* rights) {
    const QString kind = rights && !rights->isEmpty() ? rights->front() : QString();
    QString who;
    if (kind.startsWith(QLatin1String("OP")))
        who = CCorvelaneDlg::tr("操作员");
    else if (kind.startsWith(QLatin1String("AD")))
        who = CCorvelaneDlg::tr("管理员");
    // The translated text keeps the two "%s" of its source.
    const QStringList parts = CCorvelaneDlg::tr("%s 当前登录权限--%s").split(QLatin1String("%s"));
    if (parts.size() != 3)
        return g_strAppTitle;
    return parts[0] + g_strAppTitle + parts[1] + who + parts[2];
}

CCorvelaneDlg::CCorvelaneDlg(std::unique_ptr<QStringList> loginRights, QWidget* parent)
    : QDialog(parent), m_clock([] { return QDateTime::currentDateTime(); }) {
    g_pLoginRights = std::move(loginRights);
    g_accountServiceInfo = ACCOUNT_SERVICE_INFO();
    setObjectName(QStringLiteral("CCorvelaneDlg"));
    setWindowTitle(MainWindowTitle(g_pLoginRights.get()));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    if (!g_hLogoIcon.isNull())
        setWindowIcon(g_hLogoIcon);
    setMinimumSize(kMainWindowWidth, kMainWindowHeight);
    SetSharedFonts(UiLanguage());

    m_menuBar = new QMenuBar(this);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1000"));
    m_tree->setHeaderHidden(true);
    m_browser = new InformationPane(this);
    m_browser->setObjectName(QStringLiteral("1001"));
    m_splitter = new ZSplitter(this);
    m_splitter->setObjectName(QStringLiteral("1002"));
    // The bar moves the right edges of the tree and the information pane
    // and may only move sideways; it stays hidden as the layout wants.
    m_splitter->AddLinked(m_tree, 8);
    m_splitter->AddLinked(m_browser, 8);
    m_splitter->SetDirections(12);
    m_splitter->hide();
    connect(m_splitter, &ZSplitter::moved, this, [this](const QRect& rect, QWidget* linked) {
        if (linked == m_tree && m_currentView) {
            QRect r = m_currentView->geometry();
            r.setLeft(rect.right() + 3);
            m_currentView->setGeometry(r);
        }
    });

    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    static const int kWidths[3] = {380, 160, 0};
    for (int i = 0; i < 3; ++i) {
        m_statusParts[i] = new QLabel(m_statusBar);
        m_statusParts[i]->setTextFormat(Qt::PlainText);
        m_statusParts[i]->setObjectName(QStringLiteral("statusPart%1").arg(i));
        if (kWidths[i])
            m_statusParts[i]->setFixedWidth(kWidths[i]);
        m_statusBar->addWidget(m_statusParts[i], kWidths[i] ? 0 : 1);
    }
    SetStatusLine(this);
    m_statusParts[1]->setText(QStringLiteral("%1: %2").arg(LoadStr(366)).arg(kProgramVersion, 0, 'f', 2));
    ShowAccountInStatusBar();

    SetUpTree();
    SetInstanceCommandHandler([this](const QByteArray& command) { OnCopyData(command); });
    resize(kMainWindowWidth, kMainWindowHeight);
}

CCorvelaneDlg::~CCorvelaneDlg() {
    SetInstanceCommandHandler(nullptr);
    JoinWorkers();
    g_trayIcon = nullptr;
    m_trayIcon.reset();
    ClearStatusLine(this);
}

void CCorvelaneDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initDone) {
        m_initDone = true;
        // After the first paint, so the window is up while the service answers.
        QTimer::singleShot(0, this, [this] { OnInitDialog(); });
    }
}

void CCorvelaneDlg::OnInitDialog() {
    if (m_closing)
        return;
    // Numbers a send of an earlier run held but never handed to the service
    // become failed records now, before any send of this run starts; the
    // user hears of it once, and of the numbers whose call a cut run left
    // without an answer. Once read, the next start tells only what came
    // after; should this run end before, the next start tells it again.
    const std::vector<ReleasedHold> released =
        ReleaseLeftoverHolds(g_pDB, g_nCustomize ? g_pCustomerDB : nullptr);
    const qint64 lastNumber = LastNumberRowid(g_pDB);
    const QString leftover =
        LeftoverHoldsMessage(released, FindCutSends(g_pDB, UnfinishedRunNumbersAfter(), released));
    if (!leftover.isEmpty()) {
        QPointer<CCorvelaneDlg> window(this);
        QTimer::singleShot(0, this, [window, leftover, lastNumber] {
            if (!window || window->m_closing)
                return;
            ShowMessageBox(leftover, mb::Ok | mb::IconWarning, g_strAppTitle);
            if (lastNumber >= 0)
                NoteNumbersTold(lastNumber);
        });
    } else if (lastNumber >= 0) {
        NoteNumbersTold(lastNumber);
    }
    // The tray icon: hiding to it makes sense only where a tray exists.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon = std::make_unique<QSystemTrayIcon>(windowIcon().isNull() ? QIcon() : windowIcon());
        m_trayIcon->setToolTip(g_strAppTitle.left(127));
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) { OnTrayNotify(r); });
        m_trayIcon->show();
        g_trayIcon = m_trayIcon.get();
    }
    m_statusParts[2]->setText(CCorvelaneDlg::tr("正在处理..."));
    QPointer<CCorvelaneDlg> self(this);
    m_infoWorker.start([self] {
        const ACCOUNT_SERVICE_INFO info = FetchFeatureMask();
        QMetaObject::invokeMethod(
            qApp,
            [self, info] {
                if (self)
                    self->ApplyFeatureMask(info);
            },
            Qt::QueuedConnection);
    });
}

void CCorvelaneDlg::ApplyFeatureMask(const ACCOUNT_SERVICE_INFO& info) {
    if (m_closing || m_commandsReady)
        return;
    g_accountServiceInfo = info;
    g_pAccount.setField(kAccountServiceNumber, info.serviceCode);
    ShowAccountInStatusBar();
    BuildToolBar();
    BuildMenu();
    FillMainTree();
    m_statusParts[2]->clear();
    m_commandsReady = true;
    StartTimers();
    StartWorkers();
    OnSize();
    emit commandsBuilt();
}

// ---- closing -----------------------------------------------------------------

void CCorvelaneDlg::OnClose(bool ask) {
    if (m_closing)
        return;
    m_closing = true;
    for (auto& [id, t] : m_timers)
        t->stop();
    StopLoops();
    if (ask && !QuitRequested() &&
        ini::ReadInt(g_strAccountIni, QStringLiteral("SysSetting"), QStringLiteral("Auto7"), 0) == 0) {
        // Closed for the language switch, the window comes back by itself:
        // the question says so, or the user takes the restart for a crash.
        const QString question =
            m_restartOnClose ? tr("程序将重新启动以切换语言。\n重新启动前是否备份数据库?") : LoadStr(332);
        if (ShowMessageBox(question, mb::YesNo | mb::IconQuestion, LoadStr(333)) == IDYES)
            BackupDatabase(this);
    }
    // Questions of workers get the cautious answer now, so no join waits on
    // a box; then every worker ends before what it uses goes away.
    CloseMessageBoxes();
    JoinWorkers();
    for (auto& [id, view] : m_views)
        delete view;
    m_views.clear();
    m_currentView = nullptr;
    g_pAccount.clear();
    m_numContents.clear();
    if (m_restartOnClose)
        RequestRestart();
    done(0);
}

void CCorvelaneDlg::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        event->ignore();
        // Out of the event handler: the question and the joins run from the loop.
        QTimer::singleShot(0, this, [this] { OnClose(true); });
        return;
    }
    QDialog::closeEvent(event);
}

void CCorvelaneDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc do nothing in the main window.
    if (!SwallowEnterAndEsc(event))
        QDialog::keyPressEvent(event);
}

void CCorvelaneDlg::accept() {}

void CCorvelaneDlg::reject() {
    // Esc does nothing; a "quit" from the program's inbox ends the window
    // through here without a question.
    if (QuitRequested())
        OnClose(false);
}

// ---- look ----------------------------------------------------------------------

void CCorvelaneDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize();
}

void CCorvelaneDlg::OnSize() {
    const int w = width(), h = height();
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, w, menuHeight);
    FitToolBar(w - 2);
    const int toolHeight = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, menuHeight, w - 2, toolHeight);
    const int statusHeight = m_statusBar->sizeHint().height();
    const int bottom = h - statusHeight;
    const int top = menuHeight + toolHeight + 5;
    const int treeWidth = 220;
    // The tree above the information pane on the left, the view on the right.
    const int paneHeight = std::max(120, (bottom - top) / 3);
    m_tree->setGeometry(2, top, treeWidth, bottom - top - paneHeight - 3);
    m_browser->setGeometry(2, bottom - paneHeight, treeWidth, paneHeight - 2);
    m_splitter->setGeometry(treeWidth + 2, top, 4, bottom - top);
    if (m_currentView)
        m_currentView->setGeometry(treeWidth + 8, top, w - treeWidth - 10, bottom - top);
    m_statusBar->setGeometry(0, bottom, w, statusHeight);
}

void CCorvelaneDlg::FitToolBar(int width) {
    // Every button stays in sight with its whole label: labels go over two
    // lines when one does not hold them all (English, large fonts), and then
    // the icons get smaller. The labels stay on one line where they fit. Only
    // where even that does not hold them (very large fonts) do the buttons
    // show their icons alone, each with its label as its tool tip.
    static const struct {
        bool twoLines;
        int icon;
        Qt::ToolButtonStyle style;
    } kSteps[] = {{false, 32, Qt::ToolButtonTextUnderIcon},
                  {true, 32, Qt::ToolButtonTextUnderIcon},
                  {true, 24, Qt::ToolButtonTextUnderIcon},
                  {true, 16, Qt::ToolButtonTextUnderIcon},
                  {false, 24, Qt::ToolButtonIconOnly}};
    for (const auto& step : kSteps) {
        m_toolBar->setToolButtonStyle(step.style);
        m_toolBar->setIconSize(QSize(step.icon, step.icon));
        for (QAction* a : m_toolActions)
            a->setIconText(step.twoLines ? TwoLineLabel(a->text()) : QString());
        if (m_toolBar->sizeHint().width() <= width)
            return;
    }
}

void CCorvelaneDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
    // Hide to the tray only where there is one to come back from.
    if (!m_trayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    QTimer::singleShot(0, this, [this] {
        hide();
        ShowTrayBalloon(
            CCorvelaneDlg::tr("温馨提示"),
            CCorvelaneDlg::tr("%s 已经最小化到这里.").replace(QLatin1String("%s"), g_strAppTitle));
        StartTimer(13, 2000);
    });
}

void CCorvelaneDlg::OnTrayNotify(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Context:
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        QApplication::alert(this);
        break;
    default:
        break;
    }
}

void CCorvelaneDlg::ShowAccountInStatusBar() {
    m_statusParts[0]->setText(QStringLiteral("%1:%2  %3:%4")
                                  .arg(LoadStr(330), g_pAccount.field(kAccountSerial), LoadStr(331),
                                       g_pAccount.field(kAccountServiceNumber)));
    // The account's part of the status bar tells that certificates go
    // unchecked, for as long as they do.
    m_statusParts[0]->setToolTip(InvalidCertificatesWarning());
}

QString CCorvelaneDlg::statusText(int part) const {
    return part >= 0 && part < 3 && m_statusParts[part] ? m_statusParts[part]->text() : QString();
}
