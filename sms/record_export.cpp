#include "sms/record_export.h"

#include "contacts/csv_writer.h"
#include "contacts/xlsx_writer.h"
#include "core/row_source.h"
#include "platform/private_files.h"
#include "platform/stale_temporaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kSheetNameMax = 31;
} // namespace

QString ExportSheetName(const QString& title, int index) {
    QString base = title;
    for (QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        base.replace(bad, QLatin1Char('_'));
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    const QString suffix = index > 0 ? QStringLiteral("(%1)").arg(index + 1) : QString();
    const qsizetype room = kSheetNameMax - suffix.size();
    if (base.size() > room) {
        base.truncate(room);
        if (base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + suffix;
}

namespace {

// Rows between two calls of the progress callback.
constexpr qint64 kProgressEvery = 1024;

// A name next to `path` that nothing uses: the export is written there and
// renamed at the end, so nobody sees half a file under the chosen name.
QString TemporaryPathFor(const QString& path) {
    const QFileInfo target(path);
    for (;;) {
        const QString candidate = target.dir().filePath(
            QStringLiteral(".%1.%2.tmp")
                .arg(target.fileName(), QString::number(QRandomGenerator::global()->generate64(), 36)));
        if (!QFileInfo::exists(candidate)) {
            // The rows are the user's data: until the export is complete
            // the file is the owner's alone (the writers keep its mode).
            CreatePrivateEmptyFile(candidate);
            return candidate;
        }
    }
}

// A temporary file an export of `path` killed half-way left:
// ".<name>.<1 to 13 of 0-9 a-z>.tmp", the names TemporaryPathFor makes.
bool IsTemporaryOf(const QString& name, const QString& fileName) {
    const QString head = QLatin1Char('.') + fileName + QLatin1Char('.');
    const QLatin1String tail(".tmp");
    if (!name.startsWith(head) || !name.endsWith(tail))
        return false;
    const QStringView random = QStringView(name).mid(head.size(), name.size() - head.size() - tail.size());
    if (random.isEmpty() || random.size() > 13)
        return false;
    for (QChar c : random)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    return true;
}

// Removes what a killed export of the same file left beside it, before this
// one writes; the names are random, so nothing else would ever remove them.
void RemoveStaleTemporaries(const QString& path) {
    const QFileInfo target(path);
    const QString fileName = target.fileName();
    RemoveTemporaries(target.absolutePath(),
                      [&](const QString& name) { return IsTemporaryOf(name, fileName); });
}

// Streams the rows into a writer open on `temporary`, then moves the file
// to `path`; `beforeRow` may start a new sheet. Whatever fails (a row that
// cannot be read, a write, the close, the rename) or a stop leaves no file.
template <typename Writer>
RecordExportResult CopyRows(Writer& writer, const QString& temporary, const QString& path, bool started,
                            const RecordRowReader& next, const RecordExportWatch& watch,
                            const std::function<bool()>& beforeRow = {}) {
    RecordExportResult result;
    bool failed = !started;
    QStringList cells;
    while (!failed) {
        if (watch.progress && result.rows % kProgressEvery == 0 &&
            !watch.progress(result.rows, watch.total)) {
            result.stopped = true;
            result.error = QStringLiteral("stopped");
            failed = true;
            break;
        }
        cells.clear();
        const RowStep step = next(cells);
        if (step == RowStep::End)
            break;
        if (step == RowStep::Failed) {
            result.error = QStringLiteral("rows could not be read");
            failed = true;
            break;
        }
        failed = (beforeRow && !beforeRow()) || !writer.AddRow(cells);
        if (!failed)
            ++result.rows;
    }
    if (failed && result.error.isEmpty())
        result.error = writer.ErrorText();
    // A stopped spreadsheet is dropped, not written out first.
    if constexpr (requires { writer.Discard(); }) {
        if (result.stopped)
            writer.Discard();
    }
    const bool written = writer.Close();
    if (!written && result.error.isEmpty())
        result.error = writer.ErrorText();
    if (failed || !written) {
        QFile::remove(temporary);
        return result;
    }
    // Complete, the export is the user's file with the user's usual mode.
    GiveUmaskMode(temporary);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        result.error = QStringLiteral("rename: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temporary);
        return result;
    }
    if (watch.progress)
        watch.progress(result.rows, watch.total);
    result.ok = true;
    return result;
}

} // namespace

RecordExportResult ExportRecordsXlsx(const QString& path, const QString& title, const QStringList& header,
                                     const RecordRowReader& next, unsigned rowsPerSheet,
                                     const RecordExportWatch& watch) {
    const unsigned perSheet =
        rowsPerSheet == 0 || rowsPerSheet > kSheetRowsMax ? kSheetRowsMax : rowsPerSheet;
    RemoveStaleTemporaries(path);
    const QString temporary = TemporaryPathFor(path);
    XlsxWriter writer(temporary);
    int sheet = 0;
    unsigned sheetRows = 0;
    auto startSheet = [&]() {
        if (!writer.AddSheet(ExportSheetName(title, sheet++)) || !writer.AddRow(header))
            return false;
        sheetRows = 1;
        return true;
    };
    const bool started = startSheet();
    return CopyRows(writer, temporary, path, started, next, watch, [&]() {
        // A header-only sheet never takes rows, however small the limit.
        if (sheetRows >= perSheet && perSheet > 1 && !startSheet())
            return false;
        ++sheetRows;
        return true;
    });
}

RecordExportResult ExportRecordsCsv(const QString& path, const QStringList& header,
                                    const RecordRowReader& next, const RecordExportWatch& watch) {
    RemoveStaleTemporaries(path);
    const QString temporary = TemporaryPathFor(path);
    CsvWriter writer(temporary);
    const bool started = writer.AddRow(header);
    return CopyRows(writer, temporary, path, started, next, watch);
}

RecordRowReader RowSourceReader(RowSource& source, std::vector<int> columns, RecordCellText cell) {
    int row = 0;
    return [&source, columns = std::move(columns), cell = std::move(cell), row](QStringList& cells) mutable {
        if (row >= source.Count())
            return RowStep::End;
        source.Load(row);
        if (!source.IsCached(row))
            return RowStep::Failed;
        for (int column : columns) {
            const QString text = source.CellText(row, column);
            cells << (cell ? cell(column, text) : text);
        }
        ++row;
        return RowStep::Row;
    };
}
