/*
 * Builds repeatable contact rows for tests. GeneratedName, GeneratedNumber and GeneratedBirthday
 * each derive a field from the row index alone. Generate writes count rows through one prepared
 * INSERT inside one transaction. One AllocateId call supplies the perNO values, so row i gets
 * firstPerNo + i. GenerateDatedContacts adds birthdays and can copy row 0 into a second group
 * under the same perNO.
 */
#include "tests/support/contact_generator.h"

#include "core/sql.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

const char16_t kSurnames[] = u"张李王赵钱孙周吴郑冯陈褚卫蒋沈韩杨朱秦尤许何吕施";
const char16_t kGiven[] = u"一二三四五六七八九十明华强伟芳娜敏静丽军";
// GBK-extension characters (lead bytes 0x81-0xA0): outside the pinyin table.
const char16_t kExtension[] = u"丂丄丅丆丏丒丗丟丠両";
const char* const kLatin[] = {"Alice", "bob", "Carol", "dave", "Eve", "frank", "Grace", "heidi"};

} // namespace

QString GeneratedName(int i) {
    // Rows with i % 10 == 8 get a Latin name plus the index, e.g. i=18 gives "bob18". Rows with i
    // % 10 == 9 get an extension character and one given character. All other rows get three CJK
    // characters.
    const int kind = i % 10;
    if (kind == 8)
        return QString::fromLatin1(kLatin[(i / 10) % 8]) + QString::number(i);
    if (kind == 9)
        return QString(QChar(kExtension[(i / 10) % 10])) + QChar(kGiven[i % 20]);
    // Example: i=5 picks kSurnames[0], kGiven[1] and kGiven[5], giving 张二六.
    return QString(QChar(kSurnames[(i / 7) % 24])) + QChar(kGiven[(i / 3) % 20]) + QChar(kGiven[i % 20]);
}

QString GeneratedNumber(int i) {
    // Every seventh row repeats the number of the row three before it.
    const int n = (i % 7 == 6 && i >= 3) ? i - 3 : i;
    // The number is zero-padded to eight digits after 139: i=6 uses n=3 and gives 13900000003, the
    // same as row 3.
    return QStringLiteral("139%1").arg(n, 8, 10, QLatin1Char('0'));
}

namespace {

GeneratedContacts Generate(int count, int groupId, bool dated, sqlite3* db) {
    GeneratedContacts out;
    out.count = count;
    // At least one id is requested even when count is 0.
    out.firstPerNo = AllocateId(db, "ContactList", "perNO", count > 0 ? count : 1);
    SqlTransaction tx(db);
    EXPECT_TRUE(tx.active());
    SqlStatement st(db,
                    "INSERT INTO ContactList (name, sex, mobileNum, groupID, perNO, isDeleted, displayIndex, "
                    "eMail, birthDay) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)");
    EXPECT_TRUE(st.ok());
    // Odd rows get 男 and even rows 女, displayIndex is i / 3, and each e-mail carries i, so e-mails
    // never repeat within one call.
    for (int i = 0; i < count; ++i) {
        // reset() before each row lets the one prepared statement be reused.
        st.reset();
        st.bind(1, GeneratedName(i))
            .bind(2, i % 2 ? "男" : "女")
            .bind(3, GeneratedNumber(i))
            .bind(4, groupId)
            .bind(5, static_cast<int64_t>(out.firstPerNo + i))
            .bind(6, i / 3)
            .bind(7, QStringLiteral("u%1@example.invalid").arg(i));
        if (dated)
            st.bind(8, GeneratedBirthday(i));
        else
            st.bindNull(8);
        // On the first failed step the loop stops and returns before the commit, with out.count
        // still the requested number.
        if (st.step() != SQLITE_DONE) {
            ADD_FAILURE() << "insert of generated contact " << i << " failed";
            return out;
        }
    }
    EXPECT_EQ(tx.commit(), SQLITE_OK);
    return out;
}

} // namespace

GeneratedContacts GenerateContacts(int count, int groupId, sqlite3* db) {
    return Generate(count, groupId, false, db);
}

QString GeneratedBirthday(int i) {
    // The missing-birthday rule is checked first, so a row meeting both rules (i=1066) gets no
    // birthday.
    if (i % 11 == 10)
        return QString();
    // Years step by four from 1960 and are all leap years: i=96 gives 1960-02-29 and i=193 gives
    // 1964-02-29; the years repeat after ten such rows.
    if (i % 97 == 96)
        return QStringLiteral("%1-02-29").arg(1960 + (i / 97) % 10 * 4);
    // The year is 1970 + i % 40 (1970 to 2009) and the day is i % 365 days after January 1: i=5
    // gives 1975-01-06.
    return QDate(1970 + i % 40, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd"));
}

GeneratedContacts GenerateDatedContacts(int count, int groupId, int secondGroupId, sqlite3* db) {
    const GeneratedContacts out = Generate(count, groupId, true, db);
    // count > 0 is needed because only row 0 is copied; the copy keeps its perNO and the listed
    // fields but takes the second group id.
    if (secondGroupId != 0 && count > 0) {
        SqlStatement copy(
            db, "INSERT INTO ContactList (name, sex, mobileNum, birthDay, groupID, perNO, isDeleted, "
                "displayIndex, eMail) SELECT name, sex, mobileNum, birthDay, ?, perNO, 0, displayIndex, "
                "eMail FROM ContactList WHERE perNO=? AND groupID=?");
        copy.bind(1, secondGroupId).bind(2, static_cast<int64_t>(out.firstPerNo)).bind(3, groupId);
        EXPECT_EQ(copy.exec(), SQLITE_OK);
    }
    return out;
}
