#include "player/stream/ByteStore.h"

#include <algorithm>
#include <cstring>

namespace player {

void ByteStore::lock(int mode) {
    lock_.lock();
    if (mode != 1) return;
    if (saved_ < 0) {
        int64_t position = 0;
        if (tell(&position)) saved_ = position;
    } else {
        int64_t ignored = 0;
        seek(saved_, kFromStart, &ignored);
    }
}

void ByteStore::unlock(int mode) {
    if (mode == 1) {
        int64_t position = 0;
        if (tell(&position)) saved_ = position;
    }
    lock_.unlock();
}

bool ByteStore::readAt(int64_t position, void* buffer, uint32_t n) {
    int64_t at = 0;
    if (!seek(position, kFromStart, &at) || at != position) return false;
    uint32_t got = 0;
    return read(buffer, n, &got) && got == n;
}

// ---- memory

MemoryByteStore::MemoryByteStore() : chunks_(new std::unique_ptr<uint8_t[]>[kChunkCount]) {}

MemoryByteStore::~MemoryByteStore() {
    delete[] chunks_;
}

bool MemoryByteStore::open() {
    open_ = true;
    return true;
}

bool MemoryByteStore::seek(int64_t offset, int whence, int64_t* position) {
    CriticalSectionGuard guard(lock_);
    int64_t target = position_;
    if (whence == kFromCurrent)
        target = position_ + offset;
    else if (whence == kFromStart)
        target = offset;
    else if (whence == kFromEnd)
        target = size_ + offset;
    position_ = std::clamp<int64_t>(target, 0, size_);
    if (position) *position = position_;
    return true;
}

bool MemoryByteStore::read(void* buffer, uint32_t count, uint32_t* got) {
    CriticalSectionGuard guard(lock_);
    const int64_t n = std::min<int64_t>(count, size_ - position_);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < n) {
        const int64_t at = position_ + done;
        const int64_t offset = at % kChunkSize;
        const int64_t piece = std::min(n - done, kChunkSize - offset);
        std::memcpy(out + done, chunks_[at / kChunkSize].get() + offset, size_t(piece));
        done += piece;
    }
    position_ += n;
    if (got) *got = uint32_t(n);
    return true;
}

bool MemoryByteStore::write(const void* buffer, uint32_t count) {
    CriticalSectionGuard guard(lock_);
    if (position_ + int64_t(count) > kChunkSize * kChunkCount) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t at = position_ + done;
        const int64_t offset = at % kChunkSize;
        const int64_t piece = std::min(int64_t(count) - done, kChunkSize - offset);
        auto& chunk = chunks_[at / kChunkSize];
        if (!chunk) chunk.reset(new (std::nothrow) uint8_t[kChunkSize]);
        if (!chunk) return false;
        std::memcpy(chunk.get() + offset, in + done, size_t(piece));
        done += piece;
    }
    position_ += count;
    size_ = position_;
    return true;
}

bool MemoryByteStore::tell(int64_t* position) {
    CriticalSectionGuard guard(lock_);
    if (position) *position = position_;
    return position_ >= 0;
}

bool MemoryByteStore::size(int64_t* size) {
    CriticalSectionGuard guard(lock_);
    if (size) *size = size_;
    return size_ >= 0;
}

} // namespace player
