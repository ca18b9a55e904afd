#pragma once
// The batch date messages: finds the contacts whose date field falls in a
// period (optionally in chosen groups), lists them with the day of their
// occasion, and hands a message template with one timed record per listed
// contact to the personalised SMS, which fills in the fields and submits.
// The finding and the send times live in automation/batch_date.h.
#include "automation/batch_date.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "gui/widgets/worker_progress.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class CDlgBatchDateMSG;
}
class QMenu;

class CDlgBatchDateMSG : public QDialog, public VirtualListOwner {
    Q_OBJECT
public:
    explicit CDlgBatchDateMSG(QWidget* parent = nullptr);
    ~CDlgBatchDateMSG() override;

    // Where "now" comes from (tests fix it); empty: the system's local time.
    // The pickers move to that clock's day and time.
    using Clock = std::function<QDateTime()>;
    void SetClock(Clock clock);

    // ---- handlers (public so tests drive them as a click would) ----
    void OnSelchangeDateField(); // 21040
    void OnChooseGroup();        // 1003
    // Starts the query on the dialog's worker and returns; the list fills
    // when it ends (Busy() false again). Meanwhile the bar runs and "取消"
    // stops it.
    void OnQuery(); // 21004
    void OnCancelQuery();
    void OnInsertField(int index); // 41043
    void OnGenerate();             // 1005, 10002
    void OnRemoveFromList();       // 10001
    // The list's context menu for the row under the cursor (-1 none).
    std::unique_ptr<QMenu> CreateContextMenu(int row);

    // ---- state, for tests ----
    const BatchDateList& Listed() const { return m_listed; }
    // A query runs on the worker.
    bool Busy() const { return m_job.Running(); }
    const QString& GroupFilter() const { return m_groupCondition; }
    CVirtualListCtrl* List() const;

    // VirtualListOwner.
    QString CellText(int row, int column) override;

    // A close (Esc, the close box, the owner's quit) stops a running query first.
    void done(int result) override;

private:
    QDateTime Now() const;
    void ResetDateColumn(const QString& title);
    void SetListed(BatchDateList rows);
    // The controls a running query would conflict with, off while it runs.
    void SetBusy(bool busy);
    void LimitContent();
    QString m_contentBefore; // the content before the last edit, for the length limit
    void OnContextMenu(const QPoint& pos);

    std::unique_ptr<Ui::CDlgBatchDateMSG> m_ui;
    Clock m_clock;
    // The listed rows, each with its contact id.
    BatchDateList m_listed;
    QString m_groupCondition;
    // The query's worker and what it hands back (written there, read here
    // once it has ended).
    WindowJob m_job{this};
    BatchDateList m_found;
    bool m_cancelled = false;
};
