// The .xlsx reader: the workbook opened, then every sheet written out as the
// CSV file the import reads.
#include "contacts/xlsx_reader.h"
#include "fuzz/fuzz_sheets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.xlsx"));
    XlsxWorkbook book;
    QString error;
    if (book.Open(path, error))
        FuzzWriteEverySheet(book);
    return 0;
}
