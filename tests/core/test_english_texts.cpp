// The English interface reads as English: every shipped translation is there
// and is not its Chinese source, the compiled translation says what the file
// says, and the texts an editor reworded stay reworded.
#include "core/string_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// True when any UTF-16 unit lies in U+3000–U+9FFF (CJK punctuation, kana and the unified
// ideographs, among others) or in U+FF00–U+FFEF (full- and half-width forms); "确定" gives true and
// "OK" false, and a full-width "！" (U+FF01) or the ideographic space U+3000 is caught too, while
// "·" (U+00B7) is not.
bool HasHan(const QString& text) {
    for (QChar c : text) {
        // Works unit by unit: a character outside the BMP arrives as two surrogates, which lie
        // outside both ranges, so it is not counted.
        const ushort u = c.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// One translation entry, with the name of the context it appeared in.
struct Message {
    QString context;
    QString source;
    QString translation;
};

// Reads the translation XML and returns one Message per translation element, in file order; a file
// that cannot be opened yields an empty list.
std::vector<Message> ShippedMessages() {
    std::vector<Message> messages;
    // The path comes from a macro the source does not define, so the build must supply it.
    QFile file(QStringLiteral(CORVELANE_TRANSLATION_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    // The whole file is read into memory before parsing.
    QXmlStreamReader xml(file.readAll());
    QString context;
    Message current;
    while (!xml.atEnd()) {
        // Only start tags matter; text, end tags and other tokens are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A name element sets the context for every message until the next name.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // A new message keeps the current context and clears the source and translation left
            // from the one before.
            current = Message{context, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            // readElementText reads up to the matching end tag, so the loop resumes after it.
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            current.translation = xml.readElementText();
            // A message is stored when its translation is read, so a message element without a
            // translation element is never added.
            messages.push_back(current);
        }
    }
    // A parse error fails the test, but the messages read up to that point are still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// One reworded text: context and source form the lookup key, and english is the exact text
// expected from the loaded translation, compared with its spaces and line breaks.
struct Reworded {
    const char* context;
    const char* source;
    const char* english;
};

// Source -> the English it now reads (it read as machine English before).
const Reworded kReworded[] = {
    {"Strings", "邮件", "E-mail"},
    {"Strings", "草稿箱", "Drafts"},
    {"Strings", "任务日期不能小于当前日期", "The task date cannot be earlier than the current date"},
    {"Strings", "任务时间不能小于当前时间", "The task time cannot be earlier than the current time"},
    {"Strings", "任务执行时间小于当前时间后5分钟,如不修改,可能将不会执行.是否继续?",
     "The task runs less than 5 minutes from now; unless you change its time, it may not run. Continue?"},
    {"Strings", "请设定任务执行时间.", "Please set the time the task runs."},
    {"Strings", "发送对象不能为空", "The recipients cannot be empty"},
    {"Strings", "手机号码个数只能在100个以内.", "No more than 100 mobile numbers can be entered."},
    {"Strings", "存入号码列表出错了.", "Saving the number list failed."},
    {"Strings", "内容长度不能超过500", "The content cannot be longer than 500 characters"},
    {"Strings", "定时(周期)短信提交成功.", "The timed (periodic) message was submitted."},
    {"Strings", "保存成功", "Saved successfully"},
    {"Strings", "生日提醒提前天数应小于30", "A birthday reminder must be less than 30 days in advance"},
    {"Strings", "无有效的定时时间,请确保定时时间大于当前时间!",
     "There is no valid send time; please make sure the send time is later than the current time!"},
    {"Strings", "发送日期和当前日期一样时，发送时间不能小于当前时间",
     "When the send date is today, the send time cannot be earlier than the current time"},
    {"Strings", "开始日期应大于等于当前日期", "The start date cannot be earlier than the current date"},
    {"Strings", "开始日期应小于等于结束日期", "The start date cannot be later than the end date"},
    {"Strings", "只能针对选定的一条记录进行此操作", "This operation works on one selected record only"},
    {"Strings", "请选择要删除的记录", "Please select the records to delete"},
    {"Strings", "联系人信息", "Contact information"},
    {"Strings", "带*内容不能为空", "Fields marked * cannot be empty"},
    {"Strings", "生日短信自动发送内容不能为空", "The text of the automatic birthday message cannot be empty"},
    {"Strings", "特殊日期短信自动发送内容不能为空",
     "The text of the automatic special-date message cannot be empty"},
    {"Strings", "请选择所导入联系人的目标分组.", "Please select the target group for the imported contacts."},
    {"Strings", "表单名称不能为空.", "The sheet name cannot be empty."},
    {"Strings", "既没有Excel组件,也没有Wps组件,无法导入!",
     "Neither Excel nor WPS is available; the file cannot be imported!"},
    {"Strings", "一次只能拖放一个文件", "Only one file can be dropped at a time"},
    {"Strings", "本地数据库读取错误,请关闭后重新运行.",
     "Reading the local database failed. Please close the program and run it again."},
    {"Strings", "数据库文件已被损坏", "The database file is damaged"},
    {"Strings", "密码错误", "Wrong password"},
    {"Strings", "两次密码输入不一致", "The two passwords do not match"},
    {"Strings", "修改密码成功", "Password changed successfully"},
    {"Strings", "请选择要个性重发的记录！", "Please select the records to resend as personalised messages!"},
    {"Strings", "选择的周期内执行任务的时间数为空,请确认选择的频率,日期及起止日期",
     "The chosen schedule has no run time within its period. Please check the frequency, the dates and the "
     "start and end dates"},
    {"Strings", "发送?", "Send?"},
    {"Strings", "提交?", "Submit?"},
    {"Strings", "确定", "OK"},
    {"Strings", "没有需要接收的短信.", "There are no messages to receive."},
    {"Strings", "备份数据成功！", "Data backed up successfully!"},
    {"Strings", "备份数据失败！请检查文件是否已经存在！",
     "Backing up the data failed! Please check whether the file already exists!"},
    {"Strings", "备份文件(*.bak)|*.bak||", "Backup file (*.bak)|*.bak||"},
    {"Strings", "打开备份文件出错！请选择正确的备份文件！",
     "Error opening the backup file! Please select a valid backup file!"},
    {"Strings", "读取备份文件头出错！请选择正确的备份文件！",
     "Error reading the backup file header! Please select a valid backup file!"},
    {"Strings", "备份文件格式错误！请选择正确的备份文件！",
     "The backup file has the wrong format! Please select a valid backup file!"},
    {"Strings", "恢复数据成功,请重启本软件!", "Data restored successfully. Please restart the program!"},
    {"Strings", "过滤重复数据", "Filter duplicates"},
    {"CCorvelaneDlg", "%s 已经最小化到这里.", "%s has been minimised to the tray."},
    {"CCorvelaneDlg", "设置", "Settings"},
    {"CCorvelaneDlg", "转换老客户端数据", "Convert old client data"},
    {"CCorvelaneDlg", "短语库", "Phrase library"},
    {"CCorvelaneDlg", "节日祝福语", "Holiday greetings"},
    {"CCorvelaneDlg", "批量日期短信", "Batch date SMS"},
    {"CCorvelaneDlg", "收取邮件设置", "Incoming mail settings"},
    {"CCorvelaneDlg", "个性彩信", "Personalised MMS"},
    {"CCorvelaneDlg", "手机号归属地查询", "Mobile number location lookup"},
    {"CCorvelaneDlg", "数据分割", "Split data"},
    {"CCorvelaneDlg", "日期短信设置", "Date SMS settings"},
    {"CCorvelaneDlg", "使用指南", "User guide"},
    {"CCorvelaneDlg", "草稿箱", "Drafts"},
    {"CCorvelaneDlg", "邮件", "E-mail"},
    {"CDlgAbout", "服务热线", "Service hotline"},
    {"CDlgAbout", "全国免费电话", "Toll-free number"},
    {"CDlgAddressList", "全选", "Select all"},
    {"CDlgAddressList", "确定", "OK"},
    {"CDlgAlterFieldOrder", "修改字段显示", "Choose the shown fields"},
    {"CDlgExportGroup", "(导出速度慢,一般不建议勾选)", "(slow export; usually not recommended)"},
    {"CDlgExportGroup", "CSV文件(*.csv)|*.csv||", "CSV files (*.csv)|*.csv||"},
    {"CDlgExportGroup", "Microsoft Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx||",
     "Microsoft Excel files (*.xls;*.xlsx)|*.xls;*.xlsx||"},
    {"CDlgAddMailAddr", "添加新邮件地址", "Add an e-mail address"},
    {"CDlgDataSplit", "分割", "Split data"},
    {"CDlgTelNumAttri", "手机号归属地查询", "Mobile number location lookup"},
    {"CDlgContactFrame", "共有记录数:", "Total records:"},
    {"CDlgContactFrame", "已选记录数:", "Selected:"},
    {"CDlgContactFrame", "增加联系人(&L)", "Add contact(&L)"},
    {"CDlgContactFrame", "自定义联系人属性(&W)", "Custom contact properties(&W)"},
    {"CDlgContactFrame", "修改字段显示(&C)", "Choose the shown fields(&C)"},
    {"CDlgContactFrame", "全选", "Select all"},
    {"CDlgContactFrame", "过滤重复数据", "Filter duplicates"},
    {"CDlgContactInfo", "联系人信息", "Contact information"},
    {"CDlgImportWND", "数据来源", "Data source"},
    {"CDlgImportWND", "说明", "Notes"},
    {"CDlgImportWND", "数据库", "Database"},
    {"CDlgImportWND", "浏览...", "Browse..."},
    {"CDlgImportWND", "表单名称", "Sheet name"},
    {"CDlgImportWND", "格式化日期", "Format dates"},
    {"CDlgImportWND", "连接数据库异常!\r\n错误信息:%s", "Database connection error!\r\nError message: %s"},
    {"CDlgImport2", "联系人分组：", "Contact group:"},
    {"CDlgImport3", "完成", "Finish"},
    {"ContactImport", "连接数据库异常!\r\n错误信息:%s", "Database connection error!\r\nError message: %s"},
    {"CDlgExportGroup", "确定", "OK"},
    {"CDlgExportGroup", "请选择要导出的组    (全不选则导出全部)",
     "Choose the groups to export    (none ticked exports all)"},
    {"CDlgSendSMS", "增加接收人(&D)", "Add recipients(&D)"},
    {"CDlgSendSMS", "调用短语库(&L)", "Use a phrase(&L)"},
    {"CDlgSendSMS", "加入短语库(&I)", "Save as phrase(&I)"},
    {"CDlgSendSMS", "节日祝福语(&F)", "Greetings(&F)"},
    {"CDlgSendSMS", "不签名短信", "Unsigned message"},
    {"CDlgSendSMS", "保存到草稿箱(&S)", "Save as draft(&S)"},
    {"CDlgSendSMS", "定时发送(&T)", "Timed send(&T)"},
    {"CDlgSendSMS", "立即发送(&N)", "Send now(&N)"},
    {"CDlgSendSMS", "导入文本号码", "Import numbers from text"},
    {"CDlgSendSMS", "发送短信后继续以语音方式发送", "Also send as voice after the text message"},
    {"CDlgSendSMS", "短信归属:", "Charged to:"},
    {"CDlgSendSMS", "有效分钟数只能在20-10000之间.", "The validity in minutes must be between 20 and 10000."},
    {"CDlgSendSMS", "号码列表条数不能超过20.", "The number list cannot hold more than 20 numbers."},
    {"CDlgPerMSG", "定时发送", "Timed send"},
    {"CDlgPerMSG", "立即发送", "Send now"},
    {"CDlgPerMSGImport", "Excel数据导入窗口", "Import Excel data"},
    {"CDlgPerMSGImport1", "Excel数据导入窗口", "Import Excel data"},
    {"CDlgPerMSGImport1", "插入字段:", "Insert field:"},
    {"CDlgPerMSGImport1", "完成", "Finish"},
    {"CDlgMsgLib", "短语库", "Phrase library"},
    {"CDlgInteractiveMSG", "插入字段:", "Insert field:"},
    {"CDlgCondi", "设置查询条件名称", "Name the query conditions"},
    {"CDlgCondiList", "查询条件名称列表", "Saved query conditions"},
    {"CDlgCondiList", "确定", "OK"},
    {"CDlgMsgRecord", "个性重发", "Resend personalised"},
    {"CDlgMsgRecord", "统计", "Statistics"},
    {"CDlgMsgRecord", "相应的回复记录", "Related replies"},
    {"CDlgMsgRecord1Received", "显示条件推送", "Show by condition"},
    {"DlgSeekNum", "定位到所查询的记录 (建议号码多的时候不选)",
     "Go to the record found (untick for many numbers)"},
    {"DlgSeekNum", "查找", "Find"},
    {"DlgRelevantReplySMS", "相应的回复记录", "Related replies"},
    {"CDlgTask", "当前任务数:", "Tasks:"},
    {"CDlgTask", "明细条数:", "Details:"},
    {"CDlgTask", "只能针对选定的一条记录进行此操作", "This operation works on one selected record only"},
    {"CDlgTaskTip", "任务界面提醒", "Task reminder"},
    {"CDlgHoliday", "农历", "Lunar calendar"},
    {"CDlgHoliday", "设置界面提醒", "Remind on screen"},
    {"CDlgHoliday", "请选择要删除的记录", "Please select the records to delete"},
    {"CDlgHoliday", "所编辑内容不能为空", "The text cannot be empty"},
    {"CDlgHoliday", "月份应在1-12之间", "The month must be between 1 and 12"},
    {"CDlgHoliday", "日期应在1-31之间", "The day must be between 1 and 31"},
    {"CDlgHoliday", "确定删除该行记录?", "Delete this record?"},
    {"CDlgHoliday", "请选择内容", "Please select a text"},
    {"CDCreateTask1", "向导", "Wizard"},
    {"CDCreateTask1", "完成", "Finish"},
    {"CDCreateTask2", "向导", "Wizard"},
    {"CDCreateTask2", "单次执行", "Run once"},
    {"CDCreateTask2", "周期执行", "Run periodically"},
    {"CDCreateTask2", "周期执行设定...", "Schedule..."},
    {"CDCreateTask2", "完成", "Finish"},
    {"CDCreateTask3", "向导", "Wizard"},
    {"CDCreateTask3", "界面提醒", "On-screen reminder"},
    {"CDCreateTask3", "短信提醒", "SMS reminder"},
    {"CDCreateTask3", "提醒对象", "Recipients"},
    {"CDCreateTask3", "完成", "Finish"},
    {"CDCreateTask4", "向导", "Wizard"},
    {"CDCreateTask4", "完成", "Finish"},
    {"CDCreateTask5", "向导", "Wizard"},
    {"CDCreateTask5", "增加接收人(&C)", "Add recipients(&C)"},
    {"CDCreateTask5", "完成", "Finish"},
    {"CDlgPeriodicity", "周期性设定", "Periodic schedule"},
    {"CDlgPeriodicity", "任务有效期", "Valid period"},
    {"CDlgPeriodicity", "确定", "OK"},
    {"CDlgDateMSGSetting", "%s短信自动发送内容不能为空",
     "The text of the automatic %s message cannot be empty"},
    {"CDlgDateMSGSetting", "自动发送", "Send automatically"},
    {"CDlgDateMSGSetting", "插入字段:", "Insert field:"},
    {"CDlgBatchDateMSG", "插入字段:", "Insert field:"},
    {"CDlgBatchDateMSG", "天", "days"},
    {"CDlgSendMMS", "添加新号码", "Add number"},
    {"CDlgSendMMS", "选择手机号码", "Choose numbers"},
    {"CDlgSendMMS", "立即发送(&N)", "Send now(&N)"},
    {"CDlgSendMMS", "定时发送(&T)", "Timed send(&T)"},
    {"CDlgSendMMS", "保存到草稿箱(&S)", "Save as draft(&S)"},
    {"CDlgSendMMS", "本次按 %d 条扣费.", "This send is charged as %d messages."},
    {"CDlgMMSFrame", "清空", "Clear"},
    {"CDlgMMSFrame", "插入字段:", "Insert field:"},
    {"CDlgEditPic", "编辑图片", "Edit picture"},
    {"CDlgEditPic", "确定", "OK"},
    {"CDlgSendFax", "传真号码列表 共 0 条记录", "Fax number list: 0 records"},
    {"CDlgSendFax", "注意事项:", "Notes:"},
    {"CDlgSendFax", "选择传真号码", "Choose fax numbers"},
    {"CDlgSendFax", "浏览返回报告(&B)...", "View reports(&B)..."},
    {"CDlgSendFax", "定时发送(&T)", "Timed send(&T)"},
    {"CDlgSendFax", "立即发送(&N)", "Send now(&N)"},
    {"CDlgSendFax", "保存到草稿箱(&S)", "Save as draft(&S)"},
    {"CDlgSendFax", "目前只支持*.doc格式,文件页面设置纸型必须为A4!",
     "Only *.doc files are supported for now, and the document's paper size must be A4!"},
    {"CDlgSendFax", "一个传真号码每发送6秒扣1条短信,发送成功的传真才扣费.",
     "Each fax number is charged 1 message for every 6 seconds of sending; only faxes sent successfully are "
     "charged."},
    {"CDlgSendFax", "过滤重复号码", "Filter duplicate numbers"},
    {"ChannelComposer", "过滤重复号码", "Filter duplicate numbers"},
    {"ChannelRecords", "存入语音记录附件出错了", "Saving the voice record's attachment failed"},
    {"CDlgSendSound", "语音群发", "Mass voice"},
    {"CDlgSendSound", "添加新号码", "Add number"},
    {"CDlgSendSound", "每个号码按3条短信扣费,文件大小应小于500K,录音时间大约30秒.",
     "Each number is charged as 3 messages; the file should be smaller than 500K, about 30 seconds of "
     "recording."},
    {"CDlgSendSound", "增加接收人", "Add recipients"},
    {"CDlgSendSound", "录制(&R)...", "Record(&R)..."},
    {"CDlgSendSound", "浏览返回报告(&B)...", "View reports(&B)..."},
    {"CDlgSendSound", "定时发送(&T)", "Timed send(&T)"},
    {"CDlgSendSound", "立即发送(&N)", "Send now(&N)"},
    {"CDlgSendSound", "保存到草稿箱(&S)", "Save as draft(&S)"},
    {"CDlgSendSound", "本次按 %d 条扣费.", "This send is charged as %d messages."},
    {"CDlgSendSound", "本次按 0 条扣费", "This send is charged as 0 messages"},
    {"CDlgSendSound", "设置语音号码:", "Voice number:"},
    {"CDlgSendEmail", "群发邮件", "Mass e-mail"},
    {"CDlgSendEmail", "添加新邮件地址", "Add e-mail address"},
    {"CDlgSendEmail", "每10封或不足10封邮件按1条短信扣费.",
     "Every 10 e-mails, or fewer than 10, are charged as 1 message."},
    {"CDlgSendEmail", "选择邮件地址", "Choose e-mail addresses"},
    {"CDlgSendEmail", "本次按 %d 条扣费.", "This send is charged as %d messages."},
    {"CDlgSendEmail", "本次按 0 条扣费.", "This send is charged as 0 messages."},
    {"CDlgSendEmail", "回复地址:", "Reply-to address:"},
    {"CDlgSendEmail", "过滤重复邮件地址", "Filter duplicate addresses"},
    {"CDlgSendEmail", "浏览返回报告(&B)...", "View reports(&B)..."},
    {"CDlgSendEmail", "定时发送(&T)", "Timed send(&T)"},
    {"CDlgSendEmail", "立即发送(&N)", "Send now(&N)"},
    {"CDlgSendEmail", "保存到草稿箱(&S)", "Save as draft(&S)"},
    {"CDlgSendEmail", "部分发送失败", "Some e-mails could not be sent"},
    {"DlgEmailSetting", "收取邮件并将其内容发送短信相关设置", "Mail-to-SMS settings"},
    {"DlgEmailSetting", "是否自动接收邮件并将其内容发送短信",
     "Receive e-mail automatically and send its content as SMS"},
    {"DlgEmailSetting", "保存设置", "Save settings"},
    {"CDlgWeibo", "返回", "Back"},
    {"CKeldruneDlg", "正在转换发送记录...", "Converting the sent records..."},
    {"CKeldruneDlg", "说明", "Notes"},
    {"CKeldruneDlg", "2.将原客户端的联系人信息及发送记录转换至新客户端.",
     "2. The old client's contacts and sent records are converted to the new client."},
    {"CKeldruneDlg", "4.转换数据之前请确保新数据库的发送记录为空.",
     "4. Before converting, make sure the new database has no sent records."},
    {"CKeldruneDlg", "转换发送记录失败", "Converting the sent records failed. "},
    {"CWebServiceClient", "错误代码:%1,原因:%2", "Error code: %1, reason: %2"},
    {"CWebServiceClient", "您有新的短信，请注意查收！", "You have new messages. Please check them!"},
    {"CDlgMSGTimeSend", "确定", "OK"},
    {"CDlgMSGTimeSend", "定时时间不能小于当前时间", "The send time cannot be earlier than the current time"},
    {"DlgTJRecord", "短信归属", "Charged to"},
    {"CDlgMMSPreview", "预览彩信　(共%d帧,占用%d字节,约%dKB)",
     "Preview the MMS  (%d frames, %d bytes, about %d KB)"},
    {"CDlgEditImage", "\r\n ·按下鼠标左键不放选择截取\r\n 范围\r\n\r\n ·按ESC键或鼠标右键退出",
     "\r\n ·Hold the left mouse button to\r\n select the area\r\n\r\n ·Esc or the right mouse button quits"},
    {"CDlgEditImage", "\r\n ·松开鼠标左键确定截取范围\r\n\r\n ·按ESC键退出",
     "\r\n ·Release the left mouse button\r\n to fix the area\r\n\r\n ·Esc quits"},
    {"CDlgEditImage",
     "\r\n ·用鼠标左键调整截取范围的\r\n 大小和位置\r\n\r\n ·截取范围内双击鼠标左键保\r\n "
     "存图像，结束操作\r\n\r\n ·点击鼠标右键重新选择",
     "\r\n ·Drag with the left mouse button\r\n to resize and move the area\r\n\r\n ·Double-click inside the "
     "area\r\n to save the picture and finish\r\n\r\n ·Right-click to select again"},
};

// Fixture that switches the interface language to English for one test and back afterwards.
class EnglishTexts : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test if the switch to English fails.
    void SetUp() override { ASSERT_TRUE(SetUiLanguage(kLangEnglish)); }
    // Other tests expect the Chinese interface.
    void TearDown() override { SetUiLanguage(kLangChinese); }
};

} // namespace

// A message left empty or equal to its Chinese source shows Chinese in the
// English program; two entries of one text with different English leave the
// choice to the compiler, so the English shown is the one the file holds.
TEST_F(EnglishTexts, EveryShippedTranslationIsEnglishAndIsTheOneLoaded) {
    // Parsed from the translation file itself, so each entry can be held against the compiled
    // lookup below.
    const std::vector<Message> messages = ShippedMessages();
    // More than 1000 entries guards against a missing or empty file, which would let every loop
    // below pass without checking anything.
    ASSERT_GT(messages.size(), 1000u);
    for (const Message& m : messages) {
        SCOPED_TRACE(m.context.toStdString() + ": " + m.source.toStdString());
        EXPECT_FALSE(m.translation.isEmpty());
        // A source with no Han characters, such as one made only of Latin letters, digits or
        // placeholders, may translate to itself.
        if (HasHan(m.source)) {
            EXPECT_NE(m.translation, m.source);
        }
        // Full-width punctuation counts too, so a translation that keeps a "，" or "！" fails here.
        EXPECT_FALSE(HasHan(m.translation)) << m.translation.toStdString();
        // translate takes UTF-8 char pointers, so both keys are converted and kept alive in these
        // arrays for the length of the call.
        const QByteArray context = m.context.toUtf8();
        const QByteArray source = m.source.toUtf8();
        // Compared as std::string so that a mismatch prints readable text; when one context and
        // source appear twice with different translations, only one of them can match what
        // translate returns.
        EXPECT_EQ(QCoreApplication::translate(context.constData(), source.constData()).toStdString(),
                  m.translation.toStdString());
    }
}

// Each kReworded row is checked on its own; a source listed under several contexts, such as 确定, is
// looked up in each of them.
TEST_F(EnglishTexts, RewordedTextsAreTheOnesShown) {
    for (const Reworded& r : kReworded) {
        SCOPED_TRACE(std::string(r.context) + ": " + r.source);
        // An exact match: a trailing space, a \r\n or a placeholder such as %d must be the same in
        // the loaded text.
        EXPECT_EQ(QCoreApplication::translate(r.context, r.source).toStdString(), std::string(r.english));
    }
}
