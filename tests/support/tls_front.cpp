/*
 * Runs the TLS front and the temporary trust store the tests use. LoopbackTlsFront writes a
 * certificate and key into its own temporary folder, then starts the python script through
 * PythonPeer, pointed at the backend port; a step that fails leaves its reason in m_error and
 * starts nothing after it. handshakes() gathers the script's ACCEPTED and REFUSED lines as they
 * arrive and keeps them across calls. TrustedAuthorities joins certificate files into one bundle
 * and, for its lifetime, points the OpenSSL environment variables at it and at an empty folder.
 */
#include "tests/support/tls_front.h"

#include "tests/support/http_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

LoopbackTlsFront::LoopbackTlsFront(int backendPort, const QString& certificateHost, Certificate certificate) {
    // Without a folder no certificate can be written, so the peer is never started.
    if (!m_certDir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the certificate");
        return;
    }
    // None still makes a current certificate, since the script always gets --cert and --key;
    // --plain then tells it to skip TLS.
    const bool made = certificate == Certificate::Expired
                          ? MakeExpiredCertificate(m_certDir.path(), m_error, certificateHost)
                          : MakeSelfSignedCertificate(m_certDir.path(), m_error, certificateHost);
    if (!made)
        return;
    QStringList arguments = {QStringLiteral("--cert"),    m_certDir.filePath(QStringLiteral("cert.pem")),
                             QStringLiteral("--key"),     m_certDir.filePath(QStringLiteral("key.pem")),
                             QStringLiteral("--backend"), QString::number(backendPort)};
    if (certificate == Certificate::None)
        arguments << QStringLiteral("--plain");
    if (!m_peer.start(QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/tls_front.py"), arguments))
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
        // Each round drains new output before checking the count. It returns once there are
        // atLeast entries, or when waitForOutput reports nothing more before the deadline; with
        // atLeast 0 it returns after a single drain.
        for (const QByteArray& line : m_peer.takeLines())
            if (line.startsWith("ACCEPTED") || line.startsWith("REFUSED"))
                m_handshakes.push_back(line.toStdString());
        if (m_handshakes.size() >= atLeast || !m_peer.waitForOutput(deadline))
            return m_handshakes;
    }
}

TrustedAuthorities::TrustedAuthorities(const QStringList& files)
    : m_had(qEnvironmentVariableIsSet("SSL_CERT_FILE")), m_old(qgetenv("SSL_CERT_FILE")) {
    const QString path = m_folder.filePath(QStringLiteral("authorities.pem"));
    QFile out(path);
    // A file that cannot be opened, or a bundle that cannot be written, is skipped without a
    // report.
    if (out.open(QIODevice::WriteOnly)) {
        for (const QString& file : files) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly))
                out.write(in.readAll());
        }
    }
    const QString empty = m_folder.filePath(QStringLiteral("none"));
    QDir().mkpath(empty);
    // Set only after the bundle is written, so a client started inside the scope reads it whole.
    qputenv("SSL_CERT_FILE", QFile::encodeName(path));
    qputenv("SSL_CERT_DIR", QFile::encodeName(empty));
}

TrustedAuthorities::~TrustedAuthorities() {
    // Puts back SSL_CERT_FILE's earlier value, or removes it when it had none.
    if (m_had)
        qputenv("SSL_CERT_FILE", m_old);
    else
        qunsetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_DIR");
}
