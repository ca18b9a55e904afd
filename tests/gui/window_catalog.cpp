/*
 * Lists every dialog the GUI tests can build on its own, each as a name and a factory that builds
 * a new instance on each call. Most factories come from Make, which copies its arguments into the
 * factory. Dialogs that take pointers or references get explicit lambdas that point at
 * function-level statics, so the data stays alive after the list is returned and while each dialog
 * lives. Wizard pages 2 to 5 are handed the same TaskWizardState, so what one page stores is there
 * for the next.
 */
#include "tests/gui/window_catalog.h"

#include "automation/date_messages.h"
#include "automation/task_setting.h"
#include "contacts/contact_import.h"
#include "core/helpers.h"
#include "gui/automation/auto_send_dialog.h"
#include "gui/automation/batch_date_msg_dialog.h"
#include "gui/automation/create_task_dialog.h"
#include "gui/automation/date_msg_setting_dialog.h"
#include "gui/automation/holiday_dialog.h"
#include "gui/automation/periodicity_dialog.h"
#include "gui/automation/task_tip_dialog.h"
#include "gui/channels/edit_pic_dialog.h"
#include "gui/channels/email_setting_dialog.h"
#include "gui/channels/mms_frame_dialog.h"
#include "gui/channels/mms_preview_dialog.h"
#include "gui/channels/rec_sound_dialog.h"
#include "gui/channels/res_book_dialog.h"
#include "gui/channels/send_email_dialog.h"
#include "gui/channels/send_fax_dialog.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/channels/send_sound_dialog.h"
#include "gui/channels/tel_paper_dialog.h"
#include "gui/channels/weibo_dialog.h"
#include "gui/contacts/add_field_dialog.h"
#include "gui/contacts/add_tel_code_dialog.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/alter_field_order_dialog.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/contacts/contact_info_dialog.h"
#include "gui/contacts/data_split_dialog.h"
#include "gui/contacts/entry_dialogs.h"
#include "gui/contacts/export_group_dialog.h"
#include "gui/contacts/import2_dialog.h"
#include "gui/contacts/import3_dialog.h"
#include "gui/contacts/import_wnd_dialog.h"
#include "gui/contacts/odbc_source_dialog.h"
#include "gui/main/about_dialog.h"
#include "gui/main/login_dialog.h"
#include "gui/main/net_setting_dialog.h"
#include "gui/main/net_store_dialog.h"
#include "gui/main/operator_rights_dialog.h"
#include "gui/main/recharge_dialog.h"
#include "gui/main/service_password_dialog.h"
#include "gui/main/sys_setting_dialog.h"
#include "gui/main/test_speed_dialog.h"
#include "gui/sms/condi_dialog.h"
#include "gui/sms/condi_list_dialog.h"
#include "gui/sms/interactive_msg_dialog.h"
#include "gui/sms/msg_lib_dialog.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/sms/per_msg_import_dialog.h"
#include "gui/sms/relevant_reply_dialog.h"
#include "gui/sms/seek_num_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/senior_query_dialog.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/sms/tj_record_dialog.h"

namespace {

// The pages of the task wizard share one state, which outlives them here.
TaskWizardState& WizardState() {
    // A function-level static is built on first use and kept until the program ends. Every catalog
    // build and every wizard page uses this one object.
    static TaskWizardState state;
    return state;
}

// The arguments are captured by copy, and each call constructs T from those copies. Because of
// that copying, a factory given WizardState() through Make would hand each page its own copy. The
// wizard pages therefore use explicit lambdas. The conversion to unique_ptr<QWidget> only compiles
// when T derives from QWidget.
template <typename T, typename... Args> std::function<std::unique_ptr<QWidget>()> Make(Args... args) {
    return [=] { return std::unique_ptr<QWidget>(std::make_unique<T>(args...)); };
}

} // namespace

// The vector is rebuilt on every call. Its statics are made only on the first call, so every
// factory from every call points at the same objects.
std::vector<CatalogWindow> TopLevelWindows() {
    // These lists are const and shared by all dialogs that take their address.
    static const QStringList kAddresses{QStringLiteral("http://a.test/webservice.asmx")};
    static const QStringList kAdminRights{QStringLiteral("AD")};
    static const QStringList kColumns{QStringLiteral("Name"), QStringLiteral("Mobile"),
                                      QStringLiteral("Birthday")};
    // These are not const, so any change a dialog makes through its pointer carries over into
    // dialogs built later.
    static std::vector<DATEMSGVALUE> dateMessages;
    static std::vector<SYSSETTING> settings;
    static TASK_SETTING periodicity;
    // Names label the entries for the tests. The comments group the entries by area of the
    // program.
    return {
        // start and main menu
        {"login", Make<CDlgModifyLogPW>(true, nullptr, nullptr)},
        {"login password change",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDlgModifyLogPW>(false, &kAdminRights)); }},
        {"service password", Make<CDlgModiSerPWD>()},
        {"network settings",
         [] {
             // The second argument is a callable built fresh with each dialog. Here it always
             // returns 0u.
             return std::unique_ptr<QWidget>(std::make_unique<CDlgNetSetting>(nullptr, [] { return 0u; }));
         }},
        {"speed test", [] { return std::unique_ptr<QWidget>(std::make_unique<CDlgTestSpeed>(&kAddresses)); }},
        {"system settings",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDlgSYSSetting>(&settings)); }},
        {"operator rights",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDlgOperatorRights>(&kAdminRights)); }},
        {"recharge", Make<CDlgRecharge>()},
        {"about", Make<CDlgAbout>()},
        {"net store", Make<CDlgNetStore>()},
        {"address book", Make<CDlgResBook>()},
        // contacts
        {"contact", Make<CDlgContactInfo>()},
        {"add group", Make<CDlgAddGroup>()},
        {"add fax number", Make<CDlgAddFaxNO>()},
        {"add mail address", Make<CDlgAddMailAddr>()},
        {"add field", Make<CDlgAddField>()},
        {"area codes", Make<CDlgAddTelCode>()},
        {"address list", Make<CDlgAddressList>()},
        {"field order", Make<CDlgAlterFieldOrder>()},
        {"choose group", Make<CDlgChooseGroup>()},
        {"data split", Make<CDlgDataSplit>()},
        {"export group", Make<CDlgExportGroup>()},
        {"import source", Make<CDlgImportWND>()},
        {"import mapping",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDlgImport2>(&kColumns, kImportCsv)); }},
        {"import end", Make<CDlgImport3>()},
        {"ODBC source", Make<CDlgOdbcSource>()},
        // SMS
        {"SMS composer", Make<CDlgSendSMS>(nullptr, 1)},
        {"timed send", Make<CDlgMSGTimeSend>()},
        {"phrase library", Make<CDlgMsgLib>()},
        {"personalised SMS", Make<CDlgPerMSG>()},
        {"personalised import", Make<CDlgPerMSGImport>()},
        {"personalised columns",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDlgPerMSGImport1>(kColumns)); }},
        {"interactive SMS", Make<CDlgInteractiveMSG>()},
        {"conditions", Make<CDlgCondiList>()},
        {"condition name", Make<CDlgCondi>()},
        {"advanced query", Make<CDlgSeniorQuery>()},
        {"relevant replies", Make<DlgRelevantReplySMS>(QStringLiteral("4"))},
        {"number search", Make<DlgSeekNum>(qint64(9))},
        {"statistics", Make<DlgTJRecord>()},
        // automation
        {"auto send", Make<CDlgAutoSend>()},
        {"batch date messages", Make<CDlgBatchDateMSG>()},
        {"date messages",
         [] {
             // Gets the address of the shared static vector and a null second argument.
             return std::unique_ptr<QWidget>(std::make_unique<CDlgDateMSGSetting>(&dateMessages, nullptr));
         }},
        {"holidays", Make<CDlgHoliday>()},
        {"periodicity",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDlgPeriodicity>(nullptr, &periodicity)); }},
        {"task reminder", Make<CDlgTaskTip>()},
        {"task wizard 1", Make<CDCreateTask1>()},
        {"task wizard 2",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDCreateTask2>(WizardState())); }},
        {"task wizard 3",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDCreateTask3>(WizardState())); }},
        {"task wizard 4",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDCreateTask4>(WizardState())); }},
        {"task wizard 5",
         [] { return std::unique_ptr<QWidget>(std::make_unique<CDCreateTask5>(WizardState())); }},
        // channels
        {"e-mail composer", Make<CDlgSendEmail>()},
        {"e-mail settings", Make<DlgEmailSetting>()},
        {"fax composer", Make<CDlgSendFax>()},
        {"MMS composer", Make<CDlgSendMMS>()},
        {"MMS frame", Make<CDlgMMSFrame>()},
        {"MMS preview", Make<CDlgMMSPreview>()},
        {"picture editor", Make<CDlgEditPic>()},
        {"voice composer", Make<CDlgSendSound>()},
        {"sound recorder", Make<CdlgRecSound>()},
        {"telephone paper", Make<CDlgTelPaper>()},
        {"microblog", Make<CDlgWeibo>(nullptr)},
    };
}
