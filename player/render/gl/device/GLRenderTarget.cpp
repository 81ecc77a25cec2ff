#include "player/render/gl/device/GLRenderTarget.h"

#include <algorithm>

#include "host/gl/GlConstants.h"
#include "player/foundation/PlayerMath.h"
#include "player/render/gl/device/GLErrors.h"
#include "player/render/gl/device/GLSurfaceHost.h"
#include "player/render/gl/device/GpuDevice.h"

namespace player {

namespace {

bool isPowerOfTwo(int32_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

} // namespace

GLRenderTarget::GLRenderTarget(RenderTargetOwner* owner)
    : GPUResource(owner ? owner->renderResources() : nullptr), owner_(owner),
      device_(owner ? owner->gpuDevice() : nullptr) {}

GLRenderTarget::~GLRenderTarget() {
    releaseGPU();
}

hostgl::GlContext* GLRenderTarget::gl() const {
    return device_ ? device_->gl() : nullptr;
}

// ---- The request

void GLRenderTarget::setWindow(int32_t width, int32_t height) {
    if (!isWindow_) {
        isWindow_ = 1;
        targetTexture_ = 0;
        dirty_ = 1;
    }
    if (width != width_ || height != height_) dirty_ = 1;
    width_ = width;
    height_ = height;
}

void GLRenderTarget::setOffscreen(int32_t width, int32_t height) {
    if (isWindow_ || targetTexture_) {
        isWindow_ = 0;
        targetTexture_ = 0;
        directTexture_ = 0;
        dirty_ = 1;
    }
    if (width != width_ || height != height_) dirty_ = 1;
    width_ = width;
    height_ = height;
}

void GLRenderTarget::setTexture(uint32_t texture, int32_t width, int32_t height, bool direct) {
    if (texture != targetTexture_ || directTexture_ != (direct ? 1 : 0)) {
        targetTexture_ = texture;
        directTexture_ = direct ? 1 : 0;
        isWindow_ = 0;
        dirty_ = 1;
    }
    if (width != width_ || height != height_) dirty_ = 1;
    width_ = width;
    height_ = height;
}

void GLRenderTarget::setAntiAlias(int32_t level) {
    antiAlias_ = std::clamp(level, 0, 3);
    if (antiAlias_ != appliedAntiAlias_) dirty_ = 1;
}

void GLRenderTarget::setSimple(bool simple) {
    simple_ = simple ? 1 : 0;
    if (simple_ != appliedSimple_) dirty_ = 1;
}

void GLRenderTarget::setDepthStencil(bool depthStencil) {
    depthStencil_ = depthStencil ? 1 : 0;
    if (depthStencil_ != appliedDepthStencil_) dirty_ = 1;
}

// ---- Names

uint32_t GLRenderTarget::framebuffer(int32_t index) const {
    return index >= 0 && index < framebufferCount_ ? framebuffers_[index] : 0;
}

uint32_t GLRenderTarget::texture(int32_t index) const {
    return index >= 0 && index < textureCount_ ? textures_[index] : 0;
}

uint32_t GLRenderTarget::framebufferName(int32_t index) const {
    if (index == framebufferCount_) return owner_ ? owner_->windowFramebuffer() : 0;
    return framebuffer(index);
}

uint32_t GLRenderTarget::textureName(int32_t index) const {
    if (index == textureCount_) return targetTexture_;
    return texture(index);
}

GLRenderTarget::Size GLRenderTarget::textureSize(int32_t index) const {
    if (index == textureCount_) return {width_, height_};
    return index >= 0 && index < textureCount_ ? textureSizes_[index] : Size{};
}

uint32_t GLRenderTarget::resultFramebuffer() const {
    return framebufferCount_ > 0 ? framebuffers_[framebufferCount_ - 1] : 0;
}

bool GLRenderTarget::textureAttachable() const {
    return directTexture_ || (device_ && device_->settings.textureTargetsAttachable);
}

// ---- The rebuild

bool GLRenderTarget::rebuild() {
    hostgl::GlContext* g = gl();
    if (!g) return false;
    // What a caller left pending is not this rebuild's to judge.
    drainErrors(*g);
    ++rebuilds_;
    if (!rebuildSteps()) {
        releaseGPU();
        return false;
    }
    dirty_ = 0;
    appliedAntiAlias_ = antiAlias_;
    appliedSimple_ = simple_;
    appliedDepthStencil_ = depthStencil_;
    return true;
}

bool GLRenderTarget::rebuildSteps() {
    hostgl::GlContext& g = *gl();
    GpuDevice& d = *device_;
    // 1.
    if (width_ <= 0 || height_ <= 0) return false;
    passes_.clear();
    bool needed[kSlots] = {};
    const int32_t oldFramebuffers = framebufferCount_;
    const int32_t oldTextures = textureCount_;
    int32_t fbCount = 0, texCount = 0;
    int32_t fbTexture[kMaxFramebuffers] = {-1, -1, -1};
    int32_t fbSlot[kMaxFramebuffers] = {-1, -1, -1};

    // 2. The mode of the level.
    const int32_t level = simple_ ? 0 : antiAlias_;
    MultisampleMode entry = d.choice(isWindow_ ? 1 : 0, std::clamp(level, 0, GpuDevice::kLevels - 1));
    if (!entry.present) entry = MultisampleMode{};
    bool ms = entry.samples >= 2 || entry.coverageSamples >= 2;
    const int32_t factor = entry.supersample;
    int32_t samples = entry.samples, coverage = entry.coverageSamples;

    // 3. - 5.
    const bool windowRenderbuffer = isWindow_ && (renderbuffers_[kWindowSlot] != 0 || attaching_);
    const bool exact = (!simple_ && d.caps.framebufferObjectSuffix <= 1) || windowRenderbuffer;
    const bool attachable = textureAttachable();
    if (factor < 2 && !ms && targetTexture_ && attachable && exact && d.settings.needsPowerOfTwoTextures &&
        (!isPowerOfTwo(width_) || !isPowerOfTwo(height_)))
        ms = true;

    // 6. The first framebuffer.
    if (entry.samples < 2 && (entry.coverageSamples < 2 || entry.coverage) &&
        (targetTexture_ || attachable)) {
        if (windowRenderbuffer)
            fbSlot[0] = kWindowSlot;
        else
            fbTexture[0] = texCount++;
        samples = coverage = 0;
    } else {
        fbSlot[0] = kColourSlot;
        needed[kColourSlot] = true;
    }
    fbCount = 1;

    // 7. The passes.
    auto newTextureFramebuffer = [&]() {
        fbTexture[fbCount] = texCount++;
        return fbCount++;
    };
    auto drawPass = [&]() {
        // Only a chain texture can be drawn from.
        if (texCount == 0) return;
        const int32_t source = texCount - 1;
        passes_.push_back({ResolvePass::kDraw, -1, newTextureFramebuffer(), source});
    };
    const bool appleMultisample = d.caps.multisample == kPrefixAPPLE;
    if (d.entries.blitFramebuffer) {
        if (factor > 1 || ms) {
            const int32_t source = fbCount - 1;
            passes_.push_back({ResolvePass::kBlit, source, newTextureFramebuffer(), -1});
        }
    } else if (appleMultisample) {
        if (ms) {
            const int32_t source = fbCount - 1;
            int32_t destination;
            if (windowRenderbuffer) {
                fbSlot[fbCount] = kWindowSlot;
                destination = fbCount++;
            } else {
                destination = newTextureFramebuffer();
            }
            passes_.push_back({ResolvePass::kResolve, source, destination, -1});
        }
        if (factor > 1) drawPass();
    } else {
        if (ms) passes_.push_back({ResolvePass::kCopy, fbCount - 1, -1, texCount++});
        if (factor > 1 || isWindow_) drawPass();
    }

    // 8. The window's framebuffer or the target texture at the end.
    if (isWindow_ && fbCount > 1 && !appleMultisample && !passes_.empty() &&
        passes_.back().destination == fbCount - 1 && fbTexture[fbCount - 1] == texCount - 1) {
        --fbCount;
        --texCount;
        fbTexture[fbCount] = -1;
        // The last pass now names index fbCount: the window's framebuffer.
    }
    if (targetTexture_ && texCount > 0) {
        // The last chain texture is the target texture: index texCount after
        // the decrement names it.
        --texCount;
        if (!attachable) {
            needed[kTextureColourSlot] = true;
            for (int32_t i = 0; i < fbCount; ++i)
                if (fbTexture[i] == texCount) {
                    fbTexture[i] = -1;
                    fbSlot[i] = kTextureColourSlot;
                }
        }
    }

    // 9. Depth, stencil and coverage.
    if (!simple_ || depthStencil_) {
        if (d.settings.packedDepthStencil || d.caps.packedDepthStencil) {
            needed[kPackedSlot] = true;
        } else {
            needed[kDepthSlot] = true;
            needed[kStencilSlot] = true;
        }
    }
    if (entry.coverage) needed[kCoverageSlot] = true;

    // 10. Sizes.
    Size internal{width_, height_};
    scale_ = 1.0f;
    if (factor >= 2) {
        const int32_t larger = std::max(width_, height_);
        int32_t f = 2;
        if (2 * larger > d.caps.maxTextureSize && larger > 0) f = std::max(1, d.caps.maxTextureSize / larger);
        internal = {width_ * f, height_ * f};
        scale_ = float(f);
    }
    // Drawn straight into a given texture: its own size, whatever the
    // rounding of storage the target makes for itself.
    const bool intoTargetTexture =
        targetTexture_ && attachable && fbCount == 1 && fbTexture[0] == texCount && passes_.empty();
    if (windowRenderbuffer) {
        int32_t w = 0, h = 0;
        if (d.renderbufferSize(&w, &h) && w > 0 && h > 0) internal = {w, h};
    } else if (intoTargetTexture) {
        internal = {width_, height_};
    } else {
        if (d.settings.needsPowerOfTwoTextures) {
            internal = {roundUpPowerOfTwo(internal.width), roundUpPowerOfTwo(internal.height)};
            if (exact && renderbuffers_[kColourSlot] && renderbufferSamples_[kColourSlot] == samples &&
                renderbufferSizes_[kColourSlot].width >= internal.width &&
                renderbufferSizes_[kColourSlot].height >= internal.height)
                internal = renderbufferSizes_[kColourSlot];
        }
        internal = {roundUpTo32(internal.width), roundUpTo32(internal.height)};
    }
    internalWidth_ = internal.width;
    internalHeight_ = internal.height;

    // 11. Framebuffers.
    for (int32_t i = fbCount; i < std::max(oldFramebuffers, kMaxFramebuffers); ++i) deleteFramebuffer(i);
    for (int32_t i = 0; i < fbCount; ++i) {
        if (!framebuffers_[i]) {
            g.GenFramebuffers(1, &framebuffers_[i]);
            if (!framebuffers_[i]) return false;
        }
        owner_->bindFramebuffer(framebuffers_[i]);
        g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer, 0);
        if (i == 0) {
            g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kDepthAttachment, hostgl::kRenderbuffer,
                                      0);
            g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kStencilAttachment, hostgl::kRenderbuffer,
                                      0);
            if (d.caps.coverageSample)
                g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kCoverageAttachment,
                                          hostgl::kRenderbuffer, 0);
        }
    }
    framebufferCount_ = fbCount;
    for (int32_t i = 0; i < kMaxFramebuffers; ++i) {
        framebufferTexture_[i] = fbTexture[i];
        colourSlot_[i] = fbSlot[i];
    }

    // 12. Renderbuffers.
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (slot == kWindowSlot) continue;
        if (!needed[slot]) {
            if (renderbuffers_[slot]) {
                g.DeleteRenderbuffers(1, &renderbuffers_[slot]);
                renderbuffers_[slot] = 0;
                renderbufferFormats_[slot] = 0;
            }
            continue;
        }
        const bool colour = slot == kColourSlot || slot == kTextureColourSlot;
        const Size size = slot == kTextureColourSlot ? Size{width_, height_} : internal;
        // Depth and stencil drawn with a multisampled window renderbuffer
        // have its samples.
        const bool besideWindow = !colour && fbSlot[0] == kWindowSlot && windowSamples_ > 1;
        if (besideWindow) {
            if (!makeRenderbuffer(slot, size, windowSamples_, 0, exact, true)) return false;
            continue;
        }
        if (!makeRenderbuffer(slot, size, colour || slot == kPackedSlot || slot == kDepthSlot ? samples : 0,
                              coverage, exact))
            return false;
    }

    // 13. Chain textures.
    for (int32_t i = texCount; i < std::max(oldTextures, kMaxFramebuffers); ++i)
        if (textures_[i]) {
            g.DeleteTextures(1, &textures_[i]);
            textures_[i] = 0;
            textureSizes_[i] = {};
        }
    for (int32_t i = 0; i < texCount; ++i) {
        Size size = internal;
        const bool plainOffscreen = !isWindow_ && !targetTexture_;
        if (i > 0 && i == texCount - 1 && plainOffscreen) size = {width_, height_};
        if (!makeTexture(i, size, exact && i == 0)) return false;
    }
    textureCount_ = texCount;

    // 14. Attachments.
    owner_->bindFramebuffer(framebuffers_[0]);
    auto attach = [&](uint32_t attachment, int32_t slot) {
        g.FramebufferRenderbuffer(hostgl::kFramebuffer, attachment, hostgl::kRenderbuffer,
                                  renderbuffers_[slot]);
        return drainErrors(g) != hostgl::kOutOfMemory;
    };
    if (renderbuffers_[kPackedSlot]) {
        if (!attach(hostgl::kDepthAttachment, kPackedSlot) ||
            !attach(hostgl::kStencilAttachment, kPackedSlot))
            return false;
    } else {
        if (renderbuffers_[kDepthSlot] && !attach(hostgl::kDepthAttachment, kDepthSlot)) return false;
        if (renderbuffers_[kStencilSlot] && !attach(hostgl::kStencilAttachment, kStencilSlot)) return false;
    }
    if (renderbuffers_[kCoverageSlot] && !attach(hostgl::kCoverageAttachment, kCoverageSlot)) return false;
    if (fbSlot[0] == kColourSlot || fbSlot[0] == kTextureColourSlot) {
        if (!attach(hostgl::kColorAttachment0, fbSlot[0])) return false;
        if (g.CheckFramebufferStatus(hostgl::kFramebuffer) != hostgl::kFramebufferComplete) return false;
    }
    for (int32_t i = 0; i < fbCount; ++i) {
        if (fbTexture[i] < 0 || fbTexture[i] >= texCount) continue;
        owner_->bindFramebuffer(framebuffers_[i]);
        g.FramebufferTexture2D(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kTexture2D,
                               textures_[fbTexture[i]], 0);
        if (g.CheckFramebufferStatus(hostgl::kFramebuffer) != hostgl::kFramebufferComplete) return false;
    }
    // The window's renderbuffer, detached above, goes back on.
    if (renderbuffers_[kWindowSlot] && !attaching_) {
        owner_->bindFramebuffer(framebuffers_[fbCount - 1]);
        g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                                  renderbuffers_[kWindowSlot]);
        if (drainErrors(g) != hostgl::kNoError ||
            g.CheckFramebufferStatus(hostgl::kFramebuffer) != hostgl::kFramebufferComplete)
            renderbuffers_[kWindowSlot] = 0;
    }

    // 15. The size drawn at.
    if (texCount > 0) {
        drawWidth_ = textureSizes_[texCount - 1].width;
        drawHeight_ = textureSizes_[texCount - 1].height;
    } else {
        drawWidth_ = internal.width;
        drawHeight_ = internal.height;
        for (int32_t slot = 0; slot < kSlots; ++slot)
            if (needed[slot] && renderbuffers_[slot]) {
                drawWidth_ = renderbufferSizes_[slot].width;
                drawHeight_ = renderbufferSizes_[slot].height;
                break;
            }
    }
    if (factor > 1 && !passes_.empty() && scale_ > 1.0f) {
        drawWidth_ = int32_t(float(drawWidth_) / scale_);
        drawHeight_ = int32_t(float(drawHeight_) / scale_);
    }
    return true;
}

bool GLRenderTarget::makeRenderbuffer(int32_t slot, Size size, int32_t samples, int32_t coverage, bool exact,
                                      bool windowSamples) {
    hostgl::GlContext& g = *gl();
    GpuDevice& d = *device_;
    uint32_t& name = renderbuffers_[slot];
    if (name) {
        const Size old = renderbufferSizes_[slot];
        const bool fits = exact ? (old.width == size.width && old.height == size.height)
                                : (old.width >= size.width && old.height >= size.height);
        if (fits && renderbufferSamples_[slot] == samples && renderbufferCoverage_[slot] == coverage)
            return true;
        if (!exact) size = {std::max(size.width, old.width), std::max(size.height, old.height)};
        g.DeleteRenderbuffers(1, &name);
        name = 0;
        renderbufferFormats_[slot] = 0;
    }
    g.GenRenderbuffers(1, &name);
    if (!name || drainErrors(g) != hostgl::kNoError) {
        name = 0;
        return false;
    }
    // Formats in the order they are tried. Unsized RGBA and DEPTH_COMPONENT
    // are refused for renderbuffers: the sized formats of the same data
    // stand in for them.
    std::vector<uint32_t> formats;
    switch (slot) {
    case kColourSlot:
    case kTextureColourSlot:
        if (d.settings.preferRGBA4)
            formats = {hostgl::kRGBA4, hostgl::kRGBA8};
        else
            formats = {hostgl::kRGBA8, hostgl::kRGBA4};
        formats.push_back(hostgl::kRGB5A1);
        formats.push_back(hostgl::kRGB565);
        break;
    case kDepthSlot:
        formats = {hostgl::kDepthComponent24, hostgl::kDepthComponent16};
        break;
    case kStencilSlot:
        formats = {hostgl::kStencilIndex8};
        break;
    case kPackedSlot:
        formats = {hostgl::kDepth24Stencil8};
        break;
    default:
        formats = {hostgl::kCoverageComponent};
        break;
    }
    g.BindRenderbuffer(hostgl::kRenderbuffer, name);
    bool stored = false;
    for (uint32_t format : formats) {
        if (windowSamples) {
            g.RenderbufferStorageMultisample(hostgl::kRenderbuffer, samples, format, size.width, size.height);
        } else if (samples > 0 || coverage > 0) {
            if (coverage > 0)
                d.renderbufferStorageCoverage(hostgl::kRenderbuffer, coverage, samples, format, size.width,
                                              size.height);
            else
                d.renderbufferStorageSamples(hostgl::kRenderbuffer, samples, format, size.width, size.height);
        } else {
            g.RenderbufferStorage(hostgl::kRenderbuffer, format, size.width, size.height);
        }
        if (drainErrors(g) == hostgl::kNoError) {
            renderbufferFormats_[slot] = format;
            stored = true;
            break;
        }
    }
    g.BindRenderbuffer(hostgl::kRenderbuffer, 0);
    if (!stored) return false;
    renderbufferSizes_[slot] = size;
    renderbufferSamples_[slot] = samples;
    renderbufferCoverage_[slot] = coverage;
    return true;
}

bool GLRenderTarget::makeTexture(int32_t index, Size size, bool exact) {
    hostgl::GlContext& g = *gl();
    uint32_t& name = textures_[index];
    Size& have = textureSizes_[index];
    if (name) {
        const bool fits = exact ? (have.width == size.width && have.height == size.height)
                                : (have.width >= size.width && have.height >= size.height);
        if (fits) return true;
        if (!exact) {
            const bool widerBefore = have.width >= size.width;
            size.width = std::max(size.width, have.width);
            if (!widerBefore) size.height = std::max(size.height, have.height);
        }
        g.DeleteTextures(1, &name);
        name = 0;
    }
    g.GenTextures(1, &name);
    if (!name) return false;
    g.ActiveTexture(hostgl::kTexture0);
    g.BindTexture(hostgl::kTexture2D, name);
    g.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), size.width, size.height, 0, hostgl::kRGBA,
                 hostgl::kUnsignedByte, nullptr);
    const int32_t filter = int32_t(scale_ == 1.0f ? hostgl::kNearest : hostgl::kLinear);
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, filter);
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, filter);
    g.BindTexture(hostgl::kTexture2D, 0);
    if (drainErrors(g) != hostgl::kNoError) {
        g.DeleteTextures(1, &name);
        name = 0;
        return false;
    }
    have = size;
    filter_ = filter;
    return true;
}

void GLRenderTarget::deleteFramebuffer(int32_t index) {
    if (index < 0 || index >= kMaxFramebuffers || !framebuffers_[index]) return;
    hostgl::GlContext* g = gl();
    if (owner_) owner_->onFramebufferDeleted(framebuffers_[index]);
    if (g) g->DeleteFramebuffers(1, &framebuffers_[index]);
    framebuffers_[index] = 0;
}

// ---- Use

bool GLRenderTarget::attachTargetTexture() {
    hostgl::GlContext& g = *gl();
    for (int32_t i = 0; i < framebufferCount_; ++i) {
        const bool intoTarget = framebufferTexture_[i] == textureCount_ && targetTexture_;
        const bool intoSlot6 = colourSlot_[i] == kTextureColourSlot;
        if (!intoTarget && !intoSlot6) continue;
        owner_->bindFramebuffer(framebuffers_[i]);
        if (intoTarget)
            g.FramebufferTexture2D(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kTexture2D,
                                   targetTexture_, 0);
        else
            g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                                      renderbuffers_[kTextureColourSlot]);
        if (g.CheckFramebufferStatus(hostgl::kFramebuffer) != hostgl::kFramebufferComplete) return false;
    }
    return true;
}

int32_t GLRenderTarget::bindForDrawing(const SRECT* region, bool setViewport) {
    if (!gl() || !owner_) return 0;
    hostgl::GlContext& g = *gl();
    if (dirty_) {
        owner_->invalidateStateCache();
        if (!rebuild()) return 0;
    }
    if (targetTexture_ && !attachTargetTexture()) return 0;
    owner_->bindFramebuffer(framebuffers_[0]);
    if (setViewport) {
        if (region)
            owner_->setViewport(*region, scale_);
        else
            owner_->setViewport(SRECT{0, internalWidth_, 0, internalHeight_}, scale_);
    }
    return 1;
}

int32_t GLRenderTarget::bindResult(int32_t unit, int32_t filter) {
    if (!gl() || !owner_) return 0;
    if (dirty_ && !rebuild()) return 0;
    hostgl::GlContext& g = *gl();
    const uint32_t name = textureCount_ > 0 ? textures_[textureCount_ - 1] : targetTexture_;
    if (!name) return 0;
    g.ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
    g.BindTexture(hostgl::kTexture2D, name);
    const int32_t wanted = int32_t(filter == 2 ? hostgl::kLinear : hostgl::kNearest);
    if (wanted != filter_) {
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, wanted);
        g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, wanted);
        filter_ = wanted;
    }
    return 1;
}

void GLRenderTarget::attachColourRenderbuffer(uint32_t renderbuffer, bool force) {
    attachWindowRenderbuffer(renderbuffer, force);
}

int32_t GLRenderTarget::attachWindowRenderbuffer(uint32_t renderbuffer, bool force) {
    if (!gl() || !owner_) return 0;
    hostgl::GlContext& g = *gl();
    // A window renderbuffer of another sample count needs new depth and
    // stencil beside it.
    int32_t samples = 0;
    if (renderbuffer) {
        g.BindRenderbuffer(hostgl::kRenderbuffer, renderbuffer);
        g.GetRenderbufferParameteriv(hostgl::kRenderbuffer, hostgl::kRenderbufferSamples, &samples);
        g.BindRenderbuffer(hostgl::kRenderbuffer, 0);
        drainErrors(g);
    }
    if (samples < 2) samples = 0;
    if (samples != windowSamples_) {
        windowSamples_ = samples;
        dirty_ = 1;
    }
    if (dirty_) {
        attaching_ = 1;
        const bool built = rebuild();
        attaching_ = 0;
        if (!built) return 0;
    }
    if (!force && renderbuffer && renderbuffers_[kWindowSlot] == renderbuffer) return 1;
    owner_->bindFramebuffer(framebuffers_[framebufferCount_ - 1]);
    drainErrors(g);
    g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                              renderbuffer);
    if (drainErrors(g) != hostgl::kNoError ||
        g.CheckFramebufferStatus(hostgl::kFramebuffer) != hostgl::kFramebufferComplete) {
        renderbuffers_[kWindowSlot] = 0;
        return 0;
    }
    renderbuffers_[kWindowSlot] = renderbuffer;
    return 1;
}

void GLRenderTarget::detachTexture() {
    hostgl::GlContext* g = gl();
    if (!g || !owner_) return;
    for (int32_t i = 0; i < framebufferCount_; ++i) {
        if (framebufferTexture_[i] == textureCount_ && targetTexture_) {
            owner_->bindFramebuffer(framebuffers_[i]);
            g->FramebufferTexture2D(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kTexture2D, 0,
                                    0);
        } else if (colourSlot_[i] == kTextureColourSlot) {
            owner_->bindFramebuffer(framebuffers_[i]);
            g->FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                                       0);
        }
    }
}

int32_t GLRenderTarget::releaseGPU() {
    hostgl::GlContext* g = gl();
    for (int32_t i = 0; i < kMaxFramebuffers; ++i) deleteFramebuffer(i);
    renderbuffers_[kWindowSlot] = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (renderbuffers_[slot] && g) g->DeleteRenderbuffers(1, &renderbuffers_[slot]);
        renderbuffers_[slot] = 0;
        renderbufferFormats_[slot] = 0;
        renderbufferSizes_[slot] = {};
        renderbufferSamples_[slot] = renderbufferCoverage_[slot] = 0;
    }
    for (int32_t i = 0; i < kMaxFramebuffers; ++i) {
        if (textures_[i] && g) g->DeleteTextures(1, &textures_[i]);
        textures_[i] = 0;
        textureSizes_[i] = {};
        framebufferTexture_[i] = colourSlot_[i] = -1;
    }
    if (g) {
        if (copy_.program) g->DeleteProgram(copy_.program);
        if (copy_.vertexShader) g->DeleteShader(copy_.vertexShader);
        if (copy_.fragmentShader) g->DeleteShader(copy_.fragmentShader);
    }
    copy_ = CopyProgram{};
    framebufferCount_ = textureCount_ = 0;
    passes_.clear();
    dirty_ = 1;
    return 1;
}

} // namespace player
