#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/render/gl/compositing/GPUProgram.h"
#include "player/render/gl/compositing/MatrixForms.h"

namespace player {
namespace {

TEST(MatrixForms, ConversionsBetweenForms) {
    MATRIX fixed = MATRIX::fixed(0x18000, -0x8000, 0x4000, 0x10000, 100, -20);
    FloatMatrix f = toFloatMatrix(fixed);
    EXPECT_EQ(f, (FloatMatrix{1.5f, -0.5f, 0.25f, 1.0f, 100.0f, -20.0f}));
    EXPECT_EQ(toFixedMatrix(fixed), (FixedMatrix{0x18000, -0x8000, 0x4000, 0x10000, 100, -20}));

    MATRIX floating = MATRIX::floating(1.5f, -0.999999f, 0.0f, 2.0f, 7, 8);
    // Truncated toward zero, not rounded.
    EXPECT_EQ(toFixedMatrix(floating),
              (FixedMatrix{0x18000, int32_t(-0.999999f * 65536.0), 0, 0x20000, 7, 8}));
    EXPECT_EQ(toFloatMatrix(floating).b, -0.999999f);
    // Beyond 16.16 the fixed form stops at its limits; not a number is 0.
    MATRIX huge = MATRIX::floating(1e9f, -1e9f, NAN, 1, 0, 0);
    FixedMatrix h = toFixedMatrix(huge);
    EXPECT_EQ(h.a, INT32_MAX);
    EXPECT_EQ(h.b, INT32_MIN);
    EXPECT_EQ(h.c, 0);
}

TEST(MatrixForms, Inversion) {
    struct Case {
        FloatMatrix in, out;
    } cases[] = {
        {{2, 0, 0, 4, 10, 20}, {0.5f, 0, 0, 0.25f, -5, -5}},
        {{0, 0, 0, 0, 1, 1}, {}},
        {{0, 0, 0, 3, 1, 1}, {}},
        {{1, 2, 2, 4, 1, 1}, {}},                    // determinant 0
        {{0, 1, -1, 0, 3, 4}, {0, -1, 1, 0, -4, 3}}, // a quarter turn
    };
    for (const Case& c : cases) {
        FloatMatrix m = c.in;
        m.invert();
        EXPECT_FLOAT_EQ(m.a, c.out.a);
        EXPECT_FLOAT_EQ(m.b, c.out.b);
        EXPECT_FLOAT_EQ(m.c, c.out.c);
        EXPECT_FLOAT_EQ(m.d, c.out.d);
        EXPECT_FLOAT_EQ(m.tx, c.out.tx);
        EXPECT_FLOAT_EQ(m.ty, c.out.ty);
    }
}

// A program that has only the vec4-array setter, as the base asks.
class Vec4Program : public GPUProgram {
public:
    struct Set {
        std::string name;
        std::vector<float> values;
    };
    int32_t setUniform4fv(const char* name, const float* values, int32_t count) override {
        sets.push_back({name, std::vector<float>(values, values + size_t(count) * 4)});
        return 1;
    }
    int32_t hasUniform(const char*) override { return 1; }
    void use() override {}
    void unuse() override {}
    std::vector<Set> sets;
};

TEST(GpuProgramBase, SettersGoThroughTheVec4Array) {
    Vec4Program p;
    p.setUniformColor("fc0", 255, 0, 128, 255);
    p.setUniform1f("vc1", 2.5f);
    p.setUniform2f("vc2", 1, 2);
    p.setUniform3f("vc3", 1, 2, 3);
    const float two[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    p.setUniform1fv("vc4", two, 2);
    p.setUniform2fv("vc5", two, 2);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p.setUniformMatrix4("vc6", m, 1);
    p.setUniformMatrix3("vc7", m, 1);
    ASSERT_EQ(p.sets.size(), 8u);
    EXPECT_EQ(p.sets[0].values, (std::vector<float>{1.0f, 0.0f, 128 * 0.003921569f, 1.0f}));
    EXPECT_FLOAT_EQ(p.sets[0].values[2], 0.5019608f);
    EXPECT_EQ(p.sets[1].values, (std::vector<float>{2.5f, 0, 0, 0}));
    EXPECT_EQ(p.sets[2].values, (std::vector<float>{1, 2, 0, 0}));
    EXPECT_EQ(p.sets[3].values, (std::vector<float>{1, 2, 3, 0}));
    // The array defaults set only the first element.
    EXPECT_EQ(p.sets[4].values, (std::vector<float>{9, 0, 0, 0}));
    EXPECT_EQ(p.sets[5].values, (std::vector<float>{9, 8, 0, 0}));
    EXPECT_EQ(p.sets[6].values.size(), 16u);
    EXPECT_EQ(p.sets[7].values.size(), 12u);
}

TEST(GpuProgramBase, ConstantNamesAreValuesOfTheirOwn) {
    Vec4Program p;
    std::string fragment = p.constantName(true, 12);
    std::string vertex = p.constantName(false, 0);
    // A later call leaves the earlier name as it was.
    EXPECT_EQ(fragment, "fc12");
    EXPECT_EQ(vertex, "vc0");
    EXPECT_EQ(p.constantName(false, 123456789), "vc123456");
}

} // namespace
} // namespace player
