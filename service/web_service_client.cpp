#include "service/web_service_client.h"

#include "core/convert.h"
#include "core/deployment.h"
#include "core/http.h"
#include "core/log.h"
#include "core/md5.h"
#include "core/service_pages.h"
#include "platform/msgbox.h"
#include "service/service_client_internal.h"
#include "service/service_state.h"

#include <QCoreApplication>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection never waits longer for the server to accept than the
// operation waits for its answer.
constexpr int kConnectTimeoutSeconds = 20;
// Answers are small texts; the limit keeps a broken or hostile server from
// making the client allocate without bound.
constexpr size_t kMaxAnswerBytes = 16 * 1024 * 1024;
constexpr unsigned short kMaxXmlNesting = 64;

// Whether a call's request went out whole. The runtime prepares to receive
// only after it has flushed the request, so the receive-preparation hook
// is the first moment the client knows the service may have the request.
// The watch is a runtime plug-in: it lives and dies with the connection's
// context, and whatever hook was installed before it still runs.
const char kRequestWatchId[] = "corvelane-request-watch";

struct RequestWatch {
    int (*chained)(struct soap*) = nullptr;
    int (*chainedHeader)(struct soap*, const char*, const char*) = nullptr;
    bool written = false;
};

RequestWatch* FindRequestWatch(struct soap* soap) {
    return static_cast<RequestWatch*>(soap_lookup_plugin(soap, kRequestWatchId));
}

int NoteRequestWritten(struct soap* soap) {
    RequestWatch* watch = FindRequestWatch(soap);
    if (!watch)
        return SOAP_OK;
    watch->written = true;
    return watch->chained ? watch->chained(soap) : SOAP_OK;
}

// The runtime allocates an error answer's body at the length its header
// declares, before a byte of it is read: a declared length over the bound
// ends the call as a failed receive instead.
int CheckAnswerHeader(struct soap* soap, const char* key, const char* value) {
    if (key && value && !soap_tag_cmp(key, "Content-Length")) {
        const char* digits = value;
        while (*digits == ' ' || *digits == '\t')
            ++digits;
        errno = 0;
        char* end = nullptr;
        const unsigned long long length = std::strtoull(digits, &end, 10);
        if (*digits == '-' || errno == ERANGE || length > kMaxAnswerBytes)
            return soap->error = SOAP_EOM;
    }
    RequestWatch* watch = FindRequestWatch(soap);
    return watch && watch->chainedHeader ? watch->chainedHeader(soap, key, value) : SOAP_OK;
}

// Takes the receive-preparation and header hooks, keeping the ones in place
// to call them after; a hook already ours stays as it is.
void InstallRequestWatch(struct soap* soap, RequestWatch& watch) {
    if (soap->fprepareinitrecv != NoteRequestWritten) {
        watch.chained = soap->fprepareinitrecv;
        soap->fprepareinitrecv = NoteRequestWritten;
    }
    if (soap->fparsehdr != CheckAnswerHeader) {
        watch.chainedHeader = soap->fparsehdr;
        soap->fparsehdr = CheckAnswerHeader;
    }
}

void DeleteRequestWatch(struct soap*, struct soap_plugin* plugin) {
    delete static_cast<RequestWatch*>(plugin->data);
    plugin->data = nullptr;
}

int CopyRequestWatch(struct soap*, struct soap_plugin* to, struct soap_plugin* from) {
    to->data = new RequestWatch(*static_cast<RequestWatch*>(from->data));
    return SOAP_OK;
}

int CreateRequestWatch(struct soap* soap, struct soap_plugin* plugin, void*) {
    auto* watch = new RequestWatch;
    plugin->id = kRequestWatchId;
    plugin->data = watch;
    plugin->fcopy = CopyRequestWatch;
    plugin->fdelete = DeleteRequestWatch;
    InstallRequestWatch(soap, *watch);
    return SOAP_OK;
}

// A call made under an HttpCancelScope can be ended from another thread:
// its connection is opened here instead of by the runtime, so the socket is
// known (and registered with the HttpCancel) from before the connect; the
// cancel shuts it down, which ends a connect in progress as well as a wait
// for the answer. Calls outside a scope use the runtime's own connect.
const char kCallCancelId[] = "corvelane-call-cancel";

struct CallCancel {
    SOAP_SOCKET (*open)(struct soap*, const char*, const char*, int) = nullptr;
    int (*closeSocket)(struct soap*, SOAP_SOCKET) = nullptr;
    // The cancel the open socket is registered with; null when none is.
    HttpCancel* cancel = nullptr;
    SOAP_SOCKET socket = SOAP_INVALID_SOCKET;
};

CallCancel* FindCallCancel(struct soap* soap) {
    return static_cast<CallCancel*>(soap_lookup_plugin(soap, kCallCancelId));
}

// Takes the socket out of its cancel before it is closed: a cancel must
// never shut down a descriptor number that another connection reuses.
void ForgetCancelSocket(CallCancel& state, SOAP_SOCKET fd) {
    if (state.cancel && state.socket == fd) {
        state.cancel->removeSocket(fd);
        state.cancel = nullptr;
        state.socket = SOAP_INVALID_SOCKET;
    }
}

int CloseCallSocket(struct soap* soap, SOAP_SOCKET fd) {
    CallCancel* state = FindCallCancel(soap);
    if (!state) // the plug-in is already gone (the context's end)
        return ::close(fd) == 0 ? SOAP_OK : SOAP_EOF;
    ForgetCancelSocket(*state, fd);
    return state->closeSocket ? state->closeSocket(soap, fd) : (::close(fd) == 0 ? SOAP_OK : SOAP_EOF);
}

SOAP_SOCKET FailConnect(struct soap* soap, const char* why, int error) {
    soap->errnum = error;
    soap_set_receiver_error(soap, why, "connect failed in cancellable connect", SOAP_TCP_ERROR);
    return SOAP_INVALID_SOCKET;
}

bool IsHttps(const char* endpoint) {
    return endpoint && ::strncasecmp(endpoint, "https:", 6) == 0;
}

bool IsAddressLiteral(const char* host) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host, address) == 1 || ::inet_pton(AF_INET6, host, address) == 1;
}

// Why OpenSSL refused, for the fault and the log: the certificate check's
// verdict when there is one, else the library's first queued error.
std::string TlsFailureReason(SSL* ssl, bool verifies, const char* fallback) {
    if (verifies) {
        const long verdict = SSL_get_verify_result(ssl);
        if (verdict != X509_V_OK)
            return std::string("certificate not accepted: ") + X509_verify_cert_error_string(verdict);
    }
    if (const unsigned long error = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(error, text, sizeof text);
        return text;
    }
    return fallback;
}

void FailTls(struct soap* soap, SSL* ssl, const std::string& reason) {
    SSL_free(ssl);
    ERR_clear_error();
    // The fault keeps its own copy: the reason is a temporary.
    soap_set_sender_error(soap, "SSL/TLS error", soap_strdup(soap, reason.c_str()), SOAP_SSL_ERROR);
}

// The TLS handshake on a connection this client opened itself, with the
// connection's context and the checks the runtime's own connect makes: the
// chain against the trusted authorities and the certificate against the host
// name (or address) of the endpoint, unless the context was made without
// them. The same deadline and cancel bound it as the TCP connect. True with
// the connection's TLS session in place; false with the fault set.
bool StartTls(struct soap* soap, int fd, const char* host, HttpCancel& cancel,
              std::chrono::steady_clock::time_point deadline) {
    if (!soap->ctx && soap->fsslauth && soap->fsslauth(soap) != SOAP_OK)
        return false;
    if (!soap->ctx) {
        soap_set_sender_error(soap, "SSL/TLS error", "no TLS context", SOAP_SSL_ERROR);
        return false;
    }
    ERR_clear_error();
    SSL* ssl = SSL_new(soap->ctx);
    if (!ssl) {
        FailTls(soap, nullptr, TlsFailureReason(nullptr, false, "SSL_new failed"));
        return false;
    }
    BIO* bio = BIO_new_socket(fd, BIO_NOCLOSE);
    if (!bio) {
        FailTls(soap, ssl, "BIO_new_socket failed");
        return false;
    }
    SSL_set_bio(ssl, bio, bio); // the session owns the BIO from here
    const bool verifies = (soap->ssl_flags & SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION) != 0;
    const bool literal = IsAddressLiteral(host);
    if (!literal)
        SSL_set_tlsext_host_name(ssl, host);
    if (verifies && !(soap->ssl_flags & SOAP_SSL_SKIP_HOST_CHECK)) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        const int set = literal ? X509_VERIFY_PARAM_set1_ip_asc(param, host)
                                : X509_VERIFY_PARAM_set1_host(param, host, 0);
        if (set != 1) {
            FailTls(soap, ssl, std::string("cannot check the certificate against ") + host);
            return false;
        }
    }
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const int r = SSL_connect(ssl);
        if (r == 1)
            break;
        const int error = SSL_get_error(ssl, r);
        if (cancel.cancelled()) {
            FailTls(soap, ssl, "cancelled");
            return false;
        }
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            FailTls(soap, ssl,
                    TlsFailureReason(ssl, verifies,
                                     error == SSL_ERROR_SYSCALL ? "connection closed in the handshake"
                                                                : "handshake failed"));
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            FailTls(soap, ssl, "handshake timed out");
            return false;
        }
        pollfd p{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) < 0 && errno != EINTR) {
            FailTls(soap, ssl, std::string("poll: ") + std::strerror(errno));
            return false;
        }
    }
    if (verifies) {
        // The handshake fails on a refused certificate; this holds even if a
        // verify callback let one through.
        X509* peer = SSL_get1_peer_certificate(ssl);
        const bool presented = peer != nullptr;
        X509_free(peer);
        if (!presented) {
            FailTls(soap, ssl, "no certificate from the server");
            return false;
        }
        if (SSL_get_verify_result(ssl) != X509_V_OK) {
            FailTls(soap, ssl, TlsFailureReason(ssl, true, "certificate not accepted"));
            return false;
        }
    }
    soap->ssl = ssl;
    soap->bio = bio;
    return true;
}

SOAP_SOCKET OpenCallSocket(struct soap* soap, const char* endpoint, const char* host, int port) {
    CallCancel* state = FindCallCancel(soap);
    HttpCancel* cancel = CurrentHttpCancel();
    if (state && !cancel && state->open)
        return state->open(soap, endpoint, host, port);
    if (!state || !cancel)
        return FailConnect(soap, "no connect", 0);
    if (IsHttps(endpoint) && soap->proxy_host && *soap->proxy_host && state->open) {
        // TLS through a proxy needs the proxy's tunnel first: the runtime
        // opens that one, and the cancel reaches the connection once it is open.
        if (cancel->cancelled())
            return FailConnect(soap, "cancelled", ECANCELED);
        const SOAP_SOCKET fd = state->open(soap, endpoint, host, port);
        if (!soap_valid_socket(fd))
            return fd;
        if (!cancel->addSocket(fd)) { // cancelled while it opened
            soap->socket = fd;
            soap->fclose(soap); // the runtime's close: the TLS session with the socket
            return FailConnect(soap, "cancelled", ECANCELED);
        }
        state->cancel = cancel;
        state->socket = fd;
        return fd;
    }
    if (soap_valid_socket(soap->socket)) {
        soap->fclosesocket(soap, soap->socket);
        soap->socket = SOAP_INVALID_SOCKET;
    }
    if (cancel->cancelled())
        return FailConnect(soap, "cancelled", ECANCELED);

    // As the runtime's own connect: through the proxy when one is set, which
    // then gets the whole URL in the request line.
    if (soap->proxy_host && *soap->proxy_host) {
        host = soap->proxy_host;
        port = soap->proxy_port;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host, service.c_str(), &hints, &addresses) != 0 || !addresses)
        return FailConnect(soap, "Host not found", 0);

    // The runtime's rule: a positive time-out is seconds, a negative one
    // microseconds, none waits as long as the system does.
    using Clock = std::chrono::steady_clock;
    const int t = soap->connect_timeout;
    const auto deadline = Clock::now() + (t > 0   ? std::chrono::microseconds(std::int64_t(t) * 1000000)
                                          : t < 0 ? std::chrono::microseconds(-std::int64_t(t))
                                                  : std::chrono::microseconds(std::int64_t(3600) * 1000000));
    int lastError = ECONNREFUSED;
    const char* why = "Connection refused";
    for (const addrinfo* a = addresses; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (!cancel->addSocket(fd)) {
            ::close(fd);
            break;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) {
                    error = ETIMEDOUT;
                    why = "Timeout";
                    break;
                }
                pollfd p{fd, POLLOUT, 0};
                const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0) {
                    error = errno;
                    break;
                }
                if (r == 0)
                    continue; // the deadline decides
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
                break;
            }
        }
        if (error == 0 && !cancel->cancelled()) {
            ::freeaddrinfo(addresses);
            // As the runtime leaves its own sockets: non-blocking while
            // its waits are bounded, blocking otherwise.
            if (!soap->recv_timeout && !soap->send_timeout)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            state->cancel = cancel;
            state->socket = fd;
            if (IsHttps(endpoint) && !StartTls(soap, fd, host, *cancel, deadline)) {
                ForgetCancelSocket(*state, fd);
                ::close(fd);
                return SOAP_INVALID_SOCKET;
            }
            return fd;
        }
        cancel->removeSocket(fd);
        ::close(fd);
        lastError = error ? error : ECANCELED;
        if (cancel->cancelled() || error == ETIMEDOUT)
            break;
    }
    ::freeaddrinfo(addresses);
    if (cancel->cancelled())
        return FailConnect(soap, "cancelled", ECANCELED);
    return FailConnect(soap, why, lastError);
}

void DeleteCallCancel(struct soap* soap, struct soap_plugin* plugin) {
    auto* state = static_cast<CallCancel*>(plugin->data);
    if (state && soap->fopen == OpenCallSocket) {
        soap->fopen = state->open;
        soap->fclosesocket = state->closeSocket;
    }
    if (state && state->cancel)
        state->cancel->removeSocket(state->socket);
    delete state;
    plugin->data = nullptr;
}

int CopyCallCancel(struct soap*, struct soap_plugin* to, struct soap_plugin* from) {
    auto* state = new CallCancel(*static_cast<CallCancel*>(from->data));
    state->cancel = nullptr; // the copy has no connection of its own yet
    state->socket = SOAP_INVALID_SOCKET;
    to->data = state;
    return SOAP_OK;
}

int CreateCallCancel(struct soap* soap, struct soap_plugin* plugin, void*) {
    auto* state = new CallCancel;
    state->open = soap->fopen;
    state->closeSocket = soap->fclosesocket;
    soap->fopen = OpenCallSocket;
    soap->fclosesocket = CloseCallSocket;
    plugin->id = kCallCancelId;
    plugin->data = state;
    plugin->fcopy = CopyCallCancel;
    plugin->fdelete = DeleteCallCancel;
    return SOAP_OK;
}

} // namespace

QString ServiceTr(const char* text) {
    return QCoreApplication::translate("CWebServiceClient", text);
}

void ShowServiceError(const QString& text) {
    // A call its caller abandoned has nobody waiting for its error.
    if (const HttpCancel* cancel = CurrentHttpCancel(); cancel && cancel->cancelled())
        return;
    ShowMessageBox(text, mb::Ok | mb::IconError);
}

std::string LogText(const char* text) {
    if (!text)
        return "(null)";
    std::string_view view(text);
    if (view.size() <= kMaxLoggedResultBytes)
        return LogEscape(view);
    // A huge answer would make a huge log line: its head and its length say
    // enough. The cut never splits a UTF-8 sequence.
    size_t cut = kMaxLoggedResultBytes;
    while (cut > 0 && (static_cast<unsigned char>(view[cut]) & 0xC0) == 0x80)
        --cut;
    return LogEscape(view.substr(0, cut)) + "...(" + std::to_string(view.size()) + " bytes)";
}

std::string DigestForLog(const std::string& digest) {
    return digest.substr(0, 4) + "...";
}

CWebServiceClient::CWebServiceClient(const QString& sn, const QString& pwd) {
    m_sn = UnicodeToUtf8(sn);
    m_pwd = UnicodeToUtf8(pwd);
    m_digest = ServiceDigest(sn, pwd);

    // The namespace is a deployment value: the generated table is copied with
    // the value in force, and every SOAPAction is built from it.
    m_namespaceUri = UnicodeToUtf8(DeploymentValue(DeploymentKey::ServiceNamespace));
    for (const Namespace* ns = m_proxy.namespaces; ns && ns->id; ++ns) {
        Namespace entry = *ns;
        if (std::string_view(entry.id) == "ns1")
            entry.ns = m_namespaceUri.c_str();
        m_namespaces.push_back(entry);
    }
    m_namespaces.push_back(Namespace{nullptr, nullptr, nullptr, nullptr});
    soap_set_namespaces(&m_proxy, m_namespaces.data());

    m_proxy.recv_timeout = m_proxy.send_timeout = 150;
    m_proxy.connect_timeout = kConnectTimeoutSeconds;
    m_proxy.socket_flags = MSG_NOSIGNAL; // a dropped connection is an error code, not SIGPIPE
    m_proxy.recv_maxlength = kMaxAnswerBytes;
    m_proxy.maxlevel = kMaxXmlNesting;
    soap_set_imode(&m_proxy, SOAP_C_UTFSTRING);
    soap_set_omode(&m_proxy, SOAP_C_UTFSTRING);

    soap_register_plugin(&m_proxy, CreateRequestWatch);
    soap_register_plugin(&m_proxy, CreateCallCancel);

    const std::string configured = ServiceUrl();
    const std::string url = configured.empty() ? BuiltInMainEndpoint() : configured;
    SetEndpoint(url.c_str());
    ApplyProxySettings();
}

CWebServiceClient::~CWebServiceClient() {
    SigPipeGuard quietPipe; // an open TLS connection is closed with an alert
    m_proxy.proxy_host = nullptr;
    m_proxy.proxy_userid = nullptr;
    m_proxy.proxy_passwd = nullptr;
    m_proxy.destroy();
}

void CWebServiceClient::SetEndpoint(const char* url) {
    // An empty endpoint would make the runtime write the request, digest and
    // all, to standard output: it is never taken.
    if (!url || !*url)
        return;
    m_endpoint = url;
    m_proxy.soap_endpoint = m_endpoint.c_str();
}

bool CWebServiceClient::ApplyProxySettings() {
    const ServiceSettings settings = CurrentServiceSettings();
    if (settings.proxyPort == 0)
        return false;
    m_proxyHost = settings.proxyHost;
    m_proxyUser = settings.proxyUser;
    m_proxyPwd = settings.proxyPwd;
    m_proxy.proxy_host = m_proxyHost.c_str();
    m_proxy.proxy_port = settings.proxyPort;
    m_proxy.proxy_userid = m_proxyUser.empty() ? nullptr : m_proxyUser.c_str();
    m_proxy.proxy_passwd = m_proxyUser.empty() ? nullptr : m_proxyPwd.c_str();
    return false;
}

int CWebServiceClient::RefuseUnconfiguredHost(const std::string& url) {
    // The runtime's own parser, so the host checked is the host it would connect to.
    soap_set_endpoint(&m_proxy, url.c_str());
    const std::string host = m_proxy.host;
    if (!IsRefusedHost(QString::fromUtf8(host)))
        return SOAP_OK;
    LogWrite(g_logRun, "ERROR,CWebServiceClient,host not configured: \"" + LogEscape(host) +
                           "\" (set it in ServerInfo.ini [Deployment])");
    return soap_set_receiver_error(&m_proxy, "host not configured", host.c_str(), SOAP_TCP_ERROR);
}

int CWebServiceClient::RefusePlainAddress(const std::string& url) {
    const QString address = Utf8ToUnicode(url);
    const QString chosen = Utf8ToUnicode(ChosenServiceUrl());
    if (!PlainAddressRefused(address, chosen))
        return SOAP_OK;
    const QString key = AccountAddressKey(url);
    const QString text = PlainAddressRefusal(address, chosen, key);
    LogWrite(g_logRun,
             "ERROR,CWebServiceClient,plain http address refused while the service is on https: \"" +
                 LogEscape(url) + "\" (correct " + UnicodeToUtf8(key) + " in ServerInfo.ini)");
    m_refusalText = text;
    return soap_set_receiver_error(&m_proxy, "plain http address refused", url.c_str(), SOAP_TCP_ERROR);
}

void CWebServiceClient::NoteTlsRefusal(int rc) {
    if (!soap_ssl_error_check(rc))
        return;
    const char* reason = soap_fault_string(&m_proxy);
    const char* detail = soap_fault_detail(&m_proxy);
    QString why = QString::fromUtf8(reason ? reason : "TLS failure");
    if (detail && *detail)
        why += QLatin1Char(' ') + QString::fromUtf8(detail);
    const QString server = QStringLiteral("%1:%2").arg(QString::fromUtf8(m_proxy.host)).arg(m_proxy.port);
    m_refusalText = TlsRefusalText(server, why);
    if (m_refusalText.isEmpty()) // a TLS failure all the same
        m_refusalText = TlsRefusalText(server, QStringLiteral("TLS handshake"));
}

void CWebServiceClient::ShowRefusalOnce() const {
    if (m_refusalText.isEmpty())
        return;
    static std::mutex mutex;
    static QStringList shown;
    {
        std::lock_guard lock(mutex);
        if (shown.contains(m_refusalText))
            return;
        shown.append(m_refusalText);
    }
    ShowServiceError(m_refusalText);
}

QString CWebServiceClient::FailureText(const char* generic) const {
    return m_refusalText.isEmpty() ? ServiceTr(generic) : m_refusalText;
}

SigPipeGuard::SigPipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    pthread_sigmask(SIG_BLOCK, &pipe, &m_previous);
    m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

SigPipeGuard::~SigPipeGuard() {
    if (!m_wasPending) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec none{};
        sigset_t pending;
        while (sigemptyset(&pending) == 0 && sigpending(&pending) == 0 &&
               sigismember(&pending, SIGPIPE) == 1 && sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

CWebServiceClient::TlsLibrary::TlsLibrary() {
    // The runtime's own set-up guards itself with a plain flag, and every
    // new connection context would run it: one thread does it, first.
    static std::once_flag once;
    std::call_once(once, [] { soap_ssl_init(); });
}

int CWebServiceClient::PrepareTls(const std::string& url) {
    if (!IsHttps(url.c_str()))
        return SOAP_OK;
    const bool verify = !AllowInvalidCertificates();
    if (m_proxy.ctx && verify == m_tlsVerifies)
        return SOAP_OK;
    if (m_proxy.ctx) { // the setting changed since: a context of the new kind
        SSL_CTX_free(m_proxy.ctx);
        m_proxy.ctx = nullptr;
    }
    m_tlsVerifies = verify;
    // No file of our own: the system's authorities (OpenSSL's default
    // paths), as every other https connection of the program trusts.
    const int rc = soap_ssl_client_context(&m_proxy, verify ? SOAP_SSL_DEFAULT : SOAP_SSL_NO_AUTHENTICATION,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rc != SOAP_OK) {
        LogTlsFailure(rc);
        if (m_proxy.ctx) {
            SSL_CTX_free(m_proxy.ctx);
            m_proxy.ctx = nullptr;
        }
    }
    return rc;
}

void CWebServiceClient::LogTlsFailure(int rc) {
    if (!soap_ssl_error_check(rc))
        return;
    const char* reason = soap_fault_string(&m_proxy);
    const char* detail = soap_fault_detail(&m_proxy);
    std::string text = reason ? reason : "TLS failure";
    if (detail && *detail)
        text += std::string(" (") + detail + ")";
    LogWrite(g_logRun, "ERROR,CWebServiceClient,TLS connection to \"" + LogEscape(std::string(m_proxy.host)) +
                           "\" failed: " + LogEscape(text) +
                           (m_tlsVerifies ? "" : " [certificates not checked]"));
}

void CWebServiceClient::EndCall() {
    m_proxy.destroy();
}

void CWebServiceClient::ReleaseCallCancel() {
    // Still open, so the descriptor is still this connection's.
    if (CallCancel* state = FindCallCancel(&m_proxy); state && state->cancel)
        ForgetCancelSocket(*state, state->socket);
}

void CWebServiceClient::ResetRequestWritten() {
    if (RequestWatch* watch = FindRequestWatch(&m_proxy)) {
        watch->written = false;
        InstallRequestWatch(&m_proxy, *watch); // someone may have replaced the hook since
    }
}

bool CWebServiceClient::RequestWritten() {
    const RequestWatch* watch = FindRequestWatch(&m_proxy);
    return watch && watch->written;
}

void CWebServiceClient::NoNumberIsNoAnswer(int rc, const char* result, bool holdsNumber) {
    // A missing result element is an answer the service gave; an empty or
    // garbled text in its place is not one the client can read.
    if (rc == SOAP_OK && result && !holdsNumber)
        m_lastOutcome = CallOutcome::NoAnswer;
}

char* CWebServiceClient::Dup(const std::string& text) {
    return soap_strdup(&m_proxy, text.c_str());
}

// ------------------------------------------------------------------ helpers

int ShowResultText(const char* result) {
    const int n = LeadingNumber(result);
    if (n < 0)
        ShowServiceError(Utf8ToUnicode(result ? result : ""));
    return n;
}

int ShowResultCode(const char* result) {
    static const char* const kReasons[] = {"操作失败",     "序列号密码不正确", "参数格式不正确", "余额不足",
                                           "数据格式错误", "参数有误",         "权限有限"};
    const int n = LeadingNumber(result);
    if (n < 0) {
        const char* reason = n >= -7 ? kReasons[-n - 1] : "参数有误";
        ShowServiceError(ServiceTr("错误代码:%1,原因:%2").arg(n).arg(ServiceTr(reason)));
    }
    return n;
}

size_t Base64EncodedLength(size_t n) {
    const size_t l = 4 * n / 3 + n % 3;
    return (l + 3) / 4 * 4 + 2 * (l / 76) + 2;
}

bool Base64EncodeLines(char* out, size_t* outCapacity, const unsigned char* in, size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!out || !outCapacity || (!in && n) || *outCapacity < Base64EncodedLength(n))
        return false;
    size_t w = 0, lineGroups = 0, i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v =
            static_cast<unsigned>(in[i]) << 16 | static_cast<unsigned>(in[i + 1]) << 8 | in[i + 2];
        out[w++] = kAlphabet[v >> 18 & 63];
        out[w++] = kAlphabet[v >> 12 & 63];
        out[w++] = kAlphabet[v >> 6 & 63];
        out[w++] = kAlphabet[v & 63];
        if (++lineGroups == 19) {
            out[w++] = '\r';
            out[w++] = '\n';
            lineGroups = 0;
        }
    }
    if (n - i == 1) {
        const unsigned v = static_cast<unsigned>(in[i]) << 16;
        out[w++] = kAlphabet[v >> 18 & 63];
        out[w++] = kAlphabet[v >> 12 & 63];
        out[w++] = '=';
        out[w++] = '=';
    } else if (n - i == 2) {
        const unsigned v = static_cast<unsigned>(in[i]) << 16 | static_cast<unsigned>(in[i + 1]) << 8;
        out[w++] = kAlphabet[v >> 18 & 63];
        out[w++] = kAlphabet[v >> 12 & 63];
        out[w++] = kAlphabet[v >> 6 & 63];
        out[w++] = '=';
    }
    *outCapacity = w;
    return true;
}

std::string Base64EncodeLines(std::string_view bytes) {
    std::string out(Base64EncodedLength(bytes.size()), '\0');
    size_t capacity = out.size();
    Base64EncodeLines(out.data(), &capacity, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size());
    out.resize(capacity);
    return out;
}

int RightsOfRoles(const char* roles) {
    static const int kMasks[20] = {0,    0x4000, 0x2000, 0x400,  0x200, 0x10, 0x20, 0x1000, 0x100, -1,
                                   0x40, 0x7F78, 0x7BF8, 0x1400, 0,     0,    0,    0,      0,     0};
    const int n = LeadingNumber(roles);
    if (n < 0 || (n & 0x8000))
        return n;
    return n < 20 ? kMasks[n] : -1;
}

std::string ChannelEndpoint(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    // The settings give a channel server as "host:port"; the service answers
    // on the same path there as on the main endpoint.
    if (text.contains(QLatin1String("://")))
        return text.toStdString();
    return "http://" + text.toStdString() + "/webservice.asmx";
}

QString AccountAddressKey(const std::string& url) {
    if (url == BackupEndpoint())
        return DeploymentKeyName(DeploymentKey::BackupEndpoint);
    if (url == InternationalEndpoint())
        return DeploymentKeyName(DeploymentKey::IntlEndpoint);
    if (url == ChannelEndpoint(ChannelServerAddress(QStringLiteral("彩信"))))
        return QStringLiteral("ExtAddress1");
    if (url == ChannelEndpoint(ChannelServerAddress(QStringLiteral("语音"))))
        return QStringLiteral("ExtAddress2");
    return QStringLiteral("defaultAddress");
}

void SelectChannelServer(CWebServiceClient& client, const QString& channel) {
    const std::string endpoint = ChannelEndpoint(ChannelServerAddress(channel));
    client.SetEndpoint(endpoint.c_str()); // an empty address keeps the configured endpoint
}
