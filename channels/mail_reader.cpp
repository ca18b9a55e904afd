#include "channels/mail_reader.h"

#include "core/convert.h"
#include "core/curl_handles.h"
#include "core/deployment.h"
#include "core/log.h"

#include <QTextDocument>

#include <curl/curl.h>
#include <iconv.h>
// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The longest header line RFC 5322 allows; longer Message-Ids and senders
// are cut there.
constexpr size_t kMaxHeaderText = 998;
// The walk over a message's parts: deeper or more parts are not looked at.
constexpr int kMaxPartDepth = 64;
constexpr int kMaxParts = 10000;
// What the answer lines of one connection may fill (greeting, CAPA, ...).
constexpr size_t kMaxAnswerLines = 64 * 1024;
// The headers of a message read with TOP.
constexpr size_t kMaxHeaderBytes = 1024 * 1024;
// LIST counts the message as the server stores it; what RETR hands over may
// differ by its line ends.
constexpr size_t kReadSlack = 1024 * 1024;

struct GObjectUnref {
    void operator()(void* p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(char* p) const { g_free(p); }
};

void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Cut to at most `max` bytes, not inside a UTF-8 sequence.
std::string CutUtf8(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string Trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

bool IsUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The iconv name for a mail's charset label. The Chinese labels all go to
// GB18030, which holds each of them: mails labelled GB2312 often carry GBK
// characters.
std::string IconvName(const std::string& charset) {
    std::string lower = charset;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kChinese[] = {"gb2312",   "gbk",         "x-gbk",      "cp936",
                                           "ms936",    "windows-936", "gb_2312-80", "euc-cn",
                                           "x-euc-cn", "csgb2312",    "gb18030"};
    for (const char* name : kChinese)
        if (lower == name)
            return "GB18030";
    if (lower == "big5" || lower == "x-big5" || lower == "big-5" || lower == "cn-big5")
        return "BIG5-HKSCS";
    if (lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii")
        return "UTF-8";
    const char* name = g_mime_charset_iconv_name(charset.c_str());
    return name ? name : charset;
}

// `bytes` from `from` to UTF-8 through iconv; a byte that does not convert
// becomes U+FFFD and the conversion goes on after it. False when iconv does
// not know `from`.
bool IconvToUtf8(std::string_view bytes, const std::string& from, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buffer[16384];
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut at the end.
        out.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    iconv_close(cd);
    return true;
}

// The bytes of a part with its transfer encoding (base64, QP, ...) undone.
std::string DecodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

// The part's text in UTF-8, its line ends as "\n".
std::string PartText(GMimePart* part) {
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    std::string text = MailTextToUtf8(DecodedContent(part), charset ? charset : "");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string HtmlToPlain(const std::string& html) {
    // Qt's HTML reader: entities, breaks and blocks as a reader sees them.
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    return UnicodeToUtf8(doc.toPlainText());
}

// The first text/plain part that is not an attachment, else the first
// text/html one as plain text. Attached messages are not looked into. The
// walk keeps its own stack, so a deep nesting costs no call depth.
std::string BodyOf(GMimeObject* root) {
    struct Item {
        GMimeObject* object;
        int depth;
    };
    std::vector<Item> stack;
    if (root)
        stack.push_back({root, 0});
    GMimePart* html = nullptr;
    int visited = 0;
    while (!stack.empty() && visited < kMaxParts) {
        const Item item = stack.back();
        stack.pop_back();
        ++visited;
        if (GMIME_IS_MULTIPART(item.object)) {
            if (item.depth >= kMaxPartDepth)
                continue;
            GMimeMultipart* multipart = GMIME_MULTIPART(item.object);
            const int count = std::min(g_mime_multipart_get_count(multipart), kMaxParts);
            for (int i = count - 1; i >= 0; --i) {
                GMimeObject* child = g_mime_multipart_get_part(multipart, i);
                if (child)
                    stack.push_back({child, item.depth + 1});
            }
            continue;
        }
        if (!GMIME_IS_PART(item.object))
            continue;
        GMimePart* part = GMIME_PART(item.object);
        if (g_mime_part_is_attachment(part))
            continue;
        GMimeContentType* type = g_mime_object_get_content_type(item.object);
        if (!type)
            continue;
        if (g_mime_content_type_is_type(type, "text", "plain"))
            return PartText(part);
        if (!html && g_mime_content_type_is_type(type, "text", "html"))
            html = part;
    }
    return html ? HtmlToPlain(PartText(html)) : std::string();
}

std::string SenderOf(GMimeMessage* message) {
    InternetAddressList* from = g_mime_message_get_from(message);
    if (from && internet_address_list_length(from) > 0) {
        std::unique_ptr<char, GFree> text(internet_address_list_to_string(from, nullptr, FALSE));
        if (text)
            return std::string(text.get());
    }
    const char* raw = g_mime_object_get_header(GMIME_OBJECT(message), "From");
    return raw ? std::string(raw) : std::string();
}

// A header text made fit for the record: valid UTF-8, one line, bounded.
std::string HeaderText(std::string text) {
    if (!IsUtf8(text))
        text = MailTextToUtf8(text, "");
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return CutUtf8(Trimmed(text), kMaxHeaderText);
}

// ---- POP3 over libcurl -----------------------------------------------------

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
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        const bool verify = !AllowInvalidCertificates();
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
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
        LogWrite(g_logRun, "ERROR,ReceiveEmail," + (command.empty() ? std::string("RETR") : command) + "," +
                               (m_error[0] ? std::string(m_error) : std::string(curl_easy_strerror(rc))));
        return false;
    }

    const std::function<bool()>& m_stop;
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

} // namespace

MailFields ParseMailMessage(std::string_view raw) {
    InitGMime();
    MailFields fields;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GMimeParserOptions* options = g_mime_parser_options_new();
    // Raw 8-bit headers are mostly UTF-8 or, from Chinese mailers, GBK.
    const char* fallback[] = {"UTF-8", "GB18030", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, fallback);
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    g_mime_parser_options_free(options);
    if (!message)
        return fields;
    if (const char* id = g_mime_object_get_header(GMIME_OBJECT(message.get()), "Message-Id"))
        fields.messageId = HeaderText(id);
    fields.sender = HeaderText(SenderOf(message.get()));
    fields.body = Trimmed(BodyOf(g_mime_message_get_mime_part(message.get())));
    return fields;
}

std::string MailTextToUtf8(std::string_view bytes, const std::string& charset) {
    const std::string name = charset.empty() ? std::string() : IconvName(charset);
    if (name == "UTF-8" || (name.empty() && IsUtf8(bytes)))
        return UnicodeToUtf8(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    std::string out;
    if (name.empty() || !IconvToUtf8(bytes, name, out)) {
        // No label, or one nobody knows: UTF-8 when it is, else the
        // Chinese code page the mailers of our users write.
        if (IsUtf8(bytes))
            return std::string(bytes);
        IconvToUtf8(bytes, "GB18030", out);
    }
    return out;
}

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
    std::string answer;
    int64_t count = 0;
    if (!pop.info("STAT", answer) || !AnswerNumber(answer, 0, count))
        return 0;
    const int64_t number = count - k;
    if (k < 0 || number < 1)
        return 0;
    const std::string numberText = std::to_string(number);
    int64_t size = 0;
    if (!pop.info("LIST " + numberText, answer) || !AnswerNumber(answer, 1, size))
        return 0;
    std::string raw;
    bool tooLarge = size > kMailMaxReadBytes;
    if (!tooLarge) {
        bool overflow = false;
        if (!pop.transfer("/" + numberText, std::string(), raw,
                          static_cast<size_t>(kMailMaxReadBytes) + kReadSlack, &overflow)) {
            if (!overflow)
                return 0;
            // The server handed over more than it listed.
            tooLarge = true;
        }
    }
    if (tooLarge && !pop.transfer("/", "TOP " + numberText + " 0", raw, kMaxHeaderBytes))
        return 0;
    MailFields fields = ParseMailMessage(raw);
    raw.clear();
    if (fields.messageId.empty())
        return 0;
    record->messageId = std::move(fields.messageId);
    record->size = size;
    record->tooLarge = tooLarge;
    if (!tooLarge) {
        record->body = std::move(fields.body);
        record->sender = std::move(fields.sender);
    }
    LogWrite(g_logRun, "正文内容=" + LogEscape(record->body) + ",消息ID=" + LogEscape(record->messageId));
    return 0;
}

} // namespace QxEmail
