// Decoded sound on its way from the decoder to the mixer: a fixed set of
// chunks, each holding PCM data, a gap (silence up to the next chunk's
// time) or a change of the output format. The writer reserves a chunk and
// commits it; the reader takes bytes from the oldest chunk, with zero bytes
// for a gap, and tells its listener of a format change.
#pragma once

#include <cstdint>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/stream/PointerArray.h"

namespace player {

class PcmRingListener {
public:
    virtual ~PcmRingListener() = default;
    // The output format changes at the time (two words: rate, channels and
    // bytes per sample as the decoder gives them).
    virtual void resync(int32_t timeMs, const uint32_t format[2]) = 0;
};

class PcmRing {
public:
    enum ChunkKind : int32_t { kData = 0, kGap = 1, kFormat = 2 };
    static constexpr int32_t kDefaultBytesPerSecond = 176400;

    PcmRing(PcmRingListener* listener, int32_t chunkSize, int32_t chunkCount);
    ~PcmRing();
    PcmRing(const PcmRing&) = delete;
    PcmRing& operator=(const PcmRing&) = delete;

    // The free bytes of the reserved chunk at *out, or 0 (no pointer).
    int32_t beginWrite(uint8_t** out);
    void commitWrite(int32_t timeMs, int32_t bytes);
    void markGap(int32_t timeMs);
    // format: rate in Hz, then channels × 256 + bytes per sample.
    void markFormat(int32_t timeMs, const uint32_t format[2]);
    // Up to size bytes into buffer; the time of the first byte at *time.
    int32_t read(uint8_t* buffer, int32_t size, int32_t* time);
    void reset();

    int32_t readableBytes() {
        CriticalSectionGuard guard(lock_);
        return readable_;
    }
    int32_t freeBytes() {
        CriticalSectionGuard guard(lock_);
        return free_;
    }
    int32_t bytesPerSecond() const { return bytesPerSecond_; }
    void setBytesPerSecond(int32_t n) {
        CriticalSectionGuard guard(lock_);
        if (n > 0) bytesPerSecond_ = n;
    }

private:
    struct Chunk {
        int32_t kind;
        int32_t timeMs;
        uint8_t* data;
        int32_t used;
        int32_t capacity;
    };
    void moveToFilled(Chunk* chunk, int32_t kind, int32_t timeMs);
    void recycle(Chunk* chunk);

    PcmRingListener* listener_;
    int32_t readable_ = 0;
    int32_t free_ = 0;
    PointerArray<Chunk*> freeChunks_;
    PointerArray<Chunk*> filled_;
    int32_t readOffset_ = 0;
    int32_t bytesPerSecond_ = kDefaultBytesPerSecond;
    Chunk* current_ = nullptr;
    bool writing_ = false;
    PlatformCriticalSection lock_;
    std::vector<Chunk> chunks_;
    std::vector<uint8_t> storage_;
};

} // namespace player
