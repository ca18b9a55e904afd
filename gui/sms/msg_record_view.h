#pragma once
// The record page of the main window's right pane: the drafts, failed and
// successful sends of every channel and the SMS survey records. The left list
// shows the records of the chosen node, the right one the chosen record's
// recipients (for a survey, its replies) above the record's text.
//
// Both lists are owner-data lists over a row source whose order is fixed when
// the query runs; selections are the view's row ranges, mapped to records by
// rowid through that order. The logic lives in sms/sent_records.
#include "core/row_source.h"
#include "gui/sms/record_export_job.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "sms/sent_records.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace Ui {
class CDlgMsgRecord;
}

// The record page's context-menu commands (the records list's, then the
// recipients list's).
enum class RecordCommand : int {
    RelevantReplies = 10001,
    Forward = 10002,
    Resend = 10003,
    Export = 10004,
    Delete = 10005,
    DeleteAll = 10006,
    ExportNumbers = 10007,
    SeekNumber = 10008,
};

// The page's controls, by their control ids in the form.
enum class RecordControl : int {
    QueryButton = 1003,
    AdvancedQueryButton = 1004,
    RemoveButton = 1005,
    ForwardButton = 1011,
    ResendButton = 1012,
    ExportButton = 1013,
    PerResendButton = 1014,
    StatisticsButton = 1168,
    Recipients = 1043,
    Splitter = 1082,
    RecordCount = 1083,
    RecipientCount = 1084,
    KindLabel = 1085,
    TotalLabel = 1086,
    FromDate = 21008,
    ToDate = 21009,
    RecordText = 21015,
    Records = 31022,
};

class CDlgMsgRecord : public QWidget {
    Q_OBJECT
public:
    explicit CDlgMsgRecord(QWidget* parent);
    ~CDlgMsgRecord() override;

    // The records of the node `code`, narrowed by `filter` (SQL beginning
    // " AND", or empty), sorted by a click on `sortColumn` (-1: the default
    // order). Ticks and the current record start afresh.
    void QueryRecords(qint64 code, const QString& filter, int sortColumn);
    // The same node again in the default order (after the database was
    // rebuilt: rowids may have changed).
    void Requery();

    // ---- handlers (public so tests drive them as a click would) ----
    void OnDateQuery();      // 1003
    void OnAdvancedQuery();  // 1004
    void OnDeleteOrSurvey(); // 1005
    void OnForward();        // 1011
    void OnResend();         // 1012
    // Starts the export of the whole list on a worker; the message comes when
    // it ends (ExportBusy() false again).
    void OnExport();        // 1013, RecordCommand::Export
    void OnPerResend();     // 1014
    void OnStatistics();    // 1168
    void OnDeleteAll();     // RecordCommand::DeleteAll
    void OnRelevantReply(); // RecordCommand::RelevantReplies
    void OnExportNumbers(); // RecordCommand::ExportNumbers
    void OnSeekNumber();    // RecordCommand::SeekNumber
    // A RecordCommand; any other id does nothing.
    void OnMenuCommand(int id);
    void OnMenuCommand(RecordCommand command) { OnMenuCommand(int(command)); }
    void OnHeaderClicked(int column);
    // The current record's recipients and text (after a selection change).
    void ShowCurrentRecord();

    // The menus as a right click would show them.
    std::unique_ptr<QMenu> BuildRecordMenu(bool onRow);
    std::unique_ptr<QMenu> BuildRecipientMenu();

    // The selected rows of the record list as ranges.
    RowRanges SelectedRanges() const;
    // The sendIDs of the selected records, in list order.
    std::vector<qint64> GetDbIDofSelected();

    // ---- state, for the main window and tests ----
    const std::optional<RecordCategory>& Category() const { return m_category; }
    qint64 Code() const { return m_code; }
    RowSource& Rows() { return m_rows; }
    RowSource& Recipients() { return m_detail; }
    const QString& ListStatement() const { return m_rows.Statement(); }
    const QString& DetailStatement() const { return m_detailStatement; }
    qint64 CurrentSendId() const { return m_sendId; }
    int CurrentRow() const { return m_currentRow; }
    qint64 SnapshotRowid() const { return m_maxRowid; }
    CVirtualListCtrl* RecordList() const;
    CVirtualListCtrl* RecipientList() const;
    QString RecordCellText(int row, int column);
    QString RecipientCellText(int row, int column);
    // An export of the list runs; the buttons that would change the records
    // wait for it.
    bool ExportBusy() const { return m_export.Busy(); }
    RecordExportJob& Export() { return m_export; }

private:
    class ListOwner;
    void SetupCategory();
    void SetRecipientColumns();
    void LoadRecordDetail(int row);
    // Widens the recipients' number column (the second) to its shown
    // numbers and heading, so that a whole number is read; never narrows it.
    void FitRecipientNumbers();
    void ClearDetail();
    void LayOutLists();
    void OnCurrentRowChanged(int row);
    void OnRecordsContextMenu(const QPoint& pos);
    void OnRecipientsContextMenu(const QPoint& pos);
    // The one selected row, or -1 after the warning that exactly one must be.
    int SingleSelectedRow();
    void HandOver(int row, bool resend);
    // The list to `path` as .xlsx or CSV on the worker; `then` gets the result.
    void StartExport(const QString& path, bool csv, std::function<void(const RecordExportResult&)> then);
    void ExportCsvFallback();
    void SetExporting(bool exporting);

    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::CDlgMsgRecord> m_ui;
    std::unique_ptr<ListOwner> m_recordOwner;
    std::unique_ptr<ListOwner> m_recipientOwner;
    std::optional<RecordCategory> m_category;
    qint64 m_code = 0;
    RowSource m_rows;
    RowSource m_detail;
    QString m_detailStatement;
    qint64 m_maxRowid = 0;
    int m_currentRow = -1;
    qint64 m_sendId = 0;
    int m_splitX = -1; // the bar's left edge in the list area; -1: not placed yet
    bool m_querying = false;
    // Last: stopped and joined before the rest of the page goes.
    RecordExportJob m_export{this};
};
