// The cursor through which every content-file read goes: tag headers,
// little-endian integers, bit-packed fields and records (rectangle, matrix,
// colour transform), colours, strings, sound-info records and variable-
// length integers.
//
// The buffer's bytes are read through the byte toolkit's cursor, which
// never passes them. A read past them yields zeros and sets the overflow
// flag (never cleared by the reader); the reader's position still moves on
// by the read's width, held apart from the cursor as a distance past the
// bytes (a larger buffer attached later is read on from there). Callers
// test the flag, pastTagEnd() and bytesLeftInTag() (never negative) after a
// record, and canRead(n) before one; a streamed file's loader learns that a
// tag has not all arrived from readTagHeader, against the bytes received.
// The "unchecked" names are the fast paths for fields the caller has bounded
// by the tag; they are bounds-safe as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bytes/ByteCursor.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/geometry/SoundPlayInfo.h"
#include "player/geometry/TagBuffer.h"

namespace HXgc {
class GC;
}

namespace player {

class TagReader {
public:
    // The tag end of a reader attached with a negative end.
    static constexpr int32_t kUnboundedTagEnd = 0x20000000;
    // readTagHeader results besides a code.
    static constexpr int kNeedMoreData = -1;
    static constexpr int kMalformed = -2;

    TagReader() = default;
    ~TagReader();
    TagReader(const TagReader&) = delete;
    TagReader& operator=(const TagReader&) = delete;

    // ---- Attaching

    // A new buffer over data[0, end); position = start. A negative end makes
    // the buffer unbounded for the format (tag end 0x20000000) while reads
    // stay within the first `size` bytes (none when not given).
    void attach(const uint8_t* data, int32_t start, int32_t end, int32_t size = -1);
    // As attach, keeping position and tag end, and owning the data (from
    // HXgc::systemMalloc): the last release frees it.
    void attachOwned(uint8_t* data, int32_t length, int32_t size = -1);
    // Shares other's buffer; position = start, tag end = end (0x20000000 when
    // negative), lowered to a bounded buffer's length.
    void attachShared(const TagReader& other, int32_t start, int32_t end);
    // Creates an empty buffer when there is none and records the collector,
    // unless the buffer already has one.
    void bindCollector(HXgc::GC* gc);

    // ---- State

    TagBuffer* buffer() const { return buffer_; }
    const uint8_t* data() const { return buffer_ ? buffer_->data() : nullptr; }
    // The readable bytes.
    int32_t size() const { return buffer_ ? buffer_->size() : 0; }
    int32_t position() const { return int32_t(int64_t(in_.position()) + outside_); }
    void setPosition(int32_t p) { place(p); }
    int32_t tagStart() const { return tagStart_; }
    int32_t tagEnd() const { return tagEnd_; }
    void setTagEnd(int32_t e) { tagEnd_ = e; }
    uint16_t tagCode() const { return tagCode_; }
    bool overflow() const { return overflow_ != 0; }
    void setOverflow() { overflow_ = 1; }
    // Bytes left before the tag end: never negative (0 once a read ran past
    // it, which pastTagEnd() tells).
    int32_t bytesLeftInTag() const {
        const int64_t left = int64_t(tagEnd_) - position();
        return left > 0 ? int32_t(left) : 0;
    }
    // Whether n bytes can be read at the position from the bytes received.
    bool canRead(int32_t n) const { return outside_ == 0 && n >= 0 && in_.fits(size_t(n)); }
    // The position has passed the tag end (a read ran over it).
    bool pastTagEnd() const { return position() > tagEnd_; }
    // The address of the position inside the buffer, or null when outside.
    const uint8_t* current() const;

    // ---- Tag headers

    // The tag code, kNeedMoreData (the position is unchanged; the raw header
    // word stays in tagCode) or kMalformed. limit is the count of valid
    // bytes received so far.
    int readTagHeader(int32_t limit, int32_t* length = nullptr);

    // ---- Bytes and integers

    // n cut to the bytes left in the tag; copies nothing and stays when the
    // bytes are not all in the buffer (overflow). Returns the count copied.
    int32_t readBytes(void* dst, int32_t n);
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    int8_t readS8() { return int8_t(readU8()); }
    int16_t readS16() { return int16_t(readU16()); }
    int32_t readS32() { return int32_t(readU32()); }
    // Advances by n; overflow when that passes the buffer end.
    void skipBytes(int32_t n);
    // Up to 5 bytes of 7 bits each, lowest group first.
    uint32_t readEncodedU32();

    // ---- Bits

    void resetBits() {
        bitBuffer_ = 0;
        bitCount_ = 0;
    }
    // Unsigned field of n bits (0..32); 0 for n <= 0.
    uint32_t readBits(int n) {
        // Shape records read most fields within the buffered word, the
        // rest from it and the next four bytes.
        if (n > 0 && n < 32) {
            if (bitCount_ >= n) {
                const uint32_t r = bitBuffer_ >> (32 - n);
                bitBuffer_ <<= n;
                bitCount_ -= n;
                return r;
            }
            if (outside_ == 0 && in_.fits(4)) {
                const int need = n - bitCount_;
                const uint32_t high = bitCount_ > 0 ? bitBuffer_ >> (32 - bitCount_) : 0;
                const uint32_t word = bytes::loadBe32(in_.current());
                in_.skip(4);
                bitBuffer_ = word << need;
                bitCount_ = 32 - need;
                return high << need | word >> (32 - need);
            }
        }
        return readBitsRefilling(n);
    }
    uint32_t readUBitsFast(int n) { return readBits(n); }
    // Sign-extended from bit n - 1; 0 for n <= 0.
    int32_t readSBits(int n) {
        if (n <= 0) return 0;
        uint32_t v = readBits(n);
        if (n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1);
        return int32_t(v);
    }
    uint32_t readBit() { return readBits(1); }
    // Hands the unread whole bytes of the bit buffer back.
    void syncBits();

    // ---- Records

    void readRect(SRECT& rect);
    void readMatrix(MATRIX& matrix);
    void readMatrixChecked(MATRIX& matrix);
    void readColorTransform(ColorTransform& ct, bool withAlpha);
    void readColorTransformChecked(ColorTransform& ct, bool withAlpha);
    // Red, green, blue and with alpha the alpha byte (255 without); a
    // missing byte reads 0.
    SRGB readRGBA(bool withAlpha);
    void readColor16(Color16& color, bool withAlpha);
    void readColor16Checked(Color16& color, bool withAlpha) { readColor16(color, withAlpha); }
    // Keeps the first 8 envelope points and consumes all; null skips the
    // record.
    void readSoundInfo(SoundPlayInfo* info);
    // True when count offsets (32-bit when flags has 0x08, else 16-bit) at
    // the position lie within the tag and buffer and each points between the
    // table start and the tag end; else sets overflow.
    bool checkOffsetTable(int32_t count, int32_t flags);

    // ---- Strings (zero-terminated, in the buffer's own encoding)

    // The string in the buffer, moving past its terminator; without one
    // before the buffer end: null, the position at the buffer end.
    const char* readStringInPlace();
    // The same, with overflow for a bad position or a missing terminator.
    const char* readStringInPlaceChecked();
    // A copy, or nothing (and overflow) without a terminator.
    std::optional<std::string> readStringCopy();
    void skipString();
    void skipStringChecked();

private:
    void replaceBuffer(TagBuffer* b);
    // Moves to p: within the bytes received through the cursor, else the
    // cursor at the nearer end and the rest as the distance outside.
    void place(int64_t p);
    // The cursor over the buffer's bytes again, the position kept (after
    // the buffer changed).
    void rebind();
    void advance(int32_t n);
    void refill();
    uint32_t readBitsRefilling(int n);
    void markIfPastBuffer() {
        if (outside_ != 0) overflow_ = 1;
    }
    const char* findString(bool checked);

    TagBuffer* buffer_ = nullptr;
    // The bytes received; the reader's position is the cursor's plus
    // outside_ (positive past the bytes received, negative before them).
    bytes::ByteCursor in_;
    int64_t outside_ = 0;
    int32_t tagStart_ = 0;
    int32_t tagEnd_ = 0;
    uint16_t tagCode_ = 0;
    uint8_t overflow_ = 0;
    uint32_t bitBuffer_ = 0;
    int32_t bitCount_ = 0;
};

} // namespace player
