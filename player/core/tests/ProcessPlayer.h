// A collector and a headless player for code that keeps one player for a
// whole process or benchmark run (fuzz targets, benchmarks): the process's
// heap made on first use, and a collector that waits for 100,000 pages, so
// that a run measures or explores the player, not its collections.
#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"

namespace player::testing {

inline HXgc::GC* newRunCollector() {
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 1024;
        HXgc::GCHeap::init(config);
    }
    HXgc::GCConfig settings;
    settings.lowerLimitPages = 100000;
    HXgc::GC* gc = nullptr;
    HXgc::HeapEnterFrame frame;
    frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance(), settings); });
    return gc;
}

// The process's one headless player, made on first use.
inline HeadlessPlayer* processHeadlessPlayer() {
    static HeadlessPlayer* made = [] {
        static CTGlobals globals;
        return new HeadlessPlayer(&globals, newRunCollector());
    }();
    return made;
}

} // namespace player::testing
