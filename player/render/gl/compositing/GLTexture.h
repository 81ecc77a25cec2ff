// The compositing's texture objects: GLTexture, a texture with its format
// and sizes (allocated within the device's largest size, uploads converting
// and scaling rows when the layout or the size differ), the texture of a
// bitmap store (StoreGLTexture, the store's StoreTexture) with the source
// the draws sample it through (StoreTextureSource), and a reference to a GL
// texture made elsewhere (GLTextureRef).
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"
#include "player/render/gl/compositing/GPUTextureSource.h"
#include "player/render/soft/bitmap/StoreTexture.h"

namespace player {

class GLCompositingContext;
class SBitmapCore;

class GLTexture {
public:
    GLTexture() = default;
    virtual ~GLTexture() = default;
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    bool isReady() const { return name_ != 0 && !lost_; }
    // Frees the name (keepName: only forgets it, its context being gone).
    void release(GLCompositingContext* context, bool keepName);
    // Filter 2 linear, else nearest; false without a name.
    bool bind(GLCompositingContext& context, int32_t unit, int32_t filter);
    void unbind(GLCompositingContext& context, int32_t unit);
    // Storage of width × height (clamped to the largest size) in the layout
    // the format index is uploaded as; false for a format above 15 or a size
    // below 1.
    bool allocate(GLCompositingContext& context, int32_t width, int32_t height, int32_t format);
    // Rows of the source layout into (x, y, width, height) of the requested
    // size; true when GL reports no error.
    bool upload(GLCompositingContext& context, int32_t x, int32_t y, int32_t width, int32_t height,
                const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, const uint32_t* palette);
    void markLost() { lost_ = 1; }
    // rect (rows as uploaded) replaced by argb, drawn through a layer
    // attached to the texture; false without storage or for an empty rect.
    bool clearToColor(GLCompositingContext& context, const SRECT& rect, uint32_t argb);
    bool drawInto(GLCompositingContext& context, GPUTextureSource& source, const SRECT& sourceRect,
                  const SRECT& destinationRect, int32_t blendMode);

    uint32_t glName() const { return name_; }
    int32_t format() const { return format_; }
    // The requested size, and what was allocated.
    int32_t width() const { return requestedWidth_; }
    int32_t height() const { return requestedHeight_; }
    int32_t allocatedWidth() const { return width_; }
    int32_t allocatedHeight() const { return height_; }
    uint32_t filter() const { return filter_; }

private:
    uint32_t name_ = 0;
    uint8_t lost_ = 0;
    uint8_t bound_ = 0;
    int32_t format_ = 16;
    int32_t width_ = 0, height_ = 0;
    int32_t requestedWidth_ = 0, requestedHeight_ = 0;
    uint32_t filter_ = 0x2600;
};

// A bitmap store's texture, made by the compositing context as the store's
// texture owner. It holds the store's pixels once uploaded, until the store
// changes them or the context lets go of its GL objects.
class StoreGLTexture : public StoreTexture {
public:
    StoreGLTexture(GLCompositingContext* context, SBitmapCore* store) : context_(context), store_(store) {}
    ~StoreGLTexture() override;

    bool holdsPixels() const override { return holds_ != 0 && texture_.isReady(); }
    bool allocate(int32_t width, int32_t height) override;
    bool upload(const uint8_t* data, int32_t rowBytes, int32_t textureFormat,
                const uint32_t* palette) override;
    bool bind(TextureOwner* context, int32_t unit, int32_t filter) override;
    void release(TextureOwner* context, int32_t argument) override;
    void pixelsChanged(TextureOwner*) override { holds_ = 0; }
    void discard() override { release(nullptr, 0); }
    bool isResident() const override { return texture_.isReady(); }
    void command(int32_t, int32_t) override {}

    // The context is dropping its GL objects: the name is freed and the
    // context forgotten.
    void detachContext();
    const GLTexture& texture() const { return texture_; }
    int32_t uploads() const { return uploads_; }

private:
    GLCompositingContext* context_;
    SBitmapCore* store_;
    GLTexture texture_;
    int32_t width_ = 0, height_ = 0;
    uint8_t holds_ = 0;
    int32_t uploads_ = 0;
};

// A bitmap store as the draws sample it: a bind uploads the level the bias
// asks for (or the nearest that can be uploaded) through the store.
class StoreTextureSource : public GPUTextureSource {
public:
    explicit StoreTextureSource(SBitmapCore* store) : store_(store) {}
    bool bind(GLCompositingContext& context, int32_t unit, int32_t levelBias, int32_t filter) override;
    void unbind(GLCompositingContext& context, int32_t unit) override;
    int32_t width() const override;
    int32_t height() const override;
    uint32_t flags(const GLCompositingContext& context) const override;

private:
    SBitmapCore* store_;
};

// A GL texture of the display context drawn through the compositing.
class GLTextureRef : public GPUTextureSource {
public:
    GLTextureRef(uint32_t name, int32_t width, int32_t height)
        : name_(name), width_(width), height_(height) {}
    bool bind(GLCompositingContext& context, int32_t unit, int32_t levelBias, int32_t filter) override;
    void unbind(GLCompositingContext& context, int32_t unit) override;
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    uint32_t flags(const GLCompositingContext&) const override { return kHasAlpha; }

private:
    uint32_t name_;
    int32_t width_, height_;
};

} // namespace player
