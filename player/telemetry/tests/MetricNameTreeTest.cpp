// The enabled-metric name tree: whole-segment matching, the deepest node
// deciding, collapse of agreeing subtrees, the generation and the cache;
// and the session's metric filter over it.
#include <gtest/gtest.h>

#include "player/telemetry/MetricNameTree.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"

namespace player {
namespace {

TEST(MetricNameTree, AFreshTreeEnablesEverythingAtGenerationZero) {
    MetricNameTree tree;
    EXPECT_EQ(tree.generation(), 0u);
    for (const char* name : {".rend.screen", "", ".", "*", "plain", ".a.b.c.d"})
        EXPECT_TRUE(tree.lookup(name)) << name;
    EXPECT_EQ(tree.nodeCount(), 0);
}

TEST(MetricNameTree, FinerPatternsWinAndABroaderOneCollapsesThem) {
    MetricNameTree tree;
    EXPECT_TRUE(tree.setEnabled(".rend.*", false));
    EXPECT_EQ(tree.generation(), 1u);
    EXPECT_FALSE(tree.lookup(".rend.screen"));
    EXPECT_FALSE(tree.lookup(".rend.gl.swap"));
    EXPECT_FALSE(tree.lookup(".rend"));
    EXPECT_TRUE(tree.lookup(".player.timer"));
    EXPECT_TRUE(tree.lookup(".render.x"));
    EXPECT_TRUE(tree.lookup(".ren"));

    EXPECT_TRUE(tree.setEnabled(".rend.gl", true));
    EXPECT_TRUE(tree.lookup(".rend.gl.swap"));
    EXPECT_TRUE(tree.lookup(".rend.gl"));
    EXPECT_FALSE(tree.lookup(".rend.glx"));
    EXPECT_FALSE(tree.lookup(".rend.screen"));
    EXPECT_EQ(tree.nodeCount(), 3);

    EXPECT_TRUE(tree.setEnabled(".rend", true));
    EXPECT_TRUE(tree.lookup(".rend.screen"));
    EXPECT_TRUE(tree.lookup(".rend.gl.swap"));
    EXPECT_EQ(tree.nodeCount(), 0);
}

TEST(MetricNameTree, DisablingEverythingForgetsFinerPatterns) {
    MetricNameTree tree;
    tree.setEnabled(".a.b", false);
    tree.setEnabled(".c", false);
    EXPECT_TRUE(tree.setEnabled("*", false));
    EXPECT_EQ(tree.nodeCount(), 0);
    EXPECT_FALSE(tree.lookup(".a.b"));
    EXPECT_FALSE(tree.lookup(".x"));
    tree.setEnabled(".x.y.", true);
    EXPECT_TRUE(tree.lookup(".x.y"));
    EXPECT_TRUE(tree.lookup(".x.y.z"));
    EXPECT_FALSE(tree.lookup(".x"));
    EXPECT_FALSE(tree.lookup(".x.yz"));
    EXPECT_FALSE(tree.lookup(".a.b"));
}

TEST(MetricNameTree, TheGenerationMovesOnlyWhenTheTreeChanges) {
    MetricNameTree tree;
    // A new chain changes the tree even when it holds the inherited value.
    EXPECT_TRUE(tree.setEnabled(".player", true));
    EXPECT_EQ(tree.generation(), 1u);
    EXPECT_EQ(tree.nodeCount(), 2);
    // The node exists, has no finer settings and holds the value.
    EXPECT_FALSE(tree.setEnabled(".player.*", true));
    EXPECT_EQ(tree.generation(), 1u);
    EXPECT_TRUE(tree.setEnabled(".player", false));
    EXPECT_EQ(tree.generation(), 2u);
    EXPECT_FALSE(tree.lookup(".player.key.down"));
    EXPECT_FALSE(tree.setEnabled(nullptr, true));
}

TEST(MetricNameTree, ACachedAnswerIsNotUsedAfterAChange) {
    static const char* const kName = ".rend.screen";
    MetricNameTree tree;
    EXPECT_TRUE(tree.isEnabled(kName));
    tree.setEnabled(".rend", false);
    EXPECT_FALSE(tree.isEnabled(kName));
    EXPECT_FALSE(tree.isEnabled(kName));
    tree.setEnabled("*", true);
    EXPECT_TRUE(tree.isEnabled(kName));
    const size_t before = tree.memorySize();
    tree.setEnabled(".a.b.c", false);
    EXPECT_GT(tree.memorySize(), before);
}

TEST(MetricNameTree, TheSessionsFilterGoesThroughTheTree) {
    telemetry_test::FakeClock clock;
    telemetry_test::RecordingSink sink;
    Telemetry session(&sink, &clock);
    session.setMetricEnabled(".rend.*", false); // no session: nothing
    session.start();
    EXPECT_TRUE(session.isMetricEnabled(".rend.screen", true));
    session.setMetricEnabled(".rend.*", false);
    EXPECT_FALSE(session.isMetricEnabled(".rend.screen", true));
    EXPECT_FALSE(session.isMetricEnabled(".rend.screen", false));
    session.writeInt(".rend.count", 1);
    session.writeSpan(".rend.screen", 0, true, false);
    std::string dynamic = ".rend.dynamic";
    session.writeSpan(dynamic.c_str(), 0, true, true);
    session.writeInt(".player.count", 2);
    session.writeSpan(".render.x", 0, true, false);
    const auto measured = sink.measured();
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[0].name, ".player.count");
    EXPECT_EQ(measured[1].name, ".render.x");
    // A new session starts with everything enabled.
    session.startSession(true);
    EXPECT_TRUE(session.isMetricEnabled(".rend.screen", true));
}

} // namespace
} // namespace player
