// The GL driver of the 3D context on Mesa: initialisation from the
// device's strings and limits, the state cache (a repeated draw issues only
// its draw, a foreign user of the GL context makes everything come again),
// the screen's exchanged faces, scissors, clears, the render-target cache,
// the GL resources (storage, streaming levels, the cube's level shift,
// pixel order, buffers with and without shadows, programs) and a scene read
// back against the same scene drawn by a separate GLES2 program.
#include <cstdlib>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/gl/GLBuffers3D.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/3d/gl/GLProgram3D.h"
#include "player/3d/gl/GLRenderTarget3D.h"
#include "player/3d/gl/GLTexture3D.h"
#include "player/3d/shader/tests/ShaderCoreFixture.h"
#include "player/3d/shader/tests/VgslAssembler.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/gl/view/Context3DSurface.h"

namespace player::gl3dtest {
namespace {

using hostgl::GlCallRecorder;
using hostgl::GlContext;
using hostgl::GlDeviceProfile;
using vgsl::test::assembleOrFail;

// A surface over a headless context: unshared (the driver's own back
// buffer), or a shared screen framebuffer of its own with an origin.
class TestSurface : public Context3DSurface {
public:
    TestSurface(GlContext* gl, bool shared, int32_t width = 0, int32_t height = 0, int32_t x = 0,
                int32_t y = 0)
        : gl_(gl), shared_(shared), width_(width), height_(height), x_(x), y_(y) {
        if (!shared_) return;
        gl_->GenFramebuffers(1, &screen_);
        gl_->BindFramebuffer(hostgl::kFramebuffer, screen_);
        gl_->GenRenderbuffers(2, buffers_);
        gl_->BindRenderbuffer(hostgl::kRenderbuffer, buffers_[0]);
        gl_->RenderbufferStorage(hostgl::kRenderbuffer, hostgl::kRGBA8, width, height);
        gl_->FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                                     buffers_[0]);
        gl_->BindRenderbuffer(hostgl::kRenderbuffer, buffers_[1]);
        gl_->RenderbufferStorage(hostgl::kRenderbuffer, hostgl::kDepth24Stencil8, width, height);
        gl_->FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kDepthAttachment, hostgl::kRenderbuffer,
                                     buffers_[1]);
        gl_->FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kStencilAttachment, hostgl::kRenderbuffer,
                                     buffers_[1]);
        EXPECT_EQ(gl_->CheckFramebufferStatus(hostgl::kFramebuffer), hostgl::kFramebufferComplete);
    }
    ~TestSurface() override {
        if (screen_) gl_->DeleteFramebuffers(1, &screen_);
        if (buffers_[0]) gl_->DeleteRenderbuffers(2, buffers_);
    }
    void attachContext(BackBufferDriver* c) override { attached = c; }
    void detachContext(BackBufferDriver*) override { attached = nullptr; }
    bool mayUseGL() const override { return allowed; }
    bool isAvailable() override { return true; }
    GlContext* gl() override { return gl_; }
    bool makeCurrent(bool) override { return gl_->makeCurrent(); }
    void lockEnter() override { locks++; }
    void lockLeave() override { locks--; }
    void lastOwner(uint32_t& kind, const void*& owner) const override { kind = kind_, owner = owner_; }
    void setLastOwner(uint32_t kind, const void* owner) override { kind_ = kind, owner_ = owner; }
    bool isSharedSurface() const override { return shared_; }
    bool requiresPowerOfTwo() const override { return false; }
    bool configureBackBuffer(uint32_t w, uint32_t h, uint32_t, bool) override {
        configured++;
        return int32_t(w) + x_ <= width_ && int32_t(h) + y_ <= height_;
    }
    void bindBackBuffer() override { gl_->BindFramebuffer(hostgl::kFramebuffer, screen_); }
    int32_t originX() const override { return x_; }
    int32_t originY() const override { return y_; }
    bool isLost() const override { return false; }
    bool hasExtension(const char* name) const override { return gl_->hasExtension(name); }
    bool deviceModel(std::string& m) const override {
        m = model;
        return !model.empty();
    }
    bool present(BackBufferDriver*) override { return ++presents > 0; }
    bool drawToBitmap(BackBufferDriver*, BitmapSurface*) override { return false; }

    BackBufferDriver* attached = nullptr;
    bool allowed = true;
    int32_t locks = 0, configured = 0, presents = 0;
    std::string model;

private:
    GlContext* gl_;
    bool shared_;
    int32_t width_, height_, x_, y_;
    uint32_t screen_ = 0, buffers_[2] = {};
    uint32_t kind_ = 0;
    const void* owner_ = nullptr;
};

GlDeviceProfile deviceProfile(const std::string& json) {
    std::string error;
    auto p = GlDeviceProfile::fromJson(json, &error);
    EXPECT_TRUE(p) << error;
    return p ? *p : GlDeviceProfile::mesa();
}

const char kVertex[] = "vertex\nm44 o0, a0, c0\nmov v0, a1";
const char kColour[] = "fragment\nmov o0, v0";
const char kTextured[] = "fragment\ntex t0, v0, s0<linear>\nmov o0, t0";

std::string callsOf(const GlCallRecorder& r) {
    std::string out;
    for (const auto& c : r.calls()) out += c.name + "(" + c.arguments + ") ";
    return out;
}

bool hasCall(const GlCallRecorder& r, const std::string& name, const std::string& arguments) {
    for (const auto& c : r.calls())
        if (c.name == name && c.arguments == arguments) return true;
    return false;
}

class GL3D : public ::testing::Test {
protected:
    void make(bool shared, GlDeviceProfile profile = GlDeviceProfile::mesa(),
              Context3DProfile p = Context3DProfile::Baseline) {
        std::string error;
        gl = GlContext::createHeadless(&error, nullptr, std::move(profile));
        ASSERT_NE(gl, nullptr) << error;
        ASSERT_TRUE(gl->makeCurrent());
        surface = std::make_unique<TestSurface>(gl.get(), shared, 256, 200, 20, 10);
        context = std::make_unique<GLContext3D>(surface.get(), p);
        gl->setRecorder(&recorder);
    }
    void TearDown() override {
        for (Resource3D* r : owned) r->release();
        owned.clear();
        context.reset();
        if (gl) {
            // Every GL object the driver made is gone.
            mark();
            int64_t made = 0;
            for (const auto& c : history) {
                const bool makes = (c.name.rfind("glGen", 0) == 0 && c.name != "glGenerateMipmap") ||
                                   c.name.rfind("glCreate", 0) == 0;
                const bool deletes = c.name.rfind("glDelete", 0) == 0;
                if (!makes && !deletes) continue;
                const bool one =
                    c.name.find("Program") != std::string::npos || c.name.find("Shader") != std::string::npos;
                const int64_t n = one ? 1 : std::stoll(c.arguments);
                made += makes ? n : -n;
            }
            EXPECT_EQ(made, 0) << "objects left";
            history.clear();
            gl->setRecorder(nullptr);
        }
        surface.reset();
        gl.reset();
    }
    // Starts a new stretch of recorded calls, keeping the old ones.
    void mark() {
        history.insert(history.end(), recorder.calls().begin(), recorder.calls().end());
        recorder.clear();
    }
    template <class T>
    T* own(T* r) {
        owned.push_back(r);
        return r;
    }
    GLProgram3D* program(const char* vertex, const char* fragment) {
        auto* p = own(static_cast<GLProgram3D*>(context->createProgram()));
        const auto v = assembleOrFail(vertex), f = assembleOrFail(fragment);
        vgsl::ShaderErrorReporter silent;
        EXPECT_TRUE(p->upload(v.data(), uint32_t(v.size()), f.data(), uint32_t(f.size()), nullptr, silent));
        return p;
    }
    // Two triangles over the target (positions then colours) and a
    // coloured program with an identity matrix.
    void quad() {
        ASSERT_TRUE(context->initialize());
        ASSERT_TRUE(context->configureBackBuffer(64, 48, 0, true, 1));
        context->setProgram(program(kVertex, kColour));
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        context->setConstantsFromFloats(0, 0, identity, 4, nullptr);
        indices = own(context->createIndexBuffer(6));
        const uint16_t six[] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(indices->uploadShorts(six, 0, 6));
        vertices = own(context->createVertexBuffer(4, 8));
        const float data[32] = {-1, -1, 0, 1, 1, 0, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1,
                                -1, 1,  0, 1, 0, 0, 1, 1, 1, 1,  0, 1, 1, 1, 1, 1};
        ASSERT_TRUE(vertices->uploadBytes(reinterpret_cast<const uint8_t*>(data), 32, 0, 4));
        context->setVertexStream(0, vertices, 0, 64, nullptr);
        context->setVertexStream(1, vertices, 4, 64, nullptr);
        ASSERT_TRUE(context->clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr));
    }

    GlCallRecorder recorder;
    std::vector<hostgl::GlCall> history;
    std::unique_ptr<GlContext> gl;
    std::unique_ptr<TestSurface> surface;
    std::unique_ptr<GLContext3D> context;
    std::vector<Resource3D*> owned;
    IndexBufferResource3D* indices = nullptr;
    VertexBufferResource3D* vertices = nullptr;
};

// ---- Initialisation

TEST_F(GL3D, InitialisationReadsTheDevicesLimitsStringsAndExtensions) {
    struct Case {
        const char* profile;
        bool initialises;
        uint32_t cube, mask;
    };
    const Case cases[] = {
        {R"({"limits": {"maxViewportDims": 1024}})", false, 0, 0},
        {R"({"limits": {"maxCubeMapTextureSize": 2048}, "extensions": ""})", true, 1024, 0},
        {R"({"extensions": "GL_IMG_texture_compression_pvrtc GL_EXT_texture_compression_dxt5"})", true, 0,
         0x14},
        {R"({"extensions": "GL_EXT_texture_compression_dxt1"})", true, 0, 0x01},
        {R"({"extensions": "GL_EXT_texture_compression_s3tc GL_IMG_texture_compression_pvrtc"})", true, 0,
         0x15},
        {R"({"limits": {"maxTextureSize": 1024}})", false, 0, 0}, // below the profile's texture size
    };
    for (const Case& c : cases) {
        make(false, deviceProfile(c.profile));
        EXPECT_EQ(context->initialize(), c.initialises) << c.profile;
        if (c.initialises) {
            if (c.cube) {
                EXPECT_EQ(context->maxCubeSize(), c.cube);
            }
            EXPECT_EQ(context->compressedFormats(), c.mask) << c.profile;
        } else {
            EXPECT_EQ(context->maxBackBufferSize(), 2048u); // unchanged
        }
        TearDown();
    }
    // The vendor and renderer strings choose the device flags.
    make(false, deviceProfile(R"({"vendor": "Qualcomm", "renderer": "Adreno (TM) 320"})"));
    ASSERT_TRUE(context->initialize());
    EXPECT_TRUE(context->isAdreno());
    EXPECT_FALSE(context->useBufferObjects());
    EXPECT_TRUE(context->tileGpuFamily());
    TearDown();
    make(false, deviceProfile(R"({"vendor": "Imagination Technologies", "renderer": "PowerVR SGX 540"})"));
    ASSERT_TRUE(context->initialize());
    EXPECT_TRUE(context->isSgx540() && context->tileGpuFamily() && context->useBufferObjects());
    EXPECT_EQ(context->driverName(), "OpenGL");
}

TEST_F(GL3D, BgraStorageAgreesWithItsFormat) {
    // Format 11's internal format and format are both BGRA where the device
    // stores it, else both RGBA (red and blue exchanged on upload).
    make(false);
    ASSERT_TRUE(context->initialize());
    const auto& row = context->formatRow(11);
    EXPECT_EQ(row.internalFormat, row.glFormat);
    EXPECT_EQ(row.glFormat, context->bgraStorage() ? hostgl::kBGRA : hostgl::kRGBA);
    TearDown();
    make(false, deviceProfile(R"({"removeExtensions": ["GL_EXT_texture_format_BGRA8888"]})"));
    ASSERT_TRUE(context->initialize());
    EXPECT_EQ(context->formatRow(11).internalFormat, hostgl::kRGBA);
    EXPECT_EQ(context->formatRow(11).glFormat, hostgl::kRGBA);
    // A BGRA pixel reads back as itself through RGBA storage.
    ASSERT_TRUE(context->configureBackBuffer(32, 32, 0, false, 1));
    auto* t = static_cast<GLTexture3D*>(own(context->createTexture(4, 4, 11, 1, 0)));
    std::vector<uint32_t> pixels(16, 0xFF336699u); // B 0x99, G 0x66, R 0x33
    ASSERT_TRUE(t->upload(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 1, 4, 4, false));
    uint32_t fb = 0, read[16] = {};
    gl->GenFramebuffers(1, &fb);
    gl->BindFramebuffer(hostgl::kFramebuffer, fb);
    gl->FramebufferTexture2D(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kTexture2D,
                             t->mainName(), 0);
    gl->ReadPixels(0, 0, 4, 4, hostgl::kRGBA, hostgl::kUnsignedByte, read);
    gl->DeleteFramebuffers(1, &fb);
    EXPECT_EQ(read[5], 0xFF996633u); // RGBA bytes 33 66 99 FF
}

// ---- The state cache

TEST_F(GL3D, ASecondIdenticalDrawIssuesOnlyTheIndexBindingAndTheDraw) {
    make(true);
    quad();
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    mark();
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"glBindBuffer", "glDrawElements"}))
        << callsOf(recorder);
    EXPECT_TRUE(hasCall(recorder, "glDrawElements", "4, 6, 0x1403, null"));

    // After the 2D renderer held the GL context, everything comes again.
    static int renderer2D;
    surface->setLastOwner(4, &renderer2D);
    mark();
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    for (const char* call : {"glViewport", "glUseProgram", "glVertexAttrib4f", "glEnableVertexAttribArray",
                             "glVertexAttribPointer", "glDisable", "glColorMask", "glBindFramebuffer"})
        EXPECT_GE(recorder.find(call), 0) << call << ": " << callsOf(recorder);
    // Resource work of the context itself is no change of owner.
    mark();
    const uint16_t six[] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(indices->uploadShorts(six, 0, 6));
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_EQ(recorder.find("glUseProgram"), -1) << callsOf(recorder);
    // Resource work that is the first to run after the 2D renderer does not
    // hide it from the next draw, whose state all comes again, once.
    surface->setLastOwner(4, &renderer2D);
    ASSERT_TRUE(indices->uploadShorts(six, 0, 6));
    ASSERT_TRUE(indices->uploadShorts(six, 0, 6));
    mark();
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    for (const char* call :
         {"glViewport", "glUseProgram", "glEnableVertexAttribArray", "glVertexAttribPointer"})
        EXPECT_GE(recorder.find(call), 0) << call << ": " << callsOf(recorder);
    mark();
    ASSERT_TRUE(indices->uploadShorts(six, 0, 6));
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_EQ(recorder.find("glUseProgram"), -1) << callsOf(recorder);
}

TEST_F(GL3D, CullingExchangesTheFacesOnTheScreenOnly) {
    make(true);
    quad();
    context->setCulling(2); // back
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_TRUE(hasCall(recorder, "glCullFace", "0x404")) << callsOf(recorder); // GL_FRONT
    auto* target = own(context->createTexture(64, 64, 1, 1, 0));
    ASSERT_TRUE(context->setRenderToTexture(target, false, 0, 0, 0));
    mark();
    ASSERT_TRUE(context->clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr));
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_TRUE(hasCall(recorder, "glCullFace", "0x405")) << callsOf(recorder); // GL_BACK
    context->setRenderToTexture(nullptr, false, 0, 0, 0);
}

TEST_F(GL3D, ScissorsAndClears) {
    make(true);
    quad();
    // An empty scissor disables the test.
    context->setScissor(10, 10, 0, 20);
    mark();
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_TRUE(hasCall(recorder, "glDisable", "0xC11")) << callsOf(recorder);
    EXPECT_EQ(recorder.find("glScissor"), -1);
    // On the screen the rectangle is measured from the top, at the origin.
    context->setScissor(10, 5, 20, 10);
    mark();
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_TRUE(hasCall(recorder, "glScissor", "30, 43, 20, 10")) << callsOf(recorder); // 10 + 48 - 15
    // A depth-only clear of a target without depth clears nothing but
    // forgets the program.
    ASSERT_TRUE(context->configureBackBuffer(64, 48, 0, false, 1));
    mark();
    ASSERT_TRUE(context->clear(0, 0, 0, 1, 0, 1, kClearDepth, nullptr));
    EXPECT_EQ(recorder.find("glClear"), -1) << callsOf(recorder);
    EXPECT_TRUE(hasCall(recorder, "glUseProgram", "0"));
    // A screen clear is kept to the context's rectangle.
    mark();
    ASSERT_TRUE(context->clear(0, 0, 0, 1, 0, 1, kClearColor, nullptr));
    EXPECT_TRUE(hasCall(recorder, "glScissor", "20, 10, 64, 48")) << callsOf(recorder);
    ASSERT_TRUE(context->drawTriangles(indices, -1, 0, nullptr));
    EXPECT_TRUE(hasCall(
        recorder, "glUseProgram",
        std::to_string(static_cast<GLProgram3D*>(context->drawState().program)->program()->program())));
}

TEST_F(GL3D, SeventeenTargetSizesReuseTheLastCacheEntry) {
    make(true);
    quad();
    for (uint32_t i = 0; i < 17; i++) {
        auto* t = own(context->createTexture(32 + 8 * i, 32, 1, 1, 0));
        ASSERT_TRUE(context->setRenderToTexture(t, false, 0, 0, 0)) << i;
        ASSERT_TRUE(context->clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr)) << i;
        EXPECT_EQ(context->lastTargetEntry(), int32_t(std::min(i, 15u))) << i;
    }
    EXPECT_EQ(context->offscreenTargets(), 16);
    // The same size again finds its entry.
    auto* again = own(context->createTexture(40, 32, 1, 1, 0));
    ASSERT_TRUE(context->setRenderToTexture(again, false, 0, 0, 0));
    ASSERT_TRUE(context->clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr));
    EXPECT_EQ(context->lastTargetEntry(), 1);
    context->setRenderToTexture(nullptr, false, 0, 0, 0);
}

TEST_F(GL3D, GLIsRefusedInTheBackground) {
    make(false);
    ASSERT_TRUE(context->initialize());
    surface->allowed = false;
    EXPECT_EQ(context->driverName(), "OpenGL (Context Failed)");
    ASSERT_TRUE(context->configureBackBuffer(32, 32, 0, false, 1));
    EXPECT_FALSE(context->clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr));
    EXPECT_EQ(surface->locks, 0);
}

// ---- Resources

TEST_F(GL3D, TextureStorageStreamingLevelsAndPixelOrder) {
    make(false, deviceProfile(
                    R"({"extensions": "GL_IMG_texture_compression_pvrtc GL_EXT_texture_compression_dxt1"})"));
    ASSERT_TRUE(context->initialize());
    // Compressed with alpha on a PVRTC-and-DXT1 device: no GPU format.
    auto* alpha = static_cast<GLTexture3D*>(own(context->createTexture(64, 64, 8, 0, 0)));
    EXPECT_FALSE(alpha->canRenderTo());
    EXPECT_EQ(alpha->gpuFormat, 0u);
    // A GPU format set by the caller is kept: PVRTC is checked by its calls.
    alpha->setGpuFormat(GLContext3D::kPvrtcRgba);
    mark();
    alpha->canRenderTo();
    EXPECT_TRUE(hasCall(recorder, "glCompressedTexImage2D", "0xDE1, 0, 0x8C02, 64, 64, 0, 2048, ptr"))
        << callsOf(recorder);

    // 256 x 256 with 3 streaming levels: four textures; level 5 goes into
    // levels 5, 4, 3, 2 of them.
    auto* streaming = static_cast<GLTexture3D*>(own(context->createTexture(256, 256, 1, 0, 3)));
    mark();
    ASSERT_TRUE(streaming->canRenderTo());
    EXPECT_EQ(recorder.names("glGenTextures").size(), 4u);
    EXPECT_TRUE(hasCall(recorder, "glTexImage2D", "0xDE1, 0, 6408, 256, 256, 0, 0x1908, 0x1401, ptr") ||
                hasCall(recorder, "glTexImage2D", "0xDE1, 0, 0x1908, 256, 256, 0, 0x1908, 0x1401, ptr"))
        << callsOf(recorder);
    std::vector<uint32_t> pixels(8 * 8, 0xFF00FF00u);
    streaming->uploadLevel = 5;
    mark();
    ASSERT_TRUE(streaming->upload(reinterpret_cast<const uint8_t*>(pixels.data()), 32, 1, 8, 8, false));
    std::vector<std::string> levels;
    for (const auto& c : recorder.calls())
        if (c.name == "glTexImage2D") levels.push_back(c.arguments.substr(7, 1));
    EXPECT_EQ(levels, (std::vector<std::string>{"5", "4", "3", "2"})) << callsOf(recorder);

    // A 4444 pixel 0xF123 is stored as 0x123F.
    auto* packed = static_cast<GLTexture3D*>(own(context->createTexture(2, 1, 10, 0, 0)));
    const uint16_t two[2] = {0xF123, 0xF123};
    mark();
    ASSERT_TRUE(packed->upload(reinterpret_cast<const uint8_t*>(two), 4, 10, 2, 1, false));
    EXPECT_TRUE(hasCall(recorder, "glPixelStorei", "0xCF5, 2"));
    uint32_t fb = 0;
    uint8_t read[8] = {};
    gl->GenFramebuffers(1, &fb);
    gl->BindFramebuffer(hostgl::kFramebuffer, fb);
    gl->FramebufferTexture2D(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kTexture2D,
                             packed->mainName(), 0);
    gl->ReadPixels(0, 0, 2, 1, hostgl::kRGBA, hostgl::kUnsignedByte, read);
    gl->DeleteFramebuffers(1, &fb);
    // GL's 4444 reads r, g, b, a from the top nibble down: 0x123F is 1, 2, 3, F.
    EXPECT_EQ(read[0], 0x11);
    EXPECT_EQ(read[3], 0xFF);

    // New storage reads 0.
    auto* fresh = static_cast<GLTexture3D*>(own(context->createTexture(4, 4, 1, 0, 0)));
    ASSERT_TRUE(fresh->canRenderTo());
    uint32_t zero[16];
    std::fill(std::begin(zero), std::end(zero), 0xDEADBEEFu);
    gl->GenFramebuffers(1, &fb);
    gl->BindFramebuffer(hostgl::kFramebuffer, fb);
    gl->FramebufferTexture2D(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kTexture2D,
                             fresh->mainName(), 0);
    gl->ReadPixels(0, 0, 4, 4, hostgl::kRGBA, hostgl::kUnsignedByte, zero);
    gl->DeleteFramebuffers(1, &fb);
    EXPECT_TRUE(std::all_of(std::begin(zero), std::end(zero), [](uint32_t p) { return p == 0; }));
}

TEST_F(GL3D, ACubeLargerThanTheDeviceTakesIsHalved) {
    make(false, deviceProfile(R"({"limits": {"maxCubeMapTextureSize": 512}})"));
    ASSERT_TRUE(context->initialize());
    EXPECT_EQ(context->maxCubeSize(), 512u);
    auto* cube = static_cast<GLTexture3D*>(own(context->createCubeTexture(1024, 1, 0, 0)));
    ASSERT_TRUE(cube->canRenderTo());
    EXPECT_EQ(cube->levelShift(), 1u);
    // 2 x 2 blocks of black and white: halved to grey.
    std::vector<uint32_t> pixels(1024 * 1024);
    for (uint32_t y = 0; y < 1024; y++)
        for (uint32_t x = 0; x < 1024; x++) pixels[y * 1024 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    cube->uploadFace = 2;
    mark();
    ASSERT_TRUE(cube->upload(reinterpret_cast<const uint8_t*>(pixels.data()), 4096, 1, 1024, 1024, false));
    EXPECT_TRUE(hasCall(recorder, "glTexImage2D", "0x8517, 0, 6408, 512, 512, 0, 0x1908, 0x1401, ptr") ||
                hasCall(recorder, "glTexImage2D", "0x8517, 0, 0x1908, 512, 512, 0, 0x1908, 0x1401, ptr"))
        << callsOf(recorder);
    // The 1 x 1 level vanishes after the shift: dropped, the chain complete
    // from the others.
    cube->uploadLevel = 10;
    mark();
    EXPECT_TRUE(cube->upload(reinterpret_cast<const uint8_t*>(pixels.data()), 4, 1, 1, 1, false));
    EXPECT_EQ(recorder.find("glTexImage2D"), -1);
    EXPECT_EQ(cube->missingLevels(2) & (1u << 10), 0u);
}

TEST_F(GL3D, VertexBuffersUploadWholeOrInPartsOrThroughAShadow) {
    make(false);
    ASSERT_TRUE(context->initialize());
    auto* b = own(static_cast<GLVertexBuffer3D*>(context->createVertexBuffer(10, 2)));
    std::vector<float> data(20, 1.5f);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    mark();
    EXPECT_TRUE(b->uploadBytes(bytes, 8, 0, 10));
    EXPECT_GE(recorder.find("glBufferData"), 0);
    mark();
    EXPECT_TRUE(b->uploadBytes(bytes, 8, 1, 5));
    EXPECT_TRUE(hasCall(recorder, "glBufferSubData", "0x8892, 8, 40, ptr")) << callsOf(recorder);
    EXPECT_FALSE(b->uploadBytes(bytes, 8, 1, 10));
    EXPECT_FALSE(b->uploadBytes(bytes, 4, 0, 1)); // stride below a vertex
    EXPECT_FALSE(b->uploadBytes(nullptr, 8, 0, 1));
    TearDown();

    // A tile GPU shadows buffers under 32,768 bytes; their GL upload waits
    // for the draw.
    make(false, deviceProfile(R"({"vendor": "Imagination Technologies", "renderer": "PowerVR SGX 543"})"));
    ASSERT_TRUE(context->initialize());
    auto* small = own(static_cast<GLVertexBuffer3D*>(context->createVertexBuffer(1000, 8)));
    auto* large = own(static_cast<GLVertexBuffer3D*>(context->createVertexBuffer(1024, 8)));
    EXPECT_TRUE(small->store.shadow);
    EXPECT_FALSE(large->store.shadow);
    std::vector<float> many(1024 * 8, 0.25f);
    mark();
    EXPECT_TRUE(small->uploadBytes(reinterpret_cast<const uint8_t*>(many.data()), 32, 0, 1000));
    EXPECT_EQ(recorder.find("glBufferData"), -1);
    EXPECT_EQ(small->store.pending, 32000u);
    EXPECT_TRUE(large->uploadBytes(reinterpret_cast<const uint8_t*>(many.data()), 32, 0, 1024));
    EXPECT_GE(recorder.find("glBufferData"), 0);
}

TEST_F(GL3D, NewBuffersReadZero) {
    make(false);
    ASSERT_TRUE(context->initialize());
    auto* b = own(static_cast<GLVertexBuffer3D*>(context->createVertexBuffer(4, 1)));
    EXPECT_TRUE(hasCall(recorder, "glBufferData", "0x8892, 16, ptr, 0x88E4")) << callsOf(recorder);
    auto* i = own(static_cast<GLIndexBuffer3D*>(context->createIndexBuffer(4)));
    EXPECT_TRUE(hasCall(recorder, "glBufferData", "0x8893, 8, ptr, 0x88E4"));
    (void)b, (void)i;
}

// ---- A scene against a separate GLES2 program

// Two layers: a textured quad over the left part that writes stencil 1 at
// depth 0.5, then a blended coloured triangle, tested against depth and
// stencil, inside a scissor.
constexpr float kQuad[32] = {-1, -1, 0.5f, 1, 0, 0, 0, 0, 0.2f, -1, 0.5f, 1, 1, 0, 0, 0,
                             -1, 1,  0.5f, 1, 0, 1, 0, 0, 0.2f, 1,  0.5f, 1, 1, 1, 0, 0};
constexpr float kTriangle[24] = {-0.9f, -0.8f, 0.25f, 1,    1,     0.2f, 0.1f, 0.5f, 0.9f, -0.5f, 0.9f, 1,
                                 0.1f,  1,     0.3f,  0.5f, -0.5f, 0.9f, 0.6f, 1,    0.3f, 0.2f,  1,    0.5f};
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
constexpr uint16_t kTriangleIndices[3] = {0, 1, 2};
constexpr int32_t kSceneWidth = 64, kSceneHeight = 48;
constexpr int32_t kScissor[4] = {8, 4, 40, 30};

// The texture's 4 x 4 pixels as BGRA words.
std::vector<uint32_t> sceneTexture() {
    std::vector<uint32_t> p(16);
    for (uint32_t i = 0; i < 16; i++)
        p[i] = 0xFF000000u | (i * 16u) << 16 | (255 - i * 12u) << 8 | (i % 3) * 100u;
    return p;
}

std::vector<uint32_t> driverScene(GLContext3D& c, std::vector<Resource3D*>& owned, const char* vertex,
                                  const char* textured, const char* colour) {
    auto keep = [&](auto* r) {
        owned.push_back(r);
        return r;
    };
    EXPECT_TRUE(c.configureBackBuffer(kSceneWidth, kSceneHeight, 0, true, 1));
    auto upload = [&](const char* v, const char* f) {
        auto* p = keep(c.createProgram());
        const auto vb = assembleOrFail(v), fb = assembleOrFail(f);
        vgsl::ShaderErrorReporter silent;
        EXPECT_TRUE(
            p->upload(vb.data(), uint32_t(vb.size()), fb.data(), uint32_t(fb.size()), nullptr, silent));
        return p;
    };
    ProgramResource3D* texturedProgram = upload(vertex, textured);
    ProgramResource3D* colourProgram = upload(vertex, colour);
    auto* texture = keep(c.createTexture(4, 4, 1, 0, 0));
    const auto texels = sceneTexture();
    EXPECT_TRUE(texture->upload(reinterpret_cast<const uint8_t*>(texels.data()), 16, 1, 4, 4, false));
    auto* quad = keep(c.createVertexBuffer(4, 8));
    EXPECT_TRUE(quad->uploadBytes(reinterpret_cast<const uint8_t*>(kQuad), 32, 0, 4));
    auto* triangle = keep(c.createVertexBuffer(3, 8));
    EXPECT_TRUE(triangle->uploadBytes(reinterpret_cast<const uint8_t*>(kTriangle), 32, 0, 3));
    auto* quadIndices = keep(c.createIndexBuffer(6));
    EXPECT_TRUE(quadIndices->uploadShorts(kQuadIndices, 0, 6));
    auto* triangleIndices = keep(c.createIndexBuffer(3));
    EXPECT_TRUE(triangleIndices->uploadShorts(kTriangleIndices, 0, 3));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    c.setConstantsFromFloats(0, 0, identity, 4, nullptr);

    EXPECT_TRUE(c.clear(0.1f, 0.2f, 0.3f, 1, 0, 1, kClearAll, nullptr));
    c.setProgram(texturedProgram);
    c.setTexture(0, texture, nullptr);
    c.setVertexStream(0, quad, 0, 64, nullptr);
    c.setVertexStream(1, quad, 4, 64, nullptr);
    c.setStencilActions(3, 0, 0, 0, 7);
    c.setStencilReference(1, 255, 255);
    EXPECT_TRUE(c.drawTriangles(quadIndices, -1, 0, nullptr));

    c.setTexture(0, nullptr, nullptr);
    c.setProgram(colourProgram);
    c.setVertexStream(0, triangle, 0, 64, nullptr);
    c.setVertexStream(1, triangle, 4, 64, nullptr);
    c.setStencilActions(3, 4, 0, 0, 0);
    c.setBlendFactors(3, 4);
    c.setScissor(kScissor[0], kScissor[1], kScissor[2], kScissor[3]);
    EXPECT_TRUE(c.drawTriangles(triangleIndices, -1, 0, nullptr));
    std::vector<uint32_t> out(size_t(kSceneWidth) * kSceneHeight);
    EXPECT_TRUE(c.readBackBuffer(reinterpret_cast<uint8_t*>(out.data()), kSceneWidth, kSceneHeight,
                                 kSceneWidth * 4, false));
    return out;
}

// The same scene in plain GLES2 on a context of its own.
std::vector<uint32_t> referenceScene() {
    std::string error;
    auto gl = GlContext::createHeadless(&error);
    EXPECT_NE(gl, nullptr) << error;
    if (!gl || !gl->makeCurrent()) return {};
    GlContext& g = *gl;
    using namespace hostgl;
    auto compile = [&](uint32_t kind, const char* text) {
        const uint32_t shader = g.CreateShader(kind);
        g.ShaderSource(shader, 1, &text, nullptr);
        g.CompileShader(shader);
        return shader;
    };
    const char* vs =
        "attribute vec4 position; attribute vec4 value; uniform float yflip; varying vec4 v;\n"
        "void main() { v = value;\n"
        "gl_Position = vec4(position.x, yflip * position.y, position.z * 2.0 - position.w, position.w); }";
    const char* textured = "precision highp float; varying vec4 v; uniform sampler2D s;\n"
                           "void main() { gl_FragColor = texture2D(s, v.xy); }";
    const char* colour = "precision highp float; varying vec4 v; void main() { gl_FragColor = v; }";
    auto link = [&](const char* fs) {
        const uint32_t program = g.CreateProgram();
        const uint32_t a = compile(kVertexShader, vs), b = compile(kFragmentShader, fs);
        g.AttachShader(program, a);
        g.AttachShader(program, b);
        g.BindAttribLocation(program, 0, "position");
        g.BindAttribLocation(program, 1, "value");
        g.LinkProgram(program);
        g.DeleteShader(a);
        g.DeleteShader(b);
        g.UseProgram(program);
        g.Uniform1f(g.GetUniformLocation(program, "yflip"), -1.0f);
        return program;
    };
    const uint32_t texturedProgram = link(textured), colourProgram = link(colour);
    // A framebuffer of the driver's rounded size, drawn at the scene's size.
    uint32_t fb = 0, colourTexture = 0, depth = 0, texture = 0;
    g.GenFramebuffers(1, &fb);
    g.BindFramebuffer(kFramebuffer, fb);
    g.GenTextures(1, &colourTexture);
    g.BindTexture(kTexture2D, colourTexture);
    g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), 64, 64, 0, kRGBA, kUnsignedByte, nullptr);
    g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, colourTexture, 0);
    g.GenRenderbuffers(1, &depth);
    g.BindRenderbuffer(kRenderbuffer, depth);
    g.RenderbufferStorage(kRenderbuffer, kDepth24Stencil8, 64, 64);
    g.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depth);
    g.FramebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer, depth);
    g.Viewport(0, 0, kSceneWidth, kSceneHeight);
    g.GenTextures(1, &texture);
    g.BindTexture(kTexture2D, texture);
    std::vector<uint32_t> texels = sceneTexture();
    for (uint32_t& p : texels) p = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
    g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), 4, 4, 0, kRGBA, kUnsignedByte, texels.data());
    g.TexParameteri(kTexture2D, kTextureMinFilter, int32_t(kLinear));
    g.TexParameteri(kTexture2D, kTextureMagFilter, int32_t(kLinear));
    g.TexParameteri(kTexture2D, kTextureWrapS, int32_t(kClampToEdge));
    g.TexParameteri(kTexture2D, kTextureWrapT, int32_t(kClampToEdge));

    g.ClearColor(0.1f, 0.2f, 0.3f, 1);
    g.ClearDepthf(1);
    g.ClearStencil(0);
    g.Clear(kColorBufferBit | kDepthBufferBit | kStencilBufferBit);
    g.EnableVertexAttribArray(0);
    g.EnableVertexAttribArray(1);
    // The quad: depth less, stencil set to 1.
    g.UseProgram(texturedProgram);
    g.Enable(kDepthTest);
    g.DepthFunc(kLess);
    g.Enable(kStencilTest);
    g.StencilFunc(kAlways, 1, 255);
    g.StencilOp(kKeep, kKeep, kReplace);
    g.VertexAttribPointer(0, 4, kFloat, 0, 32, kQuad);
    g.VertexAttribPointer(1, 4, kFloat, 0, 32, kQuad + 4);
    g.DrawElements(kTriangles, 6, kUnsignedShort, kQuadIndices);
    // The triangle: where the stencil is 1, blended, in the scissor.
    g.UseProgram(colourProgram);
    g.StencilFunc(kEqual, 1, 255);
    g.StencilOp(kKeep, kKeep, kKeep);
    g.Enable(kBlend);
    g.BlendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    g.Enable(kScissorTest);
    g.Scissor(kScissor[0], kScissor[1], kScissor[2], kScissor[3]);
    g.VertexAttribPointer(0, 4, kFloat, 0, 32, kTriangle);
    g.VertexAttribPointer(1, 4, kFloat, 0, 32, kTriangle + 4);
    g.DrawElements(kTriangles, 3, kUnsignedShort, kTriangleIndices);
    std::vector<uint32_t> out(size_t(kSceneWidth) * kSceneHeight);
    g.ReadPixels(0, 0, kSceneWidth, kSceneHeight, kRGBA, kUnsignedByte, out.data());
    // As BGRA words, the read-back's order.
    for (uint32_t& p : out) p = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
    g.DeleteTextures(1, &texture);
    g.DeleteTextures(1, &colourTexture);
    g.DeleteRenderbuffers(1, &depth);
    g.DeleteFramebuffers(1, &fb);
    g.DeleteProgram(texturedProgram);
    g.DeleteProgram(colourProgram);
    return out;
}

TEST_F(GL3D, ASceneEqualsTheSameSceneDrawnDirectly) {
    make(false);
    ASSERT_TRUE(context->initialize());
    // A run asked to draw on another of the library's rasterisers must be
    // on it, or it would compare the default one a second time.
    if (const char* wanted = std::getenv("NIMBRA_TEST_GL_RENDERER")) {
        ASSERT_NE(context->renderer().find(wanted), std::string::npos) << context->renderer();
    }
    const auto drawn = driverScene(*context, owned, kVertex, kTextured, kColour);
    const auto reference = referenceScene();
    ASSERT_EQ(drawn.size(), reference.size());
    int differing = 0, stencilled = 0, background = 0;
    for (size_t i = 0; i < drawn.size(); i++) {
        differing += drawn[i] != reference[i];
        background += reference[i] == 0xFF1A334Cu;
        stencilled += reference[i] != 0xFF1A334Cu;
    }
    EXPECT_EQ(differing, 0);
    // The scene has both layers and the background in it.
    EXPECT_GT(background, 100);
    EXPECT_GT(stencilled, 100);
}

class GL3DPrograms : public vgsl::test::ShaderCoreTest {};

TEST_F(GL3DPrograms, APairThatValidatesButDoesNotLink3614) {
    std::string error;
    auto gl = GlContext::createHeadless(&error);
    ASSERT_NE(gl, nullptr) << error;
    ASSERT_TRUE(gl->makeCurrent());
    TestSurface surface(gl.get(), false);
    GLContext3D context(&surface, Context3DProfile::Baseline);
    ASSERT_TRUE(context.initialize());
    const auto v = assembleOrFail(kVertex), f = assembleOrFail(kColour);
    inCore([&] {
        auto* p = static_cast<GLProgram3D*>(context.createProgram());
        vgsl::ShaderErrorReporter reporter(toplevel, false);
        auto upload = [&] {
            return thrownText([&] {
                p->upload(v.data(), uint32_t(v.size()), f.data(), uint32_t(f.size()), toplevel, reporter);
            });
        };
        EXPECT_EQ(upload(), "");
        EXPECT_TRUE(p->isValid());
        // The driver refuses to link the translated pair.
        gl->faults.failLinks = 1;
        const std::string text = upload();
        EXPECT_NE(text.find("3614"), std::string::npos) << text;
        EXPECT_FALSE(p->isValid());
        // The next link succeeds again.
        EXPECT_EQ(upload(), "");
        p->release();
    });
}

// A pair one past the constrained profile's fragment slots is refused
// before GL sees it; the extended profile measures nothing.
TEST_F(GL3DPrograms, TheNativeLimitsHoldExceptInTheExtendedProfile) {
    std::string error;
    auto gl = GlContext::createHeadless(&error);
    ASSERT_NE(gl, nullptr) << error;
    ASSERT_TRUE(gl->makeCurrent());
    std::string fragment = "fragment";
    for (int i = 0; i < 32; i++) fragment += "\nkil v0.x";
    fragment += "\nmov t0, v0";
    for (int i = 0; i < 31; i++) fragment += "\nadd t0, t0, v0";
    fragment += "\nmov o0, t0";
    const auto v = assembleOrFail(kVertex), f = assembleOrFail(fragment);
    for (Context3DProfile profile :
         {Context3DProfile::BaselineConstrained, Context3DProfile::BaselineExtended}) {
        TestSurface surface(gl.get(), false);
        GLContext3D context(&surface, profile);
        ASSERT_TRUE(context.initialize());
        inCore([&] {
            auto* p = static_cast<GLProgram3D*>(context.createProgram());
            vgsl::ShaderErrorReporter reporter(toplevel, false);
            const std::string text = thrownText([&] {
                p->upload(v.data(), uint32_t(v.size()), f.data(), uint32_t(f.size()), toplevel, reporter);
            });
            if (profile == Context3DProfile::BaselineExtended) {
                EXPECT_EQ(text, "");
                EXPECT_TRUE(p->isValid());
            } else {
                EXPECT_NE(text.find("Detected 97 but can only support 96 for fragment program"),
                          std::string::npos)
                    << text;
                EXPECT_FALSE(p->isValid());
            }
            p->release();
        });
    }
}

} // namespace
} // namespace player::gl3dtest
