// The vector forms of blendRow for multiply, screen, lighten, darken, add,
// alpha and erase,
// two wide pixels to a register; each gives the scalar kind's result.
#include "player/render/soft/raster/RowCompositing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace player {

#if defined(__SSE2__)

namespace {

// (v + (v >> 8) + 1) >> 8 on 16-bit lanes holding at most 65,025.
inline __m128i div255Lanes(__m128i v) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), _mm_set1_epi16(1)), 8);
}

// The same on 32-bit lanes.
inline __m128i div255Wide(__m128i v) {
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(v, _mm_srli_epi32(v, 8)), _mm_set1_epi32(1)), 8);
}

// Each pixel's alpha lane copied into its four lanes.
inline __m128i alphaLanes(__m128i px) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
}

// The separable kinds' alpha: 255 over an opaque destination, else
// (sa + div255(da × (255 − sa))) & 0xFF; placed in each pixel's alpha lane.
inline __m128i withStandardAlpha(__m128i colour, __m128i sa, __m128i da) {
    const __m128i byte = _mm_set1_epi16(255);
    __m128i a =
        _mm_and_si128(_mm_add_epi16(sa, div255Lanes(_mm_mullo_epi16(da, _mm_sub_epi16(byte, sa)))), byte);
    a = _mm_or_si128(a, _mm_cmpeq_epi16(da, byte));
    a = _mm_and_si128(a, byte);
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_and_si128(alphaLane, a), _mm_andnot_si128(alphaLane, colour));
}

inline __m128i clampByte(__m128i v) {
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

__m128i multiplyPair(__m128i s, __m128i d) {
    const __m128i byte = _mm_set1_epi16(255);
    const __m128i sa = alphaLanes(s), da = alphaLanes(d);
    // d × (255 − sa) + s × (d − da + 255), in 32 bits.
    const __m128i left = _mm_sub_epi16(byte, sa);
    const __m128i right = _mm_add_epi16(_mm_sub_epi16(d, da), byte);
    const __m128i lo = div255Wide(_mm_madd_epi16(_mm_unpacklo_epi16(d, s), _mm_unpacklo_epi16(left, right)));
    const __m128i hi = div255Wide(_mm_madd_epi16(_mm_unpackhi_epi16(d, s), _mm_unpackhi_epi16(left, right)));
    return withStandardAlpha(clampByte(_mm_packs_epi32(lo, hi)), sa, da);
}

// Lighten and darken: the larger or the smaller of d + s × (255 − da) and
// s + d × (255 − sa).
template <bool lighter>
__m128i extremePair(__m128i s, __m128i d) {
    const __m128i byte = _mm_set1_epi16(255);
    const __m128i sa = alphaLanes(s), da = alphaLanes(d);
    const __m128i viaDst = _mm_add_epi16(d, div255Lanes(_mm_mullo_epi16(s, _mm_sub_epi16(byte, da))));
    const __m128i viaSrc = _mm_add_epi16(s, div255Lanes(_mm_mullo_epi16(d, _mm_sub_epi16(byte, sa))));
    const __m128i chosen = lighter ? _mm_max_epi16(viaDst, viaSrc) : _mm_min_epi16(viaDst, viaSrc);
    return withStandardAlpha(clampByte(chosen), sa, da);
}

// 255 × d + s × (255 − d) stays within 65,025 for byte lanes, so the sum
// and its division fit unsigned 16-bit lanes.
__m128i screenPair(__m128i s, __m128i d) {
    const __m128i byte = _mm_set1_epi16(255);
    const __m128i sa = alphaLanes(s), da = alphaLanes(d);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d, byte), _mm_mullo_epi16(s, _mm_sub_epi16(byte, d)));
    return withStandardAlpha(div255Lanes(sum), sa, da);
}

__m128i addPair(__m128i s, __m128i d) {
    return _mm_min_epi16(_mm_add_epi16(s, d), _mm_set1_epi16(255));
}

// ((v + v / 256 + 1) >> 8) & 0xFF of v = a × lane.
inline __m128i scaleLanes(__m128i a, __m128i d) {
    const __m128i v = _mm_mullo_epi16(a, d);
    return _mm_and_si128(
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), _mm_set1_epi16(1)), 8),
        _mm_set1_epi16(255));
}

__m128i alphaPair(__m128i s, __m128i d) {
    return scaleLanes(alphaLanes(s), d);
}

__m128i erasePair(__m128i s, __m128i d) {
    return scaleLanes(_mm_sub_epi16(_mm_set1_epi16(255), alphaLanes(s)), d);
}

template <__m128i (*Pair)(__m128i, __m128i)>
void blendPairs(const WidePixel* src, WidePixel* dst, int32_t n, bool constantSource) {
    const __m128i byte = _mm_set1_epi16(255);
    const __m128i constant =
        _mm_and_si128(_mm_set1_epi64x(int64_t(uint64_t(src->b) | uint64_t(src->g) << 16 |
                                              uint64_t(src->r) << 32 | uint64_t(src->a) << 48)),
                      byte);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i s =
            constantSource ? constant
                           : _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), byte);
        const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), byte);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Pair(s, d));
    }
    if (i < n) {
        // The odd pixel through the low half of a register.
        const WidePixel& sp = constantSource ? *src : src[i];
        const __m128i s = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sp)), byte);
        const __m128i d = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)), byte);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), Pair(s, d));
    }
}

} // namespace

bool blendRowVector(const WidePixel* src, WidePixel* dst, int32_t n, uint8_t kind, bool constantSource) {
    switch (kind) {
    case kBlendMultiply:
        blendPairs<multiplyPair>(src, dst, n, constantSource);
        return true;
    case kBlendScreen:
        blendPairs<screenPair>(src, dst, n, constantSource);
        return true;
    case kBlendLighten:
        blendPairs<extremePair<true>>(src, dst, n, constantSource);
        return true;
    case kBlendDarken:
        blendPairs<extremePair<false>>(src, dst, n, constantSource);
        return true;
    case kBlendAdd:
        if (n < 4) return false;
        blendPairs<addPair>(src, dst, n, constantSource);
        return true;
    case kBlendAlpha:
        blendPairs<alphaPair>(src, dst, n, constantSource);
        return true;
    case kBlendErase:
        blendPairs<erasePair>(src, dst, n, constantSource);
        return true;
    default:
        return false;
    }
}

#else

bool blendRowVector(const WidePixel*, WidePixel*, int32_t, uint8_t, bool) {
    return false;
}

#endif

} // namespace player
