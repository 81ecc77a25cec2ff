#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GpuGoldenScenes.h"
#include "GraphicsWalk.h"
#include "RasterFixture.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/vector/GpuPathSink.h"
#include "player/render/soft/vector/GpuShape.h"
#include "player/render/soft/vector/GpuStyles.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsGpu.h"

namespace player {
namespace {

std::string describeFill(const GPUFill* f) {
    char text[512];
    if (!f) return "none";
    if (f->kind == GPUFill::kSolid) {
        std::snprintf(text, sizeof text, "solid %08x t%d", static_cast<const GPUSolidFill*>(f)->color,
                      f->translucent);
    } else if (f->kind == GPUFill::kGradient) {
        const auto* g = static_cast<const GPUGradientFill*>(f);
        std::snprintf(text, sizeof text,
                      "gradient type %d spread %d rgb %d focal %g stops %d m %g %g %g %g %g %g",
                      g->gradient.type, g->gradient.spread, g->gradient.linearRGB, double(g->gradient.focal),
                      g->gradient.count, double(g->matrix.a), double(g->matrix.b), double(g->matrix.c),
                      double(g->matrix.d), double(g->matrix.tx), double(g->matrix.ty));
    } else {
        const auto* b = static_cast<const GPUBitmapFill*>(f);
        std::snprintf(text, sizeof text, "bitmap repeat %d smooth %d mapped %d m %g %g %g %g %g %g",
                      b->repeat, b->smoothing, b->perVertexUVT, double(b->matrix.a), double(b->matrix.b),
                      double(b->matrix.c), double(b->matrix.d), double(b->matrix.tx), double(b->matrix.ty));
    }
    return text;
}

// A tessellation result that records what is attached to it; empty when its
// group drew no line or curve. The sink owns it.
class RecordedResult : public GpuTessellation {
public:
    RecordedResult(std::vector<std::string>& log, bool empty) : log_(log), empty_(empty) {}
    ~RecordedResult() override { freeStyles(); }
    bool isEmpty() const override { return empty_; }
    void attachFill(int32_t index, GPUFill* fill) override {
        log_.push_back("  attachFill " + std::to_string(index) + " " + describeFill(fill));
        fills.emplace_back(fill);
    }
    void attachLineStyle(int32_t index, GPULineStyle* s) override {
        char text[128];
        std::snprintf(text, sizeof text, " width %d miter %g joins %d caps %d %d scale %d fill ", s->width,
                      double(s->miterLimit), s->joins, s->startCaps, s->endCaps, s->scaleFlags);
        log_.push_back("  attachLineStyle " + std::to_string(index) + text + describeFill(s->fill));
        lines.emplace_back(s);
    }
    void release() override {
        released = true;
        freeStyles();
    }
    void freeStyles() {
        fills.clear();
        lines.clear();
    }

    std::vector<std::unique_ptr<GPUFill>> fills;
    std::vector<std::unique_ptr<GPULineStyle>> lines;
    // Twips segments with the fill index and even-odd flag in force.
    struct Segment {
        SPOINT from, control, to;
        bool curve;
        int32_t fill;
        int32_t evenOdd;
    };
    std::vector<Segment> segments;
    bool released = false;

private:
    std::vector<std::string>& log_;
    bool empty_;
};

class FakeMesh : public GpuMesh {
public:
    void release() override { released = true; }
    bool released = false;
};

class RecordingSink : public GpuPathSink, public MeshBuilder {
public:
    void beginGroup(int32_t a, int32_t b) override {
        log.push_back("beginGroup " + std::to_string(a) + " " + std::to_string(b));
        segments.clear();
    }
    GpuTessellation* takeResult() override {
        const bool empty = segments.empty();
        log.push_back(empty ? "takeResult empty" : "takeResult");
        results.push_back(std::make_unique<RecordedResult>(log, empty));
        results.back()->segments = segments;
        segments.clear();
        return results.back().get();
    }
    void setFill(int32_t index, int32_t evenOdd) override {
        log.push_back("setFill " + std::to_string(index) + " " + std::to_string(evenOdd));
        fill = index;
        this->evenOdd = evenOdd;
    }
    void setLineStyle(int32_t index) override { log.push_back("setLineStyle " + std::to_string(index)); }
    void moveTo(int32_t x, int32_t y) override {
        log.push_back("moveTo " + std::to_string(x) + " " + std::to_string(y));
        at = {x, y};
    }
    void lineTo(int32_t x, int32_t y) override {
        log.push_back("lineTo " + std::to_string(x) + " " + std::to_string(y));
        segments.push_back({at, at, {x, y}, false, fill, evenOdd});
        at = {x, y};
    }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override {
        log.push_back("curveTo " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(x) +
                      " " + std::to_string(y));
        segments.push_back({at, {cx, cy}, {x, y}, true, fill, evenOdd});
        at = {x, y};
    }
    // Mesh builder: only the triangle form is used.
    void beginMesh() override {}
    void moveTo(float, float) override {}
    void lineTo(float, float) override {}
    void curveTo(float, float, float, float) override {}
    GpuShape* finishMesh() override { return nullptr; }
    void discardMesh() override {}
    GpuMesh* buildTriangles(const float* vertices, int32_t vertexCount, const int32_t* indices,
                            int32_t indexCount, const float* uvt, int32_t stride, int32_t culling,
                            const GPUBitmapFill& f) override {
        char text[160];
        std::snprintf(text, sizeof text,
                      "buildTriangles vertices %d first %g,%g indices %d uvt %d%s culling %d ", vertexCount,
                      double(vertices[0]), double(vertices[1]), indices ? indexCount : -1, stride,
                      uvt ? "" : " none", culling);
        log.push_back(text + describeFill(&f));
        meshes.push_back(std::make_unique<FakeMesh>());
        return meshes.back().get();
    }

    // The results that were kept (not released).
    std::vector<RecordedResult*> kept() const {
        std::vector<RecordedResult*> out;
        for (const auto& r : results)
            if (!r->released) out.push_back(r.get());
        return out;
    }
    int32_t count(const std::string& prefix) const {
        return int32_t(std::count_if(log.begin(), log.end(),
                                     [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordedResult>> results;
    std::vector<std::unique_ptr<FakeMesh>> meshes;
    std::vector<RecordedResult::Segment> segments;
    SPOINT at{0, 0};
    int32_t fill = 0, evenOdd = 1;
};

// The shape of list built into sink (which also builds the meshes), released
// at the end of the scope.
struct BuiltShape {
    BuiltShape(GraphicsCommandList& list, RecordingSink& sink)
        : shape(GraphicsGpu::buildShape(list, sink, &sink)) {}
    ~BuiltShape() { shape->release(); }
    GpuShape* shape;
};

// Compares the call stream with the golden file of name; with
// NIMBRA_UPDATE_GOLDEN set in the environment the file is written instead.
void expectGolden(const std::string& name, const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log) text += line + "\n";
    const std::string path = std::string(GPU_GOLDEN) + "/" + name + ".txt";
    if (std::getenv("NIMBRA_UPDATE_GOLDEN")) {
        std::ofstream(path) << text;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << name;
}

TEST(GraphicsGpu, CallStreamsMatchTheirGoldenFiles) {
    for (const GoldenScene& s : goldenScenes()) {
        GraphicsCommandList list;
        s.draw(list);
        RecordingSink sink;
        BuiltShape built(list, sink);
        expectGolden(s.name, sink.log);
    }
}

TEST(GraphicsGpu, FillRecordsBecomeGpuFills) {
    GraphicsCommandList list;
    list.beginShaderFill(nullptr, MATRIX(), nullptr, nullptr, false);
    gradient(list, 0, 0x800);   // radial reflect, focal 0
    gradient(list, 0, 255);     // focal 255
    gradient(list, 0, 256 + 1); // focal −255
    gradient(list, 1, 0x1000);  // linear repeat
    list.beginFill(nullptr, 0x123456, 40, false);
    std::vector<std::unique_ptr<GPUFill>> fills;
    GraphicsRecord r = list.firstRecord();
    for (uint32_t i = 0; i < list.recordCount(); ++i, r = r.next())
        fills.emplace_back(GraphicsGpu::makeFill(r));
    EXPECT_EQ(describeFill(fills[0].get()), "solid ff00ffff t0");
    struct Expected {
        int type, spread;
        float focal;
    } gradients[] = {{2, 2, 0.0f}, {2, 0, 0.9765625f}, {2, 0, -0.9765625f}, {0, 1, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        const auto& g = static_cast<const GPUGradientFill*>(fills[1 + i].get())->gradient;
        EXPECT_EQ(g.type, gradients[i].type) << i;
        EXPECT_EQ(g.spread, gradients[i].spread) << i;
        EXPECT_EQ(g.focal, gradients[i].focal) << i;
        EXPECT_EQ(g.count, 2);
        EXPECT_EQ(g.colors[1] >> 24, 127u);
    }
    EXPECT_EQ(static_cast<const GPUGradientFill*>(fills[1].get())->matrix.a, 0.5f);
    EXPECT_EQ(static_cast<const GPUGradientFill*>(fills[1].get())->matrix.tx, 400.0f);
    EXPECT_EQ(describeFill(fills[5].get()), "solid 66123456 t1");
}

TEST(GraphicsGpu, NoFillSolidLeavesTheAreaOpen) {
    GraphicsCommandList list;
    list.beginFill(nullptr, 0xFFFFFF, 100, true);
    rect(list, 0, 0, 100, 100);
    RecordingSink sink;
    BuiltShape built(list, sink);
    EXPECT_EQ(sink.count("setFill"), 0);
    EXPECT_EQ(sink.count("  attachFill"), 0);
}

TEST(GraphicsGpu, SixHundredRectanglesMakeTwoGroups) {
    GraphicsCommandList list;
    for (int32_t i = 0; i < 600; ++i) {
        list.beginFill(nullptr, uint32_t(i), 100, false);
        rect(list, i * 10, 0, i * 10 + 5, 5);
    }
    RecordingSink sink;
    BuiltShape built(list, sink);
    const auto kept = sink.kept();
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_EQ(kept[0]->fills.size(), 513u);
    ASSERT_EQ(kept[1]->fills.size(), 88u);
    auto colour = [](const std::unique_ptr<GPUFill>& f) {
        return static_cast<GPUSolidFill*>(f.get())->color;
    };
    EXPECT_EQ(colour(kept[0]->fills[512]), 0xFF000000u | 512);
    EXPECT_EQ(colour(kept[1]->fills[0]), 0xFF000000u | 512) << "the 513th fill applied again";
    EXPECT_EQ(colour(kept[1]->fills[87]), 0xFF000000u | 599);
}

TEST(GraphicsGpu, AFillAfterAStrokeIsGroupedAboveIt) {
    // The stroke's line style ends before the next fill begins; that fill
    // must still cover the stroke, so it cannot share its group.
    GraphicsCommandList list;
    list.lineStyle(nullptr, 4, 0x202020, 100, false, 0, 0);
    list.beginFill(nullptr, 0xE08030, 100, false);
    rect(list, 0, 0, 100, 100);
    list.endFill(nullptr);
    list.lineStyle(nullptr, 0, 0, 0, true, 0, 0);
    list.beginFill(nullptr, 0x3050C0, 60, false);
    rect(list, 50, 50, 150, 150);
    RecordingSink sink;
    BuiltShape built(list, sink);
    const auto kept = sink.kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_FALSE(kept[0]->lines.empty());
    EXPECT_EQ(kept[1]->lines.size(), 0u);
    EXPECT_EQ(kept[1]->fills.size(), 1u);
}

TEST(GraphicsGpu, PathWindingsShareOrSplitGroups) {
    for (int32_t second : {1, 2}) {
        GraphicsCommandList list;
        list.beginFill(nullptr, 0xFF, 100, false);
        drawPath(list, kTwoSquares, 1);
        drawPath(list, kTwoSquares, second);
        RecordingSink sink;
        BuiltShape built(list, sink);
        EXPECT_EQ(sink.kept().size(), second == 1 ? 1u : 2u) << second;
    }
}

TEST(GraphicsGpu, BadPathCommandsEndThePathAsAFinalMove) {
    struct Case {
        const char* name;
        PathData path;
        const char* finalMove;
    } cases[] = {
        // Closed back to its start, then moved to where it stopped.
        {"unknown command", {{1, 2, 2, 9, 2}, {0, 0, 10, 0, 10, 10, 20, 20}}, "moveTo 200 200"},
        // The third line takes the store's closing (0, 0): nothing to close.
        {"data ends early", {{1, 2, 2, 2, 2}, {0, 0, 10, 0, 10, 10}}, "moveTo 0 0"},
    };
    for (const Case& c : cases) {
        GraphicsCommandList list;
        list.beginFill(nullptr, 0xFF, 100, false);
        drawPath(list, c.path, 1);
        RecordingSink sink;
        BuiltShape built(list, sink);
        const std::vector<std::string> tail(sink.log.end() - 6, sink.log.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"lineTo 200 0", "lineTo 200 200", "lineTo 0 0", c.finalMove,
                                                  "takeResult", "  attachFill 1 solid ff0000ff t0"}))
            << c.name;
    }
}

TEST(GraphicsGpu, UvtTrianglesUnderASolidFillSendNothingAndWithALineAreStroked) {
    const double v[] = {0, 0, 10, 0, 0, 10};
    const double uvt[] = {0, 0, 1, 0, 0, 1};
    for (bool line : {false, true}) {
        GraphicsCommandList list;
        if (line)
            list.lineStyle(nullptr, 1, 0, 100, false, 0, 0);
        else
            list.beginFill(nullptr, 0xFF, 100, false);
        list.drawTriangles(nullptr, v, 6, nullptr, 0, uvt, 6, 0);
        RecordingSink sink;
        BuiltShape built(list, sink);
        EXPECT_EQ(sink.count("lineTo"), line ? 3 : 0) << line;
        EXPECT_EQ(sink.count("  attachLineStyle"), line ? 1 : 0) << line;
        EXPECT_EQ(sink.kept().size(), line ? 1u : 0u);
    }
}

TEST(GraphicsGpu, TriangleTextureMatricesGiveTheVertexValues) {
    const float xy[6] = {100, 40, 300, 60, 120, 500};
    const float uvt[9] = {0.1f * 2, 0.2f * 2, 2, 0.9f * 0.5f, 0.3f * 0.5f, 0.5f, 0.4f, 0.8f, 1};
    GPUBitmapFill group;
    group.repeat = 1;
    group.smoothing = 1;
    std::unique_ptr<GPUBitmapFill> f(GraphicsGpu::triangleBitmapFill(group, xy, uvt));
    EXPECT_EQ(f->perVertexUVT, 1);
    EXPECT_EQ(f->repeat, 1);
    EXPECT_EQ(f->smoothing, 1);
    const float* m = f->textureMatrix;
    for (int k = 0; k < 3; ++k) {
        const float x = xy[2 * k], y = xy[2 * k + 1];
        for (int c = 0; c < 4; ++c) {
            const float value = x * m[c] + y * m[4 + c] + m[12 + c];
            EXPECT_NEAR(value, c < 3 ? uvt[3 * k + c] : 1.0f, 1e-4f) << k << " " << c;
        }
    }
}

TEST(GraphicsGpu, AReleasedShapeReleasesItsPartsAndLeavesTheListsCache) {
    GraphicsCommandList list;
    list.beginBitmapFill(nullptr, new BitmapFillRef(), MATRIX(), false, false, false);
    const double v[] = {0, 0, 10, 0, 0, 10};
    list.drawTriangles(nullptr, v, 6, nullptr, 0, nullptr, 0, 0);
    list.beginFill(nullptr, 0xFF, 100, false);
    rect(list, 0, 0, 100, 100);
    RecordingSink sink;
    GpuShape* shape = GraphicsGpu::buildShape(list, sink, &sink);
    ASSERT_EQ(shape->meshes().size(), 1u);
    ASSERT_EQ(shape->results().size(), 1u);
    shape->setDestroyCallback(&GraphicsCommandList::forgetGpuShape, &list);
    list.setGpuShape(1, shape);
    shape->release();
    EXPECT_EQ(list.gpuShape(1), nullptr);
    EXPECT_TRUE(sink.meshes[0]->released);
    EXPECT_TRUE(sink.kept().empty());
    list.dropGpuCache(nullptr);
    EXPECT_FALSE(list.gpuCacheValid());
}

// Paints the kept results of a replayed call stream as edges at factor 4.
void paintReplay(RasterScene& scene, const RecordingSink& sink) {
    const MATRIX m = twipsToSamples(4);
    RColor* fills = nullptr;
    REdge* all = nullptr;
    uint16_t order = 1;
    for (RecordedResult* r : sink.kept()) {
        std::vector<RColor*> made(r->fills.size(), nullptr);
        for (size_t i = 0; i < r->fills.size(); ++i) {
            made[i] = scene.solid(static_cast<GPUSolidFill*>(r->fills[i].get())->color, order++);
            made[i]->next = fills;
            fills = made[i];
        }
        for (const RecordedResult::Segment& s : r->segments) {
            if (s.fill < 1 || size_t(s.fill) > made.size()) continue;
            EdgeSink edges(&scene.host, nullptr, &all);
            edges.fill1 = made[size_t(s.fill - 1)];
            edges.rule = s.evenOdd ? REdge::kRuleEvenOdd : REdge::kRuleWinding;
            SPOINT a, c, b;
            m.transformPoint(s.from, a);
            m.transformPoint(s.control, c);
            m.transformPoint(s.to, b);
            SCURVE curve;
            if (s.curve)
                curve.set(a, c, b);
            else
                curve.setLine(a, b);
            REdge::add(edges, curve);
        }
    }
    scene.lists.push_back(all);
    if (all) scene.context.addShape(all, fills, nullptr, nullptr);
    paintBits(scene.context);
}

TEST(GraphicsGpu, ReplayedStreamsCoverWhatTheSoftwarePathPaints) {
    struct Scene {
        const char* name;
        void (*draw)(GraphicsCommandList&);
        bool same;
    } scenes[] = {
        {"rectangles",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0xFF0000, 100, false);
             rect(l, 40, 40, 600, 500);
             l.beginFill(nullptr, 0x0000FF, 100, false);
             rect(l, 300, 300, 1200, 1100);
             l.endFill(nullptr);
         },
         true},
        {"curves",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0x00FF00, 100, false);
             l.moveTo(nullptr, 100, 100);
             l.curveTo(nullptr, 1200, 0, 1000, 800);
             l.cubicCurveTo(nullptr, 800, 1300, 100, 1200, 200, 500);
             l.endFill(nullptr);
         },
         true},
        {"path even-odd",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0x00FF00, 100, false);
             drawPath(l, kTwoSquares, 1);
         },
         true},
        {"path non-zero",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0x00FF00, 100, false);
             drawPath(l, kTwoSquares, 2);
         },
         true},
        // The GPU fills every subpath after the first one that qualifies.
        {"move line line move curve",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0x00FF00, 100, false);
             drawPath(l, PathData{{1, 2, 2, 1, 3}, {2, 2, 30, 2, 2, 30, 40, 40, 60, 40, 60, 60}}, 1);
         },
         false},
    };
    for (const Scene& s : scenes) {
        GraphicsCommandList list;
        s.draw(list);
        RasterScene soft(64, 64, 4), gpu(64, 64, 4);
        Walk walk(soft, list, twipsToSamples(4));
        walk.run();
        walk.paint();
        RecordingSink sink;
        GpuShape* shape = GraphicsGpu::buildShape(list, sink, nullptr);
        paintReplay(gpu, sink);
        int worst = 0, differing = 0, painted = 0;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                const uint32_t a = soft.pixel(x, y), b = gpu.pixel(x, y);
                painted += (b >> 24) != 0;
                int d = 0;
                for (int c = 0; c < 32; c += 8)
                    d = std::max(d, std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF)));
                worst = std::max(worst, d);
                differing += d > 2 * 255 / 4 + 2;
            }
        }
        EXPECT_GT(painted, 100) << s.name;
        if (s.same) {
            EXPECT_EQ(differing, 0) << s.name << " worst " << worst;
        } else {
            // The curved subpath (around 20 × 20 pixels minus its chord) is
            // filled only on the GPU.
            EXPECT_GT(differing, 40) << s.name;
        }
        shape->release();
    }
}

} // namespace
} // namespace player
