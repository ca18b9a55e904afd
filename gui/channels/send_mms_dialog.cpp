// The MMS composer's window: its controls set up, what the opener hands in,
// the deferred loading once it is shown, the busy state and what the closing
// stops.
// The number list, the frames, the send and the .mms file live in
// send_mms_recipients.cpp, send_mms_frames.cpp, send_mms_send.cpp and
// send_mms_file.cpp.
#include "gui/channels/send_mms_dialog.h"

#include "channels/mms_submission.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "gui/channels/composer_intake.h"
#include "gui/shell/app_control.h"
#include "gui/shell/gui_globals.h"
#include "gui/widgets/widget_helpers.h"
#include "gui/widgets/worker_progress.h"
#include "platform/msgbox.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"
#include "sms/sms_submission.h"

#include "ui_send_mms_dialog.h"

#include <QPushButton>
#include <QTimer>

CDlgSendMMS::CDlgSendMMS(QWidget* parent)
    : ComposerWindow(parent, 1002, true), m_ui(std::make_unique<Ui::CDlgSendMMS>()),
      m_list(std::make_unique<VIRTUAL_LIST_BUF>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    m_intake = std::make_unique<ComposerIntake>(*m_list);
    connect(m_intake.get(), &ComposerIntake::stepped, this, &CDlgSendMMS::OnIntakeStepped);

    // Enter does nothing here; no button is pressed by it.
    UnsetDefaultButtons();
    m_ui->makeNews->setVisible(false);
    m_ui->progress->setVisible(false);
    m_ui->frames->clear();

    CVirtualListCtrl* list = m_ui->numberList;
    list->InsertColumn(0, tr("手机号码"), 95);
    list->InsertColumn(1, tr("联系人"), 80);
    list->SetSortingOn(false);
    list->SetOwner(this);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &CDlgSendMMS::OnListContextMenu);

    connect(m_ui->addNumber, &QPushButton::clicked, this, &CDlgSendMMS::OnAddNumber);
    connect(m_ui->addRecipient, &QPushButton::clicked, this, &CDlgSendMMS::OnAddRecipient);
    connect(m_ui->sendNow, &QPushButton::clicked, this, &CDlgSendMMS::OnSendNow);
    connect(m_ui->timingSend, &QPushButton::clicked, this, &CDlgSendMMS::OnTimingSend);
    connect(m_ui->saveDraft, &QPushButton::clicked, this, &CDlgSendMMS::OnSaveDraft);
    connect(m_ui->addFrame, &QPushButton::clicked, this, &CDlgSendMMS::OnAddFrame);
    connect(m_ui->deleteFrame, &QPushButton::clicked, this, &CDlgSendMMS::OnDeleteFrame);
    connect(m_ui->editPicture, &QPushButton::clicked, this, &CDlgSendMMS::OnEditPicture);
    connect(m_ui->preview, &QPushButton::clicked, this, &CDlgSendMMS::OnPreview);
    connect(m_ui->exportMms, &QPushButton::clicked, this, &CDlgSendMMS::OnExport);
    connect(m_ui->importMms, &QPushButton::clicked, this, &CDlgSendMMS::OnImport);
    connect(m_ui->frames, &QTabWidget::currentChanged, this, &CDlgSendMMS::OnTabChange);

    m_fileJob = std::make_unique<WindowJob>(this);
}

CDlgSendMMS::~CDlgSendMMS() {
    m_ui->numberList->SetOwner(nullptr);
    // The submission joins its worker; it must go before the list it read.
    m_submission.reset();
    m_intake.reset();
    m_fileJob.reset();
}

// ---- what the opener sets -----------------------------------------------------

void CDlgSendMMS::SetPersonalised(bool personalised) {
    m_personalised = personalised;
}

void CDlgSendMMS::SetRecipientSource(const ContactSelection* selection) {
    m_selection = selection;
}

void CDlgSendMMS::SetNumberTriples(const QStringList& triples) {
    m_triples += triples;
}

void CDlgSendMMS::SetTitle(const QString& title) {
    m_title = title;
}

void CDlgSendMMS::SetPresetFrames(const std::vector<MMSCONTENT>& frames) {
    m_presetFrames = frames;
    m_hasPresetFrames = !frames.empty();
}

void CDlgSendMMS::SetStoredRecord(int sendId, bool replace) {
    m_sendId = sendId;
    m_storedRecord = replace && sendId > 0;
}

// ---- opening ------------------------------------------------------------------

void CDlgSendMMS::showEvent(QShowEvent* event) {
    if (!m_initialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgSendMMS::OnInitDialog() {
    if (m_initialized)
        return;
    m_initialized = true;
    if (m_personalised) {
        m_ui->saveDraft->setVisible(false);
        m_ui->editPicture->setVisible(false);
        m_ui->preview->setVisible(false);
    }
    m_ui->banner->setText(BannerText());
    m_ui->banner->setFont(g_fontNormal);
    m_ui->sizeText->setFont(g_fontNormal);

    if (m_hasPresetFrames) {
        ShowFrames(m_presetFrames);
        m_presetFrames.clear();
    } else if (m_sendId <= 0) {
        AddFrame(0);
    }
    m_ui->title->setText(m_title);
    UpdateFrameButtons();
    // An operator may not type numbers of his own.
    if (g_pLoginRights && !g_pLoginRights->isEmpty() && g_pLoginRights->at(0).startsWith(QLatin1String("OP")))
        m_ui->addNumber->setVisible(false);
    UpdateNumberCount();
    UpdateSizeText();
    // The loading waits until the window is up.
    QTimer::singleShot(50, this, &CDlgSendMMS::OnTimer1);
}

void CDlgSendMMS::OnTimer1() {
    if (m_sendId > 0 && m_editors.empty())
        LoadStoredFrames();
    if (m_selection)
        m_intake->Recipients().AddSelection(g_pDB, *m_selection);
    if (!m_triples.isEmpty()) {
        const QStringList triples = m_triples;
        m_triples.clear();
        OnAddNumbers(triples);
    }
    StartIntake();
}

// ---- busy state and closing ------------------------------------------------------

void CDlgSendMMS::UpdateControls() {
    const bool idle = !Working();
    const bool canSend = idle && !IntakeRunning();
    // While a send runs its buttons are gone: a second send cannot start.
    // A .mms file job only turns them off.
    for (QPushButton* button : {m_ui->sendNow, m_ui->timingSend, m_ui->editPicture, m_ui->preview})
        button->setVisible(!InFlight() &&
                           (!m_personalised || (button != m_ui->editPicture && button != m_ui->preview)));
    m_ui->saveDraft->setVisible(!InFlight() && !m_personalised);
    m_ui->editPicture->setEnabled(idle);
    m_ui->preview->setEnabled(idle);
    m_ui->sendNow->setEnabled(canSend);
    m_ui->timingSend->setEnabled(canSend);
    m_ui->saveDraft->setEnabled(canSend);
    m_ui->addRecipient->setEnabled(idle);
    m_ui->addNumber->setEnabled(idle);
    m_ui->importMms->setEnabled(idle);
    m_ui->exportMms->setEnabled(idle);
    m_ui->frames->setEnabled(idle);
    m_ui->title->setReadOnly(!idle);
    UpdateFrameButtons();
}

void CDlgSendMMS::OnBusyChanged(bool busy) {
    Q_UNUSED(busy);
    UpdateControls();
}

QString CDlgSendMMS::ContentText() const {
    return m_ui->title->text();
}

int CDlgSendMMS::ListedRows() const {
    return m_list->GetCount();
}

void CDlgSendMMS::StopAfterWorkInFlight() {
    // The numbers not yet submitted go to the failed records, to be resent.
    if (m_submission)
        m_submission->RequestStop();
}

void CDlgSendMMS::AbandonForQuit() {
    if (m_submission)
        m_submission->Abandon();
}

void CDlgSendMMS::done(int result) {
    if (FileJobRunning())
        m_fileJob->Stop();
    m_intake->Stop();
    ComposerWindow::done(result);
}
