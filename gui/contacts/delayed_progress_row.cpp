// Showing a long piece of work's progress and cancel button only after a delay.
#include "gui/contacts/delayed_progress_row.h"

#include <QProgressBar>
#include <QPushButton>

DelayedProgressRow::DelayedProgressRow(QProgressBar* bar, QPushButton* cancel, int delayMs)
    : m_bar(bar), m_cancel(cancel) {
    m_bar->hide();
    m_cancel->hide();
    m_delay.setSingleShot(true);
    m_delay.setInterval(delayMs);
    // Fires once per Start; if Stop came first, m_running is false and nothing shows.
    QObject::connect(&m_delay, &QTimer::timeout, &m_delay, [this] {
        if (!m_running)
            return;
        m_bar->show();
        m_cancel->setVisible(m_cancellable);
    });
}

void DelayedProgressRow::Start(bool cancellable) {
    m_running = true;
    m_cancellable = cancellable;
    // A second Start restarts the delay from zero.
    m_delay.start();
}

void DelayedProgressRow::Stop() {
    m_running = false;
    m_cancellable = false;
    m_delay.stop();
    // Hides both even when the delay had already shown them.
    m_bar->hide();
    m_cancel->hide();
}
