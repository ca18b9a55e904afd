// The .xls reader: the compound-file check over the bytes, then the workbook
// as the import opens it (the check again, FreeXL on what passes) with every
// sheet written out as the CSV file the import reads.
#include "contacts/compound_file.h"
#include "contacts/sheet_csv.h"
#include "contacts/xls_reader.h"
#include "fuzz/fuzz_input.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString why;
    const bool sound = CheckCompoundBytes(reinterpret_cast<const char*>(data), size, why);
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.xls"));
    const QString csv = FuzzFolder() + QStringLiteral("/sheet.csv");
    XlsWorkbook book;
    QString error;
    const bool opened = book.Open(path, error);
    // The file check and the check over the bytes must agree: FreeXL never
    // sees what the bytes were refused for.
    if (opened && !sound)
        std::abort();
    if (opened) {
        const QStringList names = book.SheetNames();
        for (int i = 0; i < names.size(); ++i) {
            SheetCsvWriter out(csv);
            QString sheetError;
            if (out.Begin(sheetError) && book.WriteSheet(i, out, {}, sheetError))
                out.Finish(sheetError);
            QFile::remove(csv);
        }
    }
    return 0;
}
