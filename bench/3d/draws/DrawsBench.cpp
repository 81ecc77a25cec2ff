// A frame of 10,000 drawTriangles from script, the program and the vertex
// buffer changing every 100 draws, through Context3D and the GL driver on
// Mesa; beside it a plain GLES2 program making the same GL calls on a
// context of its own (wanted: the script's frame within 1.5 x the plain
// program's). Both end each frame with glFinish, so that the GPU work of
// the frame is in its time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "api/display3d/Context3DObject.h"
#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_3d_draws_block.h"
#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/core/PlayerEntry.h"
#include "player/render/gl/view/Context3DSurface.h"

namespace {

using hostgl::GlContext;
constexpr int32_t kDraws = 10000;

// A surface of its own: the context draws into a framebuffer of its own.
class BenchSurface : public player::Context3DSurface {
public:
    explicit BenchSurface(GlContext* gl) : gl_(gl) {}
    void attachContext(player::BackBufferDriver*) override {}
    void detachContext(player::BackBufferDriver*) override {}
    bool isAvailable() override { return true; }
    GlContext* gl() override { return gl_; }
    bool makeCurrent(bool) override { return gl_->makeCurrent(); }
    void lockEnter() override {}
    void lockLeave() override {}
    void lastOwner(uint32_t& kind, const void*& owner) const override { kind = kind_, owner = owner_; }
    void setLastOwner(uint32_t kind, const void* owner) override { kind_ = kind, owner_ = owner; }
    bool isSharedSurface() const override { return false; }
    bool requiresPowerOfTwo() const override { return false; }
    bool configureBackBuffer(uint32_t, uint32_t, uint32_t, bool) override { return true; }
    void bindBackBuffer() override { gl_->BindFramebuffer(hostgl::kFramebuffer, 0); }
    int32_t originX() const override { return 0; }
    int32_t originY() const override { return 0; }
    bool isLost() const override { return false; }
    bool hasExtension(const char* name) const override { return gl_->hasExtension(name); }
    bool present(player::BackBufferDriver*) override { return true; }
    bool drawToBitmap(player::BackBufferDriver*, player::BitmapSurface*) override { return false; }

private:
    GlContext* gl_;
    uint32_t kind_ = 0;
    const void* owner_ = nullptr;
};

struct DrawsWorld : bench_support::BenchScriptWorld {
    DrawsWorld()
        : bench_support::BenchScriptWorld(qvmplus::aot::bench_3d_draws_block::blockInfo, 8192,
                                          "file:///bench/Draws.qvf") {
        std::string error;
        gl = GlContext::createHeadless(&error);
        if (!gl) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            return;
        }
        gl->makeCurrent();
        surface = std::make_unique<BenchSurface>(gl.get());
        enterPlayer(*player(), [&] {
            auto* cls = static_cast<qvmplus::Context3DClass*>(
                core->playerClass(toplevel, "vantel.display3D:Context3D"));
            auto* driver = new player::GLContext3D(surface.get(), player::Context3DProfile::Baseline);
            if (!cls || !driver->initialize()) {
                delete driver;
                return;
            }
            // The class's static variable keeps the context object.
            context = cls->make();
            context->attachCore(nullptr, driver);
            toplevel->setPublicProperty(benchClass, core->internStaticLatin1("context"), context->atom());
        });
        ready = context && call("prepare", 0) == 2;
    }
    std::unique_ptr<GlContext> gl;
    std::unique_ptr<BenchSurface> surface;
    qvmplus::Context3DObject* context = nullptr;
    bool ready = false;
};

DrawsWorld& world() {
    static DrawsWorld* w = new DrawsWorld();
    return *w;
}

void BM_ScriptDrawTriangles(benchmark::State& state) {
    DrawsWorld& w = world();
    if (!w.ready) {
        state.SkipWithError("no 3D context");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.call("frame", kDraws));
        w.gl->makeCurrent();
        w.gl->Finish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ScriptDrawTriangles)->Unit(benchmark::kMillisecond);

// The same GL calls from a plain GLES2 program.
struct PlainProgram {
    PlainProgram() {
        std::string error;
        gl = GlContext::createHeadless(&error);
        if (!gl || !gl->makeCurrent()) return;
        GlContext& g = *gl;
        using namespace hostgl;
        const char* vs = "attribute vec4 position; attribute vec4 value; varying vec4 v;\n"
                         "void main() { v = value; gl_Position = position; }";
        const char* fromVarying = "precision highp float; varying vec4 v; void main() { gl_FragColor = v; }";
        const char* fromConstant =
            "precision highp float; varying vec4 v; uniform vec4 c; void main() { gl_FragColor = c; }";
        const char* fragments[2] = {fromVarying, fromConstant};
        for (int k = 0; k < 2; k++) {
            auto compile = [&](uint32_t kind, const char* text) {
                const uint32_t s = g.CreateShader(kind);
                g.ShaderSource(s, 1, &text, nullptr);
                g.CompileShader(s);
                return s;
            };
            programs[k] = g.CreateProgram();
            g.AttachShader(programs[k], compile(kVertexShader, vs));
            g.AttachShader(programs[k], compile(kFragmentShader, fragments[k]));
            g.BindAttribLocation(programs[k], 0, "position");
            g.BindAttribLocation(programs[k], 1, "value");
            g.LinkProgram(programs[k]);
            g.UseProgram(programs[k]);
            if (k == 1) g.Uniform4f(g.GetUniformLocation(programs[k], "c"), 1, 0.5f, 0.25f, 1);
            const float vertices[18] = {
                -0.1f * float(k + 1), 0, 1, 0, 0, 1, 0, 0.1f, 0, 1, 0, 1, 0.1f, 0, 0, 0, 1, 1};
            g.GenBuffers(1, &buffers[k]);
            g.BindBuffer(kArrayBuffer, buffers[k]);
            g.BufferData(kArrayBuffer, sizeof vertices, vertices, kStaticDraw);
        }
        const uint16_t triangle[3] = {0, 1, 2};
        g.GenBuffers(1, &indices);
        g.BindBuffer(kElementArrayBuffer, indices);
        g.BufferData(kElementArrayBuffer, sizeof triangle, triangle, kStaticDraw);
        g.GenFramebuffers(1, &framebuffer);
        g.BindFramebuffer(kFramebuffer, framebuffer);
        g.GenTextures(1, &colour);
        g.BindTexture(kTexture2D, colour);
        g.TexImage2D(kTexture2D, 0, int32_t(kRGBA), 64, 64, 0, kRGBA, kUnsignedByte, nullptr);
        g.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, colour, 0);
        g.Viewport(0, 0, 64, 64);
        g.EnableVertexAttribArray(0);
        g.EnableVertexAttribArray(1);
        ready = true;
    }
    void frame() {
        GlContext& g = *gl;
        using namespace hostgl;
        g.ClearColor(0, 0, 0, 1);
        g.Clear(kColorBufferBit);
        for (int32_t i = 0; i < kDraws; i++) {
            if (i % 100 == 0) {
                const int k = (i / 100) % 2;
                g.UseProgram(programs[k]);
                g.BindBuffer(kArrayBuffer, buffers[k]);
                g.VertexAttribPointer(0, 2, kFloat, 0, 24, nullptr);
                g.VertexAttribPointer(1, 4, kFloat, 0, 24, reinterpret_cast<const void*>(8));
            }
            g.DrawElements(kTriangles, 3, kUnsignedShort, nullptr);
        }
        g.Finish();
    }
    std::unique_ptr<GlContext> gl;
    uint32_t programs[2] = {}, buffers[2] = {}, indices = 0, framebuffer = 0, colour = 0;
    bool ready = false;
};

void BM_PlainGLES2Draws(benchmark::State& state) {
    static PlainProgram* plain = new PlainProgram();
    if (!plain->ready) {
        state.SkipWithError("no GL context");
        return;
    }
    plain->gl->makeCurrent();
    for (auto _ : state) plain->frame();
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_PlainGLES2Draws)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
