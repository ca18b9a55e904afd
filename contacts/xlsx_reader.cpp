// Opening an .xlsx package: its relationships, the workbook part with its
// sheets and date system, and the styles that tell which cells are dates.
#include "contacts/xlsx_parts.h"

#include <QFile>

#include <map>
#include <optional>

using xlsx::Attr;
using xlsx::kSmallPartLimit;
using xlsx::XmlHandler;

namespace {

// The size check comes first so substr never starts before the beginning; an empty tail always
// matches.
bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One entry of a .rels part; external is set only for TargetMode "External", and such targets are
// never resolved to a part.
struct Relationship {
    std::string type;
    std::string target;
    bool external = false;
};

// Gathers the relationships of a .rels part keyed by Id; an entry lacking Id, Type or Target is
// dropped, and a repeated Id keeps the last one.
class RelsHandler : public XmlHandler {
public:
    // Keyed by Id, so iteration runs in Id string order, not in document order.
    std::map<std::string, Relationship> rels;

    void Start(std::string_view name, const char** attrs) override {
        if (name != "Relationship")
            return;
        const char* id = Attr(attrs, "Id");
        const char* type = Attr(attrs, "Type");
        const char* target = Attr(attrs, "Target");
        const char* mode = Attr(attrs, "TargetMode");
        if (id && type && target)
            rels[id] = {type, target, mode && std::string_view(mode) == "External"};
    }
    void End(std::string_view) override {}

    // Matches by the end of the Type URI, so "/styles" matches whatever namespace precedes it.
    // With several of one type, the one with the smallest Id in string order is returned; the
    // pointer stays valid while rels is unchanged.
    const Relationship* ByType(std::string_view tail) const {
        for (const auto& [id, rel] : rels)
            if (EndsWith(rel.type, tail))
                return &rel;
        return nullptr;
    }
};

// Reads the workbook part: sheet names with their relationship ids in workbook order, and the date
// system.
class WorkbookHandler : public XmlHandler {
public:
    struct Entry {
        QString name;
        std::string rel;
    };
    std::vector<Entry> sheets;
    // Set from the last workbookPr seen: "1" or "true" turn it on, any other value or a missing
    // attribute turns it off.
    bool date1904 = false;

    void Start(std::string_view name, const char** attrs) override {
        if (name == "workbookPr") {
            const char* v = Attr(attrs, "date1904");
            date1904 = v && (std::string_view(v) == "1" || std::string_view(v) == "true");
        } else if (name == "sheet") {
            const char* sheetName = Attr(attrs, "name");
            const char* rel = Attr(attrs, "id");
            // A sheet with no name or no id is left out; rel is looked up later in the workbook's
            // own relationships.
            if (sheetName && rel)
                sheets.push_back({QString::fromUtf8(sheetName), rel});
        }
    }
    void End(std::string_view) override {}
};

// Collects the custom number formats by id and, for each cell style in order, its numFmtId, so a
// cell's s index can be looked up by position.
class StylesHandler : public XmlHandler {
public:
    std::map<int, std::string> customFormats;
    std::vector<int> cellFormats; // numFmtId by cellXfs index
    // True between the cellXfs start and end tags, so xf elements of cellStyleXfs, which share the
    // name, are not taken as cell styles.
    bool inCellXfs = false;

    void Start(std::string_view name, const char** attrs) override {
        if (name == "numFmt") {
            const char* id = Attr(attrs, "numFmtId");
            const char* code = Attr(attrs, "formatCode");
            if (id && code)
                customFormats[std::atoi(id)] = code;
        } else if (name == "cellXfs") {
            inCellXfs = true;
        } else if (name == "xf" && inCellXfs) {
            const char* id = Attr(attrs, "numFmtId");
            // An xf without numFmtId counts as format 0 so later indexes keep their position; atoi
            // also gives 0 for text that is no number.
            cellFormats.push_back(id ? std::atoi(id) : 0);
        }
    }
    void End(std::string_view name) override {
        if (name == "cellXfs")
            inCellXfs = false;
    }
};

// A relationship's target as a part name: relative to the folder of the
// part that names it, or from the package root with a leading "/". Targets
// outside the package (external, another scheme, above its root) give none.
std::optional<std::string> ResolveTarget(std::string_view folder, const Relationship& rel) {
    // Backslashes and any colon, as in a scheme such as "http:", are refused before any joining.
    if (rel.external || rel.target.find(':') != std::string::npos ||
        rel.target.find('\\') != std::string::npos)
        return std::nullopt;
    // Example: folder "xl/" and target "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml";
    // target "/xl/styles.xml" gives "xl/styles.xml".
    std::string path = rel.target[0] == '/' ? rel.target.substr(1) : std::string(folder) + rel.target;
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound is inclusive so the last segment, with no slash after it, is still taken; start
    // then passes the end by one and the loop stops.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string segment = path.substr(start, slash - start);
        // ".." drops the previous segment, and one with nothing left to drop climbs above the
        // root: folder "xl/" with "../../a" fails at the second "..". Empty and "." segments, as
        // from "a//b" or "./a", are skipped.
        if (segment == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!segment.empty() && segment != ".") {
            parts.push_back(segment);
        }
        start = slash + 1;
    }
    // A target that reduces to nothing, such as "." from the root, names no part.
    if (parts.empty())
        return std::nullopt;
    std::string name;
    for (const std::string& part : parts)
        name += (name.empty() ? "" : "/") + part;
    return name;
}

// The folder with its trailing slash, "xl/" for "xl/workbook.xml"; a part at the root gives "", so
// targets are joined to it directly.
std::string FolderOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The relationships part of a part: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string RelsOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return FolderOf(part) + "_rels/" + std::string(file) + ".rels";
}

} // namespace

// Open sets m_zip even when it fails later, so the archive is closed here whenever it was opened.
XlsxWorkbook::~XlsxWorkbook() {
    if (m_zip)
        unzClose(m_zip);
}

// Built-in ids (custom false) are judged by id alone against the ranges taken here as built-in
// date and time formats, and the code is ignored; custom codes are scanned for a date or time
// letter.
bool XlsxWorkbook::IsDateFormat(int numFmtId, std::string_view code, bool custom) {
    if (!custom)
        return (numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) ||
               (numFmtId >= 45 && numFmtId <= 47) || (numFmtId >= 50 && numFmtId <= 58);
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        // Quoted text is skipped whole, so "\"d\"0" shows no date; an unclosed quote makes the
        // code count as no date.
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the next character is shown as it stands
        } else {
            // OR with 0x20 folds upper-case letters to lower case, so "YYYY" matches like "yyyy".
            // "yyyy-mm-dd" returns true at its first y, while "#,##0.00" or "General" run through
            // to false.
            switch (c | 0x20) {
            case 'y':
            case 'm':
            case 'd':
            case 'h':
            case 's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

// Reads the package map in order: the root relationships to find the workbook, the workbook for
// its sheets and date system, then the workbook's relationships to resolve each sheet, the shared
// strings and the styles. Only part names and sizes are kept; cells are read later by WriteSheet.
bool XlsxWorkbook::Open(const QString& path, QString& error) {
    m_zip = unzOpen64(QFile::encodeName(path).constData());
    if (!m_zip) {
        error = QStringLiteral("not a zip archive, or a damaged one");
        return false;
    }
    // No progress is reported while opening, so the reader gets no callback and a total of 0.
    PartReader reader(m_zip, nullptr, 0);

    RelsHandler root;
    Part rootRels;
    // Used when the package has no root relationships part; otherwise the officeDocument
    // relationship replaces it.
    std::string workbook = "xl/workbook.xml";
    if (reader.Locate("_rels/.rels", rootRels)) {
        if (!reader.Read(rootRels, kSmallPartLimit, root, error))
            return false;
        const Relationship* office = root.ByType("/officeDocument");
        if (!office) {
            error = QStringLiteral("the package names no workbook");
            return false;
        }
        // Root relationships resolve from the package root, hence the empty folder.
        const std::optional<std::string> target = ResolveTarget("", *office);
        if (!target) {
            error = QStringLiteral("the workbook lies outside the archive");
            return false;
        }
        workbook = *target;
    }
    Part workbookPart;
    if (!reader.Locate(workbook, workbookPart)) {
        error = QStringLiteral("the package holds no workbook part");
        return false;
    }
    WorkbookHandler book;
    if (!reader.Read(workbookPart, kSmallPartLimit, book, error))
        return false;
    m_date1904 = book.date1904;

    RelsHandler rels;
    Part relsPart;
    // Read fills error on its own failures; when Locate fails, error is still as the caller passed
    // it, and the message here is given only if it is empty.
    if (!reader.Locate(RelsOf(workbook), relsPart) || !reader.Read(relsPart, kSmallPartLimit, rels, error)) {
        if (error.isEmpty())
            error = QStringLiteral("the workbook has no relationships");
        return false;
    }
    // Targets in the workbook's relationships are relative to the workbook's folder, such as
    // "xl/".
    const std::string folder = FolderOf(workbook);
    // Resolves a relationship and locates its part, setting error and returning false for a target
    // outside the package or a missing part.
    auto partOf = [&](const Relationship& rel, Part& part) {
        const std::optional<std::string> name = ResolveTarget(folder, rel);
        if (!name) {
            error = QStringLiteral("a relationship points outside the archive: %1")
                        .arg(QString::fromStdString(rel.target));
            return false;
        }
        if (!reader.Locate(*name, part)) {
            error = QStringLiteral("the part %1 is missing").arg(QString::fromStdString(*name));
            return false;
        }
        return true;
    };
    // Only worksheets are kept, in workbook order, so an index into m_sheets counts worksheets
    // alone, not the position among all sheets.
    for (const WorkbookHandler::Entry& entry : book.sheets) {
        const auto rel = rels.rels.find(entry.rel);
        if (rel == rels.rels.end()) {
            error = QStringLiteral("the sheet %1 has no relationship").arg(entry.name);
            return false;
        }
        // Chart sheets and dialog sheets hold no cells to import.
        if (!EndsWith(rel->second.type, "/worksheet"))
            continue;
        Sheet sheet{entry.name, {}};
        if (!partOf(rel->second, sheet.part))
            return false;
        m_sheets.push_back(std::move(sheet));
    }
    // Shared strings and styles are optional; when absent their Part names stay empty, which
    // ReadStyles and ReadSharedStrings take as nothing to read.
    if (const Relationship* strings = rels.ByType("/sharedStrings");
        strings && !partOf(*strings, m_sharedStrings))
        return false;
    if (const Relationship* styles = rels.ByType("/styles"); styles && !partOf(*styles, m_styles))
        return false;
    return true;
}

// Names in m_sheets order, so position i here is the index WriteSheet takes.
QStringList XlsxWorkbook::SheetNames() const {
    QStringList names;
    for (const Sheet& sheet : m_sheets)
        names << sheet.name;
    return names;
}

// Rebuilt on each call so a second WriteSheet does not append to the vectors of the first; with no
// styles part both stay empty and every cell is treated as plain.
bool XlsxWorkbook::ReadStyles(PartReader& reader, QString& error) {
    m_dateStyles.clear();
    m_literalStyles.clear();
    if (m_styles.name.empty())
        return true;
    StylesHandler styles;
    if (!reader.Read(m_styles, kSmallPartLimit, styles, error))
        return false;
    // Both vectors get one entry per cell style, aligned with a cell's s index. A custom format
    // with the same id overrides the built-in one: an xf with numFmtId 164 and code "dd/mm/yyyy"
    // is a date, while one with 14 and no custom entry is judged by id.
    for (int id : styles.cellFormats) {
        const auto custom = styles.customFormats.find(id);
        m_dateStyles.push_back(custom != styles.customFormats.end() ? IsDateFormat(id, custom->second, true)
                                                                    : IsDateFormat(id, {}, false));
        m_literalStyles.push_back(custom != styles.customFormats.end() ? LiteralFormatSections(custom->second)
                                                                       : std::vector<std::string>());
    }
    return true;
}
