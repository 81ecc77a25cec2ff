// The fixture tree of the legacy tests with some clips shown by real
// display nodes, whose points map through the real nodes' matrices.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "player/display/SObject.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/legacy/tests/LegacyTestPlayer.h"

namespace player {

class RealNodeTree : public FixtureTree {
public:
    using FixtureTree::FixtureTree;
    SObject* nodeOf(ScriptThread* t) override {
        auto found = real.find(FixtureNode::of(t));
        return found != real.end() ? found->second : FixtureTree::nodeOf(t);
    }
    void mapNodePoint(SObject* node, int32_t& x, int32_t& y, bool toStage) override {
        MATRIX m = MATRIX::identity(false);
        for (SObject* n = node; n; n = n->parent) MATRIX::concat(m, n->matrix, m);
        if (!toStage) {
            MATRIX inverse;
            ASSERT_TRUE(m.invert(inverse, false));
            m = inverse;
        }
        SPOINT out;
        m.transformPoint(SPOINT{x, y}, out);
        x = out.x;
        y = out.y;
    }
    // The real node each such clip shows.
    std::map<FixtureNode*, SObject*> real;
};

} // namespace player
