#include "tools/qvfbuild/TagWriter.h"
#include "bytes/ByteOrder.h"

#include <algorithm>
#include <initializer_list>

namespace qvfbuild {

int signedBits(int64_t v) {
    if (v == 0) return 0;
    int n = 1;
    while (v < -(int64_t(1) << (n - 1)) || v >= (int64_t(1) << (n - 1))) ++n;
    return n;
}

int unsignedBits(uint64_t v) {
    int n = 0;
    while (v >> n) ++n;
    return n;
}

void TagWriter::u16(uint32_t v) {
    flushBits();
    bytes::appendLe16(bytes_, v);
}

void TagWriter::u32(uint32_t v) {
    flushBits();
    bytes::appendLe32(bytes_, v);
}

void TagWriter::encodedU32(uint32_t v) {
    flushBits();
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        bytes_.push_back(b);
    } while (v);
}

void TagWriter::bytes(const std::vector<uint8_t>& b) {
    bytes(b.data(), b.size());
}

void TagWriter::bytes(const uint8_t* p, size_t n) {
    flushBits();
    bytes_.insert(bytes_.end(), p, p + n);
}

void TagWriter::string(const std::string& s) {
    bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    bytes_.push_back(0);
}

void TagWriter::ubits(int n, uint32_t v) {
    auto put = [this](uint32_t bit) {
        acc_ = (acc_ << 1) | bit;
        if (++accBits_ == 8) {
            bytes_.push_back(uint8_t(acc_));
            acc_ = 0;
            accBits_ = 0;
        }
    };
    // A field wider than the value is padded with zero bits above it.
    for (; n > 32; --n) put(0);
    for (int i = n - 1; i >= 0; --i) put((v >> i) & 1);
}

void TagWriter::sbits(int n, int32_t v) {
    // Wider than the value: its sign fills the bits above it.
    for (; n > 32; --n) ubits(1, v < 0 ? 1 : 0);
    ubits(n, uint32_t(v));
}

void TagWriter::flushBits() {
    if (accBits_) {
        bytes_.push_back(uint8_t(acc_ << (8 - accBits_)));
        acc_ = 0;
        accBits_ = 0;
    }
}

static int widest(std::initializer_list<int64_t> values) {
    int n = 0;
    for (int64_t v : values) n = std::max(n, signedBits(v));
    return n;
}

void TagWriter::rect(const Rect& r) {
    flushBits();
    int n = widest({r.xmin, r.xmax, r.ymin, r.ymax});
    ubits(5, n);
    sbits(n, r.xmin);
    sbits(n, r.xmax);
    sbits(n, r.ymin);
    sbits(n, r.ymax);
    flushBits();
}

void TagWriter::matrix(const Matrix& m) {
    flushBits();
    bool scale = m.a != 0x10000 || m.d != 0x10000;
    ubits(1, scale);
    if (scale) {
        int n = widest({m.a, m.d});
        ubits(5, n);
        sbits(n, m.a);
        sbits(n, m.d);
    }
    bool rotate = m.b != 0 || m.c != 0;
    ubits(1, rotate);
    if (rotate) {
        int n = widest({m.b, m.c});
        ubits(5, n);
        sbits(n, m.b);
        sbits(n, m.c);
    }
    int n = widest({m.tx, m.ty});
    ubits(5, n);
    sbits(n, m.tx);
    sbits(n, m.ty);
    flushBits();
}

void TagWriter::colorXform(const ColorXform& c, bool withAlpha) {
    flushBits();
    bool mul = c.rMul != 256 || c.gMul != 256 || c.bMul != 256 || (withAlpha && c.aMul != 256);
    bool add = c.rAdd != 0 || c.gAdd != 0 || c.bAdd != 0 || (withAlpha && c.aAdd != 0);
    int n = 0;
    if (mul) n = std::max(n, widest({c.rMul, c.gMul, c.bMul, withAlpha ? c.aMul : 0}));
    if (add) n = std::max(n, widest({c.rAdd, c.gAdd, c.bAdd, withAlpha ? c.aAdd : 0}));
    ubits(1, add);
    ubits(1, mul);
    ubits(4, n);
    if (mul) {
        sbits(n, c.rMul);
        sbits(n, c.gMul);
        sbits(n, c.bMul);
        if (withAlpha) sbits(n, c.aMul);
    }
    if (add) {
        sbits(n, c.rAdd);
        sbits(n, c.gAdd);
        sbits(n, c.bAdd);
        if (withAlpha) sbits(n, c.aAdd);
    }
    flushBits();
}

void TagWriter::rgb(uint32_t argb) {
    u8(argb >> 16);
    u8(argb >> 8);
    u8(argb);
}

void TagWriter::rgba(uint32_t argb) {
    rgb(argb);
    u8(argb >> 24);
}

} // namespace qvfbuild
