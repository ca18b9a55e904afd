/*
 * Runs the personalised send: on first show it picks a road from what the opener set (resend
 * records or batch date records), or waits for an import or the composer. A row maker fills the
 * shared row list one slice per tick of a zero-interval timer, while the bar shows per mille. When
 * the maker ends, the buttons switch to the ready state and rowsReady is emitted. Sending asks
 * first, then runs a PerMsgSubmission over the same row list. Its finished signal releases it and
 * shows the end messages, then either closes the window or keeps the unsubmitted rows. The
 * handlers that start rows or a send return at once while either is running.
 */
#include "gui/sms/per_msg_dialog.h"

#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/string_table.h"
#include "gui/contacts/import_wnd_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/sms/per_msg_import_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "sms/number_rules.h"
#include "sms/sms_submission.h"

#include "ui_per_msg_dialog.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Rows made per turn of the event loop: enough that a large file goes in
// quickly, few enough that the window stays responsive.
constexpr int kRowSlice = 2000;
// Failed records read per turn.
constexpr int kResendSlice = 200;

} // namespace

CDlgPerMSG::CDlgPerMSG(QWidget* parent)
    : ComposerWindow(parent, IDCANCEL, false), m_ui(std::make_unique<Ui::CDlgPerMSG>()),
      m_pRows(std::make_unique<VIRTUAL_LIST_PERMSG>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    UnsetDefaultButtons();
    CVirtualListCtrl* list = m_ui->rows;
    // Sorting stays off because row order is the list's own: OnGetDispInfo numbers rows by index
    // and KeepUnsubmittedRows removes them by index.
    list->SetSortingOn(false);
    // The list asks this window for every cell through CellText; the destructor detaches it again.
    list->SetOwner(this);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setShowGrid(true);
    list->InitToolTips();
    m_ui->progress->setVisible(false);

    m_rowTimer = new QTimer(this);
    // A zero interval fires once per turn of the event loop, so each RowStep runs between the
    // handling of other events.
    m_rowTimer->setInterval(0);
    connect(m_rowTimer, &QTimer::timeout, this, &CDlgPerMSG::RowStep);

    connect(m_ui->importExcel, &QPushButton::clicked, this, &CDlgPerMSG::OnImportExcel);
    connect(m_ui->editContent, &QPushButton::clicked, this, &CDlgPerMSG::OnEditContent);
    connect(m_ui->emptyList, &QPushButton::clicked, this, &CDlgPerMSG::OnEmptyList);
    connect(m_ui->timedSend, &QPushButton::clicked, this, &CDlgPerMSG::OnTimedSend);
    connect(m_ui->sendNow, &QPushButton::clicked, this, &CDlgPerMSG::OnSendNow);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgPerMSG::reject);
}

CDlgPerMSG::~CDlgPerMSG() {
    // The maker is stopped first, so nothing writes into m_pRows while the window is torn down.
    StopRows();
    // The submission waits for a call in flight before the rows go.
    m_submission.reset();
    // The list stops calling CellText on a window that is going away.
    m_ui->rows->SetOwner(nullptr);
}

CVirtualListCtrl* CDlgPerMSG::List() const {
    return m_ui->rows;
}

// This only stores the input. OnInitDialog turns it into rows, once, on first show, so it must be
// called before the dialog is shown.
void CDlgPerMSG::SetBatchDate(const QString& templ, const std::vector<PerMsgDateRecord>& records,
                              const std::vector<qint64>& contactIds, bool signedFlag) {
    m_road = PerMsgRoad::BatchDate;
    m_strBatchContent = templ;
    m_dateRecords = records;
    m_dateContactIds = contactIds;
    m_bSigned = signedFlag;
}

void CDlgPerMSG::showEvent(QShowEvent* event) {
    // The m_initialized guard here and in OnInitDialog keeps a second call, such as one from a
    // test, from inserting the columns twice.
    if (!m_initialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgPerMSG::OnInitDialog() {
    if (m_initialized)
        return;
    m_initialized = true;
    // Resend records override the batch date road: if both were set, the road becomes Resend.
    if (!m_resendRecords.empty())
        m_road = PerMsgRoad::Resend;
    // The batch size is read once, at open; the submit request carries this value.
    m_nBatchSize = PerMsgBatchSize();

    CVirtualListCtrl* list = m_ui->rows;
    list->InsertColumn(0, tr("序号"), 50);
    list->InsertColumn(1, tr("手机号"), 100);
    // Column 3, the send time, exists only on the batch date road; there the text column is
    // narrower, so both fit.
    if (BatchDateRoad()) {
        list->InsertColumn(2, tr("短信内容"), 360);
        list->InsertColumn(3, tr("发送时间"), 130);
    } else {
        list->InsertColumn(2, tr("短信内容"), 480);
    }

    if (BatchDateRoad() || ResendRoad()) {
        // Only the submit button and Cancel: these rows are given, not chosen.
        for (QPushButton* button : {m_ui->editContent, m_ui->importExcel, m_ui->emptyList, m_ui->timedSend})
            button->hide();
        m_ui->sendNow->setText(tr("立即提交"));
        // ShowReadyState enables it again once the rows are made.
        m_ui->sendNow->setEnabled(false);
    } else {
        ShowOpeningState();
    }

    if (ResendRoad()) {
        // Resend rows are read from the database by sendID, kResendSlice records per tick.
        StartRows(std::make_unique<PerMsgResendRows>(*m_pRows, g_pDB, m_resendRecords));
    } else if (BatchDateRoad()) {
        std::vector<PerMsgRecipient> recipients;
        // Records and contact ids pair by index. When ids are given, the shorter list sets the
        // count: 5 records with 3 ids make 3 rows. With no ids, every record is made with contact
        // 0.
        size_t n = m_dateRecords.size();
        if (!m_dateContactIds.empty())
            n = std::min(n, m_dateContactIds.size());
        recipients.reserve(n);
        for (size_t i = 0; i < n; ++i)
            recipients.push_back({m_dateRecords[i].number.trimmed(),
                                  m_dateContactIds.empty() ? 0 : m_dateContactIds[i],
                                  m_dateRecords[i].sendTime});
        auto maker = std::make_unique<PerMsgComposerRows>(*m_pRows, g_pDB, m_strBatchContent,
                                                          std::move(recipients), false);
        // Open checks the template's fields before any row exists. An unknown field leaves the
        // dialog with no rows and the submit button disabled.
        if (!maker->Open()) {
            ShowMessageBox(PerMsgUnknownFieldText(maker->UnknownField()), mb::Ok | mb::IconWarning);
            return;
        }
        StartRows(std::move(maker));
    }
}

// ---- the buttons' states --------------------------------------------------------

void CDlgPerMSG::ShowOpeningState() {
    // Only an administrator imports files.
    m_ui->importExcel->setVisible(IsLoggedInAdministrator());
    // Import and edit are open, while empty, timed and send wait until rows exist.
    m_ui->importExcel->setEnabled(true);
    m_ui->editContent->setEnabled(true);
    m_ui->emptyList->setEnabled(false);
    m_ui->timedSend->setEnabled(false);
    m_ui->sendNow->setEnabled(false);
}

void CDlgPerMSG::ShowReadyState() {
    // The given-rows roads have only the submit button left, so only it is enabled.
    if (BatchDateRoad() || ResendRoad()) {
        m_ui->sendNow->setEnabled(true);
        m_ui->sendNow->setFocus();
        return;
    }
    // On the chosen roads the made list is fixed: new rows need Empty list first, which returns to
    // the opening state.
    m_ui->importExcel->setEnabled(false);
    m_ui->editContent->setEnabled(false);
    m_ui->emptyList->setEnabled(true);
    m_ui->timedSend->setEnabled(true);
    m_ui->sendNow->setEnabled(true);
    m_ui->sendNow->setFocus();
}

void CDlgPerMSG::OnBusyChanged(bool busy) {
    m_ui->rows->setEnabled(!busy);
    // Nothing may start a second submission or end this one.
    if (busy) {
        m_hiddenForSend.clear();
        // Only buttons visible now are hidden and remembered. Buttons hidden by the road or by the
        // administrator check stay hidden when the send ends.
        for (QPushButton* button : {m_ui->importExcel, m_ui->editContent, m_ui->emptyList, m_ui->timedSend,
                                    m_ui->sendNow, m_ui->cancel}) {
            if (!button->isHidden()) {
                m_hiddenForSend.push_back(button);
                button->hide();
            }
        }
    } else {
        for (QPushButton* button : m_hiddenForSend)
            button->show();
        m_hiddenForSend.clear();
    }
}

// ---- making rows --------------------------------------------------------------------

void CDlgPerMSG::StartRows(std::unique_ptr<PerMsgRowMaker> maker) {
    // Any maker still running is stopped first, so only one maker feeds m_pRows at a time.
    StopRows();
    m_maker = std::move(maker);
    // Nothing is sent and nothing else chosen until the last row is in.
    m_ui->importExcel->setEnabled(false);
    m_ui->editContent->setEnabled(false);
    m_ui->emptyList->setEnabled(false);
    m_ui->timedSend->setEnabled(false);
    m_ui->sendNow->setEnabled(false);
    // The bar is per mille here; RowStep computes the value from the maker's figures.
    m_ui->progress->setRange(0, 1000);
    m_ui->progress->setValue(0);
    m_ui->progress->setVisible(true);
    m_rowTimer->start();
}

void CDlgPerMSG::RowStep() {
    // A tick that arrives after the maker was dropped just stops the timer.
    if (!m_maker) {
        m_rowTimer->stop();
        return;
    }
    const int slice = ResendRoad() ? kResendSlice : kRowSlice;
    // Slicing continues only while Step succeeds and the maker is not done. A false from Step ends
    // row making with the rows made so far.
    const bool more = m_maker->Step(slice) && !m_maker->Done();
    const qint64 total = m_maker->ProgressTotal();
    // For example, 3000 of 12000 done gives 3000*1000/12000 = 250. A total of 0 keeps the bar at 0
    // rather than dividing by zero.
    m_ui->progress->setValue(total > 0 ? static_cast<int>(m_maker->ProgressDone() * 1000 / total) : 0);
    // The item count follows every slice, so rows appear while they are being made.
    m_ui->rows->SetItemCount(m_pRows->GetCount());
    if (!more)
        RowsDone();
}

void CDlgPerMSG::RowsDone() {
    m_rowTimer->stop();
    // Dropping the maker makes MakingRows() false, which lets the send handlers run again.
    m_maker.reset();
    m_ui->progress->setVisible(false);
    const int rows = m_pRows->GetCount();
    m_ui->rows->SetItemCount(rows);
    // An empty list sends the chosen roads back to the opening state. The given roads stay ready,
    // where SendPerMSG warns about zero rows.
    if (rows == 0 && !BatchDateRoad() && !ResendRoad()) {
        // Nothing to send: back to the choice of a road.
        ShowMessageBox(LoadStr(242), mb::Ok | mb::IconWarning);
        m_bSigned = false;
        ShowOpeningState();
    } else {
        ShowReadyState();
    }
    // Emitted on every end, including with 0 rows.
    emit rowsReady(rows);
}

void CDlgPerMSG::StopRows() {
    if (m_rowTimer)
        m_rowTimer->stop();
    // The maker is asked to stop before it is destroyed. StartRows, OnEmptyList, done and the
    // destructor all end row making through here.
    if (m_maker)
        m_maker->Stop();
    m_maker.reset();
}

// ---- the roads ------------------------------------------------------------------------

void CDlgPerMSG::OnImportExcel() {
    if (InFlight() || MakingRows())
        return;
    CDlgPerMSGImport wizard(this);
    // Any result other than 1003 from the wizard leaves the list and the road as they were.
    if (RunModal(wizard) != 1003)
        return;
    // The rows are read once the wizard is closed.
    FillPerList(wizard.ImportParam(), wizard.Template());
}

void CDlgPerMSG::FillPerList(const PERMSG_IMPORT_PARAM& param, const QString& templ) {
    if (InFlight() || MakingRows())
        return;
    m_road = PerMsgRoad::Imported;
    // The old rows go before the file is opened, so a failed open leaves an empty list.
    m_pRows->FreeRows();
    m_ui->rows->SetItemCount(0);
    // The signature flag comes from page 2's sign box, which stores 1 for ticked and 0 otherwise.
    m_bSigned = param.signature != 0;
    auto reader = std::make_unique<PerMsgImportReader>(*m_pRows, param, templ);
    switch (reader->Open()) {
    case PerMsgImportReader::OpenResult::Ok:
        StartRows(std::move(reader));
        return;
    case PerMsgImportReader::OpenResult::CannotOpen:
        ReportCsvHeaderResult(CsvHeaderResult::CannotOpen);
        break;
    case PerMsgImportReader::OpenResult::Utf16:
        ReportCsvHeaderResult(CsvHeaderResult::Utf16);
        break;
    case PerMsgImportReader::OpenResult::Unreadable:
        ReportCsvHeaderResult(CsvHeaderResult::Unreadable);
        break;
    case PerMsgImportReader::OpenResult::UnknownField:
        ShowMessageBox(PerMsgUnknownFieldText(reader->UnknownField()), mb::Ok | mb::IconWarning);
        break;
    case PerMsgImportReader::OpenResult::NoNumberColumn:
        ShowMessageBox(LoadStr(242), mb::Ok | mb::IconWarning);
        break;
    }
    // Every open failure ends here: the signing is reset and the buttons return to the opening
    // state.
    m_bSigned = false;
    ShowOpeningState();
}

void CDlgPerMSG::OnEditContent() {
    if (InFlight() || MakingRows())
        return;
    std::vector<PersonalizedRecipient> recipients;
    QString text;
    CDlgSendSMS composer(this, 0);
    composer.SetPersonalizedMode(true);
    // The composer hands its recipients and final text back while it runs modally, so capturing
    // the locals by reference holds. They are used only when it ends with 1003.
    composer.SetPersonalizedHandOver(
        [&recipients, &text](const std::vector<PersonalizedRecipient>& handed, const QString& finalText) {
            recipients = handed;
            text = finalText;
        });
    if (RunModal(composer) != 1003)
        return;
    OnRowsFromComposer(recipients, text);
}

void CDlgPerMSG::OnRowsFromComposer(const std::vector<PersonalizedRecipient>& recipients,
                                    const QString& text) {
    if (InFlight() || MakingRows())
        return;
    // The composer's text carries its own signature.
    m_road = PerMsgRoad::Edited;
    m_bSigned = false;
    m_pRows->FreeRows();
    m_ui->rows->SetItemCount(0);
    std::vector<PerMsgRecipient> rows;
    rows.reserve(recipients.size());
    for (const PersonalizedRecipient& r : recipients)
        rows.push_back({r.number.trimmed(), r.contactId, QString()});
    auto maker = std::make_unique<PerMsgComposerRows>(*m_pRows, g_pDB, text, std::move(rows), true);
    if (!maker->Open()) {
        ShowMessageBox(PerMsgUnknownFieldText(maker->UnknownField()), mb::Ok | mb::IconWarning);
        ShowOpeningState();
        return;
    }
    StartRows(std::move(maker));
}

void CDlgPerMSG::OnEmptyList() {
    if (InFlight())
        return;
    // Emptying is allowed while rows are being made: StopRows ends the maker before the rows are
    // freed.
    StopRows();
    m_pRows->FreeRows();
    m_ui->rows->SetItemCount(0);
    // The next rows decide their signature afresh.
    m_bSigned = false;
    // The road goes back to Imported, its starting value.
    m_road = PerMsgRoad::Imported;
    ShowOpeningState();
}

// ---- sending ----------------------------------------------------------------------------

void CDlgPerMSG::OnTimedSend() {
    if (InFlight() || MakingRows())
        return;
    CDlgMSGTimeSend picker(this);
    // Cancel or an empty time sends nothing and leaves m_strTimingTime as it was.
    if (RunModal(picker) != IDOK || picker.ChosenTime().isEmpty())
        return;
    m_strTimingTime = picker.ChosenTime();
    LogWriteString(g_logRun, QStringLiteral("定时发送按钮 将调用CDlgPerMSG::SendPerMSG：") + m_strTimingTime);
    SendPerMSG();
}

void CDlgPerMSG::OnSendNow() {
    if (InFlight() || MakingRows())
        return;
    // A timed send declined earlier leaves no time behind: this goes now.
    m_strTimingTime.clear();
    LogWriteString(g_logRun, QStringLiteral("立即发送按钮 将调用CDlgPerMSG::SendPerMSG"));
    SendPerMSG();
}

bool CDlgPerMSG::SendPerMSG() {
    if (InFlight() || MakingRows())
        return false;
    const int rows = m_pRows->GetCount();
    if (rows == 0) {
        ShowMessageBox(LoadStr(242), mb::Ok | mb::IconWarning);
        return false;
    }
    // Batch date rows carry their own send times, so the question is whether to submit. Otherwise
    // a blank time means sending now, and a set time is named in the question.
    const QString question = BatchDateRoad()                       ? tr("确定提交?")
                             : m_strTimingTime.trimmed().isEmpty() ? tr("确定发送?")
                                                                   : SendQuestionText(m_strTimingTime);
    if (ShowMessageBox(question, mb::YesNo | mb::IconQuestion) != IDYES)
        return false;

    // From here the window is busy, and every early return below must undo that, as the refused
    // start does.
    SetBusy(true);
    LogWriteString(g_logRun, QStringLiteral("In CDlgPerMSG::SendPerMSG"));
    // The bar now counts rows, not per mille, and each progress value is clamped to the total so
    // it stays in range.
    m_ui->progress->setRange(0, rows);
    m_ui->progress->setValue(0);
    m_ui->progress->setVisible(true);

    PerMsgSubmitRequest request;
    // The request points at m_pRows rather than a copy. While InFlight() holds, the handlers that
    // would change the rows return at once.
    request.rows = m_pRows.get();
    request.road = m_road;
    request.signedFlag = m_bSigned;
    // The account's signature is read at send time, not when the rows were made.
    request.signature = g_pAccount.field(kAccountSignature);
    request.timingTime = m_strTimingTime;
    request.batchSize = m_nBatchSize;
    // Parented too: a submission handed to deleteLater still goes with the window.
    m_submission = std::make_unique<PerMsgSubmission>(std::make_unique<ServiceGxmtSender>(), this);
    connect(m_submission.get(), &PerMsgSubmission::progress, this, [this](qint64 done, qint64 total) {
        m_ui->progress->setValue(static_cast<int>(std::min(done, total)));
    });
    connect(m_submission.get(), &PerMsgSubmission::finished, this, &CDlgPerMSG::OnSubmissionFinished);
    // A refused start drops the submission and clears busy, leaving the window as it was before
    // the question.
    if (!m_submission->Start(std::move(request))) {
        m_submission.reset();
        m_ui->progress->setVisible(false);
        SetBusy(false);
        return false;
    }
    return true;
}

void CDlgPerMSG::OnSubmissionFinished(const PerMsgSubmitResult& result) {
    // The submission emits from its own handler: it is released later.
    if (m_submission)
        m_submission.release()->deleteLater();
    m_ui->progress->setVisible(false);
    SetBusy(false);
    TakeCloseAfterSend(); // it closes below, unless the rows are only here
    if (Quitting()) {
        // Nobody is there to read a box; the records tell what happened.
        done(IDCANCEL);
        return;
    }
    for (const SmsEndMessage& message : PerMsgEndMessages(result, BatchDateRoad()))
        ShowMessageBox(message.text, mb::Ok | message.icon);
    if (result.stoppedByWriteFailure && !result.unsubmittedRows.empty()) {
        // Rows never handed to the service are offered for another send in
        // one place only: the record when they reached it (resent from the
        // failed records), else this list, which is then all there is.
        if (!result.unsubmittedOnRecord) {
            KeepUnsubmittedRows(result.unsubmittedRows);
            // The window stays open with the kept rows, ready to send them again.
            return;
        }
        ShowMessageBox(
            UnsubmittedOnRecordText(static_cast<int>(result.unsubmittedRows.size()), result.unsubmittedHeld),
            mb::Ok | mb::IconWarning);
    }
    // The window ends with 1003. Rows kept on the record were reported in the warning just before.
    done(1003);
}

void CDlgPerMSG::KeepUnsubmittedRows(const std::vector<int>& rows) {
    // The rows that went out (or are on record as unknown) leave the list;
    // those never handed to the service stay, to be sent again from here.
    std::vector<int> sent;
    // One pass over all rows, with k stepping through the ascending `rows`. For 5 rows with rows =
    // {1, 3}, sent becomes {0, 2, 4}, and rows 1 and 3 become the new rows 0 and 1.
    size_t k = 0;
    const int count = m_pRows->GetCount();
    for (int row = 0; row < count; ++row) {
        if (k < rows.size() && rows[k] == row)
            ++k;
        else
            sent.push_back(row);
    }
    m_pRows->RemoveRows(sent);
    m_ui->rows->SetItemCount(m_pRows->GetCount());
    ShowReadyState();
    // The count goes in by replacing "%d" in the translated text, not through QString::arg.
    ShowMessageBox(tr("有%d条短信未发送，已留在列表中，可再次发送。")
                       .replace(QLatin1String("%d"), QString::number(m_pRows->GetCount())),
                   mb::Ok | mb::IconWarning);
}

// ---- the list -----------------------------------------------------------------------------

QString CDlgPerMSG::OnGetDispInfo(int row, int column) const {
    // A row outside the list gives an empty cell.
    if (row < 0 || row >= m_pRows->GetCount())
        return {};
    switch (column) {
    case 0:
        // The first column numbers rows from 1.
        return QString::number(row + 1);
    case 1:
        // Personalised texts are built from the whole numbers, so they are shown whole.
        return DisplayNumber(m_pRows->GetKey(row), true);
    case 2:
        // The shown text is built on every call from the stored content, the road and the signing
        // flag, using the account's signature as it is now.
        return PerMsgShownText(m_pRows->GetContent(row), m_road, m_bSigned,
                               g_pAccount.field(kAccountSignature));
    case 3:
        return BatchDateRoad() ? m_pRows->GetSendTime(row) : QString();
    default:
        return {};
    }
}

// ---- closing ------------------------------------------------------------------------------

void CDlgPerMSG::StopAfterWorkInFlight() {
    // The rows not yet submitted go to the failed records, to be resent.
    if (m_submission)
        m_submission->RequestStop();
}

void CDlgPerMSG::AbandonForQuit() {
    // On quit the submission is abandoned rather than stopped in order. With no submission there
    // is nothing to do.
    if (m_submission)
        m_submission->Abandon();
}

void CDlgPerMSG::done(int result) {
    // The window's ends pass through done, since QDialog's accept and reject call it, so no row
    // tick runs after the window has ended.
    StopRows();
    ComposerWindow::done(result);
}
