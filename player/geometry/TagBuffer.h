// The reference-counted byte buffer behind one or more TagReaders. Readers
// never read outside `size`, the bytes really there; `length` is the logical
// extent the format sees (0x7FFFFFFF, or -1, for an unbounded buffer whose
// reads still stop at `size`).
#pragma once

#include <cstdint>

namespace HXgc {
class GC;
}

namespace player {

class TagBuffer {
public:
    static constexpr int32_t kUnbounded = 0x7FFFFFFF;

    // A buffer with one reference. size is the readable byte count.
    static TagBuffer* create(const uint8_t* data, int32_t length, int32_t size);

    void retain() { ++refCount_; }
    // Drops a reference; at zero an owned buffer's data is freed (and its
    // size taken off the collector's external-memory count), then the record.
    void release();

    const uint8_t* data() const { return data_; }
    int32_t length() const { return length_; }
    int32_t size() const { return size_; }
    bool isUnbounded() const { return length_ == kUnbounded || length_ < 0; }
    bool owned() const { return owned_ != 0; }
    HXgc::GC* collector() const { return collector_; }
    int32_t refCount() const { return refCount_; }

    void setCollector(HXgc::GC* gc) { collector_ = gc; }
    // Takes ownership of the data (allocated with HXgc::systemMalloc) and
    // reports its length (0 when unbounded) to the collector.
    void makeOwned();
    // Frees owned data through fn(data, context) instead of the system
    // allocator (data mapped by its owner).
    using Releaser = void (*)(const uint8_t* data, uintptr_t context);
    void setReleaser(Releaser fn, uintptr_t context) {
        releaser_ = fn;
        releaserContext_ = context;
    }

private:
    TagBuffer() = default;
    ~TagBuffer() = default;

    const uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    int32_t size_ = 0;
    uint8_t owned_ = 0;
    HXgc::GC* collector_ = nullptr;
    int32_t refCount_ = 1;
    uint32_t accounted_ = 0;
    Releaser releaser_ = nullptr;
    uintptr_t releaserContext_ = 0;
};

} // namespace player
