// The encoder of the telemetry stream: one operation per value kind, over a
// buffer (256 bytes to 1 MiB) that is handed to a byte sink when it fills.
// Strings and traits already sent are written as references to the
// session's tables; object references last one top-level value (endValue
// clears them). The in-memory streams of the codec's containers are writers
// too: they replace put and endValue and have no buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class QmfCodecContext;
class QmfObject;
class QmfTraits;
class QmfReferenceTables;
class QmfValue;
class QmfArray;
class QmfByteArray;
class QmfDate;
class QmfXml;
class QmfVector;
class QmfDictionary;

// Where the writer's full buffers go: for a session, the transport.
class TelemetryByteSink {
public:
    virtual void sendBytes(const uint8_t* bytes, size_t count) = 0;

protected:
    virtual ~TelemetryByteSink() = default;
};

class TelemetryQmfWriter {
public:
    static constexpr uint32_t kMinBufferLength = 256;
    static constexpr uint32_t kMaxBufferLength = 1u << 20;
    static constexpr uint32_t kDefaultBufferLength = 1024;

    TelemetryQmfWriter(QmfCodecContext* context, TelemetryByteSink* sink,
                       uint32_t length = kDefaultBufferLength);
    virtual ~TelemetryQmfWriter();
    TelemetryQmfWriter(const TelemetryQmfWriter&) = delete;
    TelemetryQmfWriter& operator=(const TelemetryQmfWriter&) = delete;

    // Appends bytes; a put never splits its bytes between the buffer and a
    // direct send.
    virtual void put(const uint8_t* bytes, size_t count);
    // A top-level value is complete: object references end with it.
    virtual void endValue();

    void writeBoolean(bool value);
    void writeNull();
    void writeInt(int32_t value);
    void writeUInt(uint32_t value);
    void writeUInt64(uint64_t value);
    void writeInt64(int64_t value);
    void writeDouble(double value);
    // A U29 alone (values of 2^29 and above keep their low 29 bits).
    void writeU29(uint32_t value);
    // A string body alone: 01 for null or empty, a reference when the
    // string was sent before, else inline (and added to the string table).
    void writeString(const char* text);
    void writeString(const char* bytes, size_t length);
    // A string value (06 and the body), or null.
    void writeStringValue(const char* text);
    void writeStringValue(const char* bytes, size_t length);
    void writeObject(const QmfObject* object);
    void writeQmfValue(const QmfValue* value);
    void writeArray(const QmfArray* array);
    void writeDate(const QmfDate* date);
    void writeByteArray(const QmfByteArray* bytes);
    void writeXml(const QmfXml* xml);
    void writeIntVector(const QmfVector* vector);
    void writeUIntVector(const QmfVector* vector);
    void writeDoubleVector(const QmfVector* vector);
    void writeObjectVector(const QmfVector* vector);
    void writeDictionary(const QmfDictionary* dictionary);
    // A byte array or a vector of uint over caller memory, neither copied
    // nor remembered (it takes an object index, as a transient object).
    void writeBytesValue(const uint8_t* data, uint32_t length);
    void writeUIntVectorValue(const uint32_t* elements, uint32_t count, bool fixed = false);
    void writeDoubleVectorValue(const double* elements, uint32_t count, bool fixed);
    // The marker, then a reference (true: the vector was sent before in
    // this value) or, for a new vector, count × 2 + 1 and the fixed byte.
    // A null vector takes an index without being remembered.
    bool writeVectorHeader(uint8_t marker, const void* vector, uint32_t count, bool fixed);

    // Records of one fixed form written many times over (the memory
    // events): once the tables hold the record's class, its name and the
    // value's class, every ".value" record of that name whose value is a
    // transient typed object of valueTraits starts with the same bytes, up
    // to the value's members. recordPrefix writes them into out and answers
    // their length (at most kMaxRecordPrefix), or 0 while a part is not in
    // the tables yet (the record must then go the usual way, which enters
    // it). Only between top-level values.
    static constexpr uint32_t kMaxRecordPrefix = 16;
    uint32_t recordPrefix(const QmfTraits* recordTraits, const char* name, const QmfTraits* valueTraits,
                          uint8_t* out);
    // A string value the tables hold, as its marker and reference (at most
    // 5 bytes); 0 when the tables do not hold it.
    uint32_t stringValueReference(const char* text, size_t length, uint8_t* out);
    // The stream's rules for an unsigned number (an integer up to 2^28 - 1,
    // else a double) into out; answers the bytes (at most 9).
    static uint32_t encodeUInt64(uint64_t value, uint8_t* out) {
        if (value <= uint64_t((1 << 28) - 1)) {
            out[0] = 0x04;
            return 1 + encodeU29(uint32_t(value), out + 1);
        }
        return encodeDouble(double(value), out);
    }
    static uint32_t encodeDouble(double value, uint8_t* out);
    // The 29-bit variable-length form into out (1 to 4 bytes).
    static uint32_t encodeU29(uint32_t v, uint8_t* b) {
        v &= 0x1FFFFFFF;
        if (v < 0x80) {
            b[0] = uint8_t(v);
            return 1;
        }
        if (v < 0x4000) {
            b[0] = uint8_t((v >> 7) | 0x80);
            b[1] = uint8_t(v & 0x7F);
            return 2;
        }
        if (v < 0x200000) {
            b[0] = uint8_t((v >> 14) | 0x80);
            b[1] = uint8_t(((v >> 7) & 0x7F) | 0x80);
            b[2] = uint8_t(v & 0x7F);
            return 3;
        }
        b[0] = uint8_t((v >> 22) | 0x80);
        b[1] = uint8_t(((v >> 15) & 0x7F) | 0x80);
        b[2] = uint8_t(((v >> 8) & 0x7F) | 0x80);
        b[3] = uint8_t(v & 0xFF);
        return 4;
    }
    // One whole top-level value its caller encodes in place, holding no
    // object (so the object table, empty between top-level values, stays
    // so): room for count bytes at the buffer's end (null for a writer
    // without a buffer, or when count exceeds it), then endValueAt with
    // the bytes written.
    uint8_t* reserveValue(uint32_t count) {
        if (!buffer_ || count > capacity_ || depth_ != 0) return nullptr;
        if (count > capacity_ - used_) sendBuffered();
        return buffer_ + used_;
    }
    void endValueAt(uint32_t written) {
        used_ += written;
        ++topLevelCount_;
    }

    // Capacity = length clamped to 256 .. 1 MiB; the requested length is
    // kept as asked.
    void setBufferLength(uint32_t length);
    // Sends what the buffer holds and empties it.
    void sendBuffered();

    QmfCodecContext* context() const { return context_; }
    QmfReferenceTables* referenceTables() const { return tables_; }
    uint32_t depth() const { return depth_; }
    uint32_t topLevelCount() const { return topLevelCount_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    const uint8_t* buffer() const { return buffer_; }
    uint32_t requestedLength() const { return requestedLength_; }

protected:
    // A stream writer: no buffer; put and endValue are its own.
    explicit TelemetryQmfWriter(QmfCodecContext* context);
    void setContext(QmfCodecContext* context);

    // Composite values nest; a scalar at depth 0 is a whole top-level value.
    void beginComposite() { ++depth_; }
    void endComposite();
    void scalarDone() {
        if (depth_ == 0) ++topLevelCount_;
    }
    // Looks the container up in the object table: true after writing its
    // reference; otherwise it is added (or, null, takes an index).
    bool writeObjectReference(const void* container);

private:
    // A writer with a buffer takes small puts inline; put itself (which a
    // stream writer, having none, replaces) takes the rest.
    void putSmall(const uint8_t* bytes, uint32_t count) {
        if (buffer_ && count <= capacity_ - used_) {
            for (uint32_t i = 0; i < count; ++i) buffer_[used_ + i] = bytes[i];
            used_ += count;
        } else {
            put(bytes, count);
        }
    }
    void putByte(uint8_t byte) { putSmall(&byte, 1); }
    void putU29(uint32_t value);
    void putDouble(double value);

    QmfCodecContext* context_;
    QmfReferenceTables* tables_;
    uint32_t depth_ = 0;
    uint32_t topLevelCount_ = 0;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint8_t* buffer_ = nullptr;
    TelemetryByteSink* sink_ = nullptr;
    uint32_t requestedLength_ = 0;
};

} // namespace player
