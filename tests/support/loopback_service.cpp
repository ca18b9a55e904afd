#include "tests/support/loopback_service.h"

#include "soapWebServiceSoapService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

namespace {
// A null element pointer means the element was absent from the request, so it becomes nullopt;
// this lets tests tell an absent field from an empty string.
std::optional<std::string> Opt(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}
} // namespace

// Overrides every generated operation. It keeps a reference to its owner for scripts, recording
// and the hold/stop machinery, and it lives exactly as long as the owner's m_server.
class LoopbackMessagingService::Server : public WebServiceSoapService {
public:
    explicit Server(LoopbackMessagingService& owner) : m_owner(owner) {
        // UTF-8 string mode in both directions, so char* fields reach the recorded call and the
        // response as UTF-8 bytes.
        soap_set_imode(this, SOAP_C_UTFSTRING);
        soap_set_omode(this, SOAP_C_UTFSTRING);
        // fget is a plain function pointer, so ServeGet finds this object again through `user`.
        fget = ServeGet;
        user = this;
        // MSG_NOSIGNAL makes a write to a closed client fail with an error instead of raising
        // SIGPIPE in the test process.
        socket_flags = MSG_NOSIGNAL;
        // In gSOAP a negative time-out counts microseconds, so -100000 is 100 ms and a positive
        // value counts seconds.
        accept_timeout = -100000; // 100 ms: the loop looks at its stop flag
        // Positive values are seconds: a stalled client can block the single serving thread for up
        // to 30 s per read or write.
        recv_timeout = send_timeout = 30;
        bind_flags = SO_REUSEADDR;
    }

    // Returns no copy; run() serves every connection on this one object in the service thread.
    WebServiceSoapService* copy() override { return nullptr; }

    // Each operation follows the same path: Begin, record the fields, then Finish with a filler.
    // The filler copies the text into soap-managed memory, which stays valid until the response is
    // sent and destroy() frees it.
    int GetStatus(_ns1__GetStatus* req, _ns1__GetStatusResponse& resp) override {
        LoopbackCall call = Begin("GetStatus");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        return Finish(call, [&](const LoopbackAnswer& a) {
            resp.GetStatusResult = soap_strdup(this, a.result.c_str());
        });
    }

    int UDPPwd(_ns1__UDPPwd* req, _ns1__UDPPwdResponse& resp) override {
        LoopbackCall call = Begin("UDPPwd");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["newpwd"] = Opt(req->newpwd);
        return Finish(
            call, [&](const LoopbackAnswer& a) { resp.UDPPwdResult = soap_strdup(this, a.result.c_str()); });
    }

    int ChargUp(_ns1__ChargUp* req, _ns1__ChargUpResponse& resp) override {
        LoopbackCall call = Begin("ChargUp");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["cardno"] = Opt(req->cardno);
        call.fields["cardpwd"] = Opt(req->cardpwd);
        return Finish(
            call, [&](const LoopbackAnswer& a) { resp.ChargUpResult = soap_strdup(this, a.result.c_str()); });
    }

    // The only operation whose result is a structure; Registry builds it from the answer's
    // registryInfo map.
    int GetAllInfo2(_ns1__GetAllInfo2* req, _ns1__GetAllInfo2Response& resp) override {
        LoopbackCall call = Begin("GetAllInfo2");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["ver"] = Opt(req->ver);
        call.fields["oem"] = Opt(req->oem);
        return Finish(call, [&](const LoopbackAnswer& a) { resp.GetAllInfo2Result = Registry(a); });
    }

    int qxSmsSend(_ns1__qxSmsSend* req, _ns1__qxSmsSendResponse& resp) override {
        LoopbackCall call = Begin("qxSmsSend");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["mobile"] = Opt(req->mobile);
        call.fields["content"] = Opt(req->content);
        call.fields["ext"] = Opt(req->ext);
        call.fields["stime"] = Opt(req->stime);
        call.fields["rrid"] = Opt(req->rrid);
        return Finish(call, [&](const LoopbackAnswer& a) {
            resp.qxSmsSendResult = soap_strdup(this, a.result.c_str());
        });
    }

    int qxSmsSend_USCOREg(_ns1__qxSmsSend_USCOREg* req, _ns1__qxSmsSend_USCOREgResponse& resp) override {
        // Recorded under its wire name "qxSmsSend_g", not the generated _USCOREg spelling, because
        // tests look calls up by that name.
        LoopbackCall call = Begin("qxSmsSend_g");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["mobile"] = Opt(req->mobile);
        call.fields["content"] = Opt(req->content);
        call.fields["ext"] = Opt(req->ext);
        call.fields["stime"] = Opt(req->stime);
        call.fields["rrid"] = Opt(req->rrid);
        return Finish(call, [&](const LoopbackAnswer& a) {
            resp.qxSmsSend_USCOREgResult = soap_strdup(this, a.result.c_str());
        });
    }

    int gxmt(_ns1__gxmt* req, _ns1__gxmtResponse& resp) override {
        LoopbackCall call = Begin("gxmt");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["mobile"] = Opt(req->mobile);
        call.fields["content"] = Opt(req->content);
        call.fields["ext"] = Opt(req->ext);
        call.fields["stime"] = Opt(req->stime);
        call.fields["rrid"] = Opt(req->rrid);
        return Finish(
            call, [&](const LoopbackAnswer& a) { resp.gxmtResult = soap_strdup(this, a.result.c_str()); });
    }

    int qxFaxSend(_ns1__qxFaxSend* req, _ns1__qxFaxSendResponse& resp) override {
        LoopbackCall call = Begin("qxFaxSend");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["title"] = Opt(req->title);
        call.fields["mobile"] = Opt(req->mobile);
        call.fields["content"] = Opt(req->content);
        call.fields["srcnumber"] = Opt(req->srcnumber);
        call.fields["stime"] = Opt(req->stime);
        return Finish(call, [&](const LoopbackAnswer& a) {
            resp.qxFaxSendResult = soap_strdup(this, a.result.c_str());
        });
    }

    int qxAudioSend(_ns1__qxAudioSend* req, _ns1__qxAudioSendResponse& resp) override {
        LoopbackCall call = Begin("qxAudioSend");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["title"] = Opt(req->title);
        call.fields["mobile"] = Opt(req->mobile);
        call.fields["txt"] = Opt(req->txt);
        call.fields["content"] = Opt(req->content);
        call.fields["srcnumber"] = Opt(req->srcnumber);
        call.fields["stime"] = Opt(req->stime);
        return Finish(call, [&](const LoopbackAnswer& a) {
            resp.qxAudioSendResult = soap_strdup(this, a.result.c_str());
        });
    }

    int qxMmsSend(_ns1__qxMmsSend* req, _ns1__qxMmsSendResponse& resp) override {
        LoopbackCall call = Begin("qxMmsSend");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        call.fields["title"] = Opt(req->title);
        call.fields["mobile"] = Opt(req->mobile);
        call.fields["content"] = Opt(req->content);
        call.fields["stime"] = Opt(req->stime);
        return Finish(call, [&](const LoopbackAnswer& a) {
            resp.qxMmsSendResult = soap_strdup(this, a.result.c_str());
        });
    }

    int mo(_ns1__mo* req, _ns1__moResponse& resp) override {
        LoopbackCall call = Begin("mo");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        return Finish(call,
                      [&](const LoopbackAnswer& a) { resp.moResult = soap_strdup(this, a.result.c_str()); });
    }

    int report(_ns1__report* req, _ns1__reportResponse& resp) override {
        LoopbackCall call = Begin("report");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        // maxid is a number in the request, so it is recorded as decimal text and is never
        // nullopt.
        call.fields["maxid"] = std::to_string(req->maxid);
        return Finish(
            call, [&](const LoopbackAnswer& a) { resp.reportResult = soap_strdup(this, a.result.c_str()); });
    }

    int balance(_ns1__balance* req, _ns1__balanceResponse& resp) override {
        LoopbackCall call = Begin("balance");
        call.fields["sn"] = Opt(req->sn);
        call.fields["pwd"] = Opt(req->pwd);
        return Finish(
            call, [&](const LoopbackAnswer& a) { resp.balanceResult = soap_strdup(this, a.result.c_str()); });
    }

private:
    // Takes the SOAPAction (empty when the request had none) and the request path from the current
    // soap context; the caller adds the fields.
    LoopbackCall Begin(const char* operation) {
        LoopbackCall call;
        call.operation = operation;
        call.action = action ? action : "";
        call.path = path;
        return call;
    }

    // Order matters: answerFor records the call first, then a hold waits for release, then the
    // delay runs, then the kind decides. For example, Held(Text("5", 200)) waits for release(),
    // sleeps 200 ms and answers "5".
    template <typename Fill> int Finish(LoopbackCall& call, Fill fill) {
        const LoopbackAnswer a = m_owner.answerFor(call);
        // hold() returns false only when the service is stopping.
        if (a.held && !m_owner.hold()) {
            // Stopping: the caller gets no answer at all, as from a service
            // that went away with the request.
            soap_force_closesock(this);
            // SOAP_STOP ends serving this connection with nothing sent.
            return SOAP_STOP;
        }
        if (a.delayMs > 0)
            m_owner.delay(a.delayMs);
        switch (a.kind) {
        case LoopbackAnswer::Fault:
            // Sends a SOAP fault with the receiver code and this fixed reason.
            return soap_receiverfault("scripted fault", nullptr);
        case LoopbackAnswer::NoResult:
            // Succeeds with the response's result left unset, so the client gets a response
            // without a result value.
            return SOAP_OK;
        case LoopbackAnswer::Dropped:
            soap_force_closesock(this);
            return SOAP_STOP;
        case LoopbackAnswer::Result:
            fill(a);
            return SOAP_OK;
        }
        // Reached only by a kind value outside the four listed.
        return SOAP_OK;
    }

    // Only keys present in registryInfo become elements; all others stay unset. For example,
    // {"RESULT":"0","BALANCE":"12"} yields just those two, and keys outside the listed names are
    // ignored.
    ns1__RegistryInfo2* Registry(const LoopbackAnswer& a) {
        auto* r = soap_new_ns1__RegistryInfo2(this);
        if (auto it = a.registryInfo.find("RESULT"); it != a.registryInfo.end())
            r->RESULT = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("ROLES"); it != a.registryInfo.end())
            r->ROLES = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("SLIST"); it != a.registryInfo.end())
            r->SLIST = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("UPDATE"); it != a.registryInfo.end())
            r->UPDATE = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("SERVICECODE"); it != a.registryInfo.end())
            r->SERVICECODE = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("BALANCE"); it != a.registryInfo.end())
            r->BALANCE = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("CREATEDATE"); it != a.registryInfo.end())
            r->CREATEDATE = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("PRIORITY"); it != a.registryInfo.end())
            r->PRIORITY = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("AGENTID"); it != a.registryInfo.end())
            r->AGENTID = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("PRODUCTNAME"); it != a.registryInfo.end())
            r->PRODUCTNAME = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("DESTMOBILE"); it != a.registryInfo.end())
            r->DESTMOBILE = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("FLAG"); it != a.registryInfo.end())
            r->FLAG = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("REPLYCONTENT"); it != a.registryInfo.end())
            r->REPLYCONTENT = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("ISRETURN"); it != a.registryInfo.end())
            r->ISRETURN = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("VERSION"); it != a.registryInfo.end())
            r->VERSION = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("GRADE"); it != a.registryInfo.end())
            r->GRADE = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("PARENT"); it != a.registryInfo.end())
            r->PARENT = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("SUBSIDIARY"); it != a.registryInfo.end())
            r->SUBSIDIARY = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("BALSTATUS"); it != a.registryInfo.end())
            r->BALSTATUS = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("DISCOUNT"); it != a.registryInfo.end())
            r->DISCOUNT = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("POPM"); it != a.registryInfo.end())
            r->POPM = soap_strdup(this, it->second.c_str());
        if (auto it = a.registryInfo.find("MMS"); it != a.registryInfo.end())
            r->MMS = soap_strdup(this, it->second.c_str());
        return r;
    }

    // Looks up the full path with query through page(), which records it and matches on the part
    // before '?'. An unscripted path gets 404 with "not found", and every answer is labelled
    // text/plain UTF-8.
    static int ServeGet(struct soap* soap) {
        auto* self = static_cast<Server*>(soap->user);
        const std::optional<LoopbackPage> page = self->m_owner.page(soap->path);
        const LoopbackPage answer = page ? *page : LoopbackPage{404, "not found"};
        soap->http_content = "text/plain; charset=utf-8";
        // SOAP_FILE sends a 200 header with http_content as the content type; any other status is
        // sent as that HTTP status. The first failing step closes the socket.
        if (soap_response(soap, answer.status == 200 ? SOAP_FILE : answer.status) ||
            soap_send_raw(soap, answer.body.data(), answer.body.size()) || soap_end_send(soap))
            return soap_closesock(soap);
        return SOAP_OK;
    }

    LoopbackMessagingService& m_owner;
};

// Port 0 asks the system for a free port; backlog 16. A failed bind throws, so a constructed
// service is always listening.
LoopbackMessagingService::LoopbackMessagingService(int port) : m_server(std::make_unique<Server>(*this)) {
    if (!soap_valid_socket(m_server->bind("127.0.0.1", port, 16)))
        throw std::runtime_error("loopback service: cannot bind 127.0.0.1");
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(m_server->master, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, after m_port is set and the socket is bound, because run() uses both.
    m_thread = std::thread([this] { run(); });
}

// m_stop is set under the lock so run(), hold() and delay() see it consistently. Waiters are then
// woken; run() notices the flag within one 100 ms accept time-out.
LoopbackMessagingService::~LoopbackMessagingService() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Frees the soap context's remaining memory after the thread is gone.
    m_server->destroy();
}

// Serves one connection at a time, so a held or delayed call blocks all later ones. destroy()
// after each connection frees the memory allocated for that request and response.
void LoopbackMessagingService::run() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        // An invalid socket also comes from the accept time-out, so the loop re-checks m_stop at
        // least every 100 ms.
        if (!soap_valid_socket(m_server->accept()))
            continue; // the accept time-out: look at the stop flag again
        m_server->serve();
        m_server->destroy();
    }
}

std::string LoopbackMessagingService::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Replaces any earlier standing answer for the operation.
void LoopbackMessagingService::script(const std::string& operation, LoopbackAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_scripts[operation] = std::move(answer);
}

// Queued first in, first out per operation; each is consumed by one call before the standing
// script applies.
void LoopbackMessagingService::scriptOnce(const std::string& operation, LoopbackAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_once[operation].push_back(std::move(answer));
}

void LoopbackMessagingService::setAnswerer(
    std::function<std::optional<LoopbackAnswer>(const LoopbackCall&)> f) {
    std::lock_guard lock(m_mutex);
    m_answerer = std::move(f);
}

void LoopbackMessagingService::scriptPage(const std::string& path, LoopbackPage page) {
    std::lock_guard lock(m_mutex);
    m_pages[path] = std::move(page);
}

// Returns copies under the lock because the server thread appends while a test reads.
std::vector<LoopbackCall> LoopbackMessagingService::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<LoopbackCall> LoopbackMessagingService::calls(const std::string& operation) const {
    std::lock_guard lock(m_mutex);
    std::vector<LoopbackCall> out;
    for (const auto& c : m_calls)
        if (c.operation == operation)
            out.push_back(c);
    return out;
}

std::vector<std::string> LoopbackMessagingService::pageRequests() const {
    std::lock_guard lock(m_mutex);
    return m_pageRequests;
}

// Forgets recorded traffic only; scripts, one-time queues, pages and the answerer stay.
void LoopbackMessagingService::clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_pageRequests.clear();
}

// Priority order: the next one-time answer, then the answerer, then the standing script, then the
// default answer with result "0". For example, scriptOnce("mo", Drop()) plus script("mo",
// Text("7")) drops the first mo and answers "7" afterwards.
LoopbackAnswer LoopbackMessagingService::answerFor(const LoopbackCall& call) {
    std::function<std::optional<LoopbackAnswer>(const LoopbackCall&)> answerer;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        auto once = m_once.find(call.operation);
        if (once != m_once.end() && !once->second.empty()) {
            LoopbackAnswer a = once->second.front();
            once->second.pop_front();
            return a;
        }
        // The answerer is copied and called outside the lock, so it may call script() or other
        // locked members without deadlocking on the non-recursive mutex.
        answerer = m_answerer;
        if (!answerer) {
            auto it = m_scripts.find(call.operation);
            return it != m_scripts.end() ? it->second : LoopbackAnswer{};
        }
    }
    // A nullopt from the answerer falls through to the standing script, looked up under the lock
    // again.
    if (auto a = answerer(call))
        return *a;
    std::lock_guard lock(m_mutex);
    auto it = m_scripts.find(call.operation);
    return it != m_scripts.end() ? it->second : LoopbackAnswer{};
}

void LoopbackMessagingService::setPageObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(m_mutex);
    m_pageObserver = std::move(observer);
}

// The observer is copied and called outside the lock, like the answerer. The request is recorded
// before the lookup, so unscripted paths also appear in pageRequests().
std::optional<LoopbackPage> LoopbackMessagingService::page(const std::string& pathAndQuery) {
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_pageObserver;
    }
    if (observer)
        observer(pathAndQuery);
    std::lock_guard lock(m_mutex);
    m_pageRequests.push_back(pathAndQuery);
    // Drops the query: "/GetBalance.ashx?sn=1" is looked up as "/GetBalance.ashx"; with no '?' the
    // whole string is used.
    const std::string path = pathAndQuery.substr(0, pathAndQuery.find('?'));
    auto it = m_pages.find(path);
    if (it == m_pages.end())
        return std::nullopt;
    return it->second;
}

// Takes a ticket equal to the current release count and waits until a release changes it or the
// service stops. Raising m_heldNow and notifying is what lets waitForHeld() return.
bool LoopbackMessagingService::hold() {
    std::unique_lock lock(m_mutex);
    const unsigned ticket = m_releases;
    ++m_heldNow;
    m_stopWake.notify_all();
    m_stopWake.wait(lock, [&] { return m_stop || m_releases != ticket; });
    // When woken by stop without a release, this call is still counted in m_heldNow and is taken
    // out here; after a release, release() has already reset the count.
    if (m_releases == ticket)
        --m_heldNow; // a release already counted this call out
    return !m_stop;
}

// Returns at once when a call is already held; otherwise it gives the predicate's value when the
// time runs out.
bool LoopbackMessagingService::waitForHeld(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    return m_stopWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_heldNow > 0; });
}

// Raising the counter lets every hold() waiting with an older ticket pass. A call that starts
// holding afterwards takes the new value and waits for the next release.
void LoopbackMessagingService::release() {
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
        m_heldNow = 0;
    }
    m_stopWake.notify_all();
}

// The lock is released while waiting; the wait returns early only when m_stop becomes true, and
// otherwise lasts the full ms.
void LoopbackMessagingService::delay(int ms) {
    std::unique_lock lock(m_mutex);
    m_stopWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
}
