// The glyph scaler: blue zones and hint maps, the hinting outline builder
// with its darkening offsets and joins, the CFF size state, the TrueType
// glue and render entry, and the facade's checks and bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using Bytes = std::vector<uint8_t>;

Fixed fx(double v) {
    return static_cast<Fixed>(std::lround(v * 65536.0));
}

struct SegmentLog : OutlineSink {
    std::vector<OutlineSegment> segments;
    SegmentLog() : OutlineSink{} {
        moveTo = lineTo = quadTo = cubicTo = log;
        resetBounds(&bounds);
    }
    static void log(OutlineSink* sink, const OutlineSegment* s) {
        static_cast<SegmentLog*>(sink)->segments.push_back(*s);
    }
    // The end points in device units, the move first.
    std::vector<std::pair<double, double>> points() const {
        std::vector<std::pair<double, double>> out;
        for (const OutlineSegment& s : segments) {
            const Fixed* p = s.kind == OutlineCubicTo ? &s.x3 : &s.x1;
            out.emplace_back(p[0] / 65536.0, p[1] / 65536.0);
        }
        return out;
    }
};

struct ScalerFace {
    test::CountingAllocator allocator;
    Bytes bytes;
    int32_t err = 0;
    FontSource* source = nullptr;
    FontFace* face = nullptr;

    explicit ScalerFace(Bytes b) : bytes(std::move(b)) {
        source = createMemoryFontSource(&allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
        face = source ? openFontFace(&allocator, &err, source, 0) : nullptr;
        EXPECT_NE(face, nullptr) << std::hex << err;
    }
    ~ScalerFace() {
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }
    GlyphScaler* scaler(int32_t mode, int32_t flags, int32_t* code = nullptr) {
        int32_t e = 0;
        GlyphScaler* s = createGlyphScaler(&allocator, &e, face, &allocator, mode, flags);
        if (code) *code = e;
        return s;
    }
};

// The bytes of the sfnt table `tag` inside a font file.
uint8_t* tableBytes(Bytes& font, const char* tag, uint32_t* length = nullptr) {
    uint16_t tables = static_cast<uint16_t>(font[4] << 8 | font[5]);
    for (uint16_t i = 0; i < tables; ++i) {
        uint8_t* r = font.data() + 12 + 16 * i;
        if (std::memcmp(r, tag, 4) != 0) continue;
        uint32_t at = uint32_t(r[8]) << 24 | uint32_t(r[9]) << 16 | uint32_t(r[10]) << 8 | r[11];
        if (length) *length = uint32_t(r[12]) << 24 | uint32_t(r[13]) << 16 | uint32_t(r[14]) << 8 | r[15];
        return font.data() + at;
    }
    return nullptr;
}

struct Matrix {
    Fixed m[6];
    operator const Fixed*() const { return m; }
};

// The font holder's form: y flipped.
Matrix pixels(double ppem, double tx = 0, double ty = 0) {
    return Matrix{{fx(ppem), 0, 0, fx(-ppem), fx(tx), fx(ty)}};
}

struct Stems {
    test::CountingAllocator allocator;
    int32_t err = 0;
    FontArray h, v;
    HintMask mask;
    explicit Stems(std::initializer_list<std::pair<double, double>> stems) {
        h.init(&allocator, &err, sizeof(StemHint));
        v.init(&allocator, &err, sizeof(StemHint));
        for (auto [low, high] : stems) {
            StemHint s{0, fx(low), fx(high), 0, 0};
            h.append(&s);
        }
        clearHintMask(&mask, &err);
    }
    ~Stems() {
        h.release();
        v.release();
    }
};

struct Maps {
    test::CountingAllocator allocator;
    int32_t err = 0;
    FontArray moves;
    HintMap initial, active;
    Maps(const BlueZones* zones, Fixed scale) {
        moves.init(&allocator, &err, sizeof(HintMove));
        initHintMap(&initial, zones, &initial, &moves, scale, true);
        initHintMap(&active, zones, &initial, &moves, scale, true);
    }
    ~Maps() { moves.release(); }
    const HintEdge* edge(uint32_t flags) const {
        for (uint32_t i = 0; i < active.count; ++i)
            if (active.edges[i].flags & flags) return &active.edges[i];
        return nullptr;
    }
};

CffPrivateDict baselineZonePrivate() {
    CffPrivateDict priv{};
    resetPrivateDict(&priv);
    const Fixed blues[] = {4, fx(-15), 0, fx(485), fx(500)};
    std::memcpy(priv.blueValues, blues, sizeof blues);
    return priv;
}

TEST(BlueZones, BaselineZoneCapturesTheBottomEdge) {
    // At 12 ppem the y scale is below BlueScale: overshoot is suppressed
    // and the stem's bottom lands on the zone's device flat edge.
    CffPrivateDict priv = baselineZonePrivate();
    BlueZones zones;
    setupBlueZones(&zones, &priv, fx(0.012), 800, -200, 1000, 0, false);
    ASSERT_EQ(zones.count, 2u);
    EXPECT_EQ(zones.suppressOvershoot, 1);
    Stems stems{{-12, 18}};
    Maps maps(&zones, fx(0.012));
    buildHintMap(&maps.active, &stems.h, &stems.v, &stems.mask, 0, false);
    const HintEdge* low = maps.edge(HintEdgeStemLow);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->device, zones.zones[0].deviceFlat);
    EXPECT_EQ(low->device, 0);
    EXPECT_TRUE(low->flags & HintEdgeFixed);

    // Without suppression (BlueScale 0.01 at 30 ppem) an overshoot of 12 units
    // with BlueShift 7 stays a whole pixel below the baseline, although its
    // rounded position (-0.36 px) is the baseline itself.
    priv.blueScale = fx(0.01);
    setupBlueZones(&zones, &priv, fx(0.03), 800, -200, 1000, 0, false);
    EXPECT_EQ(zones.suppressOvershoot, 0);
    Stems again{{-12, 18}};
    Maps unsuppressed(&zones, fx(0.03));
    buildHintMap(&unsuppressed.active, &again.h, &again.v, &again.mask, 0, false);
    low = unsuppressed.edge(HintEdgeStemLow);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->device, -kFixedOne);
    // The stem's device positions are written back.
    const auto* stem = static_cast<const StemHint*>(again.h.at(0));
    EXPECT_TRUE(stem->flags & kStemPositioned);
    EXPECT_EQ(stem->deviceLow, -kFixedOne);
}

TEST(BlueZones, LanguageGroupOneWithoutBlueValuesUsesTheEmBox) {
    CffPrivateDict priv{};
    resetPrivateDict(&priv);
    priv.languageGroup = 1;
    BlueZones zones;
    setupBlueZones(&zones, &priv, fx(0.016), 880, -120, 1000, 0, false);
    ASSERT_EQ(zones.emBox, 1);
    EXPECT_EQ(zones.count, 0u);
    EXPECT_EQ(zones.emBottom.position, fx(-120));
    EXPECT_EQ(zones.emBottom.device, fx(-2.5)); // -1.92 rounded, minus half a pixel
    EXPECT_EQ(zones.emTop.device, fx(14.5));    // 14.08 rounded, plus half a pixel
    // A face whose ascender and descender do not span the em takes 880 and -120.
    setupBlueZones(&zones, &priv, fx(0.016), 700, -100, 1000, 0, false);
    EXPECT_EQ(zones.emBottom.position, fx(-120));
    Stems none{};
    Maps maps(&zones, fx(0.016));
    buildHintMap(&maps.active, &none.h, &none.v, &none.mask, 0, false);
    ASSERT_EQ(maps.active.count, 2u);
    EXPECT_EQ(mapCoordinate(&maps.active, fx(-120)), fx(-2.5));
}

TEST(HintMap, AGlyphWithoutStemsMapsThroughTheBaseline) {
    CffPrivateDict priv = baselineZonePrivate();
    BlueZones zones;
    setupBlueZones(&zones, &priv, fx(0.0173), 800, -200, 1000, 0, false);
    Stems none{};
    Maps maps(&zones, fx(0.0173));
    buildHintMap(&maps.active, &none.h, &none.v, &none.mask, 0, false);
    ASSERT_EQ(maps.initial.count, 1u);
    EXPECT_EQ(maps.initial.edges[0].flags, 0x31u);
    for (double y : {-200.0, 0.0, 37.5, 512.0, 1999.0})
        EXPECT_EQ(mapCoordinate(&maps.active, fx(y)), fixedMul(fx(y), fx(0.0173))) << y;
}

TEST(HintMap, InsertionKeepsTheDeviceOrder) {
    Maps maps(nullptr, fx(0.1));
    HintMap& m = maps.active;
    const HintEdge ghost{HintEdgeBottomGhost | HintEdgeFixed, 0, fx(100), fx(10), fx(0.1)};
    insertHintPair(&m, &ghost, nullptr);
    ASSERT_EQ(m.count, 1u);
    struct Case {
        double low, high, deviceLow, deviceHigh;
        uint32_t count;
    } cases[] = {
        {110, 130, 8, 9, 1},     // above in font units, below on the device: dropped
        {90, 120, 8, 12, 1},     // would enclose the edge at 100: dropped
        {110, 130, 11, 13, 3},   // in order: inserted
        {115, 120, 11.5, 12, 3}, // between a stem's two edges: dropped
    };
    for (const Case& c : cases) {
        HintEdge a{HintEdgeStemLow | HintEdgeFixed, 0, fx(c.low), fx(c.deviceLow), fx(0.1)};
        HintEdge b{HintEdgeStemHigh | HintEdgeFixed, 0, fx(c.high), fx(c.deviceHigh), fx(0.1)};
        insertHintPair(&m, &a, &b);
        EXPECT_EQ(m.count, c.count) << c.low << " " << c.high;
    }
    for (uint32_t i = 1; i < m.count; ++i) {
        EXPECT_LE(m.edges[i - 1].position, m.edges[i].position);
        EXPECT_LE(m.edges[i - 1].device, m.edges[i].device);
    }
}

TEST(HintMap, StemsMoveToWholePixelsKeepingTheirWidth) {
    CffPrivateDict priv = baselineZonePrivate();
    BlueZones zones;
    const Fixed scale = fx(0.0137);
    setupBlueZones(&zones, &priv, scale, 800, -200, 1000, 0, false);
    Stems stems{{-12, 18}, {200, 283}, {470, 500}};
    Maps maps(&zones, scale);
    buildHintMap(&maps.active, &stems.h, &stems.v, &stems.mask, 0, false);
    const HintMap& m = maps.active;
    bool found = false;
    for (uint32_t i = 0; i + 1 < m.count; ++i) {
        if (m.edges[i].position != fx(200)) continue;
        found = true;
        const HintEdge& lo = m.edges[i];
        const HintEdge& hi = m.edges[i + 1];
        EXPECT_TRUE((lo.device & 0xFFFF) == 0 || (hi.device & 0xFFFF) == 0);
        EXPECT_EQ(hi.device - lo.device, fixedMul(fx(283), scale) - fixedMul(fx(200), scale));
        // Every y between the edges maps linearly between them.
        EXPECT_EQ(mapCoordinate(&maps.active, fx(200)), lo.device);
    }
    EXPECT_TRUE(found);
    for (uint32_t i = 1; i < m.count; ++i) EXPECT_LE(m.edges[i - 1].device, m.edges[i].device);
}

// A counter mask's map writes the device edges of the stems it names into
// them; a later map of the glyph takes those stems as fixed where the
// counter map put them, and leaves the stems it did not name to itself.
TEST(HintMap, ACounterMaskPositionsItsStemsForLaterMaps) {
    CffPrivateDict priv = baselineZonePrivate();
    BlueZones zones;
    const Fixed scale = fx(0.0137);
    setupBlueZones(&zones, &priv, scale, 800, -200, 1000, 0, false);
    Stems stems{{200, 283}, {330, 410}};
    HintMask counters;
    clearHintMask(&counters, &stems.err);
    counters.valid = 1;
    counters.stemCount = 2;
    counters.byteCount = 1;
    counters.bytes[0] = 0x80; // the first stem only
    Maps counter(&zones, scale);
    buildHintMap(&counter.active, &stems.h, &stems.v, &counters, 0, false);
    const auto* named = static_cast<StemHint*>(stems.h.at(0));
    const auto* other = static_cast<StemHint*>(stems.h.at(1));
    ASSERT_TRUE(named->flags & kStemPositioned);
    EXPECT_FALSE(other->flags & kStemPositioned);
    EXPECT_EQ(mapCoordinate(&counter.active, fx(200)), named->deviceLow);
    EXPECT_EQ(mapCoordinate(&counter.active, fx(283)), named->deviceHigh);
    EXPECT_TRUE((named->deviceLow & 0xFFFF) == 0 || (named->deviceHigh & 0xFFFF) == 0)
        << "the counter map fits the stem to the grid";
    const Fixed low = named->deviceLow, high = named->deviceHigh;
    // The glyph's map of both stems keeps the first where it was put.
    Maps later(&zones, scale);
    buildHintMap(&later.active, &stems.h, &stems.v, &stems.mask, 0, false);
    bool fixedLow = false;
    for (uint32_t i = 0; i < later.active.count; ++i) {
        const HintEdge& e = later.active.edges[i];
        if (e.position != fx(200)) continue;
        fixedLow = true;
        EXPECT_TRUE(e.flags & HintEdgeFixed);
        EXPECT_EQ(e.device, low);
    }
    EXPECT_TRUE(fixedLow);
    EXPECT_EQ(mapCoordinate(&later.active, fx(283)), high);
    EXPECT_TRUE(other->flags & kStemPositioned);
}

TEST(HintMap, NinetySevenStemsAreRefusedByTheMask) {
    Stems stems{};
    for (int i = 0; i < 97; ++i) {
        StemHint s{0, fx(10 * i), fx(10 * i + 5), 0, 0};
        stems.h.append(&s);
    }
    CffPrivateDict priv = baselineZonePrivate();
    BlueZones zones;
    setupBlueZones(&zones, &priv, fx(0.012), 800, -200, 1000, 0, false);
    Maps maps(&zones, fx(0.012));
    buildHintMap(&maps.active, &stems.h, &stems.v, &stems.mask, 0, false);
    EXPECT_EQ(stems.err, int32_t(FontErrorCode::CharstringTooManyStems));
    EXPECT_EQ(maps.active.count, 0u);
}

// A builder over identity scales and a recording sink.
struct Builder {
    test::CountingAllocator allocator;
    int32_t err = 0;
    SegmentLog sink;
    OutlineBuilder b;
    explicit Builder(Fixed dx = 0, Fixed dy = 0, int32_t reversed = 0) {
        CffGlyphTransform t{kFixedOne, 0, kFixedOne, kFixedOne, 0, 0, 0, 0, 0, 0, 0};
        CffGlyphStyle style{0, nullptr, dx, dy, reversed, 0};
        initOutlineBuilder(&b, &allocator, &err, &sink, &t, &style);
    }
    ~Builder() { releaseOutlineBuilder(&b); }
    void polygon(std::initializer_list<std::pair<double, double>> points) {
        bool first = true;
        for (auto [x, y] : points) {
            if (first)
                builderMoveTo(&b, fx(x), fx(y));
            else
                builderLineTo(&b, fx(x), fx(y));
            first = false;
        }
        builderClose(&b);
    }
};

using PointList = std::vector<std::pair<double, double>>;

TEST(OutlineBuilder, WithoutDarkeningEachSegmentReachesTheSinkOnceOneStepLate) {
    Builder t;
    builderMoveTo(&t.b, 0, 0);
    EXPECT_TRUE(t.sink.segments.empty());
    builderLineTo(&t.b, fx(100), 0);
    EXPECT_EQ(t.sink.segments.size(), 1u); // the move only
    builderLineTo(&t.b, fx(100), fx(50));
    EXPECT_EQ(t.sink.segments.size(), 2u); // and the first line
    builderCurveTo(&t.b, fx(80), fx(70), fx(20), fx(70), 0, fx(50));
    EXPECT_EQ(t.sink.segments.size(), 3u);
    builderClose(&t.b);
    EXPECT_EQ(t.sink.points(), (PointList{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}));
    EXPECT_EQ(t.sink.segments[3].kind, OutlineCubicTo);
    EXPECT_EQ(t.sink.segments[3].x1, fx(80));

    // With hinting the y values come from the hint map.
    CffPrivateDict priv = baselineZonePrivate();
    BlueZones zones;
    const Fixed scale = fx(0.0137);
    setupBlueZones(&zones, &priv, scale, 800, -200, 1000, 0, false);
    Stems stems{{-12, 18}, {470, 500}};
    test::CountingAllocator allocator;
    int32_t err = 0;
    SegmentLog sink;
    OutlineBuilder b;
    CffGlyphTransform transform{scale, 0, scale, kFixedOne, 0, 0, 0, 0, 0, 0, 0};
    CffGlyphStyle style{1, &zones, 0, 0, 0, 0};
    initOutlineBuilder(&b, &allocator, &err, &sink, &transform, &style);
    attachBuilderHints(&b, &stems.h, &stems.v, &stems.mask);
    builderMoveTo(&b, 0, fx(-12));
    builderLineTo(&b, fx(300), fx(-12));
    builderLineTo(&b, fx(300), fx(500));
    builderClose(&b);
    ASSERT_EQ(sink.segments.size(), 4u);
    EXPECT_EQ(sink.segments[0].y1, mapCoordinate(&b.active, fx(-12)));
    EXPECT_EQ(sink.segments[2].y1, mapCoordinate(&b.active, fx(500)));
    EXPECT_EQ(sink.segments[0].y1 & 0xFFFF, 0); // the captured edges sit on whole pixels
    EXPECT_EQ(sink.segments[2].y1 & 0xFFFF, 0);
    releaseOutlineBuilder(&b);
}

TEST(OutlineBuilder, DarkenedSquareMovesItsSidesOutward) {
    // Counter-clockwise: bottom rightward, right side up, top leftward, left down.
    Builder t(fx(10), fx(10));
    t.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    EXPECT_EQ(t.sink.points(), (PointList{{0, 0}, {110, 0}, {110, 120}, {-10, 120}, {-10, 0}, {0, 0}}));
    EXPECT_GT(t.sink.bounds.area, 0);
    // The same square wound the other way, run reversed, thickens alike.
    Builder r(fx(10), fx(10), 1);
    r.polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    EXPECT_LT(r.sink.bounds.area, 0);
    EXPECT_EQ(r.sink.points(), (PointList{{-10, 10}, {-10, 120}, {110, 120}, {110, 0}, {-10, 0}, {-10, 10}}));
}

TEST(OutlineBuilder, Joins) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<double, double>> polygon;
        PointList expected;
    } cases[] = {
        // Collinear segments meet without a join.
        {"collinear", {{0, 0}, {50, 0}, {100, 0}, {100, 100}}, {}},
        // A rightward edge then a leftward one: parallel offsets (0 and 20
        // up) joined by a straight line.
        {"parallel", {{0, 0}, {100, 0}, {0, 0}}, {}},
        // A spike: its offset sides meet 100 units below the corner, past
        // the join limit, so the corner is bevelled.
        {"far", {{0, 0}, {10, 100}, {20, 0}}, {}},
    };
    {
        Builder t(fx(10), fx(10));
        t.polygon(cases[0].polygon);
        PointList p = t.sink.points();
        // The two bottom pieces, unjoined: (0,0) (50,0) (110,0) ...
        ASSERT_GE(p.size(), 3u);
        EXPECT_EQ(p[1], std::make_pair(50.0, 0.0)) << cases[0].what;
        EXPECT_EQ(p[2], std::make_pair(110.0, 0.0)) << cases[0].what;
    }
    {
        Builder t(fx(10), fx(10));
        t.polygon(cases[1].polygon);
        PointList p = t.sink.points();
        ASSERT_GE(p.size(), 3u);
        EXPECT_EQ(p[1], std::make_pair(100.0, 0.0)) << cases[1].what;
        EXPECT_EQ(p[2], std::make_pair(100.0, 20.0)) << cases[1].what; // the joining line
    }
    {
        Builder t(fx(10), fx(10));
        t.polygon(cases[2].polygon);
        PointList p = t.sink.points();
        ASSERT_GE(p.size(), 3u);
        EXPECT_EQ(p[1], std::make_pair(20.0, 110.0)) << cases[2].what; // the first side's end, unmoved
        EXPECT_EQ(p[2], std::make_pair(0.0, 110.0)) << cases[2].what;  // the bevel
    }
    // A contour that ends where it began gets no closing line.
    Builder closed;
    closed.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 0}});
    EXPECT_EQ(closed.sink.points(), (PointList{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
    Builder open;
    open.polygon({{0, 0}, {100, 0}, {100, 100}});
    EXPECT_EQ(open.sink.points(), (PointList{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
}

TEST(CffScaling, StemDarkeningCurve) {
    Fixed out = -1;
    // StdVW 80 at 12 ppem: g = 960, a = 525/12 - 20 = 23.75 units, half of it.
    EXPECT_EQ(cffStemDarkening(kFixedOne, fx(12), fx(80), &out, 0, true), fx(11.875));
    EXPECT_EQ(out, fx(11.875));
    EXPECT_EQ(cffStemDarkening(kFixedOne, fx(40), fx(80), &out, 0, true), 0); // g = 3200
    EXPECT_EQ(cffStemDarkening(kFixedOne, fx(12), fx(80), &out, 0, false), 0);
    EXPECT_EQ(cffStemDarkening(kFixedOne, fx(12), fx(80), &out, fx(20), false), fx(10)); // bold only
    EXPECT_EQ(cffStemDarkening(fx(0.005), fx(12), fx(80), &out, 0, true), 655);
    EXPECT_EQ(out, 0);
}

Bytes cffBoxes() {
    return test::microFont("cff-boxes.otf");
}

TEST(CffScaling, SizeStateOfARequest) {
    ScalerFace f(cffBoxes());
    ASSERT_NE(f.face, nullptr);
    GlyphScaler* s = f.scaler(1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, ScalerKindCff);
    EXPECT_EQ(scalerGlyphCount(s), 6u);
    prepareCffSize(s, 1, pixels(12), 1);
    ASSERT_EQ(s->err, 0);
    EXPECT_EQ(s->cff.xDarkening, 0);
    EXPECT_EQ(s->cff.yDarkening, 0);
    EXPECT_EQ(s->cff.darkeningActive, 0);
    EXPECT_EQ(s->transform.yScale, fx(0.012));
    // Monochrome threshold: the thinner of half a vertical stem (80 units,
    // 0.48 px) and a horizontal one (110 units): 255 x 0.48.
    EXPECT_EQ(s->cff.monoThreshold, 122);
    prepareCffSize(s, 1, pixels(40), 1);
    EXPECT_EQ(s->cff.monoThreshold, 128); // at most 128
    int32_t err = 0;
    setScalerFlags(s, &err, 3);
    prepareCffSize(s, 1, pixels(12), 1);
    EXPECT_EQ(s->cff.xDarkening, fx(11.875)); // StdVW 80
    EXPECT_EQ(s->cff.darkeningActive, 1);
    // Below 4 ppem the amounts are those of 4 ppem.
    prepareCffSize(s, 1, pixels(4), 1);
    const Fixed x4 = s->cff.xDarkening, y4 = s->cff.yDarkening;
    prepareCffSize(s, 1, pixels(2.5), 1);
    EXPECT_EQ(s->cff.xDarkening, x4);
    EXPECT_EQ(s->cff.yDarkening, y4);
    prepareCffSize(s, 6, pixels(12), 1);
    EXPECT_EQ(s->err, int32_t(FontErrorCode::CffScalingGlyph));
    destroyGlyphScaler(s);
}

// The outline's bounds in pixels (y flipped back up).
struct Box {
    double xMin, yMin, xMax, yMax;
};
Box outlineBox(GlyphScaler* s, uint32_t glyph, const Matrix& m, int32_t* err, GlyphOutline* o) {
    getGlyphOutline(s, err, glyph, m, o);
    return Box{o->xMin / 65536.0, -o->yMax / 65536.0, o->xMax / 65536.0, -o->yMin / 65536.0};
}

TEST(CffScaling, SyntheticBoldIsAtLeastAPixel) {
    test::CountingAllocator allocator;
    Bytes bytes = cffBoxes();
    int32_t err = 0;
    FontSource* source =
        createMemoryFontSource(&allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
    const FaceOptions bold{nullptr, 0, 1, 0};
    FontFace* face = source ? createFontFace(&allocator, &err, source, 0, &bold) : nullptr;
    ASSERT_NE(face, nullptr) << std::hex << err;
    GlyphScaler* s = createGlyphScaler(&allocator, &err, face, &allocator, 1, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->boldAdvanceExtra, fx(30)); // 3 % of the em
    // At 4 px a pixel is 250 units; at 40 px the face's 30 units stay.
    prepareCffSize(s, 1, pixels(4), 1);
    EXPECT_EQ(s->cff.xDarkening, fx(125));
    prepareCffSize(s, 1, pixels(40), 1);
    EXPECT_EQ(s->cff.xDarkening, fx(15));
    EXPECT_EQ(s->cff.darkeningActive, 1);
    destroyGlyphScaler(s);
    destroyFontFace(face);
    destroyFontSource(source);
    EXPECT_EQ(allocator.live, 0);
}

TEST(CffScaling, ReversedContoursDarkenLikeNormalOnes) {
    ScalerFace f(cffBoxes());
    GlyphScaler* s = f.scaler(1, 2);
    ASSERT_NE(s, nullptr);
    GlyphOutline o{};
    int32_t err = 0;
    Box plain = outlineBox(s, 1, pixels(12), &err, &o);
    EXPECT_EQ(s->cff.reversed, 0);
    Box reversed = outlineBox(s, 2, pixels(12), &err, &o);
    EXPECT_EQ(s->cff.reversed, 1); // run twice
    EXPECT_EQ(err, 0);
    EXPECT_EQ(plain.xMin, reversed.xMin);
    EXPECT_EQ(plain.xMax, reversed.xMax);
    EXPECT_EQ(plain.yMin, reversed.yMin);
    EXPECT_EQ(plain.yMax, reversed.yMax);
    // Thicker than the undarkened box by twice the amounts (the scale is
    // 16.16 pixels a unit: 786/65536 at 12 ppem).
    const double scale = s->transform.xScale / 65536.0;
    const double dx = s->cff.xDarkening / 65536.0 * scale, dy = s->cff.yDarkening / 65536.0 * scale;
    EXPECT_GT(dx, 0);
    EXPECT_NEAR(plain.xMax - plain.xMin, 100 * scale + 2 * dx, 1e-3);
    EXPECT_NEAR(plain.yMax - plain.yMin, 100 * scale + 2 * dy, 1e-3);
    int32_t flagsErr = 0;
    setScalerFlags(s, &flagsErr, 0);
    Box undarkened = outlineBox(s, 2, pixels(12), &err, &o);
    EXPECT_NEAR(undarkened.xMax - undarkened.xMin, 100 * scale, 1e-4);
    EXPECT_EQ(s->cff.darkeningActive, 0);
    fontFree(&f.allocator, o.buffer);
    destroyGlyphScaler(s);
}

TEST(CffScaling, LcdAdvancesAreThirds) {
    ScalerFace f(cffBoxes());
    GlyphScaler* s = f.scaler(2, 0);
    ASSERT_NE(s, nullptr);
    GlyphBitmap bitmap{};
    int32_t err = 0;
    // Glyph 1 is 500 units wide: 10 px at 20 ppem, 30 oversampled.
    getGlyphBitmap(s, &err, 1, pixels(20, 3.25, 7.5), &bitmap);
    ASSERT_EQ(err, 0);
    EXPECT_NEAR(bitmap.penX / 65536.0, 13.25, 0.005);
    EXPECT_EQ(bitmap.penY, fx(7.5));
    EXPECT_EQ(bitmap.rowBytes, 3 * bitmap.width);
    // Advances of 30 and 28 oversampled pixels.
    const Matrix m = pixels(20);
    for (auto [oversampled, pen] : {std::pair{30, 10 * kFixedOne}, std::pair{28, 611670}}) {
        const Fixed advance[2] = {oversampled * kFixedOne, 0};
        resetScanConverter(&s->converter);
        finishGlyphBitmap(s, m, advance, 0, FontErrorCode::CffScalingOutputGrow, &bitmap);
        EXPECT_EQ(bitmap.penX, pen) << oversampled;
    }
    fontFree(&f.allocator, bitmap.buffer);
    destroyGlyphScaler(s);
}

TEST(CffScaling, HintedStemsLandOnTheGrid) {
    ScalerFace f(cffBoxes());
    GlyphScaler* s = f.scaler(1, 1);
    ASSERT_NE(s, nullptr);
    GlyphOutline o{};
    int32_t err = 0;
    // Glyph 3: a box from -12 (the overshoot of the baseline zone) to 500
    // (the top of the x-height zone); at 11 ppem both land on whole pixels.
    Box b = outlineBox(s, 3, pixels(11), &err, &o);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(b.yMin, 0.0);
    EXPECT_EQ(b.yMax, std::round(b.yMax));
    // Unhinted they do not.
    setScalerFlags(s, &err, 0);
    b = outlineBox(s, 3, pixels(11), &err, &o);
    EXPECT_NEAR(b.yMin, -0.132, 1e-3);
    // 97 stems: the hint mask refuses the glyph.
    setScalerFlags(s, &err, 1);
    getGlyphOutline(s, &err, 4, pixels(11), &o);
    EXPECT_EQ(err, int32_t(FontErrorCode::CharstringTooManyStems));
    fontFree(&f.allocator, o.buffer);
    destroyGlyphScaler(s);
}

TEST(GlyphScaler, TransformLimits) {
    const Fixed big = 2000 * kFixedOne;
    struct Case {
        Matrix m;
        bool valid;
    } cases[] = {
        {{{big, 0, 0, big, 0, 0}}, true},
        {{{big + 1, 0, 0, kFixedOne, 0, 0}}, false},
        {{{kFixedOne, 0, 0, -big - 1, 0, 0}}, false},
        {{{kFixedOne, 0, 0, kFixedOne, -24000 * kFixedOne, 24000 * kFixedOne}}, true},
        {{{kFixedOne, 0, 0, kFixedOne, 0, -24000 * kFixedOne - 1}}, false},
        {{{INT32_MIN, 0, 0, kFixedOne, 0, 0}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(validateTransform(c.m), c.valid);
    ScalerFace f(test::microFont("glyf-shapes.ttf"));
    GlyphScaler* s = f.scaler(1, 1);
    ASSERT_NE(s, nullptr);
    GlyphOutline o{};
    o.moveCount = 9;
    int32_t err = 0;
    getGlyphOutline(s, &err, 1, Matrix{{big + 1, 0, 0, kFixedOne, fx(3), fx(4)}}, &o);
    EXPECT_EQ(err, 0x01143111);
    EXPECT_EQ(o.moveCount, 0u);
    EXPECT_EQ(o.penX, fx(3));
    EXPECT_EQ(o.penY, fx(4));
    destroyGlyphScaler(s);
}

TEST(GlyphScaler, DecomposesIntoScaleShearAndRotation) {
    // A flip keeps the scales positive and moves the sign into the rotation.
    ScalerTransform t = decomposeTransform(fx(12), 0, 0, fx(-12), 1);
    EXPECT_EQ(t.xScale, fx(12));
    EXPECT_EQ(t.yScale, fx(12));
    EXPECT_EQ(t.r11, kFixedOne);
    EXPECT_EQ(t.r22, -kFixedOne);
    EXPECT_EQ(t.ppem, fx(12));
    // A quarter turn.
    t = decomposeTransform(0, fx(10), fx(-10), 0, 1);
    EXPECT_EQ(t.xScale, fx(10));
    EXPECT_EQ(t.yScale, fx(10));
    EXPECT_EQ(t.r12, kFixedOne);
    // 30 degrees at 20 ppem with oversampling 3: the product is the matrix.
    const double angle = M_PI / 6, cs = std::cos(angle), sn = std::sin(angle);
    const Fixed a = fx(20 * cs), b = fx(20 * sn), c = fx(-20 * sn), d = fx(20 * cs);
    t = decomposeTransform(a, b, c, d, 3);
    EXPECT_NEAR(t.xScale / 65536.0, 20, 1e-3);
    EXPECT_NEAR(t.yScale / 65536.0, 20, 1e-3);
    EXPECT_NEAR(t.shear / 65536.0, 0, 1e-3);
    EXPECT_NEAR(t.r11 / 65536.0, 3 * cs, 1e-3);
    EXPECT_NEAR(t.r12 / 65536.0, sn, 1e-3);
    // A shear: rows (12, 0) and (3, 12).
    t = decomposeTransform(fx(12), 0, fx(3), fx(12), 1);
    EXPECT_EQ(t.shear, fx(3));
}

TEST(GlyphScaler, SettingsAreChecked) {
    ScalerFace f(test::microFont("glyf-shapes.ttf"));
    int32_t code = 0;
    EXPECT_EQ(f.scaler(3, 0, &code), nullptr);
    EXPECT_EQ(code, 0x03423103);
    EXPECT_EQ(f.scaler(1, 16, &code), nullptr);
    EXPECT_EQ(code, 0x03643103);
    GlyphScaler* s = f.scaler(0, 0);
    ASSERT_NE(s, nullptr);
    int32_t err = 0;
    setOutlineType(s, &err, 4);
    EXPECT_EQ(err, 0x03553103);
    destroyGlyphScaler(s);
}

TEST(GlyphScaler, LcdBitmapsHoldThreeBytesAPixel) {
    ScalerFace f(test::microFont("glyf-shapes.ttf"));
    GlyphScaler* s = f.scaler(2, 1);
    ASSERT_NE(s, nullptr);
    GlyphBitmap bitmap{};
    int32_t err = 0;
    // The 100-unit square at 100 ppem: 10 pixels wide.
    getGlyphBitmap(s, &err, 1, pixels(100), &bitmap);
    ASSERT_EQ(err, 0);
    EXPECT_GE(bitmap.rowBytes, 30);
    EXPECT_EQ(bitmap.width, bitmap.rowBytes / 3);
    EXPECT_GE(bitmap.width, 10);
    EXPECT_EQ(bitmap.height, 10);
    // Mode 1: one byte a pixel, full inside the square.
    setRenderMode(s, &err, 1);
    getGlyphBitmap(s, &err, 1, pixels(100, 0.5, 20), &bitmap);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(bitmap.rowBytes, bitmap.width);
    EXPECT_EQ(bitmap.top, 10); // rows 10..19 above the origin's row 20
    long sum = 0;
    for (int32_t i = 0; i < bitmap.width * bitmap.height; ++i) sum += bitmap.buffer[i];
    EXPECT_NEAR(sum / 255.0, 100.0, 0.5);
    // Mode 0: packed bits.
    setRenderMode(s, &err, 0);
    getGlyphBitmap(s, &err, 1, pixels(100), &bitmap);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(bitmap.rowBytes, (bitmap.width + 7) / 8);
    EXPECT_EQ(bitmap.buffer[0], 0xFF);
    EXPECT_EQ(bitmap.buffer[1] & 0xC0, 0xC0);
    fontFree(&f.allocator, bitmap.buffer);
    destroyGlyphScaler(s);
}

Bytes withWeight(Bytes font, int weight) {
    uint8_t* os2 = tableBytes(font, "OS/2");
    if (weight < 0) {
        // No OS/2: its directory record renamed.
        uint16_t tables = static_cast<uint16_t>(font[4] << 8 | font[5]);
        for (uint16_t i = 0; i < tables; ++i)
            if (std::memcmp(font.data() + 12 + 16 * i, "OS/2", 4) == 0) font[12 + 16 * i + 3] = '3';
    } else if (os2) {
        os2[4] = static_cast<uint8_t>(weight >> 8);
        os2[5] = static_cast<uint8_t>(weight);
    }
    return font;
}

TEST(GlyphScaler, DarkeningStemFollowsTheWeight) {
    struct Case {
        int weight;
        double stem;
    } cases[] = {{400, 75}, {300, 50}, {700, 110}, {-1, 75}};
    for (const Case& c : cases) {
        ScalerFace f(withWeight(test::microFont("glyf-shapes.ttf"), c.weight));
        GlyphScaler* s = f.scaler(1, 3);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->tt.defaultStem, fx(c.stem)) << c.weight;
        destroyGlyphScaler(s);
    }
    // At 12 ppem a stem of 75 is x = 900 thousandths of a pixel:
    // 350 / 12 - 7.5 thousandths of the em.
    EXPECT_EQ(fixedMul(fx(75), fx(12)), fx(900));
    EXPECT_EQ(darkeningAmount(fx(12), fx(75)), fixedDiv(fx(350), fx(12)) - fixedMul(0x199A, fx(75)));
    EXPECT_NEAR(darkeningAmount(fx(12), fx(75)) / 65536.0, 350.0 / 12 - 7.5, 1e-3);
    EXPECT_EQ(darkeningAmount(fx(40), fx(75)), 0);                       // x = 3000
    EXPECT_EQ(darkeningAmount(fx(4), fx(75)), fixedDiv(fx(300), fx(4))); // x = 300
    // The request's amounts: half, in pixels, x negated.
    ScalerFace f(test::microFont("glyf-shapes.ttf"));
    GlyphScaler* s = f.scaler(1, 2);
    ASSERT_NE(s, nullptr);
    prepareTrueTypeRequest(s, pixels(12), 1, 1);
    ASSERT_EQ(s->err, 0);
    const Fixed half = darkeningAmount(fx(12), fx(75)) / 2;
    EXPECT_EQ(s->tt.xDarkening, -fixedDiv(fixedMul(half, fx(12)), fx(1000)));
    EXPECT_EQ(s->tt.darkeningOn, 1);
    int32_t flagsErr = 0;
    setScalerFlags(s, &flagsErr, 1);
    prepareTrueTypeRequest(s, pixels(12), 1, 1);
    EXPECT_EQ(s->tt.xDarkening, 0);
    EXPECT_EQ(s->tt.darkeningOn, 0);
    EXPECT_EQ(s->tt.monoThreshold, 115); // 255 x half of 75 thousandths of 12 px
    destroyGlyphScaler(s);
}

// One segment's offsets: steep segments move sideways (0.7 of the amount
// when diagonal), flat ones up by twice the y amount or not at all.
TEST(TrueTypeDarkening, SegmentOffsetsFollowTheDirection) {
    const Fixed f = fx(-0.5), g = fx(0.25);
    struct Case {
        double x0, y0, x1, y1;
        double dx, dy;
        bool vertical;
    } cases[] = {
        {0, 0, 0, 10, -0.5, 0, true},    // up: f
        {0, 10, 0, 0, 0.5, 0, true},     // down: -f
        {0, 0, 2, 10, -0.5, 0, false},   // steep, not vertical (|dy| = 5 |dx|)
        {0, 0, 10, 10, -0.35, 0, false}, // diagonal: 0.7 f
        {10, 10, 0, 0, 0.35, 0, false},  // diagonal down: -0.7 f
        {0, 0, 10, 0, 0, 0.5, false},    // rightward: g + |g|
        {10, 0, 0, 0, 0, 0, false},      // leftward: -g + |g|
        {0, 0, 10, 4.9, 0, 0.5, false},  // flat: 2 |dy| < |dx|
        {3, 3, 3, 3, 0, 0, false},       // zero length
    };
    for (const Case& c : cases) {
        int64_t area = 0;
        SegmentOffset o = emboldenSegment(fx(c.x0), fx(c.y0), fx(c.x1), fx(c.y1), f, g, false, &area);
        EXPECT_NEAR(o.dx / 65536.0, c.dx, 1e-4) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_NEAR(o.dy / 65536.0, c.dy, 1e-4) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_EQ(o.vertical, c.vertical) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_EQ(area, int64_t(fx(c.x0)) * fx(c.y1) - int64_t(fx(c.x1)) * fx(c.y0));
    }
    // A negated (reversed-winding) y amount lifts the leftward segment
    // instead; whole-pixel y offsets truncate toward zero.
    EXPECT_EQ(emboldenSegment(fx(10), 0, 0, 0, f, -g, false, nullptr).dy, fx(0.5));
    EXPECT_EQ(emboldenSegment(0, 0, fx(10), 0, f, fx(0.75), true, nullptr).dy, fx(1));
    EXPECT_EQ(emboldenSegment(0, 0, fx(10), 0, f, fx(0.25), true, nullptr).dy, 0);
    // Nothing to offset: the area still counts.
    int64_t area = 0;
    SegmentOffset none = emboldenSegment(0, 0, fx(1), fx(1), 0, 0, false, &area);
    EXPECT_EQ(none.dx, 0);
    EXPECT_EQ(area, 0);
    emboldenSegment(fx(1), 0, 0, fx(1), 0, 0, false, &area);
    EXPECT_EQ(area, int64_t(fx(1)) * fx(1));
}

// Darkened and synthetic-bold TrueType outlines as the scaler draws them,
// beside the CFF path's darkening of the same boxes: the sides move out by
// the x amount, the top up by twice the y amount, the base line stays; a
// mirrored component (wound the other way) thickens the same; a contour
// of implied on-curve points stays closed with its midpoints between their
// moved neighbours.
TEST(TrueTypeDarkening, OutlinesThickenLikeTheCffPath) {
    struct Case {
        const char* font;
        uint32_t glyph;
        int32_t bold, flags; // the face's synthetic bold; the request's darkening (2) or none
        double xShare;       // of the x amount the sides move
        double boldWidth;    // the width gained, when known: one pixel of synthetic bold
    } cases[] = {
        {"cff-boxes.otf", 1, 0, 2, 1, 0},     {"cff-boxes.otf", 2, 0, 2, 1, 0},
        {"glyf-shapes.ttf", 1, 0, 2, 1, 0},   {"glyf-shapes.ttf", 5, 0, 2, 1, 0},
        {"glyf-shapes.ttf", 2, 0, 2, 0.7, 0}, {"glyf-shapes.ttf", 1, 1, 0, 1, 1.0},
        {"glyf-shapes.ttf", 5, 1, 0, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " glyph " + std::to_string(c.glyph) + (c.bold ? " bold" : ""));
        test::CountingAllocator allocator;
        Bytes bytes = test::microFont(c.font);
        int32_t err = 0;
        FontSource* source =
            createMemoryFontSource(&allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
        const FaceOptions plainFace{nullptr, 0, 0, 0}, boldFace{nullptr, 0, c.bold, 0};
        FontFace* face = createFontFace(&allocator, &err, source, 0, &plainFace);
        FontFace* darkFace = createFontFace(&allocator, &err, source, 0, &boldFace);
        ASSERT_NE(darkFace, nullptr) << std::hex << err;
        GlyphScaler* plainScaler = createGlyphScaler(&allocator, &err, face, &allocator, 1, 0);
        GlyphScaler* s = createGlyphScaler(&allocator, &err, darkFace, &allocator, 1, c.flags);
        ASSERT_NE(s, nullptr);
        GlyphOutline o{};
        Box plain = outlineBox(plainScaler, c.glyph, pixels(12), &err, &o);
        Box dark = outlineBox(s, c.glyph, pixels(12), &err, &o);
        ASSERT_EQ(err, 0);
        double x, y;
        if (s->kind == ScalerKindCff) {
            const double scale = s->transform.xScale / 65536.0;
            x = s->cff.xDarkening / 65536.0 * scale;
            y = s->cff.yDarkening / 65536.0 * scale;
        } else {
            x = -s->tt.saved[0] / 65536.0;
            y = s->tt.saved[2] / 65536.0; // the synthetic stroke when not darkening
        }
        EXPECT_GT(x, 0.1);
        if (c.boldWidth) {
            EXPECT_NEAR(2 * x, c.boldWidth, 1e-3);
        }
        EXPECT_NEAR(dark.xMin, plain.xMin - c.xShare * x, 2e-3);
        EXPECT_NEAR(dark.xMax, plain.xMax + c.xShare * x, 2e-3);
        EXPECT_NEAR(dark.yMin, plain.yMin, 2e-3);
        EXPECT_NEAR(dark.yMax, plain.yMax + 2 * y, 2e-3);
        // Closed: the last segment ends where the contour began.
        ASSERT_GE(o.wordCount, 3u);
        EXPECT_EQ(o.moveCount, 1u);
        fontFree(&allocator, o.buffer);
        destroyGlyphScaler(s);
        destroyGlyphScaler(plainScaler);
        destroyFontFace(darkFace);
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }
}

// A glyph its own program hinted keeps its hinted height when darkened
// (the y amount is the synthetic stroke, none here) and widens by the x
// amount; unhinted it also rises by twice the y amount.
TEST(TrueTypeDarkening, HintedGlyphsKeepTheirHeight) {
    test::InstalledFont font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    ScalerFace f(test::readFileBytes(font.path));
    int32_t err = 0;
    const uint32_t glyph = faceGlyphForChar(&err, f.face, 'H');
    for (bool hinting : {true, false}) {
        SCOPED_TRACE(hinting ? "hinted" : "unhinted");
        GlyphScaler* plain = f.scaler(1, hinting ? 1 : 0);
        GlyphScaler* dark = f.scaler(1, hinting ? 3 : 2);
        ASSERT_NE(dark, nullptr);
        GlyphOutline a{}, b{};
        Box p = outlineBox(plain, glyph, pixels(12), &err, &a);
        Box d = outlineBox(dark, glyph, pixels(12), &err, &b);
        ASSERT_EQ(err, 0);
        const double x = -dark->tt.saved[0] / 65536.0, y = dark->tt.saved[2] / 65536.0;
        EXPECT_GT(x, 0.1);
        EXPECT_GT(y, 0.1);
        EXPECT_NEAR(d.yMin, p.yMin, 1e-3);
        EXPECT_NEAR(d.yMax, p.yMax + (hinting ? 0 : 2 * y), 1e-3);
        EXPECT_NEAR(d.xMax - d.xMin, p.xMax - p.xMin + 2 * x, 1e-3);
        fontFree(&f.allocator, a.buffer);
        fontFree(&f.allocator, b.buffer);
        destroyGlyphScaler(plain);
        destroyGlyphScaler(dark);
    }
}

// The darkness test of the oversampled mode: a glyph whose strokes along
// the oversampled axis are long for its size is drawn magnified and
// unhinted (its outline then matches the unhinted one); a light glyph, a
// larger size or a threshold of 255 keeps it hinted.
TEST(TrueTypeDarkening, DarkGlyphsAtSmallSizesAreDrawnMagnified) {
    test::InstalledFont font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    ScalerFace f(test::readFileBytes(font.path));
    GlyphScaler* hinted = f.scaler(1, 1);
    GlyphScaler* unhinted = f.scaler(1, 0);
    ASSERT_NE(hinted, nullptr);
    int32_t err = 0;
    struct Case {
        uint32_t ch;
        int ppem;
        uint32_t requestFlags;
        bool magnified;
    } cases[] = {// '@' runs 41 px along x at 9 px: H = 74 against 9 x 9 pixels, 233 over
                 // the threshold of 128; at 13 px 112 under it. 'W' runs 16 px: 91.
                 {'@', 9, 0x180, true},  {'@', 12, 0x180, true}, {'@', 13, 0x180, false},
                 {'W', 9, 0x180, false}, {'i', 9, 0x180, false}, {'@', 33, 0x180, false},
                 {'@', 9, 0x1FF, false}, {'@', 9, 0x080, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.ch)) + " at " + std::to_string(c.ppem));
        const uint32_t glyph = faceGlyphForChar(&err, f.face, c.ch);
        hinted->requestFlags = c.requestFlags;
        const int32_t before = hinted->tt.doubleScaleRetries;
        GlyphOutline a{}, b{};
        Box got = outlineBox(hinted, glyph, pixels(c.ppem), &err, &a);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(hinted->tt.doubleScaleRetries - before, c.magnified ? 1 : 0);
        EXPECT_EQ(hinted->tt.scaleFactor, 1); // back to normal scale afterwards
        Box plain = outlineBox(unhinted, glyph, pixels(c.ppem), &err, &b);
        if (c.magnified) {
            EXPECT_NEAR(got.xMin, plain.xMin, 1.0 / 32);
            EXPECT_NEAR(got.xMax, plain.xMax, 1.0 / 32);
            EXPECT_NEAR(got.yMax, plain.yMax, 1.0 / 32);
        }
        fontFree(&f.allocator, a.buffer);
        fontFree(&f.allocator, b.buffer);
    }
    // A magnified glyph between two hinted ones leaves the normal size's
    // control value snapshot alone: the program does not run again.
    hinted->requestFlags = 0x180;
    const uint32_t h = faceGlyphForChar(&err, f.face, 'H'), at = faceGlyphForChar(&err, f.face, '@');
    GlyphOutline first{}, again{}, dense{};
    outlineBox(hinted, h, pixels(12), &err, &first);
    ASSERT_NE(hinted->tt.instance, nullptr);
    const uint32_t runs = hinted->tt.instance->cvtRuns;
    const int32_t retries = hinted->tt.doubleScaleRetries;
    outlineBox(hinted, at, pixels(12), &err, &dense);
    EXPECT_EQ(hinted->tt.doubleScaleRetries, retries + 1);
    outlineBox(hinted, h, pixels(12), &err, &again);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(hinted->tt.instance->cvtRuns, runs);
    ASSERT_EQ(again.wordCount, first.wordCount);
    EXPECT_EQ(0, std::memcmp(again.buffer, first.buffer, first.wordCount * sizeof(uint32_t)));
    fontFree(&f.allocator, first.buffer);
    fontFree(&f.allocator, again.buffer);
    fontFree(&f.allocator, dense.buffer);
    destroyGlyphScaler(hinted);
    destroyGlyphScaler(unhinted);
}

// A hinted glyph comes out the same whatever glyph the scaler drew before
// it: the outline is moved onto the grid by its own origin, not by a point
// the glyph before left where the origin now stands ('@' has 77 points,
// 'H' 12).
TEST(TrueTypeScaler, HintedGlyphsDoNotDependOnTheGlyphBefore) {
    test::InstalledFont font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    ScalerFace f(test::readFileBytes(font.path));
    int32_t err = 0;
    const uint32_t h = faceGlyphForChar(&err, f.face, 'H'), at = faceGlyphForChar(&err, f.face, '@');
    for (int mode : {0, 1}) {
        GlyphScaler* fresh = f.scaler(mode, 1);
        ASSERT_NE(fresh, nullptr);
        GlyphOutline alone{};
        outlineBox(fresh, h, pixels(12), &err, &alone);
        ASSERT_EQ(err, 0);
        for (int before : {9, 12, 20}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", '@' at " + std::to_string(before));
            GlyphScaler* s = f.scaler(mode, 1);
            GlyphOutline first{}, then{};
            s->requestFlags = 0x080; // hinted, no magnified retry
            outlineBox(s, at, pixels(before), &err, &first);
            s->requestFlags = 0x180;
            outlineBox(s, h, pixels(12), &err, &then);
            ASSERT_EQ(err, 0);
            ASSERT_EQ(then.wordCount, alone.wordCount);
            EXPECT_EQ(0, std::memcmp(then.buffer, alone.buffer, alone.wordCount * sizeof(uint32_t)));
            fontFree(&f.allocator, first.buffer);
            fontFree(&f.allocator, then.buffer);
            destroyGlyphScaler(s);
        }
        fontFree(&f.allocator, alone.buffer);
        destroyGlyphScaler(fresh);
    }
}

TEST(TrueTypeScaler, HintedOutlinesArePlacedByWholePixelsAlongTheFittedAxes) {
    // A hinted glyph moves by whole pixels along each axis its hinting fitted
    // to whole pixels, and by the origin's exact fraction along the others:
    // both axes snap in the normal mode, only y in the oversampled mode (x is
    // fitted to an eighth of a pixel), neither under a rotation.
    test::InstalledFont font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    ScalerFace f(test::readFileBytes(font.path));
    int32_t err = 0;
    const uint32_t h = faceGlyphForChar(&err, f.face, 'H');
    const Matrix turned{{fx(12 * 0.6), fx(12 * 0.8), fx(12 * 0.8), fx(-12 * 0.6), 0, 0}};
    struct Case {
        int mode;
        Matrix at;
        double tx, ty;
        bool snapX, snapY;
    } cases[] = {
        {0, pixels(12), 0.3, 0.4, true, true},  {0, pixels(12), 0.7, 0.6, true, true},
        {1, pixels(12), 0.3, 0.4, false, true}, {1, pixels(12), 0.7, 0.6, false, true},
        {0, turned, 0.3, 0.4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.tx) + ", " +
                     std::to_string(c.ty));
        GlyphScaler* s = f.scaler(c.mode, 1);
        ASSERT_NE(s, nullptr);
        Matrix moved = c.at;
        moved.m[4] = fx(c.tx);
        moved.m[5] = fx(c.ty);
        GlyphOutline still{}, shifted{};
        getGlyphOutline(s, &err, h, c.at, &still);
        getGlyphOutline(s, &err, h, moved, &shifted);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(s->tt.resultFlags & HintFlagGlyphFailed, 0u);
        const Fixed dx = c.snapX ? fx(std::round(c.tx)) : fx(c.tx),
                    dy = c.snapY ? fx(std::round(c.ty)) : fx(c.ty);
        EXPECT_EQ(shifted.xMin, still.xMin + dx);
        EXPECT_EQ(shifted.xMax, still.xMax + dx);
        EXPECT_EQ(shifted.yMin, still.yMin + dy);
        EXPECT_EQ(shifted.yMax, still.yMax + dy);
        fontFree(&f.allocator, still.buffer);
        fontFree(&f.allocator, shifted.buffer);
        destroyGlyphScaler(s);
    }
}

TEST(GlyphScaler, MaxpProfileAndGlyphRange) {
    Bytes font = test::microFont("glyf-shapes.ttf");
    Bytes half = font;
    uint8_t* maxp = tableBytes(half, "maxp");
    ASSERT_NE(maxp, nullptr);
    maxp[1] = 0;
    maxp[2] = 0x50; // version 0.5
    {
        ScalerFace f(half);
        int32_t code = 0;
        EXPECT_EQ(f.scaler(1, 1, &code), nullptr);
        EXPECT_EQ(code, 0x032B3407);
    }
    ScalerFace f(font);
    GlyphScaler* s = f.scaler(1, 1);
    ASSERT_NE(s, nullptr);
    const uint32_t count = scalerGlyphCount(s);
    EXPECT_EQ(count, 11u);
    GlyphOutline o{};
    int32_t err = 0;
    getGlyphOutline(s, &err, count, pixels(12, 1, 2), &o);
    EXPECT_EQ(err, 0x008A3403);
    EXPECT_EQ(o.wordCount, 0u);
    EXPECT_EQ(o.penX, fx(1));
    GlyphBitmap bitmap{};
    bitmap.width = 5;
    err = 0;
    getGlyphBitmap(s, &err, count, pixels(12), &bitmap);
    EXPECT_EQ(err, 0x008A3403);
    EXPECT_EQ(bitmap.width, 0);
    destroyGlyphScaler(s);
}

TEST(TrueTypeEntry, SizesPastTheScalersRangeAreRefused) {
    // An em of 16 units: at 2000 px a glyph's 26.6 coordinates could overflow.
    Bytes font = test::microFont("glyf-shapes.ttf");
    uint8_t* head = tableBytes(font, "head");
    ASSERT_NE(head, nullptr);
    head[18] = 0;
    head[19] = 16;
    ScalerFace f(font);
    GlyphScaler* s = f.scaler(1, 1);
    ASSERT_NE(s, nullptr);
    GlyphOutline o{};
    int32_t err = 0;
    getGlyphOutline(s, &err, 1, pixels(2000, 5, 5), &o);
    EXPECT_EQ(err, 0x01E2340F);
    EXPECT_EQ(o.penX, fx(5));
    err = 0;
    getGlyphOutline(s, &err, 1, pixels(500), &o); // 32 ems a pixel at most
    EXPECT_EQ(err, 0);
    EXPECT_GT(o.lineCount, 0u);
    fontFree(&f.allocator, o.buffer);
    destroyGlyphScaler(s);
}

TEST(TrueTypeEntry, RenderModesSetTheHintingMode) {
    ScalerFace f(test::microFont("glyf-shapes.ttf"));
    GlyphScaler* s = f.scaler(0, 1);
    ASSERT_NE(s, nullptr);
    struct Case {
        int32_t mode;
        int32_t hintingMode;
        uint16_t x, y;
    } cases[] = {{0, 0, 1, 1}, {1, 7, 8, 1}, {2, 7, 6, 1}};
    for (const Case& c : cases) {
        s->tt.renderMode = c.mode;
        ASSERT_EQ(setupRenderMode(s), 0);
        EXPECT_EQ(s->tt.mode.mode, c.hintingMode) << c.mode;
        EXPECT_EQ(s->tt.mode.xFactor, c.x) << c.mode;
        EXPECT_EQ(s->tt.mode.yFactor, c.y) << c.mode;
    }
    // A mode outside the table keeps the stored factors, which are checked.
    s->tt.renderMode = 3;
    struct Bad {
        uint16_t h, v, c;
    } bad[] = {{5, 1, 1}, {6, 0, 3}, {4, 1, 8}, {4, 6, 1}};
    for (const Bad& b : bad) {
        s->tt.h = b.h;
        s->tt.v = b.v;
        s->tt.c = b.c;
        EXPECT_EQ(setupRenderMode(s), -13) << b.h << " " << b.v << " " << b.c;
    }
    destroyGlyphScaler(s);
}

TEST(TrueTypeEntry, AFailingGlyphProgramRendersUnhinted) {
    ScalerFace f(test::microFont("glyf-bad-glyph-program.ttf"));
    GlyphScaler* s = f.scaler(0, 1);
    ASSERT_NE(s, nullptr);
    GlyphOutline o{};
    int32_t err = 0;
    Box b = outlineBox(s, 1, pixels(20), &err, &o);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(s->tt.resultFlags & HintFlagGlyphFailed);
    EXPECT_EQ(o.lineCount, 4u);
    EXPECT_NEAR(b.xMax - b.xMin, 2.0, 1e-4);
    fontFree(&f.allocator, o.buffer);
    destroyGlyphScaler(s);
}

TEST(TrueTypeEntry, TableLocksGoThroughTheScaler) {
    ScalerFace f(test::microFont("glyf-shapes.ttf"));
    GlyphScaler* s = f.scaler(1, 1);
    ASSERT_NE(s, nullptr);
    GlyphOutline o{};
    int32_t err = 0;
    auto nodes = [s] {
        int n = 0;
        for (TableLockNode* k = s->tt.locks; k; k = k->next) ++n;
        return n;
    };
    for (uint32_t g : {1, 2, 5, 6}) getGlyphOutline(s, &err, g, pixels(16), &o);
    EXPECT_EQ(err, 0);
    const int settled = nodes();
    EXPECT_GT(settled, 0);
    for (uint32_t g : {1, 2, 5, 6}) getGlyphOutline(s, &err, g, pixels(16), &o);
    EXPECT_EQ(nodes(), settled); // free nodes are reused
    // A composite that names itself fails, and lets its locks go as well.
    getGlyphOutline(s, &err, 3, pixels(16), &o);
    EXPECT_EQ(err, 0x01E2340F);
    EXPECT_EQ(o.wordCount, 0u);
    s->err = 0;
    EXPECT_EQ(f.face->tables[FaceTableGlyf]->lockCount, 0);
    EXPECT_EQ(f.face->tables[FaceTableLoca]->lockCount, 0);
    // Tags outside the interpreter's tables are refused.
    TableAccessRequest request{fontTag('n', 'a', 'm', 'e'), 0, 4, nullptr};
    EXPECT_EQ(trueTypeTableAccess(3, &request, s), nullptr);
    EXPECT_EQ(s->err, 0x016E3403);
    s->err = 0;
    TableAccessRequest stray{0, 0, 0, reinterpret_cast<const uint8_t*>(&request)};
    trueTypeTableAccess(4, &stray, s);
    EXPECT_EQ(s->err, 0x01AB3401);
    // A range the table does not hold answers null and frees its node.
    TableAccessRequest past{fontTag('g', 'l', 'y', 'f'), 0, 1 << 20, nullptr};
    s->err = 0;
    EXPECT_EQ(trueTypeTableAccess(3, &past, s), nullptr);
    EXPECT_EQ(s->err, 0);
    EXPECT_EQ(f.face->tables[FaceTableGlyf]->lockCount, 0);
    fontFree(&f.allocator, o.buffer);
    destroyGlyphScaler(s);
    for (FaceTable k : {FaceTableLoca, FaceTableGlyf, FaceTableMaxp})
        EXPECT_EQ(f.face->tables[k]->lockCount, 0) << k;
}

TEST(GlyphScaler, ARepeatedRequestAllocatesNothing) {
    for (const char* font : {"glyf-shapes.ttf", "cff-boxes.otf"}) {
        ScalerFace f(test::microFont(font));
        f.allocator.failAt = 1L << 40; // counts every call
        GlyphScaler* s = f.scaler(1, 3);
        ASSERT_NE(s, nullptr);
        GlyphOutline o{};
        GlyphBitmap bitmap{};
        int32_t err = 0;
        auto pass = [&] {
            for (int mode : {1, 2, 0}) {
                setRenderMode(s, &err, mode);
                for (uint32_t g : {1u, 2u}) getGlyphBitmap(s, &err, g, pixels(17, 0.25, 0.5), &bitmap);
            }
            getGlyphOutline(s, &err, 1, pixels(17), &o);
        };
        pass();
        ASSERT_EQ(err, 0) << font;
        const long calls = f.allocator.calls;
        f.allocator.failAt = calls + 1; // the next allocation would fail the pass
        pass();
        EXPECT_EQ(err, 0) << font << std::hex << ": 0x" << err;
        EXPECT_EQ(f.allocator.calls, calls) << font;
        fontFree(&f.allocator, o.buffer);
        fontFree(&f.allocator, bitmap.buffer);
        destroyGlyphScaler(s);
    }
}

struct DeviceSource : FontSource {
    int made = 0;
    static int32_t create(FontSource* source, uint32_t, void** out) {
        auto* d = static_cast<DeviceSource*>(source);
        *out = &d->made;
        ++d->made;
        return 1;
    }
};

TEST(TrueTypeEntry, PlatformFontOnlyForDeviceSources) {
    ScalerFace f(test::microFont("glyf-shapes.ttf"));
    void* object = &f;
    EXPECT_EQ(faceCreatePlatformFont(f.face, &object), 0);
    EXPECT_EQ(object, nullptr);
    // A device source answers through its own operation.
    DeviceSource device{};
    device.sourceId = 1;
    device.createPlatformFont = DeviceSource::create;
    FontSource* memory = f.face->source;
    f.face->source = &device;
    EXPECT_EQ(faceCreatePlatformFont(f.face, &object), 1);
    EXPECT_EQ(object, &device.made);
    EXPECT_EQ(device.made, 1);
    f.face->source = memory;
}

} // namespace
} // namespace fonts
