/*
 * Turns the condition rows of an interactive SMS rule into a stored SELECT, and saves, opens,
 * lists and deletes rules in interactiveMsgSql with their rows in interactiveMsgSqlField. The
 * kComparisons table is the one map from a comparison's display name to its SQL operator and value
 * form, and both RuleComparisonNames and RuleComparisonSql read it. BuildRuleStatement produces
 * the text that SaveRule stores as sqlDes beside the rows. SaveRule and DeleteRule run every write
 * inside one SqlTransaction and return before the commit on the first failed step. The unsubscribe
 * code is kept in the account's ini file, not in the database.
 */
#include "sms/interactive_rules.h"

#include "core/convert.h"
#include "core/log.h"
#include "core/sql.h"
#include "platform/ini.h"

#include <array>

namespace {

// How a typed value is shaped before it is quoted: unchanged, wrapped in "%" on both sides, or
// followed by "%" for a LIKE prefix match.
enum class ValueForm { AsTyped, Contains, StartsWith };

struct Comparison {
    const char16_t* display;
    const char* op;
    ValueForm form;
};

// The order here is the order RuleComparisonNames returns. Two entries share "like" and differ
// only in form, so a comparison is identified by its display name, never by its operator.
constexpr std::array<Comparison, 6> kComparisons{{
    {u"大于", ">", ValueForm::AsTyped},
    {u"小于", "<", ValueForm::AsTyped},
    {u"等于", "=", ValueForm::AsTyped},
    {u"包含", "like", ValueForm::Contains},
    {u"不等于", "!=", ValueForm::AsTyped},
    {u"开始于", "like", ValueForm::StartsWith},
}};

// Runs a prepared write to its end; on a failure logs `line` and returns false.
bool RunWrite(sqlite3* db, SqlStatement& st, const char* line) {
    // A statement that did not prepare is not run, and its prepare code becomes the result.
    // Callers bind only when ok(), so a failed prepare reaches this point unbound.
    const int rc = st.ok() ? st.exec() : st.prepareResult();
    if (rc == SQLITE_OK)
        return true;
    LogSqlError(SqlErrorText(db), rc ? rc : SQLITE_ERROR, line);
    return false;
}

// " AND <column> <op> '<value>'" with the value quoted.
std::string Condition(const std::string& column, const std::string& op, const QString& value) {
    // Example: column sendNum, op "like" and value 139% give " AND sendNum like '139%'". Only the
    // value passes through SqlEscape; the column and the operator go in unchanged, so callers pass
    // only checked columns and kComparisons operators.
    return " AND " + column + " " + op + " '" + SqlEscape(value) + "'";
}

} // namespace

// Names come in kComparisons order, converted from the UTF-16 literals.
QStringList RuleComparisonNames() {
    QStringList names;
    for (const Comparison& c : kComparisons)
        names << QString::fromUtf16(c.display);
    return names;
}

// Matches the display name against each entry in turn, and writes the outputs only on a match.
// Example: 开始于 with 139 gives op "like" and value "139%"; 包含 with 139 gives "%139%".
bool RuleComparisonSql(const QString& symbol, const QString& value, std::string* op, QString* sqlValue) {
    for (const Comparison& c : kComparisons) {
        if (symbol != QStringView(c.display))
            continue;
        *op = c.op;
        switch (c.form) {
        case ValueForm::AsTyped:
            *sqlValue = value;
            break;
        case ValueForm::Contains:
            *sqlValue = QLatin1Char('%') + value + QLatin1Char('%');
            break;
        case ValueForm::StartsWith:
            *sqlValue = value + QLatin1Char('%');
            break;
        }
        return true;
    }
    return false;
}

// Rows are taken in order: text and number fields become conditions on receivedMSGRecord columns,
// and any other field is looked up by name in `fields` and must map to a ContactList column. The
// first bad row stops the build and returns nothing, so a partial statement is never produced.
// Conditions are ANDed after "1=1", so an empty row list gives a statement that selects every
// sender.
std::optional<std::string> BuildRuleStatement(const std::vector<RuleCondition>& rows,
                                              const std::vector<FIELDINFO>& fields, sqlite3* db) {
    std::string received;
    std::string contact;
    for (const RuleCondition& row : rows) {
        std::string op;
        QString value;
        if (!RuleComparisonSql(row.symbol, row.value, &op, &value)) {
            LogWrite(g_logRun, "ERROR,BuildRuleStatement,unknown comparison " + LogEscape(row.symbol));
            return std::nullopt;
        }
        if (row.field == kRuleTextField) {
            received += Condition("msgContent", op, value);
            continue;
        }
        if (row.field == kRuleNumberField) {
            received += Condition("sendNum", op, value);
            continue;
        }
        const FIELDINFO* field = nullptr;
        for (const FIELDINFO& f : fields) {
            if (f.name == row.field) {
                field = &f;
                break;
            }
        }
        // A field absent from `fields` leaves the column empty, and the check below refuses it
        // like an unknown column.
        const std::string column = field ? UnicodeToUtf8(field->nameOfValue) : std::string();
        // The column name comes from the field table, so it is checked before
        // it becomes part of a statement that runs on every received batch.
        if (column.empty() || !IsTableColumn(db, "ContactList", column)) {
            LogWrite(g_logRun,
                     "ERROR,BuildRuleStatement,no contact column for the field " + LogEscape(row.field));
            return std::nullopt;
        }
        contact += Condition(column, op, value);
    }
    // The tab characters are part of the stored text, in the exact form the header gives.
    std::string statement = "select sendNum from receivedMSGRecord\twhere 1=1 " + received;
    // Without contact conditions no subquery is added at all.
    if (contact.empty())
        return statement + " ";
    return statement +
           " and sendNum in \t\t\t\t\t\t\t( select distinct mobileNum  from ContactList where 1=1 " +
           contact + ")";
}

QStringList ListRuleNames(sqlite3* db) {
    QStringList names;
    // Reading stops at the first step that is not a row, so a failed prepare or step yields the
    // names read so far, possibly none.
    SqlStatement st(db, "SELECT name FROM interactiveMsgSql ORDER BY name");
    while (st.ok() && st.step() == SQLITE_ROW)
        names << st.qtext(0);
    return names;
}

std::vector<RuleListEntry> ListRules(sqlite3* db) {
    std::vector<RuleListEntry> rules;
    SqlStatement st(db, "SELECT name,recID FROM interactiveMsgSql ORDER BY name");
    while (st.ok() && st.step() == SQLITE_ROW)
        rules.push_back({st.qtext(0), st.int64(1)});
    return rules;
}

bool RuleNameExists(const QString& name, sqlite3* db) {
    // A failed prepare answers false, the same as an absent name.
    SqlStatement st(db, "SELECT 1 FROM interactiveMsgSql WHERE name=? LIMIT 1");
    if (!st.ok())
        return false;
    st.bind(1, name);
    return st.step() == SQLITE_ROW;
}

// Order inside the transaction: allocate the id, delete the old rule by name, insert the new rule,
// delete the old rows by name, then insert each row under the new id and name. Any failure returns
// 0 before the commit. Because the rows carry the new id as parentID, OpenRule finds them by the
// returned id.
int64_t SaveRule(const QString& name, bool replace, const QString& reply, const std::string& statement,
                 const std::vector<RuleCondition>& rows, sqlite3* db) {
    SqlTransaction transaction(db);
    if (!transaction.active()) {
        LogSqlError(SqlErrorText(db), transaction.beginResult() ? transaction.beginResult() : SQLITE_ERROR,
                    "插入互动短信条件出错了");
        return 0;
    }
    const int64_t id = AllocateId(db, "interactiveMsgSql", "recID");
    // A non-positive id counts as a failure.
    if (id <= 0) {
        LogSqlError(SqlErrorText(db), SQLITE_ERROR, "插入互动短信条件出错了");
        return 0;
    }
    if (replace) {
        SqlStatement remove(db, "DELETE FROM interactiveMsgSql WHERE name=?");
        if (remove.ok())
            remove.bind(1, name);
        if (!RunWrite(db, remove, "删除互动短信的原条件记录出错了"))
            return 0;
    }
    {
        SqlStatement insert(db, "INSERT INTO interactiveMsgSql (recID,name,content,sqlDes) VALUES (?,?,?,?)");
        if (insert.ok())
            insert.bind(1, id).bind(2, name).bind(3, reply).bind(4, std::string_view(statement));
        if (!RunWrite(db, insert, "插入互动短信条件出错了"))
            return 0;
    }
    if (replace) {
        SqlStatement remove(db, "DELETE FROM interactiveMsgSqlField WHERE parentName=?");
        if (remove.ok())
            remove.bind(1, name);
        if (!RunWrite(db, remove, "删除互动短信的界面记录出错了"))
            return 0;
    }
    // One prepared insert is reset and rebound for each row. With no rows, nothing is inserted
    // here and the rule itself is still committed.
    SqlStatement insertRow(
        db, "INSERT INTO interactiveMsgSqlField (parentID,parentName,field,symbol,filterValue) "
            "VALUES (?,?,?,?,?)");
    for (const RuleCondition& row : rows) {
        if (insertRow.ok()) {
            insertRow.reset();
            insertRow.bind(1, id).bind(2, name).bind(3, row.field).bind(4, row.symbol).bind(5, row.value);
        }
        if (!RunWrite(db, insertRow, "插入条件列表内容出错了"))
            return 0;
    }
    const int rc = transaction.commit();
    if (rc != SQLITE_OK) {
        LogSqlError(SqlErrorText(db), rc, "插入互动短信条件出错了");
        return 0;
    }
    return id;
}

// The join repeats the reply on every row, so the last one read is kept. A rule with no rows
// returns nothing even when its interactiveMsgSql record exists, and a step that ends with
// anything but SQLITE_DONE discards everything read.
std::optional<OpenedRule> OpenRule(int64_t recID, sqlite3* db) {
    // Stored order is the order the rows were listed in.
    SqlStatement st(db,
                    "SELECT field,symbol,filterValue,content FROM interactiveMsgSqlField,interactiveMsgSql "
                    "WHERE recID=parentID AND parentID =? ORDER BY interactiveMsgSqlField.rowid");
    if (!st.ok())
        return std::nullopt;
    st.bind(1, recID);
    OpenedRule rule;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        rule.rows.push_back({st.qtext(0), st.qtext(1), st.qtext(2)});
        rule.reply = st.qtext(3);
    }
    if (rc != SQLITE_DONE || rule.rows.empty())
        return std::nullopt;
    return rule;
}

// Both deletes go by recID and parentID, unlike SaveRule, which deletes by name. An id that
// matches nothing deletes nothing and still returns true.
bool DeleteRule(int64_t recID, sqlite3* db) {
    SqlTransaction transaction(db);
    if (!transaction.active()) {
        LogSqlError(SqlErrorText(db), transaction.beginResult() ? transaction.beginResult() : SQLITE_ERROR,
                    "删除互动短信的条件名称记录出错了");
        return false;
    }
    {
        SqlStatement remove(db, "DELETE FROM interactiveMsgSql WHERE recID=?");
        if (remove.ok())
            remove.bind(1, recID);
        if (!RunWrite(db, remove, "删除互动短信的条件名称记录出错了"))
            return false;
    }
    {
        SqlStatement remove(db, "DELETE FROM interactiveMsgSqlField WHERE parentID =?");
        if (remove.ok())
            remove.bind(1, recID);
        if (!RunWrite(db, remove, "删除互动短信的界面记录出错了"))
            return false;
    }
    const int rc = transaction.commit();
    if (rc != SQLITE_OK) {
        LogSqlError(SqlErrorText(db), rc, "删除互动短信的条件名称记录出错了");
        return false;
    }
    return true;
}

QString ReadUnsubscribeCode(const QString& accountIni) {
    // Section Td, key TdContact of the given ini file.
    return ini::ReadString(accountIni, QStringLiteral("Td"), QStringLiteral("TdContact"));
}

bool WriteUnsubscribeCode(const QString& accountIni, const QString& code) {
    return ini::WriteString(accountIni, QStringLiteral("Td"), QStringLiteral("TdContact"), code);
}
