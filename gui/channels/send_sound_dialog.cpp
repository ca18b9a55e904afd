/*
 * Runs the voice-message composer: a list of numbers filtered to those a voice message may go to,
 * a subject, a caller number, and either a .wav sound (picked or recorded) or a text, each
 * excluding the other. The first show runs OnInitDialog, which loads a stored attachment and, 50
 * ms later, takes in the contact selection and triples the opener set beforehand; each intake step
 * filters the newly added rows. Sending checks the fields, builds one VoiceJob with all numbers as
 * a single batch and hands them to a VoiceFollowUp held in m_send. OnSendFinished releases that
 * object, reports the outcome and closes the window. SetBusy, through OnBusyChanged and
 * UpdateControls, locks the fields and send buttons while a send runs.
 */
#include "gui/channels/send_sound_dialog.h"

#include "channels/mms_numbers.h"
#include "channels/voice_numbers.h"
#include "contacts/address_list.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/service_pages.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/channels/composer_intake.h"
#include "gui/channels/rec_sound_dialog.h"
#include "gui/channels/res_book_dialog.h"
#include "gui/contacts/add_tel_code_dialog.h"
#include "gui/contacts/address_list_dialog.h"
#include "gui/contacts/contact_editor.h"
#include "gui/shell/app_control.h"
#include "gui/shell/gui_globals.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/deployment_pages.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"
#include "sms/number_rules.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"
#include "sms/sms_submission.h"
#include "sms/voice_followup.h"

#include "ui_send_sound_dialog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Replaces every "%d" in the text with n, the way MmsNumbered does for the MMS composer.
QString VoiceNumbered(QString text, int n) {
    return text.replace(QLatin1String("%d"), QString::number(n));
}

// The box behind a read-only sound or text: the colour of a disabled field.
constexpr char kLockedStyle[] = "background-color: rgb(239, 239, 227);";

} // namespace

// OnRecord calls the recorder through this static and does nothing when it is empty. By default it
// returns the recorded file's path only on a result of 1003, otherwise an empty string.
CDlgSendSound::SoundRecorder CDlgSendSound::s_recordSound = [](QWidget* parent) {
    CdlgRecSound recorder(parent);
    return RunModal(recorder) == 1003 ? recorder.FilePath() : QString();
};

// m_list is built in the initializer list, so it exists before the rows and intake objects that
// take it by reference.
CDlgSendSound::CDlgSendSound(QWidget* parent)
    : ChannelComposer(parent), m_ui(std::make_unique<Ui::CDlgSendSound>()),
      m_list(std::make_unique<VIRTUAL_LIST_BUF>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    m_rows = std::make_unique<VoiceComposerRows>(*m_list);
    m_intake = std::make_unique<ComposerIntake>(*m_list);
    // Each intake step reaches OnIntakeStepped, which filters the rows that step added.
    connect(m_intake.get(), &ComposerIntake::stepped, this, &CDlgSendSound::OnIntakeStepped);

    ComposerParts parts;
    parts.banner = m_ui->banner;
    parts.chargeNote = m_ui->exclusiveNote;
    parts.countLine = m_ui->countLine;
    parts.countPattern = tr("号码列表 共 %d 条记录");
    parts.list = m_ui->numberList;
    parts.columns = {tr("手机号码"), tr("联系人")};
    parts.rows = m_rows.get();
    parts.sendButtons = {m_ui->sendNow, m_ui->timingSend, m_ui->saveDraft};
    parts.lockedWhileBusy = {m_ui->addNumber, m_ui->addRecipient, m_ui->agree, m_ui->clearAttachment};
    SetupComposer(parts);
    // The clear button stays hidden until a sound or a text is present.
    m_ui->clearAttachment->setVisible(false);

    connect(m_ui->addNumber, &QPushButton::clicked, this, &CDlgSendSound::OnAddNumber);
    connect(m_ui->addRecipient, &QPushButton::clicked, this, &CDlgSendSound::OnAddRecipient);
    connect(m_ui->sendNow, &QPushButton::clicked, this, &CDlgSendSound::OnSendNow);
    connect(m_ui->timingSend, &QPushButton::clicked, this, &CDlgSendSound::OnTimingSend);
    connect(m_ui->saveDraft, &QPushButton::clicked, this, &CDlgSendSound::OnSaveDraft);
    connect(m_ui->pickSound, &QPushButton::clicked, this, &CDlgSendSound::OnPickSound);
    connect(m_ui->record, &QPushButton::clicked, this, &CDlgSendSound::OnRecord);
    connect(m_ui->clearAttachment, &QPushButton::clicked, this, &CDlgSendSound::OnClearAttachment);
    connect(m_ui->reportPage, &QPushButton::clicked, this, &CDlgSendSound::OnReportPage);
    connect(m_ui->balance, &QPushButton::clicked, this, &CDlgSendSound::OnBalance);
    connect(m_ui->statement, &QPushButton::clicked, this, &CDlgSendSound::OnStatement);
    connect(m_ui->text, &QTextEdit::textChanged, this, &CDlgSendSound::OnTextChanged);
    // This dialog filters these two boxes' events. eventFilter turns their focus changes into the
    // sound/text switching.
    m_ui->text->installEventFilter(this);
    m_ui->soundPath->installEventFilter(this);
}

CDlgSendSound::~CDlgSendSound() {
    // The list widget is detached from this window first, so it does not call back while the
    // members below are torn down.
    m_ui->numberList->SetOwner(nullptr);
    // The send joins its worker; it must go before the list it read.
    m_send.reset();
    m_intake.reset();
}

QString CDlgSendSound::ContentText() const {
    // The text and the subject are joined with no separator.
    return m_ui->text->toPlainText() + m_ui->subject->text();
}

// ---- what the opener sets -----------------------------------------------------

void CDlgSendSound::SetRecipientSource(const ContactSelection* selection) {
    m_selection = selection;
}

void CDlgSendSound::SetNumberTriples(const QStringList& triples) {
    // Calls accumulate. The triples wait until OnTimer1 takes them.
    m_triples += triples;
}

void CDlgSendSound::SetSubject(const QString& subject) {
    m_subject = subject;
}

void CDlgSendSound::SetStoredRecord(int sendId, bool editExisting) {
    m_sendId = sendId;
    // Editing an existing record needs a positive id. m_sendId is still kept for loading the
    // attachment when editExisting is false.
    m_editExisting = editExisting && sendId > 0;
}

// ---- opening ------------------------------------------------------------------

void CDlgSendSound::showEvent(QShowEvent* event) {
    // OnInitDialog runs only on the first show.
    if (!m_initialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgSendSound::OnInitDialog() {
    if (m_initialized)
        return;
    m_initialized = true;
    if (m_sendId > 0)
        LoadStoredAttachment();
    m_ui->subject->setText(m_subject);
    m_ui->callerNumber->setText(VoiceFollowUpCallerNumber());
    UpdateTextLabel();
    UpdateNumberCount();
    // The recipients are taken once the window is up.
    QTimer::singleShot(50, this, &CDlgSendSound::OnTimer1);
}

void CDlgSendSound::LoadStoredAttachment() {
    // Only the first row for the record is read.
    SqlStatement st(g_pDB, "SELECT soundFileFullPath,txtContent FROM attachmentContent WHERE sendID=?1");
    st.bind(1, m_sendId);
    if (!st.ok() || st.step() != SQLITE_ROW)
        return;
    const QString sound = st.qtext(0);
    const QString text = st.qtext(1);
    // A stored sound wins over stored text. Text goes through OnTextFocusOut so the buttons switch
    // as if the user had left the box.
    if (!sound.isEmpty()) {
        UseSoundFile(sound);
    } else if (!text.isEmpty()) {
        m_ui->text->setPlainText(text);
        OnTextFocusOut();
    }
}

void CDlgSendSound::OnTimer1() {
    // Marks where this intake's rows begin, so OnIntakeStepped filters only rows after it.
    m_intakeFrom = m_list->GetCount();
    if (m_selection)
        m_intake->Recipients().AddSelection(g_pDB, *m_selection);
    if (!m_triples.isEmpty()) {
        // The triples are copied and cleared before use, so a second call cannot add them again.
        const QStringList triples = m_triples;
        m_triples.clear();
        OnAddNumbers(triples);
    }
    StartIntake();
}

// ---- recipients ---------------------------------------------------------------

bool CDlgSendSound::IntakeRunning() const {
    return m_intake->Running();
}

void CDlgSendSound::StartIntake() {
    if (m_intake->Start())
        UpdateControls();
}

void CDlgSendSound::OnIntakeStepped() {
    // The contacts come in by the general rules; a voice message goes only
    // to mobile and fixed-line numbers.
    FilterVoiceNumbers(*m_list, m_intakeFrom);
    // The mark moves to the new end, so each step filters only its own rows. With 10 rows and 5
    // added, rows 10 to 14 are filtered and the mark becomes 15.
    m_intakeFrom = m_list->GetCount();
    UpdateNumberCount();
    UpdateControls();
}

void CDlgSendSound::OnAddNumbers(const QStringList& triples) {
    // From the last triple to the first, each through the voice rules: of a
    // number handed over twice the later row's name is kept.
    AppendTriples(triples);
    UpdateNumberCount();
}

void CDlgSendSound::ReceivePickedContacts(const std::vector<PickedContact>& contacts) {
    OnAddNumbers(PickedContactTriples(contacts));
}

void CDlgSendSound::OnAddNumber() {
    if (IsBusy())
        return;
    CDlgAddTelCode entry(this);
    entry.m_numberList = m_list.get();
    // Rows from `before` on are filtered whatever the dialog returns, since it writes into m_list
    // directly.
    const int before = m_list->GetCount();
    const int result = RunModal(entry);
    // Typed numbers are taken by the general rules: keep the voice ones.
    FilterVoiceNumbers(*m_list, before);
    if (result == 1003)
        UpdateNumberCount();
}

void CDlgSendSound::OnAddRecipient() {
    if (IsBusy())
        return;
    CDlgAddressList picker(this);
    picker.m_forVoice = true;
    picker.m_receiver = this;
    if (RunModal(picker) == 1003)
        UpdateNumberCount();
}

void CDlgSendSound::UpdateNumberCount(int n) {
    UpdateCount();
    const int rows = n < 0 ? m_list->GetCount() : n;
    // The charge is kVoiceChargePerNumber times the row count.
    m_ui->chargeLine->setText(VoiceNumbered(tr("本次按 %d 条扣费."), kVoiceChargePerNumber * rows));
}

void CDlgSendSound::AddListMenuEntries(QMenu& menu, int hitRow) {
    bool named = false;
    // hitRow is negative when no row lies under the cursor. Then remove and save are disabled.
    if (hitRow >= 0) {
        QString name;
        named = m_list->GetRow(hitRow, nullptr, &name) && !name.isEmpty();
    }
    QAction* remove = menu.addAction(tr("移出发送列表"));
    remove->setEnabled(hitRow >= 0);
    connect(remove, &QAction::triggered, this,
            [this] { OnListMenuCommand(int(VoiceListCommand::RemoveSelected)); });
    menu.addSeparator();
    QAction* save = menu.addAction(tr("保存联系人"));
    save->setEnabled(hitRow >= 0 && !named);
    connect(save, &QAction::triggered, this,
            [this] { OnListMenuCommand(int(VoiceListCommand::SaveContact)); });
}

void CDlgSendSound::OnListMenuCommand(int id) {
    if (IsBusy())
        return;
    const std::vector<int> selected = SelectedRows();
    switch (static_cast<VoiceListCommand>(id)) {
    case VoiceListCommand::RemoveSelected:
        m_rows->Remove(selected);
        break;
    case VoiceListCommand::SaveContact:
        // If no contact editor was opened, the selection and count stay as they were.
        if (!OpenNewContactEditorForListedNumber(this, *m_list, selected))
            return;
        break;
    default:
        return;
    }
    if (QItemSelectionModel* selection = m_ui->numberList->selectionModel())
        selection->clearSelection();
    UpdateNumberCount();
}

// ---- sound and text -------------------------------------------------------------

void CDlgSendSound::OnPickSound() {
    if (IsBusy())
        return;
    const QString path = ChooseOpenFile(this, tr("语音文件(*.wav)|*.wav;|"));
    if (path.isEmpty())
        return;
    // The suffix is compared in upper case, so "a.Wav" is accepted and "a.mp3" refused.
    if (QFileInfo(path).suffix().toUpper() != QLatin1String("WAV")) {
        ShowMessageBox(tr("只支持wav文件."), mb::Ok | mb::IconWarning);
        return;
    }
    UseSoundFile(path);
}

void CDlgSendSound::OnRecord() {
    if (IsBusy() || !s_recordSound)
        return;
    const QString path = s_recordSound(this);
    if (!path.isEmpty())
        UseSoundFile(path);
}

void CDlgSendSound::UseSoundFile(const QString& path) {
    m_ui->soundPath->setText(path);
    // An empty path only clears the sound box and leaves the text state alone.
    if (path.isEmpty())
        return;
    // Sound and text exclude each other: the text goes.
    {
        // With signals blocked, clearing the text does not run OnTextChanged, so the label is
        // updated explicitly.
        const QSignalBlocker blocker(m_ui->text);
        m_ui->text->clear();
    }
    UpdateTextLabel();
    m_ui->text->setReadOnly(true);
    m_ui->text->setStyleSheet(QLatin1String(kLockedStyle));
    // Pick and record stay enabled, so another sound can replace this one.
    m_ui->pickSound->setEnabled(true);
    m_ui->record->setEnabled(true);
    m_ui->clearAttachment->setText(tr("清空附件"));
    m_ui->clearAttachment->setVisible(true);
}

void CDlgSendSound::OnClearAttachment() {
    if (IsBusy())
        return;
    // Clears both the sound and the text, and unlocks the text box again.
    m_ui->soundPath->clear();
    {
        const QSignalBlocker blocker(m_ui->text);
        m_ui->text->clear();
    }
    UpdateTextLabel();
    m_ui->text->setReadOnly(false);
    m_ui->text->setStyleSheet(QString());
    m_ui->clearAttachment->setVisible(false);
    m_ui->pickSound->setEnabled(true);
    m_ui->record->setEnabled(true);
}

void CDlgSendSound::UpdateTextLabel() {
    // Counts the characters left under kVoiceTextMax, in QString units.
    const int left = kVoiceTextMax - static_cast<int>(m_ui->text->toPlainText().size());
    m_ui->textLabel->setText(VoiceNumbered(tr("文本:\n(%d字)"), left));
}

void CDlgSendSound::OnTextChanged() {
    const QString text = m_ui->text->toPlainText();
    // An overflow, for example from a paste, is cut to the first kVoiceTextMax characters. The
    // cursor is then moved to the end.
    if (text.size() > kVoiceTextMax) {
        // The cut must not come back here: one warning for one paste.
        {
            const QSignalBlocker blocker(m_ui->text);
            m_ui->text->setPlainText(text.left(kVoiceTextMax));
            m_ui->text->moveCursor(QTextCursor::End);
        }
        UpdateTextLabel();
        ShowMessageBox(VoiceNumbered(tr("文本内容不能超过%d字."), kVoiceTextMax), mb::Ok | mb::IconWarning);
        return;
    }
    UpdateTextLabel();
}

void CDlgSendSound::OnTextFocusOut() {
    const bool hasText = !m_ui->text->toPlainText().isEmpty();
    if (hasText) {
        m_ui->pickSound->setEnabled(false);
        m_ui->record->setEnabled(false);
        m_ui->clearAttachment->setText(tr("清空文本"));
        m_ui->clearAttachment->setVisible(true);
    } else if (m_ui->soundPath->text().isEmpty()) {
        m_ui->pickSound->setEnabled(true);
        m_ui->record->setEnabled(true);
        m_ui->clearAttachment->setVisible(false);
    }
}

void CDlgSendSound::OnTextFocusIn() {
    // A sound is chosen: the text cannot be typed.
    if (!m_ui->soundPath->text().isEmpty())
        FocusLater(m_ui->sendNow);
}

void CDlgSendSound::OnSoundBoxFocusIn() {
    // Focus entering the sound box is sent on: to send-now when a sound or text exists, otherwise
    // to the pick button.
    const bool filled = !m_ui->soundPath->text().isEmpty() || !m_ui->text->toPlainText().isEmpty();
    FocusLater(filled ? static_cast<QWidget*>(m_ui->sendNow) : m_ui->pickSound);
}

void CDlgSendSound::FocusLater(QWidget* target) {
    // A focus move inside a focus event would confuse Qt's own bookkeeping.
    QPointer<QWidget> guard(target);
    // The zero-delay timer runs after the current event. The guard becomes null if the widget is
    // destroyed, and disabled or hidden targets are skipped.
    QTimer::singleShot(0, this, [guard] {
        if (guard && guard->isEnabled() && guard->isVisible())
            guard->setFocus();
    });
}

bool CDlgSendSound::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->text) {
        if (event->type() == QEvent::FocusIn)
            OnTextFocusIn();
        else if (event->type() == QEvent::FocusOut)
            OnTextFocusOut();
    } else if (watched == m_ui->soundPath && event->type() == QEvent::FocusIn) {
        OnSoundBoxFocusIn();
    }
    // The filter only observes and never consumes an event.
    return QDialog::eventFilter(watched, event);
}

// ---- checks and sending ---------------------------------------------------------

bool CDlgSendSound::CheckBeforeSend() {
    // A true result means the send must stop. Only the first failing check shows its box.
    if (m_list->GetCount() == 0) {
        ShowMessageBox(LoadStr(274), mb::Ok | mb::IconWarning);
        return true;
    }
    if (m_ui->subject->text().isEmpty()) {
        ShowMessageBox(LoadStr(275), mb::Ok | mb::IconWarning);
        return true;
    }
    if (m_ui->soundPath->text().isEmpty() && m_ui->text->toPlainText().isEmpty()) {
        ShowMessageBox(tr("发送内容不能为空"), mb::Ok | mb::IconWarning);
        return true;
    }
    if (!m_ui->agree->isChecked()) {
        ShowMessageBox(tr("请先阅读并同意语音短信信息安全责任书"), mb::Ok | mb::IconWarning);
        return true;
    }
    return false;
}

void CDlgSendSound::SaveCallerNumber() {
    // The caller number is written on every send, timing and draft attempt, even when the later
    // checks fail.
    ini::WriteString(g_strAccountIni, QStringLiteral("Voice"), QStringLiteral("VoiceNum"),
                     m_ui->callerNumber->text());
}

void CDlgSendSound::OnSendNow() {
    if (IsBusy() || IntakeRunning())
        return;
    SendSound(QString());
}

void CDlgSendSound::OnTimingSend() {
    if (IsBusy() || IntakeRunning())
        return;
    // Saved before the picker, so it is kept even if the user cancels.
    SaveCallerNumber();
    CDlgMSGTimeSend picker(this);
    if (RunModal(picker) != IDOK || picker.ChosenTime().isEmpty())
        return;
    SendSound(picker.ChosenTime());
}

bool CDlgSendSound::SendSound(const QString& sendTime) {
    if (IsBusy() || IntakeRunning())
        return false;
    SaveCallerNumber();
    if (CheckBeforeSend())
        return false;
    // Each number counts 20. Computed in 64 bits, 50,000,000 numbers give 1,000,000,000, which is
    // over 999,999,999 and refused.
    if (20LL * m_list->GetCount() > 999999999LL) {
        ShowMessageBox(LoadStr(241), mb::Ok);
        LogWriteString(g_logRun, QStringLiteral("ERROR,余额不足，返回！"));
        return false;
    }
    // Asked as every other composer asks: a voice send is charged too.
    if (ShowMessageBox(SendQuestionText(sendTime), mb::YesNo | mb::IconQuestion) != IDYES)
        return false;
    VoiceJob job;
    job.subject = m_ui->subject->text();
    job.soundPath = m_ui->soundPath->text();
    job.text = m_ui->text->toPlainText();
    job.sendTime = sendTime;
    job.callerNumber = m_ui->callerNumber->text();
    // The record id is passed only when editing an existing record; otherwise 0.
    job.editId = m_editExisting ? m_sendId : 0;
    // Every listed number goes in one batch.
    std::vector<std::vector<SmsRecipient>> batches{BuildRecipients(*m_list)};

    // The busy state is set before the start and undone if Start fails.
    SetBusy(true);
    m_send = std::make_unique<VoiceFollowUp>(std::make_unique<ServiceVoiceSender>(), this);
    // Connected before Start, so even a finish emitted while starting reaches OnSendFinished.
    connect(m_send.get(), &VoiceFollowUp::finished, this, &CDlgSendSound::OnSendFinished);
    if (!m_send->Start(std::move(batches), std::move(job))) {
        m_send.reset();
        SetBusy(false);
        return false;
    }
    return true;
}

void CDlgSendSound::AbandonForQuit() {
    if (m_send)
        m_send->Abandon();
}

void CDlgSendSound::OnSendFinished(const VoiceFollowUpResult& result) {
    qint64 lastId = 0;
    if (m_send) {
        // The id is read before the object is released.
        lastId = m_send->LastSendId();
        // The send emits from its own handler: it is released later.
        m_send.release()->deleteLater();
    }
    if (lastId > 0)
        m_sendId = static_cast<int>(lastId);
    // The busy state is cleared before the quitting check, so it is reset on every path.
    SetBusy(false);
    if (Quitting()) {
        done(IDCANCEL);
        return;
    }
    if (result.stoppedByWriteFailure) {
        // Nothing was recorded, so nothing went out: the job stays here to
        // be sent again (the writer showed what failed).
        emit sendFinished(false);
        return;
    }
    // Any sent batch counts as success. Otherwise an unknown outcome is reported, and otherwise
    // refusals not yet shown.
    if (result.sentBatches > 0) {
        ShowMessageBox(LoadStr(280), mb::Ok | mb::IconInformation);
    } else if (result.unknownBatches > 0) {
        SmsSubmitResult unknown;
        // A result with one unknown outcome is built so the SMS end messages supply the wording.
        // The first of them is shown.
        unknown.unknownCount = 1;
        const SmsEndMessage message = SmsSubmitEndMessages(unknown).front();
        ShowMessageBox(message.text, mb::Ok | message.icon);
    } else if (result.untoldRefusals > 0) {
        // A network error or a refusal code was shown by the call already.
        ShowMessageBox(tr("发送失败"), mb::Ok | mb::IconError);
    }
    // The signal reports success only when some batch was sent. The window closes with 1003 on all
    // these paths.
    emit sendFinished(result.sentBatches > 0);
    done(1003);
}

void CDlgSendSound::OnSaveDraft() {
    if (IsBusy() || IntakeRunning())
        return;
    SaveCallerNumber();
    // A draft needs the subject and numbers, but not a sound or text.
    if (m_ui->subject->text().isEmpty() || m_list->GetCount() == 0) {
        ShowMessageBox(tr("号码列表和主题都不能为空."), mb::Ok | mb::IconWarning);
        return;
    }
    SoundRecordInput input;
    input.numbers = BuildRecipients(*m_list);
    // The stored count is the charge per number times the numbers saved.
    input.info.count = kVoiceChargePerNumber * static_cast<int>(input.numbers.size());
    input.info.subject = m_ui->subject->text();
    input.info.content = m_ui->text->toPlainText();
    input.soundPath = m_ui->soundPath->text();
    input.editId = m_editExisting ? m_sendId : 0;
    const qint64 id = SaveSoundRecord(g_pDB, input, 1, 0, QDateTime::currentDateTime());
    if (id <= 0)
        return; // the writer said what failed; nothing here is lost
    // The new record's id is kept, then the window closes.
    m_sendId = static_cast<int>(id);
    ShowMessageBox(LoadStr(267), mb::Ok | mb::IconInformation);
    done(1003);
}

// ---- pages, balance, statement ----------------------------------------------------

void CDlgSendSound::OnReportPage() {
    OpenDeploymentReportPage(DeploymentKey::VoiceReportUrl);
}

void CDlgSendSound::OnStatement() {
    CDlgResBook statement(this);
    RunModal(statement);
}

// ---- busy state and closing ------------------------------------------------------

void CDlgSendSound::UpdateControls() {
    // The send buttons are enabled only when no send is running and no intake is running.
    const bool canSend = !IsBusy() && !IntakeRunning();
    for (QPushButton* button : {m_ui->sendNow, m_ui->timingSend, m_ui->saveDraft})
        button->setEnabled(canSend);
}

void CDlgSendSound::OnBusyChanged(bool busy) {
    m_ui->subject->setReadOnly(busy);
    m_ui->callerNumber->setReadOnly(busy);
    UpdateControls();
}

void CDlgSendSound::done(int result) {
    // The intake is stopped on every close before the base class closes the window.
    m_intake->Stop();
    ChannelComposer::done(result);
}
