/*
 * Composes an email to a list of addresses held in m_rows, which it shares with ChannelComposer.
 * Addresses come from the opener's triples, typed lines or the contact picker, and a stored record
 * can supply the attachment and body. SendMail validates the message, asks for confirmation,
 * checks the attachment and hands a MailSendRequest to a WindowJob worker. The worker opens its
 * own database connection and sends in batches, reporting progress in permille, and OnSendFinished
 * then reports the outcome and may close the window. The opener's setters must run before the
 * first show, because OnInitDialog reads them only once.
 */
#include "gui/channels/send_email_dialog.h"

#include "channels/mail_sending.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/log.h"
#include "core/service_pages.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/entry_dialogs.h"
#include "gui/shell/app_control.h"
#include "gui/shell/gui_globals.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "gui/widgets/worker_progress.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"
#include "sms/sms_submission.h"
#include "ui_send_email_dialog.h"

#include <QDateTime>
#include <QMenu>
#include <QPushButton>

#include <atomic>

namespace {

// Every "%d" in the pattern is replaced, not only the first.
QString MailNumbered(const QString& pattern, int n) {
    QString text = pattern;
    return text.replace(QStringLiteral("%d"), QString::number(n));
}

// What the worker hands back.
struct SendOutcome {
    // This is held through a shared_ptr so that the worker writes the result and the finish
    // callback reads it without touching the dialog from the worker thread.
    MailSendResult result;
};

} // namespace

CDlgSendEmail::CDlgSendEmail(QWidget* parent)
    : ChannelComposer(parent), m_ui(std::make_unique<Ui::CDlgSendEmail>()),
      m_job(std::make_unique<WindowJob>(this)) {
    m_ui->setupUi(this);
    ApplyControlIds(this);

    ComposerParts parts;
    parts.banner = m_ui->banner;
    parts.chargeNote = m_ui->chargeNote;
    parts.countLine = m_ui->countLine;
    parts.countPattern = tr("邮件地址列表 共 %d 条记录");
    parts.list = m_ui->addressList;
    parts.columns = {tr("邮件地址"), tr("联系人")};
    // The address column is 190 pixels wide and the contact column 80.
    parts.columnWidths = {95 * 2, 80};
    parts.rows = &m_rows;
    parts.sendButtons = {m_ui->reportPage, m_ui->timedSend, m_ui->sendNow, m_ui->balance, m_ui->saveDraft};
    parts.lockedWhileBusy = {m_ui->addAddress, m_ui->chooseAddress, m_ui->addAttachment,
                             m_ui->clearAttachment, m_ui->addressList};
    SetupComposer(parts);

    // The clear button stays hidden until an attachment path is set.
    m_ui->clearAttachment->setVisible(false);
    m_ui->progress->setVisible(false);
    connect(m_ui->addAddress, &QPushButton::clicked, this, &CDlgSendEmail::OnAddAddresses);
    connect(m_ui->chooseAddress, &QPushButton::clicked, this, &CDlgSendEmail::OnChooseContacts);
    connect(m_ui->addAttachment, &QPushButton::clicked, this, &CDlgSendEmail::OnAttachment);
    connect(m_ui->clearAttachment, &QPushButton::clicked, this, &CDlgSendEmail::OnClearAttachment);
    connect(m_ui->sendNow, &QPushButton::clicked, this, &CDlgSendEmail::OnSendNow);
    connect(m_ui->timedSend, &QPushButton::clicked, this, &CDlgSendEmail::OnTimingSend);
    connect(m_ui->saveDraft, &QPushButton::clicked, this, &CDlgSendEmail::OnSaveDraft);
    connect(m_ui->reportPage, &QPushButton::clicked, this, &CDlgSendEmail::OnReportPage);
    connect(m_ui->balance, &QPushButton::clicked, this, &CDlgSendEmail::OnBalance);
}

CDlgSendEmail::~CDlgSendEmail() {
    // The worker first: it may still hand back a result. A message in
    // transfer is given up on rather than waited for.
    if (m_abortTransfer)
        m_abortTransfer->Abort();
    m_job.reset();
    // The rows go with this object; the list must not ask for them after.
    m_ui->addressList->SetOwner(nullptr);
}

// Each triple is an address, a name and a third field that this dialog never reads.
void CDlgSendEmail::SetNumberTriples(const QStringList& triples) {
    m_triples = triples;
}

void CDlgSendEmail::SetAddresses(const QStringList& addresses) {
    m_triples.clear();
    for (const QString& a : addresses)
        m_triples << a << QString() << QString();
}

void CDlgSendEmail::SetSubject(const QString& subject) {
    m_openerSubject = subject;
}

// With a sendId above 0, OnInitDialog loads that record's attachment and body. editExisting
// additionally makes BuildRequest target that record.
void CDlgSendEmail::SetStoredRecord(int sendId, bool editExisting) {
    m_sendId = sendId;
    m_editExisting = editExisting;
}

// The timeouts are copied into each send's MailSubmitModule when SendMail starts it.
void CDlgSendEmail::SetTransferTimeouts(long connectMs, long totalMs) {
    m_connectMs = connectMs;
    m_totalMs = totalMs;
}

void CDlgSendEmail::showEvent(QShowEvent* event) {
    // This runs before the base showEvent and is guarded, so a later show does not add the triples
    // again.
    OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgSendEmail::OnInitDialog() {
    if (m_initialized)
        return;
    m_initialized = true;

    // The opener's triples, from the last complete one to the first.
    QStringList lines;
    QStringList names;
    // Integer division drops an incomplete trailing triple: 7 entries give k = 1 and 0, and the
    // seventh entry is ignored.
    for (qsizetype k = m_triples.size() / 3 - 1; k >= 0; --k) {
        lines << m_triples.at(3 * k).trimmed();
        names << m_triples.at(3 * k + 1);
    }
    if (!lines.isEmpty())
        AddAddressLines(lines, names);
    m_triples.clear();

    if (m_sendId > 0 && g_pDB) {
        SqlStatement st(g_pDB, "SELECT soundFileFullPath,txtContent FROM attachmentContent WHERE sendID=?1");
        st.bind(1, static_cast<int64_t>(m_sendId));
        // Only the first matching row is used.
        if (st.step() == SQLITE_ROW) {
            m_ui->attachment->setText(st.qtext(0));
            m_ui->body->setPlainText(st.qtext(1));
            m_ui->clearAttachment->setVisible(!m_ui->attachment->text().isEmpty());
        }
    }
    m_ui->subject->setText(m_openerSubject);
    // This is read from the account ini and written back by SaveReplyAddress on each send or draft
    // save.
    m_ui->replyAddress->setText(ini::ReadString(g_strAccountIni, QStringLiteral("EmailReplyAddress"),
                                                QStringLiteral("ReplyAddress")));
    UpdateCounts();
}

// ---- the list -------------------------------------------------------------------

int CDlgSendEmail::RowCount() const {
    return m_rows.Count();
}

QString CDlgSendEmail::RowAddress(int row) const {
    return m_rows.Cell(row, 0);
}

QString CDlgSendEmail::RowName(int row) const {
    return m_rows.Cell(row, 1);
}

void CDlgSendEmail::UpdateCounts() {
    UpdateCount();
    // The charge is recomputed from the row count every time the list changes, and SendMail's
    // limit check reads it.
    m_charge = MailCharge(RowCount());
    m_ui->chargeLine->setText(MailNumbered(tr("本次按 %d 条扣费."), m_charge));
}

// Returns the number of rows added. Blank lines are skipped silently, while malformed addresses
// are counted and reported together in one box.
int CDlgSendEmail::AddAddressLines(const QStringList& lines, const QStringList& names) {
    int refused = 0;
    int added = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString address = lines.at(i).trimmed();
        if (address.isEmpty())
            continue;
        if (!IsValidMailAddress(address)) {
            ++refused;
            continue;
        }
        // Names pair with lines by index; a line past the end of names gets an empty name.
        QString name = i < names.size() ? names.at(i) : QString();
        // The contact table is consulted only when the caller passed no names at all.
        if (names.isEmpty() && g_pDB) {
            SqlStatement st(g_pDB, "SELECT name,count(name) FROM CONTACTLIST WHERE eMail =?1");
            st.bind(1, address);
            if (st.step() == SQLITE_ROW)
                name = st.qtext(0);
        }
        m_rows.Append(address, name);
        ++added;
    }
    UpdateCounts();
    if (refused > 0)
        ShowMessageBox(MailNumbered(tr("有%d个邮件地址格式不正确，未添加。"), refused),
                       mb::Ok | mb::IconWarning);
    return added;
}

void CDlgSendEmail::OnAddAddresses() {
    if (IsBusy())
        return;
    CDlgAddMailAddr entry(this);
    if (RunModal(entry) != 1003)
        return;
    // The entry dialog's text is split on CRLF only.
    AddAddressLines(entry.m_text.split(QStringLiteral("\r\n")));
}

void CDlgSendEmail::OnChooseContacts() {
    if (IsBusy())
        return;
    CDlgAddressList picker(this);
    picker.m_forEmail = true;
    picker.m_receiver = this;
    // The picker delivers its contacts through ReceivePickedContacts, because m_receiver is set to
    // this; the counts are refreshed once more after OK.
    if (RunModal(picker) == 1003)
        UpdateCounts();
}

void CDlgSendEmail::ReceivePickedContacts(const std::vector<PickedContact>& contacts) {
    QStringList lines;
    QStringList names;
    for (const PickedContact& c : contacts) {
        lines << c.number;
        names << c.name;
    }
    AddAddressLines(lines, names);
}

void CDlgSendEmail::AddListMenuEntries(QMenu& menu, int hitRow) {
    // The shared entries, the filter named for addresses.
    ChannelComposer::AddListMenuEntries(menu, hitRow);
    const QList<QAction*> actions = menu.actions();
    // This relies on the duplicate filter being the last entry the base menu adds.
    if (!actions.isEmpty())
        actions.last()->setText(tr("过滤重复邮件地址"));
}

void CDlgSendEmail::OnListMenuCommand(int id) {
    ChannelComposer::OnListMenuCommand(id);
    UpdateCounts();
}

// ---- the attachment ---------------------------------------------------------------

void CDlgSendEmail::OnAttachment() {
    if (IsBusy())
        return;
    const QString path = ChooseOpenFile(this, tr("文件(*.*)|*.*;|"));
    if (path.isEmpty())
        return;
    // Only the file type is refused here; the size and readability are checked again when sending.
    if (CheckMailAttachment(path) == MailAttachmentCheck::WrongType) {
        ShowMessageBox(MailAttachmentCheckText(MailAttachmentCheck::WrongType), mb::Ok | mb::IconWarning);
        return;
    }
    m_ui->attachment->setText(path);
    m_ui->clearAttachment->setVisible(!path.isEmpty());
}

void CDlgSendEmail::OnClearAttachment() {
    m_ui->attachment->clear();
    m_ui->clearAttachment->setVisible(false);
}

// ---- sending ----------------------------------------------------------------------

bool CDlgSendEmail::Validate() {
    if (RowCount() == 0) {
        ShowMessageBox(LoadStr(274), mb::Ok | mb::IconWarning);
        return false;
    }
    // A line break in the subject would end its header.
    QString subject = m_ui->subject->text();
    // CR and LF each become a space, so "a\r\nb" becomes "a  b".
    subject.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (subject != m_ui->subject->text())
        m_ui->subject->setText(subject);
    if (subject.isEmpty()) {
        ShowMessageBox(LoadStr(275), mb::Ok | mb::IconWarning);
        return false;
    }
    const QString reply = m_ui->replyAddress->text().trimmed();
    // An empty reply address is allowed.
    if (!reply.isEmpty() && !IsValidMailAddress(reply)) {
        ShowMessageBox(tr("回复地址格式不正确"), mb::Ok | mb::IconWarning);
        return false;
    }
    return true;
}

MailSendRequest CDlgSendEmail::BuildRequest(const QString& sendTime) const {
    MailSendRequest request;
    const AccountFields account = g_pAccount.get();
    request.job.account = account[kAccountSerial];
    request.job.replyAddress = m_ui->replyAddress->text().trimmed();
    // qMax maps -1 (no item selected) to "0".
    request.job.importance = QString::number(qMax(0, m_ui->importance->currentIndex()));
    request.job.format = QString::number(qMax(0, m_ui->format->currentIndex()));
    request.job.subject = m_ui->subject->text();
    request.job.attachmentPath = m_ui->attachment->text();
    request.job.sendTime = sendTime;
    request.job.body = m_ui->body->toPlainText();
    request.password = account[kAccountPassword];
    request.recipients.reserve(static_cast<size_t>(RowCount()));
    for (int row = 0; row < RowCount(); ++row) {
        SmsRecipient r;
        r.number = RowAddress(row).toStdString();
        r.name = RowName(row);
        request.recipients.push_back(std::move(r));
    }
    // Only with both set does the send overwrite the stored record; otherwise it makes new
    // records.
    if (m_editExisting && m_sendId > 0)
        request.editSendId = m_sendId;
    return request;
}

void CDlgSendEmail::SaveReplyAddress() {
    ini::WriteString(g_strAccountIni, QStringLiteral("EmailReplyAddress"), QStringLiteral("ReplyAddress"),
                     m_ui->replyAddress->text().trimmed());
}

void CDlgSendEmail::OnBusyChanged(bool busy) {
    m_ui->progress->setVisible(busy);
    if (!busy)
        m_ui->progress->reset();
}

bool CDlgSendEmail::SendMail(const QString& sendTime) {
    if (IsBusy() || !Validate())
        return false;
    // Above this charge the send is refused with a balance message before any confirmation is
    // asked.
    if (m_charge > 999999999) {
        ShowMessageBox(LoadStr(241), mb::Ok);
        LogWriteString(g_logRun, QStringLiteral("ERROR,余额不足，返回！"));
        return false;
    }
    if (ShowMessageBox(SendQuestionText(sendTime), mb::YesNo | mb::IconQuestion) != IDYES)
        return false;
    MailSendRequest request = BuildRequest(sendTime);
    // The attachment is checked again at send time, because the file may have changed since it was
    // picked; its size goes into the request.
    if (!request.job.attachmentPath.isEmpty()) {
        qint64 size = 0;
        const MailAttachmentCheck check = CheckMailAttachment(request.job.attachmentPath, &size);
        if (check != MailAttachmentCheck::Ok) {
            ShowMessageBox(MailAttachmentCheckText(check), mb::Ok | mb::IconWarning);
            LogWriteString(g_logRun, check == MailAttachmentCheck::TooLarge
                                         ? QStringLiteral("ERROR,SendMail 附件大小超过2M. ")
                                         : QStringLiteral("ERROR,SendMail 读取附件失败. "));
            return false;
        }
        request.job.attachmentSize = size;
    }
    // The reply address is saved before the send starts, so it is kept even if the send fails.
    SaveReplyAddress();
    SetBusy(true);
    const int rows = RowCount();
    // Progress runs in permille, from 0 to 1000.
    m_ui->progress->setRange(0, 1000);
    m_ui->progress->setValue(0);

    auto outcome = std::make_shared<SendOutcome>();
    auto progress = QueuedPermilleProgress(
        this, [this](int permille) { m_ui->progress->setValue(permille); }, m_job->StopFlag());
    // The values the worker needs are copied into locals, so the worker lambda never reads members
    // of the dialog.
    const QString dbPath = SystemDatabasePath();
    const long connectMs = m_connectMs;
    const long totalMs = m_totalMs;
    // The same abort object is held by the module and by the dialog, so the destructor or
    // AbandonForQuit can cut off the transfer in progress.
    auto abort = std::make_shared<MailTransferAbort>();
    m_abortTransfer = abort;
    m_job->Run(
        [outcome, request = std::move(request), progress, dbPath, rows, connectMs, totalMs, abort] {
            const OwnConnection db = OpenOwnConnection(dbPath);
            if (!db) {
                // A connection failure leaves sendIds empty, and OnSendFinished then keeps the
                // window open even when a close was requested.
                outcome->result.writeFailed = true;
                return false;
            }
            MailSubmitModule module;
            module.SetTimeouts(connectMs, totalMs);
            module.SetAbort(abort);
            outcome->result = SendMailBatches(db.get(), module, request,
                                              [&progress, rows](int done) { return progress(done, rows); });
            return true;
        },
        [this, outcome](bool) { OnSendFinished(outcome->result); });
    return true;
}

void CDlgSendEmail::OnSendFinished(const MailSendResult& result) {
    SetBusy(false);
    m_abortTransfer.reset();
    if (!result.sendIds.empty()) {
        // The record this window was opened on now holds the first batch;
        // a later send of this window makes records of its own.
        m_editExisting = false;
        // The first batch's record becomes this window's record.
        m_sendId = static_cast<int>(result.sendIds.front());
    }
    if (Quitting()) {
        // Nobody is there to read a box; the records tell what happened.
        done(1002);
        return;
    }
    for (const SmsEndMessage& m : MailSendEndMessages(result))
        ShowMessageBox(m.text, mb::Ok | m.icon);
    // True only when there was no connect or write failure and no batch failed or ended unknown.
    emit sendFinished(!result.connectFailed && !result.writeFailed && result.failedBatches == 0 &&
                      result.unknownBatches == 0);
    // Closed by the user while it sent: it closes now, unless nothing of the
    // send reached the record and the window is all there is.
    if (CloseAfterSend() && !(result.writeFailed && result.sendIds.empty()))
        done(1002);
}

void CDlgSendEmail::OnSendNow() {
    SendMail(QString());
}

void CDlgSendEmail::OnTimingSend() {
    if (IsBusy())
        return;
    CDlgMSGTimeSend picker(this);
    // Both IDOK and a non-empty time are required; otherwise nothing is sent.
    if (RunModal(picker) != IDOK || picker.ChosenTime().isEmpty())
        return;
    SendMail(picker.ChosenTime());
}

void CDlgSendEmail::OnSaveDraft() {
    if (IsBusy() || !Validate() || !g_pDB)
        return;
    const MailSendRequest request = BuildRequest(QString());
    qint64 sendId = 0;
    ChannelWriteError error = ChannelWriteError::None;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The draft is stored with the current local time, and the request built with an empty send
    // time.
    if (!SaveEmailDraft(g_pDB, request, now, &sendId, &error)) {
        // Nothing is lost: the window stays open with everything in it.
        const QString text = ChannelWriteErrorText(error, kSendTypeEmail);
        if (!text.isEmpty())
            ShowMessageBox(text, mb::Ok | mb::IconError);
        return;
    }
    SaveReplyAddress();
    ShowMessageBox(LoadStr(267), mb::Ok | mb::IconInformation);
    // A saved draft ends with 1003, while a send that closes the window ends with 1002.
    done(1003);
}

void CDlgSendEmail::OnReportPage() {
    OpenDeploymentReportPage(DeploymentKey::MailReportUrl);
}

// ---- closing ------------------------------------------------------------------------

void CDlgSendEmail::accept() {}

QString CDlgSendEmail::ContentText() const {
    return m_ui->body->toPlainText();
}

void CDlgSendEmail::reject() {
    // A send in flight is not cut off: its batch's outcome would be lost.
    // A quit of the program, or the user's close, stops it after that batch
    // (the rest is recorded as failed); a quit gives up on that batch when it
    // takes too long.
    ChannelComposer::reject();
}

void CDlgSendEmail::StopAfterWorkInFlight() {
    // This sets the same stop flag the progress callback was given, so the worker stops after the
    // batch in progress.
    m_job->RequestStop();
}

void CDlgSendEmail::AbandonForQuit() {
    // The message in transfer is cut off: its batch is recorded as unknown
    // when it went out whole, else as failed, and the send then ends.
    if (m_abortTransfer)
        m_abortTransfer->Abort();
}
