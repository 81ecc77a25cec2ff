// Runs each Graphics case: main gets an Array of fresh Graphics objects,
// each drawing into a detached node, and an Array of Graphics drawing into
// the nodes of a stage (a display list), and answers how many of the first
// it used; what it traced, then the command list of each used Graphics as
// text, must be the case's .out file. The frame case's stage is also
// painted and compared with cairo's and Skia's drawings of the same shapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <memory>
#include <vector>

#include "GraphicsListDump.h"
#include "api/display/GraphicsObject.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_display_graphics_cases.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/display/tests/FrameImage.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

constexpr int32_t kGraphicsPerCase = 16;
constexpr int32_t kStageNodes = 8;
constexpr int32_t kStageWidth = 120, kStageHeight = 80;

class PlainToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

std::string runGraphicsCase(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, qvmplus::DomainEnv* env,
                            qvmplus::CodeContext* context, const std::string& name, TraceCapture& capture,
                            const std::vector<std::unique_ptr<SObjectGraphicsNode>>& stageNodes) {
    const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_display_graphics_cases::blockInfo;
    qvmplus::TryFrame frame(core);
    try {
        qvmplus::BlockNativeInfo record(&info);
        qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
            core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel, env->domain(),
            &record, core->apiVersion());
        qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
            core, toplevel, qvmplus::QbcEnv::create(core, pool, context));
        qvmplus::CoreStartup::runEntryScript(core, entry);
        qvmplus::ClassClosure* cls = caseClassNamed(entry, pool, name);
        if (!cls) {
            ADD_FAILURE() << "no class " << name;
            return std::string();
        }
        auto* graphics = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        for (int32_t i = 0; i < kGraphicsPerCase; ++i)
            qvmplus::ArrayObject::setIntProperty(graphics, i,
                                                 qvmplus::GraphicsObject::createDetached(toplevel)->atom());
        auto* stage = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        for (size_t i = 0; i < stageNodes.size(); ++i)
            qvmplus::ArrayObject::setIntProperty(
                stage, int32_t(i),
                qvmplus::GraphicsObject::createFor(toplevel, nullptr, stageNodes[i].get())->atom());
        const qvmplus::Atom main = toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("main"));
        qvmplus::Atom argv[3] = {cls->atom(), graphics->atom(), stage->atom()};
        const int32_t used = core->atomToInt32(qvmplus::QvmCore::atomToScriptObject(main)->call(2, argv));
        std::string out = capture.text();
        for (int32_t i = 0; i < used && i < kGraphicsPerCase; ++i) {
            auto* g = dynamic_cast<qvmplus::GraphicsObject*>(
                qvmplus::QvmCore::atomToScriptObject(qvmplus::ArrayObject::getIntProperty(graphics, i)));
            out += "g" + std::to_string(i) + ":" + dumpGraphicsList(g->node()->graphicsList()) + "\n";
        }
        return out;
    } catch (const qvmplus::ScriptThrow& e) {
        frame.resumeAfterThrow();
        ADD_FAILURE() << "uncaught: "
                      << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
        return std::string();
    }
}

// A case run over a player's VM core beside a stage: a display list on the
// same collector whose root holds kStageNodes nodes, one a depth, the last
// but one moved 10 pixels right and the last one hidden; the stage's
// Graphics are those of the nodes and then the root's.
class GraphicsCaseFixture : public CorePlayerTest {
protected:
    void TearDown() override {
        stageNodes.clear();
        // The nodes are finalized with the collector while the host lives.
        CorePlayerTest::TearDown();
        host.reset();
    }
    // Runs the case; with after, calls it with the stage's list before the
    // list is released.
    std::string run(const std::string& name, const std::function<void(DisplayList&)>& after = {}) {
        std::string traced;
        TraceCapture capture(player());
        EXPECT_TRUE(player()->enterPlayer([&] {
            host = std::make_unique<RecordingHost>(gc);
            host->floatMatrices = true;
            DisplayList* list = DisplayList::create(gc, host.get());
            Held listRoot(gc, 1);
            listRoot.slots[0] = list;
            for (int32_t depth = 0; depth < kStageNodes; ++depth) {
                SObject* n = SObject::construct(gc, host.get());
                n->depth = depth;
                n->kind = kSpriteChar;
                list->root()->insertChild(n);
                n->attachToList();
                // The last two: one moved 10 pixels right, one hidden.
                n->matrix = MATRIX::floating(1, 0, 0, 1, depth == kStageNodes - 2 ? 200 : 0, 0);
                if (depth != kStageNodes - 1) n->flags |= kNodeVisible;
                n->invalidate(kNodeChanged);
                stageNodes.push_back(std::make_unique<SObjectGraphicsNode>(n, nullptr));
            }
            // After them, the stage's root, which draws nothing itself.
            list->root()->flags |= kNodeVisible;
            stageNodes.push_back(std::make_unique<SObjectGraphicsNode>(list->root(), nullptr));
            auto* core = new PlayerQvmCore(player(), gc, true, &playerLibrary(), &factory);
            player()->adoptVmCore(core);
            qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
            qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
                core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
            env->setToplevel(toplevel);
            qvmplus::CodeContext* context =
                qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
            traced = runGraphicsCase(core, toplevel, env, context, name, capture, stageNodes);
            if (after) after(*list);
            // Render caches go back to the render host while it lives.
            list->freeContents();
            host->root.reset();
        }));
        return traced;
    }

    PlainToplevels factory;
    // What the stage is painted with; it outlives the nodes.
    TestRenderHost renderHost;
    std::unique_ptr<RecordingHost> host;
    std::vector<std::unique_ptr<SObjectGraphicsNode>> stageNodes;
};

class GraphicsCaseTest : public GraphicsCaseFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(GraphicsCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    EXPECT_EQ(expectedCaseOutput(GRAPHICS_CASE_DIR, name), run(name));
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphicsCaseTest, ::testing::ValuesIn(scriptCaseNames(GRAPHICS_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

int32_t graphicsChannelDistance(uint32_t p, uint32_t q) {
    int32_t most = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)));
    return most;
}

// The frame case's drawing as cairo draws it: the same lines, rounded
// rectangle, circle and gradients (the rounded corners as true arcs).
void cairoGraphicsFrame(cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A round-capped line 4 pixels wide.
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 10, 8);
    cairo_line_to(cr, 110, 8);
    cairo_stroke(cr);
    // A rounded rectangle with corners of radius 8.
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_new_sub_path(cr);
    const double x = 8, y = 18, w = 40, h = 28, r = 8;
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    // A circle.
    cairo_set_source_rgb(cr, 0, 2.0 / 3, 0);
    cairo_arc(cr, 80, 32, 14, 0, 2 * M_PI);
    cairo_fill(cr);
    // A linear gradient across a rectangle.
    cairo_pattern_t* linear = cairo_pattern_create_linear(8, 0, 58, 0);
    cairo_pattern_add_color_stop_rgb(linear, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(linear, 1, 0, 0, 1);
    cairo_set_source(cr, linear);
    cairo_rectangle(cr, 8, 52, 50, 24);
    cairo_fill(cr);
    cairo_pattern_destroy(linear);
    // A radial gradient in a square.
    cairo_pattern_t* radial = cairo_pattern_create_radial(90, 64, 0, 90, 64, 14);
    cairo_pattern_add_color_stop_rgb(radial, 0, 1, 1, 0);
    cairo_pattern_add_color_stop_rgb(radial, 1, 0, 0.5, 0);
    cairo_set_source(cr, radial);
    cairo_rectangle(cr, 76, 50, 28, 28);
    cairo_fill(cr);
    cairo_pattern_destroy(radial);
}

// Compares frames of the frame case with a reference drawing (ARGB words a
// pixel): away from the reference's edges the two agree within the
// gradients' quantisation, on edges within an anti-aliasing fuzz.
void expectFramesMatch(const std::vector<std::pair<int32_t, FrameImage>>& frames,
                       const std::function<uint32_t(int32_t, int32_t)>& at, const char* peer) {
    for (const auto& [samples, frame] : frames) {
        int32_t compared = 0, mismatches = 0, edgeMisses = 0, edges = 0;
        for (int32_t y = 1; y + 1 < kStageHeight; ++y)
            for (int32_t x = 1; x + 1 < kStageWidth; ++x) {
                bool smooth = true;
                for (int32_t dy = -1; dy <= 1 && smooth; ++dy)
                    for (int32_t dx = -1; dx <= 1 && smooth; ++dx)
                        smooth = graphicsChannelDistance(at(x + dx, y + dy), at(x, y)) <= 12;
                const int32_t distance = graphicsChannelDistance(frame.at(x, y), at(x, y));
                if (!smooth) {
                    ++edges;
                    edgeMisses += distance > 128;
                    continue;
                }
                ++compared;
                if (distance > 12 && ++mismatches <= 5)
                    ADD_FAILURE() << samples << " samples, at " << x << "," << y << std::hex << " ours "
                                  << frame.at(x, y) << " " << peer << " " << at(x, y);
            }
        EXPECT_EQ(mismatches, 0) << samples << " samples";
        EXPECT_GT(compared, kStageWidth * kStageHeight / 2);
        EXPECT_LE(edgeMisses, edges / 20) << samples << " samples, of " << edges << " edge pixels";
    }
}

TEST_F(GraphicsCaseFixture, TheFrameMatchesCairo) {
    std::vector<std::pair<int32_t, FrameImage>> frames;
    run("GraphicsFrameCases", [&](DisplayList& list) {
        for (int32_t samples : {1, 4})
            frames.emplace_back(samples, renderFrame(list, renderHost, kStageWidth, kStageHeight, samples));
    });
    ASSERT_EQ(frames.size(), 2u);
    cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStageWidth, kStageHeight);
    cairo_t* cr = cairo_create(reference);
    cairoGraphicsFrame(cr);
    cairo_destroy(cr);
    cairo_surface_flush(reference);
    const auto* data = cairo_image_surface_get_data(reference);
    const int stride = cairo_image_surface_get_stride(reference);
    expectFramesMatch(
        frames, [&](int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; },
        "cairo");
    cairo_surface_destroy(reference);
}

// The same frame drawn by Skia (the benchmarks' peer under Node, installed
// by scripts/install-bench-peers); without the peer the test skips.
TEST_F(GraphicsCaseFixture, TheFrameMatchesSkia) {
    const std::string peerDir = NIMBRA_SKIA_PEER_DIR;
    if (::access((peerDir + "/node_modules/@napi-rs/canvas").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the Skia peer is not installed (scripts/install-bench-peers)";
    char pixels[] = "/tmp/nimbra-graphics-frame-XXXXXX";
    const int fd = mkstemp(pixels);
    ASSERT_GE(fd, 0);
    ::close(fd);
    char job[] = "/tmp/nimbra-graphics-job-XXXXXX";
    const int jobFd = mkstemp(job);
    ASSERT_GE(jobFd, 0);
    const std::string text = std::string("{\"out\": \"") + pixels + "\"}";
    ASSERT_EQ(::write(jobFd, text.data(), text.size()), ssize_t(text.size()));
    ::close(jobFd);
    const std::string command = std::string("node '") + NIMBRA_SKIA_PEER_JS + "' '" + peerDir +
                                "' graphics-frame '" + job + "' 1 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<uint8_t> rgba(size_t(kStageWidth * kStageHeight * 4));
    FILE* in = std::fopen(pixels, "rb");
    ASSERT_NE(in, nullptr);
    const size_t got = std::fread(rgba.data(), 1, rgba.size(), in);
    std::fclose(in);
    std::remove(pixels);
    std::remove(job);
    ASSERT_EQ(got, rgba.size());

    std::vector<std::pair<int32_t, FrameImage>> frames;
    run("GraphicsFrameCases", [&](DisplayList& list) {
        for (int32_t samples : {1, 4})
            frames.emplace_back(samples, renderFrame(list, renderHost, kStageWidth, kStageHeight, samples));
    });
    ASSERT_EQ(frames.size(), 2u);
    // Opaque RGBA bytes as ARGB words.
    expectFramesMatch(
        frames,
        [&](int32_t x, int32_t y) {
            const uint8_t* p = &rgba[size_t(y * kStageWidth + x) * 4];
            return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        },
        "skia");
}

// A bitmap fill with repeat over a rectangle at one sample a pixel is the
// bitmap tiled pixel for pixel.
TEST_F(GraphicsCaseFixture, ARepeatedBitmapFillTilesThePixels) {
    FrameImage frame;
    run("GraphicsTileCases",
        [&](DisplayList& list) { frame = renderFrame(list, renderHost, kStageWidth, kStageHeight, 1); });
    ASSERT_EQ(frame.argb.size(), size_t(kStageWidth * kStageHeight));
    // The tile of the case: 5 × 3 pixels, colour (x * 50, y * 100, 200).
    int32_t differing = 0;
    for (int32_t y = 0; y < kStageHeight; ++y)
        for (int32_t x = 0; x < kStageWidth; ++x) {
            const int32_t tx = x % 5, ty = y % 3;
            const uint32_t expected = 0xFF000000u | uint32_t(tx * 50) << 16 | uint32_t(ty * 100) << 8 | 200;
            if (frame.at(x, y) != expected && ++differing <= 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << " " << frame.at(x, y) << " not "
                              << expected;
        }
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace player::testing
