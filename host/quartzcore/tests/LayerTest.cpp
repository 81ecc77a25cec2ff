// Layers take their values at once; marked layers are displayed once, at
// the commit of the outermost transaction or a flush.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/quartzcore/Layer.h"
#include "host/quartzcore/Transaction.h"

namespace hostquartzcore {
namespace {

struct Recorder : LayerDelegate {
    std::string* log;
    const char* name;
    Recorder(std::string* l, const char* n) : log(l), name(n) {}
    void displayLayer(Layer&) override { *log += std::string(name) + " "; }
};

TEST(LayerTest, ValuesApplyAtOnceAndNothingAnimates) {
    Layer layer;
    Transaction::begin();
    Transaction::setDisableActions(true);
    layer.setBounds({{0, 0}, {1024, 768}});
    layer.setPosition({512, 384});
    layer.setTransform(Transform3D::scale(0.5, 0.5, 1));
    layer.setOpaque(true);
    EXPECT_EQ(layer.bounds(), (Rect{{0, 0}, {1024, 768}}));
    EXPECT_EQ(layer.position(), (Point{512, 384}));
    EXPECT_EQ(layer.transform().m11, 0.5);
    EXPECT_FALSE(layer.transform().isIdentity());
    EXPECT_TRUE(layer.isOpaque());
    EXPECT_TRUE(Transaction::disableActions());
    Transaction::commit();
    EXPECT_FALSE(Transaction::disableActions());
    EXPECT_EQ(Transaction::depth(), 0);
    Transaction::commit(); // unbalanced: ignored
    EXPECT_EQ(Transaction::depth(), 0);
}

TEST(LayerTest, MarkedLayersDisplayAtTheOutermostCommit) {
    std::string log;
    Recorder a(&log, "a"), b(&log, "b");
    Layer first, second;
    first.setDelegate(&a);
    second.setDelegate(&b);
    auto doomed = std::make_unique<Layer>();
    doomed->setDelegate(&a);

    Transaction::begin();
    Transaction::begin();
    first.setNeedsDisplay();
    first.setNeedsDisplay();
    second.setNeedsDisplay();
    doomed->setNeedsDisplay();
    doomed.reset(); // a destroyed layer is not displayed
    Transaction::commit();
    EXPECT_EQ(log, "");
    Transaction::commit();
    EXPECT_EQ(log, "a b ");
    EXPECT_FALSE(first.needsDisplay());

    log.clear();
    second.setNeedsDisplay();
    Transaction::flush();
    second.displayIfNeeded();
    EXPECT_EQ(log, "b ");
}

} // namespace
} // namespace hostquartzcore
