// The software renderer's working pixel: four 16-bit lanes blue, green, red,
// alpha, each 0 to 255, colour premultiplied by alpha. Fills build runs of at
// most kMaxRun of them, 16-byte aligned on the stack.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace player {

struct alignas(8) WidePixel {
    uint16_t b, g, r, a;

    friend bool operator==(const WidePixel&, const WidePixel&) = default;

    static WidePixel fromArgb(uint32_t argb);
    // Packs the low byte of each lane.
    uint32_t toArgb() const;
};
static_assert(sizeof(WidePixel) == 8);

constexpr int32_t kMaxRun = 256;

inline WidePixel WidePixel::fromArgb(uint32_t argb) {
#if defined(__SSE2__)
    // The word's bytes widened to the four lanes, in memory order.
    WidePixel p;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&p),
                     _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(argb)), _mm_setzero_si128()));
    return p;
#else
    return {uint16_t(argb & 0xFF), uint16_t((argb >> 8) & 0xFF), uint16_t((argb >> 16) & 0xFF),
            uint16_t(argb >> 24)};
#endif
}

inline uint32_t WidePixel::toArgb() const {
#if defined(__SSE2__)
    // The lanes masked to bytes pack without saturating, in memory order.
    const __m128i v =
        _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(this)), _mm_set1_epi16(0xFF));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
#else
    return uint32_t(b & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(r & 0xFF) << 16 | uint32_t(a & 0xFF) << 24;
#endif
}

#if defined(__SSE2__)
// The 16-byte pattern stored over the first bytes (at least 16) from out:
// four stores a step, then the rest as four stores that end at the last
// byte, overlapping where the rest is shorter. A fill is mostly short runs,
// where a loop for the rest and another for the words left over cost more
// than the stores.
inline void storePattern16(void* out, int64_t bytes, __m128i pattern) {
    auto* p = static_cast<char*>(out);
    int64_t i = 0;
    for (; i + 64 < bytes; i += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 16), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 32), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 48), pattern);
    }
    const int64_t last = bytes - 16;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + (i < last ? i : last)), pattern);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + (i + 16 < last ? i + 16 : last)), pattern);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + (i + 32 < last ? i + 32 : last)), pattern);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + last), pattern);
}
#endif

// count copies of c from out on: two pixels a store where the unit has
// them (a plain loop of 8-byte stores was most of a solid-backed paint).
inline void fillWidePixels(WidePixel* out, int32_t count, WidePixel c) {
#if defined(__SSE2__)
    if (count >= 2) {
        int64_t word;
        std::memcpy(&word, &c, sizeof word);
        storePattern16(out, int64_t(count) * 8, _mm_set1_epi64x(word));
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i) out[i] = c;
}

// count copies of the stored pixel word v from out on, four a store where
// the unit has them (a loop of 4-byte stores is what the compiler makes).
inline void fillPixelWords(uint32_t* out, int64_t count, uint32_t v) {
#if defined(__SSE2__)
    if (count >= 4) {
        storePattern16(out, count * 4, _mm_set1_epi32(int32_t(v)));
        return;
    }
    if (count > 0) {
        // One to three words: the first, the middle and the last.
        out[0] = v;
        out[count >> 1] = v;
        out[count - 1] = v;
    }
#else
    for (int64_t i = 0; i < count; ++i) out[i] = v;
#endif
}

// count words from `from` (any alignment) to out, each ORed with mask
// (0xFF000000 makes them opaque), sixteen bytes a move where the unit has
// them: the compiler keeps such a loop to 4-byte moves, since it cannot
// tell that the two rows are apart. Rows that overlap other than exactly
// are copied a word at a time, first to last.
inline void copyPixelWords(uint32_t* out, const void* from, int64_t count, uint32_t mask) {
    const auto* s = static_cast<const unsigned char*>(from);
#if defined(__SSE2__)
    auto* d = reinterpret_cast<unsigned char*>(out);
    const int64_t bytes = count * 4;
    const uintptr_t sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
    if (count >= 4 && (sa == da || sa + uint64_t(bytes) <= da || da + uint64_t(bytes) <= sa)) {
        const __m128i m = _mm_set1_epi32(int32_t(mask));
        auto move = [&](int64_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_or_si128(v, m));
        };
        int64_t i = 0;
        for (; i + 64 <= bytes; i += 64) {
            move(i);
            move(i + 16);
            move(i + 32);
            move(i + 48);
        }
        for (; i + 16 <= bytes; i += 16) move(i);
        // The last words again as one move that ends at the row's end (an
        // OR stored twice is the same word).
        if (i < bytes) move(bytes - 16);
        return;
    }
#endif
    for (int64_t i = 0; i < count; ++i) {
        uint32_t c;
        std::memcpy(&c, s + size_t(i) * 4, 4);
        out[i] = c | mask;
    }
}

} // namespace player
