/*
 * Runs each body on a std::thread and records whether it has finished in a State that the thread
 * holds by shared_ptr, so the thread can still finish after its WorkerThread is gone. The
 * destructor joins with no wait. A bounded join that times out marks the State, detaches the
 * thread and raises a global counter. The thread itself lowers that counter when its body returns.
 */
#include "platform/worker_thread.h"

#include <atomic>
#include <chrono>

namespace {
// Workers detached by a bounded join whose body has not returned yet.
std::atomic<int> g_leftRunningNow{0};
} // namespace

WorkerThread::~WorkerThread() {
    join(0);
}

bool WorkerThread::start(std::function<void()> body) {
    if (running())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    // Each start gets a fresh State, so a worker detached earlier keeps writing to its own State
    // and never to this one.
    auto state = std::make_shared<State>();
    state->done = false;
    m_state = state;
    m_thread = std::thread([state, work = std::move(body)]() mutable {
        work();
        // What the body holds goes before the worker stops counting as running.
        work = nullptr;
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        if (state->leftRunning)
            --g_leftRunningNow;
        state->cv.notify_all();
    });
    return true;
}

bool WorkerThread::running() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->done;
}

bool WorkerThread::join(int timeoutMs) {
    if (!m_thread.joinable())
        return true;
    bool done;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // A timeout of zero or less checks the flag once without waiting, which is what the
        // destructor's join(0) relies on.
        done = m_state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                    [&] { return m_state->done; });
        if (!done) {
            m_state->leftRunning = true;
            ++g_leftRunningNow;
        }
    }
    if (done) {
        m_thread.join();
        return true;
    }
    m_thread.detach();
    return false;
}

bool AnyWorkerLeftRunning() {
    return g_leftRunningNow > 0;
}

int WorkersLeftRunningNow() {
    return g_leftRunningNow;
}
