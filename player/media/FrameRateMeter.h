// Counts frames over a short window: the time of the newest counted frame
// and, newest first, the gaps between counted frames with a value each (1
// for a captured frame, the encoded length for a delivered one). The window
// keeps about one second of frames: it is cut once it holds at least `fps`
// gaps of which one carried a value.
#pragma once

#include <cstdint>
#include <deque>

namespace player {

class FrameRateMeter {
public:
    // Whether a frame arriving at `now` (ms) keeps up with `fps`: the time
    // since the newest counted frame, or the mean of it and the kept gaps,
    // is at least one frame's interval.
    bool due(double now, double fps) const;
    void count(double now, int32_t value, double fps);
    double framesPerSecond() const;
    double bytesPerSecond() const;
    void clear();
    bool empty() const { return !hasNewest_; }

private:
    struct Gap {
        double ms;
        int32_t value;
    };
    bool hasNewest_ = false;
    double newest_ = 0;
    std::deque<Gap> gaps_; // newest first
};

} // namespace player
