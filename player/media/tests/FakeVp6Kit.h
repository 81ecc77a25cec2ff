// A VP6 kit that hands out a flat picture of a set size and records what
// the adapter asks of it. Headers of this kit: byte 0's top bit set for an
// inter frame, then the macroblock rows and columns.
#pragma once

#include <cstdint>
#include <vector>

#include "host/codeckits/VideoKits.h"

namespace player {

struct FakeVp6 {
    int32_t width = 320, height = 240;
    int32_t decodeResult = 0;
    int32_t decodes = 0;
    int32_t fixedCalls = 0, automaticCalls = 0, lastFixed = -1, lastBudget = -1;
    bool alpha = false;
    const uint8_t* alphaSeen = nullptr;
    int32_t alphaStrideSeen = -1;
    std::vector<uint8_t> y, c;
};
inline FakeVp6* gFakeVp6 = nullptr;

inline const hostcodeckits::Vp6Kit& fakeVp6Kit() {
    using hostcodeckits::VideoKitPicture;
    static const hostcodeckits::Vp6Kit kit = {
        [] {},
        [] { return reinterpret_cast<hostcodeckits::Vp6KitInstance*>(gFakeVp6); },
        [](hostcodeckits::Vp6KitInstance*) {},
        [](hostcodeckits::Vp6KitInstance*, const uint8_t*, int32_t) {
            ++gFakeVp6->decodes;
            return gFakeVp6->decodeResult;
        },
        [](hostcodeckits::Vp6KitInstance*, VideoKitPicture* out, void* sink,
           hostcodeckits::VideoKitRowCallback cb, const uint8_t* alpha, int32_t alphaStride) {
            FakeVp6& f = *gFakeVp6;
            f.y.assign(size_t(f.width) * f.height, 100);
            f.c.assign(size_t(f.width) * f.height / 4, 128);
            out->planes[0] = f.y.data();
            out->planes[1] = f.c.data();
            out->planes[2] = f.c.data();
            out->planes[3] = alpha;
            out->strides[0] = f.width;
            out->strides[1] = out->strides[2] = f.width / 2;
            out->strides[3] = alphaStride;
            out->width = f.width;
            out->height = f.height;
            f.alphaSeen = alpha;
            f.alphaStrideSeen = alphaStride;
            if (cb) cb(sink, *out, 0, out->height);
            return 0;
        },
        [](const uint8_t* data, int32_t length, int32_t* rows, int32_t* columns) {
            if (length < 3 || (data[0] & 0x80)) return -1;
            *rows = data[1];
            *columns = data[2];
            return 0;
        },
        [](hostcodeckits::Vp6KitInstance*, bool alpha) { gFakeVp6->alpha = alpha; },
        [](hostcodeckits::Vp6KitInstance*, int32_t level) {
            ++gFakeVp6->fixedCalls;
            gFakeVp6->lastFixed = level;
        },
        [](hostcodeckits::Vp6KitInstance*, int32_t budget) {
            ++gFakeVp6->automaticCalls;
            gFakeVp6->lastBudget = budget;
        },
    };
    return kit;
}

} // namespace player
