#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GraphicsWalk.h"
#include "RasterFixture.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/vector/EdgeChainer.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsReadback.h"
#include "player/render/soft/vector/ReadbackNode.h"
#include "player/security/SecurityContext.h"

namespace player {
namespace {

// Nodes of the caller's own content share its context; a context with the
// refusing override stands for content the caller may not read.
struct Contexts {
    Contexts() : caller(nullptr, UrlResolution()), refused(nullptr, UrlResolution()) {
        refused.accessOverride = 2;
    }
    SecurityContext caller;
    SecurityContext refused;
};

Contexts& contexts() {
    static Contexts c;
    return c;
}

// A display node drawing a command list: in readback mode its display list
// keeps edges in drawn orientation and strokes as tagged centre lines.
class FakeNode : public ReadbackNode {
public:
    explicit FakeNode(SecurityContext* context) : context_(context) {}

    uint32_t stateFlags() const override { return flags; }
    void setReadbackMode(bool on) override {
        displayList.edges = displayList.strokes = on;
        ++modeChanges;
        if (!on) walk.reset();
    }
    void freeContent() override { ++freed; }
    void buildEdges(const MATRIX& m, const ColorTransform&) override {
        builtWith = m;
        walk.reset();
        walk = std::make_unique<Walk>(scene, list, m, &displayList);
        walk->run();
        edges = walk->allEdges();
    }
    REdge* edgeList() const override { return walk ? edges : nullptr; }
    RColor* fillList() const override { return walk ? walk->fills : nullptr; }
    int32_t childCount() const override { return int32_t(children.size()); }
    ReadbackNode* childAt(int32_t i) const override { return children[size_t(i)]; }
    MATRIX matrix() const override { return own; }
    ColorTransform colorTransform() const override { return ColorTransform{}; }
    SecurityContext* securityContext() const override { return context_; }

    uint32_t flags = kVisibleFlag;
    GraphicsCommandList list;
    std::vector<FakeNode*> children;
    MATRIX own = MATRIX::identity();
    MATRIX builtWith;
    FakeDisplayList displayList;
    RasterScene scene{8, 8, 1};
    std::unique_ptr<Walk> walk;
    REdge* edges = nullptr;
    int modeChanges = 0, freed = 0;

private:
    SecurityContext* context_;
};

constexpr int32_t kSep = ReadbackOutput::kSeparator;

void rect(GraphicsCommandList& l, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    l.moveTo(nullptr, x0, y0);
    l.lineTo(nullptr, x1, y0);
    l.lineTo(nullptr, x1, y1);
    l.lineTo(nullptr, x0, y1);
    l.lineTo(nullptr, x0, y0);
}

struct Readback {
    explicit Readback(FakeNode& root, bool recursive = true) : node(root), recursive(recursive) {
        allowed = GraphicsReadback::collect(&contexts().caller, root, out, MATRIX::identity(),
                                            ColorTransform{}, recursive);
    }
    ~Readback() { GraphicsReadback::releaseNode(node, recursive); }
    FakeNode& node;
    bool recursive;
    ReadbackOutput out;
    bool allowed = false;
};

SecurityContext* caller() {
    return &contexts().caller;
}

TEST(GraphicsReadback, AFilledRectangleIsOneClosedGroup) {
    FakeNode node(caller());
    node.list.beginFill(nullptr, 0xFF0000, 100, false);
    rect(node.list, 20, 40, 220, 140);
    Readback r(node);
    ASSERT_TRUE(r.allowed);
    EXPECT_EQ(r.out.fills.size(), 1u);
    EXPECT_EQ(r.out.matrices.size(), 1u);
    EXPECT_EQ(r.out.commands, (std::vector<int32_t>{1, 2, 2, 2, 2}));
    EXPECT_EQ(r.out.points,
              (std::vector<int32_t>{kSep, kSep, 1, 0, 20, 40, 220, 40, 220, 140, 20, 140, 20, 40}));
    EXPECT_EQ(node.freed, 1);
}

TEST(GraphicsReadback, OneFillRecordForTwoShapesIsOneGroupOfTwoSubpaths) {
    FakeNode node(caller());
    node.list.beginFill(nullptr, 0x00FF00, 100, false);
    rect(node.list, 0, 0, 100, 100);
    rect(node.list, 200, 0, 300, 100);
    Readback r(node);
    EXPECT_EQ(r.out.fills.size(), 1u);
    EXPECT_EQ(r.out.commands, (std::vector<int32_t>{1, 2, 2, 2, 2, 1, 2, 2, 2, 2}));
    EXPECT_EQ(r.out.points.size(), 4u + 20u);
    EXPECT_EQ(r.out.points[4 + 10], 200);
}

TEST(GraphicsReadback, StrokesAreCentreLinesTaggedWithTheirWidth) {
    FakeNode node(caller());
    node.list.beginFill(nullptr, 0x0000FF, 100, false);
    node.list.lineStyle(nullptr, 3, 0x000000, 100, false, 0, 0);
    node.list.moveTo(nullptr, 0, 0);
    node.list.curveTo(nullptr, 200, 0, 200, 200);
    node.list.lineTo(nullptr, 0, 200);
    node.list.endFill(nullptr);
    Readback r(node);
    ASSERT_EQ(r.out.fills.size(), 2u) << "the area, then its stroke";
    // The end of the fill closes the area and strokes its closing line: the
    // stroke is a loop, read from the node after its first one.
    EXPECT_EQ(r.out.commands, (std::vector<int32_t>{1, 3, 2, 2, 1, 2, 2, 3}));
    const int32_t width = node.walk->builder.gpuStrokeWidth;
    EXPECT_NEAR(width, 60, 1);
    const std::vector<int32_t> expected{kSep, kSep, 1,     0,   0,   0, 200, 0, 200, 200, 0, 200, 0,  0, kSep,
                                        kSep, 2,    width, 200, 200, 0, 200, 0, 0,   200, 0, 200, 200};
    EXPECT_EQ(r.out.points, expected);
}

TEST(GraphicsReadback, ChildrenNeedTheVisibleFlagAndAccess) {
    FakeNode root(caller()), hidden(caller()), underHidden(caller()), shown(caller()),
        denied(&contexts().refused);
    for (FakeNode* n : {&root, &hidden, &underHidden, &shown, &denied}) {
        n->list.beginFill(nullptr, 0xFF, 100, false);
        rect(n->list, 0, 0, 20, 20);
    }
    hidden.flags = 0;
    hidden.children = {&underHidden};
    shown.own = MATRIX::fixed(65536, 0, 0, 65536, 1000, 0);
    root.children = {&hidden, &shown, &denied};
    {
        Readback r(root);
        ASSERT_TRUE(r.allowed);
        ASSERT_EQ(r.out.fills.size(), 2u) << "the root and the shown child only";
        EXPECT_EQ(r.out.points[4 + 14], 1000) << "the child's matrix applies";
        EXPECT_EQ(underHidden.modeChanges, 0);
        EXPECT_EQ(denied.modeChanges, 0);
        EXPECT_TRUE(shown.displayList.edges);
    }
    EXPECT_FALSE(shown.displayList.edges) << "released";
    {
        Readback r(root, false);
        EXPECT_EQ(r.out.fills.size(), 1u);
    }
    Readback r(denied);
    EXPECT_FALSE(r.allowed) << "the root is checked like its children";
    EXPECT_TRUE(r.out.fills.empty());
    EXPECT_EQ(denied.freed, 0);
}

// Draws the read paths again: fills as even-odd or winding paths, strokes
// with their tag as thickness.
void redraw(const ReadbackOutput& out, const std::vector<uint32_t>& colours, GraphicsCommandList& list) {
    size_t p = 0, c = 0;
    for (size_t g = 0; g < out.fills.size(); ++g) {
        EXPECT_EQ(out.points[p], kSep);
        const int32_t winding = out.points[p + 2], tag = out.points[p + 3];
        p += 4;
        std::vector<int32_t> commands;
        std::vector<double> data;
        while (c < out.commands.size() && !(p < out.points.size() && out.points[p] == kSep)) {
            const int32_t command = out.commands[c++];
            const int32_t pairs = command == ReadbackOutput::kCurve ? 2 : 1;
            commands.push_back(command == ReadbackOutput::kMove   ? GraphicsCommandList::kMoveToCommand
                               : command == ReadbackOutput::kLine ? GraphicsCommandList::kLineToCommand
                                                                  : GraphicsCommandList::kCurveToCommand);
            for (int k = 0; k < 2 * pairs; ++k) data.push_back(out.points[p++] / 20.0);
        }
        if (tag) {
            list.endFill(nullptr);
            list.lineStyle(nullptr, tag / 20.0, colours[g], 100, false, 0, 0);
        } else {
            list.lineStyle(nullptr, 0, 0, 0, true, 0, 0);
            list.beginFill(nullptr, colours[g], 100, false);
        }
        list.drawPath(nullptr, commands.data(), int32_t(commands.size()), data.data(), int32_t(data.size()),
                      winding);
    }
}

TEST(GraphicsReadback, ReadPathsDrawnAgainPaintTheSamePixels) {
    FakeNode node(caller());
    GraphicsCommandList& l = node.list;
    l.beginFill(nullptr, 0xFF0000, 100, false);
    rect(l, 20, 20, 700, 500);
    rect(l, 300, 200, 600, 400);
    l.beginFill(nullptr, 0x00FF00, 100, false);
    l.moveTo(nullptr, 400, 400);
    l.curveTo(nullptr, 1200, 300, 1100, 1100);
    l.lineTo(nullptr, 500, 1000);
    l.endFill(nullptr);
    l.lineStyle(nullptr, 2, 0x0000FF, 100, false, 0, 0);
    l.moveTo(nullptr, 100, 1200);
    l.lineTo(nullptr, 900, 1200);
    l.lineTo(nullptr, 1200, 700);

    RasterScene original(64, 64, 4), again(64, 64, 4);
    Walk first(original, l, twipsToSamples(4));
    first.run();
    first.paint();

    Readback r(node);
    std::vector<uint32_t> colours;
    for (RColor* f : r.out.fills)
        colours.push_back(uint32_t(f->color.r) << 16 | f->color.g << 8 | f->color.b);
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
    GraphicsCommandList copy;
    redraw(r.out, colours, copy);
    Walk second(again, copy, twipsToSamples(4));
    second.run();
    second.paint();
    int differing = 0, painted = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            differing += original.pixel(x, y) != again.pixel(x, y);
            painted += original.pixel(x, y) != 0;
        }
    EXPECT_GT(painted, 500);
    EXPECT_EQ(differing, 0);
}

// Edges given directly: a triangle whose middle edge runs the other way.
TEST(EdgeChainer, EvenOddTurnsEdgesToCloseAChainAndWindingDoesNot) {
    for (uint8_t rule : {REdge::kRuleEvenOdd, REdge::kRuleWinding}) {
        RColor fill;
        fill.orderKey = 1;
        REdge e[3];
        const int32_t xy[3][4] = {{0, 0, 100, 0}, {0, 100, 100, 0}, {0, 100, 0, 0}};
        REdge* head = nullptr;
        for (int i = 0; i < 3; ++i) {
            e[i].x1 = xy[i][0], e[i].y1 = xy[i][1], e[i].x2 = xy[i][2], e[i].y2 = xy[i][3];
            e[i].isStraight = 1;
            e[i].fill1 = &fill;
            e[i].rule = rule;
            e[i].next = head;
            head = &e[i];
        }
        ReadbackOutput out;
        EdgeChainer chainer(MATRIX::identity(), out);
        fill.next = nullptr;
        chainer.load(head, &fill);
        chainer.run();
        if (rule == REdge::kRuleEvenOdd) {
            EXPECT_EQ(out.commands, (std::vector<int32_t>{1, 2, 2, 2}));
            EXPECT_EQ(out.points, (std::vector<int32_t>{kSep, kSep, 1, 0, 0, 0, 100, 0, 0, 100, 0, 0}));
        } else {
            // The reversed edge cannot follow: three chains of one edge.
            EXPECT_EQ(out.commands, (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
            EXPECT_EQ(out.points[2], 2);
        }
    }
}

TEST(EdgeChainer, FillsLeaveTheHeapInOrder) {
    ReadbackOutput out;
    EdgeChainer chainer(MATRIX::identity(), out);
    const uint32_t orders[] = {7, 3, 9, 3, 1, 8, 2, 6, 5, 4, 0};
    RColor fills[11];
    for (int i = 0; i < 11; ++i) {
        fills[i].orderKey = orders[i];
        chainer.pushFill(&fills[i]);
    }
    std::vector<uint32_t> popped;
    while (RColor* f = chainer.popFill()) popped.push_back(f->orderKey);
    EXPECT_EQ(popped, (std::vector<uint32_t>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));
}

} // namespace
} // namespace player
