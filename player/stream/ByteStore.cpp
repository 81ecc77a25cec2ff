#include "player/stream/ByteStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

bool ByteStore::readHeld(int64_t position, void* buffer, uint32_t n) {
    CriticalSectionGuard guard(lock_);
    int64_t was = 0;
    const bool told = tell(&was);
    const bool ok = readAt(position, buffer, n);
    int64_t ignored = 0;
    if (told) seek(was, kFromStart, &ignored);
    return ok;
}

// ---- memory

namespace {

// The slabs of stores that went, kept for the next stores (a replay, a
// seek that downloads again, the next file). Their pages go back to the
// system lazily: it takes them when it needs the memory, and a slab taken
// again before that needs no fresh, zeroed pages. A store reads only what
// it wrote itself (writes start at or before its end), so what a slab
// held before is never seen.
class SlabCache {
public:
    static SlabCache& instance() {
        static SlabCache cache;
        return cache;
    }
    uint8_t* take() {
        CriticalSectionGuard hold(lock_);
        if (slabs_.empty()) return nullptr;
        uint8_t* slab = slabs_.back();
        slabs_.pop_back();
        return slab;
    }
    // False when the cache is full (the caller unmaps the slab).
    bool give(uint8_t* slab, size_t bytes) {
        {
            CriticalSectionGuard hold(lock_);
            if (slabs_.size() >= kMaxSlabs) return false;
        }
        if (madvise(slab, bytes, MADV_FREE) != 0) return false;
        CriticalSectionGuard hold(lock_);
        if (slabs_.size() >= kMaxSlabs) return false;
        slabs_.push_back(slab);
        return true;
    }

private:
    static constexpr size_t kMaxSlabs = 128;
    PlatformCriticalSection lock_;
    std::vector<uint8_t*> slabs_;
};

} // namespace

MemoryByteStore::MemoryByteStore() : chunks_(new uint8_t*[kChunkCount]()) {}

MemoryByteStore::~MemoryByteStore() {
    for (int64_t i = 0; i < kSlabChunks; ++i)
        if (chunks_[i]) munmap(chunks_[i], size_t(kChunkSize));
    for (int64_t i = kSlabChunks; i < kChunkCount; i += kSlabChunks)
        if (chunks_[i] && !SlabCache::instance().give(chunks_[i], size_t(kSlabBytes)))
            munmap(chunks_[i], size_t(kSlabBytes));
    delete[] chunks_;
}

uint8_t* MemoryByteStore::makeSlab() {
    if (uint8_t* slab = SlabCache::instance().take()) {
        // Pages the system took back meanwhile are made again here rather
        // than by the writer.
        madvise(slab, size_t(kSlabBytes), MADV_POPULATE_WRITE);
        return slab;
    }
    // Twice the size, trimmed to a 2 MiB boundary.
    void* made =
        mmap(nullptr, size_t(2 * kSlabBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(made);
    const uintptr_t aligned = (start + uintptr_t(kSlabBytes) - 1) & ~uintptr_t(kSlabBytes - 1);
    const uintptr_t end = start + uintptr_t(2 * kSlabBytes);
    if (aligned > start) munmap(made, aligned - start);
    if (end > aligned + uintptr_t(kSlabBytes))
        munmap(reinterpret_cast<void*>(aligned + uintptr_t(kSlabBytes)),
               end - aligned - uintptr_t(kSlabBytes));
    auto* slab = reinterpret_cast<uint8_t*>(aligned);
    madvise(slab, size_t(kSlabBytes), MADV_HUGEPAGE);
    madvise(slab, size_t(kSlabBytes), MADV_POPULATE_WRITE);
    return slab;
}

// Under the lock.
bool MemoryByteStore::makeChunk(int64_t index) {
    if (index < kSlabChunks) {
        void* made = mmap(nullptr, size_t(kChunkSize), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (made == MAP_FAILED) return false;
        chunks_[index] = static_cast<uint8_t*>(made);
        return true;
    }
    uint8_t* slab = makeSlab();
    if (!slab) return false;
    const int64_t first = index - index % kSlabChunks;
    for (int64_t i = 0; i < kSlabChunks; ++i) chunks_[first + i] = slab + i * kChunkSize;
    return true;
}

void MemoryByteStore::reserveAhead(int64_t bytes) {
    for (;;) {
        int64_t slabStart = -1;
        {
            CriticalSectionGuard guard(lock_);
            const int64_t last = std::min((size_ + bytes) / kChunkSize, kChunkCount - 1);
            for (int64_t i = std::max(size_ / kChunkSize, kSlabChunks); i <= last; i += kSlabChunks)
                if (!chunks_[i - i % kSlabChunks]) {
                    slabStart = i - i % kSlabChunks;
                    break;
                }
        }
        if (slabStart < 0) return;
        uint8_t* slab = makeSlab();
        if (!slab) return;
        CriticalSectionGuard guard(lock_);
        if (chunks_[slabStart]) {
            munmap(slab, size_t(kSlabBytes));
            continue;
        }
        for (int64_t i = 0; i < kSlabChunks; ++i) chunks_[slabStart + i] = slab + i * kChunkSize;
    }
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
        std::memcpy(out + done, chunks_[at / kChunkSize] + offset, size_t(piece));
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
        if (!chunk && !makeChunk(at / kChunkSize)) return false;
        std::memcpy(chunk + offset, in + done, size_t(piece));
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
