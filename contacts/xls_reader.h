#pragma once
// .xls workbooks: BIFF8 records in the "Workbook" stream of a compound file.
// The stream is read whole (the compound-file check walks its chain first)
// and every length, offset and index in it is checked against the record
// and the stream, so the work and memory stay bounded by the stream's size
// whatever the file claims.
#include "contacts/sheet_csv.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class XlsWorkbook : public WorkbookReader {
public:
    XlsWorkbook() = default;
    ~XlsWorkbook() override = default;
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // Reads the workbook's globals: sheets, shared strings, formats. False
    // with `error` (English, for the run log) for a file that is too large,
    // encrypted, damaged or of an older format than BIFF8.
    bool Open(const QString& path, QString& error);
    // The same over the bytes of a whole file (what a fuzzer calls).
    bool OpenBytes(const char* data, size_t size, QString& error);

    QStringList SheetNames() const override { return m_names; }
    bool WriteSheet(int index, SheetCsvWriter& out, const Progress& progress, QString& error) override;

private:
    bool ReadGlobals(QString& error);

    std::string m_stream;
    QStringList m_names;
    std::vector<uint32_t> m_sheetOffsets; // each sheet's BOF in the stream
    std::string m_strings;                // the shared strings, UTF-8, end to end
    std::vector<uint32_t> m_stringEnds;
    std::vector<bool> m_dateXf;                        // by XF index: the format shows a date
    std::vector<std::vector<std::string>> m_literalXf; // by XF index: LiteralFormatSections
    bool m_date1904 = false;
};

// Whether a compound file holds the streams of an encrypted Office document
// ("EncryptionInfo", "EncryptedPackage") in its directory.
bool IsEncryptedCompoundFile(const QString& path);
