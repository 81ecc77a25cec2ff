// The 3D context core over a recording driver: the back buffer and render
// target rules, the command checks with each error's class and arguments
// (and the same commands answering false without a toplevel), draw-call
// counting, present, stamps, accounting and deferred releases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "player/3d/Context3DCore.h"
#include "player/3d/NullContext3D.h"
#include "player/3d/TexturePixels.h"
#include "player/3d/shader/tests/ShaderCoreFixture.h"
#include "player/3d/shader/tests/VgslAssembler.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"

namespace player {
namespace {

using vgsl::test::assembleOrFail;

class RenderableTexture : public TextureResource3D {
public:
    using TextureResource3D::TextureResource3D;
    bool canRenderTo() override { return renderable; }
    bool renderable = true;
};

// Records every command it is asked to run; clears count as executed.
class RecordingContext : public Context3DCore {
public:
    explicit RecordingContext(Context3DProfile profile = Context3DProfile::Baseline)
        : Context3DCore(profile) {}
    ~RecordingContext() override { tearDown(); }
    bool executeCommand() override {
        EXPECT_EQ(state(), nullptr);
        EXPECT_NE(executingState(), nullptr);
        commands.push_back(executingState()->command == DrawState3D::kClear
                               ? "clear"
                               : "draw " + std::to_string(executingState()->numTriangles));
        if (executingState()->command == DrawState3D::kClear) noteClearExecuted(*executingState());
        if (throwInside) throw 7;
        return true;
    }
    TextureResource3D* createTexture(uint32_t w, uint32_t h, uint32_t format, uint32_t rtt,
                                     uint32_t streaming) override {
        return new RenderableTexture(this, kResourceTexture, w, h, format, rtt, streaming);
    }
    TextureResource3D* createCubeTexture(uint32_t size, uint32_t format, uint32_t rtt,
                                         uint32_t streaming) override {
        return new RenderableTexture(this, kResourceCubeTexture, size, size, format, rtt, streaming);
    }
    TextureResource3D* createRectangleTexture(uint32_t w, uint32_t h, uint32_t format,
                                              uint32_t rtt) override {
        return new RenderableTexture(this, kResourceRectangleTexture, w, h, format, rtt, 0);
    }
    ProgramResource3D* createProgram() override { return new ProgramResource3D(this); }
    IndexBufferResource3D* createIndexBuffer(uint32_t n) override {
        return new IndexBufferResource3D(this, n);
    }
    VertexBufferResource3D* createVertexBuffer(uint32_t n, uint32_t d) override {
        return new VertexBufferResource3D(this, n, d);
    }
    uint32_t renderModeCode() const override { return 0; }
    bool isContextLost() const override { return false; }
    uint32_t compressedFormats() const override { return 0; }

    std::vector<std::string> commands;
    bool throwInside = false;
};

const char kVertex[] = "vertex\nmov o0, a0\nmov v0, a1";
const char kFragment[] = "fragment\ntex t0, v0, s0<linear>\nmov o0, t0";

// A context ready to draw: a configured back buffer, cleared; a program
// sampling texture 0; six uploaded indices (0..3) and four vertices.
struct Scene {
    explicit Scene(RecordingContext& c, const char* vertex = kVertex, const char* fragment = kFragment)
        : c(c) {
        c.configureBackBuffer(64, 64, 0, false, 1);
        program = c.createProgram();
        const auto v = assembleOrFail(vertex), f = assembleOrFail(fragment);
        vgsl::ShaderErrorReporter silent;
        EXPECT_TRUE(
            program->upload(v.data(), uint32_t(v.size()), f.data(), uint32_t(f.size()), nullptr, silent));
        c.setProgram(program);
        indices = c.createIndexBuffer(6);
        const uint16_t six[] = {0, 1, 2, 2, 1, 3};
        EXPECT_TRUE(indices->uploadShorts(six, 0, 6));
        vertices = c.createVertexBuffer(4, 4);
        EXPECT_TRUE(vertices->uploadVertices(0, 4));
        c.setVertexStream(0, vertices, 0, 32, nullptr);
        c.setVertexStream(1, vertices, 2, 32, nullptr);
        texture = c.createTexture(8, 8, 1, 0, 0);
        texture->markAllLevelsUploaded(0);
        c.setTexture(0, texture, nullptr);
        c.clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr);
    }
    ~Scene() {
        for (Resource3D* r : std::initializer_list<Resource3D*>{program, indices, vertices, texture})
            r->release();
    }
    RecordingContext& c;
    ProgramResource3D* program;
    IndexBufferResource3D* indices;
    VertexBufferResource3D* vertices;
    TextureResource3D* texture;
};

TEST(Context3DCore, TheBackBufferAndTheRenderTarget) {
    RecordingContext c;
    {
        Scene s(c);
        EXPECT_EQ(c.backBufferClearMask(), uint32_t(kClearAll));
        // The same four values again: nothing changes, the clears stay.
        EXPECT_TRUE(c.configureBackBuffer(64, 64, 0, false, 2));
        EXPECT_EQ(c.backBufferClearMask(), uint32_t(kClearAll));
        EXPECT_TRUE(c.drawTriangles(s.indices, -1, 0, nullptr));
        EXPECT_EQ(c.commands.back(), "draw 2");
        // Width 31: refused and unconfigured.
        EXPECT_FALSE(c.configureBackBuffer(31, 64, 0, false, 1));
        EXPECT_EQ(c.backBufferWidth(), 0u);
        EXPECT_FALSE(c.drawTriangles(s.indices, -1, 0, nullptr));
        // A render texture needs no clear.
        EXPECT_TRUE(c.configureBackBuffer(64, 64, 0, true, 1));
        TextureResource3D* target = c.createTexture(16, 16, 1, 1, 0);
        EXPECT_TRUE(c.setRenderToTexture(target, false, 0, 0, 0));
        EXPECT_EQ(c.drawState().target.width, 16u);
        EXPECT_TRUE(c.drawTriangles(s.indices, -1, 0, nullptr));
        EXPECT_FALSE(c.setRenderToTexture(target, false, 0, 0, 1)); // colour output 1
        // Back on the depth-and-stencil back buffer, a colour-only clear is
        // not enough.
        EXPECT_TRUE(c.setRenderToTexture(nullptr, false, 0, 0, 0));
        EXPECT_TRUE(c.clear(0, 0, 0, 1, 0, 1, kClearColor, nullptr));
        EXPECT_FALSE(c.drawTriangles(s.indices, -1, 0, nullptr));
        EXPECT_TRUE(c.clear(0, 0, 0, 1, 0, 1, kClearDepth | kClearStencil, nullptr));
        EXPECT_TRUE(c.drawTriangles(s.indices, -1, 0, nullptr));
        target->release();
    }
}

class Context3DErrors : public vgsl::test::ShaderCoreTest {};

// Each failing command raises its error with its class and arguments; the
// same command without a toplevel answers false.
TEST_F(Context3DErrors, EveryCheckOfADraw) {
    struct Case {
        const char* label;
        std::function<void(RecordingContext&, Scene&)> setUp;
        std::string expected;
        int32_t triangles = -1;
        uint32_t first = 0;
        const char* vertex = kVertex;
        const char* fragment = kFragment;
    };
    const std::vector<Case> cases = {
        {"back buffer not configured", [](auto& c, auto&) { c.configureBackBuffer(8, 8, 0, false, 1); },
         "Error: Error #3698: The back buffer is not configured."},
        {"a compressed render texture",
         [](auto& c, auto&) {
             auto* t = static_cast<RenderableTexture*>(c.createTexture(16, 16, 6, 1, 0));
             c.setRenderToTexture(t, false, 0, 0, 0);
             t->release();
         },
         "Error: Error #3746: Rendering to compressed textures is not allowed."},
        {"no clear", [](auto& c, auto&) { c.configureBackBuffer(128, 128, 0, false, 1); },
         "Error: Error #3692: All buffers need to be cleared every frame before drawing."},
        {"no program", [](auto& c, auto&) { c.setProgram(nullptr); },
         "Error: Error #3600: No valid program set."},
        {"index buffer not uploaded", [](auto&, auto& s) { s.indices->missing.reset(6); },
         "Error: Error #3601: No valid index buffer set."},
        {"range past 2^24", [](auto&, auto&) {},
         "Error: Error #3602: Sanity check on parameters failed, 16777216 triangles and 0 index offset.",
         1 << 24},
        {"not enough indices", [](auto&, auto&) {},
         "RangeError: Error #3603: Not enough indices in this buffer. 2 triangles at offset 3, but there are "
         "only 6 indices in buffer.",
         2, 3},
        {"a streaming render texture",
         [](auto& c, auto&) {
             auto* t = c.createTexture(16, 16, 1, 1, 2);
             c.setRenderToTexture(t, false, 0, 0, 0);
             t->release();
         },
         "Error: Error #3712: Rendering to streaming textures is not allowed."},
        {"the render texture sampled",
         [](auto& c, auto& s) { c.setRenderToTexture(s.texture, false, 0, 0, 0); },
         "Error: Error #3604: Sampler 0 binds a texture that is also bound for render to texture."},
        {"a texture of another context",
         [](auto& c, auto&) {
             static RecordingContext other;
             auto* t = other.createTexture(8, 8, 1, 0, 0);
             c.setTexture(1, t, nullptr);
             t->release();
         },
         "Error: Error #3605: Sampler 1 binds an invalid texture."},
        {"a texture the program does not sample",
         [](auto& c, auto& s) { c.setTexture(2, s.texture, nullptr); },
         "Error: Error #3697: A texture is bound on sampler 2 but not used by the fragment program."},
        {"a sampler with no texture", [](auto& c, auto&) { c.setTexture(0, nullptr, nullptr); },
         "Error: Error #3663: Sampler 0 binds an undefined texture."},
        {"a cube sampler on a 2D texture", [](auto&, auto&) {},
         "Error: Error #3754: Texture sampler dimensions mismatch. The VGSL declaration has to match the "
         "texture used.",
         -1, 0, kVertex, "fragment\ntex t0, v0, s0<cube linear>\nmov o0, t0"},
        {"a repeating cube",
         [](auto& c, auto&) {
             auto* cube = c.createCubeTexture(8, 1, 0, 0);
             for (int f = 0; f < 6; f++) cube->markAllLevelsUploaded(f);
             c.setTexture(0, cube, nullptr);
             c.setSamplerState(0, 1, 1, 0, nullptr);
             cube->release();
         },
         "Error: Error #3753: Rectangle or cube textures require textures sampling to be set to clamp.", -1,
         0, kVertex, "fragment\ntex t0, v0, s0<cube linear>\nmov o0, t0"},
        {"a mipmapped rectangle",
         [](auto& c, auto&) {
             auto* r = c.createRectangleTexture(8, 8, 1, 0);
             r->markAllLevelsUploaded(0);
             c.setTexture(0, r, nullptr);
             r->release();
         },
         "Error: Error #3755: Rectangle textures have to disable mip mapping and can not have a lod bias "
         "set.",
         -1, 0, kVertex, "fragment\ntex t0, v0, s0<linear mip=1>\nmov o0, t0"},
        {"a read mode that does not match",
         [](auto& c, auto&) {
             auto* t = c.createTexture(8, 8, 6, 0, 0);
             t->markAllLevelsUploaded(0);
             c.setTexture(0, t, nullptr);
             t->release();
         },
         "Error: Error #3763: Sampler 0 binds a texture that that does not match the read mode specified in "
         "VGSL. "
         "Reading compressed or single/dual channel textures must be explicitly declared."},
        {"a streaming texture without its base level",
         [](auto& c, auto&) {
             auto* t = c.createTexture(8, 8, 1, 0, 2);
             c.setTexture(0, t, nullptr);
             t->release();
         },
         "Error: Error #3713: Incomplete streaming texture (base level not uploaded) used with no mip "
         "sampling."},
        {"an incomplete texture",
         [](auto& c, auto&) {
             auto* t = c.createTexture(8, 8, 1, 0, 0);
             c.setTexture(0, t, nullptr);
             t->release();
         },
         "Error: Error #3700: A texture sampler binds an incomplete texture. Make sure to upload(). All "
         "miplevels are required when mipmapping is enabled."},
        {"one texture, two samplings",
         [](auto& c, auto& s) {
             c.setTexture(3, s.texture, nullptr);
             c.setSamplerState(3, 0, 0, 0, nullptr);
         },
         "Error: Error #3695: A texture can only be bound to multiple samplers if the samplers also have the "
         "exact same properties. Mismatch at samplers 3 and 0.",
         -1, 0, kVertex, "fragment\ntex t0, v0, s0<linear>\ntex t1, v0, s3<linear>\nadd o0, t0, t1"},
        {"a stream the program reads is not set",
         [](auto& c, auto&) { c.setVertexStream(1, nullptr, 0, 0, nullptr); },
         "Error: Error #3611: Stream 1 is read by the current vertex program but not set."},
        {"a stream set the program does not read",
         [](auto& c, auto& s) { c.setVertexStream(4, s.vertices, 0, 32, nullptr); },
         "Error: Error #3607: Stream 4 is set but not used by the current vertex program."},
        {"a stream not uploaded", [](auto&, auto& s) { s.vertices->missing.reset(4); },
         "Error: Error #3608: Stream 0 is invalid."},
        {"a vertex count equal to the largest index",
         [](auto& c, auto&) {
             auto* few = c.createVertexBuffer(3, 4);
             few->uploadVertices(0, 3);
             c.setVertexStream(0, few, 0, 32, nullptr);
             few->release();
         },
         "RangeError: Error #3609: Stream 0 does not have enough vertices."},
        {"an offset past the vertex",
         [](auto& c, auto& s) { c.setVertexStream(1, s.vertices, 3, 32, nullptr); },
         "RangeError: Error #3610: Stream 1 vertex offset is out of bounds"},
        {"a scissor outside the target", [](auto& c, auto&) { c.setScissor(64, 0, 10, 10); },
         "Error: Error #3706: Scissor rectangle is set but does not intersect the framebuffer."},
    };
    inCore([&] {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.label);
            RecordingContext c;
            Scene s(c, k.vertex, k.fragment);
            k.setUp(c, s);
            const size_t before = c.commands.size();
            EXPECT_FALSE(c.drawTriangles(s.indices, k.triangles, k.first, nullptr));
            EXPECT_EQ(thrownText([&] { c.drawTriangles(s.indices, k.triangles, k.first, toplevel); }),
                      k.expected);
            EXPECT_EQ(c.commands.size(), before); // nothing reached the driver
        }
        // Index and register bounds of the setters.
        RecordingContext c;
        const std::string range = "RangeError: Error #2006: The supplied index is out of bounds.";
        EXPECT_EQ(thrownText([&] { c.setTexture(8, nullptr, toplevel); }), range);
        EXPECT_EQ(thrownText([&] { c.setSamplerState(9, 0, 0, 0, toplevel); }), range);
        EXPECT_EQ(thrownText([&] { c.setVertexStream(8, nullptr, 0, 0, toplevel); }), range);
        const float four[8] = {};
        EXPECT_EQ(thrownText([&] { c.setConstantsFromFloats(1, 27, four, 2, toplevel); }), range);
        EXPECT_TRUE(c.setConstantsFromFloats(1, 26, four, 2, toplevel));
        EXPECT_FALSE(c.setConstantsFromFloats(0, -1, four, 1, nullptr));
        // Present with the checking on and no clear.
        EXPECT_EQ(thrownText([&] { c.present(true, toplevel, nullptr); }),
                  "Error: Error #3692: All buffers need to be cleared every frame before drawing.");
    });
}

TEST_F(Context3DErrors, PresentAndTheClearRule) {
    inCore([&] {
        RecordingContext c;
        Scene s(c);
        bool after = false;
        c.present(false, toplevel, &after);
        EXPECT_TRUE(after);
        // Without a colour clear and with the checking off: presented, and
        // not after a clear.
        c.present(false, toplevel, &after);
        EXPECT_FALSE(after);
        EXPECT_EQ(c.presentCount(), 2u);
        // Two presents after clears: only the first follows a frame
        // presented without one.
        c.clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr);
        c.present(false, toplevel, &after);
        EXPECT_TRUE(after);
        c.clear(0, 0, 0, 1, 0, 1, kClearAll, nullptr);
        c.present(false, toplevel, &after);
        EXPECT_FALSE(after);
    });
}

TEST(Context3DCore, DrawCallsStampsAndCommands) {
    RecordingContext c;
    for (uint32_t i = 0; i < Context3DCore::kDrawCallLimit; i++) ASSERT_TRUE(c.countDrawCall());
    EXPECT_FALSE(c.countDrawCall());
    c.resetDrawCalls();
    EXPECT_TRUE(c.countDrawCall());

    c.setStampCounter(0xFFFFFFFD);
    EXPECT_EQ(c.nextStamp(), 0xFFFFFFFEu);
    EXPECT_EQ(c.nextStamp(), 1u);

    // A driver that throws leaves the state pointers restored.
    Scene s(c);
    c.throwInside = true;
    EXPECT_THROW(c.drawTriangles(s.indices, -1, 0, nullptr), int);
    EXPECT_EQ(c.state(), &c.drawState());
    EXPECT_EQ(c.executingState(), nullptr);
    c.throwInside = false;

    // Commands that change nothing are validated and skipped.
    const size_t before = c.commands.size();
    c.setCulling(3);
    EXPECT_TRUE(c.drawTriangles(s.indices, -1, 0, nullptr));
    c.setCulling(0);
    EXPECT_TRUE(c.drawTriangles(s.indices, 0, 0, nullptr));
    EXPECT_EQ(c.commands.size(), before);
    DrawState3D state;
    state.writeFlags = 0;
    state.numTriangles = 1;
    state.target.enableDepthAndStencil = 1;
    EXPECT_TRUE(Context3DCore::commandDrawsNothing(state));
    state.frontStencil.actionOnBothPass = 7;
    EXPECT_FALSE(Context3DCore::commandDrawsNothing(state)); // the blocks differ, both faces drawn
    state.culling = 1;
    EXPECT_TRUE(Context3DCore::commandDrawsNothing(state)); // only the back block is tested
}

TEST(Context3DCore, AccountingAndDeferredReleases) {
    RecordingContext c;
    // The 4,097th object of a type is refused with memory left.
    for (int i = 0; i < 4096; i++) ASSERT_TRUE(c.reserveResource(kResourceIndexBuffer, 1));
    EXPECT_FALSE(c.reserveResource(kResourceIndexBuffer, 1));
    EXPECT_LT(c.memoryUsed(kResourceIndexBuffer), c.memoryLimit(kResourceIndexBuffer));
    c.releaseResource(kResourceIndexBuffer, 1);
    EXPECT_TRUE(c.reserveResource(kResourceIndexBuffer, 1));
    // Memory past the limit.
    EXPECT_FALSE(c.reserveResource(kResourceProgram, (16u << 20) + 1));
    EXPECT_TRUE(c.reserveResource(kResourceProgram, 16u << 20));

    struct Size {
        uint32_t w, h, format;
        bool withoutMips;
        uint32_t bytes;
    };
    const Size sizes[] = {
        {256, 256, 1, false, 256 * 256 * 4 * 3 / 2},
        {256, 256, 1, true, 256 * 256 * 4},
        {5, 3, 9, true, 30},
        {10, 10, 10, false, 300},
        {8, 8, 6, true, 4 * 8},
        {9, 9, 8, false, 9 * 16 * 3 / 2},
        {4, 4, 12, true, 8},
        {4, 4, 13, true, 16},
        {2, 2, 4, true, 64},
        {3, 3, 0, true, 0},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(Context3DCore::textureByteSize(s.w, s.h, s.format, s.withoutMips), s.bytes) << s.format;

    // A texture released while the driver renders into it waits.
    TextureResource3D* t = c.createTexture(16, 16, 1, 1, 0);
    ASSERT_TRUE(c.setRenderToTexture(t, false, 0, 0, 0));
    t->beginUse();
    t->release();                                  // the script's reference
    c.setRenderToTexture(nullptr, false, 0, 0, 0); // the state's
    ASSERT_EQ(c.deferredReleases().size(), 1u);
    c.sweepDeferredReleases(false);
    EXPECT_EQ(c.deferredReleases().size(), 1u);
    t->endUse();
    c.sweepDeferredReleases(false);
    EXPECT_TRUE(c.deferredReleases().empty());
    EXPECT_TRUE(c.liveResources().empty());

    // Resources the script still holds outlive their context.
    IndexBufferResource3D* kept = nullptr;
    {
        RecordingContext gone;
        kept = gone.createIndexBuffer(3);
    }
    EXPECT_EQ(kept->context(), nullptr);
    kept->release();
}

TEST(NullContext3D, RowsOfNoiseFromAGeneratorOfItsOwn) {
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocateBits(kBitmapArgb32, 3, 6, nullptr, false, true));
    NullContext3D invalid(true, Context3DProfile::Baseline);
    std::srand(42);
    const int before = std::rand();
    ASSERT_TRUE(invalid.drawToBitmap(&bitmap));
    const int after = std::rand();
    // The C library's sequence goes on as if nothing had run.
    std::srand(42);
    EXPECT_EQ(std::rand(), before);
    EXPECT_EQ(std::rand(), after);
    // The rows are what srand(0) and rand() give, in the green byte.
    std::srand(0);
    for (int y = 0; y < 6; y++) {
        const uint32_t expected = uint32_t(std::rand() & 0xFF) << 8;
        const auto* row =
            reinterpret_cast<const uint32_t*>(bitmap.bits() + size_t(y) * size_t(bitmap.rowBytes()));
        for (int x = 0; x < 3; x++) EXPECT_EQ(row[x], expected) << y;
    }
    EXPECT_FALSE(invalid.drawToBitmap(nullptr));
    NullContext3D empty(false, Context3DProfile::Baseline);
    EXPECT_TRUE(empty.drawToBitmap(nullptr));
    EXPECT_EQ(invalid.driverName(), "Invalid");
    EXPECT_EQ(empty.driverName(), "Empty");
    EXPECT_EQ(invalid.renderModeCode(), 23u);
    EXPECT_EQ(invalid.createRectangleTexture(4, 4, 1, 0), nullptr);
}

TEST(Context3DCore, StatisticsAreSentWhenTheyChange) {
    telemetry_test::FakeClock clock;
    telemetry_test::RecordingSink sink;
    Telemetry session(&sink, &clock);
    RecordingContext c;
    c.writeStatistics(&session); // no session yet: nothing
    session.start();
    auto sent = [&](const std::string& prefix) {
        std::vector<std::string> names;
        for (const auto& r : sink.records)
            if (r.name.rfind(prefix, 0) == 0) names.push_back(r.name);
        return names;
    };
    c.writeStatistics(&session);
    EXPECT_EQ(sent(".3d.resource.").size(), 19u);
    sink.records.clear();
    c.writeStatistics(&session);
    EXPECT_TRUE(sent(".3d.resource.").empty());
    ASSERT_TRUE(c.reserveResource(kResourceVertexBuffer, 48));
    c.countDrawCall();
    c.writeStatistics(&session);
    EXPECT_EQ(sent(".3d.resource."),
              (std::vector<std::string>{".3d.resource.drawCalls", ".3d.resource.count.vertexbuffer",
                                        ".3d.resource.mem.vertexbuffer"}));
    for (const auto& r : sink.records)
        if (r.name == ".3d.resource.mem.vertexbuffer") {
            EXPECT_EQ(r.value.int64, 48);
        }
    // Every present is counted, from 0.
    sink.records.clear();
    c.countPresent(&session);
    c.countPresent(&session);
    c.countPresent(nullptr);
    ASSERT_EQ(sent(".rend.tarnwick.present").size(), 2u);
    EXPECT_EQ(sink.records[1].value.int64, 1);
    EXPECT_EQ(c.presentCount(), 3u);
}

TEST(TexturePixels, ConversionsCopiesAndRules) {
    RecordingContext c;
    TextureResource3D* t = c.createTexture(2, 1, 1, 0, 0);
    // 565 and 4444 widen by repeating their top bits.
    const uint16_t packed565[2] = {0xF81F, 0x07E0}; // magenta, green
    uint32_t rowBytes = 0;
    auto wide =
        convertTexturePixels(*t, reinterpret_cast<const uint8_t*>(packed565), 9, 4, 2, 1, 1, &rowBytes);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(rowBytes, 8u);
    const uint8_t expected565[8] = {255, 0, 255, 255, 0, 255, 0, 255};
    EXPECT_EQ(std::vector<uint8_t>(wide.get(), wide.get() + 8),
              std::vector<uint8_t>(expected565, expected565 + 8));
    const uint16_t packed4444[2] = {0x8421, 0xF0A5};
    auto wide4 =
        convertTexturePixels(*t, reinterpret_cast<const uint8_t*>(packed4444), 10, 4, 2, 1, 1, &rowBytes);
    const uint8_t expected4444[8] = {0x10, 0x20, 0x40, 0x80, 0x50, 0xA0, 0x00, 0xF0};
    EXPECT_EQ(std::vector<uint8_t>(wide4.get(), wide4.get() + 8),
              std::vector<uint8_t>(expected4444, expected4444 + 8));
    // And narrow back: the top bits kept.
    auto narrow = convertTexturePixels(*t, wide.get(), 1, 8, 2, 1, 9, &rowBytes);
    EXPECT_EQ(rowBytes, 4u);
    EXPECT_EQ(std::memcmp(narrow.get(), packed565, 4), 0);
    auto narrow4 = convertTexturePixels(*t, wide4.get(), 1, 8, 2, 1, 10, &rowBytes);
    EXPECT_EQ(std::memcmp(narrow4.get(), packed4444, 4), 0);
    EXPECT_EQ(convertTexturePixels(*t, wide.get(), 1, 8, 2, 1, 6, &rowBytes),
              nullptr); // needs the block encoder
    t->release();

    // Rows copied with red and blue exchanged and padding zeroed; flipped.
    const uint8_t rows[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    uint8_t out[3][12];
    std::memset(out, 0xEE, sizeof out);
    copyTextureRows(&rows[0][0], 4, 8, 12, 2, 2, 1, 1, &out[0][0], true);
    const uint8_t row0[12] = {3, 2, 1, 4, 7, 6, 5, 8, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out[0], row0, 12), 0);
    EXPECT_EQ(out[1][0], 11);
    for (uint8_t b : out[2]) EXPECT_EQ(b, 0);
    flipRowsVertically(&out[0][0], 2, 2, 12);
    EXPECT_EQ(out[0][0], 11);
    EXPECT_EQ(out[1][0], 3);

    EXPECT_TRUE(isPowerOfTwo(0));
    EXPECT_TRUE(isPowerOfTwo(64));
    EXPECT_FALSE(isPowerOfTwo(48));
    EXPECT_EQ(mipLevelCount(256, 64, 0), 9u);
    EXPECT_EQ(mipLevelCount(0, 0, 0), 0u);
    EXPECT_TRUE(qtfFormatMatches(11, 1));
    EXPECT_TRUE(qtfFormatMatches(12, 3));
    EXPECT_FALSE(qtfFormatMatches(8, 3));
    EXPECT_FALSE(qtfFormatMatches(9, 0));
}

TEST(Context3DCore, TheStateNamesAndDefaults) {
    EXPECT_EQ(context3DEnumValue(Context3DEnum::Compare, "greaterEqual"), 5);
    EXPECT_EQ(context3DEnumValue(Context3DEnum::StencilAction, "decrementWrap"), 6);
    EXPECT_EQ(context3DEnumValue(Context3DEnum::BlendFactor, "oneMinusDestinationColor"), 9);
    EXPECT_EQ(context3DEnumValue(Context3DEnum::VertexFormat, "bytes4"), 65);
    EXPECT_EQ(context3DEnumValue(Context3DEnum::MipFilter, "miplinear"), 2);
    EXPECT_EQ(context3DEnumValue(Context3DEnum::Compare, "linear"), -1);
    EXPECT_EQ(context3DEnumValue(Context3DEnum::Wrap, nullptr), -1);
    EXPECT_EQ(vertexFormatBytes(48), 12u);
    EXPECT_EQ(vertexFormatBytes(65), 4u);
    EXPECT_EQ(vertexFormatBytes(17), 0u);
    const DrawState3D s;
    EXPECT_EQ(s.blendSource, 1u);
    EXPECT_EQ(s.writeFlags, 31u);
    EXPECT_EQ(s.depthCompare, 2u);
    EXPECT_EQ(s.stencilReadMask, 255);
    EXPECT_EQ(textureFormatInfo(8).samplerFormat, 2);
    EXPECT_EQ(textureFormatInfo(99).size, 0u);
    // The stencil reference, masked unless the switch says otherwise.
    RecordingContext c;
    c.unmaskedStencilReference = false;
    c.setStencilReference(0x1FF, 0x0F, 0xF0);
    EXPECT_EQ(c.drawState().stencilReference, 0x0Fu);
    c.unmaskedStencilReference = true;
    c.setStencilReference(0x1FF, 0x0F, 0xF0);
    EXPECT_EQ(c.drawState().stencilReference, 0xFFu);
    EXPECT_FALSE(c.setStencilActions(0, 1, 1, 1, 1));
    EXPECT_TRUE(c.setStencilActions(2, 4, 1, 2, 3));
    EXPECT_EQ(c.drawState().backStencil.compare, 4u);
    EXPECT_EQ(c.drawState().frontStencil.compare, 0u);
}

TEST(Context3DCore, AProgramDeclaresItsSamplers) {
    RecordingContext c;
    c.setSamplerState(0, 1, 0, 2, nullptr);
    c.setSamplerState(5, 1, 1, 1, nullptr);
    ProgramResource3D* p = c.createProgram();
    const auto v = assembleOrFail(kVertex);
    const auto f = assembleOrFail(
        "fragment\ntex t0, v0, s0<linear flags=4>\ntex t1, v0, s1<repeat mip=1>\nadd o0, t0, t1");
    vgsl::ShaderErrorReporter silent;
    ASSERT_TRUE(p->upload(v.data(), uint32_t(v.size()), f.data(), uint32_t(f.size()), nullptr, silent));
    c.setProgram(p);
    const SamplerState* st = c.drawState().samplerState;
    // Sampler 0 ignores its declared sampling: the state's wrap and mip
    // filter stay, the declared format and dimension are taken.
    EXPECT_EQ(st[0].type(), vgsl::kSampler);
    EXPECT_EQ(st[0].wrap(), 1);
    EXPECT_EQ(st[0].mipFilter(), 2);
    EXPECT_EQ(st[0].filter(), 0);
    // Sampler 1 takes the declaration whole.
    EXPECT_EQ(st[1].wrap(), 1);
    EXPECT_EQ(st[1].mipFilter(), 1);
    // Sampler 5 is not declared: its type is cleared, the rest kept.
    EXPECT_EQ(st[5].type(), 0);
    EXPECT_EQ(st[5].filter(), 1);
    p->release();
}

TEST(UploadRangeSet, TrimsSplitsDeletesAndRefusesOverflow) {
    UploadRangeSet set;
    set.reset(10);
    EXPECT_TRUE(set.markUploaded(4, 2)); // split
    ASSERT_EQ(set.rangeCount(), 2u);
    uint32_t a, b;
    set.range(0, &a, &b);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 4u);
    set.range(1, &a, &b);
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 10u);
    EXPECT_TRUE(set.markUploaded(0, 2)); // trims the front
    EXPECT_TRUE(set.markUploaded(8, 2)); // trims the back
    set.range(0, &a, &b);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 4u);
    EXPECT_TRUE(set.markUploaded(3, 0)); // nothing
    EXPECT_EQ(set.rangeCount(), 2u);
    EXPECT_FALSE(set.markUploaded(11, 0));
    EXPECT_FALSE(set.markUploaded(5, 0xFFFFFFFFu)); // wraps past the total
    EXPECT_TRUE(set.markUploaded(1, 8));            // deletes both
    EXPECT_TRUE(set.complete());

    IndexBufferResource3D buffer(nullptr, 4);
    const uint32_t wide[] = {70000, 3, 9, 65535};
    uint16_t out[4];
    EXPECT_TRUE(trackIndexRange32(buffer, wide, 4, out));
    EXPECT_EQ(out[0], 70000 - 65536);
    EXPECT_EQ(buffer.minIndex, 3);
    EXPECT_EQ(buffer.maxIndex, 65535);
    EXPECT_FALSE(trackIndexRange32(buffer, wide, 5, nullptr));
}

} // namespace
} // namespace player
