// The batch date messages without a window: which contacts a period lists
// and with which occasion, the field and group conditions, and the send time
// of each greeting.
#include "automation/batch_date.h"

#include "contacts/group_chooser.h"
#include "core/database.h"
#include "core/sql.h"
#include "tests/support/contact_generator.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

#include <set>

namespace {

QDateTime T(const char* text) {
    return QDateTime::fromString(Q(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void AddContact(qint64 perNO, const char* name, const char* mobile, const char* birthDay, int group = 1,
                int deleted = 0) {
    SqlStatement st(
        g_pDB,
        "INSERT INTO ContactList (name,mobileNum,birthDay,groupID,perNO,isDeleted) VALUES (?,?,?,?,?,?)");
    st.bind(1, name)
        .bind(2, mobile)
        .bind(3, birthDay)
        .bind(4, group)
        .bind(5, static_cast<int64_t>(perNO))
        .bind(6, deleted);
    ASSERT_EQ(st.exec(), SQLITE_OK);
}

// "name@date#perNO" per listed row.
QStringList Shown(const std::vector<FIELDVALUE>& rows) {
    QStringList out;
    for (const FIELDVALUE& r : rows)
        out << r.name + QLatin1Char('@') + r.date + QLatin1Char('#') + QString::number(r.perNO);
    return out;
}

QStringList Shown(const BatchDateList& rows) {
    QStringList out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const FIELDVALUE r = rows[i];
        EXPECT_EQ(r.name, rows.Name(i));
        EXPECT_EQ(r.date, rows.Date(i));
        EXPECT_EQ(r.perNO, rows.PerNO(i));
        out << r.name + QLatin1Char('@') + r.number + QLatin1Char('@') + r.date + QLatin1Char('#') +
                   QString::number(r.perNO);
    }
    return out;
}

// The same, with the number, for comparing the two forms.
QStringList ShownWithNumbers(const std::vector<FIELDVALUE>& rows) {
    QStringList out;
    for (const FIELDVALUE& r : rows)
        out << r.name + QLatin1Char('@') + r.number + QLatin1Char('@') + r.date + QLatin1Char('#') +
                   QString::number(r.perNO);
    return out;
}

const std::function<bool(qint64, qint64)> kNoStop = [](qint64, qint64) { return true; };

using BatchDateQuery = ProgramFolderTest;

} // namespace

TEST(BatchDatePeriod, ChecksAndConditions) {
    const QDate today = D("2024-06-10");
    EXPECT_EQ(CheckBatchDatePeriod(D("2024-06-09"), D("2024-07-01"), today), 173);
    EXPECT_EQ(CheckBatchDatePeriod(D("2024-06-12"), D("2024-06-11"), today), 174);
    EXPECT_EQ(CheckBatchDatePeriod(D("2024-06-10"), D("2024-06-10"), today), 0);

    struct Case {
        const char* from;
        const char* to;
        const char* condition;
    };
    const Case cases[] = {
        {"2024-06-10", "2024-07-01", "bd>='06-10' AND bd<='07-01'"},
        {"2024-12-20", "2025-01-10", "bd<='01-10' OR bd>='12-20'"},
        {"2024-03-01", "2025-05-01", "bd>='01-01' AND  bd<='12-31'"},
        {"2024-12-20", "2026-01-10", "bd>='01-01' AND  bd<='12-31'"},
        // The 29th's contacts are due on the 28th of a common year only.
        {"2025-02-01", "2025-02-28", "bd>='02-01' AND bd<='02-29'"},
        {"2024-02-01", "2024-02-28", "bd>='02-01' AND bd<='02-28'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        EXPECT_EQ(BatchDateCondition(D(c.from), D(c.to)), Q(c.condition));
    }
}

TEST_F(BatchDateQuery, PeriodsListTheirOccasions) {
    AddContact(1, "一月", "13800000001", "1980-01-05");
    AddContact(2, "三月", "13800000002", "1981-03-01");
    AddContact(3, "闰日", "13800000003", "1984-02-29");
    AddContact(4, "五月", "13800000004", "1982-05-01");
    AddContact(5, "五二", "13800000005", "1982-05-02");
    AddContact(6, "岁末", "13800000006", "1983-12-25");
    AddContact(7, "无号", "", "1983-12-26");
    AddContact(8, "已删", "13800000008", "1983-12-27", 1, 1);
    AddContact(9, "坏日", "13800000009", "1983-02-30");
    AddContact(10, "短日", "13800000010", "1-4");
    AddContact(11, "空日", "13800000011", "");

    struct Case {
        const char* from;
        const char* to;
        QStringList listed;
    };
    const Case cases[] = {
        // Year-end form: December with the first year, January with the next.
        {"2024-12-20", "2025-01-10", {Q("岁末@2024-12-25#6"), Q("一月@2025-01-05#1")}},
        // Span 1: from 03-01 on in 2024, up to 05-01 in 2025.
        {"2024-03-01",
         "2025-05-01",
         {Q("三月@2024-03-01#2"), Q("五月@2024-05-01#4"), Q("五二@2024-05-02#5"), Q("岁末@2024-12-25#6"),
          Q("一月@2025-01-05#1"), Q("闰日@2025-02-28#3"), Q("三月@2025-03-01#2"), Q("五月@2025-05-01#4")}},
        // Span 2: the first year from its month-day, the next one whole, no more.
        {"2024-12-01",
         "2026-12-31",
         {Q("岁末@2024-12-25#6"), Q("一月@2025-01-05#1"), Q("闰日@2025-02-28#3"), Q("三月@2025-03-01#2"),
          Q("五月@2025-05-01#4"), Q("五二@2025-05-02#5"), Q("岁末@2025-12-25#6")}},
        // 29 February: on the 28th in a common year, after the 28th in a leap year.
        {"2025-02-01", "2025-02-28", {Q("闰日@2025-02-28#3")}},
        {"2024-02-01", "2024-02-28", {}},
        {"2024-02-29", "2024-03-01", {Q("闰日@2024-02-29#3"), Q("三月@2024-03-01#2")}},
        {"2024-05-02", "2024-05-02", {Q("五二@2024-05-02#5")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        std::vector<FIELDVALUE> listed;
        EXPECT_TRUE(FindBatchDates(g_pDB, Q("生日"), D(c.from), D(c.to), QString(), listed));
        EXPECT_EQ(Shown(listed), c.listed);
        BatchDateList compact;
        EXPECT_TRUE(FindBatchDates(g_pDB, Q("生日"), D(c.from), D(c.to), QString(), compact, kNoStop));
        EXPECT_EQ(Shown(compact), ShownWithNumbers(listed));
    }
}

// The compact list of the window gives the rows of the record list, in its
// order, for every kind of period, with and without groups; removing rows
// keeps the others in order.
TEST_F(BatchDateQuery, TheCompactListHoldsTheSameRowsInTheSameOrder) {
    const GeneratedContacts g = GenerateDatedContacts(20000, 2, 3);
    AddContact(g.firstPerNo + 30000, "同日甲", "13900000001", "1970-07-07", 3);
    AddContact(g.firstPerNo + 30001, "同日乙", "13900000002", "1971-07-07", 2);
    AddContact(g.firstPerNo + 30002, "闰日", "13900000003", "1984-02-29", 2);
    const struct {
        const char* from;
        const char* to;
        QString groups;
    } cases[] = {
        {"2025-01-01", "2025-12-31", QString()},
        {"2025-03-01", "2026-05-01", QString()},
        {"2025-12-01", "2027-12-31", QString()},
        {"2025-12-20", "2026-01-10", QString()},
        {"2025-02-01", "2025-02-28", QString()},
        {"2028-02-28", "2028-03-01", QString()},
        {"2025-07-07", "2025-07-07", GroupCondition({2, 3})},
        {"2025-01-01", "2025-12-31", GroupCondition({3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to + c.groups.toStdString());
        std::vector<FIELDVALUE> records;
        ASSERT_TRUE(FindBatchDates(g_pDB, Q("生日"), D(c.from), D(c.to), c.groups, records));
        BatchDateList compact;
        ASSERT_TRUE(FindBatchDates(g_pDB, Q("生日"), D(c.from), D(c.to), c.groups, compact, kNoStop));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(Shown(compact), ShownWithNumbers(records));
    }

    std::vector<FIELDVALUE> records;
    ASSERT_TRUE(FindBatchDates(g_pDB, Q("生日"), D("2025-01-01"), D("2025-12-31"), QString(), records));
    BatchDateList compact;
    ASSERT_TRUE(
        FindBatchDates(g_pDB, Q("生日"), D("2025-01-01"), D("2025-12-31"), QString(), compact, kNoStop));
    compact.Erase(records.size() - 2, records.size() + 5);
    compact.Erase(10, 100);
    compact.Erase(0, 1);
    records.erase(records.end() - 2, records.end());
    records.erase(records.begin() + 10, records.begin() + 100);
    records.erase(records.begin());
    EXPECT_EQ(Shown(compact), ShownWithNumbers(records));
}

// A stop asked while the engine sorts ends the query at once: false, nothing
// listed, nothing logged as a failure, and the connection serves the next
// query.
TEST_F(BatchDateQuery, AStopEndsTheQueryWithNothingListed) {
    GenerateDatedContacts(20000, 2);
    int asked = 0;
    BatchDateList compact;
    EXPECT_FALSE(FindBatchDates(g_pDB, Q("生日"), D("2025-01-01"), D("2025-12-31"), QString(), compact,
                                [&](qint64, qint64) { return ++asked < 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(compact.empty());
    EXPECT_FALSE(runLog().contains(QStringLiteral("批量短信查询最终结果出错了")));
    EXPECT_TRUE(
        FindBatchDates(g_pDB, Q("生日"), D("2025-01-01"), D("2025-12-31"), QString(), compact, kNoStop));
    EXPECT_GT(compact.size(), 15000u);
}

TEST_F(BatchDateQuery, GroupsAndFieldsComeFromTheDatabaseOnly) {
    // The generator's row 0 is in groups 2 and 3, row 1 only in group 2.
    const GeneratedContacts g = GenerateDatedContacts(12, 2, 3);
    AddContact(100, "四组", "13800000100", GeneratedBirthday(0).toUtf8().constData(), 4);
    const QDate from = D("2030-01-01");
    const QDate to = D("2030-12-31");

    std::vector<FIELDVALUE> listed;
    ASSERT_TRUE(FindBatchDates(g_pDB, Q("生日"), from, to, GroupCondition({2, 3}), listed));
    std::multiset<qint64> ids;
    for (const FIELDVALUE& r : listed)
        ids.insert(r.perNO);
    EXPECT_EQ(ids.count(g.firstPerNo), 1u) << "a contact in both chosen groups is listed once";
    EXPECT_EQ(ids.count(100), 0u);
    // Row 10 has no birthday; every other row is listed.
    EXPECT_EQ(listed.size(), 11u);

    ASSERT_TRUE(FindBatchDates(g_pDB, Q("生日"), from, to, GroupCondition({3}), listed));
    EXPECT_EQ(Shown(listed),
              QStringList{GeneratedName(0) + QStringLiteral("@2030-") + GeneratedBirthday(0).mid(5) +
                          QStringLiteral("#%1").arg(g.firstPerNo)});

    // The user date field's column, once the field is in use.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "UPDATE fieldDisplay SET name='纪念日',inUse=1 WHERE fieldID=33;"
                      "UPDATE ContactList SET dateDef1='2001-07-04' WHERE perNO=100"),
              SQLITE_OK);
    ASSERT_TRUE(FindBatchDates(g_pDB, Q("纪念日"), from, to, QString(), listed));
    EXPECT_EQ(Shown(listed), QStringList{Q("四组@2030-07-04#100")});

    // A field without a row, or whose column is no column, runs no query.
    ASSERT_EQ(ExecSql(nullptr, g_pDB,
                      "UPDATE fieldDisplay SET nameOfValue='birthDay) OR (1=1' WHERE fieldID=34;"
                      "UPDATE fieldDisplay SET name='坏字段' WHERE fieldID=34"),
              SQLITE_OK);
    for (const char* field : {"坏字段", "没有的字段", "生日' OR '1'='1"}) {
        SCOPED_TRACE(field);
        listed = {{Q("stale"), Q("1"), Q("2030-01-01"), 1}};
        EXPECT_FALSE(FindBatchDates(g_pDB, Q(field), from, to, QString(), listed));
        EXPECT_TRUE(listed.empty());
    }
    EXPECT_TRUE(runLog().contains(Q("批量短信查询固定字段的字段名出错了")));

    // A query the engine refuses is logged with its own line.
    EXPECT_FALSE(QueryBatchDates(g_pDB, Q("birthDay"), Q("no_such_column=1"), QString(), listed));
    EXPECT_TRUE(runLog().contains(Q("批量短信查询最终结果出错了")));
}

TEST(BatchDateRecords, SendTimesAndTheirQuestions) {
    const std::vector<FIELDVALUE> listed = {{Q("甲"), Q("13800000001"), Q("2025-02-28"), 11},
                                            {Q("乙"), Q("13800000002"), Q("2025-03-10"), 12}};
    struct Case {
        const char* now;
        int days;
        QTime time;
        int answer; // -1: no question expected; else 1 yes, 0 no
        BatchDateRecords result;
        QStringList times;
    };
    const Case cases[] = {
        // A 29 February birth listed on the 28th in 2025, less 3 days.
        {"2025-02-01 08:00:00",
         3,
         QTime(9, 30, 59),
         -1,
         BatchDateRecords::Ready,
         {Q("2025-02-25 09:30:00"), Q("2025-03-07 09:30:00")}},
        // The first send time is past: asked once, yes sends the early ones now.
        {"2025-02-27 10:00:00",
         3,
         QTime(9, 30),
         1,
         BatchDateRecords::Ready,
         {Q("2025-02-27 10:00:00"), Q("2025-03-07 09:30:00")}},
        {"2025-02-28 12:00:00",
         12,
         QTime(23, 0),
         1,
         BatchDateRecords::Ready,
         {Q("2025-02-28 12:00:00"), Q("2025-02-28 12:00:00")}},
        {"2025-02-27 10:00:00", 3, QTime(9, 30), 0, BatchDateRecords::Declined, {}},
        // Days 0 and a time already past on the occasion's day.
        {"2025-02-28 10:00:00", 0, QTime(9, 59), -1, BatchDateRecords::PastOccasion, {}},
        {"2025-02-28 09:59:00",
         0,
         QTime(9, 59),
         -1,
         BatchDateRecords::Ready,
         {Q("2025-02-28 09:59:00"), Q("2025-03-10 09:59:00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " less " + std::to_string(c.days));
        int asked = 0;
        std::vector<FIELDVALUE> records{{Q("stale"), Q("1"), Q("x"), 1}};
        const BatchDateRecords result = MakeBatchDateRecords(
            listed, c.days, c.time, T(c.now),
            [&] {
                ++asked;
                return c.answer == 1;
            },
            records);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(asked, c.answer < 0 ? 0 : 1);
        QStringList times;
        for (const FIELDVALUE& r : records)
            times << r.date;
        EXPECT_EQ(times, c.times);
        if (result == BatchDateRecords::Ready) {
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[1].name, Q("乙"));
            EXPECT_EQ(records[1].number, Q("13800000002"));
            EXPECT_EQ(records[1].perNO, 12);
        }
    }
}
