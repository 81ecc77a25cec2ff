// Byte meters of a stream: a ring of 512 timed entries of bytes, with the
// server's buffer-empty (31) and buffer-ready (32) marks whose pauses the
// overall rate leaves out, and the rate of the last two seconds. Written
// under the stream's meter lock without allocating; read without a lock.
#pragma once

#include <cstdint>

namespace player {

class RateMeter {
public:
    static constexpr uint32_t kEntries = 512;
    static constexpr uint16_t kPauseMark = 31;
    static constexpr uint16_t kResumeMark = 32;
    using Clock = int32_t (*)(void* argument);

    // Nothing is recorded without a clock (a stream without a connection).
    void setClock(Clock clock, void* argument) {
        clock_ = clock;
        clockArgument_ = argument;
    }
    void record(uint32_t bytes, uint8_t type);
    void mark(uint16_t kind);
    double rate() const;
    double recentRate() const;
    void clear();

    struct Entry {
        uint32_t time;
        uint32_t bytes;
        uint16_t kind;
    };
    const Entry& entry(uint32_t index) const { return entries_[index % kEntries]; }
    uint32_t count() const { return count_; }
    double total() const { return total_; }

private:
    uint32_t now() const { return clock_ ? uint32_t(clock_(clockArgument_)) : 0; }

    uint32_t count_ = 0;
    double total_ = 0;
    Entry entries_[kEntries] = {};
    uint8_t lastType_ = 0;
    Clock clock_ = nullptr;
    void* clockArgument_ = nullptr;
};

// Samples of decoded or arriving media: 256 entries written in turn.
class PlaybackMeter {
public:
    static constexpr uint32_t kEntries = 256;
    void record(uint32_t time, uint32_t bytes) {
        entries_[count_ % kEntries] = {time, bytes};
        ++count_;
    }
    double rate() const;
    // Over the entries held (at most the last 256): how many, the time
    // from the oldest to the newest, and their bytes.
    uint32_t entries() const { return count_ < kEntries ? count_ : kEntries; }
    uint32_t spanMs() const;
    double bytes() const;
    // The bytes of the newest entry held at that time, 0 without one.
    uint32_t bytesAt(uint32_t time) const;
    void clear() {
        count_ = 0;
        for (Entry& e : entries_) e = {0, 0};
    }

private:
    struct Entry {
        uint32_t time;
        uint32_t bytes;
    };
    uint32_t count_ = 0;
    Entry entries_[kEntries] = {};
};

} // namespace player
