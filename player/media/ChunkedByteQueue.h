// The memory byte queue: bytes in chunks of at least 65,528 data bytes
// (blocks of multiples of 65,536 bytes less an 8-byte header), capacity at
// least doubling on growth; chunks read to the end are relinked at the tail
// instead of freed, so steady traffic settles on a fixed set of chunks. A
// process-wide counter holds the data bytes of every chunk of every queue.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/media/ByteQueue.h"

namespace player {

class ChunkedByteQueue : public ByteQueue {
public:
    static constexpr int kBlockBytes = 65536;
    static constexpr int kHeaderBytes = 8;
    // Queues at most this large keep their chunks on reset.
    static constexpr int kKeepOnReset = 8192;

    ChunkedByteQueue() = default;
    ~ChunkedByteQueue() override { clear(); }
    ChunkedByteQueue(const ChunkedByteQueue&) = delete;
    ChunkedByteQueue& operator=(const ChunkedByteQueue&) = delete;

    int append(const void* bytes, int n) override;
    int consume(int n) override;
    bool isEmpty() const override { return readPos_ == writePos_; }
    int available() const override { return writePos_ - readPos_; }
    // Stored as its low 32 bits; 0 is none.
    void setLimit(int64_t limit) override { limit_ = limit == 0 ? -1 : int(uint32_t(limit)); }
    int64_t writePosition() const override { return 0; }
    int read(void* dest, int n, bool peek) override;
    void reset() override;
    void setReadPosition(int64_t) override {}
    int64_t readPosition() const override { return 0; }

    // Grows the capacity for n more bytes; false out of memory.
    bool grow(int n);
    // Frees every chunk.
    void clear();
    // The readable bytes of the head chunk.
    const uint8_t* headBytes(int* n) const;

    int capacity() const { return capacity_; }
    int chunkCount() const;
    // The data bytes of every chunk of every queue.
    static uint64_t chunkBytes() { return totalChunkBytes.load(std::memory_order_relaxed); }

private:
    struct Chunk {
        Chunk* next;
        int size;
        uint8_t* data;
    };
    // Moves the head chunk to the tail; both positions drop by its size.
    void recycleHead();

    static std::atomic<uint64_t> totalChunkBytes;

    Chunk* head_ = nullptr;
    Chunk* tail_ = nullptr;
    int capacity_ = 0;
    int limit_ = -1;
    // Offsets from the start of the head chunk.
    int readPos_ = 0;
    int writePos_ = 0;
};

} // namespace player
