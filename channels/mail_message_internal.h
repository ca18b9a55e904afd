#pragma once
// The steps of taking a mail apart that its files share: the linear scan
// against the bounds before GMime builds anything, and the header texts the
// POP3 reader writes into its record too. Not for callers.
#include "channels/mail_reader.h"

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <functional>
#include <string>
#include <string_view>

namespace mail_text {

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
MailRefusal CheckBounds(std::string_view raw, const std::function<bool()>& stop, GByteArray* out);

// The nesting of the tree GMime built (multiparts and attached messages).
int TreeDepth(GMimeObject* root);

// The Message-Id of a message that is not taken apart: the field in its
// top header, unfolded. Linear; the text is cut later.
std::string ScanMessageId(std::string_view raw);

// A header text made fit for the record: valid UTF-8, one line, bounded.
std::string HeaderText(std::string text);

} // namespace mail_text
