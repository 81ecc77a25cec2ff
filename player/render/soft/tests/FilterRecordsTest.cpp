// Filter records from legacy constructor arguments and from content files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/FilterRecords.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

using A = ScriptAtom;

// A host whose legacy bitmap objects and points are fixed by the test.
struct ArgsHost : TestRenderHost {
    BitmapDataCore* bitmap = nullptr;
    BitmapDataCore* legacyBitmapDataOf(const ScriptAtom& value) override {
        return value.isObject() ? bitmap : nullptr;
    }
    void legacyPointToInts(const ScriptAtom& value, int32_t& x, int32_t& y) override {
        if (!value.isObject()) return;
        x = 7;
        y = -3;
    }
};

class FilterArgsTest : public LegacyPlayerTest {
protected:
    A num(double v) { return A::fromNumber(v, gc); }
    A text(const char* s) { return name(s); }
    A array(const std::vector<double>& values) {
        ScriptObject* a = player->createArray(uint32_t(values.size()) + 4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(a));
        for (size_t i = 0; i < values.size(); ++i) a->setElement(int32_t(i), num(values[i]));
        return A::fromObjectPointer(a);
    }
    void init(BitmapFilterCore& f, const std::vector<A>& args) {
        initFromArgs(f, *player, &host, int32_t(args.size()), args.data());
    }
    ArgsHost host;
};

TEST_F(FilterArgsTest, ShadowKindsClampAndConvert) {
    DropShadowFilterCore shadow;
    init(shadow, {num(6), num(90), num(0x123456), num(0.5), num(300), num(-2), num(300), num(20),
                  A::fromBool(true), A::fromBool(false), A::fromBool(true)});
    EXPECT_EQ(shadow.distance, 6);
    EXPECT_NEAR(shadow.angle, M_PI / 2, 1e-9);
    EXPECT_EQ(shadow.color, 0x7F123456u);
    EXPECT_EQ(shadow.blurX, 255);
    EXPECT_EQ(shadow.blurY, 0);
    EXPECT_EQ(shadow.strength, 65280);
    EXPECT_EQ(shadow.quality, 15);
    EXPECT_EQ(shadow.inner, 1);
    EXPECT_EQ(shadow.compositeSource, 0) << "hideObject true";

    struct AlphaCase {
        double alpha;
        uint32_t top;
    } alphas[] = {{1.5, 0xFF}, {-1, 0}, {1, 0xFF}, {0.999, 0xFE}, {NAN, 0}};
    for (const AlphaCase& c : alphas) {
        GlowFilterCore glow;
        init(glow, {num(0x00FF00), num(c.alpha)});
        EXPECT_EQ(glow.color >> 24, c.top) << c.alpha;
        EXPECT_EQ(glow.color & 0xFFFFFF, 0x00FF00u);
    }
    // Missing arguments keep the defaults.
    GlowFilterCore partial;
    init(partial, {num(0x0000FF)});
    EXPECT_EQ(partial.color, 0xFF0000FFu);
    EXPECT_EQ(partial.strength, 512);

    struct TypeCase {
        const char* type;
        uint8_t inner, onTop;
    } types[] = {{"inner", 1, 0}, {"outer", 0, 0}, {"full", 0, 1}, {"sideways", 0, 1}};
    for (const TypeCase& c : types) {
        BevelFilterCore bevel;
        init(bevel, {num(4), num(45), num(0xFFFFFF), num(1), num(0), num(0.25), num(4), num(4), num(1),
                     num(1), text(c.type)});
        EXPECT_EQ(bevel.inner, c.inner) << c.type;
        EXPECT_EQ(bevel.onTop, c.onTop) << c.type;
        EXPECT_EQ(bevel.color2, 0x3F000000u);
    }

    BlurFilterCore blur;
    init(blur, {num(12), num(-5), num(3.7)});
    EXPECT_EQ(blur.blurX, 12);
    EXPECT_EQ(blur.blurY, 0);
    EXPECT_EQ(blur.quality, 3);
}

TEST_F(FilterArgsTest, GradientArrays) {
    GradientFilterCore glow(false);
    init(glow,
         {num(4), num(45), array({0xFF0000, 0x00FF00, 0x0000FF}), array({1, 0.5}), array({0, 300, -4, 9})});
    ASSERT_EQ(glow.gradient.count, 3);
    EXPECT_EQ(glow.gradient.colors[0], 0xFFFF0000u);
    EXPECT_EQ(glow.gradient.colors[1], 0x8000FF00u) << "0.5 × 255 + 0.5";
    EXPECT_EQ(glow.gradient.colors[2], 0xFF0000FFu) << "a missing alpha is opaque";
    EXPECT_EQ(glow.gradient.ratios[1], 255);
    EXPECT_EQ(glow.gradient.ratios[2], 0);
    EXPECT_NE(glow.ramp[0], 0u) << "the ramp is built";
    // Fewer ratios cut the count; a non-array leaves the gradient.
    GradientFilterCore bevel(true);
    init(bevel, {num(4), num(45), array(std::vector<double>(20, 0x112233)), num(1), array({0, 128})});
    EXPECT_EQ(bevel.gradient.count, 2) << "16 colours, cut to two ratios";
    EXPECT_EQ(bevel.gradient.colors[0], 0x00112233u) << "alpha 0 until alphas are read";
    GradientFilterCore untouched(false);
    init(untouched, {num(4), num(45), num(7)});
    EXPECT_EQ(untouched.gradient.count, 0);
}

TEST_F(FilterArgsTest, ConvolutionColourMatrixAndDisplacement) {
    ConvolutionFilterCore sized;
    init(sized, {num(3), num(3)});
    ASSERT_EQ(sized.count, 9);
    for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(sized.matrix[k], 0) << k;
    EXPECT_EQ(sized.divisor, 0) << "the sum of the elements";

    ConvolutionFilterCore full;
    init(full, {num(40), num(2), array({1, 2, 3}), A::undefined(), num(0.5), A::fromBool(false),
                A::fromBool(false), num(0x12345678), num(0.5)});
    EXPECT_EQ(full.matrixX, 15) << "clamped";
    EXPECT_EQ(full.count, 30);
    EXPECT_EQ(full.matrix[2], 3);
    EXPECT_EQ(full.matrix[3], 0);
    EXPECT_TRUE(std::isnan(full.divisor)) << "an undefined divisor converts";
    EXPECT_EQ(full.bias, 0.5f);
    EXPECT_EQ(full.preserveAlpha, 0);
    EXPECT_EQ(full.clamp, 0);
    EXPECT_EQ(full.color, 0x7F345678u);
    ConvolutionFilterCore summed;
    init(summed, {num(2), num(1), array({1.5, 2})});
    EXPECT_EQ(summed.divisor, 3.5f);

    ColorMatrixFilterCore four;
    init(four, {array({2, 3, 4, 5})});
    for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(four.m[k], k < 4 ? float(k + 2) : 0.0f) << k;
    EXPECT_EQ(four.fixedValid, 1) << "prepared";
    ColorMatrixFilterCore kept;
    init(kept, {num(3)});
    EXPECT_EQ(kept.m[18], 1) << "not an array: the identity stays";
    EXPECT_EQ(kept.alphaOnly, 1);

    host.bitmap = new BitmapDataCore(&host, 4, 4, false, 0, false);
    const A object = A::fromObjectPointer(held());
    struct ModeCase {
        const char* text;
        int32_t mode;
    } modes[] = {{"clamp", 1}, {"color", 3}, {"ignore", 2}, {"wrap", 0}, {"CLAMP", 0}};
    for (const ModeCase& c : modes) {
        DisplacementMapFilterCore f;
        init(f,
             {object, object, num(1), num(4), num(70000), num(-70000), text(c.text), num(0xABCDEF), num(0)});
        EXPECT_EQ(f.mode, c.mode) << c.text;
        EXPECT_EQ(f.mapBitmap(), host.bitmap);
        EXPECT_EQ(f.mapPointX, 7);
        EXPECT_EQ(f.mapPointY, -3);
        EXPECT_EQ(f.componentY, 4);
        EXPECT_EQ(f.scaleX, 65535);
        EXPECT_EQ(f.scaleY, -65535);
        EXPECT_EQ(f.color, 0x00ABCDEFu);
    }
    EXPECT_EQ(host.bitmap->refCount(), 1) << "every filter let its reference go";
    host.bitmap->release(nullptr);
    DisplacementMapFilterCore odd;
    odd.mode = 9;
    EXPECT_STREQ(odd.modeName(), "unknown");
}

// ---- Content-file records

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

} // namespace
} // namespace player
