// The SMS composer's text: counting its characters and parts as it is typed
// (signature, reply hint, long-message joining, the length cap), the preview
// and the charge lines, the remembered signature and Korean settings, and the
// fields and ready-made texts inserted into it.
#include "gui/sms/send_sms_dialog.h"

#include "core/account.h"
#include "core/app_globals.h"
#include "core/net_messages.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "sms/row_sources.h"
#include "sms/sms_text.h"

#include "ui_send_sms_dialog.h"

#include <QTextCursor>

#include <algorithm>

// ---- the text -----------------------------------------------------------------

QString CDlgSendSMS::Signature() const {
    return g_pAccount.field(kAccountSignature);
}

void CDlgSendSMS::SaveSmsSettings() {
    if (!m_initialized)
        return;
    const int sign = m_ui->sign->isChecked() ? 1 : 0;
    const int notSign = m_ui->noSign->isChecked() ? 1 : 0;
    const int korean = m_ui->korean->isChecked() ? 1 : 0;
    // Written only when changed: every keystroke recounts.
    std::vector<ini::KeyValue> changed;
    if (sign != m_savedSign)
        changed.push_back({QStringLiteral("SigSMS"), QString::number(sign)});
    if (notSign != m_savedNotSign)
        changed.push_back({QStringLiteral("NotSigSMS"), QString::number(notSign)});
    if (korean != m_savedKorean)
        changed.push_back({QStringLiteral("nKorean"), QString::number(korean)});
    if (changed.empty())
        return;
    if (ini::WriteStrings(g_strAccountIni, QStringLiteral("SMSSetting"), changed)) {
        m_savedSign = sign;
        m_savedNotSign = notSign;
        m_savedKorean = korean;
    }
}

void CDlgSendSMS::RecountContent() {
    if (m_recounting || !m_initialized)
        return;
    m_recounting = true;
    SaveSmsSettings();

    const QString signature = Signature();
    const bool sign = m_ui->sign->isChecked();
    QString content = m_ui->content->toPlainText();
    bool rewrite = false;
    if (content.size() > kMaxContentLength) {
        content.truncate(kMaxContentLength);
        rewrite = true;
    }
    // The signature is added when the text is composed; typed into the box
    // it would be sent twice.
    if (sign && RemoveBracketedSignature(&content, signature))
        rewrite = true;

    SmsCountInput input;
    input.content = content;
    if (m_survey && m_ui->replyHint->isChecked())
        input.hint = m_ui->replyHintText->text();
    input.signature = signature;
    input.sign = sign;
    input.longSms = m_ui->longSms->isChecked();
    input.numbering = m_numbering;
    const SmsCount count = CountSms(input);
    if (count.cap.exceeded) {
        ShowMessageBox(count.cap.warning, mb::Ok | mb::IconWarning);
        content.truncate(std::max(0, count.cap.cutContentTo));
        rewrite = true;
    }
    if (rewrite) {
        m_ui->content->setPlainText(content);
        m_ui->content->moveCursor(QTextCursor::End);
    }

    m_contentParts = count.parts;
    const int domestic = m_list->DomesticCount();
    const int international = m_list->InternationalCount();
    m_ui->chars->setText(QString::number(count.composed.size()));
    m_ui->perNumber->setText(QString::number(count.perNumber));
    m_ui->perIntl->setText(QString::number(count.perNumber * kInternationalChargeFactor));
    m_ui->total->setText(FormatChargeTotal(ChargeTotal(count.perNumber, domestic, international)));
    // The preview shows what the phones receive: a split text part by part,
    // each with its numbering. What is sent is the composed text, which the
    // submission splits the same way.
    m_composedText = count.composed;
    m_ui->preview->setPlainText(count.parts.size() > 1 ? count.parts.join(QLatin1Char('\n'))
                                                       : count.composed);
    m_ui->preview->moveCursor(QTextCursor::End);
    m_ui->preview->ensureCursorVisible();
    m_recounting = false;
}

void CDlgSendSMS::InsertField(int index) {
    const QString name = m_ui->fields->itemData(index).toString();
    if (name.isEmpty())
        return;
    m_ui->content->insertPlainText(QStringLiteral("<%") + name + QStringLiteral("%>"));
    m_ui->content->setFocus();
}

void CDlgSendSMS::InsertNetMessage(int index) {
    if (!m_netMessages || index < 0 || index >= static_cast<int>(m_netMessages->size()))
        return;
    m_ui->content->insertPlainText((*m_netMessages)[static_cast<size_t>(index)].content +
                                   QStringLiteral("。"));
    m_ui->content->setFocus();
}
