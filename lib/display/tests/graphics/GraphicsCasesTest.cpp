// Runs each Graphics case: main gets an Array of fresh Graphics objects,
// each drawing into a detached node, and an Array of Graphics drawing into
// the nodes of a stage (a display list), and answers how many of the first
// it used; what it traced, then the command list of each used Graphics as
// text, must be the case's .out file. The frame case's stage is also
// painted and compared with cairo's and Skia's drawings of the same shapes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GraphicsListDump.h"
#include "api/display/GraphicsObject.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_display_graphics_cases.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/display/tests/FrameImage.h"
#include "player/display/tests/GraphicsFrameReference.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "tests/support/peer/Peer.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

constexpr int32_t kGraphicsPerCase = 16;
constexpr int32_t kStageNodes = 8;
constexpr int32_t kStageWidth = kGraphicsFrameWidth, kStageHeight = kGraphicsFrameHeight;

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
        qvmplus::ClassClosure* cls = loadCaseClass(core, toplevel, env, context, info, name);
        if (!cls) return std::string();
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
        failUncaught(core, frame, e);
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
        EXPECT_TRUE(enterPlayer(*player(), [&] {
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

    // The frame case's stage at one and at four samples a pixel.
    std::vector<std::pair<int32_t, FrameImage>> renderFrameCase() {
        std::vector<std::pair<int32_t, FrameImage>> frames;
        run("GraphicsFrameCases", [&](DisplayList& list) {
            for (int32_t samples : {1, 4})
                frames.emplace_back(samples,
                                    renderFrame(list, renderHost, kStageWidth, kStageHeight, samples));
        });
        return frames;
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

TEST_F(GraphicsCaseFixture, TheFrameMatchesCairo) {
    const auto frames = renderFrameCase();
    ASSERT_EQ(frames.size(), 2u);
    const FrameImage reference = cairoGraphicsFrame();
    for (const auto& [samples, frame] : frames)
        expectGraphicsFrameMatches(frame, reference, "cairo, " + std::to_string(samples) + " samples");
}

// The same frame drawn by Skia, the peer make test's set-up installs into
// the build (without it: a failure under CI, a skip elsewhere).
TEST_F(GraphicsCaseFixture, TheFrameMatchesSkia) {
    NIMBRA_REQUIRE_PEER(skiaPeerInstalled(NIMBRA_SKIA_PEER_DIR),
                        "the Skia peer (@napi-rs/canvas under Node, in " NIMBRA_SKIA_PEER_DIR ")");
    FrameImage reference;
    ASSERT_TRUE(skiaGraphicsFrame(NIMBRA_SKIA_PEER_JS, NIMBRA_SKIA_PEER_DIR, reference));
    const auto frames = renderFrameCase();
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& [samples, frame] : frames)
        expectGraphicsFrameMatches(frame, reference, "skia, " + std::to_string(samples) + " samples");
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
