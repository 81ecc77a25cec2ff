#include "player/foundation/BackgroundThreadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "FoundationTestSupport.h"
#include "player/foundation/BackgroundJobCode.h"

namespace player {
namespace {

// One band of a sum split over the pool.
struct Band {
    const std::vector<int>* values;
    size_t begin, end;
    long long sum = 0;
    std::thread::id ranOn;
    static void run(void* data) {
        auto* band = static_cast<Band*>(data);
        for (size_t i = band->begin; i < band->end; ++i) band->sum += (*band->values)[i];
        band->ranOn = std::this_thread::get_id();
    }
};

class BackgroundPoolTest : public testing::HeapFixture {
protected:
    void SetUp() override {
        testing::HeapFixture::SetUp();
        ASSERT_TRUE(setBackgroundJobRoutine(kJobPaintBand, &Band::run));
    }
    void TearDown() override {
        setBackgroundJobRoutine(kJobPaintBand, nullptr);
        testing::HeapFixture::TearDown();
    }
    HXgc::GCSpinLock ownerLock;
};

TEST_F(BackgroundPoolTest, ReservationLeavesTheLastThreadFreeOfBands) {
    struct Case {
        int32_t processors;
        int32_t threads;
        int32_t asked;
        int32_t includeLast;
        int32_t reserved;
    } cases[] = {
        {2, 2, 15, 0, 1}, {2, 2, 15, 1, 2}, {4, 4, 15, 0, 3},    {4, 4, 2, 0, 2},
        {1, 0, 15, 1, 0}, {0, 0, 15, 1, 0}, {40, 16, 15, 0, 15},
    };
    for (const Case& c : cases) {
        BackgroundThreadManager pool(ownerLock, c.processors);
        EXPECT_EQ(pool.count(), c.threads) << c.processors;
        EXPECT_EQ(pool.isDisabled(), c.threads == 0);
        EXPECT_EQ(pool.acquireIdle(c.asked, nullptr, c.includeLast), c.reserved) << c.processors;
        std::vector<BackgroundThread*> out(16);
        EXPECT_EQ(pool.acquireIdle(c.asked, out.data(), c.includeLast), c.reserved) << c.processors;
        EXPECT_EQ(pool.acquireIdle(c.asked, nullptr, 1), std::min(c.asked, c.threads - c.reserved));
        // Reserved threads are released by waitIdle only after a job.
        for (int32_t i = 0; i < c.reserved; ++i) {
            out[i]->postJob(5, nullptr); // runs nothing, still completes
            out[i]->waitIdle();
        }
        EXPECT_EQ(pool.acquireIdle(c.asked, nullptr, c.includeLast), c.reserved);
    }
}

TEST_F(BackgroundPoolTest, WorkSplitIntoBandsRunsOnTheReservedThreadsAndTheCaller) {
    BackgroundThreadManager pool(ownerLock, 4);
    std::vector<int> values(10000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int(i % 97);
    long long expected = 0;
    for (int v : values) expected += v;
    for (int round = 0; round < 20; ++round) {
        BackgroundThread* reserved[15];
        int32_t k = pool.acquireIdle(15, reserved, 0);
        ASSERT_EQ(k, 3);
        std::vector<Band> bands(k + 1);
        for (int32_t b = 0; b <= k; ++b)
            bands[b] = Band{&values, values.size() * b / (k + 1), values.size() * (b + 1) / (k + 1), 0, {}};
        for (int32_t b = 0; b < k; ++b) reserved[b]->postJob(kJobPaintBand, &bands[b]);
        Band::run(&bands[k]);
        for (int32_t b = 0; b < k; ++b) reserved[b]->waitIdle();
        long long sum = 0;
        for (const Band& band : bands) sum += band.sum;
        EXPECT_EQ(sum, expected);
        for (int32_t b = 0; b < k; ++b) EXPECT_NE(bands[b].ranOn, std::this_thread::get_id());
    }
    pool.setDisabled(true);
    EXPECT_EQ(pool.acquireIdle(15, nullptr, 1), 0);
}

TEST_F(BackgroundPoolTest, OnlyCodesThatNameJobsTakeRoutines) {
    for (int32_t code : {0, 5, 11, -1}) EXPECT_FALSE(setBackgroundJobRoutine(code, &Band::run)) << code;
    for (int32_t code : {1, 2, 3, 4, 6, 7, 8, 9, 10})
        EXPECT_TRUE(setBackgroundJobRoutine(code, nullptr)) << code;
    runBackgroundJob(5, nullptr); // nothing to run
    runBackgroundJob(42, nullptr);
}

TEST_F(BackgroundPoolTest, DestroyingAnIdlePoolEndsEveryThread) {
    auto pool = std::make_unique<BackgroundThreadManager>(ownerLock, 8);
    for (int32_t i = 0; i < pool->count(); ++i)
        ASSERT_TRUE(testing::eventually([&] { return pool->thread(i)->isRunning(); }));
    pool.reset(); // each thread wakes, runs nothing and returns
}

} // namespace
} // namespace player
