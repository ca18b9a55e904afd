/*
 * Edits the stored date messages in four groups, each a switch, a content edit, a send time and a
 * lead in days, read from the vector handed in and saved to the account settings file.
 * Construction fills the groups from the records, then switches off and locks the two user-field
 * groups whose field is not in use, then enables the buttons. m_target names the content edit that
 * receives field markers picked from the combo; focus and the switches move it. OK collects every
 * group, saves it and ends with 1003, or names the group to correct and stays open.
 */
#include "gui/automation/date_msg_setting_dialog.h"

#include "contacts/field_settings.h"
#include "core/app_globals.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/string_table.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/rich_edit.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_date_msg_setting_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QTimeEdit>

#include <algorithm>

namespace {

// The seconds are always written as zero: 8:05 in the time edit is stored as "08:05:00".
const QString kStoredTime = QStringLiteral("HH:mm:00");

} // namespace

CDlgDateMSGSetting::CDlgDateMSGSetting(std::vector<DATEMSGVALUE>* settings, QWidget* mainWindow)
    : QDialog(mainWindow), m_ui(std::make_unique<Ui::CDlgDateMSGSetting>()), m_settings(settings) {
    m_ui->setupUi(this);
    // A group's index is its record's index in the settings vector and in Collect; groups 2 and 3
    // are the user-field ones.
    m_groups = {{{m_ui->birthdayGroup, m_ui->autoSend1, m_ui->content1, m_ui->sendTime1, m_ui->preDays1},
                 {m_ui->specialGroup, m_ui->autoSend2, m_ui->content2, m_ui->sendTime2, m_ui->preDays2},
                 {m_ui->userGroup1, m_ui->autoSend3, m_ui->content3, m_ui->sendTime3, m_ui->preDays3},
                 {m_ui->userGroup2, m_ui->autoSend4, m_ui->content4, m_ui->sendTime4, m_ui->preDays4}}};
    ApplyControlIds(this);

    LoadVisibleFields(m_ui->fields, QString(), g_pDB);
    m_ui->fields->setCurrentIndex(-1);
    // The filter lets focusing a content edit retarget field insertion (see eventFilter).
    for (int i = 0; i < kDateMsgCount; ++i) {
        const Group& g = m_groups[i];
        g.content->installEventFilter(this);
        connect(g.autoSend, &QCheckBox::toggled, this, [this, i] { OnAutoSend(i); });
        connect(g.content, &QTextEdit::textChanged, this, [this, edit = g.content] { LimitContent(edit); });
    }
    connect(m_ui->fields, &QComboBox::activated, this, &CDlgDateMSGSetting::OnInsertField);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgDateMSGSetting::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgDateMSGSetting::reject);

    // Order matters: Fill sets the switches and m_wasOn, ApplyUserFields may then switch groups
    // off, and UpdateCommands counts only after both.
    Fill();
    ApplyUserFields();
    UpdateCommands();
}

CDlgDateMSGSetting::~CDlgDateMSGSetting() = default;

void CDlgDateMSGSetting::Fill() {
    for (int i = 0; i < kDateMsgCount; ++i) {
        const Group& g = m_groups[i];
        // A vector shorter than kDateMsgCount leaves the remaining groups off with their form
        // defaults.
        const DATEMSGVALUE* record =
            m_settings && i < static_cast<int>(m_settings->size()) ? &(*m_settings)[i] : nullptr;
        const bool on = record && record->autoSend != 0;
        {
            // Blocked so OnAutoSend does not run mid-fill; the group is enabled directly below
            // instead.
            const QSignalBlocker blocker(g.autoSend);
            g.autoSend->setChecked(on);
        }
        EnableGroup(g, on);
        if (on) {
            m_wasOn = true;
            // The last group stored as on becomes the insertion target.
            m_target = g.content;
        }
        if (!record)
            continue;
        // Stored as "%H:%M:00"; a hand-edited "8:5" is read as well.
        QTime time = QTime::fromString(record->sendTime.trimmed(), QStringLiteral("H:m:s"));
        if (!time.isValid())
            time = QTime::fromString(record->sendTime.trimmed(), QStringLiteral("H:m"));
        if (time.isValid())
            g.sendTime->setTime(time);
        // An empty value keeps the spin box default; others are clamped to its range, so 150 shows
        // 99.
        if (!record->preDays.isEmpty())
            g.preDays->setValue(std::clamp(LeadingNumber(record->preDays), 0, 99));
        g.content->setPlainText(record->content);
    }
}

void CDlgDateMSGSetting::ApplyUserFields() {
    // Only groups 2 and 3 carry user-defined date fields, read by name from the database.
    for (int k = 0; k < 2; ++k) {
        const Group& g = m_groups[2 + k];
        DateFieldState field;
        ReadDateFieldState(kDateMsgUserFields[k], field, g_pDB);
        g.box->setTitle(FieldShownName(field.name));
        if (field.inUse)
            continue;
        // Below the title, where it wraps: a title never does, and in English
        // it made the dialog wider than the screen.
        QLabel* note = k == 0 ? m_ui->unusedNote3 : m_ui->unusedNote4;
        note->setText(tr("----未启用,请先在软件主界面\"新增字段\"中启用后再设置"));
        note->setVisible(true);
        {
            const QSignalBlocker blocker(g.autoSend);
            // Unchecked and disabled, so an unused field's message is saved off and cannot be
            // switched on; blocked so OnAutoSend does not run.
            g.autoSend->setChecked(false);
        }
        g.autoSend->setEnabled(false);
        EnableGroup(g, false);
        if (m_target == g.content)
            m_target = nullptr;
    }
    // The last message still on receives inserted fields.
    if (!m_target) {
        for (const Group& g : m_groups) {
            if (g.autoSend->isChecked())
                m_target = g.content;
        }
    }
}

void CDlgDateMSGSetting::EnableGroup(const Group& group, bool on) {
    group.content->setEnabled(on);
    group.sendTime->setEnabled(on);
    group.preDays->setEnabled(on);
}

void CDlgDateMSGSetting::UpdateCommands() {
    m_checkedCount = static_cast<int>(std::count_if(m_groups.begin(), m_groups.end(),
                                                    [](const Group& g) { return g.autoSend->isChecked(); }));
    // Inserting a field needs at least one message switched on.
    m_ui->fields->setEnabled(m_checkedCount != 0);
    // A message that was on may be switched off and that saved.
    m_ui->ok->setEnabled(m_checkedCount != 0 || m_wasOn);
}

void CDlgDateMSGSetting::OnAutoSend(int index) {
    const Group& g = m_groups[index];
    const bool on = g.autoSend->isChecked();
    EnableGroup(g, on);
    // Switching a group on makes it the target; switching the target off moves it to the last
    // group still on, or to none.
    if (on) {
        m_target = g.content;
    } else if (m_target == g.content) {
        m_target = nullptr;
        for (const Group& other : m_groups) {
            if (other.autoSend->isChecked())
                m_target = other.content;
        }
    }
    UpdateCommands();
}

bool CDlgDateMSGSetting::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (const Group& g : m_groups) {
            if (watched == g.content)
                m_target = g.content;
        }
    }
    // The event always passes on, so the edit still gets its focus.
    return QDialog::eventFilter(watched, event);
}

void CDlgDateMSGSetting::OnInsertField(int comboIndex) {
    // No target or no item chosen: nothing is inserted.
    if (!m_target || comboIndex < 0)
        return;
    // The chosen item's data wrapped in "<%" and "%>" is inserted at the caret, replacing any
    // selection.
    const QString marker =
        QStringLiteral("<%") + m_ui->fields->itemData(comboIndex).toString() + QStringLiteral("%>");
    m_target->textCursor().insertText(marker);
    m_target->setFocus();
}

void CDlgDateMSGSetting::LimitContent(MyRichEditCtrl* edit) {
    const QString text = edit->toPlainText();
    // Length is counted in UTF-16 units; text within the limit is left untouched.
    if (text.size() <= kMaxDateMsgContent)
        return;
    qsizetype cut = kMaxDateMsgContent;
    // Half a character would be stored as garbage.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    // The caret is read before setPlainText moves it, then put back clamped to the new end.
    const int caret = edit->textCursor().position();
    {
        // Blocked so resetting the text does not re-enter LimitContent through textChanged.
        const QSignalBlocker blocker(edit);
        edit->setPlainText(text.left(cut));
    }
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(std::min(caret, static_cast<int>(cut)));
    edit->setTextCursor(cursor);
}

DateMsgValues CDlgDateMSGSetting::Collect() const {
    DateMsgValues values;
    for (int i = 0; i < kDateMsgCount; ++i) {
        const Group& g = m_groups[i];
        // Groups that are off are collected too, so their text and times are kept.
        values[i].autoSend = g.autoSend->isChecked();
        values[i].preDays = QString::number(g.preDays->value());
        values[i].sendTime = g.sendTime->time().toString(kStoredTime);
        values[i].content = g.content->toPlainText();
    }
    return values;
}

void CDlgDateMSGSetting::OnOK() {
    const int result = SaveDateMsgSettings(g_strAccountIni, Collect());
    // An unwritable file is logged and reported; the dialog stays open.
    if (result == kDateMsgWriteFailed) {
        LogWrite(g_logRun, "ERROR,CDlgDateMSGSetting,cannot write " + LogEscape(g_strAccountIni));
        ShowMessageBox(tr("设置文件无法写入:%1").arg(g_strAccountIni), mb::Ok | mb::IconWarning);
        return;
    }
    // Results 1 to 4 name the group at fault (result - 1 indexes m_groups): 1 and 2 use fixed
    // texts, 3 and 4 the group's title; focus goes to that group's content.
    if (result != 0) {
        QString text;
        if (result == 1)
            text = LoadStr(191);
        else if (result == 2)
            text = LoadStr(192);
        else
            text = tr("%s短信自动发送内容不能为空")
                       .replace(QLatin1String("%s"), m_groups[result - 1].box->title());
        ShowMessageBox(text, mb::Ok | mb::IconWarning);
        m_groups[result - 1].content->setFocus();
        return;
    }
    ShowMessageBox(LoadStr(165), mb::Ok | mb::IconInformation);
    done(1003);
}
