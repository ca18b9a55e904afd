/*
 * Writes rows of text to a file as GB18030 bytes, one row per line, each line ending in CR LF or
 * LF as the options say. The constructor opens the file, and AddRow builds a line from cells and
 * passes it to AddLine, which encodes it and calls Write. A failure to open, write or close sets a
 * sticky failed flag and an error text, after which Write refuses every call. Close, also run by
 * the destructor, closes an opened file and deletes it if anything failed.
 */
#include "contacts/csv_writer.h"

#include "platform/encoding.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

CsvWriter::CsvWriter(const QString& path, CsvOptions options) : m_path(path), m_options(options) {
    const QByteArray file = QFile::encodeName(path);
    m_file = std::fopen(file.constData(), "wb");
    if (!m_file) {
        m_failed = true;
        m_error = QStringLiteral("open: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

CsvWriter::~CsvWriter() {
    if (!m_closed)
        Close();
}

QString CsvWriter::Cell(const QString& text) {
    QString cell = text;
    // CR LF is replaced before lone CR and LF so it becomes one blank, not two: "a\r\nb" gives "a
    // b".
    cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
    cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // An unquoted cell's comma becomes U+FF0C, the fullwidth comma, so it cannot split the row
    // into extra columns.
    cell.replace(QLatin1Char(','), QChar(0xFF0C));
    return cell;
}

QString CsvWriter::QuotedCell(const QString& text) {
    const bool quote = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\n');
    });
    // Only a cell holding a comma, quote, CR or LF is quoted; inner quotes are doubled, so a"b is
    // written as "a""b".
    if (!quote)
        return text;
    QString cell = text;
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

bool CsvWriter::Write(const std::string& bytes) {
    if (!m_file || m_failed || m_closed)
        return false;
    // A short write counts as a failure, and errno gives its text.
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        m_failed = true;
        m_error = QStringLiteral("write: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool CsvWriter::AddRow(const QStringList& cells) {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i)
            line += QLatin1Char(',');
        line += m_options.quoteCells ? QuotedCell(cells[i]) : Cell(cells[i]);
    }
    return AddLine(line);
}

bool CsvWriter::AddLine(const QString& line) {
    std::string bytes = enc::ToGb18030(line);
    bytes += m_options.crlf ? "\r\n" : "\n";
    return Write(bytes);
}

bool CsvWriter::Close() {
    // A second Close changes nothing and returns the first one's result.
    if (m_closed)
        return !m_failed;
    m_closed = true;
    if (m_file) {
        if (std::fclose(m_file) != 0 && !m_failed) {
            m_failed = true;
            m_error = QStringLiteral("close: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
        m_file = nullptr;
        // A file that failed at any point is removed rather than left half written.
        if (m_failed)
            QFile::remove(m_path);
    }
    return !m_failed;
}
