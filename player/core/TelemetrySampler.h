// The telemetry stack sampler of one VM core: a 1 ms tick thread counts
// ticks and keeps their times, the core turns the pending ticks into a stack
// sample at its next sampling point (method entry and exit, allocation), and
// flush sends the samples as ".sampler.sample" records with the names of
// newly numbered methods (".sampler.methodNameMap") and the tick intervals'
// median, average and maximum. Stack sampling runs only for the "sampler"
// category, which this platform reports unavailable, so a player never
// starts it; the method numbering and the stack walk serve the allocation
// telemetry built on this class.
//
// The tick thread touches only the pending count, the tick ring and the
// interval statistics (under the lock) and the core's pending flag (a
// relaxed atomic); everything else belongs to the core's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "gc/GCSampler.h"
#include "player/core/TelemetryAddressTable.h"
#include "player/foundation/PlatformCriticalSection.h"

namespace qvmplus {
class MethodInfo;
class QvmCore;
} // namespace qvmplus

namespace player {

class Telemetry;

class TelemetrySampler : public HXgc::GCSampler {
public:
    static constexpr uint32_t kMaxDepth = 128;
    // The last id of a stack deeper than kMaxDepth.
    static constexpr uint32_t kCutMarker = 0xFFFFFFFFu;
    static constexpr uint32_t kSampleEntries = 1000;
    static constexpr uint32_t kTickTimes = 10000;
    static constexpr uint32_t kBuckets = 5000;

    struct SampleEntry {
        uint32_t ids[kMaxDepth];
        uint32_t depth;
        uint32_t ticks;
        uint64_t time;
    };

    explicit TelemetrySampler(qvmplus::QvmCore* core);
    ~TelemetrySampler() override;
    TelemetrySampler(const TelemetrySampler&) = delete;
    TelemetrySampler& operator=(const TelemetrySampler&) = delete;

    // Starts stack sampling into session (on a running sampler only the
    // session changes) and lets the core stop at its sampling points.
    void start(Telemetry* session);
    // Stops the tick thread and drops what was not sent.
    virtual void stop();
    // Sends the samples and method names collected since the last flush,
    // and the interval statistics.
    virtual void flush();
    // At a sampling point with ticks pending: one sample standing for them.
    virtual void takeSample();
    void takeDueSamples() override { takeSample(); }
    virtual size_t memorySize() const;

    // One tick of the timer thread (a test without the thread calls it).
    void tick();
    // Off before start: no tick thread runs.
    void setTickThreadEnabled(bool on) { tickThreadEnabled_ = on; }

    // The script methods on the core's stack, at most kMaxDepth + 1.
    uint32_t callDepth() const;
    // The current stack as method ids, innermost first (new methods are
    // numbered and their names queued); answers the depth, at most
    // kMaxDepth, the last id kCutMarker when the stack is deeper.
    uint32_t recordStack(uint32_t ids[kMaxDepth]);
    // ".sampler.methodNameMap": the names queued since the last time.
    void sendMethodNames();

    bool started() const { return started_; }
    Telemetry* session() const { return session_; }
    // The session is going away: nothing more is written.
    virtual void forgetSession();
    qvmplus::QvmCore* core() const { return core_; }

protected:
    // The script methods on the stack, innermost first; answers how many
    // were found, up to max (max + 1 when there were more).
    uint32_t walkStack(qvmplus::MethodInfo** out, uint32_t max) const;
    // The ids of the methods walkStack found (found of them, up to
    // kMaxDepth), as recordStack answers them.
    uint32_t idsOf(qvmplus::MethodInfo* const* methods, uint32_t found, uint32_t ids[kMaxDepth]);
    uint64_t now() const;

    qvmplus::QvmCore* core_;
    Telemetry* session_ = nullptr;
    // Each name followed by one NUL byte.
    std::string methodNames_;
    TelemetryAddressTable<uint32_t> methodIds_{16};
    uint32_t nextMethodId_ = 1;

private:
    struct SampleBuffer {
        SampleEntry entries[kSampleEntries];
        uint32_t entryCount = 0;
        uint64_t tickTimes[kTickTimes];
        uint32_t tickTimeCount = 0;
        // One sample's tick times as they are written.
        double written[kTickTimes];
    };

    void runTicks();
    void stopTickThread();

    SampleBuffer* buffer_ = nullptr;
    bool started_ = false;
    bool tickThreadEnabled_ = true;
    PlatformCriticalSection lock_;
    // Guarded by lock_.
    uint32_t pendingTicks_ = 0;
    uint64_t tickCount_ = 0;
    uint64_t minInterval_ = ~uint64_t(0);
    uint64_t maxInterval_ = 0;
    uint64_t* histogram_ = nullptr;
    uint64_t* tickRing_ = nullptr;
    uint32_t ringIndex_ = 0;
    // The core's thread's.
    uint64_t lastMedianInterval_ = 0;
    uint64_t lastFlushTime_ = 0;
    uint64_t ticksAtLastFlush_ = 0;

    std::thread timer_;
    std::mutex timerMutex_;
    std::condition_variable timerWake_;
    bool timerStop_ = false;
};

} // namespace player
