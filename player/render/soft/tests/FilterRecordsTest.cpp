// Filter records from the filter lists of content files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/FilterRecords.h"
#include "player/render/soft/filters/ShadowFilterCore.h"

namespace player {
namespace {

struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u8(uint32_t v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& real(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    Bytes& raw(std::initializer_list<uint8_t> bytes) {
        data.insert(data.end(), bytes);
        return *this;
    }
};

std::unique_ptr<BitmapFilterCore> read(int32_t id, const Bytes& b, TagReader& reader, int32_t end = -1) {
    reader.attach(b.data.data(), 0, end < 0 ? int32_t(b.data.size()) : end, int32_t(b.data.size()));
    return std::unique_ptr<BitmapFilterCore>(filterRecordFromTag(id, reader));
}

TEST(FilterTags, ShadowBlurAndGlowRecords) {
    Bytes shadow;
    shadow.raw({0x10, 0x20, 0x30, 0x80}).raw({0x00, 0x00, 0x04, 0x00}).u32(0x28000).u32(0x10000);
    shadow.raw({0xFF, 0xFF, 0xFF, 0xFF}).u16(0x0180).u8(0b10111111).u8(0xEE);
    TagReader reader;
    auto record = read(0, shadow, reader);
    auto& s = static_cast<DropShadowFilterCore&>(*record);
    EXPECT_EQ(s.color, 0x80102030u);
    EXPECT_EQ(s.blurX, 4.0);
    EXPECT_EQ(s.blurY, 2.5);
    EXPECT_EQ(s.angle, 1.0);
    EXPECT_EQ(s.distance, -1.0 / 65536);
    EXPECT_EQ(s.strength, 0x180);
    EXPECT_EQ(s.inner, 1);
    EXPECT_EQ(s.knockout, 0);
    EXPECT_EQ(s.compositeSource, 1);
    EXPECT_EQ(s.quality, 31) << "not clamped";
    EXPECT_EQ(reader.position(), 23) << "the body and no more";
    EXPECT_FALSE(reader.overflow());

    Bytes blur;
    blur.u32(0x7FFFFFFF).u32(0xFFFFFFFF).u8(0b11111101);
    record = read(1, blur, reader);
    auto& b = static_cast<BlurFilterCore&>(*record);
    EXPECT_EQ(b.quality, 31);
    EXPECT_EQ(b.blurY, 4294967295.0 / 65536) << "blur amounts are unsigned";

    Bytes glow;
    glow.raw({1, 2, 3, 4}).u32(0x10000).u32(0x20000).u16(0x200).u8(0b01000011);
    record = read(2, glow, reader);
    auto& g = static_cast<GlowFilterCore&>(*record);
    EXPECT_EQ(g.color, 0x04010203u);
    EXPECT_EQ(g.knockout, 1);
    EXPECT_EQ(g.quality, 3);
    EXPECT_EQ(g.angle, 0);
    EXPECT_EQ(g.distance, 0);

    Bytes bevel;
    bevel.raw({1, 2, 3, 4}).raw({5, 6, 7, 8}).u32(0).u32(0).u32(0).u32(0).u16(0).u8(0b00011010);
    record = read(3, bevel, reader);
    auto& v = static_cast<BevelFilterCore&>(*record);
    EXPECT_EQ(v.color2, 0x08050607u);
    EXPECT_EQ(v.onTop, 1);
    EXPECT_EQ(v.inner, 0) << "the default cleared by the record";
    EXPECT_EQ(v.bevel, 1);
    EXPECT_EQ(v.quality, 10);
}

TEST(FilterTags, GradientKeepsSixteenAndReadsAll) {
    Bytes b;
    b.u8(20);
    for (int i = 0; i < 20; ++i) b.raw({uint8_t(i), 0, 0, 0xFF});
    for (int i = 0; i < 20; ++i) b.u8(uint8_t(i * 12));
    b.u32(0x40000).u32(0x40000).u32(0).u32(0x40000).u16(0x100).u8(0b00010001);
    TagReader reader;
    auto record = read(4, b, reader);
    auto& g = static_cast<GradientFilterCore&>(*record);
    EXPECT_EQ(g.filterType(), kFilterGradientGlow);
    EXPECT_EQ(g.gradient.count, 16);
    EXPECT_EQ(g.gradient.colors[15], 0xFF0F0000u);
    EXPECT_EQ(g.gradient.ratios[15], 180);
    EXPECT_EQ(g.blurX, 4.0);
    EXPECT_EQ(g.quality, 1);
    EXPECT_EQ(g.onTop, 1);
    EXPECT_EQ(reader.position(), int32_t(b.data.size())) << "all twenty of each read";
    EXPECT_EQ(read(7, b, reader)->filterType(), kFilterGradientBevel);
    EXPECT_EQ(read(8, b, reader), nullptr) << "no content record for a displacement map";
}

TEST(FilterTags, ConvolutionAndColourMatrix) {
    Bytes conv;
    conv.u8(3).u8(2).real(6).real(1.5f);
    for (int i = 0; i < 6; ++i) conv.real(float(i + 1));
    conv.raw({0, 0, 0xFF, 0xFF}).u8(0xFE);
    TagReader reader;
    auto record = read(5, conv, reader);
    auto& c = static_cast<ConvolutionFilterCore&>(*record);
    EXPECT_EQ(c.matrixX, 3);
    EXPECT_EQ(c.matrixY, 2);
    EXPECT_EQ(c.divisor, 6);
    EXPECT_EQ(c.bias, 1.5f);
    EXPECT_EQ(c.matrix[5], 6);
    EXPECT_EQ(c.color, 0xFF0000FFu);
    EXPECT_EQ(c.preserveAlpha, 0);
    EXPECT_EQ(c.clamp, 1);
    EXPECT_FALSE(reader.overflow());

    Bytes matrix;
    for (int i = 0; i < 20; ++i) matrix.real(i == 0 || i == 6 || i == 12 ? 1.0f : i == 18 ? 0.5f : 0.0f);
    record = read(6, matrix, reader);
    EXPECT_EQ(static_cast<ColorMatrixFilterCore&>(*record).alphaOnly, 1) << "prepared";
}

TEST(FilterTags, ReadsStopAtTheTagEnd) {
    // A 255 × 255 matrix claimed in a tag of 20 bytes, with more bytes in
    // the buffer after the tag: nothing past the tag end is read.
    Bytes b;
    b.u8(255).u8(255).real(1).real(0).real(7).real(8).real(9);
    for (int i = 0; i < 64; ++i) b.real(99);
    TagReader reader;
    auto record = read(5, b, reader, 18);
    auto& c = static_cast<ConvolutionFilterCore&>(*record);
    EXPECT_TRUE(reader.overflow());
    EXPECT_LE(reader.position(), 18);
    EXPECT_EQ(c.count, 255 * 255);
    EXPECT_EQ(c.matrix[1], 8);
    EXPECT_EQ(c.matrix[2], 0) << "cut by the tag end";
    EXPECT_EQ(c.matrix[3], 0) << "never read from beyond the tag";
    EXPECT_EQ(c.color, 0u);
    // A shadow record cut short reads zeros and still makes its record.
    Bytes shadow;
    shadow.raw({1, 2, 3, 4, 0, 0});
    record = read(0, shadow, reader);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<DropShadowFilterCore&>(*record).blurX, 0);
    EXPECT_TRUE(reader.overflow());
}

// A record of each kind with settings away from its defaults: a fresh record
// of the kind takes them all (a gradient bevel stays a bevel, a matrix is a
// copy of its own), and a record of another kind gives nothing.
TEST(FilterSettings, EveryKindTakesTheSettingsOfItsOwnKindOnly) {
    std::vector<std::unique_ptr<BitmapFilterCore>> sources;
    auto shadowed = [](ShadowFilterCore* f) {
        f->color = 0x80112233;
        f->color2 = 0x40445566;
        f->blurX = 9;
        f->blurY = 3;
        f->quality = 3;
        f->strength = 700;
        f->angle = -1;
        f->distance = 12;
        f->inner = 1;
        f->knockout = 1;
        f->compositeSource = 0;
        f->onTop = 1;
        return f;
    };
    sources.emplace_back(shadowed(new DropShadowFilterCore()));
    sources.emplace_back(shadowed(new GlowFilterCore()));
    sources.emplace_back(shadowed(new BevelFilterCore()));
    for (bool bevel : {false, true}) {
        auto* g = static_cast<GradientFilterCore*>(shadowed(new GradientFilterCore(bevel)));
        g->gradient.count = 2;
        g->gradient.colors[0] = 0xFF0000FF;
        g->gradient.colors[1] = 0x80FF0000;
        g->gradient.ratios[1] = 200;
        g->rebuildRamp();
        sources.emplace_back(g);
    }
    auto* blur = new BlurFilterCore();
    blur->blurX = 30;
    blur->quality = 2;
    sources.emplace_back(blur);
    auto* convolution = new ConvolutionFilterCore();
    convolution->setMatrixSize(2, 2);
    convolution->matrix[3] = 5;
    convolution->divisor = 4;
    convolution->clamp = 0;
    convolution->color = 0x12345678;
    sources.emplace_back(convolution);
    auto* matrix = new ColorMatrixFilterCore();
    matrix->m[0] = matrix->m[18] = 1;
    matrix->prepare();
    sources.emplace_back(matrix);
    auto* displacement = new DisplacementMapFilterCore();
    displacement->mapPointX = 7;
    displacement->componentY = 4;
    displacement->scaleX = -3;
    displacement->mode = kDisplaceColor;
    sources.emplace_back(displacement);

    for (const auto& source : sources) {
        SCOPED_TRACE(source->className());
        std::unique_ptr<BitmapFilterCore> fresh(source->clone());
        for (const auto& other : sources) {
            if (other->filterType() == source->filterType()) continue;
            fresh->copySettingsFrom(*other);
        }
        EXPECT_TRUE(fresh->equals(*source)) << "another kind changed nothing";
        fresh->copySettingsFrom(*fresh);
        EXPECT_TRUE(fresh->equals(*source)) << "a record copied onto itself";
        EXPECT_EQ(fresh->filterType(), source->filterType());
    }
    // Defaults replaced by every setting of the source.
    DropShadowFilterCore shadow;
    shadow.copySettingsFrom(*sources[0]);
    EXPECT_EQ(shadow.color, 0x80112233u);
    EXPECT_EQ(shadow.color2, 0x40445566u);
    EXPECT_EQ(shadow.blurX, 9);
    EXPECT_EQ(shadow.blurY, 3);
    EXPECT_EQ(shadow.quality, 3);
    EXPECT_EQ(shadow.strength, 700);
    EXPECT_EQ(shadow.angle, -1);
    EXPECT_EQ(shadow.distance, 12);
    EXPECT_EQ(shadow.inner + shadow.knockout + shadow.onTop, 3);
    EXPECT_EQ(shadow.compositeSource, 0);
    GradientFilterCore bevel(true);
    bevel.copySettingsFrom(*sources[4]);
    EXPECT_TRUE(bevel.equals(*sources[4]));
    EXPECT_EQ(std::memcmp(bevel.ramp, static_cast<GradientFilterCore&>(*sources[4]).ramp, sizeof bevel.ramp),
              0);
    ConvolutionFilterCore copy;
    copy.copySettingsFrom(*convolution);
    ASSERT_TRUE(copy.equals(*convolution));
    EXPECT_NE(copy.matrix, convolution->matrix) << "a matrix of its own";
    convolution->matrix[3] = 6;
    EXPECT_EQ(copy.matrix[3], 5);
}

} // namespace
} // namespace player
