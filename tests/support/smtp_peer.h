#pragma once
// A loopback SMTP server for tests: tests/support/smtp_peer.py (aiosmtpd)
// under python3 on 127.0.0.1 with a port the system chooses. It offers AUTH
// PLAIN/LOGIN when given a user (over a plain connection too), STARTTLS with
// a certificate of its own when given a folder for it, can refuse one
// recipient and can take a message without ever answering it. Stopped by the
// destructor.
#include "tests/support/python_peer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct SmtpPeerOptions {
    QString user; // empty: no AUTH offered
    QString password;
    QStringList refuse; // RCPT TO answered 550
    bool stallAfterData = false;
    QString tlsFolder; // not empty: STARTTLS offered, its self-signed certificate made there
};

// One message the peer accepted.
struct SmtpPeerMessage {
    QString login;
    QString mailFrom;
    QStringList rcptTos;
    QByteArray content; // as received, CRLF line ends
    bool tls = false;   // the session was encrypted
};

// One AUTH command the peer received, told before it was answered.
struct SmtpPeerAuth {
    bool tls = false;
};

class SmtpPeer {
public:
    // False when python3 or aiosmtpd is missing; error() says why.
    bool start(const SmtpPeerOptions& options = {});
    quint16 port() const { return m_peer.port(); }
    QString error() const { return m_peer.error(); }

    // Every message accepted so far, after waiting up to `waitMs` for at
    // least `atLeast` of them.
    const std::vector<SmtpPeerMessage>& messages(size_t atLeast = 0, int waitMs = 10000);
    // Every AUTH command so far (without waiting).
    const std::vector<SmtpPeerAuth>& auths();

private:
    void Collect();

    PythonPeer m_peer;
    std::vector<SmtpPeerMessage> m_messages;
    std::vector<SmtpPeerAuth> m_auths;
};
