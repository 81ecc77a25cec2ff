#include "gc/VMThread.h"

#include "gc/SafepointCoordinator.h"
#include "gc/SafepointScope.h"
#include "gc/tests/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace HXgc::vmbase {
namespace {

using testing::eventually;
using testing::FunctionRunnable;
using testing::Gate;

int automaticNumber(const VMThread& thread) {
    int number = -1;
    char rest = 0;
    if (std::sscanf(thread.getName(), "Thread-%d%c", &number, &rest) != 1) return -1;
    return number;
}

// A body that records what it saw and can be held at a gate.
struct RecordingBody : Runnable {
    Gate* gate = nullptr;
    std::atomic<int> runs{0};
    std::atomic<VMThread*> seen{nullptr};
    std::atomic<bool> finished{false};
    void run() override {
        seen = VMThread::current();
        ++runs;
        if (gate != nullptr) gate->waitOpen();
        finished = true;
    }
};

// Run in a freshly started copy of this test program.
TEST(VMThreadDeathTest, FirstAutomaticNamesInAProcessAreThread1AndThread2) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VMThread first;
            VMThread second;
            bool expected =
                std::string(first.getName()) == "Thread-1" && std::string(second.getName()) == "Thread-2";
            std::exit(expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VMThread, AutomaticNamesCountUpAndGivenNamesAreCopied) {
    VMThread first;
    VMThread second;
    int n = automaticNumber(first);
    EXPECT_GE(n, 1);
    EXPECT_EQ(automaticNumber(second), n + 1);

    RecordingBody body;
    VMThread third(&body);
    EXPECT_EQ(automaticNumber(third), n + 2);

    char name[] = "loader";
    VMThread named(name);
    VMThread namedWithBody(name, &body);
    name[0] = 'X';
    EXPECT_STREQ(named.getName(), "loader");
    EXPECT_STREQ(namedWithBody.getName(), "loader");
}

TEST(VMThread, RunsItsRunnableOnceOnItsOwnThread) {
    EXPECT_EQ(VMThread::current(), nullptr);
    Gate gate;
    RecordingBody body;
    body.gate = &gate;
    VMThread thread(&body);
    ASSERT_TRUE(thread.start());
    EXPECT_FALSE(thread.start()); // while running
    gate.open();
    thread.join();
    EXPECT_TRUE(body.finished);
    EXPECT_FALSE(thread.start()); // after finishing: no restart
    thread.join();                // a finished thread joins at once
    EXPECT_EQ(body.runs, 1);
    EXPECT_EQ(body.seen, &thread);
}

TEST(VMThread, WithoutRunnableRunsItsOwnRun) {
    struct Counting : VMThread {
        std::atomic<int> runs{0};
        void run() override { ++runs; }
    };
    Counting thread;
    ASSERT_TRUE(thread.start());
    thread.join();
    EXPECT_EQ(thread.runs, 1);

    VMThread plain; // the base run does nothing
    ASSERT_TRUE(plain.start());
    plain.join();
}

TEST(VMThread, JoiningOrDestroyingAnUnstartedThreadReturnsAtOnce) {
    // Done on a helper so that a join that waits for ever shows as a failure.
    auto done = std::async(std::launch::async, [] {
        VMThread thread;
        thread.join();
        thread.join();
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST(VMThread, StartWithStackAndGuardSizes) {
    RecordingBody body;
    VMThread sized(&body);
    ASSERT_TRUE(sized.start(ThreadPriority::High, 1 << 20, 4096));
    sized.join();
    EXPECT_EQ(body.runs, 1);

    // A stack size the platform refuses starts nothing; the thread can still
    // be started afterwards.
    RecordingBody refusedBody;
    VMThread refused(&refusedBody);
    EXPECT_FALSE(refused.start(ThreadPriority::Normal, 1, 0));
    refused.join();
    EXPECT_EQ(refusedBody.runs, 0);
    ASSERT_TRUE(refused.start(ThreadPriority::Low));
    refused.join();
    EXPECT_EQ(refusedBody.runs, 1);
}

TEST(VMThread, SeveralJoinersAllReturnOnceTheBodyHasEnded) {
    Gate gate;
    RecordingBody body;
    body.gate = &gate;
    VMThread thread(&body);
    ASSERT_TRUE(thread.start());

    constexpr int kJoiners = 4;
    std::atomic<int> sawFinished{0};
    std::vector<std::unique_ptr<FunctionRunnable>> bodies;
    std::vector<std::unique_ptr<VMThread>> joiners;
    for (int i = 0; i < kJoiners; ++i) {
        bodies.push_back(std::make_unique<FunctionRunnable>([&] {
            thread.join();
            if (body.finished) ++sawFinished;
        }));
        joiners.push_back(std::make_unique<VMThread>(bodies.back().get()));
        ASSERT_TRUE(joiners.back()->start());
    }
    gate.open();
    for (auto& joiner : joiners) joiner->join();
    EXPECT_EQ(sawFinished, kJoiners);
}

// Joiners registered for safepoints show as stopped once they block inside
// join, so the destructor can be run while they are certainly in there.
TEST(VMThread, DestructorWaitsForTheBodyAndForEveryJoiner) {
    for (int round = 0; round < 20; ++round) {
        SafepointCoordinator coordinator;
        Gate gate;
        RecordingBody body;
        body.gate = &gate;
        auto* thread = new VMThread(&body);
        ASSERT_TRUE(thread->start());

        constexpr int kJoiners = 3;
        std::atomic<SafepointParticipant*> records[kJoiners] = {};
        std::atomic<int> left{0};
        std::vector<std::unique_ptr<FunctionRunnable>> bodies;
        std::vector<std::unique_ptr<VMThread>> joiners;
        for (int i = 0; i < kJoiners; ++i) {
            bodies.push_back(std::make_unique<FunctionRunnable>([&, i] {
                SafepointScope scope(&coordinator, nullptr, uintptr_t(i + 1));
                records[i] = scope.record();
                thread->join();
                ++left;
            }));
            joiners.push_back(std::make_unique<VMThread>(bodies.back().get()));
            ASSERT_TRUE(joiners.back()->start());
        }
        for (auto& record : records) {
            ASSERT_TRUE(eventually([&] {
                SafepointParticipant* r = record.load();
                return r != nullptr && r->stopped.load() == 1;
            }));
        }

        std::atomic<bool> destroyed{false};
        std::atomic<bool> bodyDoneAtDestruction{false};
        FunctionRunnable destroyerBody([&] {
            delete thread;
            bodyDoneAtDestruction = body.finished.load();
            destroyed = true;
        });
        VMThread destroyer(&destroyerBody);
        ASSERT_TRUE(destroyer.start());
        EXPECT_FALSE(destroyed); // the body is still held at the gate
        gate.open();
        destroyer.join();
        EXPECT_TRUE(bodyDoneAtDestruction);
        for (auto& joiner : joiners) joiner->join();
        EXPECT_EQ(left, kJoiners);
    }
}

} // namespace
} // namespace HXgc::vmbase
