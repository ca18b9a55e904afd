#pragma once
// Shared by the workbook targets: every sheet of an opened workbook written
// out as the CSV file the import reads, then thrown away.
#include "contacts/sheet_csv.h"
#include "fuzz/fuzz_input.h"

#include <QFile>

inline void FuzzWriteEverySheet(WorkbookReader& book) {
    const QString csv = FuzzFolder() + QStringLiteral("/sheet.csv");
    const QStringList names = book.SheetNames();
    for (int i = 0; i < names.size(); ++i) {
        SheetCsvWriter out(csv);
        QString error;
        if (out.Begin(error) && book.WriteSheet(i, out, {}, error))
            out.Finish(error);
        QFile::remove(csv);
    }
}
