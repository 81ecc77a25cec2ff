// The session clock read through the processor's cycle counter, for events
// recorded by the hundred thousand: a read is the counter and one
// multiplication. The session clock is read again about every millisecond
// of cycles to anchor the line and refine its slope (measured over the
// whole run), and the times never go back. Only over the host's clock on a
// processor whose counter runs at a constant rate; elsewhere, and until two
// milliseconds have passed for the slope, every read is the session's.
#pragma once

#include <cstdint>

namespace player {

class Telemetry;

class TelemetryCycleClock {
public:
    // Starts over on the session (null: every read answers 0).
    void reset(Telemetry* session);
    // Session microseconds.
    uint64_t now();
    // Whether reads go through the counter once calibrated.
    bool usesCounter() const { return usable_; }

private:
    uint64_t anchor(uint64_t before);

    Telemetry* session_ = nullptr;
    bool usable_ = false;
    // The first anchor (for the slope) and the last one.
    uint64_t baseCycles_ = 0, baseTime_ = 0;
    uint64_t anchorCycles_ = 0, anchorTime_ = 0;
    double microsPerCycle_ = 0;
    uint64_t reanchorCycles_ = 0;
    uint64_t last_ = 0;
};

} // namespace player
