// Clipping by scissor and stencil, stencil-then-cover fills, the depth
// layers that draw each pixel once, and the blend modes as GL blending.
#include <algorithm>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/compositing/GLCompositingContext.h"

namespace player {

namespace {

constexpr uint32_t kStencilBuffer = RenderTargetState::kStencilBit;

// The stencil bit of clip level L: 0x40 for level 1 down to 0x01 for level
// 7; none outside them.
uint32_t levelBitOf(int32_t level) {
    return level >= 1 && level <= 7 ? 1u << (7 - level) : 0u;
}

// The pixels that a rectangle in samples touches.
SRECT pixelsCovering(const SRECT& samples, int32_t factor) {
    if (samples.isEmpty() || factor <= 1) return samples;
    SRECT r = samples;
    const int32_t up = factor - 1;
    r.xmax += up;
    r.ymax += up;
    r.scaleDownBySamples(factor);
    return r;
}

// A rectangle in samples to the nearest pixel edges.
SRECT nearestPixels(const SRECT& samples, int32_t factor) {
    if (samples.isEmpty() || factor <= 1) return samples;
    const int32_t half = factor / 2;
    SRECT r{samples.xmin + half, samples.xmax + half, samples.ymin + half, samples.ymax + half};
    r.scaleDownBySamples(factor);
    return r;
}

// A matrix that keeps rectangles axis-aligned.
bool keepsAxes(const MATRIX& m) {
    return m.hasNoRotationBits() || (m._fixed.a == 0 && m._fixed.d == 0);
}

// The GL blending of each blend state id.
struct BlendState {
    uint32_t equation, sourceRGB, destinationRGB, sourceAlpha, destinationAlpha;
};
constexpr BlendState kBlendStates[10] = {
    {hostgl::kFuncAdd, hostgl::kZero, hostgl::kZero, hostgl::kZero, hostgl::kZero},
    {hostgl::kFuncAdd, hostgl::kOne, hostgl::kOneMinusSrcAlpha, hostgl::kOne, hostgl::kOneMinusSrcAlpha},
    {hostgl::kFuncAdd, hostgl::kDstColor, hostgl::kOneMinusSrcAlpha, hostgl::kOne, hostgl::kOneMinusSrcAlpha},
    {hostgl::kFuncAdd, hostgl::kOne, hostgl::kOne, hostgl::kOne, hostgl::kOne},
    {hostgl::kFuncReverseSubtract, hostgl::kOne, hostgl::kOne, hostgl::kOne, hostgl::kOne},
    {hostgl::kFuncAdd, hostgl::kOneMinusDstColor, hostgl::kOneMinusSrcColor, hostgl::kOne,
     hostgl::kOneMinusSrcAlpha},
    {hostgl::kFuncAdd, hostgl::kOneMinusDstColor, hostgl::kOneMinusSrcAlpha, hostgl::kOne,
     hostgl::kOneMinusSrcAlpha},
    {hostgl::kFuncAdd, hostgl::kZero, hostgl::kOneMinusSrcAlpha, hostgl::kZero, hostgl::kOneMinusSrcAlpha},
    {hostgl::kFuncAdd, hostgl::kZero, hostgl::kSrcAlpha, hostgl::kZero, hostgl::kSrcAlpha},
    // Normal over straight colour: the source premultiplied by the blend.
    {hostgl::kFuncAdd, hostgl::kSrcAlpha, hostgl::kOneMinusSrcAlpha, hostgl::kOne, hostgl::kOneMinusSrcAlpha},
};
constexpr int32_t kStraightNormalState = 9;
// The state id of blend modes 0..14.
constexpr int32_t kBlendStateOfMode[15] = {0, 1, 1, 2, 3, 3, 2, 5, 3, 4, 6, 8, 7, 2, 1};

} // namespace

// ---- Clip levels

void GLCompositingContext::raiseClipDepth() {
    const int32_t old = clipDepth_++;
    clipBit_ = old >= 32 ? 0u : 1u << old;
}

void GLCompositingContext::registerStencilLevel() {
    RenderTargetState* target = currentTarget();
    if (!target) return;
    stencilClipDepths_ |= clipBit_;
    ++target->stencilLevel;
    target->levelBit = levelBitOf(target->stencilLevel);
    target->buffersInUse |= kStencilBuffer;
    target->bitsWriting = target->levelBit;
    // The free bits inside the current scissor start at zero, and so do
    // those of a one-pixel ring around it: a multisampling rasteriser may
    // let a sample of the pixels just outside a scissor edge through, and
    // there the stencil still holds the frame's clear value, which has
    // every level bit set.
    scheduleStencilClear(nullptr, 255u & ~target->bitsInEffect);
    if (target->requestedClears & kStencilBuffer) {
        const size_t n = target->scissors.size();
        const SRECT& outer = n >= 2 ? target->scissors[n - 2] : target->bounds;
        SRECT ring = target->stencilClearRect;
        if (!ring.isEmpty()) {
            ring = SRECT{ring.xmin - 1, ring.xmax + 1, ring.ymin - 1, ring.ymax + 1};
            SRECT::intersectionOf(ring, ring, outer);
            SRECT::intersectionOf(ring, ring, target->bounds);
            target->stencilClearRect = ring;
        }
    }
    applyDepthStencilState();
}

void GLCompositingContext::beginMask(const SRECT& bounds) {
    if (maskCapture_ || !currentTarget()) return;
    if (!switches().stencilClipRects) pushScissor(bounds);
    raiseClipDepth();
    maskCapture_ = 1;
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (!skipDraws_) registerStencilLevel();
}

void GLCompositingContext::endMask() {
    if (maskCapture_) maskCapture_ = maskColor_ = 0;
    RenderTargetState* target = currentTarget();
    if (target && (stencilClipDepths_ & clipBit_)) {
        target->bitsWriting = 0;
        target->bitsInEffect |= target->levelBit;
        applyDepthStencilState();
    }
}

void GLCompositingContext::pushClip(const SRECT& rect, const MATRIX* matrix, bool exact) {
    applyPendingClears();
    if (maskCapture_ || !currentTarget()) return;
    const bool scissorUsed = !switches().stencilClipRects;
    // Where the edge must fall as the software's does, the stencil trims
    // the scissor: a multisampled target lets a sample left of and below a
    // scissor through.
    const bool scissorOnly =
        scissorUsed && (!matrix || keepsAxes(*matrix)) && !(exact && multisampleLevel_ > 0);
    if (scissorUsed) {
        SRECT r = rect;
        if (matrix) {
            matrix->transformRect(rect, r);
            // Samples to pixels. Where the stencil trims the clip after,
            // the pixels it touches; where the scissor is the whole clip,
            // the nearest pixel edges.
            r = scissorOnly ? nearestPixels(r, aaFactor_) : pixelsCovering(r, aaFactor_);
        }
        pushScissor(r);
    }
    raiseClipDepth();
    if (scissorOnly) return;
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (skipDraws_) return;
    registerStencilLevel();
    maskCapture_ = 1;
    applyDepthStencilState();
    GpuRenderState state;
    if (matrix) {
        state.matrix = *matrix;
    } else {
        state.matrix.setIdentity(false);
        state.matrix.setScale(aaFactor_ * 65536, aaFactor_ * 65536);
    }
    state.colorTransform.setIdentity();
    if (setFill(state, 0, solidFill_, nullptr, 0))
        drawRect(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax));
    maskCapture_ = 0;
    RenderTargetState* target = currentTarget();
    target->bitsWriting = 0;
    target->bitsInEffect |= target->levelBit;
    applyDepthStencilState();
}

void GLCompositingContext::popMask() {
    RenderTargetState* target = currentTarget();
    if (!target || clipDepth_ <= 0) return;
    if (stencilClipDepths_ & clipBit_) {
        target->bitsInEffect &= ~target->levelBit;
        target->dirtyBuffers |= kStencilBuffer;
        target->stencilLevel = std::max(0, target->stencilLevel - 1);
        target->levelBit = levelBitOf(target->stencilLevel);
        if (target->stencilLevel == 0 && stencilFillMode_ == 0) target->buffersInUse &= ~kStencilBuffer;
        applyDepthStencilState();
        stencilClipDepths_ &= ~clipBit_;
    }
    if (!switches().stencilClipRects) popClipRect();
    --clipDepth_;
    clipBit_ = clipDepth_ == 0 || clipDepth_ >= 33 ? 0u : 1u << (clipDepth_ - 1);
}

// ---- Stencil-then-cover

bool GLCompositingContext::beginStencilFill(bool evenOdd) {
    RenderTargetState* target = currentTarget();
    if (!target) return false;
    // The fill counts in the bits below the lowest clip bit in use. A count
    // held there wraps inside them, and the cover's test (clip bits and
    // count above the clip bits alone) fails outside any clip whatever the
    // count. A fill whose windings need more bits is drawn in a layer of
    // its own (`drawStencilFill`), except while a mask is captured: there a
    // nonzero winding is held modulo the bits' range (with one bit left,
    // the sixth level, a point wound twice reads as outside, as even-odd
    // would have it).
    const uint32_t below = target->bitsBelowClips();
    if (below == 0) return false;
    applyPendingClears();
    stencilFillMode_ = 1;
    evenOdd_ = evenOdd ? 1 : 0;
    target->fillBitsWritten = below;
    target->buffersInUse |= kStencilBuffer;
    if (maskCapture_) target->bitsWriting = 0;
    applyDepthStencilState();
    return true;
}

void GLCompositingContext::stencilFillWinding() {
    stencilFillMode_ = 2;
    applyDepthStencilState();
}

void GLCompositingContext::stencilFillCover() {
    RenderTargetState* target = currentTarget();
    if (!target) return;
    stencilFillMode_ = 3;
    target->fillBitsTested = target->fillBitsWritten;
    target->fillBitsWritten = 0;
    if (maskCapture_) target->bitsWriting = target->levelBit;
    applyDepthStencilState();
}

void GLCompositingContext::endStencilFill() {
    RenderTargetState* target = currentTarget();
    if (!target) return;
    stencilFillMode_ = 0;
    target->fillBitsTested = 0;
    target->dirtyBuffers |= kStencilBuffer;
    if (target->stencilLevel == 0) target->buffersInUse &= ~kStencilBuffer;
    applyDepthStencilState();
}

// ---- Depth layers

void GLCompositingContext::beginDepthLayer() {
    RenderTargetState* target = currentTarget();
    if (!target) return;
    target->buffersInUse |= RenderTargetState::kDepthBit;
    target->currentDepth -= target->depthStep;
    if (target->currentDepth <= -1.0f) target->currentDepth = 1.0f - 2.0f * target->depthStep;
    depthLayer_ = 1;
    applyDepthStencilState();
}

void GLCompositingContext::endDepthLayer() {
    depthLayer_ = 0;
    applyDepthStencilState();
}

void GLCompositingContext::applyDepthStencilState() {
    RenderTargetState* target = currentTarget();
    hostgl::GlContext* g = gl();
    if (!target || !g) return;
    const int32_t m = stencilFillMode_;
    if (!maskCapture_ && m != 1 && m != 2) {
        g->ColorMask(1, 1, 1, 1);
        if (target->depthClip || depthLayer_) {
            g->DepthMask(1);
            g->Enable(hostgl::kDepthTest);
            g->DepthFunc(depthLayer_ ? hostgl::kNotEqual : hostgl::kAlways);
        } else {
            g->DepthMask(0);
            g->Disable(hostgl::kDepthTest);
        }
    } else {
        // A mask's cover writes its level bit, no colour.
        const uint8_t colour = maskColor_;
        g->ColorMask(colour, colour, colour, colour);
        g->DepthMask(0);
        g->Disable(hostgl::kDepthTest);
    }
    // The cover clears the count where it paints.
    const uint32_t written =
        target->fillBitsWritten | target->bitsWriting | (m == 3 ? target->fillBitsTested : 0);
    const uint32_t tested = target->fillBitsTested | target->bitsInEffect;
    if (written == 0 && tested == 0) {
        g->Disable(hostgl::kStencilTest);
        return;
    }
    g->Enable(hostgl::kStencilTest);
    g->StencilFunc(target->fillBitsTested ? hostgl::kLess : hostgl::kEqual,
                   int32_t(target->bitsWriting | target->bitsInEffect), tested);
    g->StencilMask(written);
    if (m == 1) {
        g->StencilOp(hostgl::kKeep, hostgl::kKeep, hostgl::kZero);
    } else if (m == 2) {
        if (evenOdd_) {
            g->StencilOp(hostgl::kKeep, hostgl::kKeep, hostgl::kInvert);
        } else {
            g->StencilOpSeparate(hostgl::kFront, hostgl::kKeep, hostgl::kKeep, hostgl::kIncrWrap);
            g->StencilOpSeparate(hostgl::kBack, hostgl::kKeep, hostgl::kKeep, hostgl::kDecrWrap);
        }
    } else if (m == 3) {
        // The reference holds no fill bit: a mask's replace clears them too.
        g->StencilOp(hostgl::kKeep, hostgl::kKeep, maskCapture_ ? hostgl::kReplace : hostgl::kZero);
    } else {
        g->StencilOp(hostgl::kKeep, hostgl::kKeep, maskCapture_ ? hostgl::kReplace : hostgl::kKeep);
    }
}

// ---- Blend modes

void GLCompositingContext::setBlendMode(int32_t mode) {
    hostgl::GlContext* g = gl();
    if (!g) return;
    // The shader kind draws as normal, as the software renderer draws it.
    if (mode == 15) mode = 1;
    if (mode == 0 || features_.framebufferFetch || mode < 0 || mode > 14) {
        if (blendEnabled_) {
            g->Disable(hostgl::kBlend);
            blendEnabled_ = 0;
        }
        return;
    }
    if (!blendEnabled_) {
        g->Enable(hostgl::kBlend);
        blendEnabled_ = 1;
    }
    useBlendState(kBlendStateOfMode[mode]);
}

void GLCompositingContext::setStraightNormalBlend() {
    hostgl::GlContext* g = gl();
    if (!g) return;
    if (!blendEnabled_) {
        g->Enable(hostgl::kBlend);
        blendEnabled_ = 1;
    }
    useBlendState(kStraightNormalState);
}

void GLCompositingContext::useBlendState(int32_t id) {
    hostgl::GlContext* g = gl();
    if (!g || id == blendStateId_) return;
    const BlendState& s = kBlendStates[id];
    g->BlendEquationSeparate(s.equation, hostgl::kFuncAdd);
    g->BlendFuncSeparate(s.sourceRGB, s.destinationRGB, s.sourceAlpha, s.destinationAlpha);
    blendStateId_ = id;
}

int32_t GLCompositingContext::resolveBlendMode(const BlendModeList* list, int32_t defaultMode) {
    if (!list || list->count == 0) return defaultMode;
    const int32_t n = std::min<int32_t>(list->count, BlendModeList::kCapacity);
    if (n == 1) return list->modes[0];
    if (defaultMode >= 2) return defaultMode;
    const uint16_t last = list->ids[n - 1];
    int32_t k = 0;
    for (int32_t position = n - 1; position >= 1; --position)
        if (list->ids[position - 1] != last) {
            k = position;
            break;
        }
    const int32_t start = last != 0 ? k + 1 : k;
    int32_t result = defaultMode;
    for (int32_t position = start + 1; position <= n && result < 2; ++position)
        result = std::max<int32_t>(result, list->modes[position - 1]);
    return result;
}

bool GLCompositingContext::blendNeedsLayer(const BlendModeList* list, int32_t defaultMode, bool force) {
    if (force) return true;
    const int32_t mode = resolveBlendMode(list, defaultMode);
    return mode > 2 && mode != 11 && mode != 12;
}

} // namespace player
