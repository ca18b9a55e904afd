#pragma once
// The order pass of a RowSource list on a worker thread, for a window whose
// list must keep answering while a long sort runs.
//
// The window asks for a list and keeps showing the one it has; the pass runs
// on a connection of its own to the same database file, and its result comes
// back on the window's thread, where the window shows it with
// RowSource::Adopt. A newer request supersedes one still running: the old
// pass is asked to stop (the engine is interrupted) and its result dropped;
// the window never waits for it. Stop() (also the destructor) stops and joins
// the pass.
//
// Use (any window that owns a RowSource):
//     if (!m_rowJob.Start(g_pDB, request, [this](bool ok, RowSource::Pass&& pass) {
//             m_rows.Adopt(g_pDB, std::move(pass)); ... }))
//         m_rows.Open(g_pDB, ...); // no file to open a second connection on
#include "core/row_source.h"
#include "gui/widgets/worker_progress.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

class RowSourceJob {
public:
    struct Request {
        QString statement;
        RowOrder order = RowOrder::Fixed;
        QString countStatement;
        RowRange range;
        QString passColumns;
        // Runs on the worker for each row of the pass (see RowSource::PassVisitor);
        // it must only touch what the request owns.
        RowSource::PassVisitor visit;
    };
    // On the window's thread: `ok` false when a statement failed (the pass
    // then describes an empty list). Never called for a superseded,
    // cancelled or stopped pass.
    using Done = std::function<void(bool ok, RowSource::Pass&& pass)>;

    explicit RowSourceJob(QObject* window) : m_job(window) {}
    ~RowSourceJob() { Stop(); }

    // Starts the pass over the database file `db` is open on. False (nothing
    // started) when `db` has no file, e.g. an in-memory database: the caller
    // then opens the list itself.
    bool Start(sqlite3* db, Request request, Done done);
    // Drops the running pass without waiting for it: its result never comes.
    void Cancel();
    // Stops and joins the running pass; its result never comes.
    void Stop();
    // A pass runs (or a superseded one is still ending).
    bool Busy() const { return m_job.Running(); }

private:
    struct Queued {
        QString path;
        Request request;
        Done done;
    };
    void Run(Queued queued);

    WindowJob m_job;
    std::optional<Queued> m_next; // waits for the superseded pass to end
    bool m_dropResult = false;
};
