#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "player/geometry/PixelOps.h"
#include "player/render/soft/filters/ShaderFilterCore.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/render/soft/tests/BandPool.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "player/render/soft/tests/ShaderAssembler.h"

namespace player {
namespace {

struct Surfaces {
    BitmapTestHost host;
    std::unique_ptr<CpuBitmapSurface> make(int32_t w, int32_t h, uint32_t fill) {
        auto s = std::make_unique<CpuBitmapSurface>(&host, w, h, 2);
        const SRECT all{0, w, 0, h};
        s->fillRect(&all, fill);
        return s;
    }
    std::unique_ptr<CpuBitmapSurface> random(int32_t w, int32_t h, uint32_t seed) {
        auto s = make(w, h, 0);
        std::mt19937 rng(seed);
        SurfaceLock lock(*s, nullptr, 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = premultiplyWithAlpha(0xFF000000u | (rng() & 0xFFFFFF), rng() & 0xFF);
                std::memcpy(s->pixels() + y * s->rowBytes() + x * 4, &p, 4);
            }
        return s;
    }
    static uint32_t at(BitmapSurface& s, int32_t x, int32_t y) {
        SurfaceLock lock(s);
        uint32_t v;
        std::memcpy(&v, s.pixels() + y * s.rowBytes() + x * 4, 4);
        return v;
    }
    static std::vector<uint32_t> words(BitmapSurface& s) {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < s.height(); ++y)
            for (int32_t x = 0; x < s.width(); ++x) out.push_back(at(s, x, y));
        return out;
    }
    // The filter over the whole source into a new surface of the output's
    // size, first filled with a colour the filter must overwrite.
    std::unique_ptr<CpuBitmapSurface> run(ShaderFilterCore& f, BitmapSurface& source,
                                          int32_t* result = nullptr) {
        const SRECT bounds{0, source.width(), 0, source.height()};
        SRECT out;
        f.generateRect(bounds, bounds, out, 1, FilterScale{});
        auto destination = make(out.xmax - out.xmin, out.ymax - out.ymin, 0x55555555);
        const SRECT d{0, out.xmax - out.xmin, 0, out.ymax - out.ymin};
        const int32_t r = f.apply(&source, bounds, destination.get(), d, bounds, FilterScale{});
        if (result) *result = r;
        return destination;
    }
};

// The input at the output pixel's own coordinates.
ShaderProgram* identityProgram() {
    ShaderAssembler a;
    a.loadX(0, 0).loadY(1, 0).sample(4, 0, 1, 1).store(4).op(ShaderOp::next);
    return a.program();
}

TEST(ShaderFilter, ExtensionsGrowTheOutput) {
    ShaderFilterCore f;
    SRECT out;
    f.generateRect(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, out, 1, FilterScale{});
    EXPECT_EQ(out, (SRECT{0, 10, 0, 10}));
    f.leftExtension = 2, f.rightExtension = 3, f.topExtension = 4, f.bottomExtension = 5;
    f.generateRect(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, out, 1, FilterScale{});
    EXPECT_EQ(out, (SRECT{-2, 13, -4, 15}));
    f.generateRect(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, out, 2, FilterScale{});
    EXPECT_EQ(out, (SRECT{-4, 16, -8, 20}));
}

TEST(ShaderFilter, AnIdentityShaderReproducesTheSourceWithATransparentBorder) {
    Surfaces im;
    ShaderProgramRef program = ShaderProgramRef::adopt(identityProgram());
    // Widths that run as groups alone, a tail alone and both.
    for (int32_t width : {4, 3, 6, 7}) {
        auto source = im.random(width, 5, uint32_t(width));
        ShaderFilterCore f;
        f.setProgram(nullptr, program.get());
        f.leftExtension = 1, f.rightExtension = 2, f.topExtension = 2, f.bottomExtension = 1;
        int32_t result = 0;
        auto out = im.run(f, *source, &result);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(out->width(), width + 3);
        for (int32_t y = 0; y < out->height(); ++y)
            for (int32_t x = 0; x < out->width(); ++x) {
                const int32_t sx = x - 1, sy = y - 2;
                const bool inside = sx >= 0 && sx < width && sy >= 0 && sy < 5;
                EXPECT_EQ(Surfaces::at(*out, x, y), inside ? Surfaces::at(*source, sx, sy) : 0u)
                    << width << ": " << x << "," << y;
            }
    }
    EXPECT_EQ(program.get()->useCount(), 1) << "the filters released the program";
}

TEST(ShaderFilter, BandsGiveThePixelsOfOneThread) {
    Surfaces im;
    // A bilinear read at two thirds of the coordinates, with a condition
    // block to run lane by lane.
    ShaderAssembler a;
    a.konst(2, 0.66f).konst(3, 40.0f).konst(8, 1.0f).loadX(0, 0).loadY(1, 0);
    a.op(ShaderOp::mul, 0, 2, 0).op(ShaderOp::mul, 1, 2, 1).sample(4, 0, 1, 1, true);
    a.op(ShaderOp::flt, 9, 3, 0).op(ShaderOp::cif, 9, 2).op(ShaderOp::mov, 7, 8).op(ShaderOp::cend);
    a.store(4).op(ShaderOp::next).highest(9);
    ShaderProgramRef program = ShaderProgramRef::adopt(a.program());
    auto source = im.random(101, 67, 3);
    ShaderFilterCore f;
    f.setProgram(nullptr, program.get());
    f.rightExtension = 3, f.topExtension = 2;
    im.host.threaded = false;
    const std::vector<uint32_t> one = Surfaces::words(*im.run(f, *source));
    im.host.threaded = true;
    BandPool pool(im.host.globals());
    EXPECT_EQ(Surfaces::words(*im.run(f, *source)), one) << "banded by area";
    for (int32_t bands : {1, 2, 7, 15}) {
        f.forcedBands = bands;
        EXPECT_EQ(Surfaces::words(*im.run(f, *source)), one) << bands;
    }
}

TEST(ShaderFilter, WithoutAProgramNothingIsDrawn) {
    Surfaces im;
    auto source = im.random(6, 6, 1);
    ShaderFilterCore f;
    auto out = im.run(f, *source);
    for (uint32_t p : Surfaces::words(*out)) EXPECT_EQ(p, 0x55555555u);
    EXPECT_EQ(
        f.apply(nullptr, SRECT{0, 6, 0, 6}, out.get(), SRECT{0, 6, 0, 6}, SRECT{0, 6, 0, 6}, FilterScale{}),
        0);
}

class CopyingRuntime : public ShaderRuntime {
public:
    ShaderProgram* copyProgram(const ShaderProgram* program) override {
        return program ? new ShaderProgram(program->bytes()) : nullptr;
    }
};

TEST(ShaderFilter, CopiesAndComparisons) {
    ShaderProgramRef program = ShaderProgramRef::adopt(identityProgram());
    auto* shaderA = reinterpret_cast<qvmplus::ScriptObject*>(uintptr_t(0x1000));
    auto* shaderB = reinterpret_cast<qvmplus::ScriptObject*>(uintptr_t(0x2000));
    ShaderFilterCore f;
    f.setProgram(shaderA, program.get());
    f.leftExtension = 4, f.bottomExtension = 9;
    EXPECT_EQ(program.get()->useCount(), 2);
    std::unique_ptr<BitmapFilterCore> copy(f.clone());
    auto& c = static_cast<ShaderFilterCore&>(*copy);
    EXPECT_EQ(c.shader, shaderA);
    EXPECT_EQ(c.leftExtension, 4);
    EXPECT_EQ(c.bottomExtension, 9);
    EXPECT_EQ(c.program(), nullptr) << "the player's runtime copies no program";
    EXPECT_TRUE(c.equals(f));
    c.leftExtension = 0;
    EXPECT_TRUE(c.equals(f)) << "extensions are not compared";
    c.setProgram(shaderB, program.get());
    EXPECT_FALSE(c.equals(f));

    CopyingRuntime runtime;
    ShaderFilterCore g(&runtime);
    g.setProgram(shaderA, program.get());
    std::unique_ptr<BitmapFilterCore> second(g.clone());
    auto* copied = static_cast<ShaderFilterCore&>(*second).program();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, program.get());
    EXPECT_EQ(copied->bytes(), program.get()->bytes());
}

} // namespace
} // namespace player
