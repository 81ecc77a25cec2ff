// TrueType glyph data reading over hand-packed glyf and loca bytes served by
// a read function, over a micro font's table streams, and every simple
// glyph of DejaVu Sans against FreeType's unscaled outline; and the scaling
// and grid-fitting helpers.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/TrueTypeGlyphData.h"
#include "player/fonts/engine/TrueTypeGridFit.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, static_cast<int>(v >> 16));
    put16(b, static_cast<int>(v & 0xFFFF));
}

// Tables in memory behind the read and release functions; every read must
// be released.
struct MemoryTables {
    std::map<uint32_t, Bytes> tables;
    int held = 0;
    TrueTypeFontTables t{};

    static const uint8_t* read(void* context, uint32_t tag, int64_t offset, int64_t length,
                               int64_t* granted) {
        auto* self = static_cast<MemoryTables*>(context);
        *granted = 0;
        auto it = self->tables.find(tag);
        if (it == self->tables.end() || offset < 0 || offset > static_cast<int64_t>(it->second.size()))
            return nullptr;
        int64_t left = static_cast<int64_t>(it->second.size()) - offset;
        *granted = length < 0 || length > left ? left : length;
        ++self->held;
        return it->second.data() + offset;
    }
    static void release(void* context, uint32_t, const uint8_t*, int64_t) {
        --static_cast<MemoryTables*>(context)->held;
    }
    void set(int index, uint32_t tag, Bytes bytes) {
        t.entries[index].tag = tag;
        t.entries[index].length = static_cast<uint32_t>(bytes.size());
        tables[tag] = std::move(bytes);
    }
    MemoryTables(const std::vector<uint32_t>& loca, Bytes glyf, bool longFormat = true) {
        t.read = read;
        t.release = release;
        t.context = this;
        t.locaFormat = longFormat;
        Bytes l;
        for (uint32_t v : loca) longFormat ? put32(l, v) : put16(l, static_cast<int>(v / 2));
        set(TtTableLoca, fontTag('l', 'o', 'c', 'a'), l);
        set(TtTableGlyf, fontTag('g', 'l', 'y', 'f'), std::move(glyf));
    }
    ~MemoryTables() { EXPECT_EQ(held, 0); }
};

TEST(GlyfReading, LongLocaRepairsAndCuts) {
    struct Case {
        std::vector<uint32_t> loca;
        uint32_t glyph, offset, length;
    } cases[] = {
        {{0, 20, 40, 60, 80, 50, 90}, 4, 80, 10},    // entry 5 below entry 4: to the next larger one
        {{0, 20, 40, 60, 80, 50, 70}, 4, 80, 20},    // none larger: to the end of glyf (100)
        {{0, 20, 40, 60, 200, 200, 200}, 3, 60, 40}, // past the end of glyf: cut there
        {{0, 20, 40, 60, 80, 100, 100}, 1, 20, 20},
        {{0, 20, 40, 150, 160, 170, 180}, 3, 150, 0}, // starts past glyf
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyph);
        MemoryTables m(c.loca, Bytes(100));
        uint32_t offset, length;
        int index;
        EXPECT_EQ(locateGlyph(&m.t, c.glyph, &offset, &length, &index, 6), 0u);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(index, TtTableGlyf);
    }
    MemoryTables none({0, 0}, Bytes(10));
    none.t.entries[TtTableLoca].length = 0;
    uint32_t offset, length;
    int index;
    EXPECT_EQ(locateGlyph(&none.t, 0, &offset, &length, &index, 1), GlyfTableMissing);
}

Bytes header(int contours, int xMin = 0, int yMin = 0, int xMax = 100, int yMax = 100) {
    Bytes b;
    for (int v : {contours, xMin, yMin, xMax, yMax}) put16(b, v);
    return b;
}

struct Parsed {
    uint32_t status;
    uint8_t flags[16];
    int32_t x[16], y[16];
    uint16_t starts[4], ends[4];
    SimpleGlyphOut out{flags, x, y, starts, ends, 0, 0, 0, nullptr};
};

HintMaxp glyfMaxp() {
    HintMaxp m{};
    m.maxPoints = 16;
    m.maxContours = 4;
    m.maxCompositePoints = 16;
    m.maxCompositeContours = 4;
    return m;
}

void parse(const Bytes& glyph, Parsed* p, bool* composite = nullptr) {
    MemoryTables m({0, static_cast<uint32_t>(glyph.size())}, glyph);
    GlyphData data;
    bool isComposite, simple;
    int32_t contours;
    GlyphBox box;
    p->status = readGlyphHeader(&m.t, 0, &data, &isComposite, &simple, &contours, &box, 1);
    if (composite) *composite = isComposite;
    if (p->status == 0) {
        uint32_t points = 0, total = 0;
        p->status = parseSimpleGlyph(&data, glyfMaxp(), simple, contours, &p->out, &points, &total);
    }
    releaseGlyphData(&m.t, &data);
}

TEST(GlyfReading, GlyphHeadersAndSimpleGlyphs) {
    Parsed p;
    parse(header(0), &p); // 10 bytes of 0 contours: empty
    EXPECT_EQ(p.status, 0u);
    EXPECT_EQ(p.out.points, 1u);
    EXPECT_EQ(p.out.contours, 1u);
    Bytes twelve = header(0);
    put16(twelve, 0);
    parse(twelve, &p);
    EXPECT_EQ(p.status, GlyfBadContours);
    parse(header(-2), &p);
    EXPECT_EQ(p.status, GlyfBadContourCount);
    parse(header(1, 10, 0, 5, 10), &p);
    EXPECT_EQ(p.status, GlyfBadBox);
    parse(Bytes(8), &p);
    EXPECT_EQ(p.status, GlyfTruncated);

    // One contour of three points: on (10, 20) by bytes, off (-5 by a
    // byte, y the same), on by words.
    Bytes g = header(1);
    put16(g, 2);
    put16(g, 0); // no instructions
    for (uint8_t f : {0x37, 0x22, 0x01}) g.push_back(f);
    g.push_back(10);
    g.push_back(5);
    put16(g, 300);
    g.push_back(20);
    put16(g, -40);
    parse(g, &p);
    ASSERT_EQ(p.status, 0u);
    EXPECT_EQ(p.out.points, 3u);
    EXPECT_EQ(p.x[0], 10);
    EXPECT_EQ(p.x[1], 5);
    EXPECT_EQ(p.x[2], 305);
    EXPECT_EQ(p.y[0], 20);
    EXPECT_EQ(p.y[1], 20);
    EXPECT_EQ(p.y[2], -20);
    EXPECT_EQ(p.flags[0], 1);
    EXPECT_EQ(p.flags[1], 0);

    Bytes repeat = header(1);
    put16(repeat, 2);
    put16(repeat, 0);
    repeat.push_back(0x09); // on, repeated 5 times: past the 3 points
    repeat.push_back(5);
    parse(repeat, &p);
    EXPECT_EQ(p.status, GlyfTruncated);

    Bytes lastRepeat = header(1);
    put16(lastRepeat, 1);
    put16(lastRepeat, 0);
    for (uint8_t b : {0x31, 0x39, 0x01}) lastRepeat.push_back(b); // a repeat on the last point
    parse(lastRepeat, &p);
    EXPECT_EQ(p.status, GlyfBadPoints);

    Bytes backwards = header(2);
    put16(backwards, 3);
    put16(backwards, 2);
    put16(backwards, 0);
    parse(backwards, &p);
    EXPECT_EQ(p.status, GlyfBadPoints);

    Bytes tooMany = header(1);
    put16(tooMany, 20); // 21 points of maxPoints 16
    put16(tooMany, 0);
    parse(tooMany, &p);
    EXPECT_EQ(p.status, GlyfBadPoints);
}

TEST(GlyfReading, ComponentRecordsKeepTheCallersScaledOffsetDefault) {
    Bytes g;
    put16(g, 0x0022); // offsets, more components; neither scaling bit
    put16(g, 7);
    g.push_back(0xFB); // -5
    g.push_back(9);
    put16(g, 0x1023 | 0x0008 | 0x0100); // unscaled offsets, words, one scale, instructions, more
    put16(g, 8);
    put16(g, -300);
    put16(g, 2);
    put16(g, 0x2000);                   // 0.5
    put16(g, 0x0800 | 0x0080 | 0x0200); // scaled offsets, a 2x2, point numbers as bytes, use my metrics
    put16(g, 9);
    g.push_back(3);
    g.push_back(250);
    for (int v : {0x4000, 0, 0, -0x4000}) put16(g, v);
    GlyphData d{g.data(), g.data(), g.data() + g.size(), 0};
    ComponentRecord c{};
    c.scaledOffset = true;
    ASSERT_EQ(parseComponent(&d, &c), 0u);
    EXPECT_TRUE(c.scaledOffset);
    EXPECT_EQ(c.glyph, 7);
    EXPECT_EQ(c.dx, -5);
    EXPECT_EQ(c.dy, 9);
    EXPECT_FALSE(c.last);
    EXPECT_FALSE(c.hasTransform);
    ASSERT_EQ(parseComponent(&d, &c), 0u);
    EXPECT_FALSE(c.scaledOffset);
    EXPECT_EQ(c.dx, -300);
    EXPECT_TRUE(c.hasInstructions);
    EXPECT_EQ(c.transform.m[0][0], 0x8000);
    EXPECT_EQ(c.transform.m[1][1], 0x8000);
    ASSERT_EQ(parseComponent(&d, &c), 0u);
    EXPECT_TRUE(c.scaledOffset);
    EXPECT_TRUE(c.last);
    EXPECT_TRUE(c.useMyMetrics);
    EXPECT_FALSE(c.argsAreOffsets);
    EXPECT_EQ(c.parentPoint, 3u);
    EXPECT_EQ(c.childPoint, 250u);
    EXPECT_EQ(c.transform.m[1][1], -kFixedOne);
    EXPECT_EQ(d.cursor, d.end);
    EXPECT_EQ(parseComponent(&d, &c), GlyfTruncated);
}

struct FaceFixture {
    test::CountingAllocator allocator;
    Bytes bytes;
    int32_t err = 0;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    TrueTypeFontTables tables{};
    explicit FaceFixture(Bytes b) : bytes(std::move(b)) {
        source = createMemoryFontSource(&allocator, &err, bytes.data(), bytes.size(), 0, nullptr);
        face = source ? openFontFace(&allocator, &err, source, 0) : nullptr;
        EXPECT_NE(face, nullptr) << std::hex << err;
        if (face) {
            useFaceTableStreams(&tables, face);
            readTrueTypeTables(&tables);
        }
    }
    ~FaceFixture() {
        for (FaceTable k : {FaceTableLoca, FaceTableGlyf, FaceTableMaxp, FaceTableCvt})
            if (face->tables[k]) {
                EXPECT_EQ(face->tables[k]->lockCount, 0) << k;
            }
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }
};

TEST(GlyfReading, VerticalMetricsWithoutVmtxComeFromTheLineMetrics) {
    FaceFixture f(test::microFont("glyf-no-vmtx.ttf"));
    ASSERT_NE(f.face, nullptr);
    int32_t upem, integerPpem;
    HintMaxp maxp{};
    ASSERT_EQ(readHeadAndMaxp(&f.tables, &upem, &integerPpem, &maxp), 0u);
    EXPECT_EQ(upem, 1000);
    EXPECT_EQ(maxp.numGlyphs, 2);
    EXPECT_EQ(maxp.maxPoints, 8);
    int32_t advance, tsb;
    ASSERT_EQ(readVerticalMetrics(&f.tables, 1, &advance, &tsb, maxp.numGlyphs), 0u);
    EXPECT_EQ(advance, 1000);
    EXPECT_EQ(tsb, 100);
    ASSERT_EQ(readHorizontalMetrics(&f.tables, 1, &advance, &tsb), 0u);
    EXPECT_EQ(advance, 600);
    EXPECT_EQ(tsb, 20);
}

// Every simple glyph of DejaVu Sans read by the engine and by FreeType
// unscaled: the same contours, points and on-curve flags.
TEST(GlyfReading, SimpleGlyphsOfDejaVuSansMatchFreeType) {
    auto font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    FaceFixture f(test::readFileBytes(font.path));
    ASSERT_NE(f.face, nullptr);
    int32_t upem, integerPpem;
    HintMaxp maxp{};
    ASSERT_EQ(readHeadAndMaxp(&f.tables, &upem, &integerPpem, &maxp), 0u);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(library, f.bytes.data(), FT_Long(f.bytes.size()), 0, &ft), 0);
    std::vector<uint8_t> flags(maxp.maxPoints);
    std::vector<int32_t> x(maxp.maxPoints), y(maxp.maxPoints);
    std::vector<uint16_t> starts(maxp.maxContours), ends(maxp.maxContours);
    int simpleGlyphs = 0, mismatches = 0;
    for (uint32_t glyph = 0; glyph < maxp.numGlyphs; ++glyph) {
        GlyphData data;
        bool composite, simple;
        int32_t contours;
        GlyphBox box;
        ASSERT_EQ(
            readGlyphHeader(&f.tables, glyph, &data, &composite, &simple, &contours, &box, maxp.numGlyphs),
            0u)
            << glyph;
        if (!simple) {
            releaseGlyphData(&f.tables, &data);
            continue;
        }
        SimpleGlyphOut out{flags.data(), x.data(), y.data(), starts.data(), ends.data(), 0, 0, 0, nullptr};
        uint32_t points = 0, total = 0;
        ASSERT_EQ(parseSimpleGlyph(&data, maxp, simple, contours, &out, &points, &total), 0u) << glyph;
        releaseGlyphData(&f.tables, &data);
        ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE), 0);
        const FT_Outline& o = ft->glyph->outline;
        ++simpleGlyphs;
        // FreeType puts the horizontal origin (xMin - left side bearing) at 0.
        int32_t advance, lsb;
        ASSERT_EQ(readHorizontalMetrics(&f.tables, glyph, &advance, &lsb), 0u);
        for (uint32_t i = 0; i < out.points; ++i) x[i] -= box.xMin - lsb;
        bool same = static_cast<uint32_t>(o.n_points) == out.points &&
                    static_cast<uint32_t>(o.n_contours) == out.contours;
        for (uint32_t i = 0; same && i < out.contours; ++i) same = o.contours[i] == ends[i];
        for (uint32_t i = 0; same && i < out.points; ++i)
            same = o.points[i].x == x[i] && o.points[i].y == y[i] && (o.tags[i] & 1) == flags[i];
        if (!same && ++mismatches < 5) ADD_FAILURE() << "glyph " << glyph << " differs from FreeType";
    }
    EXPECT_GT(simpleGlyphs, 3000);
    EXPECT_EQ(mismatches, 0);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

TEST(GridFit, AxisScalerKinds) {
    AxisScaler s;
    EXPECT_EQ(makeAxisScaler(&s, 16 << 16, 2048), AxisScaleShift);
    EXPECT_EQ(s.numerator, 128);
    EXPECT_EQ(s.denominator, 256);
    EXPECT_EQ(s.shift, 8);
    EXPECT_EQ(scaleAxisValue(s, 2048), 1024);
    // Halves round away from zero, so a mirrored outline scales to the
    // mirror image of the outline (one unit is half a 1/64 pixel here).
    for (int32_t v : {1, 3, 2047}) {
        EXPECT_EQ(scaleAxisValue(s, -v), -scaleAxisValue(s, v)) << v;
        EXPECT_EQ(scaleAxisUnits64(s, -64 * v), -scaleAxisUnits64(s, 64 * v)) << v;
    }
    EXPECT_EQ(scaleAxisValue(s, -1), -1);
    EXPECT_EQ(makeAxisScaler(&s, 12 << 16, 1000), AxisScaleDivide);
    EXPECT_EQ(scaleAxisValue(s, 1), 1); // 0.768
    EXPECT_EQ(scaleAxisValue(s, -1), -scaleAxisValue(s, 1));
    EXPECT_EQ(scaleAxisValue(s, 1000), 768);
    EXPECT_EQ(scaleAxisValue(s, -1000), -768);
    EXPECT_EQ(makeAxisScaler(&s, 1023 << 16, 1000), AxisScaleFixedMul); // numerator 130944
    EXPECT_EQ(scaleAxisValue(s, 1000), 1023 * 64);
}

struct ZoneFixture {
    static constexpr uint32_t kPoints = 4;
    HintMaxp maxp = glyfMaxp();
    test::CountingAllocator allocator;
    HintInstance* instance;
    ZoneFixture() {
        int32_t err = 0;
        instance = createHintInstance(&allocator, &err, maxp, 0, kPoints + PhantomCount, 1);
    }
    ~ZoneFixture() { destroyHintInstance(instance); }
};

TEST(GridFit, ScalerSetUpAdvancesAndTranslation) {
    ZoneFixture f;
    HintGlobals& g = f.instance->globals;
    uint16_t yPpem;
    // 12.5 ppem at 72 dpi: integer ppem rounds both axes to 13.
    ASSERT_EQ(setupScaler(&g, true, HintMatrix{kFixedOne, 0, 0, kFixedOne}, 1000, 0xC8000, 72, 72, &yPpem),
              0u);
    EXPECT_EQ(g.xScale, 13 << 16);
    EXPECT_EQ(g.ppem, 13);
    EXPECT_EQ(yPpem, 13);
    EXPECT_EQ(g.xScaleUnrounded, 0xC8000);
    ASSERT_EQ(
        setupScaler(&g, false, HintMatrix{kFixedOne, 0, 0, kFixedOne / 2}, 1000, 12 << 16, 72, 72, &yPpem),
        0u);
    EXPECT_EQ(g.ppem, 12);
    EXPECT_EQ(yPpem, 6);
    EXPECT_FALSE(g.squareScaling);
    EXPECT_EQ(g.yRatio, kFixedOne / 2);
    EXPECT_EQ(g.getInfoAnswers, 2);

    // An advance of 1100 units at 12 ppem (13.2 px): 13 px, or 13.25 px
    // oversampled 8 times.
    ASSERT_EQ(setupScaler(&g, false, HintMatrix{kFixedOne, 0, 0, kFixedOne}, 1000, 12 << 16, 72, 72, &yPpem),
              0u);
    HintZone& z = f.instance->glyph;
    const uint32_t n = ZoneFixture::kPoints;
    setPhantomPoints(&z, n, GlyphBox{50, 0, 1000, 700}, 50, 100, 1100, 1000);
    EXPECT_EQ(z.unscaledX[n], 0);
    EXPECT_EQ(z.unscaledX[n + 1], 1100);
    EXPECT_EQ(z.unscaledY[n + 2], 800);
    EXPECT_EQ(z.unscaledY[n + 3], -200);
    scalePhantomOriginals(&g, &z, n);
    restorePhantomCurrent(&z, n);
    HintModeSettings plain{};
    roundAdvances(&z, n, &g, 1000, &plain);
    EXPECT_EQ(z.x[n + 1] - z.x[n], 13 * 64);
    HintModeSettings fine{};
    fine.mode = 7;
    fine.xFactor = 8;
    fine.yFactor = 1;
    roundAdvances(&z, n, &g, 1000, &fine);
    EXPECT_EQ(z.x[n + 1] - z.x[n], 848);

    for (uint32_t i = 0; i < n + PhantomCount; ++i) z.x[i] = z.y[i] = static_cast<F26Dot6>(i);
    translateOutline(&z, n, 64, -64);
    EXPECT_EQ(z.x[0], 64);
    EXPECT_EQ(z.y[n - 1], static_cast<F26Dot6>(n - 1) - 64);
    EXPECT_EQ(z.x[n], static_cast<F26Dot6>(n)); // phantoms stay
    EXPECT_EQ(z.y[n + 7], static_cast<F26Dot6>(n + 7));
}

} // namespace
} // namespace fonts
