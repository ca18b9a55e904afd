// Opening the older client's database as an ODBC source, through a symbolic
// link when its path holds a character the connect string cannot carry.
#include "converter/old_db_converter.h"

#include "core/deployment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

OldDatabaseSource::OldDatabaseSource() = default;
OldDatabaseSource::~OldDatabaseSource() {
    close();
}

void OldDatabaseSource::close() {
    m_reader.close();
    m_linkFolder.reset();
}

bool OldDatabaseSource::open(const QString& path) {
    close();
    m_error.clear();
    // Older (Jet 3) files keep their text in the code page of the system
    // that wrote them.
    setenv("MDB_JET3_CHARSET", "CP936", 0);
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_error = QCoreApplication::translate("OldDatabaseSource", "文件不存在：%1").arg(path);
        return false;
    }
    QString usable = info.absoluteFilePath();
    // Neither driver can take these characters in the path of a connect string.
    if (usable.contains(QLatin1Char(';')) || usable.contains(QLatin1Char('{')) ||
        usable.contains(QLatin1Char('}'))) {
        m_linkFolder = std::make_unique<QTemporaryDir>();
        const QString link = m_linkFolder->filePath(QStringLiteral("source.mdb"));
        if (!m_linkFolder->isValid() || !QFile::link(usable, link)) {
            m_error = QCoreApplication::translate("OldDatabaseSource", "无法访问文件：%1").arg(path);
            m_linkFolder.reset();
            return false;
        }
        usable = link;
    }
    if (!m_reader.open(OldDatabaseConnectTemplate().replace(QStringLiteral("%1"), usable))) {
        m_error = m_reader.lastError();
        m_linkFolder.reset();
        return false;
    }
    // Some drivers open any file and fail only at the first query: a file
    // whose catalog cannot be read is no database.
    std::vector<std::string> tables;
    if (!m_reader.tableNames(tables) || tables.empty()) {
        m_error = m_reader.lastError().isEmpty()
                      ? QCoreApplication::translate("OldDatabaseSource", "文件中没有数据表")
                      : m_reader.lastError();
        close();
        return false;
    }
    return true;
}
