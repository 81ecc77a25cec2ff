// Helpers of the player foundation's tests: a heap per test (thread bodies
// and counted holds need one), a wait for a condition another thread makes
// true, and a gate test threads wait at.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "gc/GCHeap.h"
#include "gc/Platform.h"

namespace player::testing {

class HeapFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
        heap = HXgc::GCHeap::instance();
        ASSERT_NE(heap, nullptr);
    }
    void TearDown() override {
        if (HXgc::GCHeap::instance()) HXgc::GCHeap::destroy();
    }
    HXgc::GCHeap* heap = nullptr;
};

// Yields until condition holds; the limit only turns a hang into a failure.
template <typename Condition>
::testing::AssertionResult eventually(Condition condition) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return ::testing::AssertionFailure() << "condition never became true";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ::testing::AssertionSuccess();
}

class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // False when the gate stayed shut for 30 s.
    bool waitOpen() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The heap's log goes to stderr, where death tests look for it.
inline void heapLogToStderr() {
    HXgc::setLogHook([](const char* line) { std::fputs(line, stderr); });
}

} // namespace player::testing
