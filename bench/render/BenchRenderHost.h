// The render host of the renderer benchmarks: threaded rendering allowed,
// every bitmap size allowed, no telemetry and no surfaces of its own.
#pragma once

#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"

namespace player {

class BenchRenderHost : public RenderHost {
public:
    CTGlobals* globals() const override { return &globals_; }
    int32_t contentVersion() const override { return 13; }
    bool usesFloatMatrices() const override { return true; }
    bool allowsThreadedRendering() const override { return true; }
    bool isBitmapSizeAllowed(int32_t, int32_t) const override { return true; }
    void flagContentError() override {}
    bool contentErrorFlagged() const override { return false; }
    bool gpuEdgeSwitch() const override { return false; }
    BitmapSurface* createSurface(int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
    void postToPlayerWorker(WorkerJob*) override {}
    Telemetry* telemetry() const override { return nullptr; }

private:
    mutable CTGlobals globals_;
};

} // namespace player
