// The decoder of the telemetry stream's values, over any byte source (the
// telemetry reader's ring, a container's in-memory stream). One operation
// per value kind; each takes the peeked marker or reads one and checks it.
// Errors stick until cleared: 1 malformed data (a wrong marker, a missing
// reference, nesting deeper than 256 levels), 2 not enough data (the value
// has not fully arrived), 3 allocation failure. Lengths are checked against
// the bytes at hand before anything is allocated. Composite results are
// new references the caller releases; null with no error is a null value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

class QmfArray;
class QmfByteArray;
class QmfCodecContext;
class QmfCounted;
class QmfCycleGroup;
class QmfDate;
class QmfDictionary;
class QmfObject;
class QmfValue;
class QmfVector;
class QmfXml;
class TelemetryQmfWriter;

using QmfText = std::unique_ptr<char[]>;

class QmfReader {
public:
    enum Error : uint8_t { kNoError = 0, kMalformed = 1, kNotEnoughData = 2, kAllocationFailed = 3 };
    static constexpr uint8_t kNoMarker = 255;
    // Deeper nesting of composite values is malformed data.
    static constexpr uint32_t kMaxDepth = 256;

    explicit QmfReader(QmfCodecContext* context) : context_(context) {}
    virtual ~QmfReader() = default;
    QmfReader(const QmfReader&) = delete;
    QmfReader& operator=(const QmfReader&) = delete;

    // Copies n bytes and consumes them: n, or 0 (nothing consumed) when
    // fewer are at hand.
    virtual size_t take(uint8_t* destination, size_t n) = 0;
    virtual size_t available() const = 0;

    uint8_t readByte();
    uint32_t readU29();
    // The next marker (peeked, or read and kept for the next operation).
    uint8_t peekMarker();
    bool readBoolean();
    int32_t readInt();
    uint32_t readUIntOrDouble();
    double readDouble();
    // A new copy for a string, null for null and undefined.
    QmfText readStringValue();
    // A string body: a table reference, "" for 01, or inline bytes (added
    // to the string table).
    QmfText readString();
    QmfDate* readDate();
    QmfArray* readArray();
    QmfObject* readObject();
    QmfByteArray* readByteArray();
    QmfXml* readXml();
    QmfVector* readIntVector();
    QmfVector* readDoubleVector();
    QmfVector* readObjectVector();
    QmfDictionary* readDictionary();
    // Whatever comes next; false on error.
    bool readValue(QmfValue* out);
    bool skipValue();
    // Copies n values to the writer; how many were copied whole.
    uint32_t transcode(TelemetryQmfWriter& writer, uint32_t n);
    // A container found by reference: a back-reference to one still being
    // read (or to a member of the cycle group still open) is a cycle, and
    // the containers in progress join the cycle group.
    void noteReference(QmfCounted* container);

    uint8_t error() const { return error_; }
    void setError(uint8_t error) {
        if (!error_) error_ = error;
    }
    void clearError() {
        error_ = kNoError;
        peeked_ = kNoMarker;
    }
    QmfCodecContext* context() const { return context_; }

protected:
    void setContext(QmfCodecContext* context) { context_ = context; }
    // The marker (peeked or read); kNoMarker on error.
    uint8_t takeMarker();
    void forgetPeek() { peeked_ = kNoMarker; }

private:
    // Room for n more bytes of a value, else error 2.
    bool hasBytes(uint64_t n);
    bool enterComposite();
    void leaveComposite() { --depth_; }
    void pushInProgress(QmfCounted* container);
    void popInProgress();
    // An even header's reference into the object table (retained), checked
    // against the kind; null and error 1 when absent.
    QmfCounted* referencedObject(uint32_t header, uint8_t marker);
    QmfVector* readVector(uint8_t marker, bool (*accepts)(uint8_t));
    QmfXml* readXmlBody(uint8_t marker);

    QmfCodecContext* context_;
    uint8_t error_ = kNoError;
    uint8_t peeked_ = kNoMarker;
    uint32_t depth_ = 0;
    std::vector<QmfCounted*> inProgress_;
    QmfCycleGroup* cycleGroup_ = nullptr;
};

} // namespace player
