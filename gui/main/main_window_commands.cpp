// The main window's command dispatch: the checks a command passes, what each
// menu and tool-bar command does, and the spreadsheet add-in's commands.
#include "gui/main/main_window.h"

#include "channels/mail_settings.h"
#include "channels/mail_thread.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/companions.h"
#include "core/convert.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/program_files.h"
#include "core/service_pages.h"
#include "core/start_settings.h"
#include "core/string_table.h"
#include "gui/automation/batch_date_msg_dialog.h"
#include "gui/automation/create_task_dialog.h"
#include "gui/automation/date_msg_setting_dialog.h"
#include "gui/automation/holiday_dialog.h"
#include "gui/channels/email_setting_dialog.h"
#include "gui/channels/res_book_dialog.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/channels/tel_paper_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/contacts/contact_frame.h"
#include "gui/contacts/data_split_dialog.h"
#include "gui/contacts/export_group_dialog.h"
#include "gui/contacts/import_wnd_dialog.h"
#include "gui/contacts/number_location.h"
#include "gui/main/about_dialog.h"
#include "gui/main/backup_commands.h"
#include "gui/main/login_dialog.h"
#include "gui/main/main_window_internal.h"
#include "gui/main/net_setting_dialog.h"
#include "gui/main/net_store_dialog.h"
#include "gui/main/operator_rights_dialog.h"
#include "gui/main/recharge_dialog.h"
#include "gui/main/service_password_dialog.h"
#include "gui/main/sys_setting_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/sms/interactive_msg_dialog.h"
#include "gui/sms/msg_lib_dialog.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/url_open.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Which check a command passes before it runs: an operator right (-1: the
// administrator only) or a feature the service may withhold.
struct CommandCheck {
    int id;
    int right;
    int feature;
};
constexpr CommandCheck kChecks[] = {
    {32774, 1, 0},
    {32776, 5, 0},
    {32777, 4, 0},
    {32790, 7, 0},
    {32804, 17, 0},
    {32808, 18, 0},
    {32813, 0, feature::Mms},
    {32859, 0, feature::Mms},
    {32817, 19, 0},
    {32823, 0, feature::NetDisk},
    {32824, 0, feature::NetManagement},
    {32858, 0, feature::NetManagement},
    {32826, 10, 0},
    {32827, 9, 0},
    {32828, 11, 0},
    {32832, -1, 0},
};

const CommandCheck* CheckOf(int id) {
    for (const CommandCheck& c : kChecks)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Runs a dialog of class `Dialog`, built from `args`, modally; its result.
template <typename Dialog, typename... Args> int RunDialog(Args&&... args) {
    Dialog dialog(std::forward<Args>(args)...);
    return RunModal(dialog);
}

// The add-in's command words and the menu commands they stand for.
struct AddInCommand {
    const char* word;
    int id;
};
constexpr AddInCommand kAddInCommands[] = {
    {"a", 32788},        {"b", 32789},       {"cp", 32790},    {"f", 32795},    {"g", 32796},
    {"editpass", 32831}, {"czyqxsz", 32832}, {"xtsz", 32833},  {"wlsz", 32834}, {"rqdxsz", 32835},
    {"anexcel", 32836},  {"scexcel", 32837}, {"about", 32845},
};

// The add-in lives in the spreadsheet program's start folder, which only
// exists where that program is installed; there is none here, so nothing
// changes, as where no installation is found.
void InstallExcelAddIn(bool remove) {
    LogWrite(g_logRun, std::string("INFO,no spreadsheet program installed; the add-in was not ") +
                           (remove ? "removed" : "installed"));
}

} // namespace

// ---- checks ------------------------------------------------------------------

bool CCorvelaneDlg::Refused(int id) {
    const CommandCheck* check = CheckOf(id);
    if (!check)
        return false;
    if (check->right != 0 && RefuseIfRightDenied(check->right))
        return true;
    if (check->feature != 0 && (featureMask() & check->feature)) {
        ShowMessageBox(LoadStr(339), mb::Ok | mb::IconWarning);
        return true;
    }
    return false;
}

// ---- the command handler -------------------------------------------------------

void CCorvelaneDlg::OnMenuCommand(int id) {
    if (m_closing || Refused(id))
        return;
    if (const int skin = SkinPosition(id); skin >= 0) {
        OnSkin(skin);
        return;
    }
    switch (id) {
    case 32774:
        OpenNewContactEditor(this);
        break;
    case 32777:
        RunDialog<CDlgExportGroup>(this);
        break;
    case 32821:
        OpenNumberLocation(this);
        break;
    case 32829: {
        CDlgDataSplit split(this);
        RunModal(split);
        break;
    }
    case 32776: {
        if (m_currentGroup < 1) {
            ShowMessageBox(LoadStr(334), mb::Ok | mb::IconWarning);
            break;
        }
        const int group = m_currentGroup;
        CDlgImportWND import(this);
        import.m_nGroupId = group;
        if (RunModal(import) != 1003)
            break;
        // New groups may have come with the contacts; the view shows the
        // group the contacts went to.
        FillMainTree();
        m_currentGroup = group;
        if (QTreeWidgetItem* sms = FindTreeItemByData(m_tree, nullptr, node::Sms))
            sms->setExpanded(true);
        SelectNode(group);
        ContactPane()->QueryContacts(group, false, -1);
        break;
    }
    case 32784:
    case 32846:
        if (RunDialog<CDCreateTask1>(this) == 1003) {
            // A list already shown reloads here; otherwise selecting it loads it.
            ReloadTasks();
            SelectNode(node::Tasks);
        }
        break;
    case 32847:
        OnClose(true);
        break;
    case 32853:
        if (!StartConverter(false))
            ShowMessageBox(CompanionNotStartedText(kConverterExecutable), mb::Ok | mb::IconError);
        break;
    case 32849:
        SelectNode(node::Tasks);
        break;
    case 32788:
        RunDialog<CDlgRecharge>(this);
        break;
    case 32789:
        QueryBalance();
        break;
    case 32790:
        RunDialog<CDlgModiSerPWD>(this);
        break;
    case 32793:
        OpenSmsComposer({}, {});
        break;
    case 32794:
        ReceiveMessages(1);
        break;
    case 32795:
        SelectNode(node::Sms + 2);
        break;
    case 32796:
        SelectNode(node::Sms + 3);
        break;
    case 32797: {
        CDlgMsgLib library(this);
        library.SetOpenComposer(true);
        RunModal(library);
        break;
    }
    case 32798:
        RunDialog<CDlgPerMSG>(this);
        break;
    case 32799: {
        const QString file = ChooseOpenFile(this, tr("Microsoft Excel文件(*.xls)|*.xls||"));
        if (!file.isEmpty())
            OpenUrlExternally(QUrl::fromLocalFile(file).toString());
        break;
    }
    case 32800:
        RunDialog<CDlgInteractiveMSG>(this);
        break;
    case 32801:
        RunDialog<CDlgHoliday>(this);
        break;
    case 32802:
        RunDialog<CDlgBatchDateMSG>(this);
        break;
    case 32856:
        FetchAndOfferNetMessages();
        break;
    case 32804:
        RunDialog<CDlgSendEmail>(this);
        break;
    case 32805:
    case 32806:
        SelectNode(node::Email + (id - 32803));
        break;
    case 32857:
        OpenMailSettings();
        break;
    case 32808:
        RunDialog<CDlgSendFax>(this);
        break;
    case 32809:
    case 32810:
        SelectNode(node::Fax + (id - 32807));
        break;
    case 32811:
        SelectNode(node::Survey);
        break;
    case 32813:
    case 32859: {
        CDlgSendMMS dialog(this);
        dialog.SetPersonalised(id == 32859);
        RunModal(dialog);
        break;
    }
    case 32814:
    case 32815:
        SelectNode(node::Mms + (id - 32812));
        break;
    case 32817:
        RunDialog<CDlgSendSound>(this);
        break;
    case 32818:
    case 32819:
        SelectNode(node::Voice + (id - 32816));
        break;
    case 32823:
        RunDialog<CDlgNetStore>(this);
        break;
    case 32824:
        SelectNode(node::NetManagement);
        break;
    case 32858:
        SelectNode(node::NetMessages);
        break;
    case 32826:
        BackupDatabase(this);
        break;
    case 32827:
        CompressDatabase();
        break;
    case 32828:
        RestoreFromBackup();
        break;
    case 32831:
        RunDialog<CDlgModifyLogPW>(false, g_pLoginRights.get(), this);
        break;
    case 32832:
        RunDialog<CDlgOperatorRights>(g_pLoginRights.get(), this);
        break;
    case 32833:
        RunDialog<CDlgSYSSetting>(&g_sysSettings, this);
        // Whatever closed it, the settings in the file are the ones in force.
        LoadAutoSettings();
        break;
    case 32834:
        RunDialog<CDlgNetSetting>(this);
        break;
    case 32835:
        // The dialog ends with 1003 once the file holds the new settings.
        if (RunDialog<CDlgDateMSGSetting>(&m_dateMsgs, this) == 1003)
            LoadDateMsgSettings();
        break;
    case 32836:
    case 32837:
        InstallExcelAddIn(id == 32837);
        break;
    case 32838:
    case 32839:
        LaunchUpdater();
        break;
    case 32871:
        SwitchLanguage();
        break;
    case 32852:
        RunDialog<CDlgResBook>(this);
        break;
    case 32841:
        OpenUrlExternally(QUrl::fromLocalFile(AppPath(QStringLiteral("help.chm"))).toString());
        break;
    case 32842:
    case 32843:
    case 32844:
    case 32851:
        OpenHelpPage(id);
        break;
    case 32845: {
        CDlgAbout dialog(this);
        dialog.SetVersion(kProgramVersion);
        RunModal(dialog);
        break;
    }
    case 32850: {
        CDlgTelPaper paper(this);
        if (RunModal(paper) != 1003)
            break;
        CDlgSendMMS composer(this);
        composer.SetTitle(paper.Title());
        composer.SetPresetFrames(paper.Frames());
        RunModal(composer);
        break;
    }
    default:
        // 32822 (network telephone), 32825 (instant messaging), 32830 and the
        // other ids of the range do nothing.
        break;
    }
}

// ---- the spreadsheet add-in ------------------------------------------------------

void CCorvelaneDlg::OnCopyData(const QByteArray& command) {
    const QString text = AnsiToUnicode(command.toStdString());
    const QStringList fields = text.split(QLatin1String(kCommandFieldSeparator));
    LogWrite(g_logRun, "INFO,add-in command " + LogEscape(UnicodeToUtf8(fields.front().left(40))));
    if (isMinimized() || !isVisible())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A command never runs under another dialog: it would open a second
    // modal loop beneath the one the user works in.
    QWidget* modal = QApplication::activeModalWidget();
    QDialog* running = CurrentModalDialog();
    if (running || (modal && modal != this)) {
        QWidget* front = running ? running : modal;
        front->raise();
        front->activateWindow();
        LogWrite(g_logRun, "INFO,add-in command not run: a dialog is open");
        return;
    }
    if (!m_commandsReady || m_closing)
        return;
    RunAddInCommand(fields);
}

void CCorvelaneDlg::RunAddInCommand(const QStringList& fields) {
    const QString& word = fields.front();
    if (word == QLatin1String("SendSMS")) {
        if (fields.size() < 3) {
            ShowMessageBox(LoadStr(352), mb::Ok | mb::IconWarning);
            return;
        }
        OpenSmsComposer(fields[1].split(QLatin1Char('|'), Qt::SkipEmptyParts), fields[2]);
        return;
    }
    if (word == QLatin1String("C")) {
        OnClose(true);
        return;
    }
    for (const AddInCommand& c : kAddInCommands) {
        if (word == QLatin1String(c.word)) {
            OnMenuCommand(c.id);
            return;
        }
    }
}

void CCorvelaneDlg::OpenSmsComposer(const QStringList& numbers, const QString& content) {
    CDlgSendSMS dialog(this, 1);
    if (!numbers.isEmpty() || !content.isEmpty())
        dialog.SetNumbersAndContent(numbers, content);
    RunModal(dialog);
}

void CCorvelaneDlg::OpenMailSettings() {
    RunDialog<DlgEmailSetting>(this);
    // Whatever the dialog's result, the saved switch decides.
    if (MailReceiveEnabled(g_strAccountIni)) {
        StartMailWorker();
    } else {
        m_mailControl->running = false;
        m_mailControl->stop.set();
    }
}

void CCorvelaneDlg::RestoreFromBackup() {
    ShowMessageBox(LoadStr(341), mb::Ok | mb::IconWarning);
    const bool end = RestoreDatabase(
        this, [this] { JoinWorkers(); }, [this] { ResumeWorkers(); });
    if (!end)
        return;
    // The restored file is opened by the next start.
    m_closing = true;
    for (auto& [timerId, t] : m_timers)
        t->stop();
    g_pAccount.clear();
    done(0);
}

void CCorvelaneDlg::SwitchLanguage() {
    const int next = UiLanguage() == kLangEnglish ? kLangChinese : kLangEnglish;
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((next >> (8 * i)) & 0xFF);
    QSaveFile file(AppPath(QStringLiteral("Language.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != 4 || !file.commit()) {
        LogWrite(g_logRun, "ERROR,Language.ini could not be written; the language stays: " +
                               LogEscape(UnicodeToUtf8(file.errorString())));
        return;
    }
    m_restartOnClose = true;
    QTimer::singleShot(0, this, [this] { OnClose(true); });
}

void CCorvelaneDlg::OpenHelpPage(int id) {
    const QString oem = OemInfoIniPath();
    const QString help = QStringLiteral("Help");
    auto configured = [&](const char* key) {
        return ini::ReadString(oem, help, QLatin1String(key), QString(), 100);
    };
    const QString self = QStringLiteral("http://%1/").arg(DeploymentValue(DeploymentKey::SelfServiceHost));
    switch (id) {
    case 32842: {
        const QString url = configured("FAQUrl");
        if (url.isEmpty())
            OpenDeploymentPage(QStringLiteral("http://%1/").arg(DeploymentValue(DeploymentKey::WebHost)),
                               DeploymentKey::WebHost);
        else
            OpenServicePage(url);
        break;
    }
    case 32843:
    case 32844:
    case 32851: {
        const char* key = id == 32843 ? "SuggestionUrl" : id == 32844 ? "SelfUrl" : "WhitelistsUrl";
        const char* page = id == 32843 ? "guestbook.aspx" : id == 32844 ? "netlogin.aspx" : "sendwhite.aspx";
        const QString oemUrl = configured(key);
        const QString url = oemUrl.isEmpty() ? self + QLatin1String(page) : oemUrl;
        const QString full = id == 32843
                                 ? AccountPageUrl(url, QStringLiteral("sn"), QStringLiteral("pwd"))
                                 : AccountPageUrl(url, QStringLiteral("name"), QStringLiteral("pass"));
        // An OEM's own address is not the deployment's to blame.
        if (oemUrl.isEmpty())
            OpenDeploymentPage(full, DeploymentKey::SelfServiceHost);
        else
            OpenServicePage(full);
        break;
    }
    default:
        break;
    }
}
