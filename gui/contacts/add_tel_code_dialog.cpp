/*
 * Implements the number-entry dialog. OK refuses an empty box, keeps the box's text in m_text and,
 * when the opener gave a number list, adds the numbers to it and tells how many lines were
 * refused. The add-to-contacts button first checks that the box holds one acceptable number. It
 * then opens the new-contact editor through the replaceable s_openNewContact and runs OK when the
 * editor returns 1003.
 */
#include "gui/contacts/add_tel_code_dialog.h"

#include "contacts/number_entry.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/string_table.h"
#include "gui/contacts/contact_editor.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_add_tel_code_dialog.h"

#include <QPushButton>

CDlgAddTelCode::NewContactOpener CDlgAddTelCode::s_openNewContact = OpenNewContactEditorForNumber;

CDlgAddTelCode::CDlgAddTelCode(QWidget* parent)
    : CEntryDialog(parent), m_ui(std::make_unique<Ui::CDlgAddTelCode>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    SetTextBox(m_ui->numbers);
    ConnectButtons(m_ui->ok, m_ui->cancel);
    connect(m_ui->addToContacts, &QPushButton::clicked, this, &CDlgAddTelCode::OnAddToContacts);
    // Only a logged-in administrator sees the add-to-contacts button.
    m_ui->addToContacts->setVisible(IsLoggedInAdministrator());
}

CDlgAddTelCode::~CDlgAddTelCode() = default;

void CDlgAddTelCode::OnOK() {
    if (!CheckBoxNotEmpty())
        return;
    m_text = EntryText(BoxText());
    if (m_numberList) {
        // The numbers go straight into the opener's list against the database; only the refused
        // count is used here.
        const NumberEntryCounts counts = AddEntryNumbers(m_text, *m_numberList, g_pDB);
        TellLinesNotAdded(counts.refused);
    }
    done(1003);
}

void CDlgAddTelCode::TellLinesNotAdded(int lines) {
    // The numbers are in; what could not be taken is said, not dropped.
    if (lines > 0)
        ShowMessageBox(WithNumbers(tr("有%d行不是手机号码，未添加。"), {lines}), mb::Ok | mb::IconWarning);
}

void CDlgAddTelCode::OnAddToContacts() {
    QString number;
    switch (CheckSingleNumber(BoxText(), &number)) {
    case SingleNumberCheck::TooLong:
        ShowMessageBox(LoadStr(163), mb::Ok | mb::IconWarning);
        return;
    case SingleNumberCheck::Refused:
        ShowMessageBox(LoadStr(164), mb::Ok | mb::IconWarning);
        return;
    case SingleNumberCheck::Accepted:
        break;
    }
    // With a null opener, or any result other than 1003, the dialog stays open with its text.
    if (s_openNewContact && s_openNewContact(this, number) == 1003)
        OnOK();
}
