#pragma once
// A progress bar and its cancel button that stay hidden while the work they
// stand for is short, show once it has taken a while, and hide when it ends.
#include <QTimer>

class QProgressBar;
class QPushButton;

class DelayedProgressRow {
public:
    // Hides `bar` and `cancel`; the work runs unseen for `delayMs`.
    DelayedProgressRow(QProgressBar* bar, QPushButton* cancel, int delayMs);
    DelayedProgressRow(const DelayedProgressRow&) = delete;
    DelayedProgressRow& operator=(const DelayedProgressRow&) = delete;

    // The work has begun: after the delay the bar shows, and the button
    // with it only when the work can be cancelled.
    void Start(bool cancellable);
    // The work has ended: the delay stops and both hide.
    void Stop();

private:
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer m_delay;
    bool m_running = false;
    bool m_cancellable = false;
};
