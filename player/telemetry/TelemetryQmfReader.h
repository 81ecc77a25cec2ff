// The reader of the tool's requests: the bytes it sends accumulate in a
// ring (1,024 bytes at first, doubling while one incomplete value fills
// it, at most 1 MiB) and complete top-level values are decoded from it.
// A value that has only partly arrived is rolled back: ring and tables are
// left as they were until more bytes come. Malformed data, or a ring that
// cannot take more, stops the reader for the rest of the session.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/telemetry/QmfReader.h"

namespace player {

class QmfObject;

// The owner's hook for a full ring: it reads and handles what has arrived.
class TelemetryReaderNotification {
public:
    virtual void readerBufferFull() = 0;

protected:
    virtual ~TelemetryReaderNotification() = default;
};

class TelemetryQmfReader : public QmfReader {
public:
    static constexpr uint32_t kInitialCapacity = 1024;
    static constexpr uint32_t kMaxCapacity = 1u << 20;

    TelemetryQmfReader(QmfCodecContext* context, TelemetryReaderNotification* owner);
    ~TelemetryQmfReader() override;

    size_t take(uint8_t* destination, size_t n) override;
    size_t available() const override { return unread_; }

    // Appends bytes; a full ring first asks the owner to consume requests.
    void feed(const uint8_t* bytes, size_t n);
    // Doubles the ring, keeping the unread bytes in order; a ring at the
    // limit stops the reader instead.
    void grow();
    // The next complete top-level object (a new reference), skipping other
    // values; null when none is complete.
    QmfObject* readRequest();

    bool stopped() const { return stopped_; }
    uint32_t capacity() const { return capacity_; }

private:
    size_t append(const uint8_t* bytes, size_t n);

    TelemetryReaderNotification* owner_;
    uint8_t* ring_;
    uint32_t capacity_ = kInitialCapacity;
    uint32_t readPosition_ = 0;
    uint32_t writePosition_ = 0;
    uint32_t unread_ = 0;
    uint32_t savedReadPosition_ = 0;
    uint32_t savedUnread_ = 0;
    bool stopped_ = false;
};

} // namespace player
