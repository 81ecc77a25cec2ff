// Legacy filter constructor arguments into filter records, and the number
// arrays the legacy filters read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "player/legacy/natives/LegacyFilterArgs.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

using A = ScriptAtom;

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
        initFromArgs(f, *player, int32_t(args.size()), args.data());
    }
    TestRenderHost host;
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

    // The map is a BitmapData object (kind 27, the bitmap as native data),
    // the point an object with x and y; a plain object gives neither.
    auto* bitmap = new BitmapDataCore(&host, 4, 4, false, 0, false);
    ScriptObject* data = held();
    data->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
    data->setKind(kLegacyBitmapDataKind);
    ScriptObject* point = held();
    point->setVariable(name("x"), num(7.9));
    point->setVariable(name("y"), num(-3));
    struct ModeCase {
        const char* text;
        int32_t mode;
    } modes[] = {{"clamp", 1}, {"color", 3}, {"ignore", 2}, {"wrap", 0}, {"CLAMP", 0}};
    for (const ModeCase& c : modes) {
        DisplacementMapFilterCore f;
        init(f, {A::fromObjectPointer(data), A::fromObjectPointer(point), num(1), num(4), num(70000),
                 num(-70000), text(c.text), num(0xABCDEF), num(0)});
        EXPECT_EQ(f.mode, c.mode) << c.text;
        EXPECT_EQ(f.mapBitmap(), bitmap);
        EXPECT_EQ(f.mapPointX, 7);
        EXPECT_EQ(f.mapPointY, -3);
        EXPECT_EQ(f.componentY, 4);
        EXPECT_EQ(f.scaleX, 65535);
        EXPECT_EQ(f.scaleY, -65535);
        EXPECT_EQ(f.color, 0x00ABCDEFu);
    }
    EXPECT_EQ(bitmap->refCount(), 1) << "every filter let its reference go";
    DisplacementMapFilterCore plain;
    init(plain, {A::fromObjectPointer(held()), num(5)});
    EXPECT_EQ(plain.mapBitmap(), nullptr) << "not a BitmapData object";
    EXPECT_EQ(plain.mapPointX, 0) << "not a point object";
    bitmap->release(nullptr);
    DisplacementMapFilterCore odd;
    odd.mode = 9;
    EXPECT_STREQ(odd.modeName(), "unknown");
}

TEST_F(FilterArgsTest, NumberArraysAsFloatsWithZeroBeyondTheLength) {
    ScriptObject* array = player->createArray(4);
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(array));
    array->appendElement(ScriptAtom::fromInt(3, gc));
    array->appendElement(ScriptAtom::fromNumber(-0.25, gc));
    array->appendElement(ScriptAtom::fromBool(true));
    float out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(legacyNumbersToFloats(*player, ScriptAtom::fromObjectPointer(array), out, 5), 1);
    const float want[5] = {3, -0.25f, 1, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;

    // Not an array: nothing read.
    ScriptObject* plain = held();
    plain->appendElement(ScriptAtom::fromInt(7, gc));
    float untouched[2] = {5, 5};
    EXPECT_EQ(legacyNumbersToFloats(*player, ScriptAtom::fromObjectPointer(plain), untouched, 2), 0);
    EXPECT_EQ(legacyNumbersToFloats(*player, ScriptAtom::fromInt(2, gc), untouched, 2), 0);
    EXPECT_EQ(untouched[0], 5);
}

} // namespace
} // namespace player
