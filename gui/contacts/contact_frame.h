#pragma once
// The contact list pane on the right of the main window: the contacts of
// one group (or all contacts) in a list that pages its rows from the
// database, with ticks, sorting by any field, the duplicates view, the
// illegal-number filter, delete, reordering, the editor, copy and move to
// groups and the composers for the ticked contacts.
//
// The main window makes it once and keeps it; on every selection of a group
// (or the contacts root, group 0) it calls SetGroupCaption and
// QueryContacts(group, false, -1). After anything that may renumber rowids
// (VACUUM, a restore, a cloud download) it calls Requery().
#include "contacts/contact_list_query.h"
#include "contacts/contact_selection.h"
#include "contacts/group_chooser.h"
#include "core/row_source.h"
#include "gui/widgets/row_source_job.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "gui/widgets/worker_progress.h"

#include <QDialog>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace Ui {
class CDlgContactFrame;
}
class DelayedProgressRow;
class QMenu;
class QModelIndex;
class QPushButton;
class QTimer;

// The contact pane's commands: its buttons, whose values are the buttons'
// control ids in the form, and the entries of its context menu.
enum class ContactCommand : int {
    AddContactButton = 1003,
    CustomFieldsButton = 1005,
    FieldDisplayButton = 1006,
    SendSmsButton = 1007,
    SelectAllButton = 1008,
    InvertButton = 1009,
    ShowContactButton = 1010,
    DeleteButton = 1011,
    DuplicatesButton = 1012,
    QueryButton = 21004,

    OpenContact = 10001,
    CopyToGroup = 10002,
    MoveToGroup = 10003,
    SendSms = 10004,
    SendFax = 10005,
    SendEmail = 10006,
    SendMms = 10007,
    SendVoice = 10008,
    DeleteTicked = 10010,
    Duplicates = 10011,
    FilterIllegalNumbers = 10012,
    TickAll = 10013,
    InvertTicks = 10014,
    TickAbove = 10015,
    TickBelow = 10016,
    UntickAbove = 10017,
    UntickBelow = 10018,
    TickBetween = 10019,
    UntickAll = 10020,
    MoveTickedToTop = 10021,
    MoveUp = 10022,
    MoveDown = 10023,
};

// The pane's other controls, by their control ids in the form.
enum class ContactFrameControl : int {
    Caption = 1040,
    Total = 1042,
    Ticked = 1043,
    ContactButtons = 1075,
    ListButtons = 1076,
};

class CDlgContactFrame : public QDialog, public VirtualListOwner {
    Q_OBJECT
public:
    explicit CDlgContactFrame(QWidget* parent = nullptr);
    ~CDlgContactFrame() override;

    // (Re)builds the list: the contacts of `groupId` (all when <= 0), only
    // repeated numbers with `duplicates`, in the default order
    // (`sortColumn` -1) or sorted by list column `sortColumn` (>= 2; the
    // same column again flips the direction). The ticks are cleared.
    // A list whose order must be fixed by a pass over its rows (every list
    // but a group in its default order), or a group of more than
    // kRowsOnTheSpot rows to count, is made on a worker, and a newer query
    // supersedes the pass. A sort leaves the shown list until the new
    // order replaces it; any other query empties it at once.
    void QueryContacts(int groupId, bool duplicates, int sortColumn);
    // The pass of the last query still runs: the list shown is the one before it.
    bool PassRunning() const { return m_passRunning; }
    // Something the pane started still runs: a pass or a job (below).
    bool Busy() const { return m_passRunning || m_job.Running(); }
    // The same group and view again, ticks cleared, default order. Nothing
    // before the first query.
    void Requery();
    void SetGroupCaption(const QString& text);
    // The editor on the first row of a contact (the reminder window uses
    // it); a save re-queries the list. The editor's result.
    int ShowContactInfo(qint64 perNO);
    // Rebuilds the list columns from the visible fields.
    void BuildColumns();
    // After fieldDisplay changed: the visible fields read again, the sort
    // orders reset, the columns rebuilt and the list re-queried.
    void ReloadFields();
    // Loads the window of rows around `row`.
    void LoadRows(int row);
    // Ticks (or unticks) the rows lo..hi, both included. A range that
    // reaches past the first kRowsOnTheSpot rows is ticked as the pane's
    // job (below), over the list as it is now: the list keeps answering,
    // and the ticks change all at once when the job ends.
    void SelectRange(int from, int to, bool tick);
    // The most rows the window's thread reads for one range of ticks or to
    // count a list in an order an index serves; past it, the worker does.
    static constexpr int kRowsOnTheSpot = 20000;
    // Gives the ticked rows, in list order, display positions before every
    // other contact, on the pane's worker; the list is queried again when it
    // is done (a failed update changes nothing). False when nothing is ticked
    // or another job runs.
    bool MoveSelectedToTop();

    // Delete, copy and move to groups and move to top run on a worker thread
    // with a connection of their own, one transaction each (all or nothing):
    // true while one runs. Meanwhile the pane's buttons are off, its list
    // takes no clicks, ticks or commands, and after about a second a
    // progress bar with "取消" shows. Cancel, a close of the pane or its
    // destruction stop the job, which then stores nothing.
    bool JobRunning() const { return m_job.Running(); }
    // Stops and joins a running job and a running pass; nothing of either is
    // stored or applied (the main window, before it closes or replaces the
    // database).
    void StopJob();
    // Runs `work` as the pane's job on the worker, with its own connection to
    // the window's database file (a stop interrupts its statements and ends
    // its waits for other writers); `then(ok, cancelled)` runs on the
    // window's thread, unless StopJob came first. The caller checks
    // JobRunning() first (the main window runs its group delete here, so
    // the pane's progress row and "取消" serve it).
    void RunJob(std::function<bool(sqlite3* db, const GroupWorkProgress& progress)> work,
                std::function<void(bool ok, bool cancelled)> then);

    // A button or a context-menu command (a ContactCommand); any other id
    // does nothing.
    void OnCommand(int id);
    void OnCommand(ContactCommand command) { OnCommand(int(command)); }
    // The context menu for a right click on `row` (-1: empty space); its
    // actions carry their command ids as object names.
    std::unique_ptr<QMenu> CreateContextMenu(int row);

    // Who opens the address-list picker in query mode for the query button.
    static void SetQueryOpener(std::function<void(QWidget* parent)> opener);

    // ---- state, for the main window and the tests
    int GroupId() const { return m_groupId; }
    bool DuplicatesMode() const { return m_duplicatesMode; }
    int CurrentRow() const { return m_currentRow; }
    void SetCurrentRow(int row) { m_currentRow = row; }
    int TotalRows() const { return m_rows.Count(); }
    int TickedCount() const;
    bool IsRowTicked(int row);
    void TickRow(int row, bool ticked);
    const ContactSelection& Selection() const { return *m_selection; }
    const QString& ListSql() const { return m_listSql; }
    RowSource& Rows() { return m_rows; }
    CVirtualListCtrl* List() const;

    // VirtualListOwner
    void CacheHint(int first, int last) override;
    QString CellText(int row, int column) override;
    std::optional<bool> CellChecked(int row, int column) override;
    void SetCellChecked(int row, int column, bool checked) override;
    bool HeaderClicked(int column) override;

public slots:
    // Esc must not take the pane out of the main window.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RunQuery(const QString& orderBy, int arrowColumn, int arrowDirection);
    // Shows the list a query made (on the GUI thread, its pass adopted already).
    void ShowList(const ContactListQuery& q, const QString& orderBy, int arrowColumn, int arrowDirection,
                  bool ok, const std::vector<qint64>& ticks);
    // Empties the shown list while the pass of a query other than a sort runs.
    void ClearShownList(const ContactListQuery& q);
    void SetPassRunning(bool running, bool cancellable);
    // Cancel (the button) and Stop (closing the pane) leave the shown list
    // and the sort state it was made with.
    void CancelPass();
    void StopPass();
    void UpdateCounts();
    void UpdateButtons();
    void OnRowClicked(const QModelIndex& index);
    void OnRowDoubleClicked(const QModelIndex& index);
    void OnContextMenu(const QPoint& pos);
    void DeleteTicked();
    void FilterIllegalNumbers();
    void ToggleDuplicates();
    void MoveCurrent(int step);
    void OpenRow(int row);
    void OpenTickedRow();
    void OpenComposer(ContactCommand command);
    void CopyOrMove(bool move);
    void RunFieldDialog(ContactCommand command);
    void AddContact();
    void OpenQuery();
    void TickAll();
    // The row the context menu was opened on, or the one ticked row it
    // named when opened on empty space.
    void OpenMenuRow();
    void TickBetweenTheTwo();
    void UntickAll();
    // The ticks to change: a job still holding them (see m_selection) gets
    // them as they were, the pane a copy of its own.
    ContactSelection& Ticks();
    // Puts `ticks` in place of the pane's ticks.
    void ReplaceTicks(std::shared_ptr<ContactSelection> ticks);
    // The ticks as they are now, for a job to read.
    std::shared_ptr<const ContactSelection> Snapshot() const { return m_selection; }
    // Runs `change` on the ticks and the list's rows: on the spot when
    // `onTheSpot`, else as the pane's job over a copy of both, the new ticks
    // taken when it ends unless the list was replaced meanwhile.
    void ChangeTicks(bool onTheSpot, std::function<bool(ContactSelection& ticks, RowSource& rows)> change);
    // "取消": the job stops, and its completion runs with `cancelled`.
    void CancelJob();
    void OnJobProgress(int permille);
    void SetBusy(bool busy);
    // The ticked rowids in list order.
    std::vector<qint64> TickedRowids() const;
    // The row showing `rowid` among the rows held around the visible ones,
    // without a read of the list; -1 when it is not among them.
    int RowNearView(qint64 rowid);
    // The range ticks of the row menu from its row (m_currentRow, else the
    // ticked row m_menuRowid, found by the worker): rows above or below it.
    void SelectFromMenuRow(bool above, bool tick);
    bool AllTicked() const;
    QPushButton* Button(ContactCommand button) const;

    std::unique_ptr<Ui::CDlgContactFrame> m_ui;
    int m_groupId = -1;
    int m_currentRow = -1;
    // The one ticked row a menu on empty space acts on when it lies beyond
    // the rows at hand (m_currentRow is then -1); 0 for none.
    qint64 m_menuRowid = 0;
    bool m_duplicatesMode = false;
    QString m_listSql;
    QString m_currentOrder;
    int m_mobileColumn = 0;     // 1-based position of mobileNum among the fields; 0 none
    QStringList m_fieldColumns; // the shown fields' ContactList columns, in list order
    int m_mobileNameColumn = 0; // list column of the field shown as "手机或小灵通"; 0 none
    // Shared, never changed while shared: a job reads the ticks it was given
    // without a copy on the window's thread.
    std::shared_ptr<ContactSelection> m_selection = std::make_shared<ContactSelection>();
    RowSource m_rows;
    int m_toggledByBox = -1; // the row whose check box the last click set
    // The group and view of the list shown (-2: none yet).
    int m_shownGroup = -2;
    bool m_shownDuplicates = false;
    bool m_passRunning = false;
    // The sort states the shown list was made with, back in force when its
    // successor's pass is cancelled.
    SortState m_sortBeforePass[2];
    // The pass's busy bar and the job's progress, each with its "取消".
    std::unique_ptr<DelayedProgressRow> m_passRow;
    RowSourceJob m_rowJob{this};
    std::unique_ptr<DelayedProgressRow> m_jobRow;
    bool m_jobCancelled = false;
    // Last, so that it is stopped before anything its job reports to goes.
    WindowJob m_job{this};
};
