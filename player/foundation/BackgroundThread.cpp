#include "player/foundation/BackgroundThread.h"

#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/PlatformCriticalSection.h"

namespace player {

namespace {

constexpr uint32_t kStopMs = 2000;
constexpr uint32_t kWaitSliceMs = 100;

} // namespace

BackgroundThread::BackgroundThread() {
    thread_.start(&BackgroundThread::threadBody, this, TSafeThread::kModeNormal, "BackgroundThread", nullptr);
}

BackgroundThread::~BackgroundThread() {
    stop_.store(true, std::memory_order_release);
    start_.signal();
    thread_.stop(kStopMs);
}

void BackgroundThread::postJob(int32_t code, void* data) {
    jobCode_.store(code, std::memory_order_relaxed);
    jobData_.store(data, std::memory_order_relaxed);
    done_.reset();
    start_.signal();
}

void BackgroundThread::waitIdle() {
    while (thread_.isRunning() && isBusy()) done_.wait(kWaitSliceMs);
    idle_.store(true, std::memory_order_release);
}

int32_t BackgroundThread::threadBody(void* argument) {
    auto* self = static_cast<BackgroundThread*>(argument);
    do {
        if (self->thread_.isStopRequested() || self->stop_.load(std::memory_order_acquire)) return 0;
        self->start_.wait(kWaitForever);
        self->busy_.store(true, std::memory_order_release);
        if (!self->stop_.load(std::memory_order_acquire))
            runBackgroundJob(self->jobCode_.load(std::memory_order_relaxed),
                             self->jobData_.load(std::memory_order_relaxed));
        self->busy_.store(false, std::memory_order_release);
        self->done_.signal();
    } while (!self->thread_.isStopRequested());
    return 0;
}

} // namespace player
