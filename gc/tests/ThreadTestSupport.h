// Handshakes for tests with threads: a gate that test threads wait at, a
// runnable made from a function, and a wait for a condition that another
// thread makes true.
#pragma once

#include "gc/Runnable.h"
#include "gc/SafepointCoordinator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace HXgc::vmbase::testing {

// Not safepoint-aware: a thread waiting here keeps running as far as
// safepoints are concerned.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void waitOpen() {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class FunctionRunnable : public Runnable {
public:
    explicit FunctionRunnable(std::function<void()> body) : m_body(std::move(body)) {}
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

class FunctionTask : public SafepointTask {
public:
    explicit FunctionTask(std::function<void()> body) : m_body(std::move(body)) {}
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

// Spins (yielding) until `condition` holds. The time limit only turns a hang
// into a failure; it is far beyond what any of these handshakes needs.
template <typename Condition>
::testing::AssertionResult eventually(Condition condition) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return ::testing::AssertionFailure() << "condition never became true";
        std::this_thread::yield();
    }
    return ::testing::AssertionSuccess();
}

} // namespace HXgc::vmbase::testing
