/*
 * A dialog that finds the contacts whose chosen date field falls in a period, lists them, and
 * passes a message template with their records to the personalised SMS dialog. OnQuery runs
 * FindBatchDates through a WindowJob worker on its own database connection. The worker fills
 * m_found, and the finishing callback on the window moves that into m_listed through SetListed
 * unless OnCancelQuery set m_cancelled first. The list is virtual and asks CellText for every
 * cell, so row order is m_listed's order. SetBusy turns off the conflicting controls while the job
 * runs, and done and the destructor stop the job before the dialog goes.
 */
#include "gui/automation/batch_date_msg_dialog.h"

#include "core/database.h"
#include "core/numbers.h"
#include "core/string_table.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/widgets/input_limit.h"
#include "gui/widgets/list_helpers.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/rich_edit.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_batch_date_msg_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace {

// The longest message template, in characters.
constexpr int kMaxContent = 500;
// The date fields: birthday, special day and the two user date fields.
const QString kDateFields = QStringLiteral("AND (fieldID=4 OR fieldID=5 OR fieldID=33 OR fieldID=34)");
// The third column. Its heading follows the chosen date field, because ResetDateColumn deletes it
// and inserts it again at this index.
constexpr int kDateColumn = 2;

// CellText's switch reads the same indices that the constructor's InsertColumn calls use, so the
// two must stay in step.
enum DateColumn { kName = 0, kNumber = 1 };

} // namespace

CDlgBatchDateMSG::CDlgBatchDateMSG(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgBatchDateMSG>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);

    CVirtualListCtrl* list = m_ui->list;
    list->SetOwner(this);
    list->SetSortingOn(false);
    list->setShowGrid(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->InsertColumn(kName, QString(18, QLatin1Char(' ')) + tr("姓名"), 150);
    list->InsertColumn(kNumber, QString(4, QLatin1Char(' ')) + tr("手机号码"), 100);
    list->InsertColumn(kDateColumn, tr("生日"), 100);
    for (int column : {int(kName), int(kNumber), int(kDateColumn)})
        WidenColumnToHeading(list, column);
    list->InitToolTips();

    // Only fields that match kDateFields are offered. Choosing the first one here does not clear
    // the list or retitle the column, because the signals are connected only further down.
    LoadVisibleFields(m_ui->dateField, kDateFields, g_pDB);
    if (m_ui->dateField->count() > 0)
        m_ui->dateField->setCurrentIndex(0);
    // Index -1 leaves nothing shown as chosen, so picking any entry, the first included, fires
    // activated and inserts that field.
    LoadVisibleFields(m_ui->fields, QString(), g_pDB);
    m_ui->fields->setCurrentIndex(-1);
    // An empty clock means system time, so both ends of the period start at today and the send
    // time starts at now.
    SetClock({});
    SetBusy(false);

    // These connections come after the initial setup, so the setCurrentIndex calls above run no
    // handler.
    connect(m_ui->dateField, &QComboBox::currentIndexChanged, this, &CDlgBatchDateMSG::OnSelchangeDateField);
    connect(m_ui->fields, &QComboBox::activated, this, &CDlgBatchDateMSG::OnInsertField);
    connect(m_ui->chooseGroup, &QPushButton::clicked, this, &CDlgBatchDateMSG::OnChooseGroup);
    connect(m_ui->query, &QPushButton::clicked, this, &CDlgBatchDateMSG::OnQuery);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgBatchDateMSG::OnCancelQuery);
    connect(m_ui->generate, &QPushButton::clicked, this, &CDlgBatchDateMSG::OnGenerate);
    connect(m_ui->content, &QTextEdit::textChanged, this, &CDlgBatchDateMSG::LimitContent);
    connect(list, &QWidget::customContextMenuRequested, this, &CDlgBatchDateMSG::OnContextMenu);
}

// The job is stopped first because its callbacks capture this and touch m_found and m_ui. The
// owner is then cleared so the list stops calling CellText on a dialog that is going away.
CDlgBatchDateMSG::~CDlgBatchDateMSG() {
    m_job.Stop();
    m_ui->list->SetOwner(nullptr);
}

CVirtualListCtrl* CDlgBatchDateMSG::List() const {
    return m_ui->list;
}

// Every call moves the pickers, so calling this after the user has set them overwrites their
// choice.
void CDlgBatchDateMSG::SetClock(Clock clock) {
    m_clock = std::move(clock);
    const QDateTime now = Now();
    m_ui->from->setDate(now.date());
    m_ui->to->setDate(now.date());
    m_ui->sendTime->setTime(now.time());
}

QDateTime CDlgBatchDateMSG::Now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// An out-of-range row gives an empty cell, so a repaint that runs between a shrink and
// SetItemCount draws blanks.
QString CDlgBatchDateMSG::CellText(int row, int column) {
    if (row < 0 || row >= static_cast<int>(m_listed.size()))
        return QString();
    switch (column) {
    case kName:
        return m_listed.Name(row);
    case kNumber:
        // Shown as the operator may see it; every action uses the real number.
        return MaskNumber(m_listed.Number(row));
    case kDateColumn:
        return m_listed.Date(row);
    default:
        return QString();
    }
}

// The selection is cleared before the count changes, so no selected index points past the new end.
void CDlgBatchDateMSG::SetListed(BatchDateList rows) {
    m_listed = std::move(rows);
    m_ui->list->clearSelection();
    m_ui->list->SetItemCount(static_cast<int>(m_listed.size()));
    m_ui->list->RedrawItems();
}

// The column is deleted and inserted again, not renamed, so its width returns to 100 before it is
// widened to the new heading.
void CDlgBatchDateMSG::ResetDateColumn(const QString& title) {
    CVirtualListCtrl* list = m_ui->list;
    list->DeleteColumn(kDateColumn);
    list->InsertColumn(kDateColumn, title, 100);
    WidenColumnToHeading(list, kDateColumn);
}

void CDlgBatchDateMSG::OnSelchangeDateField() {
    // The listed dates belong to the field chosen before.
    SetListed({});
    ResetDateColumn(m_ui->dateField->currentText());
}

void CDlgBatchDateMSG::OnChooseGroup() {
    // The condition is cleared first. A chooser that ends with any result other than 1003
    // therefore leaves no group filter at all.
    m_groupCondition.clear();
    CDlgChooseGroup chooser(this);
    chooser.m_queryMode = true;
    if (RunModal(chooser) == 1003)
        m_groupCondition = chooser.m_groupCondition;
}

void CDlgBatchDateMSG::OnInsertField(int index) {
    // A negative index means no entry, and nothing is inserted.
    if (index < 0)
        return;
    // The field goes in at the caret as <%value%>, where value is the entry's item data and not
    // its shown text.
    m_ui->content->textCursor().insertText(QStringLiteral("<%") + m_ui->fields->itemData(index).toString() +
                                           QStringLiteral("%>"));
    m_ui->content->setFocus();
}

void CDlgBatchDateMSG::LimitContent() {
    MyRichEditCtrl* edit = m_ui->content;
    const QString text = edit->toPlainText();
    int caret = 0;
    // LimitEdit compares against the text as it was before this edit and caps it at kMaxContent.
    const QString limited = LimitEdit(m_contentBefore, text, kMaxContent, &caret);
    if (limited != text) {
        // The signals are blocked so that setPlainText does not fire textChanged and run this
        // method again. The caret is clamped because LimitEdit may report a place beyond the
        // shortened text.
        const QSignalBlocker blocker(edit);
        edit->setPlainText(limited);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min(caret, static_cast<int>(limited.size())));
        edit->setTextCursor(cursor);
    }
    // The kept text is stored on every change, so the next edit is measured against accepted text
    // only.
    m_contentBefore = limited;
}

void CDlgBatchDateMSG::OnQuery() {
    if (m_job.Running())
        return;
    const QDate from = m_ui->from->date();
    const QDate to = m_ui->to->date();
    // A nonzero result is the id of the warning's string. Zero means the period is accepted.
    if (const int warning = CheckBatchDatePeriod(from, to, Now().date())) {
        ShowMessageBox(LoadStr(warning), mb::Ok | mb::IconWarning);
        return;
    }
    // The old rows and the cancel mark are cleared before the start, so a stale result can never
    // show.
    SetListed({});
    m_cancelled = false;
    SetBusy(true);
    // A whole year of a million contacts takes seconds: the query runs on its
    // own connection while the window keeps answering. It only reads, so a
    // stop at any moment leaves nothing behind.
    m_job.Run(
        [this, field = m_ui->dateField->currentData().toString(), from, to, groups = m_groupCondition,
         path = SystemDatabasePath()] {
            // m_found is touched only by the worker while it runs. It is emptied here so that a
            // run starts from nothing.
            m_found.Clear();
            const OwnConnection db = OpenOwnConnection(path);
            // A connection that fails to open returns false and is reported as a failed query.
            if (!db)
                return false;
            return FindBatchDates(db.get(), field, from, to, groups, m_found,
                                  QueuedPermilleProgress(
                                      this, [](int) {}, m_job.StopFlag()));
        },
        [this](bool found) {
            // The controls come back first, so cancel and failure paths leave the dialog usable
            // too.
            SetBusy(false);
            // m_found is moved out and then reset, so it holds nothing between runs.
            BatchDateList listed = std::move(m_found);
            m_found = {};
            if (m_cancelled)
                return; // the list stays empty: the user took the query back
            if (!found) {
                // An empty list would read as "nobody has a date in the period".
                ShowMessageBox(tr("查询联系人的日期失败。"), mb::Ok | mb::IconWarning);
                return;
            }
            SetListed(std::move(listed));
        });
}

void CDlgBatchDateMSG::OnCancelQuery() {
    // The worker ends at its next look at the flag; its end is taken as usual.
    if (!m_job.Running())
        return;
    // The mark is set before the stop request, so the finishing callback always sees it.
    m_cancelled = true;
    m_job.RequestStop();
}

void CDlgBatchDateMSG::SetBusy(bool busy) {
    // The engine gives no figures while it sorts: the bar shows that work goes on.
    m_ui->progress->setRange(0, 0);
    m_ui->progress->setVisible(busy);
    m_ui->cancel->setVisible(busy);
    m_ui->cancel->setEnabled(busy);
    // The content, the field picker and the signature box stay usable, so the user can edit the
    // template while the query runs.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->dateField, m_ui->from, m_ui->to, m_ui->chooseGroup,
                                         m_ui->query, m_ui->generate, m_ui->list})
        w->setEnabled(!busy);
}

// Every close path comes here. The worker is stopped before its buffer is cleared and the controls
// are restored.
void CDlgBatchDateMSG::done(int result) {
    m_job.Stop();
    m_found.Clear();
    SetBusy(false);
    QDialog::done(result);
}

void CDlgBatchDateMSG::OnRemoveFromList() {
    if (m_job.Running())
        return;
    // Each pair is an inclusive first-to-last row range, which is why the end passed to Erase is
    // second + 1.
    const std::vector<std::pair<int, int>> ranges = SelectedRowRanges(m_ui->list);
    if (ranges.empty())
        return;
    // From the last to the first, so the ranges still name the same rows.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        // For example, with 7 rows and ranges (1,2) and (5,5): first [5,6) is erased, then [1,3),
        // and rows 0, 3, 4 and 6 remain. The clamps keep every erase inside the list.
        const int first = std::clamp(it->first, 0, static_cast<int>(m_listed.size()));
        const int last = std::clamp(it->second + 1, first, static_cast<int>(m_listed.size()));
        m_listed.Erase(static_cast<size_t>(first), static_cast<size_t>(last));
    }
    // The member is moved into the by-value parameter and assigned back. The call only serves to
    // refresh the count and clear the selection.
    SetListed(std::move(m_listed));
}

void CDlgBatchDateMSG::OnGenerate() {
    if (m_job.Running())
        return;
    const QString content = m_ui->content->toPlainText().trimmed();
    // The content is checked before the list, so an empty template warns even when the list is
    // empty as well.
    if (content.isEmpty()) {
        ShowMessageBox(LoadStr(151), mb::Ok | mb::IconWarning);
        return;
    }
    if (m_listed.empty()) {
        ShowMessageBox(LoadStr(148), mb::Ok | mb::IconWarning);
        return;
    }
    std::vector<FIELDVALUE> records;
    // The callback lets MakeBatchDateRecords ask the user a yes/no question and go on only on yes.
    const BatchDateRecords made = MakeBatchDateRecords(
        m_listed, m_ui->daysBefore->value(), m_ui->sendTime->time(), Now(),
        [] { return ShowMessageBox(LoadStr(172), mb::YesNo | mb::IconQuestion) == IDYES; }, records);
    if (made == BatchDateRecords::PastOccasion) {
        ShowMessageBox(LoadStr(171), mb::Ok | mb::IconWarning);
        return;
    }
    // Any other result besides Ready and PastOccasion stops here without a message.
    if (made != BatchDateRecords::Ready)
        return;

    // The two vectors run in step: element i of each belongs to the same record.
    std::vector<PerMsgDateRecord> handed;
    std::vector<qint64> contactIds;
    handed.reserve(records.size());
    contactIds.reserve(records.size());
    for (FIELDVALUE& r : records) {
        handed.push_back({std::move(r.name), std::move(r.number), std::move(r.date)});
        // perNO is read after the moves, which leaves it untouched because only the three strings
        // were moved.
        contactIds.push_back(r.perNO);
    }
    // records and then handed are emptied before the modal run, so the dialog does not keep them
    // while it is open.
    records = {};
    CDlgPerMSG personalised(this);
    personalised.SetBatchDate(content, handed, contactIds, m_ui->signature->isChecked());
    handed = {};
    RunModal(personalised);
}

std::unique_ptr<QMenu> CDlgBatchDateMSG::CreateContextMenu(int row) {
    const bool hit = row >= 0 && row < static_cast<int>(m_listed.size());
    auto menu = std::make_unique<QMenu>(this);
    // Each action carries its id as its object name, and OnContextMenu dispatches on that name.
    auto add = [&](int id, const QString& text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        action->setEnabled(enabled);
    };
    // Removing needs a row under the cursor. Generating works from the whole list, so it is always
    // offered.
    add(10001, tr("移出列表"), hit);
    menu->addSeparator();
    add(10002, tr("生成个性短信"), true);
    return menu;
}

void CDlgBatchDateMSG::OnContextMenu(const QPoint& pos) {
    const QModelIndex index = m_ui->list->indexAt(pos);
    // A click on empty space passes -1, which disables the remove entry.
    std::unique_ptr<QMenu> menu = CreateContextMenu(index.isValid() ? index.row() : -1);
    QAction* chosen = menu->exec(m_ui->list->viewport()->mapToGlobal(pos));
    // No choice, or a disabled entry, does nothing.
    if (!chosen || !chosen->isEnabled())
        return;
    if (chosen->objectName() == QLatin1String("10001"))
        OnRemoveFromList();
    else if (chosen->objectName() == QLatin1String("10002"))
        OnGenerate();
}
