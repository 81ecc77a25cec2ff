// A video frame held on the GPU in place of a store's pixels: its planes
// are textures, and the program that samples them converts the colours.
// A GpuFrameStore with a sink has no pixels of its own; where the GPU
// renderer would upload the store, it binds the sink.
#pragma once

#include <cstdint>

#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

class TextureOwner;

class GpuFrameSink {
public:
    virtual ~GpuFrameSink() = default;
    // Binds the frame's planes from unit on (filter 2 linear, other values
    // nearest); false without a frame or a usable context.
    virtual bool bindFrame(TextureOwner* context, int32_t unit, int32_t filter) = 0;
    // The texture flags the drawing sees: the plane layout, colour space,
    // range and alpha.
    virtual uint32_t frameFlags() const = 0;
    // The allocated texture size (texels) behind the frame, which starts
    // at its top-left texel.
    virtual int32_t textureWidth() const = 0;
    virtual int32_t textureHeight() const = 0;
    virtual bool holdsFrame() const = 0;
};

// The store of a video node: pixels on the bitmap road, a sink on the GPU
// road.
class GpuFrameStore : public SBitmapCore {
public:
    explicit GpuFrameStore(RenderHost* host = nullptr) : SBitmapCore(host) {}

    // Not owned; null: the store's own pixels.
    void setFrameSink(GpuFrameSink* sink) { sink_ = sink; }
    GpuFrameSink* frameSink() const { return sink_; }

    bool uploadTexture(TextureOwner* context, int32_t bindA, int32_t levels, int32_t bindB) override {
        return sink_ ? sink_->bindFrame(context, bindA, bindB)
                     : SBitmapCore::uploadTexture(context, bindA, levels, bindB);
    }
    uint32_t textureFlags(const TextureOwner* context) const override {
        return sink_ ? sink_->frameFlags() : SBitmapCore::textureFlags(context);
    }

private:
    GpuFrameSink* sink_ = nullptr;
};

// The sink a store shows, or null.
inline GpuFrameSink* frameSinkOf(const SBitmapCore* store) {
    const auto* frames = dynamic_cast<const GpuFrameStore*>(store);
    return frames ? frames->frameSink() : nullptr;
}

} // namespace player
