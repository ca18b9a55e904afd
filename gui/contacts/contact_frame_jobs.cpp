// The contact list pane's long jobs: delete, copy and move to groups and move
// to top, each on a worker with a connection of its own in one transaction,
// with their progress and cancel.
#include "gui/contacts/contact_frame.h"

#include "contacts/group_chooser.h"
#include "core/database.h"
#include "core/log.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/choose_group_dialog.h"
#include "gui/contacts/contact_frame_internal.h"
#include "gui/contacts/delayed_progress_row.h"
#include "gui/shell/status_line.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/widget_helpers.h"
#include "gui/widgets/worker_progress.h"
#include "platform/msgbox.h"

#include "ui_contact_frame.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

bool DeleteContactRowids(sqlite3* db, const std::vector<qint64>& rowids, int groupId,
                         const GroupWorkProgress& progress) {
    constexpr size_t kBatch = 500;
    for (size_t at = 0; at < rowids.size(); at += kBatch) {
        const size_t n = std::min(kBatch, rowids.size() - at);
        std::string sql = "DELETE FROM  ContactList  WHERE rowid IN(" + SqlParameterList(n) + ")";
        if (groupId > 0)
            sql += " AND +groupID=?";
        SqlStatement st(db, sql);
        if (!st.ok())
            return false;
        for (size_t i = 0; i < n; ++i)
            st.bind(static_cast<int>(i) + 1, static_cast<int64_t>(rowids[at + i]));
        if (groupId > 0)
            st.bind(static_cast<int>(n) + 1, groupId);
        if (st.exec() != SQLITE_OK)
            return false;
        if (progress && !progress(static_cast<qint64>(at + n), static_cast<qint64>(rowids.size())))
            return false;
    }
    return true;
}

namespace {

// The group chooser's own texts: its copy and move end in the pane now.
QString ChooserTr(const char* text) {
    return QCoreApplication::translate("CDlgChooseGroup", text);
}

// Gives the ticked rows of `selection`, in list order, display positions
// before every other contact, in one transaction.
bool MoveRowsToTop(sqlite3* db, const ContactSelection& selection, const GroupWorkProgress& progress) {
    SqlTransaction tx(db);
    if (!tx.active())
        return false;
    qint64 m = 0;
    {
        SqlStatement st(db, "SELECT MIN(displayIndex) FROM ContactList");
        if (st.step() == SQLITE_ROW && !st.isNull(0))
            m = st.int64(0);
    }
    std::vector<qint64> rowids;
    if (!ReadTickedRowids(selection, db, rowids, progress))
        return false;
    SqlStatement st(db, "UPDATE  ContactList SET displayIndex=? WHERE rowid=?");
    if (!st.ok())
        return false;
    // In list order: the first ticked row ends up nearest the top.
    const qint64 n = static_cast<qint64>(rowids.size());
    for (qint64 i = 0; i < n; ++i) {
        st.bind(1, static_cast<int64_t>(m - n + i)).bind(2, static_cast<int64_t>(rowids[i]));
        if (st.exec() != SQLITE_OK)
            return false;
        if ((i + 1) % 4096 == 0 && progress && !progress(i + 1, n))
            return false;
    }
    return tx.commit() == SQLITE_OK;
}

} // namespace

void CDlgContactFrame::RunJob(std::function<bool(sqlite3* db, const GroupWorkProgress& progress)> work,
                              std::function<void(bool ok, bool cancelled)> then) {
    // The worker opens the file the window's connection has open.
    const char* file = g_pDB ? sqlite3_db_filename(g_pDB, "main") : nullptr;
    const QString path = file && *file ? QString::fromUtf8(file) : SystemDatabasePath();
    m_jobCancelled = false;
    SetBusy(true);
    const std::atomic<bool>& stop = m_job.StopFlag();
    GroupWorkProgress progress = QueuedPermilleProgress(
        this, [this](int permille) { OnJobProgress(permille); }, stop);
    m_job.Run(
        [path, work = std::move(work), progress = std::move(progress), &stop] {
            const OwnConnection db = OpenOwnConnection(path);
            if (!db)
                return false;
            // A stop also ends a statement that runs long on its own (the
            // sort of a whole list), so the window waits for it briefly.
            InterruptWhenStopped(db.get(), &stop);
            void* flag = const_cast<std::atomic<bool>*>(&stop);
            // Waiting for another writer ends with a stop too; otherwise it
            // waits as long as the connection's own time-out (10 s).
            sqlite3_busy_handler(
                db.get(),
                [](void* f, int count) {
                    if (static_cast<const std::atomic<bool>*>(f)->load() || count >= 2000)
                        return 0;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return 1;
                },
                flag);
            const bool ok = work(db.get(), progress);
            InterruptWhenStopped(db.get(), nullptr);
            return ok;
        },
        [this, then = std::move(then)](bool ok) {
            SetBusy(false);
            then(ok, m_jobCancelled);
        });
}

void CDlgContactFrame::StopJob() {
    // A pass reads the file too: neither may outlive the database it reads.
    StopPass();
    if (!m_job.Running())
        return;
    m_job.Stop();
    SetBusy(false);
}

void CDlgContactFrame::CancelJob() {
    if (!m_job.Running())
        return;
    m_jobCancelled = true;
    m_ui->cancelJob->setEnabled(false);
    m_job.RequestStop();
}

void CDlgContactFrame::OnJobProgress(int permille) {
    if (m_job.Running())
        m_ui->jobProgress->setValue(permille);
}

void CDlgContactFrame::SetBusy(bool busy) {
    // The list keeps scrolling and painting; its clicks wait (see JobRunning()).
    m_ui->contactButtons->setEnabled(!busy);
    m_ui->listButtons->setEnabled(!busy);
    m_ui->jobProgress->setValue(0);
    m_ui->cancelJob->setEnabled(true);
    if (busy) {
        m_jobRow->Start(true);
        return;
    }
    m_jobRow->Stop();
}

void CDlgContactFrame::CopyOrMove(bool move) {
    if (JobRunning() || RefuseIfRightDenied(4))
        return;
    // The ticks are handed over as they are, not copied: the chooser and the
    // job read them while nothing changes them. With nothing ticked the row
    // the menu was opened on is taken alone, and its tick stays as it was.
    std::shared_ptr<const ContactSelection> ticks = Snapshot();
    if (TickedCount() == 0) {
        const qint64 rowid = m_currentRow >= 0 ? m_rows.Rowid(m_currentRow) : 0;
        if (rowid == 0)
            return;
        auto row = std::make_shared<ContactSelection>(ticks->Statement());
        row->Tick(rowid, true);
        ticks = std::move(row);
    }
    CDlgChooseGroup dialog(this);
    dialog.m_treeMode = 0;
    dialog.m_moveContacts = move;
    dialog.m_currentGroup = m_groupId;
    dialog.m_selection = ticks.get();
    if (RunModal(dialog) != 1003 || dialog.m_targetGroups.isEmpty())
        return;
    const QList<qint64> groups = dialog.m_targetGroups;
    RunJob(
        [selection = ticks, groups, move](sqlite3* db, const GroupWorkProgress& progress) {
            // A row can only be in one group: a move goes to the first ticked one.
            return move ? MoveContactsToGroup(*selection, groups.first(), db, progress)
                        : CopyContactsToGroups(*selection, groups, db, nullptr, progress);
        },
        [this, move](bool ok, bool cancelled) {
            // Stopped: nothing was stored, and the ticks stay for another try.
            if (cancelled)
                return;
            if (!ok) {
                ShowMessageBox(move ? ChooserTr("未能将所选联系人移动到目标分组")
                                    : ChooserTr("未能将所选联系人复制到目标分组"),
                               mb::Ok | mb::IconWarning);
                return;
            }
            ShowMessageBox(move ? ChooserTr("已成功将所选联系人移动到目标分组")
                                : ChooserTr("已成功将所选联系人复制到目标分组"),
                           mb::Ok | mb::IconInformation);
            Requery();
        });
}

void CDlgContactFrame::DeleteTicked() {
    if (JobRunning() || RefuseIfRightDenied(2))
        return;
    const int ticked = TickedCount();
    if (ticked == 0) {
        ShowMessageBox(LoadStr(154), mb::Ok | mb::IconWarning);
        return;
    }
    if (!ConfirmDeleteCount(ticked))
        return;
    LogWriteString(g_logRun, QStringLiteral("删除了 %1 条 联系人").arg(ticked));
    g_hStatusBar(2, LoadStr(185));
    auto unreadable = std::make_shared<bool>(false);
    RunJob(
        [selection = Snapshot(), group = m_groupId, unreadable](sqlite3* db,
                                                                const GroupWorkProgress& progress) {
            SqlTransaction tx(db);
            std::vector<qint64> rowids;
            if (!tx.active())
                return false;
            if (!ReadTickedRowids(*selection, db, rowids, progress)) {
                *unreadable = true;
                return false;
            }
            return DeleteContactRowids(db, rowids, group, progress) && tx.commit() == SQLITE_OK;
        },
        [this, unreadable](bool ok, bool cancelled) {
            g_hStatusBar(2, QString());
            // Stopped: nothing was deleted, and the ticks stay.
            if (cancelled)
                return;
            if (!ok) {
                if (*unreadable)
                    LogWriteString(g_logRun, QStringLiteral("出错了"));
                LogWriteString(g_logRun, QStringLiteral("删除联系人固定字段出错了"));
            }
            QueryContacts(m_groupId, false, -1);
        });
}

bool CDlgContactFrame::MoveSelectedToTop() {
    if (JobRunning() || TickedCount() == 0)
        return false;
    RunJob(
        [selection = Snapshot()](sqlite3* db, const GroupWorkProgress& progress) {
            return MoveRowsToTop(db, *selection, progress);
        },
        [this](bool, bool cancelled) {
            if (!cancelled)
                QueryContacts(m_groupId, m_duplicatesMode, -1);
        });
    return true;
}
