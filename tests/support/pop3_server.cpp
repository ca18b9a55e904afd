/*
 * Runs a private dovecot POP3 server for tests, plus a listener that never answers. start() checks
 * that dovecot is installed and builds the folder tree. It then picks the port, writes the
 * configuration and passwd file through writeConfig(), and hands the mail folders to the mail
 * user. Last, it spawns dovecot in the foreground and polls for a "+OK" greeting until a deadline.
 * stop() ends the process by its pid, both when start() fails and from the destructor. addMail()
 * chowns its files to the uid and gid that writeConfig() chose, so it relies on start() having run
 * first.
 */
#include "tests/support/pop3_server.h"

#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// The process environment, passed unchanged to posix_spawn so dovecot inherits the test's
// variables.
extern char** environ;

namespace {

const char kDovecot[] = "/usr/sbin/dovecot";

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A failed chown is reported as a non-fatal test failure, so the run goes on and the server's own
// error shows up later.
void Chown(const QString& path, uid_t uid, gid_t gid) {
    if (::chown(Native(path).constData(), uid, gid) != 0)
        ADD_FAILURE() << "chown " << path.toStdString();
}

// True once the server greets a connection with "+OK".
bool Greets(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pollfd p{fd, POLLIN, 0};
        char buffer[64] = {};
        // Waits at most 2 s for data and reads at most 63 bytes, so the zeroed buffer always stays
        // terminated; fewer than 3 bytes cannot hold "+OK".
        if (::poll(&p, 1, 2000) == 1 && ::read(fd, buffer, sizeof buffer - 1) >= 3)
            ok = QByteArray(buffer).startsWith("+OK");
    }
    ::close(fd);
    return ok;
}

} // namespace

Pop3Server::Pop3Server() : m_dir(QDir::tempPath() + QStringLiteral("/corvelane-pop3-XXXXXX")) {}

Pop3Server::~Pop3Server() {
    stop();
}

bool Pop3Server::Available() {
    return QFileInfo(QString::fromLatin1(kDovecot)).isExecutable();
}

void Pop3Server::writeConfig() {
    // Under root the mail and login processes get the package's users; otherwise every process
    // runs as the current user.
    const bool root = ::geteuid() == 0;
    QString internalUser;
    QString loginUser;
    if (root) {
        // The mail processes may not run as root: the package's own user
        // owns the mailbox.
        const passwd* pw = ::getpwnam("dovecot");
        // Without a "dovecot" account the ids fall back to 0.
        m_mailUid = pw ? pw->pw_uid : 0;
        m_mailGid = pw ? pw->pw_gid : 0;
        internalUser = QStringLiteral("dovecot");
        loginUser = QStringLiteral("dovenull");
    } else {
        m_mailUid = ::geteuid();
        m_mailGid = ::getegid();
        const passwd* pw = ::getpwuid(m_mailUid);
        // internalUser and loginUser get the same name, falling back to "nobody" when the uid has
        // no passwd entry.
        internalUser = loginUser = QString::fromLocal8Bit(pw ? pw->pw_name : "nobody");
    }
    QString conf;
    conf += QStringLiteral("base_dir = %1\n").arg(path(QStringLiteral("run")));
    conf += QStringLiteral("state_dir = %1\n").arg(path(QStringLiteral("state")));
    conf += QStringLiteral("log_path = %1\n").arg(path(QStringLiteral("dovecot.log")));
    conf += QStringLiteral("info_log_path = %1\n").arg(path(QStringLiteral("dovecot.log")));
    conf += QStringLiteral("protocols = pop3\n");
    conf += QStringLiteral("listen = 127.0.0.1\n");
    conf += QStringLiteral("ssl = no\n");
    conf += QStringLiteral("disable_plaintext_auth = no\n");
    conf += QStringLiteral("auth_mechanisms = plain login\n");
    // The lowest valid uid and gid are the mail user's own ids, so the static userdb below passes
    // that check.
    conf += QStringLiteral("first_valid_uid = %1\n").arg(m_mailUid);
    conf += QStringLiteral("first_valid_gid = %1\n").arg(m_mailGid);
    conf += QStringLiteral("default_internal_user = %1\n").arg(internalUser);
    conf += QStringLiteral("default_login_user = %1\n").arg(loginUser);
    conf += QStringLiteral("mail_location = maildir:%1\n").arg(path(QStringLiteral("Maildir")));
    conf += QStringLiteral("pop3_uidl_format = %08Xu%08Xv\n");
    conf += QStringLiteral("passdb {\n  driver = passwd-file\n  args = scheme=PLAIN %1\n}\n")
                .arg(path(QStringLiteral("passwd")));
    conf += QStringLiteral("userdb {\n  driver = static\n  args = uid=%1 gid=%2 home=%3\n}\n")
                .arg(m_mailUid)
                .arg(m_mailGid)
                .arg(path(QStringLiteral("home")));
    // The listener port comes from m_port, so start() must pick the port before calling this; the
    // empty chroot line is added only for a non-root run.
    conf += QStringLiteral("service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n"
                           "    port = %1\n  }\n%2}\n")
                .arg(m_port)
                .arg(root ? QString() : QStringLiteral("  chroot =\n"));
    if (!root)
        conf += QStringLiteral("service anvil {\n  chroot =\n}\n");
    QFile file(path(QStringLiteral("dovecot.conf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(conf.toUtf8());
    QFile passwd(path(QStringLiteral("passwd")));
    if (passwd.open(QIODevice::WriteOnly))
        passwd.write(QByteArray(kUser) + ":{PLAIN}" + kPassword + "\n");
}

bool Pop3Server::start() {
    if (!Available()) {
        m_error = QStringLiteral("dovecot is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The server's own users must reach the folder.
    ::chmod(Native(m_dir.path()).constData(), 0755);
    QDir dir(m_dir.path());
    for (const char* sub : {"run", "state", "home", "Maildir/new", "Maildir/cur", "Maildir/tmp"})
        dir.mkpath(QString::fromLatin1(sub));
    // Chosen before writeConfig(), which writes this port into the configuration.
    m_port = ClosedLoopbackPort();
    writeConfig();
    // Runs after writeConfig(), because that is where m_mailUid and m_mailGid are set; "run" and
    // "state" keep the test's owner.
    for (const char* sub : {"home", "Maildir", "Maildir/new", "Maildir/cur", "Maildir/tmp"})
        Chown(path(QString::fromLatin1(sub)), m_mailUid, m_mailGid);

    const QByteArray conf = Native(path(QStringLiteral("dovecot.conf")));
    const QByteArray out = Native(path(QStringLiteral("dovecot.out")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null, while stdout and stderr both go to dovecot.out, which the error
    // message quotes on failure.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // "-F" keeps dovecot in the foreground, so m_pid is the server itself and stop() can signal it
    // directly.
    char* const argv[] = {const_cast<char*>(kDovecot), const_cast<char*>("-F"), const_cast<char*>("-c"),
                          const_cast<char*>(conf.constData()), nullptr};
    const int rc = posix_spawn(&m_pid, kDovecot, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        m_error = QStringLiteral("dovecot did not start");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 50 ms for up to 15 s. If the child has already exited, it is reaped here and
    // m_pid is cleared, so stop() will not signal a reaped pid.
    while (std::chrono::steady_clock::now() < deadline) {
        if (Greets(m_port))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Combines dovecot's own log with its captured stdout and stderr, so a failure message shows
    // why the server did not come up.
    m_error = QStringLiteral("dovecot did not answer: ") + log() +
              QString::fromUtf8(ReadFileBytes(path(QStringLiteral("dovecot.out"))));
    stop();
    return false;
}

void Pop3Server::stop() {
    // Returns at once if the server was never started, already stopped, or already reaped in
    // start().
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // Gives SIGTERM up to 10 s, checking every 20 ms; after that, SIGKILL and a blocking wait reap
    // the child so it does not linger.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
}

void Pop3Server::addMail(const QByteArray& content) {
    // Dovecot numbers new messages in the order of their file names.
    ++m_mails;
    // The counter sets both the name and its order; for example, the third call gives
    // "1700000003.M3P1.corvelane", which sorts after the second.
    const QString name = QStringLiteral("%1.M%2P1.corvelane").arg(1700000000 + m_mails).arg(m_mails);
    const QString tmp = path(QStringLiteral("Maildir/tmp/") + name);
    // The file is written in tmp and only renamed into new once complete, so the server never
    // picks up a half-written message.
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        ADD_FAILURE() << "cannot write " << tmp.toStdString();
        return;
    }
    file.close();
    // Chowned to the mail user so the server's process can read the message and move it to cur or
    // delete it.
    Chown(tmp, m_mailUid, m_mailGid);
    if (::rename(Native(tmp).constData(), Native(path(QStringLiteral("Maildir/new/") + name)).constData()) !=
        0)
        ADD_FAILURE() << "cannot move " << tmp.toStdString();
}

int Pop3Server::mailCount() const {
    // Hidden is included so names beginning with a dot are counted too.
    const QDir::Filters files = QDir::Files | QDir::Hidden;
    return static_cast<int>(QDir(path(QStringLiteral("Maildir/new"))).entryList(files).size() +
                            QDir(path(QStringLiteral("Maildir/cur"))).entryList(files).size());
}

QString Pop3Server::log() const {
    return QString::fromUtf8(ReadFileBytes(path(QStringLiteral("dovecot.log"))));
}

SilentListener::SilentListener() {
    // The zeroed address leaves the port at 0, so bind takes a free port from the kernel and
    // getsockname reads it back.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Connections queue in the backlog of 4 and are never accepted or answered; m_port stays 0 if
    // any of these steps fails.
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(m_fd, 4) == 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_port = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
    if (m_fd >= 0)
        ::close(m_fd);
}
