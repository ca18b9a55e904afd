#pragma once
// A real POP3 server for the mail reader's tests: Debian's dovecot-pop3d,
// started in the foreground with a private configuration in a temporary
// folder (127.0.0.1 on a free port, no TLS, plain-text login allowed, one
// user in a passwd-file with a {PLAIN} password, one Maildir, base, state
// and log paths inside). As root it runs its internal and login processes as
// the package's users dovecot and dovenull; as anyone else, as that user
// without a chroot. It is stopped by its pid.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

class Pop3Server {
public:
    static constexpr const char* kUser = "reader@example.test";
    static constexpr const char* kPassword = "pop-secret";

    Pop3Server();
    ~Pop3Server();
    Pop3Server(const Pop3Server&) = delete;
    Pop3Server& operator=(const Pop3Server&) = delete;

    // True when dovecot is installed.
    static bool Available();
    // Starts the server; false (error() says why) when it does not answer
    // within 15 s.
    bool start();
    void stop();
    int port() const { return m_port; }
    QString error() const { return m_error; }

    // Puts `content` in Maildir/new as the next message: a later call gives a
    // newer message (a higher number in the mailbox).
    void addMail(const QByteArray& content);
    // Messages still in the Maildir (new and cur).
    int mailCount() const;
    // The server's own log.
    QString log() const;

private:
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    void writeConfig();

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_mails = 0;
    uid_t m_mailUid = 0;
    gid_t m_mailGid = 0;
    QString m_error;
};

// A server that takes connections and never says a word, on 127.0.0.1 with
// a free port: a read from it ends only by its time-outs or a stop.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    // 0 when it could not listen.
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
