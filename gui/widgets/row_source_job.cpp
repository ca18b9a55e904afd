/*
 * Runs a RowSource pass on a WindowJob worker over a second connection to the same database file.
 * At most one pass runs; a newer request waits in m_next while the old one is stopped, and the
 * completion callback on the window's thread either starts that request, drops a cancelled result,
 * or hands the pass to done.
 */
#include "gui/widgets/row_source_job.h"

#include "core/database.h"

#include <atomic>

bool RowSourceJob::Start(sqlite3* db, Request request, Done done) {
    // sqlite3_db_filename gives null or an empty name for a memory or temporary database.
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file)
        return false;
    Queued queued{QString::fromUtf8(file), std::move(request), std::move(done)};
    if (m_job.Running()) {
        // The newest request wins; the window's thread never joins a pass
        // that may be deep in a sort.
        m_next = std::move(queued);
        // A request already waiting is replaced, so only the newest runs.
        m_job.RequestStop();
        return true;
    }
    Run(std::move(queued));
    return true;
}

void RowSourceJob::Run(Queued queued) {
    m_dropResult = false;
    auto pass = std::make_shared<RowSource::Pass>();
    auto request = std::make_shared<Request>(std::move(queued.request));
    const std::atomic<bool>* stop = &m_job.StopFlag();
    m_job.Run(
        [path = queued.path, request, pass, stop] {
            sqlite3* db = OpenConnection(path);
            if (!db)
                return false;
            InterruptWhenStopped(db, stop);
            const bool ok =
                RowSource::Prepare(db, request->statement, request->order, request->countStatement,
                                   request->range, request->passColumns, request->visit, *pass);
            CloseConnection(db);
            return ok;
        },
        [this, pass, done = std::move(queued.done)](bool ok) {
            // A superseded pass's own done is never called.
            if (m_next) {
                Queued next = std::move(*m_next);
                m_next.reset();
                Run(std::move(next));
                return;
            }
            if (m_dropResult) {
                m_dropResult = false;
                return;
            }
            done(ok, std::move(*pass));
        });
}

void RowSourceJob::Cancel() {
    m_next.reset();
    if (m_job.Running()) {
        m_dropResult = true;
        m_job.RequestStop();
    }
}

void RowSourceJob::Stop() {
    m_next.reset();
    m_dropResult = false;
    m_job.Stop();
}
