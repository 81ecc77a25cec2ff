#include "player/stream/PcmRing.h"

#include <algorithm>
#include <cstring>

namespace player {

PcmRing::PcmRing(PcmRingListener* listener, int32_t chunkSize, int32_t chunkCount)
    : listener_(listener), chunks_(size_t(chunkCount)), storage_(size_t(chunkSize) * size_t(chunkCount)) {
    for (int32_t i = 0; i < chunkCount; ++i) {
        chunks_[size_t(i)] = Chunk{kData, 0, storage_.data() + size_t(i) * size_t(chunkSize), 0, chunkSize};
        freeChunks_.append(&chunks_[size_t(i)]);
    }
    free_ = chunkSize * chunkCount - chunkSize;
}

PcmRing::~PcmRing() = default;

int32_t PcmRing::beginWrite(uint8_t** out) {
    CriticalSectionGuard guard(lock_);
    if (writing_) return 0;
    if (!current_) {
        if (freeChunks_.count() < 2) return 0;
        current_ = freeChunks_.removeLast();
        current_->used = 0;
    }
    writing_ = true;
    *out = current_->data + current_->used;
    return current_->capacity - current_->used;
}

void PcmRing::moveToFilled(Chunk* chunk, int32_t kind, int32_t timeMs) {
    chunk->kind = kind;
    chunk->timeMs = timeMs;
    free_ -= chunk->capacity;
    filled_.append(chunk);
    current_ = nullptr;
    writing_ = false;
}

void PcmRing::commitWrite(int32_t timeMs, int32_t bytes) {
    CriticalSectionGuard guard(lock_);
    if (!writing_ || !current_ || bytes < 0 || bytes > current_->capacity - current_->used) return;
    if (bytes == 0) {
        writing_ = false;
        return;
    }
    current_->used += bytes;
    readable_ += bytes;
    moveToFilled(current_, kData, timeMs);
}

void PcmRing::markGap(int32_t timeMs) {
    CriticalSectionGuard guard(lock_);
    if (!current_ && freeChunks_.count()) current_ = freeChunks_.removeLast();
    if (!current_) return;
    current_->used = 0;
    moveToFilled(current_, kGap, timeMs);
}

void PcmRing::markFormat(int32_t timeMs, const uint32_t format[2]) {
    CriticalSectionGuard guard(lock_);
    if (!current_ && freeChunks_.count()) current_ = freeChunks_.removeLast();
    if (!current_ || current_->capacity < 8) return;
    std::memcpy(current_->data, format, 8);
    current_->used = 8;
    moveToFilled(current_, kFormat, timeMs);
}

void PcmRing::recycle(Chunk* chunk) {
    chunk->used = 0;
    free_ += chunk->capacity;
    freeChunks_.append(chunk);
    readOffset_ = 0;
}

int32_t PcmRing::read(uint8_t* buffer, int32_t size, int32_t* time) {
    CriticalSectionGuard guard(lock_);
    int32_t delivered = 0;
    bool timed = false;
    while (delivered < size && filled_.count()) {
        Chunk* chunk = filled_[0];
        if (chunk->kind == kFormat) {
            if (delivered) break;
            uint32_t format[2];
            std::memcpy(format, chunk->data, 8);
            filled_.remove(0);
            recycle(chunk);
            const uint32_t channels = (format[1] >> 8) & 0xFF, bytesPerSample = format[1] & 0xFF;
            if (format[0] && channels && bytesPerSample)
                bytesPerSecond_ = int32_t(format[0] * channels * bytesPerSample);
            if (listener_) listener_->resync(chunk->timeMs, format);
            return 0;
        }
        if (chunk->kind == kGap) {
            // Silence until the next chunk's time; for ever without one.
            const bool hasNext = filled_.count() > 1;
            const int64_t length = !hasNext ? INT64_MAX
                                   : filled_[1]->timeMs > chunk->timeMs
                                       ? int64_t(filled_[1]->timeMs - chunk->timeMs) * bytesPerSecond_ / 1000
                                       : 0;
            if (readOffset_ < length) {
                const int32_t n = int32_t(std::min<int64_t>(size - delivered, length - readOffset_));
                std::memset(buffer + delivered, 0, size_t(n));
                if (!timed) {
                    *time = chunk->timeMs + int32_t(int64_t(readOffset_) * 1000 / bytesPerSecond_);
                    timed = true;
                }
                delivered += n;
                readOffset_ += n;
                if (readOffset_ >= bytesPerSecond_) {
                    readOffset_ -= bytesPerSecond_;
                    chunk->timeMs += 1000;
                }
                continue;
            }
            if (hasNext) chunk->timeMs = filled_[1]->timeMs;
            filled_.remove(0);
            recycle(chunk);
            continue;
        }
        const int32_t n = std::min(size - delivered, chunk->used - readOffset_);
        std::memcpy(buffer + delivered, chunk->data + readOffset_, size_t(n));
        if (!timed) {
            *time = chunk->timeMs + int32_t(int64_t(readOffset_) * 1000 / bytesPerSecond_);
            timed = true;
        }
        delivered += n;
        readOffset_ += n;
        readable_ -= n;
        if (readOffset_ >= chunk->used) {
            filled_.remove(0);
            recycle(chunk);
        }
    }
    return delivered;
}

void PcmRing::reset() {
    CriticalSectionGuard guard(lock_);
    writing_ = false;
    if (current_) {
        current_->used = 0;
        freeChunks_.append(current_);
        current_ = nullptr;
    }
    bool keptFormat = false;
    for (uint32_t i = 0; i < filled_.count();) {
        Chunk* chunk = filled_[i];
        if (chunk->kind == kFormat && !keptFormat) {
            keptFormat = true;
            ++i;
            continue;
        }
        filled_.remove(i);
        chunk->used = 0;
        free_ += chunk->capacity;
        freeChunks_.append(chunk);
    }
    readOffset_ = 0;
    readable_ = 0;
}

} // namespace player
