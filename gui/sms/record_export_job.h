#pragma once
// An export of a record list run off the window's thread: the work gets a
// connection of its own and the progress callback, a progress dialog with
// "取消" shows while it runs (once it lasts), and the result comes back on
// the window's thread. Closing the window stops the export and joins it; a
// stopped export leaves no file (sms/record_export writes under a temporary
// name).
#include "gui/widgets/worker_progress.h"
#include "sms/record_export.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;
struct sqlite3;

class RecordExportJob {
public:
    // `window` owns the job; the progress dialog is its child.
    explicit RecordExportJob(QWidget* window);
    ~RecordExportJob();
    RecordExportJob(const RecordExportJob&) = delete;
    RecordExportJob& operator=(const RecordExportJob&) = delete;

    // Runs on the worker; the watch's progress callback returns false once
    // the export is to stop.
    using Work = std::function<RecordExportResult(const RecordExportWatch& watch)>;
    // Opens the worker's own connection to the program's database and hands
    // it to `prepare` on the window's thread, which sets up what the work
    // reads (e.g. RowSource::OpenCopy of the shown list, so the export has
    // the rows and order the window shows) and returns the work; the
    // connection is closed once the work is done. `total` rows are expected.
    // `then` runs on the window's thread with the result (result.stopped
    // after "取消"), never after Stop() or the window's end. False, nothing
    // started, while an export still runs; a connection that cannot be
    // opened gives `then` a failed result.
    bool Start(qint64 total, const std::function<Work(sqlite3* db)>& prepare,
               std::function<void(const RecordExportResult&)> then);
    bool Busy() const { return m_job.Running(); }
    // "取消": the export stops at its next row and `then` runs.
    void Cancel();
    // Stops and joins the export; `then` does not run.
    void Stop();
    // The progress dialog while an export runs (tests), else null.
    QProgressDialog* ProgressDialog() const;

private:
    void Finish();

    QWidget* m_window;
    WindowJob m_job;
    QPointer<QProgressDialog> m_dialog;
};
