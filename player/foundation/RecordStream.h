// A big-endian byte stream: writing into a buffer it owns and grows, or
// reading a caller's buffer with an overflow flag, plus tagged records
// whose 16-bit header holds a 10-bit type and a body length (63 meaning a
// 32-bit length follows). The legacy object codec and the shared-object
// files read and write through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

struct RecordStream {
    bool overflow = false;
    bool owned = false;
    uint8_t* buffer = nullptr;
    int32_t pos = 0;
    int32_t length = 0;
    uint16_t recordType = 0;
    int32_t recordStart = 0;
    bool recordLong = false;

    // The largest stream: a write that would pass it is refused.
    static constexpr int64_t kMaxLength = INT32_MAX;

    RecordStream() = default;
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    ~RecordStream();

    void initWriter();
    void initReader(const uint8_t* data, int32_t length);

    // Room for n more bytes at pos; false (nothing changed) when memory is
    // short, the stream is a reader or the stream would pass kMaxLength.
    bool ensureCapacity(int64_t n);

    void writeU8(uint8_t v);
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeDouble(double v);
    int32_t writeBytes(const void* bytes, size_t n);
    // Marker 2: 16-bit length; marker 12: 32-bit length; others write
    // nothing.
    void writeString(const char* text, int marker);

    // A read past the end sets overflow, yields 0 and still moves pos.
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    double readDouble();
    // A heap text (HXgc::systemFree) of the length read by the marker; an
    // empty text when the data is short.
    char* readString(int marker);

    void beginRecord(uint16_t type, bool longForm);
    void endRecord();
    // The record's type, -1 on overflow (length untouched).
    int32_t readRecordHeader(int32_t* outLength);

private:
    void clearFields();
    bool take(int64_t size);
    void advance(int64_t by);
};

} // namespace player
