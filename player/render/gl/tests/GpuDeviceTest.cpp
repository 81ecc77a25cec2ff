// The generic device over Mesa with device profiles: the probe's parsing,
// prefixes and modes, the multisample choice table and the surface bits.
#include <gtest/gtest.h>

#include "host/gl/GlConstants.h"
#include "player/render/gl/device/GpuDevice.h"

namespace player {
namespace {

class ProfileClient : public GpuViewClient {
public:
    bool describeSurface(GpuSurfaceDescription& out) override {
        if (!available) return false;
        out = description;
        return true;
    }
    GpuSurfaceDescription description{.width = 64, .height = 32, .multisample = 1, .coverage = 1};
    bool available = true;
};

// The generic device on a headless context answering a profile; the
// platform's overrides are what a test sets.
class ProfileDevice : public GpuDevice {
public:
    explicit ProfileDevice(hostgl::GlDeviceProfile profile) : GpuDevice(&client) {
        std::string error;
        context = hostgl::GlContext::createHeadless(&error, nullptr, std::move(profile));
        EXPECT_TRUE(context) << error;
        // The optional entry points act on the current context.
        if (context) context->makeCurrent();
    }
    hostgl::GlContext* gl() const override { return context.get(); }
    int32_t applyPlatformCapabilities() override {
        if (maxQuality) settings.maxQualityLevel = maxQuality;
        settings.allowSupersample = supersample;
        return 1;
    }
    int32_t cleanup() override {
        ++cleanups;
        return 1;
    }
    void releaseRenderbuffer() override { ++releases; }

    ProfileClient client;
    std::unique_ptr<hostgl::GlContext> context;
    int32_t maxQuality = 0;
    uint8_t supersample = 0;
    int32_t cleanups = 0, releases = 0;
};

hostgl::GlDeviceProfile profileOf(const std::string& json) {
    std::string error;
    auto p = hostgl::GlDeviceProfile::fromJson(json, &error);
    EXPECT_TRUE(p) << error << " in " << json;
    return p ? *p : hostgl::GlDeviceProfile::mesa();
}

TEST(GpuDeviceProbe, VersionVendorAndPrefixes) {
    struct Case {
        const char* profile;
        int32_t major, minor, vendor;
    } cases[] = {
        {R"({"version": "OpenGL ES 2.0 IMGSGX543-63.14.2", "vendor": "Imagination Technologies"})", 2, 0, 4},
        {R"({"version": "OpenGL ES-CM .x v. 3.0 build", "vendor": "NVIDIA Corporation"})", 3, 0, 2},
        {R"({"version": "OpenGL ES 10.25", "vendor": "Qualcomm"})", 10, 25, 3},
        {R"({"version": "no numbers.", "vendor": "ARM"})", 0, 0, 5},
        {R"({"vendor": "Apple Computer, Inc."})", 3, 2, 4},
        {R"({"vendor": "Mesa"})", 3, 2, 1},
    };
    for (const Case& c : cases) {
        ProfileDevice d(profileOf(c.profile));
        // A version without a major of 2 still probes: framebuffer objects
        // are core from 2 on, and with none the probe would fail.
        d.probeCapabilities();
        EXPECT_EQ(d.caps.versionMajor, c.major) << c.profile;
        EXPECT_EQ(d.caps.versionMinor, c.minor) << c.profile;
        EXPECT_EQ(d.caps.vendorClass, c.vendor) << c.profile;
        EXPECT_EQ(d.caps.apiKind, 2);
    }
}

TEST(GpuDeviceProbe, ExtensionFieldsFromTheString) {
    struct Case {
        const char* extensions;
        int32_t GpuCapabilities::*field;
        int32_t value;
    } cases[] = {
        // EXT comes before APPLE.
        {"GL_APPLE_discard_framebuffer GL_EXT_discard_framebuffer", &GpuCapabilities::discardFramebuffer, 4},
        {"GL_EXT_shader_framebuffer_fetch", &GpuCapabilities::framebufferFetch, 0},
        {"GL_NV_shader_framebuffer_fetch", &GpuCapabilities::framebufferFetch, 5},
        // The coverage extension's name holds the multisample one's.
        {"GL_NV_framebuffer_multisample_coverage", &GpuCapabilities::multisample, 0},
        {"GL_NV_framebuffer_multisample_coverage", &GpuCapabilities::multisampleCoverage, 5},
        {"GL_APPLE_framebuffer_multisample", &GpuCapabilities::multisample, 6},
        {"GL_OES_framebuffer_object", &GpuCapabilities::framebufferObject, 3},
        {"GL_OES_framebuffer_object", &GpuCapabilities::framebufferObjectSuffix, 0},
        {"", &GpuCapabilities::framebufferObject, 1},
        {"GL_EXT_bgra", &GpuCapabilities::bgraTextureFormat, 4},
        {"GL_APPLE_texture_format_BGRA8888", &GpuCapabilities::bgraTextureFormat, 6},
        {"GL_EXT_bgra GL_NV_texture_compression_s3tc_update", &GpuCapabilities::bgra, 0},
        {"GL_EXT_bgra GL_NV_texture_compression_s3tc_update", &GpuCapabilities::bgraTextureFormat, 0},
        {"GL_OES_packed_depth_stencil", &GpuCapabilities::packedDepthStencil, 1},
        {"GL_EXT_unpack_subimage", &GpuCapabilities::unpackSubimage, 4},
        {"GL_EXT_framebuffer_blit", &GpuCapabilities::framebufferBlit, 4},
    };
    for (const Case& c : cases) {
        ProfileDevice d(profileOf(std::string(R"({"extensions": ")") + c.extensions + "\"}"));
        ASSERT_EQ(d.probeCapabilities(), 1) << c.extensions;
        EXPECT_EQ(d.caps.*c.field, c.value) << c.extensions;
    }
}

// 32-bit element indices: core from OpenGL ES 3, by extension before.
TEST(GpuDeviceProbe, WideIndicesFromTheVersionOrTheExtension) {
    struct Case {
        const char* version;
        const char* extensions;
        int32_t wide;
    } cases[] = {
        {"OpenGL ES 2.0 IMGSGX543-63.14.2", "GL_OES_packed_depth_stencil", 0},
        {"OpenGL ES 2.0 IMGSGX543-63.14.2", "GL_OES_element_index_uint", 1},
        {"OpenGL ES 3.0 build", "", 1},
    };
    for (const Case& c : cases) {
        ProfileDevice d(profileOf(std::string(R"({"version": ")") + c.version + R"(", "extensions": ")" +
                                  c.extensions + "\"}"));
        ASSERT_EQ(d.probeCapabilities(), 1) << c.version;
        EXPECT_EQ(d.caps.elementIndexUint, c.wide) << c.version << ", " << c.extensions;
    }
}

TEST(GpuDeviceProbe, OptionalEntryPointsAndTheirFallbacks) {
    // On Mesa's own list discard is offered; the multisample pair is not.
    ProfileDevice mesa(hostgl::GlDeviceProfile::mesa());
    ASSERT_EQ(mesa.probeCapabilities(), 1);
    EXPECT_EQ(mesa.caps.discardFramebuffer, 4);
    EXPECT_NE(mesa.entries.discardFramebuffer, nullptr);
    EXPECT_EQ(mesa.entries.renderbufferStorageMultisample, nullptr);
    EXPECT_EQ(mesa.multisampleModes().size(), 1u);
    // Without the multisample entry, storage with samples is plain storage.
    hostgl::GlCallRecorder recorder;
    mesa.context->setRecorder(&recorder);
    ASSERT_TRUE(mesa.context->makeCurrent());
    mesa.renderbufferStorageCoverage(hostgl::kRenderbuffer, 8, 4, hostgl::kRGBA8, 4, 4);
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"glRenderbufferStorage"});

    // A discard the lookup cannot find is no discard.
    ProfileDevice apple(profileOf(R"({"extensions": "GL_APPLE_discard_framebuffer"})"));
    ASSERT_EQ(apple.probeCapabilities(), 1);
    EXPECT_EQ(apple.caps.discardFramebuffer, 0);

    // The device profile: the APPLE pair, looked up with its prefix.
    ProfileDevice device(*hostgl::GlDeviceProfile::named("device"));
    ASSERT_EQ(device.probeCapabilities(), 1);
    EXPECT_EQ(device.caps.multisample, 6);
    EXPECT_NE(device.entries.renderbufferStorageMultisample, nullptr);
    EXPECT_NE(device.entries.resolveMultisample, nullptr);
    EXPECT_NE(device.entries.blitFramebuffer, nullptr);
    hostgl::GlCallRecorder deviceCalls;
    device.context->setRecorder(&deviceCalls);
    ASSERT_TRUE(device.context->makeCurrent());
    device.renderbufferStorageCoverage(hostgl::kRenderbuffer, 8, 4, hostgl::kRGBA8, 4, 4);
    EXPECT_EQ(deviceCalls.names(), std::vector<std::string>{"glRenderbufferStorageMultisampleAPPLE"});
    EXPECT_EQ(deviceCalls.calls()[0].arguments, "0x8D41, 4, 0x8058, 4, 4");
    mesa.context->setRecorder(nullptr);
    device.context->setRecorder(nullptr);
}

TEST(GpuDeviceProbe, MultisampleModesAreTheCountsStorageTakes) {
    ProfileDevice d(profileOf(R"({"addExtensions": ["GL_EXT_framebuffer_multisample",
        "GL_NV_framebuffer_multisample_coverage", "GL_NV_coverage_sample"],
        "limits": {"maxSamples": 4}, "acceptedSamples": [2, 4], "coverageModes": [[4, 8], [2, 16]]})"));
    ASSERT_EQ(d.probeCapabilities(), 1);
    std::vector<std::pair<int32_t, int32_t>> modes;
    for (const MultisampleMode& m : d.multisampleModes()) modes.emplace_back(m.samples, m.coverageSamples);
    EXPECT_EQ(modes,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {4, 8}, {2, 16}, {2, 0}, {4, 0}, {0, 4}}));
    EXPECT_EQ(d.multisampleModes().back().coverage, 1);

    ProfileDevice twoAndFour(profileOf(R"({"addExtensions": ["GL_EXT_framebuffer_multisample"],
        "limits": {"maxSamples": 4}, "acceptedSamples": [2, 4]})"));
    ASSERT_EQ(twoAndFour.probeCapabilities(), 1);
    ASSERT_EQ(twoAndFour.modeCount(), 3);
    EXPECT_EQ(twoAndFour.multisampleModes()[1].samples, 2);
    EXPECT_EQ(twoAndFour.multisampleModes()[2].samples, 4);
}

TEST(GpuDeviceProbe, FailuresLeaveTheDeviceUnusable) {
    ProfileDevice none(profileOf(R"({"extensions": null})"));
    EXPECT_EQ(none.probeCapabilities(), 0);
    // Version 1 without framebuffer objects.
    ProfileDevice old(profileOf(R"({"version": "OpenGL ES-CM 1.1", "extensions": "GL_OES_bgra"})"));
    EXPECT_EQ(old.probeCapabilities(), 0);
    ProfileDevice oldWithObjects(profileOf(R"({"version": "OpenGL ES-CM 1.1",
        "extensions": "GL_OES_framebuffer_object"})"));
    EXPECT_EQ(oldWithObjects.probeCapabilities(), 1);
    // Configure runs the cleanup when the probe fails, and answers 0.
    EXPECT_EQ(none.configure(), 0);
    EXPECT_EQ(none.cleanups, 1);
    // And without a surface description it does not even try.
    ProfileDevice hidden(hostgl::GlDeviceProfile::mesa());
    hidden.client.available = false;
    EXPECT_EQ(hidden.configure(), 0);
    EXPECT_EQ(hidden.cleanups, 0);
}

TEST(GpuDeviceProbe, MaxTextureSizeIsTheSmallerLimit) {
    ProfileDevice d(profileOf(R"({"limits": {"maxTextureSize": 4096, "maxRenderbufferSize": 2048}})"));
    ASSERT_EQ(d.probeCapabilities(), 1);
    EXPECT_EQ(d.caps.maxTextureSize, 2048);
}

// (samples, coverage) of each level of a kind; (-1, -1) for an empty level.
std::vector<std::pair<int32_t, int32_t>> levelsOf(const GpuDevice& d, int32_t kind) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t level = 0; level < GpuDevice::kLevels; ++level) {
        const MultisampleMode& m = d.choice(kind, level);
        out.emplace_back(m.present ? m.samples : -1, m.present ? m.coverageSamples : -1);
    }
    return out;
}

TEST(GpuDeviceChoiceTable, ModesByQualityPerKind) {
    using Levels = std::vector<std::pair<int32_t, int32_t>>;
    const std::string coverage =
        R"({"addExtensions": ["GL_NV_framebuffer_multisample_coverage"], "coverageModes": )";
    struct Case {
        std::string modes;
        int32_t maxQuality;
        uint8_t supersample, windowCoverage;
        Levels offscreen, window;
    } cases[] = {
        // Level 2 takes the mode with more coverage at equal samples.
        {"[[2, 0], [4, 0], [4, 8], [8, 16]]",
         3,
         0,
         1,
         {{-1, -1}, {2, 0}, {4, 8}, {8, 16}},
         {{-1, -1}, {2, 0}, {4, 8}, {8, 16}}},
        // A window without coverage skips the coverage modes; its level 3
        // keeps the copy it took when level 2 first filled.
        {"[[2, 0], [4, 0], [4, 8], [8, 16]]",
         3,
         0,
         0,
         {{-1, -1}, {2, 0}, {4, 8}, {8, 16}},
         {{-1, -1}, {2, 0}, {4, 0}, {2, 0}}},
        // Levels above the maximum quality copy the one below.
        {"[[2, 0], [4, 0]]", 1, 0, 1, {{-1, -1}, {2, 0}, {2, 0}, {2, 0}}, {{-1, -1}, {2, 0}, {2, 0}, {2, 0}}},
        // At quality 1, equal samples: more coverage wins; the levels above
        // keep the copies they took of the first.
        {"[[2, 0], [2, 4]]", 1, 0, 1, {{-1, -1}, {2, 4}, {2, 0}, {2, 0}}, {{-1, -1}, {2, 4}, {2, 0}, {2, 0}}},
        {"[[2, 4], [2, 0]]", 1, 0, 1, {{-1, -1}, {2, 4}, {2, 4}, {2, 4}}, {{-1, -1}, {2, 4}, {2, 4}, {2, 4}}},
        // Fewer than 2 samples and coverage: no multisampling, not entered.
        {"[[1, 1]]",
         3,
         0,
         1,
         {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
         {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
    };
    for (const Case& c : cases) {
        ProfileDevice d(profileOf(coverage + c.modes + "}"));
        d.maxQuality = c.maxQuality;
        d.supersample = c.supersample;
        d.client.description.coverage = c.windowCoverage;
        ASSERT_EQ(d.configure(), 1) << c.modes;
        EXPECT_EQ(levelsOf(d, 0), c.offscreen) << c.modes;
        EXPECT_EQ(levelsOf(d, 1), c.window) << c.modes;
    }
}

TEST(GpuDeviceChoiceTable, SupersamplingRaisesACopiedLevelWithinTheMaximum) {
    ProfileDevice d(profileOf(R"({"addExtensions": ["GL_NV_framebuffer_multisample_coverage"],
        "coverageModes": [[2, 0]]})"));
    d.maxQuality = 2;
    d.supersample = 1;
    ASSERT_EQ(d.configure(), 1);
    EXPECT_EQ(d.choice(1, 1).supersample, 0);
    EXPECT_EQ(d.choice(1, 1).quality, 1);
    EXPECT_EQ(d.choice(1, 2).supersample, 4);
    EXPECT_EQ(d.choice(1, 2).quality, 2);
    // Level 3 is above the maximum: a plain copy of level 2.
    EXPECT_EQ(d.choice(1, 3), d.choice(1, 2));
}

TEST(GpuDeviceSurface, RefreshReportsWhatChanged) {
    struct Case {
        const char* what;
        void (*change)(GpuSurfaceDescription&);
        int32_t bits;
    } cases[] = {
        {"nothing", [](GpuSurfaceDescription&) {}, 0},
        {"width", [](GpuSurfaceDescription& s) { s.width = 65; }, kSurfaceWidthChanged},
        {"height", [](GpuSurfaceDescription& s) { s.height = 33; }, kSurfaceHeightChanged},
        {"force", [](GpuSurfaceDescription& s) { s.force = 1; }, kSurfaceHeightChanged},
        {"colour", [](GpuSurfaceDescription& s) { s.colorFormat = 1; }, kSurfaceColorFormatChanged},
        {"alpha", [](GpuSurfaceDescription& s) { s.alphaFormat = 1; }, kSurfaceAlphaFormatChanged},
        {"stencil", [](GpuSurfaceDescription& s) { s.stencilBits = 8; }, kSurfaceBuffersChanged},
        {"flag", [](GpuSurfaceDescription& s) { s.coverage = 0; }, kSurfaceBuffersChanged},
        {"offset", [](GpuSurfaceDescription& s) { s.offsetY = 20; }, kSurfaceOffsetChanged},
        {"both sides",
         [](GpuSurfaceDescription& s) {
             s.width = 1;
             s.height = 1;
         },
         kSurfaceWidthChanged | kSurfaceHeightChanged},
    };
    for (const Case& c : cases) {
        ProfileDevice d(hostgl::GlDeviceProfile::mesa());
        ASSERT_EQ(d.configure(), 1);
        EXPECT_EQ(d.changeFlags, kSurfaceInvalid);
        d.changeFlags = 0;
        c.change(d.client.description);
        EXPECT_EQ(d.refreshSurface(), c.bits) << c.what;
        EXPECT_EQ(d.takeChanged(), c.bits != 0) << c.what;
        EXPECT_FALSE(d.takeChanged());
    }
}

TEST(GpuDeviceSurface, BitsAccumulateAndALostSurfaceReleasesTheRenderbuffer) {
    ProfileDevice d(hostgl::GlDeviceProfile::mesa());
    ASSERT_EQ(d.configure(), 1);
    d.client.available = false;
    EXPECT_EQ(d.refreshSurface(), kSurfaceInvalid);
    EXPECT_EQ(d.releases, 1);
    d.client.available = true;
    d.client.description.width = 10;
    EXPECT_EQ(d.refreshSurface(), kSurfaceWidthChanged);
    d.client.description.offsetX = 3;
    EXPECT_EQ(d.refreshSurface(), kSurfaceWidthChanged | kSurfaceOffsetChanged);
    EXPECT_EQ(d.surface().offsetX, 3);
}

} // namespace
} // namespace player
