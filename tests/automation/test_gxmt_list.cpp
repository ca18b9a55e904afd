// The personalised submission's lists keep one item per recipient, whatever
// the texts hold.
#include "sms/gxmt_list.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(TimedSubmissionLists, ItemsStayWholeAndTheListsAlign) {
    const std::vector<GxmtItem> items = {
        {"13800000001", QStringLiteral("王五, 生日快乐"), "2025-05-01 09:00:00"},
        {"13800000002", QStringLiteral("It's \"you\"%"), "2025-05-02 09:00:00"},
    };
    const GxmtLists lists = JoinGxmtItems(items);
    EXPECT_EQ(lists.numbers, "13800000001,13800000002");
    EXPECT_EQ(lists.times, "2025-05-01 09:00:00,2025-05-02 09:00:00");
    const QStringList contents = lists.contents.split(',');
    ASSERT_EQ(contents.size(), 2);
    // Code page 936 bytes, URL-encoded: the comma of the first text is %2C.
    EXPECT_TRUE(contents[0].contains("%2C")) << contents[0].toStdString();
    EXPECT_EQ(contents[1], GxmtContent(QStringLiteral("It's \"you\"%")));
    EXPECT_FALSE(contents[1].contains('\'') || contents[1].contains('"'));

    EXPECT_TRUE(JoinGxmtItems({{"1", "a", ""}}).times.isEmpty()) << "sent now: no time list";
}

// The lists the timed call sends are, byte for byte, the UTF-8 of the lists
// joined item by item: runs of equal texts and texts that come back, texts
// with commas, quotes, percent signs and Chinese, items with and without a
// time, a number that is not ASCII.
TEST(TimedSubmissionLists, TheCallsBytesAreThoseOfTheJoinedLists) {
    const QString a = QStringLiteral("王五, 生日快乐");
    const QString b = QStringLiteral("It's \"you\"% & <b>");
    const struct {
        const char* what;
        std::vector<GxmtItem> items;
    } cases[] = {
        {"one item", {{"13800000001", a, "2025-05-01 09:00:00"}}},
        {"runs",
         {{"13800000001", a, "2025-05-01 09:00:00"},
          {"13800000002", a, "2025-05-01 09:00:00"},
          {"13800000003", b, "2025-05-02 09:00:00"},
          {"13800000004", a, "2025-05-03 09:00:00"},
          {"13800000005", QString(), "2025-05-03 09:00:00"}}},
        {"sent now", {{"13800000001", a, ""}, {"13800000002", b, ""}}},
        {"some timed", {{"13800000001", a, ""}, {QStringLiteral("１３８"), b, "2025-05-02 09:00:00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList numbers, contents, times;
        bool timed = false;
        for (const GxmtItem& item : c.items) {
            numbers << item.number;
            contents << GxmtContent(item.content);
            times << item.time;
            timed = timed || !item.time.isEmpty();
        }
        const GxmtBytes bytes = JoinGxmtBytes(c.items);
        EXPECT_EQ(bytes.numbers, numbers.join(',').toUtf8().toStdString());
        EXPECT_EQ(bytes.contents, contents.join(',').toUtf8().toStdString());
        EXPECT_EQ(bytes.times, timed ? times.join(',').toUtf8().toStdString() : std::string());
        const GxmtLists lists = JoinGxmtItems(c.items);
        EXPECT_EQ(bytes.numbers, lists.numbers.toUtf8().toStdString());
        EXPECT_EQ(bytes.contents, lists.contents.toUtf8().toStdString());
        EXPECT_EQ(bytes.times, lists.times.toUtf8().toStdString());
    }
    const GxmtBytes none = JoinGxmtBytes({});
    EXPECT_TRUE(none.numbers.empty() && none.contents.empty() && none.times.empty());
}
