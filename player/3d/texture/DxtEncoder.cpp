#include "player/3d/texture/DxtEncoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes/ByteOrder.h"
#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"

namespace player {

namespace {

constexpr int32_t kMaxBands = 15;

struct Band {
    int32_t blockRows = 0;
    int32_t blocksPerRow = 0;
    int32_t units = 1; // 8-byte units a block
    uint8_t* out = nullptr;
    const uint8_t* in = nullptr;
    int32_t rowBytes = 0;
};

uint16_t pack565(const int32_t c[3]) {
    // c: blue, green, red.
    return uint16_t((c[2] >> 3) << 11 | (c[1] >> 2) << 5 | (c[0] >> 3));
}

void encodeBand(void* data) {
    const Band& b = *static_cast<const Band*>(data);
    for (int32_t row = 0; row < b.blockRows; row++) {
        const uint8_t* in = b.in + size_t(row) * 4 * size_t(b.rowBytes);
        uint8_t* out = b.out + size_t(row) * size_t(b.blocksPerRow) * size_t(b.units) * 8;
        for (int32_t x = 0; x < b.blocksPerRow; x++, in += 16, out += size_t(b.units) * 8) {
            if (b.units == 2)
                encodeDxt5Block(in, b.rowBytes, out);
            else
                encodeDxt1Block(in, b.rowBytes, out);
        }
    }
}

std::once_flag gRegistered;

// The endpoints' colours and the index word put out as the block's bytes;
// the indices count from P (0) towards Q (1) with 2 and 3 between.
void putDxt1Block(uint16_t cP, uint16_t cQ, uint32_t indices, uint8_t out[8]) {
    if (cQ < cP) {
        bytes::storeLe16(out, cP), bytes::storeLe16(out + 2, cQ);
    } else {
        bytes::storeLe16(out, cQ), bytes::storeLe16(out + 2, cP);
        indices ^= 0x55555555u;
    }
    out[4] = uint8_t(indices), out[5] = uint8_t(indices >> 8), out[6] = uint8_t(indices >> 16),
    out[7] = uint8_t(indices >> 24);
}

// A pixel's step along the line from P to Q is floor((dot k + 2^26) / 2^27)
// kept to 0..3, where dot = (P - pixel) . (Q - P) and k = -3 * 2^27 / length
// (negative). Step j or more holds when dot k >= (2j - 1) 2^26, that is when
// dot <= floor((2j - 1) 2^26 / k): three bounds a block, so that each pixel
// only compares.
void stepBounds(int64_t length, int32_t bound[3]) {
    const int64_t k = (-3LL * (1LL << 27)) / length;
    for (int j = 1; j <= 3; j++) {
        const int64_t c = int64_t(2 * j - 1) << 26;
        bound[j - 1] = int32_t(-((c + (-k) - 1) / (-k)));
    }
}

// A block's alpha level is min(floor(((a - lo) s + 2^19) / 2^20), 7) with
// s = 7 * 2^20 / (hi - lo): level j or more holds when a - lo is at least
// ceil((2j - 1) 2^19 / s), seven bounds a block. Levels 0..7 from the low
// end are indices 1, 7, 6, 5, 4, 3, 2, 0.
void alphaBounds(int32_t lo, int32_t hi, int32_t bound[7]) {
    const int32_t s = (7 << 20) / (hi - lo);
    for (int32_t j = 1; j <= 7; j++) bound[j - 1] = (((2 * j - 1) << 19) + s - 1) / s;
}

// The channel whose values spread widest: blue, then green, then red when
// strictly wider.
int widestChannel(const int32_t lo[3], const int32_t hi[3]) {
    int split = 0;
    if (hi[1] - lo[1] > hi[split] - lo[split]) split = 1;
    if (hi[2] - lo[2] > hi[split] - lo[split]) split = 2;
    return split;
}

// The endpoints as colours. When they meet, the block is that one colour
// (written; false); otherwise d is Q - P, with the step bounds along it.
bool lineBetween(const int32_t P[3], const int32_t Q[3], uint8_t out[8], uint16_t& cP, uint16_t& cQ,
                 int32_t d[3], int32_t bound[3]) {
    cP = pack565(P), cQ = pack565(Q);
    std::memset(out, 0, 8);
    if (cP == cQ) {
        bytes::storeLe16(out, cP);
        return false;
    }
    for (int c = 0; c < 3; c++) d[c] = Q[c] - P[c];
    stepBounds(int64_t(d[0]) * d[0] + int64_t(d[1]) * d[1] + int64_t(d[2]) * d[2], bound);
    return true;
}

#if defined(__SSE2__)

int32_t lowestOf(__m128i v) {
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0xB1));
    v = _mm_min_epi16(v, _mm_shufflelo_epi16(v, 0xB1));
    return int16_t(_mm_cvtsi128_si32(v));
}

int32_t highestOf(__m128i v) {
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0xB1));
    v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, 0xB1));
    return int16_t(_mm_cvtsi128_si32(v));
}

int32_t sumOf(__m128i v) {
    v = _mm_madd_epi16(v, _mm_set1_epi16(1));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

// Bit i of a 16-bit word moved to bit 2i.
uint32_t spreadBits(uint32_t x) {
    x = (x | (x << 8)) & 0x00FF00FFu;
    x = (x | (x << 4)) & 0x0F0F0F0Fu;
    x = (x | (x << 2)) & 0x33333333u;
    x = (x | (x << 1)) & 0x55555555u;
    return x;
}

// Bit i of a 16-bit word moved to bit 3i.
uint64_t spreadBitsByThree(uint64_t x) {
    x = (x | (x << 16)) & 0x000000FF0000FFull;
    x = (x | (x << 8)) & 0x00F00F00F00F00Full;
    x = (x | (x << 4)) & 0x0C30C30C30C30C3ull;
    x = (x | (x << 2)) & 0x249249249249249ull;
    return x;
}

// The block's sixteen pixels as sixteen-bit lanes of one channel: pixels
// 0-7 in half[0], 8-15 in half[1].
struct Channels {
    __m128i half[3][2];
};

void loadChannels(const uint8_t* pixels, int32_t rowBytes, Channels& ch) {
    __m128i rows[4];
    for (int32_t y = 0; y < 4; y++)
        rows[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + size_t(y) * size_t(rowBytes)));
    const __m128i byte = _mm_set1_epi32(0xFF);
    for (int c = 0; c < 3; c++)
        for (int h = 0; h < 2; h++)
            ch.half[c][h] = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(rows[2 * h], 8 * c), byte),
                                            _mm_and_si128(_mm_srli_epi32(rows[2 * h + 1], 8 * c), byte));
}

#endif

} // namespace

#if defined(__SSE2__)

void encodeDxt1Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[8]) {
    Channels ch;
    loadChannels(pixels, rowBytes, ch);
    int32_t lo[3], hi[3];
    for (int c = 0; c < 3; c++)
        lo[c] = lowestOf(_mm_min_epi16(ch.half[c][0], ch.half[c][1])),
        hi[c] = highestOf(_mm_max_epi16(ch.half[c][0], ch.half[c][1]));
    const int split = widestChannel(lo, hi);
    const int32_t range = hi[split] - lo[split];
    int32_t P[3], Q[3];
    if (range <= 2) {
        for (int c = 0; c < 3; c++) P[c] = hi[c], Q[c] = lo[c];
    } else {
        const __m128i mid = _mm_set1_epi16(int16_t((lo[split] + hi[split]) >> 1));
        const __m128i upper[2] = {_mm_cmpgt_epi16(ch.half[split][0], mid),
                                  _mm_cmpgt_epi16(ch.half[split][1], mid)};
        const int32_t highCount =
            __builtin_popcount(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(upper[0], upper[1]))));
        const int32_t lowCount = 16 - highCount;
        const __m128i top = _mm_set1_epi16(255);
        for (int c = 0; c < 3; c++) {
            __m128i high[2], low[2];
            for (int h = 0; h < 2; h++)
                high[h] = _mm_and_si128(ch.half[c][h], upper[h]),
                low[h] = _mm_andnot_si128(upper[h], ch.half[c][h]);
            if (range < 65) {
                P[c] = lowestOf(_mm_min_epi16(_mm_or_si128(low[0], _mm_and_si128(upper[0], top)),
                                              _mm_or_si128(low[1], _mm_and_si128(upper[1], top))));
                Q[c] = highestOf(_mm_max_epi16(high[0], high[1]));
            } else {
                P[c] = sumOf(_mm_add_epi16(low[0], low[1])) / std::max(lowCount, 1);
                Q[c] = sumOf(_mm_add_epi16(high[0], high[1])) / std::max(highCount, 1);
            }
        }
    }
    uint16_t cP, cQ;
    int32_t d[3], bound[3];
    if (!lineBetween(P, Q, out, cP, cQ, d, bound)) return;
    // dot = P.d - pixel.d; dot <= bound is pixel.d > P.d - bound - 1.
    const int32_t pd = P[0] * d[0] + P[1] * d[1] + P[2] * d[2];
    const __m128i blueGreen = _mm_set1_epi32(int32_t(uint32_t(uint16_t(d[0])) | uint32_t(d[1]) << 16));
    const __m128i red = _mm_set1_epi32(int32_t(uint32_t(uint16_t(d[2]))));
    const __m128i zero = _mm_setzero_si128();
    __m128i holds[3][2];
    for (int h = 0; h < 2; h++) {
        __m128i q[2];
        q[0] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(ch.half[0][h], ch.half[1][h]), blueGreen),
                             _mm_madd_epi16(_mm_unpacklo_epi16(ch.half[2][h], zero), red));
        q[1] = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(ch.half[0][h], ch.half[1][h]), blueGreen),
                             _mm_madd_epi16(_mm_unpackhi_epi16(ch.half[2][h], zero), red));
        for (int j = 0; j < 3; j++) {
            const __m128i limit = _mm_set1_epi32(pd - bound[j] - 1);
            holds[j][h] = _mm_packs_epi32(_mm_cmpgt_epi32(q[0], limit), _mm_cmpgt_epi32(q[1], limit));
        }
    }
    // Steps 0, 1, 2, 3 are indices 0, 2, 3, 1: the high bit is step 1 or 2,
    // the low bit step 2 or more.
    const uint32_t step1 = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(holds[0][0], holds[0][1])));
    const uint32_t step2 = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(holds[1][0], holds[1][1])));
    const uint32_t step3 = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(holds[2][0], holds[2][1])));
    putDxt1Block(cP, cQ, spreadBits(step2) | spreadBits(step1 & ~step3) << 1, out);
}

#else

void encodeDxt1Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[8]) {
    int32_t px[3][16];
    for (int32_t y = 0; y < 4; y++) {
        const uint8_t* p = pixels + size_t(y) * size_t(rowBytes);
        for (int32_t x = 0; x < 4; x++)
            for (int c = 0; c < 3; c++) px[c][y * 4 + x] = p[x * 4 + c];
    }
    int32_t lo[3], hi[3];
    for (int c = 0; c < 3; c++) {
        int32_t l = 255, h = 0;
        for (int32_t i = 0; i < 16; i++) l = std::min(l, px[c][i]), h = std::max(h, px[c][i]);
        lo[c] = l, hi[c] = h;
    }
    const int split = widestChannel(lo, hi);
    const int32_t range = hi[split] - lo[split];
    int32_t P[3], Q[3];
    if (range <= 2) {
        for (int c = 0; c < 3; c++) P[c] = hi[c], Q[c] = lo[c];
    } else {
        const int32_t mid = (lo[split] + hi[split]) >> 1;
        bool upper[16];
        int32_t highCount = 0;
        for (int32_t i = 0; i < 16; i++) upper[i] = px[split][i] > mid, highCount += upper[i];
        const int32_t lowCount = 16 - highCount;
        for (int c = 0; c < 3; c++) {
            int32_t lowMin = 255, highMax = 0, lowSum = 0, highSum = 0;
            for (int32_t i = 0; i < 16; i++) {
                const int32_t v = px[c][i];
                if (upper[i])
                    highMax = std::max(highMax, v), highSum += v;
                else
                    lowMin = std::min(lowMin, v), lowSum += v;
            }
            if (range < 65) {
                P[c] = lowMin, Q[c] = highMax;
            } else {
                P[c] = lowSum / std::max(lowCount, 1), Q[c] = highSum / std::max(highCount, 1);
            }
        }
    }
    uint16_t cP, cQ;
    int32_t d[3], bound[3];
    if (!lineBetween(P, Q, out, cP, cQ, d, bound)) return;
    uint32_t indices = 0;
    for (int32_t i = 0; i < 16; i++) {
        const int32_t dot = (P[0] - px[0][i]) * d[0] + (P[1] - px[1][i]) * d[1] + (P[2] - px[2][i]) * d[2];
        const int32_t step = (dot <= bound[0]) + (dot <= bound[1]) + (dot <= bound[2]);
        // Steps 0, 1, 2, 3 are indices 0, 2, 3, 1.
        indices |= ((0x78u >> (2 * step)) & 3u) << (2 * i);
    }
    putDxt1Block(cP, cQ, indices, out);
}

#endif

#if defined(__SSE2__)

void encodeDxt5Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[16]) {
    __m128i alpha[2];
    for (int h = 0; h < 2; h++) {
        const auto* row = pixels + size_t(2 * h) * size_t(rowBytes);
        alpha[h] = _mm_packs_epi32(
            _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), 24),
            _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + rowBytes)), 24));
    }
    const int32_t lo = lowestOf(_mm_min_epi16(alpha[0], alpha[1]));
    const int32_t hi = highestOf(_mm_max_epi16(alpha[0], alpha[1]));
    std::memset(out, 0, 8);
    if (lo == hi) {
        out[0] = out[1] = uint8_t(lo);
    } else {
        out[0] = uint8_t(hi), out[1] = uint8_t(lo);
        int32_t bound[7];
        alphaBounds(lo, hi, bound);
        const __m128i base = _mm_set1_epi16(int16_t(lo)), one = _mm_set1_epi16(1);
        __m128i index[2];
        for (int h = 0; h < 2; h++) {
            const __m128i above = _mm_sub_epi16(alpha[h], base);
            __m128i level = _mm_setzero_si128();
            for (int32_t j = 0; j < 7; j++)
                level = _mm_sub_epi16(level, _mm_cmpgt_epi16(above, _mm_set1_epi16(int16_t(bound[j] - 1))));
            const __m128i lowest = _mm_cmpeq_epi16(level, _mm_setzero_si128());
            const __m128i highest = _mm_cmpeq_epi16(level, _mm_set1_epi16(7));
            const __m128i between =
                _mm_andnot_si128(_mm_or_si128(lowest, highest), _mm_sub_epi16(_mm_set1_epi16(8), level));
            index[h] = _mm_or_si128(between, _mm_and_si128(lowest, one));
        }
        uint64_t bits = 0;
        for (int k = 0; k < 3; k++) {
            const __m128i signs =
                _mm_packs_epi16(_mm_slli_epi16(index[0], 15 - k), _mm_slli_epi16(index[1], 15 - k));
            bits |= spreadBitsByThree(uint32_t(_mm_movemask_epi8(signs))) << k;
        }
        for (int32_t b = 0; b < 6; b++) out[2 + b] = uint8_t(bits >> (8 * b));
    }
    encodeDxt1Block(pixels, rowBytes, out + 8);
}

#else

void encodeDxt5Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[16]) {
    int32_t a[16];
    for (int32_t y = 0; y < 4; y++) {
        const uint8_t* p = pixels + size_t(y) * size_t(rowBytes);
        for (int32_t x = 0; x < 4; x++) a[y * 4 + x] = p[x * 4 + 3];
    }
    int32_t lo = 255, hi = 0;
    for (int32_t i = 0; i < 16; i++) lo = std::min(lo, a[i]), hi = std::max(hi, a[i]);
    std::memset(out, 0, 8);
    if (lo == hi) {
        out[0] = out[1] = uint8_t(lo);
    } else {
        out[0] = uint8_t(hi), out[1] = uint8_t(lo);
        int32_t bound[7];
        alphaBounds(lo, hi, bound);
        uint64_t bits = 0;
        for (int32_t i = 0; i < 16; i++) {
            uint64_t level = 0;
            for (int32_t j = 0; j < 7; j++) level += a[i] - lo >= bound[j];
            bits |= (level == 0 ? 1 : level == 7 ? 0 : 8 - level) << (3 * i);
        }
        for (int32_t b = 0; b < 6; b++) out[2 + b] = uint8_t(bits >> (8 * b));
    }
    encodeDxt1Block(pixels, rowBytes, out + 8);
}

#endif

bool encodeDxtBlocks(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t mode,
                     std::unique_ptr<uint8_t[]>* blocks, size_t* length, BackgroundThreadManager* pool) {
    if (!pixels || width <= 0 || height <= 0 || int64_t(rowBytes) < int64_t(width) * 4 || !blocks ||
        !length || (mode != 1 && mode != 2 && mode != 5))
        return false;
    std::call_once(gRegistered, [] { setBackgroundJobRoutine(kJobBlockEncodeBand, encodeBand); });
    const int32_t C = (width + 3) / 4, R = (height + 3) / 4;
    const int32_t units = mode == 5 ? 2 : 1;
    *length = size_t(C) * size_t(R) * size_t(units) * 8;
    blocks->reset(new (std::nothrow) uint8_t[*length]());
    if (!*blocks) return false;
    // Whole aligned blocks are read in place; anything else from a copy
    // whose added columns and rows repeat the last ones.
    std::vector<uint8_t> scratch;
    const uint8_t* in = pixels;
    int32_t stride = rowBytes;
    if (rowBytes % 16 || width % 4 || height % 4 || reinterpret_cast<uintptr_t>(pixels) % 16) {
        stride = C * 16;
        scratch.resize(size_t(stride) * size_t(R) * 4 + 16);
        uint8_t* base = scratch.data() + (16 - reinterpret_cast<uintptr_t>(scratch.data()) % 16) % 16;
        for (int32_t y = 0; y < R * 4; y++) {
            const uint8_t* from = pixels + size_t(std::min(y, height - 1)) * size_t(rowBytes);
            uint8_t* to = base + size_t(y) * size_t(stride);
            std::memcpy(to, from, size_t(width) * 4);
            for (int32_t x = width; x < C * 4; x++)
                std::memcpy(to + size_t(x) * 4, from + size_t(width - 1) * 4, 4);
        }
        in = base;
    }
    int32_t n = 1;
    if (pool && !pool->isDisabled())
        n = std::max(1, std::min({2 * pool->acquireIdle(kMaxBands, nullptr, 1), R, C, kMaxBands}));
    Band bands[kMaxBands];
    const int32_t share = R / n;
    for (int32_t i = 0; i < n; i++) {
        Band& b = bands[i];
        const int32_t first = i * share;
        b.blockRows = i == n - 1 ? R - first : share;
        b.blocksPerRow = C;
        b.units = units;
        b.out = blocks->get() + size_t(first) * size_t(C) * size_t(units) * 8;
        b.in = in + size_t(first) * 4 * size_t(stride);
        b.rowBytes = stride;
    }
    if (n == 1) {
        encodeBand(&bands[0]);
        return true;
    }
    int32_t left = n;
    while (left > 0) {
        BackgroundThread* threads[kMaxBands];
        const int32_t granted = pool->acquireIdle(left, threads, 1);
        for (int32_t i = 0; i < granted; i++) threads[i]->postJob(kJobBlockEncodeBand, &bands[--left]);
        if (left > 0) encodeBand(&bands[--left]);
        for (int32_t i = 0; i < granted; i++) threads[i]->waitIdle();
    }
    return true;
}

} // namespace player
