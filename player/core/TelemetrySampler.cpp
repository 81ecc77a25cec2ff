#include "player/core/TelemetrySampler.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRecords.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {

namespace {

constexpr const char* kSampleMembers[] = {"time", "numticks", "ticktimes", "callstack"};
const QmfStaticTraits kSampleTraits("Sampler_sample", kSampleMembers, 4);

// "Sampler_sample": the sample's time, the ticks it stands for, their times
// (null when none) and its method ids.
class SampleRecord : public TelemetryRecordObject {
public:
    SampleRecord(const TelemetrySampler::SampleEntry& entry, const double* tickTimes, uint32_t tickCount)
        : entry_(entry), tickTimes_(tickTimes), tickCount_(tickCount) {}
    const QmfTraits* getTraits() const override { return &kSampleTraits; }
    void writeMembers(TelemetryQmfWriter& writer) const override {
        writer.writeUInt64(entry_.time);
        writer.writeUInt(entry_.ticks);
        if (tickCount_)
            writer.writeDoubleVectorValue(tickTimes_, tickCount_, true);
        else
            writer.writeNull();
        writer.writeUIntVectorValue(entry_.ids, entry_.depth, true);
    }

private:
    const TelemetrySampler::SampleEntry& entry_;
    const double* tickTimes_;
    uint32_t tickCount_;
};

} // namespace

TelemetrySampler::TelemetrySampler(qvmplus::QvmCore* core) : core_(core) {}

TelemetrySampler::~TelemetrySampler() {
    TelemetrySampler::stop();
}

uint64_t TelemetrySampler::now() const {
    return session_ ? session_->currentTime() : 0;
}

void TelemetrySampler::start(Telemetry* session) {
    session_ = session;
    if (started_) return;
    buffer_ = new (std::nothrow) SampleBuffer;
    histogram_ = new (std::nothrow) uint64_t[kBuckets]();
    tickRing_ = new (std::nothrow) uint64_t[kTickTimes]();
    if (!buffer_ || !histogram_ || !tickRing_) {
        delete buffer_;
        delete[] histogram_;
        delete[] tickRing_;
        buffer_ = nullptr;
        histogram_ = tickRing_ = nullptr;
        return;
    }
    {
        CriticalSectionGuard hold(lock_);
        pendingTicks_ = 0;
        tickCount_ = 0;
        lastMedianInterval_ = 0;
        samplePending.store(0, std::memory_order_relaxed);
        tickRing_[0] = now();
        ringIndex_ = 1;
        minInterval_ = ~uint64_t(0);
        maxInterval_ = 0;
    }
    ticksAtLastFlush_ = 0;
    lastFlushTime_ = now();
    started_ = true;
    if (core_) core_->setTelemetrySampling(true);
    if (tickThreadEnabled_) {
        timerStop_ = false;
        timer_ = std::thread([this] { runTicks(); });
    }
}

void TelemetrySampler::runTicks() {
    std::unique_lock<std::mutex> hold(timerMutex_);
    while (!timerWake_.wait_for(hold, std::chrono::nanoseconds(1000000), [this] { return timerStop_; })) {
        hold.unlock();
        tick();
        hold.lock();
    }
}

void TelemetrySampler::stopTickThread() {
    if (!timer_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(timerMutex_);
        timerStop_ = true;
    }
    timerWake_.notify_all();
    timer_.join();
}

void TelemetrySampler::tick() {
    CriticalSectionGuard hold(lock_);
    if (!tickRing_) return;
    samplePending.store(1, std::memory_order_relaxed);
    ++pendingTicks_;
    ++tickCount_;
    const uint64_t t = now();
    const uint64_t previous = tickRing_[(ringIndex_ + kTickTimes - 1) % kTickTimes];
    const uint64_t interval = t >= previous ? t - previous : 0;
    tickRing_[ringIndex_] = t;
    ringIndex_ = (ringIndex_ + 1) % kTickTimes;
    minInterval_ = std::min(minInterval_, interval);
    maxInterval_ = std::max(maxInterval_, interval);
    ++histogram_[std::min<uint64_t>(interval, kBuckets - 1)];
}

void TelemetrySampler::takeSample() {
    if (!buffer_) {
        samplePending.store(0, std::memory_order_relaxed);
        return;
    }
    lock_.lock();
    if (walkStack(nullptr, 1) == 0) {
        pendingTicks_ = 0;
        samplePending.store(0, std::memory_order_relaxed);
        lock_.unlock();
        return;
    }
    uint32_t ticks = pendingTicks_;
    pendingTicks_ = 0;
    samplePending.store(0, std::memory_order_relaxed);
    uint32_t n = std::min(ticks, kTickTimes);
    if (buffer_->tickTimeCount + n > kTickTimes) {
        lock_.unlock();
        flush();
        lock_.lock();
        ticks += pendingTicks_;
        pendingTicks_ = 0;
        samplePending.store(0, std::memory_order_relaxed);
        n = std::min(ticks, kTickTimes);
    }
    // The last n tick times, oldest first, across the ring's wrap.
    for (uint32_t i = 0; i < n; ++i)
        buffer_->tickTimes[buffer_->tickTimeCount++] =
            tickRing_[(ringIndex_ + kTickTimes - n + i) % kTickTimes];
    lock_.unlock();

    SampleEntry& entry = buffer_->entries[buffer_->entryCount++];
    entry.depth = recordStack(entry.ids);
    entry.ticks = ticks;
    entry.time = now();
    if (buffer_->entryCount == kSampleEntries || entry.time > lastFlushTime_ + 1000000) flush();
}

uint32_t TelemetrySampler::walkStack(qvmplus::MethodInfo** out, uint32_t max) const {
    if (!core_) return 0;
    uint32_t found = 0;
    for (qvmplus::ScriptCallFrame* frame = core_->callFrames; frame; frame = frame->previous) {
        if (!frame->isMethodFrame()) continue;
        qvmplus::MethodInfo* method = core_->methodOfEnv(frame->methodEnv());
        if (!method) continue;
        if (found == max) return max + 1;
        if (out) out[found] = method;
        ++found;
    }
    return found;
}

uint32_t TelemetrySampler::callDepth() const {
    return walkStack(nullptr, kMaxDepth);
}

uint32_t TelemetrySampler::recordStack(uint32_t ids[kMaxDepth]) {
    qvmplus::MethodInfo* methods[kMaxDepth];
    return idsOf(methods, walkStack(methods, kMaxDepth), ids);
}

uint32_t TelemetrySampler::idsOf(qvmplus::MethodInfo* const* methods, uint32_t found,
                                 uint32_t ids[kMaxDepth]) {
    const uint32_t depth = std::min(found, kMaxDepth);
    for (uint32_t i = 0; i < depth; ++i) {
        uint32_t* id = methodIds_.find(methods[i]);
        if (!id) {
            id = methodIds_.put(methods[i]);
            if (!id) {
                ids[i] = 0;
                continue;
            }
            *id = nextMethodId_++;
            qvmplus::UTF8StringCopy name(methods[i]->name(false));
            methodNames_.append(name.c_str(), size_t(name.length));
            methodNames_.push_back('\0');
        }
        ids[i] = *id;
    }
    if (found > kMaxDepth) ids[kMaxDepth - 1] = kCutMarker;
    return depth;
}

void TelemetrySampler::sendMethodNames() {
    if (methodNames_.empty()) return;
    if (session_ && session_->isActive())
        session_->writeBytes(".sampler.methodNameMap", reinterpret_cast<const uint8_t*>(methodNames_.data()),
                             uint32_t(methodNames_.size()));
    methodNames_.clear();
}

void TelemetrySampler::flush() {
    if (!buffer_ || !core_ || !session_) return;
    const uint64_t t = now();
    const uint64_t elapsed = t >= lastFlushTime_ ? t - lastFlushTime_ : 0;
    lastFlushTime_ = t;
    const bool active = session_->isActive();
    double* times = buffer_->written;
    uint32_t consumed = 0;
    for (uint32_t i = 0; i < buffer_->entryCount; ++i) {
        const SampleEntry& entry = buffer_->entries[i];
        const uint32_t count = std::min({entry.ticks, kTickTimes, buffer_->tickTimeCount - consumed});
        for (uint32_t k = 0; k < count; ++k) times[k] = double(buffer_->tickTimes[consumed + k]);
        consumed += count;
        if (active) {
            SampleRecord record(entry, times, count);
            session_->writeValue(".sampler.sample", &record, false);
        }
    }
    buffer_->entryCount = 0;
    buffer_->tickTimeCount = 0;
    sendMethodNames();

    uint64_t median = 1000, ticks, maxInterval;
    {
        CriticalSectionGuard hold(lock_);
        ticks = tickCount_;
        maxInterval = maxInterval_;
        maxInterval_ = 0;
        if (ticks >= 101) {
            uint64_t sum = 0;
            for (uint64_t b = std::min<uint64_t>(minInterval_, kBuckets - 1); b < kBuckets; ++b) {
                sum += histogram_[b];
                median = b;
                if (sum >= ticks / 2) break;
            }
        }
    }
    if (!active) return;
    if (median != 0 && median != lastMedianInterval_) {
        session_->writeUInt64(".sampler.medianInterval", median);
        lastMedianInterval_ = median;
    }
    const uint64_t newTicks = ticks - ticksAtLastFlush_;
    session_->writeUInt64(".sampler.averageInterval", newTicks ? elapsed / newTicks : 0);
    ticksAtLastFlush_ = ticks;
    session_->writeUInt64(".sampler.maxInterval", maxInterval);
}

void TelemetrySampler::stop() {
    if (started_) {
        stopTickThread();
        {
            CriticalSectionGuard hold(lock_);
            pendingTicks_ = 0;
            delete[] histogram_;
            delete[] tickRing_;
            histogram_ = tickRing_ = nullptr;
        }
        started_ = false;
        delete buffer_;
        buffer_ = nullptr;
        if (core_) core_->setTelemetrySampling(false);
    }
    samplePending.store(0, std::memory_order_relaxed);
}

void TelemetrySampler::forgetSession() {
    stop();
    session_ = nullptr;
}

size_t TelemetrySampler::memorySize() const {
    size_t size = sizeof *this + methodNames_.capacity();
    if (buffer_) size += sizeof *buffer_ + (sizeof(uint64_t) * (kBuckets + kTickTimes));
    size += methodIds_.capacity() * methodIds_.slotSize();
    return size;
}

} // namespace player
