/*
 * Drives a zero-interval QTimer whose timeouts each run Step: one block of a queued file, or else
 * one slice of kSlice recipients, then the signals. The timer stops itself once nothing is queued.
 * ImportFile only queues, so Start must follow.
 */
#include "gui/channels/composer_intake.h"

#include "sms/number_import.h"
#include "sms/recipient_intake.h"

#include <QTimer>

ComposerIntake::ComposerIntake(VIRTUAL_LIST& list)
    : m_list(list), m_recipients(std::make_unique<RecipientIntake>(list)), m_timer(new QTimer(this)) {
    // Interval 0 fires on each pass of the event loop, between paints and input.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ComposerIntake::Step);
}

ComposerIntake::~ComposerIntake() = default;

bool ComposerIntake::ImportFile(const QString& path) {
    if (Importing())
        return false;
    // A file that fails to open leaves any earlier state untouched.
    auto import = std::make_unique<NumberFileImport>(m_list, path);
    if (!import->IsOpen())
        return false;
    m_import = std::move(import);
    return true;
}

bool ComposerIntake::Importing() const {
    return m_import && !m_import->Done();
}

bool ComposerIntake::Running() const {
    return Importing() || !m_recipients->Done();
}

bool ComposerIntake::Start() {
    if (!Running())
        return false;
    if (!m_timer->isActive())
        m_timer->start();
    return true;
}

void ComposerIntake::Stop() {
    m_recipients->Cancel();
    if (m_import)
        m_import->Cancel();
    m_timer->stop();
}

void ComposerIntake::Step() {
    // A file goes first, a block at a time; the recipients after it.
    if (Importing()) {
        m_import->Step(1);
        const bool finished = m_import->Done();
        emit importStepped(m_import->BytesDone(), m_import->BytesTotal(), finished);
        if (finished)
            m_import.reset();
    } else if (!m_recipients->Done()) {
        m_recipients->Step(kSlice);
    }
    const bool done = !Running();
    if (done)
        m_timer->stop();
    emit stepped(done);
}
