// Assembles small content files in the QVF format: tags with short or long
// headers, bit fields written most significant bit first, rectangles,
// straight edges and the matrix that maps bitmap pixels to twips. The bytes
// go into a heap buffer that grows as writes need; a failed allocation
// skips the write and leaves the output shorter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class QvfWriter {
public:
    // The largest buffer: what a tag's 32-bit signed length can say.
    static constexpr size_t kMaxLength = 0x7FFFFFFF;

    QvfWriter() = default;
    ~QvfWriter();
    QvfWriter(const QvfWriter&) = delete;
    QvfWriter& operator=(const QvfWriter&) = delete;

    // Room for n more bytes: the capacity doubles while it is at most
    // 65,536, then grows by 65,536, is at least 256, and is needed + 1,024
    // when still short. False when it cannot be had (the allocation failed,
    // or the buffer would pass kMaxLength).
    bool reserve(size_t n);
    void writeU8(uint8_t value);
    // Little-endian, at a byte boundary (pending bits are flushed first).
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeBytes(const uint8_t* bytes, size_t count);
    // The low n bits of value (n at most 32), most significant first.
    void writeBits(uint32_t value, uint32_t n);
    // Completes a partly written byte with zero bits.
    void flushBits();
    // A RECT record; false (nothing written) when a field would need more
    // than 31 bits.
    bool writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    // Straight edge records of a shape, split into edges of at most 32,767.
    void writeStraightEdge(int32_t delta, bool vertical);
    // A MATRIX record scaling by 20 on both axes: bitmap pixels to twips.
    void writeTwipsScaleMatrix();
    // Opens a tag: its header's room (2 bytes short, 6 long) is reserved.
    void beginTag(uint16_t code, bool longForm);
    // Closes the open tag by writing its header; a short tag whose body
    // reached 63 bytes is moved to the long form. False when the header
    // could not be written (the tag is then dropped).
    bool writeTagHeader();
    // Overwrites 4 bytes already written at offset (little-endian); nothing
    // when they lie past the end.
    void patchU32(size_t offset, uint32_t value);
    void patchU16(size_t offset, uint16_t value);

    const uint8_t* data() const { return buffer_; }
    size_t length() const { return length_; }
    size_t capacity() const { return capacity_; }
    uint16_t currentTag() const { return code_; }

private:
    void append(uint8_t byte);

    uint32_t freeBits_ = 8;
    uint32_t pendingBits_ = 0;
    uint8_t* buffer_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
    uint16_t code_ = 0;
    size_t tagStart_ = 0;
    bool longForm_ = false;
};

} // namespace player
