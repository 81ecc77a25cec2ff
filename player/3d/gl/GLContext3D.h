// The OpenGL ES 2 driver of the 3D context: it turns the core's checked
// clears and draws into GL calls through a surface of the GPU renderer,
// owns the framebuffers the 3D API renders into, makes the GL resources
// and adapts to the GPU it finds. Every GL call runs under a
// GPUContextGuard; while this context owns the GL context it remembers the
// GL state it set, so a draw issues only the calls whose values changed,
// and forgets it all when another user (the 2D renderer) drew in between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/3d/Context3DCore.h"
#include "player/render/gl/view/Zeziz3ADisplayPlane.h"

namespace hostgl {
class GlContext;
}

namespace player {

class BitmapSurface;
class Context3DSurface;
class GLRenderTarget3D;
class GLTexture3D;

class View;

class GLContext3D : public Context3DCore, public BackBufferDriver {
public:
    static constexpr uint32_t kUnknown = 0x4001;
    // A buffer-binding cache entry for buffer 0 (no stamp takes it).
    static constexpr uint32_t kClientMemory = 0xFFFFFFFFu;
    static constexpr int kTargetCache = 16;

    // Compressed-format bits.
    enum : uint32_t {
        kDxt1 = 0x01,
        kEtc1 = 0x02,
        kPvrtcRgb = 0x04,
        kDxt5 = 0x10,
        kEtc1Alpha = 0x20,
        kPvrtcRgba = 0x40
    };

    struct FormatRow {
        uint32_t format = 0;
        uint32_t internalFormat = 0;
        uint32_t glFormat = 0;
        uint32_t type = 0;
    };

    // The GL state set while this context owns the GL context.
    struct AttributeCache {
        uint32_t offset = 0, bufferStamp = 0, format = 0;
        bool enabled = false;
        const void* pointer = nullptr;
        int32_t components = 0;
        uint32_t type = 0;
        bool normalised = false;
        int32_t stride = 0;
    };
    struct StateCache {
        uint32_t unitStamp[16] = {};
        int32_t activeUnit = -1;
        int32_t blend = -1;
        uint32_t blendSource = kUnknown, blendDestination = kUnknown;
        int32_t cull = -1;
        int32_t stencilMode = -1;
        uint32_t stencilWriteMask = kUnknown, stencilReadMask = kUnknown, stencilReference = kUnknown;
        StencilBlock back{kUnknown, kUnknown, kUnknown, kUnknown};
        StencilBlock front{kUnknown, kUnknown, kUnknown, kUnknown};
        int32_t depthTest = -1;
        uint32_t depthCompare = kUnknown;
        int32_t depthWrite = -1;
        int32_t colorMask = -1;
        uint32_t programStamp = 0;
        bool scissorKnown = false;
        int32_t scissor[4] = {};
        uint32_t arrayBufferStamp = 0, elementBufferStamp = 0;
        uint32_t framebuffer = kUnknown;
        uint32_t viewportWidth = kUnknown, viewportHeight = kUnknown;
        AttributeCache attribute[8];
        int32_t offscreen = -1;
    };

    GLContext3D(Context3DSurface* surface, Context3DProfile profile);
    // The same over a surface the context owns.
    GLContext3D(std::unique_ptr<Context3DSurface> surface, Context3DProfile profile);
    ~GLContext3D() override;

    // ---- Context3DCore
    bool initialize() override;
    void presentBackBuffer() override;
    bool executeCommand() override;
    TextureResource3D* createTexture(uint32_t width, uint32_t height, uint32_t format,
                                     uint32_t optimizeForRenderToTexture, uint32_t streamingLevels) override;
    TextureResource3D* createCubeTexture(uint32_t size, uint32_t format, uint32_t optimizeForRenderToTexture,
                                         uint32_t streamingLevels) override;
    TextureResource3D* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t optimizeForRenderToTexture) override;
    ProgramResource3D* createProgram() override;
    IndexBufferResource3D* createIndexBuffer(uint32_t numIndices) override;
    VertexBufferResource3D* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex) override;
    uint32_t renderModeCode() const override { return 2; }
    bool isContextLost() const override;
    uint32_t maxBackBufferSize() const override { return maxBackBufferSize_; }
    uint32_t compressedFormats() const override { return compressedFormats_; }

    bool presentToDisplay() override;
    // The back buffer into a 32-bit bitmap surface; false without one.
    bool copyBackBuffer(BitmapSurface* bitmap) override;
    void placeOnDisplay(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    // "OpenGL", with " (Context Failed)" when the guard cannot be had.
    std::string driverName() override;

    // ---- BackBufferDriver
    int32_t backBufferWidth() const override { return int32_t(Context3DCore::backBufferWidth()); }
    int32_t backBufferHeight() const override { return int32_t(Context3DCore::backBufferHeight()); }
    bool enterGLScope() override;
    void leaveGLScope() override;
    bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int64_t rowBytes,
                        bool opaque) override;
    bool backBufferTexture(uint32_t& texture, int32_t& allocatedWidth,
                           int32_t& allocatedHeight) const override;

    // ---- What the resources and render targets use
    Context3DSurface* surface() const { return surface_; }
    hostgl::GlContext* gl() const;
    StateCache& cache() { return cache_; }
    void resetStateCache();
    // The unit-cache entries that hold a texture of stamp.
    void forgetTextureStamp(uint32_t stamp);
    const FormatRow& formatRow(uint32_t format) const { return formats_[format < 17 ? format : 0]; }
    uint32_t maxCubeSize() const { return maxCubeSize_; }
    bool useBufferObjects() const { return useBufferObjects_; }
    bool tileGpuFamily() const { return tileGpuFamily_; }
    bool forceAttributeRebind() const { return forceAttributeRebind_; }
    bool renderCopyQuirk() const { return renderCopyQuirk_; }
    bool isAdreno() const { return isAdreno_; }
    bool isSgx540() const { return isSgx540_; }
    // BGRA storage is offered: format 11 keeps its byte order.
    bool bgraStorage() const { return bgraStorage_; }
    const std::string& vendor() const { return vendor_; }
    const std::string& renderer() const { return renderer_; }
    int32_t offscreenTargets() const { return targetCount_; }
    // The cache entry the last draw into a texture used.
    int32_t lastTargetEntry() const { return lastEntry_; }

private:
    bool selectRenderTarget(const DrawState3D& s, bool ownerChanged);
    void leaveTextureTarget();
    void clearTarget(const DrawState3D& s, bool shared);
    void draw(const DrawState3D& s, bool ownerChanged);
    void bindTextures(const DrawState3D& s);
    void applyStencil(const DrawState3D& s, bool offscreen);
    void bindStreams(const DrawState3D& s, bool ownerChanged);
    void uploadConstants(const DrawState3D& s);
    void applyScissor(const DrawState3D& s, bool offscreen);

    std::unique_ptr<Context3DSurface> ownedSurface_;
    Context3DSurface* surface_;
    bool isAdreno_ = false, forceAttributeRebind_ = false, tileGpuFamily_ = false, isSgx540_ = false;
    bool renderCopyQuirk_ = false, cubeMipQuirk_ = false, useBufferObjects_ = true, cubeDetach_ = false;
    bool bgraStorage_ = false;
    uint32_t maxBackBufferSize_ = 2048;
    uint32_t maxCubeSize_ = 1024;
    uint32_t compressedFormats_ = 0;
    FormatRow formats_[17];
    std::string vendor_, renderer_;
    std::unique_ptr<GLRenderTarget3D> backBuffer_;
    struct TargetEntry {
        std::unique_ptr<GLRenderTarget3D> target;
        bool used = false;
    };
    TargetEntry targets_[kTargetCache];
    int32_t targetCount_ = 0;
    GLRenderTarget3D* active_ = nullptr;
    bool purge_ = false;
    TextureResource3D* renderTexture_ = nullptr;
    int32_t renderFace_ = 0;
    RenderTargetInfo renderInfo_;
    int32_t lastEntry_ = -1;
    StateCache cache_;
    int32_t scopeDepth_ = 0;
    struct Scope;
    std::unique_ptr<Scope> scope_;
};

// The context a platform player makes for a view: on a GL display context
// of the view, for render modes 0 ("auto"), 2 ("opengl") and 4
// ("opengles2"), a GLContext3D drawing through the display's Zeziz3A plane
// of index; null otherwise.
GLContext3D* createGLContext3D(View* view, int32_t renderMode, int32_t profile, int32_t index);

} // namespace player
