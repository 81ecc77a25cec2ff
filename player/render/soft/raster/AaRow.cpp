#include "player/render/soft/raster/AaRow.h"

#include <algorithm>
#include <cmath>

#include "player/render/soft/fills/RColor.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

LaneSum lanes(const WidePixel& p) {
    return {uint32_t(p.b), uint32_t(p.g), uint32_t(p.r), uint32_t(p.a)};
}

// Whether two recorded stacks of n fills are the same; stacks are a few
// fills deep, so a plain loop beats a call.
inline bool sameStack(RColor* const* a, RColor* const* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool linearOf(const RasterContext* context) {
    return context && context->linearLight && context->aaFactor >= 8;
}

// A row's colour, in linear light when the context averages so.
LaneSum rowLanes(const WidePixel& c, const RasterContext* context) {
    return lanes(linearOf(context) ? linearFromSrgb(c) : c);
}

} // namespace

WidePixel linearFromSrgb(WidePixel p) {
    if (p.a == 0) return p;
    const float alpha = float(p.a);
    auto convert = [alpha](uint16_t c) {
        float v = float(c) / alpha;
        v = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        return uint16_t(std::nearbyint(v * alpha));
    };
    return {convert(p.b), convert(p.g), convert(p.r), p.a};
}

WidePixel srgbFromLinear(const LaneSum& sum, int32_t shift) {
    const uint32_t alpha = shift >= 32 ? 0 : sum.a >> shift;
    if (alpha == 0) return {0, 0, 0, 0};
    const double scale = double(alpha) * double(uint64_t(1) << shift);
    auto convert = [&](uint32_t c) {
        float v = float(double(c) / scale);
        v = v <= 0.003130805f ? v * 12.92f : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
        return uint16_t(int32_t(std::nearbyint(float(alpha) * v)) & 0xFF);
    };
    return {convert(sum.b), convert(sum.g), convert(sum.r), uint16_t(alpha & 0xFF)};
}

namespace {

// The colour of one recorded stack of a blending run at pixel x.
LaneSum stackLanes(Run& run, RColor** fills, int32_t n, int32_t x, uint32_t key) {
    RColor* bottom = fills[n - 1];
    WidePixel c{0, 0, 0, 0};
    if (!run.hasLayerOrGlyph) {
        c = cachedColour(bottom, x, key);
        for (int32_t i = n - 2; i >= 0; --i) c = over(cachedColour(fills[i], x, key), c);
    } else {
        RasterContext* context = bottom->raster;
        if (bottom->kind != RColor::kClear && context && context->loadRow && context->target.row)
            context->loadRow(context->target, x, x + 1, &c);
        for (int32_t i = n - 1; i >= 0;) {
            RColor* f = fills[i];
            if (f->kind == RColor::kGlyphRun && !f->layers && f->blend < 2) {
                f->color = c;
                f->pixelAt(f, x);
                c = f->color;
                --i;
            } else if (f->layers) {
                const int32_t left = groupColor(&run, fills, i + 1, x, key, c, -1);
                i = std::min(left, i) - 1;
            } else {
                c = over(cachedColour(f, x, key), c);
                --i;
            }
        }
    }
    return rowLanes(c, bottom->raster);
}

} // namespace

LaneSum runColour(Run& run, int32_t x, int32_t row, StackColourMemo* memo) {
    const uint32_t key = uint32_t(row) << 16 | (uint32_t(x) & 0xFFFF);
    LaneSum out;
    const int32_t rows = run.rowsRecorded;
    if (rows <= 0) return out;
    if (!run.needsBlend) {
        // An opaque stack's colour counts as opaque (a local copy: band copies
        // of the fill are made from the original meanwhile).
        auto colour = [&](RColor* f) {
            WidePixel c = cachedColour(f, x, key);
            if (f->kind != RColor::kClear) c.a = 255;
            return rowLanes(c, f->raster);
        };
        if (run.stacksDiffer) {
            for (int32_t r = 0; r < rows; ++r) out.add(colour(run.row(r)[0]), 1);
        } else {
            out.add(colour(run.row(rows - 1)[0]), uint32_t(rows));
        }
        return out;
    }
    // The sum as two pairs of 32-bit lanes in 64-bit words (a lane's sum
    // stays below 2^32, so no carry crosses): kept as four 32-bit lanes it
    // was spilled, and reading it back as the returned pairs stalled on the
    // narrow stores.
    uint64_t bg = 0, ra = 0;
    auto add = [&](const LaneSum& c, uint32_t weight) {
        bg += (uint64_t(c.b) | uint64_t(c.g) << 32) * weight;
        ra += (uint64_t(c.r) | uint64_t(c.a) << 32) * weight;
    };
    auto sum = [&] { return LaneSum{uint32_t(bg), uint32_t(bg >> 32), uint32_t(ra), uint32_t(ra >> 32)}; };
    LaneSum previous;
    for (int32_t r = rows - 1; r >= 0; --r) {
        RColor** fills = run.row(r);
        const int32_t n = run.depth[r];
        // A subpixel row with the stack of the row below it has its colour:
        // near an edge most rows repeat one of two stacks.
        if (r < rows - 1 && n == run.depth[r + 1] && sameStack(fills, run.row(r + 1), n)) {
            add(previous, 1);
            continue;
        }
        const StackColourMemo::Entry* hit = nullptr;
        if (memo) {
            if (memo->x != x) {
                memo->x = x;
                memo->count = memo->nextSlot = 0;
            }
            for (int32_t i = 0; i < memo->count && !hit; ++i) {
                const StackColourMemo::Entry& e = memo->entries[i];
                if (e.n == n && sameStack(e.fills, fills, n)) hit = &e;
            }
        }
        if (hit) {
            previous = hit->colour;
        } else {
            previous = stackLanes(run, fills, n, x, key);
            if (memo) {
                StackColourMemo::Entry& e = memo->entries[memo->nextSlot];
                e.fills = fills;
                e.n = n;
                e.colour = previous;
                memo->nextSlot = (memo->nextSlot + 1) % StackColourMemo::kEntries;
                memo->count = std::min(memo->count + 1, StackColourMemo::kEntries);
            }
        }
        if (!run.stacksDiffer) {
            add(previous, uint32_t(rows));
            return sum();
        }
        add(previous, 1);
    }
    return sum();
}

void writePixel(RasterContext& context, int32_t x, WidePixel colour) {
    RowTarget& target = context.target;
    if (!target.row) return;
    if (colour.a != 255 && context.composite) {
        WidePixel d{0, 0, 0, 0};
        if (context.loadRow) context.loadRow(target, x, x + 1, &d);
        d = over(colour, d);
        if (context.storeRow) context.storeRow(target, x, x + 1, &d, false);
        return;
    }
    const int64_t at = int64_t(x) + target.xOffset;
    switch (context.format) {
    case 0:
        reinterpret_cast<uint16_t*>(target.row)[at] = uint16_t(
            ((colour.r & 0xFF) >> 3) << 10 | ((colour.g & 0xFF) >> 3) << 5 | ((colour.b & 0xFF) >> 3));
        break;
    case 1:
    case 2:
        reinterpret_cast<uint32_t*>(target.row)[at] = colour.toArgb();
        break;
    default:
        if (context.storeRow) context.storeRow(target, x, x + 1, &colour, false);
        break;
    }
}

void flushPixel(PixelAccumulator& acc) {
    RasterContext& context = *acc.context;
    const int32_t s = log2Factor(context.aaFactor);
    if (acc.sum.a != 0) {
        const WidePixel c = linearOf(&context) ? srgbFromLinear(acc.sum, 2 * s) : acc.sum.shifted(2 * s);
        writePixel(context, acc.pixelX, c);
    } else if (!context.composite && acc.pixelX >= acc.firstPixel && acc.pixelX < acc.lastPixel) {
        writePixel(context, acc.pixelX, {0, 0, 0, 0});
    }
    acc.sum = LaneSum{};
}

void paintAaRow(RasterContext& context) {
    const int32_t aa = context.aaFactor;
    const int32_t s = log2Factor(aa);
    const int32_t m = aa - 1;
    const bool linear = linearOf(&context);
    const int32_t y = context.currentRow >> s;
    context.setRow(y);
    StackColourMemo memo;
    PixelAccumulator acc;
    acc.context = &context;
    acc.row = y;
    acc.firstPixel = context.clip.xmin >> s;
    acc.lastPixel = context.clip.xmax >> s;
    auto moveTo = [&](int32_t x) {
        if (acc.pixelX != x) {
            flushPixel(acc);
            acc.pixelX = x;
        }
    };
    for (Run* run = context.firstRun; run; run = run->next) {
        if (run->rowsRecorded <= 0) continue;
        int32_t c = run->x0 >> s;
        const int32_t a = run->x0 & m, l = run->x1 >> s, e = run->x1 & m;
        if (c == l) {
            const LaneSum colour = runColour(*run, l, y, &memo);
            moveTo(l);
            acc.sum.add(colour, uint32_t(e - a));
            continue;
        }
        LaneSum colour;
        bool known = false;
        if (a) {
            colour = runColour(*run, c, y, &memo);
            known = true;
            moveTo(c);
            acc.sum.add(colour, uint32_t(aa - a));
            ++c;
        }
        if (c < l) {
            if (run->stacksDiffer || run->rowsRecorded != aa) {
                alignas(16) WidePixel buffer[kMaxRun];
                for (int32_t x = c; x < l; x += kMaxRun) {
                    const int32_t end = std::min(l, x + kMaxRun);
                    for (int32_t i = x; i < end; ++i) {
                        if (run->hasNonSolid || !known) {
                            colour = runColour(*run, i, y);
                            known = !run->hasNonSolid;
                        }
                        buffer[i - x] = linear ? srgbFromLinear(colour, s) : colour.shifted(s);
                    }
                    if (run->rowsRecorded != aa || run->needsBlend)
                        compositeRun(context.target, x, end, buffer);
                    else if (context.storeRow)
                        context.storeRow(context.target, x, end, buffer, context.composite);
                }
            } else if (run->needsBlend) {
                if (context.stackPainter) context.stackPainter(context, c, l, run->row(0), run->depth[0]);
            } else {
                RColor* f = run->row(0)[0];
                f->paintRun(f, c, l, true);
            }
        }
        if (e) {
            if (run->hasNonSolid || !known) colour = runColour(*run, l, y, &memo);
            moveTo(l);
            acc.sum.add(colour, uint32_t(e));
        }
    }
    flushPixel(acc);
    context.firstRun = nullptr;
    context.runCursor = nullptr;
}

} // namespace player
