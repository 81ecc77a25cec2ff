#include "player/render/gl/view/GLDisplayContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/gl/DrawableLayer.h"
#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "host/gl/GlDeviceProfile.h"
#include "player/core/CorePlayer.h"
#include "player/core/View.h"
#include "player/display/VideoSlot.h"
#include "player/foundation/PlayerTrace.h"
#include "player/media/PlatformVideoSession.h"
#include "player/media/VideoCodecHost.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/media/VideoFrameStore.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/GPUTextureSource.h"
#include "player/render/gl/planes/StagePlaneTextures.h"
#include "player/render/gl/view/Zeziz3ADisplayPlane.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/surface/BitmapSubSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

namespace {

// A driver that keeps answering errors is read this often at most.
constexpr int kErrorReads = 32;

// The render quality of the player: 0 low, 1 medium, 2 high, 3 best.
int32_t renderQualityOf(const CorePlayer* player) {
    if (!player) return 2;
    const char* name = player->quality().currentQualityName();
    if (!name) return 2;
    if (std::strcmp(name, "LOW") == 0) return 0;
    if (std::strcmp(name, "MEDIUM") == 0) return 1;
    if (std::strcmp(name, "HIGH") == 0) return 2;
    return 3;
}

// What a snapshot of pixels that cannot be read answers: a surface of the
// size asked for whose every lock fails.
class UnreadableSnapshot final : public BitmapSurface {
public:
    UnreadableSnapshot(SurfaceOwner* owner, int32_t width, int32_t height)
        : BitmapSurface(owner, width, height, 2, 0x100) {}
    bool hasPixels() const override { return false; }
    bool acquirePixels() override { return false; }
};

class GLVideoServices;

// A GPU frame sink of a video node: the decoder's luma and chroma planes
// (with alpha interleaved with luma for frames that have it) in textures of
// this context, padded as video textures are. The node's bitmap store
// stands for it, so the compositing draws the node with its two-plane
// programs, which convert the colours. A lost device drops the textures and
// makes them again from the planes' CPU copy; a sink whose context goes is
// orphaned (not valid), and its decoder makes another where it is drawn.
class GLVideoSink final : public GLVideoTexture, public VideoSurface, public GpuFrameSink {
public:
    GLVideoSink(GLDisplayContext* context, GLVideoServices* services, int32_t width, int32_t height,
                uint32_t flags);
    ~GLVideoSink() override;
    GLVideoSink(const GLVideoSink&) = delete;
    GLVideoSink& operator=(const GLVideoSink&) = delete;

    // The context goes: nothing of it is touched from now on.
    void orphan() {
        deleteTextures();
        if (GPUResourceOwner* list = owner()) list->unlink(this);
        host_ = nullptr;
        services_ = nullptr;
    }

    // ---- VideoSurface
    int32_t width() const override { return frameWidth_; }
    int32_t height() const override { return frameHeight_; }
    bool isValid() const override { return host_ != nullptr; }
    // Asked for alpha frames: only a sink with an alpha plane takes them.
    bool textureValid() const override {
        hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
        return g && !g->isLost() && (flags_ & kAlphaFlag);
    }
    GpuFrameSink* frameSink() override { return this; }
    bool deliverPlanes(const uint8_t* const planes[4], const int32_t strides[3], int32_t width,
                       int32_t height, int32_t matrixType, bool fullRange) override {
        if (!host_ || layout_ != 3 || planeCount_ < 2 || width != frameWidth_ || height != frameHeight_)
            return false;
        if (!planes[0] || !planes[1] || !planes[2]) return false;
        // The chroma texel's first byte is Cb: the programs read it as the
        // second colour channel.
        VideoPlaneSet set;
        set.luma = planes[0];
        set.chromaR = planes[1];
        set.chromaB = planes[2];
        // Without an alpha plane an alpha sink's frame is opaque.
        set.alpha = (flags_ & kAlphaFlag) ? planes[3] : nullptr;
        set.lumaStride = strides[0];
        set.chromaStride = strides[1];
        set.alphaStride = strides[2];
        writePlanes(set, 0, height);
        matrixType_ = matrixType;
        fullRange_ = fullRange;
        ++delivered_;
        return true;
    }
    bool deliverRgb32(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height) override;
    void commit() override { committed_ = true; }

    // ---- GpuFrameSink
    bool bindFrame(TextureOwner* context, int32_t unit, int32_t filter) override;
    uint32_t frameFlags() const override {
        // An RGB frame: one plane of blue, green, red and alpha texels.
        if (layout_ == 1) return GPUTextureSource::kSwizzled;
        uint32_t flags = (flags_ & kAlphaFlag)
                             ? GPUTextureSource::kTwoPlanesAlpha | GPUTextureSource::kHasAlpha
                             : GPUTextureSource::kTwoPlanes;
        if (matrixType_ == 1) flags |= GPUTextureSource::kBT709;
        if (matrixType_ == 2) flags |= GPUTextureSource::kSmpte240M;
        if (matrixType_ == 3) flags |= GPUTextureSource::kThirdColorSpace;
        if (fullRange_) flags |= GPUTextureSource::kFullRange;
        return flags;
    }
    int32_t textureWidth() const override { return textureWidth_; }
    int32_t textureHeight() const override { return textureHeight_; }
    bool holdsFrame() const override { return host_ && committed_ && hasFrame(); }

    int32_t delivered() const { return delivered_; }
    int32_t drawn() const { return drawn_; }

private:
    GLVideoServices* services_;
    int32_t matrixType_ = 0;
    bool fullRange_ = false;
    bool committed_ = false;
    int32_t delivered_ = 0, drawn_ = 0;
};

// A stream's frame texture for a plane of this context. The decoder writes a
// 4:2:0 picture into it on its own thread, so the picture waits in the
// texture's CPU planes; the plane that shows it uploads it into the plane's
// GL textures on the drawing thread, once per picture.
class GLStreamTexture final : public VideoTexture {
public:
    struct Picture {
        const uint8_t* luma;
        const uint8_t* cb;
        const uint8_t* cr;
        int32_t lumaStride, chromaStride, width, height;
    };

    int32_t width() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return width_;
    }
    int32_t height() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return height_;
    }
    bool resize(int32_t width, int32_t height) override {
        if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide) return false;
        std::lock_guard<std::mutex> guard(lock_);
        if (width == width_ && height == height_) return true;
        width_ = width;
        height_ = height;
        lumaStride_ = width;
        chromaStride_ = (width + 1) / 2;
        const size_t luma = size_t(lumaStride_) * size_t(height),
                     chroma = size_t(chromaStride_) * ((height + 1) / 2);
        luma_.assign(luma, 16);
        cb_.assign(chroma, 128);
        cr_.assign(chroma, 128);
        ++generation_;
        return true;
    }
    // The plane converts by the colour state the stream hands it; the range
    // (flag 0x10: full) decides how the samples are copied.
    void uploadColourMatrix(const float* matrix, float lumaOffset, int32_t flags) override {
        (void)matrix;
        (void)lumaOffset;
        std::lock_guard<std::mutex> guard(lock_);
        fullRange_ = (flags & 0x10) != 0;
    }
    bool uploadPlanes(const uint8_t* const planes[4], const int32_t strides[4], int32_t width,
                      int32_t height) override {
        if (!planes || !planes[0] || !planes[1] || !planes[2] || width <= 0 || height <= 0) return false;
        std::lock_guard<std::mutex> guard(lock_);
        if (width != width_ || height != height_ || strides[0] < width || strides[1] < chromaStride_ ||
            strides[2] < chromaStride_)
            return false;
        const int32_t chromaRows = (height + 1) / 2;
        copyVideoSamples(luma_.data(), lumaStride_, planes[0], strides[0], width, height, fullRange_, 235);
        copyVideoSamples(cb_.data(), chromaStride_, planes[1], strides[1], chromaStride_, chromaRows,
                         fullRange_, 240);
        copyVideoSamples(cr_.data(), chromaStride_, planes[2], strides[2], chromaStride_, chromaRows,
                         fullRange_, 240);
        ++generation_;
        ++uploads_;
        return true;
    }

    // Calls take(picture) with the planes held still; false when the
    // generation is that of the last read (nothing new).
    template <typename Take>
    bool readIfNew(uint32_t& lastGeneration, Take take) const {
        std::lock_guard<std::mutex> guard(lock_);
        if (!uploads_ || generation_ == lastGeneration) return false;
        lastGeneration = generation_;
        take(Picture{luma_.data(), cb_.data(), cr_.data(), lumaStride_, chromaStride_, width_, height_});
        return true;
    }
    bool holdsPicture() const {
        std::lock_guard<std::mutex> guard(lock_);
        return uploads_ > 0;
    }

private:
    mutable std::mutex lock_;
    int32_t width_ = 0, height_ = 0, lumaStride_ = 0, chromaStride_ = 0;
    std::vector<uint8_t> luma_, cb_, cr_;
    bool fullRange_ = false;
    uint32_t generation_ = 0;
    uint32_t uploads_ = 0;
};

// What video asks of this context: frame sinks for the video nodes it
// draws, the frame textures of a plane's stream, and the platform's H.264
// decoder for a plane's stream.
class GLVideoServices final : public VideoDisplayContext {
public:
    explicit GLVideoServices(GLDisplayContext* context) : context_(context) {}
    ~GLVideoServices() override {
        for (GLVideoSink* sink : sinks_) sink->orphan();
    }
    GLVideoServices(const GLVideoServices&) = delete;
    GLVideoServices& operator=(const GLVideoServices&) = delete;

    int32_t kind() const override { return 2; }
    // Sink A and sink B are the same kind of sink here: B is asked for only
    // when A could not be made, and fails the same way.
    VideoSurface* createRgbSurface(int32_t width, int32_t height, uint32_t flags) override {
        return makeSink(width, height, flags);
    }
    VideoSurface* createYuvSurface(int32_t width, int32_t height, uint32_t flags) override {
        return makeSink(width, height, flags);
    }
    // Asked on a decoder's thread: nothing of GL is touched here.
    VideoTexture* createYuvTexture() override {
        traceLog(4, "GPU stream texture made\r\n");
        return new GLStreamTexture();
    }
    HardwareVideoDecoder* stageVideoDecoder(int32_t codec, int32_t flag) override {
        return hardwareDecoder(codec, flag);
    }
    HardwareVideoDecoder* hardwareDecoder(int32_t codec, int32_t flag) override {
        (void)flag;
        return codec == PlatformVideoSession::kCodec ? new PlatformVideoSession() : nullptr;
    }

    void forget(GLVideoSink* sink) {
        sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    }

private:
    // Null without the video flag (a decoder that draws itself), without a
    // device, or for a frame no texture of the device can hold.
    VideoSurface* makeSink(int32_t width, int32_t height, uint32_t flags) {
        if (!(flags & GLVideoTexture::kVideoFlag) || width <= 0 || height <= 0) return nullptr;
        hostgl::GlContext* g = context_->surfaceGL();
        if (!g || g->isLost() || !context_->makeSurfaceCurrent()) return nullptr;
        auto sink = std::make_unique<GLVideoSink>(context_, this, width, height, flags);
        if (!sink->allocate()) {
            traceLog(4, "GPU video sink %dx%d refused\r\n", width, height);
            return nullptr;
        }
        sinks_.push_back(sink.get());
        traceLog(4, "GPU video sink %dx%d made%s\r\n", width, height,
                 (flags & GLVideoTexture::kAlphaFlag) ? " with alpha" : "");
        return sink.release();
    }

    GLDisplayContext* context_;
    std::vector<GLVideoSink*> sinks_;
};

GLVideoSink::GLVideoSink(GLDisplayContext* context, GLVideoServices* services, int32_t width, int32_t height,
                         uint32_t flags)
    : GLVideoTexture(context, width, height, flags), services_(services) {}

GLVideoSink::~GLVideoSink() {
    if (services_) services_->forget(this);
    if (host_ && delivered_ > 0)
        traceLog(4, "GPU video sink %dx%d: %d frames delivered, %d draws\r\n", frameWidth_, frameHeight_,
                 delivered_, drawn_);
}

bool GLVideoSink::deliverRgb32(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height) {
    if (!host_ || !pixels || stride < width || width != frameWidth_ || height != frameHeight_) return false;
    // The sink holds RGB frames in one plane from the first on.
    if (!setRGBMode() || planeCount_ < 1) return false;
    VideoPlaneRecord& p = planes_[0];
    const size_t rowBytes = size_t(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = p.pixels + ptrdiff_t(y) * p.stride;
        // Opaque whatever the alpha bytes hold.
        const uint32_t* from = pixels + ptrdiff_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t word = from[x] | 0xFF000000u;
            std::memcpy(row + size_t(x) * 4, &word, 4);
        }
        // The spare column repeats the edge, as the planes of YUV frames do.
        if (textureWidth_ > width) std::memcpy(row + rowBytes, row + rowBytes - 4, 4);
    }
    if (textureHeight_ > height)
        std::memcpy(p.pixels + ptrdiff_t(height) * p.stride, p.pixels + ptrdiff_t(height - 1) * p.stride,
                    std::min(size_t(p.stride), rowBytes + 4));
    hasFrame_ = uploadPending_ = 1;
    ++delivered_;
    return true;
}

bool GLVideoSink::bindFrame(TextureOwner* context, int32_t unit, int32_t filter) {
    (void)context;
    if (!holdsFrame()) return false;
    // Luma on unit, chroma on the next: the two-plane programs' samplers.
    if (!bind(unit, filter == 2 ? 2 : 0)) return false;
    if (drawn_++ == 0) traceLog(4, "GPU video sink %dx%d: first frame drawn\r\n", frameWidth_, frameHeight_);
    return true;
}

} // namespace

VideoDisplayContext* GLDisplayContext::videoContext() {
    if (!videoContext_) videoContext_ = std::make_unique<GLVideoServices>(this);
    return videoContext_.get();
}

// The context's compositing face to the view: usable while the device is
// set up.
class GLDisplayContext::Compositing : public ContextCompositing {
public:
    explicit Compositing(GLDisplayContext* context) : context_(context) {}
    bool isUsable() const override {
        GLWindowTarget* target = context_->windowTarget();
        return context_->configKind() >= 0 && target && target->gl() && !target->gl()->isLost();
    }
    int32_t width() const override { return context_->width(); }
    int32_t height() const override { return context_->height(); }
    int64_t resourceAmount() const override { return int64_t(context_->width()) * context_->height() * 4; }

private:
    GLDisplayContext* context_;
};

GLDisplayContext::GLDisplayContext(View* view, int32_t width, int32_t height,
                                   std::unique_ptr<GLWindowTarget> target)
    : target_(std::move(target)), compositing_(std::make_unique<Compositing>(this)) {
    setView(view);
    blitter_ = std::make_unique<GLBlitter>(this, this);
    if (target_ && !target_->configure()) target_.reset();
    if (target_) {
        const GpuSurfaceDescription& d = target_->surface();
        drawableFormat_.width = d.width;
        drawableFormat_.height = d.height;
        drawableFormat_.allowMultisampling = d.multisample;
        drawableFormat_.allowSecondMultisampleKind = d.coverage;
        drawableFormat_.allowRetainedBacking = target_->allowRetainedBacking;
        needsResolveTarget_ = target_->needsResolveTarget;
        // The gradient ramp cache keeps every ramp on class 3 devices.
        compositingSwitches_.deviceClass = target_->caps.vendorClass;
    }
    if (width > 0 && height > 0) setSize(width, height);
}

GLDisplayContext::~GLDisplayContext() {
    // Video sinks still held by decoders let go of this context first.
    videoContext_.reset();
    attachedPlanes_.clear();
    planeOutputs_.clear();
    GLDisplayContext::destroyDevice();
    for (GLRenderTarget* pooled : targetPool_) delete pooled;
    targetPool_.clear();
    msTarget_.reset();
    screenTarget_.reset();
    // What is still on the list stays alive; it leaves the list.
    while (GPUResource* resource = head()) unlink(resource);
    blitter_.reset();
    target_.reset();
}

CorePlayer* GLDisplayContext::player() const {
    return view() ? view()->player() : nullptr;
}

bool GLDisplayContext::playerStopping() const {
    const CorePlayer* p = player();
    return p && (p->closing() || p->quitting().contentError());
}

Telemetry* GLDisplayContext::surfaceTelemetry() const {
    const CorePlayer* p = player();
    return p ? p->tracing().telemetry() : nullptr;
}

CTGlobals* GLDisplayContext::globals() const {
    const CorePlayer* p = player();
    return p ? p->globals() : nullptr;
}

void GLDisplayContext::setSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    if (width >= 1 && height >= 1) {
        projection_[0] = 2.0f / float(width);
        projection_[1] = -2.0f / float(height);
        projection_[2] = -1.0f;
        projection_[3] = 1.0f;
    }
}

void GLDisplayContext::updateSizeFromRenderbuffer() {
    int32_t w = 0, h = 0;
    if (target_ && target_->renderbufferSize(&w, &h) && w >= 1 && h >= 1) setSize(w, h);
}

// ---- The lock

void GLDisplayContext::takeLock(int32_t code) {
    DisplayGPULock& lock = gpuLock();
    lock.section.lock();
    lock.lastOperation = code;
    lock.lastPerformer = code == kLockDriver || code == kLockDevice ? nullptr : this;
}

void GLDisplayContext::lockForFrame() {
    takeLockForDrawing(kLockRender);
}

void GLDisplayContext::takeLockForDrawing(int32_t code) {
    DisplayGPULock& lock = gpuLock();
    lock.section.lock();
    const bool foreign = lock.lastPerformer != this;
    lock.lastOperation = code;
    lock.lastPerformer = this;
    if (foreign && target_ && target_->gl() && !target_->gl()->isLost() && makeCurrent()) {
        resetGLState();
        invalidateStateCache();
    }
}

void GLDisplayContext::dropLock() {
    gpuLock().section.unlock();
}

// ---- Errors

uint32_t GLDisplayContext::checkGLErrors() {
    hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
    if (!g) return hostgl::kNoError;
    uint32_t first = hostgl::kNoError;
    for (int i = 0; i < kErrorReads; ++i) {
        const uint32_t e = g->GetError();
        if (e == hostgl::kNoError) break;
        if (first == hostgl::kNoError) first = e;
        if (e == hostgl::kOutOfMemory) reportOutOfMemory();
    }
    return first;
}

bool GLDisplayContext::hasNoGLError() {
    return checkGLErrors() == hostgl::kNoError;
}

bool GLDisplayContext::hasExtension(const char* list, const char* name) {
    return list && name && hostgl::hasExtensionToken(list, name);
}

GpuDeviceEvents* GLDisplayContext::deviceEvents() const {
    if (deviceEvents_) return deviceEvents_;
    CorePlayer* p = player();
    return p ? &p->views().gpuEvents() : nullptr;
}

void GLDisplayContext::reportOutOfMemory() {
    if (GpuDeviceEvents* events = deviceEvents()) events->gpuOutOfMemory();
}

void GLDisplayContext::tellDeviceLost() {
    if (GpuDeviceEvents* events = deviceEvents()) events->gpuDeviceLost();
}

// ---- Set-up and teardown

bool GLDisplayContext::makeCurrent() {
    return target_ && target_->makeCurrent();
}

bool GLDisplayContext::pollDrawable(int32_t* changes) {
    if (!target_) return false;
    const int32_t flags = target_->refreshSurface();
    if (flags & kSurfaceInvalid) return false;
    const GpuSurfaceDescription& d = target_->surface();
    drawableFormat_.width = d.width;
    drawableFormat_.height = d.height;
    drawableFormat_.forceReconfigure = d.force;
    drawableFormat_.allowMultisampling = d.multisample;
    drawableFormat_.allowSecondMultisampleKind = d.coverage;
    drawableFormat_.wantsDepthAndStencil = wantsDepthAndStencil() ? 1 : 0;
    drawableFormat_.onScreen = !target_->layer || target_->layer->isOnScreen() ? 1 : 0;
    if (changes) *changes = flags & ~kSurfaceInvalid;
    return true;
}

bool GLDisplayContext::initDevice() {
    if (!target_) return false;
    CorePlayer* p = player();
    setAntialiasLevel(renderQualityOf(p), false);
    if (!pollDrawable(nullptr)) return false;
    if (!setupContext(true, true)) return false;
    if (!bindDefaultTarget(true, nullptr, true)) return false;
    invalidateStateCache();
    applyScissor(nullptr);
    clearBackground();
    updateSizeFromRenderbuffer();
    hostgl::GlContext& g = *target_->gl();
    if (p) {
        auto text = [&](uint32_t name) {
            const char* s = reinterpret_cast<const char*>(g.GetString(name));
            return std::string(s ? s : "unknown");
        };
        p->tracing().recordText(".platform.gpu.kind", "opengles2");
        p->tracing().recordText(".platform.gpu.vendor", text(hostgl::kVendor));
        p->tracing().recordText(".platform.gpu.renderer", text(hostgl::kRenderer));
        p->tracing().recordText(".platform.gpu.version", text(hostgl::kVersion));
        p->tracing().recordText(".platform.gpu.shadinglanguageversion",
                                text(0x8B8C /* shading language version */));
    }
    return GPUResourceOwner::restoreAll();
}

void GLDisplayContext::destroyDevice() {
    if (target_ && target_->gl()) {
        takeLock(kLockDevice);
        makeCurrent();
        dropLock();
    }
    GPUResourceOwner::releaseAll();
    configKind_ = -1;
    if (target_) target_->releaseRenderbuffer();
}

bool GLDisplayContext::setAntialiasLevel(int32_t quality, bool apply) {
    const int32_t highest = target_ ? target_->settings.maxQualityLevel : 0;
    const int32_t level = antialiasLevelForQuality(quality, highest);
    if (level == aaLevel_) return true;
    aaLevel_ = level;
    if (apply) return setupContext(false, true);
    return true;
}

bool GLDisplayContext::setupContext(bool reselect, bool destroyFirst) {
    if (destroyFirst) destroyDevice();
    takeLock(kLockDevice);
    bool ok = false;
    if (target_ && (!reselect || chooseConfigs()) && applyConfig()) {
        if (target_->updateRenderbuffer()) {
            if (target_->layer) retainedBacking_ = target_->layer->retainedBacking() ? 1 : 0;
            ok = makeCurrent();
        } else {
            // An out-of-memory report of the window is the player's once.
            checkGLErrors();
        }
    }
    dropLock();
    return ok;
}

ConfigRules GLDisplayContext::configRules(bool resolve) const {
    ConfigRules r;
    r.red = drawableFormat_.red;
    r.green = drawableFormat_.green;
    r.blue = drawableFormat_.blue;
    r.alpha = drawableFormat_.alpha;
    if (wantsDepthAndStencil()) {
        r.depth = 24;
        r.stencil = 8;
    } else if (!resolve && renderKind() == 2) {
        r.depth = 8;
        r.stencil = 8;
    }
    if (target_) {
        r.exactColor = target_->settings.exactColorMatch != 0;
        r.exactAlpha = target_->settings.exactAlphaMatch != 0;
        r.allowMultisample = target_->settings.allowMultisample[1] != 0 && drawableFormat_.allowMultisampling;
        r.allowSecondKind =
            target_->settings.allowCoverage[1] != 0 && drawableFormat_.allowSecondMultisampleKind;
        r.allowRetainedBacking = target_->allowRetainedBacking && drawableFormat_.allowRetainedBacking;
    }
    return r;
}

bool GLDisplayContext::chooseConfigs() {
    if (!target_) return false;
    const int32_t kind = drawableFormat_.fullScreen ? 1 : drawableFormat_.onScreen ? 0 : 2;
    int32_t count = 0;
    const GLConfig* list = EAGLGpuDevice::pixelFormats(&count);
    if (!list || count <= 0) {
        checkGLErrors();
        return false;
    }
    const int32_t highest = std::clamp(target_->settings.maxQualityLevel, 0, 3);
    for (int32_t level = 0; level <= highest; ++level) {
        configIndex_[level] = chooseConfig(list, count, level, configRules(false));
        if (configIndex_[level] >= 0) configCopy_[level] = list[configIndex_[level]];
    }
    configIndex_[4] = chooseConfig(list, count, 0, configRules(true));
    if (configIndex_[4] >= 0) configCopy_[4] = list[configIndex_[4]];
    if (needsResolveTarget_ && configIndex_[4] < 0) return false;
    configKind_ = kind;
    return true;
}

bool GLDisplayContext::applyConfig() {
    if (configKind_ < 0) return true;
    if (!target_) return false;
    auto applyDirectly = [&](int32_t level) {
        if (msTarget_) msTarget_->releaseGPU();
        retainedBacking_ = uint8_t(configCopy_[level].retainedBacking & 0xFF);
        drawingThroughTarget_ = 0;
        appliedAALevel_ = level;
        return target_->configureDrawable(configKind_, configIndex_[level]) != 0;
    };
    auto throughTarget = [&](int32_t level) {
        if (!msTarget_) msTarget_ = std::make_unique<GLRenderTarget>(this);
        retainedBacking_ = uint8_t(configCopy_[4].retainedBacking & 0xFF);
        msTarget_->setDirectMode(renderKind() == 1);
        msTarget_->setAntiAlias(level);
        msTarget_->setDepthStencil(wantsDepthAndStencil());
        drawingThroughTarget_ = 1;
        appliedAALevel_ = level;
        return target_->configureDrawable(configKind_, configIndex_[4]) != 0;
    };
    for (int32_t level = aaLevel_; level >= 1; --level) {
        if (!needsResolveTarget_ && configIndex_[level] >= 0) return applyDirectly(level);
        if (target_->choice(1, level).present) return throughTarget(level);
    }
    return needsResolveTarget_ ? throughTarget(0) : applyDirectly(0);
}

bool GLDisplayContext::bindDefaultTarget(bool resize, const SRECT* rect, bool setViewport) {
    if (!target_) return false;
    int32_t w = width_, h = height_;
    target_->renderbufferSize(&w, &h);
    if (drawingThroughTarget_) {
        if (resize) {
            msTarget_->setOffscreen(w, h);
            if (needsResolveTarget_) target_->attachRenderbuffer(*msTarget_);
        }
        if (targetDirty_) targetDirty_ = 0;
        return msTarget_->bindForDrawing(rect, setViewport) != 0;
    }
    // The window's renderbuffer, in the framebuffer that shows it.
    if (!screenTarget_) screenTarget_ = std::make_unique<GLRenderTarget>(this);
    screenTarget_->setWindow(w, h);
    // A window format with depth and stencil has them beside the colour
    // the layer gives: the compositing clips and fills with the stencil.
    const GLConfig& chosen = configCopy_[std::clamp(appliedAALevel_, 0, 3)];
    screenTarget_->setDepthStencil(renderKind() == 2 && configIndex_[appliedAALevel_ & 3] >= 0 &&
                                   chosen.stencilBits > 0);
    if (resize || screenTarget_->isDirty() || target_->storageChanged ||
        screenTarget_->renderbuffer(GLRenderTarget::kWindowSlot) != target_->colorRenderbuffer)
        target_->attachRenderbuffer(*screenTarget_);
    if (screenTarget_->renderbuffer(GLRenderTarget::kWindowSlot) == 0) return false;
    bindFramebuffer(windowFramebuffer());
    if (setViewport) this->setViewport(rect ? *rect : SRECT{0, w, 0, h}, 1.0f);
    return true;
}

uint32_t GLDisplayContext::windowFramebuffer() const {
    return screenTarget_ ? screenTarget_->resultFramebuffer() : 0;
}

bool GLDisplayContext::wantsDepthAndStencil() const {
    const CorePlayer* p = player();
    return p && p->views().depthAndStencil();
}

bool GLDisplayContext::resizeDevice(const ViewSize& size) {
    int32_t changes = 0;
    if (!pollDrawable(&changes)) return false;
    if (changes) {
        const bool force = target_->surface().force != 0;
        // Width and height alone: new storage of the same configuration.
        // The format bytes and buffers (with or without a size): a new
        // configuration that keeps the resources. Anything else, or a
        // forced change: the device is lost and set up again.
        const int32_t sizeBits = kSurfaceWidthChanged | kSurfaceHeightChanged;
        const int32_t keepBits =
            sizeBits | kSurfaceColorFormatChanged | kSurfaceBuffersChanged | kSurfaceAlphaFormatChanged;
        const bool sizeOnly = !force && (changes & ~sizeBits) == 0;
        const bool reconfigure = !force && !sizeOnly && (changes & ~keepBits) == 0;
        const bool loss = !sizeOnly && !reconfigure;
        if (!setupContext(!sizeOnly, loss)) return false;
        if (loss) {
            if (!GPUResourceOwner::restoreAll()) return false;
            if (GpuDeviceEvents* events = deviceEvents()) events->gpuDeviceRestored();
        }
    }
    if (size.width > 0 && size.height > 0) {
        setSize(size.width, size.height);
        if (!bindDefaultTarget(true, nullptr, true)) return false;
        invalidateStateCache();
        applyScissor(nullptr);
    }
    clearBackground();
    updateSizeFromRenderbuffer();
    return true;
}

bool GLDisplayContext::needsResize(const ViewSize& size, const ViewSize& pixelSize) {
    (void)size;
    if (!target_) return false;
    if (target_->platformPlayer) target_->platformPlayer->followViewSize(pixelSize.width, pixelSize.height);
    GpuSurfaceDescription scratch;
    GpuViewClient* client = target_->viewClient();
    if (!client || !client->describeSurface(scratch)) return false;
    const GpuSurfaceDescription& stored = target_->surface();
    if (!(scratch == stored) || scratch.force) return true;
    if (target_->changeFlags & ~kSurfaceInvalid) return true;
    return stateBytes[0] != 0 || pixelSize.width != width_ || pixelSize.height != height_;
}

bool GLDisplayContext::describeDriver(std::string& text) {
    text = "OpenGLES2,";
    takeLock(kLockDriver);
    bool ok = false;
    if (makeCurrent()) {
        hostgl::GlContext& g = *target_->gl();
        const char* renderer = reinterpret_cast<const char*>(g.GetString(hostgl::kRenderer));
        const char* version = reinterpret_cast<const char*>(g.GetString(hostgl::kVersion));
        text += renderer ? renderer : "";
        text += ",";
        text += version ? version : "";
        ok = true;
    }
    dropLock();
    return ok;
}

bool GLDisplayContext::describe(std::string& out) const {
    return const_cast<GLDisplayContext*>(this)->describeDriver(out);
}

// ---- State caches

void GLDisplayContext::bindFramebuffer(uint32_t name) {
    if (name != boundFramebuffer_ || (dirtyBits_ & kDirtyFramebuffer)) {
        if (target_ && target_->gl()) target_->gl()->BindFramebuffer(hostgl::kFramebuffer, name);
        boundFramebuffer_ = name;
    }
    dirtyBits_ &= ~kDirtyFramebuffer;
}

void GLDisplayContext::setViewport(const SRECT& rect, float scale) {
    if (scale != viewportScale_) dirtyBits_ |= kDirtyViewportScale;
    if (rect != viewport_) dirtyBits_ |= kDirtyViewport;
    viewportScale_ = scale;
    viewport_ = rect;
    if (target_ && target_->gl())
        target_->gl()->Viewport(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
    dirtyBits_ &= ~kDirtyViewport;
}

void GLDisplayContext::applyScissor(const SRECT* rect) {
    const bool present = rect != nullptr;
    if (present != (scissorOn_ != 0) || (present && *rect != scissor_)) dirtyBits_ |= kDirtyScissor;
    if (dirtyBits_ & (kDirtyViewportScale | kDirtyScissor)) {
        hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
        if (present) {
            scissor_ = *rect;
            scissorEmpty_ = rect->xmin == kRectEmpty ? 1 : 0;
            SRECT r = *rect;
            if (!scissorEmpty_ && scissorRescale_ && scissorBaseWidth_ && scissorBaseHeight_) {
                const float sx = float(width_) / float(scissorBaseWidth_);
                const float sy = float(height_) / float(scissorBaseHeight_);
                r.xmin = int32_t(std::nearbyint(float(r.xmin) * sx));
                r.xmax = int32_t(std::nearbyint(float(r.xmax) * sx));
                r.ymin = int32_t(std::nearbyint(float(r.ymin) * sy));
                r.ymax = int32_t(std::nearbyint(float(r.ymax) * sy));
            }
            scissorOn_ = 1;
            if (g) {
                const float s = viewportScale_;
                g->Enable(hostgl::kScissorTest);
                g->Scissor(int32_t(float(r.xmin) * s), int32_t(float(r.ymin) * s),
                           int32_t(float(r.xmax - r.xmin) * s), int32_t(float(r.ymax - r.ymin) * s));
            }
        } else {
            scissorOn_ = 0;
            scissorEmpty_ = 0;
            if (g) g->Disable(hostgl::kScissorTest);
        }
    }
    dirtyBits_ &= ~(kDirtyViewportScale | kDirtyScissor);
}

void GLDisplayContext::setScissorScale(int32_t width, int32_t height, bool enable) {
    scissorBaseWidth_ = width;
    scissorBaseHeight_ = height;
    scissorRescale_ = enable ? 1 : 0;
}

void GLDisplayContext::invalidateStateCache() {
    dirtyBits_ |= kDirtyAll;
}

void GLDisplayContext::onFramebufferDeleted(uint32_t name) {
    if (name == boundFramebuffer_) dirtyBits_ |= kDirtyFramebuffer;
}

// ---- Clears and GL state

void GLDisplayContext::clearBackground() {
    hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
    if (!g) return;
    uint32_t colour = target_->defaultClearColor;
    const View* v = view();
    const DisplayList* list = v ? v->displayList() : nullptr;
    const bool transparent = v && v->renderMode() == kModeTransparent;
    if (list && list->backgroundColor != -1 && !transparent) colour = uint32_t(list->backgroundColor);
    const float a = transparent ? 0.0f : 1.0f;
    g->ColorMask(1, 1, 1, 1);
    g->ClearColor(float((colour >> 16) & 0xFF) / 255.0f * a, float((colour >> 8) & 0xFF) / 255.0f * a,
                  float(colour & 0xFF) / 255.0f * a, a);
    g->Clear(hostgl::kColorBufferBit);
}

void GLDisplayContext::clearBuffers(float red, float green, float blue, float alpha, bool withDepth,
                                    float depth, bool withStencil, int32_t stencil) {
    hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
    if (!g) return;
    g->ColorMask(1, 1, 1, 1);
    g->ClearColor(red, green, blue, alpha);
    uint32_t mask = hostgl::kColorBufferBit;
    if (withDepth) {
        g->Enable(hostgl::kDepthTest);
        g->DepthFunc(hostgl::kAlways);
        g->DepthMask(1);
        g->ClearDepthf(depth);
        mask |= hostgl::kDepthBufferBit;
    }
    if (withStencil) {
        g->StencilMask(255);
        g->ClearStencil(stencil);
        mask |= hostgl::kStencilBufferBit;
    }
    g->Clear(mask);
}

void GLDisplayContext::resetGLState() {
    hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
    if (!g) return;
    const bool direct = renderKind() == 1;
    const int32_t units = direct ? 3 : 8;
    for (int32_t unit = 0; unit < units; ++unit) {
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
        g->BindTexture(hostgl::kTexture2D, 0);
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter,
                         int32_t(direct ? hostgl::kNearest : hostgl::kLinear));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter,
                         int32_t(direct ? hostgl::kNearest : hostgl::kNearestMipmapLinear));
    }
    g->UseProgram(0);
    g->Disable(hostgl::kBlend);
    g->CullFace(hostgl::kBack);
    g->Disable(hostgl::kCullFace);
    g->DepthFunc(hostgl::kLess);
    g->DepthMask(0);
    g->Disable(hostgl::kDepthTest);
    g->StencilMask(0xFFFFFFFF);
    g->Disable(hostgl::kStencilTest);
    g->Disable(hostgl::kScissorTest);
    g->ActiveTexture(hostgl::kTexture0);
    g->ColorMask(1, 1, 1, 1);
    g->BindBuffer(hostgl::kElementArrayBuffer, 0);
    g->BindBuffer(hostgl::kArrayBuffer, 0);
    for (uint32_t attribute = 0; attribute < 8; ++attribute) g->DisableVertexAttribArray(attribute);
    scissorOn_ = 0;
}

bool GLDisplayContext::setPlane(GLVideoPlane* plane) {
    if (plane != videoPlane_) {
        if (videoPlane_) --videoPlaneCount_;
        if (plane) ++videoPlaneCount_;
        videoPlane_ = plane;
    }
    return true;
}

// ---- Offscreen targets

GLRenderTarget* GLDisplayContext::acquireRenderTarget(bool depthStencil, int32_t width, int32_t height) {
    int64_t bestCost = 0x0FFFFFFF;
    size_t best = targetPool_.size();
    for (size_t i = 0; i < targetPool_.size(); ++i) {
        GLRenderTarget* t = targetPool_[i];
        if (t->depthStencil() != depthStencil) continue;
        int64_t cost = 0;
        if (!depthStencil) {
            const int64_t tw = t->width(), th = t->height();
            cost = std::max<int64_t>(tw, width) * std::max<int64_t>(th, height) * 3 -
                   int64_t(width) * height - 2 * (tw * th);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    GLRenderTarget* chosen;
    if (best < targetPool_.size()) {
        chosen = targetPool_[best];
        targetPool_[best] = targetPool_.back();
        targetPool_.pop_back();
    } else {
        chosen = new GLRenderTarget(this);
    }
    chosen->setOffscreen(width, height);
    chosen->setDepthStencil(depthStencil);
    chosen->setAntiAlias(appliedAALevel_);
    return chosen;
}

void GLDisplayContext::releaseRenderTarget(GLRenderTarget* target) {
    if (target) targetPool_.push_back(target);
}

// ---- The view's side

ContextCompositing* GLDisplayContext::compositingInterface() const {
    return compositing_.get();
}

void GLDisplayContext::presentRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The frame was presented whole as the list rendered it.
    (void)x;
    (void)y;
    (void)width;
    (void)height;
}

BitmapSurface* GLDisplayContext::createSurface(int32_t width, int32_t height, int32_t format,
                                               uint32_t flags) {
    if (!(flags & 0x100) || !view() || !view()->client()) return nullptr;
    return view()->client()->createSurface(width, height, format, flags);
}

bool GLDisplayContext::beginFrame(int32_t sampleFactor) {
    (void)sampleFactor;
    if (!target_) return false;
    takeLock(kLockRender);
    bool ok = makeCurrent() && bindDefaultTarget(false, nullptr, true);
    if (ok) {
        applyScissor(nullptr);
        clearBackground();
    }
    dropLock();
    inFrame_ = ok ? 1 : 0;
    return ok;
}

void GLDisplayContext::endFrame() {
    if (!inFrame_) return;
    inFrame_ = 0;
    presentFrame();
}

bool GLDisplayContext::presentFrame() {
    if (!target_) return false;
    // The 3D content presents the window itself once it has presented;
    // until then the display's own frames show.
    if (zeziz3APresenting_ && (!zeziz3APlane_ || zeziz3APlane_->presentedOnce())) return false;
    // A hidden window shows nothing: no span and no GL call.
    if (target_->layer) drawableFormat_.onScreen = target_->layer->isOnScreen() ? 1 : 0;
    if (!drawableFormat_.onScreen) return false;
    TelemetrySpan screen(surfaceTelemetry(), ".rend.screen", true);
    // The lock's last user: GL state set by anyone else is reset first.
    DisplayGPULock& lock = gpuLock();
    lock.section.lock();
    const bool stateLost = lock.lastOperation != kLockPresent || lock.lastPerformer != this;
    lock.lastOperation = kLockPresent;
    lock.lastPerformer = this;
    lastPresentReset_ = 0;
    bool ok = makeCurrent();
    // Another user's framebuffer and state are forgotten before the
    // window's target is bound.
    if (ok && stateLost) {
        invalidateStateCache();
        resetGLState();
        lastPresentReset_ = 1;
    }
    ok = ok && bindDefaultTarget(false, nullptr, true);
    if (ok) {
        beginPresent();
        drawFrame();
        if (drawingThroughTarget_ && msTarget_) ok = msTarget_->present(nullptr) != 0;
        checkGLErrors();
        if (ok) {
            TelemetrySpan swap(surfaceTelemetry(), ".rend.gl.swap");
            ok = target_->present() != 0;
        }
        if (ok) ++presents_;
    }
    lock.section.unlock();
    return ok;
}

bool GLDisplayContext::presentedPicture(PresentedPicture& out) const {
    const hostgl::DrawableLayer* layer = target_ ? target_->layer : nullptr;
    if (!layer || layer->presentCount() == 0) return false;
    const hostcg::BitmapContext& picture = layer->picture();
    if (picture.width() <= 0 || picture.height() <= 0) return false;
    out.pixels = picture.data();
    out.width = picture.width();
    out.height = picture.height();
    out.stride = picture.stride();
    return true;
}

// ---- Planes, video textures and snapshots

bool GLDisplayContext::drawVideoPlane(GLVideoPlane* plane) {
    if (!plane) return false;
    plane->redraw = 0;
    GLPlaneTextureSet* set = nullptr;
    if (plane->provider) {
        const int32_t answer =
            plane->provider->frameFor(plane->destination, plane->matrix, plane->lumaOffset, set);
        if (answer < 0) return false;
        if (answer == 0) return true;
    } else {
        set = plane->textures;
    }
    if (!set) return false;
    float su = 0, sv = 0;
    set->samplingScale(su, sv);
    if (!set->bind(0, 2)) return false;
    const SRECT& d = plane->destination;
    const SRECT& src = plane->source;
    const float quad[16] = {
        float(d.xmin), float(d.ymin), su * float(src.xmin), sv * float(src.ymin),
        float(d.xmax), float(d.ymin), su * float(src.xmax), sv * float(src.ymin),
        float(d.xmin), float(d.ymax), su * float(src.xmin), sv * float(src.ymax),
        float(d.xmax), float(d.ymax), su * float(src.xmax), sv * float(src.ymax),
    };
    blitter_->draw(projection_, quad, plane->matrix, plane->lumaOffset, false, set->programType());
    set->unbind(0);
    set->drawn(d);
    return true;
}

// ---- Stage-video planes of the context's own drawing

std::unique_ptr<StagePlaneTextureSet> GLDisplayContext::createPlaneSet() {
    return std::make_unique<StagePlaneTextureSet>(this, nullptr);
}

// One plane's output. A YUV picture of its node goes into the plane's
// texture set as planes and is converted by the blit; any other picture
// (its 32-bit pixels are blue, green, red, alpha in memory, so the blit
// exchanges red and blue) is uploaded into a texture of the output's own.
// Either is drawn at the plane rectangle.
class GLPlaneOutput final : public StagePlaneSink, public GLPlaneTextureSet {
public:
    explicit GLPlaneOutput(GLDisplayContext* context) : context_(context), set_(context->createPlaneSet()) {}
    ~GLPlaneOutput() override {
        setStore(nullptr);
        if (stream_) stream_->dropRef();
        hostgl::GlContext* g = context_->surfaceGL();
        if (texture_ && g && !g->isLost() && context_->makeSurfaceCurrent()) g->DeleteTextures(1, &texture_);
    }
    GLPlaneOutput(const GLPlaneOutput&) = delete;
    GLPlaneOutput& operator=(const GLPlaneOutput&) = delete;

    void setPlacement(const SRECT& planeRect, const SRECT& viewport, float zoomX, float zoomY, float panX,
                      float panY) override {
        plane = planeRect;
        set_->setViewport(viewport);
        set_->setZoomAndPan(zoomX, zoomY, panX, panY);
        set_->lastDest = planeRect;
    }
    void setStackOrder(int32_t order) override { set_->layerIndex = order; }
    void recomputePlacement() override {}
    void showPicture(VideoDecoderRef* store, const SRECT& sourceRect) override {
        setStore(store);
        source = sourceRect;
        set_->setSourceRect(sourceRect);
    }
    // A stream texture of this context's; any other kind shows nothing.
    void showTexture(VideoTexture* texture, const PlaneColourState& colour,
                     const SRECT& sourceRect) override {
        auto* stream = dynamic_cast<GLStreamTexture*>(texture);
        if (stream != stream_) {
            if (stream) stream->addRef();
            if (stream_) stream_->dropRef();
            stream_ = stream;
            textureGeneration_ = 0;
        }
        colour_ = colour;
        if (!stream_) return;
        setStore(nullptr);
        source = sourceRect;
        set_->setSourceRect(sourceRect);
    }
    bool hasPicture() const {
        if (stream_) return stream_->holdsPicture();
        if (!store_) return false;
        if (const auto* frames = dynamic_cast<const VideoFrameStore*>(store_)) return frames->hasPicture();
        SBitmapCore* bitmap = store_->storedPicture();
        return bitmap && bitmap->bits() && bitmap->width() > 0 && bitmap->height() > 0;
    }
    // The platform's player shows the plane's video in a view behind the
    // stage: the frame leaves the plane rectangle transparent for it.
    void showPlatformVideo(bool on) override {
        if (on == platformVideo) return;
        platformVideo = on;
        context_->platformVideoChanged();
    }
    bool showsPlatformVideo() const {
        return platformVideo && plane.xmax > plane.xmin && plane.ymax > plane.ymin;
    }
    bool shows() const {
        return hasPicture() && plane.xmax > plane.xmin && plane.ymax > plane.ymin &&
               source.xmax > source.xmin && source.ymax > source.ymin;
    }

    // What draws the picture now: the texture set with the picture's
    // colour matrix (a YUV picture, written into a slot when it is new),
    // else this output with no matrix.
    GLPlaneTextureSet* prepare(float matrix[9], float& lumaOffset, bool& withMatrix) {
        withMatrix = false;
        PlaneColourState colour = colour_;
        if (stream_) {
            // A new picture in the stream's texture goes into a slot of the
            // set; the same one is drawn from the slot it is in.
            bool taken = true;
            const bool fresh = stream_->readIfNew(textureGeneration_, [&](const GLStreamTexture::Picture& p) {
                taken = takePicture(p, colour);
            });
            if (!taken) {
                textureGeneration_ = 0;
                return nullptr;
            }
            if (!set_->currentTexture()) return nullptr;
            if (fresh && texturesShown_++ == 0)
                traceLog(4, "GPU plane: first stream texture %dx%d shown\r\n", set_->width, set_->height);
        } else {
            auto* frames = dynamic_cast<VideoFrameStore*>(store_);
            VideoFrameStore::YuvPlanes yuv;
            if (!frames || !frames->yuvPlanes(yuv)) return hasPicture() ? this : nullptr;
            colour = PlaneColourState{yuv.matrixType, yuv.fullRange, yuv.fullRange ? 0.0f : 16.0f,
                                      yuv.matrixType + (yuv.fullRange ? 16 : 0)};
            const uint32_t generation = frames->generation();
            if (generation != setGeneration_ || !set_->currentTexture()) {
                // A frame no texture of the set can hold is shown as pixels.
                if (!takePicture(yuv, colour)) return hasPicture() ? this : nullptr;
                setGeneration_ = generation;
            }
        }
        planeColourMatrix(colour.matrixType, colour.fullRange, matrix, lumaOffset);
        lumaOffset = colour.blackLevel;
        withMatrix = true;
        return set_.get();
    }

    // ---- GLPlaneTextureSet of a 32-bit picture
    int32_t programType() const override { return GLBlitter::kSwizzle; }
    void samplingScale(float& u, float& v) const override {
        u = width_ > 0 ? 1.0f / float(width_) : 0;
        v = height_ > 0 ? 1.0f / float(height_) : 0;
    }
    // The picture as it is now goes into the texture, which is bound.
    bool bind(int32_t unit, int32_t mode) override {
        (void)mode;
        SBitmapCore* bitmap = store_ ? store_->storedPicture() : nullptr;
        hostgl::GlContext* g = context_->surfaceGL();
        if (!bitmap || !bitmap->bits() || bitmap->width() <= 0 || bitmap->height() <= 0 || !g) return false;
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
        if (!texture_) g->GenTextures(1, &texture_);
        g->BindTexture(hostgl::kTexture2D, texture_);
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(hostgl::kNearest));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(hostgl::kNearest));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
        g->PixelStorei(hostgl::kUnpackAlignment, 4);
        width_ = bitmap->width();
        height_ = bitmap->height();
        // Rows one after another: a padded row is uploaded row by row.
        if (bitmap->rowBytes() == width_ * 4) {
            g->TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), width_, height_, 0, hostgl::kRGBA,
                          hostgl::kUnsignedByte, bitmap->bits());
        } else {
            g->TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), width_, height_, 0, hostgl::kRGBA,
                          hostgl::kUnsignedByte, nullptr);
            for (int32_t y = 0; y < height_; ++y)
                g->TexSubImage2D(hostgl::kTexture2D, 0, 0, y, width_, 1, hostgl::kRGBA, hostgl::kUnsignedByte,
                                 bitmap->bits() + ptrdiff_t(y) * bitmap->rowBytes());
        }
        return true;
    }
    void unbind(int32_t unit) override {
        if (hostgl::GlContext* g = context_->surfaceGL()) {
            g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
            g->BindTexture(hostgl::kTexture2D, 0);
        }
    }

    SRECT plane{0, 0, 0, 0};
    SRECT source{0, 0, 0, 0};
    bool platformVideo = false;

private:
    // A YUV picture (a stream texture's or a frame store's planes) into a
    // slot of the set, made current with its colour; false when no texture
    // of the set can hold it.
    template <typename Picture>
    bool takePicture(const Picture& p, const PlaneColourState& colour) {
        const VideoPlaneSet planes{p.luma, p.cr, p.cb, nullptr, p.lumaStride, p.chromaStride, 0};
        if (!set_->takeFrame(planes, p.width, p.height)) return false;
        set_->setColourInfo(nullptr, colour.blackLevel, colour.colourSpace);
        return true;
    }

    void setStore(VideoDecoderRef* store) {
        if (store == store_) return;
        if (store) store->addRef();
        if (auto* frames = dynamic_cast<VideoFrameStore*>(store_)) frames->keepYuvPlanes(false);
        if (store_) store_->dropRef();
        store_ = store;
        if (auto* frames = dynamic_cast<VideoFrameStore*>(store_)) frames->keepYuvPlanes(true);
        setGeneration_ = 0;
    }

    GLDisplayContext* context_;
    std::unique_ptr<StagePlaneTextureSet> set_;
    VideoDecoderRef* store_ = nullptr;
    uint32_t setGeneration_ = 0;
    // The stream texture shown (a reference held), its colour, the
    // generation of it last taken into the set and the pictures taken.
    GLStreamTexture* stream_ = nullptr;
    PlaneColourState colour_;
    uint32_t textureGeneration_ = 0;
    int32_t texturesShown_ = 0;
    uint32_t texture_ = 0;
    int32_t width_ = 0, height_ = 0;
};

void GLDisplayContext::offerStagePlanes(int32_t count) {
    attachedPlanes_.clear();
    planeOutputs_.clear();
    for (int32_t i = 0; i < count; ++i) planeOutputs_.push_back(std::make_unique<GLPlaneOutput>(this));
}

StagePlaneSink* GLDisplayContext::planeSink(int32_t index) {
    return index >= 0 && size_t(index) < planeOutputs_.size() ? planeOutputs_[size_t(index)].get() : nullptr;
}

void GLDisplayContext::attachPlane(int32_t position, StagePlaneSink* sink) {
    if (position < 0) return;
    if (attachedPlanes_.size() <= size_t(position)) attachedPlanes_.resize(size_t(position) + 1, nullptr);
    attachedPlanes_[size_t(position)] = sink;
}

void GLDisplayContext::detachPlane(int32_t position) {
    if (position >= 0 && size_t(position) < attachedPlanes_.size())
        attachedPlanes_[size_t(position)] = nullptr;
}

void GLDisplayContext::planeHoles(std::vector<SRECT>& holes) const {
    for (StagePlaneSink* sink : attachedPlanes_)
        if (const auto* output = static_cast<const GLPlaneOutput*>(sink);
            output && (output->shows() || output->showsPlatformVideo()))
            holes.push_back(output->plane);
    // A 3D back buffer shown under the list the GPU draws.
    if (zeziz3APlane_ && zeziz3APlane_->underTheList() && zeziz3APlane_->shows())
        holes.push_back(zeziz3APlane_->lastDest);
}

void GLDisplayContext::platformVideoHoles(std::vector<SRECT>& holes) const {
    for (StagePlaneSink* sink : attachedPlanes_)
        if (const auto* output = static_cast<const GLPlaneOutput*>(sink);
            output && (output->showsPlatformVideo() || (renderKind() == 1 && output->shows())))
            holes.push_back(output->plane);
}

void GLDisplayContext::platformVideoChanged() {
    bool shown = false;
    for (StagePlaneSink* sink : attachedPlanes_)
        if (const auto* output = static_cast<const GLPlaneOutput*>(sink); output && output->platformVideo)
            shown = true;
    if (target_ && target_->layer) target_->layer->setOpaque(!shown);
}

bool GLDisplayContext::showsStagePlanes() const {
    for (StagePlaneSink* sink : attachedPlanes_)
        if (const auto* output = static_cast<const GLPlaneOutput*>(sink); output && output->shows())
            return true;
    return false;
}

bool GLDisplayContext::drawStagePlanesUnder(bool under) {
    if (attachedPlanes_.empty() || width_ < 1 || height_ < 1 || !blitter_) return false;
    hostgl::GlContext* g = surfaceGL();
    if (!g) return false;
    setViewport(SRECT{0, width_, 0, height_}, 1.0f);
    applyScissor(nullptr);
    const float proj[4] = {2.0f / float(width_), -2.0f / float(height_), -1.0f, 1.0f};
    bool drawn = false;
    // Under what is there already the highest plane goes first; over the
    // background, the lowest.
    const size_t count = attachedPlanes_.size();
    for (size_t i = 0; i < count; ++i) {
        auto* output = static_cast<GLPlaneOutput*>(attachedPlanes_[under ? count - 1 - i : i]);
        if (!output || !output->shows()) continue;
        float matrix[9], lumaOffset = 0;
        bool withMatrix = false;
        GLPlaneTextureSet* set = output->prepare(matrix, lumaOffset, withMatrix);
        if (!set || !set->bind(0, 0)) continue;
        float su = 0, sv = 0;
        set->samplingScale(su, sv);
        const SRECT& d = output->plane;
        const SRECT& s = output->source;
        const float quad[16] = {
            float(d.xmin), float(d.ymin), su * float(s.xmin), sv * float(s.ymin),
            float(d.xmax), float(d.ymin), su * float(s.xmax), sv * float(s.ymin),
            float(d.xmin), float(d.ymax), su * float(s.xmin), sv * float(s.ymax),
            float(d.xmax), float(d.ymax), su * float(s.xmax), sv * float(s.ymax),
        };
        blitter_->draw(proj, quad, withMatrix ? matrix : nullptr, lumaOffset, false, set->programType(),
                       under);
        set->unbind(0);
        set->drawn(d);
        // The converting program writes no alpha: the plane is made opaque
        // where it lies, so that a plane further down adds nothing there.
        coverPlaneArea(d);
        drawn = true;
    }
    return drawn;
}

void GLDisplayContext::coverPlaneArea(const SRECT& area) {
    hostgl::GlContext* g = surfaceGL();
    const SRECT box{std::max(area.xmin, 0), std::min(area.xmax, width_), std::max(height_ - area.ymax, 0),
                    std::min(height_ - area.ymin, height_)};
    if (!g || box.xmin >= box.xmax || box.ymin >= box.ymax) return;
    applyScissor(&box);
    g->ColorMask(0, 0, 0, 1);
    g->ClearColor(0, 0, 0, 1);
    g->Clear(hostgl::kColorBufferBit);
    g->ColorMask(1, 1, 1, 1);
    applyScissor(nullptr);
}

bool GLDisplayContext::drawAllPlanes() {
    bool drawn = false;
    if (videoPlane_ && !videoPlane_->inError()) {
        if (videoPlane_->presentsDirectly())
            drawn = true;
        else
            drawn = drawVideoPlane(videoPlane_) || drawn;
    }
    // A 3D back buffer that does not present itself is drawn here, under
    // the frame.
    if (zeziz3APlane_ && !zeziz3APlane_->isLost() && !zeziz3APlane_->softwareFlag)
        drawn = (zeziz3APresenting_ ? true : zeziz3APlane_->drawBackBuffer()) || drawn;
    return drawn;
}

VideoFrameTarget* GLDisplayContext::createVideoTexture(int32_t width, int32_t height, uint32_t flags) {
    if (!(flags & GLVideoTexture::kVideoFlag) || width <= 0 || height <= 0) return nullptr;
    if (renderKind() == 1 && !makeCurrent()) return nullptr;
    auto texture = std::make_unique<GLVideoTexture>(this, width, height, flags);
    if (!texture->allocate()) return nullptr;
    return texture.release();
}

BitmapSurface* GLDisplayContext::createSnapshot(BitmapSurface* surface, const SRECT& rect) {
    if (!surface) return nullptr;
    if (auto* gpu = dynamic_cast<GLRenderSurface*>(surface); gpu && gpu->gpuMirror()) {
        BitmapSurface* copy = view() ? view()->createSurface(gpu->width(), gpu->height(), 2, 0x100) : nullptr;
        if (copy) {
            // pixelAddress answers the top row with a negative stride for a
            // bottom-up surface, where GL's first row is the first stored.
            int64_t stride = 0;
            bool ok = copy->lock(nullptr, 0);
            uint8_t* top = ok ? copy->pixelAddress(0, 0, stride) : nullptr;
            ok = top && gpu->readPixels(top, stride, 0, 0, gpu->width(), gpu->height());
            if (copy->lockCount() > 0) copy->unlock(0);
            if (ok) return copy;
            delete copy;
        }
    }
    // A view of CPU pixels; a GPU surface without them gives a surface no
    // lock succeeds on, never a view into pixels that are not there.
    const bool cpuPixels = dynamic_cast<GLTextureSurface*>(surface) == nullptr ||
                           dynamic_cast<DirectFrameSurface*>(surface) != nullptr;
    if (!cpuPixels) {
        const int32_t w = std::max(0, std::min(rect.xmax, surface->width()) - std::max(rect.xmin, 0));
        const int32_t h = std::max(0, std::min(rect.ymax, surface->height()) - std::max(rect.ymin, 0));
        return new UnreadableSnapshot(this, w, h);
    }
    return new BitmapSubSurface(surface, &rect);
}

// ---- The two forms

GPUDisplayContext::GPUDisplayContext(View* view, int32_t width, int32_t height,
                                     std::unique_ptr<GLWindowTarget> target)
    : GLDisplayContext(view, width, height, std::move(target)) {
    replaceScreen();
}

GPUDisplayContext::~GPUDisplayContext() {
    GPUDisplayContext::destroyDevice();
    screen_.reset();
}

void GPUDisplayContext::replaceScreen() {
    if (screen_ && screen_->width() == width_ && screen_->height() == height_) return;
    screen_ = std::make_unique<GLRenderSurface>(this, this, width_, height_, kSurfaceArgb32,
                                                GLTextureSurface::kScreen);
}

GLCompositingContext* GPUDisplayContext::compositing() {
    if (!compositor_ && target_ && configKind_ >= 0 && target_->gl() && !target_->gl()->isLost()) {
        auto made = std::make_unique<GLCompositingContext>(this);
        if (made->initialize()) compositor_ = std::move(made);
    }
    return compositor_.get();
}

IGPUCompositing* GPUDisplayContext::gpuInterface() const {
    return const_cast<GPUDisplayContext*>(this)->compositing();
}

bool GPUDisplayContext::beginFrame(int32_t sampleFactor) {
    if (!compositor_) return GLDisplayContext::beginFrame(sampleFactor);
    if (!target_) return false;
    takeLockForDrawing(kLockRender);
    const bool ok = makeCurrent() && bindDefaultTarget(false, nullptr, true);
    dropLock();
    inFrame_ = ok ? 1 : 0;
    return ok;
}

void GPUDisplayContext::destroyDevice() {
    if (configKind_ >= 0) tellDeviceLost();
    if (compositor_) {
        compositor_->releaseResources();
        compositor_.reset();
    }
    if (scratchTexture_) {
        hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
        if (g && !g->isLost() && makeCurrent()) g->DeleteTextures(1, &scratchTexture_);
    }
    scratchTexture_ = 0;
    scratchWidth_ = scratchHeight_ = 0;
    scratchScale_[0] = scratchScale_[1] = 0;
    GLDisplayContext::destroyDevice();
}

BitmapSurface* GPUDisplayContext::createSurface(int32_t width, int32_t height, int32_t format,
                                                uint32_t flags) {
    if (flags & GLTextureSurface::kVideo) return nullptr;
    if (!(flags & GLTextureSurface::kCpuOnly)) {
        const int32_t largest = target_ ? target_->caps.maxTextureSize : 0;
        if (width > largest || height > largest || width <= 0 || height <= 0) return nullptr;
        const uint32_t wanted = flags | (target_->settings.preferRGBA4 ? GLTextureSurface::kPrefer4444 : 0u);
        auto surface = std::make_unique<GLRenderSurface>(this, this, width, height, format, wanted);
        if (surface->restore()) return surface.release();
    }
    return GLDisplayContext::createSurface(width, height, format, flags);
}

uint32_t GPUDisplayContext::ensureScratchTexture(int32_t width, int32_t height) {
    if (scratchTexture_ && scratchWidth_ >= width && scratchHeight_ >= height) return scratchTexture_;
    hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
    if (!g) return 0;
    DisplayGPULock& lock = gpuLock();
    lock.section.lock();
    lock.lastOperation = kLockScratch;
    lock.lastPerformer = nullptr;
    if (makeCurrent()) {
        if (scratchTexture_) g->DeleteTextures(1, &scratchTexture_);
        scratchTexture_ = 0;
        scratchWidth_ = std::max(scratchWidth_, width);
        scratchHeight_ = std::max(scratchHeight_, height);
        g->GenTextures(1, &scratchTexture_);
        g->BindTexture(hostgl::kTexture2D, scratchTexture_);
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(hostgl::kLinear));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(hostgl::kLinear));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
        g->TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), scratchWidth_, scratchHeight_, 0,
                      hostgl::kRGBA, hostgl::kUnsignedByte, nullptr);
        if (checkGLErrors() != hostgl::kNoError) {
            g->DeleteTextures(1, &scratchTexture_);
            scratchTexture_ = 0;
        } else {
            g->BindTexture(hostgl::kTexture2D, 0);
            scratchScale_[0] = 1.0f / float(scratchWidth_);
            scratchScale_[1] = 1.0f / float(scratchHeight_);
        }
    }
    lock.section.unlock();
    return scratchTexture_;
}

void GPUDisplayContext::drawFrame() {
    if (zeziz3APlane_ && zeziz3APlane_->shows() && width_ > 0 && height_ > 0) {
        setViewport(SRECT{0, width_, 0, height_}, 1.0f);
        applyScissor(nullptr);
        zeziz3APlane_->drawBackBuffer(true);
    }
    drawStagePlanesUnder();
}

bool GPUDisplayContext::resize(const ViewSize& size, const ViewSize& pixelSize) {
    (void)size;
    if (stateBytes[1]) return false;
    if (!resizeDevice(pixelSize)) return false;
    replaceScreen();
    return true;
}

DirectDisplayContext::DirectDisplayContext(View* view, int32_t width, int32_t height,
                                           std::unique_ptr<GLWindowTarget> target)
    : GLDisplayContext(view, width, height, std::move(target)) {
    frame_ = std::make_unique<DirectFrameSurface>(this, this, width_, height_);
}

bool DirectDisplayContext::ensureFrame() {
    return frame_ && frame_->resizeFrame(width_, height_);
}

bool DirectDisplayContext::initDevice() {
    // The device's start empties the frame with everything on the list.
    return GLDisplayContext::initDevice() && ensureFrame();
}

BitmapSurface* DirectDisplayContext::pixelSurface() const {
    return frame_.get();
}

BitmapSurface* DirectDisplayContext::createSurface(int32_t width, int32_t height, int32_t format,
                                                   uint32_t flags) {
    if (flags & GLTextureSurface::kVideo) return nullptr;
    if (!view() || !view()->client()) return nullptr;
    return view()->client()->createSurface(width, height, format, flags | GLTextureSurface::kCpuOnly);
}

bool DirectDisplayContext::beginFrame(int32_t sampleFactor) {
    (void)sampleFactor;
    // The software renderer paints into CPU memory; the unlocks upload
    // into the frame's texture with the context current.
    inFrame_ = target_ && frame_ && frame_->texture() && makeCurrent() ? 1 : 0;
    return inFrame_ != 0;
}

namespace {

// Whether a dirty rectangle touches the stage (edges count; the empty
// marker touches nothing).
bool meets(const SRECT& r, const SRECT& stage) {
    if (r.xmin == kRectEmpty || r.xmin >= r.xmax || r.ymin >= r.ymax) return false;
    return r.xmin <= stage.xmax && r.xmax >= stage.xmin && r.ymin <= stage.ymax && r.ymax >= stage.ymin;
}

// What a present of direct drawing shows: the whole frame, nothing, or the
// pieces of the dirty rectangles inside the stage.
struct FramePlan {
    SRECT source, destination;
    bool whole = false;
    std::vector<SRECT> pieces;
};

FramePlan planFrame(const DirectDisplayContext& context, bool retained) {
    FramePlan plan;
    context.fitViewport(plan.destination, plan.source, nullptr, nullptr);
    const View* v = context.view();
    const DisplayList* list = v ? v->displayList() : nullptr;
    const int32_t count = list ? list->screenRegions.count : 0;
    const bool sameRects = plan.source == plan.destination;
    // A drawable that keeps nothing is drawn whole every time.
    if (!retained || count == 0) {
        plan.whole = true;
        return plan;
    }
    bool any = false;
    for (int32_t i = 0; i < count; ++i) any = any || meets(list->screenRegions.rects[i], plan.source);
    if (!any) return plan;
    if (!sameRects) {
        plan.whole = true;
        return plan;
    }
    for (int32_t i = 0; i < count; ++i) {
        SRECT piece;
        SRECT::intersectionOf(piece, list->screenRegions.rects[i], plan.source);
        if (piece.xmin == kRectEmpty || piece.xmin >= piece.xmax || piece.ymin >= piece.ymax) continue;
        plan.pieces.push_back(piece);
    }
    return plan;
}

} // namespace

bool DirectDisplayContext::beginPresent() {
    setViewport(SRECT{0, width_, 0, height_}, 1.0f);
    const FramePlan plan = planFrame(*this, retainedBacking_ != 0);
    const bool covers = plan.destination.xmin <= 0 && plan.destination.ymin <= 0 &&
                        plan.destination.xmax >= width_ && plan.destination.ymax >= height_;
    // A 3D back buffer the window shows under the frame (while it does not
    // present itself) is drawn again with the whole frame over it.
    // One whose copy the list drew in software is part of the frame.
    const int32_t planes3D = zeziz3APlane_ && zeziz3APlane_->softwareFlag ? 0 : zeziz3APlaneCount_;
    const int32_t planes = videoPlaneCount_ + (zeziz3APresenting_ ? 0 : planes3D);
    // Stage video planes go over the background, the frame over them.
    const bool stagePlanes = showsStagePlanes();
    const bool under3D = (!zeziz3APresenting_ && planes3D != 0) || stagePlanes;
    if (plan.whole || plan.pieces.empty() || under3D) {
        // Nothing to draw keeps the retained picture as it is; a frame
        // drawn unblended over the whole drawable needs no clear under it.
        if (under3D || (plan.whole && !(covers && videoPlaneCount_ == 0))) clearBackground();
    } else if (videoPlaneCount_ != 0) {
        // A retained drawable keeps what lies outside the pieces.
        for (const SRECT& piece : plan.pieces) {
            const SRECT box{piece.xmin, piece.xmax, height_ - piece.ymax, height_ - piece.ymin};
            applyScissor(&box);
            clearBackground();
        }
        applyScissor(nullptr);
    }
    blendOverPlanes_ = 0;
    bool drawn = false;
    if (stagePlanes) drawn = drawStagePlanesUnder(false);
    if (planes != 0) drawn = drawAllPlanes() || drawn;
    if (drawn) blendOverPlanes_ = 1;
    return drawn;
}

void DirectDisplayContext::drawFrame() {
    quadsDrawn_ = 0;
    if (!frame_ || !frame_->texture() || width_ < 1 || height_ < 1) return;
    const FramePlan plan = planFrame(*this, retainedBacking_ != 0);
    setViewport(SRECT{0, width_, 0, height_}, 1.0f);
    const float proj[4] = {2.0f / float(width_), -2.0f / float(height_), -1.0f, 1.0f};
    // Over planes drawn again the whole frame is needed.
    if (plan.whole || blendOverPlanes_) {
        drawFrameTexture(blendOverPlanes_ != 0, proj, plan.source, plan.destination);
        return;
    }
    for (const SRECT& piece : plan.pieces) drawFrameTexture(blendOverPlanes_ != 0, proj, piece, piece);
}

void DirectDisplayContext::drawFrameOver(bool planesUnder) {
    quadsDrawn_ = 0;
    if (!frame_ || !frame_->texture() || width_ < 1 || height_ < 1) return;
    const FramePlan plan = planFrame(*this, retainedBacking_ != 0);
    setViewport(SRECT{0, width_, 0, height_}, 1.0f);
    const float proj[4] = {2.0f / float(width_), -2.0f / float(height_), -1.0f, 1.0f};
    drawFrameTexture(planesUnder, proj, plan.source, plan.destination);
}

void DirectDisplayContext::drawFrameTexture(bool blend, const float projection[4], const SRECT& source,
                                            const SRECT& destination) {
    hostgl::GlContext* g = target_ ? target_->gl() : nullptr;
    if (!frame_ || !frame_->texture() || !g) return;
    g->ActiveTexture(hostgl::kTexture0);
    g->BindTexture(hostgl::kTexture2D, frame_->texture());
    const float tw = float(frame_->textureWidth()), th = float(frame_->textureHeight());
    const float u0 = float(source.xmin) / tw, u1 = float(source.xmax) / tw;
    const float v0 = float(source.ymin) / th, v1 = float(source.ymax) / th;
    const float x0 = float(destination.xmin), x1 = float(destination.xmax);
    const float y0 = float(destination.ymin), y1 = float(destination.ymax);
    const float quad[16] = {x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1, x1, y1, u1, v1};
    const int32_t format = frame_->format();
    const int32_t type = (format == 1 || format == 2) && frame_->textureFormat() != hostgl::kBGRA
                             ? GLBlitter::kSwizzle
                             : GLBlitter::kCopy;
    blitter_->draw(projection, quad, nullptr, 0, blend, type);
    ++quadsDrawn_;
}

DirectDisplayContext::~DirectDisplayContext() {
    DirectDisplayContext::destroyDevice();
}

void DirectDisplayContext::destroyDevice() {
    if (configKind_ >= 0) tellDeviceLost();
    GLDisplayContext::destroyDevice();
}

bool DirectDisplayContext::resize(const ViewSize& size, const ViewSize& pixelSize) {
    (void)size;
    return resizeDevice(pixelSize) && ensureFrame();
}

} // namespace player
