#include "player/3d/gl/GLContext3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/TexturePixels.h"
#include "player/3d/gl/GLBuffers3D.h"
#include "player/3d/gl/GLProgram3D.h"
#include "player/3d/gl/GLRenderTarget3D.h"
#include "player/3d/gl/GLTexture3D.h"
#include "player/3d/gl/GPUContextGuard.h"
#include "player/core/CorePlayer.h"
#include "player/core/View.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/gl/view/Context3DSurface.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/gl/view/Zeziz3APlaneSurface.h"

namespace player {

using namespace hostgl;

namespace {

constexpr uint32_t kBlendFactors[10] = {
    kZero,     kOne,      kSrcColor,         kSrcAlpha,        kOneMinusSrcAlpha, kOneMinusSrcColor,
    kDstColor, kDstAlpha, kOneMinusDstAlpha, kOneMinusDstColor};
constexpr uint32_t kCompares[8] = {kAlways, kNever, kLess, kLequal, kEqual, kGequal, kGreater, kNotEqual};
constexpr uint32_t kStencilActions[8] = {kKeep, kZero, kIncr, kDecr, kInvert, kIncrWrap, kDecrWrap, kReplace};
constexpr uint32_t kMinFilters[6] = {kNearest, kNearestMipmapNearest, kNearestMipmapLinear,
                                     kLinear,  kLinearMipmapNearest,  kLinearMipmapLinear};

uint32_t lookup(const uint32_t* table, uint32_t size, uint32_t value) {
    return table[value < size ? value : 0];
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

} // namespace

struct GLContext3D::Scope {
    GPUContextGuard guard;
};

GLContext3D::GLContext3D(Context3DSurface* surface, Context3DProfile profile)
    : Context3DCore(profile), surface_(surface) {
    if (surface_) surface_->attachContext(this);
    backBuffer_ = std::make_unique<GLRenderTarget3D>(this, true);
}

GLContext3D::GLContext3D(std::unique_ptr<Context3DSurface> surface, Context3DProfile profile)
    : GLContext3D(surface.get(), profile) {
    ownedSurface_ = std::move(surface);
}

GLContext3D* createGLContext3D(View* view, int32_t renderMode, int32_t profile, int32_t index) {
    if (!view || (renderMode != 0 && renderMode != 2 && renderMode != 4) || profile < 0 || profile > 2)
        return nullptr;
    auto* display = dynamic_cast<GLDisplayContext*>(view->displayContext());
    if (!display || !display->surfaceGL()) return nullptr;
    auto* context =
        new GLContext3D(std::make_unique<Zeziz3APlaneSurface>(display, index), Context3DProfile(profile));
    if (CorePlayer* player = display->player(); player && player->globals())
        context->backgroundPool = player->globals()->backgroundThreads;
    return context;
}

GLContext3D::~GLContext3D() {
    if (renderTexture_) {
        renderTexture_->endUse();
        renderTexture_ = nullptr;
    }
    tearDown();
    {
        GPUContextGuard guard(surface_, GPUContextGuard::kTeardown, this, GPUContextGuard::kNoSibling,
                              nullptr);
        if (guard.ok()) {
            for (TargetEntry& e : targets_) e.target.reset();
            backBuffer_.reset();
        }
    }
    // Without GL the names are gone with the context.
    for (TargetEntry& e : targets_) e.target.reset();
    backBuffer_.reset();
    if (surface_) surface_->detachContext(this);
}

hostgl::GlContext* GLContext3D::gl() const {
    return surface_ ? surface_->gl() : nullptr;
}

bool GLContext3D::isContextLost() const {
    return !surface_ || surface_->isLost();
}

void GLContext3D::resetStateCache() {
    cache_ = StateCache();
}

void GLContext3D::forgetTextureStamp(uint32_t stamp) {
    for (uint32_t& s : cache_.unitStamp)
        if (s == stamp) s = 0;
}

bool GLContext3D::initialize() {
    GPUContextGuard guard(surface_, GPUContextGuard::kResources, nullptr, GPUContextGuard::kNoSibling,
                          nullptr);
    if (!guard.ok()) return false;
    GlContext& g = *gl();
    int32_t maxTexture = 0, maxCube = 0, maxRenderbuffer = 0, viewport[2] = {0, 0};
    g.GetIntegerv(kMaxTextureSize, &maxTexture);
    if (maxTexture < int32_t(maxTextureSize())) return false;
    g.GetIntegerv(kMaxCubeMapTextureSize, &maxCube);
    auto text = [&](uint32_t name) {
        const uint8_t* s = g.GetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    const std::string vendor = text(kVendor), renderer = text(kRenderer);
    g.GetIntegerv(kMaxRenderbufferSize, &maxRenderbuffer);
    g.GetIntegerv(kMaxViewportDims, viewport);
    const int32_t backBuffer = std::min({16384, maxTexture, maxRenderbuffer, viewport[0], viewport[1]});
    if (backBuffer < 2048) return false;

    uint32_t mask = 0;
    if (surface_->hasExtension("GL_IMG_texture_compression_pvrtc")) mask |= 0x44;
    if (surface_->hasExtension("GL_EXT_texture_compression_s3tc")) mask |= 0x11;
    if (surface_->hasExtension("GL_EXT_texture_compression_dxt1")) mask |= 0x01;
    if (surface_->hasExtension("GL_EXT_texture_compression_dxt5")) mask |= 0x10;
    if ((mask & 0x10) && (mask & 0x20)) mask &= ~0x10u;
    if ((mask & 0x01) && (mask & 0x02)) mask &= ~0x01u;
    if ((mask & 0x40) && (mask & 0x30)) mask &= ~0x40u;

    maxBackBufferSize_ = uint32_t(backBuffer);
    maxCubeSize_ = uint32_t(std::clamp(maxCube, 0, 1024));
    compressedFormats_ = mask;
    vendor_ = vendor, renderer_ = renderer;
    const bool imagination = vendor == "Imagination Technologies";
    isAdreno_ = contains(vendor, "Qualcomm") && contains(renderer, "Adreno");
    useBufferObjects_ = !isAdreno_;
    tileGpuFamily_ = (imagination && contains(renderer, "PowerVR")) || isAdreno_;
    isSgx540_ = imagination && renderer == "PowerVR SGX 540";
    std::string model;
    renderCopyQuirk_ =
        imagination && surface_->deviceModel(model) && (model == "sholes" || model == "mapphone_CDMA");
    cubeMipQuirk_ = renderCopyQuirk_ || (imagination && contains(renderer, "PowerVR SGX 543"));
    cubeDetach_ = true;

    // Format 11 keeps BGRA order where the device stores it, else it is
    // RGBA like format 1 (its red and blue exchanged on upload): internal
    // format and format always agree.
    bgraStorage_ = surface_->hasExtension("GL_EXT_texture_format_BGRA8888");
    for (uint32_t f = 0; f < 17; f++) formats_[f] = {f, 0, 0, 0};
    formats_[1] = {1, kRGBA, kRGBA, kUnsignedByte};
    formats_[9] = {9, kRGB, kRGB, kUnsignedShort565};
    formats_[10] = {10, kRGBA, kRGBA, kUnsignedShort4444};
    formats_[11] = bgraStorage_ ? FormatRow{11, kBGRA, kBGRA, kUnsignedByte}
                                : FormatRow{11, kRGBA, kRGBA, kUnsignedByte};
    return true;
}

std::string GLContext3D::driverName() {
    GPUContextGuard guard(surface_, GPUContextGuard::kResources, this, GPUContextGuard::kCommands, this);
    return guard.ok() ? "OpenGL" : "OpenGL (Context Failed)";
}

bool GLContext3D::presentToDisplay() {
    return surface_ && surface_->present(this);
}

bool GLContext3D::copyBackBuffer(BitmapSurface* bitmap) {
    return bitmap && surface_ && surface_->drawToBitmap(this, bitmap);
}

void GLContext3D::placeOnDisplay(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (surface_) surface_->placeBackBuffer(left, top, right, bottom);
}

bool GLContext3D::backBufferTexture(uint32_t& texture, int32_t& allocatedWidth,
                                    int32_t& allocatedHeight) const {
    if (!backBuffer_ || !backBuffer_->colourTexture()) return false;
    texture = backBuffer_->colourTexture();
    allocatedWidth = int32_t(backBuffer_->allocatedWidth());
    allocatedHeight = int32_t(backBuffer_->allocatedHeight());
    return true;
}

bool GLContext3D::enterGLScope() {
    if (scopeDepth_++ > 0) return scope_ && scope_->guard.ok();
    scope_.reset(new Scope{{surface_, GPUContextGuard::kResources, this, GPUContextGuard::kCommands, this}});
    return scope_->guard.ok();
}

void GLContext3D::leaveGLScope() {
    if (scopeDepth_ == 0 || --scopeDepth_ > 0) return;
    scope_.reset();
}

bool GLContext3D::readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int64_t rowBytes,
                                 bool opaque) {
    if (!backBuffer_ || width <= 0 || height <= 0 || rowBytes <= 0) return false;
    return backBuffer_->readPixels(pixels, uint32_t(width), uint32_t(height), uint64_t(rowBytes), opaque);
}

void GLContext3D::presentBackBuffer() {
    GPUContextGuard guard(surface_, GPUContextGuard::kCommands, this, GPUContextGuard::kResources, this);
    if (!guard.ok()) return;
    if (active_ && renderTexture_) leaveTextureTarget();
    if (backBuffer_) backBuffer_->unbind();
    active_ = nullptr;
    purge_ = true;
}

// ---- Resources

TextureResource3D* GLContext3D::createTexture(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t optimizeForRenderToTexture, uint32_t streamingLevels) {
    return new GLTexture3D(this, kResourceTexture, width, height, format, optimizeForRenderToTexture,
                           streamingLevels);
}

TextureResource3D* GLContext3D::createCubeTexture(uint32_t size, uint32_t format,
                                                  uint32_t optimizeForRenderToTexture,
                                                  uint32_t streamingLevels) {
    return new GLTexture3D(this, kResourceCubeTexture, size, size, format, optimizeForRenderToTexture,
                           streamingLevels);
}

TextureResource3D* GLContext3D::createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
                                                       uint32_t optimizeForRenderToTexture) {
    return new GLTexture3D(this, kResourceRectangleTexture, width, height, format, optimizeForRenderToTexture,
                           0);
}

ProgramResource3D* GLContext3D::createProgram() {
    return new GLProgram3D(this);
}

IndexBufferResource3D* GLContext3D::createIndexBuffer(uint32_t numIndices) {
    return new GLIndexBuffer3D(this, numIndices);
}

VertexBufferResource3D* GLContext3D::createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex) {
    return new GLVertexBuffer3D(this, numVertices, data32PerVertex);
}

// ---- Commands

bool GLContext3D::executeCommand() {
    const DrawState3D* state = executingState();
    if (!state || !validateCommand(*state, nullptr)) return false;
    const DrawState3D& s = *state;
    if (commandDrawsNothing(s)) return true;
    GPUContextGuard guard(surface_, GPUContextGuard::kCommands, this, GPUContextGuard::kResources, this);
    if (!guard.ok()) return false;
    const bool ownerChanged = guard.ownerChanged();
    if (ownerChanged) resetStateCache();
    if (!selectRenderTarget(s, ownerChanged)) return false;
    if (s.command == DrawState3D::kClear)
        clearTarget(s, surface_->isSharedSurface() && !s.renderTexture);
    else
        draw(s, ownerChanged);
    return true;
}

void GLContext3D::leaveTextureTarget() {
    auto* t = static_cast<GLTexture3D*>(renderTexture_);
    if (!t) return;
    t->needsMipmaps |= t->resourceType() == kResourceCubeTexture ? 1u << renderFace_ : 1u;
    if (active_) active_->detachTexture(t, renderFace_);
    t->endUse();
    renderTexture_ = nullptr;
    active_ = nullptr;
}

bool GLContext3D::selectRenderTarget(const DrawState3D& s, bool ownerChanged) {
    const bool toScreen = !s.renderTexture;
    if (ownerChanged && (toScreen || !surface_->isSharedSurface())) cache_.framebuffer = kUnknown;
    if (renderTexture_ && (renderTexture_ != s.renderTexture || renderFace_ != s.surfaceSelector))
        leaveTextureTarget();
    if (purge_) {
        purge_ = false;
        for (int i = 0; i < targetCount_;) {
            if (!targets_[i].used && targets_[i].target.get() != active_) {
                targets_[i].target.reset();
                targets_[i] = std::move(targets_[targetCount_ - 1]);
                targetCount_--;
                continue;
            }
            targets_[i++].used = false;
        }
    }
    GLRenderTarget3D* target = nullptr;
    if (toScreen) {
        const RenderTargetInfo& bb = s.backBufferInfo;
        if (!backBuffer_->configure(bb.width, bb.height, bb.antiAlias, bb.enableDepthAndStencil, 1))
            return false;
        target = backBuffer_.get();
    } else if (renderTexture_ == s.renderTexture && active_) {
        target = active_;
    } else {
        auto* t = static_cast<GLTexture3D*>(s.renderTexture);
        const RenderTargetInfo& info = s.renderTextureInfo;
        int entry = -1;
        for (int i = 0; i < targetCount_ && entry < 0; i++)
            if (targets_[i].target->matches(info.width, info.height, info.antiAlias,
                                            info.enableDepthAndStencil, t->format(), nullptr, nullptr))
                entry = i;
        if (entry < 0) {
            entry = targetCount_ < kTargetCache ? targetCount_++ : kTargetCache - 1;
            targets_[entry].target = std::make_unique<GLRenderTarget3D>(this, false);
            if (!targets_[entry].target->configure(info.width, info.height, info.antiAlias,
                                                   info.enableDepthAndStencil, t->format()))
                return false;
        }
        t->beginUse();
        renderTexture_ = t;
        renderFace_ = s.surfaceSelector;
        renderInfo_ = info;
        targets_[entry].used = true;
        lastEntry_ = entry;
        target = targets_[entry].target.get();
        target->attachTexture(t, renderFace_);
    }
    active_ = target;
    const uint32_t width = target->usedWidth(), height = target->usedHeight();
    const bool sizeChanged = cache_.viewportWidth != width || cache_.viewportHeight != height;
    target->bind();
    GlContext& g = *gl();
    if (toScreen && surface_->isSharedSurface()) {
        if (sizeChanged || ownerChanged)
            g.Viewport(surface_->originX(), surface_->originY(), int32_t(width), int32_t(height));
    } else if (sizeChanged) {
        g.Viewport(0, 0, int32_t(width), int32_t(height));
    }
    cache_.viewportWidth = width, cache_.viewportHeight = height;
    return true;
}

void GLContext3D::clearTarget(const DrawState3D& s, bool shared) {
    GlContext& g = *gl();
    const bool depthStencil = active_ && active_->hasDepthAndStencil();
    uint32_t bits = 0;
    if ((s.clearMask & kClearDepth) && depthStencil) {
        g.ClearDepthf(s.clearDepth);
        g.DepthMask(1);
        cache_.depthWrite = 1;
        bits |= kDepthBufferBit;
    }
    if ((s.clearMask & kClearStencil) && depthStencil) {
        g.ClearStencil(s.clearStencil);
        g.StencilMask(255);
        cache_.stencilWriteMask = 255;
        bits |= kStencilBufferBit;
    }
    if (s.clearMask & kClearColor) {
        g.ClearColor(s.clearRed, s.clearGreen, s.clearBlue, s.clearAlpha);
        g.ColorMask(1, 1, 1, 1);
        cache_.colorMask = 15;
        bits |= kColorBufferBit;
    }
    cache_.programStamp = 0;
    g.UseProgram(0);
    if (bits) {
        if (shared) {
            g.Enable(kScissorTest);
            g.Scissor(surface_->originX(), surface_->originY(), int32_t(active_->usedWidth()),
                      int32_t(active_->usedHeight()));
        }
        g.Clear(bits);
        if (shared) {
            g.Disable(kScissorTest);
            cache_.scissorKnown = false;
        }
    }
    noteClearExecuted(s);
}

void GLContext3D::bindTextures(const DrawState3D& s) {
    GlContext& g = *gl();
    for (int k = 0; k < 8; k++) {
        auto* t = static_cast<GLTexture3D*>(s.samplerTexture[k]);
        if (!t || !t->needsMipmaps || samplerUsesBaseLevelOnly(s.samplerState[k])) continue;
        if (cache_.activeUnit != 0) g.ActiveTexture(kTexture0), cache_.activeUnit = 0;
        g.BindTexture(t->target(), t->sampledName());
        g.GenerateMipmap(t->target());
        cache_.unitStamp[0] = t->stamp();
        t->needsMipmaps = 0;
    }
    const uint32_t extra = 0; // alpha companions: no format of this driver has one
    for (int k = 0; k < 8; k++) {
        auto* t = static_cast<GLTexture3D*>(s.samplerTexture[k]);
        if (!t) continue;
        const int32_t unit = int32_t(k + extra);
        if (cache_.unitStamp[unit] != t->stamp()) {
            if (cache_.activeUnit != unit)
                g.ActiveTexture(kTexture0 + uint32_t(unit)), cache_.activeUnit = unit;
            g.BindTexture(t->target(), t->sampledName());
            cache_.unitStamp[unit] = t->stamp();
        }
        const SamplerState& e = s.samplerState[k];
        const bool cube = t->resourceType() == kResourceCubeTexture;
        uint32_t mip = std::min<uint32_t>(e.mipFilter(), 2);
        if (cube && mip == 0 && cubeMipQuirk_) mip = 1;
        const uint32_t filter = e.filter() ? 1 : 0;
        const SamplerState& a = t->applied;
        const bool filterChanged =
            !t->appliedValid || a.filter() != e.filter() || a.mipFilter() != e.mipFilter();
        const bool wrapChanged = !cube && (!t->appliedValid || a.wrap() != e.wrap());
        if (filterChanged || wrapChanged) {
            if (cache_.activeUnit != unit)
                g.ActiveTexture(kTexture0 + uint32_t(unit)), cache_.activeUnit = unit;
        }
        if (filterChanged) {
            g.TexParameteri(t->target(), kTextureMagFilter, int32_t(filter ? kLinear : kNearest));
            g.TexParameteri(t->target(), kTextureMinFilter, int32_t(kMinFilters[filter * 3 + mip]));
        }
        if (wrapChanged) {
            const int32_t wrap = int32_t(e.wrap() == 1 ? kRepeat : kClampToEdge);
            g.TexParameteri(t->target(), kTextureWrapS, wrap);
            g.TexParameteri(t->target(), kTextureWrapT, wrap);
        }
        t->applied = e;
        t->appliedValid = true;
    }
}

void GLContext3D::applyStencil(const DrawState3D& s, bool offscreen) {
    GlContext& g = *gl();
    const StencilBlock none;
    int32_t mode = 0;
    if (active_->hasDepthAndStencil()) {
        if (s.backStencil == s.frontStencil)
            mode = s.backStencil == none ? 0 : 1;
        else if (s.culling == 1)
            mode = s.backStencil == none ? 0 : 1;
        else if (s.culling == 2)
            mode = s.frontStencil == none ? 0 : 2;
        else
            mode = 3;
    }
    if (mode == 0) {
        if (cache_.stencilMode != 0) g.Disable(kStencilTest);
        cache_.stencilMode = 0;
        return;
    }
    if (cache_.stencilMode <= 0) g.Enable(kStencilTest);
    if (cache_.stencilWriteMask != s.stencilWriteMask) g.StencilMask(s.stencilWriteMask);
    cache_.stencilWriteMask = s.stencilWriteMask;
    const bool refChanged = cache_.stencilMode != mode || cache_.stencilReference != s.stencilReference ||
                            cache_.stencilReadMask != s.stencilReadMask;
    auto apply = [&](uint32_t face, const StencilBlock& b, const StencilBlock& cached) {
        if (refChanged || b.compare != cached.compare) {
            if (face)
                g.StencilFuncSeparate(face, lookup(kCompares, 8, b.compare), int32_t(s.stencilReference),
                                      s.stencilReadMask);
            else
                g.StencilFunc(lookup(kCompares, 8, b.compare), int32_t(s.stencilReference),
                              s.stencilReadMask);
        }
        if (refChanged || !(b == cached)) {
            const uint32_t fail = lookup(kStencilActions, 8, b.actionOnDepthPassStencilFail);
            const uint32_t depthFail = lookup(kStencilActions, 8, b.actionOnDepthFail);
            const uint32_t pass = lookup(kStencilActions, 8, b.actionOnBothPass);
            if (face)
                g.StencilOpSeparate(face, fail, depthFail, pass);
            else
                g.StencilOp(fail, depthFail, pass);
        }
    };
    if (mode == 3) {
        // The screen's faces are exchanged: its y runs the other way.
        const uint32_t backFace = offscreen ? kBack : kFront, frontFace = offscreen ? kFront : kBack;
        apply(backFace, s.backStencil, cache_.back);
        apply(frontFace, s.frontStencil, cache_.front);
        cache_.back = s.backStencil, cache_.front = s.frontStencil;
    } else {
        const StencilBlock& b = mode == 1 ? s.backStencil : s.frontStencil;
        apply(0, b, cache_.back);
        cache_.back = cache_.front = b;
    }
    cache_.stencilMode = mode;
    cache_.stencilReference = s.stencilReference;
    cache_.stencilReadMask = s.stencilReadMask;
}

void GLContext3D::bindStreams(const DrawState3D& s, bool ownerChanged) {
    GlContext& g = *gl();
    if (ownerChanged)
        for (uint32_t i = 0; i < 8; i++) g.VertexAttrib4f(i, 0, 0, 0, 1);
    uint32_t next = 0;
    for (int j = 0; j < 8; j++) {
        const VertexStream& v = s.vertexStream[j];
        if (!v.buffer || !v.format) continue;
        const uint32_t i = next++;
        auto* b = static_cast<GLVertexBuffer3D*>(v.buffer);
        AttributeCache& c = cache_.attribute[i];
        if (!forceAttributeRebind_ && c.offset == v.byteOffset && c.bufferStamp == b->stamp() &&
            c.format == v.format && c.enabled)
            continue;
        const void* pointer;
        if (b->store.usesBufferObject) {
            b->store.bind(this, kArrayBuffer, b->stamp(), forceAttributeRebind_);
            b->store.flush(this, kArrayBuffer);
            pointer = reinterpret_cast<const void*>(uintptr_t(v.byteOffset));
        } else {
            if (cache_.arrayBufferStamp != kClientMemory) g.BindBuffer(kArrayBuffer, 0);
            cache_.arrayBufferStamp = kClientMemory;
            pointer = b->store.copy.data() + v.byteOffset;
        }
        if (!c.enabled) g.EnableVertexAttribArray(i);
        const int32_t components = int32_t(v.format / 16);
        const uint32_t type = v.format == 65 ? kUnsignedByte : kFloat;
        const bool normalised = v.format == 65;
        const int32_t stride = int32_t(b->data32PerVertex() * 4);
        if (!c.enabled || c.pointer != pointer || c.components != components || c.type != type ||
            c.normalised != normalised || c.stride != stride || c.bufferStamp != b->stamp() ||
            forceAttributeRebind_)
            g.VertexAttribPointer(i, components, type, normalised, stride, pointer);
        c = {v.byteOffset, b->stamp(), v.format, true, pointer, components, type, normalised, stride};
    }
    for (uint32_t i = next; i < 8; i++) {
        AttributeCache& c = cache_.attribute[i];
        if (c.enabled || ownerChanged) {
            if (c.enabled) g.DisableVertexAttribArray(i);
            c = AttributeCache();
        }
    }
}

void GLContext3D::uploadConstants(const DrawState3D& s) {
    GlContext& g = *gl();
    GLProgram* p = static_cast<GLProgram3D*>(s.program)->program();
    const int32_t* table = p->constantLocations();
    if (!table) return;
    const int32_t highestVertex = table[GLProgram::kHighestVertexEntry];
    const bool array = table[GLProgram::kConstantArrayEntry] != -1;
    for (int32_t r = 0; r <= highestVertex; r++) {
        if (std::memcmp(p->vertexConstants[r], s.vertexConstants[r], 16) == 0) continue;
        if (!array) {
            const int32_t location = table[GLProgram::kVertexEntries + r];
            if (location != -1) g.Uniform4fv(location, 1, s.vertexConstants[r]);
            std::memcpy(p->vertexConstants[r], s.vertexConstants[r], 16);
            continue;
        }
        int32_t end = r;
        while (end + 1 <= highestVertex &&
               std::memcmp(p->vertexConstants[end + 1], s.vertexConstants[end + 1], 16) != 0)
            end++;
        const int32_t location = table[GLProgram::kVertexEntries + r];
        if (location != -1) g.Uniform4fv(location, end - r + 1, s.vertexConstants[r]);
        std::memcpy(p->vertexConstants[r], s.vertexConstants[r], size_t(16 * (end - r + 1)));
        r = end;
    }
    const int32_t highestFragment = table[GLProgram::kHighestFragmentEntry];
    for (int32_t r = 0; r <= highestFragment; r++) {
        if (std::memcmp(p->fragmentConstants[r], s.fragmentConstants[r], 16) == 0) continue;
        const int32_t location = table[GLProgram::kFragmentEntries + r];
        if (location != -1) g.Uniform4fv(location, 1, s.fragmentConstants[r]);
        std::memcpy(p->fragmentConstants[r], s.fragmentConstants[r], 16);
    }
}

void GLContext3D::applyScissor(const DrawState3D& s, bool offscreen) {
    const int32_t rect[4] = {s.scissorX, s.scissorY, s.scissorWidth, s.scissorHeight};
    if (cache_.scissorKnown && std::equal(rect, rect + 4, cache_.scissor)) return;
    GlContext& g = *gl();
    cache_.scissorKnown = true;
    std::copy(rect, rect + 4, cache_.scissor);
    if (s.scissorWidth < 1 || s.scissorHeight < 1) {
        g.Disable(kScissorTest);
        return;
    }
    const double scale = s.renderTexture || s.target.scale <= 0 ? 1.0 : s.target.scale;
    const int64_t width = active_->usedWidth(), height = active_->usedHeight();
    int64_t x0 = std::llround(scale * s.scissorX), y0 = std::llround(scale * s.scissorY);
    int64_t x1 = std::llround(scale * (double(s.scissorX) + s.scissorWidth));
    int64_t y1 = std::llround(scale * (double(s.scissorY) + s.scissorHeight));
    x0 = std::clamp<int64_t>(x0, 0, width), x1 = std::clamp<int64_t>(x1, 0, width);
    y0 = std::clamp<int64_t>(y0, 0, height), y1 = std::clamp<int64_t>(y1, 0, height);
    const bool shared = !offscreen && surface_->isSharedSurface();
    const int32_t ox = shared ? surface_->originX() : 0, oy = shared ? surface_->originY() : 0;
    g.Enable(kScissorTest);
    if (offscreen)
        g.Scissor(ox + int32_t(x0), oy + int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
    else
        g.Scissor(ox + int32_t(x0), oy + int32_t(height - y1), int32_t(x1 - x0), int32_t(y1 - y0));
}

void GLContext3D::draw(const DrawState3D& s, bool ownerChanged) {
    GlContext& g = *gl();
    bindTextures(s);
    auto* program = static_cast<GLProgram3D*>(s.program);
    if (isAdreno_) forceAttributeRebind_ = cache_.programStamp != program->stamp();
    const bool offscreen = s.renderTexture || !surface_->isSharedSurface();
    if (cache_.offscreen != int32_t(offscreen)) {
        cache_.cull = -1;
        cache_.stencilMode = -1;
        cache_.back = cache_.front = StencilBlock{kUnknown, kUnknown, kUnknown, kUnknown};
        cache_.scissorKnown = false;
        cache_.offscreen = offscreen;
    }
    // Blend.
    if (s.blendSource == 1 && s.blendDestination == 0) {
        if (cache_.blend != 0) g.Disable(kBlend);
        cache_.blend = 0;
    } else {
        if (cache_.blend != 1) g.Enable(kBlend);
        cache_.blend = 1;
        if (cache_.blendSource != s.blendSource || cache_.blendDestination != s.blendDestination)
            g.BlendFunc(lookup(kBlendFactors, 10, s.blendSource),
                        lookup(kBlendFactors, 10, s.blendDestination));
        cache_.blendSource = s.blendSource, cache_.blendDestination = s.blendDestination;
    }
    // Culling: the screen's y runs the other way, exchanging the faces.
    if (cache_.cull != int32_t(s.culling)) {
        if (s.culling == 0) {
            g.Disable(kCullFace);
        } else {
            if (cache_.cull <= 0) g.Enable(kCullFace);
            uint32_t face = s.culling == 1 ? kFront : s.culling == 2 ? kBack : kFrontAndBack;
            if (!offscreen && s.culling != 3) face = face == kFront ? kBack : kFront;
            g.CullFace(face);
        }
        cache_.cull = int32_t(s.culling);
    }
    // Depth.
    const bool depthWrite = (s.writeFlags & 16) != 0;
    if (active_->hasDepthAndStencil() && (s.depthCompare != 0 || depthWrite)) {
        if (cache_.depthTest != 1) g.Enable(kDepthTest);
        cache_.depthTest = 1;
        if (cache_.depthCompare != s.depthCompare) g.DepthFunc(lookup(kCompares, 8, s.depthCompare));
        cache_.depthCompare = s.depthCompare;
        if (cache_.depthWrite != int32_t(depthWrite)) g.DepthMask(depthWrite);
        cache_.depthWrite = depthWrite;
    } else {
        if (cache_.depthTest != 0) g.Disable(kDepthTest);
        cache_.depthTest = 0;
    }
    applyStencil(s, offscreen);
    // Colour mask.
    const int32_t mask = int32_t(s.writeFlags & 15);
    if (cache_.colorMask != mask) g.ColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    cache_.colorMask = mask;
    bindStreams(s, ownerChanged);
    GLProgram* glProgram = program->program();
    if (cache_.programStamp != program->stamp()) {
        glProgram->use();
        cache_.programStamp = program->stamp();
    }
    uploadConstants(s);
    const float yflip = offscreen ? -1.0f : 1.0f;
    if (glProgram->yflip != yflip) {
        const int32_t* table = glProgram->constantLocations();
        if (table && table[GLProgram::kYflipEntry] != -1) g.Uniform1f(table[GLProgram::kYflipEntry], yflip);
        glProgram->yflip = yflip;
    }
    applyScissor(s, offscreen);
    auto* indices = static_cast<GLIndexBuffer3D*>(s.indexBuffer);
    const void* first;
    if (indices->store.usesBufferObject) {
        // Bound at every draw: what GL draws from is never left to a cache.
        indices->store.bind(this, kElementArrayBuffer, indices->stamp(), true);
        indices->store.flush(this, kElementArrayBuffer);
        first = reinterpret_cast<const void*>(uintptr_t(s.firstIndex) * 2);
    } else {
        if (cache_.elementBufferStamp != kClientMemory) g.BindBuffer(kElementArrayBuffer, 0);
        cache_.elementBufferStamp = kClientMemory;
        first = indices->store.copy.data() + size_t(s.firstIndex) * 2;
    }
    g.DrawElements(kTriangles, int32_t(s.numTriangles * 3), kUnsignedShort, first);
    forceAttributeRebind_ = false;
}

} // namespace player
