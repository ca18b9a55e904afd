/*
 * Run stops any earlier call first, then runs the new one under a fresh HttpCancel that Stop
 * cancels before joining the worker.
 */
#include "gui/widgets/service_call_job.h"

void ServiceCallJob::Run(std::function<void()> call, std::function<void()> then) {
    Stop();
    auto cancel = std::make_shared<HttpCancel>();
    m_cancel = cancel;
    m_job.Run(
        [cancel, call = std::move(call)] {
            HttpCancelScope scope(*cancel);
            call();
            return true;
        },
        [then = std::move(then)](bool) { then(); });
}

void ServiceCallJob::Stop() {
    if (m_cancel)
        m_cancel->cancel();
    m_job.Stop();
    m_cancel.reset();
}
