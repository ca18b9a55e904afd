#pragma once
// Shared by the .xlsx reader's files; not for callers: the size bounds of the
// parts, the XML event handler every part's parser fills, and the reader that
// inflates one part of the package through expat.
#include "contacts/xlsx_reader.h"

#include <QString>

#include <expat.h>
#include <unzip.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace xlsx {

inline constexpr uint64_t kMiB = 1 << 20;
// The small parts: relationships, workbook, styles.
inline constexpr uint64_t kSmallPartLimit = 16 * kMiB;
inline constexpr uint64_t kSharedStringsLimit = 256 * kMiB;
inline constexpr uint64_t kSheetLimit = uint64_t(2) << 30;

// An element or attribute name without its namespace prefix.
std::string_view Local(const char* name);
// The value of the attribute of that local name, or null.
const char* Attr(const char** attrs, std::string_view local);

// One part's events. A handler stops the parse with Fail().
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void Start(std::string_view name, const char** attrs) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(const char*, int) {}

    void Fail(const QString& why) {
        if (failure.isEmpty())
            failure = why;
        XML_StopParser(parser, XML_FALSE);
    }

    XML_Parser parser = nullptr;
    QString failure;
    int depth = 0;
    uint64_t sinceEvent = 0;
};

} // namespace xlsx

// Streams parts of the open zip through expat, counting what it inflates.
class XlsxWorkbook::PartReader {
public:
    PartReader(unzFile zip, const Progress* progress, qint64 total)
        : m_zip(zip), m_progress(progress), m_total(total) {}

    // Finds a part; false when the package has none of that name.
    bool Locate(const std::string& name, Part& part);
    bool Read(const Part& part, uint64_t limit, xlsx::XmlHandler& handler, QString& error);

private:
    bool Pump(const QString& name, uint64_t limit, ZPOS64_T start, XML_Parser parser,
              xlsx::XmlHandler& handler, QString& error);

    unzFile m_zip;
    const Progress* m_progress;
    qint64 m_total;
    qint64 m_done = 0;
};
