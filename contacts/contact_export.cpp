/*
 * Exports contacts in four steps: read the field list, count the rows, stream the query's rows
 * through a RowSink into "<path>.tmp", and rename that file over the target only on success.
 * CsvSink and XlsxSink give CsvWriter and XlsxWriter one Add, Close and Error interface; XlsxSink
 * repeats the header on each new sheet. ExportContacts calls the progress callback before the
 * first row and after each row. On a stop, query failure or write failure it closes the sink,
 * removes the temporary and returns with the error.
 */
#include "contacts/contact_export.h"

#include "contacts/csv_writer.h"
#include "contacts/xlsx_writer.h"
#include "core/log.h"
#include "core/sql.h"
#include "platform/private_files.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Where the rows go: one face for both formats.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual bool Add(const QStringList& cells) = 0;
    // False when the file is not complete.
    virtual bool Close() = 0;
    virtual QString Error() const = 0;
};

class CsvSink final : public RowSink {
public:
    // The header row is written at once, so the file starts with it even when no contact follows.
    CsvSink(const QString& path, const QStringList& header)
        : m_writer(path, CsvOptions{.crlf = true, .quoteCells = true}) {
        m_writer.AddRow(header);
    }
    bool Add(const QStringList& cells) override { return m_writer.AddRow(cells); }
    bool Close() override { return m_writer.Close(); }
    QString Error() const override { return m_writer.ErrorText(); }

private:
    CsvWriter m_writer;
};

class XlsxSink final : public RowSink {
public:
    XlsxSink(const QString& path, const QStringList& header) : m_writer(path), m_header(header) {
        // The workbook is written only when it closes; a folder that takes
        // no file should fail now, not after a million rows.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            m_failed = true;
            m_error = QStringLiteral("file: %1").arg(probe.errorString());
            return;
        }
        probe.close();
        StartSheet();
    }
    bool Add(const QStringList& cells) override {
        if (m_failed)
            return false;
        // m_sheetRows counts the header, so each sheet takes 65534 contacts. When the count
        // reaches kExportSheetRows, the next row opens Sheet2 with its own header.
        if (m_sheetRows >= kExportSheetRows && !StartSheet())
            return false;
        ++m_sheetRows;
        return m_writer.AddRow(cells);
    }
    bool Close() override {
        // The writer is closed in every case. After a failed probe the result is still false and
        // the probe's error stands.
        const bool written = m_writer.Close();
        if (!m_failed && !written)
            m_error = m_writer.ErrorText();
        return written && !m_failed;
    }
    QString Error() const override { return m_failed ? m_error : m_writer.ErrorText(); }

private:
    bool StartSheet() {
        // Sheets are numbered from 1 in order of creation. The row count restarts at 1 for the
        // header that StartSheet writes.
        ++m_sheets;
        m_sheetRows = 1;
        return m_writer.AddSheet(QStringLiteral("Sheet%1").arg(m_sheets)) && m_writer.AddRow(m_header);
    }

    XlsxWriter m_writer;
    QStringList m_header;
    int m_sheets = 0;
    int m_sheetRows = 0;
    bool m_failed = false;
    QString m_error;
};

qint64 CountRows(sqlite3* db, const QList<qint64>& groups) {
    SqlStatement count(db, ExportCountSql(groups));
    // A failed statement counts as 0 rows; the total only feeds progress and the result, and the
    // export still runs.
    return count.ok() && count.step() == SQLITE_ROW ? count.int64(0) : 0;
}

} // namespace

std::vector<ExportField> ReadExportFields(sqlite3* db) {
    std::vector<ExportField> fields;
    SqlStatement st(db, "SELECT name,nameOfValue,fieldID FROM fieldDisplay WHERE inUse=1 ORDER BY fieldID");
    // rc starts as the prepare result when the statement failed, so the check after the loop logs
    // a failed prepare as well as a failed step.
    int rc = st.ok() ? SQLITE_ROW : st.prepareResult();
    while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
        const std::string column = st.text(1);
        if (column >= std::string("z"))
            continue;
        // The column name goes into the statement as it stands, so it must
        // name a column of ContactList and nothing else.
        if (!IsTableColumn(db, "ContactList", column)) {
            LogWriteString(g_logRun, QStringLiteral("ERROR,导出联系人: 字段%1的列名无效").arg(st.int64(2)));
            continue;
        }
        fields.push_back({st.qtext(0), QString::fromStdString(column)});
    }
    if (rc != SQLITE_DONE)
        LogSqlError(SqlErrorText(db), rc, "查询联系人字段时出错了");
    return fields;
}

std::string ExportCountSql(const QList<qint64>& groups) {
    if (groups.isEmpty())
        return "select count(mobileNum) from contactList";
    std::string ids;
    // Ids are integers written by std::to_string, so they enter the SQL without quoting: {3, 5}
    // gives "in(3,5)".
    for (qint64 id : groups) {
        if (!ids.empty())
            ids += ',';
        ids += std::to_string(id);
    }
    return "select count(mobileNum) from contactList where groupID in(" + ids + ")";
}

std::string ExportContactsSql(const std::vector<ExportField>& fields, const QList<qint64>& groups) {
    std::string columns;
    for (const ExportField& f : fields) {
        if (!columns.empty())
            columns += ',';
        columns += f.column.toStdString();
    }
    std::string sql = "SELECT " + columns + " FROM contactList a WHERE 1=1 ";
    if (!groups.isEmpty()) {
        std::string condition;
        for (qint64 id : groups)
            condition += " a.groupID=" + std::to_string(id) + " OR";
        // Drops the "OR" of the last term, leaving its space before the closing parenthesis.
        condition.resize(condition.size() - 2);
        sql += " AND (" + condition + ")";
    }
    return sql;
}

ContactExportResult ExportContacts(sqlite3* db, const QString& path, ExportFormat format,
                                   const QList<qint64>& groups, const ContactExportProgress& progress) {
    ContactExportResult result;
    const std::vector<ExportField> fields = ReadExportFields(db);
    QStringList header;
    for (const ExportField& f : fields)
        header << f.name;
    result.total = CountRows(db, groups);

    const QString temporary = path + QStringLiteral(".tmp");
    // The contacts are the user's data: until the export is complete the
    // file is the owner's alone (the writers keep its mode).
    CreatePrivateEmptyFile(temporary);
    std::unique_ptr<RowSink> sink;
    if (format == ExportFormat::Csv)
        sink = std::make_unique<CsvSink>(temporary, header);
    else
        sink = std::make_unique<XlsxSink>(temporary, header);

    // The callback can stop the export before any row is read.
    bool stopped = progress && !progress(0, result.total);
    bool writeFailed = false;
    SqlStatement rows(db, ExportContactsSql(fields, groups));
    int rc = rows.ok() ? SQLITE_ROW : rows.prepareResult();
    const int columns = rows.ok() ? rows.columnCount() : 0;
    QStringList cells;
    cells.reserve(columns);
    while (!stopped && rows.ok() && (rc = rows.step()) == SQLITE_ROW) {
        cells.clear();
        for (int c = 0; c < columns; ++c)
            cells << rows.qtext(c);
        if (!sink->Add(cells)) {
            writeFailed = true;
            break;
        }
        ++result.rows;
        stopped = progress && !progress(result.rows, result.total);
    }
    // A stop or a write failure leaves rc at SQLITE_ROW, so those cases are kept out of the query
    // failure.
    const bool queryFailed = !stopped && !writeFailed && rc != SQLITE_DONE;
    if (queryFailed) {
        LogWrite(g_logRun, format == ExportFormat::Csv ? "ERROR: 导出时查询联系人出错了" : "出错了");
        result.error = QStringLiteral("query: %1").arg(QString::fromStdString(SqlErrorText(db)));
    }

    // The sink is closed on every path. Its error replaces a query error whenever the file itself
    // failed.
    const bool written = sink->Close();
    if (!written || writeFailed)
        result.error = sink->Error();
    // Any failure or stop removes the temporary, so the target keeps what it held before. Only a
    // stop sets `cancelled` and skips the log.
    if (stopped || queryFailed || writeFailed || !written) {
        QFile::remove(temporary);
        result.cancelled = stopped;
        if (!stopped)
            LogWriteString(g_logRun, QStringLiteral("ERROR,导出联系人失败: %1").arg(result.error));
        return result;
    }
    // Complete, the export is the user's file with the user's usual mode.
    GiveUmaskMode(temporary);
    // rename() replaces an earlier file in one step, so the target is always
    // either the old file or the whole new one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        result.error = QStringLiteral("rename: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        LogWriteString(g_logRun, QStringLiteral("ERROR,导出联系人失败: %1").arg(result.error));
        QFile::remove(temporary);
        return result;
    }
    result.ok = true;
    return result;
}
