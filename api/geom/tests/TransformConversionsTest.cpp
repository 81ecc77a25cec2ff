#include <gtest/gtest.h>

#include <cmath>

#include "api/geom/TransformConversions.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/tests/ApiTestSupport.h"

namespace player::testing {
namespace {

using qvmplus::TransformConversions;
using TransformConversionsTest = ApiTest;

TEST_F(TransformConversionsTest, AMatrixTurnsIntoTwipsTruncated) {
    inToplevel([&] {
        for (bool floatForm : {false, true}) {
            qvmplus::ScriptObject* m = construct("vantel.geom:Matrix", {1.5, -0.25, 0.1, 2, 1.07, -1.07});
            MATRIX core = TransformConversions::matrixFromScript(toplevel, m, floatForm);
            EXPECT_EQ(core.floatForm(), floatForm);
            EXPECT_EQ(core.tx, 21);
            EXPECT_EQ(core.ty, -21);
            EXPECT_EQ(core.getA(), 1.5);
            EXPECT_EQ(core.getB(), -0.25);
            if (!floatForm) {
                EXPECT_EQ(core.getC(), std::trunc(0.1 * 65536) / 65536);
            }
            // Read back as the matrix getter makes it: tx 1.05.
            qvmplus::ScriptObject* back = newMatrix(toplevel, core);
            EXPECT_EQ(textOf(back->atom()),
                      "(a=1.5, b=-0.25, c=" +
                          std::string(floatForm ? "0.10000000149011612" : "0.0999908447265625") +
                          ", d=2, tx=1.05, ty=-1.05)");
        }
        qvmplus::ScriptObject* odd = construct("vantel.geom:Matrix", {1, 0, 0, 1, NAN, 1e300});
        MATRIX core = TransformConversions::matrixFromScript(toplevel, odd, false);
        EXPECT_EQ(core.tx, 0);
        EXPECT_EQ(core.ty, INT32_MAX);
    });
}

TEST_F(TransformConversionsTest, AColorTransformTruncatesToItsCoreFields) {
    inToplevel([&] {
        const struct {
            double redMultiplier, redOffset;
            int16_t rMul, rAdd;
            int32_t flags;
        } cases[] = {
            {0.5, 0, 128, 0, ColorTransform::kHasMultiply},
            {0.999, 0, 255, 0, ColorTransform::kHasMultiply},
            {1, -3.7, 256, -3, ColorTransform::kHasAdd},
            {-0.001, 300.9, 0, 300, ColorTransform::kHasMultiply | ColorTransform::kHasAdd},
            // The low 16 bits of what does not fit.
            {200, 70000, int16_t(51200), int16_t(70000 & 0xFFFF),
             ColorTransform::kHasMultiply | ColorTransform::kHasAdd},
            {1, 0, 256, 0, 0},
        };
        for (const auto& c : cases) {
            qvmplus::ScriptObject* value =
                construct("vantel.geom:ColorTransform", {c.redMultiplier, 1, 1, 1, c.redOffset, 0, 0, 0});
            const ColorTransform t = TransformConversions::colorTransformFromScript(toplevel, value);
            EXPECT_EQ(t.rMul, c.rMul) << c.redMultiplier;
            EXPECT_EQ(t.rAdd, c.rAdd) << c.redOffset;
            EXPECT_EQ(t.gMul, 256);
            EXPECT_EQ(t.flags, c.flags) << c.redMultiplier << " " << c.redOffset;
        }
    });
}

TEST(RelativeMatrix3DTest, IsNullAgainstANodeThatCannotBeInverted) {
    Matrix3D mine, other, out;
    mine.translationMatrix(200, 0, 0, Matrix3D::kSet); // 10 pixels
    other.translationMatrix(0, 100, 0, Matrix3D::kSet);
    other.scaleMatrix(2, 2, 2, Matrix3D::kAppend);
    ASSERT_TRUE(TransformConversions::relativeMatrix3D(mine, other, 1, out));
    // mine in other's space: un-scaled, moved back by other's 5 pixels.
    EXPECT_FLOAT_EQ(out.m[0], 0.5f);
    EXPECT_FLOAT_EQ(out.m[12], 5.0f);
    EXPECT_FLOAT_EQ(out.m[13], -5.0f);

    Matrix3D flat = other;
    flat.scaleMatrix(0, 1, 1, Matrix3D::kAppend);
    out = mine;
    EXPECT_FALSE(TransformConversions::relativeMatrix3D(mine, flat, 1, out));
}

} // namespace
} // namespace player::testing
