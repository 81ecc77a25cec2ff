// The OpenGL ES device of a window: it probes the driver once (version,
// vendor, limits, which extensions exist under which vendor prefix, which
// multisample modes really work, the optional entry points), turns the
// working multisample modes into a choice table by quality level, and keeps
// the description of the window's surface with the bits of what changed.
// The platform device (EAGLGpuDevice) derives from it and supplies the GL
// context, the drawable and the procedure lookup.
#pragma once

#include <cstdint>
#include <vector>

#include "host/gl/GlContext.h"

namespace player {

// The window surface as its view client reports it.
struct GpuSurfaceDescription {
    int32_t width = 0;
    int32_t height = 0;
    // The two format bytes: colour and alpha.
    uint8_t colorFormat = 0;
    uint8_t alphaFormat = 0;
    int32_t depthBits = 0;
    int32_t stencilBits = 0;
    int32_t samples = 0;
    // Whether the window may be multisampled, may use coverage samples, and
    // the setting the texture code takes from the window.
    uint8_t multisample = 0;
    uint8_t coverage = 0;
    uint8_t textureSetting = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    // Set: the next refresh reports a change even when nothing differs.
    uint8_t force = 0;

    bool operator==(const GpuSurfaceDescription&) const = default;
};

// What a window's device asks of its view.
class GpuViewClient {
public:
    virtual ~GpuViewClient() = default;
    // False when the window has no surface now.
    virtual bool describeSurface(GpuSurfaceDescription& out) = 0;
};

// Vendor prefixes of extension names, by the number a capability records.
enum ExtensionPrefix : int32_t {
    kPrefixNone = 0,
    kPrefixARB = 2,
    kPrefixOES = 3,
    kPrefixEXT = 4,
    kPrefixNV = 5,
    kPrefixAPPLE = 6,
};

// The bits of GpuDevice::changeFlags.
enum SurfaceChange : int32_t {
    kSurfaceWidthChanged = 1 << 0,
    kSurfaceHeightChanged = 1 << 1, // or a forced refresh
    kSurfaceColorFormatChanged = 1 << 2,
    kSurfaceBuffersChanged = 1 << 3, // depth, stencil, samples or the flag bytes
    kSurfaceAlphaFormatChanged = 1 << 4,
    kSurfaceOffsetChanged = 1 << 5,
    kSurfaceInvalid = 1 << 7,
};

struct MultisampleMode {
    // 0 until classified; 0 also means no multisampling.
    uint8_t quality = 0;
    int32_t samples = 0;
    int32_t coverageSamples = 0;
    // The supersampling factor a copied choice gets (0: none).
    int32_t supersample = 0;
    uint8_t coverage = 0;
    // A slot of the choice table holds a mode.
    bool present = false;

    bool operator==(const MultisampleMode&) const = default;
};

struct GpuCapabilities {
    int32_t versionMajor = 0, versionMinor = 0;
    int32_t apiKind = 0;
    int32_t vendorClass = 0;
    int32_t maxTextureSize = 0;
    int32_t unpackSubimage = 0;
    int32_t framebufferObject = 0;
    int32_t framebufferObjectSuffix = 0;
    int32_t framebufferFetch = 0;
    // The fragment stage may take derivatives (dFdx, dFdy).
    int32_t standardDerivatives = 0;
    int32_t bgra = 0;
    int32_t bgraTextureFormat = 0;
    int32_t multisample = 0;
    int32_t multisampleCoverage = 0;
    int32_t coverageSample = 0;
    int32_t s3tcUpdate = 0;
    int32_t framebufferBlit = 0;
    int32_t packedDepthStencil = 0;
    int32_t discardFramebuffer = 0;
    // Elements may be drawn with 32-bit indices.
    int32_t elementIndexUint = 0;
};

// Switches the render targets and textures follow. Index 0 of the pairs is
// offscreen targets, 1 the window.
struct GpuPlatformSettings {
    int32_t maxQualityLevel = 1;
    uint8_t allowMultisample[2] = {1, 1};
    uint8_t allowCoverage[2] = {1, 1};
    uint8_t allowSupersample = 0;
    uint8_t preferRGBA4 = 0;
    uint8_t textureTargetsAttachable = 1;
    uint8_t needsPowerOfTwoTextures = 0;
    uint8_t packedDepthStencil = 0;
    uint8_t packedDepthStencilAfter = 0;
    // Pixel-format matching of the window's formats.
    uint8_t exactColorMatch = 1;
    uint8_t exactAlphaMatch = 1;
    // Switches of the texture and render-target code, which gives them
    // their roles.
    int32_t rendererSwitches[6] = {1, 1, 0, 0, 0, -1};
    uint16_t rendererUnit = 256;
    uint8_t projectiveSwitch = 0;
    // Perspective bitmap fills use the projective texture lookup.
    uint8_t useTextureProj = 1;
};

// The optional entry points, null when absent.
struct GpuEntryPoints {
    hostgl::BlitFramebufferEXTProc blitFramebuffer = nullptr;
    hostgl::RenderbufferStorageMultisampleEXTProc renderbufferStorageMultisample = nullptr;
    hostgl::RenderbufferStorageMultisampleCoverageNVProc renderbufferStorageMultisampleCoverage = nullptr;
    hostgl::ResolveMultisampleFramebufferAPPLEProc resolveMultisample = nullptr;
    hostgl::DiscardFramebufferEXTProc discardFramebuffer = nullptr;
};

class GpuDevice {
public:
    static constexpr int32_t kKinds = 2;
    static constexpr int32_t kLevels = 4;

    explicit GpuDevice(GpuViewClient* client);
    virtual ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // The changed flag, cleared.
    virtual bool takeChanged();
    // Sets the device up (attach, probe, platform overrides) and builds the
    // multisample choice table; 0 when the device cannot be used.
    virtual int32_t configure();
    // Undoes a configuration that failed.
    virtual int32_t cleanup() { return 1; }
    // Asks the view for the surface again; answers the change flags.
    virtual int32_t refreshSurface();
    // The platform's.
    virtual int32_t attachToView() { return 1; }
    virtual int32_t probeCapabilities();
    virtual int32_t applyPlatformCapabilities() { return 1; }
    virtual hostgl::GlProc lookupProcedure(const char* name);
    virtual void releaseRenderbuffer() {}
    // The size of the window's colour renderbuffer (the drawable); 0 when
    // the platform has none.
    virtual int32_t renderbufferSize(int32_t* width, int32_t* height) {
        (void)width;
        (void)height;
        return 0;
    }
    // The context the device calls; null before it is attached.
    virtual hostgl::GlContext* gl() const = 0;

    // The first prefix (ARB, OES, EXT, NV, APPLE in that order) under which
    // "GL_<prefix>_<name>" is a whole token of the probed extension string;
    // 0 for none.
    int32_t extensionPrefix(const char* name) const;
    static int32_t extensionPrefixIn(const char* extensions, const char* name);
    // The extension string the probe read.
    const std::string& extensions() const { return extensions_; }

    // Calls through the optional entry points with their fallbacks.
    void renderbufferStorageSamples(uint32_t target, int32_t samples, uint32_t format, int32_t width,
                                    int32_t height);
    void renderbufferStorageCoverage(uint32_t target, int32_t coverageSamples, int32_t colorSamples,
                                     uint32_t format, int32_t width, int32_t height);

    // The mode chosen for kind (0 offscreen, 1 window) at quality level
    // (0 to 3); a mode whose present flag is clear is no choice.
    const MultisampleMode& choice(int32_t kind, int32_t level) const { return choices_[kind][level]; }
    const std::vector<MultisampleMode>& multisampleModes() const { return modes_; }
    int32_t modeCount() const { return int32_t(modes_.size()); }
    const GpuSurfaceDescription& surface() const { return surface_; }
    GpuViewClient* viewClient() const { return client_; }

    GpuCapabilities caps;
    GpuPlatformSettings settings;
    GpuEntryPoints entries;
    // SurfaceChange bits; they accumulate until the device's users clear them.
    int32_t changeFlags = kSurfaceInvalid;

protected:
    void markChanged() { changed_ = 1; }
    // The classification and offer of steps 4 to 6 of the configuration.
    void buildChoiceTable();

private:
    void offer(int32_t kind, const MultisampleMode& mode);
    bool replaces(const MultisampleMode& candidate, const MultisampleMode& existing, int32_t quality) const;

    GpuViewClient* client_;
    GpuSurfaceDescription surface_;
    std::vector<MultisampleMode> modes_;
    MultisampleMode choices_[kKinds][kLevels];
    std::string extensions_;
    uint8_t changed_ = 0;
};

} // namespace player
