/*
 * Starts the trial service with port 0 and reads standard output up to its first line, "PORT <n>",
 * to learn the port the system gave it. The constructor waits at most 15 seconds and stops early
 * if the process ends, while the destructor kills a process still running. Standard error gathers
 * in m_log across log() calls, so nothing read is lost between them.
 */
#include "tests/support/trial_service_program.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

TrialServiceProgram::TrialServiceProgram(const QString& program, const char* serial, const char* password,
                                         const QStringList& moreArguments) {
    // The password travels in the environment, never on the command line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVELANE_TRIAL_PASSWORD"), QString::fromLatin1(password));
    m_process.setProcessEnvironment(env);
    m_process.start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                         QStringLiteral("--serial"), QString::fromLatin1(serial)} +
                                 moreArguments);
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!out.contains('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // Each wait uses the time left, but at least 1 ms.
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    // Only a first line starting with "PORT " sets the port; anything else leaves it 0.
    if (line.startsWith("PORT "))
        m_port = line.mid(5).toInt();
}

TrialServiceProgram::~TrialServiceProgram() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString TrialServiceProgram::log() {
    m_log += m_process.readAllStandardError();
    // Only whole lines: a call's line may be read while it is being written.
    return QString::fromUtf8(m_log.left(m_log.lastIndexOf('\n') + 1));
}
