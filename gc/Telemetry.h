// The sink that receives the collector's and the VM's timed spans and
// metrics. The telemetry subsystem provides the real one and stores it in
// GC::telemetry; this base is the do-nothing sink (disabled, a zero clock,
// everything dropped).
//
// The enabled flag and the nesting depth are read and changed without a lock
// from any thread (workers' lock spans run on their own), so both are
// atomics, used relaxed: a stale enabled flag only loses or gains one record.
#pragma once

#include <atomic>
#include <cstdint>

namespace HXgc {

class Telemetry {
public:
    virtual ~Telemetry() = default;
    virtual uint64_t clock() { return 0; }
    // An ended span that began at `start` (a clock() reading). A forced span
    // is recorded however short; an uncached name is looked up afresh by the
    // metric filter (dynamic names must be).
    virtual void recordSpan(const char* name, uint64_t start, bool force, bool uncached) {
        (void)name;
        (void)start;
        (void)force;
        (void)uncached;
    }
    // A named integer metric.
    virtual void writeInt(const char* name, int32_t value) {
        (void)name;
        (void)value;
    }

    bool isEnabled() const { return enabled.load(std::memory_order_relaxed) != 0; }
    void setEnabled(bool on) { enabled.store(on ? 1 : 0, std::memory_order_relaxed); }

    int32_t depth() const { return spanDepth.load(std::memory_order_relaxed); }
    // A span begins: the depth rises by one.
    void enterSpan() { spanDepth.fetch_add(1, std::memory_order_relaxed); }
    // A span ends: the depth drops by one, never below 0.
    void leaveSpan() {
        int32_t d = spanDepth.load(std::memory_order_relaxed);
        while (d > 0 && !spanDepth.compare_exchange_weak(d, d - 1, std::memory_order_relaxed)) {
        }
    }

    std::atomic<uint8_t> enabled{0};
    std::atomic<int32_t> spanDepth{0};
};

} // namespace HXgc
