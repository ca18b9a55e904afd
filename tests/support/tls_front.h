#pragma once
// A TLS front on a loopback peer (the messaging service): a python3 script
// (tests/support/tls_front.py) on 127.0.0.1 with a port the system chooses,
// which completes the TLS handshake with a self-signed certificate made at
// start and relays the plain bytes to the peer's port. Started by the
// constructor, stopped by the destructor.
#include "tests/support/python_peer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

class LoopbackTlsFront {
public:
    // `certificateHost` is what the certificate names: an address (as the
    // default) or a host name; the front listens on 127.0.0.1 either way.
    // Current: valid for two days from now; Expired: valid for one day in
    // 2020; None: no TLS at all, every connection gets a plain "400 Bad
    // Request" and is closed, as from a plain server on an https address.
    enum class Certificate { Current, Expired, None };
    explicit LoopbackTlsFront(int backendPort, const QString& certificateHost = QStringLiteral("127.0.0.1"),
                              Certificate certificate = Certificate::Current);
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

// While it lives, the client trusts exactly the certificates in `files`:
// they are put in one file named by SSL_CERT_FILE, which OpenSSL's default
// authorities (the service client) and the program's libcurl transfers read,
// and SSL_CERT_DIR names an empty folder, so nothing of the system's counts.
class TrustedAuthorities {
public:
    explicit TrustedAuthorities(const QStringList& files);
    ~TrustedAuthorities();
    TrustedAuthorities(const TrustedAuthorities&) = delete;
    TrustedAuthorities& operator=(const TrustedAuthorities&) = delete;

private:
    bool m_had;
    QByteArray m_old;
    QTemporaryDir m_folder;
};
