// The bounded linear scan of a mail before GMime builds anything: parts,
// nesting and header sizes counted against the bounds, header blocks
// unfolded, and the Message-Id of a message that is not taken apart.
#include "channels/mail_message_internal.h"
#include "channels/mail_text_internal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using mail_text::kStopEvery;
using mail_text::Lower;
using mail_text::StartsWithNoCase;

// Lets a unique_ptr release the parsed content type on every return, including the early refusals.
struct ContentTypeDeleter {
    void operator()(GMimeContentType* p) const {
        if (p)
            g_object_unref(p);
    }
};

// One line without its ending, and where the next starts: "ab\r\ncd" at 0 gives "ab" and next 4; a
// last line without "\n" sets next to the end.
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
    // Blanks may stand between the name and the colon; "content-typex:" is refused here because
    // the character after the name is no colon.
    if (i >= line.size() || line[i] != ':')
        return false;
    // The value keeps the blank after the colon.
    value.assign(line.substr(i + 1));
    overLimit = false;
    size_t pos = next;
    // Continuations are joined without their line break but with their leading blank: "a\r\n b"
    // gives "a b".
    while (pos < raw.size() && (raw[pos] == ' ' || raw[pos] == '\t')) {
        size_t after = 0;
        const std::string_view folded = LineAt(raw, pos, after);
        // Only continuations are measured against the limit; the first line's own length is not.
        if (value.size() + folded.size() > limit) {
            overLimit = true;
            return true;
        }
        value.append(folded);
        pos = after;
    }
    return true;
}

} // namespace

namespace mail_text {

MailRefusal CheckBounds(std::string_view raw, const std::function<bool()>& stop, GByteArray* out) {
    std::vector<std::string> open; // declared boundaries, innermost last, "--" in front
    // The mail itself counts as the first part.
    size_t parts = 1;
    bool inHeader = true;
    bool messageNext = false; // the header block declares an attached message
    size_t headerStart = 0;
    size_t lines = 0;
    std::string value;
    // The ending of the last line copied, held back so a folded header line can be joined to it.
    std::string_view pendingEnd;
    const auto append = [out](std::string_view bytes) {
        if (out && !bytes.empty())
            g_byte_array_append(out, reinterpret_cast<const guint8*>(bytes.data()),
                                static_cast<guint>(bytes.size()));
    };
    size_t pos = 0;
    while (pos < raw.size()) {
        // Stop is asked once every kStopEvery lines, not on each line.
        if (++lines % kStopEvery == 0 && stop && stop())
            return MailRefusal::Stopped;
        size_t next = 0;
        const std::string_view line = LineAt(raw, pos, next);
        // A header line that starts with a blank and is not the block's first line is a fold.
        const bool continuation =
            inHeader && pos != headerStart && !line.empty() && (line[0] == ' ' || line[0] == '\t');
        // Dropping the held ending unfolds the copy: out gets "Subject: a b" for "Subject: a\r\n
        // b".
        if (!continuation)
            append(pendingEnd);
        append(line);
        pendingEnd = raw.substr(pos + line.size(), next - pos - line.size());
        if (inHeader) {
            if (line.empty()) {
                // A blank line ends a header block; what follows is body unless this block
                // declared an attached message, whose own header block comes next.
                inHeader = messageNext;
                messageNext = false;
                headerStart = next;
            } else if (next - headerStart > kMailMaxHeaderBytes) {
                return MailRefusal::HeaderSize;
            }
        }
        if (line.size() > 2 && line[0] == '-' && line[1] == '-' && !open.empty()) {
            std::string_view text = line;
            // Trailing blanks after a delimiter are allowed.
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                text.remove_suffix(1);
            // Innermost boundary first.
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
                    // A close delimiter ends its level and every one inside it: with open
                    // {"--a","--b"}, "--a--" leaves it empty.
                    open.resize(level);
                    break;
                }
            }
        }
        bool overLimit = false;
        // Checked on each line the loop reads.
        if (FieldValue(raw, line, next, "content-type", kMailMaxHeaderBytes, value, overLimit)) {
            if (overLimit)
                return MailRefusal::HeaderSize;
            const std::string lower = [&] {
                std::string l = value;
                std::transform(l.begin(), l.end(), l.begin(), [](char ch) { return Lower(ch); });
                return l;
            }();
            // A plain text search first, so GMime parses only types that can nest.
            if (lower.find("multipart") != std::string::npos || lower.find("message") != std::string::npos) {
                std::unique_ptr<GMimeContentType, ContentTypeDeleter> type(
                    g_mime_content_type_parse(nullptr, value.c_str()));
                if (type && g_mime_content_type_is_type(type.get(), "multipart", "*")) {
                    if (++parts > static_cast<size_t>(kMailMaxParts))
                        return MailRefusal::Parts;
                    const char* boundary = g_mime_content_type_get_parameter(type.get(), "boundary");
                    if (boundary && *boundary) {
                        // Stored with the "--" a delimiter line starts with.
                        open.push_back(std::string("--") + boundary);
                        if (open.size() > static_cast<size_t>(kMailMaxDepth))
                            return MailRefusal::Depth;
                    }
                } else if (type && g_mime_content_type_is_type(type.get(), "message", "*")) {
                    // The attached message and what it holds; its own
                    // header block follows this one.
                    messageNext = inHeader;
                    // messageNext was set only when this field sits in a header block, so a body
                    // line opens no header block; the two parts are counted either way.
                    parts += 2;
                    if (parts > static_cast<size_t>(kMailMaxParts))
                        return MailRefusal::Parts;
                }
            }
        }
        pos = next;
    }
    // The last line's ending, which nothing follows.
    append(pendingEnd);
    return MailRefusal::None;
}

// Depth first with an explicit stack; the root counts as 1, and a null root gives 0.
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
    // At most four visits per allowed part, however the tree is shaped.
    while (!stack.empty() && visited++ < static_cast<size_t>(kMailMaxParts) * 4) {
        const Item item = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, item.depth);
        // Returns one past kMailMaxDepth as soon as a branch goes there, without walking the rest.
        if (deepest > kMailMaxDepth)
            break;
        if (GMIME_IS_MULTIPART(item.object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(item.object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i)
                if (GMimeObject* child = g_mime_multipart_get_part(multipart, i))
                    stack.push_back({child, item.depth + 1});
        } else if (GMIME_IS_MESSAGE_PART(item.object)) {
            // An attached message adds a level for its body.
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(item.object));
            if (GMimeObject* part = inner ? g_mime_message_get_mime_part(inner) : nullptr)
                stack.push_back({part, item.depth + 1});
        }
    }
    return deepest;
}

// Reads only the first header block and returns the value untrimmed, with the blank after the
// colon; empty when there is no such field.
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

} // namespace mail_text
