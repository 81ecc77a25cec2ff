// The render host of the renderer benchmarks: every positive bitmap size
// allowed, no telemetry; threaded rendering as `threaded` says, and heap
// surfaces made on request when `makesSurfaces` is set.
#pragma once

#include <cstdint>

#include "gc/GCHeap.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {

// The collector's heap, which band threads need, made once for a benchmark.
inline void ensureBenchHeap() {
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
    }
}

class BenchRenderHost : public RenderHost {
public:
    explicit BenchRenderHost(bool threadedRendering = true, bool surfaces = false)
        : threaded(threadedRendering), makesSurfaces(surfaces) {}
    CTGlobals* globals() const override { return &globals_; }
    int32_t contentVersion() const override { return 13; }
    bool usesFloatMatrices() const override { return true; }
    bool allowsThreadedRendering() const override { return threaded; }
    bool isBitmapSizeAllowed(int32_t w, int32_t h) const override { return w > 0 && h > 0; }
    void flagContentError() override {}
    bool contentErrorFlagged() const override { return false; }
    bool gpuEdgeSwitch() const override { return false; }
    BitmapSurface* createSurface(int32_t w, int32_t h, int32_t format, uint32_t) override {
        return makesSurfaces ? new CpuBitmapSurface(this, w, h, format) : nullptr;
    }
    void postToPlayerWorker(WorkerJob*) override {}
    Telemetry* telemetry() const override { return nullptr; }

    bool threaded;
    bool makesSurfaces;

private:
    mutable CTGlobals globals_;
};

// A 32-bit FNV-1a hash of a locked surface's pixel rows, reported beside a
// renderer benchmark's time so that a change meant only for speed can be
// seen to keep every byte of the picture.
inline double pictureHash(BitmapSurface& surface) {
    uint32_t h = 2166136261u;
    const uint8_t* pixels = surface.pixels();
    if (!pixels) return 0;
    const int64_t rowBytes = surface.rowBytes(), bytes = int64_t(surface.width()) * 4;
    for (int32_t y = 0; y < surface.height(); ++y)
        for (int64_t i = 0; i < bytes; ++i) h = (h ^ pixels[y * rowBytes + i]) * 16777619u;
    return double(h);
}

} // namespace player
