// The MMS composer's send: the checks of the list, the title and the frames,
// the optional preview before it, the submission with its progress bar and
// the outcome, and the saved draft.
#include "gui/channels/send_mms_dialog.h"

#include "channels/mms_numbers.h"
#include "channels/mms_submission.h"
#include "core/database.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/string_table.h"
#include "gui/channels/mms_preview_dialog.h"
#include "gui/channels/send_mms_internal.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "sms/row_sources.h"
#include "sms/send_records.h"
#include "sms/sms_submission.h"

#include "ui_send_mms_dialog.h"

#include <QDateTime>

// ---- checks -------------------------------------------------------------------

bool CDlgSendMMS::RefillFrameContents() {
    m_contents = EditorContents();
    for (size_t i = 0; i < m_contents.size(); ++i) {
        const MMSCONTENT& frame = m_contents[i];
        if (frame.picturePath.isEmpty() && frame.soundPath.isEmpty() && frame.text.isEmpty()) {
            m_contents.clear();
            ShowMessageBox(MmsNumbered(tr("第%d帧的文件及文本内容不能全为空"), static_cast<int>(i) + 1),
                           mb::Ok | mb::IconWarning);
            return false;
        }
    }
    return true;
}

bool CDlgSendMMS::CheckBeforeSend() {
    if (m_list->GetCount() == 0) {
        ShowMessageBox(LoadStr(274), mb::Ok | mb::IconWarning);
        return true;
    }
    const QString title = m_ui->title->text().trimmed();
    if (title.isEmpty()) {
        ShowMessageBox(LoadStr(275), mb::Ok | mb::IconWarning);
        return true;
    }
    if (m_ui->title->text().size() > 30) {
        ShowMessageBox(LoadStr(290), mb::Ok | mb::IconWarning);
        return true;
    }
    return !RefillFrameContents();
}

// ---- sending ------------------------------------------------------------------

void CDlgSendMMS::OnSendNow() {
    if (Working() || IntakeRunning() || CheckBeforeSend())
        return;
    const int autoPreview =
        ini::ReadInt(OemInfoIniPath(), QStringLiteral("System"), QStringLiteral("AutoPreviewMMS"), 0);
    if (autoPreview != 0) {
        CDlgMMSPreview preview(this);
        preview.SetFrames(EditorContents());
        preview.SetAutoSend(true);
        // 0: the count-down ran out, or the user chose to send.
        if (RunModal(preview) != 0)
            return;
    }
    LogWriteString(g_logRun, QStringLiteral("立即发送按钮 将调用CDlgSendMMS::SendMMS"));
    SendMMS(QString());
}

void CDlgSendMMS::OnTimingSend() {
    if (Working() || IntakeRunning() || CheckBeforeSend())
        return;
    CDlgMSGTimeSend picker(this);
    if (RunModal(picker) != IDOK || picker.ChosenTime().isEmpty())
        return;
    const QString timingTime = picker.ChosenTime();
    LogWriteString(g_logRun, QStringLiteral("定时发送按钮 将调用CDlgSendMMS::SendMMS：") +
                                 m_ui->title->text() + timingTime);
    SendMMS(timingTime);
}

bool CDlgSendMMS::SendMMS(const QString& timingTime) {
    if (Working())
        return false;
    if (3LL * m_list->GetCount() > 999999999LL) {
        ShowMessageBox(LoadStr(241), mb::Ok);
        LogWriteString(g_logRun, QStringLiteral("ERROR,余额不足，返回！"));
        return false;
    }
    if (ShowMessageBox(SendQuestionText(timingTime), mb::YesNo | mb::IconQuestion) != IDYES)
        return false;
    LogWriteString(g_logRun, QStringLiteral("In CDlgSendMMS::SendMMS"));

    MmsSubmitRequest request;
    request.title = m_ui->title->text();
    request.frames = m_contents;
    request.numbers = BuildRecipients(*m_list);
    request.timingTime = timingTime;
    request.personalised = m_personalised;
    request.replaceId = m_storedRecord ? m_sendId : 0;

    SetBusy(true);
    m_submission = std::make_unique<MmsSubmission>(std::make_unique<ServiceMmsSender>(), this);
    connect(m_submission.get(), &MmsSubmission::progress, this, [this](qint64 done, qint64 total) {
        m_ui->progress->setRange(0, 1000);
        m_ui->progress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
    });
    connect(m_submission.get(), &MmsSubmission::finished, this, &CDlgSendMMS::OnSubmissionFinished);
    m_ui->progress->setRange(0, 1000);
    m_ui->progress->setValue(0);
    m_ui->progress->setVisible(true);
    if (m_submission->Start(std::move(request)) != MmsStartResult::Started) {
        m_ui->progress->setVisible(false);
        m_submission.reset();
        SetBusy(false);
        return false;
    }
    return true;
}

void CDlgSendMMS::OnSubmissionFinished(const MmsSubmitResult& result) {
    // The submission emits from its own handler: it is released later.
    if (m_submission)
        m_submission.release()->deleteLater();
    m_ui->progress->setVisible(false);
    if (result.lastSendId > 0) {
        // Later saves of this window add records of their own.
        m_storedRecord = false;
        m_sendId = static_cast<int>(result.lastSendId);
    }
    if (Quitting()) {
        // Nobody is there to read a box; the records tell what happened.
        SetBusy(false);
        done(IDCANCEL);
        return;
    }
    if (result.stoppedByWriteFailure && result.sentCount + result.failedCount + result.unknownCount == 0) {
        // The first record could not be written (its box was shown): nothing
        // went out and nothing is in the failure records, so the MMS stays
        // here to be sent again.
        SetBusy(false);
        emit sendFinished(false);
        return;
    }
    const SmsEndMessage message = MmsSubmitEndMessage(result);
    ShowMessageBox(message.text, mb::Ok | message.icon);
    SetBusy(false);
    // A send the user closed the window on ends here too: it closes below.
    TakeCloseAfterSend();
    if (result.stoppedByWriteFailure && !result.unsubmitted.empty() && result.unsubmittedOnRecord) {
        // A later record could not be written: the numbers never handed to
        // the service are in the failed records (or held for the next start
        // to put them there), and are resent from there only; kept here as
        // well, this window and the record would both send them.
        ShowMessageBox(
            UnsubmittedOnRecordText(static_cast<int>(result.unsubmitted.size()), result.unsubmittedHeld),
            mb::Ok | mb::IconWarning);
    } else if (result.stoppedByWriteFailure && !result.unsubmitted.empty()) {
        // Nothing of the send is on record: the numbers stay here with the
        // MMS, to be sent again.
        KeepOnlyRecipients(*m_list, result.unsubmitted);
        UpdateNumberCount();
        ShowMessageBox(tr("有%d个号码未发送，已留在号码列表中，可再次发送。")
                           .replace(QLatin1String("%d"), QString::number(m_list->GetCount())),
                       mb::Ok | mb::IconWarning);
        emit sendFinished(false);
        return;
    }
    emit sendFinished(result.failedCount == 0 && result.unknownCount == 0);
    m_contents.clear();
    done(1003);
}

void CDlgSendMMS::OnSaveDraft() {
    if (Working() || IntakeRunning())
        return;
    if (m_ui->title->text().trimmed().isEmpty()) {
        ShowMessageBox(LoadStr(275), mb::Ok | mb::IconWarning);
        return;
    }
    if (!RefillFrameContents())
        return;
    const qint64 id = SaveMmsDraft(g_pDB, m_ui->title->text(), m_contents, BuildRecipients(*m_list),
                                   m_storedRecord ? m_sendId : 0, QDateTime::currentDateTime());
    if (id <= 0)
        return; // the writer said what failed
    m_storedRecord = false;
    m_sendId = static_cast<int>(id);
    ShowMessageBox(LoadStr(267), mb::Ok | mb::IconInformation);
}
