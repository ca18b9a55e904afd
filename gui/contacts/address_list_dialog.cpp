/*
 * Contact picker and query window. A group tree with tick boxes, a field/condition/content filter,
 * A to Z initial-letter buttons and an advanced condition are turned by Reload into an SQL
 * condition, which QueryList makes into the list query. QueryList fills m_rows either at once,
 * when the order is index-backed, or through a background row job. The virtual list asks back for
 * cells, tick states and cache hints. Ticks live in m_selection by rowid and are reset by each new
 * query. Longer jobs run one at a time on m_job, each on its own database connection: collecting
 * the picked contacts, exporting to xlsx and generating missing initials. While one runs the
 * controls are held disabled and a progress bar and stop button are shown. Closing the window
 * stops both workers and drops their results.
 */
#include "gui/contacts/address_list_dialog.h"

#include "contacts/contact_fields.h"
#include "contacts/contact_list_query.h"
#include "contacts/field_settings.h"
#include "contacts/pinyin_initials.h"
#include "contacts/xlsx_writer.h"
#include "core/app_globals.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/contact_editor.h"
#include "gui/shell/status_line.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/sms/senior_query_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_address_list_dialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The letter buttons carry their ids as object names, kFirstLetterId to kFirstLetterId+25. Id
// kFirstLetterId+k stands for 'A'+k; for example offset 2 is 'C'.
constexpr int kFirstLetterId = int(AddressListControl::FirstLetter);
constexpr int kLastLetterId = kFirstLetterId + 25; // "A" to "Z"
// Index 0 of the query-field box is the row-number entry, which searches by a row range instead of
// a field condition.
constexpr int kRowNumberField = 0;

// Recursively gives every item below `item` an unticked check box; the item passed in gets none
// itself. Called with the invisible root, it reaches the visible "联系人" root and all groups.
void AddTickBoxes(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
        child->setCheckState(0, Qt::Unchecked);
        AddTickBoxes(child);
    }
}

} // namespace

CDlgAddressList::CDlgAddressList(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgAddressList>()), m_rows(RowSource::kDefaultBound) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    setWindowTitle(tr("查询"));

    // Several itemChanged signals in a row each restart this 5 ms single-shot timer, so a burst of
    // tick changes ends in one Reload.
    m_treeTimer = new QTimer(this);
    m_treeTimer->setSingleShot(true);
    m_treeTimer->setInterval(5);
    connect(m_treeTimer, &QTimer::timeout, this, [this] { Reload(); });
    connect(m_ui->groupTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int) {
        if (m_initialized)
            m_treeTimer->start();
    });

    connect(m_ui->queryField, &QComboBox::currentIndexChanged, this, &CDlgAddressList::OnQueryFieldChanged);
    connect(m_ui->query, &QPushButton::clicked, this, [this] { Reload(); });
    connect(m_ui->renumber, &QPushButton::clicked, this, [this] { Reload(); });
    connect(m_ui->selectAll, &QPushButton::clicked, this, &CDlgAddressList::OnSelectAll);
    connect(m_ui->reverse, &QPushButton::clicked, this, &CDlgAddressList::OnReverseSelection);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &CDlgAddressList::OnDelete);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgAddressList::OnOK);
    connect(m_ui->generate, &QPushButton::clicked, this, &CDlgAddressList::OnGenerateInitials);
    connect(m_ui->advancedQuery, &QPushButton::clicked, this, &CDlgAddressList::OnAdvancedQuery);
    connect(m_ui->stopJob, &QPushButton::clicked, this, &CDlgAddressList::OnStopJob);
    // Progress is counted in permille, 0 to 1000. The bar and the stop button appear only while a
    // job runs; SetBusy shows and hides them.
    m_ui->jobProgress->setRange(0, 1000);
    m_ui->jobProgress->hide();
    m_ui->stopJob->hide();
    for (int id = kFirstLetterId; id <= kLastLetterId; ++id) {
        if (QPushButton* button = LetterButton(id))
            connect(button, &QPushButton::clicked, this, [this, id] { OnLetter(id); });
    }

    CVirtualListCtrl* list = m_ui->contactList;
    list->SetOwner(this);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QAbstractItemView::clicked, this, &CDlgAddressList::OnRowClicked);
    connect(list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ShowAndEdit(index.row()); });
    connect(list, &QWidget::customContextMenuRequested, this, &CDlgAddressList::OnContextMenu);
}

CDlgAddressList::~CDlgAddressList() {
    // Both workers are stopped first, then the list is detached from this dialog as its owner.
    m_job.Stop();
    m_rowJob.Stop();
    m_ui->contactList->SetOwner(nullptr);
}

CVirtualListCtrl* CDlgAddressList::List() const {
    return m_ui->contactList;
}

QPushButton* CDlgAddressList::LetterButton(int id) const {
    return findChild<QPushButton*>(QString::number(id));
}

void CDlgAddressList::showEvent(QShowEvent* event) {
    // Initialisation runs once, at the first show. Flags set between construction and show, such
    // as m_queryMode, are therefore in place when OnInitDialog reads them.
    if (!m_initialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgAddressList::reject() {
    // Esc and the close box end through done, so the job cleanup there runs on every close.
    done(IDCANCEL);
}

void CDlgAddressList::done(int result) {
    // A query still running is dropped with the window.
    m_rowJob.Stop();
    m_querying = false;
    if (m_job.Running()) {
        // The job's outcome is not applied: an export leaves no file, the
        // initials' transaction rolls back.
        m_job.Stop();
        SetBusy(false);
        g_hStatusBar(2, QString());
    }
    QDialog::done(result);
}

void CDlgAddressList::StartJob(std::function<bool()> work, std::function<void(bool)> then) {
    // m_jobStopped is reset for each job so `then` can tell a user stop from a normal end.
    // SetBusy(false) runs before `then`, and jobFinished is emitted last.
    SetBusy(true);
    m_jobStopped = false;
    m_job.Run(std::move(work), [this, then = std::move(then)](bool ok) {
        SetBusy(false);
        then(ok);
        emit jobFinished();
    });
}

void CDlgAddressList::OnStopJob() {
    // Stopping is only a request: the job ends on its own, and its `then` still runs with
    // m_jobStopped true. The button is disabled so the request is made once.
    if (m_job.Running()) {
        m_jobStopped = true;
        m_job.RequestStop();
        m_ui->stopJob->setEnabled(false);
    }
}

void CDlgAddressList::ShowJobProgress(int permille) {
    // Progress that arrives after the job has ended is ignored.
    if (m_job.Running())
        m_ui->jobProgress->setValue(permille);
}

void CDlgAddressList::SetBusy(bool busy) {
    if (busy) {
        // Everything that queries, ticks, deletes or starts another job waits.
        m_heldControls.clear();
        QList<QWidget*> held = {m_ui->groupTree,   m_ui->queryField, m_ui->condition, m_ui->content,
                                m_ui->rangeEnd,    m_ui->query,      m_ui->renumber,  m_ui->advancedQuery,
                                m_ui->contactList, m_ui->selectAll,  m_ui->reverse,   m_ui->deleteButton,
                                m_ui->generate,    m_ui->ok};
        for (int id = kFirstLetterId; id <= kLastLetterId; ++id)
            if (QPushButton* button = LetterButton(id))
                held << button;
        for (QWidget* w : held) {
            m_heldControls.emplace_back(w, w->isEnabled());
            w->setEnabled(false);
        }
    } else {
        for (const auto& [w, enabled] : m_heldControls)
            if (w)
                w->setEnabled(enabled);
        m_heldControls.clear();
    }
    m_ui->jobProgress->setValue(0);
    m_ui->jobProgress->setVisible(busy);
    m_ui->stopJob->setEnabled(busy);
    m_ui->stopJob->setVisible(busy);
}

PickerMode CDlgAddressList::Mode() const {
    // The first set flag decides, in the order fax, e-mail, MMS, voice, task, query; with none set
    // the picker is for SMS.
    if (m_forFax)
        return PickerMode::Fax;
    if (m_forEmail)
        return PickerMode::Email;
    if (m_forMms)
        return PickerMode::Mms;
    if (m_forVoice)
        return PickerMode::Voice;
    if (m_forTask)
        return PickerMode::Task;
    if (m_queryMode)
        return PickerMode::Query;
    return PickerMode::Sms;
}

void CDlgAddressList::OnInitDialog() {
    m_initialized = true;
    m_groupNames.clear();
    {
        // Group ids mapped to names, which CellText uses for list column 2.
        SqlStatement groups(g_pDB, "SELECT GroupID,GroupName FROM ContactGroup");
        while (groups.ok() && groups.step() == SQLITE_ROW)
            m_groupNames[groups.int64(0)] = groups.qtext(1);
    }

    QTreeWidget* tree = m_ui->groupTree;
    // Signals stay blocked while the tree is rebuilt and its tick boxes added, so no Reload is
    // scheduled from it.
    const QSignalBlocker blockTree(tree);
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, QStringList{tr("联系人")});
    root->setData(0, kTreeItemDataRole, 0);
    FillGroupTree(tree, g_pDB);
    AddTickBoxes(tree->invisibleRootItem());
    tree->expandAll();

    // The visible fields are rebuilt from the database. m_fieldColumns gives the query columns and
    // m_fieldNames the list headers, in the same order.
    VisibleFieldRegistry::Rebuild(g_pDB);
    m_fieldColumns = VisibleFieldRegistry::ColumnNames();
    m_fieldNames = VisibleFieldRegistry::DisplayNames();
    {
        const QSignalBlocker blockField(m_ui->queryField);
        m_ui->queryField->clear();
        m_ui->queryField->addItem(tr("序号"), 0);
        for (const VisibleField& field : VisibleFieldRegistry::Fields())
            m_ui->queryField->addItem(FieldShownName(field.name), field.fieldId);
        // Entry 0 is the row-number search; the first real field, index 1, is chosen when there is
        // one.
        m_ui->queryField->setCurrentIndex(m_ui->queryField->count() > 1 ? 1 : 0);
    }
    m_ui->condition->clear();
    for (int i = 0; i < kFieldConditionCount; ++i)
        m_ui->condition->addItem(tr(FieldConditionText(static_cast<FieldCondition>(i))));
    m_ui->condition->setCurrentIndex(static_cast<int>(FieldCondition::Contains));
    // Called directly because the box's signals were blocked while it was filled.
    OnQueryFieldChanged(m_ui->queryField->currentIndex());

    if (m_queryMode)
        m_ui->ok->setText(tr("发送短信"));

    CVirtualListCtrl* list = m_ui->contactList;
    // Columns 0 to 2 are fixed (tick, row number, group), and field i goes to column 3+i. CellText
    // relies on this layout.
    list->InsertColumn(0, tr("选择"), 50);
    list->InsertColumn(1, tr("序号"), 50);
    list->InsertColumn(2, tr("所属分组"), 100);
    for (int i = 0; i < m_fieldNames.size(); ++i)
        list->InsertColumn(3 + i, FieldShownName(m_fieldNames[i]), 100);

    PickerSortState().Reset();
    // The sort is reset and the first query runs. Reload also reads the tree, which has nothing
    // ticked at this point.
    Reload();

    m_missingInitials = HasContactsWithoutInitials(g_pDB);
    // The generate button is enabled only while some contact lacks initials.
    m_ui->generate->setEnabled(m_missingInitials);
}

void CDlgAddressList::OnQueryFieldChanged(int index) {
    // The row-number field shows the range-end box and disables the condition list; any other
    // field does the reverse.
    const bool rowNumbers = index == kRowNumberField;
    m_ui->rangeLabel->setVisible(rowNumbers);
    m_ui->rangeEnd->setVisible(rowNumbers);
    m_ui->condition->setEnabled(!rowNumbers);
}

// Collects the ticked group ids, the letter, the field, the condition, the content and the range
// end. m_filter turns them into the SQL condition and an optional row-number range. An invalid
// range shows a warning and keeps the old list and its ticks.
void CDlgAddressList::Reload(QChar letter) {
    AddressListInputs inputs;
    QList<qint64> groups;
    GetCheckedTreeItems(m_ui->groupTree, nullptr, groups);
    inputs.tickedGroups.assign(groups.begin(), groups.end());
    inputs.letter = letter;
    inputs.queryField = m_ui->queryField->currentIndex();
    // max(0, ...) maps an unselected condition box (index -1) to condition 0.
    inputs.condition = static_cast<FieldCondition>(std::max(0, m_ui->condition->currentIndex()));
    inputs.content = m_ui->content->text();
    inputs.rangeEnd = m_ui->rangeEnd->text();

    QString condition;
    std::optional<RowNumberRange> range;
    if (m_filter.Build(inputs, m_fieldColumns, condition, range, g_pDB) == RowRangeResult::Invalid) {
        ShowMessageBox(LoadStr(158), mb::Ok | mb::IconWarning);
        return;
    }
    m_condition = condition;
    m_range = range;
    // -1 resets the sort to the default order.
    QueryList(-1);
}

void CDlgAddressList::QueryList(int sortColumn) {
    SortState& sort = PickerSortState();
    CVirtualListCtrl* list = m_ui->contactList;
    // A negative column resets to kDefaultContactOrder. A sortable column clicks that column's
    // sort, and kKeepOrder keeps the current order clause. Any other column returns without a
    // query.
    if (sortColumn < 0) {
        sort.Reset();
        m_orderClause = QString::fromLatin1(kDefaultContactOrder);
        list->ClearSortArrow();
    } else if (const std::optional<QString> column = PickerSortColumn(sortColumn, m_fieldColumns)) {
        m_orderClause = sort.Click(sortColumn, *column);
    } else if (sortColumn != kKeepOrder) {
        return;
    }
    m_query = BuildAddressListQuery(m_fieldColumns, m_condition, m_orderClause, m_range, g_pDB);
    // A new query ticks nothing: row numbers of the old list mean other contacts now.
    m_selection = ContactSelection(m_query.listSql);

    RowSource::Range range;
    // A range start..end becomes offset start-1 and limit end-start+1; for example rows 11 to 20
    // give offset 10 and limit 10. A missing end gives limit -1, and an end below the start gives
    // limit 0.
    if (m_range) {
        range.offset = m_range->start - 1;
        range.limit =
            m_range->end ? std::max<qint64>(0, static_cast<qint64>(*m_range->end) - m_range->start + 1) : -1;
    }
    // An index-backed order can be read page by page; any other order is read once as a fixed
    // pass.
    const RowOrder order = m_query.indexedOrder ? RowOrder::Paged : RowOrder::Fixed;
    // Adopts the prepared pass into m_rows and refreshes the list; both the direct path and the
    // worker path use this callback.
    const auto show = [this](bool ok, RowSource::Pass&& pass) {
        m_rows.Adopt(g_pDB, std::move(pass));
        if (!ok)
            LogWrite(g_logRun, "查询界面加载联系人列表出错了");
        ShowQueried(false);
    };
    if (!m_query.indexedOrder) {
        // A condition or a sort reads the whole table (a LIKE scan, the sort
        // of every match): on the worker, the old list gone meanwhile so
        // nothing is ticked against the wrong rows. A newer query or the
        // window's end drops this one's result.
        RowSourceJob::Request request{m_query.unrangedSql, order, m_query.countSql, range, {}, {}};
        // Once the job has started, the old rows are closed and the list shows empty with the
        // querying flag set. If Start refuses, the code falls through to preparing the query
        // directly below.
        if (m_rowJob.Start(g_pDB, std::move(request), show)) {
            m_rows.Close();
            ShowQueried(true);
            return;
        }
    } else {
        // An index serves this list at once; a query still running for an
        // earlier condition must not replace it.
        m_rowJob.Cancel();
    }
    RowSource::Pass pass;
    const bool ok =
        RowSource::Prepare(g_pDB, m_query.unrangedSql, order, m_query.countSql, range, {}, {}, pass);
    show(ok, std::move(pass));
}

void CDlgAddressList::ShowQueried(bool running) {
    // `running` true marks a worker query in progress. Only the change from running to done emits
    // queryFinished.
    const bool ended = m_querying && !running;
    m_querying = running;
    if (ended)
        emit queryFinished();
    CVirtualListCtrl* list = m_ui->contactList;
    const int count = m_rows.Count();
    list->SetItemCount(count);
    list->RedrawItems();

    const bool hasRows = count > 0;
    m_ui->total->setText(QString::number(count));
    // The buttons that need rows are enabled only while the list has some.
    for (QWidget* w : {static_cast<QWidget*>(m_ui->ok), static_cast<QWidget*>(m_ui->renumber),
                       static_cast<QWidget*>(m_ui->selectAll), static_cast<QWidget*>(m_ui->reverse),
                       static_cast<QWidget*>(m_ui->deleteButton)})
        w->setEnabled(hasRows);
    // While the condition filters by first letter the letter buttons are left as they are, so the
    // pressed one stays disabled.
    if (!m_condition.contains(QLatin1String("firstLetter"))) {
        for (int id = kFirstLetterId; id <= kLastLetterId; ++id)
            if (QPushButton* button = LetterButton(id))
                button->setEnabled(hasRows);
    }
    ShowCounts();
}

qint64 CDlgAddressList::TickedCount() const {
    const qint64 listed = m_rows.Count();
    const qint64 marked = static_cast<qint64>(m_selection.Rowids().size());
    // The selection holds either the ticked rowids or, with AllExcept, the unticked ones. For
    // example, 100 listed rows with AllExcept and 3 marked give 97 ticked; the result never goes
    // below 0.
    return m_selection.AllExcept() ? std::max<qint64>(0, listed - marked) : marked;
}

void CDlgAddressList::ShowCounts() {
    const qint64 ticked = TickedCount();
    m_ui->ticked->setText(QString::number(ticked));
    // Select-all is offered only while some row is unticked.
    m_ui->selectAll->setEnabled(ticked < m_rows.Count());
}

void CDlgAddressList::ApplyAdvancedCondition(const QString& condition) {
    m_filter.SetAdvancedCondition(condition);
    Reload();
}

void CDlgAddressList::CacheHint(int first, int last) {
    m_rows.Hint(first, last);
}

QString CDlgAddressList::CellText(int row, int column) {
    if (row < 0 || row >= m_rows.Count())
        return {};
    switch (column) {
    case 0:
        return {};
    case 1:
        // The row number is the list row offset by the query's rowNumberBase, not the contact's
        // rowid.
        return QString::number(static_cast<qint64>(m_query.rowNumberBase) + row);
    case 2: {
        // Fetched column 1 holds the group id, which is shown by its name. A null cell or an
        // unknown id shows empty.
        const std::optional<QString> group = m_rows.Cell(row, 1);
        if (!group)
            return {};
        const auto it = m_groupNames.find(group->toLongLong());
        return it != m_groupNames.end() ? it->second : QString();
    }
    default: {
        // List column c shows fetched column c-1 (perNO and groupID come first).
        // The list has no column for the rowid that ends the select list.
        const int fetched = column - 1;
        // Columns past the last field column show nothing.
        if (column >= 3 + m_fieldColumns.size())
            return {};
        const QString text = m_rows.CellText(row, fetched);
        // The mobile column is masked. Other values are formatted with their field's shown column,
        // whose list starts at fetched column 2, hence the -2.
        if (fetched == m_query.mobileColumn)
            return MaskNumber(text);
        return ShownContactValue(m_query.shownColumns.value(fetched - 2), text);
    }
    }
}

std::optional<bool> CDlgAddressList::CellChecked(int row, int column) {
    if (column != 0 || row < 0 || row >= m_rows.Count())
        return std::nullopt;
    // Only column 0 has a tick box. Its state is looked up by rowid, so a tick follows the contact
    // rather than the list row.
    return m_selection.IsTicked(m_rows.Rowid(row));
}

void CDlgAddressList::SetCellChecked(int row, int column, bool checked) {
    if (column != 0 || row < 0 || row >= m_rows.Count())
        return;
    m_selection.Tick(m_rows.Rowid(row), checked);
    ShowCounts();
}

void CDlgAddressList::OnRowClicked(const QModelIndex& index) {
    // The tick box of column 0 ticks by itself; a click elsewhere on the row toggles it.
    if (!index.isValid() || index.column() == 0)
        return;
    const qint64 rowid = m_rows.Rowid(index.row());
    m_selection.Tick(rowid, !m_selection.IsTicked(rowid));
    m_ui->contactList->RedrawItems();
    ShowCounts();
}

bool CDlgAddressList::HeaderClicked(int column) {
    // Returns true for columns that do not sort, and false after the list is queried again in the
    // clicked column's order.
    if (!PickerSortColumn(column, m_fieldColumns))
        return true; // the tick and row-number columns never sort
    QueryList(column);
    return false;
}

void CDlgAddressList::TickRows(int first, int last, bool ticked) {
    // A failed range tick is only logged; the list and the counts are redrawn either way.
    if (!TickRowRange(m_selection, m_rows, first, last, ticked))
        LogWrite(g_logRun, "查询界面加载联系人列表出错了");
    m_ui->contactList->RedrawItems();
    ShowCounts();
}

void CDlgAddressList::OnSelectAll() {
    m_selection.TickAll();
    m_ui->contactList->RedrawItems();
    ShowCounts();
}

void CDlgAddressList::OnReverseSelection() {
    // Inverting swaps the mode. Ticked {5, 9} becomes every row except 5 and 9, and "all except 5
    // and 9" becomes exactly {5, 9}.
    const std::unordered_set<qint64> marked = m_selection.Rowids();
    const bool allExcept = m_selection.AllExcept();
    if (allExcept)
        m_selection.Clear();
    else
        m_selection.TickAll();
    for (qint64 rowid : marked)
        m_selection.Tick(rowid, allExcept);
    m_ui->contactList->RedrawItems();
    ShowCounts();
}

void CDlgAddressList::OnOK() {
    // In query mode the window ends first; the SMS composer opens under the same parent and reads
    // its recipients from m_selection.
    if (m_queryMode) {
        done(1003);
        CDlgSendSMS composer(parentWidget(), 1);
        composer.SetRecipientSource(&m_selection);
        RunModal(composer);
        return;
    }
    if (m_job.Running())
        return;
    // The ticked rows are read on the worker (a list in name order sorts the
    // whole list first); the window hands them over once they are in. A stop
    // keeps the window and its ticks; closing it hands nothing over.
    auto contacts = std::make_shared<std::vector<PickedContact>>();
    const char* column = PickerNumberColumn(Mode());
    const char* file = g_pDB ? sqlite3_db_filename(g_pDB, "main") : nullptr;
    // When the database has no file name, a second connection cannot open it, so the contacts are
    // collected here on the GUI thread.
    if (!file || !*file) {
        CollectPickedContacts(m_selection, column, *contacts, g_pDB);
        HandOverPicked(*contacts);
        return;
    }
    // The worker gets a copy of the selection and its own connection to the same file, and a stop
    // interrupts its SQLite work. The contacts are handed over only when the user did not stop the
    // job.
    StartJob(
        [contacts, column, selection = m_selection, path = QString::fromUtf8(file),
         stop = &m_job.StopFlag()] {
            const OwnConnection db = OpenOwnConnection(path);
            if (!db)
                return false;
            InterruptWhenStopped(db.get(), stop);
            return CollectPickedContacts(selection, column, *contacts, db.get());
        },
        [this, contacts](bool) {
            if (!m_jobStopped)
                HandOverPicked(*contacts);
        });
}

void CDlgAddressList::HandOverPicked(const std::vector<PickedContact>& contacts) {
    // done runs before the receiver is called, so the window is already closed when the receiver
    // gets the contacts. Without a receiver nothing is handed over.
    done(1003);
    if (m_receiver)
        m_receiver->ReceivePickedContacts(contacts);
}

void CDlgAddressList::OnDelete() {
    // Deleting contacts is guarded like the pane's delete.
    if (RefuseIfRightDenied(2))
        return;
    const qint64 ticked = TickedCount();
    // With nothing ticked a warning is shown; otherwise the count is confirmed before deleting.
    // Afterwards the list is queried again in its current order, which also clears the ticks,
    // whether or not the delete failed.
    if (ticked == 0) {
        ShowMessageBox(LoadStr(154), mb::Ok | mb::IconWarning);
        return;
    }
    if (!ConfirmDeleteCount(ticked))
        return;
    if (DeleteTickedContacts(m_selection, g_pDB) < 0)
        ShowMessageBox(LoadStr(160), mb::Ok | mb::IconError);
    QueryList(kKeepOrder);
}

void CDlgAddressList::OnExport() {
    // One job at a time. The file is chosen first; the export then runs on its own connection with
    // copies of the query, the names and the row total, reporting permille progress and honouring
    // the stop flag.
    if (m_job.Running() || RefuseIfRightDenied(4))
        return;
    const QString chosen =
        ChooseSaveFile(this, tr("Microsoft Excel文件(*.xlsx)|*.xlsx||"), QString(), QStringLiteral("xlsx"));
    if (chosen.isEmpty())
        return;
    g_hStatusBar(2, LoadStr(185));
    // Holds the string-table id shown at the end. It starts at 194, which stays when the
    // connection cannot open, and a stopped export is shown as 194 as well. Only id 162 is shown
    // as information.
    auto result = std::make_shared<int>(194);
    StartJob(
        [result, path = XlsxFileName(chosen), query = m_query, fieldNames = m_fieldNames,
         groupNames = m_groupNames, total = static_cast<qint64>(m_rows.Count()),
         progress = QueuedPermilleProgress(
             this, [this](int permille) { ShowJobProgress(permille); }, m_job.StopFlag())] {
            const OwnConnection db = OpenOwnConnection(SystemDatabasePath());
            if (!db)
                return false;
            *result = ExportAddressList(path, query, fieldNames, groupNames, db.get(), total, progress);
            return true;
        },
        [result](bool) {
            g_hStatusBar(2, QString());
            // A stopped export left no file: it did not succeed.
            const int id = *result == kAddressListExportStopped ? 194 : *result;
            ShowMessageBox(LoadStr(id), mb::Ok | (id == 162 ? mb::IconInformation : mb::IconWarning));
        });
}

void CDlgAddressList::OnGenerateInitials() {
    // Ignored while a job is running.
    if (!m_job.Running())
        RunInitials(std::nullopt);
}

void CDlgAddressList::RunInitials(std::optional<int> letterId) {
    g_hStatusBar(2, LoadStr(185));
    // Stays -1 when the connection cannot open. A set letterId means a letter button started the
    // run, and that letter is applied afterwards.
    auto written = std::make_shared<int>(-1);
    StartJob(
        [written, progress = QueuedPermilleProgress(
                      this, [this](int permille) { ShowJobProgress(permille); }, m_job.StopFlag())] {
            const OwnConnection db = OpenOwnConnection(SystemDatabasePath());
            if (!db)
                return false;
            *written = GenerateMissingInitials(db.get(), progress);
            return true;
        },
        [this, written, letterId](bool) {
            g_hStatusBar(2, QString());
            // Unless the run was stopped, the button is switched off even when nothing was
            // written.
            if (*written != kInitialsStopped) {
                m_missingInitials = false;
                m_ui->generate->setEnabled(false);
            }
            if (letterId) {
                ApplyLetter(*letterId);
            } else if (*written > 0) {
                if (m_condition.contains(QLatin1String("firstLetter"))) {
                    QueryList(kKeepOrder); // rows may join the letter's list
                } else {
                    // The same rows: their cells are read again, the ticks stay.
                    m_rows.DropCache();
                    m_ui->contactList->RedrawItems();
                }
            }
        });
}

void CDlgAddressList::OnLetter(int id) {
    if (id < kFirstLetterId || id > kLastLetterId || m_job.Running())
        return;
    // When some contacts lack initials the user may generate them first, and the letter is then
    // applied after the run. Answering no applies the letter at once.
    if (m_missingInitials && ShowMessageBox(LoadStr(161), mb::YesNo | mb::IconQuestion) == IDYES) {
        RunInitials(id);
        return;
    }
    ApplyLetter(id);
}

void CDlgAddressList::ApplyLetter(int id) {
    // For example, id kFirstLetterId+2 reloads with 'C'. The previous letter button is enabled
    // again and the pressed one disabled, so the current letter cannot be pressed again.
    Reload(QChar(u'A' + (id - kFirstLetterId)));
    if (QPushButton* previous = LetterButton(m_letterButton))
        previous->setEnabled(true);
    if (QPushButton* pressed = LetterButton(id))
        pressed->setEnabled(false);
    m_letterButton = id;
}

void CDlgAddressList::OnAdvancedQuery() {
    CDlgSeniorQuery dialog(this);
    dialog.SetContactsMode(true);
    dialog.SetFields(&m_fieldNames, &m_fieldColumns);
    // Each condition the advanced dialog emits is applied right away: m_filter stores it and
    // Reload runs.
    connect(&dialog, &CDlgSeniorQuery::ConditionChosen, this,
            [this](const QString& condition) { ApplyAdvancedCondition(condition); });
    RunModal(dialog);
}

void CDlgAddressList::ShowAndEdit(int row) {
    if (row < 0 || row >= m_rows.Count())
        return;
    const qint64 rowid = m_rows.Rowid(row);
    // Only a positive rowid opens the editor. A save (1003) runs Reload, which also resets the
    // sort and the ticks.
    if (rowid > 0 && OpenContactEditor(this, rowid) == 1003)
        Reload();
}

void CDlgAddressList::OnContextMenu(const QPoint& pos) {
    const QModelIndex index = m_ui->contactList->indexAt(pos);
    if (!index.isValid())
        return;
    const int row = index.row();
    QMenu menu(this);
    // Each action captures its command and the row under the cursor, so the command acts on that
    // row.
    auto add = [this, &row](QMenu* to, AddressListCommand command, const QString& text) {
        to->addAction(text, this, [this, command, row] { OnMenuCommand(command, row); });
    };
    add(&menu, AddressListCommand::ShowAndEdit, tr("显示/修改"));
    QMenu* ranges = menu.addMenu(tr("多行选择"));
    add(ranges, AddressListCommand::SelectAll, tr("全选"));
    add(ranges, AddressListCommand::InvertSelection, tr("反选"));
    add(ranges, AddressListCommand::TickAbove, tr("行上全选"));
    add(ranges, AddressListCommand::TickBelow, tr("行下全选"));
    add(ranges, AddressListCommand::UntickAbove, tr("行上全不选"));
    add(ranges, AddressListCommand::UntickBelow, tr("行下全不选"));
    add(ranges, AddressListCommand::TickBetween, tr("(两)行间全选"));
    add(ranges, AddressListCommand::UntickAll, tr("全不选"));
    add(&menu, AddressListCommand::GenerateInitials, tr("生成拼音码"));
    add(&menu, AddressListCommand::Export, tr("导出"));
    menu.exec(m_ui->contactList->viewport()->mapToGlobal(pos));
}

void CDlgAddressList::OnMenuCommand(AddressListCommand command, int row) {
    // last is the final list row. The "above" commands tick 0..row and the "below" commands
    // row..last, both including the clicked row.
    const int last = m_rows.Count() - 1;
    switch (command) {
    case AddressListCommand::ShowAndEdit:
        ShowAndEdit(row);
        break;
    case AddressListCommand::SelectAll:
        OnSelectAll();
        break;
    case AddressListCommand::InvertSelection:
        OnReverseSelection();
        break;
    case AddressListCommand::TickAbove:
        TickRows(0, row, true);
        break;
    case AddressListCommand::TickBelow:
        TickRows(row, last, true);
        break;
    case AddressListCommand::UntickAbove:
        TickRows(0, row, false);
        break;
    case AddressListCommand::UntickBelow:
        TickRows(row, last, false);
        break;
    case AddressListCommand::TickBetween:
        if (!TickBetweenTicked(m_selection, m_rows))
            LogWrite(g_logRun, "查询界面加载联系人列表出错了");
        m_ui->contactList->RedrawItems();
        ShowCounts();
        break;
    case AddressListCommand::UntickAll:
        m_selection.Clear();
        m_ui->contactList->RedrawItems();
        ShowCounts();
        break;
    case AddressListCommand::GenerateInitials:
        OnGenerateInitials();
        break;
    case AddressListCommand::Export:
        OnExport();
        break;
    default:
        break;
    }
}
