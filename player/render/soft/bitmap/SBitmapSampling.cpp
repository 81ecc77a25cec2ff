// The filtered read of a bitmap store for the bitmap painters: bilinear
// between four pixels, or the weighted mean of the pixels a minifying
// painter's footprint covers.
#include <cstdlib>

#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

namespace {

inline int32_t clampTo(int32_t v, int32_t size) {
    return v < 0 ? 0 : v >= size ? size - 1 : v;
}

inline int32_t maxAbs(int32_t p, int32_t q) {
    const int32_t ap = p < 0 ? -p : p, aq = q < 0 ? -q : q;
    return ap > aq ? ap : aq;
}

} // namespace

void SBitmapCore::sampleFiltered(int32_t x, int32_t y, WidePixel& out, const SampleFootprint& painter) {
    if (width_ == 0 || height_ == 0) {
        out = WidePixel{0, 0, 0, 255};
        return;
    }
    const int32_t mx = maxAbs(painter.a, painter.c);
    const int32_t my = maxAbs(painter.b, painter.d);
    if ((painter.blend != 0 && transparentBorder_) || (mx <= 0x10000 && my <= 0x10000)) {
        const int32_t x0 = clampTo(x >> 16, width_), y0 = clampTo(y >> 16, height_);
        const int32_t x1 = x0 + 1 < width_ ? x0 + 1 : x0, y1 = y0 + 1 < height_ ? y0 + 1 : y0;
        const uint32_t fx = uint32_t(x >> 8) & 0xFF, fy = uint32_t(y >> 8) & 0xFF;
        const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8;
        const uint32_t w10 = (fx * (256 - fy)) >> 8;
        const uint32_t w01 = ((256 - fx) * fy) >> 8;
        const uint32_t w11 = 256 - w00 - w10 - w01;
        WidePixel p[4] = {};
        if (format_ == kBitmap8Bit || format_ == kBitmap1555 || format_ == kBitmapArgb32) {
            readPixel(x0, y0, p[0]);
            readPixel(x1, y0, p[1]);
            readPixel(x0, y1, p[2]);
            readPixel(x1, y1, p[3]);
        }
        auto lane = [&](uint16_t WidePixel::*field) {
            return uint16_t(
                (w00 * (p[0].*field) + w10 * (p[1].*field) + w01 * (p[2].*field) + w11 * (p[3].*field)) >> 8);
        };
        out = WidePixel{lane(&WidePixel::b), lane(&WidePixel::g), lane(&WidePixel::r), lane(&WidePixel::a)};
        return;
    }
    // The footprint: columns and rows from the position to the position plus
    // the painter's step, the partial first and last ones weighted by their
    // coverage, pixels outside the image left out.
    const int32_t column0 = x >> 16, column1 = int32_t((int64_t(x) + mx) >> 16);
    const int32_t row0 = y >> 16, row1 = int32_t((int64_t(y) + my) >> 16);
    const uint32_t firstColumnWeight = 255 - (uint32_t(x >> 8) & 0xFF);
    const uint32_t lastColumnWeight = uint32_t((int64_t(x) + mx) >> 8) & 0xFF;
    const uint32_t firstRowWeight = 255 - (uint32_t(y >> 8) & 0xFF);
    const uint32_t lastRowWeight = uint32_t((int64_t(y) + my) >> 8) & 0xFF;
    uint64_t sum[4] = {}, weights = 0, alphaSum = 0;
    bool anyRow = false;
    for (int32_t row = row0 < 0 ? 0 : row0; row <= row1 && row < height_; ++row) {
        anyRow = true;
        for (int32_t column = column0 < 0 ? 0 : column0; column <= column1 && column < width_; ++column) {
            uint32_t w = column == column0 ? firstColumnWeight : column == column1 ? lastColumnWeight : 256;
            if (row == row0)
                w = (w * firstRowWeight) >> 8;
            else if (row == row1)
                w = (w * lastRowWeight) >> 8;
            WidePixel p;
            readPixel(column, row, p);
            if (p.a == 0 && painter.blend == 0) continue;
            sum[0] += uint64_t(w) * p.b;
            sum[1] += uint64_t(w) * p.g;
            sum[2] += uint64_t(w) * p.r;
            sum[3] += uint64_t(w) * p.a;
            alphaSum += uint64_t(w) * p.a;
            weights += w;
        }
    }
    if (alphaSum != 0 && weights != 0) {
        uint16_t lanes[4];
        for (int i = 0; i < 4; ++i) {
            lanes[i] = weights >= 65536 ? uint16_t(sum[i] / weights)
                                        : uint16_t((sum[i] * (0x1000000u / weights)) >> 24);
        }
        out = WidePixel{lanes[0], lanes[1], lanes[2], lanes[3]};
        return;
    }
    if (anyRow && painter.blend != 0 && weights != 0) {
        out = WidePixel{0, 0, 0, 0};
        return;
    }
    readPixel(clampTo(x >> 16, width_), clampTo(y >> 16, height_), out);
}

} // namespace player
