/*
 * Checks .xlsx output with openpyxl and zipfile scripts run through RunSystemPython, which print
 * their result as JSON. ReadXlsx turns each sheet into rows of cell texts, and XlsxParts turns
 * each package member back into its bytes. Both results are std::map keyed by name, so entries
 * come out sorted by name, not in workbook order.
 */
#include "tests/support/xlsx_reader.h"

#include "tests/support/test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// None becomes "", strings stay as they are, and anything else becomes "<typename>": a number 3
// reads "<int>".
const char kReader[] = R"PY(
import json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
out = {}
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows(values_only=True):
        rows.append(["" if v is None else (v if isinstance(v, str) else "<%s>" % type(v).__name__) for v in row])
    out[sheet.title] = rows
sys.stdout.write(json.dumps(out))
)PY";

// Members are base64-encoded because JSON cannot carry raw bytes.
const char kParts[] = R"PY(
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    sys.stdout.write(json.dumps({n: base64.b64encode(z.read(n)).decode() for n in z.namelist()}))
)PY";

} // namespace

std::map<QString, QByteArray> XlsxParts(const QString& path) {
    const QJsonObject parts =
        QJsonDocument::fromJson(RunSystemPython(QString::fromUtf8(kParts), {path})).object();
    // An unreadable file makes the script print nothing, fromJson gives an empty object, and this
    // check marks the test failed.
    EXPECT_FALSE(parts.isEmpty()) << path.toStdString();
    std::map<QString, QByteArray> result;
    for (auto it = parts.begin(); it != parts.end(); ++it)
        result[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    return result;
}

std::map<QString, std::vector<QStringList>> ReadXlsx(const QString& path) {
    const QJsonObject sheets =
        QJsonDocument::fromJson(RunSystemPython(QString::fromUtf8(kReader), {path})).object();
    std::map<QString, std::vector<QStringList>> result;
    for (auto it = sheets.begin(); it != sheets.end(); ++it) {
        std::vector<QStringList>& rows = result[it.key()];
        for (const QJsonValue& row : it.value().toArray()) {
            QStringList cells;
            for (const QJsonValue& cell : row.toArray())
                cells << cell.toString();
            // Only trailing empty cells go: ["a","","b","",""] becomes ["a","","b"], and an
            // all-empty row becomes an empty list that keeps its place.
            while (!cells.isEmpty() && cells.back().isEmpty())
                cells.removeLast();
            rows.push_back(cells);
        }
    }
    return result;
}
