// One record of the telemetry stream as the session hands it over, and the
// sink that receives it: the stream's encoder, or a test's recorder. The
// session builds each record on the stack for the duration of the call;
// names, texts and the data the value points at belong to the caller and
// must not be kept past write().
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

// Self-describing objects and tagged values of the stream's codec; records
// carry them by pointer.
class QmfObject;
class QmfValue;
class TelemetryQmfReader;
class TelemetryQmfWriter;
class TelemetryReaderNotification;

enum class TelemetryRecordKind : uint8_t {
    kValue,     // ".value": name, value
    kSpan,      // ".span": name, span, delta
    kTime,      // ".time": name, delta
    kSpanValue, // ".spanValue": name, span, delta, value
};

enum class TelemetryValueKind : uint8_t {
    kNone, // the record has no value (".span", ".time")
    kBool,
    kUInt,
    kInt,
    kDouble,
    kString, // may be null
    kUInt64,
    kInt64,
    kBytes,      // data and length, not owned
    kUIntVector, // elements and count, not owned
    kObject,     // may be null
    kQmfValue,   // may be null
};

struct TelemetryValue {
    TelemetryValueKind kind = TelemetryValueKind::kNone;
    union {
        bool boolean;
        uint32_t uint32;
        int32_t int32;
        double number;
        const char* text;
        uint64_t uint64;
        int64_t int64;
        struct {
            const uint8_t* data;
            uint32_t length;
        } bytes;
        struct {
            const uint32_t* elements;
            uint32_t count;
        } uints;
        const QmfObject* object;
        const QmfValue* qmfValue;
    };

    TelemetryValue() : uint64(0) {}
};

struct TelemetryRecord {
    TelemetryRecordKind kind = TelemetryRecordKind::kValue;
    const char* name = nullptr;
    // Duration in microseconds (".span", ".spanValue").
    uint64_t span = 0;
    // Microseconds since the previous timing record (every kind but ".value").
    uint64_t delta = 0;
    TelemetryValue value;
};

class TelemetryRecordSink {
public:
    virtual ~TelemetryRecordSink() = default;

    // A session opens over the sink, and closes (after a last flush).
    virtual void open() {}
    virtual void close() {}
    // Encodes one record. The session holds its lock and its re-entry guard
    // during the call: a record the sink itself attempts is dropped.
    virtual void write(const TelemetryRecord& record) = 0;
    // Pushes what the sink holds on to the tool.
    virtual void flush() {}
    // The capacity of the sink's buffer in bytes.
    virtual uint32_t bufferLength() const { return 0; }
    // The memory the sink holds, in bytes.
    virtual size_t memorySize() const { return 0; }

    // The stream's half that answers the tool. A sink that encodes the
    // stream also reads the tool's requests (a reader per session, whose
    // full ring asks the owner to poll), writes the session's responses as
    // top-level objects and sizes its buffer as the tool asks; a recorder
    // does none of it.
    virtual void setReaderOwner(TelemetryReaderNotification* owner) { (void)owner; }
    virtual TelemetryQmfReader* reader() const { return nullptr; }
    virtual void writeObject(const QmfObject* object) { (void)object; }
    virtual void setBufferLength(uint32_t length) { (void)length; }
    // The length last asked for (unclamped).
    virtual uint32_t requestedBufferLength() const { return bufferLength(); }
    // Whether encoded bytes wait in the buffer.
    virtual bool hasBufferedBytes() const { return false; }
    // The stream's writer, for records encoded straight into it; null for
    // a sink that keeps no stream.
    virtual TelemetryQmfWriter* qmfWriter() const { return nullptr; }
};

} // namespace player
