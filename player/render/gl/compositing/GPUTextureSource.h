// What the compositing's draws sample: a bitmap store's texture, a layer, a
// gradient ramp, a texture reference. Each binds itself to a texture unit
// and answers its allocated size, its format flags and the part of it that
// holds the image.
#pragma once

#include <cstdint>

namespace player {

class GLCompositingContext;

class GPUTextureSource {
public:
    // Format flags.
    // Texels are B, G, R, A: the program swaps red and blue.
    static constexpr uint32_t kSwizzled = 0x0001;
    // Temporary fills made of it are translucent.
    static constexpr uint32_t kHasAlpha = 0x0004;
    // Two planes, luminance and chrominance, the first without or with alpha.
    static constexpr uint32_t kTwoPlanes = 0x0008;
    static constexpr uint32_t kTwoPlanesAlpha = 0x0010;
    // A bind may skip mip levels.
    static constexpr uint32_t kMipLevels = 0x0020;
    // The content is smaller than the allocation.
    static constexpr uint32_t kPadded = 0x0040;
    // Colour spaces of two planes (none: BT.601) and full range.
    static constexpr uint32_t kBT709 = 0x0080;
    static constexpr uint32_t kSmpte240M = 0x0100;
    static constexpr uint32_t kThirdColorSpace = 0x0200;
    static constexpr uint32_t kFullRange = 0x0400;

    virtual ~GPUTextureSource() = default;
    // Binds to unit; filter 2 is linear, other values nearest; levelBias is
    // the number of halvings a source with mip levels may skip.
    virtual bool bind(GLCompositingContext& context, int32_t unit, int32_t levelBias, int32_t filter) = 0;
    virtual void unbind(GLCompositingContext& context, int32_t unit) = 0;
    virtual void release(GLCompositingContext* /*context*/, int32_t /*argument*/) {}
    // Of the allocated texture.
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual uint32_t flags(const GLCompositingContext& context) const = 0;
    virtual int32_t contentWidth() const { return width(); }
    virtual int32_t contentHeight() const { return height(); }
};

} // namespace player
