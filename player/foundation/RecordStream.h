// A big-endian byte stream: writing into a buffer it owns and grows, or
// reading a caller's buffer through the byte toolkit's cursor, plus tagged
// records whose 16-bit header holds a 10-bit type and a body length (63
// meaning a 32-bit length follows). The legacy object codec and the
// shared-object files read and write through it.
//
// A read past the end reads nothing, answers 0 (or an empty text), leaves
// the position where it was and marks the stream overran, which stays.
// The position never passes the end; a move to another position lets
// later reads go on (the mark stays).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/ByteCursor.h"

namespace player {

class RecordStream {
public:
    // The largest stream: a write that would pass it is refused.
    static constexpr int64_t kMaxLength = INT32_MAX;

    RecordStream() = default;
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    ~RecordStream();

    void initWriter();
    void initReader(const uint8_t* data, int32_t length);

    bool isWriter() const { return owned_; }
    // A writer's bytes (written up to the position), or a reader's view.
    const uint8_t* data() const { return owned_ ? out_ : in_.data(); }
    int32_t position() const { return owned_ ? at_ : int32_t(in_.position()); }
    // A reader's bytes; a writer's room so far.
    int32_t length() const { return owned_ ? capacity_ : int32_t(in_.size()); }
    // What a reader can still read from the position: never negative, and
    // 0 after a read past the end until a move.
    int32_t remaining() const { return owned_ || in_.failed() ? 0 : int32_t(in_.remaining()); }
    // A read ran past the end, or a value read was not acceptable; for a
    // writer, a write was refused (memory short, the stream at its
    // largest) or a move left the room, so what it holds is short.
    bool overran() const { return overran_; }
    void markOverran() { overran_ = true; }
    // A writer that has dropped the bytes after a refused write (moved back
    // to where they began) writes on.
    void clearOverran() { overran_ = false; }
    // Moves to a position within the stream (a reader's view, a writer's
    // room); another position marks the stream overran and moves nothing.
    void moveTo(int64_t position);
    // A reader's n bytes in place, the position moved past them; null (and
    // the stream overran, the position kept) when they are not all there.
    const uint8_t* take(int64_t n);

    // Room for n more bytes at the position; false (nothing changed) when
    // memory is short, the stream is a reader or the stream would pass
    // kMaxLength.
    bool ensureCapacity(int64_t n);

    void writeU8(uint8_t v);
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeDouble(double v);
    // Answers the position after the bytes (unmoved when they were refused).
    int32_t writeBytes(const void* bytes, size_t n);
    // Marker 2: 16-bit length; marker 12: 32-bit length; others write
    // nothing.
    void writeString(const char* text, int marker);

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    double readDouble();
    // A heap text (HXgc::systemFree) of the length read by the marker; an
    // empty text when the data is short.
    char* readString(int marker);
    // A heap text of the next n bytes (n read already); an empty text, the
    // stream overran, when they are not all there.
    char* readText(int64_t n);

    void beginRecord(uint16_t type, bool longForm);
    void endRecord();
    // The type of the record being written (0 between records).
    uint16_t recordType() const { return recordType_; }
    // The record's type, -1 on overflow (length untouched).
    int32_t readRecordHeader(int32_t* outLength);

private:
    void clearFields();
    // ensureCapacity for a write: a refusal marks a writer overran.
    bool writable(int64_t n);

    // A reader's bytes and position.
    bytes::ByteCursor in_;
    // A writer's buffer, its room and the position writes go to.
    uint8_t* out_ = nullptr;
    int32_t capacity_ = 0;
    int32_t at_ = 0;
    bool owned_ = false;
    bool overran_ = false;
    uint16_t recordType_ = 0;
    int32_t recordStart_ = 0;
    bool recordLong_ = false;
};

} // namespace player
