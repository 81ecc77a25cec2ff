// The render host of the renderer's tests: its own platform globals, fixed
// settings, CPU surfaces, and the jobs posted to it kept for the test to run.
#pragma once

#include <vector>

#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {

class TestRenderHost : public RenderHost {
public:
    CTGlobals* globals() const override { return &globals_; }
    int32_t contentVersion() const override { return version; }
    bool usesFloatMatrices() const override { return floatMatrices; }
    bool allowsThreadedRendering() const override { return threaded; }
    bool isBitmapSizeAllowed(int32_t width, int32_t height) const override {
        return width > 0 && height > 0 && int64_t(width) * height <= maxPixels;
    }
    void flagContentError() override { contentError = true; }
    bool contentErrorFlagged() const override { return contentError; }
    bool gpuEdgeSwitch() const override { return gpuEdges; }
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override {
        if (!(flags & kCreateCpuPixels) || !isBitmapSizeAllowed(width, height)) return nullptr;
        return new CpuBitmapSurface(this, width, height, format);
    }
    void postToPlayerWorker(WorkerJob* job) override { postedJobs.push_back(job); }
    Telemetry* telemetry() const override { return nullptr; }

    int32_t version = 13;
    bool floatMatrices = true;
    bool threaded = true;
    bool gpuEdges = false;
    bool contentError = false;
    int64_t maxPixels = 0x1000000;
    std::vector<WorkerJob*> postedJobs;

private:
    mutable CTGlobals globals_;
};

} // namespace player
