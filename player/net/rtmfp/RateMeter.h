// A byte rate over a sliding window (5 s by default): the current window's
// bytes blended with the previous window's rate, fading to 0 once the
// window passed without traffic.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class RateMeter : public RefObject {
public:
    static constexpr uint32_t kDefaultWindowMs = 5000;
    explicit RateMeter(uint32_t now) : windowStart_(now) {}

    // Bytes a second at now.
    double rate(uint32_t now) const;
    void add(uint64_t count, uint32_t now);
    // 0 counts as 1.
    void setWindow(uint32_t ms) { window_ = ms ? ms : 1; }
    uint32_t window() const { return window_; }
    uint32_t windowStart() const { return windowStart_; }
    uint64_t bytes() const { return bytes_; }

private:
    uint32_t window_ = kDefaultWindowMs;
    uint32_t windowStart_;
    uint64_t bytes_ = 0;
    double previousRate_ = 0;
};

} // namespace rtmfp
