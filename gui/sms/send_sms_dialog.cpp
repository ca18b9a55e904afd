// The SMS composer's window: its controls and modes set up, what the opener
// hands in, the busy state and what the closing stops. Taking in
// numbers, counting the text and sending live in send_sms_intake.cpp,
// send_sms_text.cpp and send_sms_send.cpp.
#include "gui/sms/send_sms_dialog.h"

#include "contacts/field_settings.h"
#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/net_messages.h"
#include "core/sql.h"
#include "gui/automation/holiday_dialog.h"
#include "gui/channels/composer_intake.h"
#include "gui/shell/app_control.h"
#include "gui/shell/gui_globals.h"
#include "gui/sms/msg_lib_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "service/web_service_client.h"
#include "sms/number_import.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"
#include "sms/sms_submission.h"
#include "sms/voice_followup.h"

#include "ui_send_sms_dialog.h"

#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

// A nonzero numberListSource picks VIRTUAL_LIST_BUF and zero picks VIRTUAL_LIST_PERMSG. The list
// is made before m_intake, which is built over it.
CDlgSendSMS::CDlgSendSMS(QWidget* parent, int numberListSource)
    : ComposerWindow(parent, IDCANCEL, false), m_ui(std::make_unique<Ui::CDlgSendSMS>()),
      m_numberListSource(numberListSource) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    if (numberListSource)
        m_list = std::make_unique<VIRTUAL_LIST_BUF>();
    else
        m_list = std::make_unique<VIRTUAL_LIST_PERMSG>();
    // The intake reports each slice of recipients through `stepped` and the text import's byte
    // progress through `importStepped`.
    m_intake = std::make_unique<ComposerIntake>(*m_list);
    connect(m_intake.get(), &ComposerIntake::stepped, this, &CDlgSendSMS::OnIntakeStepped);
    connect(m_intake.get(), &ComposerIntake::importStepped, this, &CDlgSendSMS::OnImportStepped);

    // Enter belongs to the content box; no button is pressed by it.
    UnsetDefaultButtons();

    CVirtualListCtrl* list = m_ui->numberList;
    list->InsertColumn(0, tr("手机或小灵通"), 130);
    list->InsertColumn(1, tr("联系人"), 110);
    list->SetSortingOn(false);
    list->SetOwner(this);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &CDlgSendSMS::OnListContextMenu);

    m_ui->content->setFont(g_fontNormal);
    m_ui->preview->setFont(g_fontNormal);
    m_ui->preview->setReadOnly(true);
    m_ui->signature->setReadOnly(true);
    // The bar only shows while a text file is being imported (see OnImportStepped).
    m_ui->progress->setVisible(false);
    // These are the mode-specific controls. They start hidden, and OnInitDialog shows those that
    // the customise flag, net-message mode, personalised mode or survey mode needs.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->markLabel, m_ui->mark, m_ui->netLabel, m_ui->netTitles, m_ui->fieldLabel, m_ui->fields,
             m_ui->surveyMinutes, m_ui->surveyMinutesLabel, m_ui->replyHint, m_ui->replyHintText})
        w->setVisible(false);

    connect(m_ui->addNumber, &QPushButton::clicked, this, &CDlgSendSMS::OnAddNumber);
    connect(m_ui->addRecipient, &QPushButton::clicked, this, &CDlgSendSMS::OnAddRecipient);
    connect(m_ui->importNumbers, &QPushButton::clicked, this, &CDlgSendSMS::OnImportText);
    // The library's text replaces the content only when that dialog ends with 1003; any other
    // ending leaves the content as it was.
    connect(m_ui->callPhrases, &QPushButton::clicked, this, [this] {
        CDlgMsgLib library(this);
        if (RunModal(library) == 1003)
            m_ui->content->setPlainText(library.ResultText());
    });
    // Same as calling phrases, except that the library dialog is seeded with the current content
    // first.
    connect(m_ui->addPhrase, &QPushButton::clicked, this, [this] {
        CDlgMsgLib library(this);
        library.SetText(m_ui->content->toPlainText());
        if (RunModal(library) == 1003)
            m_ui->content->setPlainText(library.ResultText());
    });
    connect(m_ui->holiday, &QPushButton::clicked, this, [this] {
        CDlgHoliday holiday(this);
        if (RunModal(holiday) == 1003)
            m_ui->content->setPlainText(holiday.ResultText());
    });
    connect(m_ui->balance, &QPushButton::clicked, this, &CDlgSendSMS::OnBalance);
    connect(m_ui->channelTest, &QPushButton::clicked, this, &CDlgSendSMS::OnChannelTest);
    connect(m_ui->sendNow, &QPushButton::clicked, this, &CDlgSendSMS::OnSendNow);
    connect(m_ui->timingSend, &QPushButton::clicked, this, &CDlgSendSMS::OnTimingSend);
    connect(m_ui->saveDraft, &QPushButton::clicked, this, &CDlgSendSMS::OnSaveDraft);
    // Each of these boxes changes what the text counts as, so a click recounts. The Korean box
    // below only saves the settings and does not recount.
    for (QCheckBox* box : {m_ui->sign, m_ui->noSign, m_ui->longSms, m_ui->replyHint})
        connect(box, &QCheckBox::clicked, this, &CDlgSendSMS::RecountContent);
    connect(m_ui->korean, &QCheckBox::clicked, this, &CDlgSendSMS::SaveSmsSettings);
    connect(m_ui->content, &QTextEdit::textChanged, this, &CDlgSendSMS::RecountContent);
    connect(m_ui->replyHintText, &QLineEdit::editingFinished, this, &CDlgSendSMS::RecountContent);
    connect(m_ui->fields, &QComboBox::activated, this, &CDlgSendSMS::InsertField);
    connect(m_ui->netTitles, &QComboBox::activated, this, &CDlgSendSMS::InsertNetMessage);

    // The single-shot timer is started at the end of OnInitDialog. OnTimer1 then takes in the
    // opener's recipients from the event loop rather than inside showEvent.
    m_timer1 = new QTimer(this);
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(50);
    connect(m_timer1, &QTimer::timeout, this, &CDlgSendSMS::OnTimer1);
}

// The owner is cleared first so the list stops calling CellText while the members are being torn
// down.
CDlgSendSMS::~CDlgSendSMS() {
    m_ui->numberList->SetOwner(nullptr);
    // The submission joins its worker; it must go before the list it read.
    m_submission.reset();
    // The voice follow-up and the intake are reset explicitly after the submission, in that order.
    m_voice.reset();
    m_intake.reset();
}

CVirtualListCtrl* CDlgSendSMS::List() const {
    return m_ui->numberList;
}

// ---- what the opener sets -----------------------------------------------------

void CDlgSendSMS::SetNumbersAndContent(const QStringList& numbers, const QString& content) {
    // Each number becomes a triple of number, empty name and "0". The triples are appended, so a
    // second call adds the numbers again, while m_numbers and m_content are replaced.
    m_numbers = numbers;
    m_content = content;
    // The add-in knows only numbers: no name, no contact.
    for (const QString& number : numbers)
        m_triples << number << QString() << QStringLiteral("0");
}

void CDlgSendSMS::SetNetMessages(bool netMode, const std::vector<NET_SMS>* messages) {
    m_netMode = netMode;
    m_netMessages = messages;
}

void CDlgSendSMS::SetRecipientSource(const ContactSelection* selection) {
    m_selection = selection;
}

void CDlgSendSMS::SetRecipientQuery(const QString& statement, int rowCount) {
    m_queryStatement = statement;
    m_queryRowCount = rowCount;
}

// Appends, so several calls add up; OnTimer1 takes all of them in once and then clears them.
void CDlgSendSMS::SetNumberTriples(const QStringList& triples) {
    m_triples += triples;
}

// Both this and SetNumbersAndContent overwrite m_content, so whichever call comes last decides the
// text.
void CDlgSendSMS::SetPrefillContent(const QString& content) {
    m_content = content;
}

void CDlgSendSMS::SetSurveyMode(bool survey) {
    m_survey = survey;
}

void CDlgSendSMS::SetSurveyMinutes(int minutes) {
    // Writes the control directly; zero or a negative value leaves it empty.
    m_ui->surveyMinutes->setText(minutes > 0 ? QString::number(minutes) : QString());
}

void CDlgSendSMS::SetPersonalizedMode(bool personalized) {
    m_personalized = personalized;
}

void CDlgSendSMS::SetKeepRecord(bool keep) {
    m_keepRecord = keep;
}

void CDlgSendSMS::SetLoadedRecordId(int sendId) {
    m_loadedRecordId = sendId;
}

void CDlgSendSMS::SetPersonalizedHandOver(PersonalizedHandOver handOver) {
    m_handOver = std::move(handOver);
}

// ---- opening ------------------------------------------------------------------

void CDlgSendSMS::showEvent(QShowEvent* event) {
    // OnInitDialog reads the modes and the content only once, on the first show, so every setter
    // has to be called before the dialog is shown.
    if (!m_initialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

// The guard also covers tests that call it directly before or after a show.
void CDlgSendSMS::OnInitDialog() {
    if (m_initialized)
        return;
    m_initialized = true;
    m_recounting = true; // the boxes are set up first, counted once at the end

    m_ui->longSms->setChecked(true);
    m_savedSign = ini::ReadInt(g_strAccountIni, QStringLiteral("SMSSetting"), QStringLiteral("SigSMS"), 0);
    m_savedNotSign =
        ini::ReadInt(g_strAccountIni, QStringLiteral("SMSSetting"), QStringLiteral("NotSigSMS"), 0);
    m_savedKorean = ini::ReadInt(g_strAccountIni, QStringLiteral("SMSSetting"), QStringLiteral("nKorean"), 0);
    m_ui->sign->setChecked(m_savedSign != 0);
    m_ui->noSign->setChecked(m_savedNotSign != 0);
    m_ui->korean->setChecked(m_savedKorean != 0);
    // Read once: every keystroke recounts, and the numbering cannot change
    // while the composer is open.
    m_numbering = ReadSmsNumbering(g_strAccountIni);

    // send_receive_Num runs from 1 to 100 and starts again: replies are
    // matched to a send by it.
    {
        // In SQLite a bare column next to MAX() comes from the row holding the maximum, so this
        // reads send_receive_Num of the send with the highest sendID.
        SqlStatement st(g_pDB, "SELECT send_receive_Num,MAX(sendID) FROM sendInfo ");
        int last = 0;
        if (st.ok() && st.step() == SQLITE_ROW && !st.isNull(0))
            last = static_cast<int>(st.int64(0));
        // Worked examples: a last value of 99 gives 100, and a last value of 100 wraps to 1. No
        // row, or a NULL value, gives 1.
        m_sendReceiveNum = (last > 99 ? 0 : last) + 1;
    }

    m_ui->signature->setText(g_pAccount.field(kAccountSignature));

    // The mark control appears only for a customised build outside personalised mode.
    if (g_nCustomize && !m_personalized) {
        m_ui->markLabel->setVisible(true);
        m_ui->mark->setVisible(true);
    }
    // In personalised mode the two send buttons are relabelled OK and Cancel, and long SMS is
    // forced on and cannot be changed.
    if (m_personalized) {
        m_ui->addNumber->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui->channelTest, m_ui->saveDraft, m_ui->korean,
                                                          m_ui->voiceFollowUp})
            w->setVisible(false);
        m_ui->fieldLabel->setVisible(true);
        m_ui->fields->setVisible(true);
        // The marker carries the stored name, which the personalisation matches.
        for (const QString& name : VisibleFieldRegistry::DisplayNames())
            m_ui->fields->addItem(FieldShownName(name), name);
        // The combo starts with no item chosen, so it reads as a list of fields to insert.
        m_ui->fields->setCurrentIndex(-1);
        m_ui->timingSend->setText(tr("确定(&O)"));
        m_ui->sendNow->setText(tr("取消(&C)"));
        m_ui->longSms->setChecked(true);
        m_ui->longSms->setEnabled(false);
    }
    if (m_netMode) {
        m_ui->netLabel->setVisible(true);
        m_ui->netTitles->setVisible(true);
        // A null list leaves the combo empty while still showing it.
        if (m_netMessages)
            for (const NET_SMS& message : *m_netMessages)
                m_ui->netTitles->addItem(message.title);
        m_ui->netTitles->setCurrentIndex(-1);
    }
    if (m_survey) {
        setWindowTitle(tr("发送短信调查"));
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui->surveyMinutes, m_ui->surveyMinutesLabel,
                                                          m_ui->replyHint, m_ui->replyHintText})
            w->setVisible(true);
        m_ui->replyHintText->setText(tr("(请回复Y或N)"));
    }

    m_ui->content->setPlainText(m_content);
    m_ui->content->moveCursor(QTextCursor::End);
    m_ui->content->setFocus();
    if (m_content.size() > 70)
        m_ui->longSms->setChecked(true);
    m_recounting = false;
    RecountContent();
    ShowCount();
    // From here on, OnTimer1 feeds in the recipients handed over before the show.
    m_timer1->start();
}

// ---- busy state and closing ----------------------------------------------------

QString CDlgSendSMS::ContentText() const {
    return m_ui->content->toPlainText();
}

int CDlgSendSMS::ListedRows() const {
    return m_list->GetCount();
}

void CDlgSendSMS::StopAfterWorkInFlight() {
    // The numbers not yet submitted go to the failed records, to be resent.
    if (m_submission)
        m_submission->RequestStop();
}

// Both the submission and the voice follow-up are told to abandon. The intake is stopped
// separately, by done().
void CDlgSendSMS::AbandonForQuit() {
    if (m_submission)
        m_submission->Abandon();
    if (m_voice)
        m_voice->Abandon();
}

// The intake is stopped before the base class ends the dialog, whatever the result code.
void CDlgSendSMS::done(int result) {
    m_intake->Stop();
    ComposerWindow::done(result);
}

// Worked example: while the intake is still running and nothing is in flight, the draft,
// timed-send and channel-test buttons are off. Adding recipients and importing stay on, and in
// personalised mode the relabelled Cancel button stays on too.
void CDlgSendSMS::UpdateControls() {
    const bool idle = !InFlight();
    // Sending waits for the recipients still coming in.
    const bool canSend = idle && !IntakeRunning();
    m_ui->saveDraft->setEnabled(canSend);
    m_ui->timingSend->setEnabled(canSend);
    m_ui->sendNow->setEnabled(canSend || (idle && m_personalized));
    m_ui->channelTest->setEnabled(canSend);
    m_ui->addNumber->setEnabled(idle && !m_personalized);
    m_ui->addRecipient->setEnabled(idle);
    m_ui->importNumbers->setEnabled(idle);
    m_ui->korean->setEnabled(idle);
    m_ui->voiceFollowUp->setEnabled(idle);
}

// The flag is not used; the controls are recomputed from InFlight and IntakeRunning.
void CDlgSendSMS::OnBusyChanged(bool busy) {
    Q_UNUSED(busy);
    UpdateControls();
}
