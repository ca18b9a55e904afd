/*
 * Reads and stores the fieldDisplay table for the field switcher and the column order. The
 * switchable fields are chosen in SQL by id, using the kNotOffered list. LoadAutoFields gives the
 * rows to edit, CheckFieldName tests a new name against ReservedFieldNames and the other rows, and
 * SaveAutoFields writes all rows back in one transaction before touching the account ini.
 * LoadFieldOrder splits the fields in use by isVisible, and SaveFieldOrder writes the new
 * positions by id. FieldShownName translates only names that still equal a seeded name.
 */
#include "contacts/field_settings.h"

#include "core/log.h"
#include "core/sql.h"
#include "platform/ini.h"

#include <QCoreApplication>

namespace {

// The names of the fields the contact editor builds its own controls for.
const char* const kFixedFieldNames[] = {"姓名", "性别", "手机或小灵通", "生日",
                                        "省份", "城市", "行业",         "传真"};

// The names the database is seeded with, translated in context "ContactFields".
const char* const kSeedFieldNames[] = {
    QT_TRANSLATE_NOOP("ContactFields", "姓名"),         QT_TRANSLATE_NOOP("ContactFields", "性别"),
    QT_TRANSLATE_NOOP("ContactFields", "手机或小灵通"), QT_TRANSLATE_NOOP("ContactFields", "生日"),
    QT_TRANSLATE_NOOP("ContactFields", "特殊日期"),     QT_TRANSLATE_NOOP("ContactFields", "家庭电话"),
    QT_TRANSLATE_NOOP("ContactFields", "住址"),         QT_TRANSLATE_NOOP("ContactFields", "公司名称"),
    QT_TRANSLATE_NOOP("ContactFields", "部门"),         QT_TRANSLATE_NOOP("ContactFields", "职务"),
    QT_TRANSLATE_NOOP("ContactFields", "省份"),         QT_TRANSLATE_NOOP("ContactFields", "城市"),
    QT_TRANSLATE_NOOP("ContactFields", "地址"),         QT_TRANSLATE_NOOP("ContactFields", "行业"),
    QT_TRANSLATE_NOOP("ContactFields", "电话"),         QT_TRANSLATE_NOOP("ContactFields", "传真"),
    QT_TRANSLATE_NOOP("ContactFields", "备注"),         QT_TRANSLATE_NOOP("ContactFields", "自定义文本1"),
    QT_TRANSLATE_NOOP("ContactFields", "自定义文本2"),  QT_TRANSLATE_NOOP("ContactFields", "自定义文本3"),
    QT_TRANSLATE_NOOP("ContactFields", "自定义文本4"),  QT_TRANSLATE_NOOP("ContactFields", "自定义文本5"),
    QT_TRANSLATE_NOOP("ContactFields", "自定义文本6"),  QT_TRANSLATE_NOOP("ContactFields", "自定义文本7"),
    QT_TRANSLATE_NOOP("ContactFields", "自定义数字1"),  QT_TRANSLATE_NOOP("ContactFields", "自定义数字2"),
    QT_TRANSLATE_NOOP("ContactFields", "自定义数字3"),  QT_TRANSLATE_NOOP("ContactFields", "自定义是否1"),
    QT_TRANSLATE_NOOP("ContactFields", "自定义是否2"),  QT_TRANSLATE_NOOP("ContactFields", "自定义日期1"),
    QT_TRANSLATE_NOOP("ContactFields", "自定义日期2"),
};

// The fields that are never switched or renamed by the user.
constexpr char kNotOffered[] = "1,2,3,4,8,14,15,17,19";

} // namespace

QString FieldShownName(const QString& storedName) {
    // Only an exact match with a seed's UTF-8 text is translated, so a renamed field is shown
    // exactly as stored.
    for (const char* seed : kSeedFieldNames) {
        if (storedName == QString::fromUtf8(seed))
            return QCoreApplication::translate("ContactFields", seed);
    }
    return storedName;
}

std::vector<AUTOFIELD> LoadAutoFields(sqlite3* db) {
    std::vector<AUTOFIELD> rows;
    SqlStatement st(db, std::string("SELECT nameOfValue,name,inUse,fieldId,indexField FROM fieldDisplay "
                                    "WHERE fieldId>4 AND fieldId NOT IN (") +
                            kNotOffered + ") ORDER BY fieldId");
    // rc starts as SQLITE_ERROR when the statement did not prepare, so the check below logs it. A
    // clean run ends on SQLITE_DONE, and any other step code stops the loop with the rows read so
    // far.
    int rc = st.ok() ? SQLITE_ROW : SQLITE_ERROR;
    while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
        AUTOFIELD row;
        row.nameOfValue = st.qtext(0);
        row.name = st.qtext(1);
        row.inUse = static_cast<int>(st.int64(2));
        row.fieldId = static_cast<int>(st.int64(3));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        LogWrite(g_logRun, "加载已存在的自定义字段出错了");
    return rows;
}

// Ids 6 to 20 are text whatever their nameOfValue. Other ids are tested by substring in this
// order, so a value holding both "txt" and "num" counts as text.
const char* AutoFieldTypeText(int fieldId, const QString& nameOfValue) {
    if (fieldId >= 6 && fieldId <= 20)
        return "文本";
    if (nameOfValue.contains(QLatin1String("txt")))
        return "文本";
    if (nameOfValue.contains(QLatin1String("num")))
        return "数字";
    if (nameOfValue.contains(QLatin1String("bool")))
        return "是/否";
    // "specialDay" is named on its own because "date" is not a substring of it, since its capital
    // D fails the case-sensitive test.
    if (nameOfValue == QLatin1String("specialDay") || nameOfValue.contains(QLatin1String("date")))
        return "日期";
    return "";
}

QStringList ReservedFieldNames(sqlite3* db) {
    QStringList names;
    for (const char* name : kFixedFieldNames)
        names << QString::fromUtf8(name);
    // Also the names these fields carry in this database (the e-mail field
    // has none of the fixed names, and a name may have been changed by hand).
    SqlStatement st(db, std::string("SELECT name FROM fieldDisplay WHERE fieldId IN (") + kNotOffered + ")");
    while (st.ok() && st.step() == SQLITE_ROW) {
        // Stored names are trimmed, and empty or already listed names are not added twice.
        const QString name = st.qtext(0).trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

int CheckFieldName(const QString& name, const std::vector<AUTOFIELD>& rows, int row,
                   const QStringList& reserved) {
    if (name.isEmpty())
        return 155;
    if (reserved.contains(name))
        return 156;
    // The row being renamed is skipped by its index, so keeping its own name is no clash. Stored
    // names are compared exactly as held.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<int>(i) != row && rows[i].name == name)
            return 157;
    }
    return 0;
}

bool SaveAutoFields(const std::vector<AUTOFIELD>& rows, const std::set<int>& inUseBefore,
                    const QString& accountIni, sqlite3* db) {
    // These flags are only recorded inside the transaction. They act after the commit, so the ini
    // stays untouched when any statement fails.
    bool switchedOff33 = false;
    bool switchedOff34 = false;
    {
        SqlTransaction tx(db);
        if (!tx.active())
            return false;
        SqlStatement keep(db, "UPDATE fieldDisplay SET inUse=1,name=? WHERE fieldID=?");
        SqlStatement switchOn(db, "UPDATE fieldDisplay SET isVisible=1,inUse=1,name=? WHERE fieldID=?");
        SqlStatement switchOff(db, "UPDATE fieldDisplay SET isVisible=0,inUse=0,name=? WHERE fieldID=?");
        if (!keep.ok() || !switchOn.ok() || !switchOff.ok())
            return false;
        for (const AUTOFIELD& row : rows) {
            // A switched-off row takes switchOff. A row on now and when loaded takes keep, which
            // leaves isVisible alone. A row newly on takes switchOn, which also makes it a list
            // column.
            SqlStatement& st = !row.inUse ? switchOff : inUseBefore.contains(row.fieldId) ? keep : switchOn;
            // Each prepared statement is reused row after row, so it is reset before being bound
            // again.
            st.reset();
            st.bind(1, row.name).bind(2, row.fieldId);
            if (st.exec() != SQLITE_OK)
                return false;
            if (!row.inUse) {
                switchedOff33 = switchedOff33 || row.fieldId == 33;
                switchedOff34 = switchedOff34 || row.fieldId == 34;
            }
        }
        if (tx.commit() != SQLITE_OK)
            return false;
    }
    // Only a stored switch-off turns the greetings off.
    if (!accountIni.isEmpty()) {
        if (switchedOff33)
            ini::WriteString(accountIni, QStringLiteral("DateMSG"), QStringLiteral("AutoSend3"),
                             QStringLiteral("0"));
        if (switchedOff34)
            ini::WriteString(accountIni, QStringLiteral("DateMSG"), QStringLiteral("AutoSend4"),
                             QStringLiteral("0"));
    }
    return true;
}

bool LoadFieldOrder(std::vector<FieldEntry>& visible, std::vector<FieldEntry>& hidden, sqlite3* db) {
    visible.clear();
    hidden.clear();
    SqlStatement st(
        db, "SELECT fieldID,name,isVisible FROM fieldDisplay WHERE inUse=1 ORDER BY indexField, fieldID");
    int rc = st.ok() ? SQLITE_ROW : SQLITE_ERROR;
    while (st.ok() && (rc = st.step()) == SQLITE_ROW) {
        FieldEntry entry{static_cast<int>(st.int64(0)), st.qtext(1)};
        (st.int64(2) == 1 ? visible : hidden).push_back(std::move(entry));
    }
    if (rc != SQLITE_DONE) {
        LogWrite(g_logRun, "初始化显示和隐藏字段出错了");
        return false;
    }
    return true;
}

bool IsFieldAlwaysVisible(int fieldId) {
    return fieldId == 1 || fieldId == 3;
}

bool SaveFieldOrder(const std::vector<int>& visibleIds, const std::vector<int>& hiddenIds, sqlite3* db) {
    SqlTransaction tx(db);
    if (!tx.active())
        return false;
    SqlStatement show(db, "UPDATE fieldDisplay SET isVisible=1,indexField=? WHERE fieldID=?");
    // Hiding leaves indexField as it was, and only the visible fields are renumbered.
    SqlStatement hide(db, "UPDATE fieldDisplay SET isVisible=0 WHERE fieldID=?");
    if (!show.ok() || !hide.ok())
        return false;
    // Positions follow the order of visibleIds from 0, so ids {3, 1, 7} get indexField 0, 1 and 2.
    int index = 0;
    for (int id : visibleIds) {
        show.reset();
        show.bind(1, index++).bind(2, id);
        if (const int rc = show.exec(); rc != SQLITE_OK) {
            LogSqlError(sqlite3_errmsg(db), rc, "CDlgAlterFieldOrder类中SQL语句pSqlForVisible执行错误");
            return false;
        }
    }
    for (int id : hiddenIds) {
        hide.reset();
        hide.bind(1, id);
        if (const int rc = hide.exec(); rc != SQLITE_OK) {
            LogSqlError(sqlite3_errmsg(db), rc, "CDlgAlterFieldOrder类中SQL语句pSqlForHide执行错误");
            return false;
        }
    }
    if (const int rc = tx.commit(); rc != SQLITE_OK) {
        LogSqlError(sqlite3_errmsg(db), rc, "CDlgAlterFieldOrder::OnBnClicked1提交事务出错");
        return false;
    }
    return true;
}
