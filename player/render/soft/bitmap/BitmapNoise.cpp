// The generated pixels of bitmap data (random noise and gradient noise from
// the Park–Miller generator), the shift-register dissolve and the scanline
// flood fill.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/FilterPixels.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

const uint32_t dissolveTaps[33] = {
    0,         0,         0x3,        0x6,        0xC,        0x14,       0x30,     0x60,      0xB8,
    0x110,     0x240,     0x500,      0xCA0,      0x1B00,     0x3500,     0x6000,   0xB400,    0x12000,
    0x20400,   0x72000,   0x90000,    0x140000,   0x300000,   0x420000,   0xD80000, 0x1200000, 0x3880000,
    0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

int32_t parkMillerNext(int32_t s) {
    int32_t next = 16807 * (s % 127773) - 2836 * (s / 127773);
    if (next < 1) next += 0x7FFFFFFF;
    return next;
}

int32_t normaliseSeed(int32_t seed) {
    int64_t s = seed;
    if (s <= 0) s = 1 - (s % 0x7FFFFFFE);
    if (s == 0x7FFFFFFF) s = 0x7FFFFFFE;
    return int32_t(s);
}

namespace {

bool isNoiseSurface(const BitmapSurface* s) {
    return s && s->hasPixels() && (s->format() == 1 || s->format() == 2) && s->width() > 0 && s->height() > 0;
}

// The number of bits of v (0 for 0).
int32_t bitsOf(uint32_t v) {
    int32_t n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

struct PerlinTables {
    int32_t permutation[514];
    double gradient[4][514][2];
};

} // namespace

void BitmapDataCore::noise(const SRECT& rect, int32_t seed, uint32_t low, uint32_t high,
                           uint32_t channelOptions, bool grayScale) {
    BitmapSurface* s = surface();
    if (!isNoiseSurface(s)) return;
    const SRECT area = filterRectOverlap(rect, filterSurfaceRect(*s));
    if (!filterRectHasArea(area)) return;
    SurfaceLock lock(*s, &area, 1);
    FilterRows rows;
    if (!lock || !rows.attach(*s)) return;
    if (high < low) high = low;
    int32_t state = normaliseSeed(seed);
    const uint32_t range = high - low + 1;
    auto next = [&] {
        state = parkMillerNext(state);
        return low + uint32_t(state) % range;
    };
    const bool transparent = s->format() == 2;
    uint32_t r = 0, g = 0, b = 0, a = 255;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        uint32_t* row = rows.row(y);
        for (int32_t x = area.xmin; x < area.xmax; ++x) {
            if (grayScale) {
                r = g = b = next();
            } else {
                if (channelOptions & 1) r = next();
                if (channelOptions & 2) g = next();
                if (channelOptions & 4) b = next();
            }
            const uint32_t pixel = 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
            if (transparent) {
                if (channelOptions & 8) a = next();
                row[x] = scalePixelByAlpha(pixel, a & 0xFF);
            } else {
                row[x] = pixel;
            }
        }
    }
}

int32_t BitmapDataCore::perlinNoise(const SRECT& rect, double baseX, double baseY, int32_t numOctaves,
                                    int32_t seed, bool stitch, bool fractalNoise, uint32_t channelOptions,
                                    bool grayScale, const double* offsetsX, const double* offsetsY) {
    BitmapSurface* s = surface();
    if (!isNoiseSurface(s)) return 0;
    double fx = baseX == 0 ? 0 : 1 / std::fabs(baseX);
    double fy = baseY == 0 ? 0 : 1 / std::fabs(baseY);
    const SRECT area = filterRectOverlap(rect, filterSurfaceRect(*s));
    if (!filterRectHasArea(area)) return 0;
    SurfaceLock lock(*s, &area, 1);
    FilterRows rows;
    if (!lock || !rows.attach(*s)) return 0;
    auto tables = std::make_unique<PerlinTables>();
    int32_t* perm = tables->permutation;
    int32_t state = normaliseSeed(seed);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t j = 0; j < 256; ++j) {
            perm[j] = j;
            state = parkMillerNext(state);
            double gx = double(state % 512 - 256) * 0.00390625;
            state = parkMillerNext(state);
            double gy = double(state % 512 - 256) * 0.00390625;
            const double length = std::sqrt(gx * gx + gy * gy);
            // A zero vector stays zero.
            if (length > 0) {
                gx /= length;
                gy /= length;
            }
            tables->gradient[c][j][0] = gx;
            tables->gradient[c][j][1] = gy;
        }
    for (int32_t i = 255; i >= 1; --i) {
        state = parkMillerNext(state);
        std::swap(perm[i], perm[state % 256]);
    }
    for (int32_t j = 0; j < 258; ++j) {
        perm[j + 256] = perm[j];
        for (int32_t c = 0; c < 4; ++c) {
            tables->gradient[c][j + 256][0] = tables->gradient[c][j][0];
            tables->gradient[c][j + 256][1] = tables->gradient[c][j][1];
        }
    }
    const int32_t w = area.xmax - area.xmin, h = area.ymax - area.ymin;
    const bool stitching = stitch && w > 0 && h > 0;
    int64_t stitchWidth0 = 0, stitchHeight0 = 0, wrapX0 = 0, wrapY0 = 0;
    if (stitching) {
        auto stitchFrequency = [](double f, int32_t size) {
            if (f == 0) return f;
            const double q = f * size, hi = std::ceil(q) / size, lo = std::floor(q) / size;
            return f / lo >= hi / f ? hi : lo;
        };
        fx = stitchFrequency(fx, w);
        fy = stitchFrequency(fy, h);
        stitchWidth0 = std::lrint(w * fx);
        wrapX0 = stitchWidth0 + 4096;
        stitchHeight0 = std::lrint(h * fy);
        wrapY0 = stitchHeight0 + 4096;
    }
    const bool transparent = s->format() == 2;
    const bool alphaChannel = transparent && (channelOptions & 8);
    int32_t channels = 0;
    if (grayScale)
        channels = 1;
    else
        channels =
            int32_t((channelOptions & 1) != 0) + ((channelOptions & 2) != 0) + ((channelOptions & 4) != 0);
    if (alphaChannel) ++channels;
    const int32_t octaves = std::max(numOctaves, 0);
    int64_t red = 0, green = 0, blue = 0, alpha = 255;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = rows.row(area.ymin + y) + area.xmin;
        for (int32_t x = 0; x < w; ++x) {
            double sums[4] = {0, 0, 0, 0};
            double amplitude = 255, ofx = fx, ofy = fy;
            int64_t stitchWidth = stitchWidth0, stitchHeight = stitchHeight0, wrapX = wrapX0, wrapY = wrapY0;
            for (int32_t k = 0; k < octaves; ++k) {
                const double ox = offsetsX ? offsetsX[k] : 0, oy = offsetsY ? offsetsY[k] : 0;
                const double px = ofx * (x + ox) + 4096, py = ofy * (y + oy) + 4096;
                int64_t ix = std::llrint(px - 0.5), iy = std::llrint(py - 0.5);
                int64_t ix1 = ix + 1, iy1 = iy + 1;
                const double tx = px - double(ix), ty = py - double(iy);
                if (stitching) {
                    if (ix >= wrapX) ix -= stitchWidth;
                    if (ix1 >= wrapX) ix1 -= stitchWidth;
                    if (iy >= wrapY) iy -= stitchHeight;
                    if (iy1 >= wrapY) iy1 -= stitchHeight;
                }
                const int32_t bx0 = int32_t(ix & 0xFF), bx1 = int32_t(ix1 & 0xFF), by0 = int32_t(iy & 0xFF),
                              by1 = int32_t(iy1 & 0xFF);
                const int32_t i00 = perm[perm[bx0] + by0], i10 = perm[perm[bx1] + by0],
                              i01 = perm[perm[bx0] + by1], i11 = perm[perm[bx1] + by1];
                const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
                for (int32_t c = 0; c < channels; ++c) {
                    const double(*g)[2] = tables->gradient[c];
                    const double n00 = g[i00][0] * tx + g[i00][1] * ty;
                    const double n10 = g[i10][0] * (tx - 1) + g[i10][1] * ty;
                    const double n01 = g[i01][0] * tx + g[i01][1] * (ty - 1);
                    const double n11 = g[i11][0] * (tx - 1) + g[i11][1] * (ty - 1);
                    const double a = n00 + sx * (n10 - n00), b = n01 + sx * (n11 - n01);
                    const double noise = a + sy * (b - a);
                    sums[c] += fractalNoise ? amplitude * noise : amplitude * std::fabs(noise);
                }
                if (stitching) {
                    stitchWidth *= 2;
                    stitchHeight *= 2;
                    wrapX = 2 * wrapX - 4096;
                    wrapY = 2 * wrapY - 4096;
                }
                amplitude *= 0.5;
                ofx *= 2;
                ofy *= 2;
            }
            int32_t used = 0;
            auto value = [&] {
                const double sum = sums[used++];
                // NaN sums (from unusable offsets) give 0.
                const double v = fractalNoise ? sum + 255 : sum;
                if (!(v > -1e15 && v < 1e15)) return int64_t(0);
                const int64_t rounded = std::llrint(v);
                return fractalNoise ? rounded >> 1 : rounded;
            };
            if (grayScale) {
                red = green = blue = value();
            } else {
                if (channelOptions & 1) red = value();
                if (channelOptions & 2) green = value();
                if (channelOptions & 4) blue = value();
            }
            if (alphaChannel) alpha = value();
            alpha = std::clamp<int64_t>(alpha, 0, 255);
            const uint32_t a = uint32_t(alpha);
            const uint32_t r = uint32_t(std::clamp<int64_t>(red, 0, alpha));
            const uint32_t g = uint32_t(std::clamp<int64_t>(green, 0, alpha));
            const uint32_t b = uint32_t(std::clamp<int64_t>(blue, 0, alpha));
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return 1;
}

uint32_t pixelDissolveSurface(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                              SPOINT destPoint, uint32_t seed, uint32_t numPixels, uint32_t fillColour) {
    if (!source || !destination || !isNoiseSurface(destination)) return seed;
    if (destination->format() == 1) fillColour |= 0xFF000000u;
    SRECT from = sourceRect;
    SRECT to{destPoint.x, destPoint.x + (sourceRect.xmax - sourceRect.xmin), destPoint.y,
             destPoint.y + (sourceRect.ymax - sourceRect.ymin)};
    if (sourceRect.isEmpty() || !clipCopyRects(source->width(), source->height(), *destination, from, to))
        return seed;
    const bool fill = source == destination;
    const int32_t w = to.xmax - to.xmin, h = to.ymax - to.ymin;
    const int32_t bx = bitsOf(uint32_t(w - 1)), by = bitsOf(uint32_t(h - 1));
    if (bx < 1 || by < 1) return seed;
    std::unique_ptr<BitmapSurface> converted;
    BitmapSurface* input = source;
    if (!fill && source->format() != destination->format()) {
        RenderHost* host = filterHostOf(*destination);
        if (!host) return seed;
        converted.reset(host->createSurface(w, h, destination->format(), RenderHost::kCreateCpuPixels));
        if (!converted) return seed;
        const CopySource copy(source);
        copyPixelsCore(copy, *converted, from, SPOINT{0, 0}, nullptr, nullptr, true, nullptr);
        input = converted.get();
        from = SRECT{0, w, 0, h};
    }
    SurfaceLock destinationLock(*destination, &to, 1);
    if (!destinationLock) return seed;
    SurfaceLock sourceLock(*input, &from, 0);
    FilterRows in, out;
    if (!sourceLock || !in.attach(*input) || !out.attach(*destination)) return seed;
    auto dissolve = [&](int32_t x, int32_t y) {
        out.row(to.ymin + y)[to.xmin + x] = fill ? fillColour : in.row(from.ymin + y)[from.xmin + x];
    };
    const uint32_t taps = dissolveTaps[bx + by];
    const uint32_t mask = (1u << bx) - 1;
    dissolve(0, 0);
    uint32_t s = seed == 0 ? taps : seed;
    // One period of the register counts every pixel but the corner once;
    // further whole periods repeat the same pixels and end in the same
    // state, so they are skipped (a huge count on a small area would
    // otherwise spin for seconds).
    const uint64_t period = uint64_t(w) * uint64_t(h) - 1;
    uint64_t wanted = numPixels;
    if (wanted > period) wanted = period + (wanted - period) % period;
    for (uint64_t done = 0; done < wanted;) {
        const uint32_t x = s & mask, y = bx + by >= 32 ? 0 : s >> bx;
        if (x < uint32_t(w) && y < uint32_t(h)) {
            dissolve(int32_t(x), int32_t(y));
            ++done;
        }
        s = (s & 1) ? (s >> 1) ^ taps : s >> 1;
    }
    return s;
}

namespace {

struct FillSegment {
    int32_t y, x1, x2, dy;
};

} // namespace

bool floodFillSurface(BitmapSurface* surface, const SRECT& rect, int32_t x, int32_t y, uint32_t colour,
                      SRECT& changedRect) {
    if (!isNoiseSurface(surface)) return false;
    if (surface->format() == 1) colour |= 0xFF000000u;
    const SRECT area = filterRectOverlap(rect, filterSurfaceRect(*surface));
    if (!filterRectHasArea(area) || x < area.xmin || x >= area.xmax || y < area.ymin || y >= area.ymax)
        return false;
    SurfaceLock lock(*surface, &area, 1);
    FilterRows rows;
    if (!lock || !rows.attach(*surface)) return false;
    const uint32_t old = rows.row(y)[x];
    if (old == colour) return false;
    const int32_t height = surface->height();
    auto inRows = [&](int64_t r) { return r >= 0 && r < height; };
    auto fillable = [&](int32_t px, int32_t py) {
        return px >= area.xmin && px < area.xmax && py >= area.ymin && py < area.ymax &&
               rows.row(py)[px] == old;
    };
    bool changed = false;
    auto fillAt = [&](int32_t px, int32_t py) {
        rows.row(py)[px] = colour;
        changedRect.includePoint(SPOINT{px, py});
        changed = true;
    };
    // The stack grows as the region needs; every push follows a filled run,
    // so three segments a pixel bound it.
    std::vector<FillSegment> stack;
    stack.reserve(256);
    auto push = [&](int32_t sy, int32_t x1, int32_t x2, int32_t dy) {
        if (inRows(int64_t(sy) + dy)) stack.push_back(FillSegment{sy, x1, x2, dy});
    };
    stack.push_back(FillSegment{y - 1, x, x, 1});
    while (!stack.empty()) {
        const FillSegment seg = stack.back();
        stack.pop_back();
        const int32_t r = seg.y + seg.dy;
        int32_t px = seg.x1;
        while (fillable(px, r)) {
            fillAt(px, r);
            --px;
        }
        int32_t l = px + 1;
        bool skipFirst = px == seg.x1;
        if (!skipFirst) {
            push(r, l, seg.x1, -seg.dy);
            px = seg.x1 + 1;
        } else {
            px = seg.x1;
        }
        for (;;) {
            if (!skipFirst) {
                while (fillable(px, r)) {
                    fillAt(px, r);
                    ++px;
                }
                push(r, l, px - 1, seg.dy);
                if (px > seg.x2 + 1) push(r, seg.x2 + 1, px - 1, -seg.dy);
            }
            skipFirst = false;
            for (++px; px <= seg.x2 && !fillable(px, r); ++px) {
            }
            if (px > seg.x2) break;
            l = px;
        }
    }
    return changed;
}

} // namespace player
