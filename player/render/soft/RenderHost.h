// What the software renderer needs of the player: its settings and content
// version, surfaces made through the view, the player's job worker and the
// telemetry sink. The player core implements it; the renderer's tests drive
// it with a host of their own.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/soft/bitmap/BitmapCache.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace HXgc {
class GC;
}

namespace player {

class BitmapDataCore;
class BitmapMemoryHook;
class GradRampHashTable;
class ImageBuilder;
class Telemetry;
class WorkerJob;

class RenderHost : public SurfaceOwner {
public:
    // Flags of createSurface.
    static constexpr uint32_t kCreateCpuPixels = 0x100;    // filters, cached surfaces
    static constexpr uint32_t kCreateBitmapData = 0x10100; // bitmap data (plus 1 for the caller's flag)
    static constexpr uint32_t kCreateGpuCopy = 1024;

    ~RenderHost() override = default;

    // The content-file version of the root movie; 0 while closing.
    virtual int32_t contentVersion() const = 0;
    // Whether display matrices are kept in float form.
    virtual bool usesFloatMatrices() const = 0;
    // Whether paints, filters and copies may be split into bands.
    virtual bool allowsThreadedRendering() const = 0;
    // Whether a bitmap of this size is accepted for the content version.
    virtual bool isBitmapSizeAllowed(int32_t width, int32_t height) const = 0;
    // Marks the content as malformed; rendering stops on it.
    virtual void flagContentError() = 0;
    virtual bool contentErrorFlagged() const = 0;
    // Edges kept in drawing orientation without splitting (GPU shapes).
    virtual bool gpuEdgeSwitch() const = 0;
    // A new surface through the view's display context or, with
    // kCreateCpuPixels, through the view client; null when neither can.
    virtual BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) = 0;
    // A surface on the heap owned by this host when the size is accepted
    // and its pixels could be allocated; null otherwise.
    BitmapSurface* newCheckedCpuSurface(int32_t width, int32_t height, int32_t format) {
        if (width <= 0 || height <= 0 || !isBitmapSizeAllowed(width, height)) return nullptr;
        auto* surface = new CpuBitmapSurface(this, width, height, format);
        if (!surface->hasPixels()) {
            delete surface;
            return nullptr;
        }
        return surface;
    }
    // Queues a job on the player's worker: it runs on a worker thread and
    // completes later on the main thread.
    virtual void postToPlayerWorker(WorkerJob* job) = 0;
    // The telemetry sink, or null.
    virtual Telemetry* telemetry() const = 0;

    // The player's cache of decoded pixels; the frame loop ticks it once
    // per frame.
    BitmapCache& bitmapCache() { return bitmapCache_; }
    // What decodes image tags into stores; null decodes nothing.
    virtual ImageBuilder* imageBuilder() { return nullptr; }
    // Whether every video frame is converted into a freshly allocated store.
    virtual bool wantsFreshVideoStore() const { return false; }
    // The collector that the pixels of bitmap data objects are charged to
    // as external memory, or null.
    virtual HXgc::GC* collector() const { return nullptr; }
    // What hears about the memory of bitmap data objects, or null.
    virtual BitmapMemoryHook* bitmapMemoryHook() const { return nullptr; }
    // The anti-alias sample factor of the player's display list.
    virtual int32_t displaySampleFactor() const { return 1; }
    // The compatibility switches of the running script code.
    virtual uint32_t compatibilityFlags() const { return 0; }
    // Lends allocator set index (0 for main raster contexts, i + 1 for band
    // i): runs sized for aaFactor, active edges and scratch bytes, made on
    // first use and kept by the host. Nulls for an index outside 0..15.
    void bandAllocators(int32_t index, RRunAllocator*& runs, TempAlloc*& temp, RActiveEdgeAllocator*& edges,
                        int32_t aaFactor) {
        if (!bandSets_) bandSets_ = std::make_unique<BandAllocators>();
        const BandAllocatorSet set = bandSets_->lend(index, aaFactor);
        runs = set.runs;
        temp = set.temp;
        edges = set.activeEdges;
    }

    // The gradient ramps shared by this player's gradient fills.
    GradRampHashTable& gradientRamps();
    // The same table, for a fill that holds on to its ramp: the table stays
    // while a fill built under this host does, even past the host.
    const std::shared_ptr<GradRampHashTable>& sharedGradientRamps();

    // Set by initRasterTables.
    bool rasterTablesReady() const { return rasterTablesReady_; }
    void markRasterTablesReady() { rasterTablesReady_ = true; }

private:
    bool rasterTablesReady_ = false;
    BitmapCache bitmapCache_;
    std::unique_ptr<BandAllocators> bandSets_;
    std::shared_ptr<GradRampHashTable> gradientRamps_;
};

} // namespace player
