/*
 * Builds a page of extra contact fields from the fieldDisplay table and moves their values between
 * those controls and a CONTACTINFO. The constructor reads the in-use fields in display order, and
 * AddField lays each one out with a control chosen by the kind of its id. SetRecord loads the
 * values and clears the edited flags. FillRecord then always writes text and number fields, but
 * writes check boxes and dates only when the user changed them, so untouched stored values survive
 * unchanged. FieldsWithoutControl reports the ids in 21..34 that got no control.
 */
#include "gui/contacts/contact_extend_page.h"

#include "contacts/field_settings.h"
#include "core/log.h"
#include "core/sql.h"
#include "gui/contacts/optional_date_edit.h"
#include "gui/shell/gui_globals.h"
#include "gui/widgets/input_limit.h"

#include "ui_contact_extend_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

enum class FieldKind { Text, Number, Bool, Date };

// The kind follows the field id, so a control always writes the column its
// id stands for.
FieldKind KindOf(int fieldId) {
    // Ids up to 27 are text, 28 to 30 numbers, 31 and 32 yes/no, and 33 and above dates; for
    // example, 29 gives Number.
    if (fieldId <= 27)
        return FieldKind::Text;
    if (fieldId <= 30)
        return FieldKind::Number;
    if (fieldId <= 32)
        return FieldKind::Bool;
    return FieldKind::Date;
}

// Yes/no fields are stored as these two strings, and any other stored value shows as unchecked.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

} // namespace

CDlgContactExtend::CDlgContactExtend(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CDlgContactExtend>()) {
    m_ui->setupUi(this);
    // The controls are made here, so they take the dialogs' shared font.
    setFont(g_fontNormal);
    SqlStatement st(g_pDB,
                    "SELECT name,nameOfValue,fieldId,indexField FROM fieldDisplay WHERE fieldId>20 AND "
                    "inUse=1 ORDER BY indexField");
    // Starts as an error so that a statement that failed to prepare is logged too.
    int rc = SQLITE_ERROR;
    if (st.ok()) {
        while ((rc = st.step()) == SQLITE_ROW) {
            const int id = static_cast<int>(st.int64(2));
            // Ids outside 21..34 and repeats of an id already placed are skipped, so each id gets
            // at most one control.
            const bool known =
                id >= 21 && id <= 34 &&
                std::none_of(m_fields.begin(), m_fields.end(), [id](const auto& f) { return f->id == id; });
            if (known)
                AddField(st.qtext(0), id);
        }
    }
    // Anything other than SQLITE_DONE means the read stopped early; the fields added so far stay.
    if (rc != SQLITE_DONE)
        LogWrite(g_logRun, "加载已存在的自定义字段出错了");
}

CDlgContactExtend::~CDlgContactExtend() = default;

void CDlgContactExtend::AddField(const QString& name, int fieldId) {
    // Two fields to a line.
    const int index = static_cast<int>(m_fields.size());
    const int row = index / 2;
    // Index 3 gives row 1 and column 2, so its label goes in grid column 2 and its control in
    // column 3.
    const int column = (index % 2) * 2;
    auto field = std::make_unique<Field>();
    field->id = fieldId;
    Field* f = field.get();
    QWidget* control = nullptr;
    switch (KindOf(fieldId)) {
    case FieldKind::Text:
    case FieldKind::Number: {
        auto* edit = new QLineEdit(this);
        // Text allows 250 characters, numbers 20, and numbers accept digits only.
        LimitUserInput(edit, KindOf(fieldId) == FieldKind::Text ? 250 : 20);
        if (KindOf(fieldId) == FieldKind::Number)
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        control = edit;
        break;
    }
    case FieldKind::Bool: {
        auto* box = new QCheckBox(this);
        // Qt emits clicked only for user actions, not for setChecked, so SetRecord never marks a
        // box as edited.
        connect(box, &QCheckBox::clicked, this, [f] { f->edited = true; });
        control = box;
        break;
    }
    case FieldKind::Date:
        control = new OptionalDateEdit(this);
        break;
    }
    // The control is named after its field id.
    control->setObjectName(QString::number(fieldId));
    field->control = control;
    auto* label = new QLabel(FieldShownName(name) + QLatin1Char(':'), this);
    m_ui->fieldGrid->addWidget(label, row, column);
    m_ui->fieldGrid->addWidget(control, row, column + 1);
    m_ui->fieldGrid->setRowMinimumHeight(row, 22);
    m_fields.push_back(std::move(field));
}

void CDlgContactExtend::SetRecord(const CONTACTINFO& record) {
    for (const auto& f : m_fields) {
        const QString value = *ContactText(record, f->id);
        // Cleared on every load, so edits made to an earlier record are not carried into this one.
        f->edited = false;
        switch (KindOf(f->id)) {
        case FieldKind::Text:
        case FieldKind::Number:
            static_cast<QLineEdit*>(f->control)->setText(value);
            break;
        case FieldKind::Bool:
            static_cast<QCheckBox*>(f->control)->setChecked(value == kYes);
            break;
        case FieldKind::Date:
            static_cast<OptionalDateEdit*>(f->control)->setStoredText(value);
            break;
        }
    }
}

void CDlgContactExtend::FillRecord(CONTACTINFO& record) const {
    for (const auto& f : m_fields) {
        QString& out = *ContactText(record, f->id);
        switch (KindOf(f->id)) {
        case FieldKind::Text:
        case FieldKind::Number:
            out = static_cast<QLineEdit*>(f->control)->text();
            break;
        case FieldKind::Bool:
            // A box the user never clicked leaves the stored text as it was, even when that text
            // is neither 是 nor 否.
            if (f->edited)
                out = static_cast<QCheckBox*>(f->control)->isChecked() ? kYes : kNo;
            break;
        case FieldKind::Date: {
            const auto* picker = static_cast<OptionalDateEdit*>(f->control);
            // A date the user did not change keeps its stored text.
            if (picker->edited())
                out = picker->textToStore();
            break;
        }
        }
    }
}

std::vector<int> CDlgContactExtend::FieldsWithoutControl() const {
    std::vector<int> out;
    for (int id = 21; id <= 34; ++id) {
        if (std::none_of(m_fields.begin(), m_fields.end(), [id](const auto& f) { return f->id == id; }))
            out.push_back(id);
    }
    return out;
}
