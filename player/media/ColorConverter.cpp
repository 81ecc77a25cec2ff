#include "player/media/ColorConverter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace player {

namespace {

// The lane biases of the Cb and Cr words add up with this to 2^32: the sum
// of a pixel's three words is then the plain lane sum, a negative lane
// borrowing from the two spare bits below the next lane.
constexpr uint32_t kPackedBias = 0x7FDFF800u;
constexpr uint32_t kSaturationBits = 0x40100400u;

struct MatrixCoefficients {
    double kr, kb;
};

MatrixCoefficients coefficientsOf(int32_t matrix) {
    switch (matrix) {
    case kMatrixBt709:
        return {0.2126, 0.0722};
    case kMatrixSmpte240M:
        return {0.212, 0.087};
    case kMatrixFcc:
        return {0.3, 0.11};
    default:
        return {0.299, 0.114};
    }
}

inline uint32_t saturate(uint32_t w) {
    if (w & 0x400u) w = (w & 0x800u) ? ((w + 0x400u) & ~0x3FFu) : (w | 0x3FFu);
    if (w & 0x100000u) w = (w & 0x200000u) ? ((w + 0x100000u) & 0xFFF003FFu) : (w | 0xFFC00u);
    if (w & 0x40000000u)
        w = (w & 0x80000000u) ? ((w + 0x40000000u) & 0xC00FFFFFu) : ((w & 0xFFFFFu) | 0x3FF00000u);
    return w;
}

// The 0x00RRGGBB of a lane sum.
inline uint32_t unpack(uint32_t w) {
    if (w & kSaturationBits) w = saturate(w);
    return ((w >> 6) & 0xFF0000u) | ((w >> 4) & 0xFF00u) | ((w >> 2) & 0xFFu);
}

// The chroma sample's three channel terms, shared by the pixels of a 2 x 2
// block.
struct ChromaTerms {
    int32_t r, g, b;
};

inline ChromaTerms chromaTerms(const ColorConverter* c, uint8_t cb, uint8_t cr) {
    return {c->redCr[cr], c->greenCb[cb] + c->greenCr[cr], c->blueCb[cb]};
}

inline uint32_t clamp255(int32_t v) {
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// 0x00RRGGBB of a luma sample with its chroma terms.
inline uint32_t channelPixel(const ColorConverter* c, uint8_t y, ChromaTerms t) {
    const int32_t yl = c->lumaValue[y];
    return clamp255(yl + t.r) << 16 | clamp255(yl + t.g) << 8 | clamp255(yl + t.b);
}

inline uint32_t withAlpha(uint32_t rgb, uint8_t a) {
    if (a == 0) return 0;
    const uint32_t r = std::min<uint32_t>((rgb >> 16) & 0xFF, a);
    const uint32_t g = std::min<uint32_t>((rgb >> 8) & 0xFF, a);
    const uint32_t b = std::min<uint32_t>(rgb & 0xFF, a);
    return (uint32_t(a) << 24) | (r << 16) | (g << 8) | b;
}

inline uint32_t* outputRow(const RgbImage* out, int32_t row) {
    const int32_t memoryRow = out->bottomUp ? out->height - 1 - row : row;
    return reinterpret_cast<uint32_t*>(out->pixels + ptrdiff_t(memoryRow) * out->stride);
}

// One whole frame; step is the distance between chroma samples of a row
// (1 planar, 2 interleaved). Rows and columns go in pairs that share one
// chroma sample; an odd last row or column takes its own.
template <int32_t step, bool hasAlpha>
void blitFrame(const ColorConverter* c, int32_t width, int32_t height, int32_t yStride, int32_t chromaStride,
               const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t alphaStride,
               const uint8_t* alpha, const RgbImage* out) {
    if (!c || !y || !cb || !cr || !out || !out->pixels || width <= 0 || height <= 0) return;
    const int32_t pairs = width / 2;
    for (int32_t row = 0; row < height; row += 2) {
        const bool two = row + 1 < height;
        const uint8_t* y0 = y + ptrdiff_t(row) * yStride;
        const uint8_t* y1 = y0 + yStride;
        const uint8_t* a0 = hasAlpha ? alpha + ptrdiff_t(row) * alphaStride : nullptr;
        const uint8_t* a1 = hasAlpha ? a0 + alphaStride : nullptr;
        const uint8_t* cbRow = cb + ptrdiff_t(row / 2) * chromaStride;
        const uint8_t* crRow = cr + ptrdiff_t(row / 2) * chromaStride;
        uint32_t* o0 = outputRow(out, row);
        uint32_t* o1 = two ? outputRow(out, row + 1) : nullptr;
        for (int32_t k = 0; k < pairs; ++k) {
            const ChromaTerms s = chromaTerms(c, cbRow[k * step], crRow[k * step]);
            const int32_t x = 2 * k;
            const uint32_t p00 = channelPixel(c, y0[x], s), p01 = channelPixel(c, y0[x + 1], s);
            if (hasAlpha) {
                o0[x] = withAlpha(p00, a0[x]);
                o0[x + 1] = withAlpha(p01, a0[x + 1]);
            } else {
                o0[x] = p00 | 0xFF000000u;
                o0[x + 1] = p01 | 0xFF000000u;
            }
            if (two) {
                const uint32_t p10 = channelPixel(c, y1[x], s), p11 = channelPixel(c, y1[x + 1], s);
                if (hasAlpha) {
                    o1[x] = withAlpha(p10, a1[x]);
                    o1[x + 1] = withAlpha(p11, a1[x + 1]);
                } else {
                    o1[x] = p10 | 0xFF000000u;
                    o1[x + 1] = p11 | 0xFF000000u;
                }
            }
        }
        if (width & 1) {
            const int32_t x = width - 1;
            const ChromaTerms s = chromaTerms(c, cbRow[pairs * step], crRow[pairs * step]);
            const uint32_t p0 = channelPixel(c, y0[x], s);
            o0[x] = hasAlpha ? withAlpha(p0, a0[x]) : (p0 | 0xFF000000u);
            if (two) {
                const uint32_t p1 = channelPixel(c, y1[x], s);
                o1[x] = hasAlpha ? withAlpha(p1, a1[x]) : (p1 | 0xFF000000u);
            }
        }
    }
}

#if defined(__SSE2__)
// The four chroma terms' scale and bias, each pair in every 32-bit lane.
inline void chromaFactorPairs(const ColorConverter* c, __m128i factors[4]) {
    for (int32_t t = 0; t < 4; ++t)
        factors[t] = _mm_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(c->chromaScale[t]))) |
                                            (uint32_t(uint16_t(c->chromaBias[t])) << 16)));
}

// The opaque planar blitter when both the luma and the chroma tables have
// their exact arithmetic forms: sixteen pixels of a row pair at a time, the
// chroma terms of their eight samples computed once for both rows and kept
// in registers. Columns past the last whole sixteen go one at a time.
void blitOpaqueArithmeticSse2(const ColorConverter* c, int32_t width, int32_t height, int32_t yStride,
                              int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                              const RgbImage* out) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1), opaque = _mm_set1_epi8(char(0xFF));
    const __m128i lumaLow = _mm_set1_epi16(16), lumaHigh = _mm_set1_epi16(235);
    const __m128i lumaOffset = _mm_set1_epi16(int16_t(c->lumaOffset));
    const __m128i lumaFactors =
        _mm_set1_epi32(int32_t(uint32_t(uint16_t(c->lumaScale)) | (uint32_t(c->lumaBias) << 16)));
    const __m128i chromaLow = _mm_set1_epi16(16), chromaHigh = _mm_set1_epi16(240),
                  centre = _mm_set1_epi16(128);
    __m128i chromaFactors[4];
    chromaFactorPairs(c, chromaFactors);
    // Eight 16-bit values times their factor pair, shifted down.
    auto scaled = [&](__m128i v, __m128i f, int shift) {
        const __m128i a = _mm_madd_epi16(_mm_unpacklo_epi16(v, ones), f);
        const __m128i b = _mm_madd_epi16(_mm_unpackhi_epi16(v, ones), f);
        return _mm_packs_epi32(_mm_srai_epi32(a, shift), _mm_srai_epi32(b, shift));
    };
    auto lumaOf = [&](__m128i v) {
        v = _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(v, lumaLow), lumaHigh), lumaOffset);
        return scaled(v, lumaFactors, 14);
    };
    const int32_t whole = width & ~15;
    for (int32_t row = 0; row < height; row += 2) {
        const int32_t rows = row + 1 < height ? 2 : 1;
        const uint8_t* cbRow = cb + ptrdiff_t(row / 2) * chromaStride;
        const uint8_t* crRow = cr + ptrdiff_t(row / 2) * chromaStride;
        for (int32_t x = 0; x < whole; x += 16) {
            auto centred = [&](const uint8_t* p) {
                const __m128i v =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x / 2)), zero);
                return _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(v, chromaLow), chromaHigh), centre);
            };
            const __m128i cbv = centred(cbRow), crv = centred(crRow);
            const __m128i rt = scaled(crv, chromaFactors[0], 13);
            const __m128i gt =
                _mm_add_epi16(scaled(cbv, chromaFactors[1], 13), scaled(crv, chromaFactors[2], 13));
            const __m128i bt = scaled(cbv, chromaFactors[3], 13);
            // Each sample's terms over its two columns.
            const __m128i rLo = _mm_unpacklo_epi16(rt, rt), rHi = _mm_unpackhi_epi16(rt, rt);
            const __m128i gLo = _mm_unpacklo_epi16(gt, gt), gHi = _mm_unpackhi_epi16(gt, gt);
            const __m128i bLo = _mm_unpacklo_epi16(bt, bt), bHi = _mm_unpackhi_epi16(bt, bt);
            for (int32_t r = 0; r < rows; ++r) {
                const __m128i yv =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + ptrdiff_t(row + r) * yStride + x));
                const __m128i yLo = lumaOf(_mm_unpacklo_epi8(yv, zero)),
                              yHi = lumaOf(_mm_unpackhi_epi8(yv, zero));
                const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(yLo, rLo), _mm_add_epi16(yHi, rHi));
                const __m128i g8 = _mm_packus_epi16(_mm_add_epi16(yLo, gLo), _mm_add_epi16(yHi, gHi));
                const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(yLo, bLo), _mm_add_epi16(yHi, bHi));
                const __m128i bgLo = _mm_unpacklo_epi8(b8, g8), bgHi = _mm_unpackhi_epi8(b8, g8);
                const __m128i raLo = _mm_unpacklo_epi8(r8, opaque), raHi = _mm_unpackhi_epi8(r8, opaque);
                auto* o = reinterpret_cast<__m128i*>(outputRow(out, row + r) + x);
                _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLo, raLo));
                _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, raLo));
                _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, raHi));
                _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, raHi));
            }
        }
        for (int32_t x = whole; x < width; ++x) {
            const ChromaTerms t = chromaTerms(c, cbRow[x / 2], crRow[x / 2]);
            for (int32_t r = 0; r < rows; ++r)
                outputRow(out, row + r)[x] =
                    channelPixel(c, y[ptrdiff_t(row + r) * yStride + x], t) | 0xFF000000u;
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NIMBRA_YUV_AVX2 1
#define AVX2_FUNCTION __attribute__((target("avx2")))

namespace avx2 {

// Sixteen 16-bit values (two lanes of eight) times their factor pair,
// shifted down; each lane as the SSE2 form computes it.
AVX2_FUNCTION inline __m256i scaled(__m256i v, __m256i f, int shift) {
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i a = _mm256_madd_epi16(_mm256_unpacklo_epi16(v, ones), f);
    const __m256i b = _mm256_madd_epi16(_mm256_unpackhi_epi16(v, ones), f);
    return _mm256_packs_epi32(_mm256_srai_epi32(a, shift), _mm256_srai_epi32(b, shift));
}

AVX2_FUNCTION inline __m256i centred(const uint8_t* p) {
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_sub_epi16(
        _mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(16)), _mm256_set1_epi16(240)),
        _mm256_set1_epi16(128));
}

AVX2_FUNCTION inline __m256i lumaOf(__m256i v, __m256i offset, __m256i factors) {
    v = _mm256_sub_epi16(_mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(16)), _mm256_set1_epi16(235)),
                         offset);
    return scaled(v, factors, 14);
}

// The arithmetic blitter thirty-two pixels at a time: lane 0 takes pixels
// 0-15 and lane 1 pixels 16-31 of each step, each lane as the SSE2 form
// does its sixteen; the lanes' results are put back in column order.
AVX2_FUNCTION void blitOpaqueArithmetic(const ColorConverter* c, int32_t width, int32_t height,
                                        int32_t yStride, int32_t chromaStride, const uint8_t* y,
                                        const uint8_t* cb, const uint8_t* cr, const RgbImage* out) {
    const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi8(char(0xFF));
    const __m256i lumaOffset = _mm256_set1_epi16(int16_t(c->lumaOffset));
    const __m256i lumaFactors =
        _mm256_set1_epi32(int32_t(uint32_t(uint16_t(c->lumaScale)) | (uint32_t(c->lumaBias) << 16)));
    __m256i f[4];
    for (int32_t t = 0; t < 4; ++t)
        f[t] = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(c->chromaScale[t]))) |
                                         (uint32_t(uint16_t(c->chromaBias[t])) << 16)));
    const int32_t whole = width & ~31;
    for (int32_t row = 0; row < height; row += 2) {
        const int32_t rows = row + 1 < height ? 2 : 1;
        const uint8_t* cbRow = cb + ptrdiff_t(row / 2) * chromaStride;
        const uint8_t* crRow = cr + ptrdiff_t(row / 2) * chromaStride;
        for (int32_t x = 0; x < whole; x += 32) {
            const __m256i cbv = centred(cbRow + x / 2), crv = centred(crRow + x / 2);
            const __m256i rt = scaled(crv, f[0], 13);
            const __m256i gt = _mm256_add_epi16(scaled(cbv, f[1], 13), scaled(crv, f[2], 13));
            const __m256i bt = scaled(cbv, f[3], 13);
            const __m256i rLo = _mm256_unpacklo_epi16(rt, rt), rHi = _mm256_unpackhi_epi16(rt, rt);
            const __m256i gLo = _mm256_unpacklo_epi16(gt, gt), gHi = _mm256_unpackhi_epi16(gt, gt);
            const __m256i bLo = _mm256_unpacklo_epi16(bt, bt), bHi = _mm256_unpackhi_epi16(bt, bt);
            for (int32_t r = 0; r < rows; ++r) {
                const __m256i yv = _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(y + ptrdiff_t(row + r) * yStride + x));
                const __m256i yLo = lumaOf(_mm256_unpacklo_epi8(yv, zero), lumaOffset, lumaFactors);
                const __m256i yHi = lumaOf(_mm256_unpackhi_epi8(yv, zero), lumaOffset, lumaFactors);
                const __m256i r8 =
                    _mm256_packus_epi16(_mm256_add_epi16(yLo, rLo), _mm256_add_epi16(yHi, rHi));
                const __m256i g8 =
                    _mm256_packus_epi16(_mm256_add_epi16(yLo, gLo), _mm256_add_epi16(yHi, gHi));
                const __m256i b8 =
                    _mm256_packus_epi16(_mm256_add_epi16(yLo, bLo), _mm256_add_epi16(yHi, bHi));
                const __m256i bgLo = _mm256_unpacklo_epi8(b8, g8), bgHi = _mm256_unpackhi_epi8(b8, g8);
                const __m256i raLo = _mm256_unpacklo_epi8(r8, opaque),
                              raHi = _mm256_unpackhi_epi8(r8, opaque);
                const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo), p1 = _mm256_unpackhi_epi16(bgLo, raLo);
                const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi), p3 = _mm256_unpackhi_epi16(bgHi, raHi);
                auto* o = reinterpret_cast<__m256i*>(outputRow(out, row + r) + x);
                _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
                _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
                _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
                _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
            }
        }
        for (int32_t x = whole; x < width; ++x) {
            const ChromaTerms t = chromaTerms(c, cbRow[x / 2], crRow[x / 2]);
            for (int32_t r = 0; r < rows; ++r)
                outputRow(out, row + r)[x] =
                    channelPixel(c, y[ptrdiff_t(row + r) * yStride + x], t) | 0xFF000000u;
        }
    }
}

bool available() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

} // namespace avx2
#endif

// The opaque planar blitter eight pixels at a time: the channel terms of a
// chunk of chroma samples spread over its columns once per row pair, Y' of
// each pixel by the luma table's exact arithmetic form (or from the table),
// and the three sums clamped by the saturating pack (the same clamp to
// 0..255 as one pixel at a time).
void blitOpaqueSse2(const ColorConverter* c, int32_t width, int32_t height, int32_t yStride,
                    int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                    const RgbImage* out) {
    constexpr int32_t kChunk = 256;
    alignas(16) int16_t terms[3][kChunk];
    alignas(16) int16_t luma[kChunk];
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    const bool arithmetic = c->lumaScale != 0;
    const __m128i low = _mm_set1_epi16(16), high = _mm_set1_epi16(235);
    const __m128i offset = _mm_set1_epi16(int16_t(c->lumaOffset)), ones = _mm_set1_epi16(1);
    const __m128i factors =
        _mm_set1_epi32(int32_t(uint32_t(uint16_t(c->lumaScale)) | (uint32_t(c->lumaBias) << 16)));
    const bool chromaArithmetic = c->chromaScale[0] != 0;
    const __m128i chromaLow = _mm_set1_epi16(16), chromaHigh = _mm_set1_epi16(240),
                  centre = _mm_set1_epi16(128);
    __m128i chromaFactors[4];
    chromaFactorPairs(c, chromaFactors);
    for (int32_t row = 0; row < height; row += 2) {
        const int32_t rows = row + 1 < height ? 2 : 1;
        const uint8_t* cbRow = cb + ptrdiff_t(row / 2) * chromaStride;
        const uint8_t* crRow = cr + ptrdiff_t(row / 2) * chromaStride;
        for (int32_t x0 = 0; x0 < width; x0 += kChunk) {
            const int32_t n = std::min(kChunk, width - x0);
            int32_t first = 0;
            if (chromaArithmetic) {
                // Eight chroma samples (sixteen pixels) at a time, each term
                // spread over its two columns.
                for (; first + 16 <= n; first += 16) {
                    const int32_t k = (x0 + first) / 2;
                    auto centred = [&](const uint8_t* p) {
                        const __m128i v = _mm_unpacklo_epi8(
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), _mm_setzero_si128());
                        return _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(v, chromaLow), chromaHigh), centre);
                    };
                    const __m128i cbv = centred(cbRow), crv = centred(crRow);
                    auto term = [&](__m128i v, int32_t t) {
                        const __m128i a =
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, ones), chromaFactors[t]), 13);
                        const __m128i b =
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, ones), chromaFactors[t]), 13);
                        return _mm_packs_epi32(a, b);
                    };
                    const __m128i channel[3] = {term(crv, 0), _mm_add_epi16(term(cbv, 1), term(crv, 2)),
                                                term(cbv, 3)};
                    for (int32_t ch = 0; ch < 3; ++ch) {
                        _mm_store_si128(reinterpret_cast<__m128i*>(terms[ch] + first),
                                        _mm_unpacklo_epi16(channel[ch], channel[ch]));
                        _mm_store_si128(reinterpret_cast<__m128i*>(terms[ch] + first + 8),
                                        _mm_unpackhi_epi16(channel[ch], channel[ch]));
                    }
                }
            }
            for (int32_t i = first; i < n; i += 2) {
                const int32_t k = (x0 + i) / 2;
                const int16_t r = c->redCr[crRow[k]];
                const int16_t g = int16_t(c->greenCb[cbRow[k]] + c->greenCr[crRow[k]]);
                const int16_t b = c->blueCb[cbRow[k]];
                terms[0][i] = terms[0][i + 1] = r;
                terms[1][i] = terms[1][i + 1] = g;
                terms[2][i] = terms[2][i + 1] = b;
            }
            for (int32_t r = 0; r < rows; ++r) {
                const uint8_t* yRow = y + ptrdiff_t(row + r) * yStride + x0;
                uint32_t* o = outputRow(out, row + r) + x0;
                if (!arithmetic)
                    for (int32_t i = 0; i < n; ++i) luma[i] = c->lumaValue[yRow[i]];
                int32_t i = 0;
                for (; i + 8 <= n; i += 8) {
                    __m128i yl;
                    if (arithmetic) {
                        __m128i v = _mm_unpacklo_epi8(
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRow + i)), _mm_setzero_si128());
                        v = _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(v, low), high), offset);
                        const __m128i a =
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, ones), factors), 14);
                        const __m128i b =
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, ones), factors), 14);
                        yl = _mm_packs_epi32(a, b);
                    } else {
                        yl = _mm_load_si128(reinterpret_cast<const __m128i*>(luma + i));
                    }
                    const __m128i rs =
                        _mm_add_epi16(yl, _mm_load_si128(reinterpret_cast<const __m128i*>(terms[0] + i)));
                    const __m128i gs =
                        _mm_add_epi16(yl, _mm_load_si128(reinterpret_cast<const __m128i*>(terms[1] + i)));
                    const __m128i bs =
                        _mm_add_epi16(yl, _mm_load_si128(reinterpret_cast<const __m128i*>(terms[2] + i)));
                    const __m128i r8 = _mm_packus_epi16(rs, rs);
                    const __m128i g8 = _mm_packus_epi16(gs, gs);
                    const __m128i b8 = _mm_packus_epi16(bs, bs);
                    const __m128i bg = _mm_unpacklo_epi8(b8, g8);
                    const __m128i ra = _mm_unpacklo_epi8(r8, opaque);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_unpacklo_epi16(bg, ra));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i + 4), _mm_unpackhi_epi16(bg, ra));
                }
                for (; i < n; ++i) {
                    const ChromaTerms t{terms[0][i], terms[1][i], terms[2][i]};
                    o[i] = channelPixel(c, yRow[i], t) | 0xFF000000u;
                }
            }
        }
    }
}
#endif

template <int32_t step>
void rowSegment(const ColorConverter* c, int32_t yStride, int32_t chromaStride, const uint8_t* y,
                const uint8_t* cb, const uint8_t* cr, uint32_t* out, int32_t count, int32_t x, int32_t row) {
    const uint8_t* yRow = y + ptrdiff_t(row) * yStride;
    const uint8_t* cbRow = cb + ptrdiff_t(row / 2) * chromaStride;
    const uint8_t* crRow = cr + ptrdiff_t(row / 2) * chromaStride;
    int32_t i = 0;
    if (count > 0 && (x & 1)) {
        const int32_t k = x / 2;
        out[i++] = channelPixel(c, yRow[x], chromaTerms(c, cbRow[k * step], crRow[k * step])) | 0xFF000000u;
    }
    for (; i + 1 < count; i += 2) {
        const int32_t px = x + i, k = px / 2;
        const ChromaTerms s = chromaTerms(c, cbRow[k * step], crRow[k * step]);
        out[i] = channelPixel(c, yRow[px], s) | 0xFF000000u;
        out[i + 1] = channelPixel(c, yRow[px + 1], s) | 0xFF000000u;
    }
    if (i < count) {
        const int32_t px = x + i, k = px / 2;
        out[i] = channelPixel(c, yRow[px], chromaTerms(c, cbRow[k * step], crRow[k * step])) | 0xFF000000u;
    }
}

int32_t gRgbToYuv[9][256];

void fillRgbToYuvTables() {
    static const double kCoefficients[9] = {65.738,  129.057, 25.064,  -37.945, -74.494,
                                            112.439, 112.439, -94.154, -18.285};
    for (int32_t i = 0; i < 9; ++i) {
        const double c = kCoefficients[i];
        for (int32_t x = 0; x < 256; ++x)
            gRgbToYuv[i][x] = c > 0 ? int32_t(c * x + 0.5) : int32_t(c * x - 0.5);
    }
}

void ensureRgbToYuvTables() {
    // Every converter would fill them with the same values: once is enough,
    // and no encoder reads them while another converter is being made.
    static std::once_flag once;
    std::call_once(once, fillRgbToYuvTables);
}

struct Rgb {
    int32_t r, g, b;
};

template <int32_t bytesPerPixel>
void rgbToYuv420(const RgbImage* in, int32_t paddedWidth, int32_t paddedHeight, uint8_t* yPlane,
                 uint8_t* cbPlane, uint8_t* crPlane) {
    ensureRgbToYuvTables();
    const int32_t w = in->width, h = in->height;
    if (w <= 0 || h <= 0 || !in->pixels || !yPlane || !cbPlane || !crPlane) return;
    const int32_t chromaWidth = paddedWidth / 2;
    auto rowOf = [&](int32_t r) { return in->pixels + ptrdiff_t(in->bottomUp ? h - 1 - r : r) * in->stride; };
    auto pixelOf = [&](const uint8_t* row, int32_t x) {
        const uint8_t* p = row + ptrdiff_t(x) * bytesPerPixel;
        return Rgb{p[2], p[1], p[0]};
    };
    auto lumaOf = [](Rgb p) {
        return uint8_t(16 + ((gRgbToYuv[0][p.r] + gRgbToYuv[1][p.g] + gRgbToYuv[2][p.b]) >> 8));
    };
    const int32_t evenWidth = (w + 1) & ~1;
    const int32_t evenHeight = (h + 1) & ~1;
    // The planes must hold the even-rounded picture: a smaller padded size
    // is refused rather than written past.
    if (paddedWidth < evenWidth || paddedHeight < evenHeight || (paddedWidth | paddedHeight) & 1) return;
    for (int32_t r = 0; r < h; r += 2) {
        const bool two = r + 1 < h;
        const uint8_t* p0 = rowOf(r);
        const uint8_t* p1 = two ? rowOf(r + 1) : nullptr;
        uint8_t* y0 = yPlane + ptrdiff_t(r) * paddedWidth;
        uint8_t* y1 = y0 + paddedWidth;
        uint8_t* cbRow = cbPlane + ptrdiff_t(r / 2) * chromaWidth;
        uint8_t* crRow = crPlane + ptrdiff_t(r / 2) * chromaWidth;
        for (int32_t x = 0; x < w; x += 2) {
            const bool pair = x + 1 < w;
            Rgb a = pixelOf(p0, x);
            Rgb b = pair ? pixelOf(p0, x + 1) : a;
            Rgb c = two ? pixelOf(p1, x) : a;
            Rgb d = two ? (pair ? pixelOf(p1, x + 1) : c) : b;
            y0[x] = lumaOf(a);
            y0[x + 1] = pair ? lumaOf(b) : y0[x];
            y1[x] = two ? lumaOf(c) : y0[x];
            y1[x + 1] = two ? (pair ? lumaOf(d) : y1[x]) : y0[x + 1];
            Rgb mean;
            if (pair && two)
                mean = {(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                        (a.b + b.b + c.b + d.b) / 4};
            else if (two)
                mean = {(a.r + c.r) / 2, (a.g + c.g) / 2, (a.b + c.b) / 2};
            else if (pair)
                mean = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
            else
                mean = a;
            cbRow[x / 2] =
                uint8_t(128 + ((gRgbToYuv[3][mean.r] + gRgbToYuv[4][mean.g] + gRgbToYuv[5][mean.b]) >> 8));
            crRow[x / 2] =
                uint8_t(128 + ((gRgbToYuv[6][mean.r] + gRgbToYuv[7][mean.g] + gRgbToYuv[8][mean.b]) >> 8));
        }
        for (int32_t x = evenWidth; x < paddedWidth; ++x) {
            y0[x] = y0[evenWidth - 1];
            y1[x] = y1[evenWidth - 1];
        }
        for (int32_t k = evenWidth / 2; k < chromaWidth; ++k) {
            cbRow[k] = cbRow[evenWidth / 2 - 1];
            crRow[k] = crRow[evenWidth / 2 - 1];
        }
    }
    const uint8_t* lastY = yPlane + ptrdiff_t(evenHeight - 1) * paddedWidth;
    for (int32_t r = evenHeight; r < paddedHeight; ++r)
        std::copy(lastY, lastY + paddedWidth, yPlane + ptrdiff_t(r) * paddedWidth);
    const int32_t chromaRows = evenHeight / 2;
    for (int32_t r = chromaRows; r < paddedHeight / 2; ++r) {
        std::copy(cbPlane + ptrdiff_t(chromaRows - 1) * chromaWidth,
                  cbPlane + ptrdiff_t(chromaRows) * chromaWidth, cbPlane + ptrdiff_t(r) * chromaWidth);
        std::copy(crPlane + ptrdiff_t(chromaRows - 1) * chromaWidth,
                  crPlane + ptrdiff_t(chromaRows) * chromaWidth, crPlane + ptrdiff_t(r) * chromaWidth);
    }
}

} // namespace

ColorConverter* createColorConverter(int32_t matrix, int32_t fullRange) {
    auto* converter = new (std::nothrow) ColorConverter;
    if (!converter) return nullptr;
    converter->matrix = -1;
    buildColorTables(converter, matrix, fullRange);
    ensureRgbToYuvTables();
    return converter;
}

void destroyColorConverter(ColorConverter* converter) {
    delete converter;
}

void buildColorTables(ColorConverter* converter, int32_t matrix, int32_t fullRange) {
    if (!converter) return;
    const int32_t full = fullRange ? 1 : 0;
    if (converter->matrix == matrix && converter->fullRange == full) return;
    const MatrixCoefficients k = coefficientsOf(matrix);
    const double kg = 1.0 - k.kr - k.kb;
    double crR = 2.0 - 2.0 * k.kr, cbB = 2.0 - 2.0 * k.kb;
    double crG = k.kr * (2.0 - 2.0 * k.kr) / kg, cbG = k.kb * (2.0 - 2.0 * k.kb) / kg;
    double offset = 0.0, scale = 1.0;
    if (!full) {
        offset = 16.0;
        scale = 1.1643835616438356;
        const double chroma = 1.1383928571428572;
        crR *= chroma;
        cbB *= chroma;
        crG *= chroma;
        cbG *= chroma;
    }
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t yc = std::clamp(i, 16, 235);
        const int32_t yp = int32_t(scale * 256.0 * (yc - offset) + 128.0) >> 8;
        const uint32_t ul = uint32_t(yp);
        converter->luma[i] = (ul << 2) | (ul << 12) | (ul << 22);
        converter->lumaValue[i] = int16_t(yp);

        const int32_t c = std::clamp(i - 128, -112, 112);
        const int32_t bCb = int32_t(cbB * 256.0 * c + 128.0) >> 8;
        const int32_t gCbRaw = int32_t(-cbG * 256.0 * c + 128.0);
        const int32_t rCrRaw = int32_t(crR * 256.0 * c + 128.0);
        const int32_t gCrRaw = int32_t(-crG * 256.0 * c + 128.0);
        converter->blueCb[i] = int16_t(bCb);
        converter->greenCb[i] = int16_t(gCbRaw >> 8);
        converter->redCr[i] = int16_t(rCrRaw >> 8);
        converter->greenCr[i] = int16_t(gCrRaw >> 8);
        converter->cb[i] =
            uint32_t(0x400 + bCb * 4) | (((uint32_t(gCbRaw) << 4) & 0xFFFFF000u) + 0x100000u) | 0x40000000u;
        converter->cr[i] = (((uint32_t(rCrRaw) << 14) & 0xFFC00000u) + 0x40000000u) |
                           (((uint32_t(gCrRaw) << 4) & 0xFFFFF000u) + 0x100000u) | 0x400u;
    }
    // The arithmetic form of the luma table, checked entry by entry.
    converter->lumaScale = 0;
    converter->lumaOffset = int32_t(offset);
    const int32_t a = int32_t(scale * 16384.0 + 0.5);
    for (int32_t bias = 8192 - 128; bias <= 8192 + 128 && !converter->lumaScale; ++bias) {
        bool exact = true;
        for (int32_t i = 0; i < 256 && exact; ++i)
            exact = ((std::clamp(i, 16, 235) - int32_t(offset)) * a + bias) >> 14 == converter->lumaValue[i];
        if (exact) {
            converter->lumaScale = a;
            converter->lumaBias = bias;
        }
    }
    // The arithmetic forms of the chroma tables, checked entry by entry.
    const int16_t* tables[4] = {converter->redCr, converter->greenCb, converter->greenCr, converter->blueCb};
    const double factors[4] = {crR, -cbG, -crG, cbB};
    bool allExact = true;
    for (int32_t t = 0; t < 4 && allExact; ++t) {
        bool found = false;
        const int32_t nearest = int32_t(std::lround(factors[t] * 8192.0));
        for (int32_t scaleTry = nearest - 1; scaleTry <= nearest + 1 && !found; ++scaleTry) {
            if (scaleTry < -32768 || scaleTry > 32767) continue;
            for (int32_t bias = 4096 - 256; bias <= 4096 + 256 && !found; ++bias) {
                bool exact = true;
                for (int32_t i = 0; i < 256 && exact; ++i)
                    exact = (std::clamp(i - 128, -112, 112) * scaleTry + bias) >> 13 == tables[t][i];
                if (exact) {
                    converter->chromaScale[t] = scaleTry;
                    converter->chromaBias[t] = bias;
                    found = true;
                }
            }
        }
        allExact = found;
    }
    if (!allExact) std::fill(std::begin(converter->chromaScale), std::end(converter->chromaScale), 0);
    converter->matrix = matrix;
    converter->fullRange = full;
}

uint32_t convertYuvPixel(const ColorConverter* converter, uint8_t y, uint8_t cb, uint8_t cr) {
    return unpack(converter->luma[y] + converter->cb[cb] + converter->cr[cr] + kPackedBias) | 0xFF000000u;
}

uint32_t convertYuvPixelByChannel(const ColorConverter* converter, uint8_t y, uint8_t cb, uint8_t cr) {
    return channelPixel(converter, y, chromaTerms(converter, cb, cr)) | 0xFF000000u;
}

void convertYuv420ToRgb32(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                          int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                          const RgbImage* output) {
#if defined(__SSE2__)
    if (converter && y && cb && cr && output && output->pixels && width > 0 && height > 0) {
        if (converter->lumaScale && converter->chromaScale[0]) {
#if defined(NIMBRA_YUV_AVX2)
            if (avx2::available()) {
                avx2::blitOpaqueArithmetic(converter, width, height, yStride, chromaStride, y, cb, cr,
                                           output);
                return;
            }
#endif
            blitOpaqueArithmeticSse2(converter, width, height, yStride, chromaStride, y, cb, cr, output);
            return;
        }
        blitOpaqueSse2(converter, width, height, yStride, chromaStride, y, cb, cr, output);
        return;
    }
#endif
    blitFrame<1, false>(converter, width, height, yStride, chromaStride, y, cb, cr, 0, nullptr, output);
}

void convertYuv420AlphaToRgb32(const ColorConverter* converter, int32_t width, int32_t height,
                               int32_t yStride, int32_t chromaStride, const uint8_t* y, const uint8_t* cb,
                               const uint8_t* cr, int32_t alphaStride, const uint8_t* alpha,
                               const RgbImage* output) {
    if (!alpha) {
        convertYuv420ToRgb32(converter, width, height, yStride, chromaStride, y, cb, cr, output);
        return;
    }
    blitFrame<1, true>(converter, width, height, yStride, chromaStride, y, cb, cr, alphaStride, alpha,
                       output);
}

void convertInterleavedToRgb32(const ColorConverter* converter, int32_t width, int32_t height,
                               int32_t yStride, int32_t chromaStride, const uint8_t* y, const uint8_t* cb,
                               const uint8_t* cr, const RgbImage* output) {
    blitFrame<2, false>(converter, width, height, yStride, chromaStride, y, cb, cr, 0, nullptr, output);
}

void convertYuvRowToRgb32(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                          int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                          uint32_t* out, int32_t count, int32_t x, int32_t row) {
    (void)width;
    (void)height;
    rowSegment<1>(converter, yStride, chromaStride, y, cb, cr, out, count, x >> 16, row >> 16);
}

void convertInterleavedRowToRgb32(const ColorConverter* converter, int32_t width, int32_t height,
                                  int32_t yStride, int32_t chromaStride, const uint8_t* y, const uint8_t* cb,
                                  const uint8_t* cr, uint32_t* out, int32_t count, int32_t x, int32_t row) {
    (void)width;
    (void)height;
    rowSegment<2>(converter, yStride, chromaStride, y, cb, cr, out, count, x >> 16, row >> 16);
}

void convertYuvPixelToRgb32(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                            int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            uint32_t* out, int32_t x, int32_t row) {
    (void)width;
    (void)height;
    rowSegment<1>(converter, yStride, chromaStride, y, cb, cr, out, 1, x, row);
}

uint16_t packRgb16(uint32_t argb, int32_t layout) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (layout == kLayout565) return uint16_t(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
    return uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

void convertYuvRowToRgb16(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                          int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                          uint16_t* out, int32_t count, int32_t x, int32_t row, int32_t layout) {
    (void)width;
    (void)height;
    uint32_t words[64];
    const int32_t column = x >> 16, line = row >> 16;
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(count - done, 64);
        rowSegment<1>(converter, yStride, chromaStride, y, cb, cr, words, n, column + done, line);
        for (int32_t i = 0; i < n; ++i) out[done + i] = packRgb16(words[i], layout);
        done += n;
    }
}

void convertYuvPixelToRgb16(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                            int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            uint16_t* out, int32_t x, int32_t row, int32_t layout) {
    uint32_t word = 0;
    convertYuvPixelToRgb32(converter, width, height, yStride, chromaStride, y, cb, cr, &word, x, row);
    *out = packRgb16(word, layout);
}

const int32_t (*rgbToYuvTables())[256] {
    ensureRgbToYuvTables();
    return gRgbToYuv;
}

void convertRgb24ToYuv420(const RgbImage* input, int32_t paddedWidth, int32_t paddedHeight, uint8_t* y,
                          uint8_t* cb, uint8_t* cr) {
    if (input) rgbToYuv420<3>(input, paddedWidth, paddedHeight, y, cb, cr);
}

void convertRgb32ToYuv420(const RgbImage* input, int32_t paddedWidth, int32_t paddedHeight, uint8_t* y,
                          uint8_t* cb, uint8_t* cr) {
    if (input) rgbToYuv420<4>(input, paddedWidth, paddedHeight, y, cb, cr);
}

} // namespace player
