#include "player/render/gl/device/EAGLGpuDevice.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/gl/DrawableLayer.h"
#include "host/gl/GlConstants.h"

namespace player {

namespace {

constexpr uint32_t kRGB565Formats = 0x00FC0FC0;
constexpr uint32_t kRetainedFormats = 0xCCE38E38;

// Six entries per group: samples 2, 1, 0 not retained, then retained.
// 0-5 RGBA8 with depth and stencil, 6-11 RGB565 with them, 12-23 the same
// without; 24-31 four samples: RGBA8 with and without depth and stencil,
// not retained then retained, and again for 28-31.
constexpr std::array<EAGLPixelFormat, EAGLGpuDevice::kFormatCount> makeFormats() {
    std::array<EAGLPixelFormat, EAGLGpuDevice::kFormatCount> t{};
    for (int32_t i = 0; i < EAGLGpuDevice::kFormatCount; ++i) {
        EAGLPixelFormat& f = t[size_t(i)];
        bool rgb565 = (kRGB565Formats >> i) & 1;
        f = rgb565 ? EAGLPixelFormat{5, 6, 5, 0, 16, 0, 0, 0, 0, 0, i}
                   : EAGLPixelFormat{8, 8, 8, 8, 32, 0, 0, 0, 0, 0, i};
        bool buffers;
        if (i < 24) {
            buffers = i < 12;
            const int32_t samples[3] = {2, 1, 0};
            f.samples = samples[i % 3];
        } else {
            buffers = (i % 2) == 0;
            f.samples = 4;
        }
        f.depthBits = buffers ? 24 : 0;
        f.stencilBits = buffers ? 8 : 0;
        f.retainedBacking = (kRetainedFormats >> i) & 1;
    }
    return t;
}

constexpr std::array<EAGLPixelFormat, EAGLGpuDevice::kFormatCount> kFormats = makeFormats();

// The first pending GL error after draining them all; 0 for none.
uint32_t checkGLError(hostgl::GlContext& gl) {
    uint32_t first = hostgl::kNoError;
    for (int guard = 0; guard < 64; ++guard) {
        uint32_t e = gl.GetError();
        if (e == hostgl::kNoError) break;
        if (first == hostgl::kNoError) first = e;
    }
    return first;
}

} // namespace

EAGLGpuDevice::EAGLGpuDevice(EAGLPlatformPlayer* platformPlayer)
    : GpuDevice(platformPlayer), platformPlayer(platformPlayer) {}

EAGLGpuDevice::~EAGLGpuDevice() {
    releaseRenderbuffer();
}

const EAGLPixelFormat* EAGLGpuDevice::pixelFormats(int32_t* count) {
    if (count) *count = kFormatCount;
    return kFormats.data();
}

bool EAGLGpuDevice::formatIsRGB565(int32_t index) {
    return index >= 0 && index < kFormatCount && ((kRGB565Formats >> index) & 1);
}

bool EAGLGpuDevice::formatIsRetained(int32_t index) {
    return index >= 0 && index < kFormatCount && ((kRetainedFormats >> index) & 1);
}

int32_t EAGLGpuDevice::attachToView() {
    if (!platformPlayer) return 0;
    eaglContext = platformPlayer->eaglContext();
    layer = platformPlayer->hostViewLayer();
    if (!eaglContext || !layer) return 0;
    layer->setOpaque(true);
    needsStorage = 1;
    return 1;
}

int32_t EAGLGpuDevice::configureDrawable(int32_t slot, int32_t index) {
    if (slot < 0 || slot >= kSlots || index < 0 || index >= kFormatCount || !platformPlayer) return 0;
    formatIndex[slot] = index;
    layer = platformPlayer->hostViewLayer();
    if (!layer) return 0;
    // The layer's storage takes the format's samples: a multisampled
    // format draws anti-aliased and is resolved when presented.
    layer->setDrawableProperties(formatIsRetained(index),
                                 formatIsRGB565(index) ? hostgl::DrawableLayer::ColorFormat::RGB565
                                                       : hostgl::DrawableLayer::ColorFormat::RGBA8,
                                 kFormats[size_t(index)].samples);
    needsStorage = 1;
    return 1;
}

int32_t EAGLGpuDevice::updateRenderbuffer() {
    if (!eaglContext) return 0;
    hostgl::GlContext& g = *eaglContext;
    if (colorRenderbuffer && needsStorage) {
        g.Flush();
        g.BindRenderbuffer(hostgl::kRenderbuffer, colorRenderbuffer);
        g.renderbufferStorageFromLayer(hostgl::kRenderbuffer, nullptr);
    } else if (!colorRenderbuffer) {
        g.GenRenderbuffers(1, &colorRenderbuffer);
        if (checkGLError(g) != hostgl::kNoError || colorRenderbuffer == 0) {
            colorRenderbuffer = 0;
            return 0;
        }
    }
    if (needsStorage) {
        needsStorage = 0;
        g.BindRenderbuffer(hostgl::kRenderbuffer, colorRenderbuffer);
        if (!layer || !g.renderbufferStorageFromLayer(hostgl::kRenderbuffer, layer)) {
            // Still owed: the next update tries again.
            needsStorage = 1;
            return 0;
        }
        storageChanged = 1;
    }
    changeFlags = 0;
    return 1;
}

void EAGLGpuDevice::releaseRenderbuffer() {
    if (!colorRenderbuffer || !eaglContext) return;
    hostgl::GlContext& g = *eaglContext;
    g.BindRenderbuffer(hostgl::kRenderbuffer, colorRenderbuffer);
    g.renderbufferStorageFromLayer(hostgl::kRenderbuffer, nullptr);
    g.DeleteRenderbuffers(1, &colorRenderbuffer);
    colorRenderbuffer = 0;
}

bool EAGLGpuDevice::makeCurrent() {
    return eaglContext && eaglContext->makeCurrent();
}

void EAGLGpuDevice::attachRenderbuffer(ColorRenderbufferTarget& target) {
    bool force = storageChanged != 0;
    storageChanged = 0;
    target.attachColourRenderbuffer(colorRenderbuffer, force);
}

int32_t EAGLGpuDevice::present() {
    if (!eaglContext || !colorRenderbuffer) return 0;
    hostgl::GlContext& g = *eaglContext;
    g.BindRenderbuffer(hostgl::kRenderbuffer, colorRenderbuffer);
    if (discardBeforePresent && entries.discardFramebuffer) {
        const uint32_t attachments[2] = {hostgl::kDepthAttachment, hostgl::kStencilAttachment};
        entries.discardFramebuffer(hostgl::kFramebuffer, 2, attachments);
    }
    return g.presentRenderbuffer(hostgl::kRenderbuffer) ? 1 : 0;
}

int32_t EAGLGpuDevice::renderbufferSize(int32_t* width, int32_t* height) {
    if (!colorRenderbuffer || !eaglContext) return 0;
    hostgl::GlContext& g = *eaglContext;
    int32_t w = 0, h = 0;
    g.BindRenderbuffer(hostgl::kRenderbuffer, colorRenderbuffer);
    g.GetRenderbufferParameteriv(hostgl::kRenderbuffer, hostgl::kRenderbufferWidth, &w);
    g.GetRenderbufferParameteriv(hostgl::kRenderbuffer, hostgl::kRenderbufferHeight, &h);
    g.BindRenderbuffer(hostgl::kRenderbuffer, 0);
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

hostgl::GlProc EAGLGpuDevice::lookupProcedure(const char* name) {
    static constexpr const char* kPlatformEntries[] = {
        "glRenderbufferStorageMultisampleAPPLE",
        "glResolveMultisampleFramebufferAPPLE",
        "glDiscardFramebufferEXT",
    };
    if (!name || !eaglContext) return nullptr;
    for (const char* entry : kPlatformEntries)
        if (std::strcmp(name, entry) == 0) return eaglContext->lookupProcedure(name);
    return nullptr;
}

int32_t EAGLGpuDevice::applyPlatformCapabilities() {
    settings.maxQualityLevel = 2;
    settings.exactColorMatch = 0;
    settings.exactAlphaMatch = 0;
    settings.allowMultisample[1] = 1;
    settings.allowCoverage[1] = 0;
    settings.allowMultisample[0] = 0;
    settings.allowCoverage[0] = 0;
    settings.allowSupersample = 0;
    const int32_t switches[5] = {1, 1, 0, 0, 1};
    std::copy(std::begin(switches), std::end(switches), settings.rendererSwitches);
    if (extensionPrefix("texture_2D_limited_npot") == kPrefixAPPLE) {
        settings.needsPowerOfTwoTextures = 0;
    } else {
        const uint8_t* r = eaglContext ? eaglContext->GetString(hostgl::kRenderer) : nullptr;
        const char* renderer = reinterpret_cast<const char*>(r);
        settings.needsPowerOfTwoTextures =
            renderer && (std::strstr(renderer, "PowerVR") || std::strstr(renderer, "Apple Software")) ? 1 : 0;
    }
    settings.packedDepthStencil = 1;
    settings.packedDepthStencilAfter = 0;
    if (caps.bgraTextureFormat) caps.bgraTextureFormat = 0;
    discardBeforePresent = extensionPrefix("discard_framebuffer") == kPrefixEXT ? 1 : 0;
    settings.projectiveSwitch = 1;
    if (platformPlayer && platformPlayer->systemVersion() >= 6.0) settings.useTextureProj = 0;
    return 1;
}

} // namespace player
