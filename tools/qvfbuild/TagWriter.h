// Writes tag bodies: little-endian integers, strings, and the bit-packed
// records (rectangles, matrices, colour transforms) at their minimal bit
// widths, most significant bit first as the stream reader takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvfbuild {

// A matrix in the file's units: a, b, c, d in 16.16, translation in twips.
struct Matrix {
    int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
    int32_t tx = 0, ty = 0;
};

// Multipliers in 8.8 and add terms; without alpha the alpha pair is not
// written.
struct ColorXform {
    int32_t rMul = 256, gMul = 256, bMul = 256, aMul = 256;
    int32_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
};

struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// The fewest bits that hold v as a signed field (0 for 0).
int signedBits(int64_t v);
// The fewest bits that hold v as an unsigned field (0 for 0).
int unsignedBits(uint64_t v);

class TagWriter {
public:
    void u8(uint32_t v) { flushBits(), bytes_.push_back(uint8_t(v)); }
    void u16(uint32_t v);
    void u32(uint32_t v);
    void encodedU32(uint32_t v);
    void bytes(const std::vector<uint8_t>& b);
    void bytes(const uint8_t* p, size_t n);
    // Zero-terminated.
    void string(const std::string& s);

    void ubits(int n, uint32_t v);
    void sbits(int n, int32_t v);
    // Pads the bit field to a whole byte.
    void flushBits();

    void rect(const Rect& r);
    void matrix(const Matrix& m);
    void colorXform(const ColorXform& c, bool withAlpha);
    void rgb(uint32_t argb);
    void rgba(uint32_t argb);

    size_t size() {
        flushBits();
        return bytes_.size();
    }
    std::vector<uint8_t>& data() {
        flushBits();
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t acc_ = 0;
    int accBits_ = 0;
};

} // namespace qvfbuild
