#include "player/telemetry/TelemetryQmfReader.h"

#include <algorithm>
#include <cstring>

#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfValue.h"

namespace player {

TelemetryQmfReader::TelemetryQmfReader(QmfCodecContext* context, TelemetryReaderNotification* owner)
    : QmfReader(context), owner_(owner), ring_(new uint8_t[kInitialCapacity]) {}

TelemetryQmfReader::~TelemetryQmfReader() {
    delete[] ring_;
}

size_t TelemetryQmfReader::take(uint8_t* destination, size_t n) {
    if (n > unread_) return 0;
    const size_t first = std::min<size_t>(n, capacity_ - readPosition_);
    std::memcpy(destination, ring_ + readPosition_, first);
    if (n > first) std::memcpy(destination + first, ring_, n - first);
    readPosition_ = uint32_t((readPosition_ + n) % capacity_);
    unread_ -= uint32_t(n);
    return n;
}

size_t TelemetryQmfReader::append(const uint8_t* bytes, size_t n) {
    const size_t count = std::min<size_t>(n, capacity_ - unread_);
    const size_t first = std::min<size_t>(count, capacity_ - writePosition_);
    std::memcpy(ring_ + writePosition_, bytes, first);
    if (count > first) std::memcpy(ring_, bytes + first, count - first);
    writePosition_ = uint32_t((writePosition_ + count) % capacity_);
    unread_ += uint32_t(count);
    return count;
}

void TelemetryQmfReader::feed(const uint8_t* bytes, size_t n) {
    while (n && !stopped_) {
        const size_t appended = append(bytes, n);
        bytes += appended;
        n -= appended;
        if (!n) return;
        // Full: the owner consumes what it can (and the ring may grow).
        if (owner_) owner_->readerBufferFull();
        if (unread_ == capacity_) stopped_ = true;
    }
}

void TelemetryQmfReader::grow() {
    if (capacity_ >= kMaxCapacity) {
        stopped_ = true;
        return;
    }
    const uint32_t capacity = capacity_ * 2;
    uint8_t* ring = new uint8_t[capacity];
    const uint32_t unread = unread_;
    take(ring, unread);
    delete[] ring_;
    ring_ = ring;
    capacity_ = capacity;
    readPosition_ = 0;
    writePosition_ = unread;
    unread_ = unread;
}

QmfObject* TelemetryQmfReader::readRequest() {
    QmfReadTables* reads = context() ? context()->readTables() : nullptr;
    if (reads) reads->saveMark();
    savedReadPosition_ = readPosition_;
    savedUnread_ = unread_;
    QmfObject* produced = nullptr;
    bool consumed = false;
    while (!stopped_ && !produced && unread_) {
        QmfObject* object = nullptr;
        if (peekMarker() == QmfValue::kObject)
            object = readObject();
        else if (!error())
            skipValue();
        if (error() == kMalformed || error() == kAllocationFailed) {
            if (object) object->release();
            stopped_ = true;
            break;
        }
        if (error() == kNoError) {
            if (reads) reads->saveMark();
            savedReadPosition_ = readPosition_;
            savedUnread_ = unread_;
            consumed = true;
            produced = object;
        } else {
            // Not all here yet: back to the last complete value.
            if (object) object->release();
            if (reads) reads->restoreMark();
            readPosition_ = savedReadPosition_;
            unread_ = savedUnread_;
            if (reads) reads->clearObjects();
            break;
        }
        // Objects never refer across top-level values.
        if (reads) reads->clearObjects();
    }
    if (!consumed && !stopped_ && unread_ == capacity_) grow();
    if (!stopped_) clearError();
    return produced;
}

} // namespace player
