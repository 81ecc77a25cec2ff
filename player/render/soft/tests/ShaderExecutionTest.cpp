#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "ShaderAssembler.h"
#include "gc/GCHeap.h"
#include "player/foundation/ShaderJobManager.h"
#include "player/render/soft/shader/ShaderExecution.h"
#include "vm/core/NumberUtils.h"

namespace player {
namespace {

struct ExecutionDeleter {
    void operator()(ShaderExecution* e) const { destroyShaderExecution(e); }
};
using Execution = std::unique_ptr<ShaderExecution, ExecutionDeleter>;

Execution make(const ShaderAssembler& a, const ShaderImage* images = nullptr, bool bands = false) {
    ShaderProgramRef program = ShaderProgramRef::adopt(a.program());
    return Execution(createShaderExecution(program.get(), images, bands));
}

// An 8-bit image of width × height pixels, rows packed.
struct Image8 {
    Image8(int32_t w, int32_t h, uint8_t fill = 0)
        : width(w), height(h), bytes(size_t(w) * h * 4 + 64, fill) {}
    ShaderImage image(int32_t w = -1) {
        ShaderImage i;
        i.width = uint16_t(w < 0 ? width : w);
        i.height = uint16_t(height);
        i.format = ShaderImage::formatOf(ShaderImage::kBytes8, 4, width * 4);
        i.pixels = bytes.data();
        return i;
    }
    uint32_t at(int32_t x, int32_t y = 0) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + (size_t(y) * width + x) * 4, 4);
        return v;
    }
    void set(int32_t x, int32_t y, uint32_t v) {
        std::memcpy(bytes.data() + (size_t(y) * width + x) * 4, &v, 4);
    }
    int32_t width, height;
    std::vector<uint8_t> bytes;
};

// Binds output to descriptor 0 of e.
void bindOutput(ShaderExecution& e, const ShaderImage& output) {
    e.images[0] = output;
}

// The 32 bits of r[0] lane 0 after one 4-lane group of r0 = op(r2 as C, r1
// as B).
uint32_t binary(uint8_t opcode, uint32_t b, uint32_t c) {
    ShaderAssembler a;
    a.op(ShaderOp::konst, 1, 0, 0, b)
        .op(ShaderOp::konst, 2, 0, 0, c)
        .op(opcode, 0, 1, 2)
        .store(4)
        .op(ShaderOp::next);
    Execution e = make(a);
    Image8 out(4, 1);
    bindOutput(*e, out.image());
    EXPECT_TRUE(e->run(4, 1, 4));
    return uint32_t(e->laneInt(0, 0));
}
uint32_t fbits(float v) {
    return std::bit_cast<uint32_t>(v);
}

TEST(ShaderExecution, PassesAdvanceByLanesAndTheCallerRunsThePartialGroup) {
    ShaderAssembler a;
    a.konst(0, 1.0f).konst(1, 0.0f).konst(2, 0.0f).konst(3, 1.0f).store(0).op(ShaderOp::next);
    // Ten pixels in groups of four: three passes, twelve pixels stored.
    Image8 wide(12, 1);
    Execution e = make(a);
    bindOutput(*e, wide.image());
    ASSERT_TRUE(e->run(10, 1, 4));
    EXPECT_EQ(e->passCount(), 3);
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(wide.at(x), 0xFFFF0000u) << x;

    // The caller runs 8 with four lanes and the last 2 with two: nothing
    // beyond the tenth pixel is written.
    Image8 exact(12, 1, 0x11);
    bindOutput(*e, exact.image(8));
    ASSERT_TRUE(e->run(8, 1, 4));
    ShaderImage tail = exact.image(2);
    tail.pixels += 8 * 4;
    bindOutput(*e, tail);
    ASSERT_TRUE(e->run(2, 1, 2));
    EXPECT_EQ(e->passCount(), 1);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(exact.at(x), 0xFFFF0000u) << x;
    EXPECT_EQ(exact.at(10), 0x11111111u);

    // A whole group past an image of ten pixels writes only its own pixels.
    Image8 clipped(12, 1, 0x22);
    bindOutput(*e, clipped.image(10));
    ASSERT_TRUE(e->run(10, 1, 4));
    EXPECT_EQ(clipped.at(9), 0xFFFF0000u);
    EXPECT_EQ(clipped.at(10), 0x22222222u);
    EXPECT_EQ(clipped.at(11), 0x22222222u);
}

TEST(ShaderExecution, OperationsTakeCAsTheLeftOperand) {
    struct Case {
        uint8_t opcode;
        uint32_t b, c, expected;
    };
    const Case cases[] = {
        {ShaderOp::sub, fbits(1.0f), fbits(5.0f), fbits(4.0f)},
        {ShaderOp::div, fbits(1.0f), fbits(5.0f), fbits(5.0f)},
        {ShaderOp::step, fbits(0.5f), fbits(0.25f), fbits(0.0f)},
        {ShaderOp::step, fbits(0.5f), fbits(0.5f), fbits(1.0f)},
        {ShaderOp::mod, fbits(3.0f), fbits(-1.0f), fbits(2.0f)},
        {ShaderOp::min, fbits(2.0f), fbits(-1.0f), fbits(-1.0f)},
        {ShaderOp::flt, fbits(2.0f), fbits(1.0f), 1},
        {ShaderOp::isub, 3, 10, 7},
        {ShaderOp::ilt, 3, 10, 0},
        // Division by zero gives 0 and INT_MIN / −1 INT_MIN.
        {ShaderOp::idiv, 3, uint32_t(-10), uint32_t(-3)},
        {ShaderOp::idiv, 0, 10, 0},
        {ShaderOp::idiv, uint32_t(-1), uint32_t(INT_MIN), uint32_t(INT_MIN)},
        {ShaderOp::imul, 0x10000, 0x10000, 0},
        // Float to integer: ties to even, saturating, NaN as 0.
        {ShaderOp::ftoi, fbits(2.5f), 0, 2},
        {ShaderOp::ftoi, fbits(3.5f), 0, 4},
        {ShaderOp::ftoi, fbits(-3e9f), 0, uint32_t(INT_MIN)},
        {ShaderOp::ftoi, fbits(3e9f), 0, uint32_t(INT_MAX)},
        {ShaderOp::ftoi, fbits(NAN), 0, 0},
        {ShaderOp::itof, uint32_t(-7), 0, fbits(-7.0f)},
        {ShaderOp::sign, fbits(-0.0f), 0, fbits(0.0f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(binary(c.opcode, c.b, c.c), c.expected) << "opcode " << int(c.opcode) << " b " << c.b;
}

TEST(ShaderExecution, MathOpcodesAreTheLibrarysDoubleResultsRoundedToFloat) {
    const float xs[] = {-2.75f, -0.5f, 0.0f, 0.3f, 1.0f, 2.5f, 100.0f};
    for (float x : xs) {
        const uint32_t bx = fbits(x);
        EXPECT_EQ(binary(ShaderOp::sin, bx, 0), fbits(float(std::sin(double(x))))) << x;
        EXPECT_EQ(binary(ShaderOp::cos, bx, 0), fbits(float(std::cos(double(x))))) << x;
        EXPECT_EQ(binary(ShaderOp::tan, bx, 0), fbits(float(std::tan(double(x))))) << x;
        EXPECT_EQ(binary(ShaderOp::atan, bx, 0), fbits(float(std::atan(double(x))))) << x;
        EXPECT_EQ(binary(ShaderOp::exp, bx, 0), fbits(float(std::exp(double(x))))) << x;
        EXPECT_EQ(binary(ShaderOp::atan2, fbits(0.7f), bx), fbits(float(std::atan2(double(x), double(0.7f)))))
            << x;
        EXPECT_EQ(binary(ShaderOp::pow, fbits(1.5f), bx),
                  fbits(float(qvmplus::NumberUtils::pow(double(x), 1.5))))
            << x;
        EXPECT_EQ(binary(ShaderOp::exp2, bx, 0), fbits(float(std::exp2(double(x))))) << x;
        if (std::fabs(x) <= 1) {
            EXPECT_EQ(binary(ShaderOp::asin, bx, 0), fbits(float(std::asin(double(x))))) << x;
            EXPECT_EQ(binary(ShaderOp::acos, bx, 0), fbits(float(std::acos(double(x))))) << x;
        }
        if (x > 0) {
            EXPECT_EQ(binary(ShaderOp::log, bx, 0), fbits(float(std::log(double(x))))) << x;
            EXPECT_EQ(binary(ShaderOp::sqrt, bx, 0), fbits(std::sqrt(x))) << x;
        }
    }
    // The script power function's special cases stand.
    EXPECT_EQ(binary(ShaderOp::pow, fbits(NAN), fbits(1.0f)), binary(ShaderOp::pow, fbits(NAN), fbits(2.0f)));
    EXPECT_EQ(binary(ShaderOp::pow, fbits(INFINITY), fbits(1.0f)), fbits(NAN));
}

TEST(ShaderExecution, StoreClampsColourToAlphaAndRounds) {
    struct Case {
        float r, g, b, a;
        uint8_t mask;
        uint32_t expected;
    };
    const Case cases[] = {
        {0.8f, 0.0f, 0.0f, 0.5f, 15, 0x80800000},
        {0.8f, 0.2f, 0.1f, 0.5f, 8 | 1, 0x80800000}, // green and blue masked: 0
        {0.8f, 0.2f, 1.5f, 9.0f, 14, 0xFFCC33FF},    // no alpha: 255
        {NAN, -1.0f, 0.5f, NAN, 15, 0x00000000},
    };
    for (const Case& c : cases) {
        ShaderAssembler a;
        a.konst(0, c.r).konst(1, c.g).konst(2, c.b).konst(3, c.a).store(0, c.mask).op(ShaderOp::next);
        Execution e = make(a);
        Image8 out(4, 1);
        bindOutput(*e, out.image());
        ASSERT_TRUE(e->run(4, 1, 4));
        EXPECT_EQ(out.at(0), c.expected) << std::hex << c.expected;
        if (!(c.mask & 1)) {
            EXPECT_EQ(e->lane(3, 0), 1.0f) << "the missing alpha is set to 1";
        }
    }
}

TEST(ShaderExecution, ADivergentConditionRunsItsBlockOncePerLane) {
    // x of lanes 0 to 3 is 0, 1, 2, 3; the block adds 1 where x < 2 and its
    // else branch where not.
    ShaderAssembler a;
    a.konst(1, 2.0f).konstInt(6, 1).loadX(0, 0).op(ShaderOp::flt, 2, 1, 0);
    a.op(ShaderOp::cif, 2, 4).op(ShaderOp::iadd, 5, 6, 5).op(ShaderOp::celse).op(ShaderOp::iadd, 7, 6, 7);
    a.op(ShaderOp::cend).store(8).op(ShaderOp::next).highest(11);
    Execution e = make(a);
    Image8 out(4, 1);
    bindOutput(*e, out.image());
    e->slots[0].stepX = 1;
    e->slots[0].placeLanes(0, 0);
    ASSERT_TRUE(e->run(4, 1, 4));
    const int32_t then[4] = {1, 1, 0, 0}, otherwise[4] = {0, 0, 1, 1};
    for (int32_t l = 0; l < 4; ++l) {
        EXPECT_EQ(e->laneInt(5, l), then[l]) << l;
        EXPECT_EQ(e->laneInt(7, l), otherwise[l]) << l;
    }
    EXPECT_EQ(e->condDepth, 0);
    EXPECT_EQ(e->firstLane, 0);
    EXPECT_EQ(e->endLane, 4);
}

// r4..r7 = slot 1 sampled at (x, y).
ShaderAssembler sampler(float x, float y, bool bilinear) {
    ShaderAssembler a;
    a.konst(0, x).konst(1, y).sample(4, 0, 1, 1, bilinear).store(4).op(ShaderOp::next);
    return a;
}

TEST(ShaderExecution, NearestSamplingClampsToTheEdges) {
    Image8 input(4, 2);
    for (int32_t x = 0; x < 4; ++x) input.set(x, 1, 0xFF000000u | uint32_t(x + 1) * 0x10);
    for (auto [x, column] : {std::pair{-3.0f, 0}, {2.2f, 2}, {4.0f + 5.0f, 3}}) {
        ShaderImage images[kShaderImageCount];
        images[1] = input.image();
        Execution e = make(sampler(x, 1.5f, false), images);
        Image8 out(4, 1);
        bindOutput(*e, out.image());
        ASSERT_TRUE(e->run(4, 1, 4));
        EXPECT_EQ(out.at(0), input.at(column, 1)) << x;
    }
}

TEST(ShaderExecution, BilinearEightBitSamplingIsTheIntegerFormula) {
    std::mt19937 rng(7);
    Image8 input(7, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) input.set(x, y, rng());
    std::uniform_real_distribution<float> at(-1.5f, 9.0f);
    for (int32_t i = 0; i < 200; ++i) {
        const float x = at(rng), y = at(rng);
        ShaderImage images[kShaderImageCount];
        images[1] = input.image();
        Execution e = make(sampler(x, y, true), images);
        Image8 out(4, 1);
        bindOutput(*e, out.image());
        ASSERT_TRUE(e->run(4, 1, 4));
        // Origin −0.5, 8-bit fractions, the last column and row repeated.
        const int32_t X = std::max(int32_t(std::nearbyint(256 * (x - 0.5f))), 0);
        const int32_t Y = std::max(int32_t(std::nearbyint(256 * (y - 0.5f))), 0);
        const int32_t c0 = std::min(6, X >> 8), r0 = std::min(4, Y >> 8);
        const int32_t c1 = std::min(6, c0 + 1), r1 = std::min(4, r0 + 1);
        const int32_t fx = X & 255, fy = Y & 255;
        auto lerp = [](int32_t p, int32_t q, int32_t f) { return p + ((f * (q - p)) >> 8); };
        const int32_t shifts[4] = {16, 8, 0, 24}; // red, green, blue, alpha
        for (int32_t j = 0; j < 4; ++j) {
            auto ch = [&](int32_t c, int32_t r) { return int32_t(input.at(c, r) >> shifts[j]) & 255; };
            const int32_t v = lerp(lerp(ch(c0, r0), ch(c1, r0), fx), lerp(ch(c0, r1), ch(c1, r1), fx), fy);
            EXPECT_EQ(e->lane(4 + uint32_t(j), 0), float(v) * (1.0f / 255.0f))
                << x << "," << y << " ch " << j;
        }
    }
}

TEST(ShaderExecution, ReadsAtTheCurrentPixelStepWithTheGroups) {
    // A 16-bit row copied into an 8-bit one: six pixels as 4 + 2 lanes.
    std::vector<uint16_t> wide(6 * 4);
    for (int32_t x = 0; x < 6; ++x) {
        wide[size_t(x) * 4 + 0] = uint16_t(x * 10);
        wide[size_t(x) * 4 + 1] = 0;
        wide[size_t(x) * 4 + 2] = uint16_t(x * 40);
        wide[size_t(x) * 4 + 3] = 255;
    }
    ShaderAssembler a;
    a.sample(0, 0, 0, 1).store(0).op(ShaderOp::next);
    ShaderImage images[kShaderImageCount];
    images[1].width = 6, images[1].height = 1;
    images[1].format = ShaderImage::formatOf(ShaderImage::kBytes16, 4, 48);
    images[1].pixels = reinterpret_cast<uint8_t*>(wide.data());
    Execution e = make(a, images);
    Image8 out(6, 1);
    e->slots[1].flags = ShaderSlot::kAtCurrentPixel;
    bindOutput(*e, out.image(4));
    ASSERT_TRUE(e->run(4, 1, 4));
    e->images[1].pixels += 4 * 8;
    e->images[1].width = 2;
    ShaderImage tail = out.image(2);
    tail.pixels += 16;
    bindOutput(*e, tail);
    ASSERT_TRUE(e->run(2, 1, 2));
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(out.at(x), 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(x * 10)) << x;
}

TEST(ShaderExecution, RowsFollowTheStrideAndCancelStopsBeforeARow) {
    // Each row stores x / 4 of its first lane as red: rows advance the
    // coordinates by their row step and the cursor by the stride.
    ShaderAssembler a;
    a.konst(1, 0.0f).konst(3, 1.0f).konst(5, 1.0f / 255.0f).loadY(4, 0).op(ShaderOp::mul, 0, 5, 4);
    a.op(ShaderOp::mov, 2, 1).op(ShaderOp::mov, 1, 1).store(0).op(ShaderOp::next);
    Execution e = make(a);
    Image8 out(4, 3);
    bindOutput(*e, out.image());
    e->slots[0].rowStepY = 1;
    e->slots[0].placeLanes(0, 10);
    std::atomic<int32_t> progress{0};
    std::atomic<uint8_t> cancel{0};
    e->progress = &progress;
    e->cancel = &cancel;
    ASSERT_TRUE(e->run(4, 3, 4));
    EXPECT_EQ(progress.load(), 3);
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(out.at(3, y), 0xFF000000u | uint32_t(10 + y) << 16) << y;

    Image8 untouched(4, 3, 0x33);
    bindOutput(*e, untouched.image());
    cancel = 1;
    ASSERT_TRUE(e->run(4, 3, 4));
    EXPECT_EQ(progress.load(), 3);
    EXPECT_EQ(untouched.at(0, 0), 0x33333333u);
}

TEST(ShaderExecution, UnsafeProgramsAreRefused) {
    auto program = [](auto f) {
        ShaderAssembler a;
        f(a);
        return a.bytes();
    };
    ShaderAssembler ok;
    ok.konst(0, 1).sample(0, 0, 0, 1).store(0).op(ShaderOp::next);
    const std::vector<uint8_t> good = ok.bytes();
    auto patched = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> shortBytes = good;
    shortBytes.resize(shortBytes.size() - 20);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no 130", program([](ShaderAssembler& a) { a.konst(0, 1).store(0); })},
        {"a block closed twice", program([](ShaderAssembler& a) {
             a.op(ShaderOp::cif, 0, 1).op(ShaderOp::cend).op(ShaderOp::cend).op(ShaderOp::next);
         })},
        {"else outside a block",
         program([](ShaderAssembler& a) { a.op(ShaderOp::celse).op(ShaderOp::next); })},
        {"a block left open",
         program([](ShaderAssembler& a) { a.op(ShaderOp::cif, 0, 1).op(ShaderOp::next); })},
        {"nesting too deep", program([](ShaderAssembler& a) {
             for (int32_t i = 0; i <= ShaderExecution::kMaxConditionDepth; ++i) a.op(ShaderOp::cif, 0, 64);
             for (int32_t i = 0; i <= ShaderExecution::kMaxConditionDepth; ++i) a.op(ShaderOp::cend);
             a.op(ShaderOp::next);
         })},
        {"an unknown opcode", program([](ShaderAssembler& a) { a.op(40).op(ShaderOp::next); })},
        {"image slot 16", patched(2 * 20 + 3, 16)},
        {"a sample into registers past the highest", patched(2 * 20 + 4, 1)},
        {"a source register past the highest", patched(2 * 20 + 8, 4)},
        {"more records counted than given", shortBytes},
        {"4,096 registers", patched(12 + 1, 0x10)},
    };
    for (const Case& c : cases) {
        ShaderProgramRef p = ShaderProgramRef::adopt(new ShaderProgram(c.bytes));
        Execution e(createShaderExecution(p.get(), nullptr, false));
        ASSERT_TRUE(e) << c.what;
        EXPECT_FALSE(e->hasProgram()) << c.what;
        EXPECT_NE(e->refusal(), nullptr) << c.what;
        Image8 out(4, 1);
        bindOutput(*e, out.image());
        EXPECT_FALSE(e->run(4, 1, 4)) << c.what;
    }
    ShaderProgramRef fine = ShaderProgramRef::adopt(new ShaderProgram(good));
    EXPECT_TRUE(Execution(createShaderExecution(fine.get(), nullptr, false))->hasProgram());
    // Without a header there is no program, and no complaint.
    ShaderProgramRef p = ShaderProgramRef::adopt(new ShaderProgram(patched(0, 0)));
    Execution none(createShaderExecution(p.get(), nullptr, false));
    EXPECT_FALSE(none->hasProgram());
    EXPECT_EQ(none->refusal(), nullptr);
}

TEST(ShaderExecution, RunsThatImagesDoNotCoverAreRefused) {
    ShaderAssembler a;
    a.konst(0, 1).sample(4, 0, 0, 1).store(0).op(ShaderOp::next);
    Image8 out(4, 2), input(4, 2);
    ShaderImage images[kShaderImageCount];
    images[1] = input.image();
    Execution e = make(a, images);
    bindOutput(*e, out.image());
    EXPECT_FALSE(e->run(5, 1, 4)) << "wider than the output";
    EXPECT_FALSE(e->run(4, 3, 4)) << "more rows than the output";
    EXPECT_FALSE(e->run(4, 1, 5)) << "five lanes";
    EXPECT_FALSE(e->run(-1, 1, 4));
    e->slots[1].flags = ShaderSlot::kAtCurrentPixel;
    e->images[1].width = 3;
    EXPECT_FALSE(e->run(4, 1, 4)) << "an input read at the pixel narrower than the run";
    e->images[1].width = 4;
    e->images[1].format = ShaderImage::formatOf(ShaderImage::kBytes8, 4, 8);
    EXPECT_FALSE(e->run(4, 1, 4)) << "a stride shorter than a row";
    e->images[1] = input.image();
    EXPECT_TRUE(e->run(4, 2, 4));
    e->images[0].pixels = nullptr;
    EXPECT_FALSE(e->run(4, 1, 4)) << "no output";
}

TEST(ShaderExecution, BandStatesTakeTheMainStatesImagesAndSlots) {
    ShaderAssembler a;
    a.konst(0, 1).store(0).op(ShaderOp::next);
    Execution e = make(a, nullptr, true);
    Image8 out(4, 1);
    bindOutput(*e, out.image());
    e->slots[3].stepX = 7;
    EXPECT_EQ(e->bandInstance(0), e.get());
    ShaderExecution* band = e->bandInstance(5);
    ASSERT_NE(band, nullptr);
    EXPECT_NE(band, e.get());
    EXPECT_EQ(band->images[0].pixels, out.bytes.data());
    EXPECT_EQ(band->slots[3].stepX, 7);
    EXPECT_TRUE(band->hasProgram());
    EXPECT_EQ(e->bandInstance(ShaderExecution::kBandStates), nullptr);
    // The register file lies in the state's block, before it.
    EXPECT_EQ(e->allocation(), static_cast<void*>(e->reg(0)));
    EXPECT_LT(static_cast<void*>(e->reg(3)), static_cast<void*>(e.get()));
    EXPECT_EQ(uintptr_t(e->slots) % 16, 0u);
}

TEST(ShaderExecution, AlignedBlocksKeepTheirAddress) {
    for (size_t alignment : {8u, 16u, 64u, 4096u}) {
        void* p = allocAligned(alignment, 100);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % alignment, 0u);
        std::memset(p, 0xAB, 100);
        freeAligned(p);
    }
    EXPECT_EQ(allocAligned(24, 10), nullptr);
    EXPECT_EQ(allocAligned(16, SIZE_MAX - 8), nullptr);
    freeAligned(nullptr);
}

// A job's rows in bands on the shader-job workers, each band through its
// own executor, as shader jobs run.
class BandedJob : public ShaderJobWork {
public:
    BandedJob(const ShaderProgram* program, int32_t width, int32_t rows)
        : ShaderJobWork(rows), program_(program), width_(width), out(size_t(width) * rows * 4) {}
    void runRows(int32_t first, int32_t end, int32_t) override {
        if (first >= end) return;
        ShaderImage images[kShaderImageCount];
        images[0].width = uint16_t(width_);
        images[0].height = uint16_t(end - first);
        images[0].format = ShaderImage::formatOf(ShaderImage::kBytes8, 4, width_ * 4);
        images[0].pixels = out.data() + size_t(first) * size_t(width_) * 4;
        Execution e(createShaderExecution(program_, images, false));
        e->slots[0].stepX = 1, e->slots[0].rowStepY = 1;
        e->slots[0].placeLanes(0.5f, float(first) + 0.5f);
        e->progress = &rowsDone;
        e->cancel = &cancel;
        e->run(width_, end - first, 4);
    }
    std::atomic<int32_t> rowsDone{0};
    std::atomic<uint8_t> cancel{0};

private:
    const ShaderProgram* program_;
    int32_t width_;

public:
    std::vector<uint8_t> out;
};

TEST(ShaderExecution, WorkerBandsMatchOneWorkerAndCancelStopsBeforeTheNextRow) {
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
    }
    ShaderAssembler a;
    a.konst(8, 1.0f / 13).konst(9, 1.0f / 17).konst(2, 0.5f).konst(3, 1.0f).loadX(4, 0).loadY(5, 0);
    a.op(ShaderOp::mul, 6, 8, 4)
        .op(ShaderOp::fract, 0, 6)
        .op(ShaderOp::mul, 7, 9, 5)
        .op(ShaderOp::fract, 1, 7);
    a.store(0).op(ShaderOp::next).highest(9);
    ShaderProgramRef program = ShaderProgramRef::adopt(a.program());
    std::vector<uint8_t> one;
    for (int32_t workers : {1, 2, 16}) {
        ShaderJobManager manager(nullptr, workers);
        BandedJob job(program.get(), 64, 45);
        manager.submit(&job);
        ASSERT_TRUE(job.waitDone(60000));
        EXPECT_EQ(job.rowsDone.load(), 45);
        if (workers == 1) one = job.out;
        EXPECT_EQ(job.out, one) << workers << " workers";
        manager.shutdown();
    }
    EXPECT_NE(std::count(one.begin(), one.end(), 0), std::ptrdiff_t(one.size()));

    // One worker through many rows, cancelled once it has begun: the rows
    // begun stay written, the rest are never started.
    ShaderJobManager manager(nullptr, 1);
    BandedJob big(program.get(), 1024, 4000);
    manager.submit(&big);
    while (big.rowsDone.load() < 1) std::this_thread::yield();
    big.cancel = 1;
    ASSERT_TRUE(big.waitDone(60000));
    const int32_t begun = big.rowsDone.load();
    EXPECT_LT(begun, 4000);
    EXPECT_NE(big.out[0 + 3], 0) << "the first row was written";
    const size_t lastRow = size_t(3999) * 1024 * 4;
    EXPECT_EQ(std::count(big.out.begin() + std::ptrdiff_t(lastRow), big.out.end(), 0), 1024 * 4);
    manager.shutdown();
}

} // namespace
} // namespace player
