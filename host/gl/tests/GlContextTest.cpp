// A headless context over Mesa's software rasterizer: layers taking
// storage, presents read back into the picture and the memory surface,
// poisoning, the recorder, faults and the entry points of profiles.
#include <gtest/gtest.h>

#include "host/gl/DrawableLayer.h"
#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "host/uikit/PresentationSurface.h"

namespace hostgl {
namespace {

std::unique_ptr<GlContext> makeContext(GlDeviceProfile profile = GlDeviceProfile::mesa()) {
    std::string error;
    auto c = GlContext::createHeadless(&error, nullptr, std::move(profile));
    EXPECT_NE(c, nullptr) << error;
    return c;
}

// A renderbuffer bound with storage from layer, attached to a framebuffer.
struct Drawable {
    uint32_t renderbuffer = 0, framebuffer = 0;
    bool attach(GlContext& gl, DrawableLayer& layer) {
        gl.GenRenderbuffers(1, &renderbuffer);
        gl.BindRenderbuffer(kRenderbuffer, renderbuffer);
        if (!gl.renderbufferStorageFromLayer(kRenderbuffer, &layer)) return false;
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(kFramebuffer, framebuffer);
        gl.FramebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, renderbuffer);
        return gl.CheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
    }
};

void clearTo(GlContext& gl, float r, float g, float b, float a) {
    gl.ClearColor(r, g, b, a);
    gl.Clear(kColorBufferBit);
}

TEST(GlContext, ALayerTakesStorageAndPresentsItsClearIntoThePictureAndSurface) {
    auto gl = makeContext();
    ASSERT_TRUE(gl);
    EXPECT_EQ(GlContext::current(), gl.get());
    DrawableLayer layer(320, 480);
    layer.setOpaque(true);
    hostuikit::MemorySurface surface;
    layer.setPresentationSurface(&surface);
    Drawable d;
    ASSERT_TRUE(d.attach(*gl, layer));
    int32_t w = 0, h = 0;
    gl->GetRenderbufferParameteriv(kRenderbuffer, kRenderbufferWidth, &w);
    gl->GetRenderbufferParameteriv(kRenderbuffer, kRenderbufferHeight, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    gl->Viewport(0, 0, 320, 480);
    clearTo(*gl, 0.2f, 0.4f, 0.6f, 1.0f);
    // A band at the bottom of GL's rows is the top of the picture's last rows.
    gl->Enable(kScissorTest);
    gl->Scissor(0, 0, 320, 10);
    clearTo(*gl, 1, 0, 0, 1);
    gl->Disable(kScissorTest);
    ASSERT_TRUE(gl->presentRenderbuffer(kRenderbuffer));
    EXPECT_EQ(gl->GetError(), kNoError);
    const hostcg::BitmapContext& p = layer.picture();
    ASSERT_EQ(p.width(), 320);
    ASSERT_EQ(p.height(), 480);
    EXPECT_EQ(p.pixel(0, 0), 0xFF336699u); // (51, 102, 153, 255)
    EXPECT_EQ(p.pixel(319, 469), 0xFF336699u);
    EXPECT_EQ(p.pixel(5, 470), 0xFFFF0000u);
    EXPECT_EQ(layer.presentCount(), 1u);
    EXPECT_EQ(surface.presentCount(), 1u);
    EXPECT_EQ(surface.frame(), p);
}

TEST(GlContext, OnlyARetainedBackingKeepsItsPixelsAcrossAPresent) {
    auto gl = makeContext();
    ASSERT_TRUE(gl);
    for (bool retained : {false, true}) {
        DrawableLayer layer(16, 8);
        layer.setDrawableProperties(retained, DrawableLayer::ColorFormat::RGBA8);
        Drawable d;
        ASSERT_TRUE(d.attach(*gl, layer));
        gl->ClearColor(0, 1, 0, 1);
        gl->Clear(kColorBufferBit);
        ASSERT_TRUE(gl->presentRenderbuffer(kRenderbuffer));
        EXPECT_EQ(layer.picture().pixel(3, 3), 0xFF00FF00u);
        // Nothing drawn: the second present shows what the renderbuffer kept.
        ASSERT_TRUE(gl->presentRenderbuffer(kRenderbuffer));
        EXPECT_EQ(layer.picture().pixel(3, 3), retained ? 0xFF00FF00u : kPoisonArgb) << retained;
        // The renderer's clear colour survives the poisoning.
        float clear[4] = {};
        gl->GetFloatv(0x0C22, clear);
        EXPECT_EQ(clear[1], 1.0f);
    }
}

TEST(GlContext, ARGB565LayerAndRefusedOrOversizedStorage) {
    auto gl = makeContext();
    ASSERT_TRUE(gl);
    DrawableLayer layer(4, 4);
    layer.setDrawableProperties(false, DrawableLayer::ColorFormat::RGB565);
    Drawable d;
    ASSERT_TRUE(d.attach(*gl, layer));
    int32_t red = 0;
    gl->GetRenderbufferParameteriv(kRenderbuffer, 0x8D50 /* red size */, &red);
    EXPECT_EQ(red, 5);

    // An error the renderer has not read survives the storage call.
    gl->Enable(0x1234);
    EXPECT_TRUE(gl->renderbufferStorageFromLayer(kRenderbuffer, &layer));
    EXPECT_EQ(gl->GetError(), kInvalidEnum);
    EXPECT_EQ(gl->GetError(), kNoError);

    gl->faults.refuseStorage = true;
    EXPECT_FALSE(gl->renderbufferStorageFromLayer(kRenderbuffer, &layer));
    gl->faults.refuseStorage = false;
    DrawableLayer huge(1 << 20, 4), empty(0, 4);
    EXPECT_FALSE(gl->renderbufferStorageFromLayer(kRenderbuffer, &huge));
    EXPECT_FALSE(gl->renderbufferStorageFromLayer(kRenderbuffer, &empty));
    // Detached, the renderbuffer presents nothing.
    EXPECT_TRUE(gl->renderbufferStorageFromLayer(kRenderbuffer, nullptr));
    EXPECT_FALSE(gl->presentRenderbuffer(kRenderbuffer));
    // Nothing bound: an error, no storage.
    gl->BindRenderbuffer(kRenderbuffer, 0);
    EXPECT_FALSE(gl->renderbufferStorageFromLayer(kRenderbuffer, &layer));
    EXPECT_EQ(gl->GetError(), kInvalidOperation);
}

// A white triangle over the lower left half of the viewport.
void drawHalfTriangle(GlContext& gl) {
    const char* vertex = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    const uint32_t program = gl.CreateProgram();
    for (auto [kind, text] : {std::pair{0x8B31u, vertex}, std::pair{0x8B30u, fragment}}) {
        const uint32_t shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        gl.AttachShader(program, shader);
        gl.DeleteShader(shader);
    }
    gl.LinkProgram(program);
    gl.UseProgram(program);
    const float points[] = {-1, -1, 1, -1, -1, 1};
    gl.BindBuffer(0x8892 /* array buffer */, 0);
    gl.VertexAttribPointer(0, 2, 0x1406 /* float */, 0, 0, points);
    gl.EnableVertexAttribArray(0);
    gl.DrawArrays(0x0004 /* triangles */, 0, 3);
    gl.UseProgram(0);
    gl.DeleteProgram(program);
}

TEST(GlContext, AMultisampledLayerDrawsEdgesAntiAliasedAndResolvesOnPresent) {
    auto gl = makeContext();
    ASSERT_TRUE(gl);
    for (int32_t samples : {0, 4}) {
        DrawableLayer layer(16, 16);
        layer.setDrawableProperties(false, DrawableLayer::ColorFormat::RGBA8, samples);
        Drawable d;
        ASSERT_TRUE(d.attach(*gl, layer)) << samples;
        int32_t have = -1;
        gl->GetRenderbufferParameteriv(kRenderbuffer, kRenderbufferSamples, &have);
        EXPECT_EQ(have, samples) << samples;
        gl->Viewport(0, 0, 16, 16);
        clearTo(*gl, 0, 0, 0, 1);
        // The scissor the renderer leaves set does not cut the resolve.
        gl->Enable(kScissorTest);
        gl->Scissor(0, 0, 16, 16);
        drawHalfTriangle(*gl);
        gl->Scissor(0, 0, 1, 1);
        ASSERT_TRUE(gl->presentRenderbuffer(kRenderbuffer)) << samples;
        gl->Disable(kScissorTest);
        EXPECT_EQ(gl->GetError(), kNoError);
        int32_t partial = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const uint32_t red = (layer.picture().pixel(x, y) >> 16) & 0xFF;
                if (red != 0 && red != 0xFF) ++partial;
            }
        // The diagonal crosses 16 pixels: one sample a pixel leaves them all
        // black or white, four give them shares.
        if (samples == 0)
            EXPECT_EQ(partial, 0);
        else
            EXPECT_GE(partial, 8);
        EXPECT_EQ(layer.picture().pixel(15, 0), 0xFF000000u) << samples; // top right
        EXPECT_EQ(layer.picture().pixel(0, 15), 0xFFFFFFFFu) << samples; // bottom left
        // Not retained: the multisampled pixels are poisoned too.
        ASSERT_TRUE(gl->presentRenderbuffer(kRenderbuffer));
        EXPECT_EQ(layer.picture().pixel(0, 15), kPoisonArgb) << samples;
    }
}

TEST(GlContext, ALayerThatGoesFirstLeavesItsRenderbufferWithoutOne) {
    auto gl = makeContext();
    ASSERT_TRUE(gl);
    Drawable d;
    {
        DrawableLayer layer(4, 4);
        ASSERT_TRUE(d.attach(*gl, layer));
    }
    EXPECT_FALSE(gl->presentRenderbuffer(kRenderbuffer));
}

TEST(GlContext, RecorderFaultsAndLoss) {
    auto gl = makeContext();
    ASSERT_TRUE(gl);
    GlCallRecorder recorder;
    gl->setRecorder(&recorder);
    uint32_t rb = 0;
    gl->GenRenderbuffers(1, &rb);
    gl->BindRenderbuffer(kRenderbuffer, rb);
    gl->faults.outOfMemory = 1;
    gl->RenderbufferStorage(kRenderbuffer, kRGBA8, 8, 8);
    EXPECT_EQ(gl->GetError(), kOutOfMemory);
    gl->RenderbufferStorage(kRenderbuffer, kRGBA8, 8, 8);
    EXPECT_EQ(gl->GetError(), kNoError);
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{"glGenRenderbuffers", "glBindRenderbuffer", "glRenderbufferStorage",
                                        "glGetError", "glRenderbufferStorage", "glGetError"}));
    EXPECT_EQ(recorder.calls()[1].arguments, "0x8D41, " + std::to_string(rb));
    EXPECT_EQ(recorder.calls()[2].arguments, "0x8D41, 0x8058, 8, 8");

    gl->loseContext();
    EXPECT_TRUE(gl->isLost());
    EXPECT_FALSE(gl->makeCurrent());
    EXPECT_EQ(gl->GetString(kExtensions), nullptr);
    EXPECT_EQ(gl->GetError(), kContextLost);
    EXPECT_EQ(gl->GetError(), kNoError);
    EXPECT_EQ(gl->CheckFramebufferStatus(kFramebuffer), 0u);
}

TEST(GlContext, ContextsOfAShareGroupSeeOneAnothersDrawables) {
    std::string error;
    auto first = GlContext::createHeadless(&error);
    ASSERT_TRUE(first) << error;
    auto second = GlContext::createHeadless(&error, first.get());
    ASSERT_TRUE(second) << error;
    // Making a context leaves the current one current.
    EXPECT_EQ(GlContext::current(), first.get());
    DrawableLayer layer(2, 2);
    Drawable d;
    ASSERT_TRUE(d.attach(*first, layer));
    clearTo(*first, 0, 0, 1, 1);
    first->Finish();
    ASSERT_TRUE(second->makeCurrent());
    second->BindRenderbuffer(kRenderbuffer, d.renderbuffer);
    ASSERT_TRUE(second->presentRenderbuffer(kRenderbuffer));
    EXPECT_EQ(layer.picture().pixel(1, 1), 0xFF0000FFu);
}

TEST(GlContext, ProfileEntryPointsExistOnlyWhenOfferedAndRunOnEs3Core) {
    auto mesa = makeContext();
    ASSERT_TRUE(mesa);
    // Mesa offers discard but not the multisample pair of another vendor.
    EXPECT_NE(mesa->lookupProcedure("glDiscardFramebufferEXT"), nullptr);
    EXPECT_EQ(mesa->lookupProcedure("glRenderbufferStorageMultisampleAPPLE"), nullptr);
    EXPECT_EQ(mesa->lookupProcedure("glNoSuchEntry"), nullptr);
    EXPECT_EQ(mesa->lookupProcedure(nullptr), nullptr);
    mesa->ResolveMultisampleFramebufferAPPLE();
    EXPECT_EQ(mesa->GetError(), kInvalidOperation);

    auto device = makeContext(*GlDeviceProfile::named("device"));
    ASSERT_TRUE(device);
    // The entry points act on the current context.
    EXPECT_EQ(GlContext::current(), mesa.get());
    ASSERT_TRUE(device->makeCurrent());
    ASSERT_GE(device->apiMajorVersion(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(device->GetString(kRenderer)), "PowerVR SGX 543");
    int32_t maxSamples = 0;
    device->GetIntegerv(kMaxSamples, &maxSamples);
    EXPECT_EQ(maxSamples, 4);
    auto storage = reinterpret_cast<RenderbufferStorageMultisampleAPPLEProc>(
        device->lookupProcedure("glRenderbufferStorageMultisampleAPPLE"));
    auto resolve = reinterpret_cast<ResolveMultisampleFramebufferAPPLEProc>(
        device->lookupProcedure("glResolveMultisampleFramebufferAPPLE"));
    ASSERT_TRUE(storage && resolve);

    // The profile takes 2 and 4 samples, not 3.
    uint32_t ms = 0, msFramebuffer = 0;
    device->GenRenderbuffers(1, &ms);
    device->BindRenderbuffer(kRenderbuffer, ms);
    storage(kRenderbuffer, 3, kRGBA8, 8, 8);
    EXPECT_EQ(device->GetError(), kInvalidValue);
    storage(kRenderbuffer, 4, kRGBA8, 8, 8);
    EXPECT_EQ(device->GetError(), kNoError);
    device->GenFramebuffers(1, &msFramebuffer);
    device->BindFramebuffer(kFramebuffer, msFramebuffer);
    device->FramebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, ms);
    ASSERT_EQ(device->CheckFramebufferStatus(kFramebuffer), kFramebufferComplete);
    clearTo(*device, 1, 1, 0, 1);

    // Resolved into a layer's renderbuffer and presented.
    DrawableLayer layer(8, 8);
    Drawable d;
    ASSERT_TRUE(d.attach(*device, layer));
    device->BindFramebuffer(kReadFramebuffer, msFramebuffer);
    device->BindFramebuffer(kDrawFramebuffer, d.framebuffer);
    resolve();
    EXPECT_EQ(device->GetError(), kNoError);
    device->BindRenderbuffer(kRenderbuffer, d.renderbuffer);
    ASSERT_TRUE(device->presentRenderbuffer(kRenderbuffer));
    EXPECT_EQ(layer.picture().pixel(7, 0), 0xFFFFFF00u);
}

} // namespace
} // namespace hostgl
