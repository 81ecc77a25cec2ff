#include "player/media/ChunkedByteQueue.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace player {

std::atomic<uint64_t> ChunkedByteQueue::totalChunkBytes{0};

bool clampToInt32(int64_t value, int32_t* out) {
    if (value < 0) {
        *out = 0;
        return true;
    }
    if (value > INT32_MAX) {
        *out = INT32_MAX;
        return true;
    }
    *out = int32_t(value);
    return false;
}

int ChunkedByteQueue::chunkCount() const {
    int n = 0;
    for (Chunk* c = head_; c; c = c->next) ++n;
    return n;
}

bool ChunkedByteQueue::grow(int n) {
    int64_t doubled = int64_t(capacity_) * 2;
    if (limit_ >= 0) doubled = std::min<int64_t>(doubled, limit_);
    int64_t target = std::max<int64_t>(doubled, std::max<int64_t>(8192, int64_t(capacity_) + n));
    // An int counts the queue's bytes.
    if (target > INT_MAX) return false;
    while (capacity_ < target) {
        int64_t block = (target - capacity_ + kBlockBytes + kHeaderBytes - 1) / kBlockBytes * kBlockBytes;
        int64_t size = block - kHeaderBytes;
        if (int64_t(capacity_) + size > INT_MAX) return false;
        // Plain allocations that may fail: out of memory answers 0.
        auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk)));
        if (!chunk) return false;
        *chunk = Chunk{nullptr, int(size), static_cast<uint8_t*>(std::malloc(size_t(size)))};
        if (!chunk->data) {
            std::free(chunk);
            return false;
        }
        if (tail_)
            tail_->next = chunk;
        else
            head_ = chunk;
        tail_ = chunk;
        capacity_ += chunk->size;
        totalChunkBytes.fetch_add(uint64_t(chunk->size), std::memory_order_relaxed);
    }
    return true;
}

int ChunkedByteQueue::append(const void* bytes, int n) {
    if (n < 0 || (n > 0 && !bytes)) return 0;
    if (n == 0) return 1;
    if (n > INT_MAX - writePos_) return 0;
    if (n + writePos_ >= capacity_ && !grow(n)) return 0;
    int pos = writePos_;
    Chunk* c = head_;
    while (pos >= c->size) {
        pos -= c->size;
        c = c->next;
    }
    const auto* src = static_cast<const uint8_t*>(bytes);
    for (int left = n; left > 0; c = c->next, pos = 0) {
        int k = std::min(left, c->size - pos);
        std::memcpy(c->data + pos, src, size_t(k));
        src += k;
        left -= k;
    }
    writePos_ += n;
    return 1;
}

void ChunkedByteQueue::recycleHead() {
    Chunk* c = head_;
    readPos_ -= c->size;
    writePos_ -= c->size;
    if (c == tail_) return;
    head_ = c->next;
    c->next = nullptr;
    tail_->next = c;
    tail_ = c;
}

int ChunkedByteQueue::read(void* dest, int n, bool peek) {
    if (!dest || n <= 0) return 0;
    n = std::min(n, available());
    auto* out = static_cast<uint8_t*>(dest);
    Chunk* c = head_;
    int pos = readPos_;
    for (int left = n; left > 0;) {
        if (pos >= c->size) {
            pos -= c->size;
            c = c->next;
            // The copy runs on into the next chunk: the one read to its end
            // goes to the tail.
            if (!peek) recycleHead();
            continue;
        }
        int k = std::min(left, c->size - pos);
        std::memcpy(out, c->data + pos, size_t(k));
        out += k;
        left -= k;
        pos += k;
    }
    if (!peek) readPos_ = pos;
    return n;
}

int ChunkedByteQueue::consume(int n) {
    if (n < 0 || available() < n) return 0;
    if (n == available()) {
        reset();
        return 1;
    }
    readPos_ += n;
    while (head_ && readPos_ >= head_->size) recycleHead();
    return 1;
}

void ChunkedByteQueue::reset() {
    readPos_ = writePos_ = 0;
    if (capacity_ > kKeepOnReset) clear();
}

void ChunkedByteQueue::clear() {
    while (Chunk* c = head_) {
        head_ = c->next;
        totalChunkBytes.fetch_sub(uint64_t(c->size), std::memory_order_relaxed);
        std::free(c->data);
        std::free(c);
    }
    tail_ = nullptr;
    capacity_ = readPos_ = writePos_ = 0;
}

const uint8_t* ChunkedByteQueue::headBytes(int* n) const {
    if (!head_ || isEmpty()) {
        *n = 0;
        return nullptr;
    }
    *n = std::min(head_->size - readPos_, available());
    return head_->data + readPos_;
}

} // namespace player
