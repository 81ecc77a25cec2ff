#include "player/media/VideoCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/PlayerTrace.h"
#include "player/media/ColorConverter.h"
#include "player/media/ScreenVideoCodec.h"
#include "player/media/SparkVideoCodec.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/media/Vp6VideoCodec.h"
#include "player/render/soft/bitmap/ConversionBand.h"

namespace player {

namespace {

constexpr int32_t kStateDecodeNext = 0;
constexpr int32_t kStatePlaying = 1;
constexpr int32_t kStateStopped = 2;
constexpr int32_t kStateStoppedShown = 3;

bool playing(int32_t state) {
    return state == kStateDecodeNext || state == kStatePlaying;
}

struct Coefficients {
    double kr, kb;
};

Coefficients coefficientsOfType(int32_t type) {
    switch (type) {
    case 1:
        return {0.2126, 0.0722};
    case 2:
        return {0.212, 0.087};
    case 3:
        return {0.3, 0.11};
    default:
        return {0.299, 0.114};
    }
}

void multiply(const double a[9], const double b[9], double out[9]) {
    double r[9];
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::copy(r, r + 9, out);
}

// RGB to XYZ of the EBU, BT.709 and SMPTE-C primaries, and XYZ to BT.709 RGB.
constexpr double kPrimariesEbu[9] = {0.4306, 0.3415, 0.1783, 0.222, 0.7066, 0.0713, 0.0202, 0.1296, 0.9391};
constexpr double kPrimaries709[9] = {0.4125, 0.3576, 0.1804, 0.2127, 0.7152, 0.0722, 0.0193, 0.1192, 0.9503};
constexpr double kPrimariesSmpteC[9] = {0.3936, 0.3652, 0.1916, 0.2124, 0.701,
                                        0.0865, 0.0187, 0.1119, 0.9582};
constexpr double kXyzTo709[9] = {3.2405, -1.5371, -0.4985, -0.9683, 1.876, 0.0416, 0.0556, -0.204, 1.0572};

// One band of a YUV to bitmap conversion on a pool thread.
struct YuvBandJob : ConversionBand {
    const VideoCodec* codec = nullptr;
    const VideoDecoderHandle* picture = nullptr;
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t first = 0;
    int32_t end = 0;
};

} // namespace

// The band routine needs the protected converter.
struct VideoCodecBands {
    static void run(ConversionBand* band) {
        auto* job = static_cast<YuvBandJob*>(band);
        job->codec->convertBand(job->picture, job->pixels, job->stride, job->width, job->first, job->end);
    }
};

VideoCodec::VideoCodec(VideoCodecHost* host, int32_t ownerValue)
    : host_(host), ownerValue_(ownerValue), bitmap_(nullptr) {
    playState_.state = kStatePlaying;
    playState_.pending = kStatePlaying;
    counting_ = true;
    if (host_) host_->videoStarted(1);
    setColourMatrix(0, false);
}

VideoCodec::~VideoCodec() {
    for (PlaneBuffer& plane : planes_) {
        delete[] plane.pointer;
        plane = PlaneBuffer{};
    }
    releaseSurfaces();
    releaseTexture();
    releaseHardwareDecoder();
    playState_.state = kStateStopped;
    if (counting_ && host_) host_->videoStarted(0);
    counting_ = false;
}

void VideoCodec::dropRef() {
    if (refCount_.fetch_sub(1) == 1) delete this;
}

// ---- Play state

void VideoCodec::setPlayState(int32_t a, int32_t b) {
    const int32_t next = a == 1 ? (b ? kStateDecodeNext : kStatePlaying) : kStateStopped;
    if (playState_.deferred) {
        playState_.pending = next;
        return;
    }
    if (playing(playState_.state)) {
        playState_.state = next;
        if (!playing(next) && counting_) {
            counting_ = false;
            if (host_) host_->videoStarted(0);
        }
    } else if (playing(next)) {
        playState_.state = next;
        if (!counting_) {
            counting_ = true;
            if (host_) host_->videoStarted(1);
        }
    } else {
        // A stop of a stopped video is a seek of it: the picture of the
        // frame it is sent to shows once more.
        playState_.state = kStateStopped;
    }
}

void VideoCodec::suspend() {
    if (playState_.deferred) return;
    playState_.pending = playState_.state;
    if (counting_) {
        counting_ = false;
        if (host_) host_->videoStarted(0);
    }
    playState_.state = kStateStopped;
    playState_.deferred = true;
}

void VideoCodec::resume() {
    if (!playState_.deferred) return;
    playState_.deferred = false;
    playState_.state = playing(playState_.pending) ? kStateDecodeNext : kStateStopped;
    if (playing(playState_.state) && !counting_) {
        counting_ = true;
        if (host_) host_->videoStarted(1);
    }
}

bool VideoCodec::decodeGate(SObject* node, const uint8_t* data, int32_t size) {
    switch (playState_.state) {
    case kStateDecodeNext:
        if (!isKeyFrame(node, data, size)) return false;
        playState_.state = kStatePlaying;
        return true;
    case kStateStoppedShown:
        if (!host_ || !host_->pausedForVideo()) return false;
        return isKeyFrame(node, data, size);
    default:
        return true;
    }
}

void VideoCodec::markFrameShown(bool shown) {
    if (playState_.state == kStateStopped && shown) playState_.state = kStateStoppedShown;
}

// ---- Plane buffers

uint8_t* VideoCodec::planeBuffer(size_t size, int32_t index) {
    if (index < 0 || index >= kPlaneBuffers) return nullptr;
    PlaneBuffer& plane = planes_[index];
    if (plane.pointer && plane.size >= size) return plane.pointer;
    delete[] plane.pointer;
    plane = PlaneBuffer{};
    plane.pointer = new (std::nothrow) uint8_t[size ? size : 1];
    if (plane.pointer) plane.size = size;
    return plane.pointer;
}

bool VideoCodec::planeParametersChanged(int32_t a, int32_t b, int32_t index) {
    if (index < 0 || index >= kPlaneBuffers) return true;
    PlaneBuffer& plane = planes_[index];
    if (a != -1 && plane.first == a && plane.second >= b) return false;
    plane.first = a;
    plane.second = b;
    return true;
}

// ---- Colour matrix

void VideoCodec::conversionMatrix(int32_t type, bool fullRange, double out[9]) {
    const Coefficients k = coefficientsOfType(type);
    const double y = fullRange ? 1.0 : 1.1643835;
    const double c = fullRange ? 1.0 : 1.1383928571428572;
    const double blue = c * (2.0 - 2.0 * k.kb), red = c * (2.0 - 2.0 * k.kr);
    const double g = 1.0 - k.kr - k.kb;
    const double gCb = g != 0.0 ? -k.kb * blue / g : 0.0;
    const double gCr = g != 0.0 ? -k.kr * red / g : 0.0;
    const double m[9] = {y, blue, 0.0, y, gCb, gCr, y, 0.0, red};
    std::copy(m, m + 9, out);
}

void VideoCodec::frameColourMatrix(int32_t type, bool fullRange, float out[9]) {
    double m[9];
    conversionMatrix(type, fullRange, m);
    if (type == 0)
        multiply(m, kPrimariesEbu, m);
    else if (type == 1)
        multiply(m, kPrimaries709, m);
    else if (type == 2 || type == 3)
        multiply(m, kPrimariesSmpteC, m);
    multiply(m, kXyzTo709, m);
    for (int32_t i = 0; i < 9; ++i) out[i] = float(m[i]);
}

void VideoCodec::setColourMatrix(int32_t type, bool fullRange) {
    frameColourMatrix(type, fullRange, colourMatrix_);
    matrixType_ = type;
    fullRange_ = fullRange;
    lumaOffset_ = fullRange ? 0 : 16;
}

int32_t VideoCodec::colourFlags() const {
    return (matrixType_ >= 0 && matrixType_ <= 3 ? matrixType_ : 0) | (fullRange_ ? 0x10 : 0);
}

int32_t VideoCodec::colourSpaceIndex() const {
    int32_t type = matrixType_;
    bool full = fullRange_;
    if (hardwareDecoder_) {
        type = hardwareDecoder_->colourType();
        full = hardwareDecoder_->fullRange();
    }
    if (type < 0 || type > 3) return 5;
    return type + (full ? 16 : 0);
}

// ---- Decoder choice

void VideoCodec::chooseDecoder(SObject* node, int32_t codec) {
    VideoDisplayContext* context = host_ ? host_->videoDisplayContext(node) : nullptr;
    void* entry = host_ ? host_->stageVideoEntry(node) : nullptr;
    if (context && entry) {
        HardwareVideoDecoder* found = context->stageVideoDecoder(codec, 1);
        if (!found) found = context->stageVideoDecoder(codec, 0);
        if (found) {
            releaseHardwareDecoder();
            hardwareDecoder_ = found;
            if (VideoSurface* surface = found->outputSurface()) {
                host_->setStageVideoPlane(entry, surface);
                host_->setStageVideoDirty(node);
                stateDirty_ = true;
                releaseTexture();
            } else {
                releaseHardwareDecoder();
            }
        }
    }
    if (!hardwareDecoder_ && host_) {
        HardwareVideoDecoder* found = nullptr;
        if (context) {
            found = context->hardwareDecoder(codec, 1);
            if (!found) found = context->hardwareDecoder(codec, 0);
        }
        if (!found) found = host_->viewClientDecoder(codec, 1);
        if (!found) found = host_->viewClientDecoder(codec, 0);
        hardwareDecoder_ = found;
    }
    if (hardwareDecoder_)
        traceLog(1, "INFO: HW decoder(%d) has been enabled\r\n", codec);
    else
        traceLog(1, "INFO: SW decoder(%d) has been enabled\r\n", codec);
}

int32_t VideoCodec::releaseHardwareDecoder() {
    HardwareVideoDecoder* decoder = hardwareDecoder_;
    hardwareDecoder_ = nullptr;
    delete decoder;
    return 0;
}

bool VideoCodec::isLargeFrame(int32_t width, int32_t height, SObject* node) {
    if (host_ && host_->stageVideoEntry(node)) return true;
    if (hardwareDecoder_) {
        const int32_t answer = hardwareDecoder_->largeFrameAnswer();
        if (answer == 2) return largeFrame_ = false;
        if (answer == 3) return largeFrame_ = true;
        if (answer != 1) return largeFrame_;
    }
    const int64_t area = host_ ? int64_t(host_->stageWidth()) * host_->stageHeight() : 0;
    largeFrame_ = int64_t(width) * height > area + area / 10;
    return largeFrame_;
}

// ---- Surfaces

void VideoCodec::releaseSurfaces() {
    bitmap_.setFrameSink(nullptr);
    sinkAside_ = false;
    delete rgbSurface_;
    rgbSurface_ = nullptr;
    delete yuvSurface_;
    yuvSurface_ = nullptr;
}

void VideoCodec::releaseTexture() {
    delete yuvTexture_;
    yuvTexture_ = nullptr;
}

void VideoCodec::updateSurface(SObject* node, int32_t width, int32_t height, bool gpu, bool alpha,
                               int32_t format, const SRECT* clip, int32_t extraA, int32_t extraB) {
    (void)clip;
    (void)extraA;
    (void)extraB;
    if (!node) return;
    if (width > kMaxVideoSide || height > kMaxVideoSide || width < 0 || height < 0) {
        if (bitmap_.bits()) bitmap_.releaseBits(true);
        return;
    }
    firstUpdate_ = false;
    void* entry = host_ ? host_->stageVideoEntry(node) : nullptr;
    VideoDisplayContext* context = host_ ? host_->videoDisplayContext(node) : nullptr;

    if (gpu && context && !entry && !gpuFailed_ && !bitmapFallback_ && context->kind() == 2) {
        if (bitmap_.bits()) {
            // Fills made over the pixels go with them (the fill's hold on
            // this decoder is not its last while this runs).
            ++refCount_;
            node->freeContent();
            --refCount_;
        }
        bitmap_.releaseBits(true);
        bitmap_.allocateBits(kBitmapExternal, width, height, nullptr, false, true);
        node->setVideoFrame(&bitmap_);
        node->invalidate(0);
        // A sink of another size, of a context that went, or whose texture
        // cannot take an alpha frame, is made again.
        auto stale = [&](VideoSurface* s) {
            return s && (s->width() != width || s->height() != height || !s->isValid() ||
                         (alpha && !s->textureValid()));
        };
        if (stale(rgbSurface_) || stale(yuvSurface_)) releaseSurfaces();
        auto showSink = [&] {
            sinkAside_ = false;
            VideoSurface* sink = keptSink();
            bitmap_.setFrameSink(sink ? sink->frameSink() : nullptr);
            bitmap_.setHasAlpha(alpha);
            bitmapAlpha_ = alpha;
            if (renderStatePending_) dispatchRenderState(node, entry);
        };
        if (rgbSurface_ || yuvSurface_ || width == 0 || height == 0) {
            showSink();
            return;
        }
        uint32_t flags = alpha ? 0x9000u : 0x1000u;
        if (hardwareDecoder_ && hardwareDecoder_->drawsItself()) flags = 0;
        rgbSurface_ = context->createRgbSurface(width, height, flags);
        if (!rgbSurface_) yuvSurface_ = context->createYuvSurface(width, height, flags);
        if (rgbSurface_ || yuvSurface_) {
            showSink();
            return;
        }
        // The context cannot hold the frame: the bitmap road from now on.
        gpuFailed_ = gpuFailedAgain_ = true;
        bitmap_.releaseBits(true);
    }
    // Pixels for a while (a draw of the video into a bitmap, a fallback) on
    // a context that still draws through the sinks: they stay for the next
    // frame the GPU shows, only the bitmap no longer shows them.
    if (context && !entry && !gpuFailed_ && context->kind() == 2 && keptSink()) {
        bitmap_.setFrameSink(nullptr);
        sinkAside_ = true;
    } else {
        releaseSurfaces();
    }

    if (entry && !alpha && !textureFailed_) {
        if (yuvTexture_) {
            if (yuvTexture_->width() != width || yuvTexture_->height() != height) {
                if (yuvTexture_->resize(width, height)) {
                    yuvTexture_->uploadColourMatrix(colourMatrix_, float(lumaOffset_), colourFlags());
                } else {
                    host_->setStageVideoPlane(entry, nullptr);
                    releaseTexture();
                    textureFailed_ = true;
                }
            }
        } else if (!(hardwareDecoder_ && hardwareDecoder_->drawsItself()) && context) {
            VideoTexture* texture = context->createYuvTexture();
            if (texture && texture->resize(width, height)) {
                texture->uploadColourMatrix(colourMatrix_, float(lumaOffset_), colourFlags());
                yuvTexture_ = texture;
                host_->setStageVideoPlane(entry, texture);
            } else {
                delete texture;
                textureFailed_ = true;
            }
            stateDirty_ = true;
        }
    }

    // A GPU-backed placeholder only where a GPU draws it: with the GPU given
    // up, or none there, the frame needs real pixels.
    const bool gpuDraws = gpu && context && context->kind() == 2 && !gpuFailed_ && !bitmapFallback_;
    gpu = gpuDraws || (gpu && yuvTexture_);
    const bool external = bitmap_.format() == kBitmapExternal;
    const bool recreate = ((!external || alpha) && !bitmap_.bits()) || bitmap_.width() != width ||
                          bitmap_.height() != height || (external && !gpu) || alpha != bitmapAlpha_ ||
                          !bitmapMade_;
    if (recreate) {
        ++refCount_;
        node->freeContent();
        bitmap_.releaseBits(true);
        if (hardwareDecoder_) hardwareDecoder_->markOutputStale();
        const bool transformed = node->matrix.getB() != 0 || node->matrix.getC() != 0;
        if ((!gpu || alpha || transformed) && !yuvTexture_) {
            if (bitmap_.allocateBits(format, width, height, nullptr, false, true) && bitmap_.bits())
                std::memset(bitmap_.bits(), 0, size_t(bitmap_.rowBytes()) * size_t(height));
        } else {
            bitmap_.allocateBits(kBitmapExternal, width, height, nullptr, false, true);
        }
        bitmap_.setHasAlpha(alpha);
        node->setVideoFrame(&bitmap_);
        bitmapAlpha_ = alpha;
        bitmapMade_ = true;
        renderStatePending_ = true;
        --refCount_;
    }

    if (gpu && host_) {
        const bool drawn = yuvTexture_ ? yuvTexture_->drawn : true;
        if (!drawn) host_->invalidateStage(node);
    }

    if (renderStatePending_) dispatchRenderState(node, entry);
    if (hardwareDecoder_ && hardwareDecoder_->outputSurface()) {
        int32_t rect[4];
        hardwareDecoder_->outputRect(rect);
        if (!std::equal(rect, rect + 4, lastOutputRect_)) {
            std::copy(rect, rect + 4, lastOutputRect_);
            stateDirty_ = true;
        }
    }
    if (stateDirty_ && entry && host_) {
        stateDirty_ = false;
        host_->setStageVideoDirty(node);
        const bool hwOutput = hardwareDecoder_ && hardwareDecoder_->outputSurface();
        const int32_t status = hwOutput || (yuvTexture_ && hardwareDecoder_) ? 2 : yuvTexture_ ? 1 : 0;
        std::string info;
        const bool trusted = host_->isTrustedDomainContent() && codecInfo(info);
        host_->dispatchStageVideoRenderState(entry, status, status == 0 ? 5 : colourSpaceIndex(),
                                             trusted ? info.c_str() : nullptr);
    }
}

void VideoCodec::dispatchRenderState(SObject* node, void* stageEntry) {
    if (!node || node->kind != kVideoChar || !host_) return;
    if (stageEntry && (yuvTexture_ || (hardwareDecoder_ && hardwareDecoder_->outputSurface()))) return;
    renderStatePending_ = false;
    std::string info;
    const bool trusted = host_->isTrustedDomainContent() && codecInfo(info);
    host_->dispatchVideoRenderState(node, hardwareDecoder_ ? "accelerated" : "software",
                                    trusted ? info.c_str() : nullptr);
}

// ---- GPU frame sinks

bool VideoCodec::deliverToSink(VideoSurface* sink, const VideoDecoderHandle* picture) {
    if (!sink || !picture || !picture->hasFrame() || !picture->planes[1] || !picture->planes[2]) return false;
    // The sink reads its own size from the picture's top-left: a picture
    // smaller than it (a size change not yet shown) is not given.
    if (picture->width < sink->width() || picture->height < sink->height()) return false;
    const uint8_t* const planes[4] = {picture->planes[0], picture->planes[1], picture->planes[2],
                                      bitmapAlpha_ ? picture->planes[3] : nullptr};
    const int32_t strides[3] = {picture->yStride, picture->chromaStride, picture->alphaStride};
    if (!sink->deliverPlanes(planes, strides, sink->width(), sink->height(), matrixType_, fullRange_))
        return false;
    sink->commit();
    ++sinkFrames_;
    return true;
}

VideoSurface* VideoCodec::refreshSink(SObject* node, bool first) {
    bitmapFallback_ = false;
    const VideoDecoderHandle* picture = currentPicture();
    if (node) {
        // The surface's size, or the picture's when there is none yet.
        int32_t w = bitmap_.width(), h = bitmap_.height();
        if ((w <= 0 || h <= 0) && picture) {
            w = picture->width;
            h = picture->height;
        }
        updateSurface(node, w, h, true, bitmapAlpha_, kBitmapArgb32);
    }
    VideoSurface* sink = first ? rgbSurface_ : yuvSurface_;
    if (!sink) return nullptr;
    if (deliverToSink(sink, picture) && node) node->invalidate(0);
    return sink;
}

VideoSurface* VideoCodec::refreshSinkA(SObject* node) {
    return refreshSink(node, true);
}

VideoSurface* VideoCodec::refreshSinkB(SObject* node) {
    return refreshSink(node, false);
}

bool VideoCodec::refreshGpuFrame(SObject* node) {
    if (gpuFailed_ || !host_ || !currentPicture() || !currentPicture()->hasFrame()) return false;
    VideoDisplayContext* context = host_->videoDisplayContext(node);
    if (!context || context->kind() != 2) return false;
    return refreshSinkA(node) || refreshSinkB(node);
}

bool VideoCodec::fallBackToBitmap(SObject* node) {
    bitmapFallback_ = true;
    if (!node) return false;
    const VideoDecoderHandle* picture = currentPicture();
    if (!picture || !picture->hasFrame()) return false;
    const int32_t w = bitmap_.width() > 0 ? bitmap_.width() : picture->width;
    const int32_t h = bitmap_.height() > 0 ? bitmap_.height() : picture->height;
    updateSurface(node, w, h, true, bitmapAlpha_, kBitmapArgb32);
    if (!bitmap_.bits() || bitmap_.format() != kBitmapArgb32) return false;
    bitmap_.lockBits(1);
    const bool converted = convertYuvToBitmap(&bitmap_);
    bitmap_.unlockBits();
    node->invalidate(0);
    return converted;
}

// ---- Pictures into the bitmap

void VideoCodec::convertBand(const VideoDecoderHandle* picture, uint8_t* pixels, int32_t stride,
                             int32_t width, int32_t first, int32_t end) const {
    if (end <= first) return;
    // The planes advanced to the band: the band starts on an even row, so
    // its chroma rows are the luma rows halved.
    const uint8_t* const* p = picture->planes;
    const uint8_t* planes[4] = {p[0] + ptrdiff_t(first) * picture->yStride,
                                p[1] + ptrdiff_t(first / 2) * picture->chromaStride,
                                p[2] + ptrdiff_t(first / 2) * picture->chromaStride,
                                p[3] ? p[3] + ptrdiff_t(first) * picture->alphaStride : nullptr};
    RgbImage out;
    out.format = RgbImage::kFormatArgb32;
    out.width = width;
    out.height = end - first;
    // A negative stride: the bitmap is written bottom-up.
    if (stride < 0) {
        out.bottomUp = 1;
        out.stride = -stride;
        out.pixels = pixels - ptrdiff_t(-stride) * (end - 1);
    } else {
        out.stride = stride;
        out.pixels = pixels + ptrdiff_t(stride) * first;
    }
    convertFrameToRgb(picture, width, end - first, planes, picture->yStride, picture->chromaStride,
                      picture->alphaStride, &out);
}

bool VideoCodec::convertYuvToBitmap(SBitmapCore* bitmap) {
    if (!bitmap || !bitmap->bits()) return false;
    const int32_t width = bitmap->width(), height = bitmap->height();
    if (hardwareDecoder_ && hardwareDecoder_->convertsItself())
        return hardwareDecoder_->convertInto(bitmap->bits(), bitmap->rowBytes(), width, height);
    const VideoDecoderHandle* picture = currentPicture();
    if (!picture || !picture->hasFrame() || !picture->converter) return false;
    const int32_t w = std::min(width, picture->width), h = std::min(height, picture->height);
    if (w <= 0 || h <= 0) return false;
    uint8_t* pixels = bitmap->bits();
    const int32_t stride = bitmap->rowBytes();

    BackgroundThread* threads[kMaxBandThreads];
    YuvBandJob jobs[kMaxBandThreads];
    int32_t posted = 0, band = h;
    BackgroundThreadManager* pool =
        host_ && host_->allowsParallelConversion() ? host_->backgroundThreads() : nullptr;
    if (pool && h >= kBandedRows) {
        registerConversionBandJob();
        posted = pool->acquireIdle(kMaxBandThreads, threads, 0);
        // Bands start on even rows, where a chroma row starts (the blitter
        // pairs rows from the band's first); from 480 rows and at most 16
        // bands a band is never empty.
        band = (h / (posted + 1)) & ~1;
        for (int32_t i = 0; i < posted; ++i) {
            YuvBandJob& job = jobs[i];
            job.run = &VideoCodecBands::run;
            job.codec = this;
            job.picture = picture;
            job.pixels = pixels;
            job.stride = stride;
            job.width = w;
            job.first = i * band;
            job.end = (i + 1) * band;
            threads[i]->postJob(kJobColorConversionBand, &job);
        }
    }
    convertBand(picture, pixels, stride, w, posted * band, h);
    for (int32_t i = 0; i < posted; ++i) threads[i]->waitIdle();
    bitmap->invalidateLevels(0, width - 1, 0, height - 1);
    return true;
}

// ---- The factory

VideoCodec* createVideoCodec(SObject* node, int32_t codec, VideoCodecHost* host) {
    switch (codec) {
    case SparkVideoCodec::kCodecId:
        return new (std::nothrow) SparkVideoCodec(host, node, 0);
    case ScreenVideoCodec::kCodecId:
    case ScreenVideoCodec::kCodecId2:
        return new (std::nothrow) ScreenVideoCodec(host, node, 0);
    case Vp6VideoCodec::kCodecId:
    case Vp6VideoCodec::kCodecIdAlpha:
        return new (std::nothrow) Vp6VideoCodec(host, node, 0);
    default:
        return nullptr;
    }
}

} // namespace player
