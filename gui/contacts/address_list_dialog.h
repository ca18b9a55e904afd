#pragma once
// The address-list picker: finds contacts by group, initial, field
// condition, row range or advanced condition, lets the user tick them, and
// hands the ticked ones to its opener (or, in query mode, to the SMS
// composer). It also deletes, exports and fills missing initials.
#include "contacts/address_list.h"
#include "contacts/contact_selection.h"
#include "core/row_source.h"
#include "gui/widgets/row_source_job.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "gui/widgets/worker_progress.h"

#include <QChar>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Ui {
class CDlgAddressList;
}
class QPushButton;
class QTimer;

// The dialog's controls, by their control ids in the form; the letter
// buttons "A" to "Z" take the ids from FirstLetter on.
enum class AddressListControl : int {
    GroupTree = 1000,
    Content = 1004,
    RangeEnd = 1005,
    Ok = 1012,
    Query = 1020,
    Generate = 1036,
    Contacts = 1043,
    Total = 1080,
    Ticked = 1083,
    AdvancedQuery = 1182,
    FirstLetter = 9965,
    Renumber = 21022,
    SelectAll = 21024,
    Reverse = 21026,
    Condition = 21040,
    QueryField = 21045,
    Delete = 41033,
};

// The commands of the address list's context menu.
enum class AddressListCommand : int {
    ShowAndEdit = 10001,
    SelectAll = 10002,
    InvertSelection = 10003,
    TickAbove = 10004,
    TickBelow = 10005,
    UntickAbove = 10006,
    UntickBelow = 10007,
    TickBetween = 10008,
    UntickAll = 10009,
    GenerateInitials = 10010,
    Export = 10011,
};

class CDlgAddressList : public QDialog, public VirtualListOwner, public AdvancedConditionTarget {
    Q_OBJECT
public:
    explicit CDlgAddressList(QWidget* parent = nullptr);
    ~CDlgAddressList() override;

    // Set by the opener before the dialog is shown: exactly one mode flag.
    bool m_queryMode = false; // the contact pane's query window: OK sends an SMS
    bool m_forSms = false;
    bool m_forMms = false;
    bool m_forVoice = false;
    bool m_forFax = false;
    bool m_forEmail = false;
    bool m_forTask = false;
    // Receives the ticked contacts when OK is pressed outside query mode.
    PickedContactsReceiver* m_receiver = nullptr;

    // Loads groups, fields and the first list; done once, when first shown.
    void OnInitDialog();
    // Queries with the controls' conditions and `letter` (null: none).
    void Reload(QChar letter = QChar());
    // Runs the current condition again; `sortColumn` -1 for the default
    // order, kKeepOrder for the current one, else the list column clicked.
    // Clears the ticks. A condition or a sort is read on a worker: the list
    // stays empty until its rows are in (Querying(), then queryFinished()).
    static constexpr int kKeepOrder = -2;
    void QueryList(int sortColumn);
    // The condition from the advanced query dialog: kept for the dialog's
    // life and appended to every later query.
    void ApplyAdvancedCondition(const QString& condition) override;

    void OnOK();
    void OnDelete();
    // Asks for the file, then writes the list on a worker while the window
    // shows progress; the outcome is told when it ends.
    void OnExport();
    // Fills the missing initials on a worker while the window shows
    // progress; the list is refreshed when it ends.
    void OnGenerateInitials();
    void OnLetter(int id);
    void OnAdvancedQuery();
    void OnSelectAll();
    void OnReverseSelection();
    // Show and edit the contact of list row `row`.
    void ShowAndEdit(int row);
    // A command of the context menu for list row `row`.
    void OnMenuCommand(AddressListCommand command, int row);

    // True while an export, the initials or the read of the ticked rows for
    // OK run on the worker; jobFinished()
    // follows once its outcome has been applied.
    bool Busy() const { return m_job.Running(); }
    // A query runs on the worker; queryFinished() follows once it is shown.
    bool Querying() const { return m_querying; }
    // "取消" beside the progress: the job stops early (an export leaves no
    // file, the initials write nothing).
    void OnStopJob();

    // For tests and the opener.
    const ContactSelection& Selection() const { return m_selection; }
    const AddressListQuery& Query() const { return m_query; }
    CVirtualListCtrl* List() const;
    qint64 TickedCount() const;

    // VirtualListOwner.
    void CacheHint(int first, int last) override;
    QString CellText(int row, int column) override;
    std::optional<bool> CellChecked(int row, int column) override;
    void SetCellChecked(int row, int column, bool checked) override;
    bool HeaderClicked(int column) override;

public slots:
    // Esc and the close box end with the cancel result.
    void reject() override;
    // Any end of the dialog stops a running job first and waits for it.
    void done(int result) override;

signals:
    void jobFinished();
    void queryFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PickerMode Mode() const;
    void OnQueryFieldChanged(int index);
    void OnRowClicked(const QModelIndex& index);
    void OnContextMenu(const QPoint& pos);
    void ShowCounts();
    // Shows the list m_rows holds, its count and the buttons that need rows;
    // `running`: a query on the worker is still to bring the rows.
    void ShowQueried(bool running);
    // Closes the window with OK and hands `contacts` to the receiver.
    void HandOverPicked(const std::vector<PickedContact>& contacts);
    void TickRows(int first, int last, bool ticked);
    // Runs `work` on the worker with the conflicting controls disabled and
    // the progress shown, then `then(ok)` on the window's thread.
    void StartJob(std::function<bool()> work, std::function<void(bool ok)> then);
    void SetBusy(bool busy);
    void ShowJobProgress(int permille);
    // Fills the initials on the worker; then `letterId` (if any) is queried.
    void RunInitials(std::optional<int> letterId);
    // Queries the letter of button `id` and greys that button.
    void ApplyLetter(int id);
    QPushButton* LetterButton(int id) const;

    std::unique_ptr<Ui::CDlgAddressList> m_ui;
    bool m_initialized = false;
    std::map<qint64, QString> m_groupNames;
    QStringList m_fieldColumns;
    QStringList m_fieldNames;
    AddressListFilter m_filter;
    AddressListQuery m_query;
    QString m_condition;
    QString m_orderClause;
    std::optional<RowNumberRange> m_range;
    ContactSelection m_selection;
    RowSource m_rows;
    bool m_querying = false;
    bool m_jobStopped = false; // "取消" was pressed during the running job
    bool m_missingInitials = false;
    int m_letterButton = 9965;
    QTimer* m_treeTimer = nullptr;
    // The controls disabled while a job runs, with whether they were enabled.
    std::vector<std::pair<QPointer<QWidget>, bool>> m_heldControls;
    // Last, so they are stopped before anything else goes.
    RowSourceJob m_rowJob{this};
    WindowJob m_job{this};
};
