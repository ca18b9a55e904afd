/*
 * The fax composer window wires its widgets into ChannelComposer, keeps what the opener hands in
 * until the first show, and turns each send or draft into a FaxJob. A send goes from CurrentJob
 * through PrepareFaxSend to a worker started by RunBusy. OnSendDone records the answer with
 * FinishFaxSend, emits sendFinished and closes the window. m_job holds the window's record
 * throughout: it starts as the opener's and is replaced only once a send is prepared or a draft is
 * saved.
 */
#include "gui/channels/send_fax_dialog.h"

#include "contacts/address_list.h"
#include "core/app_globals.h"
#include "core/deployment.h"
#include "core/service_pages.h"
#include "core/string_table.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/entry_dialogs.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_send_fax_dialog.h"

#include <QLineEdit>
#include <QPushButton>

CDlgSendFax::CDlgSendFax(QWidget* parent)
    : ChannelComposer(parent), m_ui(std::make_unique<Ui::CDlgSendFax>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);

    ComposerParts parts;
    parts.banner = m_ui->banner;
    parts.chargeNote = m_ui->chargeNote;
    parts.countLine = m_ui->countLine;
    parts.countPattern = tr("传真号码列表 共 %d 条记录");
    parts.list = m_ui->numberList;
    parts.columns = {tr("传真号码"), tr("联系人")};
    parts.rows = &m_rows;
    parts.sendButtons = {m_ui->timingSend, m_ui->sendNow, m_ui->saveDraft};
    parts.lockedWhileBusy = {m_ui->addNumber, m_ui->chooseNumbers, m_ui->browse, m_ui->numberList};
    SetupComposer(parts);

    connect(m_ui->addNumber, &QPushButton::clicked, this, &CDlgSendFax::OnAddNumbers);
    connect(m_ui->chooseNumbers, &QPushButton::clicked, this, &CDlgSendFax::OnChooseNumbers);
    connect(m_ui->browse, &QPushButton::clicked, this, &CDlgSendFax::OnBrowse);
    connect(m_ui->sendNow, &QPushButton::clicked, this, &CDlgSendFax::OnSendNow);
    connect(m_ui->timingSend, &QPushButton::clicked, this, &CDlgSendFax::OnTimingSend);
    connect(m_ui->saveDraft, &QPushButton::clicked, this, &CDlgSendFax::OnSaveDraft);
    connect(m_ui->reportPage, &QPushButton::clicked, this, &CDlgSendFax::OnReportPage);
}

CDlgSendFax::~CDlgSendFax() {
    // The rows go with this object; the list must not ask for them after.
    m_ui->numberList->SetOwner(nullptr);
}

void CDlgSendFax::SetNumberTriples(const QStringList& triples) {
    // Calls before the window opens add up. OnInitDialog moves them all into the rows once.
    m_triples += triples;
}

void CDlgSendFax::SetFilePath(const QString& path) {
    m_openerPath = path;
}

void CDlgSendFax::SetStoredRecord(qint64 sendId, bool editExisting) {
    // A non-positive id becomes 0 and drops editExisting, so SetStoredRecord(-5, true) leaves
    // sendId 0 and editExisting false, and a new record is written.
    m_job.sendId = sendId > 0 ? sendId : 0;
    m_job.editExisting = editExisting && sendId > 0;
}

void CDlgSendFax::showEvent(QShowEvent* event) {
    // Setup waits for the first show. OnInitDialog guards itself, so a direct call before showing
    // is not repeated here.
    if (!m_initialized)
        OnInitDialog();
    ChannelComposer::showEvent(event);
}

void CDlgSendFax::OnInitDialog() {
    if (m_initialized)
        return;
    m_initialized = true;
    AppendTriples(m_triples);
    // The triples now live in the rows; clearing them keeps the opener's list from being held
    // twice.
    m_triples.clear();
    m_ui->filePath->setText(m_openerPath);
}

QString CDlgSendFax::FilePath() const {
    return m_ui->filePath->text();
}

QString CDlgSendFax::ContentText() const {
    return FilePath();
}

void CDlgSendFax::ReceivePickedContacts(const std::vector<PickedContact>& contacts) {
    AppendTriples(PickedContactTriples(contacts));
}

void CDlgSendFax::OnAddNumbers() {
    if (IsBusy())
        return;
    CDlgAddFaxNO entry(this);
    // Only a result of 1003 goes on; any other closes the entry box with the list unchanged.
    if (RunModal(entry) != 1003)
        return;
    FaxNumberLines lines = ReadFaxNumberLines(g_pDB, entry.m_text);
    if (lines.tooLong) {
        // None of the lines is taken: the user corrects the batch and adds it again.
        ShowMessageBox(tr("有超过长度的号码，添加不成功！"), mb::Ok | mb::IconWarning);
        return;
    }
    m_rows.Append(std::move(lines.numbers));
    UpdateCount();
}

void CDlgSendFax::OnChooseNumbers() {
    if (IsBusy())
        return;
    CDlgAddressList picker(this);
    picker.m_forFax = true;
    picker.m_receiver = this;
    // While the picker runs, it hands the ticked contacts to ReceivePickedContacts through
    // m_receiver. This step only refreshes the count.
    if (RunModal(picker) == 1003)
        UpdateCount();
}

bool CDlgSendFax::TakeDocument(const QString& path) {
    if (!IsFaxDocument(path)) {
        ShowMessageBox(tr("文件格式不正确,当前只支持*.doc文件"), mb::Ok | mb::IconWarning);
        return false;
    }
    m_ui->filePath->setText(path);
    // Moves the cursor to the end so the file name of a long path stays in view.
    m_ui->filePath->setCursorPosition(static_cast<int>(path.size()));
    return true;
}

void CDlgSendFax::OnBrowse() {
    if (IsBusy())
        return;
    const QString path = ChooseOpenFile(this, tr("Microsoft Word文件(*.doc)|*.doc;|"));
    if (!path.isEmpty())
        TakeDocument(path);
}

FaxJob CDlgSendFax::CurrentJob(const QString& sendTime) const {
    // Starting from m_job carries the stored sendID and editExisting into every send and draft.
    FaxJob job = m_job;
    job.path = FilePath();
    job.numbers = m_rows.Rows();
    job.timingTime = sendTime;
    return job;
}

bool CDlgSendFax::SendFax(const QString& sendTime) {
    if (IsBusy())
        return false;
    FaxJob job = CurrentJob(sendTime);
    // When anything but Started comes back, m_job is left as it was, so a refused send does not
    // change this window's record.
    if (PrepareFaxSend(g_pDB, job, QDateTime::currentDateTime()) != FaxStart::Started)
        return false;
    // From here on the record is this window's, whatever the call does.
    m_job = job;
    const FaxSendCall call = FaxCallOf(job);
    // The worker gets its own copy of the call and never touches the window. The answer comes back
    // through OnSendDone.
    const bool started = RunBusy<FaxSendAnswer>([call] { return ServiceFaxSender().Send(call); },
                                                [this](FaxSendAnswer answer) { OnSendDone(answer); });
    if (!started) {
        // The worker of an earlier call never came back: this fax was not
        // sent, and its record stays "未知" until it is checked.
        OnSendDone(FaxSendAnswer{-1, CallOutcome::NoAnswer});
    }
    return true;
}

void CDlgSendFax::OnSendDone(const FaxSendAnswer& answer) {
    const FaxSendResult result = FinishFaxSend(g_pDB, m_job, answer);
    // During a quit, no message box is shown, but the outcome is still recorded and emitted.
    if (!Quitting()) {
        const SmsEndMessage message = FaxEndMessage(result.outcome);
        ShowMessageBox(message.text, mb::Ok | message.icon);
    }
    emit sendFinished(result);
    // Sent, failed or unknown: the job is on record and the window is done.
    done(1003);
}

void CDlgSendFax::OnSendNow() {
    SendFax(QString());
}

void CDlgSendFax::OnTimingSend() {
    if (IsBusy())
        return;
    CDlgMSGTimeSend picker(this);
    if (RunModal(picker) == IDOK)
        SendFax(picker.ChosenTime());
}

void CDlgSendFax::OnSaveDraft() {
    if (IsBusy())
        return;
    FaxJob job = CurrentJob(QString());
    // Unlike a send, whose checks are left to PrepareFaxSend, a draft is refused here when either
    // the document or the number list is empty.
    if (job.path.isEmpty() || job.numbers.empty()) {
        ShowMessageBox(tr("号码列表和文件都不能为空"), mb::Ok | mb::IconWarning);
        return;
    }
    // A failed save keeps the window open with everything in it (the
    // writer's message told why).
    if (!SaveFaxRecord(g_pDB, job, true, QDateTime::currentDateTime()))
        return;
    // m_job takes the written job only after a successful save. A save after a failed one
    // therefore still starts from the earlier record.
    m_job = job;
    ShowMessageBox(LoadStr(267), mb::Ok | mb::IconInformation);
    done(IDOK);
}

void CDlgSendFax::OnReportPage() {
    OpenDeploymentReportPage(DeploymentKey::FaxReportUrl);
}
