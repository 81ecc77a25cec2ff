// The sink that receives the collector's timed spans. The telemetry
// subsystem provides the real one and stores it in GC::telemetry; this base
// is the do-nothing sink (disabled, a zero clock, spans dropped).
#pragma once

#include <cstdint>

namespace HXgc {

class Telemetry {
public:
    virtual ~Telemetry() = default;
    virtual uint64_t clock() { return 0; }
    virtual void recordSpan(const char* name, uint64_t start, uint64_t value, uint32_t flags) {
        (void)name;
        (void)start;
        (void)value;
        (void)flags;
    }

    uint8_t enabled = 0;
    int32_t spanDepth = 0;
};

} // namespace HXgc
