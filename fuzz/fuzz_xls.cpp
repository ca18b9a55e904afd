// The .xls reader: the compound-file check over the bytes, then the workbook
// as the import opens it (the check again, then the BIFF records of its
// workbook stream) with every sheet written out as the CSV file the import
// reads.
#include "contacts/compound_file.h"
#include "contacts/xls_reader.h"
#include "fuzz/fuzz_sheets.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString why;
    const bool sound = CheckCompoundBytes(reinterpret_cast<const char*>(data), size, why);
    XlsWorkbook book;
    QString error;
    const bool opened = book.OpenBytes(reinterpret_cast<const char*>(data), size, error);
    // The check and the reading agree: no records are read from a file
    // whose structure was refused.
    if (opened && !sound)
        std::abort();
    if (opened)
        FuzzWriteEverySheet(book);
    return 0;
}
