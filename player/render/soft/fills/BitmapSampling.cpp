#include "player/render/soft/fills/BitmapSampling.h"
#include "player/geometry/GeometryMath.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/VideoFrameSource.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

namespace {

// The fill data of the sampler's owner, when it is a bitmap fill.
inline const BitmapFillData* ownerData(const BitmapSampler* s) {
    return s->fill && s->fill->kind == RColor::kBitmap ? static_cast<const BitmapFillData*>(s->fill->data)
                                                       : nullptr;
}

inline uint8_t ownerBlend(const BitmapSampler* s) {
    return s->fill ? s->fill->blend : 0;
}

// The source's pixels, decoded first when needed; null without any.
inline const uint8_t* pixelsOf(SBitmapCore* source) {
    if (!source->data() && source->format() != kBitmapExternal) source->ensureDecoded();
    return source->data() ? source->data() : source->bits();
}

inline const uint8_t* rowAt(SBitmapCore* source, const uint8_t* data, int32_t y) {
    return data + int64_t(y) * source->rowBytes();
}

inline int32_t absOf(int32_t v) {
    return v < 0 ? int32_t(-int64_t(v) > INT32_MAX ? INT32_MAX : -v) : v;
}

inline void advance(SamplePoint& p, int32_t count, int32_t du, int32_t dv) {
    p.u = int32_t(uint32_t(p.u) + uint32_t(int64_t(count) * du));
    p.v = int32_t(uint32_t(p.v) + uint32_t(int64_t(count) * dv));
}

const uint32_t kNoPalette[256] = {};

const uint32_t* paletteOf(SBitmapCore* source) {
    const BitmapPalette* p = source->palette();
    return p ? p->colors : kNoPalette;
}

// The pixel (x, y) of a format as a wide pixel.
struct PaletteReader {
    const uint32_t* colors;
    WidePixel operator()(const uint8_t* row, int32_t x) const { return WidePixel::fromArgb(colors[row[x]]); }
};
struct Reader555 {
    WidePixel operator()(const uint8_t* row, int32_t x) const {
        uint16_t c;
        std::memcpy(&c, row + size_t(x) * 2, 2);
        return widen555(c);
    }
};
struct ReaderArgb {
    WidePixel operator()(const uint8_t* row, int32_t x) const {
        uint32_t c;
        std::memcpy(&c, row + size_t(x) * 4, 4);
        return WidePixel::fromArgb(c);
    }
};

// Whether a run along dv = 0 steps exactly one source pixel per pixel; end
// is where u stands after it.
inline bool exactRun(const BitmapSampler* s, const SamplePoint& p, int32_t count, int64_t& end) {
    end = int64_t(p.u) + int64_t(count) * s->du;
    return s->dv == 0 && (p.u >> 16) + count == (end >> 16);
}

// The nearest walk shared by every format: one row pointer along dv = 0,
// consecutive pixels for an exact 1:1 run.
template <typename Read, typename Emit>
void nearestWalk(BitmapSampler* s, SamplePoint& p, int32_t count, const uint8_t* data, Read read, Emit emit) {
    SBitmapCore* source = s->source;
    if (s->dv != 0) {
        for (int32_t i = 0; i < count; ++i) {
            emit(i, read(rowAt(source, data, p.v >> 16), p.u >> 16));
            advance(p, 1, s->du, s->dv);
        }
        return;
    }
    const uint8_t* row = rowAt(source, data, p.v >> 16);
    int64_t end;
    if (exactRun(s, p, count, end)) {
        const int32_t x = p.u >> 16;
        for (int32_t i = 0; i < count; ++i) emit(i, read(row, x + i));
        p.u = int32_t(end);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        emit(i, read(row, p.u >> 16));
        p.u = int32_t(uint32_t(p.u) + uint32_t(s->du));
    }
}

// A step this close to one texel (the tolerance of the preparation's
// one-to-one test) is one texel: a bitmap placed one to one through an
// inverse that rounding left a little above 1 is not minified.
constexpr int32_t kUnitStep = 0x10000 + 16;

// Whether the area average takes over a bilinear call.
inline bool minifies(const BitmapSampler* s) {
    return std::max(absOf(s->du), absOf(s->dx)) > kUnitStep ||
           std::max(absOf(s->dv), absOf(s->dy)) > kUnitStep;
}

template <typename Read>
WidePixel bilinearAt(SBitmapCore* source, const uint8_t* data, int32_t u, int32_t v, Read read) {
    const int32_t x = u >> 16, y = v >> 16;
    const uint32_t fx = uint32_t(u >> 8) & 0xFF, fy = uint32_t(v >> 8) & 0xFF;
    const int32_t x1 = x == source->width() - 1 ? 0 : x + 1;
    const int32_t y1 = y == source->height() - 1 ? 0 : y + 1;
    const uint8_t* r0 = rowAt(source, data, y);
    const uint8_t* r1 = rowAt(source, data, y1);
    const WidePixel p00 = read(r0, x), p10 = read(r0, x1), p01 = read(r1, x), p11 = read(r1, x1);
    const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8;
    const uint32_t w10 = (fx * (256 - fy)) >> 8;
    const uint32_t w01 = ((256 - fx) * fy) >> 8;
    const uint32_t w11 = 256 - w00 - w10 - w01;
    auto lane = [&](uint16_t WidePixel::*f) {
        return uint16_t((w00 * (p00.*f) + w10 * (p10.*f) + w01 * (p01.*f) + w11 * (p11.*f)) >> 8);
    };
    return {lane(&WidePixel::b), lane(&WidePixel::g), lane(&WidePixel::r), lane(&WidePixel::a)};
}

template <typename Read>
void bilinearWalk(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out, Read read) {
    const BitmapFillData* fd = ownerData(s);
    if (fd && (fd->state & BitmapFillData::kAreaAverage) && minifies(s)) {
        sampleAreaAverage(s, p, count, out);
        return;
    }
    const uint8_t* data = pixelsOf(s->source);
    if (!data) return sampleNothing(s, p, count, out);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = bilinearAt(s->source, data, p.u, p.v, read);
        advance(p, 1, s->du, s->dv);
    }
}

// The footprint position brought into 0..size - 1.
inline int32_t intoRange(int32_t v, int32_t size, bool clamp) {
    if (clamp) return v < 0 ? 0 : v >= size ? size - 1 : v;
    const int32_t m = v % size;
    return m < 0 ? m + size : m;
}

template <typename Write>
void nearestWriter(BitmapSampler* s, SamplePoint& p, int32_t count, Write write) {
    const uint8_t* data = pixelsOf(s->source);
    if (!data) {
        advance(p, count, s->du, s->dv);
        return;
    }
    switch (s->source->format()) {
    case kBitmap8Bit:
        nearestWalk(s, p, count, data, PaletteReader{paletteOf(s->source)}, write);
        break;
    case kBitmap1555:
        nearestWalk(s, p, count, data, Reader555{}, write);
        break;
    case kBitmapArgb32:
        nearestWalk(s, p, count, data, ReaderArgb{}, write);
        break;
    default:
        advance(p, count, s->du, s->dv);
        break;
    }
}

} // namespace

WidePixel widen555(uint16_t c) {
    return {kWiden5[c & 31], kWiden5[(c >> 5) & 31], kWiden5[(c >> 10) & 31], 255};
}

WidePixel widen555Replicated(uint16_t c) {
    auto rep = [](uint32_t v) { return uint16_t((v << 3) | (v >> 2)); };
    return {rep(c & 31), rep((c >> 5) & 31), rep((c >> 10) & 31), 255};
}

uint16_t narrowTo555(uint32_t argb) {
    return uint16_t(((argb >> 19) & 31) << 10 | ((argb >> 11) & 31) << 5 | ((argb >> 3) & 31));
}

void mapDevicePoint(const MATRIX& m, const SamplePoint& in, SamplePoint& out) {
    const int64_t u = (int64_t(m.tx) * 65536 + int64_t(m._fixed.a) * in.u + int64_t(m._fixed.c) * in.v) >> 16;
    const int64_t v = (int64_t(m.ty) * 65536 + int64_t(m._fixed.b) * in.u + int64_t(m._fixed.d) * in.v) >> 16;
    out.u = saturateToInt32(u);
    out.v = saturateToInt32(v);
}

void sampleNothing(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    if (count > 0) std::memset(static_cast<void*>(out), 0, size_t(count) * sizeof(WidePixel));
    if (s) advance(p, count, s->du, s->dv);
}

void samplePaletteNearest(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    const uint8_t* data = pixelsOf(s->source);
    if (!data) return sampleNothing(s, p, count, out);
    nearestWalk(s, p, count, data, PaletteReader{paletteOf(s->source)},
                [out](int32_t i, WidePixel px) { out[i] = px; });
}

void sample555Nearest(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    const uint8_t* data = pixelsOf(s->source);
    if (!data) return sampleNothing(s, p, count, out);
    if (s->dv == 0) {
        const int64_t end = int64_t(p.u) + int64_t(count) * s->du;
        if ((p.u >> 16) + count == (end >> 16)) {
            // Exact 1:1: groups of four by bit replication, the rest by table.
            const uint8_t* row = rowAt(s->source, data, p.v >> 16) + size_t(p.u >> 16) * 2;
            const int32_t grouped = count & ~3;
            for (int32_t i = 0; i < count; ++i) {
                uint16_t c;
                std::memcpy(&c, row + size_t(i) * 2, 2);
                out[i] = i < grouped ? widen555Replicated(c) : widen555(c);
            }
            p.u = int32_t(end);
            return;
        }
    }
    nearestWalk(s, p, count, data, Reader555{}, [out](int32_t i, WidePixel px) { out[i] = px; });
}

void sampleArgbNearest(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    const uint8_t* data = pixelsOf(s->source);
    if (!data) return sampleNothing(s, p, count, out);
    nearestWalk(s, p, count, data, ReaderArgb{}, [out](int32_t i, WidePixel px) { out[i] = px; });
}

namespace {

// Frame runs spanning more columns than this many per pixel are fetched
// pixel by pixel rather than converted whole: the nearest kernels pick the
// same pixels either way, and no run converts an unbounded span.
constexpr int64_t kFrameNearestSpan = 2;
constexpr int64_t kFrameFilterSpan = 64;

VideoFrameSource* frameSourceOf(const BitmapSampler* s) {
    return s->source ? s->source->frameSource() : nullptr;
}

// The scratch row of the band painting with the sampler.
int32_t frameScratchSlot(const BitmapSampler* s) {
    return s->raster ? s->raster->bandIndex + 1 : 0;
}

// Byte by byte: (p + q) >> 1, and (p × (0x10000 − f) + q × f) >> 16.
inline uint32_t averageArgbBytes(uint32_t p, uint32_t q) {
    return (p & q) + (((p ^ q) & 0xFEFEFEFEu) >> 1);
}
inline uint32_t blendArgbBytes(uint32_t p, uint32_t q, uint32_t f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (p >> shift) & 0xFF, b = (q >> shift) & 0xFF;
        out |= ((a * (0x10000 - f) + b * f) >> 16) << shift;
    }
    return out;
}

// A frame run's span of columns: from first, columns of them, ending at end.
struct FrameSpan {
    int64_t end;
    int32_t first;
    int64_t columns;
    bool oneToOne;
};
FrameSpan frameSpanOf(const BitmapSampler* s, const SamplePoint& p, int32_t count) {
    FrameSpan span;
    span.end = int64_t(p.u) + int64_t(count) * s->du;
    span.first = p.u >> 16;
    span.columns = std::max<int64_t>(((span.end + 0xFFFF) >> 16) - span.first, 1);
    span.oneToOne = int64_t(span.first) + count == (span.end >> 16);
    return span;
}

// The band's scratch row holding the span converted to pixels of T, or
// null when the source cannot convert or no memory is to be had.
template <typename T, typename Convert>
T* frameScratchRow(VideoFrameSource* frames, const BitmapSampler* s, const SamplePoint& p,
                   const FrameSpan& span, Convert convert) {
    const int32_t slot = frameScratchSlot(s);
    const int32_t n = int32_t(span.columns);
    auto* row = static_cast<T*>(frames->scratchBuffer(size_t(n) * sizeof(T), slot));
    if (!row) return nullptr;
    if (frames->needsRow(VideoFrameSource::rowKey(p.u, p.v), n, slot, int32_t(sizeof(T))) &&
        !convert(span.first << 16, p.v, n, row)) {
        frames->forgetRow(slot);
        return nullptr;
    }
    return row;
}

// Pixels fetched one by one along the line (rotated, mirrored or sparse
// runs); what the source cannot give is zero.
template <typename T, typename Fetch>
void fetchFramePixels(BitmapSampler* s, SamplePoint& p, int32_t count, T* out, Fetch fetch) {
    for (int32_t i = 0; i < count; ++i) {
        if (!fetch(p.u >> 16, p.v >> 16, &out[i])) out[i] = 0;
        advance(p, 1, s->du, s->dv);
    }
}

// The nearest pixels of a converted span along a row; zero outside it.
template <typename T, typename Out>
void pickFromFrameSpan(const BitmapSampler* s, SamplePoint& p, const FrameSpan& span, const T* row,
                       int32_t count, Out* out) {
    int64_t u = p.u;
    for (int32_t i = 0; i < count; ++i, u += s->du) {
        const int64_t at = (u >> 16) - span.first;
        out[i] = row && at >= 0 && at < span.columns ? Out(row[at]) : Out(0);
    }
    p.u = int32_t(span.end);
}

} // namespace

void sampleFrameNearest(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    VideoFrameSource* frames = frameSourceOf(s);
    if (!frames || count <= 0) return sampleNothing(s, p, count, out);
    const FrameSpan span = frameSpanOf(s, p, count);
    if (s->dv != 0 || s->du < 0 || span.columns > int64_t(count) * kFrameNearestSpan) {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t word = 0;
            out[i] = frames->pixel32(p.u >> 16, p.v >> 16, &word) ? WidePixel::fromArgb(word)
                                                                  : WidePixel{0, 0, 0, 0};
            advance(p, 1, s->du, s->dv);
        }
        return;
    }
    auto convert = [frames](int32_t u, int32_t v, int32_t n, uint32_t* to) {
        return frames->convertRow32(u, v, n, to);
    };
    if (span.oneToOne) {
        // Straight into a stack buffer, then widened.
        uint32_t words[kMaxRun];
        for (int32_t done = 0; done < count;) {
            const int32_t n = std::min(count - done, kMaxRun);
            if (!convert((span.first + done) << 16, p.v, n, words))
                return sampleNothing(s, p, count - done, out + done);
            for (int32_t i = 0; i < n; ++i) out[done + i] = WidePixel::fromArgb(words[i]);
            done += n;
        }
        p.u = int32_t(span.end);
        return;
    }
    // A single pixel keeps its row in the band's scratch row; a longer run
    // converts its span for itself.
    std::vector<uint32_t> own;
    const uint32_t* row = nullptr;
    if (count == 1) {
        row = frameScratchRow<uint32_t>(frames, s, p, span, convert);
    } else {
        own.resize(size_t(span.columns));
        if (convert(span.first << 16, p.v, int32_t(own.size()), own.data())) row = own.data();
    }
    if (!row) return sampleNothing(s, p, count, out);
    int64_t u = p.u;
    for (int32_t i = 0; i < count; ++i, u += s->du) {
        const int64_t at = (u >> 16) - span.first;
        out[i] = at >= 0 && at < span.columns ? WidePixel::fromArgb(row[at]) : WidePixel{0, 0, 0, 0};
    }
    p.u = int32_t(span.end);
}

void samplePaletteBilinear(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    bilinearWalk(s, p, count, out, PaletteReader{paletteOf(s->source)});
}

void sample555Bilinear(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    bilinearWalk(s, p, count, out, Reader555{});
}

void sampleArgbBilinear(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    const BitmapFillData* fd = ownerData(s);
    if (fd && (fd->state & BitmapFillData::kAreaAverage) && minifies(s)) {
        sampleAreaAverage(s, p, count, out);
        return;
    }
    bilinearArgbToWide(s, p, count, out);
}

namespace {

// The bilinear ARGB pixel at (u, v) as one word: the same weights and sums
// as bilinearAt, with the four pixels' lanes multiplied and added together
// in one vector (each sum is at most 256 × 255, so 16-bit lanes hold it).
inline uint32_t bilinearArgbWord(SBitmapCore* source, const uint8_t* data, int32_t u, int32_t v) {
#if defined(__SSE2__)
    const int32_t x = u >> 16, y = v >> 16;
    const uint32_t fx = uint32_t(u >> 8) & 0xFF, fy = uint32_t(v >> 8) & 0xFF;
    const int32_t x1 = x == source->width() - 1 ? 0 : x + 1;
    const int32_t y1 = y == source->height() - 1 ? 0 : y + 1;
    const uint8_t* r0 = rowAt(source, data, y);
    const uint8_t* r1 = rowAt(source, data, y1);
    uint32_t p00, p10, p01, p11;
    std::memcpy(&p00, r0 + size_t(x) * 4, 4);
    std::memcpy(&p10, r0 + size_t(x1) * 4, 4);
    std::memcpy(&p01, r1 + size_t(x) * 4, 4);
    std::memcpy(&p11, r1 + size_t(x1) * 4, 4);
    const int16_t w00 = int16_t(((256 - fx) * (256 - fy)) >> 8), w10 = int16_t((fx * (256 - fy)) >> 8),
                  w01 = int16_t(((256 - fx) * fy) >> 8), w11 = int16_t(256 - w00 - w10 - w01);
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p10))), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p01)), _mm_cvtsi32_si128(int(p11))), zero);
    const __m128i weightsTop = _mm_set_epi16(w10, w10, w10, w10, w00, w00, w00, w00);
    const __m128i weightsBottom = _mm_set_epi16(w11, w11, w11, w11, w01, w01, w01, w01);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, weightsTop), _mm_mullo_epi16(bottom, weightsBottom));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
    return bilinearAt(source, data, u, v, ReaderArgb{}).toArgb();
#endif
}

} // namespace

void bilinearArgbToWide(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    const uint8_t* data = pixelsOf(s->source);
    if (!data) return sampleNothing(s, p, count, out);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = WidePixel::fromArgb(bilinearArgbWord(s->source, data, p.u, p.v));
        advance(p, 1, s->du, s->dv);
    }
}

void bilinearArgbToArgb(BitmapSampler* s, SamplePoint& p, int32_t count, uint32_t* out) {
    const uint8_t* data = pixelsOf(s->source);
    if (!data) {
        std::fill(out, out + std::max(count, 0), 0u);
        advance(p, count, s->du, s->dv);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        out[i] = bilinearArgbWord(s->source, data, p.u, p.v);
        advance(p, 1, s->du, s->dv);
    }
}

namespace {

// Formats without kernels read as transparent.
struct ReaderNone {
    WidePixel operator()(const uint8_t*, int32_t) const { return {0, 0, 0, 0}; }
};

// The area average with the format's reader chosen once per call.
template <typename Read>
void areaAverageWalk(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out, const uint8_t* data,
                     int32_t mu, int32_t mv, Read read) {
    SBitmapCore* source = s->source;
    const BitmapFillData* fd = ownerData(s);
    const bool clamp = fd && (fd->style & BitmapFillData::kClamp);
    const uint8_t blend = ownerBlend(s);
    const int32_t width = source->width(), height = source->height();
    for (int32_t i = 0; i < count; ++i) {
        const int64_t u = p.u, v = p.v;
        const int32_t c0 = int32_t(u >> 16), c1 = int32_t((u + mu) >> 16);
        const int32_t r0 = int32_t(v >> 16), r1 = int32_t((v + mv) >> 16);
        const uint32_t cw0 = 255 - (uint32_t(u >> 8) & 0xFF), cw1 = uint32_t((u + mu) >> 8) & 0xFF;
        const uint32_t rw0 = 255 - (uint32_t(v >> 8) & 0xFF), rw1 = uint32_t((v + mv) >> 8) & 0xFF;
        uint64_t sum[4] = {}, weights = 0;
        bool any = false;
        for (int32_t row = r0; row <= r1; ++row) {
            const uint32_t rw = row == r0 ? rw0 : row == r1 ? rw1 : 256;
            const int32_t y = intoRange(row, height, clamp);
            for (int32_t column = c0; column <= c1; ++column) {
                uint32_t w = column == c0 ? cw0 : column == c1 ? cw1 : 256;
                if (row == r0 || row == r1) w = (w * rw) >> 8;
                const WidePixel px = read(rowAt(source, data, y), intoRange(column, width, clamp));
                if (px.a == 0 && blend == 0) continue;
                any = true;
                sum[0] += uint64_t(w) * px.b;
                sum[1] += uint64_t(w) * px.g;
                sum[2] += uint64_t(w) * px.r;
                sum[3] += uint64_t(w) * px.a;
                weights += w;
            }
        }
        if (sum[3] != 0 && weights != 0) {
            uint16_t lane[4];
            if (weights >= 0x10000) {
                for (int k = 0; k < 4; ++k) lane[k] = uint16_t(sum[k] / weights);
            } else {
                const uint64_t r = 0x1000000 / weights;
                for (int k = 0; k < 4; ++k) lane[k] = uint16_t((r * sum[k]) >> 24);
            }
            out[i] = {lane[0], lane[1], lane[2], lane[3]};
        } else if (blend == 0 || !any) {
            out[i] = read(rowAt(source, data, std::clamp(int32_t(v >> 16), 0, height - 1)),
                          std::clamp(int32_t(u >> 16), 0, width - 1));
        } else {
            out[i] = {0, 0, 0, 0};
        }
        advance(p, 1, s->du, s->dv);
    }
}

} // namespace

void sampleAreaAverage(BitmapSampler* s, SamplePoint& p, int32_t count, WidePixel* out) {
    const int32_t mu = std::max(absOf(s->du), absOf(s->dx)), mv = std::max(absOf(s->dv), absOf(s->dy));
    if (mu <= kUnitStep && mv <= kUnitStep) return;
    const uint8_t* data = pixelsOf(s->source);
    if (!data) return sampleNothing(s, p, count, out);
    switch (s->source->format()) {
    case kBitmap8Bit:
        return areaAverageWalk(s, p, count, out, data, mu, mv, PaletteReader{paletteOf(s->source)});
    case kBitmap1555:
        return areaAverageWalk(s, p, count, out, data, mu, mv, Reader555{});
    case kBitmapArgb32:
        return areaAverageWalk(s, p, count, out, data, mu, mv, ReaderArgb{});
    default:
        return areaAverageWalk(s, p, count, out, data, mu, mv, ReaderNone{});
    }
}

void writeRow16FromPalette(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    auto* d = static_cast<uint16_t*>(destination);
    nearestWriter(s, p, count, [d](int32_t i, WidePixel px) { d[i] = narrowTo555(px.toArgb()); });
}

void writeRow16From555(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    auto* d = static_cast<uint16_t*>(destination);
    const uint8_t* data = pixelsOf(s->source);
    if (data && s->dv == 0) {
        const int64_t end = int64_t(p.u) + int64_t(count) * s->du;
        if ((p.u >> 16) + count == (end >> 16)) {
            std::memcpy(d, rowAt(s->source, data, p.v >> 16) + size_t(p.u >> 16) * 2, size_t(count) * 2);
            p.u = int32_t(end);
            return;
        }
    }
    // Copied: narrowing the table's widening gives the pixel back.
    nearestWriter(s, p, count, [d](int32_t i, WidePixel px) { d[i] = narrowTo555(px.toArgb()); });
}

void writeRow16FromArgb(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    writeRow16FromPalette(s, p, count, destination);
}

void writeRow32FromPalette(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    auto* d = static_cast<uint32_t*>(destination);
    const uint32_t alpha = ownerBlend(s) == 0 ? 0xFF000000u : 0;
    nearestWriter(s, p, count,
                  [d, alpha](int32_t i, WidePixel px) { d[i] = (px.toArgb() & 0xFFFFFF) | alpha; });
}

void writeRow32From555(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    auto* d = static_cast<uint32_t*>(destination);
    nearestWriter(s, p, count, [d](int32_t i, WidePixel px) { d[i] = px.toArgb() | 0xFF000000u; });
}

// Asks for the texels that the same run of the next device row will copy
// while this row is copied: a row of a bitmap drawn one to one is read a
// span at a time between the spans of other shapes, where the processor's
// own prefetching does not follow it.
static void prefetchNextRow(const BitmapSampler* s, const uint8_t* data, const SamplePoint& p,
                            int32_t count) {
    if (s->dx != 0 || s->dy != 0x10000 || count < 1) return;
    const int32_t v = (p.v >> 16) + 1;
    if (v >= s->source->height()) return;
    const uint8_t* first = rowAt(s->source, data, v) + size_t(p.u >> 16) * 4;
    const uint8_t* last = first + (size_t(count) - 1) * 4;
    for (const uint8_t* at = first; at <= last; at += 64) __builtin_prefetch(at);
    __builtin_prefetch(last);
}

void writeRow32FromArgb(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    auto* d = static_cast<uint32_t*>(destination);
    const uint32_t alpha = ownerBlend(s) == 0 ? 0xFF000000u : 0;
    // A 1:1 run is the source row's words, alpha forced for an opaque fill.
    const uint8_t* data = pixelsOf(s->source);
    int64_t end;
    if (data && s->source->format() == kBitmapArgb32 && exactRun(s, p, count, end)) {
        const uint8_t* from = rowAt(s->source, data, p.v >> 16) + size_t(p.u >> 16) * 4;
        prefetchNextRow(s, data, p, count);
        copyPixelWords(d, from, count, alpha);
        p.u = int32_t(end);
        return;
    }
    nearestWriter(s, p, count, [d, alpha](int32_t i, WidePixel px) { d[i] = px.toArgb() | alpha; });
}

void writeRow16FromFrame(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    auto* d = static_cast<uint16_t*>(destination);
    VideoFrameSource* frames = frameSourceOf(s);
    if (!frames || count <= 0) return advance(p, count, s->du, s->dv);
    const FrameSpan span = frameSpanOf(s, p, count);
    if (s->dv != 0 || s->du < 0 || span.columns > int64_t(count) * kFrameNearestSpan) {
        return fetchFramePixels(s, p, count, d, [frames](int32_t x, int32_t y, uint16_t* to) {
            return frames->pixel16(x, y, to, 0);
        });
    }
    auto convert = [frames](int32_t u, int32_t v, int32_t n, uint16_t* to) {
        return frames->convertRow16(u, v, n, to, 0);
    };
    if (span.oneToOne) {
        if (!convert(p.u, p.v, count, d)) std::memset(d, 0, size_t(count) * 2);
        p.u = int32_t(span.end);
        return;
    }
    pickFromFrameSpan(s, p, span, frameScratchRow<uint16_t>(frames, s, p, span, convert), count, d);
}

void writeRow32FromFrame(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    auto* d = static_cast<uint32_t*>(destination);
    VideoFrameSource* frames = frameSourceOf(s);
    if (!frames || count <= 0) return advance(p, count, s->du, s->dv);
    const FrameSpan span = frameSpanOf(s, p, count);
    if (s->dv != 0 || s->du < 0 || span.columns > int64_t(count) * kFrameFilterSpan) {
        return fetchFramePixels(s, p, count, d, [frames](int32_t x, int32_t y, uint32_t* to) {
            return frames->pixel32(x, y, to);
        });
    }
    auto convert = [frames](int32_t u, int32_t v, int32_t n, uint32_t* to) {
        return frames->convertRow32(u, v, n, to);
    };
    if (span.oneToOne) {
        if (!convert(p.u, p.v, count, d)) std::memset(d, 0, size_t(count) * 4);
        p.u = int32_t(span.end);
        return;
    }
    const int32_t slot = frameScratchSlot(s);
    uint32_t* row = frameScratchRow<uint32_t>(frames, s, p, span, convert);
    if (!row) {
        std::memset(d, 0, size_t(count) * 4);
        p.u = int32_t(span.end);
        return;
    }
    if (s->du <= 0x10000) return pickFromFrameSpan(s, p, span, row, count, d); // not minifying: nearest
    // Minifying: halve the row, pairs averaged, while that leaves at least
    // count pixels; a halving that leaves exactly count is the output. The
    // position within the row and the step halve with it. A halved scratch
    // row no longer holds the converted pixels, so the slot forgets them.
    int64_t at = int64_t(p.u) - (int64_t(span.first) << 16), step = s->du;
    int32_t n = int32_t(span.columns);
    bool halved = false;
    while (2 * int64_t(count) <= n) {
        const int32_t half = n / 2;
        uint32_t* to = half == count ? d : row;
        for (int32_t j = 0; j < half; ++j) to[j] = averageArgbBytes(row[2 * j], row[2 * j + 1]);
        if (half == count) {
            if (halved) frames->forgetRow(slot);
            p.u = int32_t(span.end);
            return;
        }
        halved = true;
        n = half;
        step /= 2;
        at /= 2;
    }
    if (halved) frames->forgetRow(slot);
    // Then each pixel between its two neighbours, by the fraction of u.
    for (int32_t i = 0; i < count; ++i, at += step) {
        const int64_t s0 = std::clamp<int64_t>(at >> 16, 0, n - 1),
                      s1 = std::clamp<int64_t>((at + step) >> 16, 0, n - 1);
        d[i] = blendArgbBytes(row[s0], row[s1], uint32_t(at & 0xFFFF));
    }
    p.u = int32_t(span.end);
}

void writeRowArgbBilinear(BitmapSampler* s, SamplePoint& p, int32_t count, void* destination) {
    bilinearArgbToArgb(s, p, count, static_cast<uint32_t*>(destination));
}

SampleFunction samplerFor(int32_t format, bool smoothing) {
    switch (format) {
    case kBitmap8Bit:
        return smoothing ? samplePaletteBilinear : samplePaletteNearest;
    case kBitmap1555:
        return smoothing ? sample555Bilinear : sample555Nearest;
    case kBitmapArgb32:
        return smoothing ? sampleArgbBilinear : sampleArgbNearest;
    case kBitmapExternal:
        return smoothing ? sampleNothing : sampleFrameNearest;
    default:
        return sampleNothing;
    }
}

RowWriterFunction rowWriterFor(int32_t destinationFormat, int32_t format) {
    const bool wide = destinationFormat == 1 || destinationFormat == 2;
    if (destinationFormat != 0 && !wide) return nullptr;
    switch (format) {
    case kBitmap8Bit:
        return wide ? writeRow32FromPalette : writeRow16FromPalette;
    case kBitmap1555:
        return wide ? writeRow32From555 : writeRow16From555;
    case kBitmapArgb32:
        return wide ? writeRow32FromArgb : writeRow16FromArgb;
    case kBitmapExternal:
        return wide ? writeRow32FromFrame : writeRow16FromFrame;
    default:
        return nullptr;
    }
}

} // namespace player
