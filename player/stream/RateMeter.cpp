#include "player/stream/RateMeter.h"

#include <algorithm>

namespace player {

void RateMeter::record(uint32_t bytes, uint8_t type) {
    if (!clock_) return;
    lastType_ = type;
    total_ += bytes;
    ++count_;
    entries_[count_ % kEntries] = {now(), bytes, 0};
}

void RateMeter::mark(uint16_t kind) {
    if (!clock_) return;
    ++count_;
    if (kind == kPauseMark && count_ % kEntries == kEntries - 1) {
        // A pause mark never takes the last entry: it goes to the first.
        entries_[kEntries - 1] = {now(), 0, 0};
        ++count_;
    }
    entries_[count_ % kEntries] = {now(), 0, kind};
}

void RateMeter::clear() {
    count_ = 0;
    total_ = 0;
    for (Entry& e : entries_) e = {0, 0, 0};
}

double RateMeter::rate() const {
    double bytes = 0;
    uint32_t oldest = 0xFFFFFFFFu, newest = 0;
    double paused = 0;
    int64_t pauseAt = -1;
    // The pair that wraps round the ring's end closes with a resume at its
    // start.
    int64_t firstResume = -1;
    for (uint32_t i = 0; i < kEntries; ++i) {
        const Entry& e = entries_[i];
        if (e.time == 0) continue;
        bytes += e.bytes;
        oldest = std::min(oldest, e.time);
        newest = std::max(newest, e.time);
        if (e.kind == kPauseMark) {
            pauseAt = e.time;
        } else if (e.kind == kResumeMark) {
            if (pauseAt >= 0) {
                paused += double(e.time) - double(pauseAt);
                pauseAt = -1;
            } else if (firstResume < 0) {
                firstResume = e.time;
            }
        }
    }
    if (pauseAt >= 0 && firstResume >= 0 && firstResume > pauseAt) paused += double(firstResume - pauseAt);
    if (bytes == 0) return 0;
    const double span = double(newest) - double(oldest);
    if (oldest == newest || span == paused) return recentRate();
    return bytes * 1000.0 / (span - paused);
}

double RateMeter::recentRate() const {
    const uint32_t at = now();
    double weighted = 0;
    uint32_t oldest = 0xFFFFFFFFu, newest = 0;
    bool any = false;
    for (const Entry& e : entries_) {
        if (e.time == 0 || e.kind != 0 || at - e.time >= 2000) continue;
        const double age = double(at - e.time);
        weighted += age <= 1000 ? e.bytes : e.bytes * (1.0 - (age - 1000) / 1000.0);
        oldest = std::min(oldest, e.time);
        newest = std::max(newest, e.time);
        any = true;
    }
    if (!any || weighted == 0) return 0;
    const double from = at - oldest < 1000 ? double(at) - 1000 : double(oldest);
    double span = double(std::max(newest, at)) - from;
    if (span < 1) span = 1000;
    return weighted * 1000.0 / span;
}

uint32_t PlaybackMeter::spanMs() const {
    const uint32_t n = entries();
    if (!n) return 0;
    uint32_t oldest = 0xFFFFFFFFu, newest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        oldest = std::min(oldest, entries_[i].time);
        newest = std::max(newest, entries_[i].time);
    }
    return newest - oldest;
}

double PlaybackMeter::bytes() const {
    double total = 0;
    for (uint32_t i = 0, n = entries(); i < n; ++i) total += entries_[i].bytes;
    return total;
}

uint32_t PlaybackMeter::bytesAt(uint32_t time) const {
    for (uint32_t k = 0, n = entries(); k < n; ++k) {
        const Entry& e = entries_[(count_ - 1 - k) % kEntries];
        if (e.time == time) return e.bytes;
    }
    return 0;
}

double PlaybackMeter::rate() const {
    const uint32_t n = std::min(count_, kEntries);
    if (!n) return 0;
    double bytes = 0;
    uint32_t oldest = 0xFFFFFFFFu, newest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        bytes += entries_[i].bytes;
        oldest = std::min(oldest, entries_[i].time);
        newest = std::max(newest, entries_[i].time);
    }
    if (bytes == 0) return 0;
    return bytes * 1000.0 / (newest == oldest ? 1000.0 : double(newest - oldest));
}

} // namespace player
