// A worker left running by a bounded join counts only while it runs: once
// its body has returned, the program's end no longer takes the quick road
// that would skip the language switch's restart.
#include "platform/worker_event.h"
#include "platform/worker_thread.h"
#include "tests/support/test_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

TEST(Workers, ALeftRunningWorkerStopsCountingOnceItReturns) {
    Event release;
    auto data = std::make_shared<int>(7);
    std::weak_ptr<int> watch = data;
    {
        WorkerThread worker;
        ASSERT_TRUE(worker.start([&release, data = std::move(data)] { release.wait(-1); }));
        EXPECT_FALSE(worker.join(20));
        EXPECT_TRUE(AnyWorkerLeftRunning());
        EXPECT_EQ(WorkersLeftRunningNow(), 1);
    }
    // The window that owned it is gone; the worker still runs.
    EXPECT_TRUE(AnyWorkerLeftRunning());
    release.set();
    EXPECT_TRUE(
        WaitUntil([] { return !AnyWorkerLeftRunning(); }, std::chrono::milliseconds(TimeBoundMs(5000))));
    EXPECT_EQ(WorkersLeftRunningNow(), 0);
    // What the body held was let go before it stopped counting.
    EXPECT_TRUE(watch.expired());

    // A worker that ends within its bound never counts.
    WorkerThread quick;
    ASSERT_TRUE(quick.start([] {}));
    EXPECT_TRUE(quick.join(TimeBoundMs(5000)));
    EXPECT_FALSE(AnyWorkerLeftRunning());
}

} // namespace
