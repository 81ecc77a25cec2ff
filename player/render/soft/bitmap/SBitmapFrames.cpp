// Stores fed from video and camera frames: a view of an external source
// (format 6), or frames converted into 32-bit pixels, in bands on the
// background pool when the player allows it.
#include <mutex>

#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/ConversionBand.h"
#include "player/render/soft/bitmap/FrameObject.h"
#include "player/render/soft/bitmap/FrameSourceListener.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/VideoFrame.h"
#include "player/render/soft/bitmap/VideoFrameSource.h"

namespace player {

namespace {

constexpr int32_t kMaxBands = 15;
constexpr int32_t kMinBandRows = 64;

// The record of one band of frame conversion.
struct FrameBandJob : ConversionBand {
    VideoFrame* frame;
    uint8_t* data;
    int32_t rowBytes;
    int32_t width;
    const uint32_t* conversion;
    int32_t start;
    int32_t end;

    FrameBandJob() = default;
    FrameBandJob(VideoFrame* f, uint8_t* d, int32_t r, int32_t w, const uint32_t* c, int32_t s, int32_t e)
        : frame(f), data(d), rowBytes(r), width(w), conversion(c), start(s), end(e) {
        run = [](ConversionBand* band) {
            auto* job = static_cast<FrameBandJob*>(band);
            job->frame->convertRows(job->data, job->rowBytes, job->width, job->conversion, job->start,
                                    job->end);
        };
    }
};

void runConversionBand(void* record) {
    auto* band = static_cast<ConversionBand*>(record);
    if (band && band->run) band->run(band);
}

} // namespace

void registerConversionBandJob() {
    static std::once_flag once;
    std::call_once(once, [] { setBackgroundJobRoutine(kJobColorConversionBand, &runConversionBand); });
}

int32_t SBitmapCore::setVideoSource(RenderHost* /*host*/, VideoFrameSource* source,
                                    FrameSourceListener* node) {
    const int32_t w = source ? source->frameWidth() : 0;
    const int32_t h = source ? source->frameHeight() : 0;
    if (w != width_ || h != height_ || !cacheItem_) {
        releaseBits(true);
        allocateBits(kBitmapExternal, w, h, nullptr, false, false);
        frameSizeChanged_ = true;
    }
    setSource(source);
    if (node) node->frameSourceChanged(this, source);
    return 1;
}

int32_t SBitmapCore::copyFromFrameSource(RenderHost* /*host*/, FrameObject* frameObject,
                                         FrameSourceListener* node) {
    if (!frameObject) return 0;
    const int32_t w = frameObject->width();
    const int32_t h = frameObject->height();
    VideoFrameSource* source = node && node->wantsCopiedPixels() ? nullptr : frameObject->externalSource();
    const int32_t format = source ? kBitmapExternal : kBitmapArgb32;
    // A change between a source and copied pixels reallocates too: a
    // format-6 store has no memory to copy into.
    if (w != width_ || h != height_ || !cacheItem_ || format != format_) {
        releaseBits(true);
        allocateBits(format, w, h, nullptr, false, false);
        frameSizeChanged_ = true;
    }
    if (source) {
        setSource(source);
        if (node) node->frameSourceChanged(this, source);
        return 1;
    }
    lockBits(1);
    if (data_) frameObject->copyPixels(data_, rowBytes_, w, h);
    unlockBits();
    return 1;
}

int32_t SBitmapCore::copyFromVideoFrame(RenderHost* host, VideoFrame* frame) {
    if (!frame) return 0;
    const int32_t w = frame->width, h = frame->height;
    if (w != width_ || h != height_ || (host && host->wantsFreshVideoStore()) || surfaceBacked_ || !bits_) {
        releaseBits(true);
        allocateBits(kBitmapArgb32, w, h, nullptr, false, false);
        frameSizeChanged_ = true;
    }
    hasAlpha_ = frame->alphaKind == VideoFrame::kAlphaTransparent;
    for (int32_t i = 0; i < 6; ++i) frameConversion_[i] = frame->conversion[i];
    lockBits(1);
    if (data_) convertFrameInBands(host, frame);
    invalidateLevels(0, w - 1, 0, h - 1);
    unlockBits();
    frame->releaseUse();
    return 1;
}

void SBitmapCore::convertFrameInBands(RenderHost* host, VideoFrame* frame) {
    BackgroundThreadManager* pool = nullptr;
    if (host && host->allowsThreadedRendering() && host->globals()) pool = host->globals()->backgroundThreads;
    BackgroundThread* threads[kMaxBands];
    FrameBandJob jobs[kMaxBands];
    int32_t posted = 0;
    int32_t bandRows = height_;
    if (pool) {
        // Count first, then take only the threads that get a band: a taken
        // thread must be given work before it can be waited for.
        const int32_t idle = pool->acquireIdle(kMaxBands, nullptr, 0);
        int32_t bands = idle;
        bandRows = height_ / (idle + 1);
        if (bandRows < kMinBandRows) {
            bandRows = kMinBandRows;
            bands = (height_ + kMinBandRows - 1) / kMinBandRows - 1;
            if (bands > idle) bands = idle;
        }
        if (bands > 0) posted = pool->acquireIdle(bands, threads, 0);
        registerConversionBandJob();
        for (int32_t i = 0; i < posted; ++i) {
            jobs[i] = FrameBandJob(frame, data_, rowBytes_, width_, frameConversion_, i * bandRows,
                                   (i + 1) * bandRows);
            threads[i]->postJob(kJobColorConversionBand, &jobs[i]);
        }
    }
    frame->convertRows(data_, rowBytes_, width_, frameConversion_, posted * bandRows, height_);
    for (int32_t i = 0; i < posted; ++i) threads[i]->waitIdle();
}

} // namespace player
