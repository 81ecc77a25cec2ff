#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BandPool.h"
#include "RasterFixture.h"
#include "ShaderAssembler.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/shader/ShaderExecution.h"
#include "player/render/soft/shader/ShaderFill.h"

namespace player {
namespace {

struct ShaderStates {
    explicit ShaderStates(const ShaderAssembler& a) : program(ShaderProgramRef::adopt(a.program())) {
        state = createShaderExecution(program.get(), nullptr, true);
    }
    ~ShaderStates() { destroyShaderExecution(state); }
    ShaderProgramRef program;
    ShaderExecution* state;
};

// A shader fill of shader with inverse as its device-to-shader matrix, set
// up for the scene.
RColor* shaderFill(RasterScene& scene, ShaderExecution* shader, const MATRIX& inverse = MATRIX::identity()) {
    scene.fills.push_back(std::make_unique<RColor>());
    RColor* f = scene.fills.back().get();
    f->setShader(nullptr, MATRIX::identity(), shader);
    f->shaderData()->inverse = inverse;
    f->setup(&scene.context);
    return f;
}

// r0, r1: the output slot's coordinates; r9 counts passes in every lane;
// the colour is (fract(x / 7), fract(y / 5), 0.3, 0.9), blue raised to
// 0.6 where x < 20.
ShaderAssembler coordinateShader() {
    ShaderAssembler a;
    a.konstInt(10, 1).konst(11, 1.0f / 7).konst(12, 1.0f / 5).konst(6, 0.3f).konst(7, 0.9f).konst(13, 20.0f);
    a.konst(14, 0.6f);
    a.loadX(0, 0).loadY(1, 0).op(ShaderOp::iadd, 9, 10, 9);
    a.op(ShaderOp::mul, 2, 11, 0)
        .op(ShaderOp::fract, 4, 2)
        .op(ShaderOp::mul, 3, 12, 1)
        .op(ShaderOp::fract, 5, 3);
    a.op(ShaderOp::flt, 15, 13, 0).op(ShaderOp::cif, 15, 2).op(ShaderOp::mov, 6, 14).op(ShaderOp::cend);
    a.store(4).op(ShaderOp::next).highest(15);
    return a;
}

TEST(ShaderFill, RunsAreGroupsOfFourAndATailOfFewerLanes) {
    RasterScene scene(300, 8);
    ShaderStates s(coordinateShader());
    RColor* f = shaderFill(scene, s.state);
    alignas(16) WidePixel row[kMaxRun] = {};
    struct Case {
        int32_t pixels, lane0Passes, lane3Passes;
    };
    for (const Case c : {Case{7, 2, 1}, Case{3, 1, 0}, Case{4, 1, 1}, Case{256, 64, 64}}) {
        const int32_t before0 = s.state->laneInt(9, 0), before3 = s.state->laneInt(9, 3);
        ShaderFill::evaluate(f, 10, 10 + c.pixels, row);
        EXPECT_EQ(s.state->laneInt(9, 0) - before0, c.lane0Passes) << c.pixels;
        EXPECT_EQ(s.state->laneInt(9, 3) - before3, c.lane3Passes) << c.pixels;
    }
}

TEST(ShaderFill, PixelsAreEvaluatedAtTheirCentres) {
    RasterScene scene(64, 8);
    ShaderStates s(coordinateShader());
    RColor* f = shaderFill(scene, s.state);
    scene.context.pixelRow = 3;
    alignas(16) WidePixel row[8] = {};
    ShaderFill::evaluate(f, 5, 9, row);
    for (int32_t l = 0; l < 4; ++l) {
        EXPECT_EQ(s.state->lane(0, l), 5.5f + float(l)) << l;
        EXPECT_EQ(s.state->lane(1, l), 3.5f) << l;
    }
    // Half scale: the step halves and the origin moves the first centre to
    // a quarter.
    RColor* g = shaderFill(scene, s.state, MATRIX::fixed(0x8000, 0, 0, 0x8000));
    ShaderFill::evaluate(g, 0, 4, row);
    for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(s.state->lane(0, l), 0.25f + 0.5f * float(l)) << l;
}

TEST(ShaderFill, PixelAtIsAOnePixelRow) {
    RasterScene scene(64, 8);
    ShaderStates s(coordinateShader());
    ColorTransform ct;
    ct.setIdentity();
    ct.rMul = 128, ct.gAdd = 40;
    ct.updateFlags();
    const ColorTransform* transforms[] = {nullptr, &ct};
    for (const ColorTransform* transform : transforms) {
        scene.fills.push_back(std::make_unique<RColor>());
        RColor* f = scene.fills.back().get();
        f->setShader(transform, MATRIX::identity(), s.state);
        f->setup(&scene.context);
        for (int32_t y : {0, 4})
            for (int32_t x : {0, 3, 17, 40}) {
                scene.context.pixelRow = y;
                WidePixel built[1] = {{0, 0, 0, 0}};
                f->buildRow(f, x, x + 1, built);
                f->pixelAt(f, x);
                EXPECT_EQ(f->color, built[0]) << x << "," << y;
                EXPECT_NE(built[0].a, 0) << x << "," << y;
            }
        f->releasePaint();
    }
}

TEST(ShaderFill, BandedPaintsMatchOneThread) {
    auto paint = [](int32_t bands) {
        RasterScene scene(96, 96, 4, 13);
        BandPool pool(scene);
        scene.context.forcedBands = bands;
        ShaderStates s(coordinateShader());
        RColor* f = shaderFill(scene, s.state, MATRIX::fixed(0xC000, 0x2000, -0x1000, 0x9000, 0, 0));
        scene.context.addShape(
            scene.edges(RasterScene::polygon({{8, 20}, {300, 4}, {380, 370}, {30, 300}}), f, 1), f, nullptr,
            nullptr);
        paintBits(scene.context);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 96; ++y)
            for (int32_t x = 0; x < 96; ++x) out.push_back(scene.pixel(x, y));
        f->releasePaint();
        return out;
    };
    const std::vector<uint32_t> one = paint(0);
    size_t painted = 0;
    for (uint32_t p : one) painted += p != 0;
    EXPECT_GT(painted, 3000u);
    for (int32_t bands = 1; bands <= 15; ++bands) EXPECT_EQ(paint(bands), one) << bands << " bands";
}

} // namespace
} // namespace player
