// The JSON writer's output: UTF-8 text in a list of 4,096-byte pages taken
// from the fixed (uncollected) heap, so that a large output does not churn
// the collector; flattened into one String at the end. The pages are given
// back when the buffer goes away, on every exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace HXgc {
class FixedHeap;
}

namespace qvmplus {

class QvmCore;
class String;

class JsonOutputBuffer {
public:
    static constexpr uint32_t kChunkSize = 4096;

    struct JsonChunk {
        JsonChunk* next;
        uint32_t used;
        uint8_t data[kChunkSize - sizeof(JsonChunk*) - sizeof(uint32_t)];
    };
    static constexpr uint32_t kChunkData = sizeof(JsonChunk::data);

    // The first chunk is taken at once.
    explicit JsonOutputBuffer(HXgc::FixedHeap* heap);
    ~JsonOutputBuffer() { freeChunks(); }
    JsonOutputBuffer(const JsonOutputBuffer&) = delete;
    JsonOutputBuffer& operator=(const JsonOutputBuffer&) = delete;

    void append(const void* bytes, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        while (count) {
            JsonChunk* c = last_;
            size_t room = kChunkData - c->used;
            if (room == 0) {
                c = addChunk();
                room = kChunkData;
            }
            const size_t n = count < room ? count : room;
            std::memcpy(c->data + c->used, p, n);
            c->used += uint32_t(n);
            total_ += n;
            p += n;
            count -= n;
        }
    }
    void append(char c) {
        if (last_->used == kChunkData) addChunk();
        last_->data[last_->used++] = uint8_t(c);
        total_ += 1;
    }

    // The whole text decoded (not strictly) as one String; null when it is
    // longer than a String can be.
    String* toString(QvmCore* core);
    // Gives every chunk back; the total is kept.
    void freeChunks();

    size_t total() const { return total_; }
    uint32_t chunkCount() const;

private:
    JsonChunk* addChunk();

    JsonChunk* first_ = nullptr;
    JsonChunk* last_ = nullptr;
    HXgc::FixedHeap* heap_;
    size_t total_ = 0;
};

static_assert(sizeof(JsonOutputBuffer::JsonChunk) == JsonOutputBuffer::kChunkSize);

} // namespace qvmplus
