// The bytes that the media streams of each player hold in their buffers,
// for the player's memory figures: a stream enters itself under its player
// while it lives (the entry leaves with it), and the player's telemetry
// sums what the entries of a player count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace player {

class StreamMemoryEntry {
public:
    using Count = uint64_t (*)(void* stream);

    StreamMemoryEntry(const void* owner, void* stream, Count count)
        : owner_(owner), stream_(stream), count_(count) {
        Table& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        t.entries.push_back(this);
    }
    ~StreamMemoryEntry() {
        Table& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        t.entries.erase(std::remove(t.entries.begin(), t.entries.end(), this), t.entries.end());
    }
    StreamMemoryEntry(const StreamMemoryEntry&) = delete;
    StreamMemoryEntry& operator=(const StreamMemoryEntry&) = delete;

    // What the streams of owner hold now, in bytes.
    static uint64_t bytesOf(const void* owner) {
        Table& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        uint64_t bytes = 0;
        for (const StreamMemoryEntry* entry : t.entries)
            if (entry->owner_ == owner) bytes += entry->count_(entry->stream_);
        return bytes;
    }

private:
    struct Table {
        std::mutex lock;
        std::vector<StreamMemoryEntry*> entries;
    };
    // Never destroyed: a stream may outlive the statics at exit.
    static Table& table() {
        static Table* t = new Table;
        return *t;
    }

    const void* owner_;
    void* stream_;
    Count count_;
};

} // namespace player
