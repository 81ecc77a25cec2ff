// A byte array value (kind 12) that is also an in-memory byte stream: a
// reader over its bytes and a writer into them (whose end of a value does
// nothing). Owned storage grows to max(needed, 2 × capacity + 2); storage
// wrapped from the caller is neither copied nor freed, and writing past its
// end does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfReader.h"
#include "player/telemetry/TelemetryQmfWriter.h"

namespace player {

class QmfByteArray : public QmfCounted {
public:
    // An empty owned stream; the context is what its reader and writer
    // resolve references with (may be null).
    explicit QmfByteArray(QmfCodecContext* context = nullptr);
    // Wraps caller memory of `length` bytes, not owned.
    QmfByteArray(const uint8_t* data, uint32_t length);
    ~QmfByteArray() override;

    uint8_t kind() const override { return 12; }
    const uint8_t* data() const { return storage_; }
    uint32_t length() const { return length_; }
    void clear() { length_ = readPosition_ = writePosition_ = 0; }
    // Appends (owned storage) at the write position.
    void append(const uint8_t* bytes, size_t count);
    void setContext(QmfCodecContext* context);

    QmfReader& reader() { return reader_; }
    TelemetryQmfWriter& writer() { return writer_; }
    uint32_t readPosition() const { return readPosition_; }
    void rewind() {
        readPosition_ = 0;
        reader_.clearError();
    }

private:
    class StreamReader : public QmfReader {
    public:
        StreamReader(QmfByteArray* owner, QmfCodecContext* context) : QmfReader(context), owner_(owner) {}
        size_t take(uint8_t* destination, size_t n) override;
        size_t available() const override { return owner_->length_ - owner_->readPosition_; }
        void resetContext(QmfCodecContext* context) { setContext(context); }

    private:
        QmfByteArray* owner_;
    };
    class StreamWriter : public TelemetryQmfWriter {
    public:
        StreamWriter(QmfByteArray* owner, QmfCodecContext* context)
            : TelemetryQmfWriter(context), owner_(owner) {}
        void put(const uint8_t* bytes, size_t count) override { owner_->append(bytes, count); }
        void endValue() override {}
        void resetContext(QmfCodecContext* context) { setContext(context); }

    private:
        QmfByteArray* owner_;
    };

    uint8_t* storage_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    uint32_t readPosition_ = 0;
    uint32_t writePosition_ = 0;
    bool ownsStorage_ = true;
    StreamReader reader_;
    StreamWriter writer_;
};

} // namespace player
