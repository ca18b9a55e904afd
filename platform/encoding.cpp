/*
 * Converts between UTF-16 and code page 936 bytes with two lookup tables. BuildTables fills them
 * once per process by asking iconv about the byte 0x80 and every lead/trail pair, so later
 * conversions are plain array reads. ToGbk and FromGbk do the work. ToGb18030 and FromGb18030 hand
 * the stretches GBK covers to them and call iconv one character at a time for the rest, with a
 * second table, built on first use, for two-byte codes GB18030 reads differently. GbkCharLength
 * repeats FromGbk's pairing rule, and DecodeText picks UTF-8 whenever IsValidUtf8 accepts the
 * bytes.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace enc {
namespace {

// encode is indexed by any 16-bit code unit and holds '?' for units GBK lacks; decode leaves out
// the leads below 0x81, so lead 0x81 with trail 0x40 sits at index 0x0140 and the last lead 0xFE
// still fits under 0x8000.
struct GbkTables {
    std::array<uint16_t, 0x10000> encode{}; // UTF-16 code unit -> GBK
    std::array<char16_t, 0x8000> decode{};  // (lead-0x80)<<8|trail for lead >= 0x81
    char16_t single80 = u'\uFFFD';          // what the single byte 0x80 means
};

// The tables are heap-allocated and owned by the static in Tables. When CP936 cannot be opened
// only ASCII is filled in, so every other unit encodes to '?' and every pair decodes to U+FFFD.
GbkTables* BuildTables() {
    auto* t = new GbkTables;
    t->encode.fill('?');
    t->decode.fill(u'\uFFFD');
    for (uint32_t c = 0; c < 0x80; ++c)
        t->encode[c] = static_cast<uint16_t>(c);

    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return t;
    // Gives one UTF-16 code unit, or -1 when iconv fails, leaves input unread or writes anything
    // but two bytes; the state is reset before each call so a failed pair cannot affect the next.
    auto decodeOne = [&](const char* in, size_t inLen) -> int {
        char inBuf[2] = {in[0], inLen > 1 ? in[1] : '\0'};
        char outBuf[8];
        char* ip = inBuf;
        char* op = outBuf;
        size_t il = inLen, ol = sizeof outBuf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - outBuf != 2)
            return -1;
        return static_cast<unsigned char>(outBuf[0]) | (static_cast<unsigned char>(outBuf[1]) << 8);
    };
    // The single byte 0x80 is the euro sign in glibc's CP936.
    char b80 = static_cast<char>(0x80);
    int e = decodeOne(&b80, 1);
    if (e >= 0) {
        t->single80 = static_cast<char16_t>(e);
        t->encode[e] = 0x80;
    }
    // The same lead and trail ranges that FromGbk and GbkCharLength accept: 126 leads by 190
    // trails.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            int u = decodeOne(in, 2);
            if (u < 0 || (u >= 0xD800 && u <= 0xDFFF))
                continue;
            // The u != '?' test keeps ASCII '?' on its single byte, because its entry already
            // equals the '?' that marks an empty slot.
            uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
            t->decode[(lead - 0x80) << 8 | trail] = static_cast<char16_t>(u);
            // Keep the first GBK code of a character (iconv maps a few twice).
            if (t->encode[u] == '?' && u != '?')
                t->encode[u] = code;
        }
    }
    iconv_close(cd);
    return t;
}

const GbkTables& Tables() {
    static const std::unique_ptr<GbkTables> tables(BuildTables());
    return *tables;
}

} // namespace

uint16_t GbkOfCodeUnit(char16_t c) {
    if (c < 0x80)
        return c;
    return Tables().encode[c];
}

std::string ToGbk(QStringView text) {
    const auto& t = Tables();
    std::string out;
    out.reserve(static_cast<size_t>(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A valid pair consumes both units and gives one '?'; a lone high surrogate gives '?' too,
        // and a lone low one reaches the table, whose entry is '?'.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i;
            out.push_back('?');
            continue;
        }
        uint16_t g = t.encode[c];
        // Leads are 0x81 or above, so any value over 0xFF is a two-byte code, written lead first;
        // 0x80 and '?' stay single bytes.
        if (g > 0xFF) {
            out.push_back(static_cast<char>(g >> 8));
            out.push_back(static_cast<char>(g & 0xFF));
        } else {
            out.push_back(static_cast<char>(g));
        }
    }
    return out;
}

QString FromGbk(std::string_view bytes) {
    const auto& t = Tables();
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.append(QChar(b));
        } else if (b == 0x80) {
            out.append(QChar(t.single80));
        } else if (b == 0xFF || i + 1 >= bytes.size()) {
            // 0xFF is never a lead, and a lead as the last byte has no trail; either costs one
            // U+FFFD for that one byte.
            out.append(QChar(0xFFFD));
        } else {
            unsigned char trail = static_cast<unsigned char>(bytes[i + 1]);
            char16_t u = (trail >= 0x40 && trail != 0x7F && trail != 0xFF) ? t.decode[(b - 0x80) << 8 | trail]
                                                                           : u'\uFFFD';
            // Example: 0x81 then 0x30 (below 0x40) yields U+FFFD and then '0'. An invalid pair
            // whose trail is 0x80 or above falls through and is consumed whole as one U+FFFD.
            if (u == u'\uFFFD' && trail < 0x80) {
                // An invalid pair: only the lead byte is lost, the ASCII byte stays.
                out.append(QChar(0xFFFD));
                continue;
            }
            out.append(QChar(u));
            ++i;
        }
    }
    return out;
}

namespace {

// One character through glibc's GB18030 tables (only for the characters GBK
// lacks, so rarely); empty when it has none.
std::string Gb18030Convert(const char* to, const char* from, const char* bytes, size_t n) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    char in[8];
    char out[8];
    // At most eight bytes go in and come out, enough for one four-byte code or one UTF-16
    // surrogate pair; input left unconverted makes the result empty.
    std::memcpy(in, bytes, std::min(n, sizeof in));
    char* ip = in;
    char* op = out;
    size_t il = std::min(n, sizeof in), ol = sizeof out;
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
    iconv_close(cd);
    return ok ? std::string(out, static_cast<size_t>(op - out)) : std::string();
}

bool IsGb18030Digit(unsigned char b) {
    return b >= 0x30 && b <= 0x39;
}

bool IsGb18030Lead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

} // namespace

// Collects a run of units ToGbk can encode and flushes it only when a unit needs iconv. Example:
// 'a', a surrogate pair, 'b': 'a' joins the run; the pair flushes "a" through ToGbk, sends its
// four UTF-16 bytes to iconv, moves i onto the low half and restarts the run at 'b', which the
// last flush encodes.
std::string ToGb18030(QStringView text) {
    const auto& t = Tables();
    std::string out;
    out.reserve(static_cast<size_t>(text.size()) * 2);
    qsizetype run = 0; // the start of the characters GBK holds
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
        if (!pair && (c < 0x80 || t.encode[c] != '?' || QChar::isSurrogate(c)))
            continue;
        out += ToGbk(text.sliced(run, i - run));
        const qsizetype units = pair ? 2 : 1;
        const std::string four = Gb18030Convert("GB18030", "UTF-16LE",
                                                reinterpret_cast<const char*>(text.sliced(i, units).utf16()),
                                                2 * static_cast<size_t>(units));
        out += four.empty() ? std::string("?") : four;
        i += units - 1;
        run = i + 1;
    }
    out += ToGbk(text.sliced(run));
    return out;
}

namespace {

// Two-byte codes that GB18030 gives a character where code page 936 has a
// private-use one or none (䶮 is 0xFE9F): what GB18030 reads there.
const std::array<char16_t, 0x8000>& Gb18030TwoByteOverrides() {
    // Scans only the pairs GBK decodes to U+FFFD or to a private-use unit (U+E000 to U+F8FF), and
    // records GB18030's reading when it is one code unit outside private use; zero marks no
    // override. The static unique_ptr adopts the lambda's raw pointer.
    static const std::unique_ptr<std::array<char16_t, 0x8000>> table([] {
        auto overrides = std::make_unique<std::array<char16_t, 0x8000>>();
        overrides->fill(0);
        const auto& t = Tables();
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char16_t gbk = t.decode[(lead - 0x80) << 8 | trail];
                if (trail == 0x7F || (gbk != u'\uFFFD' && (gbk < 0xE000 || gbk > 0xF8FF)))
                    continue;
                const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::string utf16 = Gb18030Convert("UTF-16LE", "GB18030", in, 2);
                if (utf16.size() != 2)
                    continue;
                const auto u = static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) |
                                                     static_cast<unsigned char>(utf16[1]) << 8);
                if (u != gbk && (u < 0xE000 || u > 0xF8FF))
                    (*overrides)[(lead - 0x80) << 8 | trail] = u;
            }
        }
        return overrides.release();
    }());
    return *table;
}

} // namespace

// Decodes only two patterns itself: lead-digit-lead-digit four-byte codes through iconv, and
// two-byte codes that have an override. All bytes between them are flushed from plain through
// FromGbk, so ordinary GBK text costs no iconv call; the last byte never starts a code here.
QString FromGb18030(std::string_view bytes) {
    const auto& overrides = Gb18030TwoByteOverrides();
    QString out;
    size_t plain = 0; // the start of the bytes FromGbk reads as they are
    for (size_t i = 0; i + 1 < bytes.size();) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
        if (!IsGb18030Lead(b(0))) {
            ++i;
            continue;
        }
        if (!IsGb18030Digit(b(1))) {
            // A two-byte character: its second byte is no lead.
            const char16_t u = b(1) >= 0x40 ? overrides[(b(0) - 0x80) << 8 | b(1)] : 0;
            if (u != 0) {
                out += FromGbk(bytes.substr(plain, i - plain));
                out += QChar(u);
                plain = i + 2;
            }
            i += 2;
            continue;
        }
        // A lead and digit without the full four-byte shape advance one byte only; these bytes
        // stay in the plain stretch for FromGbk.
        if (i + 3 >= bytes.size() || !IsGb18030Lead(b(2)) || !IsGb18030Digit(b(3))) {
            ++i;
            continue;
        }
        const std::string utf16 = Gb18030Convert("UTF-16LE", "GB18030", bytes.data() + i, 4);
        out += FromGbk(bytes.substr(plain, i - plain));
        if (utf16.empty())
            out += QChar(0xFFFD);
        else
            out += QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.data()),
                                      static_cast<qsizetype>(utf16.size() / 2));
        i += 4;
        plain = i;
    }
    out += FromGbk(bytes.substr(plain));
    return out;
}

// Mirrors FromGbk: 0x80 and 0xFF are single bytes, a trail of 0x80 or above is always taken, and
// an ASCII trail only when the table decodes the pair.
int GbkCharLength(unsigned char lead, unsigned char trail) {
    if (lead <= 0x80 || lead == 0xFF)
        return 1;
    if (trail >= 0x80)
        return 2;
    // An ASCII second byte belongs to the character only when the pair is one.
    if (trail < 0x40 || trail == 0x7F)
        return 1;
    return Tables().decode[(lead - 0x80) << 8 | trail] != u'\uFFFD' ? 2 : 1;
}

// Rejects stray continuation bytes, leads 0xF8 and above, truncated sequences, overlong forms,
// surrogates and code points above U+10FFFF. Example: C0 80 decodes to 0 with len 2, below 0x80,
// so false; ED A0 80 gives 0xD800, a surrogate, so false.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString DecodeText(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return FromGbk(bytes);
}

} // namespace enc
