#include "player/media/FrameRateMeter.h"

namespace player {

bool FrameRateMeter::due(double now, double fps) const {
    if (!hasNewest_ || fps <= 0) return true;
    const double interval = 1000.0 / fps;
    const double since = now - newest_;
    if (since >= interval) return true;
    double sum = since;
    for (const Gap& g : gaps_) sum += g.ms;
    return sum / double(gaps_.size() + 1) >= interval;
}

void FrameRateMeter::count(double now, int32_t value, double fps) {
    if (hasNewest_) gaps_.push_front({now - newest_, value});
    newest_ = now;
    hasNewest_ = true;
    size_t passed = 0;
    bool valued = false;
    for (auto it = gaps_.begin(); it != gaps_.end(); ++it) {
        ++passed;
        valued = valued || it->value != 0;
        if (double(passed) >= fps && valued) {
            gaps_.erase(it + 1, gaps_.end());
            break;
        }
    }
}

double FrameRateMeter::framesPerSecond() const {
    double sum = 0;
    int32_t frames = 0;
    for (const Gap& g : gaps_) {
        sum += g.ms;
        if (g.value != 0) ++frames;
    }
    return sum > 0 ? double(frames) * 1000.0 / sum : 0.0;
}

double FrameRateMeter::bytesPerSecond() const {
    double sum = 0, values = 0;
    bool valued = false;
    for (const Gap& g : gaps_) {
        sum += g.ms;
        values += g.value;
        valued = valued || g.value != 0;
    }
    return valued && sum > 0 ? values * 1000.0 / sum : 0.0;
}

void FrameRateMeter::clear() {
    hasNewest_ = false;
    newest_ = 0;
    gaps_.clear();
}

} // namespace player
