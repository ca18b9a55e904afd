/*
 * Asks for the name an interactive rule is saved under, offering the existing rule names to pick
 * from. A confirmed name ends the dialog with 1003, and the caller reads back the name and whether
 * it already existed.
 */
#include "gui/sms/condi_dialog.h"

#include "core/string_table.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"
#include "sms/interactive_rules.h"

#include "ui_condi_dialog.h"

#include <QComboBox>
#include <QPushButton>

CDlgCondi::CDlgCondi(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CDlgCondi>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    m_ui->name->addItems(ListRuleNames(g_pDB));
    // No name is preset; the caller fills one in with SetName.
    m_ui->name->setCurrentIndex(-1);
    m_ui->name->setEditText(QString());
    connect(m_ui->save, &QPushButton::clicked, this, &CDlgCondi::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgCondi::reject);
    KeepTitleWhole(this);
}

CDlgCondi::~CDlgCondi() = default;

void CDlgCondi::SetName(const QString& name) {
    m_ui->name->setEditText(name);
}

void CDlgCondi::OnOK() {
    const QString name = m_ui->name->currentText().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(LoadStr(177), mb::Ok | mb::IconWarning);
        m_ui->name->setFocus();
        return;
    }
    const bool existed = RuleNameExists(name, g_pDB);
    // An existing name goes through only on a yes answer; NameExisted then tells the caller so.
    if (existed && ShowMessageBox(LoadStr(178), mb::YesNo | mb::IconQuestion) != IDYES)
        return;
    m_name = name;
    m_existed = existed;
    done(1003);
}

// Enter goes through the same checks as the save button.
void CDlgCondi::accept() {
    OnOK();
}

void CDlgCondi::reject() {
    done(IDCANCEL);
}
