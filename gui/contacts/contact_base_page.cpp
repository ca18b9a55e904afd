/*
 * Provides the base page of the contact editor: plain fields, the sex, province, city and industry
 * drop-downs, two date pickers and a checkable group tree. The opener calls SetRecord to fill the
 * controls from a CONTACTINFO and FillRecord to copy them back. The mobile number is shown masked
 * while the stored number is kept aside, so an unchanged masked text saves the original. Drop-down
 * items hold the stored value as item data and the shown text separately, and SelectComboValue and
 * ComboValue work only on the stored value. Ticking a greeting box opens the auto-send dialog
 * rather than setting anything saved with the contact.
 */
#include "gui/contacts/contact_base_page.h"

#include "contacts/field_settings.h"
#include "contacts/industry.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/automation/auto_send_dialog.h"
#include "gui/contacts/optional_date_edit.h"
#include "gui/widgets/input_limit.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_contact_base_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <iterator>

namespace {

// Passes the UTF-8 bytes and lengths of both strings to PinyinCompare, with null as its first
// argument.
int PinyinOrder(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return PinyinCompare(nullptr, static_cast<int>(x.size()), x.constData(), static_cast<int>(y.size()),
                         y.constData());
}

} // namespace

void AddPinyinSortedItem(QComboBox* combo, const QString& value, const QString& shown) {
    // This is a linear scan over the stored values, not the shown text. It stops at the first item
    // that sorts after `value`, so a new value goes after any equal ones and a sorted list stays
    // sorted.
    int at = 0;
    while (at < combo->count() && PinyinOrder(combo->itemData(at).toString(), value) <= 0)
        ++at;
    // When no separate shown text is given, the stored value itself is shown.
    combo->insertItem(at, shown.isEmpty() ? value : shown, value);
}

void SelectComboValue(QComboBox* combo, const QString& value, bool sorted) {
    // An empty value clears the selection instead of adding an empty item.
    if (value.isEmpty()) {
        combo->setCurrentIndex(-1);
        return;
    }
    int index = combo->findData(value);
    // A value missing from the list is added, sorted or appended, so a record's value still shows
    // and comes back unchanged through ComboValue.
    if (index < 0) {
        if (sorted)
            AddPinyinSortedItem(combo, value);
        else
            combo->addItem(value, value);
        // The lookup runs again because the insert does not return the new item's index.
        index = combo->findData(value);
    }
    combo->setCurrentIndex(index);
}

QString ComboValue(const QComboBox* combo) {
    // With no selection the result is an empty string rather than the data of some item.
    return combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
}

CDlgContactBase::CDlgContactBase(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CDlgContactBase>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);

    const std::pair<QLineEdit*, int> limits[] = {
        {m_ui->name, 10},    {m_ui->mobile, 16}, {m_ui->qq, 10},     {m_ui->msn, 30},    {m_ui->email, 30},
        {m_ui->faTel, 12},   {m_ui->faAddr, 50}, {m_ui->coName, 20}, {m_ui->coDept, 10}, {m_ui->coEmp, 10},
        {m_ui->conAddr, 30}, {m_ui->conTel, 20}, {m_ui->conFax, 20},
    };
    for (const auto& [edit, limit] : limits)
        LimitUserInput(edit, limit);
    LimitUserInput(m_ui->mark, 100);
    m_ui->mark->setTabChangesFocus(true);
    // Tab walks the page as it reads, line by line, and ends in the groups.
    QWidget* const order[] = {
        m_ui->name,
        m_ui->sex,
        m_ui->mobile,
        m_ui->birthday->switchBox(),
        m_ui->birthday->dateEdit(),
        m_ui->birthdaySwitch,
        m_ui->specialDay->switchBox(),
        m_ui->specialDay->dateEdit(),
        m_ui->specialDaySwitch,
        m_ui->qq,
        m_ui->msn,
        m_ui->email,
        m_ui->faTel,
        m_ui->faAddr,
        m_ui->coName,
        m_ui->coDept,
        m_ui->coEmp,
        m_ui->province,
        m_ui->city,
        m_ui->conAddr,
        m_ui->industry,
        m_ui->conTel,
        m_ui->conFax,
        m_ui->mark,
        m_ui->groups,
    };
    // Each control is chained to the next, so Tab follows the order of the array.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    AddPinyinSortedItem(m_ui->sex, QStringLiteral("男"), tr("男"));
    AddPinyinSortedItem(m_ui->sex, QStringLiteral("女"), tr("女"));
    // The adds may leave an item current; -1 starts with no sex chosen.
    m_ui->sex->setCurrentIndex(-1);
    LoadFieldLabels();
    // Stored as the Chinese name, shown in the user's language.
    for (const char* industry : g_industryNames)
        m_ui->industry->addItem(QCoreApplication::translate("Industry", industry),
                                QString::fromUtf8(industry));
    m_ui->industry->setCurrentIndex(-1);
    LoadProvinces();

    FillCheckableGroupTree(m_ui->groups, g_pDB);

    connect(m_ui->province, &QComboBox::currentIndexChanged, this, &CDlgContactBase::OnProvinceChanged);
    // A tick submits the greetings at once and is not kept with the contact:
    // the box of a contact whose greetings went out is shown unticked.
    for (QCheckBox* box : {m_ui->birthdaySwitch, m_ui->specialDaySwitch})
        box->setToolTip(tr("勾选后即为该联系人提交今后几年这一天的定时短信（已提交的见“发送成功记录”）；"
                           "勾选状态不随联系人保存。"));
    // Kind 0 is the birthday and kind 1 is the special day, as OnDateSwitch expects.
    connect(m_ui->birthdaySwitch, &QCheckBox::clicked, this,
            [this](bool ticked) { OnDateSwitch(0, ticked); });
    connect(m_ui->specialDaySwitch, &QCheckBox::clicked, this,
            [this](bool ticked) { OnDateSwitch(1, ticked); });
    // A click, including one on a tick box, also makes the item current.
    connect(m_ui->groups, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { m_ui->groups->setCurrentItem(item); });
}

CDlgContactBase::~CDlgContactBase() = default;

void CDlgContactBase::FocusName() {
    m_ui->name->setFocus();
}

void CDlgContactBase::LoadFieldLabels() {
    QLabel* const labels[] = {m_ui->specialDayLabel, m_ui->qqLabel,     m_ui->msnLabel,    m_ui->faTelLabel,
                              m_ui->faAddrLabel,     m_ui->coNameLabel, m_ui->coDeptLabel, m_ui->coEmpLabel,
                              m_ui->conAddrLabel,    m_ui->conTelLabel, m_ui->markLabel};
    // Field names come in fieldId order with the listed ids skipped, and are given to the labels
    // in array order, so this query and the label array must list the same fields in the same
    // order.
    SqlStatement st(g_pDB,
                    "SELECT name FROM fieldDisplay WHERE fieldId>4 AND fieldId!= 8 AND fieldId!= 14 AND "
                    "fieldId!=15 AND fieldId!=17 AND fieldId!= 19 AND fieldId<21 ORDER BY fieldId");
    // rc starts as SQLITE_ROW only when the statement prepared, so a failed prepare still reaches
    // the log below.
    int rc = st.ok() ? SQLITE_ROW : SQLITE_ERROR;
    for (QLabel* label : labels) {
        if (!st.ok() || (rc = st.step()) != SQLITE_ROW)
            break;
        label->setText(FieldShownName(st.qtext(0)) + QLatin1Char(':'));
    }
    // Running out of rows (SQLITE_DONE) is not logged, and the unfilled labels keep their text
    // from the form; only a real error is logged.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        LogWrite(g_logRun, "CDlgContactBase::InitFieldContent读取字段名出错");
}

void CDlgContactBase::LoadProvinces() {
    SqlStatement st(g_pDB, "SELECT DISTINCT Province FROM CityInfo");
    int rc = SQLITE_ERROR;
    if (st.ok()) {
        while ((rc = st.step()) == SQLITE_ROW) {
            const QString province = st.qtext(0);
            // Empty names are skipped, and findData guards against adding a value twice.
            if (!province.isEmpty() && m_ui->province->findData(province) < 0)
                AddPinyinSortedItem(m_ui->province, province);
        }
    }
    if (rc != SQLITE_DONE)
        LogWrite(g_logRun, "获取省份错了");
    m_ui->province->setCurrentIndex(-1);
}

void CDlgContactBase::OnProvinceChanged() {
    // The cities are cleared first, so a new province, or none, never leaves an old city selected.
    m_ui->city->clear();
    const QString province = ComboValue(m_ui->province);
    if (province.isEmpty())
        return;
    SqlStatement st(g_pDB, "SELECT DISTINCT City FROM CityInfo WHERE Province =?");
    int rc = SQLITE_ERROR;
    if (st.ok()) {
        st.bind(1, province);
        while ((rc = st.step()) == SQLITE_ROW) {
            const QString city = st.qtext(0);
            if (!city.isEmpty() && m_ui->city->findData(city) < 0)
                AddPinyinSortedItem(m_ui->city, city);
        }
    }
    if (rc != SQLITE_DONE)
        LogWrite(g_logRun, "获取城市信息出错了");
    // When a province has exactly one city it is chosen at once; otherwise no city is chosen.
    m_ui->city->setCurrentIndex(m_ui->city->count() == 1 ? 0 : -1);
}

void CDlgContactBase::SetRecord(const CONTACTINFO* record) {
    // The record is kept even when it is null; a null record leaves the controls as they are.
    m_record = record;
    if (!record)
        return;
    m_ui->name->setText(record->name);
    SelectComboValue(m_ui->sex, record->sex, true);
    m_storedMobile = record->mobileNum;
    // The stored number is kept aside, and the edit gets only the masked form; MobileToSave
    // compares the edit's text against that form.
    m_shownMobile = MaskNumber(record->mobileNum);
    m_ui->mobile->setText(m_shownMobile);
    m_ui->birthday->setStoredText(record->birthDay);
    m_ui->specialDay->setStoredText(record->specialDay);
    m_ui->qq->setText(record->qq);
    m_ui->msn->setText(record->msn);
    m_ui->email->setText(record->eMail);
    m_ui->faTel->setText(record->faTel);
    m_ui->faAddr->setText(record->faAddr);
    m_ui->coName->setText(record->coName);
    m_ui->coDept->setText(record->coDept);
    m_ui->coEmp->setText(record->coEmp);
    // The province first, so its cities are in the list when the city is chosen.
    SelectComboValue(m_ui->province, record->province, true);
    SelectComboValue(m_ui->city, record->city, true);
    m_ui->conAddr->setText(record->conAddr);
    // Industries are not re-sorted, so a missing value is appended after the table's list.
    SelectComboValue(m_ui->industry, record->conIndusty, false);
    m_ui->conTel->setText(record->conTel);
    m_ui->conFax->setText(record->conFax);
    SetProgramText(m_ui->mark, record->mark);
    m_perNo = record->perNO;
    // Ids with no item in the tree are skipped silently.
    for (quint32 group : record->groupIds) {
        if (QTreeWidgetItem* item = FindTreeItemByData(m_ui->groups, nullptr, group))
            item->setCheckState(0, Qt::Checked);
    }
}

void CDlgContactBase::SetPresetGroup(int groupId) {
    m_presetGroupId = groupId;
    // -1 means no preset group, so nothing is ticked.
    if (groupId == -1)
        return;
    if (QTreeWidgetItem* item = FindTreeItemByData(m_ui->groups, nullptr, groupId)) {
        item->setCheckState(0, Qt::Checked);
        m_ui->groups->setCurrentItem(item);
    }
}

QString CDlgContactBase::MobileToSave() const {
    const QString shown = m_ui->mobile->text();
    // If the edit still holds exactly the masked form, the stored number is returned; any change
    // returns the typed text. An empty masked form never matches, so a record without a number
    // saves whatever was typed.
    if (!m_shownMobile.isEmpty() && shown == m_shownMobile)
        return m_storedMobile;
    return shown;
}

void CDlgContactBase::FillRecord(CONTACTINFO& record) const {
    record.name = m_ui->name->text();
    record.sex = ComboValue(m_ui->sex);
    record.mobileNum = MobileToSave();
    record.birthDay = m_ui->birthday->textToStore();
    record.specialDay = m_ui->specialDay->textToStore();
    record.qq = m_ui->qq->text();
    record.msn = m_ui->msn->text();
    record.eMail = m_ui->email->text();
    record.faTel = m_ui->faTel->text();
    record.faAddr = m_ui->faAddr->text();
    record.coName = m_ui->coName->text();
    record.coDept = m_ui->coDept->text();
    record.coEmp = m_ui->coEmp->text();
    record.province = ComboValue(m_ui->province);
    record.city = ComboValue(m_ui->city);
    record.conAddr = m_ui->conAddr->text();
    record.conIndusty = ComboValue(m_ui->industry);
    record.conTel = m_ui->conTel->text();
    record.conFax = m_ui->conFax->text();
    record.mark = m_ui->mark->toPlainText();
    record.perNO = m_perNo;
    QList<qint64> groups;
    GetCheckedTreeItems(m_ui->groups, nullptr, groups);
    // The list is cleared first, so FillRecord fully replaces the groups of a reused record.
    record.groupIds.clear();
    for (qint64 group : groups)
        record.groupIds.push_back(static_cast<quint32>(group));
}

void CDlgContactBase::OnDateSwitch(int kind, bool ticked) {
    // Unticking does nothing, because greetings that were already submitted are not withdrawn
    // here.
    if (!ticked)
        return;
    QCheckBox* box = kind == 0 ? m_ui->birthdaySwitch : m_ui->specialDaySwitch;
    const OptionalDateEdit* picker = kind == 0 ? m_ui->birthday : m_ui->specialDay;
    // Every failed precondition unticks the box, so a tick only stays after the auto-send dialog
    // has accepted.
    if (!picker->hasDate()) {
        ShowMessageBox(LoadStr(kind == 0 ? 182 : 181), mb::Ok | mb::IconWarning);
        box->setChecked(false);
        return;
    }
    const QString mobile = MobileToSave().trimmed();
    if (mobile.isEmpty()) {
        ShowMessageBox(LoadStr(183), mb::Ok | mb::IconWarning);
        box->setChecked(false);
        return;
    }
    CDlgAutoSend dialog(this);
    dialog.SetMobile(mobile);
    // The date goes to the auto-send dialog as text in yyyy-MM-dd form.
    dialog.SetDate(picker->date().toString(QStringLiteral("yyyy-MM-dd")));
    dialog.SetKind(kind);
    // Any result other than 1003, such as a cancel, unticks the box again.
    if (RunModal(dialog) != 1003)
        box->setChecked(false);
}
