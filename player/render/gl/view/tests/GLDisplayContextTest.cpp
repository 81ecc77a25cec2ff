// The GL display contexts of a headless view on Mesa: frames cleared and
// presented through the view, the state caches and clears through the call
// recorder, the framebuffer configuration table, and the device's resize,
// reconfiguration, loss and set-up failure.
#include <algorithm>
#include <string>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/render/gl/view/tests/GLViewFixture.h"

namespace player::testing {
namespace {

TEST_F(GLViewTest, EachEngineClearsTheStageColourAndPresentsIt) {
    // A movie of its own colour for each engine, loaded over the last one:
    // the second shows its own content, not what the first left.
    const struct {
        int32_t engine;
        const char* colour;
        uint32_t pixel;
    } runs[] = {{kRenderingEngineGPU, "#336699", 0xFF336699u},
                {kRenderingEngineDirect, "#994422", 0xFF994422u}};
    for (const auto& [engine, colour, pixel] : runs) {
        load(colour, engine);
        ASSERT_NE(rootTimeline->node(), nullptr) << engine;
        StringValues sink;
        Telemetry session(&sink);
        session.start();
        player()->tracing().setTelemetry(&session);
        EXPECT_EQ(headless->drawFrame(), 1) << engine;
        player()->tracing().setTelemetry(nullptr);
        // The device's values as the device is set up.
        EXPECT_EQ(sink.valueOf(".platform.gpu.kind"), "opengles2");
        EXPECT_EQ(sink.valueOf(".platform.gpu.renderer"),
                  reinterpret_cast<const char*>(gl().GetString(hostgl::kRenderer)));
        EXPECT_NE(sink.valueOf(".platform.gpu.shadinglanguageversion"), "(none)");
        GLDisplayContext* c = context();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->renderKind(), engine == kRenderingEngineGPU ? 2 : 1);
        EXPECT_EQ(shown(0, 0), pixel) << engine;
        EXPECT_EQ(shown(63, 47), pixel) << engine;
        ViewDisplayContext::PresentedPicture picture;
        ASSERT_TRUE(c->presentedPicture(picture));
        EXPECT_EQ(picture.width, 64);
        EXPECT_EQ(picture.height, 48);
        const int32_t presents = c->presents();
        EXPECT_EQ(headless->drawFrame(), 1);
        EXPECT_EQ(c->presents(), presents + 1);
        // Retained backing is allowed and wins: the view keeps its pixels.
        EXPECT_TRUE(c->keepsContents());
        // Yet a GPU frame clears the whole screen first (full clears), so
        // the display list paints all of it each frame.
        EXPECT_EQ(c->keepsPicture(), engine != kRenderingEngineGPU);
        std::string driver;
        EXPECT_TRUE(c->describe(driver));
        EXPECT_EQ(driver.rfind("OpenGLES2,", 0), 0u);
        EXPECT_GT(driver.size(), std::string("OpenGLES2,,").size());
        headless.reset();
        dropRootTimeline();
    }
}

TEST_F(GLViewTest, ClearsOfTransparentAndColouredStages) {
    load("#336699", kRenderingEngineGPU);
    ASSERT_EQ(headless->drawFrame(), 1);
    GLDisplayContext* c = context();
    ASSERT_NE(c, nullptr);
    hostgl::GlCallRecorder recorder;
    gl().setRecorder(&recorder);
    c->clearBackground();
    headless->view()->setRenderMode(GLDisplayContext::kModeTransparent);
    c->clearBackground();
    gl().setRecorder(nullptr);
    std::vector<std::string> clears;
    for (const hostgl::GlCall& call : recorder.calls())
        if (call.name == "glClearColor") clears.push_back(call.arguments);
    EXPECT_EQ(clears, (std::vector<std::string>{"0.2, 0.4, 0.6, 1", "0, 0, 0, 0"}));
    // The window's layer is opaque: the transparent clear shows black.
    c->presentFrame();
    EXPECT_EQ(shown(10, 10), 0xFF000000u);
}

TEST_F(GLViewTest, StateCachesThroughTheRecorder) {
    load("#FFFFFF", kRenderingEngineGPU);
    ASSERT_EQ(headless->drawFrame(), 1);
    GLDisplayContext* c = context();
    ASSERT_NE(c, nullptr);
    hostgl::GlCallRecorder recorder;
    gl().setRecorder(&recorder);

    // The empty marker: the test is on, with a box of no size.
    SRECT empty;
    c->applyScissor(&empty);
    EXPECT_TRUE(c->scissorOn());
    EXPECT_TRUE(c->scissorEmpty());
    ASSERT_GE(recorder.find("glScissor"), 0);
    const std::string emptyBox = recorder.calls()[size_t(recorder.find("glScissor"))].arguments;
    EXPECT_EQ(emptyBox.substr(emptyBox.size() - 6), ", 0, 0");
    EXPECT_GE(recorder.find("glEnable"), 0);

    // The same rectangle twice: one glScissor.
    recorder.clear();
    const SRECT box{4, 20, 6, 30};
    c->applyScissor(&box);
    c->applyScissor(&box);
    EXPECT_EQ(recorder.names("glScissor"), (std::vector<std::string>{"glScissor"}));
    EXPECT_EQ(recorder.calls()[size_t(recorder.find("glScissor"))].arguments, "4, 6, 16, 24");
    // Rescaled from a logical size of half the target's.
    recorder.clear();
    c->setScissorScale(32, 24, true);
    c->invalidateStateCache();
    c->applyScissor(&box);
    EXPECT_EQ(recorder.calls()[size_t(recorder.find("glScissor"))].arguments, "8, 12, 32, 48");
    c->setScissorScale(0, 0, false);

    // The framebuffer is bound again only when it changes or is dirty.
    c->bindFramebuffer(c->windowFramebuffer());
    recorder.clear();
    c->bindFramebuffer(c->windowFramebuffer());
    c->bindFramebuffer(c->windowFramebuffer());
    EXPECT_TRUE(recorder.names("glBindFramebuffer").empty());
    c->invalidateStateCache();
    c->bindFramebuffer(c->windowFramebuffer());
    EXPECT_EQ(recorder.names("glBindFramebuffer").size(), 1u);

    // GL state reset: three texture units for direct drawing, eight else.
    recorder.clear();
    c->resetGLState();
    EXPECT_EQ(recorder.names("glActiveTexture").size(), 9u);
    EXPECT_EQ(recorder.names("glDisableVertexAttribArray").size(), 8u);
    const std::vector<std::string> tail = {"glUseProgram", "glDisable",   "glCullFace",      "glDisable",
                                           "glDepthFunc",  "glDepthMask", "glDisable",       "glStencilMask",
                                           "glDisable",    "glDisable",   "glActiveTexture", "glColorMask",
                                           "glBindBuffer", "glBindBuffer"};
    std::vector<std::string> names = recorder.names();
    ASSERT_GE(names.size(), tail.size() + 8);
    EXPECT_EQ(std::vector<std::string>(names.end() - 8 - long(tail.size()), names.end() - 8), tail);
    gl().setRecorder(nullptr);

    auto direct = makeContext(kRenderingEngineDirect, [](EAGLGpuDevice&) {});
    ASSERT_TRUE(direct->initDevice());
    gl().setRecorder(&recorder);
    recorder.clear();
    direct->resetGLState();
    gl().setRecorder(nullptr);
    EXPECT_EQ(recorder.names("glActiveTexture").size(), 4u);
    EXPECT_EQ(recorder.calls()[2].arguments, "0xDE1, 0x2800, 9728");

    // Errors: a bounded read, the first is the answer.
    EXPECT_TRUE(c->hasNoGLError());
    gl().BindTexture(0x1234, 0);
    EXPECT_EQ(c->checkGLErrors(), hostgl::kInvalidEnum);
    EXPECT_TRUE(GLDisplayContext::hasExtension("GL_A GL_B_c", "GL_B_c"));
    EXPECT_FALSE(GLDisplayContext::hasExtension("GL_A GL_B_c", "GL_B"));
}

TEST_F(GLViewTest, DriverDescriptionWithoutACurrentContext) {
    load("#FFFFFF", kRenderingEngineGPU);
    // No window target at all.
    GPUDisplayContext bare(headless->view(), 64, 48, nullptr);
    std::string text = "left over";
    EXPECT_FALSE(bare.describeDriver(text));
    EXPECT_EQ(text, "OpenGLES2,");
    EXPECT_FALSE(bare.initDevice());
    EXPECT_EQ(bare.gpuLock().lastOperation, GLDisplayContext::kLockDriver);
}

TEST_F(GLViewTest, FramebufferConfigurationChoices) {
    // quality → level, clamped to the highest.
    struct Level {
        int32_t quality, highest, level;
    };
    for (const Level& l : {Level{1, 2, 0}, Level{2, 2, 1}, Level{5, 2, 2}, Level{5, 1, 1}, Level{0, 2, 0}})
        EXPECT_EQ(antialiasLevelForQuality(l.quality, l.highest), l.level) << l.quality << " " << l.highest;

    auto config = [](int32_t r, int32_t g, int32_t b, int32_t a, int32_t depth, int32_t stencil,
                     int32_t samples, int32_t retained, int32_t index) {
        return GLConfig{r, g, b, a, r + g + b + a, depth, stencil, samples, 0, retained, index};
    };
    ConfigRules rules;
    struct Case {
        const char* what;
        std::vector<GLConfig> list;
        int32_t level;
        ConfigRules rules;
        int32_t chosen;
    };
    ConfigRules noRetained = rules;
    noRetained.allowRetainedBacking = false;
    ConfigRules withBuffers = rules;
    withBuffers.depth = 8;
    withBuffers.stencil = 8;
    const Case cases[] = {
        {"retained backing wins over colour depth",
         {config(8, 8, 8, 8, 0, 0, 0, 0, 0), config(5, 6, 5, 0, 0, 0, 0, 1, 1)},
         0,
         rules,
         1},
        {"not allowed, it is skipped",
         {config(8, 8, 8, 8, 0, 0, 0, 0, 0), config(5, 6, 5, 0, 0, 0, 0, 1, 1)},
         0,
         noRetained,
         0},
        {"less depth excess wins",
         {config(8, 8, 8, 8, 24, 8, 0, 0, 0), config(8, 8, 8, 8, 16, 8, 0, 0, 1)},
         0,
         withBuffers,
         1},
        {"ties keep the first",
         {config(8, 8, 8, 8, 24, 8, 0, 0, 0), config(8, 8, 8, 8, 24, 8, 0, 0, 1)},
         0,
         withBuffers,
         0},
        {"buffers not wanted refuse those with them",
         {config(8, 8, 8, 8, 24, 8, 0, 0, 0), config(5, 6, 5, 0, 0, 0, 0, 0, 1)},
         0,
         rules,
         1},
        {"level 0 takes no samples",
         {config(8, 8, 8, 8, 0, 0, 4, 0, 0), config(5, 6, 5, 0, 0, 0, 0, 0, 1)},
         0,
         rules,
         1},
        {"level 1 never above 4 samples",
         {config(8, 8, 8, 8, 0, 0, 8, 0, 0), config(8, 8, 8, 8, 0, 0, 4, 0, 1)},
         1,
         rules,
         1},
        {"level 1 without samples finds none", {config(8, 8, 8, 8, 0, 0, 0, 0, 0)}, 1, rules, -1},
        {"level 2 takes more samples",
         {config(8, 8, 8, 8, 0, 0, 4, 0, 0), config(8, 8, 8, 8, 0, 0, 8, 0, 1)},
         2,
         rules,
         1},
        {"an empty list", {}, 0, rules, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseConfig(c.list.data(), int32_t(c.list.size()), c.level, c.rules), c.chosen) << c.what;

    // On the window's own table: level 0 of a GPU context takes the
    // retained RGBA8 format with depth and stencil and no samples.
    load("#FFFFFF", kRenderingEngineGPU);
    ASSERT_EQ(headless->drawFrame(), 1);
    GLDisplayContext* c = context();
    ASSERT_NE(c, nullptr);
    int32_t count = 0;
    const GLConfig* formats = EAGLGpuDevice::pixelFormats(&count);
    const GLConfig& chosen = formats[c->configIndex(0)];
    EXPECT_EQ((std::vector<int32_t>{chosen.red, chosen.alpha, chosen.depthBits, chosen.samples,
                                    chosen.retainedBacking}),
              (std::vector<int32_t>{8, 8, 24, 0, 1}));
    EXPECT_FALSE(c->drawingThroughTarget());

    // A window that needs a resolve target draws through msTarget, and the
    // frame still reaches the window.
    auto resolved = makeContext(kRenderingEngineGPU, [](EAGLGpuDevice& t) { t.needsResolveTarget = 1; });
    ASSERT_TRUE(resolved->initDevice());
    EXPECT_TRUE(resolved->drawingThroughTarget());
    ASSERT_NE(resolved->msTarget(), nullptr);
    EXPECT_EQ(resolved->appliedAALevel(), 0);
    ASSERT_TRUE(resolved->beginFrame(1));
    resolved->endFrame();
    EXPECT_EQ(shown(5, 5), 0xFFFFFFFFu);
    EXPECT_NE(resolved->msTarget()->renderbuffer(GLRenderTarget::kWindowSlot), 0u);
}

TEST_F(GLViewTest, ResizeReconfigurationLossAndADrawableGone) {
    load("#336699", kRenderingEngineGPU);
    ASSERT_EQ(headless->drawFrame(), 1);
    GLDisplayContext* c = context();
    ASSERT_NE(c, nullptr);
    CountingResource resource(c);
    HeadlessGpuWindow& window = *contexts.window();
    const int32_t made = contexts.made();

    // A new size: new storage, nothing released.
    headless->client()->setSize({80, 60});
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(context(), c);
    EXPECT_EQ(c->width(), 80);
    EXPECT_EQ(window.layer().picture().width(), 80);
    EXPECT_EQ(shown(79, 59), 0xFF336699u);
    EXPECT_EQ(resource.released, 0);

    // Another colour format: a new configuration that keeps the resources.
    window.description.colorFormat = 1;
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(context(), c);
    EXPECT_EQ(resource.released, 0);
    EXPECT_EQ(player()->views().gpuEvents().deviceLosses(), 0);

    // A forced change: the device is lost and comes back, every resource
    // released and restored once.
    window.description.force = 1;
    EXPECT_EQ(headless->drawFrame(), 1);
    window.description.force = 0;
    EXPECT_EQ(context(), c);
    EXPECT_EQ(resource.released, 1);
    EXPECT_EQ(resource.restored, 1);
    EXPECT_EQ(player()->views().gpuEvents().deviceLosses(), 1);
    EXPECT_EQ(player()->views().gpuEvents().deviceRestores(), 1);
    EXPECT_EQ(shown(40, 30), 0xFF336699u);
    EXPECT_EQ(contexts.made(), made);

    // The drawable gone: no resize is asked for and the device cannot be
    // resized into it.
    window.setSurfaceAvailable(false);
    EXPECT_FALSE(c->needsResize(ViewSize{80, 60}, ViewSize{80, 60}));
    EXPECT_FALSE(c->resize(ViewSize{80, 60}, ViewSize{80, 60}));
    window.setSurfaceAvailable(true);
    resource.released = resource.restored = 0;
}

// Content played on the GPU while the window grows, widens and shrinks:
// each frame drawn after a resize is the software renderer's frame of that
// size, pixel for pixel (rectangles on whole pixels at every stage scale),
// the stage scaled and placed for the new size.
TEST_F(GLViewTest, FramesAfterAResizeAreTheSoftwareFramesOfTheNewSize) {
    loadTags(R"({"type": "background", "color": "#336699"}, )" + rectShapeTag(1, 10, 6, "#E02020") +
                 rectShapeTag(2, 20, 12, "#2040C0") + rectShapeTag(3, 4, 4, "#F0E040") +
                 R"({"type": "place", "id": 1, "depth": 1, )" + placedAt(2, 2) +
                 R"(}, {"type": "place", "id": 2, "depth": 2, )" + placedAt(40, 30) +
                 R"(}, {"type": "place", "id": 3, "depth": 3, )" + placedAt(60, 44) +
                 R"(}, {"type": "showFrame"})",
             kRenderingEngineGPU, {64, 48});
    ASSERT_EQ(headless->drawFrame(), 1);
    auto picture = [&] {
        const auto& p = contexts.window()->layer().picture();
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < p.height(); ++y)
            for (int32_t x = 0; x < p.width(); ++x) pixels.push_back(shown(x, y));
        return pixels;
    };
    // The view's next context made for engine at the current size.
    auto remake = [&](int32_t engine) {
        enterPlayer(*player(), [&] { headless->view()->destroyDisplayContext(); });
        headless->client()->engine = engine;
        ASSERT_EQ(headless->drawFrame(), 1);
        ASSERT_NE(context(), nullptr);
        ASSERT_EQ(context()->renderKind(), engine == kRenderingEngineGPU ? 2 : 1);
    };
    // Twice the stage, twice its height with bars at the sides, and back.
    for (const ViewSize size : {ViewSize{128, 96}, ViewSize{192, 96}, ViewSize{64, 48}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        GLDisplayContext* gpu = context();
        headless->client()->setSize(size);
        ASSERT_EQ(headless->drawFrame(), 1);
        ASSERT_EQ(context(), gpu);
        ASSERT_EQ(gpu->width(), size.width);
        const std::vector<uint32_t> resized = picture();
        ASSERT_EQ(resized.size(), size_t(size.width * size.height));
        remake(kRenderingEngineDirect);
        const std::vector<uint32_t> software = picture();
        EXPECT_EQ(resized, software);
        // Not a frame of the stage colour alone: the 4 x 4 square at the
        // stage's corner, at the stage's scale.
        const int32_t scale = std::min(size.width / 64, size.height / 48);
        EXPECT_EQ(std::count(software.begin(), software.end(), 0xFFF0E040u), 16 * scale * scale);
        remake(kRenderingEngineGPU);
        EXPECT_EQ(picture(), software);
    }
}

TEST_F(GLViewTest, AFailedSetUpLeavesNoContextAndTheViewTriesAgain) {
    load("#336699", kRenderingEngineDirect);
    contexts.window()->context().faults.refuseStorage = true;
    EXPECT_EQ(headless->drawFrame(), 0);
    EXPECT_EQ(headless->displayContext(), nullptr);
    EXPECT_EQ(contexts.failed(), 1);
    EXPECT_EQ(headless->drawFrame(), 0);
    EXPECT_EQ(contexts.failed(), 2);
    contexts.window()->context().faults.refuseStorage = false;
    EXPECT_EQ(headless->drawFrame(), 1);
    ASSERT_NE(context(), nullptr);
    EXPECT_EQ(shown(1, 1), 0xFF336699u);

    // Out of memory while taking storage tells the player, once per
    // condition.
    ASSERT_FALSE(player()->views().gpuEvents().outOfMemory());
    const int32_t reports = player()->views().gpuEvents().outOfMemoryReports();
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto failing = makeContext(kRenderingEngineGPU, [](EAGLGpuDevice&) {});
        contexts.window()->context().faults.outOfMemory = 1;
        EXPECT_FALSE(failing->initDevice());
        contexts.window()->context().faults.outOfMemory = 0;
    }
    EXPECT_TRUE(player()->views().gpuEvents().outOfMemory());
    EXPECT_EQ(player()->views().gpuEvents().outOfMemoryReports(), reports + 1);
}

// A receiver of a context's device events that records what it heard.
struct HeardDeviceEvents final : GpuDeviceEvents {
    void gpuDeviceLost() override { heard += "lost "; }
    void gpuDeviceRestored() override { heard += "restored "; }
    void gpuOutOfMemory() override { heard += "memory "; }
    std::string heard;
};

TEST_F(GLViewTest, AContextTellsItsDeviceEventsToItsReceiver) {
    load("#336699", kRenderingEngineGPU);
    ASSERT_EQ(headless->drawFrame(), 1);
    HeardDeviceEvents events;

    // Every out-of-memory read is told, and each context's teardown is a
    // loss; the receiver keeps the condition, so the player hears nothing
    // of it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto failing = makeContext(kRenderingEngineGPU, [](EAGLGpuDevice&) {});
        failing->setDeviceEvents(&events);
        ASSERT_EQ(failing->deviceEvents(), &events);
        gl().faults.outOfMemory = 1;
        EXPECT_FALSE(failing->initDevice());
        gl().faults.outOfMemory = 0;
    }
    EXPECT_EQ(events.heard, "memory lost memory lost ");
    EXPECT_FALSE(player()->views().gpuEvents().outOfMemory());

    // The view's context: a forced change of the drawable is a loss and a
    // restoration, in that order.
    events.heard.clear();
    context()->setDeviceEvents(&events);
    contexts.window()->description.force = 1;
    EXPECT_EQ(headless->drawFrame(), 1);
    contexts.window()->description.force = 0;
    EXPECT_EQ(events.heard, "lost restored ");
    EXPECT_EQ(player()->views().gpuEvents().deviceLosses(), 0);

    // Without a receiver of its own, a context tells its view's player.
    context()->setDeviceEvents(nullptr);
    EXPECT_EQ(context()->deviceEvents(), &player()->views().gpuEvents());
}

} // namespace
} // namespace player::testing
