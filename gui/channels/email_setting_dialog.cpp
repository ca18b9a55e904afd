/*
 * Edits the mail settings stored in the account file. The constructor shows the stored values, and
 * OnSave writes what is typed and ends with the check box's state. A close ends with the switch as
 * stored and drops any unsaved edits.
 */
#include "gui/channels/email_setting_dialog.h"

#include "channels/mail_settings.h"
#include "core/app_globals.h"
#include "core/string_table.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_email_setting_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

DlgEmailSetting::DlgEmailSetting(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DlgEmailSetting>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    const MailSettings settings = MailSettings::Read(g_strAccountIni);
    m_ui->receive->setChecked(settings.receive != 0);
    m_ui->groupName->setText(settings.groupId);
    m_ui->email->setText(settings.email);
    m_ui->password->setText(settings.password);
    m_ui->pop3->setText(settings.pop3);
    m_ui->popPort->setText(settings.popPort);
    connect(m_ui->save, &QPushButton::clicked, this, &DlgEmailSetting::OnSave);
}

DlgEmailSetting::~DlgEmailSetting() = default;

void DlgEmailSetting::OnSave() {
    MailSettings settings;
    settings.receive = m_ui->receive->isChecked() ? 1 : 0;
    settings.groupId = m_ui->groupName->text();
    settings.email = m_ui->email->text();
    settings.password = m_ui->password->text();
    settings.pop3 = m_ui->pop3->text();
    settings.popPort = m_ui->popPort->text();
    if (!settings.Save(g_strAccountIni)) {
        // Nothing was written: the dialog stays open with what was typed.
        ShowMessageBox(tr("保存设置失败!"), mb::Ok | mb::IconWarning);
        return;
    }
    ShowMessageBox(LoadStr(193), mb::Ok | mb::IconInformation);
    // Marks the end so that the close handling does not end the dialog a second time.
    m_ending = true;
    done(settings.receive);
}

// Left empty, so neither a default button nor Esc can end the dialog; only saving and the close
// box can.
void DlgEmailSetting::accept() {}

void DlgEmailSetting::reject() {}

void DlgEmailSetting::closeEvent(QCloseEvent* event) {
    // Once done has run, any further close goes to the base handling.
    if (m_ending) {
        QDialog::closeEvent(event);
        return;
    }
    m_ending = true;
    // The file is read again, so the result is the stored switch, not the check box the user may
    // have changed.
    done(MailSettings::Read(g_strAccountIni).receive);
    event->accept();
}

void DlgEmailSetting::keyPressEvent(QKeyEvent* event) {
    if (!SwallowEnterAndEsc(event))
        QDialog::keyPressEvent(event);
}
