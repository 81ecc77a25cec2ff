#include "player/3d/texture/DxtEncoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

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

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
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

} // namespace

void encodeDxt1Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[8]) {
    int32_t px[16][3];
    for (int32_t i = 0; i < 16; i++) {
        const uint8_t* p = pixels + size_t(i / 4) * size_t(rowBytes) + size_t(i % 4) * 4;
        px[i][0] = p[0], px[i][1] = p[1], px[i][2] = p[2];
    }
    int32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (const auto& p : px)
        for (int c = 0; c < 3; c++) lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
    // Blue, then green, then red when strictly wider.
    int split = 0;
    if (hi[1] - lo[1] > hi[split] - lo[split]) split = 1;
    if (hi[2] - lo[2] > hi[split] - lo[split]) split = 2;
    const int32_t range = hi[split] - lo[split];
    int32_t P[3], Q[3];
    if (range <= 2) {
        for (int c = 0; c < 3; c++) P[c] = hi[c], Q[c] = lo[c];
    } else {
        const int32_t mid = (lo[split] + hi[split]) >> 1;
        int32_t lowMin[3] = {255, 255, 255}, highMax[3] = {0, 0, 0};
        int32_t lowSum[3] = {0, 0, 0}, highSum[3] = {0, 0, 0}, lowCount = 0, highCount = 0;
        for (const auto& p : px) {
            const bool upper = p[split] > mid;
            for (int c = 0; c < 3; c++) {
                if (upper)
                    highMax[c] = std::max(highMax[c], p[c]), highSum[c] += p[c];
                else
                    lowMin[c] = std::min(lowMin[c], p[c]), lowSum[c] += p[c];
            }
            (upper ? highCount : lowCount)++;
        }
        for (int c = 0; c < 3; c++) {
            if (range < 65) {
                P[c] = lowMin[c], Q[c] = highMax[c];
            } else {
                P[c] = lowSum[c] / std::max(lowCount, 1), Q[c] = highSum[c] / std::max(highCount, 1);
            }
        }
    }
    const uint16_t cP = pack565(P), cQ = pack565(Q);
    std::memset(out, 0, 8);
    if (cP == cQ) {
        put16(out, cP);
        return;
    }
    const int64_t d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    const int64_t length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const int64_t k = (-3LL * (1LL << 27)) / length;
    static constexpr uint32_t kIndex[4] = {0, 2, 3, 1};
    uint32_t indices = 0;
    for (int32_t i = 0; i < 16; i++) {
        const int64_t dot = (P[0] - px[i][0]) * d[0] + (P[1] - px[i][1]) * d[1] + (P[2] - px[i][2]) * d[2];
        const int64_t t = std::clamp<int64_t>((dot * k + (1LL << 26)) >> 27, 0, 3);
        indices |= kIndex[t] << (2 * i);
    }
    if (cQ < cP) {
        put16(out, cP), put16(out + 2, cQ);
    } else {
        put16(out, cQ), put16(out + 2, cP);
        indices ^= 0x55555555u;
    }
    out[4] = uint8_t(indices), out[5] = uint8_t(indices >> 8), out[6] = uint8_t(indices >> 16),
    out[7] = uint8_t(indices >> 24);
}

void encodeDxt5Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[16]) {
    int32_t a[16];
    int32_t lo = 255, hi = 0;
    for (int32_t i = 0; i < 16; i++) {
        a[i] = pixels[size_t(i / 4) * size_t(rowBytes) + size_t(i % 4) * 4 + 3];
        lo = std::min(lo, a[i]), hi = std::max(hi, a[i]);
    }
    std::memset(out, 0, 8);
    if (lo == hi) {
        out[0] = out[1] = uint8_t(lo);
    } else {
        out[0] = uint8_t(hi), out[1] = uint8_t(lo);
        static constexpr uint64_t kIndex[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        const int64_t s = (7LL << 20) / (hi - lo);
        uint64_t bits = 0;
        for (int32_t i = 0; i < 16; i++) {
            const int64_t j = ((a[i] - lo) * s + (1LL << 19)) >> 20;
            bits |= kIndex[std::clamp<int64_t>(j, 0, 7)] << (3 * i);
        }
        for (int32_t b = 0; b < 6; b++) out[2 + b] = uint8_t(bits >> (8 * b));
    }
    encodeDxt1Block(pixels, rowBytes, out + 8);
}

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
