// A small program for the GL window check (gl-window-check.sh): it draws one
// frame with GL (clears of a few rectangles) headless, writing the layer's
// picture as PNG, and the same frame on a window, presented again and again
// until it is killed.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/gl/DrawableLayer.h"
#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "host/uikit/PresentationSurface.h"

using namespace hostgl;

namespace {

constexpr int kWidth = 160, kHeight = 120;

// The frame: a background and three rectangles (GL rows, bottom up).
void drawFrame(GlContext& gl) {
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl.Clear(kColorBufferBit);
    gl.Enable(kScissorTest);
    struct Box {
        int x, y, w, h;
        float r, g, b;
    } boxes[] = {{10, 10, 40, 30, 1, 0, 0}, {60, 50, 70, 20, 0, 1, 0.5f}, {0, 100, 160, 20, 1, 1, 1}};
    for (const Box& b : boxes) {
        gl.Scissor(b.x, b.y, b.w, b.h);
        gl.ClearColor(b.r, b.g, b.b, 1.0f);
        gl.Clear(kColorBufferBit);
    }
    gl.Disable(kScissorTest);
}

// A renderbuffer with storage from layer, bound to a framebuffer.
bool attach(GlContext& gl, DrawableLayer& layer) {
    uint32_t renderbuffer = 0, framebuffer = 0;
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.BindRenderbuffer(kRenderbuffer, renderbuffer);
    if (!gl.renderbufferStorageFromLayer(kRenderbuffer, &layer)) return false;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(kFramebuffer, framebuffer);
    gl.FramebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, renderbuffer);
    return gl.CheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--png") {
        std::fprintf(stderr, "usage: %s --png FILE\n", argv[0]);
        return 2;
    }
    std::string error;
    {
        auto headless = GlContext::createHeadless(&error);
        if (!headless) return std::fprintf(stderr, "headless: %s\n", error.c_str()), 1;
        DrawableLayer layer(kWidth, kHeight);
        layer.setOpaque(true);
        hostuikit::MemorySurface surface;
        layer.setPresentationSurface(&surface);
        if (!attach(*headless, layer)) return std::fprintf(stderr, "headless storage refused\n"), 1;
        drawFrame(*headless);
        if (!headless->presentRenderbuffer(kRenderbuffer) || !surface.writePNG(argv[2], &error))
            return std::fprintf(stderr, "headless present: %s\n", error.c_str()), 1;
    }
    auto windowed = GlContext::createWithWindow("Nimbra GL", kWidth, kHeight, 1.0, &error);
    if (!windowed) return std::fprintf(stderr, "window: %s\n", error.c_str()), 1;
    DrawableLayer layer(kWidth, kHeight);
    layer.setOpaque(true);
    // Retained: each present shows the same pixels again.
    layer.setDrawableProperties(true, DrawableLayer::ColorFormat::RGBA8);
    if (!attach(*windowed, layer)) return std::fprintf(stderr, "window storage refused\n"), 1;
    drawFrame(*windowed);
    for (int frame = 0; frame < 3000; ++frame) {
        if (!windowed->presentRenderbuffer(kRenderbuffer))
            return std::fprintf(stderr, "window present failed\n"), 1;
        if (frame == 0) {
            std::printf("ready window\n");
            std::fflush(stdout);
        }
        usleep(30000);
    }
    return 0;
}
