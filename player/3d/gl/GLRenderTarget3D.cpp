#include "player/3d/gl/GLRenderTarget3D.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/3d/gl/GLTexture3D.h"
#include "player/render/gl/view/Context3DSurface.h"

namespace player {

using namespace hostgl;

namespace {

// The framebuffer-cache entry of the surface's own framebuffer.
constexpr uint32_t kSurfaceFramebuffer = 0xFFFFFFFEu;

uint32_t roundUp(uint32_t v, bool powerOfTwo, bool to32) {
    if (powerOfTwo) {
        uint32_t p = 1;
        while (p < v) p <<= 1;
        v = p;
    }
    if (to32) v = (v + 31) & ~31u;
    return v;
}

void drainErrors(GlContext& g) {
    for (int i = 0; i < 8 && g.GetError() != kNoError; i++) {
    }
}

} // namespace

void GLRenderTarget3D::release() {
    GlContext* g = context_ ? context_->gl() : nullptr;
    if (g && (framebuffer_ || colour_ || depthStencil_ || depth_ || stencil_)) {
        context_->surface()->prepareForDelete();
        if (framebuffer_) g->DeleteFramebuffers(1, &framebuffer_);
        if (colour_) g->DeleteTextures(1, &colour_);
        for (uint32_t* rb : {&depthStencil_, &depth_, &stencil_})
            if (*rb) g->DeleteRenderbuffers(1, rb);
        if (context_->cache().framebuffer == framebuffer_)
            context_->cache().framebuffer = GLContext3D::kUnknown;
    }
    framebuffer_ = colour_ = depthStencil_ = depth_ = stencil_ = 0;
    allocated_ = false;
    usesSurface_ = false;
}

bool GLRenderTarget3D::matches(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil,
                               uint32_t format, uint32_t* roundedWidth, uint32_t* roundedHeight) const {
    Context3DSurface* s = context_->surface();
    const bool shared = s->isSharedSurface();
    const bool pot = !(isBackBuffer_ && shared) && s->requiresPowerOfTwo();
    const bool to32 = !shared;
    const uint32_t w = roundUp(width, pot, to32), h = roundUp(height, pot, to32);
    if (roundedWidth) *roundedWidth = w;
    if (roundedHeight) *roundedHeight = h;
    return allocated_ && w == width_ && h == height_ && antiAlias == antiAlias_ &&
           depthAndStencil == depthAndStencil_ && format == format_;
}

bool GLRenderTarget3D::configure(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil,
                                 uint32_t format) {
    uint32_t w = 0, h = 0;
    if (!matches(width, height, antiAlias, depthAndStencil, format, &w, &h) &&
        !create(w, h, antiAlias, depthAndStencil, format))
        return false;
    usedWidth_ = width, usedHeight_ = height;
    return true;
}

bool GLRenderTarget3D::create(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil,
                              uint32_t format) {
    release();
    GLContext3D::StateCache& cache = context_->cache();
    cache.viewportWidth = cache.viewportHeight = GLContext3D::kUnknown;
    cache.framebuffer = GLContext3D::kUnknown;
    Context3DSurface* surface = context_->surface();
    GlContext* gp = context_->gl();
    if (!gp || width == 0 || height == 0) return false;
    GlContext& g = *gp;
    if (isBackBuffer_ && surface->isSharedSurface()) {
        if (format != 1 || !surface->configureBackBuffer(width, height, antiAlias, depthAndStencil))
            return false;
        usesSurface_ = true;
    } else {
        const GLContext3D::FormatRow& row = context_->formatRow(format);
        if (!row.internalFormat) return false;
        drainErrors(g);
        g.GenFramebuffers(1, &framebuffer_);
        g.BindFramebuffer(kFramebuffer, framebuffer_);
        g.GenTextures(1, &colour_);
        if (cache.activeUnit != 0) g.ActiveTexture(kTexture0), cache.activeUnit = 0;
        g.BindTexture(kTexture2D, colour_);
        cache.unitStamp[0] = 0;
        g.TexParameteri(kTexture2D, kTextureMinFilter, int32_t(kNearest));
        g.TexParameteri(kTexture2D, kTextureMagFilter, int32_t(kNearest));
        g.TexParameteri(kTexture2D, kTextureWrapS, int32_t(kClampToEdge));
        g.TexParameteri(kTexture2D, kTextureWrapT, int32_t(kClampToEdge));
        const uint32_t bytes = row.type == kUnsignedByte ? 4 : 2;
        const std::vector<uint8_t> zero(size_t(width) * height * bytes);
        g.TexImage2D(kTexture2D, 0, int32_t(row.internalFormat), int32_t(width), int32_t(height), 0,
                     row.glFormat, row.type, zero.data());
        g.BindTexture(kTexture2D, 0);
        g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, colour_, 0);
        if (depthAndStencil) {
            g.GenRenderbuffers(1, &depthStencil_);
            g.BindRenderbuffer(kRenderbuffer, depthStencil_);
            g.RenderbufferStorage(kRenderbuffer, kDepth24Stencil8, int32_t(width), int32_t(height));
            if (g.GetError() == kNoError) {
                g.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depthStencil_);
                g.FramebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer, depthStencil_);
            } else {
                g.DeleteRenderbuffers(1, &depthStencil_);
                depthStencil_ = 0;
                g.GenRenderbuffers(1, &depth_);
                g.BindRenderbuffer(kRenderbuffer, depth_);
                bool done = false;
                if (surface->hasExtension("GL_OES_depth24")) {
                    g.RenderbufferStorage(kRenderbuffer, kDepthComponent24, int32_t(width), int32_t(height));
                    done = g.GetError() == kNoError;
                }
                if (!done)
                    g.RenderbufferStorage(kRenderbuffer, kDepthComponent16, int32_t(width), int32_t(height));
                g.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depth_);
                g.GenRenderbuffers(1, &stencil_);
                g.BindRenderbuffer(kRenderbuffer, stencil_);
                g.RenderbufferStorage(kRenderbuffer, kStencilIndex8, int32_t(width), int32_t(height));
                g.FramebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer, stencil_);
                if (g.CheckFramebufferStatus(kFramebuffer) != kFramebufferComplete) {
                    g.FramebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer, 0);
                    g.DeleteRenderbuffers(1, &stencil_);
                    stencil_ = 0;
                }
            }
            g.BindRenderbuffer(kRenderbuffer, 0);
        }
        cache.framebuffer = framebuffer_;
        if (g.CheckFramebufferStatus(kFramebuffer) != kFramebufferComplete) {
            release();
            return false;
        }
    }
    width_ = width, height_ = height, antiAlias_ = antiAlias, format_ = format;
    depthAndStencil_ = depthAndStencil;
    allocated_ = true;
    return true;
}

void GLRenderTarget3D::bind() {
    GLContext3D::StateCache& cache = context_->cache();
    const uint32_t name = usesSurface_ ? kSurfaceFramebuffer : framebuffer_;
    if (cache.framebuffer == name) return;
    if (usesSurface_)
        context_->surface()->bindBackBuffer();
    else
        context_->gl()->BindFramebuffer(kFramebuffer, framebuffer_);
    cache.framebuffer = name;
}

void GLRenderTarget3D::unbind() {
    // The surface's framebuffer: the screen's, also when the 3D back buffer
    // is a framebuffer of the context's own (framebuffer 0 need not be the
    // screen, or exist at all).
    context_->surface()->bindBackBuffer();
    context_->cache().framebuffer =
        context_->surface()->isSharedSurface() ? kSurfaceFramebuffer : GLContext3D::kUnknown;
}

void GLRenderTarget3D::attachTexture(GLTexture3D* texture, int32_t face) {
    if (attached_ || !texture || !framebuffer_) return;
    GlContext& g = *context_->gl();
    GLContext3D::StateCache& cache = context_->cache();
    texture->prepareRenderCopy(face);
    if (cache.activeUnit != 0) g.ActiveTexture(kTexture0), cache.activeUnit = 0;
    g.BindTexture(texture->target(), texture->mainName());
    g.TexParameteri(texture->target(), kTextureMinFilter, int32_t(kLinearMipmapNearest));
    cache.unitStamp[0] = 0;
    texture->appliedValid = false;
    bind();
    const uint32_t target =
        texture->target() == kTextureCubeMap ? kTextureCubeMapPositiveX + uint32_t(face) : kTexture2D;
    g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, target, texture->mainName(), 0);
    attached_ = texture, attachedFace_ = face;
}

void GLRenderTarget3D::detachTexture(GLTexture3D* texture, int32_t face) {
    if (!attached_ || attached_ != texture) return;
    GlContext& g = *context_->gl();
    bind();
    texture->copyFromFramebuffer(face);
    if (context_->isSgx540() && texture->target() == kTextureCubeMap)
        g.CopyTexSubImage2D(kTextureCubeMapPositiveX + uint32_t(face), 0, 0, 0, 0, 0, 0, 0);
    g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, colour_, 0);
    attached_ = nullptr;
    unbind();
}

bool GLRenderTarget3D::readPixels(uint8_t* destination, uint32_t width, uint32_t height, uint64_t stride,
                                  bool opaque) {
    GlContext* gp = context_ ? context_->gl() : nullptr;
    if (!gp || !destination || stride < uint64_t(width) * 4 || width == 0 || height == 0 || !allocated_)
        return false;
    GlContext& g = *gp;
    Context3DSurface* s = context_->surface();
    if (usesSurface_)
        s->bindBackBuffer();
    else
        g.BindFramebuffer(kFramebuffer, framebuffer_);
    context_->cache().framebuffer = GLContext3D::kUnknown;
    const uint32_t rows = std::min(height, height_), columns = std::min(width, width_);
    const int32_t x = usesSurface_ ? s->originX() : 0, y = usesSurface_ ? s->originY() : 0;
    std::vector<uint8_t> block(size_t(rows) * columns * 4);
    drainErrors(g);
    g.ReadPixels(x, y, int32_t(columns), int32_t(rows), kBGRA, kUnsignedByte, block.data());
    if (g.GetError() != kNoError) {
        g.ReadPixels(x, y, int32_t(columns), int32_t(rows), kRGBA, kUnsignedByte, block.data());
        for (size_t i = 0; i < block.size(); i += 4) std::swap(block[i], block[i + 2]);
    }
    for (uint32_t r = 0; r < rows; r++) {
        uint8_t* out = destination + r * stride;
        std::memcpy(out, block.data() + size_t(r) * columns * 4, size_t(columns) * 4);
        if (opaque)
            for (uint32_t c = 0; c < columns; c++) out[c * 4 + 3] = 0xFF;
    }
    return true;
}

} // namespace player
