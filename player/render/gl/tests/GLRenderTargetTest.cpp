// Render targets on Mesa with no display: sizes, storage fallbacks, lazy
// rebuilds, multisampled edges resolved, and the passes of present with the
// copy program.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/gl/GlConstants.h"
#include "player/render/gl/device/GLRenderTarget.h"
#include "player/render/gl/device/HeadlessGpuWindow.h"

namespace player {
namespace {

// The platform device with switches a test turns: supersampling up to
// level 3, multisampled offscreen targets, and every entry point the
// context offers (the platform answers three).
class TestDevice : public EAGLGpuDevice {
public:
    using EAGLGpuDevice::EAGLGpuDevice;
    bool supersample = false;
    bool allEntries = false;
    int32_t applyPlatformCapabilities() override {
        EAGLGpuDevice::applyPlatformCapabilities();
        if (supersample) {
            settings.allowSupersample = 1;
            settings.maxQualityLevel = 3;
            settings.allowMultisample[0] = 1;
        }
        return 1;
    }
    hostgl::GlProc lookupProcedure(const char* name) override {
        return allEntries ? GpuDevice::lookupProcedure(name) : EAGLGpuDevice::lookupProcedure(name);
    }
};

class TestOwner : public RenderTargetOwner {
public:
    explicit TestOwner(GpuDevice* device) : device(device) {}
    GpuDevice* gpuDevice() const override { return device; }
    GPUResourceOwner* renderResources() override { return &list; }
    void bindFramebuffer(uint32_t name) override {
        device->gl()->BindFramebuffer(hostgl::kFramebuffer, name);
    }
    void onFramebufferDeleted(uint32_t) override { ++deleted; }
    void invalidateStateCache() override { ++invalidations; }
    void setViewport(const SRECT& rect, float s) override {
        viewport = rect;
        scale = s;
    }
    uint32_t windowFramebuffer() const override { return window; }

    GpuDevice* device;
    GPUResourceOwner list;
    uint32_t window = 0;
    int32_t deleted = 0, invalidations = 0;
    SRECT viewport;
    float scale = 0;
};

struct Rig {
    std::unique_ptr<HeadlessGpuWindow> window;
    std::unique_ptr<TestDevice> device;
    std::unique_ptr<TestOwner> owner;
    hostgl::GlContext& gl() { return window->context(); }
};

Rig makeRig(hostgl::GlDeviceProfile profile = hostgl::GlDeviceProfile::mesa(), bool supersample = false,
            bool allEntries = false) {
    Rig rig;
    std::string error;
    rig.window = HeadlessGpuWindow::create(64, 64, &error, std::move(profile));
    EXPECT_TRUE(rig.window) << error;
    if (!rig.window) return rig;
    rig.device = std::make_unique<TestDevice>(rig.window.get());
    rig.device->supersample = supersample;
    rig.device->allEntries = allEntries;
    EXPECT_TRUE(rig.window->context().makeCurrent());
    EXPECT_EQ(rig.device->configure(), 1);
    rig.owner = std::make_unique<TestOwner>(rig.device.get());
    return rig;
}

hostgl::GlDeviceProfile deviceProfile(int32_t maxTextureSize = 0) {
    hostgl::GlDeviceProfile p = *hostgl::GlDeviceProfile::named("device");
    if (maxTextureSize) {
        p.limits[hostgl::kMaxTextureSize] = maxTextureSize;
        p.limits[hostgl::kMaxRenderbufferSize] = maxTextureSize;
    }
    return p;
}

// The red channel of a framebuffer's w × h pixels.
std::vector<uint8_t> readRed(hostgl::GlContext& gl, uint32_t framebuffer, int32_t w, int32_t h) {
    gl.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    gl.PixelStorei(hostgl::kPackAlignment, 1);
    gl.ReadPixels(0, 0, w, h, hostgl::kRGBA, hostgl::kUnsignedByte, rgba.data());
    std::vector<uint8_t> red;
    for (size_t i = 0; i < rgba.size(); i += 4) red.push_back(rgba[i]);
    return red;
}

// A white triangle over the lower-left half of clip space.
void drawTriangle(hostgl::GlContext& gl) {
    const char* vs = "attribute vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fs = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    uint32_t v = gl.CreateShader(hostgl::kVertexShader), f = gl.CreateShader(hostgl::kFragmentShader);
    gl.ShaderSource(v, 1, &vs, nullptr);
    gl.ShaderSource(f, 1, &fs, nullptr);
    gl.CompileShader(v);
    gl.CompileShader(f);
    uint32_t program = gl.CreateProgram();
    gl.AttachShader(program, v);
    gl.AttachShader(program, f);
    gl.LinkProgram(program);
    int32_t linked = 0;
    gl.GetProgramiv(program, hostgl::kLinkStatus, &linked);
    ASSERT_TRUE(linked);
    gl.UseProgram(program);
    const float points[6] = {-1.0f, -1.0f, 0.9f, -1.0f, -1.0f, 0.7f};
    gl.BindBuffer(hostgl::kArrayBuffer, 0);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, hostgl::kFloat, 0, 0, points);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(hostgl::kColorBufferBit);
    gl.DrawArrays(hostgl::kTriangles, 0, 3);
    gl.DisableVertexAttribArray(0);
    gl.UseProgram(0);
    gl.DeleteProgram(program);
    gl.DeleteShader(v);
    gl.DeleteShader(f);
}

TEST(GLRenderTarget, SizesOfOffscreenAndSupersampledTargets) {
    Rig rig = makeRig();
    ASSERT_TRUE(rig.device);
    GLRenderTarget target(rig.owner.get());
    target.setOffscreen(100, 70);
    ASSERT_EQ(target.bindForDrawing(nullptr, true), 1);
    EXPECT_EQ(target.internalWidth(), 128);
    EXPECT_EQ(target.internalHeight(), 96);
    EXPECT_EQ(target.textureCount(), 1);
    EXPECT_EQ(target.drawWidth(), 128);
    EXPECT_EQ(rig.owner->viewport, (SRECT{0, 128, 0, 96}));
    EXPECT_EQ(target.scale(), 1.0f);
    EXPECT_EQ(target.owner(), &rig.owner->list);

    // Twice the larger side above the limit: the factor is the limit over
    // that side, by integer division.
    Rig big = makeRig(deviceProfile(2048), true);
    ASSERT_TRUE(big.device);
    ASSERT_EQ(big.device->caps.maxTextureSize, 2048);
    ASSERT_GE(big.device->choice(0, 3).supersample, 2);
    GLRenderTarget wide(big.owner.get());
    wide.setOffscreen(1500, 800);
    wide.setSimple(false);
    wide.setAntiAlias(3);
    ASSERT_EQ(wide.bindForDrawing(nullptr, false), 1);
    EXPECT_EQ(wide.scale(), 1.0f);
    EXPECT_EQ(wide.internalWidth(), 1504);
    EXPECT_EQ(wide.internalHeight(), 800);
    GLRenderTarget small(big.owner.get());
    small.setOffscreen(100, 70);
    small.setSimple(false);
    small.setAntiAlias(3);
    ASSERT_EQ(small.bindForDrawing(nullptr, false), 1);
    EXPECT_EQ(small.scale(), 2.0f);
    EXPECT_EQ(small.internalWidth(), 224);
    EXPECT_EQ(small.internalHeight(), 160);
}

TEST(GLRenderTarget, RefusedColourStorageFallsBackThroughSizedFormats) {
    struct Case {
        int32_t refusals;
        uint32_t format;
        bool built;
    };
    const Case cases[] = {
        {0, hostgl::kRGBA8, true},
        {1, hostgl::kRGBA4, true},
        {2, hostgl::kRGB5A1, true},
        {3, hostgl::kRGB565, true},
        {4, 0, false},
    };
    for (const Case& c : cases) {
        Rig rig = makeRig();
        ASSERT_TRUE(rig.device);
        // No texture can be attached: the target draws into a renderbuffer.
        rig.device->settings.textureTargetsAttachable = 0;
        GLRenderTarget target(rig.owner.get());
        target.setOffscreen(40, 30);
        rig.gl().faults.outOfMemory = c.refusals;
        EXPECT_EQ(target.bindForDrawing(nullptr, false), c.built ? 1 : 0) << c.refusals;
        EXPECT_EQ(target.renderbufferFormat(GLRenderTarget::kColourSlot), c.format) << c.refusals;
        EXPECT_EQ(target.isDirty(), !c.built);
        if (!c.built) {
            // Everything went, and the next use tries again.
            EXPECT_EQ(target.framebufferCount(), 0);
            EXPECT_EQ(target.bindForDrawing(nullptr, false), 1);
            EXPECT_EQ(target.renderbufferFormat(GLRenderTarget::kColourSlot), hostgl::kRGBA8);
        }
    }
    // Depth without its 24-bit form takes the 16-bit one (separate depth
    // and stencil need not make a complete framebuffer here: the storage
    // calls are what tells).
    Rig rig = makeRig();
    ASSERT_TRUE(rig.device);
    rig.device->settings.packedDepthStencil = 0;
    rig.device->caps.packedDepthStencil = 0;
    GLRenderTarget target(rig.owner.get());
    target.setOffscreen(40, 30);
    target.setDepthStencil(true);
    rig.gl().faults.outOfMemory = 1;
    hostgl::GlCallRecorder recorder;
    rig.gl().setRecorder(&recorder);
    target.bindForDrawing(nullptr, false);
    rig.gl().setRecorder(nullptr);
    std::vector<std::string> storage;
    for (const hostgl::GlCall& call : recorder.calls())
        if (call.name == "glRenderbufferStorage") storage.push_back(call.arguments);
    EXPECT_EQ(storage, (std::vector<std::string>{"0x8D41, 0x81A6, 64, 32", "0x8D41, 0x81A5, 64, 32",
                                                 "0x8D41, 0x8D48, 64, 32"}));
}

TEST(GLRenderTarget, TheSameRequestDoesNotRebuild) {
    Rig rig = makeRig(deviceProfile());
    ASSERT_TRUE(rig.device);
    GLRenderTarget target(rig.owner.get());
    target.setWindow(64, 64);
    target.setSimple(false);
    target.setAntiAlias(1);
    ASSERT_EQ(target.bindForDrawing(nullptr, false), 1);
    EXPECT_EQ(target.rebuildCount(), 1);
    target.setAntiAlias(1);
    target.setWindow(64, 64);
    ASSERT_EQ(target.bindForDrawing(nullptr, false), 1);
    EXPECT_EQ(target.rebuildCount(), 1);
    target.setAntiAlias(2);
    ASSERT_EQ(target.bindForDrawing(nullptr, false), 1);
    EXPECT_EQ(target.rebuildCount(), 2);
    EXPECT_EQ(target.appliedAntiAlias(), 2);
    // A lost context's release leaves it to rebuild at the next use.
    EXPECT_EQ(target.release(), 1);
    EXPECT_TRUE(target.isDirty());
    EXPECT_GT(rig.owner->deleted, 0);
    ASSERT_EQ(target.bindForDrawing(nullptr, false), 1);
    EXPECT_EQ(target.rebuildCount(), 3);
}

TEST(GLRenderTarget, AMultisampledTriangleResolvesWithIntermediateEdges) {
    Rig rig = makeRig(deviceProfile());
    ASSERT_TRUE(rig.device);
    ASSERT_EQ(rig.device->choice(1, 2).samples, 4);
    std::set<int> levelValues[2];
    for (int32_t level : {0, 2}) {
        GLRenderTarget target(rig.owner.get());
        target.setWindow(64, 64);
        target.setSimple(false);
        target.setAntiAlias(level);
        ASSERT_EQ(target.bindForDrawing(nullptr, true), 1);
        rig.gl().Viewport(0, 0, 64, 64);
        drawTriangle(rig.gl());
        ASSERT_EQ(target.present(nullptr), 1);
        if (level == 2) {
            EXPECT_EQ(target.renderbufferSamples(GLRenderTarget::kColourSlot), 4);
            ASSERT_EQ(target.passes().size(), 1u);
            EXPECT_EQ(target.passes()[0].kind, ResolvePass::kResolve);
        } else {
            EXPECT_TRUE(target.passes().empty());
        }
        for (uint8_t v : readRed(rig.gl(), target.resultFramebuffer(), 64, 64))
            levelValues[level / 2].insert(v);
    }
    EXPECT_EQ(levelValues[0], (std::set<int>{0, 255}));
    bool intermediate = false;
    for (int v : levelValues[1]) intermediate |= v > 0 && v < 255;
    EXPECT_TRUE(intermediate);
    EXPECT_TRUE(levelValues[1].count(0) && levelValues[1].count(255));
}

TEST(GLRenderTarget, PresentBlitsTheScaledRectangle) {
    Rig rig = makeRig(deviceProfile(), true, true);
    ASSERT_TRUE(rig.device);
    ASSERT_TRUE(rig.device->entries.blitFramebuffer);
    GLRenderTarget target(rig.owner.get());
    target.setOffscreen(100, 70);
    target.setSimple(false);
    target.setAntiAlias(3);
    ASSERT_EQ(target.bindForDrawing(nullptr, false), 1);
    ASSERT_EQ(target.scale(), 2.0f);
    ASSERT_EQ(target.passes().size(), 1u);
    hostgl::GlCallRecorder recorder;
    rig.gl().setRecorder(&recorder);
    const SRECT rect{10, 20, 30, 40};
    EXPECT_EQ(target.present(&rect), 1);
    rig.gl().setRecorder(nullptr);
    const int64_t blit = recorder.find("glBlitFramebufferEXT");
    ASSERT_GE(blit, 0);
    // Source (20, 60)-(40, 80) to (10, 30)-(20, 40), colour, linear.
    EXPECT_EQ(recorder.calls()[size_t(blit)].arguments, "20, 60, 40, 80, 10, 30, 20, 40, 0x4000, 0x2601");
}

TEST(GLRenderTarget, WithoutPassesOnlyANonAttachableTextureIsCopiedInto) {
    Rig rig = makeRig();
    ASSERT_TRUE(rig.device);
    rig.device->settings.textureTargetsAttachable = 0;
    hostgl::GlContext& gl = rig.gl();
    uint32_t texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(hostgl::kTexture2D, texture);
    gl.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), 32, 32, 0, hostgl::kRGBA,
                  hostgl::kUnsignedByte, nullptr);
    GLRenderTarget target(rig.owner.get());
    target.setTexture(texture, 32, 32, false);
    ASSERT_EQ(target.bindForDrawing(nullptr, false), 1);
    EXPECT_TRUE(target.passes().empty());
    EXPECT_NE(target.renderbuffer(GLRenderTarget::kTextureColourSlot), 0u);
    gl.ClearColor(0, 1, 0, 1);
    gl.Clear(hostgl::kColorBufferBit);
    hostgl::GlCallRecorder recorder;
    gl.setRecorder(&recorder);
    EXPECT_EQ(target.present(nullptr), 1);
    gl.setRecorder(nullptr);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"glActiveTexture", "glBindTexture",
                                                          "glCopyTexSubImage2D", "glBindTexture"}));
    EXPECT_EQ(recorder.calls()[2].arguments, "0xDE1, 0, 0, 0, 0, 0, 32, 32");
    // The texture holds what was drawn.
    uint32_t framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
    gl.FramebufferTexture2D(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kTexture2D, texture, 0);
    uint8_t pixel[4] = {};
    gl.ReadPixels(5, 5, 1, 1, hostgl::kRGBA, hostgl::kUnsignedByte, pixel);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteTextures(1, &texture);
}

TEST(GLRenderTarget, AWindowTargetDrawsItsTextureWithTheCopyProgramBuiltOnce) {
    Rig rig = makeRig();
    ASSERT_TRUE(rig.device);
    ASSERT_FALSE(rig.device->entries.blitFramebuffer);
    hostgl::GlContext& gl = rig.gl();
    // The window's framebuffer: a renderbuffer of the window's size.
    uint32_t framebuffer = 0, renderbuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.BindRenderbuffer(hostgl::kRenderbuffer, renderbuffer);
    gl.RenderbufferStorage(hostgl::kRenderbuffer, hostgl::kRGBA8, 40, 30);
    gl.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
    gl.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                               renderbuffer);
    rig.owner->window = framebuffer;

    GLRenderTarget target(rig.owner.get());
    target.setWindow(40, 30);
    ASSERT_EQ(target.bindForDrawing(nullptr, true), 1);
    ASSERT_EQ(target.passes().size(), 1u);
    EXPECT_EQ(target.passes()[0].kind, ResolvePass::kDraw);
    // The pass ends on the window's framebuffer.
    EXPECT_EQ(target.passes()[0].destination, target.framebufferCount());
    for (float green : {0.4f, 0.8f}) {
        target.bindForDrawing(nullptr, true);
        gl.ClearColor(0.2f, green, 0.6f, 1);
        gl.Clear(hostgl::kColorBufferBit);
        ASSERT_EQ(target.present(nullptr), 1);
        gl.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
        uint8_t pixel[4] = {};
        gl.ReadPixels(39, 29, 1, 1, hostgl::kRGBA, hostgl::kUnsignedByte, pixel);
        EXPECT_EQ(pixel[0], 51);
        EXPECT_EQ(pixel[1], int(green * 255 + 0.5f));
        EXPECT_EQ(pixel[2], 153);
    }
    EXPECT_EQ(target.copyProgramBuilds(), 1);
    EXPECT_NE(target.copyProgram(), 0u);
    EXPECT_GE(rig.owner->invalidations, 2);
    target.releaseGPU();
    EXPECT_EQ(target.copyProgram(), 0u);
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteRenderbuffers(1, &renderbuffer);
}

TEST(GLRenderTarget, TheCopyProgramIsValidGlslOneHundred) {
    EXPECT_STREQ(GLRenderTarget::kCopyVertexShader,
                 "attribute vec2 posAttr;\nattribute vec2 texAttr;\nvarying vec2   texVary;\nvoid main() {\n"
                 "  gl_Position.xy = 2.0*posAttr - 1.0;\n  gl_Position.zw = vec2(0.0, 1.0);\n"
                 "  texVary = texAttr;\n}\n");
    EXPECT_STREQ(
        GLRenderTarget::kCopyFragmentShader,
        "precision mediump float;\nvarying vec2      texVary;\nuniform sampler2D img;\nvoid main() {\n"
        "  gl_FragColor = texture2D(img, texVary);\n}\n");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nimbra-copy-program-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto [stage, text] : {std::pair{"vert", GLRenderTarget::kCopyVertexShader},
                               std::pair{"frag", GLRenderTarget::kCopyFragmentShader}}) {
        const std::string path = (dir / (std::string("copy.") + stage)).string();
        std::ofstream(path) << "#version 100\n" << text;
        const std::string command = "glslangValidator " + path + " > " + path + ".log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << stage;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace player
