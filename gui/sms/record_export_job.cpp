/*
 * Runs one record export on a worker thread with its own SQLite connection, inside a single read
 * transaction, with a cancellable progress dialog that appears only if the export outlasts 800 ms.
 * Start opens the connection, lets the caller's prepare build the work over it, sets up the dialog
 * and queued progress, then hands the work to m_job. The completion callback removes the dialog
 * through Finish and passes the shared result on. Cancel only requests a stop, while Stop, also
 * run by the destructor, ends the job and removes the dialog.
 */
#include "gui/sms/record_export_job.h"

#include "core/database.h"
#include "core/sql.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>

namespace {

// Shorter exports finish before the dialog would appear.
constexpr int kShowAfterMs = 800;

QString TrExportJob(const char* text) {
    return QCoreApplication::translate("RecordExportJob", text);
}

} // namespace

RecordExportJob::RecordExportJob(QWidget* window) : m_window(window), m_job(window) {}

RecordExportJob::~RecordExportJob() {
    Stop();
}

bool RecordExportJob::Start(qint64 total, const std::function<Work(sqlite3* db)>& prepare,
                            std::function<void(const RecordExportResult&)> then) {
    // While a job runs, Start returns false without calling then.
    if (m_job.Running())
        return false;
    sqlite3* db = OpenConnection(SystemDatabasePath());
    // If the database cannot be opened, the failure goes through then at once and Start still
    // returns true.
    if (!db) {
        RecordExportResult failed;
        failed.error = QStringLiteral("the database could not be opened");
        then(failed);
        return true;
    }
    Work work = prepare(db);

    // The bar runs from 0 to 1000 in permille. With autoClose and autoReset off, it stays at its
    // value until Finish hides it.
    auto* dialog =
        new QProgressDialog(TrExportJob("正在导出记录..."), TrExportJob("取消"), 0, 1000, m_window);
    dialog->setObjectName(QStringLiteral("recordExportProgress"));
    dialog->setWindowTitle(m_window->window()->windowTitle());
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(kShowAfterMs);
    dialog->setValue(0);
    // The Cancel button only requests a stop; the dialog stays until the worker ends.
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [this] { Cancel(); });
    m_dialog = dialog;

    auto result = std::make_shared<RecordExportResult>();
    RecordExportWatch watch;
    watch.total = total;
    // Worker progress is queued to the dialog and dropped once the dialog has been cancelled.
    watch.progress = QueuedPermilleProgress(
        dialog,
        [dialog](int permille) {
            if (!dialog->wasCanceled())
                dialog->setValue(permille);
        },
        m_job.StopFlag());
    m_job.Run(
        [db, work = std::move(work), watch, result]() mutable {
            // One read transaction: every row as it stood when the export
            // began, and no lock taken again for each window of rows. An
            // export without it is no export of one moment: it fails.
            std::string error;
            if (ExecSql(&error, db, "BEGIN") != SQLITE_OK) {
                result->error =
                    QStringLiteral("the read transaction could not begin: ") + QString::fromStdString(error);
            } else {
                *result = work(watch);
                // A failed COMMIT turns only a successful result into a failure; a failing work
                // keeps its own error.
                if (ExecSql(&error, db, "COMMIT") != SQLITE_OK && result->ok) {
                    result->ok = false;
                    result->error = QStringLiteral("the read transaction could not end: ") +
                                    QString::fromStdString(error);
                }
            }
            work = nullptr; // what it read goes before its connection
            CloseConnection(db);
            return result->ok;
        },
        [this, result, then = std::move(then)](bool) {
            // Finish runs before then, so the dialog is already hidden when any message box
            // appears.
            Finish();
            then(*result);
        });
    return true;
}

QProgressDialog* RecordExportJob::ProgressDialog() const {
    return m_dialog;
}

void RecordExportJob::Cancel() {
    if (m_job.Running())
        m_job.RequestStop();
}

void RecordExportJob::Stop() {
    m_job.Stop();
    Finish();
}

void RecordExportJob::Finish() {
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
    }
    m_dialog = nullptr;
}
