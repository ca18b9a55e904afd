// Taking a mail apart over GMime: its Message-Id, sender and text, within
// the bounds the linear scan checks first.
#include "channels/mail_message_internal.h"
#include "channels/mail_text_internal.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using mail_text::CheckBounds;
using mail_text::HeaderText;
using mail_text::IsUtf8;
using mail_text::ScanMessageId;
using mail_text::TreeDepth;
using mail_text::Trimmed;

// The longest header line RFC 5322 allows; longer Message-Ids and senders
// are cut there.
constexpr size_t kMaxHeaderText = 998;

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

} // namespace

namespace mail_text {

std::string HeaderText(std::string text) {
    if (!IsUtf8(text))
        text = MailTextToUtf8(text, "");
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return CutUtf8(Trimmed(text), kMaxHeaderText);
}

} // namespace mail_text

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
