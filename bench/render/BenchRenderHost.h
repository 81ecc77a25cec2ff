// The render host of the renderer benchmarks: every positive bitmap size
// allowed, no telemetry; threaded rendering as `threaded` says, and heap
// surfaces made on request when `makesSurfaces` is set.
#pragma once

#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {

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

} // namespace player
