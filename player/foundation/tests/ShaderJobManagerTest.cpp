// The shader job workers: how many are used for a processor count, their
// threads' names and registration, the rows of a job shared by worker index
// (each row run once, by the worker its index gives), several queued jobs,
// workers woken again after they went idle, and a shutdown that joins them.
#include "player/foundation/ShaderJobManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "FoundationTestSupport.h"
#include "player/foundation/ThreadList.h"

namespace player {
namespace {

constexpr uint32_t kWaitMs = 60000;

// Records which worker ran each row, and how often each row ran.
class RowJob : public ShaderJobWork {
public:
    explicit RowJob(int32_t rows) : ShaderJobWork(rows), worker_(size_t(rows)), runs_(size_t(rows)) {}
    void runRows(int32_t first, int32_t end, int32_t worker) override {
        for (int32_t row = first; row < end; row++) {
            worker_[size_t(row)].store(worker, std::memory_order_relaxed);
            runs_[size_t(row)].fetch_add(1, std::memory_order_relaxed);
        }
    }
    int32_t workerOf(int32_t row) const { return worker_[size_t(row)].load(); }
    int32_t runsOf(int32_t row) const { return runs_[size_t(row)].load(); }

private:
    std::vector<std::atomic<int32_t>> worker_;
    std::vector<std::atomic<int32_t>> runs_;
};

class ShaderJobManagerTest : public testing::HeapFixture {};

// Every row ran exactly once, by worker row * used / rows (the inverse of
// the share [i * rows / n, (i + 1) * rows / n)).
void expectSharedByIndex(const RowJob& job, int32_t used) {
    const int64_t rows = job.rows();
    for (int32_t row = 0; row < job.rows(); row++) {
        EXPECT_EQ(job.runsOf(row), 1) << "row " << row;
        const int32_t worker = job.workerOf(row);
        EXPECT_LE(rows * worker / used, row) << "row " << row;
        EXPECT_LT(row, rows * (worker + 1) / used) << "row " << row;
    }
}

TEST_F(ShaderJobManagerTest, UsesAtMostSixteenWorkersThatShareEachJobsRowsByIndex) {
    struct Case {
        int32_t processors, used;
    } cases[] = {{2, 2}, {32, 16}, {1, 1}};
    for (const Case& c : cases) {
        ThreadList threads;
        ShaderJobManager manager(&threads, c.processors);
        EXPECT_EQ(manager.usedWorkers(), c.used);
        EXPECT_EQ(manager.runningWorkers(), 0); // nothing started before the first job

        RowJob job(1000), small(3), empty(0);
        manager.submit(&job);
        manager.submit(&small);
        manager.submit(&empty);
        ASSERT_TRUE(job.waitDone(kWaitMs));
        ASSERT_TRUE(small.waitDone(kWaitMs));
        ASSERT_TRUE(empty.waitDone(kWaitMs));
        expectSharedByIndex(job, c.used);
        expectSharedByIndex(small, c.used);

        EXPECT_EQ(manager.runningWorkers(), c.used);
        EXPECT_EQ(threads.count(), uint32_t(c.used));
        for (int32_t i = 0; i < c.used; i++) {
            EXPECT_STREQ(manager.workerThread(i).name(), "ShaderJobManager");
            EXPECT_EQ(manager.workerThread(i).threadKind(), 97);
        }
        for (int32_t i = c.used; i < ShaderJobManager::kSlotCount; i++)
            EXPECT_FALSE(manager.workerThread(i).isRunning());

        manager.shutdown();
        EXPECT_EQ(manager.runningWorkers(), 0);
        EXPECT_EQ(threads.count(), 0u);
        // After the shutdown a job is not taken.
        RowJob late(10);
        manager.submit(&late);
        EXPECT_FALSE(late.isDone());
        EXPECT_EQ(manager.runningWorkers(), 0);
    }
}

TEST_F(ShaderJobManagerTest, IdleWorkersAreWokenForTheNextJob) {
    ShaderJobManager manager(nullptr, 4);
    for (int round = 0; round < 50; round++) {
        RowJob job(64 + round);
        manager.submit(&job);
        ASSERT_TRUE(job.waitDone(kWaitMs)) << "round " << round;
        expectSharedByIndex(job, 4);
    }
    // The destructor shuts the workers down.
}

} // namespace
} // namespace player
