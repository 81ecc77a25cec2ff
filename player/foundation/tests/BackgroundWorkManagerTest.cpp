#include "player/foundation/BackgroundWorkManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "AsyncTestSupport.h"
#include "FakeTime.h"
#include "FoundationTestSupport.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/WorkerJob.h"
#include "player/foundation/WorkerRunContext.h"

namespace player {
namespace {

using testing::eventually;
using testing::Gate;
using testing::TestPlayer;

struct JobLog {
    std::mutex mutex;
    std::vector<int> ran, completed, aborted, destroyed;
    std::atomic<bool> completedOnMain{true};
    void note(std::vector<int>& list, int tag) {
        std::lock_guard<std::mutex> hold(mutex);
        list.push_back(tag);
    }
    std::vector<int> read(const std::vector<int>& list) {
        std::lock_guard<std::mutex> hold(mutex);
        return list;
    }
};

class TestJob : public WorkerJob {
public:
    TestJob(JobLog* log, int tag, Gate* hold = nullptr) : log_(log), tag_(tag), hold_(hold) {}
    void run(WorkerRunContext&) override {
        log_->note(log_->ran, tag_);
        if (hold_) hold_->waitOpen();
    }
    void complete(ASyncPlayer*) override {
        if (std::this_thread::get_id() != mainThread) log_->completedOnMain = false;
        log_->note(log_->completed, tag_);
    }
    void abort() override {
        log_->note(log_->aborted, tag_);
        if (hold_) hold_->open();
    }
    void destroy() override {
        log_->note(log_->destroyed, tag_);
        delete this;
    }
    static inline std::thread::id mainThread;

private:
    JobLog* log_;
    int tag_;
    Gate* hold_;
};

class WorkerTest : public testing::HeapFixture {
protected:
    void SetUp() override {
        testing::HeapFixture::SetUp();
        TestJob::mainThread = std::this_thread::get_id();
    }
    void TearDown() override {
        if (player.worker()) player.worker()->cancelAndShutdown();
        ASSERT_TRUE(eventually([&] {
            manager.reap(nullptr);
            ASyncManager::Iterator objects(manager, nullptr);
            return objects.next() == nullptr;
        }));
        testing::HeapFixture::TearDown();
    }
    // Pumps until condition holds.
    ::testing::AssertionResult pumpUntil(const std::function<bool()>& condition) {
        return eventually([&] {
            player.pumpMessages(1000);
            return condition();
        });
    }
    // Lets a whole idle limit of the worker's current wait pass on the fake
    // clock and waits until the worker saw it run out.
    void passIdleLimit(BackgroundWorkManager* worker) {
        ASSERT_TRUE(eventually([&] { return time.hasWaitEndingIn(BackgroundWorkManager::kIdleLimitMs); }));
        time.advanceMs(BackgroundWorkManager::kIdleLimitMs);
        ASSERT_TRUE(eventually([&] { return worker->isIdle(); }));
    }

    JobLog log; // outlives the player, whose queue may still hold jobs
    testing::FakeTime time;
    ASyncManager manager;
    TestPlayer player{manager};
};

TEST_F(WorkerTest, JobsRunInOrderOnTheWorkerAndCompleteOnTheMainThread) {
    for (int tag = 1; tag <= 3; ++tag) postToPlayerWorker(new TestJob(&log, tag), &player);
    BackgroundWorkManager* worker = player.worker();
    ASSERT_NE(worker, nullptr);
    EXPECT_FALSE(worker->isDone());
    ASSERT_TRUE(pumpUntil([&] { return log.read(log.completed).size() == 3; }));
    EXPECT_EQ(log.read(log.ran), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.read(log.completed), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.read(log.destroyed), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(log.completedOnMain.load());
    EXPECT_EQ(worker->outstanding(), 0);
    // The same worker takes later jobs.
    postToPlayerWorker(new TestJob(&log, 4), &player);
    EXPECT_EQ(player.worker(), worker);
    ASSERT_TRUE(pumpUntil([&] { return log.read(log.completed).size() == 4; }));
}

TEST_F(WorkerTest, AWorkerIdleForTenSecondsIsShutDownAndTheNextJobMakesANewOne) {
    postToPlayerWorker(new TestJob(&log, 1), &player);
    BackgroundWorkManager* first = player.worker();
    ASSERT_TRUE(pumpUntil([&] { return log.read(log.completed).size() == 1; }));
    EXPECT_FALSE(first->isIdle());
    passIdleLimit(first);
    ASSERT_TRUE(pumpUntil([&] { return player.worker() == nullptr; }));
    EXPECT_TRUE(first->isCancelled());
    const int32_t firstId = first->id();
    ASSERT_TRUE(eventually([&] {
        manager.reap(&player);
        return manager.findCancelledById(firstId) == nullptr;
    }));
    postToPlayerWorker(new TestJob(&log, 2), &player);
    ASSERT_NE(player.worker(), nullptr);
    EXPECT_NE(player.worker()->id(), firstId);
    ASSERT_TRUE(pumpUntil([&] { return log.read(log.completed).size() == 2; }));
}

TEST_F(WorkerTest, AnUndeliveredCompletionKeepsTheWorkerFromReportingIdleness) {
    postToPlayerWorker(new TestJob(&log, 1), &player);
    BackgroundWorkManager* worker = player.worker();
    ASSERT_TRUE(eventually([&] { return worker->outstanding() == 1; }));
    passIdleLimit(worker); // timed out, but the completion is still queued
    player.pumpMessages(1000);
    EXPECT_EQ(log.read(log.completed).size(), 1u);
    EXPECT_EQ(player.worker(), worker); // only the completion was queued
    EXPECT_FALSE(worker->isCancelled());
    passIdleLimit(worker);
    ASSERT_TRUE(pumpUntil([&] { return player.worker() == nullptr; }));
}

TEST_F(WorkerTest, AJobPostedBeforeTheIdleReportIsHandledKeepsTheWorker) {
    postToPlayerWorker(new TestJob(&log, 1), &player);
    BackgroundWorkManager* worker = player.worker();
    ASSERT_TRUE(pumpUntil([&] { return log.read(log.completed).size() == 1; }));
    passIdleLimit(worker);
    ASSERT_TRUE(eventually([&] { return player.hasQueuedMessages(); })); // the report
    postToPlayerWorker(new TestJob(&log, 2), &player);
    ASSERT_TRUE(pumpUntil([&] { return log.read(log.completed).size() == 2; }));
    EXPECT_EQ(player.worker(), worker);
    EXPECT_FALSE(worker->isCancelled());
}

TEST_F(WorkerTest, ClosingThePlayerAbortsTheRunningAndTheQueuedJobsWithoutCompletingThem) {
    Gate hold;
    postToPlayerWorker(new TestJob(&log, 1, &hold), &player);
    postToPlayerWorker(new TestJob(&log, 2), &player);
    postToPlayerWorker(new TestJob(&log, 3), &player);
    BackgroundWorkManager* worker = player.worker();
    const int32_t id = worker->id();
    ASSERT_TRUE(eventually([&] { return log.read(log.ran).size() == 1; }));
    manager.cancelForPlayer(&player); // waits for the running job to return
    EXPECT_EQ(player.worker(), nullptr);
    EXPECT_EQ(log.read(log.ran), (std::vector<int>{1}));
    EXPECT_EQ(log.read(log.aborted), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(log.read(log.completed).empty());
    ASSERT_TRUE(eventually([&] { return log.read(log.destroyed).size() == 3; }));
    ASSERT_TRUE(eventually([&] {
        manager.reap(nullptr);
        return manager.findCancelledById(id) == nullptr;
    }));
}

TEST_F(WorkerTest, TheRunContextMakesOneConfinedFileManagerForTheLoop) {
    struct FileJob : TestJob {
        using TestJob::TestJob;
        void run(WorkerRunContext& context) override {
            first = context.fileManager();
            second = context.fileManager();
            // The worker's manager keeps to the sandbox.
            refused = !first->exists("/etc/hostname") && first->getLastError() == kAccessDenied;
            TestJob::run(context);
        }
        CTFileManager* first = nullptr;
        CTFileManager* second = nullptr;
        bool refused = false;
    };
    auto* job = new FileJob(&log, 1);
    postToPlayerWorker(job, &player);
    ASSERT_TRUE(eventually([&] { return log.read(log.ran).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return player.worker()->outstanding() == 1; }));
    EXPECT_NE(job->first, nullptr);
    EXPECT_EQ(job->first, job->second);
    EXPECT_EQ(job->first->reach(), CTFileManager::kSandbox);
    EXPECT_TRUE(job->refused);
    player.worker()->cancelAndShutdown();
}

} // namespace
} // namespace player
