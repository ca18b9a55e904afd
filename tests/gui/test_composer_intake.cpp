// The composers' intake driver: a very long list of recipients goes in a
// bounded slice per turn of the event loop, so the window keeps answering,
// and a window that ends stops it.
#include "gui/channels/composer_intake.h"
#include "sms/recipient_intake.h"
#include "sms/row_sources.h"
#include "tests/support/test_helpers.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<RecipientTriple> DistinctMobiles(int n) {
    std::vector<RecipientTriple> triples;
    triples.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        triples.push_back({QString::number(13000000000LL + i), QString(), 0});
    return triples;
}

TEST(ComposerIntakeDriver, AMillionRecipientsGoInASliceAtATimeWhileTheLoopTurns) {
    constexpr int kRecipients = 1000000;
    VIRTUAL_LIST_BUF list;
    ComposerIntake intake(list);
    intake.Recipients().AddTriples(DistinctMobiles(kRecipients));

    // Another piece of the window's work that wants the event loop: it must
    // get a turn between every two slices.
    int ticks = 0;
    QTimer other;
    other.setInterval(0);
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });

    QEventLoop loop;
    std::vector<int> sliceSizes;
    int starvedSlices = 0; // slices that followed one without a tick between
    int ticksAtLastSlice = -1;
    int listed = 0;
    bool finished = false;
    QObject::connect(&intake, &ComposerIntake::stepped, [&](bool done) {
        sliceSizes.push_back(list.GetCount() - listed);
        listed = list.GetCount();
        if (ticksAtLastSlice >= 0 && ticks == ticksAtLastSlice)
            ++starvedSlices;
        ticksAtLastSlice = ticks;
        if (done) {
            finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(TimeBoundMs(120000), &loop, &QEventLoop::quit);
    other.start();
    ASSERT_TRUE(intake.Start());
    // Nothing is taken before the loop turns: the opener's window shows first.
    EXPECT_EQ(list.GetCount(), 0);
    loop.exec();

    ASSERT_TRUE(finished) << list.GetCount() << " rows in when the time ran out";
    EXPECT_EQ(list.GetCount(), kRecipients);
    EXPECT_FALSE(intake.Running());
    EXPECT_GE(sliceSizes.size(), static_cast<size_t>(kRecipients / ComposerIntake::kSlice));
    EXPECT_LE(*std::max_element(sliceSizes.begin(), sliceSizes.end()), ComposerIntake::kSlice);
    EXPECT_EQ(starvedSlices, 0);
}

// A window that ends mid-intake stops it: what is still queued is dropped
// and no slice follows.
TEST(ComposerIntakeDriver, StoppingDropsWhatIsStillQueued) {
    VIRTUAL_LIST_BUF list;
    ComposerIntake intake(list);
    intake.Recipients().AddTriples(DistinctMobiles(5 * ComposerIntake::kSlice));
    int slices = 0;
    QObject::connect(&intake, &ComposerIntake::stepped, [&] {
        if (++slices == 1)
            intake.Stop();
    });
    ASSERT_TRUE(intake.Start());
    ASSERT_TRUE(WaitUntil([&] { return slices >= 1; }));
    const int kept = list.GetCount();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, ComposerIntake::kSlice);
    EXPECT_FALSE(intake.Running());
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(slices, 1);
    EXPECT_EQ(list.GetCount(), kept);
    // Nothing queued: nothing to start.
    EXPECT_FALSE(intake.Start());
}

} // namespace
