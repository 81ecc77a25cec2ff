#include "player/render/gl/device/GLTextureSurface.h"

#include <algorithm>
#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "host/gl/GlDeviceProfile.h"
#include "player/render/gl/device/GLRenderTarget.h"
#include "player/render/gl/device/GLSurfaceHost.h"
#include "player/render/gl/device/GpuDevice.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

int32_t powerOfTwoAtLeast(int32_t value) {
    int64_t p = 1;
    while (p < value) p <<= 1;
    return int32_t(std::min<int64_t>(p, INT32_MAX));
}

int32_t roundUpTo32(int32_t value) {
    return int32_t(std::min<int64_t>((int64_t(value) + 31) & ~int64_t(31), INT32_MAX));
}

int32_t textureSide(int32_t value, bool powerOfTwo) {
    return roundUpTo32(powerOfTwo ? powerOfTwoAtLeast(value) : value);
}

namespace {

// The texture limits of the host's window device.
struct TextureLimits {
    int32_t maxSize = 0;
    bool powerOfTwo = false;
};

TextureLimits limitsOf(const GLSurfaceHost* host) {
    TextureLimits l;
    if (const GpuDevice* d = host ? host->surfaceDevice() : nullptr) {
        l.maxSize = d->caps.maxTextureSize;
        l.powerOfTwo = d->settings.needsPowerOfTwoTextures != 0;
    }
    return l;
}

} // namespace

// ---- GLTextureSurface

GLTextureSurface::GLTextureSurface(GLSurfaceHost* host, SurfaceOwner* owner, int32_t width, int32_t height,
                                   int32_t format, uint32_t flags)
    : BitmapSurface(owner, width, height, format, flags),
      GPUResource(host ? host->surfaceResources() : nullptr), host_(host), textureFormat_(hostgl::kRGBA),
      filter_(hostgl::kNearest) {}

GLTextureSurface::~GLTextureSurface() {
    deleteTexture();
}

bool GLTextureSurface::hasPixels() const {
    if (host_ && host_->hasCompositingContext() && (flags() & kScreen)) return true;
    return texture_ != 0;
}

bool GLTextureSurface::createTexture() {
    const TextureLimits limits = limitsOf(host_);
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!g) return false;
    // Direct drawing uploads the renderer's BGRA words as they are where
    // the driver takes BGRA texels (under either extension's name; with
    // the EXT one the internal format is BGRA too).
    uint32_t internalFormat = hostgl::kRGBA;
    if (!(flags() & kNoCpuPixels) && host_->surfaceRenderKind() == 1) {
        const GpuDevice* d = host_->surfaceDevice();
        const char* list = d ? d->extensions().c_str() : "";
        if (hostgl::hasExtensionToken(list, "GL_EXT_texture_format_BGRA8888")) {
            textureFormat_ = internalFormat = hostgl::kBGRA;
        } else if (hostgl::hasExtensionToken(list, "GL_APPLE_texture_format_BGRA8888")) {
            textureFormat_ = hostgl::kBGRA;
        }
    }
    if (width() > limits.maxSize || height() > limits.maxSize) return false;
    textureWidth_ = textureSide(width(), limits.powerOfTwo);
    textureHeight_ = textureSide(height(), limits.powerOfTwo);
    const bool compositing = host_->hasCompositingContext();
    if (compositing && (flags() & kScreen)) return true;
    uint32_t name = 0;
    g->GenTextures(1, &name);
    if (name == 0) return false;
    texture_ = name;
    g->BindTexture(hostgl::kTexture2D, name);
    uint32_t texel = hostgl::kUnsignedByte;
    if (compositing) {
        if (flags() & kPrefer4444) texel = hostgl::kUnsignedShort4444;
    } else {
        g->PixelStorei(hostgl::kUnpackAlignment, 4);
    }
    g->TexImage2D(hostgl::kTexture2D, 0, int32_t(internalFormat), textureWidth_, textureHeight_, 0,
                  textureFormat_, texel, nullptr);
    if (host_->checkSurfaceErrors() != hostgl::kNoError) {
        deleteTexture();
        return false;
    }
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(filter_));
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(filter_));
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
    return true;
}

void GLTextureSurface::deleteTexture() {
    if (texture_ && host_ && !host_->playerStopping() && host_->makeSurfaceCurrent()) {
        if (hostgl::GlContext* g = host_->surfaceGL(); g && !g->isLost()) g->DeleteTextures(1, &texture_);
    }
    texture_ = 0;
}

bool GLTextureSurface::restore() {
    if (width() == 0 || height() == 0) return true;
    if (texture_) return true;
    return createTexture();
}

int32_t GLTextureSurface::release() {
    if (!texture_) return 0;
    deleteTexture();
    textureWidth_ = textureHeight_ = 0;
    resizeStorage(0, 0);
    return 0;
}

bool GLTextureSurface::acquirePixels() {
    if (host_ && host_->hasCompositingContext() && (flags() & (kScreen | kNoCpuPixels))) return true;
    if (!texture_) return false;
    // A staging buffer of the whole surface: the renderer addresses pixels
    // by surface position, and only the locked rectangle is uploaded.
    const size_t rowBytes = size_t(width()) * 4;
    try {
        uploadBuffer_.assign(rowBytes * size_t(height()), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    setPixels(uploadBuffer_.data(), int64_t(rowBytes));
    return true;
}

void GLTextureSurface::commit(int32_t discard) {
    if (!uploadBuffer_.empty()) {
        hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
        if (!discard && texture_ && g) {
            const SRECT& r = lockRect();
            const int32_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
            std::vector<uint8_t> packed(size_t(w) * size_t(h) * 4);
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(packed.data() + size_t(y) * size_t(w) * 4,
                            uploadBuffer_.data() +
                                (size_t(r.ymin + y) * size_t(width()) + size_t(r.xmin)) * 4,
                            size_t(w) * 4);
            g->BindTexture(hostgl::kTexture2D, texture_);
            g->PixelStorei(hostgl::kUnpackAlignment, 4);
            g->TexSubImage2D(hostgl::kTexture2D, 0, r.xmin, r.ymin, w, h, textureFormat_,
                             hostgl::kUnsignedByte, packed.data());
        }
        uploadBuffer_.clear();
        uploadBuffer_.shrink_to_fit();
    }
    setPixels(nullptr, 0);
}

bool GLTextureSurface::bind(int32_t unit, int32_t mode) {
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!texture_ || !g) return false;
    g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
    g->BindTexture(hostgl::kTexture2D, texture_);
    const uint32_t wanted = mode == 2 ? hostgl::kLinear : hostgl::kNearest;
    if (wanted != filter_) {
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(wanted));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(wanted));
        filter_ = wanted;
    }
    return true;
}

void GLTextureSurface::unbind(int32_t unit) {
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!g) return;
    g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
    g->BindTexture(hostgl::kTexture2D, 0);
}

int32_t GLTextureSurface::textureFlags() const {
    return textureWidth_ == width() && textureHeight_ == height() ? 4 : 68;
}

// ---- GLRenderSurface

GLRenderSurface::GLRenderSurface(GLSurfaceHost* host, SurfaceOwner* owner, int32_t width, int32_t height,
                                 int32_t format, uint32_t flags)
    : GLTextureSurface(host, owner, width, height, format, flags) {
    if (host) std::copy(host->surfaceProjection(), host->surfaceProjection() + 4, projection_);
}

GLRenderSurface::~GLRenderSurface() {
    GLRenderSurface::release();
}

bool GLRenderSurface::hasPixels() const {
    return (flags() & kScreen) || texture_ != 0;
}

bool GLRenderSurface::restore() {
    if (width() == 0 || height() == 0) return true;
    gpuNewer_ = 1;
    if (!texture_ && !createTexture()) return false;
    textureScaleU_ = 1.0f / float(textureWidth_);
    textureScaleV_ = 1.0f / float(textureHeight_);
    if (flags() & kRenderTarget) {
        if (!(flags() & kNoCpuPixels) && !(flags() & kScreen) && !samplingTexture_) {
            hostgl::GlContext& g = *host_->surfaceGL();
            uint32_t name = 0;
            g.GenTextures(1, &name);
            if (!name) {
                GLRenderSurface::release();
                return false;
            }
            samplingTexture_ = name;
            ownSampling_ = 1;
            g.BindTexture(hostgl::kTexture2D, name);
            g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(hostgl::kNearest));
            g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(hostgl::kNearest));
            g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
            g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
            g.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), textureWidth_, textureHeight_, 0,
                         hostgl::kRGBA, hostgl::kUnsignedByte, nullptr);
            g.BindTexture(hostgl::kTexture2D, 0);
            if (host_->checkSurfaceErrors() != hostgl::kNoError) {
                GLRenderSurface::release();
                return false;
            }
        }
        targetScaleU_ = textureScaleU_;
        targetScaleV_ = textureScaleV_;
    } else if (flags() & kSampleOwnTexture) {
        samplingTexture_ = texture_;
        ownSampling_ = 0;
        targetScaleU_ = textureScaleU_;
        targetScaleV_ = textureScaleV_;
    }
    return true;
}

int32_t GLRenderSurface::release() {
    // Nothing held (a surface released with its device, then destroyed).
    if (!texture_ && !renderTarget_ && !samplingTexture_) return 0;
    const bool stopping = !host_ || host_->playerStopping();
    if (!stopping && (renderTarget_ || samplingTexture_)) {
        if (renderTarget_) {
            renderTarget_->detachTexture();
            host_->giveBackRenderTarget(renderTarget_);
            renderTarget_ = nullptr;
        }
        if (samplingTexture_ && ownSampling_ && host_->makeSurfaceCurrent()) {
            if (hostgl::GlContext* g = host_->surfaceGL(); g && !g->isLost())
                g->DeleteTextures(1, &samplingTexture_);
        }
    }
    samplingTexture_ = 0;
    ownSampling_ = 0;
    return GLTextureSurface::release();
}

bool GLRenderSurface::bindAsTarget(const SRECT* rect, bool depthStencil) {
    if (flags() & kScreen) return host_ && host_->bindScreenTarget(rect);
    if (!(flags() & kRenderTarget) || !texture_ || !host_) return false;
    if (renderTarget_ && (renderTargetDepthStencil_ != 0) != depthStencil) {
        renderTarget_->detachTexture();
        host_->giveBackRenderTarget(renderTarget_);
        renderTarget_ = nullptr;
    }
    if (!renderTarget_) {
        renderTarget_ = host_->takeRenderTarget(depthStencil, textureWidth_, textureHeight_);
        if (!renderTarget_) return false;
        renderTargetDepthStencil_ = depthStencil ? 1 : 0;
    }
    renderTarget_->setTexture(texture_, textureWidth_, textureHeight_, true);
    const SRECT whole{0, width(), 0, height()};
    return renderTarget_->bindForDrawing(rect ? rect : &whole, true) != 0;
}

bool GLRenderSurface::reset(GLCompositingContext& context, int32_t argument) {
    depthStencilWish_ = argument ? 1 : 0;
    return RenderTargetState::reset(context, argument);
}

bool GLRenderSurface::finish(GLCompositingContext& context) {
    (void)context;
    if (!(flags() & kScreen)) finishTarget(topScissor());
    return true;
}

bool GLRenderSurface::bind(GLCompositingContext& context) {
    if (!bindAsTarget(nullptr, depthStencilWish_ != 0)) return false;
    return RenderTargetState::bind(context);
}

bool GLRenderSurface::finishTarget(const SRECT* rect) {
    if (!renderTarget_) return false;
    const bool ok = renderTarget_->present(rect) != 0;
    renderTarget_->detachTexture();
    host_->giveBackRenderTarget(renderTarget_);
    renderTarget_ = nullptr;
    gpuNewer_ = 1;
    return ok;
}

bool GLRenderSurface::setRenderTarget(int32_t mode, const SRECT* rect) {
    targetMode_ = mode;
    if (!host_) return false;
    if (host_->hasCompositingContext()) return true;
    if (rect && rect->xmax > rect->xmin && rect->ymax > rect->ymin) {
        const float w = float(rect->xmax - rect->xmin), h = float(rect->ymax - rect->ymin);
        host_->targetRect = SRECT{rect->xmin, rect->xmax, height() - rect->ymax, height() - rect->ymin};
        host_->targetRectSet = 1;
        projection_[0] = 2.0f / w;
        projection_[1] = -2.0f / h;
        projection_[2] = -1.0f - float(rect->xmin) * 2.0f / w;
        projection_[3] = -1.0f + float(rect->ymax) * 2.0f / h;
    } else {
        host_->targetRect = SRECT{0, width(), 0, height()};
        host_->targetRectSet = 0;
        std::copy(host_->surfaceProjection(), host_->surfaceProjection() + 4, projection_);
    }
    return bindAsTarget(&host_->targetRect, true);
}

bool GLRenderSurface::readPixels(uint8_t* destination, int64_t stride, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
    if (!destination || width <= 0 || height <= 0 || !bindAsTarget(nullptr, false)) return false;
    hostgl::GlContext& g = *host_->surfaceGL();
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    g.PixelStorei(hostgl::kPackAlignment, 4);
    g.ReadPixels(x, y, width, height, hostgl::kRGBA, hostgl::kUnsignedByte, rgba.data());
    uint8_t* row = destination + stride * (height - 1);
    for (int32_t r = 0; r < height; ++r, row -= stride) {
        const uint8_t* from = rgba.data() + size_t(r) * size_t(width) * 4;
        for (int32_t i = 0; i < width; ++i) {
            row[i * 4 + 0] = from[i * 4 + 2];
            row[i * 4 + 1] = from[i * 4 + 1];
            row[i * 4 + 2] = from[i * 4 + 0];
            row[i * 4 + 3] = from[i * 4 + 3];
        }
    }
    return host_->checkSurfaceErrors() == hostgl::kNoError;
}

bool GLRenderSurface::getPixelInfo(BitmapSurface& pixels) {
    if (!gpuNewer_) return true;
    if (pixels.width() != width() || pixels.height() != height() || pixels.bitsPerPixel() != 32) return false;
    if (!pixels.lock(nullptr, 0)) return false;
    int64_t stride = 0;
    uint8_t* top = pixels.pixelAddress(0, 0, stride);
    bool ok = false;
    if (top && stride > 0) ok = readPixels(top, stride, 0, 0, width(), height());
    pixels.unlock(0);
    if (ok) gpuNewer_ = 0;
    return ok;
}

bool GLRenderSurface::copyToScratch(const SRECT& rect) {
    if (!host_ || !bindAsTarget(nullptr, false)) return false;
    const uint32_t scratch = host_->ensureScratchTexture(width(), height());
    if (!scratch) return false;
    hostgl::GlContext& g = *host_->surfaceGL();
    const int32_t x = std::max(rect.xmin, 0), y = std::max(rect.ymin, 0);
    const int32_t w = std::min(width(), rect.xmax) - x, h = std::min(height(), rect.ymax) - y;
    if (w <= 0 || h <= 0) return true;
    g.BindTexture(hostgl::kTexture2D, scratch);
    g.CopyTexSubImage2D(hostgl::kTexture2D, 0, x, y, x, y, w, h);
    g.BindTexture(hostgl::kTexture2D, 0);
    return true;
}

bool GLRenderSurface::scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) {
    // The source is the surface's own sampling texture, else a scratch
    // copy; the draw itself is the compositing context's.
    if (!samplingTexture_ && texture_) copyToScratch(SRECT{0, width, 0, height});
    (void)dx;
    (void)dy;
    return true;
}

void GLRenderSurface::samplingScale(float& u, float& v) const {
    const bool target = (flags() & (kRenderTarget | kSampleOwnTexture)) != 0;
    u = target ? targetScaleU_ : textureScaleU_;
    v = target ? targetScaleV_ : textureScaleV_;
}

// ---- DirectFrameSurface

DirectFrameSurface::DirectFrameSurface(GLSurfaceHost* host, SurfaceOwner* owner, int32_t width,
                                       int32_t height)
    : GLTextureSurface(host, owner, width, height, 2, kFrameFlags) {}

DirectFrameSurface::~DirectFrameSurface() = default;

bool DirectFrameSurface::restore() {
    if (width() == 0 || height() == 0) return true;
    if (!texture_ && !createTexture()) return false;
    const size_t bytes = size_t(width()) * size_t(height()) * 4;
    if (cpuBuffer_.size() != bytes) {
        try {
            cpuBuffer_.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            cpuBuffer_.clear();
            return false;
        }
    }
    return true;
}

int32_t DirectFrameSurface::release() {
    cpuBuffer_.clear();
    cpuBuffer_.shrink_to_fit();
    setPixels(nullptr, 0);
    return GLTextureSurface::release();
}

bool DirectFrameSurface::resizeFrame(int32_t width, int32_t height) {
    if (lockCount() > 0) return false;
    if (width == this->width() && height == this->height() && texture_ && !cpuBuffer_.empty()) return true;
    deleteTexture();
    textureWidth_ = textureHeight_ = 0;
    cpuBuffer_.clear();
    if (!resizeStorage(width, height)) return false;
    return restore();
}

bool DirectFrameSurface::acquirePixels() {
    TelemetrySpan span(host_ ? host_->surfaceTelemetry() : nullptr, ".rend.gl.lock");
    if (cpuBuffer_.empty()) return false;
    setPixels(cpuBuffer_.data(), int64_t(width()) * 4);
    return true;
}

void DirectFrameSurface::commit(int32_t discard) {
    TelemetrySpan span(host_ ? host_->surfaceTelemetry() : nullptr, ".rend.gl.unlock");
    hostgl::GlContext* g = host_ ? host_->surfaceGL() : nullptr;
    if (!texture_ || discard || !g || cpuBuffer_.empty()) return;
    const SRECT& r = lockRect();
    const int32_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    if (w <= 0 || h <= 0) return;
    const uint8_t* source = cpuBuffer_.data() + size_t(r.ymin) * size_t(width()) * 4;
    if (w != width()) {
        // GL ES 2 uploads whole rows of the data given: the rectangle is
        // packed first.
        packed_.resize(size_t(w) * size_t(h) * 4);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(packed_.data() + size_t(y) * size_t(w) * 4,
                        source + (size_t(y) * size_t(width()) + size_t(r.xmin)) * 4, size_t(w) * 4);
        source = packed_.data();
    }
    g->BindTexture(hostgl::kTexture2D, texture_);
    g->PixelStorei(hostgl::kUnpackAlignment, 4);
    g->TexSubImage2D(hostgl::kTexture2D, 0, r.xmin, r.ymin, w, h, textureFormat_, hostgl::kUnsignedByte,
                     source);
    ++uploads_;
}

} // namespace player
