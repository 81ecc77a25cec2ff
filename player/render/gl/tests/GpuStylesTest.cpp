#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/display/CharacterRecord.h"
#include "player/display/ShapeParser.h"
#include "player/geometry/TagReader.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/styles/GpuStyleReaders.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/RColor.h"

namespace player {
namespace {

using Bytes = std::vector<uint8_t>;

// A content file with one bitmap character (id 7).
class OneBitmapMovie : public ShapeMovie {
public:
    OneBitmapMovie() {
        record.kind = kBitmapChar;
        record.bitmap = &store;
        store.setHasAlpha(true);
    }
    int32_t contentVersion() const override { return 10; }
    CharacterRecord* findCharacter(uint16_t id) override { return id == 7 ? &record : nullptr; }

    SBitmapCore store;
    CharacterRecord record;
};

// A tag reader over its own copy of the bytes, the tag ending at tagEnd.
struct Reader {
    explicit Reader(Bytes data, int32_t tagEnd = -1) : bytes(std::move(data)) {
        reader.attach(bytes.data(), 0, int32_t(bytes.size()));
        if (tagEnd >= 0) reader.setTagEnd(tagEnd);
    }
    Bytes bytes;
    TagReader reader;
};

void put16(Bytes& b, int32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void putRgba(Bytes& b, uint32_t argb) {
    b.insert(b.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
}

// A gradient record (identity matrix) with its stops.
Bytes gradientRecord(uint8_t type, uint8_t header, const std::vector<uint32_t>& colors, int16_t focal = 0) {
    Bytes b{type, 0x00, uint8_t(header | colors.size())};
    for (size_t i = 0; i < colors.size(); ++i) {
        b.push_back(uint8_t(i * 255 / std::max<size_t>(1, colors.size() - 1)));
        putRgba(b, colors[i]);
    }
    if (type == 0x13) put16(b, focal);
    return b;
}

// A matrix record with the scale s (16.16) on both axes.
Bytes scaleMatrix(int32_t s) {
    std::vector<int> bits{1};
    auto field = [&bits](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back(int(v >> i) & 1);
    };
    field(20, 5);
    field(uint32_t(s), 20);
    field(uint32_t(s), 20);
    bits.push_back(0);
    field(0, 5);
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

template <class T>
std::unique_ptr<T> as(GPUFill* fill) {
    auto* typed = dynamic_cast<T*>(fill);
    EXPECT_NE(typed, nullptr);
    if (!typed) delete fill;
    return std::unique_ptr<T>(typed);
}

TEST(GpuStyles, GradientStopsTranslucencyFocalAndKey) {
    const StyleReadContext rgba{nullptr, true};
    std::vector<uint32_t> colors(15, 0xFF102030);
    Bytes record = gradientRecord(0x10, 0x00, colors);
    {
        Reader in(record);
        auto fill = as<GPUGradientFill>(readFillStyle(in.reader, rgba));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->gradient.count, 15);
        EXPECT_EQ(fill->translucent, 0);
        EXPECT_EQ(in.reader.position(), int32_t(record.size()));
    }
    colors[9] = 0xFE102030;
    {
        Reader in(gradientRecord(0x12, 0x00, colors));
        auto fill = as<GPUGradientFill>(readFillStyle(in.reader, rgba));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->gradient.type, 1);
        EXPECT_EQ(fill->translucent, 1);
    }
    // setStops keeps the first 16 of 20.
    std::vector<uint32_t> twenty(20, 0xFF000000);
    std::vector<uint8_t> ratios(20, 9);
    GPUGradientFill cut(0);
    cut.setStops(20, twenty.data(), ratios.data());
    EXPECT_EQ(cut.gradient.count, 16);

    GPUGradientFill focal(2);
    focal.setFocalPoint(1.5f);
    EXPECT_EQ(focal.gradient.focal, 0.9765625f);
    focal.setFocalPoint(-3.0f);
    EXPECT_EQ(focal.gradient.focal, -0.9765625f);
    {
        // 8.8 of the record: 0x0080 is about a half.
        Reader in(gradientRecord(0x13, 0x00, {0xFF000000, 0xFFFFFFFF}, 0x0080));
        auto fill = as<GPUGradientFill>(readFillStyle(in.reader, rgba));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->gradient.type, 2);
        EXPECT_NEAR(fill->gradient.focal, 0.5f, 1e-4f);
    }

    // The key leaves out spread and ratios, and follows the colours.
    const uint32_t stops[3] = {0xFFFF0000, 0x8000FF00, 0xFF0000FF};
    const uint8_t ratiosA[3] = {0, 128, 255}, ratiosB[3] = {10, 20, 30};
    GPUGradientFill a(0), b(0), c(0);
    a.setStops(3, stops, ratiosA);
    b.setStops(3, stops, ratiosB);
    b.setSpread(2);
    c.setStops(2, stops, ratiosA);
    EXPECT_EQ(a.gradient.hash, b.gradient.hash);
    EXPECT_NE(a.gradient.hash, c.gradient.hash);
    // count 3 ^ colour 0 ^ colour 1 rotated by 1 ^ colour 2 rotated by 2, folded.
    uint32_t key = 3u ^ 0xFFFF0000u ^ ((0x8000FF00u >> 1) | (0x8000FF00u << 31)) ^
                   ((0xFF0000FFu >> 2) | (0xFF0000FFu << 30));
    key ^= key >> 16;
    key ^= (key >> 8) & 0xFF;
    EXPECT_EQ(a.gradient.hash, key);
}

TEST(GpuStyles, GradientMatrixIsTheRampMapTheContextDraws) {
    for (uint8_t type : {0, 1, 2}) {
        for (const MATRIX& m : {MATRIX::fixed(0x10000, 0, 0, 0x10000, 0, 0),
                                MATRIX::fixed(0x8000, 0x4000, -0x2000, 0x6000, 1000, -200)}) {
            GPUGradientFill fill(type);
            fill.setMatrix(m);
            const AffineMap drawn = GLCompositingContext::gradientMap(fill, MATRIX(), false);
            EXPECT_FLOAT_EQ(fill.rampMatrix.a, drawn.a);
            EXPECT_FLOAT_EQ(fill.rampMatrix.b, drawn.b);
            EXPECT_FLOAT_EQ(fill.rampMatrix.c, drawn.c);
            EXPECT_FLOAT_EQ(fill.rampMatrix.d, drawn.d);
            EXPECT_NEAR(fill.rampMatrix.tx, drawn.tx, 0.5f);
            EXPECT_NEAR(fill.rampMatrix.ty, drawn.ty, 0.5f);
        }
    }
    GPUGradientFill linear(0);
    linear.setMatrix(MATRIX::fixed(0x10000, 0, 0, 0x10000, 100, 50));
    // Half the 16.16 value, and the translation less a quarter of a + c.
    EXPECT_EQ(linear.rampMatrix.a, 32768.0f);
    EXPECT_EQ(linear.rampMatrix.tx, 100.0f - 16384.0f);
    EXPECT_EQ(linear.rampMatrix.ty, 50.0f - 16384.0f);
}

TEST(GpuStyles, LineStylesAndMiterLimits) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool extended;
        float miter;
        int joins, startCap, endCap, scale;
    };
    const Case cases[] = {
        {"plain", {40, 0, 1, 2, 3}, false, 4.0f, 0, 0, 0, 0},
        {"extended round joint", {40, 0, 0x00, 0x00, 1, 2, 3, 0xFF}, true, 1.0f, 0, 0, 0, 0},
        {"extended miter 0x0080", {40, 0, 0x20, 0x00, 0x80, 0x00, 1, 2, 3, 0xFF}, true, 1.0f, 2, 0, 0, 0},
        {"extended miter 0x0A00", {40, 0, 0x26, 0x00, 0x00, 0x0A, 1, 2, 3, 0xFF}, true, 10.0f, 2, 0, 0, 6},
        {"square start, none end, bevel", {40, 0, 0x90, 0x01, 1, 2, 3, 0xFF}, true, 1.0f, 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        Reader in(c.bytes);
        std::unique_ptr<GPULineStyle> line(readLineStyle(in.reader, StyleReadContext{}, c.extended));
        ASSERT_TRUE(line) << c.name;
        EXPECT_EQ(line->width, 40) << c.name;
        EXPECT_EQ(line->miterLimit, c.miter) << c.name;
        EXPECT_EQ(line->joins, c.joins) << c.name;
        EXPECT_EQ(line->startCaps, c.startCap) << c.name;
        EXPECT_EQ(line->endCaps, c.endCap) << c.name;
        EXPECT_EQ(line->scaleFlags, c.scale) << c.name;
        ASSERT_EQ(line->fill->kind, GPUFill::kSolid) << c.name;
        EXPECT_EQ(static_cast<GPUSolidFill*>(line->fill)->color, 0xFF010203u) << c.name;
        EXPECT_EQ(in.reader.position(), int32_t(c.bytes.size())) << c.name;
    }
    // An extended line with a fill record: a gradient.
    Bytes withFill{20, 0, 0x08, 0x00};
    const Bytes g = gradientRecord(0x10, 0x00, {0xFF000000, 0xFFFFFFFF});
    withFill.insert(withFill.end(), g.begin(), g.end());
    Reader in(withFill);
    std::unique_ptr<GPULineStyle> line(readLineStyle(in.reader, StyleReadContext{nullptr, true}, true));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fill->kind, GPUFill::kGradient);
    EXPECT_EQ(in.reader.position(), int32_t(withFill.size()));
}

TEST(GpuStyles, BitmapFillsAndMissingCharacters) {
    OneBitmapMovie movie;
    const StyleReadContext context{&movie, true};
    struct Case {
        uint8_t type;
        int repeat, smooth;
    } cases[] = {{0x40, 1, 1}, {0x41, 0, 1}, {0x42, 1, 0}, {0x43, 0, 0}};
    for (const Case& c : cases) {
        const Bytes bytes{c.type, 7, 0, 0x00};
        Reader in(bytes);
        auto fill = as<GPUBitmapFill>(readFillStyle(in.reader, context));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->texture, &movie.store);
        EXPECT_EQ(fill->repeat, c.repeat) << int(c.type);
        EXPECT_EQ(fill->smoothing, c.smooth) << int(c.type);
        EXPECT_EQ(fill->translucent, 1);
    }
    StyleReadContext smoothed = context;
    smoothed.smoothingOverride = true;
    {
        Reader in(Bytes{0x43, 7, 0, 0x00});
        auto fill = as<GPUBitmapFill>(readFillStyle(in.reader, smoothed));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->smoothing, 1);
    }
    {
        Reader in(Bytes{0x41, 0, 0, 0x00});
        auto fill = as<GPUSolidFill>(readFillStyle(in.reader, context));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->color, 0xFFFF0000u);
    }
    {
        Reader in(Bytes{0x41, 0, 0, 0x00, 0x00});
        auto fill = as<GPUMorphSolidFill>(readMorphFillStyle(in.reader, context));
        ASSERT_TRUE(fill);
        fill->setRatio(0.5f);
        EXPECT_EQ(fill->color, 0xFF0000FFu);
        EXPECT_EQ(in.reader.position(), 5);
    }
    // A morph bitmap moves its matrix with the ratio from version 8 on:
    // from the identity to a scale of 3.
    Bytes morph{0x40, 7, 0, 0x00};
    const Bytes scaled = scaleMatrix(0x30000);
    morph.insert(morph.end(), scaled.begin(), scaled.end());
    for (int32_t version : {7, 8}) {
        StyleReadContext v = context;
        v.rootContentVersion = version;
        Reader in(morph);
        auto fill = as<GPUMorphBitmapFill>(readMorphFillStyle(in.reader, v));
        ASSERT_TRUE(fill);
        EXPECT_EQ(in.reader.position(), int32_t(morph.size()));
        fill->setRatio(0.5f);
        EXPECT_FLOAT_EQ(fill->matrix.a, version < 8 ? 1.0f : 2.0f) << version;
        EXPECT_FLOAT_EQ(fill->matrix.d, version < 8 ? 1.0f : 2.0f) << version;
    }
}

TEST(GpuStyles, MorphInterpolation) {
    GPUMorphSolidFill grey(0xFF000000, 0xFFFFFFFF);
    grey.setRatio(0.5f);
    EXPECT_EQ(grey.color, 0xFF808080u);
    EXPECT_EQ(grey.translucent, 0);
    GPUMorphSolidFill fading(0xFF000000, 0x00000000);
    fading.setRatio(0.25f);
    EXPECT_EQ(fading.translucent, 1);

    EXPECT_EQ(lerpColor(0x00000000, 0xFFFFFFFF, 0x10000), 0xFFFFFFFFu);
    EXPECT_EQ(lerpColor(0xFF102030, 0x00302010, 0), 0xFF102030u);
    const MATRIX m =
        lerpMatrix(MATRIX::fixed(0, 0, 0, 0, 0, 0), MATRIX::fixed(3, -3, 0x10000, 1, 101, -101), 0x8000);
    // Rounded half up: 1.5 → 2, −1.5 → −1, 50.5 → 51.
    EXPECT_EQ(m._fixed.a, 2);
    EXPECT_EQ(m._fixed.b, -1);
    EXPECT_EQ(m._fixed.c, 0x8000);
    EXPECT_EQ(m.tx, 51);
    EXPECT_EQ(m.ty, -50);

    const uint32_t starts[2] = {0xFF000000, 0xFF0000FF}, ends[2] = {0xFFFFFFFF, 0x000000FF};
    const uint8_t startRatios[2] = {0, 100}, endRatios[2] = {100, 255};
    GPUMorphGradientFill g(0);
    g.setMorphStops(2, starts, startRatios, ends, endRatios);
    g.endMatrix = MATRIX::fixed(0x20000, 0, 0, 0x20000, 0, 0);
    g.setRatio(0.5f);
    g.setRatio(0.5f);
    EXPECT_EQ(g.computations, 1u);
    EXPECT_EQ(g.gradient.count, 2);
    EXPECT_EQ(g.gradient.ratios[0], 50);
    EXPECT_EQ(g.gradient.ratios[1], 178);
    EXPECT_EQ(g.gradient.colors[0], 0xFF808080u);
    EXPECT_EQ(g.translucent, 1);
    EXPECT_FLOAT_EQ(g.matrix.a, 1.5f);
    g.setRatio(1.0f);
    EXPECT_EQ(g.computations, 2u);
    EXPECT_EQ(g.gradient.colors[1], 0x000000FFu);

    GPUMorphLineStyle line;
    line.startWidth = 20;
    line.endWidth = 41;
    line.setFill(new GPUMorphSolidFill(0xFF000000, 0xFFFFFFFF));
    line.setRatio(0.5f);
    EXPECT_EQ(line.width, 31); // 20 + 10.5 rounded half up
    EXPECT_EQ(static_cast<GPUSolidFill*>(line.fill)->color, 0xFF808080u);
}

TEST(GpuStyles, RecordsPastTheTagGiveNull) {
    const StyleReadContext rgba{nullptr, true};
    const Bytes gradient = gradientRecord(0x10, 0x00, {0xFF000000, 0xFFFFFFFF, 0xFF00FF00});
    // Every cut of the record inside the tag fails, reading nothing past it.
    for (int32_t end = 0; end < int32_t(gradient.size()); ++end) {
        Reader in(gradient, end);
        EXPECT_EQ(readFillStyle(in.reader, rgba), nullptr) << end;
        EXPECT_TRUE(in.reader.overflow()) << end;
        EXPECT_LE(in.reader.position(), end) << end;
    }
    const Bytes line{40, 0, 0x28, 0x00, 0x00, 0x03, 0x00, 1, 2, 3, 4};
    for (int32_t end = 0; end < int32_t(line.size()); ++end) {
        Reader in(line, end);
        EXPECT_EQ(readLineStyle(in.reader, rgba, true), nullptr) << end;
        EXPECT_TRUE(in.reader.overflow()) << end;
    }
    // An unknown fill type is no fill; two records read back to back.
    Reader unknown(Bytes{0x07, 0, 0, 0});
    EXPECT_EQ(readFillStyle(unknown.reader, rgba), nullptr);
    Bytes two{0x00, 1, 2, 3, 4, 0x00, 5, 6, 7, 8};
    Reader both(two);
    auto first = as<GPUSolidFill>(readFillStyle(both.reader, rgba));
    auto second = as<GPUSolidFill>(readFillStyle(both.reader, rgba));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->color, 0x04010203u);
    EXPECT_EQ(second->color, 0x08050607u);
    EXPECT_EQ(first->translucent, 1);
}

// One table of style arrays, each read by the software renderer's shape
// parser and by the GPU readers: the same stops, spreads, interpolation,
// focal points, widths, joints and colours.
TEST(GpuStyles, ReadersAgreeWithTheShapeParser) {
    struct Case {
        const char* name;
        Bytes fill;
        bool morph;
    };
    auto morphGradient = [](uint8_t type, uint8_t header) {
        Bytes b{type, 0x00, 0x00, uint8_t(header | 2)};
        b.push_back(0);
        putRgba(b, 0xFFFF0000);
        b.push_back(40);
        putRgba(b, 0x800000FF);
        b.push_back(255);
        putRgba(b, 0xFF00FF00);
        b.push_back(200);
        putRgba(b, 0xFFFFFFFF);
        if (type == 0x13) {
            put16(b, 0x0040);
            put16(b, -0x0080);
        }
        return b;
    };
    const std::vector<uint32_t> stops{0xFFFF0000, 0x80FFFFFF, 0xFF0000FF};
    const Case cases[] = {
        {"solid", {0x00, 10, 20, 30, 0xFF}, false},
        {"linear pad", gradientRecord(0x10, 0x00, stops), false},
        {"linear reflect", gradientRecord(0x10, 0x40, stops), false},
        {"radial repeat linear RGB", gradientRecord(0x12, 0x90, stops), false},
        {"header 0xC0", gradientRecord(0x10, 0xC0, stops), false},
        {"focal", gradientRecord(0x13, 0x00, stops, -0x0060), false},
        {"morph solid", {0x00, 1, 2, 3, 0xFF, 200, 100, 50, 0xFF}, true},
        {"morph linear", morphGradient(0x10, 0x00), true},
        {"morph header 0xC0", morphGradient(0x10, 0xC0), true},
        {"morph radial reflect linear RGB", morphGradient(0x12, 0x50), true},
        {"morph focal", morphGradient(0x13, 0x00), true},
    };
    for (const Case& c : cases) {
        for (int32_t ratio : {0, 0x8000, 0x10000}) {
            if (!c.morph && ratio) continue;
            // One fill, one extended miter line of width 60 painted by the same record.
            Bytes styles{1};
            styles.insert(styles.end(), c.fill.begin(), c.fill.end());
            styles.push_back(1);
            if (c.morph) {
                put16(styles, 60);
                put16(styles, 80);
            } else {
                put16(styles, 60);
            }
            styles.insert(styles.end(), {0x28, 0x00, 0x00, 0x05});
            styles.insert(styles.end(), c.fill.begin(), c.fill.end());
            styles.push_back(0x11);

            ShapeParser parser(nullptr, nullptr, nullptr, styles.data(), 0, int32_t(styles.size()), MATRIX());
            parser.prepareFills = 0;
            parser.lineStyleForm = 2;
            parser.hasAlpha = 1;
            parser.ratio = ratio;
            ASSERT_TRUE(c.morph ? parser.readMorphStyles(int32_t(styles.size())) : parser.readStyles())
                << c.name;

            const StyleReadContext context{nullptr, true};
            Reader in(styles);
            in.reader.readU8();
            std::unique_ptr<GPUFill> fill(c.morph ? readMorphFillStyle(in.reader, context)
                                                  : readFillStyle(in.reader, context));
            in.reader.readU8();
            std::unique_ptr<GPULineStyle> line(c.morph ? readMorphLineStyle(in.reader, context, true)
                                                       : readLineStyle(in.reader, context, true));
            ASSERT_TRUE(fill && line) << c.name;
            EXPECT_EQ(in.reader.readU8(), 0x11) << c.name;
            fill->setRatio(float(ratio) / 65536.0f);
            line->setRatio(float(ratio) / 65536.0f);
            const std::string what = std::string(c.name) + " at " + std::to_string(ratio);

            // The parser maps the width to device units, through the identity here.
            EXPECT_NEAR(line->width, parser.line(1).width, 1) << what;
            EXPECT_EQ(line->joins, (parser.line(1).flags >> 4) & 3) << what;
            EXPECT_EQ(line->miterLimit, float(parser.line(1).miterLimit) / 256.0f) << what;
            for (const auto& [gpu, soft] : {std::pair<GPUFill*, RColor*>{fill.get(), parser.fill(1)},
                                            std::pair<GPUFill*, RColor*>{line->fill, parser.line(1).fill}}) {
                if (gpu->kind == GPUFill::kSolid) {
                    const uint32_t argb = static_cast<GPUSolidFill*>(gpu)->color;
                    ASSERT_EQ(soft->kind, RColor::kSolid) << what;
                    EXPECT_EQ(soft->color.r, (argb >> 16) & 0xFF) << what;
                    EXPECT_EQ(soft->color.g, (argb >> 8) & 0xFF) << what;
                    EXPECT_EQ(soft->color.b, argb & 0xFF) << what;
                    continue;
                }
                ASSERT_EQ(gpu->kind, GPUFill::kGradient) << what;
                const GPUGradient& g = static_cast<GPUGradientFill*>(gpu)->gradient;
                const GradientFillData* s = soft->gradient();
                ASSERT_NE(s, nullptr) << what;
                ASSERT_EQ(g.count, s->record.count) << what;
                for (int32_t i = 0; i < g.count; ++i) {
                    EXPECT_EQ(g.ratios[i], s->record.ratios[i]) << what << " stop " << i;
                    EXPECT_EQ(g.colors[i], s->record.colors[i]) << what << " stop " << i;
                }
                // The software numbers its spreads pad, reflect, repeat; a
                // fourth value is drawn as pad.
                const int32_t softSpread = s->spread() == 1 ? 2 : s->spread() == 2 ? 1 : 0;
                EXPECT_EQ(g.spread, softSpread) << what;
                EXPECT_EQ(g.linearRGB, (s->spreadInterp & 3) == 1 ? 1 : 0) << what;
                if (g.type == 2) {
                    EXPECT_NEAR(g.focal, float(s->focal) / 256.0f, 0.005f) << what;
                }
                EXPECT_EQ(g.type == 0, s->type == GradientFillData::kLinear) << what;
            }
        }
    }
}

} // namespace
} // namespace player
