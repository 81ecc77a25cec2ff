// One thread of the background pool: reserved by a caller, handed one band
// of work, waited for, and then reservable again. Only the reserving caller
// and the thread touch a reserved thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"

namespace player {

class BackgroundThread {
public:
    static constexpr int32_t kThreadKind = 98;

    // Starts the thread at once.
    BackgroundThread();
    // Wakes the thread, which runs no job and returns, and waits for it
    // (2,000 ms, then it is cancelled).
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // Hands the reserved thread a job.
    void postJob(int32_t code, void* data);
    // Waits until the job has finished (or the thread stopped running) and
    // makes the thread reservable again.
    void waitIdle();

    bool isBusy() const { return busy_.load(std::memory_order_acquire); }
    bool isIdle() const { return idle_.load(std::memory_order_acquire); }
    bool isRunning() const { return thread_.isRunning(); }

private:
    friend class BackgroundThreadManager;

    static int32_t threadBody(void* self);

    std::atomic<int32_t> jobCode_{0};
    std::atomic<void*> jobData_{nullptr};
    std::atomic<bool> stop_{false};
    WaitEvent start_{this};
    WaitEvent done_{this};
    std::atomic<bool> busy_{false};
    std::atomic<bool> idle_{true};
    TSafeThread thread_{kThreadKind};
};

} // namespace player
