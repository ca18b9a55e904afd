#include "tests/support/tls_front.h"

#include "tests/support/http_server.h"

#include <QDeadlineTimer>

LoopbackTlsFront::LoopbackTlsFront(int backendPort, const QString& certificateHost) {
    if (!m_certDir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the certificate");
        return;
    }
    if (!MakeSelfSignedCertificate(m_certDir.path(), m_error, certificateHost))
        return;
    if (!m_peer.start(QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/tls_front.py"),
                      {QStringLiteral("--cert"), m_certDir.filePath(QStringLiteral("cert.pem")),
                       QStringLiteral("--key"), m_certDir.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("--backend"), QString::number(backendPort)}))
        m_error = m_peer.error();
}

std::string LoopbackTlsFront::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_peer.port()) + path;
}

QString LoopbackTlsFront::certificatePath() const {
    return m_certDir.filePath(QStringLiteral("cert.pem"));
}

std::vector<std::string> LoopbackTlsFront::handshakes(size_t atLeast, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const QByteArray& line : m_peer.takeLines())
            if (line.startsWith("ACCEPTED") || line.startsWith("REFUSED"))
                m_handshakes.push_back(line.toStdString());
        if (m_handshakes.size() >= atLeast || !m_peer.waitForOutput(deadline))
            return m_handshakes;
    }
}
