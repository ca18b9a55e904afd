// The .xls reader: the compound-file check over the bytes, then the workbook
// as the import opens it (the check again, FreeXL on what passes) with every
// sheet written out as the CSV file the import reads.
#include "contacts/compound_file.h"
#include "contacts/xls_reader.h"
#include "fuzz/fuzz_sheets.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString why;
    const bool sound = CheckCompoundBytes(reinterpret_cast<const char*>(data), size, why);
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.xls"));
    XlsWorkbook book;
    QString error;
    const bool opened = book.Open(path, error);
    // The file check and the check over the bytes must agree: FreeXL never
    // sees what the bytes were refused for.
    if (opened && !sound)
        std::abort();
    if (opened)
        FuzzWriteEverySheet(book);
    return 0;
}
