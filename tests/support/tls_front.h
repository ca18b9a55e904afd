#pragma once
// A TLS front on a loopback peer (the messaging service): a python3 script
// (tests/support/tls_front.py) on 127.0.0.1 with a port the system chooses,
// which completes the TLS handshake with a self-signed certificate made at
// start and relays the plain bytes to the peer's port. Started by the
// constructor, stopped by the destructor.
#include "tests/support/python_peer.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

class LoopbackTlsFront {
public:
    // `certificateHost` is what the certificate names: an address (as the
    // default) or a host name; the front listens on 127.0.0.1 either way.
    explicit LoopbackTlsFront(int backendPort, const QString& certificateHost = QStringLiteral("127.0.0.1"));
    LoopbackTlsFront(const LoopbackTlsFront&) = delete;
    LoopbackTlsFront& operator=(const LoopbackTlsFront&) = delete;

    // False when the front could not start; errorString() says why.
    bool isRunning() const { return m_peer.port() != 0; }
    QString errorString() const { return m_error; }
    // "https://127.0.0.1:<port><path>"
    std::string url(const std::string& path = "/webservice.asmx") const;
    // The certificate (PEM): the one authority that vouches for it.
    QString certificatePath() const;

    // The handshakes so far, in order: "ACCEPTED" or "REFUSED <reason>";
    // waits up to `timeoutMs` until there are at least `atLeast`.
    std::vector<std::string> handshakes(size_t atLeast = 0, int timeoutMs = 5000);

private:
    QTemporaryDir m_certDir;
    PythonPeer m_peer;
    QString m_error;
    std::vector<std::string> m_handshakes;
};
