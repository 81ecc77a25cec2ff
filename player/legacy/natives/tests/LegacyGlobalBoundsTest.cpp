// Global bounds of a scaled, rotated, nested node against the products
// worked out in Node.js (corners through the matrices, then the box).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/legacy/natives/LegacyGlobalBounds.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

struct BoundsNode {
    BoundsNode* parent = nullptr;
    MATRIX matrix = MATRIX::identity(true);
    SRECT content = SRECT::empty();
    double surfaceUnit = 0;
    SObject* node() { return reinterpret_cast<SObject*>(this); }
    static BoundsNode* of(SObject* n) { return reinterpret_cast<BoundsNode*>(n); }
};

class BoundsFixture : public LegacyBoundsNodes {
public:
    int32_t boundsVersion() override { return version; }
    SObject* parentNode(SObject* n) override {
        BoundsNode* p = BoundsNode::of(n)->parent;
        return p ? p->node() : nullptr;
    }
    MATRIX nodeMatrix(SObject* n) override { return BoundsNode::of(n)->matrix; }
    SRECT boundsThrough(SObject* n, const MATRIX& m) override {
        SRECT out;
        m.transformRect(BoundsNode::of(n)->content, out);
        return out;
    }
    SRECT stageBounds(SObject* n) override {
        MATRIX m = MATRIX::identity(true);
        for (BoundsNode* at = BoundsNode::of(n); at; at = at->parent) {
            MATRIX step = at->matrix, product;
            MATRIX::concat(m, step, product);
            m = product;
        }
        return boundsThrough(n, m);
    }
    bool ownSurface(SObject* n, double& unit) override {
        unit = BoundsNode::of(n)->surfaceUnit;
        return unit > 0;
    }
    SRECT boundsInSurface(SObject*, SObject*) override { return SRECT{10, 30, 40, 60}; }
    bool viewMatrix(SObject*, MATRIX& out) override {
        out = view;
        return true;
    }

    int32_t version = 7;
    MATRIX view = MATRIX::floating(0.5f, 0, 0, 0.5f, 10, 20);
};

class LegacyGlobalBoundsTest : public LegacyPlayerTest {
public:
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        const float c = float(std::cos(M_PI / 6)), s = float(std::sin(M_PI / 6));
        parent.matrix = MATRIX::floating(2, 0, 0, 2, 100, 200);
        child.parent = &parent;
        child.matrix = MATRIX::floating(c, s, -s, c, 40, 0);
        child.content = SRECT{0, 200, 0, 100};
    }
    SRECT bounds(bool scaled) {
        SRECT out;
        getGlobalBounds(*player, fixture, child.node(), &out, scaled);
        return out;
    }

    BoundsFixture fixture;
    BoundsNode parent, child;
};

TEST_F(LegacyGlobalBoundsTest, BothBoundsVersionsMatchTheProducts) {
    // Node.js: stage [80, 526.41, 200, 573.21], through the view
    // [50, 273.21, 120, 306.60], back through the inverted view in pixels
    // [7, 51.6, 18, 55.3].
    struct Row {
        int32_t version;
        bool scaled;
        SRECT expected;
    } rows[] = {
        {7, false, {80, 526, 200, 573}},
        {7, true, {50, 273, 120, 307}},
        {8, true, {80, 526, 200, 573}},
        {8, false, {7, 52, 18, 55}},
    };
    for (const Row& row : rows) {
        fixture.version = row.version;
        EXPECT_EQ(bounds(row.scaled), row.expected) << row.version << " " << row.scaled;
    }
}

TEST_F(LegacyGlobalBoundsTest, SurfacesStopTheWalkAndEmptyStaysEmpty) {
    parent.surfaceUnit = 10;
    EXPECT_EQ(bounds(true), (SRECT{20, 60, 80, 120}));
    parent.surfaceUnit = 0;
    child.content = SRECT::empty();
    for (int32_t version : {7, 8})
        for (bool scaled : {false, true}) {
            fixture.version = version;
            EXPECT_EQ(bounds(scaled).xmin, 134217727) << version << scaled;
        }
}

} // namespace
} // namespace player
