// What every target the compositing context draws into carries: its bounds,
// its scissor and clip-kind stacks, the buffers that are stale, in use and
// asked to be cleared with the rectangles of those clears, its depth for the
// draw-each-pixel-once layers and its stencil clip levels. The screen and
// texture surfaces and the offscreen layers derive from it.
#pragma once

#include <cstdint>
#include <vector>

#include "player/geometry/SRECT.h"

namespace player {

class GLCompositingContext;

class RenderTargetState {
public:
    // GL buffer bits.
    static constexpr uint32_t kColorBit = 0x4000;
    static constexpr uint32_t kDepthBit = 0x100;
    static constexpr uint32_t kStencilBit = 0x400;
    static constexpr uint32_t kAllBuffers = kColorBit | kDepthBit | kStencilBit;
    // 0.999 and 0.001 as their exact bit patterns.
    static constexpr uint32_t kStartDepthBits = 0x3F7FBE77;
    static constexpr uint32_t kDepthStepBits = 0x3A83126F;
    static float startDepth();
    static float startDepthStep();

    RenderTargetState();
    virtual ~RenderTargetState() = default;

    // Readies the target for a push: the scissor and clip-kind stacks
    // emptied, the bounds the whole target; false when it cannot be drawn.
    virtual bool reset(GLCompositingContext& context, int32_t argument);
    // Drawing into it is over (resolves what needs resolving).
    virtual bool finish(GLCompositingContext& context);
    // Makes it the framebuffer drawn into, with its scissor and depth and
    // stencil state.
    virtual bool bind(GLCompositingContext& context);
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // Handed to the owner's scissor scaling: the screen's is 1.
    virtual bool rescaleFlag() const { return false; }

    // The current scissor rectangle: the top of the stack, else the bounds.
    const SRECT& currentScissor() const { return scissors.empty() ? bounds : scissors.back(); }
    // The top of the stack, null when it is empty.
    const SRECT* topScissor() const { return scissors.empty() ? nullptr : &scissors.back(); }

    uint8_t depthClip = 0;
    SRECT bounds{0, 0, 0, 0};
    std::vector<SRECT> scissors;
    // 0 pushed as a scissor rectangle, 1 emulated with the stencil.
    std::vector<uint8_t> clipKinds;
    uint32_t dirtyBuffers = kAllBuffers;
    uint32_t clearColor = 0;
    uint8_t depthClearMode = 0;
    uint32_t stencilClearMask = 0;
    uint32_t buffersInUse = 0;
    uint32_t requestedClears = 0;
    SRECT colorClearRect, depthClearRect, stencilClearRect;
    float currentDepth;
    float depthStep;
    int32_t stencilLevel = 0;
    uint32_t levelBit = 0;
    uint32_t bitsWriting = 0;
    uint32_t bitsInEffect = 0;
    uint32_t fillBitsWritten = 0;
    uint32_t fillBitsTested = 0;

    // The stencil bits a stencil fill may count in: those below the lowest
    // clip bit in use (clip bits are taken from 0x40 down), all eight
    // without a clip, none under the seventh level.
    uint32_t bitsBelowClips() const {
        const uint32_t clips = bitsInEffect | bitsWriting;
        return clips ? (clips & (0u - clips)) - 1u : 255u;
    }
};

} // namespace player
