// The native-limit measurement: what the translation writes for the cases
// that shape it (a sampler and a sine, the comparisons of either profile,
// an indirect read), and each limit of the constrained profile one past it
// and at it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/3d/shader/D3d9TokenShaderBuilder.h"
#include "player/3d/shader/tests/ShaderCoreFixture.h"
#include "player/3d/shader/tests/ShaderTestSupport.h"

namespace player::vgsl::test {
namespace {

using B = D3d9TokenShaderBuilder;

struct Instruction {
    uint32_t opcode;
    uint32_t word;
    std::vector<uint32_t> operands;
};

// The instructions of a stream after its version token.
std::vector<Instruction> instructions(const TokenArray& tokens) {
    std::vector<Instruction> out;
    for (int i = 1; i < tokens.count;) {
        const uint32_t word = tokens.items[i];
        const int length = int((word >> 24) & 15);
        Instruction in{word & 0xFFFF, word, {}};
        for (int k = 1; k <= length && i + k < tokens.count; k++) in.operands.push_back(tokens.items[i + k]);
        out.push_back(in);
        i += 1 + length;
    }
    return out;
}

std::vector<uint32_t> opcodes(const std::vector<Instruction>& list) {
    std::vector<uint32_t> out;
    for (const Instruction& in : list) out.push_back(in.opcode);
    return out;
}

// Translates text with a builder of the profile; fails the test when the
// program is refused or has no translation.
std::unique_ptr<B> measured(const std::string& text, bool constrained) {
    auto builder = std::make_unique<B>(constrained, false);
    const auto bytes = assembleOrFail(text);
    ShaderUsageInfo info;
    EXPECT_TRUE(analyse(bytes, info, constrained ? 0 : 1)) << text;
    EXPECT_EQ(builder->translateProgram(bytes[6] == kVertexShader ? 0 : 1, bytes.data(),
                                        uint32_t(bytes.size()), &info),
              1)
        << text;
    return builder;
}

TEST(D3d9TokenShaderBuilder, ASamplerAndASine) {
    auto b = measured("fragment\ntex t0, v0, s0\nsin t1.xy, v1\nmov t1.zw, v1\nadd o0, t0, t1", false);
    EXPECT_EQ(b->tokens().items[0], 0xFFFF0201u);
    const auto list = instructions(b->tokens());
    int samplers = 0, defs = 0;
    for (const Instruction& in : list) {
        if (in.opcode == B::kDcl && (in.operands[1] >> 28 & 7) == (B::kSamplerFile & 7)) {
            samplers++;
            EXPECT_EQ(in.operands[0] >> 27 & 15, 2u); // two-dimensional
        }
        defs += in.opcode == B::kDef;
    }
    EXPECT_EQ(samplers, 1);
    EXPECT_EQ(defs, 4);
    // The sine: mov, mad, frc, mad, then a sincos and a move per lane.
    const std::vector<uint32_t> sine = {B::kMov,    B::kMad, B::kFrc,    B::kMad,
                                        B::kSincos, B::kMov, B::kSincos, B::kMov};
    const std::vector<uint32_t> all = opcodes(list);
    EXPECT_NE(std::search(all.begin(), all.end(), sine.begin(), sine.end()), all.end());
    EXPECT_EQ(b->stats().textureReads, 1u);
}

TEST(D3d9TokenShaderBuilder, ComparisonsOfEitherProfile) {
    const std::string text = "vertex\nseq t0, a0, a1\nadd o0, t0, a0";
    auto open = measured(text, false);
    const auto list = instructions(open->tokens());
    auto setp =
        std::find_if(list.begin(), list.end(), [](const Instruction& in) { return in.opcode == B::kSetp; });
    ASSERT_NE(setp, list.end());
    EXPECT_EQ(setp->word >> 16 & 0xFF, 2u); // equal
    ASSERT_LE(setp + 2, list.end() - 1);
    for (auto it = setp + 1; it != setp + 3; ++it) {
        EXPECT_EQ(it->opcode, B::kMov);
        EXPECT_NE(it->word & (1u << 28), 0u); // predicated
    }
    EXPECT_EQ((setp + 1)->operands[1] >> 24 & 15, 13u); // on not p0
    // Constrained: no predicate; the rewrite has made the equality two
    // ordering tests and a minimum.
    auto tight = measured(text, true);
    const auto tightOps = opcodes(instructions(tight->tokens()));
    EXPECT_EQ(std::count(tightOps.begin(), tightOps.end(), B::kSetp), 0);
    EXPECT_EQ(std::count(tightOps.begin(), tightOps.end(), B::kSge), 2);
    EXPECT_EQ(std::count(tightOps.begin(), tightOps.end(), B::kMin), 1);
    // A constrained fragment ordering test: a difference and a select.
    auto fragment = measured("fragment\nslt t0, v0, v1\nmov o0, t0", true);
    const auto fragmentOps = opcodes(instructions(fragment->tokens()));
    EXPECT_EQ(std::count(fragmentOps.begin(), fragmentOps.end(), B::kCmp), 1);
}

TEST(D3d9TokenShaderBuilder, AnIndirectReadIsFollowedByOneAddressToken) {
    auto b = measured("vertex\nmov t0, a0\nmov v0, c[t0.x+2]\nmov o0, a0", false);
    int addressTokens = 0;
    for (const Instruction& in : instructions(b->tokens())) {
        int here = 0;
        for (uint32_t w : in.operands) here += w == 0xB0000000;
        addressTokens += here;
        if (here) {
            EXPECT_EQ(in.operands.back(), 0xB0000000u);
            EXPECT_NE(in.operands[1] & (1u << 13), 0u); // the relative source
            EXPECT_EQ(in.operands[1] & 0x7FF, 2u);      // numbered by its offset
        }
    }
    EXPECT_EQ(addressTokens, 1);
    const auto ops = opcodes(instructions(b->tokens()));
    EXPECT_EQ(std::count(ops.begin(), ops.end(), B::kMova), 1);
    EXPECT_EQ(ops.back(), B::kMad); // the position
}

TEST(D3d9TokenStats, SlotsAndRegistersOfSmallPrograms) {
    struct Row {
        const char* text;
        uint32_t slots, constants, temporaries, varyings;
    };
    // Vertex programs end with the position's mad, which reads the
    // position temporary and constant.
    const Row rows[] = {
        {"vertex\nm44 t0, a0, c0\nmov o0, t0", 4 + 1 + 1, 4 + 1, 2, 0},
        {"vertex\nnrm t0.xyz, a0\nmov t0.w, a0\nmov o0, t0", 3 + 1 + 1 + 1, 1, 2, 0},
        // Two attributes: source 1 is moved into an internal temporary.
        {"vertex\npow t0.x, a0.x, a1.x\nmov o0, t0.x", 1 + 3 + 1 + 1, 1, 3, 0},
        // The sine's two working temporaries and its four constants.
        {"vertex\nsin t0, a0\nmov o0, t0", 4 + 4 * (8 + 1) + 1 + 1, 4 + 1, 4, 0},
        {"vertex\nmov o0, c3\nmov v0, c7\nmov v5, a0", 3 + 1, 3, 1, 2},
        {"fragment\ntex t0, v0, s0\nmov o0, t0", 2, 0, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        auto b = measured(r.text, false);
        EXPECT_EQ(b->stats().instructionSlots, r.slots);
        EXPECT_EQ(b->stats().constants, r.constants);
        EXPECT_EQ(b->stats().temporaries, r.temporaries);
        EXPECT_EQ(b->stats().varyings, r.varyings);
    }
    EXPECT_EQ(d3d9InstructionSlots(B::kSincos), 8u);
    EXPECT_EQ(d3d9InstructionSlots(B::kDef), 0u);
}

class NativeLimits : public ShaderCoreTest {};

std::string lines(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += "\n" + line;
    return out;
}

TEST_F(NativeLimits, EachConstrainedLimitOnePastItAndAtIt) {
    struct LimitCase {
        const char* label;
        std::string atLimit;
        std::string overLimit;
        uint32_t id;
        std::string message;
        bool vertex = false;
        bool openProfileRefuses = false;
    };
    // A kill is a move and a texkill: one arithmetic and one texture slot.
    auto fragment = [](int kills, int adds) {
        return "fragment" + lines("kil v0.x", kills) + "\nmov t0, v0" + lines("add t0, t0, v0", adds) +
               "\nmov o0, t0";
    };
    // A sine of four lanes takes 40 slots.
    auto vertex = [](int adds) {
        return "vertex" + lines("sin t0, a0", 6) + lines("add t0, t0, a0", adds) + "\nmov o0, t0";
    };
    auto texReads = [](int n) {
        return "fragment\nmov t1, v0" + lines("tex t0, v0, s0\nadd t1, t1, t0", n) + "\nmov o0, t1";
    };
    auto chain = [](int n) {
        return "fragment\ntex t0, v0, s0" + lines("tex t0, t0, s0", n - 1) + "\nmov o0, t0";
    };
    const std::vector<LimitCase> cases = {
        {"fragment instruction slots", fragment(32, 30), fragment(32, 31), 3715,
         "Too many instructions used in native shader. Detected 97 but can only support 96 for fragment "
         "program."},
        {"vertex instruction slots", vertex(14), vertex(15), 3715,
         "Too many instructions used in native shader. Detected 257 but can only support 256 for vertex "
         "program.",
         true},
        {"arithmetic slots", fragment(0, 62), fragment(0, 63), 3716,
         "Too many ALU instructions in native shader. Detected 65 but can only support 64 for fragment "
         "program."},
        {"texture slots", fragment(32, 0), fragment(33, 0), 3717,
         "Too many texture instructions in native shader. Detected 33 but can only support 32 for fragment "
         "program."},
        {"texture reads", texReads(8), texReads(9), 3717,
         "Too many texture instructions in native shader. Detected 9 but can only support 8 for fragment "
         "program.",
         false, true},
        {"dependent read levels", chain(4), chain(5), 3721,
         "Too many indirect texture reads in native shader. Detected 5 but can only support 4 for fragment "
         "program."},
    };
    inCore([&] {
        for (const LimitCase& c : cases) {
            SCOPED_TRACE(c.label);
            auto at = measured(c.atLimit, true);
            ShaderErrorReporter passes(toplevel, true);
            EXPECT_EQ(checkNativeShaderLimits(at->stats(), passes, c.vertex), 1) << passes.record().id;
            auto over = measured(c.overLimit, true);
            ShaderErrorReporter fails(toplevel, true);
            EXPECT_EQ(checkNativeShaderLimits(over->stats(), fails, c.vertex), 0);
            EXPECT_EQ(fails.record().id, c.id);
            EXPECT_EQ(thrownText([&] { fails.raise(); }),
                      "Error: Error #" + std::to_string(c.id) + ": " + c.message);
            // The other profiles' limits.
            auto open = measured(c.overLimit, false);
            ShaderErrorReporter roomy(toplevel, true);
            EXPECT_EQ(checkNativeShaderLimits(open->stats(), roomy, c.vertex), c.openProfileRefuses ? 0 : 1);
        }
        // The counts the fragment slot case is built from.
        auto full = measured(fragment(32, 30), true);
        EXPECT_EQ(full->stats().instructionSlots, 96u);
        EXPECT_EQ(full->stats().arithmeticSlots, 64u);
        EXPECT_EQ(full->stats().textureSlots, 32u);
    });
}

// Constants, varyings and temporaries cannot pass their limits from a
// program the validator accepts (its registers are fewer); the comparison
// is shown on counts set by hand, in its order.
TEST_F(NativeLimits, TheRegisterLimitsInTheirOrder) {
    struct Row {
        const char* label;
        uint32_t D3d9TokenStats::*count;
        uint32_t value;
        bool vertex;
        uint32_t id;
        std::string message;
    };
    const Row rows[] = {
        {"fragment constants", &D3d9TokenStats::constants, 33, false, 3718,
         "Too many constants used in native shader. Detected 33 but can only support 32 for fragment "
         "program."},
        {"vertex constants", &D3d9TokenStats::constants, 257, true, 3718,
         "Too many constants used in native shader. Detected 257 but can only support 256 for vertex "
         "program."},
        {"varyings", &D3d9TokenStats::varyings, 9, false, 3720,
         "Too many varying registers used in native shader. Detected 9 but can only support 8 for fragment "
         "program."},
        {"temporaries", &D3d9TokenStats::temporaries, 13, true, 3719,
         "Too many temporary registers used in native shader. Detected 13 but can only support 12 for vertex "
         "program."},
    };
    inCore([&] {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.label);
            D3d9TokenStats stats = {};
            setD3d9TokenLimits(stats, true);
            stats.*r.count = r.value - 1;
            ShaderErrorReporter passes(toplevel, true);
            EXPECT_EQ(checkNativeShaderLimits(stats, passes, r.vertex), 1);
            stats.*r.count = r.value;
            ShaderErrorReporter fails(toplevel, true);
            EXPECT_EQ(checkNativeShaderLimits(stats, fails, r.vertex), 0);
            EXPECT_EQ(thrownText([&] { fails.raise(); }),
                      "Error: Error #" + std::to_string(r.id) + ": " + r.message);
        }
        // Two excesses: the earlier check reports (constants before
        // varyings before temporaries).
        D3d9TokenStats both = {};
        setD3d9TokenLimits(both, true);
        both.temporaries = 20;
        both.varyings = 20;
        ShaderErrorReporter first(toplevel, true);
        EXPECT_EQ(checkNativeShaderLimits(both, first, false), 0);
        EXPECT_EQ(first.record().id, 3720u);
    });
}

} // namespace
} // namespace player::vgsl::test
