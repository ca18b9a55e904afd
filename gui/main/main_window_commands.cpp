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

using C = MenuCommand;

// Which check a command passes before it runs: an operator right (-1: the
// administrator only) or a feature the service may withhold.
struct CommandCheck {
    // The command the check belongs to; CheckOf compares it, as an int, with the id the menu or
    // the add-in sends.
    MenuCommand id;
    // 0 means no right is tested; any other value, -1 included, is handed to RefuseIfRightDenied,
    // which alone decides whether the command is refused.
    int right;
    // 0 means no feature is tested; otherwise it is a bit tested against featureMask(), and a set
    // bit refuses the command.
    int feature;
};
// Commands missing from this table pass Refused with no test at all. Each entry sets either a
// right or a feature and never both, so at most one of the two tests in Refused can refuse a
// listed command.
constexpr CommandCheck kChecks[] = {
    {C::NewContact, 1, 0},
    {C::ImportContacts, 5, 0},
    {C::ExportContacts, 4, 0},
    {C::ServicePassword, 7, 0},
    {C::SendEmail, 17, 0},
    {C::SendFax, 18, 0},
    {C::SendMms, 0, feature::Mms},
    {C::PersonalisedMms, 0, feature::Mms},
    {C::SendVoice, 19, 0},
    {C::NetDisk, 0, feature::NetDisk},
    {C::NetManagement, 0, feature::NetManagement},
    {C::NetMessageManagement, 0, feature::NetManagement},
    {C::BackupDatabase, 10, 0},
    {C::CompressDatabase, 9, 0},
    {C::RestoreDatabase, 11, 0},
    {C::OperatorRights, -1, 0},
};

// Linear scan that returns the first entry whose id matches, or nullptr when the id has no check;
// the pointer points into the static table, so it stays valid for the program's life.
const CommandCheck* CheckOf(int id) {
    for (const CommandCheck& c : kChecks)
        if (int(c.id) == id)
            return &c;
    return nullptr;
}

// Runs a dialog of class `Dialog`, built from `args`, modally; its result.
template <typename Dialog, typename... Args> int RunDialog(Args&&... args) {
    Dialog dialog(std::forward<Args>(args)...);
    // The dialog lives on this stack frame for the whole modal run; its result is returned as is,
    // such as the 1003 that some callers test for.
    return RunModal(dialog);
}

// The add-in's command words and the menu commands they stand for.
struct AddInCommand {
    const char* word;
    MenuCommand id;
};
// RunAddInCommand looks words up here by an exact, case-sensitive match on the first field. Each
// hit goes through OnMenuCommand, so the add-in meets the same closing, right and feature tests as
// the menu; for example, "cp" is refused like the ServicePassword entry when right 7 is denied.
constexpr AddInCommand kAddInCommands[] = {
    {"a", C::Recharge},
    {"b", C::QueryBalance},
    {"cp", C::ServicePassword},
    {"f", C::SmsFailedRecords},
    {"g", C::SmsSentRecords},
    {"editpass", C::LoginPassword},
    {"czyqxsz", C::OperatorRights},
    {"xtsz", C::SystemSettings},
    {"wlsz", C::NetworkSettings},
    {"rqdxsz", C::DateSmsSettings},
    {"anexcel", C::InstallExcelAddIn},
    {"scexcel", C::RemoveExcelAddIn},
    {"about", C::About},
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
    // Ids with no entry, the skin ids among them, are never refused.
    const CommandCheck* check = CheckOf(id);
    if (!check)
        return false;
    // The right is tested before the feature. Any message about a denied right comes from
    // RefuseIfRightDenied, since this method shows none for it.
    if (check->right != 0 && RefuseIfRightDenied(check->right))
        return true;
    // A withheld feature shows string 339 as a warning and refuses the command.
    if (check->feature != 0 && (featureMask() & check->feature)) {
        ShowMessageBox(LoadStr(339), mb::Ok | mb::IconWarning);
        return true;
    }
    return false;
}

// ---- the command handler -------------------------------------------------------

CCorvelaneDlg::CommandRun CCorvelaneDlg::CommandHandlerOf(int id) {
    using W = CCorvelaneDlg;
    // Pairs a command with the function run on the window; captureless lambdas, so the table can
    // be constexpr.
    struct Handler {
        MenuCommand command;
        CommandRun run;
    };
    // Lottery, NetPhone, InstantMessaging, DataEngine and the other ids of
    // the range are not here: they do nothing.
    static constexpr Handler kHandlers[] = {
        {C::NewContact, [](W& w) { OpenNewContactEditor(&w); }},
        {C::ImportContacts, [](W& w) { w.ImportIntoCurrentGroup(); }},
        {C::ExportContacts, [](W& w) { RunDialog<CDlgExportGroup>(&w); }},
        {C::NumberLocation, [](W& w) { OpenNumberLocation(&w); }},
        {C::SplitData, [](W& w) { RunDialog<CDlgDataSplit>(&w); }},
        {C::Tasks, [](W& w) { w.CreateTask(); }},
        {C::NewTask, [](W& w) { w.CreateTask(); }},
        {C::Exit, [](W& w) { w.OnClose(true); }},
        {C::ConvertOldData, [](W& w) { w.OpenConverter(); }},
        {C::TaskManagement, [](W& w) { w.SelectNode(node::Tasks); }},
        {C::Recharge, [](W& w) { RunDialog<CDlgRecharge>(&w); }},
        {C::QueryBalance, [](W& w) { w.QueryBalance(); }},
        {C::ServicePassword, [](W& w) { RunDialog<CDlgModiSerPWD>(&w); }},
        {C::SendSms, [](W& w) { w.OpenSmsComposer({}, {}); }},
        {C::ReceiveSms, [](W& w) { w.ReceiveMessages(1); }},
        {C::SmsFailedRecords, [](W& w) { w.SelectNode(node::Sms + 2); }},
        {C::SmsSentRecords, [](W& w) { w.SelectNode(node::Sms + 3); }},
        {C::PhraseLibrary, [](W& w) { w.OpenPhraseLibrary(); }},
        {C::PersonalisedSms, [](W& w) { RunDialog<CDlgPerMSG>(&w); }},
        {C::ExcelSms, [](W& w) { w.OpenExcelSheet(); }},
        {C::InteractiveSms, [](W& w) { RunDialog<CDlgInteractiveMSG>(&w); }},
        {C::HolidayGreetings, [](W& w) { RunDialog<CDlgHoliday>(&w); }},
        {C::BatchDateSms, [](W& w) { RunDialog<CDlgBatchDateMSG>(&w); }},
        {C::NetMessages, [](W& w) { w.FetchAndOfferNetMessages(); }},
        {C::SendEmail, [](W& w) { RunDialog<CDlgSendEmail>(&w); }},
        {C::EmailFailedRecords, [](W& w) { w.SelectNode(node::Email + 2); }},
        {C::EmailSentRecords, [](W& w) { w.SelectNode(node::Email + 3); }},
        {C::MailSettings, [](W& w) { w.OpenMailSettings(); }},
        {C::SendFax, [](W& w) { RunDialog<CDlgSendFax>(&w); }},
        {C::FaxFailedRecords, [](W& w) { w.SelectNode(node::Fax + 2); }},
        {C::FaxSentRecords, [](W& w) { w.SelectNode(node::Fax + 3); }},
        {C::SurveyRecords, [](W& w) { w.SelectNode(node::Survey); }},
        {C::SendMms, [](W& w) { w.OpenMmsComposer(false); }},
        {C::PersonalisedMms, [](W& w) { w.OpenMmsComposer(true); }},
        {C::MmsFailedRecords, [](W& w) { w.SelectNode(node::Mms + 2); }},
        {C::MmsSentRecords, [](W& w) { w.SelectNode(node::Mms + 3); }},
        {C::SendVoice, [](W& w) { RunDialog<CDlgSendSound>(&w); }},
        {C::VoiceFailedRecords, [](W& w) { w.SelectNode(node::Voice + 2); }},
        {C::VoiceSentRecords, [](W& w) { w.SelectNode(node::Voice + 3); }},
        {C::NetDisk, [](W& w) { RunDialog<CDlgNetStore>(&w); }},
        {C::NetManagement, [](W& w) { w.SelectNode(node::NetManagement); }},
        {C::NetMessageManagement, [](W& w) { w.SelectNode(node::NetMessages); }},
        {C::BackupDatabase, [](W& w) { BackupDatabase(&w); }},
        {C::CompressDatabase, [](W& w) { w.CompressDatabase(); }},
        {C::RestoreDatabase, [](W& w) { w.RestoreFromBackup(); }},
        {C::LoginPassword, [](W& w) { RunDialog<CDlgModifyLogPW>(false, g_pLoginRights.get(), &w); }},
        {C::OperatorRights, [](W& w) { RunDialog<CDlgOperatorRights>(g_pLoginRights.get(), &w); }},
        {C::SystemSettings, [](W& w) { w.EditSystemSettings(); }},
        {C::NetworkSettings, [](W& w) { RunDialog<CDlgNetSetting>(&w); }},
        {C::DateSmsSettings, [](W& w) { w.EditDateSmsSettings(); }},
        {C::InstallExcelAddIn, [](W&) { InstallExcelAddIn(false); }},
        {C::RemoveExcelAddIn, [](W&) { InstallExcelAddIn(true); }},
        {C::OnlineUpdate, [](W& w) { w.LaunchUpdater(); }},
        {C::PersonalUpdate, [](W& w) { w.LaunchUpdater(); }},
        {C::SwitchLanguage, [](W& w) { w.SwitchLanguage(); }},
        {C::Disclaimer, [](W& w) { RunDialog<CDlgResBook>(&w); }},
        {C::UserGuide,
         [](W&) { OpenUrlExternally(QUrl::fromLocalFile(AppPath(QStringLiteral("help.chm"))).toString()); }},
        {C::Faq, [](W& w) { w.OpenHelpPage(C::Faq); }},
        {C::Suggestions, [](W& w) { w.OpenHelpPage(C::Suggestions); }},
        {C::SelfService, [](W& w) { w.OpenHelpPage(C::SelfService); }},
        {C::Whitelist, [](W& w) { w.OpenHelpPage(C::Whitelist); }},
        {C::About, [](W& w) { w.ShowAbout(); }},
        {C::MobileNews, [](W& w) { w.OpenMobileNews(); }},
    };
    // Linear scan of the static table; an id with no entry gives nullptr, which OnMenuCommand
    // takes as nothing to run.
    for (const Handler& h : kHandlers)
        if (int(h.command) == id)
            return h.run;
    return nullptr;
}

void CCorvelaneDlg::OnMenuCommand(int id) {
    // m_closing is set once a restore ends, so no command starts while the window is going down;
    // the tests come before the skin test too.
    if (m_closing || Refused(id))
        return;
    // Skin ids are taken before the handler table. SkinPosition returns -1 for the language id and
    // for any id outside the skin range, so those ids fall through to the handler lookup.
    if (const int skin = SkinPosition(id); skin >= 0) {
        OnSkin(skin);
        return;
    }
    if (const CommandRun run = CommandHandlerOf(id))
        run(*this);
}

// ---- what the commands open ------------------------------------------------------

void CCorvelaneDlg::ImportIntoCurrentGroup() {
    // A group id below 1 means no contact group is chosen; string 334 is shown and the import
    // dialog never opens.
    if (m_currentGroup < 1) {
        ShowMessageBox(LoadStr(334), mb::Ok | mb::IconWarning);
        return;
    }
    // The group is kept in a local because FillMainTree runs in between; the member is set back
    // from it after the refill, whatever the refill left there.
    const int group = m_currentGroup;
    CDlgImportWND import(this);
    import.m_nGroupId = group;
    // Only result 1003 refreshes the tree; any other close leaves the view untouched.
    if (RunModal(import) != 1003)
        return;
    // New groups may have come with the contacts; the view shows the
    // group the contacts went to.
    FillMainTree();
    m_currentGroup = group;
    // The SMS node is searched for by its data and expanded if found; if it is missing, the step
    // is skipped.
    if (QTreeWidgetItem* sms = FindTreeItemByData(m_tree, nullptr, node::Sms))
        sms->setExpanded(true);
    SelectNode(group);
    ContactPane()->QueryContacts(group, false, -1);
}

void CCorvelaneDlg::CreateTask() {
    if (RunDialog<CDCreateTask1>(this) == 1003) {
        // A list already shown reloads here; otherwise selecting it loads it.
        ReloadTasks();
        SelectNode(node::Tasks);
    }
}

void CCorvelaneDlg::OpenConverter() {
    // If StartConverter(false) fails, an error box names the converter's executable; nothing else
    // changes.
    if (!StartConverter(false))
        ShowMessageBox(CompanionNotStartedText(kConverterExecutable), mb::Ok | mb::IconError);
}

void CCorvelaneDlg::OpenPhraseLibrary() {
    CDlgMsgLib library(this);
    // The setting is applied before RunModal, so the library runs with it from the start.
    library.SetOpenComposer(true);
    RunModal(library);
}

void CCorvelaneDlg::OpenExcelSheet() {
    const QString file = ChooseOpenFile(this, tr("Microsoft Excel文件(*.xls)|*.xls||"));
    // The name is empty when the chooser is cancelled, and then nothing opens; otherwise the file
    // is handed to the system as a local-file URL.
    if (!file.isEmpty())
        OpenUrlExternally(QUrl::fromLocalFile(file).toString());
}

void CCorvelaneDlg::OpenMmsComposer(bool personalised) {
    CDlgSendMMS dialog(this);
    // false for the plain MMS entry and true for the personalised one; one dialog class serves
    // both menu commands.
    dialog.SetPersonalised(personalised);
    RunModal(dialog);
}

void CCorvelaneDlg::EditSystemSettings() {
    RunDialog<CDlgSYSSetting>(&g_sysSettings, this);
    // Whatever closed it, the settings in the file are the ones in force.
    LoadAutoSettings();
}

void CCorvelaneDlg::EditDateSmsSettings() {
    // The dialog ends with 1003 once the file holds the new settings.
    if (RunDialog<CDlgDateMSGSetting>(&m_dateMsgs, this) == 1003)
        LoadDateMsgSettings();
}

void CCorvelaneDlg::ShowAbout() {
    CDlgAbout dialog(this);
    // The version constant is set before the dialog runs, so it is in place when the dialog shows.
    dialog.SetVersion(kProgramVersion);
    RunModal(dialog);
}

void CCorvelaneDlg::OpenMobileNews() {
    CDlgTelPaper paper(this);
    // Any result other than 1003 ends here, and no composer opens.
    if (RunModal(paper) != 1003)
        return;
    CDlgSendMMS composer(this);
    // The composer gets the paper's title and frames, and it runs only after the paper dialog has
    // closed.
    composer.SetTitle(paper.Title());
    composer.SetPresetFrames(paper.Frames());
    RunModal(composer);
}

// ---- the spreadsheet add-in ------------------------------------------------------

void CCorvelaneDlg::OnCopyData(const QByteArray& command) {
    // The bytes are converted from the ANSI code page before they are split.
    const QString text = AnsiToUnicode(command.toStdString());
    // Without SkipEmptyParts, QString::split always yields at least one field, so fields.front()
    // is never taken from an empty list.
    const QStringList fields = text.split(QLatin1String(kCommandFieldSeparator));
    // At most 40 characters of the command word are logged, escaped.
    LogWrite(g_logRun, "INFO,add-in command " + LogEscape(UnicodeToUtf8(fields.front().left(40))));
    // The window is restored and raised before any test, so even a command that is dropped brings
    // the window to the front.
    if (isMinimized() || !isVisible())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A command never runs under another dialog: it would open a second
    // modal loop beneath the one the user works in.
    QWidget* modal = QApplication::activeModalWidget();
    QDialog* running = CurrentModalDialog();
    // A dialog run by RunModal, or any other modal widget that is not this window, blocks the
    // command and is brought forward instead.
    if (running || (modal && modal != this)) {
        QWidget* front = running ? running : modal;
        front->raise();
        front->activateWindow();
        LogWrite(g_logRun, "INFO,add-in command not run: a dialog is open");
        return;
    }
    // This test comes after the window is shown: a command that arrives before the commands are
    // ready, or while the window closes, is dropped without a log line.
    if (!m_commandsReady || m_closing)
        return;
    RunAddInCommand(fields);
}

void CCorvelaneDlg::RunAddInCommand(const QStringList& fields) {
    const QString& word = fields.front();
    if (word == QLatin1String("SendSMS")) {
        // SendSMS needs a word, the numbers and the content. For example, fields "SendSMS",
        // "138|139||" and "hi" give numbers 138 and 139, because empty parts between bars are
        // dropped, and the content "hi". Fewer than three fields shows string 352.
        if (fields.size() < 3) {
            ShowMessageBox(LoadStr(352), mb::Ok | mb::IconWarning);
            return;
        }
        OpenSmsComposer(fields[1].split(QLatin1Char('|'), Qt::SkipEmptyParts), fields[2]);
        return;
    }
    if (word == QLatin1String("C")) {
        // "C" closes the window directly, not through OnMenuCommand, so neither a right nor a
        // feature is tested.
        OnClose(true);
        return;
    }
    // A word that is neither handled above nor found in the table falls through, and nothing
    // happens.
    for (const AddInCommand& c : kAddInCommands) {
        if (word == QLatin1String(c.word)) {
            OnMenuCommand(c.id);
            return;
        }
    }
}

void CCorvelaneDlg::OpenSmsComposer(const QStringList& numbers, const QString& content) {
    CDlgSendSMS dialog(this, 1);
    // When both are empty, as for the menu's SendSms with two empty arguments, the dialog is left
    // unfilled.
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
        // The worker is told to stop by clearing the flag and setting the stop event; it is not
        // joined here.
        m_mailControl->running = false;
        m_mailControl->stop.set();
    }
}

void CCorvelaneDlg::RestoreFromBackup() {
    // The warning always comes first and offers only OK, so it informs the user but cannot cancel
    // the restore.
    ShowMessageBox(LoadStr(341), mb::Ok | mb::IconWarning);
    // RestoreDatabase receives callbacks that join the workers and resume them. A true result
    // means the window must end; on false the window carries on as before.
    const bool end = RestoreDatabase(
        this, [this] { JoinWorkers(); }, [this] { ResumeWorkers(); });
    if (!end)
        return;
    // The restored file is opened by the next start.
    m_closing = true;
    // Every timer is stopped so that none fires into the window as it ends.
    for (auto& [timerId, t] : m_timers)
        t->stop();
    // The account is cleared before done(0) closes the window with result 0.
    g_pAccount.clear();
    done(0);
}

void CCorvelaneDlg::SwitchLanguage() {
    // English switches to Chinese; any other current language switches to English.
    const int next = UiLanguage() == kLangEnglish ? kLangChinese : kLangEnglish;
    QByteArray bytes(4, '\0');
    // The value is stored little-endian, with byte i holding bits 8i to 8i+7; for example, 0x0102
    // is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((next >> (8 * i)) & 0xFF);
    // QSaveFile writes to a temporary file and replaces Language.ini only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(AppPath(QStringLiteral("Language.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != 4 || !file.commit()) {
        LogWrite(g_logRun, "ERROR,Language.ini could not be written; the language stays: " +
                               LogEscape(UnicodeToUtf8(file.errorString())));
        return;
    }
    // The restart flag is set before the close. The zero-delay single shot defers OnClose until
    // this handler has returned to the event loop.
    m_restartOnClose = true;
    QTimer::singleShot(0, this, [this] { OnClose(true); });
}

void CCorvelaneDlg::OpenHelpPage(MenuCommand page) {
    const QString oem = OemInfoIniPath();
    const QString help = QStringLiteral("Help");
    auto configured = [&](const char* key) {
        return ini::ReadString(oem, help, QLatin1String(key), QString(), 100);
    };
    // The self-service base is built for every page, though only the three pages in the second
    // case use it.
    const QString self = QStringLiteral("http://%1/").arg(DeploymentValue(DeploymentKey::SelfServiceHost));
    switch (page) {
    case C::Faq: {
        const QString url = configured("FAQUrl");
        // With no FAQUrl in the OEM file, the front page of the deployment's web host opens.
        if (url.isEmpty())
            OpenDeploymentPage(QStringLiteral("http://%1/").arg(DeploymentValue(DeploymentKey::WebHost)),
                               DeploymentKey::WebHost);
        else
            OpenServicePage(url);
        break;
    }
    case C::Suggestions:
    case C::SelfService:
    case C::Whitelist: {
        const bool suggestions = page == C::Suggestions;
        const bool selfService = page == C::SelfService;
        // For example, SelfService with no SelfUrl set gives self plus "netlogin.aspx" as the
        // page.
        const char* key = suggestions ? "SuggestionUrl" : selfService ? "SelfUrl" : "WhitelistsUrl";
        const char* file = suggestions ? "guestbook.aspx" : selfService ? "netlogin.aspx" : "sendwhite.aspx";
        const QString oemUrl = configured(key);
        const QString url = oemUrl.isEmpty() ? self + QLatin1String(file) : oemUrl;
        // The suggestions page takes its account values under the parameter names sn and pwd; the
        // other two pages take them under name and pass.
        const QString full = suggestions
                                 ? AccountPageUrl(url, QStringLiteral("sn"), QStringLiteral("pwd"))
                                 : AccountPageUrl(url, QStringLiteral("name"), QStringLiteral("pass"));
        // An OEM's own address is not the deployment's to blame.
        if (oemUrl.isEmpty())
            OpenDeploymentPage(full, DeploymentKey::SelfServiceHost);
        else
            OpenServicePage(full);
        break;
    }
    // Any other command opens no page.
    default:
        break;
    }
}
