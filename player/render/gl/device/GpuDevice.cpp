#include "player/render/gl/device/GpuDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/gl/GlConstants.h"
#include "host/gl/GlDeviceProfile.h"

namespace player {

namespace {

constexpr const char* kPrefixNames[] = {"", "", "ARB", "OES", "EXT", "NV", "APPLE"};

// The first "." with a digit on both sides gives major and minor.
void parseVersion(const char* version, int32_t& major, int32_t& minor) {
    major = minor = 0;
    if (!version) return;
    size_t n = std::strlen(version);
    for (size_t i = 1; i + 1 < n; ++i) {
        if (version[i] != '.' || !std::isdigit(uint8_t(version[i - 1])) ||
            !std::isdigit(uint8_t(version[i + 1])))
            continue;
        size_t start = i;
        while (start > 0 && std::isdigit(uint8_t(version[start - 1]))) --start;
        major = std::atoi(std::string(version + start, i - start).c_str());
        minor = std::atoi(version + i + 1);
        return;
    }
}

int32_t vendorClassOf(const char* vendor) {
    if (!vendor) return 1;
    auto has = [&](const char* s) { return std::strstr(vendor, s) != nullptr; };
    if (has("NVIDIA")) return 2;
    if (has("Qualcomm")) return 3;
    if (has("Imagination Technologies") || has("Apple Computer, Inc.") || has("QNX Software Systems"))
        return 4;
    if (has("ARM")) return 5;
    return 1;
}

} // namespace

GpuDevice::GpuDevice(GpuViewClient* client) : client_(client) {}

GpuDevice::~GpuDevice() = default;

bool GpuDevice::takeChanged() {
    bool was = changed_ != 0;
    changed_ = 0;
    return was;
}

int32_t GpuDevice::extensionPrefixIn(const char* extensions, const char* name) {
    if (!extensions || !name) return 0;
    for (int32_t prefix = kPrefixARB; prefix <= kPrefixAPPLE; ++prefix) {
        char token[128];
        std::snprintf(token, sizeof token, "GL_%s_%s", kPrefixNames[prefix], name);
        if (hostgl::hasExtensionToken(extensions, token)) return prefix;
    }
    return 0;
}

int32_t GpuDevice::extensionPrefix(const char* name) const {
    return extensionPrefixIn(extensions_.c_str(), name);
}

hostgl::GlProc GpuDevice::lookupProcedure(const char* name) {
    hostgl::GlContext* context = gl();
    return context ? context->lookupProcedure(name) : nullptr;
}

int32_t GpuDevice::configure() {
    GpuSurfaceDescription description;
    if (!client_ || !client_->describeSurface(description)) return 0;
    surface_ = description;
    settings.maxQualityLevel = 1;
    settings.allowMultisample[0] = 1;
    settings.allowCoverage[0] = 1;
    settings.allowMultisample[1] = description.multisample;
    settings.allowCoverage[1] = description.coverage;
    settings.allowSupersample = 0;
    settings.preferRGBA4 = 0;
    settings.textureTargetsAttachable = 1;
    settings.needsPowerOfTwoTextures = 0;
    const int32_t switches[6] = {1, 1, 0, description.textureSetting, 0, -1};
    std::copy(std::begin(switches), std::end(switches), settings.rendererSwitches);
    settings.rendererUnit = 256;
    if (!attachToView() || !probeCapabilities() || !applyPlatformCapabilities()) {
        cleanup();
        return 0;
    }
    buildChoiceTable();
    return 1;
}

void GpuDevice::buildChoiceTable() {
    for (auto& kind : choices_)
        for (MultisampleMode& m : kind) m = MultisampleMode{};
    for (MultisampleMode& mode : modes_) {
        if (mode.samples < 2 && mode.coverageSamples < 2) {
            mode.quality = 0;
            continue;
        }
        if (mode.coverageSamples < 5 && mode.samples <= 2)
            mode.quality = 1;
        else if (mode.coverageSamples < 9 && mode.samples <= 4)
            mode.quality = 2;
        else
            mode.quality = 3;
        if (mode.quality > settings.maxQualityLevel) continue;
        for (int32_t kind = 0; kind < kKinds; ++kind) {
            if (mode.samples >= 2 && !settings.allowMultisample[kind]) continue;
            if (mode.coverageSamples >= 2 && !settings.allowCoverage[kind]) continue;
            offer(kind, mode);
        }
    }
}

bool GpuDevice::replaces(const MultisampleMode& n, const MultisampleMode& e, int32_t quality) const {
    if (n.samples != e.samples) {
        if (e.samples < 2 && e.samples < n.samples) return true;
        if (n.samples < 2 && n.samples < e.samples) return false;
    }
    if (n.coverageSamples == e.coverageSamples) {
        if (n.samples == e.samples) return false;
        if (quality != 1 && n.coverageSamples < n.samples) return e.samples < n.samples;
        return !(e.samples < n.samples);
    }
    return e.coverageSamples < n.coverageSamples;
}

void GpuDevice::offer(int32_t kind, const MultisampleMode& mode) {
    MultisampleMode* levels = choices_[kind];
    MultisampleMode& slot = levels[mode.quality];
    MultisampleMode candidate = mode;
    candidate.present = true;
    if (!slot.present || replaces(candidate, slot, mode.quality)) slot = candidate;
    // An empty level takes the level below it, supersampled when allowed.
    for (int32_t level = 1; level < kLevels; ++level) {
        if (levels[level].present || !levels[level - 1].present) continue;
        levels[level] = levels[level - 1];
        if (settings.allowSupersample && level <= settings.maxQualityLevel &&
            levels[level].supersample == 0) {
            levels[level].supersample = 4;
            ++levels[level].quality;
        }
    }
}

int32_t GpuDevice::refreshSurface() {
    GpuSurfaceDescription d;
    if (!client_ || !client_->describeSurface(d)) {
        changeFlags |= kSurfaceInvalid;
        releaseRenderbuffer();
        return changeFlags;
    }
    changeFlags &= ~kSurfaceInvalid;
    if (d == surface_ && d.force == 0) return changeFlags;
    const GpuSurfaceDescription& s = surface_;
    if (d.width != s.width) changeFlags |= kSurfaceWidthChanged;
    if (d.height != s.height || d.force) changeFlags |= kSurfaceHeightChanged;
    if (d.colorFormat != s.colorFormat) changeFlags |= kSurfaceColorFormatChanged;
    if (d.alphaFormat != s.alphaFormat) changeFlags |= kSurfaceAlphaFormatChanged;
    if (d.depthBits != s.depthBits || d.stencilBits != s.stencilBits || d.samples != s.samples ||
        d.multisample != s.multisample || d.coverage != s.coverage || d.textureSetting != s.textureSetting)
        changeFlags |= kSurfaceBuffersChanged;
    if (d.offsetX != s.offsetX || d.offsetY != s.offsetY) changeFlags |= kSurfaceOffsetChanged;
    surface_ = d;
    markChanged();
    return changeFlags;
}

int32_t GpuDevice::probeCapabilities() {
    hostgl::GlContext* context = gl();
    if (!context) return 0;
    hostgl::GlContext& g = *context;
    auto text = [&](uint32_t name) { return reinterpret_cast<const char*>(g.GetString(name)); };

    parseVersion(text(hostgl::kVersion), caps.versionMajor, caps.versionMinor);
    caps.apiKind = 2;
    caps.vendorClass = vendorClassOf(text(hostgl::kVendor));
    int32_t textureSize = 0, renderbufferSize = 0;
    g.GetIntegerv(hostgl::kMaxTextureSize, &textureSize);
    g.GetIntegerv(hostgl::kMaxRenderbufferSize, &renderbufferSize);
    caps.maxTextureSize = std::min(textureSize, renderbufferSize);

    const char* extensions = text(hostgl::kExtensions);
    if (!extensions) return 0;
    extensions_ = extensions;
    const bool es2 = caps.apiKind == 2 && caps.versionMajor >= 2;
    caps.unpackSubimage = caps.apiKind == 1 ? 1 : extensionPrefix("unpack_subimage");
    caps.framebufferObject = extensionPrefix("framebuffer_object");
    if (caps.framebufferObject == 0 && es2) caps.framebufferObject = 1;
    caps.framebufferObjectSuffix = caps.framebufferObject == kPrefixOES ? 0 : caps.framebufferObject;
    caps.framebufferFetch =
        hostgl::hasExtensionToken(extensions, "GL_NV_shader_framebuffer_fetch") ? kPrefixNV : 0;
    caps.standardDerivatives = hostgl::hasExtensionToken(extensions, "GL_OES_standard_derivatives") ? 1 : 0;
    caps.bgra = extensionPrefix("bgra");
    caps.bgraTextureFormat = caps.bgra ? caps.bgra : extensionPrefix("texture_format_BGRA8888");
    caps.multisample = extensionPrefix("framebuffer_multisample");
    caps.multisampleCoverage = extensionPrefix("framebuffer_multisample_coverage");
    caps.coverageSample = extensionPrefix("coverage_sample");
    caps.s3tcUpdate = extensionPrefix("texture_compression_s3tc_update");
    if (caps.s3tcUpdate) caps.bgra = caps.bgraTextureFormat = 0;
    caps.framebufferBlit = extensionPrefix("framebuffer_blit");
    caps.packedDepthStencil = extensionPrefix("packed_depth_stencil") ? 1 : 0;
    caps.discardFramebuffer = extensionPrefix("discard_framebuffer");
    caps.elementIndexUint =
        caps.apiKind == 1 || caps.versionMajor >= 3 || extensionPrefix("element_index_uint") ? 1 : 0;
    if (caps.framebufferObject == 0 && !es2) return 0;
    settings.packedDepthStencil = uint8_t(caps.packedDepthStencil);

    auto lookup = [&](const char* base, int32_t capability) -> hostgl::GlProc {
        if (capability < kPrefixARB) return nullptr;
        std::string name = std::string(base) + kPrefixNames[capability];
        return lookupProcedure(name.c_str());
    };
    entries = GpuEntryPoints{};
    entries.blitFramebuffer =
        reinterpret_cast<hostgl::BlitFramebufferEXTProc>(lookup("glBlitFramebuffer", caps.framebufferBlit));
    entries.renderbufferStorageMultisample = reinterpret_cast<hostgl::RenderbufferStorageMultisampleEXTProc>(
        lookup("glRenderbufferStorageMultisample", caps.multisample));
    entries.renderbufferStorageMultisampleCoverage =
        reinterpret_cast<hostgl::RenderbufferStorageMultisampleCoverageNVProc>(
            lookup("glRenderbufferStorageMultisampleCoverage", caps.multisampleCoverage));
    if (caps.multisample == kPrefixAPPLE)
        entries.resolveMultisample = reinterpret_cast<hostgl::ResolveMultisampleFramebufferAPPLEProc>(
            lookupProcedure("glResolveMultisampleFramebufferAPPLE"));
    entries.discardFramebuffer = reinterpret_cast<hostgl::DiscardFramebufferEXTProc>(
        lookup("glDiscardFramebuffer", caps.discardFramebuffer));
    if (!entries.discardFramebuffer) caps.discardFramebuffer = 0;

    // The multisample modes: none, the driver's coverage modes, every sample
    // count that storage really takes, and the coverage-sample mode.
    modes_.clear();
    modes_.push_back(MultisampleMode{});
    if (caps.multisampleCoverage) {
        int32_t count = 0;
        g.GetIntegerv(hostgl::kMaxMultisampleCoverageModes, &count);
        if (count > 0) {
            std::vector<int32_t> pairs(size_t(count) * 2);
            g.GetIntegerv(hostgl::kMultisampleCoverageModes, pairs.data());
            for (int32_t i = 0; i < count; ++i) {
                MultisampleMode m;
                m.samples = pairs[size_t(i) * 2];
                m.coverageSamples = pairs[size_t(i) * 2 + 1];
                modes_.push_back(m);
            }
        }
    }
    if (caps.multisample) {
        int32_t maxSamples = 0;
        g.GetIntegerv(hostgl::kMaxSamples, &maxSamples);
        int32_t saved = 0;
        g.GetIntegerv(hostgl::kRenderbufferBinding, &saved);
        uint32_t scratch = 0;
        g.GenRenderbuffers(1, &scratch);
        g.BindRenderbuffer(hostgl::kRenderbuffer, scratch);
        for (int32_t samples = 2; samples <= maxSamples; ++samples) {
            while (g.GetError() != hostgl::kNoError) {
            }
            renderbufferStorageSamples(hostgl::kRenderbuffer, samples, hostgl::kRGBA8, 16, 16);
            if (g.GetError() != hostgl::kNoError) continue;
            MultisampleMode m;
            m.samples = samples;
            modes_.push_back(m);
        }
        g.BindRenderbuffer(hostgl::kRenderbuffer, uint32_t(saved));
        g.DeleteRenderbuffers(1, &scratch);
    }
    if (caps.coverageSample) {
        MultisampleMode m;
        m.coverageSamples = 4;
        m.coverage = 1;
        modes_.push_back(m);
    }
    return 1;
}

void GpuDevice::renderbufferStorageSamples(uint32_t target, int32_t samples, uint32_t format, int32_t width,
                                           int32_t height) {
    if (entries.renderbufferStorageMultisample)
        entries.renderbufferStorageMultisample(target, samples, format, width, height);
    else if (hostgl::GlContext* g = gl())
        g->RenderbufferStorage(target, format, width, height);
}

void GpuDevice::renderbufferStorageCoverage(uint32_t target, int32_t coverageSamples, int32_t colorSamples,
                                            uint32_t format, int32_t width, int32_t height) {
    if (entries.renderbufferStorageMultisampleCoverage)
        entries.renderbufferStorageMultisampleCoverage(target, coverageSamples, colorSamples, format, width,
                                                       height);
    else
        renderbufferStorageSamples(target, colorSamples, format, width, height);
}

} // namespace player
