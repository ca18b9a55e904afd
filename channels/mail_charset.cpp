// Charset conversion of the mail reader: a mail's text from the charset it
// is labelled with (or guessed, without a label) to UTF-8, through iconv.
#include "channels/mail_reader.h"
#include "channels/mail_text_internal.h"

#include "core/convert.h"

#include <iconv.h>
// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

namespace mail_text {

bool IsUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

} // namespace mail_text

namespace {

using mail_text::IsUtf8;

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

} // namespace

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
