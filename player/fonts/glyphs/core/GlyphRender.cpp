#include "player/fonts/glyphs/core/GlyphRender.h"

#include <cstring>

#include "player/fonts/glyphs/core/LineOutline.h"

namespace cinnabar {
namespace {

// Luminance weights of red, green and blue: floor(v x 0.299), 0.587, 0.114.
struct LuminanceTables {
    int32_t red[256], green[256], blue[256];
    LuminanceTables() {
        for (int v = 0; v < 256; ++v) {
            red[v] = v * 299 / 1000;
            green[v] = v * 587 / 1000;
            blue[v] = v * 114 / 1000;
        }
    }
};

const LuminanceTables& luminance() {
    static const LuminanceTables tables;
    return tables;
}

int32_t absolute(int32_t v) {
    return v < 0 ? -v : v;
}

// Pulls the three channels toward their luminance Y until the sum of their
// deviations is at most A.
void limitFringes(int32_t* red, int32_t* green, int32_t* blue, int32_t a) {
    const LuminanceTables& t = luminance();
    int32_t y = t.red[*red] + t.green[*green] + t.blue[*blue];
    int32_t s = absolute(*green - y) + absolute(*red - y) + absolute(*blue - y);
    if (s <= a) return;
    int32_t reciprocal = smallReciprocal(s);
    auto pull = [&](int32_t ch) { return y + int32_t((int64_t(ch - y) * a * reciprocal) >> 16); };
    *red = pull(*red), *green = pull(*green), *blue = pull(*blue);
}

struct GridShape {
    bool known;
    bool wide; // three samples across each pixel
    bool tall; // three samples down
};

GridShape gridShape(int32_t mode) {
    switch (mode) {
    case kRenderGray:
        return {true, false, false};
    case kRenderLcd:
    case kRenderLcdAcross:
        return {true, true, false};
    case kRenderLcdDown:
    case kRenderLcdDownAlt:
        return {true, false, true};
    default:
        return {false, false, false};
    }
}

} // namespace

CoverageRamp coverageRamp(const CinnabarRenderSettings* settings) {
    CoverageRamp r{};
    r.lo = floatToFixed(settings->lowCutoff);
    r.hi = floatToFixed(settings->highCutoff);
    r.gamma = floatToFixed(settings->gamma);
    int64_t span = int64_t(r.hi) - r.lo;
    if (span > 2) {
        r.slope = fixedDivStatus(kFixedOne, Fixed(span > 0x7FFFFFFF ? 0x7FFFFFFF : span), nullptr);
        r.offset = uint32_t(r.slope) * (0u - uint32_t(r.lo));
    } else {
        // Cutoffs within two units (or crossed): a hard threshold at their mean.
        r.slope = 0;
        r.offset = 0;
        r.lo = r.hi = Fixed((int64_t(r.lo) + r.hi) >> 1);
    }
    return r;
}

int32_t bentCoverage(const CoverageRamp& ramp, uint32_t v) {
    int64_t c = (int64_t(fixedPow(v >> 16, ramp.gamma)) * 255) >> 16;
    return c < 0 ? 0 : c > 255 ? 255 : int32_t(c);
}

void mapDistancesToPixels(const DistanceGrid* grid, const CinnabarRenderSettings* settings, int32_t mode,
                          CinnabarImage* image) {
    CoverageRamp ramp = coverageRamp(settings);
    int32_t w = image->width, h = image->height;
    // A grid or an image of another shape than the mode's is not written.
    if (mode == kRenderGray) {
        if (grid->gw != w || grid->gh != h || image->pixelKind != 0) return;
        uint8_t* out = image->pixels;
        size_t count = size_t(w) * size_t(h);
        if (ramp.gamma != kFixedOne || ramp.slope == 0) {
            for (size_t i = 0; i < count; ++i) out[i] = uint8_t(coverageOf(ramp, grid->samples[i]));
            return;
        }
        // The linear ramp without branches, which the compiler can vectorise:
        // the distance clamped into [lo, hi], its 32-bit fraction of the ramp,
        // and 255 at or above hi (where the fraction would reach 2^32).
        const Fixed* in = grid->samples;
        for (size_t i = 0; i < count; ++i) {
            Fixed g = in[i];
            Fixed c = g < ramp.lo ? ramp.lo : g > ramp.hi ? ramp.hi : g;
            uint32_t v = uint32_t(c) * uint32_t(ramp.slope) + ramp.offset;
            uint32_t coverage = (v - (v >> 8)) >> 24;
            out[i] = uint8_t(g >= ramp.hi ? 255u : coverage);
        }
        return;
    }
    if (mode != kRenderLcd || grid->gw != 3 * w || grid->gh != h || image->pixelKind == 0) return;
    int32_t a = settings->lcdFilter ? (kFixedOne - floatToFixed(settings->lcdStrength)) >> 10 : 0;
    if (a < 0) a = 0;
    for (int32_t j = 0; j < h; ++j) {
        const Fixed* row = grid->samples + size_t(j) * size_t(grid->gw);
        auto* out = reinterpret_cast<uint32_t*>(image->pixels) + size_t(j) * size_t(w);
        int32_t prev = 0;
        for (int32_t k = 0; k < w; ++k) {
            int32_t red = prev, green = coverageOf(ramp, row[3 * k]), blue = coverageOf(ramp, row[3 * k + 1]);
            uint32_t word;
            if (red == green && green == blue) {
                word = uint32_t(red) * 0x01010101u;
            } else {
                if (settings->lcdFilter) limitFringes(&red, &green, &blue, a);
                int32_t alpha = red > green ? red : green;
                alpha = blue > alpha ? blue : alpha;
                word = uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16 | uint32_t(alpha) << 24;
            }
            out[k] = word;
            prev = coverageOf(ramp, row[3 * k + 2]);
        }
    }
}

void renderGlyphImage(CinnabarCore* core, const ImpOutline* outline, const CinnabarRenderSettings* settings,
                      CinnabarImage* image) {
    if (!image || image->width == 0 || image->height == 0) return;
    std::memset(image->pixels, 0, cinnabarImagePixelBytes(image));
    if (!outline || !settings || outline->magic != kImpMagic) return;
    GridShape shape = gridShape(settings->renderMode);
    if (!shape.known) return;
    int32_t gw = image->width * (shape.wide ? 3 : 1), gh = image->height * (shape.tall ? 3 : 1);
    DistanceGrid* grid =
        newDistanceGrid(gw, gh, shape.wide ? kFixedThird : kFixedOne, shape.tall ? kFixedThird : kFixedOne,
                        shape.wide ? kFixedThree : kFixedOne, shape.tall ? kFixedThree : kFixedOne);
    if (!grid) return;
    LineOutline* line = prepareLineOutline(core, outline, settings);
    if (!line) {
        freeDistanceGrid(grid);
        return;
    }
    // A stroke is measured from its centre line with both cutoffs moved in
    // by half its width, so that they apply from its edge. A copy of the
    // settings carries them: the caller's record is left as it is.
    CinnabarRenderSettings local = *settings;
    if (line->type == kStrokeOutline) {
        Fixed hw = line->strokeWidth >> 1;
        if (hw > kMaxStrokeHalfWidth) hw = kMaxStrokeHalfWidth;
        if (hw < 0) hw = 0;
        local.lowCutoff = fixedToFloat(fixedSub(floatToFixed(settings->lowCutoff), hw));
        local.highCutoff = fixedToFloat(fixedSub(floatToFixed(settings->highCutoff), hw));
        computeDistances(line, &local, grid);
    } else {
        computeDistances(line, &local, grid);
        applyWinding(line, grid);
    }
    if (settings->renderMode == kRenderGray || settings->renderMode == kRenderLcd)
        mapDistancesToPixels(grid, &local, settings->renderMode, image);
    freeLineOutline(line);
    freeDistanceGrid(grid);
}

void cinnabarRenderGlyph(CinnabarCore* core, const ImpOutline* outline,
                         const CinnabarRenderSettings* settings, CinnabarImage* image) {
    renderGlyphImage(core, outline, settings, image);
}

} // namespace cinnabar
