#pragma once
// The batch date messages: finds the contacts whose date field falls in a
// period (optionally in chosen groups), lists them with the day of their
// occasion, and hands a message template with one timed record per listed
// contact to the personalised SMS, which fills in the fields and submits.
// The finding and the send times live in automation/batch_date.h.
#include "automation/batch_date.h"
#include "gui/widgets/virtual_list_ctrl.h"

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
    void OnSelchangeDateField();   // 21040
    void OnChooseGroup();          // 1003
    void OnQuery();                // 21004
    void OnInsertField(int index); // 41043
    void OnGenerate();             // 1005, 10002
    void OnRemoveFromList();       // 10001
    // The list's context menu for the row under the cursor (-1 none).
    std::unique_ptr<QMenu> CreateContextMenu(int row);

    // ---- state, for tests ----
    const std::vector<FIELDVALUE>& Listed() const { return m_listed; }
    const QString& GroupFilter() const { return m_groupCondition; }
    CVirtualListCtrl* List() const;

    // VirtualListOwner.
    QString CellText(int row, int column) override;

private:
    QDateTime Now() const;
    void ResetDateColumn(const QString& title);
    void SetListed(std::vector<FIELDVALUE> rows);
    void LimitContent();
    QString m_contentBefore; // the content before the last edit, for the length limit
    void OnContextMenu(const QPoint& pos);

    std::unique_ptr<Ui::CDlgBatchDateMSG> m_ui;
    Clock m_clock;
    // The listed rows, each with its contact id.
    std::vector<FIELDVALUE> m_listed;
    QString m_groupCondition;
};
