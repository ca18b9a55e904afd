#pragma once
// A call to the messaging service made for a window on a worker thread, so
// the window goes on answering while the service takes its time. The call
// runs under an HttpCancel: Stop() ends it at once (its connection is shut
// down) and joins the worker, so a window that closes, or a program that
// quits, never waits for a service that does not answer.
#include "core/http.h"
#include "gui/widgets/worker_progress.h"

#include <functional>
#include <memory>

class ServiceCallJob {
public:
    explicit ServiceCallJob(QObject* window) : m_job(window) {}
    ~ServiceCallJob() { Stop(); }
    ServiceCallJob(const ServiceCallJob&) = delete;
    ServiceCallJob& operator=(const ServiceCallJob&) = delete;

    // `call` runs on the worker; `then` runs on the window's thread once it
    // returned, unless Stop() came first. A job still running is stopped first.
    void Run(std::function<void()> call, std::function<void()> then);
    // Cancels the call and waits for the worker; `then` does not run.
    void Stop();
    bool Running() const { return m_job.Running(); }

private:
    std::shared_ptr<HttpCancel> m_cancel;
    WindowJob m_job;
};
