/*
 * Bridges worker threads to a window: QueuedPermilleProgress posts only changed per-mille figures
 * to the receiver's thread, and WindowJob runs one job on its own std::thread, posting completion
 * back to the window, where the thread is joined before `then` runs.
 */
#include "gui/widgets/worker_progress.h"

#include <QMetaObject>

#include <algorithm>
#include <memory>

std::function<bool(qint64, qint64)> QueuedPermilleProgress(QObject* receiver, std::function<void(int)> show,
                                                           const std::atomic<bool>& stop) {
    // Shared by copies of the callback; -1 makes the first report always post.
    auto last = std::make_shared<int>(-1);
    return [receiver, show = std::move(show), &stop, last](qint64 done, qint64 total) {
        // E.g. 3 of 7 gives 428; a total of 0 or below gives 0.
        const int permille =
            total > 0 ? static_cast<int>(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
        if (permille != *last) {
            *last = permille;
            QMetaObject::invokeMethod(
                receiver, [show, permille] { show(permille); }, Qt::QueuedConnection);
        }
        return !stop.load();
    };
}

void WindowJob::Run(std::function<bool()> work, std::function<void(bool)> then) {
    Stop(); // joins one that has finished
    m_stop = false;
    m_running = true;
    // A fresh flag per job: Stop() clears the previous one, so its late completion is dropped.
    auto live = std::make_shared<bool>(true);
    m_live = live;
    m_thread = std::thread([this, live, work = std::move(work), then = std::move(then)] {
        const bool ok = work();
        QMetaObject::invokeMethod(
            m_window,
            [this, live, ok, then] {
                // Stopped or destroyed meanwhile: `this` may be gone, and the
                // thread has been joined.
                if (!*live)
                    return;
                Stop();
                then(ok);
            },
            Qt::QueuedConnection);
    });
}

void WindowJob::Stop() {
    if (m_live)
        *m_live = false;
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}
