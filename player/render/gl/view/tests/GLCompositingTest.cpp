// The compositing context of a "gpu" display context on Mesa: its program
// texts, their build and cache, the attribute cache, frames with their
// deferred and merged clears, layers, clip levels, stencil fills, depth
// layers and blend modes, through the call recorder and read-back.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/render/gl/compositing/AffineMaps.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/ProgramText.h"
#include "player/render/gl/compositing/VertexBuffer.h"
#include "player/render/gl/device/EAGLGpuDevice.h"
#include "player/render/gl/device/HeadlessGpuWindow.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player::testing {
namespace {

int countCalls(const hostgl::GlCallRecorder& recorder, const std::string& name) {
    int n = 0;
    for (const hostgl::GlCall& c : recorder.calls()) n += c.name == name;
    return n;
}

// glslangValidator's verdict on text as a GLSL ES 1.00 shader of stage
// ("vert" or "frag"), with its log when it refuses.
::testing::AssertionResult validGlslEs100(const std::string& text, const char* stage) {
    const fs::path dir = fs::temp_directory_path() / ("nimbra-compositing-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / (std::string("shader.") + stage)).string();
    std::ofstream(path) << "#version 100\n" << text;
    const std::string log = path + ".log";
    const int status = std::system(("glslangValidator '" + path + "' > '" + log + "' 2>&1").c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(dir);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << stage << " refused:\n" << output << "\n" << text;
}

// Whether glslangValidator takes every text, each as a GLSL ES 1.00 shader
// of its stage, in one run.
bool allValidGlslEs100(const std::vector<std::pair<std::string, const char*>>& shaders) {
    const fs::path dir = fs::temp_directory_path() / ("nimbra-compositing-all-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string command = "glslangValidator";
    for (size_t i = 0; i < shaders.size(); ++i) {
        const std::string path = (dir / (std::to_string(i) + "." + shaders[i].second)).string();
        std::ofstream(path) << "#version 100\n" << shaders[i].first;
        command += " '" + path + "'";
    }
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    fs::remove_all(dir);
    return !shaders.empty() && status == 0;
}

constexpr int32_t kV = ProgramText::kVertex;
constexpr int32_t kF = ProgramText::kFragment;

ProgramText textOf(const ProgramKey& key, bool fetch) {
    ProgramFeatures features;
    features.framebufferFetch = fetch;
    ProgramText text;
    EXPECT_TRUE(writeProgramText(key, features, text));
    return text;
}

ProgramKey solid(int32_t mode, int32_t stroke = 0, const void* owner = nullptr) {
    return ProgramKey::make(ProgramKey::kSolidFill, 0, mode, owner, stroke);
}

TEST(CompositingProgramText, ExactTextsOfTheParts) {
    // A solid fill copied without blending.
    EXPECT_EQ(
        textOf(solid(0), false).source(kF),
        "precision mediump float;\nuniform vec4 u_solidColor;\nvoid main() {\nvec4 cur_color;\ncur_color = "
        "u_solidColor;\ngl_FragColor = cur_color;\n}");

    // Multiply with framebuffer fetch: the extension line before every
    // other line, the snippet before the final assignment.
    const std::string multiply = textOf(solid(3), true).source(kF);
    EXPECT_EQ(
        multiply.rfind("#extension GL_NV_shader_framebuffer_fetch : enable\nprecision mediump float;\n", 0),
        0u)
        << multiply;
    const size_t snippet =
        multiply.find("cur_color = sa * gl_LastFragColor + (da + gl_LastFragColor) * cur_color;\n");
    ASSERT_NE(snippet, std::string::npos);
    EXPECT_LT(snippet, multiply.find("gl_FragColor = cur_color;\n"));
    // Mode 0 reads no destination.
    EXPECT_EQ(textOf(solid(0), true).source(kF), textOf(solid(0), false).source(kF));

    // Without fetch only invert changes the text.
    const std::string plain = textOf(solid(0), false).source(kF);
    for (int32_t mode = 1; mode <= 15; ++mode) {
        const std::string text = textOf(solid(mode), false).source(kF);
        if (mode == 10)
            EXPECT_NE(text.find("cur_color.rgb = cur_color.aaa;\n"), std::string::npos);
        else
            EXPECT_EQ(text, plain) << mode;
    }

    // Textured triangles with derivatives take their coordinates at the
    // pixel's corner; both extension lines come before every other line.
    {
        ProgramFeatures features;
        features.framebufferFetch = features.standardDerivatives = true;
        ProgramText text;
        ASSERT_TRUE(writeProgramText(ProgramKey::make(ProgramKey::kBitmapFill,
                                                      ProgramKey::kProjective | ProgramKey::kPerVertexUVT, 3,
                                                      nullptr),
                                     features, text));
        const std::string uvt = text.source(kF);
        EXPECT_EQ(uvt.rfind("#extension GL_NV_shader_framebuffer_fetch : enable\n#extension "
                            "GL_OES_standard_derivatives : enable\nprecision mediump float;\n",
                            0),
                  0u)
            << uvt;
        EXPECT_NE(uvt.find("u_cornerStep.y * dFdy(v_texCoord)"), std::string::npos) << uvt;
    }

    // A two-plane texture without alpha in full range samples both planes.
    const ProgramText planes =
        textOf(ProgramKey::make(ProgramKey::kBitmapFill, ProgramKey::kTwoPlanes | ProgramKey::kFullRange, 1,
                                nullptr),
               false);
    using Bindings = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(planes.samplers, (Bindings{{0, "u_ytexture"}, {1, "u_uvtexture"}}));
    EXPECT_NE(
        planes.source(kF).find("cur_color.r = texture2D(u_ytexture, v_texCoord).r;\ncur_color.a = 1.0;\n"),
        std::string::npos);

    // Round joins bind the position, the normal and the two joint inputs.
    EXPECT_EQ(textOf(solid(1, ProgramKey::kRound), false).attributes,
              (Bindings{{0, "a_position"}, {1, "a_normal"}, {4, "a_angle"}, {5, "a_roundid"}}));

    // Colour transforms as key flags; alpha alone scales the whole
    // premultiplied colour.
    ColorTransform alphaOnly;
    alphaOnly.aMul = 128;
    alphaOnly.updateFlags();
    ColorTransform tinted;
    tinted.rAdd = 20;
    tinted.updateFlags();
    EXPECT_EQ(GLCompositingContext::colorTransformFlags(ColorTransform{}), 0u);
    EXPECT_EQ(GLCompositingContext::colorTransformFlags(alphaOnly), 0x2001u);
    EXPECT_EQ(GLCompositingContext::colorTransformFlags(tinted), 0x0001u);
    const std::string quad =
        textOf(ProgramKey::make(ProgramKey::kTexturedQuad, 0x2001, 1, nullptr), false).source(kF);
    EXPECT_NE(quad.find("uniform float u_alpha_scale;\n"), std::string::npos);
    EXPECT_NE(quad.find("  cur_color *= u_alpha_scale;\n"), std::string::npos);
    EXPECT_EQ(quad.find("u_ct_scale"), std::string::npos);
}

// Every key the families are built for: the fill programs over each fill
// kind, stroke kind, scale-9 form and the flags their kind takes, with
// each blend mode. Projective coordinates go with plain geometry only (a
// stroke or a scale-9 mapping gives 2D coordinates), a scale-9 mapping
// only with scale-9 positions, and the extruded joins take their tangents
// from the model transform, which scale-9 positions replace.
std::vector<ProgramKey> everyKey(const void* owner) {
    std::vector<ProgramKey> keys;
    for (int32_t mode = 0; mode <= 14; ++mode) {
        for (uint32_t family : {ProgramKey::kTexturedQuad, ProgramKey::kOffsetTriangles})
            for (uint32_t ct : {0u, 0x0001u, 0x2001u, 0x0010u, 0x2011u})
                keys.push_back(ProgramKey::make(family, ct, mode, owner));
        keys.push_back(ProgramKey::make(ProgramKey::kColoredGlyphs, 0, mode, owner));
        // The batched fills: solid ones with and without extrusion, linear
        // and radial gradients.
        for (int32_t stroke : {0, int32_t(ProgramKey::kExtruded)})
            keys.push_back(
                ProgramKey::make(ProgramKey::kSolidFill, ProgramKey::kBatched, mode, owner, stroke));
        for (int32_t gradient : {0, 1})
            keys.push_back(
                ProgramKey::make(ProgramKey::kGradientFill, ProgramKey::kBatched, mode, owner, 0, gradient));
        for (int32_t stroke = 0; stroke <= 6; ++stroke)
            for (uint32_t s9 : {0u, 0x0002u, 0x0022u}) {
                if (s9 && stroke >= ProgramKey::kMiter) continue;
                keys.push_back(ProgramKey::make(ProgramKey::kSolidFill, s9, mode, owner, stroke));
                for (int32_t gradient = 0; gradient <= 2; ++gradient)
                    keys.push_back(
                        ProgramKey::make(ProgramKey::kGradientFill, s9, mode, owner, stroke, gradient));
                const bool plain = !s9 && stroke <= 1;
                for (uint32_t coords : {0u, 0x0004u, 0x1004u}) {
                    if (coords && !plain) continue;
                    for (uint32_t planes : {0u, 0x0040u, 0x0140u, 0x0080u, 0x0180u}) {
                        if (planes && coords) continue;
                        for (uint32_t extra : {0u, 0x0008u, 0x0010u, 0x0001u, 0x2001u, 0x0019u})
                            keys.push_back(ProgramKey::make(
                                ProgramKey::kBitmapFill, s9 | coords | planes | extra, mode, owner, stroke));
                    }
                }
            }
    }
    return keys;
}

class GLCompositingTest : public GLViewTest {
protected:
    // A "gpu" stage drawn once through the view: its compositing context.
    GLCompositingContext* start(const char* background = "#336699", ViewSize size = {64, 48}) {
        load(background, kRenderingEngineGPU, size);
        EXPECT_EQ(headless->drawFrame(), 1);
        gpu = dynamic_cast<GPUDisplayContext*>(context());
        EXPECT_NE(gpu, nullptr);
        if (!gpu) return nullptr;
        EXPECT_TRUE(gpu->makeCurrent());
        return gpu->compositingContext();
    }
    void record() {
        recorder.clear();
        gl().setRecorder(&recorder);
    }
    void stopRecording() { gl().setRecorder(nullptr); }
    std::vector<std::string> argumentsOf(const std::string& name) const {
        std::vector<std::string> out;
        for (const hostgl::GlCall& call : recorder.calls())
            if (call.name == name) out.push_back(call.arguments);
        return out;
    }
    // The window's pixel (x, y from the top) after a present.
    uint32_t presented(int32_t x, int32_t y) {
        gpu->presentFrame();
        return shown(x, y);
    }

    GPUDisplayContext* gpu = nullptr;
    hostgl::GlCallRecorder recorder;
};

TEST_F(GLCompositingTest, TheRenderEntryPaintsThroughTheCompositingContext) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<IGPUCompositing*>(c), gpu->gpuInterface());
    EXPECT_EQ(gpu->pixelSurface(), gpu->screenSurface());
    EXPECT_FALSE(c->inFrame());
    EXPECT_EQ(shown(0, 0), 0xFF336699u);
    EXPECT_EQ(shown(63, 47), 0xFF336699u);
    // A stage changed again: the render entry's begin is the compositing
    // frame's clear of the whole rescaled screen.
    record();
    headless->view()->displayList()->invalidateStage();
    EXPECT_EQ(headless->drawFrame(), 1);
    stopRecording();
    EXPECT_EQ(argumentsOf("glClear"), (std::vector<std::string>{"0x4500"}));
    EXPECT_EQ(shown(32, 24), 0xFF336699u);
}

TEST_F(GLCompositingTest, EveryKeyBuildsOnMesaAndPassesTheValidator) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::pair<ProgramKey, ProgramText>> texts;
    int32_t built = 0;
    for (const ProgramKey& key : everyKey(c)) {
        ProgramText text;
        ASSERT_TRUE(writeProgramText(key, c->programFeatures(), text));
        if (!seen.insert({text.source(kV), text.source(kF)}).second) continue;
        SCOPED_TRACE(::testing::Message() << std::hex << key.family << " " << key.features);
        EXPECT_NE(c->buildFillProgram(key), nullptr);
        texts.emplace_back(key, text);
        ++built;
    }
    // Every text through one run of the validator (each file a shader of its
    // own); when it refuses one, each again alone, to name the key.
    std::vector<std::pair<std::string, const char*>> shaders;
    for (const auto& [key, text] : texts) {
        shaders.emplace_back(text.source(kV), "vert");
        shaders.emplace_back(text.source(kF), "frag");
    }
    if (!allValidGlslEs100(shaders)) {
        for (const auto& [key, text] : texts) {
            SCOPED_TRACE(::testing::Message() << std::hex << key.family << " " << key.features);
            EXPECT_TRUE(validGlslEs100(text.source(kV), "vert"));
            EXPECT_TRUE(validGlslEs100(text.source(kF), "frag"));
        }
        ADD_FAILURE() << "the validator refused a shader of the texts above";
    }
    // The distinct texts of the four families.
    EXPECT_GT(built, 300);
}

TEST_F(GLCompositingTest, ProgramCacheAndAttributeCache) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    c->releaseResources();
    EXPECT_EQ(c->programs().size(), 0u);
    EXPECT_EQ(c->programs().bucketCount(), 16u);
    for (int32_t mode = 0; mode < 8; ++mode) ASSERT_NE(c->selectProgram(solid(mode, 0, c)), nullptr);
    EXPECT_EQ(c->programs().size(), 8u);
    EXPECT_EQ(c->programs().bucketCount(), 16u);
    ASSERT_NE(c->selectProgram(solid(8, 0, c)), nullptr);
    EXPECT_EQ(c->programs().bucketCount(), 32u);
    for (int32_t mode = 0; mode <= 8; ++mode) EXPECT_NE(c->findProgram(solid(mode, 0, c)), nullptr) << mode;
    // The owner is part of the key.
    EXPECT_EQ(c->findProgram(solid(3)), nullptr);

    // Found again: nothing built, and the current program is not used again.
    const int32_t builds = c->programBuilds();
    record();
    GLProgram* again = c->selectProgram(solid(8, 0, c));
    EXPECT_EQ(again, c->currentProgram());
    EXPECT_EQ(countCalls(recorder, "glUseProgram"), 0);
    c->selectProgram(solid(3, 0, c));
    EXPECT_EQ(countCalls(recorder, "glUseProgram"), 1);
    EXPECT_EQ(c->programBuilds(), builds);

    // Two equal attribute settings issue one pointer; a state reset forgets
    // it (rectangles drawn as they come, not batched).
    c->setBatching(false);
    recorder.clear();
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    GpuRenderState state;
    GPUSolidFill fill(0xFF00FF00);
    ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
    // World units are samples: pixels times the anti-alias factor.
    const float f = float(c->antiAliasFactor());
    c->drawRect(0, 0, 10 * f, 10 * f);
    c->drawRect(20 * f, 20 * f, 30 * f, 30 * f);
    EXPECT_EQ(countCalls(recorder, "glVertexAttribPointer"), 1);
    c->resetGlState();
    ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
    c->drawRect(0, 0, 10 * f, 10 * f);
    EXPECT_EQ(countCalls(recorder, "glVertexAttribPointer"), 2);
    c->endGpuFrame();
    stopRecording();
    EXPECT_EQ(presented(5, 5), 0xFF00FF00u);
    EXPECT_EQ(presented(25, 25), 0xFF00FF00u);
    EXPECT_EQ(presented(15, 15), 0xFF000000u);
}

// The same offset, size and stride in another buffer is another array:
// each draw takes its own buffer's points.
TEST_F(GLCompositingTest, AnAttributeOffsetIntoAnotherBufferIsPointedAgain) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    c->setAntiAliasFactor(1);
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    const float first[8] = {0, 0, 10, 0, 0, 10, 10, 10}, second[8] = {20, 20, 30, 20, 20, 30, 30, 30};
    std::unique_ptr<VertexBuffer> a = c->createVertexBuffer(), b = c->createVertexBuffer();
    a->setVertices(4, 2, 4, first);
    b->setVertices(4, 2, 4, second);
    GpuRenderState state;
    GPUSolidFill fill(0xFF00FF00);
    // Drawn here, not batched: the fill's program is the GL's now.
    c->setBatching(false);
    ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
    c->applyPendingClears();
    record();
    for (VertexBuffer* buffer : {a.get(), b.get()}) {
        buffer->bind();
        c->setAttribute(0, 2, hostgl::kFloat, false, 0, nullptr);
        gl().DrawArrays(hostgl::kTriangleStrip, 0, 4);
    }
    a->unbind();
    stopRecording();
    EXPECT_EQ(countCalls(recorder, "glVertexAttribPointer"), 2);
    EXPECT_EQ(c->boundArrayBuffer(), 0u);
    c->resetGlState();
    c->endGpuFrame();
    EXPECT_EQ(presented(5, 5), 0xFF00FF00u);
    EXPECT_EQ(presented(25, 25), 0xFF00FF00u);
    EXPECT_EQ(presented(15, 15), 0xFF000000u);
}

TEST_F(GLCompositingTest, FramesAndTheirClears) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    DisplayGPULock& lock = gpu->gpuLock();

    // Nothing to paint: no frame, no lock.
    lock.lastOperation = 77;
    const SRECT empty;
    EXPECT_FALSE(c->beginGpuFrame(empty, false));
    const SRECT none[2];
    EXPECT_FALSE(c->beginGpuFrameWithClear(none, 2, 0xFFFF0000));
    EXPECT_EQ(lock.lastOperation, 77);

    // The rescaled screen with full clears: one clear of everything.
    record();
    const SRECT part{4, 20, 4, 20};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&part, 1, 0xFFFF0000));
    EXPECT_EQ(lock.lastOperation, GLDisplayContext::kLockRender);
    c->endGpuFrame();
    stopRecording();
    EXPECT_EQ(argumentsOf("glClear"), (std::vector<std::string>{"0x4500"}));
    EXPECT_EQ(argumentsOf("glClearDepthf"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(argumentsOf("glClearStencil"), (std::vector<std::string>{"255"}));
    EXPECT_EQ(presented(40, 40), 0xFFFF0000u);

    // Without full clears: the colour and depth of one rectangle merge.
    gpu->compositingSwitches_.fullClears = 0;
    record();
    ASSERT_TRUE(c->beginGpuFrameWithClear(&part, 1, 0xFF0000FF));
    EXPECT_EQ(countCalls(recorder, "glClear"), 0);
    // Depth is cleared once something draws with it.
    c->beginDepthLayer();
    c->applyPendingClears();
    c->endDepthLayer();
    EXPECT_EQ(argumentsOf("glClear"), (std::vector<std::string>{"0x4100"}));
    c->endGpuFrame();

    // Two rectangles: two scissored clears, and the scissor is back.
    const SRECT inner{6, 10, 6, 10};
    ASSERT_TRUE(c->beginGpuFrame(part, true));
    c->clearTargetRect(&inner, 0xFF00FF00);
    c->scheduleDepthClear(nullptr, 0);
    c->beginDepthLayer();
    recorder.clear();
    EXPECT_EQ(countCalls(recorder, "glClear"), 0);
    const SRECT before = gpu->scissor();
    recorder.clear();
    c->applyPendingClears();
    EXPECT_EQ(argumentsOf("glClear"), (std::vector<std::string>{"0x4000", "0x100"}));
    // GL rows: the window is 48 high.
    EXPECT_EQ(argumentsOf("glScissor"), (std::vector<std::string>{"6, 38, 4, 4", "4, 28, 16, 16"}));
    EXPECT_EQ(gpu->scissor(), before);
    EXPECT_TRUE(gpu->scissorOn());
    c->endDepthLayer();
    c->endGpuFrame();
    stopRecording();
    EXPECT_EQ(presented(8, 8), 0xFF00FF00u);
    EXPECT_EQ(presented(5, 5), 0xFF0000FFu);
    EXPECT_EQ(presented(40, 40), 0xFFFF0000u);

    // A layer popped before any draw: only its colour clear is issued.
    ASSERT_TRUE(c->beginGpuFrame(SRECT{0, 64, 0, 48}, false));
    record();
    ASSERT_TRUE(c->pushLayer(nullptr));
    EXPECT_EQ(countCalls(recorder, "glClear"), 0);
    c->popLayer(1);
    EXPECT_EQ(argumentsOf("glClear"), (std::vector<std::string>{"0x4000"}));
    c->endGpuFrame();
    stopRecording();

    // The best-fitting idle layer.
    OffscreenLayer* small = c->acquireLayer(false, 128, 128);
    small->setSize(128, 128);
    OffscreenLayer* large = c->acquireLayer(false, 1024, 1024);
    large->setSize(1024, 1024);
    c->returnLayer(large);
    c->returnLayer(small);
    OffscreenLayer* chosen = c->acquireLayer(false, 100, 100);
    EXPECT_EQ(chosen, small);
    EXPECT_EQ(chosen->width(), 128);
    c->returnLayer(chosen);
}

TEST_F(GLCompositingTest, AClearOutsideAnyScissorStaysInItsRectangle) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    // The whole screen: no scissor is pushed and the test is off.
    ASSERT_TRUE(c->beginGpuFrame(SRECT{0, 64, 0, 48}, true));
    EXPECT_FALSE(gpu->scissorOn());
    const SRECT corner{0, 8, 0, 8};
    c->clearTargetRect(&corner, 0xFFFFFFFF);
    c->applyPendingClears();
    EXPECT_FALSE(gpu->scissorOn());
    c->endGpuFrame();
    EXPECT_EQ(presented(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(presented(30, 30), 0xFF336699u);
}

TEST_F(GLCompositingTest, ClipLevelsStencilFillsAndDepthLayers) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    ASSERT_TRUE(c->beginGpuFrame(SRECT{0, 64, 0, 48}, false));
    RenderTargetState* t = c->currentTarget();
    ASSERT_NE(t, nullptr);

    // Nested masks take the bits from the top down.
    const uint32_t expected[3] = {0x40, 0x20, 0x10};
    for (int32_t level = 0; level < 3; ++level) {
        c->beginMask(SRECT{0, 64, 0, 48});
        EXPECT_TRUE(c->isCapturingMask());
        EXPECT_EQ(t->bitsWriting, expected[level]);
        c->endMask();
        EXPECT_EQ(t->bitsWriting, 0u);
    }
    EXPECT_EQ(t->bitsInEffect, 0x70u);
    EXPECT_EQ(c->clipDepth(), 3);
    c->popMask();
    EXPECT_EQ(t->bitsInEffect, 0x60u);
    EXPECT_EQ(t->levelBit, 0x20u);
    EXPECT_EQ(c->clipBit(), 0x2u);
    c->popMask();
    EXPECT_EQ(t->bitsInEffect, 0x40u);
    c->popMask();
    EXPECT_EQ(t->bitsInEffect, 0u);
    EXPECT_EQ(c->clipDepth(), 0);

    // An axis-aligned clip is a scissor alone; a turned one writes a bit.
    record();
    MATRIX scale = MATRIX::fixed(2 << 16, 0, 0, 2 << 16, 0, 0);
    c->pushClip(SRECT{0, 20, 0, 20}, &scale);
    EXPECT_EQ(countCalls(recorder, "glScissor"), 1);
    EXPECT_EQ(countCalls(recorder, "glStencilMask") + countCalls(recorder, "glStencilOp") +
                  countCalls(recorder, "glDrawArrays"),
              0);
    c->popMask();
    recorder.clear();
    MATRIX turned = MATRIX::floating(0.70710678f, 0.70710678f, -0.70710678f, 0.70710678f, 32, 0);
    c->pushClip(SRECT{0, 20, 0, 20}, &turned);
    const std::vector<std::string> ops = argumentsOf("glStencilOp");
    EXPECT_NE(std::find(ops.begin(), ops.end(), "0x1E00, 0x1E00, 0x1E01"), ops.end());
    EXPECT_EQ(countCalls(recorder, "glDrawArrays"), 1);
    EXPECT_EQ(t->bitsInEffect, 0x40u);
    c->popMask();
    stopRecording();

    // Stencil-then-cover under each fill rule.
    for (bool evenOdd : {true, false}) {
        record();
        c->beginStencilFill(evenOdd);
        EXPECT_EQ(argumentsOf("glStencilOp").back(), "0x1E00, 0x1E00, 0");
        EXPECT_EQ(argumentsOf("glStencilMask").back(), "255");
        recorder.clear();
        c->stencilFillWinding();
        if (evenOdd) {
            EXPECT_EQ(argumentsOf("glStencilOp").back(), "0x1E00, 0x1E00, 0x150A");
        } else {
            EXPECT_EQ(
                argumentsOf("glStencilOpSeparate"),
                (std::vector<std::string>{"0x404, 0x1E00, 0x1E00, 0x8507", "0x405, 0x1E00, 0x1E00, 0x8508"}));
        }
        recorder.clear();
        c->stencilFillCover();
        // The cover paints where the count is not zero and clears it there.
        EXPECT_EQ(argumentsOf("glStencilFunc").back(), "0x201, 0, 255");
        EXPECT_EQ(argumentsOf("glStencilOp").back(), "0x1E00, 0x1E00, 0");
        EXPECT_EQ(argumentsOf("glStencilMask").back(), "255");
        c->endStencilFill();
        EXPECT_EQ(countCalls(recorder, "glDisable") > 0, true);
        EXPECT_EQ(argumentsOf("glDisable").back(), "0xB90");
        stopRecording();
    }

    // Under clips the fill counts in the bits below the lowest clip bit, so
    // that a wrapping count never reaches a clip bit and the cover's test
    // fails outside the clips; under seven levels no bit is left.
    const SRECT all{0, 64, 0, 48};
    for (int32_t level = 1; level <= 7; ++level) {
        c->beginMask(all);
        c->endMask();
        record();
        const bool began = c->beginStencilFill(false);
        EXPECT_EQ(began, level < 7) << level;
        if (began) {
            const uint32_t below = (1u << (7 - level)) - 1;
            EXPECT_EQ(argumentsOf("glStencilMask").back(), std::to_string(below)) << level;
            c->stencilFillWinding();
            c->stencilFillCover();
            const uint32_t clips = 0x7Fu & ~below;
            EXPECT_EQ(argumentsOf("glStencilFunc").back(),
                      "0x201, " + std::to_string(clips) + ", " + std::to_string(clips | below))
                << level;
            c->endStencilFill();
        }
        stopRecording();
    }
    for (int32_t level = 1; level <= 7; ++level) c->popMask();
    EXPECT_EQ(t->bitsInEffect, 0u);

    // A depth layer that would reach -1 starts again near the top.
    t->currentDepth = -0.9995f;
    c->beginDepthLayer();
    EXPECT_FLOAT_EQ(t->currentDepth, 0.998f);
    EXPECT_TRUE(c->depthTestActive());
    c->endDepthLayer();
    c->endGpuFrame();
}

TEST_F(GLCompositingTest, BlendModesAndTheAntiAliasFactor) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->beginGpuFrame(SRECT{0, 64, 0, 48}, false));
    record();
    c->setBlendMode(1);
    c->setBlendMode(1);
    EXPECT_EQ(argumentsOf("glBlendFuncSeparate"), (std::vector<std::string>{"1, 0x303, 1, 0x303"}));
    EXPECT_EQ(argumentsOf("glEnable"), (std::vector<std::string>{"0xBE2"}));
    // The shader kind blends as normal, with nothing issued again.
    c->setBlendMode(15);
    EXPECT_EQ(countCalls(recorder, "glBlendFuncSeparate"), 1);
    EXPECT_TRUE(c->blendEnabled());
    recorder.clear();
    c->setBlendMode(0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].name, "glDisable");
    EXPECT_EQ(recorder.calls()[0].arguments, "0xBE2");
    recorder.clear();
    c->setBlendMode(9);
    EXPECT_EQ(argumentsOf("glBlendEquationSeparate"), (std::vector<std::string>{"0x800B, 0x8006"}));
    stopRecording();
    c->endGpuFrame();

    struct Case {
        BlendModeList list;
        int32_t defaultMode;
        int32_t mode;
    };
    BlendModeList scanLast;
    scanLast.count = 3;
    for (int i = 0; i < 3; ++i) {
        scanLast.ids[i] = uint16_t(i == 0 ? 5 : 7);
        scanLast.modes[i] = uint8_t(i == 0 ? 1 : i == 1 ? 3 : 4);
    }
    BlendModeList scanTwo = scanLast;
    scanTwo.ids[1] = scanTwo.ids[2] = 0;
    BlendModeList one;
    one.count = 1;
    one.ids[0] = 9;
    one.modes[0] = 1;
    for (const Case& k :
         {Case{scanLast, 1, 4}, Case{scanTwo, 1, 3}, Case{one, 8, 1}, Case{BlendModeList{}, 6, 6}})
        EXPECT_EQ(GLCompositingContext::resolveBlendMode(&k.list, k.defaultMode), k.mode);
    EXPECT_EQ(GLCompositingContext::resolveBlendMode(nullptr, 3), 3);
    EXPECT_TRUE(GLCompositingContext::blendNeedsLayer(&scanLast, 1, false));
    EXPECT_FALSE(GLCompositingContext::blendNeedsLayer(&one, 1, false));
    EXPECT_FALSE(GLCompositingContext::blendNeedsLayer(nullptr, 12, false));
    EXPECT_TRUE(GLCompositingContext::blendNeedsLayer(nullptr, 1, true));

    c->setAntiAliasFactor(4);
    const int32_t highest = gpu->windowTarget()->settings.maxQualityLevel;
    EXPECT_EQ(c->multisampleLevel(), std::min(2, highest));
    EXPECT_EQ(c->antiAliasShift(), 2);
    c->setAntiAliasFactor(1);
    EXPECT_EQ(c->multisampleLevel(), 0);
    EXPECT_EQ(c->antiAliasShift(), 0);
}

TEST(CompositingUniforms, ColoursMapsAndConversions) {
    float colour[4];
    GLCompositingContext::solidColorUniform(0x80FF0000, colour);
    EXPECT_NEAR(colour[0], 0.50196f, 1e-5);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_EQ(colour[2], 0.0f);
    EXPECT_NEAR(colour[3], 0.50196f, 1e-5);

    // BT.601 in video range.
    float m[9], offset[3];
    yuvToRgb(0, m, offset);
    EXPECT_EQ(std::vector<float>(offset, offset + 3), (std::vector<float>{-0.0625f, -0.5f, -0.5f}));
    EXPECT_FLOAT_EQ(m[0], 1.164383f);
    EXPECT_FLOAT_EQ(m[2], 1.596027f);
    yuvToRgb(0x480, m, offset);
    EXPECT_EQ(offset[0], 0.0f);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_FLOAT_EQ(m[2], 1.792741f);

    // Inverses, by the one inverse both renderers take: a collapsed axis gives
    // the identity, a scale its reciprocal, a turn its transpose; near-singular,
    // large and skewed maps invert to within float rounding of the exact
    // inverse, with the translation taken through the inverted linear part.
    struct Case {
        AffineMap map;
        bool invertible;
    };
    const Case cases[] = {
        {{0, 0, 0, 2, 5, 5}, false},
        {{1, 2, 2, 4, 1, 1}, false},
        {{0, 0, 0, 0, 0, 0}, false},
        {{2, 0, 0, 4, 6, 8}, true},
        {{0, 1, -1, 0, 0, 0}, true},
        {{1, 1, 1, 1.0001f, 3, -7}, true},
        {{1e-3f, 0, 0, 1e-3f, 1e4f, -2e4f}, true},
        {{4096, 0, 0, 8192, 107374.0f, -53687.0f}, true},
        {{1.5f, 0.25f, -0.5f, 2.0f, 10, -4}, true},
        {{-20, 3, 7, 0.5f, -1e3f, 250}, true},
    };
    for (const Case& k : cases) {
        const AffineMap& m = k.map;
        AffineMap r;
        const bool inverted = FMATRIX::invert(m, r) != nullptr;
        EXPECT_EQ(inverted, k.invertible) << m.a << " " << m.b << " " << m.c << " " << m.d;
        if (!k.invertible) {
            EXPECT_EQ(std::vector<float>({r.a, r.b, r.c, r.d, r.tx, r.ty}),
                      std::vector<float>({1, 0, 0, 1, 0, 0}));
            continue;
        }
        const double det = double(m.a) * m.d - double(m.b) * m.c;
        const double want[6] = {m.d / det,
                                -m.b / det,
                                -m.c / det,
                                m.a / det,
                                -(double(m.d) * m.tx - double(m.c) * m.ty) / det,
                                -(double(m.a) * m.ty - double(m.b) * m.tx) / det};
        const float got[6] = {r.a, r.b, r.c, r.d, r.tx, r.ty};
        const double linearScale =
            std::max({std::fabs(want[0]), std::fabs(want[1]), std::fabs(want[2]), std::fabs(want[3])});
        for (int i = 0; i < 6; ++i) {
            const double scale =
                i < 4 ? linearScale
                      : linearScale * std::max(std::fabs(double(m.tx)), std::fabs(double(m.ty)));
            EXPECT_NEAR(got[i], want[i], 1e-5 * scale) << "element " << i << " of " << m.a;
        }
        // The texture matrix the programs get holds exactly that inverse.
        float matrix[16];
        affineToMatrix4(r, matrix);
        EXPECT_EQ(std::vector<float>({matrix[0], matrix[1], matrix[4], matrix[5], matrix[12], matrix[13]}),
                  std::vector<float>(got, got + 6));
        const AffineMap back = concatAffine(m, r);
        for (float v : {back.a - 1, back.b, back.c, back.d - 1}) EXPECT_NEAR(v, 0.0f, 1e-2f) << m.a;
    }
    float identity[16];
    setIdentity4x4(identity);
    EXPECT_EQ(identity[0] + identity[5] + identity[10] + identity[15], 4.0f);
    EXPECT_EQ(identity[1] + identity[4] + identity[12], 0.0f);

    // Mip levels a minified fill may skip: a quarter size skips two, half
    // a quarter at shift 1 three, a magnified one none.
    EXPECT_EQ(mipLevelBias(0.25f, 0, 0, 0.25f, 0), 2);
    EXPECT_EQ(mipLevelBias(0.25f, 0, 0, 0.25f, 1), 3);
    EXPECT_EQ(mipLevelBias(2, 0, 0, 2, 0), 0);
}

TEST_F(GLCompositingTest, SolidFillsAndDrawCalls) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    c->setAntiAliasFactor(1);
    ASSERT_TRUE(c->beginGpuFrameWithClear(std::array<SRECT, 1>{SRECT{0, 64, 0, 48}}.data(), 1, 0xFF000000));
    GpuRenderState state;

    // Alpha 0 draws nothing under normal blending, but adds under add.
    GPUSolidFill clear(0x00FF0000);
    EXPECT_FALSE(c->setFill(state, 0, clear, nullptr, 0));
    GpuRenderState adding;
    adding.blends.count = 1;
    adding.blends.modes[0] = 8;
    EXPECT_TRUE(c->setFill(adding, 0, clear, nullptr, 0));

    // A scale-9 drawing sets its slices and not the model transform.
    Scale9Record grid;
    grid.inner = SRECT{10, 20, 10, 20};
    GPUSolidFill red(0xFFFF0000);
    record();
    ASSERT_TRUE(c->setFill(state, &grid, 0, red, nullptr, 1, nullptr));
    const std::vector<std::string> looked = argumentsOf("glGetUniformLocation");
    auto lookedUp = [&](const char* name) {
        return std::any_of(looked.begin(), looked.end(),
                           [&](const std::string& a) { return a.find(name) != std::string::npos; });
    };
    EXPECT_TRUE(lookedUp("\"s9_inner\""));
    EXPECT_TRUE(lookedUp("\"s9_slice\""));
    EXPECT_FALSE(lookedUp("\"u_modelTransform\""));

    // A hairline outline is a line loop, a wide one an 18-vertex strip.
    ASSERT_TRUE(c->setFill(state, 0, red, nullptr, 1));
    recorder.clear();
    c->drawRectOutline(2, 2, 30, 30, true);
    c->drawRectOutline(2, 2, 30, 30, false);
    EXPECT_EQ(argumentsOf("glDrawArrays"), (std::vector<std::string>{"2, 0, 4", "5, 0, 18"}));

    // A hairline scaled by 0.05 of the factor: 20 × 0.2 / 4 is one pixel.
    c->setAntiAliasFactor(4);
    GpuStrokeStyle style;
    style.width = 20;
    style.scaleMode = 6;
    recorder.clear();
    ASSERT_TRUE(c->setFill(state, ProgramKey::kHairline, red, &style, 1));
    EXPECT_EQ(argumentsOf("glLineWidth"), (std::vector<std::string>{"1"}));
    c->setAntiAliasFactor(1);

    // Culling by the sign of the request, none for 0.
    const float triangle[15] = {0, 0, 0, 0, 1, 20, 0, 1, 0, 1, 0, 20, 0, 1, 1};
    for (int32_t cull : {-1, 1, 0}) {
        recorder.clear();
        c->drawUvtTriangles(triangle, 3, nullptr, 0, cull);
        EXPECT_EQ(argumentsOf("glCullFace"), cull == 0
                                                 ? std::vector<std::string>{}
                                                 : std::vector<std::string>{cull < 0 ? "0x404" : "0x405"})
            << cull;
        EXPECT_EQ(argumentsOf("glDrawArrays"), (std::vector<std::string>{"4, 0, 3"}));
    }
    stopRecording();

    // A rectangle filled with a colour replaces what is there.
    EXPECT_TRUE(c->fillRectWithColor(SRECT{40, 50, 30, 40}, 0xFF112233));
    c->endGpuFrame();
    EXPECT_EQ(presented(45, 35), 0xFF112233u);
    EXPECT_EQ(presented(5, 45), 0xFF000000u);
}

GPUGradient redToBlue() {
    GPUGradient g;
    g.count = 2;
    g.ratios[0] = 0;
    g.ratios[1] = 255;
    g.colors[0] = 0xFFFF0000;
    g.colors[1] = 0xFF0000FF;
    g.hash = 0x1234;
    return g;
}

TEST(CompositingRamps, TexelsOfARedToBlueRamp) {
    uint8_t texels[1024];
    GradientRamp::buildTexels(redToBlue(), ColorTransform{}, texels);
    using Texel = std::vector<uint8_t>;
    // Opaque stops keep 255 through the premultiply.
    EXPECT_EQ(Texel(texels, texels + 4), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(Texel(texels + 4 * 128, texels + 4 * 129), (Texel{127, 0, 128, 255}));
    EXPECT_EQ(Texel(texels + 4 * 255, texels + 1024), (Texel{0, 0, 255, 255}));
    // Before the first stop and after the last the end colours hold; a
    // half-transparent stop is premultiplied.
    GPUGradient inner = redToBlue();
    inner.ratios[0] = 64;
    inner.ratios[1] = 192;
    inner.colors[1] = 0x800000FF;
    GradientRamp::buildTexels(inner, ColorTransform{}, texels);
    EXPECT_EQ(Texel(texels + 4 * 10, texels + 4 * 11), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(Texel(texels + 4 * 250, texels + 4 * 251), (Texel{0, 0, 128, 128}));
}

TEST_F(GLCompositingTest, RampsAreFoundAgainAndUploadedOnce) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const GPUGradient g = redToBlue();
    GradientRamp* plain = c->findRamp(g, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(c->findRamp(g, nullptr), plain);
    ColorTransform halfAlpha;
    halfAlpha.aMul = 128;
    halfAlpha.updateFlags();
    ColorTransform tinted;
    tinted.rAdd = 40;
    tinted.updateFlags();
    GradientRamp* faded = c->findRamp(g, &halfAlpha);
    GradientRamp* red = c->findRamp(g, &tinted);
    EXPECT_NE(faded, plain);
    EXPECT_NE(red, plain);
    EXPECT_NE(red, faded);
    EXPECT_EQ(c->ramps().size(), 3);
    EXPECT_EQ(c->findRamp(g, &halfAlpha), faded);

    // Built on the first bind only.
    record();
    ASSERT_TRUE(faded->bind(gl(), 0, 2));
    ASSERT_TRUE(faded->bind(gl(), 0, 2));
    EXPECT_EQ(countCalls(recorder, "glTexImage2D"), 1);
    EXPECT_EQ(faded->uploads(), 1);
    stopRecording();
    // The ramp at half alpha: 255 × 128 / 256, premultiplied.
    uint8_t texels[1024];
    GradientRamp::buildTexels(g, halfAlpha, texels);
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 4), (std::vector<uint8_t>{127, 0, 0, 127}));

    // Another gradient of the same home takes the slot after it, and a hit
    // moves to the front of its home run.
    GPUGradient other = g;
    other.colors[1] = 0xFF00FF00;
    GradientRamp* green = c->findRamp(other, nullptr);
    EXPECT_NE(green, plain);
    const int32_t home = RampCache::homeOf(g, ColorTransform{});
    EXPECT_EQ(c->ramps().slot(home), green);
    EXPECT_EQ(c->findRamp(g, nullptr), plain);
    EXPECT_EQ(c->ramps().slot(home), plain);
    EXPECT_EQ(c->ramps().slot((home + 1) % RampCache::kSlots), green);

    c->releaseResources();
    EXPECT_EQ(c->ramps().size(), 0);
}

// The ramp cache's policy follows the device's class: a class 3 device
// (its vendor "Qualcomm") keeps every ramp it made, chained per home slot;
// any other device reuses the ramps of a home run once the slots are full.
TEST(CompositingRamps, TheDeviceClassChoosesWhetherRampsAreKept) {
    struct Case {
        const char* profile;
        int32_t deviceClass;
        bool keepsAll;
    } cases[] = {{R"({"vendor": "Qualcomm"})", 3, true}, {R"({"vendor": "Mesa"})", 1, false}};
    for (const Case& k : cases) {
        std::string error;
        auto profile = hostgl::GlDeviceProfile::fromJson(k.profile, &error);
        ASSERT_TRUE(profile) << error;
        auto window = HeadlessGpuWindow::create(64, 48, &error, *profile);
        ASSERT_NE(window, nullptr) << error;
        GPUDisplayContext context(nullptr, 64, 48, std::make_unique<EAGLGpuDevice>(window.get()));
        ASSERT_TRUE(context.initDevice() && context.makeCurrent()) << k.profile;
        GLCompositingContext* c = context.compositing();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(context.compositingSwitches().deviceClass, k.deviceClass) << k.profile;
        // More gradients of one home than there are slots; the one before
        // the last is drawn (its texture built), then the last is made.
        GPUGradient g = redToBlue();
        constexpr uint32_t kMade = RampCache::kSlots + 88;
        uint32_t built = 0;
        for (uint32_t i = 0; i < kMade; ++i) {
            g.colors[1] = 0xFF000000u | i;
            GradientRamp* r = c->findRamp(g, nullptr);
            ASSERT_NE(r, nullptr);
            if (i == kMade - 2) {
                ASSERT_TRUE(r->bind(window->context(), 0, 2));
                built = r->texture();
            }
        }
        EXPECT_EQ(c->ramps().size(), k.keepsAll ? int32_t(kMade) : RampCache::kSlots) << k.profile;
        // Kept, its ramp is found again with its texture; reused, the ramp
        // gets the texture built for it back: neither builds it again.
        g.colors[1] = 0xFF000000u | (kMade - 2);
        GradientRamp* again = c->findRamp(g, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->dirty()) << k.profile;
        EXPECT_EQ(again->texture(), built) << k.profile;
        const int32_t uploads = again->uploads();
        ASSERT_TRUE(again->bind(window->context(), 0, 2));
        EXPECT_EQ(again->uploads(), uploads) << k.profile;
        c->releaseResources();
    }
}

// Textures of reused ramps are kept by their stops up to a bound: past it
// the least recently kept goes (deleted by the context) and its gradient is
// built again, while one kept since comes back without an upload.
TEST_F(GLCompositingTest, KeptRampTexturesAreBounded) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    GPUGradient g = redToBlue();
    auto made = [&](uint32_t i) {
        g.colors[1] = 0xFF000000u | i;
        return c->findRamp(g, nullptr);
    };
    // Every slot taken by one home, then each gradient after them reuses
    // its home slot, keeping the texture built before it.
    constexpr uint32_t kMade = RampCache::kSlots + RampCache::kKeptTextures + 2;
    for (uint32_t i = 0; i < kMade; ++i) {
        GradientRamp* r = made(i);
        ASSERT_TRUE(r && r->bind(gl(), 0, 2)) << i;
    }
    EXPECT_EQ(c->ramps().size(), RampCache::kSlots);
    EXPECT_EQ(c->ramps().keptTextures(), RampCache::kKeptTextures);
    // The first two textures kept (of gradients 511 and 512) were let go;
    // each gradient found keeps one more and lets the oldest go (513, then
    // 514), and 515's is still kept.
    record();
    GradientRamp* dropped = made(RampCache::kSlots - 1);
    EXPECT_TRUE(dropped->dirty());
    ASSERT_TRUE(dropped->bind(gl(), 0, 2));
    GradientRamp* kept = made(RampCache::kSlots + 3);
    EXPECT_FALSE(kept->dirty());
    ASSERT_TRUE(kept->bind(gl(), 0, 2));
    EXPECT_EQ(countCalls(recorder, "glTexImage2D"), 1);
    stopRecording();
    // 515's texture is its ramp's again.
    EXPECT_EQ(c->ramps().keptTextures(), RampCache::kKeptTextures - 1);
    c->releaseResources();
    EXPECT_EQ(c->ramps().keptTextures(), 0);
}

// A ramp the cache reuses for another gradient while the frame's earlier
// draws still sample it is rebuilt into a texture of its own: the GL never
// has to wait for those draws before the upload, and each draw keeps its
// own colours.
TEST_F(GLCompositingTest, ARampRebuiltInAFrameLeavesTheTextureItsDrawsRead) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    c->setAntiAliasFactor(1);
    // Each rectangle drawn as it comes.
    c->setBatching(false);
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    GpuRenderState state;
    GPUGradientFill first;
    first.gradient = redToBlue();
    first.matrix = FMATRIX{64.0f / 32768, 0, 0, 24.0f / 32768, 32, 12};
    ASSERT_TRUE(c->setFill(state, 0, first, nullptr, 1));
    c->drawRect(0, 0, 64, 24);
    GradientRamp* ramp = c->findRamp(first.gradient, nullptr);
    ASSERT_NE(ramp, nullptr);
    const uint32_t drawnFrom = ramp->texture();
    ASSERT_NE(drawnFrom, 0u);
    // A gradient of the next home takes the next slot, so another gradient
    // of the first home reuses the drawn ramp.
    GPUGradient neighbour = first.gradient;
    neighbour.hash += 1;
    ASSERT_NE(c->findRamp(neighbour, nullptr), ramp);
    GPUGradientFill second = first;
    second.matrix.ty = 36;
    second.gradient.colors[1] = 0xFF00FF00;
    record();
    ASSERT_TRUE(c->setFill(state, 0, second, nullptr, 1));
    c->drawRect(0, 24, 64, 48);
    stopRecording();
    ASSERT_TRUE(ramp->matches(second.gradient, ColorTransform{}));
    EXPECT_EQ(countCalls(recorder, "glTexImage2D"), 1);
    // The drawn texture is kept for its gradient.
    EXPECT_EQ(countCalls(recorder, "glDeleteTextures"), 0);
    EXPECT_EQ(c->ramps().keptTextures(), 1);
    const std::string drawnName = ", " + std::to_string(drawnFrom);
    for (const std::string& bound : argumentsOf("glBindTexture"))
        EXPECT_NE(bound.substr(bound.find(',')), drawnName) << "an upload into the texture drawn from";
    c->endGpuFrame();
    // The upper half from the first ramp, the lower from the second, at
    // one column.
    uint8_t texels[2][1024];
    GradientRamp::buildTexels(first.gradient, ColorTransform{}, texels[0]);
    GradientRamp::buildTexels(second.gradient, ColorTransform{}, texels[1]);
    gpu->presentFrame();
    for (int32_t half = 0; half < 2; ++half) {
        const uint32_t pixel = shown(2, 6 + 24 * half);
        const uint8_t* expected = texels[half] + 4 * 10;
        for (int32_t channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int32_t((pixel >> (16 - 8 * channel)) & 0xFF), expected[channel], 3)
                << "half " << half << " channel " << channel;
    }
}

// Batched gradient fills sample rows of one ramp texture. More gradients
// in one frame than it has rows; steady frames of as many as it has; then
// a frame whose first gradient is new, so that each gradient takes the row
// the next one had in the frame before, whose kept run answers only where
// a row holds this frame's gradient: every pixel has its own gradient's
// colour, as drawing each fill as it comes paints it.
TEST_F(GLCompositingTest, RampRowsTakenAndGivenBackBetweenFramesKeepEachFillsColours) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    c->setAntiAliasFactor(1);
    const SRECT whole{0, 64, 0, 48};
    constexpr int32_t kFills = RampAtlas::kRamps + 100;
    ASSERT_LE(kFills, 64 * 48);
    // One pixel each, of one colour from end to end, distinct.
    auto colourOf = [](int32_t i) {
        return 0xFF000000u | uint32_t(i & 0xFF) << 16 | uint32_t(40 + 50 * (i >> 8)) << 8 | 0x60u;
    };
    auto frame = [&](int32_t first, int32_t count, bool batching) {
        c->setBatching(batching);
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        GpuRenderState state;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t x = k % 64, y = k / 64;
            GPUGradientFill fill;
            fill.gradient.count = 2;
            fill.gradient.ratios[1] = 255;
            fill.gradient.colors[0] = fill.gradient.colors[1] = colourOf(first + k);
            fill.gradient.updateKey();
            fill.matrix = FMATRIX{1.0f / 32768, 0, 0, 1.0f / 32768, float(x) + 0.5f, float(y) + 0.5f};
            EXPECT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
            c->drawRect(float(x), float(y), float(x + 1), float(y + 1));
        }
        c->endGpuFrame();
        gpu->presentFrame();
        std::vector<uint32_t> pixels;
        for (int32_t k = 0; k < count; ++k) pixels.push_back(shown(k % 64, k / 64));
        return pixels;
    };
    auto expected = [&](int32_t first, int32_t count) {
        std::vector<uint32_t> pixels;
        for (int32_t k = 0; k < count; ++k) pixels.push_back(colourOf(first + k));
        return pixels;
    };
    // Every row taken: the rows the batch already samples are not written,
    // the batch goes first.
    const int64_t drawn = c->batchesDrawn();
    EXPECT_EQ(frame(0, kFills, true), expected(0, kFills));
    EXPECT_GE(c->batchesDrawn() - drawn, 2);
    EXPECT_EQ(c->rampAtlas().ramps(0), RampAtlas::kRamps);
    // Steady frames of as many gradients as rows: nothing uploaded, every
    // draw kept.
    EXPECT_EQ(frame(1, RampAtlas::kRamps, true), expected(1, RampAtlas::kRamps));
    const int32_t uploads = c->rampAtlas().uploads();
    const int64_t kept = c->keptDraws();
    EXPECT_EQ(frame(1, RampAtlas::kRamps, true), expected(1, RampAtlas::kRamps));
    EXPECT_EQ(c->rampAtlas().uploads(), uploads);
    EXPECT_EQ(c->keptDraws() - kept, RampAtlas::kRamps);
    // A new gradient first: every row is written again.
    EXPECT_EQ(frame(0, RampAtlas::kRamps, true), expected(0, RampAtlas::kRamps));
    EXPECT_EQ(c->rampAtlas().uploads() - uploads, RampAtlas::kRamps);
    EXPECT_EQ(frame(0, RampAtlas::kRamps, true), frame(0, RampAtlas::kRamps, false));
    EXPECT_EQ(frame(0, RampAtlas::kRamps, true), expected(0, RampAtlas::kRamps));
    // A gradient selected for a batch and drawn the plain way (a unit quad
    // is never batched) samples a ramp texture of its own, not the rows.
    for (const bool batching : {true, false}) {
        c->setBatching(batching);
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        GPUGradientFill fill;
        fill.gradient.count = 2;
        fill.gradient.ratios[1] = 255;
        fill.gradient.colors[0] = fill.gradient.colors[1] = colourOf(700);
        fill.gradient.updateKey();
        fill.matrix = FMATRIX{1.0f / 32768, 0, 0, 1.0f / 32768, 0.5f, 0.5f};
        GpuRenderState state;
        ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
        EXPECT_TRUE(c->drawUnitQuad());
        c->endGpuFrame();
        gpu->presentFrame();
        EXPECT_EQ(shown(0, 0), colourOf(700)) << batching;
    }
    // Released (as when the device is lost), the rows go with the texture.
    c->releaseResources();
    EXPECT_EQ(c->rampAtlas().ramps(0), 0);
}

TEST_F(GLCompositingTest, LinearGradientFillsSampleTheirRamp) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    c->setAntiAliasFactor(1);
    const SRECT whole{0, 64, 0, 48};
    // Across the whole target: the gradient square's x from 0 to 64.
    GPUGradientFill fill;
    fill.gradient = redToBlue();
    fill.matrix = FMATRIX{64.0f / 32768, 0, 0, 48.0f / 32768, 32, 24};
    // Collapsed vertically (b = c = d = 0): still drawn, with d = 1.
    GPUGradientFill flat = fill;
    flat.matrix.d = 0;
    const AffineMap collapsed = GLCompositingContext::gradientMap(flat, MATRIX::identity(), false);
    EXPECT_EQ(collapsed.d, 1.0f);
    uint8_t texels[1024];
    GradientRamp::buildTexels(fill.gradient, ColorTransform{}, texels);
    for (const GPUGradientFill* f : {&fill, &flat}) {
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        GpuRenderState state;
        ASSERT_TRUE(c->setFill(state, 0, *f, nullptr, 1));
        c->drawRect(0, 0, 64, 48);
        c->endGpuFrame();
        for (int32_t x : {0, 9, 31, 40, 63}) {
            // Linear filtering between the two texels about the pixel's
            // centre.
            const float t = std::clamp((float(x) + 0.5f) / 64.0f * 256.0f - 0.5f, 0.0f, 255.0f);
            const int32_t i = int32_t(t);
            const float w = t - float(i);
            const int32_t j = std::min(i + 1, 255);
            const uint32_t shown = presented(x, 20);
            for (int32_t channel : {0, 2}) {
                const float expected =
                    float(texels[4 * i + channel]) * (1 - w) + float(texels[4 * j + channel]) * w;
                const int32_t got = int32_t((shown >> (channel == 0 ? 16 : 0)) & 0xFF);
                EXPECT_NEAR(float(got), expected, 2.0f) << "x " << x << " channel " << channel;
            }
        }
    }
}

TEST_F(GLCompositingTest, AThreeRectangleClearLimitsWhatFollows) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    c->setAntiAliasFactor(1);
    const SRECT rects[3] = {{0, 10, 0, 10}, {20, 30, 0, 10}, {40, 50, 30, 40}};
    record();
    ASSERT_TRUE(c->beginGpuFrameWithClear(rects, 3, 0xFF00FF00));
    // The rectangles are drawn in the clear colour while writing the first
    // clip bit; the mask stays open for the frame.
    EXPECT_TRUE(c->multiRectClear());
    EXPECT_EQ(c->clipDepth(), 1);
    EXPECT_EQ(countCalls(recorder, "glDrawArrays"), 3);
    EXPECT_EQ(c->currentTarget()->bitsInEffect, 0x40u);
    stopRecording();
    // A draw over everything lands only inside them.
    GpuRenderState state;
    GPUSolidFill white(0xFFFFFFFF);
    ASSERT_TRUE(c->setFill(state, 0, white, nullptr, 1));
    c->drawRect(0, 0, 64, 48);
    c->endGpuFrame();
    EXPECT_EQ(c->clipDepth(), 0);
    EXPECT_EQ(presented(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(presented(25, 5), 0xFFFFFFFFu);
    EXPECT_EQ(presented(45, 35), 0xFFFFFFFFu);
    // Outside, the union's scissor and the stencil kept the last frame.
    EXPECT_EQ(presented(15, 5), 0xFF336699u);
    EXPECT_EQ(presented(45, 20), 0xFF336699u);
    EXPECT_EQ(presented(60, 45), 0xFF336699u);
}

TEST_F(GLCompositingTest, ASecondIdenticalFrameBuildsNoProgram) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    headless->view()->displayList()->setRedrawRegionOutlines(true, 0xFF0000);
    player()->setShowRedrawRegions(true);
    for (int32_t frame = 0; frame < 2; ++frame) {
        headless->view()->displayList()->invalidateStage();
        const int32_t builds = c->programBuilds();
        ASSERT_EQ(headless->drawFrame(), 1);
        if (frame == 1) {
            EXPECT_EQ(c->programBuilds(), builds);
        }
    }
    EXPECT_EQ(shown(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shown(32, 24), 0xFF336699u);
}

TEST_F(GLCompositingTest, LayersCompositeAsTheSoftwareBlendKinds) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    c->setAntiAliasFactor(1);
    const uint32_t background = 0xFF336699, source = 0xC0A06020;
    // The layer holds the source premultiplied.
    float premultiplied[4];
    GLCompositingContext::solidColorUniform(source, premultiplied);
    const WidePixel src{uint16_t(std::lround(premultiplied[2] * 255)),
                        uint16_t(std::lround(premultiplied[1] * 255)),
                        uint16_t(std::lround(premultiplied[0] * 255)), uint16_t(source >> 24)};
    const WidePixel dst{0x99, 0x66, 0x33, 0xFF};
    // The kinds GL blending only approximates are reported, not asserted.
    for (int32_t kind : {1, 2, 3, 8, 9, 10, 11, 12, 4, 5, 6, 13, 14}) {
        const bool exact = kind <= 3 || (kind >= 8 && kind <= 12);
        const SRECT whole{0, 64, 0, 48};
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, background));
        ASSERT_TRUE(c->pushLayer(nullptr));
        GpuRenderState state;
        GPUSolidFill fill(source);
        // Copied into the layer as it is.
        fill.translucent = 0;
        ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 0));
        c->drawRect(10, 10, 30, 30);
        c->popLayer(kind);
        c->endGpuFrame();
        const WidePixel want = blendPixel(src, dst, uint8_t(kind), nullptr);
        const uint32_t got = presented(20, 20);
        if (!exact) {
            const int32_t difference = std::max({std::abs(int32_t((got >> 16) & 0xFF) - int32_t(want.r)),
                                                 std::abs(int32_t((got >> 8) & 0xFF) - int32_t(want.g)),
                                                 std::abs(int32_t(got & 0xFF) - int32_t(want.b))});
            std::printf("blend kind %d without framebuffer fetch: largest difference %d\n", kind, difference);
            continue;
        }
        EXPECT_NEAR(int32_t((got >> 16) & 0xFF), int32_t(want.r), 2) << "kind " << kind;
        EXPECT_NEAR(int32_t((got >> 8) & 0xFF), int32_t(want.g), 2) << "kind " << kind;
        EXPECT_NEAR(int32_t(got & 0xFF), int32_t(want.b), 2) << "kind " << kind;
        // Where the layer holds nothing the background stays for the kinds
        // that keep the destination under a transparent source.
        if (kind != 11) {
            EXPECT_EQ(presented(50, 40), background) << "kind " << kind;
        }
    }
}

TEST_F(GLCompositingTest, MasksAndATurnedClipLimitWhatIsDrawn) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    c->setAntiAliasFactor(1);
    const SRECT whole{0, 64, 0, 48};
    GpuRenderState state;
    GPUSolidFill white(0xFFFFFFFF), red(0xFFFF0000);
    auto mask = [&](float x0, float x1) {
        c->beginMask(whole);
        ASSERT_TRUE(c->setFill(state, 0, red, nullptr, 1));
        c->drawRect(x0, 0, x1, 48);
        c->endMask();
    };
    auto cover = [&](const GPUSolidFill& fill) {
        ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
        c->drawRect(0, 0, 64, 48);
    };
    // Inside both masks.
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    mask(0, 40);
    mask(20, 64);
    cover(white);
    c->popMask();
    c->popMask();
    c->endGpuFrame();
    EXPECT_EQ(presented(30, 10), 0xFFFFFFFFu);
    EXPECT_EQ(presented(10, 10), 0xFF000000u);
    EXPECT_EQ(presented(50, 10), 0xFF000000u);
    // The outer mask alone once the inner one closes.
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    mask(0, 40);
    mask(20, 64);
    c->popMask();
    cover(red);
    c->popMask();
    c->endGpuFrame();
    EXPECT_EQ(presented(10, 10), 0xFFFF0000u);
    EXPECT_EQ(presented(30, 10), 0xFFFF0000u);
    EXPECT_EQ(presented(50, 10), 0xFF000000u);

    // A square turned by 45 degrees about the centre: a diamond, inside
    // the scissor of its bounds.
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    const MATRIX turned = MATRIX::floating(0.70710678f, 0.70710678f, -0.70710678f, 0.70710678f, 32, 24);
    c->pushClip(SRECT{-10, 10, -10, 10}, &turned);
    cover(white);
    c->popMask();
    c->endGpuFrame();
    EXPECT_EQ(presented(32, 24), 0xFFFFFFFFu);
    EXPECT_EQ(presented(44, 24), 0xFFFFFFFFu);
    EXPECT_EQ(presented(32, 13), 0xFFFFFFFFu);
    // Inside the bounds, outside the diamond.
    EXPECT_EQ(presented(41, 33), 0xFF000000u);
    EXPECT_EQ(presented(23, 15), 0xFF000000u);
    // Outside the bounds.
    EXPECT_EQ(presented(5, 5), 0xFF000000u);
}

} // namespace
} // namespace player::testing
