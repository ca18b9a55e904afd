// The POP3 conversation of the mail reader: one message of a mailbox per
// read over libcurl (UIDL, TOP, LIST, RETR), handed to the parse.
#include "channels/mail_reader.h"
#include "channels/mail_message_internal.h"
#include "channels/mail_text_internal.h"

#include "core/convert.h"
#include "core/curl_handles.h"
#include "core/deployment.h"
#include "core/log.h"

#include <curl/curl.h>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {

using mail_text::HeaderText;
using mail_text::ScanMessageId;
using mail_text::Trimmed;

// What the answer lines of one connection may fill (greeting, CAPA, ...).
constexpr size_t kMaxAnswerLines = 64 * 1024;
// The headers of a message read with TOP: the bound and the blank line after.
constexpr size_t kMaxTopBytes = kMailMaxHeaderBytes + 64 * 1024;
// LIST counts the message as the server stores it; what RETR hands over may
// differ by its line ends.
constexpr size_t kReadSlack = 1024 * 1024;

size_t CollectLines(char* data, size_t size, size_t count, void* user) {
    auto* lines = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (lines->size() + n > kMaxAnswerLines)
        lines->erase(0, std::min(lines->size(), lines->size() + n - kMaxAnswerLines));
    lines->append(data, std::min(n, kMaxAnswerLines));
    return n;
}

struct BodySink {
    std::string* body = nullptr;
    size_t max = 0;
    bool overflow = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    if (!sink->body)
        return n;
    if (sink->body->size() + n > sink->max) {
        sink->overflow = true;
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

int AbortOnStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::function<bool()>*>(user);
    return (*stop && (*stop)()) ? 1 : 0;
}

// The last "+OK" line of `lines`, without "+OK" and the line end.
std::string LastOkLine(const std::string& lines) {
    std::string found;
    size_t pos = 0;
    while (pos < lines.size()) {
        size_t end = lines.find('\n', pos);
        if (end == std::string::npos)
            end = lines.size();
        std::string_view line(lines.data() + pos, end - pos);
        if (line.substr(0, 3) == "+OK")
            found = Trimmed(line.substr(3));
        pos = end + 1;
    }
    return found;
}

bool HasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// One connection to the mailbox; each command() is one request on it.
class Pop3Session {
public:
    Pop3Session(const std::function<bool()>& stop) : m_stop(stop) {}

    bool open(const QString& user, const QString& password, const QString& host, int port, int connectSeconds,
              int totalSeconds) {
        m_handle.reset(curl_easy_init());
        std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
        if (!m_handle || !url)
            return false;
        const std::string hostText = UnicodeToUtf8(host);
        const std::string portText = std::to_string(port);
        if (port <= 0 || port > 65535 ||
            curl_url_set(url.get(), CURLUPART_SCHEME, port == 995 ? "pop3s" : "pop3", 0) != CURLUE_OK ||
            curl_url_set(url.get(), CURLUPART_HOST, hostText.c_str(), 0) != CURLUE_OK ||
            curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK) {
            LogWrite(g_logRun, "ERROR,ReceiveEmail,pop地址不可用:" + LogEscape(hostText));
            return false;
        }
        auto base = UrlPart(url.get(), CURLUPART_URL);
        if (!base)
            return false;
        m_base = base.get();
        while (!m_base.empty() && m_base.back() == '/')
            m_base.pop_back();
        m_user = UnicodeToUtf8(user);
        m_password = UnicodeToUtf8(password);
        CURL* h = m_handle.get();
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
        curl_easy_setopt(h, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.c_str());
        // The mailbox's password goes over TLS only: a server that offers no
        // STLS (or one an attacker stripped) is left before USER and PASS,
        // unless the deployment allows a plain login, as for SMTP.
        curl_easy_setopt(h, CURLOPT_USE_SSL,
                         static_cast<long>(MailAllowPlainLogin() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
        ApplyCertificateChecks(h);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectSeconds));
        curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(totalSeconds));
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectLines);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &m_lines);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_sink);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortOnStop);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &m_stop);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
        return true;
    }

    // A command with a one-line answer ("STAT", "LIST 3"): its text after "+OK".
    bool info(const std::string& command, std::string& answer) {
        m_sink = BodySink();
        curl_easy_setopt(m_handle.get(), CURLOPT_NOBODY, 1L);
        if (!perform("/", command))
            return false;
        answer = LastOkLine(m_lines);
        return !answer.empty();
    }

    // RETR of message `number` (an empty command) or a multi-line custom
    // command; the answer's lines, dot-stuffing undone, into `body`.
    bool transfer(const std::string& path, const std::string& command, std::string& body, size_t max,
                  bool* overflow = nullptr) {
        body.clear();
        m_sink = BodySink{&body, max, false};
        curl_easy_setopt(m_handle.get(), CURLOPT_NOBODY, 0L);
        const bool ok = perform(path, command);
        if (overflow)
            *overflow = m_sink.overflow;
        m_sink = BodySink();
        return ok;
    }

private:
    bool perform(const std::string& path, const std::string& command) {
        m_lines.clear();
        m_error[0] = '\0';
        const std::string url = m_base + path;
        CURL* h = m_handle.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, command.empty() ? nullptr : command.c_str());
        const CURLcode rc = curl_easy_perform(h);
        if (rc == CURLE_OK)
            return true;
        if (rc == CURLE_USE_SSL_FAILED)
            m_tlsMissing = true;
        LogWrite(g_logRun, "ERROR,ReceiveEmail," + (command.empty() ? std::string("RETR") : command) + "," +
                               (m_error[0] ? std::string(m_error) : std::string(curl_easy_strerror(rc))));
        return false;
    }

public:
    // The server offered no TLS and a plain login is not allowed.
    bool tlsMissing() const { return m_tlsMissing; }

private:
    const std::function<bool()>& m_stop;
    bool m_tlsMissing = false;
    std::unique_ptr<CURL, EasyDeleter> m_handle;
    std::string m_base;
    std::string m_user;
    std::string m_password;
    std::string m_lines;
    BodySink m_sink;
    char m_error[CURL_ERROR_SIZE] = {};
};

// The first number of a "+OK" answer ("3 1234" -> 3; for LIST "3 1234" the
// second with `index` 1).
bool AnswerNumber(const std::string& answer, int index, int64_t& value) {
    const QStringList parts = QString::fromStdString(answer).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() <= index)
        return false;
    bool ok = false;
    value = parts[index].toLongLong(&ok);
    return ok && value >= 0;
}

// The unique id of a "UIDL n" answer ("n uid"), made one of this mailbox:
// ids are unique within one mailbox only. Empty when the answer holds none
// (RFC 1939: 1 to 70 characters from 0x21 to 0x7E).
std::string UidKeyOf(const std::string& answer, const std::string& mailbox) {
    const size_t space = answer.find(' ');
    if (space == std::string::npos)
        return {};
    const std::string uid = Trimmed(std::string_view(answer).substr(space + 1));
    if (uid.empty() || uid.size() > 70 ||
        !std::all_of(uid.begin(), uid.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
        return {};
    return uid + " " + mailbox;
}

void LogRead(const QxEmail::EmailReadRecord& record) {
    LogWrite(g_logRun, "正文内容=" + LogEscape(record.body) + ",消息ID=" + LogEscape(record.messageId));
}

} // namespace

bool MailReaderAvailable() {
    static std::atomic<bool> available{false};
    if (available)
        return true;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p) {
        if (std::strcmp(*p, "pop3") == 0) {
            available = true;
            return true;
        }
    }
    return false;
}

namespace QxEmail {

CEmail::CEmail(QString address, QString password, QString server, int port)
    : m_address(std::move(address)), m_password(std::move(password)), m_server(std::move(server)),
      m_port(port) {}

CEmail::~CEmail() = default;

void CEmail::setTimeouts(int connectSeconds, int totalSeconds) {
    m_connectSeconds = connectSeconds;
    m_totalSeconds = totalSeconds;
}

int CEmail::read(EmailReadRecord* record) {
    if (!record)
        return 0;
    const int k = record->k;
    *record = EmailReadRecord();
    record->k = k;
    // The password never reaches the log.
    LogWrite(g_logRun, "ReceiveEmail,邮件地址=" + LogEscape(m_address) +
                           ",密码=******,pop地址=" + LogEscape(m_server) + ",端口=" + std::to_string(m_port));
    // A line break in a name would end the command and start another.
    if (m_server.isEmpty() || IsRefusedHost(m_server) || HasControl(m_address) || HasControl(m_password))
        return 0;
    Pop3Session pop(m_stop);
    if (!pop.open(m_address, m_password, m_server, m_port, m_connectSeconds, m_totalSeconds))
        return 0;
    const std::string mailbox =
        UnicodeToUtf8(m_address) + "@" + UnicodeToUtf8(m_server) + ":" + std::to_string(m_port);
    const auto UidKey = [&](const std::string& answer) { return UidKeyOf(answer, mailbox); };
    std::string answer;
    int64_t count = 0;
    if (!pop.info("STAT", answer) || !AnswerNumber(answer, 0, count)) {
        record->tlsMissing = pop.tlsMissing();
        return 0;
    }
    const int64_t number = count - k;
    if (k < 0 || number < 1)
        return 0;
    const std::string numberText = std::to_string(number);
    // A message handled before is told by its unique id, or else by the
    // Message-Id of its headers, before anything large is downloaded.
    std::string uid;
    if (pop.info("UIDL " + numberText, answer))
        uid = UidKey(answer);
    record->uid = uid;
    if (!uid.empty() && m_handled && m_handled(uid, std::string())) {
        record->known = true;
        return 0;
    }
    std::string raw;
    std::string headerId;
    bool topOverflow = false;
    const bool top = pop.transfer("/", "TOP " + numberText + " 0", raw, kMaxTopBytes, &topOverflow);
    if (top || topOverflow) {
        if (topOverflow) {
            // Headers beyond the bound: the message is not downloaded.
            record->messageId = HeaderText(ScanMessageId(raw));
            record->refused = MailRefusal::HeaderSize;
            LogRead(*record);
            return 0;
        }
        const MailFields headers = ParseMailMessage(raw, m_stop);
        headerId = headers.messageId;
        if (headers.refused == MailRefusal::Stopped || headerId.empty()) {
            record->uid.clear();
            return 0;
        }
        if (headers.refused != MailRefusal::None && !(m_handled && m_handled(uid, headerId))) {
            // The headers alone are over a bound: the rest is not needed.
            record->messageId = headerId;
            record->refused = headers.refused;
            LogRead(*record);
            return 0;
        }
        if (m_handled && m_handled(uid, headerId)) {
            record->messageId = headerId;
            record->known = true;
            return 0;
        }
    }
    raw.clear();
    int64_t size = 0;
    if (!pop.info("LIST " + numberText, answer) || !AnswerNumber(answer, 1, size)) {
        record->uid.clear();
        return 0;
    }
    record->size = size;
    bool tooLarge = size > kMailMaxReadBytes;
    if (!tooLarge) {
        bool overflow = false;
        if (!pop.transfer("/" + numberText, std::string(), raw,
                          static_cast<size_t>(kMailMaxReadBytes) + kReadSlack, &overflow)) {
            if (!overflow) {
                record->uid.clear();
                return 0;
            }
            // The server handed over more than it listed.
            tooLarge = true;
        }
    }
    if (tooLarge) {
        raw.clear();
        if (headerId.empty() && !pop.transfer("/", "TOP " + numberText + " 0", raw, kMaxTopBytes)) {
            record->uid.clear();
            return 0;
        }
        record->messageId = headerId.empty() ? ParseMailMessage(raw, m_stop).messageId : headerId;
        record->tooLarge = true;
    } else {
        MailFields fields = ParseMailMessage(raw, m_stop);
        raw = std::string();
        if (fields.refused == MailRefusal::Stopped) {
            *record = EmailReadRecord();
            record->k = k;
            return 0;
        }
        // The headers as read by TOP name the message whatever the rest holds.
        record->messageId = headerId.empty() ? std::move(fields.messageId) : headerId;
        record->refused = fields.refused;
        if (fields.refused == MailRefusal::None) {
            record->body = std::move(fields.body);
            record->sender = std::move(fields.sender);
        }
    }
    if (record->messageId.empty() && record->refused == MailRefusal::None) {
        *record = EmailReadRecord();
        record->k = k;
        return 0;
    }
    LogRead(*record);
    return 0;
}

} // namespace QxEmail
