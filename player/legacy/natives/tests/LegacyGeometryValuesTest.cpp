// Legacy objects read as geometry values, and geometry values made into
// objects of the classes found under their dotted paths.
#include <gtest/gtest.h>

#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

// A fixture class: the object it makes holds its arguments as "0", "1" ...
// and its native data says which class made it.
void recordingConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* object = call.thisAtom.asObject();
    for (int32_t i = 0; i < call.argumentCount; ++i)
        object->setVariable(player.intToNameAtom(i), call.argument(i));
    object->setNativeData(call.nativeData);
}

class LegacyGeometryValuesTest : public LegacyPlayerTest {
public:
    A number(double d) { return A::fromNumber(d, gc); }
    ScriptObject* objectWith(std::vector<std::pair<const char*, A>> variables) {
        ScriptObject* object = held();
        for (auto& [n, v] : variables) object->setVariable(name(n), v);
        return object;
    }
    ScriptObject* geom = nullptr;
    // vantel.geom.<name> := a recording class with native data tag.
    void defineClass(const char* className, uintptr_t tag) {
        if (!geom) {
            geom = held();
            ScriptObject* vantel = objectWith({{"geom", A::fromObjectPointer(geom)}});
            player->globalObject()->setVariable(name("vantel"), A::fromObjectPointer(vantel));
            player->tree();
        }
        ScriptObject* klass = held();
        klass->setNativeFunction(recordingConstructor);
        klass->setNativeData(tag);
        geom->setVariable(name(className), A::fromObjectPointer(klass));
    }
    std::vector<double> arguments(A result) {
        std::vector<double> out;
        ScriptObject* object = result.asObject();
        for (int32_t i = 0; object && object->findVariable(player->intToNameAtom(i)); ++i)
            out.push_back(object->findVariable(player->intToNameAtom(i))->value.toNumberFast());
        return out;
    }
};

TEST_F(LegacyGeometryValuesTest, RectanglesAndPointsAreTruncated) {
    SRECT r;
    ASSERT_TRUE(objectToRect(
        *player,
        A::fromObjectPointer(objectWith(
            {{"x", number(1.9)}, {"y", number(2)}, {"width", number(10)}, {"height", number(-3)}})),
        &r));
    EXPECT_EQ(r, (SRECT{1, 11, 2, -1}));
    SRECT partial;
    EXPECT_FALSE(objectToRect(*player, A::fromObjectPointer(objectWith({{"x", number(4)}, {"y", number(5)}})),
                              &partial));
    EXPECT_EQ(partial.xmin, 4); // the fields read so far stay
    EXPECT_EQ(partial.ymin, 5);
    EXPECT_FALSE(objectToRect(*player, number(3), &r));

    SPOINT p;
    ASSERT_TRUE(objectToPoint(*player,
                              A::fromObjectPointer(objectWith(
                                  {{"x", A::fromStringRep(name("7").asString())}, {"y", number(-2.7)}})),
                              &p));
    EXPECT_EQ(p, (SPOINT{7, -2}));
    // NaN and out-of-range numbers follow the 32-bit rule.
    ASSERT_TRUE(objectToPoint(
        *player, A::fromObjectPointer(objectWith({{"x", number(std::nan(""))}, {"y", number(4294967301.0)}})),
        &p));
    EXPECT_EQ(p, (SPOINT{0, 5}));
}

TEST_F(LegacyGeometryValuesTest, MatricesInBothFormsWithTwipTranslations) {
    ScriptObject* m = objectWith({{"a", number(2)},
                                  {"b", number(0)},
                                  {"c", number(-0.25)},
                                  {"d", number(0.5)},
                                  {"tx", number(1.5)},
                                  {"ty", number(-2)}});
    MATRIX fixed;
    ASSERT_TRUE(objectToMatrix(*player, A::fromObjectPointer(m), &fixed, false));
    EXPECT_FALSE(fixed.floatForm());
    EXPECT_EQ(fixed._fixed.a, 0x20000);
    EXPECT_EQ(fixed._fixed.c, -0x4000);
    EXPECT_EQ(fixed._fixed.d, 0x8000);
    EXPECT_EQ(fixed.tx, 30);
    EXPECT_EQ(fixed.ty, -40);
    MATRIX floating;
    ASSERT_TRUE(atomToMatrix(*player, A::fromObjectPointer(m), &floating, true));
    EXPECT_TRUE(floating.floatForm());
    EXPECT_EQ(floating._fp.d, 0.5f);
    MATRIX kept = MATRIX::fixed(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(atomToMatrix(*player, A::fromObjectPointer(objectWith({{"a", number(1)}})), &kept, false));
    EXPECT_EQ(kept._fixed.b, 2); // unchanged
    EXPECT_EQ(kept.tx, 5);
}

TEST_F(LegacyGeometryValuesTest, ColorTransformValuesComeFromTheNativeRecord) {
    double record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ScriptObject* transform = held();
    transform->setKind(kColorTransformKind);
    transform->setNativeData(reinterpret_cast<uintptr_t>(record));
    double out[8] = {};
    ASSERT_TRUE(objectToColorTransformValues(*player, A::fromObjectPointer(transform), out));
    EXPECT_EQ(std::vector<double>(out, out + 8), std::vector<double>(record, record + 8));
    double untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(objectToColorTransformValues(*player, A::fromObjectPointer(held()), untouched));
    EXPECT_EQ(untouched[0], 9);
}

TEST_F(LegacyGeometryValuesTest, ValuesAreMadeByTheScriptsOwnClasses) {
    defineClass("Rectangle", 1);
    defineClass("Matrix", 2);
    defineClass("ColorTransform", 3);
    LegacyNativeCall rect;
    newLegacyRectangle(rect, *player, 1, 2, 3, 4);
    EXPECT_EQ(arguments(rect.result), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(rect.result.asObject()->nativeData(), 1u);

    LegacyNativeCall matrix;
    newLegacyMatrix(matrix, *player, MATRIX::fixed(0x10000, 0x8000, 0, 0x20000, 40, -20));
    EXPECT_EQ(arguments(matrix.result), (std::vector<double>{1, 0.5, 0, 2, 2, -1}));

    ColorTransform t;
    t.rMul = 128;
    t.aMul = 512;
    t.gAdd = -10;
    LegacyNativeCall color;
    newLegacyColorTransform(color, *player, t);
    EXPECT_EQ(arguments(color.result), (std::vector<double>{0.5, 1, 1, 2, 0, -10, 0, 0}));

    defineClass("Rectangle", 9); // a script's own class runs
    LegacyNativeCall replaced;
    newLegacyRectangle(replaced, *player, 0, 0, 1, 1);
    EXPECT_EQ(replaced.result.asObject()->nativeData(), 9u);
    geom->deleteVariable(name("Rectangle"));
    LegacyNativeCall missing;
    newLegacyRectangle(missing, *player, 0, 0, 1, 1);
    EXPECT_TRUE(missing.result.isUndefined());
    EXPECT_EQ(player->operandStack().size(), 0u);
}

} // namespace
} // namespace player
