#include "player/3d/texture/TextureBlocks.h"
#include "bytes/ByteOrder.h"

#include <algorithm>

namespace player {

namespace {

uint32_t pixel(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

// A 5:6:5 colour widened by repeating its top bits: b, g, r.
void widen565(uint16_t c, uint32_t rgb[3]) {
    const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = b << 3 | b >> 2;
    rgb[1] = g << 2 | g >> 4;
    rgb[2] = r << 3 | r >> 2;
}

// The four colours of a DXT colour block, alpha 255: with colour 0 above
// colour 1 (or always, fourColours) two thirds between them, else halfway
// and opaque black.
void dxtColours(const uint8_t* block, bool fourColours, uint32_t colours[4]) {
    const uint16_t c0 = bytes::loadLe16(block), c1 = bytes::loadLe16(block + 2);
    uint32_t a[3], b[3];
    widen565(c0, a);
    widen565(c1, b);
    colours[0] = pixel(a[0], a[1], a[2], 255);
    colours[1] = pixel(b[0], b[1], b[2], 255);
    if (fourColours || c0 > c1) {
        uint32_t m[3], n[3];
        for (int k = 0; k < 3; k++) {
            m[k] = (2 * a[k] + b[k] + 1) / 3;
            n[k] = (a[k] + 2 * b[k] + 1) / 3;
        }
        colours[2] = pixel(m[0], m[1], m[2], 255);
        colours[3] = pixel(n[0], n[1], n[2], 255);
    } else {
        colours[2] = pixel((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, 255);
        colours[3] = pixel(0, 0, 0, 255);
    }
}

void dxtColourIndices(const uint8_t* block, const uint32_t colours[4], uint32_t out[16]) {
    const uint32_t bits = bytes::loadLe32(block + 4);
    for (int i = 0; i < 16; i++) out[i] = colours[(bits >> (2 * i)) & 3];
}

constexpr int kEtc1Modifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                      {18, 60}, {24, 80}, {33, 106}, {47, 183}};

uint32_t clampByte(int v) {
    return uint32_t(std::clamp(v, 0, 255));
}

} // namespace

void decodeDxt1Block(const uint8_t block[8], uint32_t out[16]) {
    uint32_t colours[4];
    dxtColours(block, false, colours);
    dxtColourIndices(block, colours, out);
}

void decodeDxt5Block(const uint8_t block[16], uint32_t out[16]) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t i = 1; i <= 6; i++) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i <= 4; i++) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= uint64_t(block[2 + i]) << (8 * i);
    // The colour block of a DXT5 block always has four colours, whatever
    // the order of its endpoints.
    uint32_t colours[4];
    dxtColours(block + 8, true, colours);
    dxtColourIndices(block + 8, colours, out);
    for (int i = 0; i < 16; i++) out[i] = (out[i] & 0x00FFFFFFu) | alphas[(bits >> (3 * i)) & 7] << 24;
}

void decodeEtc1Block(const uint8_t block[8], uint32_t out[16]) {
    const uint32_t high = bytes::loadBe32(block);
    const uint32_t low = bytes::loadBe32(block + 4);
    const bool differential = (high >> 1) & 1, flipped = high & 1;
    int base[2][3]; // r, g, b of each sub-block
    for (int k = 0; k < 3; k++) {
        const int shift = 24 - 8 * k;
        if (differential) {
            const int c = int((high >> (shift + 3)) & 31);
            int d = int((high >> shift) & 7);
            if (d >= 4) d -= 8;
            const int c2 = (c + d) & 31;
            base[0][k] = c << 3 | c >> 2;
            base[1][k] = c2 << 3 | c2 >> 2;
        } else {
            const int c = int((high >> (shift + 4)) & 15), c2 = int((high >> shift) & 15);
            base[0][k] = c * 17;
            base[1][k] = c2 * 17;
        }
    }
    const int tables[2] = {int((high >> 5) & 7), int((high >> 2) & 7)};
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 4; y++) {
            const int i = x * 4 + y;
            const int sub = flipped ? (y >= 2) : (x >= 2);
            const uint32_t msb = (low >> (16 + i)) & 1, lsb = (low >> i) & 1;
            const int magnitude = kEtc1Modifiers[tables[sub]][lsb];
            const int modifier = msb ? -magnitude : magnitude;
            out[y * 4 + x] = pixel(clampByte(base[sub][2] + modifier), clampByte(base[sub][1] + modifier),
                                   clampByte(base[sub][0] + modifier), 255);
        }
}

uint32_t pvrtcBlockIndex(uint32_t x, uint32_t y, uint32_t blocksWide, uint32_t blocksHigh) {
    const uint32_t smaller = std::min(blocksWide, blocksHigh);
    uint32_t bits = 0;
    while ((1u << (bits + 1)) <= smaller) bits++;
    uint32_t index = 0;
    for (uint32_t i = 0; i < bits; i++) index |= ((y >> i) & 1) << (2 * i) | ((x >> i) & 1) << (2 * i + 1);
    const uint32_t rest = blocksWide > blocksHigh ? x >> bits : y >> bits;
    return index | rest << (2 * bits);
}

namespace {

// Colour A (the low half of a block's colour word) or B (the high half) in
// 5-bit red, green and blue and 4-bit alpha.
struct Pvrtc4Colour {
    int32_t r, g, b, a;
};

Pvrtc4Colour pvrtcColour(uint32_t word, bool b) {
    const uint32_t c = b ? word >> 16 : word & 0xFFFF;
    Pvrtc4Colour out{};
    if (c & 0x8000) {
        // Opaque: 5:5:5 (B), 5:5:4 (A).
        out.r = int32_t(c >> 10 & 31), out.g = int32_t(c >> 5 & 31), out.a = 15;
        out.b = b ? int32_t(c & 31) : int32_t((c >> 1 & 15) << 1 | (c >> 4 & 1));
    } else {
        // Translucent: 3:4:4:4 (B), 3:4:4:3 (A).
        const int32_t r = int32_t(c >> 8 & 15), g = int32_t(c >> 4 & 15);
        out.a = int32_t(c >> 12 & 7) << 1;
        out.r = r << 1 | r >> 3, out.g = g << 1 | g >> 3;
        if (b) {
            const int32_t blue = int32_t(c & 15);
            out.b = blue << 1 | blue >> 3;
        } else {
            const int32_t blue = int32_t(c >> 1 & 7);
            out.b = blue << 2 | blue >> 1;
        }
    }
    return out;
}

} // namespace

void decodePvrtc4(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    const uint32_t bw = std::max(2u, width / 4), bh = std::max(2u, height / 4);
    const auto wordOf = [&](uint32_t bx, uint32_t by, int k) {
        const uint8_t* p = blocks + size_t(pvrtcBlockIndex(bx, by, bw, bh)) * 8 + 4 * k;
        return bytes::loadLe32(p);
    };
    for (uint32_t py = 0; py < height; py++)
        for (uint32_t px = 0; px < width; px++) {
            // The four blocks whose centres surround the pixel, and its
            // place between them in quarters.
            const int32_t u = int32_t(px) - 2, v = int32_t(py) - 2;
            const int32_t bx0 = (u < 0 ? u - 3 : u) / 4, by0 = (v < 0 ? v - 3 : v) / 4;
            const int32_t fx = u - 4 * bx0, fy = v - 4 * by0;
            const auto wrapX = [&](int32_t x) {
                return uint32_t((x % int32_t(bw) + int32_t(bw)) % int32_t(bw));
            };
            const auto wrapY = [&](int32_t y) {
                return uint32_t((y % int32_t(bh) + int32_t(bh)) % int32_t(bh));
            };
            const uint32_t xs[2] = {wrapX(bx0), wrapX(bx0 + 1)}, ys[2] = {wrapY(by0), wrapY(by0 + 1)};
            const int32_t weights[2][2] = {{(4 - fx) * (4 - fy), fx * (4 - fy)}, {(4 - fx) * fy, fx * fy}};
            // Colours A and B in sixteenths of their 5-bit (alpha 4-bit) units.
            int32_t a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 2; i++) {
                    const uint32_t word = wordOf(xs[i], ys[j], 1);
                    const Pvrtc4Colour ca = pvrtcColour(word, false), cb = pvrtcColour(word, true);
                    const int32_t w = weights[j][i];
                    a[0] += ca.r * w, a[1] += ca.g * w, a[2] += ca.b * w, a[3] += ca.a * w;
                    b[0] += cb.r * w, b[1] += cb.g * w, b[2] += cb.b * w, b[3] += cb.a * w;
                }
            // The pixel's own block: its modulation and mode.
            const uint32_t modulation = wordOf(px / 4, py / 4, 0), colours = wordOf(px / 4, py / 4, 1);
            const uint32_t m = modulation >> (2 * ((py % 4) * 4 + px % 4)) & 3;
            const bool punchThrough = colours & 1;
            static constexpr int32_t kStandard[4] = {0, 3, 5, 8}, kPunchThrough[4] = {0, 4, 4, 8};
            const int32_t mix = punchThrough ? kPunchThrough[m] : kStandard[m];
            int32_t c[4];
            for (int k = 0; k < 4; k++) c[k] = a[k] * (8 - mix) + b[k] * mix; // units x 128
            // To 8 bits: 5-bit units (31 x 128 full) and 4-bit alpha (15 x 128).
            const auto byte = [](int32_t value, int32_t full) {
                return uint8_t((value * 255 + full / 2) / full);
            };
            uint8_t* p = out + (size_t(py) * width + px) * 4;
            p[0] = byte(c[2], 31 * 128), p[1] = byte(c[1], 31 * 128), p[2] = byte(c[0], 31 * 128);
            p[3] = punchThrough && m == 2 ? 0 : byte(c[3], 15 * 128);
        }
}

void convertYCoCgPixels(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; i++, pixels += 4) {
        const int b = pixels[0], cg = pixels[1], co = pixels[2], y = pixels[3];
        pixels[1] = uint8_t(clampByte(y + cg - 128));
        pixels[2] = uint8_t(clampByte(y + co - cg));
        pixels[0] = uint8_t(clampByte(y - co - cg + 256));
        pixels[3] = uint8_t(b);
    }
}

} // namespace player
