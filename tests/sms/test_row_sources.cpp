/*
 * Checks the two row sources behind VIRTUAL_LIST against plain expectations. VIRTUAL_LIST_BUF
 * holds each key once and answers Lookup and Find by key. VIRTUAL_LIST_PERMSG keeps repeated keys
 * and a text per row. The randomized tests drive a source and a std::vector<Model> with the same
 * operations, then compare them through ExpectSame. The other tests pin down a set of specific
 * behaviors: out-of-range indices, replacing a row's key, name truncation, FreeRows, a bulk
 * removal, batched appends, and adopting storage prepared on another thread while rows are already
 * held.
 */
#include "core/numbers.h"
#include "sms/row_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <random>
#include <vector>

namespace {

// One row as the test expects the source to report it: the key, the name as stored, and the id
// passed to SetItem or Append.
struct Model {
    qint64 key;
    QString name;
    int id;
};

// Every observable of the source agrees with a plain vector of rows.
void ExpectSame(const VIRTUAL_LIST& list, const std::vector<Model>& model, bool keyed) {
    ASSERT_EQ(list.GetCount(), int(model.size()));
    int international = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        const int row = int(i);
        ASSERT_EQ(list.GetKey(row), model[i].key) << row;
        ASSERT_EQ(list.GetContactId(row), model[i].id) << row;
        qint64 key = 0;
        QString name;
        ASSERT_TRUE(list.GetRow(row, &key, &name));
        ASSERT_EQ(name, model[i].name);
        QString found;
        // A positional source (keyed false) must report false from Lookup even for keys it holds,
        // so no key index is assumed there.
        ASSERT_EQ(list.Lookup(model[i].key, &found), keyed);
        if (keyed) {
            ASSERT_EQ(found, model[i].name);
        }
        // International rows are tallied from the model's own keys so that both split counters are
        // checked and add up to the row count.
        international += IsInternationalKey(model[i].key) ? 1 : 0;
    }
    EXPECT_EQ(list.InternationalCount(), international);
    EXPECT_EQ(list.DomesticCount(), int(model.size()) - international);
}

qint64 RandomKey(std::mt19937& rng) {
    // A small key space, so removals, repeats and re-adds meet often; a third
    // of them international.
    const qint64 n = std::uniform_int_distribution<qint64>(0, 2999)(rng);
    // Multiples of 3 become international keys, the rest domestic: n=9 gives 20085200000009 and
    // n=10 gives 13800000010. The two ranges never overlap, so each n yields one distinct key.
    return n % 3 == 0 ? 20085200000000LL + n : 13800000000LL + n;
}

TEST(RowSources, KeyedSourceFollowsEveryChange) {
    std::mt19937 rng(11);
    VIRTUAL_LIST_BUF list;
    std::vector<Model> model;
    for (int round = 0; round < 4000; ++round) {
        // Ops 0..5 append (six in ten), 6 rewrites a row, 7..8 remove a batch, and 9 removes one
        // row. With an empty model, ops 6..9 fall through every branch and the round does nothing.
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        const qint64 key = RandomKey(rng);
        const bool present =
            std::any_of(model.begin(), model.end(), [&](const Model& m) { return m.key == key; });
        if (op < 6) {
            const QString name = QString::number(round);
            // SetItem at index GetCount appends, and it must refuse a key the source already
            // holds. The model grows only when the append succeeds.
            EXPECT_EQ(list.SetItem(list.GetCount(), &key, &name, round), !present);
            if (!present)
                model.push_back({key, name, round});
        } else if (op < 7 && !model.empty()) {
            const int i = std::uniform_int_distribution<int>(0, int(model.size()) - 1)(rng);
            // SetRow is refused only when a different row holds the key. Rewriting a row with its
            // own key succeeds, and the row keeps its original id.
            const bool taken = present && model[size_t(i)].key != key;
            EXPECT_EQ(list.SetRow(i, key, QStringLiteral("r")), !taken);
            if (!taken)
                model[size_t(i)] = {key, QStringLiteral("r"), model[size_t(i)].id};
        } else if (op < 9 && !model.empty()) {
            std::vector<int> drop;
            const int n = std::uniform_int_distribution<int>(1, 40)(rng);
            for (int k = 0; k < n; ++k)
                drop.push_back(std::uniform_int_distribution<int>(-2, int(model.size()) + 2)(rng));
            std::vector<int> sorted;
            for (const int d : drop)
                if (d >= 0 && d < int(model.size()))
                    sorted.push_back(d);
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            EXPECT_EQ(list.RemoveRows(drop), int(sorted.size()));
            // The model is erased from the highest index down, so an earlier erase never shifts an
            // index that still has to be removed.
            for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
                model.erase(model.begin() + *it);
        } else if (!model.empty()) {
            const int i = std::uniform_int_distribution<int>(0, int(model.size()) - 1)(rng);
            EXPECT_TRUE(list.RemoveAt(i));
            model.erase(model.begin() + i);
        }
        // A full comparison every 97 rounds keeps the run short. The check after the loop covers
        // the final state.
        if (round % 97 == 0)
            ExpectSame(list, model, true);
    }
    ExpectSame(list, model, true);
    for (qint64 k = 0; k < 3000; ++k) {
        // This rebuilds every key RandomKey can produce. A key that was removed but is still
        // answered by Lookup is caught here, even though no row shows it.
        const qint64 key = k % 3 == 0 ? 20085200000000LL + k : 13800000000LL + k;
        const bool present =
            std::any_of(model.begin(), model.end(), [&](const Model& m) { return m.key == key; });
        ASSERT_EQ(list.Lookup(key, nullptr), present) << key << " (a removed key must not linger)";
    }
}

TEST(RowSources, PositionalSourceKeepsRepeatsAndTextsWithTheirRows) {
    std::mt19937 rng(5);
    VIRTUAL_LIST_PERMSG list;
    std::vector<Model> model;
    for (int round = 0; round < 2000; ++round) {
        const qint64 key = RandomKey(rng);
        // Two rounds in three append. An empty model always appends, so the removal branch always
        // has a row to pick.
        if (std::uniform_int_distribution<int>(0, 2)(rng) != 0 || model.empty()) {
            const QString name = QString::number(round);
            // The positional source accepts every append, repeated keys included. SetContent then
            // attaches a text to the row just added.
            ASSERT_TRUE(list.SetItem(list.GetCount(), &key, &name, round));
            ASSERT_TRUE(list.SetContent(list.GetCount() - 1, QStringLiteral("text %1").arg(round)));
            model.push_back({key, name, round});
        } else {
            const int i = std::uniform_int_distribution<int>(0, int(model.size()) - 1)(rng);
            // The list {i, i, -1} holds a duplicate and a negative index, yet exactly one row must
            // go.
            ASSERT_EQ(list.RemoveRows({i, i, -1}), 1);
            model.erase(model.begin() + i);
        }
    }
    ExpectSame(list, model, false);
    for (size_t i = 0; i < model.size(); ++i) {
        const NUM_CONTENT nc = list.GetNumContent(int(i));
        ASSERT_EQ(nc.number, NumberFromKey(model[i].key));
        // Each text is built from the row's id. After removals shift positions, a text that stayed
        // at its old index would no longer match the row's id.
        ASSERT_EQ(nc.text, QStringLiteral("text %1").arg(model[i].id)) << "a row's text moved with its row";
    }
}

TEST(RowSources, OutOfRangeIsAFailureNotAnException) {
    VIRTUAL_LIST_BUF buf;
    VIRTUAL_LIST_PERMSG permsg;
    for (VIRTUAL_LIST* list : std::initializer_list<VIRTUAL_LIST*>{&buf, &permsg}) {
        const qint64 key = 13800138000LL;
        const QString name = QStringLiteral("甲");
        ASSERT_TRUE(list->SetItem(0, &key, &name, 3));
        // With one row held, -1, 1 and 1000000 are all out of range. Index 1 is the first past the
        // end.
        for (const int i : {-1, 1, 1000000}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list->GetKey(i), -1);
            qint64 k = 42;
            QString text = "kept";
            EXPECT_FALSE(list->GetRow(i, &k, &text));
            // A failed GetRow must leave the caller's key and text untouched.
            EXPECT_EQ(k, 42);
            EXPECT_EQ(text, "kept");
            EXPECT_EQ(list->GetContactId(i), 0);
            EXPECT_FALSE(list->SetRow(i, 13900139000LL, name));
            EXPECT_FALSE(list->RemoveAt(i));
        }
        // With one row, index 1 would append and index 2 is past the end. A null key is refused at
        // any index. Neither call changes the count or the domestic tally.
        EXPECT_FALSE(list->SetItem(2, &key, &name)) << "past the end";
        EXPECT_FALSE(list->SetItem(1, nullptr, &name)) << "no key";
        EXPECT_EQ(list->GetCount(), 1);
        EXPECT_EQ(list->DomesticCount(), 1);
    }
}

TEST(RowSources, SetRowAndSetItemReplaceTheOldKey) {
    VIRTUAL_LIST_BUF list;
    const qint64 a = 13800138000LL, b = 20085212345678LL, c = 13900139000LL;
    const QString name = QStringLiteral("甲");
    ASSERT_TRUE(list.SetItem(0, &a, &name, 5));
    ASSERT_TRUE(list.SetItem(1, &c, nullptr, 6));
    // SetRow swaps both key and name but keeps contact id 5. The key changes from domestic to
    // international, which moves the row between the two counters.
    EXPECT_TRUE(list.SetRow(0, b, QStringLiteral("乙")));
    EXPECT_FALSE(list.Lookup(a, nullptr)) << "the old key is dropped";
    EXPECT_TRUE(list.Lookup(b, nullptr));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetContactId(0), 5);
    EXPECT_EQ(list.DomesticCount(), 1);
    EXPECT_EQ(list.InternationalCount(), 1);
    // Row 0 cannot take c while row 1 holds it.
    EXPECT_FALSE(list.SetRow(0, c, name)) << "a key once: row 1 holds it";
    // SetItem inside the rows replaces row 1 whole, so key c leaves the index and the id becomes
    // 8. The domestic count stays 1 because a replaces c and row 0 is international.
    EXPECT_TRUE(list.SetItem(1, &a, nullptr, 8)) << "an index inside the rows replaces that row";
    EXPECT_FALSE(list.Lookup(c, nullptr));
    EXPECT_EQ(list.GetContactId(1), 8);
    EXPECT_EQ(list.DomesticCount(), 1);
    // GetRow reports false for a row stored without a name, even when both outputs are null.
    EXPECT_FALSE(list.GetRow(1, nullptr, nullptr)) << "stored without a name";
}

// The cases show that a stored name keeps at most 31 UTF-8 bytes, cut only between whole
// characters. For example, 8 CJK characters (24 bytes) plus two emoji (4 bytes each) make 32
// bytes, so the second emoji is dropped whole, leaving 28. Likewise, 'a' plus 11 CJK characters is
// 34 bytes and keeps 'a' plus 10, which is exactly 31.
TEST(RowSources, NamesAreCutAtACharacterBoundary) {
    const struct {
        QString name;
        QString stored;
    } cases[] = {
        {QString(31, 'a'), QString(31, 'a')},
        {QString(40, 'a'), QString(31, 'a')},
        {QString(11, QChar(0x4E2D)), QString(10, QChar(0x4E2D))}, // 33 bytes: 10 whole characters
        {QStringLiteral("a") + QString(11, QChar(0x4E2D)), QStringLiteral("a") + QString(10, QChar(0x4E2D))},
        {QString(9, QChar(0x4E2D)) + QStringLiteral("😀"), QString(9, QChar(0x4E2D)) + QStringLiteral("😀")},
        {QString(8, QChar(0x4E2D)) + QStringLiteral("😀😀"), QString(8, QChar(0x4E2D)) + QStringLiteral("😀")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        VIRTUAL_LIST_BUF list;
        const qint64 key = 13800138000LL;
        ASSERT_TRUE(list.SetItem(0, &key, &c.name));
        QString stored;
        ASSERT_TRUE(list.Lookup(key, &stored));
        EXPECT_EQ(stored, c.stored) << c.name.toStdString();
        EXPECT_LE(stored.toUtf8().size(), kRowNameBytes);
    }
}

TEST(RowSources, FreeRowsEmptiesAndTheSourceStaysUsable) {
    VIRTUAL_LIST_BUF buf;
    VIRTUAL_LIST_PERMSG permsg;
    for (VIRTUAL_LIST* list : std::initializer_list<VIRTUAL_LIST*>{&buf, &permsg}) {
        for (qint64 k = 0; k < 1000; ++k) {
            // Odd k gives international keys and even k gives domestic ones, so both counters are
            // non-zero before FreeRows.
            const qint64 key = (k % 2 ? 20085200000000LL : 13800000000LL) + k;
            ASSERT_TRUE(list->SetItem(list->GetCount(), &key, nullptr));
        }
        list->FreeRows();
        EXPECT_EQ(list->GetCount(), 0);
        EXPECT_EQ(list->DomesticCount(), 0);
        EXPECT_EQ(list->InternationalCount(), 0);
        EXPECT_EQ(list->GetKey(0), -1);
        EXPECT_FALSE(list->Lookup(13800000000LL, nullptr));
        const qint64 again = 13800000000LL;
        // FreeRows must clear the key index along with the rows, or re-adding a freed key would be
        // refused.
        EXPECT_TRUE(list->SetItem(0, &again, nullptr)) << "a key of the freed rows may come back";
        EXPECT_EQ(list->GetCount(), 1);
        EXPECT_EQ(list->DomesticCount(), 1);
    }
}

TEST(RowSources, AMillionRowsAndABulkRemoval) {
    VIRTUAL_LIST_BUF list(1000000);
    for (int i = 0; i < 1000000; ++i)
        ASSERT_TRUE(list.Append(13000000000LL + i * 7, "", i));
    EXPECT_FALSE(list.Append(13000000000LL, "", 0));
    std::vector<int> odd;
    for (int i = 1; i < 1000000; i += 2)
        odd.push_back(i);
    // Removing every odd index leaves the even rows in order. Row 499999 is then the old row
    // 999998, whose key is found there. The key of old row 999999 is gone, so Find returns -1.
    EXPECT_EQ(list.RemoveRows(odd), 500000);
    EXPECT_EQ(list.GetCount(), 500000);
    EXPECT_EQ(list.Find(13000000000LL + 7 * 999998), 499999);
    EXPECT_EQ(list.Find(13000000000LL + 7 * 999999), -1);
    EXPECT_EQ(list.GetContactId(499999), 999998) << "ids stay with their rows";
}

} // namespace

// Rows handed over in batches (the composer's intake) end as the same list
// as one Append a row: the same rows in the same order, the first of each
// key kept, repeats inside one batch and across the table's growth found.
TEST(RowSources, BatchedAppendEndsAsRowByRow) {
    VIRTUAL_LIST_BUF single;
    VIRTUAL_LIST_BUF batched;
    std::vector<NumberRow> rows;
    std::vector<bool> expected;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        NumberRow row;
        // Every fifth key repeats an earlier one, some within a few rows.
        row.key = 13800000000LL + (i % 5 == 4 ? static_cast<qint64>(random() % (i + 1)) : i);
        if (i % 11 == 0)
            row.key = 200861000000LL + i; // international
        row.contactId = i;
        const std::string name = "名字" + std::to_string(i);
        row.SetName(name);
        // The row-by-row result of Append becomes the expected flag for the same row in the
        // batched run.
        expected.push_back(single.Append(row.key, name, row.contactId));
        rows.push_back(row);
    }
    std::vector<bool> added;
    for (size_t from = 0; from < rows.size();) {
        // Batches are 64 rows up to index 1024 (16 × 64) and 3000 after that, capped by what
        // remains. A repeat can therefore sit inside one batch or reach back across many earlier
        // batches.
        const size_t n = std::min<size_t>(rows.size() - from, from < 1000 ? 64 : 3000);
        // AppendRows writes one accepted/refused flag per row into this n-element array.
        std::unique_ptr<bool[]> flags(new bool[n]);
        batched.AppendRows(rows.data() + from, n, flags.get());
        added.insert(added.end(), flags.get(), flags.get() + n);
        from += n;
    }
    EXPECT_EQ(added, expected);
    ASSERT_EQ(batched.GetCount(), single.GetCount());
    EXPECT_EQ(batched.DomesticCount(), single.DomesticCount());
    EXPECT_EQ(batched.InternationalCount(), single.InternationalCount());
    for (int i = 0; i < single.GetCount(); ++i) {
        qint64 k1 = 0, k2 = 0;
        QString n1, n2;
        ASSERT_TRUE(single.GetRow(i, &k1, &n1));
        ASSERT_TRUE(batched.GetRow(i, &k2, &n2));
        ASSERT_EQ(k2, k1) << i;
        ASSERT_EQ(n2, n1) << i;
        ASSERT_EQ(batched.GetContactId(i), single.GetContactId(i)) << i;
        // Find must return the row's position, so the key index agrees with the order the batches
        // produced.
        ASSERT_EQ(batched.Find(k1), i);
    }
}

// Room made on another thread and taken over by a list that holds rows
// already: the rows stay in their order with their names and ids, found by
// key, a repeat is still refused, and the rows that come next need no growth.
// Storage with no more room than the list has, or too little for its rows,
// is left alone.
TEST(RowSources, StorageMadeElsewhereIsTakenOverWithTheRowsHeld) {
    struct Case {
        const char* what;
        int held;
        int storageRows;
        bool takenOver;
    };
    // A takeover needs storage with more room than the list has and enough for the rows held. The
    // last two cases fail the second test, since they offer 1000 and 0 rows of storage against
    // 3000 rows held.
    const Case cases[] = {
        {"an empty list", 0, 5000, true},
        {"a list with rows", 3000, 10000, true},
        {"storage smaller than the rows held", 3000, 1000, false},
        {"no storage at all", 3000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VIRTUAL_LIST_BUF list;
        std::vector<Model> model;
        for (int i = 0; i < c.held; ++i) {
            const qint64 key = i % 4 == 0 ? 20085200000000LL + i : 13800000000LL + i;
            const QString name = QStringLiteral("名字%1").arg(i);
            ASSERT_TRUE(list.Append(key, name.toStdString(), i));
            model.push_back({key, name, i});
        }
        const int roomBefore = list.Room();
        // PrepareStorage runs on a separate thread through std::async, and get() waits for its
        // result before Adopt is called on this thread.
        VIRTUAL_LIST_BUF::Storage storage = std::async(std::launch::async, [&] {
                                                return VIRTUAL_LIST_BUF::PrepareStorage(c.storageRows);
                                            }).get();
        list.Adopt(storage);
        ExpectSame(list, model, true);
        // Takeover is judged only by Room: it must reach storageRows and exceed the room the list
        // had before.
        EXPECT_EQ(list.Room() >= c.storageRows && list.Room() > roomBefore, c.takenOver);
        if (!model.empty())
            EXPECT_FALSE(list.Append(model.back().key, "", 0));
        // Up to the storage's room every new row goes in without growth.
        const int room = list.Room();
        // The list is filled up to the larger of storage size and rows held. With a takeover, Room
        // must not change along the way, meaning no growth happened.
        for (int i = list.GetCount(); i < std::max(c.storageRows, c.held); ++i) {
            const qint64 key = 13900000000LL + i;
            ASSERT_TRUE(list.Append(key, "", i));
            model.push_back({key, QString(), i});
        }
        if (c.takenOver)
            EXPECT_EQ(list.Room(), room);
        for (const Model& row : model)
            ASSERT_EQ(list.GetKey(list.Find(row.key)), row.key);
    }
}
