// The platform device over a headless window on Mesa: the format table,
// drawable storage from the layer, presents into the picture, the platform
// overrides, and loss.
#include <gtest/gtest.h>

#include "host/gl/GlConstants.h"
#include "player/render/gl/device/EAGLGpuDevice.h"
#include "player/render/gl/device/HeadlessGpuWindow.h"

namespace player {
namespace {

std::unique_ptr<HeadlessGpuWindow>
makeWindow(int32_t w, int32_t h, hostgl::GlDeviceProfile profile = hostgl::GlDeviceProfile::mesa()) {
    std::string error;
    auto window = HeadlessGpuWindow::create(w, h, &error, std::move(profile));
    EXPECT_TRUE(window) << error;
    return window;
}

// The window's render target: a framebuffer that takes the colour
// renderbuffer.
class FramebufferTarget : public ColorRenderbufferTarget {
public:
    explicit FramebufferTarget(hostgl::GlContext& gl) : gl_(gl) { gl_.GenFramebuffers(1, &framebuffer); }
    void attachColourRenderbuffer(uint32_t renderbuffer, bool force) override {
        gl_.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
        if (force || renderbuffer != attached)
            gl_.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0,
                                        hostgl::kRenderbuffer, renderbuffer);
        attached = renderbuffer;
        forced += force;
    }
    uint32_t framebuffer = 0, attached = 0;
    int32_t forced = 0;

private:
    hostgl::GlContext& gl_;
};

TEST(EAGLFormats, TheTableOfWindowFormats) {
    int32_t count = 0;
    const EAGLPixelFormat* formats = EAGLGpuDevice::pixelFormats(&count);
    ASSERT_EQ(count, 32);
    const EAGLPixelFormat& seven = formats[7];
    EXPECT_EQ(
        (std::vector<int32_t>{seven.red, seven.green, seven.blue, seven.alpha, seven.colorBits,
                              seven.depthBits, seven.stencilBits, seven.samples, seven.retainedBacking}),
        (std::vector<int32_t>{5, 6, 5, 0, 16, 24, 8, 1, 0}));
    EXPECT_TRUE(EAGLGpuDevice::formatIsRGB565(7));
    EXPECT_FALSE(EAGLGpuDevice::formatIsRetained(7));
    const EAGLPixelFormat& twentySix = formats[26];
    EXPECT_EQ((std::vector<int32_t>{twentySix.colorBits, twentySix.depthBits, twentySix.samples,
                                    twentySix.retainedBacking}),
              (std::vector<int32_t>{32, 24, 4, 1}));
    EXPECT_FALSE(EAGLGpuDevice::formatIsRGB565(26));
    EXPECT_TRUE(EAGLGpuDevice::formatIsRetained(26));
    for (int32_t i = 0; i < count; ++i) {
        const EAGLPixelFormat& f = formats[i];
        EXPECT_EQ(f.index, i);
        EXPECT_EQ(f.coverageSamples, 0);
        // Each entry's bits agree with its colour format: 28 to 31 too.
        bool rgb565 = EAGLGpuDevice::formatIsRGB565(i);
        EXPECT_EQ(f.colorBits, rgb565 ? 16 : 32) << i;
        EXPECT_EQ(f.alpha, rgb565 ? 0 : 8) << i;
        EXPECT_EQ(f.red + f.green + f.blue + f.alpha, f.colorBits) << i;
        EXPECT_EQ(f.retainedBacking != 0, EAGLGpuDevice::formatIsRetained(i)) << i;
        EXPECT_EQ(f.depthBits == 24, f.stencilBits == 8) << i;
    }
    EXPECT_EQ(formats[13].depthBits, 0);
    EXPECT_EQ(formats[29].depthBits, 0);
    EXPECT_FALSE(EAGLGpuDevice::formatIsRGB565(32));
    EXPECT_FALSE(EAGLGpuDevice::formatIsRetained(-1));
}

TEST(EAGLDevice, AFrameClearedOnMesaPresentsIntoTheLayersPicture) {
    auto window = makeWindow(320, 480);
    ASSERT_TRUE(window);
    EAGLGpuDevice device(window.get());
    ASSERT_EQ(device.configure(), 1);
    EXPECT_TRUE(window->layer().isOpaque());
    ASSERT_EQ(device.configureDrawable(0, 14), 1); // RGBA8, no depth, not retained
    ASSERT_EQ(device.updateRenderbuffer(), 1);
    EXPECT_EQ(device.changeFlags, 0);
    int32_t w = 0, h = 0;
    ASSERT_EQ(device.renderbufferSize(&w, &h), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);

    hostgl::GlContext& gl = window->context();
    FramebufferTarget target(gl);
    device.attachRenderbuffer(target);
    EXPECT_EQ(target.forced, 1);
    ASSERT_EQ(gl.CheckFramebufferStatus(hostgl::kFramebuffer), hostgl::kFramebufferComplete);
    gl.Viewport(0, 0, 320, 480);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl.Clear(hostgl::kColorBufferBit);
    ASSERT_EQ(device.present(), 1);
    const hostcg::BitmapContext& picture = window->layer().picture();
    ASSERT_EQ(picture.width(), 320);
    ASSERT_EQ(picture.height(), 480);
    EXPECT_EQ(picture.pixel(0, 0), 0xFF336699u); // (51, 102, 153, 255)
    EXPECT_EQ(picture.pixel(319, 479), 0xFF336699u);
    EXPECT_EQ(window->surface().frame(), picture);

    // Not retained: the next present without drawing shows the poison.
    device.attachRenderbuffer(target);
    EXPECT_EQ(target.forced, 1);
    ASSERT_EQ(device.present(), 1);
    EXPECT_EQ(window->layer().picture().pixel(10, 10), hostgl::kPoisonArgb);
    EXPECT_EQ(window->surface().presentCount(), 2u);
}

TEST(EAGLDevice, ARetainedDrawableKeepsItsFrame) {
    auto window = makeWindow(8, 8);
    ASSERT_TRUE(window);
    EAGLGpuDevice device(window.get());
    ASSERT_EQ(device.configure(), 1);
    ASSERT_EQ(device.configureDrawable(0, 26), 1);
    EXPECT_TRUE(window->layer().retainedBacking());
    ASSERT_EQ(device.updateRenderbuffer(), 1);
    hostgl::GlContext& gl = window->context();
    FramebufferTarget target(gl);
    device.attachRenderbuffer(target);
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(hostgl::kColorBufferBit);
    ASSERT_EQ(device.present(), 1);
    ASSERT_EQ(device.present(), 1);
    EXPECT_EQ(window->layer().picture().pixel(4, 4), 0xFFFF0000u);
    // Format 7 is RGB565 and not retained.
    ASSERT_EQ(device.configureDrawable(1, 7), 1);
    EXPECT_EQ(window->layer().colorFormat(), hostgl::DrawableLayer::ColorFormat::RGB565);
    EXPECT_FALSE(window->layer().retainedBacking());
    EXPECT_EQ(device.formatIndex[1], 7);
    EXPECT_EQ(device.configureDrawable(0, 32), 0);
    EXPECT_EQ(device.configureDrawable(3, 0), 0);
}

TEST(EAGLDevice, AResizeDetachesTheStorageBeforeTakingItAgain) {
    auto window = makeWindow(320, 480);
    ASSERT_TRUE(window);
    EAGLGpuDevice device(window.get());
    ASSERT_EQ(device.configure(), 1);
    ASSERT_EQ(device.configureDrawable(0, 14), 1);
    ASSERT_EQ(device.updateRenderbuffer(), 1);

    window->resize(480, 320);
    EXPECT_EQ(device.refreshSurface(), kSurfaceWidthChanged | kSurfaceHeightChanged);
    ASSERT_EQ(device.configureDrawable(0, 14), 1);
    hostgl::GlCallRecorder recorder;
    window->context().setRecorder(&recorder);
    ASSERT_EQ(device.updateRenderbuffer(), 1);
    const auto& calls = recorder.calls();
    ASSERT_EQ(recorder.names(),
              (std::vector<std::string>{"glFlush", "glBindRenderbuffer", "renderbufferStorageFromLayer",
                                        "glBindRenderbuffer", "renderbufferStorageFromLayer"}));
    EXPECT_EQ(calls[2].arguments, "0x8D41, null");
    EXPECT_EQ(calls[4].arguments, "0x8D41, ptr");
    EXPECT_EQ(device.changeFlags, 0);
    int32_t w = 0, h = 0;
    ASSERT_EQ(device.renderbufferSize(&w, &h), 1);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 320);
    // Nothing owed: the next update takes no storage.
    recorder.clear();
    ASSERT_EQ(device.updateRenderbuffer(), 1);
    EXPECT_TRUE(recorder.names().empty());
    // The device records its release; the recorder goes first.
    window->context().setRecorder(nullptr);
}

TEST(EAGLDevice, StorageFailuresAnswerZeroAndAreRetried) {
    auto window = makeWindow(16, 16);
    ASSERT_TRUE(window);
    EAGLGpuDevice device(window.get());
    ASSERT_EQ(device.configure(), 1);
    hostgl::GlContext& gl = window->context();
    gl.faults.refuseStorage = true;
    EXPECT_EQ(device.updateRenderbuffer(), 0);
    gl.faults.refuseStorage = false;
    EXPECT_EQ(device.updateRenderbuffer(), 1);
    EXPECT_EQ(device.renderbufferSize(nullptr, nullptr), 1);

    // A pending error while the renderbuffer is made ends the update.
    EAGLGpuDevice second(window.get());
    ASSERT_EQ(second.configure(), 1);
    gl.faults.outOfMemory = 1;
    gl.BufferData(0x8892, 16, nullptr, 0x88E4);
    EXPECT_EQ(second.updateRenderbuffer(), 0);
    EXPECT_EQ(second.colorRenderbuffer, 0u);
    EXPECT_EQ(second.renderbufferSize(nullptr, nullptr), 0);
    EXPECT_EQ(second.present(), 0);
}

TEST(EAGLDevice, AnInjectedLossMakesConfigureAnswerZero) {
    auto window = makeWindow(16, 16);
    ASSERT_TRUE(window);
    window->context().loseContext();
    EAGLGpuDevice device(window.get());
    EXPECT_EQ(device.configure(), 0);
    EXPECT_FALSE(device.makeCurrent());
}

TEST(EAGLDevice, PlatformCapabilities) {
    struct Case {
        const char* profile;
        const char* system;
        uint8_t powerOfTwo, discard, textureProj;
    } cases[] = {
        {R"({"renderer": "PowerVR SGX 535"})", "6.1", 1, 1, 0},
        {R"({"renderer": "PowerVR SGX 535", "addExtensions": ["GL_APPLE_texture_2D_limited_npot"]})", "5.1",
         0, 1, 1},
        {R"({"renderer": "Apple Software Renderer"})", "6.0", 1, 1, 0},
        {R"({"removeExtensions": ["GL_EXT_discard_framebuffer"], "addExtensions": ["GL_APPLE_discard_framebuffer"]})",
         "4.2", 0, 0, 1},
        {"{}", "7.0", 0, 1, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        auto profile = hostgl::GlDeviceProfile::fromJson(c.profile, &error);
        ASSERT_TRUE(profile) << error;
        auto window = makeWindow(4, 4, *profile);
        ASSERT_TRUE(window);
        window->systemVersionOverride = c.system;
        EAGLGpuDevice device(window.get());
        ASSERT_EQ(device.configure(), 1) << c.profile;
        EXPECT_EQ(device.settings.needsPowerOfTwoTextures, c.powerOfTwo) << c.profile;
        EXPECT_EQ(device.discardBeforePresent, c.discard) << c.profile;
        EXPECT_EQ(device.settings.useTextureProj, c.textureProj) << c.system;
        EXPECT_EQ(device.settings.maxQualityLevel, 2);
        EXPECT_EQ(device.settings.allowMultisample[0], 0);
        EXPECT_EQ(device.settings.allowCoverage[1], 0);
        EXPECT_EQ(device.settings.packedDepthStencil, 1);
        // Mesa's BGRA texture format is turned off.
        EXPECT_EQ(device.caps.bgraTextureFormat, 0);
    }
    // The device profile's version parses to 2.0 and the system default
    // comes from the device profile of the application stand-in.
    auto window = makeWindow(4, 4, *hostgl::GlDeviceProfile::named("device"));
    ASSERT_TRUE(window);
    EAGLGpuDevice device(window.get());
    ASSERT_EQ(device.configure(), 1);
    EXPECT_EQ(device.caps.versionMajor, 2);
    EXPECT_EQ(device.caps.versionMinor, 0);
    EXPECT_EQ(device.settings.needsPowerOfTwoTextures, 0);
    EXPECT_GT(window->systemVersion(), 0.0);
}

TEST(EAGLDevice, OnlyThePlatformsThreeEntryPointsExist) {
    auto window = makeWindow(8, 8, *hostgl::GlDeviceProfile::named("device"));
    ASSERT_TRUE(window);
    EAGLGpuDevice device(window.get());
    ASSERT_EQ(device.configure(), 1);
    EXPECT_NE(device.entries.renderbufferStorageMultisample, nullptr);
    EXPECT_NE(device.entries.resolveMultisample, nullptr);
    EXPECT_NE(device.entries.discardFramebuffer, nullptr);
    // The profile offers the blit extension; the platform does not.
    EXPECT_EQ(device.caps.framebufferBlit, 4);
    EXPECT_EQ(device.entries.blitFramebuffer, nullptr);
    EXPECT_EQ(device.lookupProcedure("glBlitFramebufferEXT"), nullptr);
    // The window takes 2 and 4 samples, up to quality 2.
    EXPECT_EQ(device.choice(1, 1).samples, 2);
    EXPECT_EQ(device.choice(1, 2).samples, 4);
    EXPECT_FALSE(device.choice(0, 1).present);

    // Discard before present, through the EXT entry.
    ASSERT_EQ(device.configureDrawable(0, 12), 1);
    ASSERT_EQ(device.updateRenderbuffer(), 1);
    FramebufferTarget target(window->context());
    device.attachRenderbuffer(target);
    hostgl::GlCallRecorder recorder;
    window->context().setRecorder(&recorder);
    ASSERT_EQ(device.present(), 1);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"glBindRenderbuffer", "glDiscardFramebufferEXT",
                                                          "presentRenderbuffer"}));
    EXPECT_EQ(recorder.calls()[1].arguments, "0x8D40, 2, ptr");
    window->context().setRecorder(nullptr);
}

} // namespace
} // namespace player
