// The HTML-to-text pass of the mail reader: an HTML body as the plain text
// an SMS carries, in one linear pass.
#include "channels/mail_reader.h"
#include "channels/mail_text_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace {

using mail_text::kStopEvery;
using mail_text::Lower;
using mail_text::StartsWithNoCase;

// The blanks HTML collapses; a vertical tab is not among them and counts as text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where `needle` (lower case) starts in `text` from `from` on, letter case
// aside; npos when nowhere. Linear: the needles are short tag names.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    // An empty needle matches nowhere.
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    // The first letter is compared before the full match to keep the scan cheap.
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (Lower(text[i]) == needle[0] && StartsWithNoCase(text.substr(i), needle))
            return i;
    return std::string_view::npos;
}

void AppendCodePoint(std::string& out, uint32_t c) {
    // Zero, values past U+10FFFF and surrogate halves become U+FFFD.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    // Standard UTF-8 lengths: U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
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
    // Names compare case-sensitively: "Eacute" and "eacute" differ, and "AMP" is unknown.
    for (const auto& entry : kNames)
        if (name == entry.name)
            return entry.code;
    // Zero marks an unknown name; no entry maps to zero.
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
    // Looked up linearly; names arrive here already lower-cased.
    for (const char* block : kBlocks)
        if (name == block)
            return true;
    return false;
}

// Tags whose content is not text a reader sees (the head holds nothing
// else a reader sees: its meta and link tags are dropped as tags).
bool IsSkippedTag(std::string_view name) {
    // Their content is dropped whole, not just the tags.
    return name == "style" || name == "script" || name == "title" || name == "template";
}

// Converts in one pass, holding separators back: a block boundary or a run of blanks only sets a
// flag, and text() writes at most one newline or one space before the next text, so blocks and
// blanks add nothing at the start or end of the output.
class HtmlText {
public:
    // Keeps a reference to stop, so the function object must outlive the converter; MailHtmlToText
    // keeps both within its own call.
    explicit HtmlText(const std::function<bool()>& stop) : m_stop(stop) {}

    bool run(std::string_view html) {
        m_out.reserve(html.size());
        // Stop is asked each time the loop has moved at least kStopEvery bytes past the last
        // check.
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
                // Outside <pre> any run of blanks, line breaks included, becomes one pending
                // space.
                m_space = true;
                ++i;
            } else if (IsBlank(c)) {
                // Inside <pre> a newline breaks the line, a carriage return is dropped and tabs
                // and spaces are kept.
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
                // Takes the run up to the next byte that needs its own branch, so plain text is
                // appended in pieces, not byte by byte.
                size_t end = i + 1;
                while (end < html.size() && html[end] != '<' && html[end] != '&' && !IsBlank(html[end]) &&
                       static_cast<unsigned char>(html[end]) != 0xC2)
                    ++end;
                text(html.substr(i, end - i));
                i = end;
            }
        }
        // False only when stop asked to end.
        return true;
    }

    // Moves the text out; the converter holds nothing after it.
    std::string take() { return std::move(m_out); }

private:
    void text(std::string_view piece) {
        // A pending block wins over a pending space, and neither is written at the start of the
        // output or after a newline: "<p>a</p> <p>b</p>" gives "a\nb".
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
        // A block boundary swallows blanks seen before it.
        m_space = false;
    }

    // Always writes its newline, so "<br><br>" gives an empty line and a <br> at the start gives a
    // leading newline.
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
        // Only the 33 bytes after "&" are searched for ";"; with none there, a bare "&" is written
        // as text and what follows reads as ordinary text.
        if (semi == std::string_view::npos) {
            text("&");
            return at + 1;
        }
        const std::string_view name = html.substr(at + 1, semi - at - 1);
        uint32_t code = 0;
        // A name starting "#" is numeric: decimal, or hex after "x" or "X".
        if (name.size() > 1 && name[0] == '#') {
            // "&#x41;" and "&#65;" both give code 0x41.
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
                // Clamped at 0x110000, so the sum cannot overflow and any value past U+10FFFF ends
                // as U+FFFD in AppendCodePoint.
                value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(v), 0x110000);
            }
            // "&#12a;" or "&#x;" is no reference: "&" is written as text and the rest reads on as
            // text.
            if (!ok) {
                text("&");
                return at + 1;
            }
            // "&#0;" gives U+FFFD.
            code = value == 0 ? 0xFFFD : static_cast<uint32_t>(value);
        } else {
            // Anything else must be a known name from the table.
            code = NamedEntity(name);
            if (code == 0) {
                text("&");
                return at + 1;
            }
        }
        // A no-break space given as a reference is written as a plain space, like the literal one.
        if (code == 0xA0) {
            text(" ");
        } else if (code == ' ' || code == '\t' || code == '\n' || code == '\r') {
            // Blank references behave like blanks typed in the text.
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
        // A comment is dropped up to "-->"; one that never closes drops the rest of the input.
        if (rest.substr(0, 4) == "<!--") {
            // The search starts after "<!--", so "<!-->" does not close itself.
            const size_t end = html.find("-->", at + 4);
            return end == std::string_view::npos ? html.size() : end + 3;
        }
        size_t i = at + 1;
        // A closing tag differs only for pre, whose nesting it lowers, and for skipped tags, which
        // only an opening tag starts.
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
        // Also reached when the input ends right after "<" or "</": that "<" is written as text
        // and the rest follows as text.
        if (i == nameStart && (i >= html.size() || (html[i] != '!' && html[i] != '?'))) {
            // "<" that starts no tag ("a < b") is text.
            text("<");
            return at + 1;
        }
        // Names are matched in lower case: "<BR>" works like "<br>".
        std::string name(html.substr(nameStart, i - nameStart));
        std::transform(name.begin(), name.end(), name.begin(), [](char ch) { return Lower(ch); });
        // To the ">" that ends the tag, past quoted attribute values.
        char quote = 0;
        // A ">" inside a quoted attribute value does not end the tag; a tag that never ends
        // swallows the rest of the input.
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
        // The whole element goes, content included, up to the first "</" plus its name in any case
        // and on to the next ">"; without one, the rest of the input goes.
        if (!closing && IsSkippedTag(name)) {
            const size_t end = FindNoCase(html, "</" + name, after);
            if (end == std::string_view::npos)
                return html.size();
            const size_t close = html.find('>', end);
            return close == std::string_view::npos ? html.size() : close + 1;
        }
        if (name == "br") {
            // Both <br> and </br> break the line.
            lineBreak();
        } else if (name == "pre") {
            block();
            // Nesting is counted so only the outermost </pre> restores collapsing; a stray </pre>
            // cannot drive it below zero.
            m_pre = closing ? std::max(0, m_pre - 1) : m_pre + 1;
        } else if (IsBlockTag(name)) {
            // Opening and closing tags alike separate blocks.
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

} // namespace

std::string MailHtmlToText(std::string_view html, const std::function<bool()>& stop) {
    HtmlText converter(stop);
    // A stopped conversion gives an empty string, the same as an empty body.
    if (!converter.run(html))
        return {};
    return converter.take();
}
