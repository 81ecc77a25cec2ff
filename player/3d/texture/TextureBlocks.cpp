#include "player/3d/texture/TextureBlocks.h"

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
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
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
    const uint32_t bits =
        uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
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
    const uint32_t high =
        uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
    const uint32_t low =
        uint32_t(block[4]) << 24 | uint32_t(block[5]) << 16 | uint32_t(block[6]) << 8 | block[7];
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
