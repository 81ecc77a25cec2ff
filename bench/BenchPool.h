// The background pool that one benchmark run shares: a thread for every
// processor, each running (its threads run in heap frames, so the page heap
// comes first), made by the first caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "gc/GCHeap.h"
#include "gc/GCSpinLock.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"

namespace benchsupport {

inline player::BackgroundThreadManager& backgroundPool() {
    static player::BackgroundThreadManager* made = [] {
        if (!HXgc::GCHeap::instance()) {
            HXgc::GCHeapConfig config;
            config.initialPages = 256;
            HXgc::GCHeap::init(config);
        }
        static HXgc::GCSpinLock lock;
        auto* p = new player::BackgroundThreadManager(lock, int32_t(std::thread::hardware_concurrency()));
        for (int i = 0; i < p->count(); ++i)
            while (!p->thread(i)->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return p;
    }();
    return *made;
}

} // namespace benchsupport
