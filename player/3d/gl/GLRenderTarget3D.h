// One framebuffer a 3D context draws into: the back buffer (the surface's
// own framebuffer when it shares one, else a framebuffer of the context's)
// or an offscreen target a texture is attached to. Colour in a texture of
// the format's GL triple; depth and stencil in a packed renderbuffer, or in
// separate ones where the driver refuses the packed form.
#pragma once

#include <cstdint>

namespace player {

class GLContext3D;
class GLTexture3D;

class GLRenderTarget3D {
public:
    GLRenderTarget3D(GLContext3D* context, bool isBackBuffer)
        : context_(context), isBackBuffer_(isBackBuffer) {}
    ~GLRenderTarget3D() { release(); }
    GLRenderTarget3D(const GLRenderTarget3D&) = delete;
    GLRenderTarget3D& operator=(const GLRenderTarget3D&) = delete;

    // Deletes every GL object it owns (the caller holds the guard).
    void release();
    void bind();
    void unbind();
    bool create(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil, uint32_t format);
    // Equal when the rounded size (returned), antialiasing, depth flag and
    // format are those allocated.
    bool matches(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil, uint32_t format,
                 uint32_t* roundedWidth, uint32_t* roundedHeight) const;
    // Keeps a matching allocation, else makes one at the rounded size; the
    // used size becomes the requested one.
    bool configure(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil,
                   uint32_t format);
    // Rows bottom first at the surface origin, as 32-bit BGRA; opaque sets
    // every alpha to 0xFF.
    bool readPixels(uint8_t* destination, uint32_t width, uint32_t height, uint64_t stride, bool opaque);
    void attachTexture(GLTexture3D* texture, int32_t face);
    void detachTexture(GLTexture3D* texture, int32_t face);

    bool hasDepthAndStencil() const { return depthAndStencil_; }
    uint32_t usedWidth() const { return usedWidth_; }
    uint32_t usedHeight() const { return usedHeight_; }
    uint32_t allocatedWidth() const { return width_; }
    uint32_t allocatedHeight() const { return height_; }
    uint32_t framebuffer() const { return framebuffer_; }
    // The colour texture (0 when the target draws into the surface's).
    uint32_t colourTexture() const { return colour_; }

private:
    GLContext3D* context_;
    bool isBackBuffer_;
    uint32_t framebuffer_ = 0;
    uint32_t colour_ = 0;
    uint32_t depthStencil_ = 0, depth_ = 0, stencil_ = 0;
    uint32_t usedWidth_ = 0, usedHeight_ = 0;
    uint32_t width_ = 0, height_ = 0, antiAlias_ = 0, format_ = 0;
    bool depthAndStencil_ = false;
    bool allocated_ = false;
    bool usesSurface_ = false;
    GLTexture3D* attached_ = nullptr;
    int32_t attachedFace_ = 0;
};

} // namespace player
