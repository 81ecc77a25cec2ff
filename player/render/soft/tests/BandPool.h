// A pool of band threads for a raster scene's globals, so that banded
// paints run on real threads.
#pragma once

#include <memory>

#include "RasterFixture.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"

namespace player {

// A pool of sixteen band threads for a scene's or a host's globals (its
// threads stand on the collector's heap).
struct BandPool {
    explicit BandPool(RasterScene& scene) : BandPool(scene.host.globals()) {}
    explicit BandPool(CTGlobals* g) : globals(g) {
        if (!HXgc::GCHeap::instance()) {
            HXgc::GCHeapConfig config;
            config.initialPages = 256;
            HXgc::GCHeap::init(config);
            ownsHeap = true;
        }
        pool = std::make_unique<BackgroundThreadManager>(lock, 16);
        globals->backgroundThreads = pool.get();
    }
    ~BandPool() {
        globals->backgroundThreads = nullptr;
        pool.reset();
        if (ownsHeap) HXgc::GCHeap::destroy();
    }
    bool ownsHeap = false;
    CTGlobals* globals;
    HXgc::GCSpinLock lock;
    std::unique_ptr<BackgroundThreadManager> pool;
};

} // namespace player
