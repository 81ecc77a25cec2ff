#include "player/render/soft/raster/RasterTables.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "player/foundation/ThreadWaits.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/raster/DestinationRows.h"

namespace player {

namespace {

constexpr RasterTables kTables = {
    {storeRow16, storeRow32, storeRow32},
    {loadRow16, loadRow32, loadRow32},
    {paintSolid16, paintSolid32, paintSolid32},
};

std::once_flag gInitOnce;
std::atomic<int32_t> gBandCap{0};
std::atomic<bool> gVectorFlag{false};

} // namespace

const RasterTables& rasterTables() {
    return kTables;
}

void initRasterTables(RenderHost& host) {
    std::call_once(gInitOnce, [] {
        initUnpremultiplyReciprocals();
        gBandCap.store(std::min(cpuCount(), 15), std::memory_order_relaxed);
        gVectorFlag.store(true, std::memory_order_relaxed);
        setUseVectorKernels(true);
        registerFillKinds();
    });
    host.markRasterTablesReady();
}

int32_t rasterBandCap() {
    return gBandCap.load(std::memory_order_relaxed);
}

bool rasterVectorFlag() {
    return gVectorFlag.load(std::memory_order_relaxed);
}

void setRasterVectorFlag(bool on) {
    gVectorFlag.store(on, std::memory_order_relaxed);
}

} // namespace player
