// The stream sink's records, spilling and curve conversions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/fonts/engine/OutlineSink.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts::test {
namespace {

constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

struct Record {
    uint32_t kind;
    std::vector<Fixed> points;
};

std::vector<Record> decodeStream(const GlyphOutline& o) {
    std::vector<Record> out;
    uint32_t i = 0;
    while (i < o.wordCount) {
        Record r{o.buffer[i++], {}};
        uint32_t n = r.kind == 3 ? 4 : r.kind == 4 ? 6 : 2;
        for (uint32_t k = 0; k < n && i < o.wordCount; ++k)
            r.points.push_back(static_cast<Fixed>(o.buffer[i++]));
        out.push_back(r);
    }
    return out;
}

// A stream sink run over a list of segments with one buffer size.
struct StreamRun {
    CountingAllocator allocator;
    int32_t err = 0;
    OutlineSink sink;
    GlyphOutline outline{};

    StreamRun(int32_t type, uint32_t bufferBytes) {
        initStreamSink(&sink, &allocator, &err);
        if (bufferBytes) {
            outline.buffer = static_cast<uint32_t*>(allocator.alloc(&allocator, bufferBytes));
            outline.bufferSize = bufferBytes;
        }
        beginStreamSink(&sink, &outline, type);
    }
    ~StreamRun() {
        releaseStreamSink(&sink);
        fontFree(&allocator, outline.buffer);
    }
    void send(OutlineSegment s) {
        OutlineHandler h = s.kind == 1   ? sink.moveTo
                           : s.kind == 2 ? sink.lineTo
                           : s.kind == 3 ? sink.quadTo
                                         : sink.cubicTo;
        h(&sink, &s);
    }
    void finish(FontAllocator* a = nullptr) { finishStreamSink(&sink, a ? a : &allocator, &outline); }
};

OutlineSegment cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
    return {fx(x0), fx(y0), fx(x1), fx(y1), fx(x2), fx(y2), fx(x3), fx(y3), OutlineCubicTo};
}

TEST(OutlineSinkTest, CubicToQuadraticPieceCountFollowsTheThirdDifference) {
    struct Case {
        OutlineSegment segment;
        uint32_t pieces;
    } cases[] = {
        {cubic(0, 0, 20, 40, 40, 40, 60, 0), 1}, // A = 0: really a quadratic
        {cubic(0, 0, 0, 0, 0, 0, 80.5, 0), 3},   {cubic(0, 0, 0, 0, 0, 0, 80.0, 0), 2},
        {cubic(0, 0, 0, 0, 0, 0, 0, -80.0), 2},  {cubic(0, 0, 0, 0, 0, 0, 30000, 0), 15},
    };
    for (const Case& c : cases) {
        StreamRun run(1, 4096);
        run.send(c.segment);
        run.finish();
        EXPECT_EQ(run.outline.quadCount, c.pieces);
        EXPECT_EQ(run.outline.cubicCount, 0u);
        auto records = decodeStream(run.outline);
        ASSERT_EQ(records.size(), c.pieces);
        // The last piece ends exactly at the cubic's end.
        EXPECT_EQ(records.back().points[2], c.segment.x3);
        EXPECT_EQ(records.back().points[3], c.segment.y3);
    }
}

// Evaluates the cubic at t in doubles (units).
void cubicAt(const OutlineSegment& s, double t, double* x, double* y) {
    double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    *x = (a * s.x0 + b * s.x1 + c * s.x2 + d * s.x3) / 65536.0;
    *y = (a * s.y0 + b * s.y1 + c * s.y2 + d * s.y3) / 65536.0;
}

double distanceToCubic(const OutlineSegment& s, double x, double y) {
    // A coarse search, then a fine one around the closest sample.
    double best = 1e300, bestT = 0;
    for (int i = 0; i <= 2000; ++i) {
        double cx, cy;
        cubicAt(s, i / 2000.0, &cx, &cy);
        double d = std::hypot(cx - x, cy - y);
        if (d < best) best = d, bestT = i / 2000.0;
    }
    for (int i = -2000; i <= 2000; ++i) {
        double t = std::clamp(bestT + i / 2000.0 / 2000.0, 0.0, 1.0), cx, cy;
        cubicAt(s, t, &cx, &cy);
        best = std::min(best, std::hypot(cx - x, cy - y));
    }
    return best;
}

TEST(OutlineSinkTest, ConvertedCurvesStayOnTheCubic) {
    OutlineSegment s = cubic(10, 10, 10, 200, 300, 250, 310, -40);
    {
        StreamRun run(1, 4096);
        run.send(s);
        run.finish();
        auto records = decodeStream(run.outline);
        ASSERT_GT(records.size(), 3u);
        for (const Record& r : records)
            EXPECT_LT(distanceToCubic(s, r.points[2] / 65536.0, r.points[3] / 65536.0), 0.01);
    }
    {
        StreamRun run(3, 4096);
        run.send(s);
        run.finish();
        EXPECT_EQ(run.err, 0);
        auto records = decodeStream(run.outline);
        ASSERT_GT(records.size(), 8u);
        for (const Record& r : records) {
            ASSERT_EQ(r.kind, 2u);
            EXPECT_LT(distanceToCubic(s, r.points[0] / 65536.0, r.points[1] / 65536.0), 0.05);
        }
        EXPECT_EQ(records.back().points[0], s.x3);
        EXPECT_EQ(records.back().points[1], s.y3);
    }
}

TEST(OutlineSinkTest, StraightCubicFlattensToOneLineEndingAtItsEnd) {
    StreamRun run(3, 4096);
    OutlineSegment s = cubic(0, 0, 10, 10, 20, 20, 30.00001, 30);
    run.send(s);
    run.finish();
    auto records = decodeStream(run.outline);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 2u);
    EXPECT_EQ(records[0].points[0], s.x3);
    EXPECT_EQ(records[0].points[1], s.y3);
}

TEST(OutlineSinkTest, QuadraticUnderTypeTwoBecomesItsCubic) {
    StreamRun run(2, 4096);
    // Raw offsets of 1 and 2 units show fixedDiv's rounding: -1/3 -> 0, 2/3 -> 1.
    run.send({0, 0, fx(3) + 1, fx(6), fx(9) + 3, 0, 0, 0, OutlineQuadTo});
    run.finish();
    auto records = decodeStream(run.outline);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 4u);
    EXPECT_EQ(records[0].points, (std::vector<Fixed>{fx(2) + 1, fx(4), fx(5) + 2, fx(4), fx(9) + 3, 0}));
}

std::vector<OutlineSegment> sampleGlyph() {
    std::vector<OutlineSegment> s;
    s.push_back({0, 0, fx(1), fx(1), 0, 0, 0, 0, OutlineMoveTo});
    for (int i = 0; i < 20; ++i) {
        s.push_back({fx(i), fx(1), fx(i + 2), fx(i % 5), 0, 0, 0, 0, OutlineLineTo});
        s.push_back({fx(i), fx(1), fx(i), fx(-3), fx(i + 1), fx(7), 0, 0, OutlineQuadTo});
        s.push_back({fx(i), fx(1), fx(i), fx(-3), fx(i + 1), fx(7), fx(-i), fx(40), OutlineCubicTo});
    }
    return s;
}

TEST(OutlineSinkTest, SmallBuffersSpillAndFinishLikeALargeOne) {
    StreamRun large(0, 1 << 16);
    for (auto& s : sampleGlyph()) large.send(s);
    large.finish();
    ASSERT_EQ(large.err, 0);
    ASSERT_EQ(large.sink.spill.size(), 0u);
    std::vector<uint32_t> expected(large.outline.buffer, large.outline.buffer + large.outline.wordCount);

    for (uint32_t size : {32u, 0u, 30u, 200u}) {
        StreamRun run(0, size);
        uint32_t* before = run.outline.buffer;
        for (auto& s : sampleGlyph()) run.send(s);
        if (size == 32) {
            EXPECT_EQ(run.sink.spill.size(), expected.size() - 3) << "only the move-to fits";
        }
        if (size == 0) {
            EXPECT_EQ(run.sink.spill.size(), expected.size());
        }
        CountingAllocator output;
        output.failAt = 1 << 30; // counts calls, refuses none
        // The outline's block came from run.allocator; moving it through `output` is fine for malloc blocks.
        run.finish(&output);
        EXPECT_EQ(run.err, 0);
        EXPECT_EQ(output.calls, 1) << "one reallocation, size " << size;
        EXPECT_EQ(run.outline.bufferSize, expected.size() * 4 + kOutlineSlack);
        EXPECT_EQ(std::vector<uint32_t>(run.outline.buffer, run.outline.buffer + run.outline.wordCount),
                  expected);
        EXPECT_EQ(run.outline.xMin, large.outline.xMin);
        EXPECT_EQ(run.outline.yMax, large.outline.yMax);
        EXPECT_EQ(run.outline.cubicCount, 20u);
        if (before == nullptr) {
            EXPECT_NE(run.outline.buffer, nullptr);
        }
    }
}

TEST(OutlineSinkTest, FailedGrowthReportsAndKeepsTheBuffer) {
    StreamRun run(0, 0);
    for (auto& s : sampleGlyph()) run.send(s);
    CountingAllocator refusing;
    refusing.failAt = 1;
    run.finish(&refusing);
    EXPECT_EQ(run.err, static_cast<int32_t>(FontErrorCode::OutlineSinkGrow));
    EXPECT_EQ(run.outline.wordCount, 0u);
}

TEST(OutlineSinkTest, BoundsCoverCurvePointsButNotMoves) {
    {
        StreamRun run(0, 256);
        run.send({0, 0, fx(-5), fx(7), 0, 0, 0, 0, OutlineMoveTo});
        run.send({fx(-5), fx(7), fx(100), fx(9), 0, 0, 0, 0, OutlineMoveTo});
        run.finish();
        EXPECT_EQ(run.outline.moveCount, 2u);
        EXPECT_EQ(run.outline.xMin | run.outline.yMin | run.outline.xMax | run.outline.yMax, 0);
    }
    {
        StreamRun run(0, 256);
        run.send({0, 0, fx(-50), fx(70), 0, 0, 0, 0, OutlineMoveTo});
        run.send({fx(-50), fx(70), fx(1), fx(2), fx(30), fx(-4), 0, 0, OutlineQuadTo});
        run.finish();
        EXPECT_EQ(run.outline.xMin, fx(1));
        EXPECT_EQ(run.outline.xMax, fx(30));
        EXPECT_EQ(run.outline.yMin, fx(-4));
        EXPECT_EQ(run.outline.yMax, fx(2));
    }
}

TEST(OutlineSinkTest, SignedAreaGivesOrientation) {
    OutlineBounds b;
    resetBounds(&b);
    EXPECT_TRUE(boundsEmpty(&b));
    const Fixed square[5][2] = {{0, 0}, {fx(10), 0}, {fx(10), fx(10)}, {0, fx(10)}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        accumulateSignedArea(&b, square[i][0], square[i][1], square[i + 1][0], square[i + 1][1]);
    EXPECT_EQ(b.area, 2 * int64_t(fx(10)) * fx(10));
}

} // namespace
} // namespace fonts::test
