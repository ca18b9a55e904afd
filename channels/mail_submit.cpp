/*
 * Submits mail to an SMTP server through libcurl, one message per batch of recipients.
 * SMS_ConnectToSvr first checks with a plain socket that the server sends its 220 greeting, and
 * SMS_Login tries the handshake on a separate connect-only handle. SMS_SendMail refuses to run
 * until SMS_Init and SMS_ConnectToSvr have succeeded; it reuses the host, port and credentials
 * those calls stored and keeps one easy handle from batch to batch. BuildMessage assembles the
 * MIME text, which ReadUpload streams to libcurl. Sockets of the send handle are registered with a
 * shared MailTransferAbort, and CheckDeadline shuts the active one down when time runs out or the
 * send is given up on.
 */
#include "channels/mail_submit.h"

#include "core/curl_handles.h"
#include "core/deployment.h"
#include "core/http.h"
#include "core/log.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

bool IsValidMailAddress(const QString& address) {
    // Checks length and the single "@" before the per-character scan, so an address with two "@"
    // or an empty string fails early.
    if (address.isEmpty() || address.size() > 254 || address.count(QLatin1Char('@')) != 1)
        return false;
    for (QChar c : address) {
        const char16_t u = c.unicode();
        // Rejects C0 controls, DEL, any Unicode space and the characters that would end or split
        // an address inside "<...>" or a comma-separated list.
        if (u < 0x20 || u == 0x7F || c.isSpace() || u == '<' || u == '>' || u == ',' || u == ';' || u == '"')
            return false;
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // The "@" may be neither first nor last, so "@host" and "user@" fail while "a@b" passes.
    return at > 0 && at < address.size() - 1;
}

namespace {

// RFC 2047 encoded words of at most 75 characters, cut between characters,
// folded onto continuation lines.
QByteArray EncodedWords(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Any byte of 0x7F or above (all non-ASCII UTF-8) or below 0x20 forces encoding.
    bool plain = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x7F || static_cast<unsigned char>(c) < 0x20)
            plain = false;
    // Printable ASCII of up to 900 bytes goes out unencoded, unless it contains "=?", which a
    // reader could take for the start of an encoded word.
    if (plain && !utf8.contains("=?") && utf8.size() <= 900)
        return utf8;
    QByteArray out;
    qsizetype i = 0;
    while (i < utf8.size()) {
        // 45 bytes encode to 60 Base64 characters, and with the 12 characters of "=?UTF-8?B?" and
        // "?=" a word is 72 characters, within the limit of 75.
        qsizetype end = qMin(i + 45, utf8.size());
        // Never split a UTF-8 sequence: back up to its lead byte.
        while (end < utf8.size() && end > i && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        // Every word after the first starts on a continuation line: CRLF followed by a blank folds
        // the header.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(i, end - i).toBase64() + "?=";
        i = end;
    }
    return out;
}

// Base64 in lines of 76 characters.
QByteArray Base64Lines(const QByteArray& data) {
    // Empty input gives an empty result, since the loop never runs.
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Reserves room for the CRLF after each full 76-character line plus one more for a partial
    // last line.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        out += b64.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

// A file name parameter: quoted ASCII, else RFC 2231 UTF-8.
QByteArray FileNameParameter(const char* name, const QString& fileName) {
    const QByteArray utf8 = fileName.toUtf8();
    // An empty name counts as not plain and ends up as an RFC 2231 parameter with an empty value.
    bool plain = !utf8.isEmpty();
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // Quote and backslash would need escaping inside a quoted string, so their presence also
        // switches to the percent-encoded form; a blank is allowed. For example, "a b.txt" gives
        // name="a b.txt".
        if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\')
            plain = false;
    }
    if (plain)
        return QByteArray(name) + "=\"" + utf8 + "\"";
    // Percent-encodes every byte outside the unreserved set, so non-ASCII names survive in headers
    // as 7-bit text.
    return QByteArray(name) + "*=UTF-8''" + utf8.toPercentEncoding();
}

// Keeps the subject to one header line; folding is left to EncodedWords.
QString OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QByteArray RfcDate() {
    // Qt's RFC 2822 form is Latin-1 text, which the Date header needs.
    return QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
}

// Shared by ReadUpload and CheckDeadline for one perform: data and offset drive the upload, and
// handle, deadline and abort let the progress callback find and cut the socket. It lives on
// SMS_SendMail's stack, so it must outlast curl_easy_perform.
struct Upload {
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
    bool done = false; // the last byte was handed to libcurl
    CURL* handle = nullptr;
    QDeadlineTimer deadline;
    const MailTransferAbort* abort = nullptr;
};

// At the deadline, or once the send is given up on, a transfer's connection
// is shut down, so that closing it does not wait for a server that stopped
// answering.
int CheckDeadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* up = static_cast<Upload*>(user);
    // Returns 0 in every case, so libcurl never aborts from here; the shutdown makes the pending
    // socket I/O fail instead.
    if (!up->deadline.hasExpired() && !(up->abort && up->abort->Aborted()))
        return 0;
    curl_socket_t fd = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(up->handle, CURLINFO_ACTIVESOCKET, &fd) == CURLE_OK && fd != CURL_SOCKET_BAD)
        ::shutdown(fd, SHUT_RDWR);
    return 0;
}

curl_socket_t OpenAbortableSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* abort = static_cast<MailTransferAbort*>(user);
    // SOCK_CLOEXEC keeps the descriptor from leaking into child processes.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    // Register refuses once Abort has run, so no new connection starts after a give-up; the fresh
    // descriptor is closed and libcurl sees a failed socket.
    if (!abort->Register(fd)) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

int CloseAbortableSocket(void* user, curl_socket_t fd) {
    // Unregistering comes before close.
    static_cast<MailTransferAbort*>(user)->Unregister(fd);
    return ::close(fd);
}

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    // libcurl's buffer size is size times count; the copy is the smaller of that and what remains.
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype left = up->data->size() - up->offset;
    const qsizetype n = qMin(room, left);
    if (n > 0) {
        std::memcpy(buffer, up->data->constData() + up->offset, static_cast<size_t>(n));
        up->offset += n;
    }
    // done turns true when the last byte has been copied, before libcurl has sent it; SMS_SendMail
    // uses it to tell a message that went out whole.
    if (up->offset >= up->data->size())
        up->done = true;
    // A return of 0 tells libcurl the upload has ended.
    return static_cast<size_t>(n);
}

// What a probe of host:port found.
enum class Probe { Greeted, NoConnection, NoGreeting };

// The start of the final line of the SMTP reply in `text` (the line whose
// code is followed by a blank or nothing, not "-"); -1 while it is incomplete.
qsizetype FinalReplyLine(const QByteArray& text) {
    qsizetype start = 0;
    for (;;) {
        // Without a complete line yet, the caller keeps reading.
        const qsizetype eol = text.indexOf('\n', start);
        if (eol < 0)
            return -1;
        // A line shorter than four characters or one without "-" at index 3 is final. For
        // "250-a\r\n250 b\r\n", the first line has "-" and is skipped, and the result is 7.
        if (eol - start < 4 || text[start + 3] != '-')
            return start;
        start = eol + 1;
    }
}

// A TCP connection to host:port and the server's SMTP greeting, both within
// `timeoutMs`; answered with QUIT and closed. A server that accepts the
// connection but never greets (a web server, a SOAP host) is no mail server.
Probe ProbeGreeting(const QByteArray& host, quint16 port, long timeoutMs) {
    // One deadline covers name lookup, the connect and the wait for the greeting together.
    QDeadlineTimer deadline(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &list) != 0)
        return Probe::NoConnection;
    int fd = -1;
    // Tries the addresses getaddrinfo returned in order until one connects; the rest are not
    // touched.
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        const int s = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0)
            continue;
        bool ok = false;
        // A non-blocking connect normally returns EINPROGRESS; poll waits for writability, and
        // SO_ERROR then tells success from a refused or failed connect.
        if (connect(s, ai->ai_addr, ai->ai_addrlen) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(deadline.remainingTime())) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                ok = getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
        }
        if (ok)
            fd = s;
        else
            close(s);
    }
    freeaddrinfo(list);
    if (fd < 0)
        return Probe::NoConnection;
    QByteArray reply;
    bool greeted = false;
    // Reading stops at the deadline, at 8192 bytes, on EOF or an error, or once a complete final
    // reply line has arrived.
    while (!deadline.hasExpired() && reply.size() < 8192) {
        pollfd p{fd, POLLIN, 0};
        // At least 1 ms, so a deadline just reached still gets one last look rather than a zero
        // wait.
        const int ready = poll(&p, 1, static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 1)
            break;
        char buffer[1024];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, n);
        const qsizetype last = FinalReplyLine(reply);
        if (last >= 0) {
            // Both the first line and the final line of a multi-line reply must carry 220; a 554
            // refusal counts as no greeting.
            greeted = reply.startsWith("220") && reply.mid(last, 3) == "220";
            break;
        }
    }
    // QUIT is sent only to a server that greeted; MSG_NOSIGNAL avoids SIGPIPE if the peer has
    // already closed.
    if (greeted) {
        static const char quit[] = "QUIT\r\n";
        (void)!send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
    }
    close(fd);
    return greeted ? Probe::Greeted : Probe::NoGreeting;
}

// An address literal as the domain of a mailbox (RFC 5321 4.1.3): an IPv4
// address in brackets, an IPv6 one as "[IPv6:...]"; a name as it is.
QString MailDomain(const QString& host) {
    // An empty host gives "localhost" as the domain.
    if (host.isEmpty())
        return QStringLiteral("localhost");
    const QByteArray bytes = host.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    // An address literal is recognised by parsing it, not by its look; a name that fails both
    // parses is returned unchanged.
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return QLatin1Char('[') + host + QLatin1Char(']');
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1)
        return QStringLiteral("[IPv6:") + host + QLatin1Char(']');
    return host;
}

} // namespace

void MailTransferAbort::Abort() {
    // The flag and the shutdowns happen under the same lock that Register takes, so a socket is
    // either shut down here or refused there.
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    // Only shutdown, never close: libcurl still owns the descriptors and closes them through
    // CloseAbortableSocket.
    for (const int fd : m_sockets)
        ::shutdown(fd, SHUT_RDWR);
}

bool MailTransferAbort::Aborted() const {
    std::lock_guard lock(m_mutex);
    return m_aborted;
}

bool MailTransferAbort::Register(int fd) {
    std::lock_guard lock(m_mutex);
    if (m_aborted)
        return false;
    m_sockets.insert(fd);
    return true;
}

void MailTransferAbort::Unregister(int fd) {
    // Before the descriptor is closed, so Abort never shuts down a number
    // that has meanwhile been given to another file.
    std::lock_guard lock(m_mutex);
    m_sockets.erase(fd);
}

// Owns the module's one easy handle and cleans it up on destruction, which drops its cached
// connection.
struct MailSubmitModule::Curl {
    CURL* handle = nullptr;
    ~Curl() {
        if (handle)
            curl_easy_cleanup(handle);
    }
};

MailSubmitModule::MailSubmitModule() = default;

MailSubmitModule::~MailSubmitModule() {
    // Drops the handle and forgets the password even when the caller never uninitialised.
    SMS_UnInit();
}

void MailSubmitModule::SetTimeouts(long connectMs, long totalMs) {
    m_connectMs = connectMs;
    m_totalMs = totalMs;
}

int MailSubmitModule::SMS_Init() {
    // Calling it again keeps the existing handle and its connection.
    if (m_curl)
        return 0;
    if (!CurlGlobalInit())
        return kMailInitFailed;
    auto curl = std::make_unique<Curl>();
    curl->handle = curl_easy_init();
    // m_curl stays empty on failure, so SMS_SendMail answers kMailNotConnected.
    if (!curl->handle)
        return kMailInitFailed;
    m_curl = std::move(curl);
    return 0;
}

int MailSubmitModule::SMS_ConnectToSvr(const QString& host, quint16 port) {
    // Cleared first, so a failed connect leaves the module unconnected even after an earlier
    // success.
    m_connected = false;
    if (host.isEmpty() || port == 0)
        return kMailConnectFailed;
    // Checked before any lookup; the header describes these as hosts under ".invalid".
    if (IsRefusedHost(host)) {
        LogWriteString(g_logRun, QStringLiteral("ERROR,SMS_ConnectToSvr refused host %1").arg(host));
        return kMailRefusedHost;
    }
    QString bare = host;
    // Drops brackets around a literal such as "[::1]", since getaddrinfo takes the bare address;
    // Url adds them back.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    switch (ProbeGreeting(bare.toUtf8(), port, m_connectMs)) {
    case Probe::Greeted:
        break;
    case Probe::NoConnection:
        return kMailConnectFailed;
    case Probe::NoGreeting:
        LogWriteString(
            g_logRun,
            QStringLiteral("ERROR,SMS_ConnectToSvr %1:%2 accepts connections but gives no SMTP greeting")
                .arg(bare)
                .arg(port));
        return kMailNoGreeting;
    }
    m_host = bare;
    m_port = port;
    m_connected = true;
    return 0;
}

int MailSubmitModule::SMS_Login(const QString& account, const QString& password) {
    // The credentials are kept even when the call fails, and SMS_SendMail uses them later.
    m_account = account;
    m_password = password;
    if (!m_connected)
        return kMailNotConnected;
    // The whole handshake of a session (greeting, EHLO, STARTTLS, AUTH) on a
    // connection of its own that carries no mail: a refused login or a
    // server without TLS ends the send before any batch.
    CURL* h = curl_easy_init();
    if (!h)
        return kMailInitFailed;
    const QByteArray url = Url();
    const QByteArray user = m_account.toUtf8();
    const QByteArray pass = m_password.toUtf8();
    SetSessionOptions(h, url, user, pass);
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    // Bounded by three connect time-outs or the total time-out, whichever is smaller, and at least
    // 1 ms. With the defaults, 10,000 and 120,000, the bound is 30,000 ms.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, qMax(1L, qMin(m_totalMs, 3 * m_connectMs)));
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    if (rc == CURLE_OK)
        return 0;
    LogWriteString(g_logRun, QStringLiteral("ERROR,SMS_Login %1 (%2)")
                                 .arg(QString::fromUtf8(curl_easy_strerror(rc)))
                                 .arg(static_cast<int>(rc)));
    // A missing STARTTLS maps to kMailNoTls; every other failure passes libcurl's code on.
    return rc == CURLE_USE_SSL_FAILED ? kMailNoTls : static_cast<int>(rc);
}

QByteArray MailSubmitModule::Url() const {
    // A host containing ":" is an IPv6 literal and needs brackets in the URL, or the port could
    // not be told from it.
    const QByteArray host = m_host.contains(QLatin1Char(':')) ? "[" + m_host.toUtf8() + "]" : m_host.toUtf8();
    return "smtp://" + host + ":" + QByteArray::number(m_port);
}

void MailSubmitModule::SetSessionOptions(void* handle, const QByteArray& url, const QByteArray& user,
                                         const QByteArray& password) const {
    // CURL is void in libcurl's headers, so the void* converts without a cast.
    CURL* h = handle;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // No user means no AUTH: the session runs without credentials.
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    // The account's password goes over TLS only: a server that offers no
    // STARTTLS is refused before AUTH, unless the deployment allows it.
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     static_cast<long>(MailAllowPlainLogin() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    ApplyCertificateChecks(h);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, m_connectMs);
    // This option takes seconds; with the default of 120,000 ms, the limit is 120, and it is never
    // below 1.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, qMax(1L, m_totalMs / 1000));
}

void MailSubmitModule::SMS_UnInit() {
    // m_account is kept while the password is cleared; a new SMS_ConnectToSvr is needed before
    // sending again.
    m_curl.reset();
    m_connected = false;
    m_password.clear();
}

QString MailSubmitModule::Sender(const MailJob& job) const {
    const QString reply = job.replyAddress.trimmed();
    // A reply address that passes IsValidMailAddress becomes the envelope sender. Otherwise the
    // sender is the account at the server's domain, for example account "A1" at a named host
    // becomes "A1@" followed by that name.
    if (IsValidMailAddress(reply))
        return reply;
    return m_account + QLatin1Char('@') + MailDomain(m_host);
}

QByteArray MailSubmitModule::BuildMessage(const MailJob& job) const {
    QByteArray attachment;
    if (!job.attachmentPath.isEmpty()) {
        QFile file(job.attachmentPath);
        // An attachment over the limit, unreadable or read short yields an empty message;
        // SMS_SendMail then returns kMailAttachmentRead.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMailAttachmentLimit)
            return {};
        attachment = file.readAll();
        if (attachment.size() != file.size())
            return {};
    }
    const QByteArray from = Sender(job).toUtf8();
    QByteArray m;
    // Base64 grows data by four thirds; twice the body's UTF-16 length, plus 2 KiB for headers, is
    // reserved for the text part.
    m.reserve(attachment.size() * 4 / 3 + job.body.size() * 2 + 2048);
    m += "From: <" + from + ">\r\n";
    // Recipients appear only in the SMTP envelope, so no header names any of them.
    m += "To: undisclosed-recipients:;\r\n";
    m += "Subject: " + EncodedWords(OneLine(job.subject)) + "\r\n";
    m += "Date: " + RfcDate() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
         (m_host.isEmpty() ? QByteArray("localhost") : m_host.toUtf8()) + ">\r\n";
    const QString reply = job.replyAddress.trimmed();
    if (IsValidMailAddress(reply))
        m += "Reply-To: <" + reply.toUtf8() + ">\r\n";
    // Only "1" marks a mail important; any other value sends normal priority.
    if (job.importance == QLatin1String("1"))
        m += "Importance: high\r\nX-Priority: 1\r\n";
    m += "MIME-Version: 1.0\r\n";
    // Only "1" selects HTML; every other value is plain text.
    const QByteArray textType = job.format == QLatin1String("1") ? "text/html" : "text/plain";
    // The body always goes as Base64, so long lines and any characters survive transport.
    const QByteArray textPart = "Content-Type: " + textType +
                                "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                Base64Lines(job.body.toUtf8());
    if (job.attachmentPath.isEmpty()) {
        m += textPart;
        return m;
    }
    // The boundary contains a random UUID in hex, so it cannot plausibly appear in the Base64
    // lines it separates.
    const QByteArray boundary = "=_corvelane_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QString fileName = QFileInfo(job.attachmentPath).fileName();
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + textPart;
    m += "--" + boundary + "\r\n";
    // The name is given both as the Content-Type name and the Content-Disposition filename.
    m += "Content-Type: application/octet-stream; " + FileNameParameter("name", fileName) + "\r\n";
    m += "Content-Disposition: attachment; " + FileNameParameter("filename", fileName) + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(attachment);
    // The closing delimiter ends with "--" after the boundary.
    m += "--" + boundary + "--\r\n";
    return m;
}

int MailSubmitModule::SMS_SendMail(const MailJob* job) {
    // NotSent is the outcome of every early return below.
    m_outcome = CallOutcome::NotSent;
    if (!job || !m_connected || !m_curl)
        return kMailNotConnected;
    // Empty items between commas are dropped; every remaining address must be valid, or nothing is
    // sent.
    const QStringList addresses = job->addresses.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (addresses.isEmpty())
        return kMailBadAddress;
    for (const QString& a : addresses)
        if (!IsValidMailAddress(a))
            return kMailBadAddress;
    const QByteArray message = BuildMessage(*job);
    // The headers are never empty, so an empty result can only mean the attachment failed.
    if (message.isEmpty())
        return kMailAttachmentRead;

    CURL* h = m_curl->handle;
    // Options are set anew for each batch; the handle keeps its connection.
    curl_easy_reset(h);
    const QByteArray url = Url();
    const QByteArray from = "<" + Sender(*job).toUtf8() + ">";
    const QByteArray user = m_account.toUtf8();
    const QByteArray password = m_password.toUtf8();
    curl_slist* rcpt = nullptr;
    for (const QString& a : addresses)
        rcpt = curl_slist_append(rcpt, ("<" + a.toUtf8() + ">").constData());
    // The deadline starts now and runs alongside CURLOPT_TIMEOUT_MS; the abort pointer may be null
    // when SetAbort was never called.
    Upload upload{&message, 0, false, h, QDeadlineTimer(m_totalMs), m_abort.get()};
    SetSessionOptions(h, url, user, password);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    // The answer to the message is read outside the progress callback: the
    // same limits bound it, and the QUIT of a connection given up on.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, m_totalMs);
    // Progress callbacks are off by default; turning them on is what makes CheckDeadline run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CheckDeadline);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &upload);
    if (m_abort) {
        // Every socket of the handle is known to the abort, which may shut it
        // down while libcurl waits for an answer outside its callbacks.
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OpenAbortableSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, m_abort.get());
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, CloseAbortableSocket);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, m_abort.get());
    }
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // With the size known, libcurl need not read to EOF to finish the DATA phase.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    const CURLcode rc = curl_easy_perform(h);
    // The recipient list must live until perform returns, since libcurl uses it during the
    // transfer.
    curl_slist_free_all(rcpt);

    long reply = 0;
    // Stays 0 when no SMTP reply was read at all.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);
    if (rc == CURLE_OK) {
        m_outcome = CallOutcome::Answered;
        return 0;
    }
    // The message went out whole and the final reply never came: the
    // server may have taken it.
    const bool noReply = rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_RECV_ERROR ||
                         rc == CURLE_GOT_NOTHING || rc == CURLE_SEND_ERROR;
    // For example, a time-out after ReadUpload handed over the last byte gives NoAnswer, while a
    // 550 for a recipient, before the data went out, gives Answered.
    m_outcome = upload.done && noReply ? CallOutcome::NoAnswer : CallOutcome::Answered;
    // A failure before the upload finished, with no reply code and not a refused login, such as a
    // refused connection, means the server cannot have taken the message.
    if (!upload.done && rc != CURLE_LOGIN_DENIED && reply == 0)
        m_outcome = CallOutcome::NotSent;
    LogWriteString(g_logRun, QStringLiteral("ERROR,SMS_SendMail %1 (%2), reply %3")
                                 .arg(QString::fromUtf8(curl_easy_strerror(rc)))
                                 .arg(static_cast<int>(rc))
                                 .arg(reply));
    // libcurl's own code is returned, positive, so callers can tell it from the module's negative
    // codes.
    return static_cast<int>(rc);
}
