// The cursor through which every content-file read goes: tag headers,
// little-endian integers, bit-packed fields and records (rectangle, matrix,
// colour transform), colours, strings, sound-info records and variable-
// length integers.
//
// No read leaves the buffer: a read past its end yields zeros, sets the
// overflow flag (never cleared by the reader) and still advances the
// position by its width, so callers test the flag, or the position against
// the tag end, after a record. The "unchecked" names are the fast paths for
// fields the caller has bounded by the tag; they are bounds-safe as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
    int32_t position() const { return position_; }
    void setPosition(int32_t p) { position_ = p; }
    int32_t tagStart() const { return tagStart_; }
    int32_t tagEnd() const { return tagEnd_; }
    void setTagEnd(int32_t e) { tagEnd_ = e; }
    uint16_t tagCode() const { return tagCode_; }
    bool overflow() const { return overflow_ != 0; }
    void setOverflow() { overflow_ = 1; }
    // Bytes left before the tag end (negative when past it).
    int32_t bytesLeftInTag() const { return int32_t(int64_t(tagEnd_) - position_); }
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
    uint32_t readBits(int n);
    uint32_t readUBitsFast(int n) { return readBits(n); }
    // Sign-extended from bit n - 1; 0 for n <= 0.
    int32_t readSBits(int n);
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
    // True when [position, position + n) lies in the buffer.
    bool has(int32_t n) const { return position_ >= 0 && int64_t(position_) + n <= int64_t(size()); }
    void advance(int32_t n);
    void refill();
    void markIfPastBuffer() {
        if (position_ < 0 || position_ > size()) overflow_ = 1;
    }
    const char* findString(bool checked);

    TagBuffer* buffer_ = nullptr;
    int32_t position_ = 0;
    int32_t tagStart_ = 0;
    int32_t tagEnd_ = 0;
    uint16_t tagCode_ = 0;
    uint8_t overflow_ = 0;
    uint32_t bitBuffer_ = 0;
    int32_t bitCount_ = 0;
};

} // namespace player
