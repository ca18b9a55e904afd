// The .xlsx reader: the workbook opened, then every sheet written out as the
// CSV file the import reads.
#include "contacts/sheet_csv.h"
#include "contacts/xlsx_reader.h"
#include "fuzz/fuzz_input.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.xlsx"));
    const QString csv = FuzzFolder() + QStringLiteral("/sheet.csv");
    XlsxWorkbook book;
    QString error;
    if (book.Open(path, error)) {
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
