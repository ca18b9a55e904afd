/*
 * Starts smtp_peer.py through PythonPeer with command-line flags built from the options. It turns
 * the script's output lines, one JSON object each, into accepted messages and AUTH records. Both
 * lists grow only when Collect runs, which every accessor calls first.
 */
#include "tests/support/smtp_peer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool SmtpPeer::start(const SmtpPeerOptions& options) {
    QStringList args;
    if (!options.user.isEmpty())
        args << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    for (const QString& r : options.refuse)
        args << QStringLiteral("--refuse") << r;
    if (options.stallAfterData)
        args << QStringLiteral("--stall-after-data");
    if (!options.tlsFolder.isEmpty())
        args << QStringLiteral("--tls") << options.tlsFolder;
    return m_peer.start(QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/smtp_peer.py"), args);
}

void SmtpPeer::Collect() {
    for (const QByteArray& line : m_peer.takeLines()) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // A line that is not a JSON object parses to an empty object and is skipped.
        if (o.isEmpty())
            continue;
        if (o.value(QStringLiteral("auth")).toBool()) {
            m_auths.push_back({o.value(QStringLiteral("tls")).toBool()});
            continue;
        }
        SmtpPeerMessage m;
        m.login = o.value(QStringLiteral("login")).toString();
        m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("rcpt_tos")).toArray())
            m.rcptTos << v.toString();
        // toLatin1 turns each character back into one byte of the received content.
        m.content = o.value(QStringLiteral("content")).toString().toLatin1();
        m.tls = o.value(QStringLiteral("tls")).toBool();
        m_messages.push_back(std::move(m));
    }
}

const std::vector<SmtpPeerMessage>& SmtpPeer::messages(size_t atLeast, int waitMs) {
    // The deadline is set once, so waitMs bounds the whole call; with atLeast 0, the call returns
    // after a single Collect.
    QDeadlineTimer deadline(waitMs);
    Collect();
    while (m_messages.size() < atLeast && m_peer.waitForOutput(deadline))
        Collect();
    return m_messages;
}

const std::vector<SmtpPeerAuth>& SmtpPeer::auths() {
    Collect();
    return m_auths;
}
