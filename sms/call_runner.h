#pragma once
// Runs one blocking service call at a time on a worker thread and hands its
// answer back to the thread of a context object as a queued call. Once the
// runner is destroyed no answer is delivered any more, so a call that
// outlives its owner cannot touch it.
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

#include "platform/worker_thread.h"

class CallRunner {
public:
    CallRunner() = default;
    // Stops delivery and waits, bounded, for a call in flight.
    ~CallRunner();
    CallRunner(const CallRunner&) = delete;
    CallRunner& operator=(const CallRunner&) = delete;

    // Starts `call` on the worker; `done` later runs on `context`'s thread
    // with what `call` returned. False when the previous call still runs.
    template <typename Answer>
    bool Run(QObject* context, std::function<Answer()> call, std::function<void(Answer)> done) {
        if (!m_worker.join(kJoinMs))
            return false;
        // One mailbox per call: giving up on a call closes only its own.
        auto mailbox = std::make_shared<Mailbox>();
        m_mailbox = mailbox;
        return m_worker.start([mailbox, context, call = std::move(call), done = std::move(done)] {
            Answer answer = call();
            std::lock_guard lock(mailbox->mutex);
            if (mailbox->open)
                QMetaObject::invokeMethod(
                    context,
                    [mailbox, done, answer]() mutable {
                        // Checked again here: the call may have been given up
                        // on after its answer was queued.
                        {
                            std::lock_guard lock(mailbox->mutex);
                            if (!mailbox->open)
                                return;
                            mailbox->open = false;
                        }
                        done(std::move(answer));
                    },
                    Qt::QueuedConnection);
        });
    }

    // Gives up on the call in flight, on the context's thread: its answer,
    // whenever it comes, is never delivered, and its worker is not waited
    // for (it is left to the program's end). True when a call was in flight
    // (its `done` had not run); the caller then treats it as unanswered.
    bool Abandon() {
        bool pending = false;
        if (m_mailbox) {
            std::lock_guard lock(m_mailbox->mutex);
            pending = m_mailbox->open;
            m_mailbox->open = false;
        }
        m_mailbox.reset();
        m_worker.join(0);
        return pending;
    }

    // A call is bounded by the client's own time-outs (150 s); beyond that
    // the worker is left to the program's end.
    static constexpr int kJoinMs = 160000;

private:
    struct Mailbox {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<Mailbox> m_mailbox;
    WorkerThread m_worker;
};

inline CallRunner::~CallRunner() {
    if (m_mailbox) {
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->open = false;
    }
    m_worker.join(kJoinMs);
}
