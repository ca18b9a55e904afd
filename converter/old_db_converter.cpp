// The conversion's run: the three stages in one transaction that lands whole
// or not at all, the guard every write to the target passes, and the
// converter's log line.
#include "converter/old_db_converter.h"
#include "converter/old_db_internal.h"

#include "core/sql.h"
#include "core/startup.h"
#include "updater/companion_log.h"

#include <QCoreApplication>

using namespace olddb;

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CKeldruneDlg", text);
}

} // namespace

void LogSqlError(const QString& sqliteText, const QString& ownText) {
    companion::LogWriteW(QStringLiteral("SQL ERROR:%1,MY ERROR:%2").arg(sqliteText, ownText));
}

bool OldFlagIsSet(const std::string& value) {
    const QString text = QString::fromUtf8(Trimmed(value)).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes"))
        return true;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && number != 0;
}

// ---------------------------------------------------------------------------

OldDatabaseConverter::OldDatabaseConverter(OdbcReader& source, sqlite3* target, ConverterCallbacks callbacks,
                                           const std::atomic<bool>* abort)
    : m_source(source), m_db(target), m_callbacks(std::move(callbacks)), m_abort(abort) {}

bool OldDatabaseConverter::abortRequested() {
    if (m_abort && m_abort->load())
        m_aborted = true;
    return m_aborted;
}

void OldDatabaseConverter::step() {
    if (m_callbacks.step)
        m_callbacks.step();
}

int64_t OldDatabaseConverter::targetMax(const char* sql) {
    SqlStatement statement(m_db, sql);
    const int rc = statement.step();
    if (rc == SQLITE_ROW && !statement.isNull(0))
        return statement.int64(0);
    // Ids moved by a wrong offset could land on rows that are already there.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        targetFailed(QString::fromUtf8(sqlite3_errmsg(m_db)), "读取新客户端数据库出错！");
    return 0;
}

bool OldDatabaseConverter::transactionOpen() const {
    return !sqlite3_get_autocommit(m_db);
}

void OldDatabaseConverter::targetFailed(const QString& reason, const char* ownText) {
    if (!m_targetError.isEmpty())
        return;
    m_targetError = reason.isEmpty() ? QString::fromUtf8(sqlite3_errstr(SQLITE_ERROR)) : reason;
    LogSqlError(m_targetError, QString::fromUtf8(ownText));
}

bool OldDatabaseConverter::write(SqlStatement& statement, const char* ownText) {
    if (!m_targetError.isEmpty())
        return false;
    // Once the engine has ended the transaction itself (a full disk, an I/O
    // error, no memory) every further statement would commit on its own.
    const int rc = transactionOpen() ? statement.exec() : SQLITE_ABORT;
    if (rc != SQLITE_OK) {
        const int code = sqlite3_errcode(m_db);
        targetFailed(
            QString::fromUtf8((code & 0xFF) == (rc & 0xFF) ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)),
            ownText);
        return false;
    }
    if (!transactionOpen()) {
        targetFailed(QString::fromUtf8(sqlite3_errstr(SQLITE_ABORT)), ownText);
        return false;
    }
    return true;
}

bool OldDatabaseConverter::Convert() {
    m_errorText.clear();
    m_targetError.clear();
    m_aborted = false;
    SqlTransaction transaction(m_db);
    if (!transaction.active()) {
        m_errorText = Tr("保存转换结果失败.");
        return false;
    }
    m_nextReceivedId = targetMax("SELECT MAX(receiveID) FROM receivedMSGRecord") + 1;

    struct Stage {
        const char* title;
        const char* failure;
        bool (OldDatabaseConverter::*run)();
    };
    static const Stage kStages[] = {
        {"正在转换短语库...", "转换短语库失败", &OldDatabaseConverter::ConvertPhrases},
        {"正在转换联系人...", "转换联系人失败", &OldDatabaseConverter::ConvertContacts},
        {"正在转换发送记录...", "转换发送记录失败", &OldDatabaseConverter::ConvertSendRecords},
    };
    for (const Stage& stage : kStages) {
        if (m_callbacks.setTitle)
            m_callbacks.setTitle(Tr(stage.title));
        const bool ok = (this->*stage.run)();
        if (abortRequested())
            break;
        if (!ok)
            m_errorText += Tr(stage.failure);
        if (m_targetError.isEmpty() && !transactionOpen())
            targetFailed(QString::fromUtf8(sqlite3_errstr(SQLITE_ABORT)), stage.failure);
        if (!m_targetError.isEmpty()) {
            // No later stage may write: the transaction may be gone already.
            if (ok)
                m_errorText += Tr(stage.failure);
            m_errorText += QLatin1Char('\n') +
                           Tr("写入新客户端数据库失败(%1)，本次转换已全部撤销，数据库保持转换前的状态.")
                               .arg(m_targetError);
            break;
        }
    }
    // The mark lands with the data or not at all: a run cut after the commit
    // is still known to be done, one cut before it to be undone.
    if (!m_aborted && m_errorText.isEmpty() && !markConverted())
        m_errorText =
            Tr("保存转换结果失败.") + QLatin1Char('\n') +
            Tr("写入新客户端数据库失败(%1)，本次转换已全部撤销，数据库保持转换前的状态.").arg(m_targetError);
    if (m_aborted || !m_errorText.isEmpty()) {
        transaction.rollback();
        return false;
    }
    if (transaction.commit() != SQLITE_OK) {
        m_errorText = Tr("保存转换结果失败.");
        return false;
    }
    return true;
}

bool OldDatabaseConverter::markConverted() {
    static const char kOwnText[] = "写入转换完成标记出错！";
    SqlStatement create(m_db, kCreateConversionMark);
    if (!write(create, kOwnText))
        return false;
    SqlStatement insert(m_db, kInsertConversionMark);
    return write(insert, kOwnText);
}

std::vector<std::string> OldDatabaseQueries() {
    return {kCountPhrases,
            kPhraseGroups,
            kPhrases,
            kCountRelations,
            kContactGroups,
            kUserFields,
            kRelations,
            kContactQuery,
            kCountRecords,
            kAccount,
            kAllContacts,
            kRecords,
            kRecordMonths,
            std::string(kChildQuery) + "tSMSListsChild",
            std::string(kChildQuery) + "tSMSListsChild20113"};
}
