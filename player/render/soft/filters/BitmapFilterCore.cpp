#include "player/render/soft/filters/BitmapFilterCore.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {

constexpr int32_t kMaxFilterBands = 15;

void runFilterBand(void* record) {
    auto* job = static_cast<FilterBandJob*>(record);
    if (!job->filter || job->destRect.isEmpty()) return;
    job->result = job->filter->applyRows(job->source, job->sourceRect, job->destination, job->destRect,
                                         job->boundsRect, *job->scale, job->extraSurface, job->extraRect);
}

void registerFilterBandRoutine() {
    static std::once_flag once;
    std::call_once(once, [] { setBackgroundJobRoutine(kJobFilterBand, &runFilterBand); });
}

// rect's rows [from, to) counted from its top.
SRECT rowsOf(const SRECT& rect, int32_t from, int32_t to) {
    return SRECT{rect.xmin, rect.xmax, rect.ymin + from, rect.ymin + to};
}

} // namespace

BitmapFilterCore::~BitmapFilterCore() {
    releaseGpuResources();
    // A GPU object made without a resource list is still the record's.
    delete gpuFilter_;
    gpuFilter_ = nullptr;
    kindWord_ = 0;
}

int32_t BitmapFilterCore::releaseGpuResources() {
    if (gpuFilter_ && owner()) {
        owner()->unlink(this);
        delete gpuFilter_;
        gpuFilter_ = nullptr;
    }
    return 0;
}

qvmplus::ScriptObject* BitmapFilterCore::toScriptObject(FilterScriptFactory* factory) const {
    return factory ? factory->makeFilterObject(clone()) : nullptr;
}

GpuFilter* BitmapFilterCore::getGpuFilter(GpuFilterFactory* factory) {
    if (gpuFilter_ || !factory) return gpuFilter_;
    gpuFilter_ = factory->createGpuFilter(*this);
    if (gpuFilter_)
        if (GPUResourceOwner* list = factory->resourceOwner()) list->adopt(this);
    return gpuFilter_;
}

float blurQualityFactor(int32_t quality) {
    static constexpr float kFactors[] = {
#include "player/blur/BlurQualitySpread.def"
    };
    if (quality < 0) return 0.0f;
    if (quality < int32_t(sizeof(kFactors) / sizeof(kFactors[0]))) return kFactors[quality];
    return float(quality / 2);
}

namespace {

double extentBase(double amount, double scale, int32_t quality) {
    const double scaled = (amount - 1) * scale + 1;
    return std::max(scaled, 1.0) * double(blurQualityFactor(quality)) + 1;
}

int32_t roundExtent(double v) {
    // Amounts from content files are unclamped: saturate.
    if (!(v < 2147483647.0)) return v != v ? 0 : 2147483647;
    return int32_t(std::lrint(v));
}

} // namespace

int32_t blurExtent(double amount, double scale, int32_t quality) {
    return roundExtent(extentBase(amount, scale, quality));
}

int32_t blurHalfExtent(double amount, double scale, int32_t quality) {
    return roundExtent(extentBase(amount, scale, quality) * 0.5);
}

int32_t runFilterBands(BitmapFilterCore& filter, BitmapSurface* source, const SRECT& sourceRect,
                       BitmapSurface* destination, const SRECT& destRect, const SRECT& boundsRect,
                       const FilterScale& scale, BitmapSurface* extraSurface, const SRECT& extraRect,
                       bool advanceExtra, const FilterBands& bands, int32_t* bandsUsed) {
    const int32_t rows = destRect.ymax - destRect.ymin;
    const int64_t area = int64_t(destRect.xmax - destRect.xmin) * int64_t(rows);
    BackgroundThread* threads[kMaxFilterBands];
    int32_t count = 0;
    CTGlobals* globals = destination ? destination->globals() : nullptr;
    BackgroundThreadManager* pool = globals ? globals->backgroundThreads : nullptr;
    if (pool && !pool->isDisabled() && rows > 1) {
        int32_t wanted = 0;
        if (bands.forcedBands > 0)
            wanted = std::min(bands.forcedBands, kMaxFilterBands);
        else if (area > bands.minimumArea && bands.player && bands.player->allowsThreadedRendering())
            wanted = kMaxFilterBands;
        // Never more bands than rows: every reserved thread gets work.
        wanted = std::min(wanted, rows - 1);
        if (wanted > 0) {
            registerFilterBandRoutine();
            count = pool->acquireIdle(wanted, threads, 0);
        }
    }
    if (bandsUsed) *bandsUsed = count + 1;
    if (count == 0)
        return filter.applyRows(source, sourceRect, destination, destRect, boundsRect, scale, extraSurface,
                                extraRect);
    FilterBandJob jobs[kMaxFilterBands];
    const int32_t bandRows = rows / (count + 1);
    for (int32_t i = 0; i < count; ++i) {
        FilterBandJob& job = jobs[i];
        job.filter = &filter;
        job.source = source;
        job.sourceRect = rowsOf(sourceRect, i * bandRows, (i + 1) * bandRows);
        job.destination = destination;
        job.destRect = rowsOf(destRect, i * bandRows, (i + 1) * bandRows);
        job.boundsRect = boundsRect;
        job.scale = &scale;
        job.extraSurface = extraSurface;
        job.extraRect = advanceExtra ? rowsOf(extraRect, i * bandRows, (i + 1) * bandRows) : extraRect;
        threads[i]->postJob(kJobFilterBand, &job);
    }
    const int32_t from = count * bandRows;
    int32_t result =
        filter.applyRows(source, rowsOf(sourceRect, from, sourceRect.ymax - sourceRect.ymin), destination,
                         rowsOf(destRect, from, rows), boundsRect, scale, extraSurface,
                         advanceExtra ? rowsOf(extraRect, from, extraRect.ymax - extraRect.ymin) : extraRect);
    for (int32_t i = 0; i < count; ++i) {
        threads[i]->waitIdle();
        if (!jobs[i].result) result = 0;
    }
    return result;
}

} // namespace player
