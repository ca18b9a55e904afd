/*
 * HttpRequest turns its options into one synchronous libcurl transfer. It builds and parses the
 * URL, and refuses other schemes and refused hosts before any network use. It then sets up a fresh
 * easy handle whose write and header callbacks fill a capped body and record the last
 * Content-Length. HttpGet wraps it with fixed headers and maps the answer to -1, 0 or a byte
 * count. A thread-local HttpCancel, installed by HttpCancelScope, is hooked into the progress and
 * socket callbacks, so cancel() from another thread shuts the open sockets and aborts the
 * transfer. The TLS functions sort libcurl's failure text into TlsRefusal kinds and build the
 * user's messages from them.
 */
#include "core/http.h"

#include "core/curl_handles.h"
#include "core/deployment.h"
#include "core/log.h"
#include "platform/encoding.h"

#include <curl/curl.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTotalTimeoutSeconds = 60;

// Counts every call that reaches curl_easy_perform; it is atomic because transfers run on several
// threads at once.
std::atomic<int> g_transfers{0};

// Per thread, so a scope on one worker does not cancel the transfers of another; null means no
// cancel hooks are installed.
thread_local HttpCancel* t_cancel = nullptr;

// A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK; HttpRequest
// then sees cancelled() and reports "cancelled".
int AbortWhenCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<HttpCancel*>(user)->cancelled() ? 1 : 0;
}

// SOCK_CLOEXEC keeps the socket out of child processes. A socket that addSocket refuses (cancel
// already called) is closed here, and CURL_SOCKET_BAD makes the connect fail.
curl_socket_t OpenCancellableSocket(void* user, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    if (!static_cast<HttpCancel*>(user)->addSocket(fd)) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

// The fd is removed before it is closed; otherwise the same number, reused by another open after
// close, could be shut down by a later cancel().
int CloseCancellableSocket(void* user, curl_socket_t fd) {
    static_cast<HttpCancel*>(user)->removeSocket(fd);
    return ::close(fd);
}

// Bytes 0x00 to 0x20 and 0x7F and above are always escaped; '%', '&', '=' and '?' pass unchanged,
// so escapes already in the query and its separators survive.
bool NeedsEscape(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '#':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// Each byte that needs it becomes three characters. For example, a blank (0x20) becomes "%20" and
// byte 0xB0 becomes "%B0"; "a=1 b" becomes "a=1%20b".
std::string EscapeQuery(std::string_view query) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(query.size());
    for (char ch : query) {
        auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// The buffer never grows past limit, so limit minus size cannot wrap below zero; capped tells
// HttpRequest that a write error came from the cap.
struct Sink {
    std::string* buffer;
    size_t limit;
    bool capped = false;
};

size_t WriteAnswer(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t total = size * count;
    // For example, with limit 2046, 2000 bytes kept and a 100-byte chunk, room is 46, so 46 bytes
    // are appended and the transfer is stopped.
    const size_t room = sink->limit - sink->buffer->size();
    const size_t take = total < room ? total : room;
    sink->buffer->append(data, take);
    if (take < total) {
        // Stop reading: libcurl ends the transfer with a write error, which
        // HttpGet knows to be the cap and not a failure.
        sink->capped = true;
        return take;
    }
    return total;
}

// The returned answer keeps status -1, which is how HttpGet tells a failure that was already
// logged from a partial answer.
HttpAnswer Fail(const QString& logName, const QString& url, const QString& why) {
    HttpAnswer answer;
    answer.errorText = why;
    LogWriteString(g_logRun, QStringLiteral("ERROR,%1,%2,url=%3")
                                 .arg(logName, QString::fromStdString(LogEscape(why)),
                                      QString::fromStdString(LogEscape(url))));
    return answer;
}

// The response headers the caller may need; reset at each new status line,
// so only the last answer's count (after a 100 Continue or a redirect).
struct HeaderSink {
    std::optional<long long> contentLength;
};

// libcurl calls this once per header line, CRLF included, and also for each status line of an
// interim or redirected answer.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<HeaderSink*>(user);
    const size_t total = size * count;
    std::string_view line(data, total);
    if (line.substr(0, 5) == "HTTP/") {
        sink->contentLength.reset();
        return total;
    }
    constexpr std::string_view name = "content-length:";
    // The name is matched without regard to case, so "Content-Length:" and "content-length:" both
    // match.
    if (line.size() > name.size()) {
        std::string lower(line.substr(0, name.size()));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == name) {
            std::string value(line.substr(name.size()));
            char* end = nullptr;
            errno = 0;
            // strtoll skips the blank after the colon and stops at the CR, so "Content-Length:
            // 512\r\n" gives 512. A negative, overflowing (ERANGE) or non-numeric value leaves the
            // count unset.
            const long long n = std::strtoll(value.c_str(), &end, 10);
            if (errno == 0 && end != value.c_str() && n >= 0)
                sink->contentLength = n;
        }
    }
    return total;
}

} // namespace

// curl_global_init is not thread-safe itself; the first transfer of any
// thread does it, exactly once. It is never undone: the program ends first.
bool CurlGlobalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    // The result is kept in a static, so a failed initialisation is reported by every later call
    // and never retried.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

void HttpCancel::cancel() {
    // The flag is set before the lock is taken. A later addSocket under the lock sees it and
    // refuses, and any socket added earlier is in m_sockets and gets shut down below.
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    // The socket stays open (libcurl closes it): shut down, a waiting poll
    // returns at once instead of at the next progress tick.
    for (int fd : m_sockets)
        ::shutdown(fd, SHUT_RDWR);
}

bool HttpCancel::addSocket(int fd) {
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    m_sockets.push_back(fd);
    return true;
}

void HttpCancel::removeSocket(int fd) {
    std::lock_guard lock(m_mutex);
    m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), fd), m_sockets.end());
}

// The previous pointer is kept so that nested scopes restore the outer HttpCancel when they end;
// scopes must end in reverse order of creation.
HttpCancelScope::HttpCancelScope(HttpCancel& cancel) : m_previous(t_cancel) {
    t_cancel = &cancel;
}

HttpCancelScope::~HttpCancelScope() {
    t_cancel = m_previous;
}

HttpCancel* CurrentHttpCancel() {
    return t_cancel;
}

int HttpGetTransferCount() {
    return g_transfers.load();
}

size_t Utf8CompleteLength(std::string_view bytes) {
    // Look back over at most three continuation bytes for the lead byte of
    // the last sequence; anything else (ASCII, stray bytes) is left alone.
    size_t i = bytes.size();
    size_t continuation = 0;
    // At most three continuation bytes are stepped over, the longest tail a four-byte sequence can
    // have.
    while (i > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i == 0)
        return bytes.size();
    const auto lead = static_cast<unsigned char>(bytes[i - 1]);
    size_t needed = 0;
    if ((lead & 0xE0) == 0xC0)
        needed = 1;
    else if ((lead & 0xF0) == 0xE0)
        needed = 2;
    else if ((lead & 0xF8) == 0xF0)
        needed = 3;
    else
        return bytes.size();
    // For example, "ab" followed by E4 BD gives one continuation byte and a lead byte that needs
    // two, so 2 is returned and both bytes are dropped; with E4 BD A0 the full length is kept.
    return continuation < needed ? i - 1 : bytes.size();
}

HttpAnswer HttpRequest(const HttpRequestOptions& options) {
    const QString& url = options.url;
    const QString& logName = options.logName;
    const bool post = options.method == HttpRequestOptions::Method::Post;

    std::string full = url.toStdString();
    // For POST the query stays out of the URL and goes unescaped into the body.
    if (!post && !options.query.empty()) {
        full += '?';
        full += EscapeQuery(options.query);
    }

    // Parse with libcurl's own URL parser (no network), so the host checked
    // here is the host the transfer would use.
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed)
        return Fail(logName, url, QStringLiteral("out of memory"));
    if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, full.c_str(), 0); rc != CURLUE_OK)
        return Fail(logName, url,
                    QStringLiteral("bad URL (%1)").arg(QString::fromUtf8(curl_url_strerror(rc))));
    auto scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
    const QString schemeText = scheme ? QString::fromUtf8(scheme.get()).toLower() : QString();
    if (schemeText != QLatin1String("http") && schemeText != QLatin1String("https"))
        return Fail(logName, url, QStringLiteral("unsupported scheme \"%1\"").arg(schemeText));
    // Decoded, since libcurl would resolve "%2Einvalid" as ".invalid".
    auto host = UrlPart(parsed.get(), CURLUPART_HOST, CURLU_URLDECODE);
    const QString hostText = host ? QString::fromUtf8(host.get()) : QString();
    if (IsRefusedHost(hostText))
        return Fail(logName, url,
                    QStringLiteral("host not configured: \"%1\" (set it in ServerInfo.ini [Deployment])")
                        .arg(hostText));

    // A transfer cancelled before it starts fails here, without touching libcurl or the transfer
    // count.
    if (t_cancel && t_cancel->cancelled())
        return Fail(logName, url, QStringLiteral("cancelled"));
    if (!CurlGlobalInit())
        return Fail(logName, url, QStringLiteral("libcurl initialisation failed"));
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return Fail(logName, url, QStringLiteral("libcurl session failed"));

    // The list grows one header at a time; a failed append leaves the earlier list owned by
    // headers, which frees it.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : options.headers) {
        curl_slist* more = curl_slist_append(headers.get(), line.c_str());
        if (!more)
            return Fail(logName, url, QStringLiteral("out of memory"));
        // curl_slist_append returns the list it was given, so reset alone would free the list
        // still in use; release first drops ownership without freeing it.
        headers.release();
        headers.reset(more);
    }

    HttpAnswer answer;
    char curlError[CURL_ERROR_SIZE] = {};
    Sink sink{&answer.body, options.maxAnswer};
    HeaderSink headerSink;
    CURL* h = curl.get();
    // The parsed handle, curlError, sink, headerSink and options.query (POSTFIELDS is not copied)
    // are all used by libcurl during perform, and all of them live until this function returns.
    curl_easy_setopt(h, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // worker threads; time-outs without SIGALRM
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    if (post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.query.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.query.c_str());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteAnswer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headerSink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    ApplyCertificateChecks(h);
    // Hooks are installed only under a scope. The progress callback is off by default, so
    // NOPROGRESS must be cleared for AbortWhenCancelled to run.
    if (t_cancel) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortWhenCancelled);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, t_cancel);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenCancellableSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, t_cancel);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CloseCancellableSocket);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, t_cancel);
    }

    ++g_transfers;
    const CURLcode rc = curl_easy_perform(h);
    // A cancel wins over any other outcome, even if the transfer had just finished.
    if (t_cancel && t_cancel->cancelled())
        return Fail(logName, url, QStringLiteral("cancelled"));

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    answer.truncated = sink.capped;
    answer.contentLength = headerSink.contentLength;
    // libcurl's error buffer holds a detailed reason only on failure; when it is empty, the
    // generic text for rc is used.
    const QString why = QString::fromUtf8(curlError[0] ? curlError : curl_easy_strerror(rc));
    // A write error counts as success only when the body cap caused it; any other write error
    // falls through to Fail.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.capped)) {
        answer.complete = true;
    } else if (status > 0 && (rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR)) {
        // The answer began and broke off: the caller judges the bytes.
        answer.errorText = QStringLiteral("curl error %1: %2").arg(int(rc)).arg(why);
    } else {
        return Fail(logName, url, QStringLiteral("curl error %1: %2").arg(int(rc)).arg(why));
    }
    answer.status = static_cast<int>(status);
    if (status >= 300 && status < 400) {
        char* location = nullptr;
        // CURLINFO_REDIRECT_URL gives the URL libcurl would have followed, already made absolute.
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            answer.location = QString::fromUtf8(location);
    }
    return answer;
}

int HttpGet(QString& errorText, const QString& url, std::string_view query, std::string& buffer,
            int maxAnswer) {
    HttpRequestOptions options;
    options.url = url;
    options.query = std::string(query);
    options.headers = {"Accept: */*", "content-Type: application/x-www-form-urlencoded"};
    // A negative maxAnswer becomes 0, so no body bytes are kept and a non-empty answer is reported
    // as truncated, not failed.
    options.maxAnswer = static_cast<size_t>(std::max(maxAnswer, 0));
    options.logName = QStringLiteral("HttpGet");
    HttpAnswer answer = HttpRequest(options);
    buffer.clear();
    errorText.clear();
    // A status of -1 comes from Fail, which already logged the reason, so nothing more is written
    // here.
    if (answer.status < 0) {
        errorText = answer.errorText;
        return -1;
    }
    // A partial answer is not logged by HttpRequest, so HttpGet writes the line itself.
    if (!answer.complete) {
        // HttpGet never hands over part of an answer.
        errorText = answer.errorText;
        LogWriteString(g_logRun, QStringLiteral("ERROR,HttpGet,%1,url=%2")
                                     .arg(QString::fromStdString(LogEscape(errorText)),
                                          QString::fromStdString(LogEscape(url))));
        return -1;
    }
    buffer = std::move(answer.body);
    if (answer.status == 200)
        return static_cast<int>(buffer.size());

    // For example, an empty 404 gives "HTTP 404", while a 500 with a text body gives that text,
    // decoded.
    errorText = buffer.empty() ? QStringLiteral("HTTP %1").arg(answer.status) : enc::DecodeText(buffer);
    LogWriteString(g_logRun, QStringLiteral("ERROR,HttpGet,HTTP status %1,url=%2")
                                 .arg(answer.status)
                                 .arg(QString::fromStdString(LogEscape(url))));
    return 0;
}

void ApplyCertificateChecks(CURL* handle) {
    // VERIFYHOST 2 checks that the certificate names the host; both checks are turned off
    // together.
    const long verify = AllowInvalidCertificates() ? 0L : 1L;
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    // libcurl copies the strings.
    if (const QByteArray file = qgetenv("SSL_CERT_FILE"); !file.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, file.constData());
    if (const QByteArray dir = qgetenv("SSL_CERT_DIR"); !dir.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAPATH, dir.constData());
}

TlsRefusal ClassifyTlsFailure(const QString& why) {
    const QString text = why.toLower();
    const auto has = [&](const char* part) { return text.contains(QLatin1String(part)); };
    // The order matters: "certificate has expired" would also match "certificate" and "self-signed
    // certificate" would match both rules, so the specific phrases are tested before the generic
    // ones and "ssl"/"tls" last.
    if (has("mismatch") || has("no alternative certificate subject name") || has("does not match"))
        return TlsRefusal::HostMismatch;
    if (has("has expired"))
        return TlsRefusal::Expired;
    if (has("not yet valid"))
        return TlsRefusal::NotYetValid;
    if (has("self-signed") || has("self signed") || has("local issuer") || has("issuer certificate") ||
        has("unable to verify the first certificate"))
        return TlsRefusal::UnknownIssuer;
    if (has("certificate"))
        return TlsRefusal::OtherCertificate;
    if (has("ssl") || has("tls") || has("handshake"))
        return TlsRefusal::Handshake;
    return TlsRefusal::None;
}

QString TlsRefusalText(const QString& host, const QString& why) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("TlsRefusal", text); };
    QString reason;
    // Handshake returns its own text with only the host; every other refusal fills its reason into
    // the shared text after the host.
    switch (ClassifyTlsFailure(why)) {
    case TlsRefusal::None:
        return QString();
    case TlsRefusal::UnknownIssuer:
        reason = tr("证书不是受信任的机构签发的（颁发者未知或自签名）");
        break;
    case TlsRefusal::HostMismatch:
        reason = tr("证书上的主机名与服务器地址不符");
        break;
    case TlsRefusal::Expired:
        reason = tr("证书已过期");
        break;
    case TlsRefusal::NotYetValid:
        reason = tr("证书尚未生效");
        break;
    case TlsRefusal::OtherCertificate:
        reason = tr("证书未通过检查");
        break;
    case TlsRefusal::Handshake:
        return tr("与服务器 %1 的加密连接（TLS 握手）失败，帐号和密码没有发出。").arg(host);
    }
    return tr("服务器 %1 的证书被拒绝：%2。帐号和密码没有发出。如果本部署必须使用这样的证书，可在 "
              "ServerInfo.ini "
              "的 [Deployment] 中设置 AllowInvalidCertificates=1（此后不再检查证书）。")
        .arg(host, reason);
}

QString InvalidCertificatesWarning() {
    // Empty while certificates are verified, so callers can show the result only when it is
    // non-empty.
    if (!AllowInvalidCertificates())
        return QString();
    return QCoreApplication::translate(
        "TlsRefusal", "注意：ServerInfo.ini 中设置了 AllowInvalidCertificates=1，服务器的证书不被检查，"
                      "加密连接可能被冒充。");
}
