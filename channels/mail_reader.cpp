#include "channels/mail_reader.h"

#include "core/convert.h"
#include "core/curl_handles.h"
#include "core/deployment.h"
#include "core/log.h"

#include <curl/curl.h>
#include <iconv.h>
// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <array>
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
// What the answer lines of one connection may fill (greeting, CAPA, ...).
constexpr size_t kMaxAnswerLines = 64 * 1024;
// The headers of a message read with TOP: the bound and the blank line after.
constexpr size_t kMaxTopBytes = kMailMaxHeaderBytes + 64 * 1024;
// The long loops ask the stop check once per this many lines or bytes.
constexpr size_t kStopEvery = 64 * 1024;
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

// ---- HTML as plain text -----------------------------------------------------------

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

// Where `needle` (lower case) starts in `text` from `from` on, letter case
// aside; npos when nowhere. Linear: the needles are short tag names.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (Lower(text[i]) == needle[0] && StartsWithNoCase(text.substr(i), needle))
            return i;
    return std::string_view::npos;
}

void AppendCodePoint(std::string& out, uint32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The named character references mailers write.
uint32_t NamedEntity(std::string_view name) {
    static const struct {
        const char* name;
        uint32_t code;
    } kNames[] = {
        {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
        {"nbsp", 0xA0},     {"iexcl", 0xA1},    {"cent", 0xA2},     {"pound", 0xA3},    {"curren", 0xA4},
        {"yen", 0xA5},      {"brvbar", 0xA6},   {"sect", 0xA7},     {"uml", 0xA8},      {"copy", 0xA9},
        {"ordf", 0xAA},     {"laquo", 0xAB},    {"not", 0xAC},      {"shy", 0xAD},      {"reg", 0xAE},
        {"macr", 0xAF},     {"deg", 0xB0},      {"plusmn", 0xB1},   {"sup2", 0xB2},     {"sup3", 0xB3},
        {"acute", 0xB4},    {"micro", 0xB5},    {"para", 0xB6},     {"middot", 0xB7},   {"cedil", 0xB8},
        {"sup1", 0xB9},     {"ordm", 0xBA},     {"raquo", 0xBB},    {"frac14", 0xBC},   {"frac12", 0xBD},
        {"frac34", 0xBE},   {"iquest", 0xBF},   {"times", 0xD7},    {"divide", 0xF7},   {"ensp", 0x2002},
        {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"ndash", 0x2013},
        {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},
        {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},
        {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
        {"euro", 0x20AC},   {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},
        {"darr", 0x2193},   {"harr", 0x2194},   {"le", 0x2264},     {"ge", 0x2265},     {"ne", 0x2260},
        {"asymp", 0x2248},  {"infin", 0x221E},  {"minus", 0x2212},  {"radic", 0x221A},  {"sum", 0x2211},
        {"loz", 0x25CA},    {"spades", 0x2660}, {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666},
        {"Agrave", 0xC0},   {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3},   {"Auml", 0xC4},
        {"Aring", 0xC5},    {"AElig", 0xC6},    {"Ccedil", 0xC7},   {"Egrave", 0xC8},   {"Eacute", 0xC9},
        {"Ecirc", 0xCA},    {"Euml", 0xCB},     {"Igrave", 0xCC},   {"Iacute", 0xCD},   {"Icirc", 0xCE},
        {"Iuml", 0xCF},     {"ETH", 0xD0},      {"Ntilde", 0xD1},   {"Ograve", 0xD2},   {"Oacute", 0xD3},
        {"Ocirc", 0xD4},    {"Otilde", 0xD5},   {"Ouml", 0xD6},     {"Oslash", 0xD8},   {"Ugrave", 0xD9},
        {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Uuml", 0xDC},     {"Yacute", 0xDD},   {"THORN", 0xDE},
        {"szlig", 0xDF},    {"agrave", 0xE0},   {"aacute", 0xE1},   {"acirc", 0xE2},    {"atilde", 0xE3},
        {"auml", 0xE4},     {"aring", 0xE5},    {"aelig", 0xE6},    {"ccedil", 0xE7},   {"egrave", 0xE8},
        {"eacute", 0xE9},   {"ecirc", 0xEA},    {"euml", 0xEB},     {"igrave", 0xEC},   {"iacute", 0xED},
        {"icirc", 0xEE},    {"iuml", 0xEF},     {"eth", 0xF0},      {"ntilde", 0xF1},   {"ograve", 0xF2},
        {"oacute", 0xF3},   {"ocirc", 0xF4},    {"otilde", 0xF5},   {"ouml", 0xF6},     {"oslash", 0xF8},
        {"ugrave", 0xF9},   {"uacute", 0xFA},   {"ucirc", 0xFB},    {"uuml", 0xFC},     {"yacute", 0xFD},
        {"thorn", 0xFE},    {"yuml", 0xFF},
    };
    for (const auto& entry : kNames)
        if (name == entry.name)
            return entry.code;
    return 0;
}

// Tags that start and end a block: their text stands on lines of its own.
bool IsBlockTag(std::string_view name) {
    static const char* const kBlocks[] = {
        "p",     "div",    "h1",         "h2",       "h3",      "h4",         "h5",     "h6",     "ul",
        "ol",    "li",     "dl",         "dt",       "dd",      "tr",         "td",     "th",     "hr",
        "table", "tbody",  "thead",      "tfoot",    "caption", "blockquote", "pre",    "center", "address",
        "form",  "body",   "html",       "section",  "article", "header",     "footer", "nav",    "aside",
        "main",  "figure", "figcaption", "fieldset", "legend"};
    for (const char* block : kBlocks)
        if (name == block)
            return true;
    return false;
}

// Tags whose content is not text a reader sees (the head holds nothing
// else a reader sees: its meta and link tags are dropped as tags).
bool IsSkippedTag(std::string_view name) {
    return name == "style" || name == "script" || name == "title" || name == "template";
}

class HtmlText {
public:
    explicit HtmlText(const std::function<bool()>& stop) : m_stop(stop) {}

    bool run(std::string_view html) {
        m_out.reserve(html.size());
        size_t nextCheck = kStopEvery;
        size_t i = 0;
        while (i < html.size()) {
            if (i >= nextCheck) {
                if (m_stop && m_stop())
                    return false;
                nextCheck = i + kStopEvery;
            }
            const char c = html[i];
            if (c == '<') {
                i = tag(html, i);
            } else if (c == '&') {
                i = reference(html, i);
            } else if (IsBlank(c) && m_pre == 0) {
                m_space = true;
                ++i;
            } else if (IsBlank(c)) {
                if (c == '\n')
                    lineBreak();
                else if (c != '\r')
                    text(std::string_view(&html[i], 1));
                ++i;
            } else if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < html.size() &&
                       static_cast<unsigned char>(html[i + 1]) == 0xA0) {
                // A no-break space is kept, one for one, as a plain space.
                text(" ");
                i += 2;
            } else {
                size_t end = i + 1;
                while (end < html.size() && html[end] != '<' && html[end] != '&' && !IsBlank(html[end]) &&
                       static_cast<unsigned char>(html[end]) != 0xC2)
                    ++end;
                text(html.substr(i, end - i));
                i = end;
            }
        }
        return true;
    }

    std::string take() { return std::move(m_out); }

private:
    void text(std::string_view piece) {
        if (m_block && !m_out.empty() && m_out.back() != '\n')
            m_out += '\n';
        else if (m_space && !m_out.empty() && m_out.back() != '\n')
            m_out += ' ';
        m_block = false;
        m_space = false;
        m_out.append(piece);
    }

    void block() {
        m_block = true;
        m_space = false;
    }

    void lineBreak() {
        if (m_block && !m_out.empty() && m_out.back() != '\n')
            m_out += '\n';
        m_block = false;
        m_space = false;
        m_out += '\n';
    }

    // `&...;` at `at`; returns where the text goes on.
    size_t reference(std::string_view html, size_t at) {
        // The longest reference is short: a search further on would make a
        // run of "&" without ";" quadratic.
        const size_t semi = html.substr(0, std::min(html.size(), at + 34)).find(';', at + 1);
        if (semi == std::string_view::npos) {
            text("&");
            return at + 1;
        }
        const std::string_view name = html.substr(at + 1, semi - at - 1);
        uint32_t code = 0;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            bool ok = !digits.empty();
            uint64_t value = 0;
            for (const char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && Lower(d) >= 'a' && Lower(d) <= 'f')
                    v = Lower(d) - 'a' + 10;
                if (v < 0) {
                    ok = false;
                    break;
                }
                value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(v), 0x110000);
            }
            if (!ok) {
                text("&");
                return at + 1;
            }
            code = value == 0 ? 0xFFFD : static_cast<uint32_t>(value);
        } else {
            code = NamedEntity(name);
            if (code == 0) {
                text("&");
                return at + 1;
            }
        }
        if (code == 0xA0) {
            text(" ");
        } else if (code == ' ' || code == '\t' || code == '\n' || code == '\r') {
            if (m_pre == 0)
                m_space = true;
            else if (code == '\n')
                lineBreak();
            else if (code != '\r')
                text(std::string(1, static_cast<char>(code)));
        } else {
            std::string bytes;
            AppendCodePoint(bytes, code);
            text(bytes);
        }
        return semi + 1;
    }

    // The tag, comment or declaration at `at`; returns where the text goes on.
    size_t tag(std::string_view html, size_t at) {
        const std::string_view rest = html.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            const size_t end = html.find("-->", at + 4);
            return end == std::string_view::npos ? html.size() : end + 3;
        }
        size_t i = at + 1;
        const bool closing = i < html.size() && html[i] == '/';
        if (closing)
            ++i;
        const size_t nameStart = i;
        // A tag name starts with a letter: "2<3" is text.
        if (i < html.size() && !std::isalpha(static_cast<unsigned char>(html[i])) && html[i] != '!' &&
            html[i] != '?') {
            text("<");
            return at + 1;
        }
        while (i < html.size() &&
               (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-' || html[i] == ':'))
            ++i;
        if (i == nameStart && (i >= html.size() || (html[i] != '!' && html[i] != '?'))) {
            // "<" that starts no tag ("a < b") is text.
            text("<");
            return at + 1;
        }
        std::string name(html.substr(nameStart, i - nameStart));
        std::transform(name.begin(), name.end(), name.begin(), [](char ch) { return Lower(ch); });
        // To the ">" that ends the tag, past quoted attribute values.
        char quote = 0;
        while (i < html.size()) {
            const char ch = html[i];
            if (quote) {
                if (ch == quote)
                    quote = 0;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '>') {
                break;
            }
            ++i;
        }
        const size_t after = i < html.size() ? i + 1 : html.size();
        if (name.empty())
            return after; // <!DOCTYPE ...>, <?xml ...?>
        if (!closing && IsSkippedTag(name)) {
            const size_t end = FindNoCase(html, "</" + name, after);
            if (end == std::string_view::npos)
                return html.size();
            const size_t close = html.find('>', end);
            return close == std::string_view::npos ? html.size() : close + 1;
        }
        if (name == "br") {
            lineBreak();
        } else if (name == "pre") {
            block();
            m_pre = closing ? std::max(0, m_pre - 1) : m_pre + 1;
        } else if (IsBlockTag(name)) {
            block();
        }
        return after;
    }

    const std::function<bool()>& m_stop;
    std::string m_out;
    bool m_block = false; // a block ended or began: the next text starts a line
    bool m_space = false; // blanks seen since the last text
    int m_pre = 0;        // inside <pre>: blanks as written
};

// ---- the bounds of a message --------------------------------------------------------

struct ContentTypeDeleter {
    void operator()(GMimeContentType* p) const {
        if (p)
            g_object_unref(p);
    }
};

std::string_view LineAt(std::string_view raw, size_t pos, size_t& next) {
    size_t end = raw.find('\n', pos);
    next = end == std::string_view::npos ? raw.size() : end + 1;
    if (end == std::string_view::npos)
        end = raw.size();
    if (end > pos && raw[end - 1] == '\r')
        --end;
    return raw.substr(pos, end - pos);
}

// The value of the header field `name` (lower case) when `line` starts it:
// the rest of the line and its folded continuations, unfolded. `limit`
// bounds what is gathered; false when `line` is another field.
bool FieldValue(std::string_view raw, std::string_view line, size_t next, std::string_view name, size_t limit,
                std::string& value, bool& overLimit) {
    if (!StartsWithNoCase(line, name))
        return false;
    size_t i = name.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i >= line.size() || line[i] != ':')
        return false;
    value.assign(line.substr(i + 1));
    overLimit = false;
    size_t pos = next;
    while (pos < raw.size() && (raw[pos] == ' ' || raw[pos] == '\t')) {
        size_t after = 0;
        const std::string_view folded = LineAt(raw, pos, after);
        if (value.size() + folded.size() > limit) {
            overLimit = true;
            return true;
        }
        value.append(folded);
        pos = after;
    }
    return true;
}

// One pass over the bytes, before GMime builds anything: the parts it would
// build (each boundary line of a declared boundary, each multipart and each
// attached message), the boundaries open at once, and the size of each
// header block (the message's own, each part's and each attached
// message's). A declaration or boundary line inside a text counts as well:
// more is counted than GMime builds, never less.
// The message is copied to `out` with its header blocks unfolded (the line
// end before a continuation line dropped, as RFC 5322 reads them): GMime
// grows a header field line by line, which costs time quadratic in the
// field's length wherever the allocator cannot grow a block in place.
MailRefusal CheckBounds(std::string_view raw, const std::function<bool()>& stop, GByteArray* out) {
    std::vector<std::string> open; // declared boundaries, innermost last, "--" in front
    size_t parts = 1;
    bool inHeader = true;
    bool messageNext = false; // the header block declares an attached message
    size_t headerStart = 0;
    size_t lines = 0;
    std::string value;
    std::string_view pendingEnd;
    const auto append = [out](std::string_view bytes) {
        if (out && !bytes.empty())
            g_byte_array_append(out, reinterpret_cast<const guint8*>(bytes.data()),
                                static_cast<guint>(bytes.size()));
    };
    size_t pos = 0;
    while (pos < raw.size()) {
        if (++lines % kStopEvery == 0 && stop && stop())
            return MailRefusal::Stopped;
        size_t next = 0;
        const std::string_view line = LineAt(raw, pos, next);
        const bool continuation =
            inHeader && pos != headerStart && !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continuation)
            append(pendingEnd);
        append(line);
        pendingEnd = raw.substr(pos + line.size(), next - pos - line.size());
        if (inHeader) {
            if (line.empty()) {
                inHeader = messageNext;
                messageNext = false;
                headerStart = next;
            } else if (next - headerStart > kMailMaxHeaderBytes) {
                return MailRefusal::HeaderSize;
            }
        }
        if (line.size() > 2 && line[0] == '-' && line[1] == '-' && !open.empty()) {
            std::string_view text = line;
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                text.remove_suffix(1);
            for (size_t level = open.size(); level-- > 0;) {
                const std::string& boundary = open[level];
                if (text == boundary) {
                    if (++parts > static_cast<size_t>(kMailMaxParts))
                        return MailRefusal::Parts;
                    inHeader = true;
                    headerStart = next;
                    break;
                }
                if (text.size() == boundary.size() + 2 && text.substr(0, boundary.size()) == boundary &&
                    text.substr(boundary.size()) == "--") {
                    open.resize(level);
                    break;
                }
            }
        }
        bool overLimit = false;
        if (FieldValue(raw, line, next, "content-type", kMailMaxHeaderBytes, value, overLimit)) {
            if (overLimit)
                return MailRefusal::HeaderSize;
            const std::string lower = [&] {
                std::string l = value;
                std::transform(l.begin(), l.end(), l.begin(), [](char ch) { return Lower(ch); });
                return l;
            }();
            if (lower.find("multipart") != std::string::npos || lower.find("message") != std::string::npos) {
                std::unique_ptr<GMimeContentType, ContentTypeDeleter> type(
                    g_mime_content_type_parse(nullptr, value.c_str()));
                if (type && g_mime_content_type_is_type(type.get(), "multipart", "*")) {
                    if (++parts > static_cast<size_t>(kMailMaxParts))
                        return MailRefusal::Parts;
                    const char* boundary = g_mime_content_type_get_parameter(type.get(), "boundary");
                    if (boundary && *boundary) {
                        open.push_back(std::string("--") + boundary);
                        if (open.size() > static_cast<size_t>(kMailMaxDepth))
                            return MailRefusal::Depth;
                    }
                } else if (type && g_mime_content_type_is_type(type.get(), "message", "*")) {
                    // The attached message and what it holds; its own
                    // header block follows this one.
                    messageNext = inHeader;
                    parts += 2;
                    if (parts > static_cast<size_t>(kMailMaxParts))
                        return MailRefusal::Parts;
                }
            }
        }
        pos = next;
    }
    append(pendingEnd);
    return MailRefusal::None;
}

// The nesting of the tree GMime built (multiparts and attached messages).
int TreeDepth(GMimeObject* root) {
    struct Item {
        GMimeObject* object;
        int depth;
    };
    std::vector<Item> stack;
    if (root)
        stack.push_back({root, 1});
    int deepest = 0;
    size_t visited = 0;
    while (!stack.empty() && visited++ < static_cast<size_t>(kMailMaxParts) * 4) {
        const Item item = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, item.depth);
        if (deepest > kMailMaxDepth)
            break;
        if (GMIME_IS_MULTIPART(item.object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(item.object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i)
                if (GMimeObject* child = g_mime_multipart_get_part(multipart, i))
                    stack.push_back({child, item.depth + 1});
        } else if (GMIME_IS_MESSAGE_PART(item.object)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(item.object));
            if (GMimeObject* part = inner ? g_mime_message_get_mime_part(inner) : nullptr)
                stack.push_back({part, item.depth + 1});
        }
    }
    return deepest;
}

// The Message-Id of a message that is not taken apart: the field in its
// top header, unfolded. Linear; the text is cut later.
std::string ScanMessageId(std::string_view raw) {
    std::string value;
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t next = 0;
        const std::string_view line = LineAt(raw, pos, next);
        if (line.empty())
            break;
        bool overLimit = false;
        if (FieldValue(raw, line, next, "message-id", kMailMaxHeaderBytes, value, overLimit))
            return value;
        pos = next;
    }
    return {};
}

// The first text/plain part that is not an attachment, else the first
// text/html one as plain text. Attached messages are not looked into. The
// walk keeps its own stack, so a deep nesting costs no call depth.
std::string BodyOf(GMimeObject* root, const std::function<bool()>& stop) {
    std::vector<GMimeObject*> stack;
    if (root)
        stack.push_back(root);
    GMimePart* html = nullptr;
    // The bounds were checked before the tree was built; this one only
    // keeps the walk finite whatever GMime made of the bytes.
    size_t visited = 0;
    while (!stack.empty() && visited++ < static_cast<size_t>(kMailMaxParts) * 4) {
        GMimeObject* object = stack.back();
        stack.pop_back();
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
                if (GMimeObject* child = g_mime_multipart_get_part(multipart, i))
                    stack.push_back(child);
            continue;
        }
        if (!GMIME_IS_PART(object))
            continue;
        GMimePart* part = GMIME_PART(object);
        if (g_mime_part_is_attachment(part))
            continue;
        GMimeContentType* type = g_mime_object_get_content_type(object);
        if (!type)
            continue;
        if (g_mime_content_type_is_type(type, "text", "plain"))
            return PartText(part);
        if (!html && g_mime_content_type_is_type(type, "text", "html"))
            html = part;
    }
    return html ? MailHtmlToText(PartText(html), stop) : std::string();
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

const char* MailRefusalName(MailRefusal refusal) {
    switch (refusal) {
    case MailRefusal::None:
        return "none";
    case MailRefusal::HeaderSize:
        return "header";
    case MailRefusal::Parts:
        return "parts";
    case MailRefusal::Depth:
        return "depth";
    case MailRefusal::Stopped:
        return "stopped";
    }
    return "?";
}

MailFields ParseMailMessage(std::string_view raw, const std::function<bool()>& stop) {
    InitGMime();
    MailFields fields;
    const auto refuse = [&](MailRefusal why) {
        fields = MailFields();
        fields.refused = why;
        if (why != MailRefusal::Stopped)
            fields.messageId = HeaderText(ScanMessageId(raw));
        return fields;
    };
    GByteArray* unfolded =
        g_byte_array_sized_new(static_cast<guint>(std::min<size_t>(raw.size(), G_MAXUINT)));
    if (const MailRefusal why = CheckBounds(raw, stop, unfolded); why != MailRefusal::None) {
        g_byte_array_unref(unfolded);
        return refuse(why);
    }
    if (stop && stop()) {
        g_byte_array_unref(unfolded);
        return refuse(MailRefusal::Stopped);
    }
    // The stream owns the bytes from here on.
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(unfolded));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GMimeParserOptions* options = g_mime_parser_options_new();
    // Raw 8-bit headers are mostly UTF-8 or, from Chinese mailers, GBK.
    const char* fallback[] = {"UTF-8", "GB18030", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, fallback);
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    g_mime_parser_options_free(options);
    if (!message)
        return fields;
    GMimeObject* root = g_mime_message_get_mime_part(message.get());
    // Attached messages nest without boundaries: the tree tells their depth.
    if (TreeDepth(root) > kMailMaxDepth)
        return refuse(MailRefusal::Depth);
    if (const char* id = g_mime_object_get_header(GMIME_OBJECT(message.get()), "Message-Id"))
        fields.messageId = HeaderText(id);
    fields.sender = HeaderText(SenderOf(message.get()));
    fields.body = Trimmed(BodyOf(root, stop));
    if (stop && stop())
        return refuse(MailRefusal::Stopped);
    return fields;
}

std::string MailHtmlToText(std::string_view html, const std::function<bool()>& stop) {
    HtmlText converter(stop);
    if (!converter.run(html))
        return {};
    return converter.take();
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
    const std::string mailbox =
        UnicodeToUtf8(m_address) + "@" + UnicodeToUtf8(m_server) + ":" + std::to_string(m_port);
    const auto UidKey = [&](const std::string& answer) { return UidKeyOf(answer, mailbox); };
    std::string answer;
    int64_t count = 0;
    if (!pop.info("STAT", answer) || !AnswerNumber(answer, 0, count))
        return 0;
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
