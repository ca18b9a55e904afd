// The main window's menu bar and tool bar: their entries, the ones a feature
// the service withholds hides, and the skin entries of the view menu.
#include "gui/main/main_window.h"

#include "core/paths.h"
#include "core/string_table.h"
#include "gui/main/main_window_internal.h"
#include "gui/main/skin.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace {

using C = MenuCommand;
constexpr MenuCommand kSeparator{};

// Menu entries: a command and its label (a translated text of the window,
// or a numbered string); kSeparator makes a separator.
struct Entry {
    MenuCommand id;
    const char* label;
    int stringId;
};

QString LabelOf(const Entry& e) {
    return e.label ? CCorvelaneDlg::tr(e.label) : LoadStr(e.stringId);
}

} // namespace

// ---- building ----------------------------------------------------------------

void CCorvelaneDlg::BuildToolBar() {
    // kButtons and kIcons are parallel arrays: index i pairs a command with an icon, and its label
    // is string 105 + i. So NewTask at index 0 takes string 105 and Exit at index 16 takes string
    // 121. Reordering one array needs the same change in the other and in the string numbering.
    static const MenuCommand kButtons[17] = {C::NewTask,
                                             C::SendSms,
                                             C::ReceiveSms,
                                             C::PersonalisedSms,
                                             C::QueryBalance,
                                             C::NetPhone,
                                             C::NetDisk,
                                             C::NetManagement,
                                             C::InstantMessaging,
                                             C::SendEmail,
                                             C::SendFax,
                                             C::SendMms,
                                             C::MobileNews,
                                             C::SendVoice,
                                             C::DataEngine,
                                             C::NetMessageManagement,
                                             C::Exit};
    static const QStyle::StandardPixmap kIcons[17] = {QStyle::SP_FileDialogNewFolder,
                                                      QStyle::SP_ArrowForward,
                                                      QStyle::SP_ArrowBack,
                                                      QStyle::SP_FileDialogDetailedView,
                                                      QStyle::SP_FileDialogInfoView,
                                                      QStyle::SP_DriveNetIcon,
                                                      QStyle::SP_DriveHDIcon,
                                                      QStyle::SP_ComputerIcon,
                                                      QStyle::SP_MessageBoxInformation,
                                                      QStyle::SP_DialogSaveButton,
                                                      QStyle::SP_FileIcon,
                                                      QStyle::SP_DesktopIcon,
                                                      QStyle::SP_FileDialogContentsView,
                                                      QStyle::SP_MediaVolume,
                                                      QStyle::SP_DriveCDIcon,
                                                      QStyle::SP_DirLinkIcon,
                                                      QStyle::SP_DialogCloseButton};
    // A set bit in featureMask marks a feature the service withholds, and the matching buttons are
    // hidden.
    const int mask = featureMask();
    // Both are cleared first so that calling BuildToolBar again replaces the buttons instead of
    // adding a second row.
    m_toolBar->clear();
    m_toolActions.clear();
    for (int i = 0; i < 17; ++i) {
        const int id = int(kButtons[i]);
        QAction* a = m_toolBar->addAction(style()->standardIcon(kIcons[i]), LoadStr(105 + i));
        // Object names follow the array index ("tool0" to "tool16"), not the command id.
        a->setObjectName(QStringLiteral("tool%1").arg(i));
        // The command id is captured by value, so each button sends its own command to
        // OnMenuCommand.
        connect(a, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
        // Indices 5, 8 and 14 (NetPhone, InstantMessaging, DataEngine) are hidden whatever the
        // mask holds.
        bool hidden = i == 5 || i == 8 || i == 14;
        // Mask bits map to fixed indices: Email hides 9, Fax 10, Mms both 11 (SendMms) and 12
        // (MobileNews), Voice 13, NetDisk 6 and NetManagement 7.
        if ((i == 9 && (mask & feature::Email)) || (i == 10 && (mask & feature::Fax)) ||
            ((i == 11 || i == 12) && (mask & feature::Mms)) || (i == 13 && (mask & feature::Voice)) ||
            (i == 6 && (mask & feature::NetDisk)) || (i == 7 && (mask & feature::NetManagement)))
            hidden = true;
        a->setVisible(!hidden);
        // Hidden buttons are still stored, so m_toolActions keeps one entry per kButtons index and
        // toolButton(i) always refers to the same command.
        m_toolActions.push_back(a);
    }
}

void CCorvelaneDlg::BuildMenu() {
    // Clearing first lets a rebuild start from an empty bar. m_menuActions is cleared too, so no
    // stale pointers remain in it.
    m_menuBar->clear();
    m_menuActions.clear();
    // Separators create no action and are not recorded. Every other entry is stored in
    // m_menuActions under its command id, so if a command were listed twice, only its last action
    // would be found by menuAction.
    auto addEntries = [this](QMenu* menu, std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) {
            if (e.id == kSeparator) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(LabelOf(e));
            const int id = int(e.id);
            // Named "menu" plus the command id, the same scheme BuildSkinMenu uses for its
            // entries.
            a->setObjectName(QStringLiteral("menu%1").arg(id));
            connect(a, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
            m_menuActions[id] = a;
        }
    };
    // Each call appends a top-level menu, so the menu bar shows menus in the order of the calls
    // below.
    auto popup = [this](const char* title) { return m_menuBar->addMenu(CCorvelaneDlg::tr(title)); };

    addEntries(popup("文件"), {{C::NewContact, "联系人", 0},
                               {C::ImportContacts, "导入", 0},
                               {C::ExportContacts, "导出", 0},
                               {kSeparator, nullptr, 0},
                               {C::ConvertOldData, "转换老客户端数据", 0},
                               {kSeparator, nullptr, 0},
                               {C::Exit, "退出", 0}});
    // The view menu holds only the skin entries.
    BuildSkinMenu(popup("视图"));
    addEntries(popup("任务"),
               {{C::NewTask, "新建任务", 0}, {C::Tasks, "任务", 0}, {C::TaskManagement, "任务管理", 0}});
    addEntries(popup("帐户管理"), {{C::Recharge, "账户充值", 0},
                                   {C::QueryBalance, "余额查询", 0},
                                   {C::ServicePassword, "修改序列号密码", 0},
                                   {kSeparator, nullptr, 0},
                                   {C::LoginPassword, "修改登录密码", 0},
                                   {C::OperatorRights, "操作员权限设置", 0}});
    addEntries(popup("短信"), {{C::SendSms, "发送短信", 0},
                               {C::ReceiveSms, "接收短信", 0},
                               {C::PersonalisedSms, "个性短信", 0},
                               {C::PhraseLibrary, "短语库", 0},
                               {C::ExcelSms, "Excel短信", 0},
                               {C::InteractiveSms, "互动短信", 0},
                               {C::HolidayGreetings, "节日祝福语", 0},
                               {C::BatchDateSms, "批量日期短信", 0},
                               {C::NetMessages, "网信", 0},
                               {kSeparator, nullptr, 0},
                               {C::SmsFailedRecords, nullptr, 134},
                               {C::SmsSentRecords, nullptr, 135},
                               {C::SurveyRecords, "调查记录", 0},
                               {C::NumberLocation, "手机号归属地查询", 0}});

    // Value-added services: its entries keep their positions, so that a
    // withheld feature hides the entry at its place.
    QMenu* services = popup("增值服务");
    services->setObjectName(QStringLiteral("services"));
    // Returns the submenu's own action, so hiding it hides the whole channel, records entries
    // included.
    auto channelMenu = [&](int titleString, std::initializer_list<Entry> entries) {
        QMenu* sub = services->addMenu(LoadStr(titleString));
        addEntries(sub, entries);
        return sub->menuAction();
    };
    // Eleven slots, value-initialized to null, each filled below with the action that a withheld
    // feature hides.
    QAction* positions[11] = {};
    positions[0] = channelMenu(128, {{C::SendEmail, "发送邮件", 0},
                                     {C::MailSettings, "收取邮件设置", 0},
                                     {C::EmailFailedRecords, nullptr, 134},
                                     {C::EmailSentRecords, nullptr, 135}});
    positions[1] = channelMenu(127, {{C::SendFax, "发送传真", 0},
                                     {C::FaxFailedRecords, nullptr, 134},
                                     {C::FaxSentRecords, nullptr, 135}});
    // addEntries returns nothing, so the Lottery action is read back from m_menuActions by its
    // command id.
    addEntries(services, {{C::Lottery, "抽奖", 0}});
    positions[2] = menuAction(C::Lottery);
    positions[3] = channelMenu(129, {{C::SendMms, "发送彩信", 0},
                                     {C::PersonalisedMms, "个性彩信", 0},
                                     {C::MobileNews, "手机报", 0},
                                     {C::MmsFailedRecords, nullptr, 134},
                                     {C::MmsSentRecords, nullptr, 135}});
    positions[4] = channelMenu(130, {{C::SendVoice, "发送语音", 0},
                                     {C::VoiceFailedRecords, nullptr, 134},
                                     {C::VoiceSentRecords, nullptr, 135}});
    // The separator takes slot 5, but no withheld bit maps to it, so it stays visible.
    positions[5] = services->addSeparator();
    addEntries(services, {{C::NetMessageManagement, "网信管理", 0},
                          {C::NetPhone, "网络电话", 0},
                          {C::NetDisk, "网络硬盘", 0},
                          {C::NetManagement, "网络管理", 0},
                          {C::InstantMessaging, "即时通讯", 0}});
    // The network entries are read back one by one, because addEntries returned them only into the
    // map.
    positions[6] = menuAction(C::NetMessageManagement);
    positions[7] = menuAction(C::NetPhone);
    positions[8] = menuAction(C::NetDisk);
    positions[9] = menuAction(C::NetManagement);
    positions[10] = menuAction(C::InstantMessaging);
    const int mask = featureMask();
    // Each pair is a feature bit and its slot. For example, a mask with feature::Fax set hides
    // positions[1], the whole fax submenu. Unlike the tool bar, the NetPhone bit is what hides the
    // network phone entry here.
    const std::pair<int, int> withheld[] = {{feature::InstantMessaging, 10},
                                            {feature::NetManagement, 9},
                                            {feature::NetDisk, 8},
                                            {feature::NetPhone, 7},
                                            {feature::Voice, 4},
                                            {feature::Mms, 3},
                                            {feature::Fax, 1},
                                            {feature::Email, 0}};
    for (const auto& [bit, position] : withheld)
        if (mask & bit)
            positions[position]->setVisible(false);
    // No instant-messaging program here (and it wanted the password on a
    // command line): the entry stays hidden.
    positions[10]->setVisible(false);

    addEntries(popup("数据管理"), {{C::BackupDatabase, "数据库备份", 0},
                                   {C::CompressDatabase, "数据库压缩", 0},
                                   {C::RestoreDatabase, "数据库恢复", 0},
                                   {C::SplitData, "数据分割", 0}});
    addEntries(popup("设置"), {{C::SystemSettings, "系统设置", 0},
                               {C::NetworkSettings, "网络设置", 0},
                               {C::DateSmsSettings, "日期短信设置", 0},
                               {kSeparator, nullptr, 0},
                               {C::InstallExcelAddIn, "安装Excel插件", 0},
                               {C::RemoveExcelAddIn, "删除Excel插件", 0},
                               {kSeparator, nullptr, 0},
                               {C::SwitchLanguage, "英语", 0}});
    addEntries(popup("在线升级"), {{C::OnlineUpdate, "在线升级", 0}, {C::PersonalUpdate, "个性升级", 0}});
    addEntries(popup("帮助"), {{C::UserGuide, "使用指南", 0},
                               {C::Faq, "常见问题解答", 0},
                               {C::Suggestions, "在线修改意见", 0},
                               {C::SelfService, "自助服务", 0},
                               {C::Whitelist, "白名单提交", 0},
                               {C::Disclaimer, "责任声明", 0},
                               {kSeparator, nullptr, 0},
                               {C::About, "关于...", 0}});
}

// Returns null for an id never added, or listed only as a separator. The map is rebuilt by
// BuildMenu and BuildSkinMenu, so pointers from before a rebuild are stale.
QAction* CCorvelaneDlg::menuAction(int id) const {
    auto it = m_menuActions.find(id);
    return it == m_menuActions.end() ? nullptr : it->second;
}

// The index is a kButtons position, hidden buttons included. It returns null when out of range or
// before BuildToolBar has run.
QAction* CCorvelaneDlg::toolButton(int index) const {
    return index >= 0 && index < int(m_toolActions.size()) ? m_toolActions[size_t(index)] : nullptr;
}

// Position 0 is always the classic entry, with no skin. Positions 1 onward are the .urf files of
// the urf folder in name order, and each entry is recorded both as a skin action and as a menu
// command.
void CCorvelaneDlg::BuildSkinMenu(QMenu* view) {
    m_skinActions.clear();
    m_skinNames.clear();
    QStringList files =
        QDir(AppPath(QStringLiteral("urf"))).entryList({QStringLiteral("*.urf")}, QDir::Files, QDir::Name);
    // One slot is kept for the classic entry, so at most kMaxSkinEntries - 1 files are listed. If
    // the constant were 8 and there were ten files, only the first seven by name would appear.
    if (files.size() > kMaxSkinEntries - 1)
        files = files.mid(0, kMaxSkinEntries - 1);
    // An empty name at position 0 keeps m_skinNames aligned with positions, so m_skinNames[p]
    // comes from files[p - 1].
    m_skinNames << QString();
    for (const QString& f : files)
        m_skinNames << f.left(f.size() - 4);
    const QString configured = ConfiguredSkinPath();
    // Stays on the classic entry when no skin is configured or no listed file matches the
    // configured path.
    int selected = 0;
    for (int p = 0; p < m_skinNames.size(); ++p) {
        QAction* a = view->addAction(p == 0 ? CCorvelaneDlg::tr("Windows经典") : m_skinNames[p]);
        a->setCheckable(true);
        const int id = SkinCommandId(p);
        a->setObjectName(QStringLiteral("menu%1").arg(id));
        connect(a, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
        m_menuActions[id] = a;
        m_skinActions.push_back(a);
        // Compares full paths: the configured path against the urf-relative path of this file.
        if (p > 0 && !configured.isEmpty() && AppPath(QStringLiteral("urf/") + files[p - 1]) == configured)
            selected = p;
    }
    // Exactly one entry ends up checked, so the entries act like a radio group.
    for (int p = 0; p < int(m_skinActions.size()); ++p)
        m_skinActions[size_t(p)]->setChecked(p == selected);
}

// Positions outside the built list are ignored without unchecking anything.
void CCorvelaneDlg::OnSkin(int position) {
    if (position < 0 || position >= int(m_skinActions.size()))
        return;
    // The checks are set by hand, since the actions are checkable but not grouped.
    for (int p = 0; p < int(m_skinActions.size()); ++p)
        m_skinActions[size_t(p)]->setChecked(p == position);
    // The classic entry unloads any skin and saves an empty name, which BuildSkinMenu reads back
    // as no skin configured.
    if (position == 0) {
        UnloadSkin();
        SaveConfiguredSkin(QString());
        return;
    }
    // Rebuilds the file name from the stripped name and saves it before loading the skin from the
    // urf folder.
    const QString file = m_skinNames[position] + QLatin1String(".urf");
    SaveConfiguredSkin(file);
    LoadSkin(AppPath(QStringLiteral("urf/") + file));
}
