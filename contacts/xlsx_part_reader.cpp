// One part of an .xlsx package inflated from the zip within its bounds and
// streamed through expat to a handler, which never sees more than a chunk.
#include "contacts/xlsx_parts.h"

#include <algorithm>
#include <cstring>

using xlsx::kMiB;
using xlsx::XmlHandler;

namespace {

// Past an entry's first MiB, more inflated bytes per compressed byte than
// this is a zip bomb, not a spreadsheet.
constexpr uint64_t kRatioLimit = 100;
// Expat keeps an unfinished token (a tag, a comment) whole; this much input
// without a single event is refused before that buffer grows further.
constexpr uint64_t kTokenLimit = 8 * kMiB;
// Checked in OnStart after the increment, so 64 nested elements pass and the 65th stops the parse.
constexpr int kDepthLimit = 64;
// Each Pump round inflates at most this many bytes into expat's own buffer, so one parse call sees
// at most 256 KiB of new input.
constexpr int kChunk = 256 * 1024;

using xlsx::Local;

// Any event shows expat finished a token, so the run of bytes without one starts again at zero;
// the depth check comes before Start so a too-deep element never reaches the handler.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* h = static_cast<XmlHandler*>(data);
    h->sinceEvent = 0;
    if (++h->depth > kDepthLimit)
        return h->Fail(QStringLiteral("elements nested too deep"));
    h->Start(Local(name), attrs);
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
    auto* h = static_cast<XmlHandler*>(data);
    h->sinceEvent = 0;
    --h->depth;
    h->End(Local(name));
}

void XMLCALL OnText(void* data, const XML_Char* s, int len) {
    auto* h = static_cast<XmlHandler*>(data);
    h->sinceEvent = 0;
    h->Text(s, len);
}

// Comments and processing instructions also reset the count, so many small comments are not
// mistaken for one oversized token.
void XMLCALL OnComment(void* data, const XML_Char*) {
    static_cast<XmlHandler*>(data)->sinceEvent = 0;
}

void XMLCALL OnInstruction(void* data, const XML_Char*, const XML_Char*) {
    static_cast<XmlHandler*>(data)->sinceEvent = 0;
}

// A document type could declare entities that expand without bound; no
// spreadsheet program writes one.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // Fail stops the parser, so XML_ParseBuffer returns an error and Pump reports the handler's
    // failure rather than expat's message.
    static_cast<XmlHandler*>(data)->Fail(QStringLiteral("a DOCTYPE is refused"));
}

void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                      const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<XmlHandler*>(data)->Fail(QStringLiteral("an entity declaration is refused"));
}

} // namespace

// Cuts at the last colon, so "x:row" gives "row"; a name without a colon comes back whole.
std::string_view xlsx::Local(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// Expat's attributes are name/value pairs ending in a null name; the first whose local name
// matches wins, whatever its prefix.
const char* xlsx::Attr(const char** attrs, std::string_view local) {
    for (; attrs[0]; attrs += 2)
        if (Local(attrs[0]) == local)
            return attrs[1];
    return nullptr;
}

bool XlsxWorkbook::PartReader::Locate(const std::string& name, Part& part) {
    // The 2 asks minizip to compare entry names without regard to case.
    if (unzLocateFile(m_zip, name.c_str(), 2) != UNZ_OK)
        return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    part = {name, info.compressed_size};
    return true;
}

bool XlsxWorkbook::PartReader::Read(const Part& part, uint64_t limit, XmlHandler& handler, QString& error) {
    const QString name = QString::fromStdString(part.name);
    unz_file_info64 info{};
    // The entry is located again because another read may have moved the zip's current entry since
    // Locate.
    if (unzLocateFile(m_zip, part.name.c_str(), 2) != UNZ_OK ||
        unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        error = QStringLiteral("the part %1 is missing").arg(name);
        return false;
    }
    // Bit 0 of the zip entry's general-purpose flags marks it encrypted.
    if (info.flag & 1) {
        error = QStringLiteral("the part %1 is encrypted").arg(name);
        return false;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        error =
            QStringLiteral("the part %1 uses compression method %2").arg(name).arg(info.compression_method);
        return false;
    }
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
        error = QStringLiteral("the part %1 cannot be opened").arg(name);
        return false;
    }
    // The compressed stream's position before reading, so Pump can count compressed bytes consumed
    // as the difference.
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(m_zip);
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        unzCloseCurrentFile(m_zip);
        error = QStringLiteral("out of memory");
        return false;
    }
    handler.parser = parser;
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetCommentHandler(parser, OnComment);
    XML_SetProcessingInstructionHandler(parser, OnInstruction);
    XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
    XML_SetEntityDeclHandler(parser, OnEntity);

    const bool ok = Pump(name, limit, start, parser, handler, error);
    XML_ParserFree(parser);
    // Cleared once the parser is freed, so the handler is never left holding a dangling parser.
    handler.parser = nullptr;
    // Closing checks the CRC of an entry read to its end.
    const int closed = unzCloseCurrentFile(m_zip);
    // A CRC error is reported only when the pump succeeded, so the pump's own error is never
    // overwritten.
    if (ok && closed != UNZ_OK) {
        error = QStringLiteral("the part %1 is damaged (CRC)").arg(name);
        return false;
    }
    return ok;
}

bool XlsxWorkbook::PartReader::Pump(const QString& name, uint64_t limit, ZPOS64_T start, XML_Parser parser,
                                    XmlHandler& handler, QString& error) {
    uint64_t inflated = 0;
    uint64_t consumed = 0;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, kChunk);
        if (!buffer) {
            error = QStringLiteral("out of memory reading %1").arg(name);
            return false;
        }
        // A return of zero means the entry is exhausted; that round then tells expat the input is
        // final.
        const int n = unzReadCurrentFile(m_zip, buffer, kChunk);
        if (n < 0) {
            error = QStringLiteral("the part %1 is damaged (%2)").arg(name).arg(n);
            return false;
        }
        inflated += static_cast<uint64_t>(n);
        consumed = unzGetCurrentFileZStreamPos64(m_zip) - start;
        if (inflated > limit) {
            error = QStringLiteral("the part %1 inflates past %2 MiB").arg(name).arg(limit / kMiB);
            return false;
        }
        // Small parts may compress well, so the ratio is checked only past 1 MiB: 2 MiB inflated
        // from 10 KiB gives 2,097,152 > 100 × 10,240, and is refused.
        if (inflated > kMiB && inflated > kRatioLimit * consumed) {
            error = QStringLiteral("the part %1 inflates more than %2-fold").arg(name).arg(kRatioLimit);
            return false;
        }
        // Added before parsing; an event in the chunk resets it, so it only reaches 8 MiB after 32
        // chunks in a row pass with no event at all.
        handler.sinceEvent += static_cast<uint64_t>(n);
        if (XML_ParseBuffer(parser, n, n == 0) != XML_STATUS_OK) {
            if (!handler.failure.isEmpty())
                error = QStringLiteral("%1: %2").arg(name, handler.failure);
            else
                error = QStringLiteral("%1 is no well-formed XML: %2 at line %3")
                            .arg(name, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                            .arg(XML_GetCurrentLineNumber(parser));
            return false;
        }
        if (handler.sinceEvent > kTokenLimit) {
            error = QStringLiteral("%1 holds a token over %2 MiB").arg(name).arg(kTokenLimit / kMiB);
            return false;
        }
        // Progress counts compressed bytes: earlier parts plus this one's, clamped to the total; a
        // callback returning false stops the read.
        if (m_progress && *m_progress &&
            !(*m_progress)(std::min(m_done + static_cast<qint64>(consumed), m_total), m_total)) {
            error = QStringLiteral("stopped");
            return false;
        }
        if (n == 0)
            break;
    }
    // Only parts read to their end add to the running total that later progress calls start from.
    m_done += static_cast<qint64>(consumed);
    return true;
}
