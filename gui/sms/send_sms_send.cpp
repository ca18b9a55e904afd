// The SMS composer's send: the checks before it, the confirmation, the
// submission on its worker with the progress bar, the voice follow-up, the
// outcome shown and the list kept or cleared after it, and the saved draft.
#include "gui/sms/send_sms_dialog.h"

#include "core/account.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/string_table.h"
#include "gui/sms/time_send_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/msgbox.h"
#include "sms/row_sources.h"
#include "sms/send_records.h"
#include "sms/sms_submission.h"
#include "sms/sms_text.h"
#include "sms/voice_followup.h"

#include "ui_send_sms_dialog.h"

#include <QDateTime>

// ---- checks -------------------------------------------------------------------

bool CDlgSendSMS::CheckSendInput() {
    if (m_list->GetCount() == 0) {
        ShowMessageBox(LoadStr(274), mb::Ok | mb::IconWarning);
        return false;
    }
    if (m_ui->content->toPlainText().trimmed().isEmpty()) {
        ShowMessageBox(LoadStr(151), mb::Ok | mb::IconWarning);
        m_ui->content->setFocus();
        return false;
    }
    RecountContent();
    m_finalText = m_composedText;
    return true;
}

bool CDlgSendSMS::SurveyMinutesValid(int* minutes) {
    bool ok = false;
    const int value = m_ui->surveyMinutes->text().trimmed().toInt(&ok);
    if (!ok || value < 20 || value > 10000) {
        ShowMessageBox(tr("有效分钟数只能在20-10000之间."), mb::Ok | mb::IconWarning);
        return false;
    }
    *minutes = value;
    return true;
}

// ---- sending ------------------------------------------------------------------

void CDlgSendSMS::OnSendNow() {
    // In personalised mode this button reads "取消(&C)".
    if (m_personalized) {
        reject();
        return;
    }
    if (InFlight() || IntakeRunning() || !CheckSendInput())
        return;
    if (m_survey && !SurveyMinutesValid(&m_surveyMinutes))
        return;
    LogWriteString(g_logRun, QStringLiteral("立即发送按钮 将调用CDlgSendSMS::SendSMS: ") + m_finalText);
    SendSMS(QString(), m_finalText);
}

void CDlgSendSMS::OnTimingSend() {
    if (InFlight() || IntakeRunning() || !CheckSendInput())
        return;
    if (m_personalized) {
        // In personalised mode this button reads "确定(&O)": the opener
        // builds a text per number, so it gets each number with its contact.
        std::vector<PersonalizedRecipient> recipients;
        const int rows = m_list->GetCount();
        recipients.reserve(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i)
            recipients.push_back({NumberFromKey(m_list->GetKey(i)), m_list->GetContactId(i)});
        if (m_handOver)
            m_handOver(recipients, m_finalText);
        done(1003);
        return;
    }
    // A survey's reply window is part of its record, timed or not.
    if (m_survey && !SurveyMinutesValid(&m_surveyMinutes))
        return;
    CDlgMSGTimeSend picker(this);
    if (RunModal(picker) != IDOK || picker.ChosenTime().isEmpty())
        return;
    const QString timingTime = picker.ChosenTime();
    LogWriteString(g_logRun,
                   QStringLiteral("定时发送按钮 将调用CDlgSendSMS::SendSMS：") + timingTime + m_finalText);
    SendSMS(timingTime, m_finalText);
}

void CDlgSendSMS::OnChannelTest() {
    if (InFlight() || IntakeRunning())
        return;
    m_ui->sign->setChecked(false);
    m_ui->noSign->setChecked(false);
    m_ui->longSms->setChecked(false);
    RecountContent();
    const int rows = m_list->GetCount();
    if (rows == 0) {
        ShowMessageBox(LoadStr(274), mb::Ok | mb::IconWarning);
        return;
    }
    if (rows > 20) {
        ShowMessageBox(tr("号码列表条数不能超过20."), mb::Ok | mb::IconWarning);
        return;
    }
    const QString text = tr("您好！感谢您使用") + g_strAppTitle +
                         tr("。本条短信为测试通道短信。您的正式短信因运营商规定需要人工审核。谢谢！") +
                         BracketedSignature(Signature());
    m_channelTest = SendSMS(QString(), text);
}

bool CDlgSendSMS::SendSMS(const QString& timingTime, const QString& text) {
    if (InFlight())
        return false;
    if (ShowMessageBox(SendQuestionText(timingTime), mb::YesNo | mb::IconQuestion) != IDYES) {
        LogWriteString(g_logRun, QStringLiteral("ERROR,取消发送，返回！"));
        return false;
    }
    const QString mark = m_ui->mark->text();
    if (g_nCustomize && mark.isEmpty()) {
        ShowMessageBox(tr("请输入短信归属！"), mb::Ok | mb::IconWarning);
        return false;
    }
    LogWriteString(g_logRun, QStringLiteral("In CDlgSendSMS::SendSMS"));

    // The text is split here, whoever composed it: the signature goes on
    // the last part only.
    const QString signature = Signature().isEmpty() ? QString() : BracketedSignature(Signature());
    SmsSubmitRequest request;
    request.parts = SmsPartsOfText(text, signature, m_ui->longSms->isChecked(), m_numbering);
    request.numbers = BuildNumberLists(*m_list);
    request.timingTime = timingTime;
    request.survey = m_survey;
    request.surveyMinutes = m_surveyMinutes;
    request.korean = m_ui->korean->isChecked();
    request.sendReceiveNum = m_sendReceiveNum;
    request.replaceId = m_loadedRecordId;
    request.keepRecord = m_keepRecord;
    request.mark = mark;
    m_voiceFollowUp = m_ui->voiceFollowUp->isChecked() && !m_personalized;
    request.keepVoiceBatches = m_voiceFollowUp;

    SetBusy(true);
    // Parented too: a submission handed to deleteLater still goes with the window.
    m_submission = std::make_unique<SmsSubmission>(std::make_unique<ServiceSmsSender>(), this);
    connect(m_submission.get(), &SmsSubmission::progress, this, [this](qint64 done, qint64 total) {
        // The bar counts in thousandths: a total of numbers x parts may pass int.
        m_ui->progress->setRange(0, 1000);
        m_ui->progress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
    });
    connect(m_submission.get(), &SmsSubmission::finished, this, &CDlgSendSMS::OnSubmissionFinished);
    m_ui->progress->setRange(0, 1000);
    m_ui->progress->setValue(0);
    m_ui->progress->setVisible(true);
    if (!m_submission->Start(std::move(request))) {
        m_ui->progress->setVisible(false);
        m_submission.reset();
        SetBusy(false);
        return false;
    }
    return true;
}

void CDlgSendSMS::OnSubmissionFinished(const SmsSubmitResult& result) {
    // The submission emits from its own handler: it is released later.
    if (m_submission)
        m_submission.release()->deleteLater();
    if (Quitting()) {
        // Nobody is there to read a box; the records tell what happened.
        m_ui->progress->setVisible(false);
        SetBusy(false);
        done(IDCANCEL);
        return;
    }
    for (const SmsEndMessage& message : SmsSubmitEndMessages(result))
        ShowMessageBox(message.text, mb::Ok | message.icon);
    m_ui->progress->setVisible(false);
    // The numbers a failed record write kept from the service are offered
    // for another send in one place only. Once the job is on record they are
    // in its failed record (or held for the next start to make them so), and
    // that record is where they are resent from; kept here as well, a send
    // from this window and a resend of the record would both send them.
    // Only when nothing of the job reached the record does the list keep
    // them, with the text, for another try.
    m_keepUnsubmitted = result.stoppedByWriteFailure && !result.unsubmittedOnRecord;
    if (m_keepUnsubmitted) {
        KeepUnsubmitted(result.unsubmitted);
        ShowMessageBox(tr("有%d个号码未发送，已留在号码列表中，可再次发送。")
                           .replace(QLatin1String("%d"), QString::number(m_list->GetCount())),
                       mb::Ok | mb::IconWarning);
    } else if (result.stoppedByWriteFailure && !result.unsubmitted.empty()) {
        ShowMessageBox(
            UnsubmittedOnRecordText(static_cast<int>(result.unsubmitted.size()), result.unsubmittedHeld),
            mb::Ok | mb::IconWarning);
    }
    if (m_voiceFollowUp && RunVoiceFollowUp(result))
        return;
    EndSend(result.allSent);
}

bool CDlgSendSMS::RunVoiceFollowUp(const SmsSubmitResult& result) {
    const QString text = m_ui->content->toPlainText();
    if (result.voiceBatches.empty() || !VoiceFollowUpAllowed(text))
        return false;
    if (ShowMessageBox(tr("是否再以语音方式发送?"), mb::YesNo | mb::IconQuestion) != IDYES)
        return false;
    m_voice = std::make_unique<VoiceFollowUp>(std::make_unique<ServiceVoiceSender>(), this);
    const bool allSent = result.allSent;
    connect(m_voice.get(), &VoiceFollowUp::finished, this, [this, allSent](const VoiceFollowUpResult& voice) {
        if (!Quitting())
            for (const SmsEndMessage& message : VoiceFollowUpEndMessages(voice))
                ShowMessageBox(message.text, mb::Ok | message.icon);
        if (m_voice)
            m_voice.release()->deleteLater();
        EndSend(allSent);
    });
    if (!m_voice->Start(result.voiceBatches, text)) {
        m_voice.reset();
        return false;
    }
    return true;
}

void CDlgSendSMS::EndSend(bool allSent) {
    if (Quitting()) {
        SetBusy(false);
        done(IDCANCEL);
        return;
    }
    // Closed while it sent: it closes now that the outcome is told, unless
    // it keeps numbers that are nowhere else.
    const bool closeAfterSend = TakeCloseAfterSend();
    const bool close = closeAfterSend && !m_keepUnsubmitted;
    if (m_keepUnsubmitted) {
        m_keepUnsubmitted = false;
        m_voiceFollowUp = false;
        SetBusy(false);
        ShowCount();
        RecountContent();
    } else {
        ClearAfterSend();
    }
    if (m_channelTest) {
        m_channelTest = false;
        m_ui->preview->clear();
    }
    emit sendFinished(allSent);
    if (close)
        done(IDCANCEL);
}

void CDlgSendSMS::KeepUnsubmitted(const std::vector<SmsRecipient>& unsubmitted) {
    KeepOnlyRecipients(*m_list, unsubmitted);
    if (QItemSelectionModel* selection = m_ui->numberList->selectionModel())
        selection->clearSelection();
    ShowCount();
}

void CDlgSendSMS::ClearAfterSend() {
    m_voiceFollowUp = false;
    m_list->FreeRows();
    m_ui->content->clear();
    SetBusy(false);
    ShowCount();
    RecountContent();
}

void CDlgSendSMS::OnSaveDraft() {
    if (InFlight() || IntakeRunning())
        return;
    QString content = m_ui->content->toPlainText();
    RemoveBracketedSignature(&content, Signature());
    if (content.trimmed().isEmpty()) {
        ShowMessageBox(LoadStr(151), mb::Ok | mb::IconWarning);
        m_ui->content->setFocus();
        return;
    }
    int international = 0;
    const std::vector<SmsRecipient> numbers = BuildDraftNumberList(*m_list, &international);
    int minutes = 0;
    if (m_survey)
        minutes = m_ui->surveyMinutes->text().trimmed().toInt();
    const qint64 id = SaveSmsDraft(g_pDB, content, numbers, international, m_sendReceiveNum, m_survey,
                                   minutes, QDateTime::currentDateTime());
    if (id == 0) {
        // The text stays here to be saved again or sent.
        ShowMessageBox(tr("保存草稿失败"), mb::Ok | mb::IconWarning);
        return;
    }
    ShowMessageBox(LoadStr(267), mb::Ok | mb::IconInformation);
    done(1003);
}
