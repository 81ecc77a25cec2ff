#include "player/geometry/ColorTransform.h"

#include <cstring>

#include "player/geometry/PixelOps.h"

namespace player {

namespace {

// The clamp of a transformed channel taken as a signed 16-bit value.
inline uint16_t clampChannel(int32_t v) {
    int16_t r = int16_t(uint16_t(uint32_t(v)));
    if (r < 0) return 0;
    if (r > 255) return 255;
    return uint16_t(r);
}

inline int16_t wrap16(int32_t v) {
    return int16_t(uint16_t(uint32_t(v)));
}

inline uint16_t applyChannel(int16_t mul, int16_t add, bool multiply, uint16_t value) {
    int32_t v = int16_t(value);
    return clampChannel(multiply ? add + ((v * mul) >> 8) : add + v);
}

} // namespace

void ColorTransform::updateFlags() {
    flags = 0;
    if (aMul != 256 || rMul != 256 || gMul != 256 || bMul != 256) flags |= kHasMultiply;
    if (aAdd != 0 || rAdd != 0 || gAdd != 0 || bAdd != 0) flags |= kHasAdd;
}

void ColorTransform::concat(const ColorTransform& u) {
    concatInto(*this, *this, u);
}

void ColorTransform::concatInto(ColorTransform& out, const ColorTransform& t, const ColorTransform& u) {
    if (u.flags == 0) {
        out = t;
        return;
    }
    if (t.flags == 0) {
        out = u;
        return;
    }
    ColorTransform r;
    auto pair = [](int16_t tMul, int16_t tAdd, int16_t uMul, int16_t uAdd, int16_t& mul, int16_t& add) {
        add = wrap16(tAdd + ((int32_t(tMul) * uAdd) >> 8));
        mul = wrap16((int32_t(tMul) * uMul) >> 8);
    };
    pair(t.aMul, t.aAdd, u.aMul, u.aAdd, r.aMul, r.aAdd);
    pair(t.rMul, t.rAdd, u.rMul, u.rAdd, r.rMul, r.rAdd);
    pair(t.gMul, t.gAdd, u.gMul, u.gAdd, r.gMul, r.gAdd);
    pair(t.bMul, t.bAdd, u.bMul, u.bAdd, r.bMul, r.bAdd);
    r.updateFlags();
    out = r;
}

void ColorTransform::applyToColors(Color16* colors, int count) const {
    if (flags == 0 || !colors) return;
    bool multiply = (flags & kHasMultiply) != 0;
    for (int i = 0; i < count; ++i) {
        Color16& c = colors[i];
        c.alpha = applyChannel(aMul, aAdd, multiply, c.alpha);
        c.red = applyChannel(rMul, rAdd, multiply, c.red);
        c.green = applyChannel(gMul, gAdd, multiply, c.green);
        c.blue = applyChannel(bMul, bAdd, multiply, c.blue);
    }
}

uint32_t ColorTransform::applyToColor(uint32_t argb) const {
    if (flags == 0) return argb;
    auto channel = [](int16_t mul, int16_t add, uint32_t c) {
        // The sum is read as a 16-bit signed value before the clamp.
        const int32_t v = int16_t(add + ((int32_t(c) * mul) >> 8));
        return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    return channel(aMul, aAdd, argb >> 24) << 24 | channel(rMul, rAdd, (argb >> 16) & 0xFF) << 16 |
           channel(gMul, gAdd, (argb >> 8) & 0xFF) << 8 | channel(bMul, bAdd, argb & 0xFF);
}

bool ColorTransform::isAlphaScaleOnly() const {
    return uint16_t(aMul) <= 256 && rMul == 256 && gMul == 256 && bMul == 256 && aAdd == 0 && rAdd == 0 &&
           gAdd == 0 && bAdd == 0;
}

void ColorTransform::applyToGradientRamp(uint8_t* ramp) const {
    if (flags == 0 || !ramp) return;
    if (ramp[0] > 16) ramp[0] = 16;
    int count = ramp[0];
    auto channel = [](int16_t mul, int16_t add, uint32_t c) -> uint32_t {
        int32_t v = add + ((mul * int32_t(c)) >> 8);
        if (uint32_t(v) & 0xFF00u) return int16_t(uint16_t(uint32_t(v))) < 0 ? 0 : 255;
        return uint32_t(v) & 0xFF;
    };
    for (int i = 0; i < count; ++i) {
        uint8_t* p = ramp + 20 + 4 * i;
        uint32_t c;
        std::memcpy(&c, p, 4);
        c = channel(aMul, aAdd, c >> 24) << 24 | channel(rMul, rAdd, (c >> 16) & 0xFF) << 16 |
            channel(gMul, gAdd, (c >> 8) & 0xFF) << 8 | channel(bMul, bAdd, c & 0xFF);
        std::memcpy(p, &c, 4);
    }
}

// ---- Pixels

uint32_t unpremultiplyReciprocals[256];

void initUnpremultiplyReciprocals() {
    unpremultiplyReciprocals[0] = 0;
    for (uint32_t i = 1; i < 256; ++i) unpremultiplyReciprocals[i] = 65280u / i;
}

uint32_t scalePixelByAlpha(uint32_t argb, uint32_t alpha) {
    alpha &= 0xFF;
    if (alpha == 0) return 0;
    if (alpha == 255) return argb;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = ((argb >> shift) & 0xFF) * alpha;
        out |= (((t + ((t + 127) >> 8) + 128) >> 8) & 0xFF) << shift;
    }
    return out;
}

uint32_t unpremultiplyPixel(uint32_t argb) {
    uint32_t alpha = argb >> 24;
    if (argb == 0 || alpha == 255) return argb;
    // The table may not be filled yet by the rasterizer; compute the entry.
    uint32_t r = alpha ? 65280u / alpha : 0;
    uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t c = (argb >> shift) & 0xFF;
        out += ((c * r + 127) >> 8) << shift;
    }
    return out;
}

void scaleRowByAlphaRow(uint32_t* row, const uint8_t* alpha, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t a = alpha[i];
        if (a == 255) continue;
        if (a == 0) {
            row[i] = 0;
            continue;
        }
        uint32_t p = row[i], out = 0;
        for (int shift = 0; shift < 32; shift += 8) out |= ((((p >> shift) & 0xFF) * a) >> 8) << shift;
        row[i] = out;
    }
}

void interpolateColor16(const Color16& c1, const Color16& c2, int32_t ratio, Color16& out) {
    auto lerp = [ratio](uint16_t s, uint16_t e) {
        uint32_t product = uint32_t(ratio) * (uint32_t(e) - uint32_t(s));
        return uint16_t(s + (product >> 16) + ((product >> 15) & 1));
    };
    Color16 r{lerp(c1.blue, c2.blue), lerp(c1.green, c2.green), lerp(c1.red, c2.red),
              lerp(c1.alpha, c2.alpha)};
    out = r;
}

uint32_t interpolateARGB(uint32_t c1, uint32_t c2, int32_t ratio) {
    if (ratio <= 0) return c1;
    if (ratio >= 0x10000) return c2;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = (c1 >> shift) & 0xFF, e = (c2 >> shift) & 0xFF;
        uint32_t product = uint32_t(ratio) * (e - s);
        out |= ((s + (product >> 16) + ((product >> 15) & 1)) & 0xFF) << shift;
    }
    return out;
}

} // namespace player
