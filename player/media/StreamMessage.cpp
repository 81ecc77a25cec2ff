#include "player/media/StreamMessage.h"

#include <malloc.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "player/foundation/FatalError.h"
#include "player/media/RtmpMessageTypes.h"

namespace player {

std::atomic<uint64_t> StreamMessage::totalPayloadBytes{0};

namespace {

// Payload buffers of a few KiB and up are kept for the next messages: the
// allocator gives such blocks, once freed, back to the system, so every
// new picture or download tag would take fresh pages to be zeroed and
// faulted in. A freed buffer goes to the free list of the largest size
// class it holds; a new one takes a buffer of the smallest class holding
// it, from the list or made at that class's size. Four classes a doubling
// from 4 KiB to 2 MiB (a buffer is at most a quarter larger than asked);
// at most 16 MiB wait in the lists. A buffer freed into full lists makes
// room by freeing the buffers that have waited longest, of any class: a
// burst of large tags once kept must not keep the sizes a stream uses now
// out of the lists for good.
class PayloadPool {
public:
    static constexpr size_t kSmallest = 4096;
    static constexpr int kSteps = 4;
    static constexpr int kClasses = 9 * kSteps + 1; // up to 2 MiB
    static constexpr size_t kLimitBytes = size_t(16) << 20;

    static size_t classSize(int k) {
        return (kSmallest << (k / kSteps)) * size_t(kSteps + k % kSteps) / kSteps;
    }
    // The smallest class of at least n bytes, or -1.
    static int classAtLeast(size_t n) {
        if (n > classSize(kClasses - 1)) return -1;
        int k = 0;
        while (classSize(k) < n) ++k;
        return k;
    }
    // The class a buffer of n usable bytes serves, or -1 when it is too
    // small, or larger than the class above it (it would waste its room).
    static int classServed(size_t n) {
        if (n < kSmallest) return -1;
        int k = kClasses - 1;
        while (classSize(k) > n) --k;
        const size_t above = k + 1 < kClasses ? classSize(k + 1) : classSize(k) * 5 / 4;
        return n < above ? k : -1;
    }

    uint8_t* take(int k) {
        std::lock_guard<std::mutex> guard(lock_);
        List& list = lists_[k];
        if (list.empty()) return nullptr;
        uint8_t* b = list.kept.back().buffer;
        list.kept.pop_back();
        if (list.empty()) list.clear();
        bytes_ -= classSize(k);
        ASAN_UNPOISON_MEMORY_REGION(b, classSize(k) + 4);
        return b;
    }
    // False when the buffer is not kept (the caller frees it).
    bool keep(uint8_t* b) {
        const int k = classServed(malloc_usable_size(b) - std::min<size_t>(4, malloc_usable_size(b)));
        if (k < 0) return false;
        std::lock_guard<std::mutex> guard(lock_);
        while (bytes_ + classSize(k) > kLimitBytes) dropOldest();
        std::vector<Kept>& kept = lists_[k].kept;
        if (kept.size() == kept.capacity()) kept.reserve(std::max<size_t>(8, kept.size() * 2));
        kept.push_back({b, ++freed_});
        bytes_ += classSize(k);
        // A message's buffer read after it went is still a fault where the
        // address checker runs.
        ASAN_POISON_MEMORY_REGION(b, classSize(k) + 4);
        return true;
    }

private:
    struct Kept {
        uint8_t* buffer;
        uint64_t freed; // the order buffers came in, oldest lowest
    };
    // A class's buffers oldest first from head on: the newest is taken, the
    // oldest dropped, each in constant time.
    struct List {
        std::vector<Kept> kept;
        size_t head = 0;

        bool empty() const { return head == kept.size(); }
        void clear() {
            kept.clear();
            head = 0;
        }
        void dropFront() {
            if (++head == kept.size()) {
                clear();
            } else if (head >= 64 && head * 2 >= kept.size()) {
                kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(head));
                head = 0;
            }
        }
    };

    // The oldest of all is at the head of one list. Called with the lock
    // held and a list not empty (the bound is larger than any class).
    void dropOldest() {
        int oldest = -1;
        for (int k = 0; k < kClasses; ++k) {
            const List& list = lists_[k];
            if (!list.empty() &&
                (oldest < 0 || list.kept[list.head].freed < lists_[oldest].kept[lists_[oldest].head].freed)) {
                oldest = k;
            }
        }
        List& list = lists_[oldest];
        uint8_t* const b = list.kept[list.head].buffer;
        list.dropFront();
        bytes_ -= classSize(oldest);
        ASAN_UNPOISON_MEMORY_REGION(b, classSize(oldest) + 4);
        std::free(b);
    }

    std::mutex lock_;
    List lists_[kClasses];
    size_t bytes_ = 0;
    uint64_t freed_ = 0;
};

PayloadPool& payloadPool() {
    // Never destroyed: messages may go after static destruction began.
    static PayloadPool* pool = new PayloadPool;
    return *pool;
}

// n bytes and 4 zero bytes after them.
uint8_t* newBuffer(uint32_t n) {
    size_t room = n;
    uint8_t* b = nullptr;
    if (n >= PayloadPool::kSmallest) {
        if (const int k = PayloadPool::classAtLeast(n); k >= 0) {
            b = payloadPool().take(k);
            room = PayloadPool::classSize(k);
        }
    }
    if (!b) b = static_cast<uint8_t*>(std::malloc(room + 4));
    if (b) std::memset(b + n, 0, 4);
    return b;
}

void freeBuffer(uint8_t* b) {
    if (b && !payloadPool().keep(b)) std::free(b);
}

} // namespace

StreamMessage::StreamMessage(uint32_t n) : capacity_(n), payload_(newBuffer(n)) {
    // As every allocation the player cannot do without.
    if (!payload_) fatalError("error: out of memory");
    totalPayloadBytes.fetch_add(n, std::memory_order_relaxed);
}

StreamMessage::~StreamMessage() {
    freeBuffer(payload_);
    totalPayloadBytes.fetch_sub(capacity_, std::memory_order_relaxed);
}

StreamMessage* StreamMessage::clone(StreamMessage* into) const {
    if (!into) {
        into = new StreamMessage(capacity_);
    } else if (into->capacity_ < capacity_ && !into->reallocatePayload(capacity_)) {
        return nullptr;
    }
    std::memcpy(into->payload_, payload_, capacity_);
    std::memcpy(into->header_, header_, sizeof header_);
    return into;
}

bool StreamMessage::reallocatePayload(uint32_t n) {
    // In place where the allocator can (large buffers move by remapping,
    // not copying): a message read in growing pieces is not copied at each
    // doubling.
    auto* b = static_cast<uint8_t*>(std::realloc(payload_, size_t(n) + 4));
    if (!b) return false;
    std::memset(b + n, 0, 4);
    payload_ = b;
    totalPayloadBytes.fetch_add(n, std::memory_order_relaxed);
    totalPayloadBytes.fetch_sub(capacity_, std::memory_order_relaxed);
    capacity_ = n;
    return true;
}

bool StreamMessage::resizePayload(uint32_t n) {
    if (n > 0xFFFFFF) return false; // the length field has 24 bits
    if (capacity_ < n && !reallocatePayload(n)) return false;
    setPayloadLength(n);
    return true;
}

bool StreamMessage::appendPayload(const void* bytes, uint32_t n) {
    uint32_t at = payloadLength();
    // In 64 bits: a huge n must not wrap the new length into a small one.
    if (uint64_t(at) + n > 0xFFFFFF || !resizePayload(at + n)) return false;
    if (n) std::memcpy(payload_ + at, bytes, n);
    return true;
}

void StreamMessage::setPayloadLength(uint32_t n) {
    put24(1, n);
}

void StreamMessage::setTimestamp(uint32_t ms) {
    put24(4, ms);
    header_[7] = uint8_t(ms >> 24);
}

int StreamMessage::mediaKind() const {
    int t = header_[0] & 0xDF;
    if (t == kRtmpAudio) return 0;
    if (t == kRtmpVideo) return 1;
    return header_[0] == kRtmpFourthChannel ? 3 : 2;
}

int StreamMessage::codecId() const {
    int t = header_[0] & 0xDF;
    // An empty buffer reads its zero padding.
    if (t == kRtmpAudio) return payload_[0] >> 4;
    if (t == kRtmpVideo) return payload_[0] & 0xF;
    return -1;
}

} // namespace player
