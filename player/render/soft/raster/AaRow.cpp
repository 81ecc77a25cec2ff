#include "player/render/soft/raster/AaRow.h"

#include <algorithm>
#include <cmath>

#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RowRuns.h"

namespace player {

namespace {

LaneSum lanes(const WidePixel& p) {
    return LaneSum::of(p.b, p.g, p.r, p.a);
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
    const uint32_t alpha = shift >= 32 ? 0 : sum.a() >> shift;
    if (alpha == 0) return {0, 0, 0, 0};
    const double scale = double(alpha) * double(uint64_t(1) << shift);
    auto convert = [&](uint32_t c) {
        float v = float(double(c) / scale);
        v = v <= 0.003130805f ? v * 12.92f : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
        return uint16_t(int32_t(std::nearbyint(float(alpha) * v)) & 0xFF);
    };
    return {convert(sum.b()), convert(sum.g()), convert(sum.r()), uint16_t(alpha & 0xFF)};
}

LaneSum opaqueColourLanes(RColor* f, int32_t x, uint32_t key) {
    // A local copy: band copies of the fill are made from the original
    // meanwhile.
    WidePixel w = cachedColour(f, x, key);
    if (f->kind != RColor::kClear) w.a = 255;
    return rowLanes(w, f->raster);
}

namespace {

// The colour of one recorded stack of a blending run at pixel x.
LaneSum stackLanes(bool layered, RColor* const* fills, int32_t n, int32_t x, uint32_t key) {
    RColor* bottom = fills[n - 1];
    WidePixel c{0, 0, 0, 0};
    if (!layered) {
        c = cachedColour(bottom, x, key);
        for (int32_t i = n - 2; i >= 0; --i) c = over(cachedColour(fills[i], x, key), c);
    } else {
        RasterContext* context = bottom->raster;
        if (bottom->kind != RColor::kClear && context && context->loadRow && context->target.row)
            context->loadRow(context->target, x, x + 1, &c);
        c = composePixel(const_cast<RColor**>(fills), n - 1, x, key, c);
    }
    return rowLanes(c, bottom->raster);
}

// Composes a recorded stack's colour at pixel x for stackColour and keeps
// it under key `at`.
[[gnu::noinline]] LaneSum composeStackColour(RunStack& s, int32_t way, int64_t at, int32_t x, uint32_t key) {
    LaneSum c;
    if (way == 0) {
        c = opaqueColourLanes(s.fills[0], x, key);
    } else {
        c = stackLanes(way == 2, s.fills, s.count, x, key);
    }
    s.colourAt[way] = at;
    s.colour[way][0] = c.bg;
    s.colour[way][1] = c.ra;
    return c;
}

// The colour of a recorded stack at pixel x as a run of the given way of
// composing sums it (0: the top fill made opaque; 1: over the bottom fill;
// 2: over the destination), composed once for every run that meets the
// stack at x. A stack's colour changes with x only through fills other
// than solids, or through the destination.
inline LaneSum stackColour(RunStack& s, int32_t way, int32_t x, int32_t row, uint32_t key) {
    // Without branches: these follow the stacks of the picture.
    way -= int32_t(way == 2) & int32_t(s.coversDestination != 0);
    const bool constant = (s.allSolid != 0) & ((way != 2) | (s.destinationConstant != 0));
    const int64_t at = constant ? RunStack::kEveryX : RunStack::colourKey(x, row);
    if (s.colourAt[way] != at) return composeStackColour(s, way, at, x, key);
    return {s.colour[way][0], s.colour[way][1]};
}

// The key of pixel x of a row that a stack's colour is cached under.
inline uint32_t pixelKey(int32_t row, int32_t x) {
    return uint32_t(row) << 16 | (uint32_t(x) & 0xFFFF);
}

// runColour, inline in the row painter.
[[gnu::always_inline]] inline LaneSum colourOfRun(Run& run, int32_t x, int32_t row) {
    const uint32_t key = pixelKey(row, x);
    const int32_t rows = run.rowsRecorded;
    if (rows <= 0) return LaneSum{};
    const int32_t way = int32_t(run.needsBlend != 0) * (1 + int32_t(run.hasLayerOrGlyph != 0));
    if (!run.stacksDiffer) {
        LaneSum out;
        out.add(stackColour(*run.stacks[rows - 1], way, x, row, key), uint32_t(rows));
        return out;
    }
    // A stack met again at x finds its colour kept.
    LaneSum sum;
    for (int32_t r = 0; r < rows; ++r) {
        const LaneSum c = stackColour(*run.stacks[r], way, x, row, key);
        sum.bg += c.bg;
        sum.ra += c.ra;
    }
    return sum;
}

} // namespace

LaneSum runColour(Run& run, int32_t x, int32_t row) {
    return colourOfRun(run, x, row);
}

namespace {

inline void storePixel(RasterContext& context, int32_t x, WidePixel colour) {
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

// The accumulated pixel stored through storePixel (or, where nothing
// covered it and nothing composes, cleared), and the sum emptied.
[[gnu::noinline]] void storeAccumulated(PixelAccumulator& acc) {
    RasterContext& context = *acc.context;
    const int32_t s = acc.shift;
    if (acc.sum.a() != 0) {
        const WidePixel c = acc.linear ? srgbFromLinear(acc.sum, 2 * s) : acc.sum.shifted(2 * s);
        storePixel(context, acc.pixelX, c);
    } else if (!context.composite && acc.pixelX >= acc.firstPixel && acc.pixelX < acc.lastPixel) {
        storePixel(context, acc.pixelX, {0, 0, 0, 0});
    }
    acc.sum = LaneSum{};
}

// Flushes the pixel summed with the given factor shift (acc.shift).
[[gnu::always_inline]] inline void flushAccumulated(PixelAccumulator& acc, int32_t shift) {
    if (acc.words) {
        // storePixel's 32-bit store of the shifted sum, without converting
        // it to lanes and back.
        const uint32_t argb = acc.sum.shiftedArgb(2 * shift);
        if (acc.composite ? argb >= 0xFF000000u : acc.sum.a() != 0) {
            reinterpret_cast<uint32_t*>(acc.words)[acc.pixelX + acc.wordOffset] = argb;
            acc.sum = LaneSum{};
            return;
        }
    }
    storeAccumulated(acc);
}

} // namespace

void writePixel(RasterContext& context, int32_t x, WidePixel colour) {
    storePixel(context, x, colour);
}

namespace {

// Sets what the accumulator keeps of its context and its current row.
void prepareAccumulator(PixelAccumulator& acc, RasterContext& context) {
    acc.context = &context;
    acc.shift = log2Factor(context.aaFactor);
    acc.linear = linearOf(&context);
    const bool words = !acc.linear && (context.format == 1 || context.format == 2);
    acc.words = words ? context.target.row : nullptr;
    acc.wordOffset = context.target.xOffset;
    acc.composite = context.composite != 0;
}

} // namespace

void flushPixel(PixelAccumulator& acc) {
    prepareAccumulator(acc, *acc.context);
    flushAccumulated(acc, acc.shift);
}

namespace {

// paintAaRow for factor 1 << kShift, or for the context's factor when
// kShift is negative.
template <int32_t kShift>
void paintRow(RasterContext& context) {
    const int32_t aa = kShift >= 0 ? 1 << kShift : context.aaFactor;
    const int32_t s = kShift >= 0 ? kShift : log2Factor(aa);
    const int32_t m = aa - 1;
    const int32_t y = context.currentRow >> s;
    context.setRow(y);
    PixelAccumulator acc;
    prepareAccumulator(acc, context);
    const bool linear = acc.linear;
    acc.row = y;
    acc.firstPixel = context.clip.xmin >> s;
    acc.lastPixel = context.clip.xmax >> s;
    auto moveTo = [&](int32_t x) {
        if (acc.pixelX != x) {
            flushAccumulated(acc, s);
            acc.pixelX = x;
        }
    };
    RowRuns runs(context);
    Run current;
    for (;;) {
        const int32_t x1 = runs.boundary();
        if (x1 == RowSpan::kEnd) break;
        const int32_t x0 = runs.x();
        const int32_t pixel = x0 >> s;
        const int32_t pixelEnd = (pixel + 1) << s;
        if (x1 >= pixelEnd && !(x0 & m)) {
            // Whole pixels up to the pixel the boundary falls in: a run's
            // partly covered pixel at its end is summed with the pixel's
            // other spans.
            runs.take(current, x1 & ~m);
            Run& run = current;
            if (run.rowsRecorded <= 0) continue;
            const int32_t l = x1 >> s;
            if (run.stacksDiffer || run.rowsRecorded != aa) {
                alignas(16) WidePixel buffer[kMaxRun];
                LaneSum colour;
                bool known = false;
                for (int32_t x = pixel; x < l; x += kMaxRun) {
                    const int32_t end = std::min(l, x + kMaxRun);
                    if (run.hasNonSolid) {
                        for (int32_t i = x; i < end; ++i) {
                            colour = colourOfRun(run, i, y);
                            buffer[i - x] = linear ? srgbFromLinear(colour, s) : colour.shifted(s);
                        }
                    } else {
                        // One colour for the whole run, converted once.
                        if (!known) colour = colourOfRun(run, x, y);
                        known = true;
                        fillWidePixels(buffer, end - x,
                                       linear ? srgbFromLinear(colour, s) : colour.shifted(s));
                    }
                    if (run.rowsRecorded != aa || run.needsBlend)
                        compositeRun(context.target, x, end, buffer);
                    else if (context.storeRow)
                        context.storeRow(context.target, x, end, buffer, context.composite);
                }
            } else if (run.needsBlend) {
                if (context.stackPainter)
                    context.stackPainter(context, pixel, l, run.stacks[0]->fills, run.stacks[0]->count);
            } else {
                RColor* f = run.stacks[0]->fills[0];
                // An opaque solid over a 32-bit row of this raster is the
                // commonest run: stored here, without the painter's calls.
                if (f->paintRun == solidPaintRun && f->raster == &context && f->data && context.target.row &&
                    (context.format == 1 || context.format == 2)) {
                    fillPixelWords(row32(context.target, pixel), l - pixel,
                                   static_cast<const SolidSpan*>(f->data)->color | 0xFF000000u);
                } else {
                    f->paintRun(f, pixel, l, true);
                }
            }
            continue;
        }
        // A pixel that a boundary cuts is summed row by row: a row meets it
        // in fewer spans than the runs cut from all the rows.
        if (x1 < pixelEnd && context.sumEdgePixels) {
            const uint32_t key = pixelKey(y, pixel);
            LaneSum sum;
            bool covered = false;
            if (runs.sumPixel(pixelEnd, [&](RunStack& stack, int32_t way, int32_t width) {
                    sum.add(stackColour(stack, way, pixel, y, key), uint32_t(width));
                    covered = true;
                })) {
                // Like a run no row recorded, a pixel no stack covers is
                // left as it is.
                if (covered) {
                    moveTo(pixel);
                    acc.sum.bg += sum.bg;
                    acc.sum.ra += sum.ra;
                }
                continue;
            }
        }
        // Otherwise the pixel is cut into runs at every boundary in it.
        const int32_t end = std::min(x1, pixelEnd);
        runs.take(current, end);
        if (current.rowsRecorded <= 0) continue;
        const LaneSum colour = colourOfRun(current, pixel, y);
        moveTo(pixel);
        acc.sum.add(colour, uint32_t(end - x0));
    }
    flushAccumulated(acc, s);
    context.endPixelRow();
}

} // namespace

void paintAaRow(RasterContext& context) {
    // The commonest factor with its shifts known.
    if (context.aaFactor == 4)
        paintRow<2>(context);
    else
        paintRow<-1>(context);
}

} // namespace player
