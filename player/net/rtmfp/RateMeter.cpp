#include "player/net/rtmfp/RateMeter.h"

namespace rtmfp {

double RateMeter::rate(uint32_t now) const {
    uint32_t elapsed = now - windowStart_;
    if (elapsed == 0) elapsed = 1;
    double w = window_;
    if (elapsed > 2 * uint64_t(window_)) return 0;
    if (elapsed > window_) return (2 * w - elapsed) / w * (double(bytes_) / w) * 1000;
    return elapsed / w * (double(bytes_) / elapsed * 1000) + (1 - elapsed / w) * previousRate_;
}

void RateMeter::add(uint64_t count, uint32_t now) {
    uint32_t elapsed = now - windowStart_;
    if (elapsed > window_) {
        if (elapsed > 2 * uint64_t(window_)) {
            previousRate_ = 0;
            windowStart_ = now;
        } else {
            previousRate_ = rate(now);
            windowStart_ += window_;
        }
        bytes_ = count;
    } else {
        bytes_ += count;
    }
}

} // namespace rtmfp
