// Frames, the target stack, the flip rule, scissor stacks, deferred and
// merged clears, offscreen layers and the batch drawn into textures.
#include <algorithm>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/compositing/GLCompositingContext.h"

namespace player {

namespace {

constexpr uint32_t kColor = RenderTargetState::kColorBit;
constexpr uint32_t kDepth = RenderTargetState::kDepthBit;
constexpr uint32_t kStencil = RenderTargetState::kStencilBit;

float byteToUnit(uint32_t argb, int shift) {
    return float((argb >> shift) & 0xFF) / 255.0f;
}

} // namespace

SRECT GLCompositingContext::flipped(const SRECT& rect) const {
    const RenderTargetState* target = currentTarget();
    if (!target || rect.isEmpty() || !flipY_) return rect;
    const int32_t h = target->height();
    return SRECT{rect.xmin, rect.xmax, h - rect.ymax, h - rect.ymin};
}

bool GLCompositingContext::beginGpuFrame(const SRECT& rect, bool keep) {
    return startFrame(&rect, 1, keep, 0, false);
}

bool GLCompositingContext::beginGpuFrameWithClear(const SRECT* rects, int32_t count, uint32_t argb) {
    return startFrame(rects, count, false, argb, true);
}

bool GLCompositingContext::startFrame(const SRECT* rects, int32_t count, bool keep, uint32_t argb,
                                      bool clear) {
    ensureCurrent();
    flushBatches();
    flushTriangleBatch();
    // The frame's runs are compared with the last frame's from the first.
    runIndex_ = 0;
    runState_ = kRunNone;
    // Textures of nodes a collector swept since the last frame.
    releaseOrphanedSurfaces();
    multiRectClear_ = 0;
    SRECT kept[3];
    int32_t n = 0;
    SRECT all;
    for (int32_t i = 0; rects && i < std::min(count, 3); ++i) {
        if (rects[i].isEmpty()) continue;
        kept[n++] = rects[i];
        SRECT::unionOf(all, all, rects[i]);
    }
    if (n == 0 || all.isEmpty()) return false;
    owner_->lockForFrame();
    RenderTargetState* screen = owner_->screenTarget();
    if (screen && targets_.empty() && switches().invalidateAtFrameStart) owner_->invalidateStateCache();
    if (!screen || !screen->reset(*this, keep ? 1 : 0) || !pushTarget(screen)) {
        owner_->unlockAfterFrame();
        return false;
    }
    screen->buffersInUse |= kColor;

    if (clear && screen->rescaleFlag() && switches().fullClears) {
        owner_->clearBuffers(byteToUnit(argb, 16), byteToUnit(argb, 8), byteToUnit(argb, 0),
                             byteToUnit(argb, 24), !keep, 1.0f, !keep, 255);
        // The depth clear leaves depth testing on: the target's state again.
        applyDepthStencilState();
        inFrame_ = 1;
        return true;
    }
    if (!SRECT::nearlyEqual(all, screen->bounds, 0)) pushScissor(all);
    if (!keep) {
        scheduleDepthClear(nullptr, 1);
        if (switches().stencilClearEachFrame) scheduleStencilClear(nullptr, 0xFFFFFFFF);
    }
    if (clear) {
        if (n < 2) {
            clearTargetRect(nullptr, argb);
        } else {
            multiRectClear_ = 1;
            GpuRenderState state;
            state.matrix.setIdentity(false);
            state.matrix.setScale(aaFactor_ * 65536, aaFactor_ * 65536);
            state.colorTransform.setIdentity();
            maskColor_ = 1;
            solidFill_.setColor(argb);
            solidFill_.translucent = 0;
            beginMask(all);
            if (!setFill(state, 0, solidFill_, nullptr, 0)) {
                endMask();
                inFrame_ = 1;
                endGpuFrame();
                return false;
            }
            for (int32_t i = 0; i < n; ++i)
                drawRect(float(kept[i].xmin), float(kept[i].ymin), float(kept[i].xmax), float(kept[i].ymax));
            endMask();
        }
    }
    inFrame_ = 1;
    return true;
}

void GLCompositingContext::endGpuFrame() {
    flushBatches();
    // Runs past this frame's last are not asked for again.
    dropKeptRuns(runIndex_, owner_ ? owner_->compositingGL() : nullptr);
    runIndex_ = 0;
    pending_.active = 0;
    if (multiRectClear_) {
        popMask();
        multiRectClear_ = 0;
    }
    if (RenderTargetState* popped = popTarget()) popped->finish(*this);
    owner_->unlockAfterFrame();
    inFrame_ = 0;
}

bool GLCompositingContext::pushTarget(RenderTargetState* target) {
    if (!target) return false;
    flushBatches();
    target->dirtyBuffers = RenderTargetState::kAllBuffers;
    target->buffersInUse = 0;
    target->requestedClears = 0;
    owner_->setScissorScale(target->width(), target->height(), target->rescaleFlag());
    targets_.push_back(target);
    targetSamples_ = -1;
    if (!target->bind(*this)) {
        targets_.pop_back();
        if (RenderTargetState* below = currentTarget()) {
            below->bind(*this);
            owner_->setScissorScale(below->width(), below->height(), below->rescaleFlag());
        }
        return false;
    }
    resetGlState();
    return true;
}

RenderTargetState* GLCompositingContext::popTarget() {
    RenderTargetState* top = currentTarget();
    if (!top) return nullptr;
    flushBatches();
    // Only a colour clear outlives the target's drawing: depth and stencil
    // no one reads again.
    top->requestedClears &= kColor;
    applyPendingClears();
    targets_.pop_back();
    targetSamples_ = -1;
    if (RenderTargetState* below = currentTarget()) {
        below->bind(*this);
        owner_->setScissorScale(below->width(), below->height(), below->rescaleFlag());
    }
    return top;
}

// ---- Scissor rectangles

void GLCompositingContext::pushScissor(const SRECT& rect) {
    // Always a scissor: a clip that a device wants in the stencil goes
    // through pushClip, which asks the device itself.
    RenderTargetState* target = currentTarget();
    if (!target) return;
    flushBatches();
    SRECT r = flipped(rect);
    SRECT::intersectionOf(r, r, target->currentScissor());
    target->clipKinds.push_back(0);
    target->scissors.push_back(r);
    owner_->applyScissor(&target->scissors.back());
}

void GLCompositingContext::popForcedScissor() {
    RenderTargetState* target = currentTarget();
    if (!target || target->clipKinds.empty()) return;
    flushBatches();
    target->clipKinds.pop_back();
    if (!target->scissors.empty()) target->scissors.pop_back();
    owner_->applyScissor(target->topScissor());
}

void GLCompositingContext::popClipRect() {
    RenderTargetState* target = currentTarget();
    if (!target || target->clipKinds.empty()) return;
    flushBatches();
    target->clipKinds.pop_back();
    applyPendingClears();
    if (!target->scissors.empty()) target->scissors.pop_back();
    owner_->applyScissor(target->topScissor());
}

// ---- Deferred clears

void GLCompositingContext::clearTargetRect(const SRECT* rect, uint32_t argb) {
    RenderTargetState* target = currentTarget();
    if (!target) return;
    applyPendingClears();
    target->dirtyBuffers |= kColor;
    if (rect) pushScissor(*rect);
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (!skipDraws_) {
        target->requestedClears |= kColor;
        target->buffersInUse |= kColor;
        target->clearColor = argb;
        target->colorClearRect = target->currentScissor();
    }
    if (rect) popForcedScissor();
}

void GLCompositingContext::scheduleDepthClear(const SRECT* rect, int32_t mode) {
    RenderTargetState* target = currentTarget();
    if (!target || !(target->dirtyBuffers & kDepth)) return;
    if (rect) pushScissor(*rect);
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (!skipDraws_) {
        // Issued once something draws with depth (which marks it in use).
        target->requestedClears |= kDepth;
        target->depthClearMode = uint8_t(mode);
        target->depthClearRect = target->currentScissor();
    }
    if (rect) popForcedScissor();
}

void GLCompositingContext::scheduleStencilClear(const SRECT* rect, uint32_t writeMask) {
    RenderTargetState* target = currentTarget();
    if (!target || !(target->dirtyBuffers & kStencil) || (target->requestedClears & kStencil)) return;
    if (rect) pushScissor(*rect);
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (!skipDraws_) {
        target->requestedClears |= kStencil;
        target->stencilClearMask = writeMask;
        target->stencilClearRect = target->currentScissor();
    }
    if (rect) popForcedScissor();
}

void GLCompositingContext::issueClear(RenderTargetState& target, uint32_t buffer, uint32_t bits) {
    hostgl::GlContext* g = gl();
    if (!g) return;
    if (bits & kColor) {
        g->ColorMask(1, 1, 1, 1);
        g->ClearColor(byteToUnit(target.clearColor, 16), byteToUnit(target.clearColor, 8),
                      byteToUnit(target.clearColor, 0), byteToUnit(target.clearColor, 24));
    }
    if (bits & kDepth) {
        const float v = target.depthClearMode ? 1.0f - target.depthStep : 1.0f;
        g->Enable(hostgl::kDepthTest);
        g->DepthFunc(hostgl::kAlways);
        g->DepthMask(1);
        g->ClearDepthf((v + 1.0f) * 0.5f);
        target.currentDepth = v - target.depthStep;
    }
    if (bits & kStencil) {
        g->StencilMask(target.stencilClearMask);
        g->ClearStencil(0);
    }
    const uint32_t issued = bits | ((buffer == kColor && coverageAA_) ? hostgl::kCoverageBufferBit : 0u);
    g->Clear(issued);
    target.dirtyBuffers &= ~bits;
    target.requestedClears &= ~bits;
    applyDepthStencilState();
}

void GLCompositingContext::applyPendingClears() {
    RenderTargetState* target = currentTarget();
    if (!target) return;
    uint32_t pending = target->requestedClears & target->dirtyBuffers & target->buffersInUse;
    if (pending == 0) return;
    flushBatches();
    const bool scissorWasOn = owner_->scissorOn();
    const SRECT remembered = owner_->appliedScissor();
    auto clearWith = [&](uint32_t buffer, const SRECT& rect, uint32_t bits) {
        // A clear of part of the target is scissored even when no scissor
        // is on: unscissored it would clear the whole target.
        if (scissorWasOn || rect != target->bounds) owner_->applyScissor(&rect);
        issueClear(*target, buffer, bits);
        pending &= ~bits;
    };
    if (pending & kColor) {
        uint32_t bits = kColor;
        if ((pending & kDepth) && target->depthClearRect == target->colorClearRect) bits |= kDepth;
        if ((pending & kStencil) && target->stencilClearRect == target->colorClearRect) bits |= kStencil;
        clearWith(kColor, target->colorClearRect, bits);
    }
    if (pending & kDepth) {
        uint32_t bits = kDepth;
        if ((pending & kStencil) && target->stencilClearRect == target->depthClearRect) bits |= kStencil;
        clearWith(kDepth, target->depthClearRect, bits);
    }
    if (pending & kStencil) clearWith(kStencil, target->stencilClearRect, kStencil);
    owner_->applyScissor(scissorWasOn ? &remembered : nullptr);
}

// ---- Layers

OffscreenLayer* GLCompositingContext::acquireLayer(bool poolB, int32_t width, int32_t height) {
    auto& pool = poolB ? poolB_ : poolA_;
    int64_t best = 0x0FFFFFFF;
    size_t chosen = pool.size();
    for (size_t i = 0; i < pool.size(); ++i) {
        const int64_t w = pool[i]->width(), h = pool[i]->height();
        const int64_t score = 3 * std::max<int64_t>(w, width) * std::max<int64_t>(h, height) -
                              int64_t(width) * height - 2 * w * h;
        if (score < best) {
            best = score;
            chosen = i;
        }
    }
    std::unique_ptr<OffscreenLayer> layer;
    if (chosen < pool.size()) {
        layer = std::move(pool[chosen]);
        pool[chosen] = std::move(pool.back());
        pool.pop_back();
    } else {
        layer = std::make_unique<OffscreenLayer>(owner_->layerTargetOwner(), poolB);
    }
    layer->setMultisampleLevel(multisampleLevel_);
    lent_.push_back(std::move(layer));
    return lent_.back().get();
}

void GLCompositingContext::sizeLayer(OffscreenLayer& layer, int32_t width, int32_t height) {
    // A pooled layer keeps storage larger than the size last asked: it
    // takes the storage's size, so that what is drawn into it and what is
    // sampled from it have one scale.
    const GLRenderTarget& target = layer.target();
    layer.setSize(std::max(width, target.resultStorageWidth()),
                  std::max(height, target.resultStorageHeight()));
}

void GLCompositingContext::returnLayer(OffscreenLayer* layer) {
    auto it = std::find_if(lent_.begin(), lent_.end(), [&](const auto& l) { return l.get() == layer; });
    if (it == lent_.end()) return;
    auto& pool = layer->attached() ? poolB_ : poolA_;
    pool.push_back(std::move(*it));
    lent_.erase(it);
}

bool GLCompositingContext::beginBlendGroup() {
    return pushLayer(nullptr);
}

void GLCompositingContext::endBlendGroup(int32_t kind, const ColorTransform& transform) {
    popLayer(kind, &transform);
}

bool GLCompositingContext::beginGroupCoverage() {
    RenderTargetState* group = currentTarget();
    if (!dynamic_cast<OffscreenLayer*>(group) || !pushLayer(nullptr)) return false;
    coverages_.push_back(GroupCoverage{static_cast<OffscreenLayer*>(currentTarget()), group});
    return true;
}

void GLCompositingContext::endGroupCoverage() {
    if (coverages_.empty() || currentTarget() != coverages_.back().coverage) return;
    popTarget();
    coverages_.back().coverage->finish(*this);
}

bool GLCompositingContext::pushLayer(const SRECT* clip) {
    RenderTargetState* top = currentTarget();
    if (!top) return false;
    // Its size in the steps of 32 its storage is allocated in, so that what
    // is drawn and what is sampled have one scale.
    const int32_t w = (top->width() + 31) & ~31, h = (top->height() + 31) & ~31;
    SRECT saved = flipped(top->currentScissor());
    OffscreenLayer* layer = acquireLayer(false, w, h);
    if (!layer) return false;
    sizeLayer(*layer, w, h);
    if (!layer->reset(*this, OffscreenLayer::kOwnTexture) || !pushTarget(layer)) {
        returnLayer(layer);
        return false;
    }
    if (clip) SRECT::intersectionOf(saved, saved, *clip);
    pushScissor(saved);
    layer->buffersInUse |= kColor;
    clearTargetRect(nullptr, 0);
    scheduleDepthClear(nullptr, 0);
    return true;
}

void GLCompositingContext::popLayer(int32_t blendMode, const ColorTransform* transform) {
    auto* layer = dynamic_cast<OffscreenLayer*>(currentTarget());
    if (!layer || targets_.size() < 2) return;
    OffscreenLayer* coverage = nullptr;
    if (!coverages_.empty() && coverages_.back().group == layer) {
        coverage = coverages_.back().coverage;
        coverages_.pop_back();
    }
    popTarget();
    layer->finish(*this);
    if (!(layer->dirtyBuffers & kColor)) {
        // The scissor is in GL rows of the layer: top-down again, where the
        // layer and the target below both have it.
        const SRECT scissor = layer->currentScissor();
        const int32_t lh = layer->height();
        const SRECT source =
            flipY_ ? SRECT{scissor.xmin, scissor.xmax, lh - scissor.ymax, lh - scissor.ymin} : scissor;
        const SRECT& destination = source;
        GpuRenderState state;
        state.matrix.setIdentity(false);
        state.colorTransform.setIdentity();
        if (transform) state.colorTransform = *transform;
        if (coverage) {
            composeCovered(*layer, *coverage, source, blendMode, state);
        } else {
            const bool composed = !features_.framebufferFetch && destinationCopyBlend(blendMode) &&
                                  composeOverCopy(*layer, source, destination, blendMode, state);
            if (!composed && drawTexture(*layer, source, destination, &state, blendMode)) drawUnitQuad();
        }
    }
    if (coverage) returnLayer(coverage);
    returnLayer(layer);
}

void GLCompositingContext::composeCovered(OffscreenLayer& layer, OffscreenLayer& coverage,
                                          const SRECT& source, int32_t blendMode,
                                          const GpuRenderState& state) {
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (skipDraws_) return;
    const ColorTransform& ct = state.colorTransform;
    uint32_t flags = ProgramKey::kCoverage | (ct.flags != 0 ? colorTransformFlags(ct) : 0u);
    GLProgram* program = selectProgram(ProgramKey::make(ProgramKey::kTexturedQuad, flags, blendMode, this));
    if (!program || !coverage.bindTexture(1, 0)) return;
    setQuadTransforms(*program, layer, source, source);
    if (ct.flags != 0) setColorTransformUniforms(ct);
    setBlendMode(blendMode);
    if (layer.bind(*this, 0, 0, 1)) drawUnitQuad();
    coverage.unbind(*this, 1);
}

OffscreenLayer* GLCompositingContext::scratchCopy(int32_t width, int32_t height) {
    if (!destinationCopy_)
        destinationCopy_ = std::make_unique<OffscreenLayer>(owner_->layerTargetOwner(), false);
    OffscreenLayer* copy = destinationCopy_.get();
    copy->setMultisampleLevel(0);
    if (copy->width() < width || copy->height() < height)
        copy->setSize(std::max(width, copy->width()), std::max(height, copy->height()));
    return copy;
}

bool GLCompositingContext::composeOverCopy(OffscreenLayer& layer, const SRECT& source,
                                           const SRECT& destination, int32_t blendMode,
                                           const GpuRenderState& state) {
    hostgl::GlContext* g = gl();
    RenderTargetState* below = currentTarget();
    if (!g || !below || g->apiMajorVersion() < 3) return false;
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (skipDraws_) return true;
    // What the target holds under the layer's scissor, resolved into a
    // plain texture pixel for pixel: the framebuffer's own pixels, which the
    // viewport may scale from the target's.
    applyPendingClears();
    int32_t read = 0, drawn = 0, view[4] = {}, box[4] = {};
    g->GetIntegerv(hostgl::kFramebufferBinding, &read);
    g->GetIntegerv(hostgl::kViewport, view);
    const bool scissored = g->IsEnabled(hostgl::kScissorTest) != 0;
    if (scissored) g->GetIntegerv(hostgl::kScissorBox, box);
    // Its size in the steps of 32 its storage is allocated in.
    const int32_t w = (view[0] + view[2] + 31) & ~31, h = (view[1] + view[3] + 31) & ~31;
    if (!scissored) {
        box[0] = view[0], box[1] = view[1], box[2] = view[2], box[3] = view[3];
    }
    if (w <= 0 || h <= 0 || box[2] <= 0 || box[3] <= 0) return false;
    OffscreenLayer* copy = scratchCopy(w, h);
    if (!copy->reset(*this, OffscreenLayer::kOwnTexture) || !copy->bind(*this)) {
        below->bind(*this);
        resetGlState();
        return false;
    }
    g->GetIntegerv(hostgl::kFramebufferBinding, &drawn);
    g->Disable(hostgl::kScissorTest);
    g->BindFramebuffer(hostgl::kReadFramebuffer, uint32_t(read));
    const int32_t x1 = box[0] + box[2], y1 = box[1] + box[3];
    g->BlitFramebuffer(box[0], box[1], x1, y1, box[0], box[1], x1, y1, hostgl::kColorBufferBit,
                       hostgl::kNearest);
    g->BindFramebuffer(hostgl::kFramebuffer, uint32_t(drawn));
    copy->finish(*this);
    owner_->invalidateStateCache();
    below->bind(*this);
    resetGlState();
    const ColorTransform& ct = state.colorTransform;
    const uint32_t flags = ProgramKey::kDestinationCopy | (ct.flags != 0 ? colorTransformFlags(ct) : 0u);
    GLProgram* program = selectProgram(ProgramKey::make(ProgramKey::kTexturedQuad, flags, blendMode, this));
    bool done = false;
    if (program && copy->bindTexture(1, 0)) {
        setQuadTransforms(*program, layer, source, destination);
        program->setUniform2f("u_destinationScale", 1.0f / float(copy->target().resultStorageWidth()),
                              1.0f / float(copy->target().resultStorageHeight()));
        if (ct.flags != 0) setColorTransformUniforms(ct);
        // The program writes the composed pixel itself.
        setBlendMode(0);
        done = layer.bind(*this, 0, 0, 1) && drawUnitQuad();
        copy->unbind(*this, 1);
    }
    return done;
}

void GLCompositingContext::flushTriangleBatch() {
    // Nothing adds triangles to the batch yet; draining an empty one does
    // nothing.
    batch_.count = 0;
}

} // namespace player
