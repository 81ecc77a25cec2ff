// Surfaces, blits, video textures and presents of the GL display contexts
// of a headless view on Mesa: direct drawing's frame and the quads a present
// draws of it, the lock's last-user rule, texture sizes and limits, read
// back, the scratch texture, loss, the blit programs' caches, and video
// planes sized from a frame.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/core/PlayerEntry.h"
#include "player/core/StageVideoPlanes.h"
#include "player/media/VideoCodecHost.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/media/VideoFrameStore.h"
#include "player/media/YuvFrameBuffer.h"
#include "player/render/gl/compositing/GPUTextureSource.h"
#include "player/render/gl/planes/StagePlaneTextures.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "tests/support/peer/Peer.h"

namespace player::testing {
namespace {

// The span names a telemetry session records.
struct SpanNames : TelemetryRecordSink {
    void write(const TelemetryRecord& r) override {
        if (r.kind == TelemetryRecordKind::kSpan && r.name) names.emplace_back(r.name);
    }
    uint32_t bufferLength() const override { return 1024; }
    size_t count(const std::string& name) const {
        return size_t(std::count(names.begin(), names.end(), name));
    }
    std::vector<std::string> names;
};

size_t callsNamed(const hostgl::GlCallRecorder& recorder, const char* name) {
    return recorder.names(name).size();
}

class GLSurfacesTest : public GLViewTest {
protected:
    // A drawn frame of engine's context over the stage colour.
    GLDisplayContext* ready(int32_t engine, ViewSize size = {64, 48}) {
        load("#336699", engine, size);
        if (headless->drawFrame() != 1) return nullptr;
        return context();
    }
    DirectDisplayContext* direct() { return dynamic_cast<DirectDisplayContext*>(context()); }
    // A present of the regions given as the list's painted rectangles.
    size_t quadsOfPresent(std::initializer_list<SRECT> regions) {
        DisplayList* list = headless->view()->displayList();
        list->clearScreenRegions();
        for (const SRECT& r : regions) list->screenRegions.append(r);
        hostgl::GlCallRecorder recorder;
        gl().setRecorder(&recorder);
        context()->presentFrame();
        gl().setRecorder(nullptr);
        list->clearScreenRegions();
        return callsNamed(recorder, "glDrawElements");
    }
};

TEST_F(GLSurfacesTest, DirectPresentsDrawTheDirtyRectanglesOfTheStage) {
    ASSERT_NE(ready(kRenderingEngineDirect), nullptr);
    DirectDisplayContext* c = direct();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->retainedBacking());
    DirectFrameSurface* frame = c->frameSurface();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(c->pixelSurface(), frame);
    EXPECT_EQ(frame->textureWidth(), 64);
    EXPECT_EQ(frame->textureHeight(), 64);
    // BGRA texels where the driver takes them: the frame's words go up as
    // they are and the plain copy draws them; else the copy swaps red and
    // blue.
    const std::string& extensions = c->windowTarget()->extensions();
    const bool bgra = hostgl::hasExtensionToken(extensions.c_str(), "GL_EXT_texture_format_BGRA8888") ||
                      hostgl::hasExtensionToken(extensions.c_str(), "GL_APPLE_texture_format_BGRA8888");
    EXPECT_EQ(frame->textureFormat() == hostgl::kBGRA, bgra);
    EXPECT_NE(c->blitter().builtProgram(bgra ? GLBlitter::kCopy : GLBlitter::kSwizzle), 0u);
    EXPECT_EQ(shown(5, 5), 0xFF336699u);

    EXPECT_EQ(quadsOfPresent({SRECT{2, 10, 2, 10}, SRECT{20, 40, 20, 30}}), 2u);
    EXPECT_EQ(c->quadsDrawn(), 2);
    // Only outside the stage: nothing drawn, the retained picture stays.
    EXPECT_EQ(quadsOfPresent({SRECT{100, 120, 100, 120}}), 0u);
    EXPECT_EQ(shown(5, 5), 0xFF336699u);
    EXPECT_EQ(quadsOfPresent({}), 1u);
    // A snapshot of the frame is a view of its CPU pixels.
    std::unique_ptr<BitmapSurface> snapshot(c->createSnapshot(frame, SRECT{4, 8, 4, 8}));
    ASSERT_NE(snapshot, nullptr);
    ASSERT_TRUE(snapshot->lock(nullptr, 0));
    int64_t stride = 0;
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(snapshot->pixelAddress(0, 0, stride)), 0xFF336699u);
    snapshot->unlock(0);

    // Letterboxed: a 32 × 32 stage in the 64 × 48 view is drawn whole, once.
    headless->client()->setFullScreen(true, false);
    enterPlayer(*player(), [&] { player()->views().setStageViewRect(SRECT{0, 32, 0, 32}); });
    SRECT content, stage;
    c->fitViewport(content, stage, nullptr, nullptr);
    ASSERT_FALSE(content == stage);
    EXPECT_EQ(quadsOfPresent({SRECT{2, 10, 2, 10}, SRECT{20, 30, 20, 30}}), 1u);
    headless->client()->setFullScreen(false, false);
}

TEST_F(GLSurfacesTest, ARetainedDrawableKeepsWhatLiesOutsideTheDirtyRectangles) {
    ASSERT_NE(ready(kRenderingEngineDirect), nullptr);
    DirectDisplayContext* c = direct();
    // Paint a red square into the frame and upload it, as the renderer's
    // lock and last unlock do; the present of only that rectangle clears
    // and draws only there.
    DirectFrameSurface* frame = c->frameSurface();
    const SRECT square{8, 16, 8, 16};
    ASSERT_TRUE(frame->lock(&square, 0));
    for (int32_t y = 8; y < 16; ++y) {
        int64_t stride = 0;
        auto* row = reinterpret_cast<uint32_t*>(frame->pixelAddress(8, y, stride));
        std::fill(row, row + 8, 0xFFFF0000u);
    }
    hostgl::GlCallRecorder recorder;
    gl().setRecorder(&recorder);
    frame->unlock(0);
    gl().setRecorder(nullptr);
    ASSERT_EQ(callsNamed(recorder, "glTexSubImage2D"), 1u);
    EXPECT_NE(recorder.calls()[size_t(recorder.find("glTexSubImage2D"))].arguments.find("8, 8, 8, 8"),
              std::string::npos);
    EXPECT_EQ(quadsOfPresent({square}), 1u);
    EXPECT_EQ(shown(10, 10), 0xFFFF0000u);
    EXPECT_EQ(shown(30, 30), 0xFF336699u);
    EXPECT_EQ(shown(7, 7), 0xFF336699u);

    // An unlock that discards uploads nothing.
    ASSERT_TRUE(frame->lock(&square, 0));
    recorder.clear();
    gl().setRecorder(&recorder);
    frame->unlock(1);
    gl().setRecorder(nullptr);
    EXPECT_EQ(callsNamed(recorder, "glTexSubImage2D"), 0u);

    // A drawable without retained backing keeps nothing: one whole quad
    // even for a small dirty rectangle, and the view repaints whole.
    auto bare = makeContext(kRenderingEngineDirect, [](EAGLGpuDevice& d) { d.allowRetainedBacking = 0; });
    ASSERT_TRUE(bare->initDevice());
    EXPECT_FALSE(bare->keepsContents());
}

TEST_F(GLSurfacesTest, PresentsFollowTheLocksLastUserAndTheScreen) {
    ASSERT_NE(ready(kRenderingEngineDirect), nullptr);
    GLDisplayContext* c = context();
    SpanNames spans;
    Telemetry session(&spans);
    session.start();
    session.setSpanThreshold(0); // every span, however short
    player()->tracing().setTelemetry(&session);
    hostgl::GlCallRecorder recorder;
    gl().setRecorder(&recorder);
    // Two presents in a row by the one context: the second resets nothing.
    c->presentFrame();
    c->presentFrame();
    EXPECT_FALSE(c->lastPresentResetState());
    // Another user of the lock: the next present resets GL state.
    std::string driver;
    c->describeDriver(driver); // the driver query is a user of its own
    recorder.clear();
    c->presentFrame();
    EXPECT_TRUE(c->lastPresentResetState());
    EXPECT_EQ(callsNamed(recorder, "glDisableVertexAttribArray") >= 8, true);
    EXPECT_GE(spans.count(".rend.screen"), 3u);
    EXPECT_GE(spans.count(".rend.gl.swap"), 3u);

    // Off screen: no span and no GL call.
    contexts.window()->layer().setOnScreen(false);
    spans.names.clear();
    recorder.clear();
    EXPECT_FALSE(c->presentFrame());
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_TRUE(spans.names.empty());
    contexts.window()->layer().setOnScreen(true);

    // The renderer's lock and unlock of the frame have their spans.
    spans.names.clear();
    const int32_t uploads = dynamic_cast<DirectDisplayContext*>(c)->frameSurface()->uploads();
    enterPlayer(*player(), [&] { headless->view()->displayList()->invalidateStage(); });
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(dynamic_cast<DirectDisplayContext*>(c)->frameSurface()->uploads(), uploads + 1);
    EXPECT_GE(spans.count(".rend.gl.lock"), 1u);
    EXPECT_GE(spans.count(".rend.gl.unlock"), 1u);
    gl().setRecorder(nullptr);
    player()->tracing().setTelemetry(nullptr);
}

TEST_F(GLSurfacesTest, TextureSizesLimitsAndFlags) {
    GLDisplayContext* base = ready(kRenderingEngineGPU);
    ASSERT_NE(base, nullptr);
    auto* c = dynamic_cast<GPUDisplayContext*>(base);
    ASSERT_NE(c, nullptr);
    GLWindowTarget* target = c->windowTarget();
    struct Size {
        int32_t width, height;
        bool powerOfTwo;
        int32_t textureWidth, textureHeight, flags;
    };
    for (const Size& k : {Size{100, 50, false, 128, 64, 68}, Size{100, 50, true, 128, 64, 68},
                          Size{300, 33, true, 512, 64, 68}, Size{64, 64, false, 64, 64, 4}}) {
        target->settings.needsPowerOfTwoTextures = k.powerOfTwo ? 1 : 0;
        std::unique_ptr<BitmapSurface> s(
            c->createSurface(k.width, k.height, 2, GLTextureSurface::kRenderTarget));
        auto* t = dynamic_cast<GLRenderSurface*>(s.get());
        ASSERT_NE(t, nullptr) << k.width;
        EXPECT_EQ(t->textureWidth(), k.textureWidth) << k.width << " x " << k.height;
        EXPECT_EQ(t->textureHeight(), k.textureHeight) << k.width << " x " << k.height;
        EXPECT_EQ(t->textureFlags(), k.flags) << k.width;
    }
    target->settings.needsPowerOfTwoTextures = 0;
    const int32_t largest = target->caps.maxTextureSize;
    ASSERT_GT(largest, 0);
    EXPECT_EQ(c->createSurface(largest + 1, 8, 2, 0), nullptr);
    GLTextureSurface plain(c, c, 8, largest + 1, 2, 0);
    EXPECT_FALSE(plain.restore());
    EXPECT_EQ(plain.texture(), 0u);
    // Video surfaces are made elsewhere; CPU surfaces come from the view.
    EXPECT_EQ(c->createSurface(16, 16, 2, GLTextureSurface::kVideo), nullptr);
    std::unique_ptr<BitmapSurface> cpu(c->createSurface(16, 16, 2, GLTextureSurface::kCpuOnly));
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(dynamic_cast<GLTextureSurface*>(cpu.get()), nullptr);
}

TEST_F(GLSurfacesTest, ReadBackScratchTextureAndLoss) {
    auto* c = dynamic_cast<GPUDisplayContext*>(ready(kRenderingEngineGPU));
    ASSERT_NE(c, nullptr);
    std::unique_ptr<BitmapSurface> s(c->createSurface(4, 4, 2, GLTextureSurface::kRenderTarget));
    auto* surface = dynamic_cast<GLRenderSurface*>(s.get());
    ASSERT_NE(surface, nullptr);
    // The compositing context drives render targets: setting one binds
    // nothing, the surface is bound as the compositing binds its targets.
    ASSERT_NE(c->compositingContext(), nullptr);
    ASSERT_TRUE(surface->setRenderTarget(0, nullptr));
    EXPECT_EQ(surface->heldTarget(), nullptr);
    ASSERT_TRUE(surface->bindAsTarget(nullptr, true));
    gl().ClearColor(1, 0, 0, 1);
    gl().Clear(hostgl::kColorBufferBit);
    uint8_t bytes[4] = {9, 9, 9, 9};
    ASSERT_TRUE(surface->readPixels(bytes, 4, 1, 1, 1, 1));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Done drawing: the target goes back to the pool.
    ASSERT_NE(surface->heldTarget(), nullptr);
    const size_t pooled = c->pooledTargets();
    EXPECT_TRUE(surface->finishTarget(nullptr));
    EXPECT_EQ(surface->heldTarget(), nullptr);
    EXPECT_EQ(c->pooledTargets(), pooled + 1);
    // The CPU copy a bitmap store reads is brought up to date once.
    CpuBitmapSurface copy(c, 4, 4, 2);
    ASSERT_TRUE(surface->gpuNewer());
    ASSERT_TRUE(surface->getPixelInfo(copy));
    EXPECT_FALSE(surface->gpuNewer());
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(copy.storageRow(3)), 0xFFFF0000u);
    // A snapshot of the GPU surface is read back into CPU pixels.
    std::unique_ptr<BitmapSurface> snapshot(c->createSnapshot(surface, SRECT{0, 4, 0, 4}));
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(dynamic_cast<GLTextureSurface*>(snapshot.get()), nullptr);
    PixelInfo info;
    ASSERT_TRUE(snapshot->getPixelInfo(info));
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(info.pixels), 0xFFFF0000u);
    // One without CPU pixels or a readable GPU side: no lock succeeds.
    surface->setMirrorOff(true);
    std::unique_ptr<BitmapSurface> blind(c->createSnapshot(surface, SRECT{0, 4, 0, 4}));
    ASSERT_NE(blind, nullptr);
    EXPECT_FALSE(blind->lock(nullptr, 0));
    surface->setMirrorOff(false);

    // The scratch texture only grows.
    EXPECT_NE(c->ensureScratchTexture(50, 80), 0u);
    EXPECT_NE(c->ensureScratchTexture(100, 40), 0u);
    EXPECT_EQ(c->scratchWidth(), 100);
    EXPECT_EQ(c->scratchHeight(), 80);
    EXPECT_TRUE(surface->copyToScratch(SRECT{-5, 3, 0, 99}));

    // Lost with the device: empty, and restored to nothing.
    c->releaseAll();
    EXPECT_EQ(surface->width(), 0);
    EXPECT_EQ(surface->height(), 0);
    EXPECT_EQ(surface->texture(), 0u);
    EXPECT_EQ(c->scratchTexture(), 0u);
    EXPECT_TRUE(c->restoreAll());
    EXPECT_EQ(surface->texture(), 0u);
}

TEST_F(GLSurfacesTest, BlitProgramsAndTheirCaches) {
    GLDisplayContext* c = ready(kRenderingEngineDirect);
    ASSERT_NE(c, nullptr);
    GLBlitter& blitter = c->blitter();
    const float proj[4] = {2.0f / 64, -2.0f / 48, -1, 1};
    const float quad[16] = {0, 0, 0, 0, 8, 0, 1, 0, 0, 8, 0, 1, 8, 8, 1, 1};
    hostgl::GlCallRecorder recorder;
    gl().setRecorder(&recorder);
    blitter.draw(proj, quad, nullptr, 0, false, 4);
    EXPECT_EQ(blitter.builtProgram(4), 0u);
    EXPECT_EQ(callsNamed(recorder, "glDrawElements"), 0u);
    // A fresh projection for type 12, then the same again: one upload.
    const float other[4] = {1, 1, 0, 0};
    blitter.draw(other, quad, nullptr, 0, false, 12);
    recorder.clear();
    blitter.draw(proj, quad, nullptr, 0, false, 12);
    blitter.draw(proj, quad, nullptr, 0, false, 12);
    EXPECT_EQ(callsNamed(recorder, "glUniform4f"), 1u);
    EXPECT_EQ(callsNamed(recorder, "glDrawElements"), 2u);
    // Luma offset 16: -0.0625 in the fourth column; the same matrix again
    // is not uploaded again.
    const float mat[9] = {1, 0, 1.402f, 1, -0.344f, -0.714f, 1, 1.772f, 0};
    recorder.clear();
    blitter.draw(proj, quad, mat, 16, false, GLBlitter::kLumaChroma);
    blitter.draw(proj, quad, mat, 16, false, GLBlitter::kLumaChroma);
    EXPECT_EQ(callsNamed(recorder, "glUniformMatrix4fv"), 1u);
    EXPECT_FLOAT_EQ(blitter.lastMatrix(GLBlitter::kLumaChroma)[12], -0.0625f);
    EXPECT_FLOAT_EQ(blitter.lastMatrix(GLBlitter::kLumaChroma)[13], -0.5f);
    EXPECT_FLOAT_EQ(blitter.lastMatrix(GLBlitter::kLumaChroma)[2], 1.0f); // m6
    // Buffers instead of client memory: one index buffer, made once.
    blitter.setUseBuffers(true);
    recorder.clear();
    blitter.draw(proj, quad, nullptr, 0, true, 0);
    blitter.draw(proj, quad, nullptr, 0, true, 0);
    gl().setRecorder(nullptr);
    EXPECT_EQ(callsNamed(recorder, "glBufferData"), 2u);
    EXPECT_EQ(callsNamed(recorder, "glBufferSubData"), 1u);
    EXPECT_EQ(callsNamed(recorder, "glBlendFunc"), 2u);
    // External images only where the driver names the extension.
    const bool external =
        hostgl::hasExtensionToken(c->windowTarget()->extensions().c_str(), "GL_OES_EGL_image_external");
    EXPECT_EQ(blitter.program(GLBlitter::kExternal) != 0, external);
    // After a device start every name is stale.
    blitter.forget();
    EXPECT_EQ(blitter.builtProgram(12), 0u);
    EXPECT_FALSE(blitter.useBuffers());
}

TEST_F(GLSurfacesTest, EveryBlitTextIsValidGlslOneHundred) {
    const fs::path dir = directory / "blits";
    fs::create_directories(dir);
    auto check = [&](const std::string& name, const char* text) {
        const std::string path = (dir / name).string();
        std::ofstream(path) << "#version 100\n" << text;
        const std::string command = "glslangValidator " + path + " > " + path + ".log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
    };
    check("blit.vert", GLBlitter::kVertexSource);
    int32_t built = 0;
    for (int32_t type = 0; type < GLBlitter::kTypes; ++type) {
        int32_t samplers = 0;
        const char* text = GLBlitter::fragmentSource(type, &samplers);
        if (!text) continue;
        ++built;
        check("blit" + std::to_string(type) + ".frag", text);
    }
    EXPECT_EQ(built, 8);
}

TEST_F(GLSurfacesTest, VideoPlanesArePaddedAndSizedSafely) {
    GLDisplayContext* c = ready(kRenderingEngineDirect);
    ASSERT_NE(c, nullptr);
    std::unique_ptr<VideoFrameTarget> made(c->createVideoTexture(101, 51, GLVideoTexture::kVideoFlag));
    auto* video = dynamic_cast<GLVideoTexture*>(made.get());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->programType(), 8);
    EXPECT_EQ(video->textureFlags(), 72);
    ASSERT_EQ(video->planeCount(), 2);
    const VideoPlaneRecord& luma = video->plane(0);
    const VideoPlaneRecord& chroma = video->plane(1);
    EXPECT_EQ(luma.width, 128);
    EXPECT_EQ(luma.height, 64);
    EXPECT_EQ(luma.stride, 128);
    EXPECT_EQ(chroma.width, 64);
    EXPECT_EQ(chroma.height, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(luma.pixels) % 32, 0u);
    // A frame whose bytes name their place.
    std::vector<uint8_t> y(101 * 51), cr(51 * 26), cb(51 * 26);
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7);
    for (size_t i = 0; i < cr.size(); ++i) {
        cr[i] = uint8_t(i * 3);
        cb[i] = uint8_t(i * 5 + 1);
    }
    const VideoPlaneSet frame{y.data(), cr.data(), cb.data(), nullptr, 101, 51, 0};
    video->writePlanes(frame, 0, 51);
    EXPECT_TRUE(video->hasFrame());
    EXPECT_TRUE(video->uploadPending());
    for (int32_t row : {0, 50}) {
        EXPECT_EQ(luma.pixels[row * 128 + 100], y[size_t(row * 101 + 100)]);
        EXPECT_EQ(luma.pixels[row * 128 + 101], luma.pixels[row * 128 + 100]) << row;
    }
    EXPECT_EQ(std::memcmp(luma.pixels + 51 * 128, luma.pixels + 50 * 128, 128), 0);
    EXPECT_EQ(chroma.pixels[0], cr[0]);
    EXPECT_EQ(chroma.pixels[1], cb[0]);
    EXPECT_EQ(chroma.pixels[51 * 2], chroma.pixels[50 * 2]);
    EXPECT_EQ(chroma.pixels[51 * 2 + 1], chroma.pixels[50 * 2 + 1]);
    EXPECT_EQ(std::memcmp(chroma.pixels + 26 * 128, chroma.pixels + 25 * 128, 128), 0);
    EXPECT_TRUE(video->bind(0, 2));
    EXPECT_FALSE(video->uploadPending());
    video->unbind(0);
    // One RGBA plane from now on; 24-bit rows get opaque alpha.
    ASSERT_TRUE(video->setRGBMode());
    EXPECT_EQ(video->programType(), 1);
    EXPECT_EQ(video->plane(0).stride, 128 * 4);
    std::vector<uint8_t> rgb(size_t(101) * 3 * 51, 7);
    rgb[3] = 1;
    rgb[4] = 2;
    rgb[5] = 3;
    video->copyRGB(rgb.data(), 101 * 3, true);
    EXPECT_EQ(std::vector<uint8_t>(video->plane(0).pixels + 4, video->plane(0).pixels + 8),
              (std::vector<uint8_t>{1, 2, 3, 255}));

    // A plane's provider: an error draws nothing, nothing new is drawn.
    struct Provider : GLFrameProvider {
        int32_t frameFor(SRECT&, float[9], float&, GLPlaneTextureSet*& set) override {
            set = nullptr;
            return answer;
        }
        int32_t answer = -1;
    } provider;
    GLVideoPlane plane;
    plane.provider = &provider;
    plane.redraw = 1;
    EXPECT_FALSE(c->drawVideoPlane(&plane));
    EXPECT_EQ(plane.redraw, 0);
    provider.answer = 0;
    EXPECT_TRUE(c->drawVideoPlane(&plane));
    plane.provider = nullptr;
    EXPECT_FALSE(c->drawVideoPlane(&plane)); // neither provider nor textures

    // Sizes a stream announces that no texture can have are refused, the
    // flags must name a video surface.
    const int32_t largest = c->windowTarget()->caps.maxTextureSize;
    EXPECT_EQ(c->createVideoTexture(largest + 1, 16, GLVideoTexture::kVideoFlag), nullptr);
    EXPECT_EQ(c->createVideoTexture(0x40000000, 0x40000000, GLVideoTexture::kVideoFlag), nullptr);
    EXPECT_EQ(c->createVideoTexture(64, 64, 0), nullptr);
    EXPECT_EQ(c->createVideoTexture(0, 64, GLVideoTexture::kVideoFlag), nullptr);
}

TEST_F(GLSurfacesTest, OverlayBuffersAlternateAndDrawTheirRectangles) {
    GLDisplayContext* c = ready(kRenderingEngineDirect);
    ASSERT_NE(c, nullptr);
    GLOverlayBuffer overlay(c);
    overlay.setSize(16, 16);
    // The producer fills the buffer not shown: a red square in its corner.
    int32_t rowBytes = 0;
    uint8_t* pixels = overlay.lockBuffer(SRECT{0, 8, 0, 8}, &rowBytes);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(rowBytes, 64);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            uint8_t* p = pixels + y * rowBytes + x * 4;
            p[0] = 0;   // blue
            p[1] = 0;   // green
            p[2] = 255; // red
            p[3] = 255;
        }
    const int32_t before = overlay.submitted();
    const SRECT source{0, 8, 0, 8}, destination{20, 28, 10, 18};
    overlay.submit(&source, &destination, 1);
    EXPECT_NE(overlay.submitted(), before);
    // The next lock is the other buffer.
    EXPECT_NE(overlay.lockBuffer(SRECT{0, 8, 0, 8}, &rowBytes), pixels);
    ASSERT_TRUE(c->makeCurrent());
    ASSERT_TRUE(c->bindDefaultTarget(false, nullptr, true));
    overlay.draw(2, 3, c->blitter(), c->projection());
    ASSERT_TRUE(c->windowTarget()->present());
    EXPECT_EQ(shown(22 + 4, 13 + 4), 0xFFFF0000u);
    EXPECT_EQ(shown(21, 12), 0xFF336699u);
    overlay.clearAll();
    EXPECT_EQ(overlay.count(), 0);
}

TEST_F(GLSurfacesTest, StreamTexturesTakeOnlyPicturesOfTheirOwnSize) {
    GLDisplayContext* c = ready(kRenderingEngineGPU);
    ASSERT_NE(c, nullptr);
    VideoTexture* texture = c->videoContext()->createYuvTexture();
    ASSERT_NE(texture, nullptr);
    for (auto [w, h] : {std::pair{0, 8}, {8, -1}, {32767, 8}})
        EXPECT_FALSE(texture->resize(w, h)) << w << "x" << h;
    ASSERT_TRUE(texture->resize(5, 3));
    EXPECT_EQ(texture->width(), 5);
    EXPECT_EQ(texture->height(), 3);
    std::vector<uint8_t> luma(8 * 3, 100), chroma(4 * 2, 128);
    const uint8_t* planes[4] = {luma.data(), chroma.data(), chroma.data(), nullptr};
    const uint8_t* missing[4] = {luma.data(), nullptr, chroma.data(), nullptr};
    const int32_t strides[4] = {8, 4, 4, 0}, shortLuma[4] = {4, 4, 4, 0}, shortChroma[4] = {8, 2, 4, 0};
    EXPECT_FALSE(texture->uploadPlanes(planes, strides, 6, 3));
    EXPECT_FALSE(texture->uploadPlanes(planes, strides, 5, 2));
    EXPECT_FALSE(texture->uploadPlanes(missing, strides, 5, 3));
    EXPECT_FALSE(texture->uploadPlanes(planes, shortLuma, 5, 3));
    EXPECT_FALSE(texture->uploadPlanes(planes, shortChroma, 5, 3));
    EXPECT_TRUE(texture->uploadPlanes(planes, strides, 5, 3));
    texture->dropRef();
}

TEST_F(GLSurfacesTest, VideoFrameSinksKeepTheirFrameThroughALossAndOutliveNoContext) {
    GLDisplayContext* c = ready(kRenderingEngineGPU);
    ASSERT_NE(c, nullptr);
    VideoDisplayContext* video = c->videoContext();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->kind(), 2);
    // Nothing without the video flag (a decoder drawing itself), nor for a
    // frame no texture can hold.
    const int32_t largest = c->windowTarget()->caps.maxTextureSize;
    EXPECT_EQ(video->createRgbSurface(64, 64, 0), nullptr);
    EXPECT_EQ(video->createRgbSurface(largest + 1, 16, GLVideoTexture::kVideoFlag), nullptr);
    EXPECT_EQ(video->createYuvSurface(16, largest + 1, GLVideoTexture::kVideoFlag), nullptr);

    std::unique_ptr<VideoSurface> sink(video->createRgbSurface(101, 51, GLVideoTexture::kVideoFlag));
    ASSERT_NE(sink, nullptr);
    GpuFrameSink* frames = sink->frameSink();
    auto* texture = dynamic_cast<GLVideoTexture*>(sink.get());
    ASSERT_NE(frames, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(frames->holdsFrame());
    EXPECT_FALSE(frames->bindFrame(nullptr, 0, 2));
    EXPECT_EQ(frames->textureWidth(), 128);
    EXPECT_EQ(frames->textureHeight(), 64);
    // Only a sink with an alpha plane takes alpha frames.
    EXPECT_FALSE(sink->textureValid());

    std::vector<uint8_t> luma(102 * 51, 200), cb(51 * 26, 90), cr(51 * 26, 160);
    luma[100] = 17;
    const uint8_t* planes[4] = {luma.data(), cb.data(), cr.data(), nullptr};
    const int32_t strides[3] = {102, 51, 0};
    EXPECT_FALSE(sink->deliverPlanes(planes, strides, 100, 51, 1, true));
    ASSERT_TRUE(sink->deliverPlanes(planes, strides, 101, 51, 1, true));
    EXPECT_FALSE(frames->holdsFrame()); // until committed
    sink->commit();
    EXPECT_TRUE(frames->holdsFrame());
    EXPECT_EQ(frames->frameFlags(),
              GPUTextureSource::kTwoPlanes | GPUTextureSource::kBT709 | GPUTextureSource::kFullRange);
    // Cb is the chroma texel's first byte; the spare column repeats the
    // frame's last.
    EXPECT_EQ(texture->plane(1).pixels[0], 90);
    EXPECT_EQ(texture->plane(1).pixels[1], 160);
    EXPECT_EQ(texture->plane(0).pixels[100], 17);
    EXPECT_EQ(texture->plane(0).pixels[101], 17);
    ASSERT_TRUE(frames->bindFrame(nullptr, 0, 2));

    // A lost device takes the textures; the restore makes them again from
    // the frame kept in the planes.
    c->releaseAll();
    EXPECT_EQ(texture->plane(0).texture, 0u);
    EXPECT_TRUE(c->restoreAll());
    EXPECT_NE(texture->plane(0).texture, 0u);
    EXPECT_TRUE(frames->holdsFrame());
    EXPECT_TRUE(frames->bindFrame(nullptr, 0, 2));

    std::unique_ptr<VideoSurface> alpha(video->createRgbSurface(16, 16, 0x9000));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->textureValid());
    EXPECT_EQ(alpha->frameSink()->frameFlags(),
              GPUTextureSource::kTwoPlanesAlpha | GPUTextureSource::kHasAlpha);

    // A camera's RGB frame: one plane of blue, green, red and alpha texels,
    // made opaque, the spare column and row repeating the edge; the wrong
    // size is refused and a sink that took RGB takes no YUV frame.
    std::unique_ptr<VideoSurface> rgb(video->createRgbSurface(3, 2, GLVideoTexture::kVideoFlag));
    ASSERT_NE(rgb, nullptr);
    auto* rgbTexture = dynamic_cast<GLVideoTexture*>(rgb.get());
    ASSERT_NE(rgbTexture, nullptr);
    const uint32_t words[8] = {0x00102030, 0x00405060, 0x00708090, 0, 0x11223344, 0x55667788, 0x00AABBCC, 0};
    EXPECT_FALSE(rgb->deliverRgb32(words, 4, 2, 2));
    ASSERT_TRUE(rgb->deliverRgb32(words, 4, 3, 2));
    rgb->commit();
    EXPECT_EQ(rgbTexture->layout(), 1);
    EXPECT_EQ(rgb->frameSink()->frameFlags(), GPUTextureSource::kSwizzled);
    const VideoPlaneRecord& texels = rgbTexture->plane(0);
    auto texel = [&](int32_t x, int32_t y) {
        uint32_t w;
        std::memcpy(&w, texels.pixels + ptrdiff_t(y) * texels.stride + x * 4, 4);
        return w;
    };
    EXPECT_EQ(texel(0, 0), 0xFF102030u);
    EXPECT_EQ(texel(2, 1), 0xFFAABBCCu);
    EXPECT_EQ(texel(3, 1), 0xFFAABBCCu);
    EXPECT_EQ(texel(1, 2), 0xFF667788u);
    EXPECT_TRUE(rgb->frameSink()->bindFrame(nullptr, 0, 2));
    EXPECT_FALSE(rgb->deliverPlanes(planes, strides, 3, 2, 0, false));

    // The context goes before its sinks: they are no longer valid and
    // touch nothing of it.
    headless.reset();
    EXPECT_FALSE(sink->isValid());
    EXPECT_FALSE(frames->holdsFrame());
    EXPECT_FALSE(frames->bindFrame(nullptr, 0, 2));
    EXPECT_FALSE(sink->deliverPlanes(planes, strides, 101, 51, 1, true));
}

TEST_F(GLSurfacesTest, PlaneTexturesFollowTheirFrameSize) {
    GLDisplayContext* c = ready(kRenderingEngineDirect);
    ASSERT_NE(c, nullptr);
    GLPlaneTexture plane(c, 3, 40, 20);
    ASSERT_TRUE(plane.allocate());
    EXPECT_EQ(plane.index(), 3);
    EXPECT_EQ(plane.plane(0).format, hostgl::kLuminance);
    EXPECT_EQ(plane.textureWidth(), 64);
    const uint32_t texture = plane.plane(0).texture;
    EXPECT_TRUE(plane.resize(40, 20));
    EXPECT_EQ(plane.plane(0).texture, texture);
    ASSERT_TRUE(plane.resize(100, 70));
    EXPECT_EQ(plane.textureWidth(), 128);
    EXPECT_EQ(plane.textureHeight(), 96);
    EXPECT_TRUE(plane.texturesCreated());
    // Lost with the device and made again from the planes kept.
    plane.release();
    EXPECT_FALSE(plane.texturesCreated());
    EXPECT_TRUE(plane.restore());
    EXPECT_TRUE(plane.texturesCreated());
}

TEST_F(GLSurfacesTest, StagePlaneTextureSetsWriteFramesRoundTheirSlots) {
    GLDisplayContext* c = ready(kRenderingEngineDirect);
    ASSERT_NE(c, nullptr);
    std::unique_ptr<StagePlaneTextureSet> set = c->createPlaneSet();
    std::vector<uint8_t> luma(size_t(100) * 70, 90), chroma(size_t(50) * 35, 128);
    const VideoPlaneSet small{luma.data(), chroma.data(), chroma.data(), nullptr, 40, 20, 0};
    const VideoPlaneSet large{luma.data(), chroma.data(), chroma.data(), nullptr, 100, 50, 0};
    // Frames go round the two slots; the one drawn before is free again and
    // a slot's texture of the same size is written again, not made anew.
    for (int32_t wanted : {0, 1, 0}) {
        ASSERT_TRUE(set->takeFrame(small, 40, 20));
        EXPECT_EQ(set->current, wanted);
        EXPECT_EQ(set->inUse[wanted], 1);
        EXPECT_EQ(set->inUse[1 - wanted], 0);
    }
    EXPECT_EQ(set->texturesMade(), 2);
    EXPECT_EQ(set->width, 40);
    EXPECT_EQ(set->programType(), 8);
    float u = 0, v = 0;
    set->samplingScale(u, v);
    EXPECT_FLOAT_EQ(u, 1.0f / 64);
    // Another size resizes the slot's texture.
    GLPlaneTexture* first = set->textureAt(0);
    ASSERT_TRUE(set->takeFrame(large, 100, 70));
    EXPECT_EQ(set->current, 1);
    EXPECT_EQ(set->texturesMade(), 3);
    EXPECT_EQ(set->currentTexture()->textureWidth(), 128);
    EXPECT_EQ(set->height, 70);
    EXPECT_TRUE(set->bind(0, 2));
    set->unbind(0);
    // Looking a texture up makes its slot current; clearing it empties the
    // slot, and the set has nothing to bind.
    ASSERT_TRUE(set->makeCurrent(first));
    EXPECT_EQ(set->current, 0);
    EXPECT_EQ(set->width, 40);
    set->clearTexture(first);
    EXPECT_EQ(set->textureAt(0), nullptr);
    EXPECT_EQ(set->current, -1);
    EXPECT_EQ(set->width, 0);
    EXPECT_FALSE(set->bind(0, 2));
    // A frame no texture can hold is refused and takes no slot (slot 1
    // still holds the large frame).
    const int32_t largest = c->windowTarget()->caps.maxTextureSize;
    EXPECT_FALSE(set->takeFrame(small, largest + 1, 20));
    EXPECT_EQ(set->inUse[0], 0);
    EXPECT_EQ(std::count(set->inUse, set->inUse + StagePlaneTextureSet::kMaxBuffers, 1), 1);
    EXPECT_FALSE(set->takeFrame(VideoPlaneSet{}, 40, 20));

    // The colour matrices by type and range: BT.601 at video range, BT.709
    // at full range.
    float m[9], offset = 0;
    planeColourMatrix(0, false, m, offset);
    EXPECT_NEAR(m[0], 1.164383f, 1e-5);
    EXPECT_NEAR(m[2], 1.596027f, 1e-5);
    EXPECT_NEAR(m[7], 2.017232f, 1e-5);
    EXPECT_FLOAT_EQ(offset, 16);
    planeColourMatrix(1, true, m, offset);
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_NEAR(m[2], 1.5748f, 1e-5);
    EXPECT_NEAR(m[4], -0.187324f, 1e-5);
    EXPECT_FLOAT_EQ(offset, 0);
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t lumaTexture(hostgl::GlContext& g, uint32_t format, int32_t width, int32_t height,
                     const uint8_t* data) {
    uint32_t name = 0;
    g.GenTextures(1, &name);
    g.BindTexture(hostgl::kTexture2D, name);
    for (uint32_t p : {hostgl::kTextureMinFilter, hostgl::kTextureMagFilter})
        g.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kLinear));
    for (uint32_t p : {hostgl::kTextureWrapS, hostgl::kTextureWrapT})
        g.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kClampToEdge));
    g.PixelStorei(hostgl::kUnpackAlignment, 1);
    g.TexImage2D(hostgl::kTexture2D, 0, int32_t(format), width, height, 0, format, hostgl::kUnsignedByte,
                 data);
    return name;
}

TEST_F(GLSurfacesTest, VideoFramesAreDrawnAsNumpyConvertsThem) {
    NIMBRA_REQUIRE_PEER(nimbra::test::pythonModulesPresent("numpy, PIL"), "numpy and PIL (Debian's python3)");
    constexpr int32_t w = 101, h = 51, viewHeight = 64;
    GLDisplayContext* c = ready(kRenderingEngineDirect, {128, viewHeight});
    ASSERT_NE(c, nullptr);
    const fs::path dir = directory / "video";
    const std::string script = std::string(GL_VIEW_TEST_DIR) + "/video_frames.py";
    const std::string make = "'" + nimbra::test::python3() + "' " + script + " make " +
                             std::string(NIMBRA_APP_ASSETS) + "/picture.png " + dir.string();
    ASSERT_EQ(std::system(make.c_str()), 0);
    hostgl::GlContext& g = gl();
    // What the drawable shows of the frame's rectangle, RGB rows top first.
    auto drawn = [&](const std::string& name) {
        std::vector<uint8_t> rgba(size_t(w) * h * 4), rgb(size_t(w) * h * 3);
        // The window's renderbuffer may be multisampled: it is read through
        // a resolve into one of one sample a pixel.
        int32_t window = 0;
        g.GetIntegerv(hostgl::kFramebufferBinding, &window);
        uint32_t resolved = 0, framebuffer = 0;
        g.GenRenderbuffers(1, &resolved);
        g.BindRenderbuffer(hostgl::kRenderbuffer, resolved);
        g.RenderbufferStorage(hostgl::kRenderbuffer, hostgl::kRGBA8, 128, viewHeight);
        g.GenFramebuffers(1, &framebuffer);
        g.BindFramebuffer(hostgl::kDrawFramebuffer, framebuffer);
        g.FramebufferRenderbuffer(hostgl::kDrawFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                                  resolved);
        const bool scissor = g.IsEnabled(hostgl::kScissorTest);
        g.Disable(hostgl::kScissorTest);
        g.BlitFramebuffer(0, 0, 128, viewHeight, 0, 0, 128, viewHeight, hostgl::kColorBufferBit,
                          hostgl::kNearest);
        if (scissor) g.Enable(hostgl::kScissorTest);
        g.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
        g.PixelStorei(hostgl::kPackAlignment, 1);
        g.ReadPixels(0, viewHeight - h, w, h, hostgl::kRGBA, hostgl::kUnsignedByte, rgba.data());
        g.BindFramebuffer(hostgl::kFramebuffer, uint32_t(window));
        g.DeleteFramebuffers(1, &framebuffer);
        g.DeleteRenderbuffers(1, &resolved);
        EXPECT_EQ(g.GetError(), hostgl::kNoError);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t k = 0; k < 3; ++k)
                    rgb[size_t((y * w + x) * 3 + k)] = rgba[size_t(((h - 1 - y) * w + x) * 4 + k)];
        std::ofstream(dir / ("drawn-" + name + ".raw"), std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    };
    for (const std::string range : {"limited", "full"}) {
        std::ifstream text(dir / ("matrix-" + range + ".txt"));
        float mat[9], offset = 0;
        for (float& v : mat) text >> v;
        text >> offset;
        ASSERT_TRUE(text) << range;
        const std::vector<uint8_t> y = readFile(dir / ("y-" + range + ".raw"));
        const std::vector<uint8_t> cb = readFile(dir / ("cb420-" + range + ".raw"));
        const std::vector<uint8_t> cr = readFile(dir / ("cr420-" + range + ".raw"));
        const std::vector<uint8_t> cbFull = readFile(dir / ("cb444-" + range + ".raw"));
        const std::vector<uint8_t> crFull = readFile(dir / ("cr444-" + range + ".raw"));
        ASSERT_EQ(y.size(), size_t(w * h));
        ASSERT_EQ(cb.size(), size_t(51 * 26));
        ASSERT_TRUE(c->makeCurrent());
        ASSERT_TRUE(c->bindDefaultTarget(false, nullptr, true));

        // Type 8: a 4:2:0 frame through a video texture and a plane.
        std::unique_ptr<VideoFrameTarget> made(c->createVideoTexture(w, h, GLVideoTexture::kVideoFlag));
        auto* video = dynamic_cast<GLVideoTexture*>(made.get());
        ASSERT_NE(video, nullptr);
        video->writePlanes(VideoPlaneSet{y.data(), cr.data(), cb.data(), nullptr, w, 51, 0}, 0, h);
        GLVideoPlane plane;
        plane.textures = video;
        plane.source = plane.destination = SRECT{0, w, 0, h};
        std::copy(mat, mat + 9, plane.matrix);
        plane.lumaOffset = offset;
        ASSERT_TRUE(c->drawVideoPlane(&plane));
        drawn("8-" + range);

        // Types 11 and 12: three planes, and one RGBA texture of Y, Cr, Cb.
        const float quad[16] = {0, 0, 0, 0, float(w), 0, 1, 0, 0, float(h), 0, 1, float(w), float(h), 1, 1};
        const uint32_t planes[3] = {lumaTexture(g, hostgl::kLuminance, w, h, y.data()),
                                    lumaTexture(g, hostgl::kLuminance, w, h, crFull.data()),
                                    lumaTexture(g, hostgl::kLuminance, w, h, cbFull.data())};
        for (uint32_t unit = 0; unit < 3; ++unit) {
            g.ActiveTexture(hostgl::kTexture0 + unit);
            g.BindTexture(hostgl::kTexture2D, planes[unit]);
        }
        c->blitter().draw(c->projection(), quad, mat, offset, false, GLBlitter::kThreePlanes);
        drawn("11-" + range);
        std::vector<uint8_t> packed(size_t(w) * h * 4);
        for (size_t i = 0; i < size_t(w * h); ++i) {
            packed[i * 4 + 0] = y[i];
            packed[i * 4 + 1] = crFull[i];
            packed[i * 4 + 2] = cbFull[i];
            packed[i * 4 + 3] = 255;
        }
        g.ActiveTexture(hostgl::kTexture0);
        const uint32_t rgba = lumaTexture(g, hostgl::kRGBA, w, h, packed.data());
        c->blitter().draw(c->projection(), quad, mat, offset, false, GLBlitter::kMatrixRGBA);
        drawn("12-" + range);
        g.DeleteTextures(3, planes);
        g.DeleteTextures(1, &rgba);

        // A stage plane's picture: the store keeps the frame as planes,
        // which the plane's texture set converts on the GPU under what
        // the window holds (transparent here), each chroma sample over its
        // 2 × 2 pixels; the store converts nothing itself.
        const uint8_t* framePlanes[4] = {y.data(), cb.data(), cr.data(), nullptr};
        VideoDecoderHandle decoded;
        decoded.width = w;
        decoded.height = h;
        decoded.planes = framePlanes;
        decoded.yStride = w;
        decoded.chromaStride = (w + 1) / 2;
        YuvFrameBuffer frame;
        frame.setColourParameters(0, range == "full");
        frame.reference(&decoded, w, h);
        auto* store = new VideoFrameStore();
        c->offerStagePlanes(1);
        StagePlaneSink* sink = c->planeSink(0);
        ASSERT_NE(sink, nullptr);
        sink->setPlacement(SRECT{0, w, 0, h}, SRECT{0, w, 0, h}, 1, 1, 0, 0);
        sink->showPicture(store, SRECT{0, w, 0, h});
        ASSERT_TRUE(store->takeYuv(&frame));
        c->attachPlane(0, sink);
        g.ClearColor(0, 0, 0, 0);
        g.Clear(hostgl::kColorBufferBit);
        EXPECT_TRUE(c->drawStagePlanesUnder());
        drawn("plane-" + range);
        EXPECT_EQ(store->conversions(), 0) << range;
        // A stream's frame uploaded into a texture of the context and shown
        // as the plane's surface: drawn as the store's picture is, the store
        // no longer shown.
        VideoTexture* texture = c->videoContext()->createYuvTexture();
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(texture->resize(w, h));
        texture->uploadColourMatrix(nullptr, range == "full" ? 0.0f : 16.0f, range == "full" ? 0x10 : 0);
        const int32_t textureStrides[4] = {w, (w + 1) / 2, (w + 1) / 2, 0};
        ASSERT_TRUE(texture->uploadPlanes(framePlanes, textureStrides, w, h));
        sink->showTexture(texture, PlaneColourState::of(0, range == "full"), SRECT{0, w, 0, h});
        texture->dropRef();
        g.ClearColor(0, 0, 0, 0);
        g.Clear(hostgl::kColorBufferBit);
        EXPECT_TRUE(c->drawStagePlanesUnder());
        drawn("texture-" + range);
        c->offerStagePlanes(0);
        // Whoever asks for the pixels gets them converted, once.
        ASSERT_NE(store->bitmap(), nullptr);
        ASSERT_NE(store->bitmap(), nullptr);
        EXPECT_EQ(store->conversions(), 1) << range;
        store->dropRef();
        EXPECT_EQ(c->checkGLErrors(), hostgl::kNoError) << range;
    }
    const std::string check = "'" + nimbra::test::python3() + "' " + script + " check " + dir.string();
    EXPECT_EQ(std::system(check.c_str()), 0);
}

} // namespace
} // namespace player::testing
