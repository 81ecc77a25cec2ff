#include "player/foundation/ShaderJobManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace player {

bool ShaderJobWork::isDone() {
    std::lock_guard<std::mutex> hold(doneLock_);
    return done_;
}

bool ShaderJobWork::waitDone(uint32_t ms) {
    std::unique_lock<std::mutex> hold(doneLock_);
    return doneChanged_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return done_; });
}

ShaderJobManager::WorkerSlot::WorkerSlot() {
    wake.reset();
    idle.reset();
}

ShaderJobManager::ShaderJobManager(ThreadList* threads, int32_t processors) : threads_(threads) {
    if (processors <= 0) processors = int32_t(std::thread::hardware_concurrency());
    used_ = std::clamp(processors, 1, kSlotCount);
    for (auto& slot : slots_) slot = std::make_unique<WorkerSlot>();
}

ShaderJobManager::~ShaderJobManager() {
    shutdown();
}

void ShaderJobManager::submit(ShaderJobWork* job) {
    if (!job) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!shutDown_) {
            job->doneWorkers_ = 0;
            queue_.push_back(job);
        }
    }
    startWorkers();
}

void ShaderJobManager::startWorkers() {
    std::lock_guard<std::mutex> hold(lock_);
    if (shutDown_) return;
    for (int32_t i = 0; i < used_; i++) {
        WorkerSlot& slot = *slots_[size_t(i)];
        if (slot.started) continue;
        slot.index = i;
        slot.manager = this;
        if (!slot.thread.isRunning() &&
            !slot.thread.start(workerMain, &slot, TSafeThread::kModeNormal, kThreadName, threads_))
            continue;
        slot.idle.reset();
        slot.wake.signal();
        slot.started = 1;
    }
}

void ShaderJobManager::shutdown() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        shutDown_ = true;
    }
    for (int32_t i = 0; i < used_; i++) {
        WorkerSlot& slot = *slots_[size_t(i)];
        if (!slot.thread.isRunning()) continue;
        slot.quit.store(1, std::memory_order_release);
        slot.wake.signal();
        slot.thread.stop(kStopLimitMs);
    }
}

int32_t ShaderJobManager::runningWorkers() const {
    int32_t running = 0;
    for (const auto& slot : slots_) running += slot->thread.isRunning() ? 1 : 0;
    return running;
}

int32_t ShaderJobManager::workerMain(void* argument) {
    auto* slot = static_cast<WorkerSlot*>(argument);
    slot->manager->work(*slot);
    return 0;
}

void ShaderJobManager::work(WorkerSlot& slot) {
    for (;;) {
        slot.wake.wait(0xFFFFFFFFu);
        if (slot.quit.load(std::memory_order_acquire)) {
            slot.idle.signal();
            return;
        }
        while (ShaderJobWork* job = nextJobFor(slot)) {
            const int64_t rows = job->rows();
            const auto first = int32_t(rows * slot.index / used_);
            const auto end = int32_t(rows * (slot.index + 1) / used_);
            if (first < end) job->runRows(first, end, slot.index);
            finished(job, slot.index);
        }
        slot.idle.signal();
    }
}

ShaderJobWork* ShaderJobManager::nextJobFor(WorkerSlot& slot) {
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t bit = 1u << slot.index;
    if (!slot.quit.load(std::memory_order_acquire))
        for (ShaderJobWork* job : queue_)
            if (!(job->doneWorkers_ & bit)) return job;
    slot.started = 0;
    return nullptr;
}

void ShaderJobManager::finished(ShaderJobWork* job, int32_t index) {
    bool done = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        job->doneWorkers_ |= 1u << index;
        const uint32_t all = used_ >= 32 ? ~0u : (1u << used_) - 1;
        if ((job->doneWorkers_ & all) == all) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), job));
            done = true;
        }
    }
    if (done) {
        std::lock_guard<std::mutex> hold(job->doneLock_);
        job->done_ = true;
        job->doneChanged_.notify_all();
    }
}

} // namespace player
