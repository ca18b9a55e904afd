/*
 * Tests the contact-field settings logic on the fixture's database and account ini. LoadAutoFields
 * yields the switchable fields, a test changes them, and SaveAutoFields writes them to
 * fieldDisplay and turns off the DateMSG AutoSend keys of dates switched off. CheckFieldName is
 * tested with refusal codes. LoadFieldOrder and SaveFieldOrder read and store the column order by
 * field id. Failures are forced with triggers that abort an UPDATE, and the tests check that no
 * row and no ini key changed.
 */
#include "contacts/field_settings.h"

#include "core/app_globals.h"
#include "core/sql.h"
#include "platform/ini.h"
#include "tests/support/contacts_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>

namespace {

class ContactFieldsSettings : public ContactsFixtureTest {
protected:
    // The account ini belongs to account 10001 and lives in the fixture's folder.
    QString accountIni() const { return m_folder->file(QStringLiteral("10001.ini")); }
    // The default "-" tells an absent key apart from one written as "0".
    QString autoSend(const char* key) const {
        return ini::ReadString(accountIni(), QStringLiteral("DateMSG"), QString::fromLatin1(key),
                               QStringLiteral("-"));
    }
    static QString Column(int fieldId, const char* column) {
        SqlStatement st(g_pDB, std::string("SELECT ") + column + " FROM fieldDisplay WHERE fieldID=?");
        st.bind(1, fieldId);
        return st.step() == SQLITE_ROW ? st.qtext(0) : QStringLiteral("<none>");
    }
    static AUTOFIELD& Row(std::vector<AUTOFIELD>& rows, int fieldId) {
        auto it =
            std::find_if(rows.begin(), rows.end(), [&](const AUTOFIELD& r) { return r.fieldId == fieldId; });
        // Throws instead of returning a bad reference, so a missing field fails the test loudly.
        if (it == rows.end())
            throw std::runtime_error("no row for field " + std::to_string(fieldId));
        return *it;
    }
    static std::set<int> InUse(const std::vector<AUTOFIELD>& rows) {
        std::set<int> ids;
        for (const AUTOFIELD& row : rows)
            if (row.inUse)
                ids.insert(row.fieldId);
        return ids;
    }
    // One run of the dialog's work: load, change, save.
    bool SwitchAndSave(int fieldId, bool on, const QString& name = QString()) {
        std::vector<AUTOFIELD> rows = LoadAutoFields(g_pDB);
        // The in-use set is taken before the change, because SaveAutoFields compares it with the
        // rows to find the fields switched on or off.
        const std::set<int> before = InUse(rows);
        Row(rows, fieldId).inUse = on;
        // A null name keeps the stored name, while an empty but non-null name would be saved.
        if (!name.isNull())
            Row(rows, fieldId).name = name;
        return SaveAutoFields(rows, before, accountIni(), g_pDB);
    }
};

TEST_F(ContactFieldsSettings, OffersOnlyTheSwitchableFieldsWithTheirTypes) {
    const std::vector<AUTOFIELD> rows = LoadAutoFields(g_pDB);
    std::vector<int> ids;
    for (const AUTOFIELD& row : rows)
        ids.push_back(row.fieldId);
    std::vector<int> expected;
    // The switchable fields are 5 to 34, leaving out 8, 14, 15, 17 and 19.
    for (int id = 5; id <= 34; ++id)
        if (id != 8 && id != 14 && id != 15 && id != 17 && id != 19)
            expected.push_back(id);
    EXPECT_EQ(ids, expected);

    const struct {
        int fieldId;
        const char* type;
    } cases[] = {{5, "日期"},  {6, "文本"},   {20, "文本"}, {21, "文本"},
                 {28, "数字"}, {31, "是/否"}, {34, "日期"}};
    for (const auto& c : cases) {
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const AUTOFIELD& r) { return r.fieldId == c.fieldId; });
        ASSERT_NE(it, rows.end());
        EXPECT_STREQ(AutoFieldTypeText(it->fieldId, it->nameOfValue), c.type) << c.fieldId;
    }
    // A field outside the known types gets an empty type text.
    EXPECT_STREQ(AutoFieldTypeText(40, QStringLiteral("other")), "");
}

TEST_F(ContactFieldsSettings, NameChecks) {
    const std::vector<AUTOFIELD> rows = LoadAutoFields(g_pDB);
    const QStringList reserved = ReservedFieldNames(g_pDB);
    // hobby is the row index of field 21, not its id, and other is the row right after it.
    // CheckFieldName takes row indices.
    const int hobby = static_cast<int>(
        std::find_if(rows.begin(), rows.end(), [](const AUTOFIELD& r) { return r.fieldId == 21; }) -
        rows.begin());
    const int other = hobby + 1;
    const struct {
        const char* name;
        int row;
        int refusal;
    } cases[] = {
        {"", other, 155},      {"城市", other, 156},  {"姓名", other, 156},
        {"传真", other, 156},  {"EMail", other, 156}, // field 8's name in this database
        {"爱好", other, 157},                         // field 21's name
        {"爱好", hobby, 0},                           // a row keeps its own name
        {"O'Brien", other, 0},
    };
    // 155 means an empty name, 156 a name reserved by a fixed field, 157 another row's name, and 0
    // accepted. A quote in a name is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(CheckFieldName(QString::fromUtf8(c.name), rows, c.row, reserved), c.refusal) << c.name;

    // A fixed field renamed by hand keeps its new name reserved as well.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE fieldDisplay SET name='邮箱' WHERE fieldID=8"), SQLITE_OK);
    // The reserved list is re-read, so the renamed fixed field's new name is refused.
    EXPECT_EQ(CheckFieldName(QStringLiteral("邮箱"), rows, other, ReservedFieldNames(g_pDB)), 156);
}

TEST_F(ContactFieldsSettings, SwitchingFieldsAndTheDateGreeting) {
    // On: the field becomes a list column; the greeting switch is not touched.
    ASSERT_TRUE(SwitchAndSave(33, true));
    // Switching a field on makes it visible as well as in use, and leaves its ini key absent.
    EXPECT_EQ(Column(33, "inUse"), "1");
    EXPECT_EQ(Column(33, "isVisible"), "1");
    EXPECT_EQ(autoSend("AutoSend3"), "-");

    // Off: hidden, and the date's automatic greeting is switched off.
    ini::WriteString(accountIni(), QStringLiteral("DateMSG"), QStringLiteral("AutoSend3"),
                     QStringLiteral("1"));
    ASSERT_TRUE(SwitchAndSave(33, false));
    EXPECT_EQ(Column(33, "inUse"), "0");
    EXPECT_EQ(Column(33, "isVisible"), "0");
    // Field 33's key is AutoSend3 and field 34's is AutoSend4. Switching off writes "0".
    EXPECT_EQ(autoSend("AutoSend3"), "0");
    EXPECT_EQ(autoSend("AutoSend4"), "0"); // 34 was off as well

    // On again: visible again, the greeting stays as the user set it.
    ini::WriteString(accountIni(), QStringLiteral("DateMSG"), QStringLiteral("AutoSend3"),
                     QStringLiteral("1"));
    ASSERT_TRUE(SwitchAndSave(33, true));
    EXPECT_EQ(Column(33, "isVisible"), "1");
    // Switching back on does not rewrite the key, so the user's "1" stays.
    EXPECT_EQ(autoSend("AutoSend3"), "1");

    // A field that stays on keeps its visibility (the user may have hidden it).
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE fieldDisplay SET isVisible=0 WHERE fieldID=21"), SQLITE_OK);
    ASSERT_TRUE(SwitchAndSave(21, true, QStringLiteral("O'Brien's \"x\"")));
    // Visibility changes only for fields switched on or off. The quoted name is stored unchanged.
    EXPECT_EQ(Column(21, "isVisible"), "0");
    EXPECT_EQ(Column(21, "name"), "O'Brien's \"x\"");
}

TEST_F(ContactFieldsSettings, FailedSaveStoresAndWritesNothing) {
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "CREATE TRIGGER fail_field BEFORE UPDATE ON fieldDisplay WHEN NEW.name='FAIL'"
                      " BEGIN SELECT RAISE(ABORT, 'x'); END"),
              SQLITE_OK);
    std::vector<AUTOFIELD> rows = LoadAutoFields(g_pDB);
    const std::set<int> before = InUse(rows);
    // The rows are saved in order, so field 21's rename is written before field 34 reaches the
    // trigger. Reading it back unchanged shows the whole save was undone.
    Row(rows, 21).name = QStringLiteral("新爱好"); // stored before the failing row
    Row(rows, 33).inUse = 0;
    Row(rows, 34).name = QStringLiteral("FAIL");
    EXPECT_FALSE(SaveAutoFields(rows, before, accountIni(), g_pDB));
    EXPECT_EQ(Column(21, "name"), "爱好");
    // The ini keys stay absent, so nothing is written to the ini when the database save fails.
    EXPECT_EQ(autoSend("AutoSend3"), "-");
    EXPECT_EQ(autoSend("AutoSend4"), "-");
}

TEST_F(ContactFieldsSettings, OrderIsSavedByFieldId) {
    // Two fields of one name must keep their own places.
    ASSERT_EQ(ExecSql(nullptr, g_pDB, "UPDATE fieldDisplay SET name='QQ' WHERE fieldID=21"), SQLITE_OK);
    std::vector<FieldEntry> visible;
    std::vector<FieldEntry> hidden;
    ASSERT_TRUE(LoadFieldOrder(visible, hidden, g_pDB));
    ASSERT_GE(visible.size(), 4u);
    EXPECT_EQ(visible.front().name, "姓名");
    // Field 22 is not in use, so it must not be offered in either list.
    for (const FieldEntry& field : hidden)
        EXPECT_NE(field.fieldId, 22) << "a field not in use is offered";

    std::vector<int> shown;
    // The visible order is reversed, so 姓名, shown first, is saved last.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it)
        shown.push_back(it->fieldId);
    const int lastShown = shown.back(); // 姓名 goes last, 6 (QQ) is hidden
    // Field 6 is dropped from the shown list and passed as hidden.
    shown.erase(std::remove(shown.begin(), shown.end(), 6), shown.end());
    ASSERT_TRUE(SaveFieldOrder(shown, {6}, g_pDB));

    SqlStatement st(
        g_pDB,
        "SELECT fieldID,indexField FROM fieldDisplay WHERE isVisible=1 AND inUse=1 ORDER BY indexField");
    std::vector<int> ids;
    int expectedIndex = 0;
    while (st.step() == SQLITE_ROW) {
        ids.push_back(static_cast<int>(st.int64(0)));
        // indexField is renumbered from 0 in the order given, with no gaps.
        EXPECT_EQ(st.int64(1), expectedIndex++);
    }
    EXPECT_EQ(ids, shown);
    EXPECT_EQ(ids.back(), lastShown);
    EXPECT_EQ(Column(6, "isVisible"), "0");
    // Field 21 stays visible, though it has the hidden field's name, because hiding goes by field
    // id.
    EXPECT_EQ(Column(21, "isVisible"), "1");
}

TEST_F(ContactFieldsSettings, FailedOrderSaveStoresNothing) {
    // The trigger fires only when field 6 is hidden, so the order update fails as it hides.
    ASSERT_EQ(
        ExecSql(
            nullptr, g_pDB,
            "CREATE TRIGGER fail_order BEFORE UPDATE ON fieldDisplay WHEN NEW.fieldID=6 AND NEW.isVisible=0"
            " BEGIN SELECT RAISE(ABORT, 'x'); END"),
        SQLITE_OK);
    EXPECT_FALSE(SaveFieldOrder({3, 1}, {6}, g_pDB));
    // The fixture's indexes stay (field 1 at 0, field 3 at 2), so the new order was rolled back
    // too.
    EXPECT_EQ(Column(1, "indexField"), "0");
    EXPECT_EQ(Column(3, "indexField"), "2");
    EXPECT_TRUE(runLog().contains(QStringLiteral("CDlgAlterFieldOrder类中SQL语句pSqlForHide执行错误")));
}

} // namespace
