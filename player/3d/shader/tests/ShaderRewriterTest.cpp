// The token rewriter: each rewrite of the flag word on a small program,
// the swizzle helpers, the depth limit and a program that needs no change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/3d/shader/ShaderRewriter.h"
#include "player/3d/shader/ShaderValidator.h"
#include "player/3d/shader/tests/VgslAssembler.h"

namespace player::vgsl::test {
namespace {

// The rewritten bytes; the input itself when nothing changed. Fails the
// test when the rewrite fails.
std::vector<uint8_t> rewritten(const std::vector<uint8_t>& in, uint32_t flags, uint32_t samplerMode = 0) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(rewriteShaderTokens(in.data(), uint32_t(in.size()), flags, samplerMode, &out, &length), 1);
    if (!out) {
        EXPECT_EQ(length, 0u);
        return in;
    }
    std::vector<uint8_t> bytes(out, out + length);
    HXgc::systemFree(out);
    return bytes;
}

std::string disassembly(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint32_t i = 0; i < tokenCount(uint32_t(bytes.size())); i++) {
        const Token t = readToken(bytes.data(), i);
        char line[160];
        std::snprintf(line, sizeof line, "%s d%u:%u.%x s%u:%u.%02x/%u s%u:%u.%02x/%u\n",
                      t.opcode < kOpcodeCount ? opcodeInfo(t.opcode).name : "?", t.destination.type,
                      t.destination.number, t.destination.mask, t.source1.type, t.source1.number,
                      t.source1.swizzle, t.source1.indexType, t.source2.type, t.source2.number,
                      t.source2.swizzle, t.source2.indexType);
        out += line;
    }
    return out;
}

struct RewriteCase {
    const char* label;
    uint32_t flags;
    std::string in;
    std::string out; // "" when nothing changes
    uint32_t samplerMode = 0;
};

TEST(ShaderRewriter, EachRewriteOfTheFlagWord) {
    const std::vector<RewriteCase> cases = {
        {"m44 always expanded", kRewriteMatrices, "vertex\nm44 o0, a0, c0",
         "vertex\ndp4 T0.x, a0, c0\ndp4 T0.y, a0, c1\ndp4 T0.z, a0, c2\ndp4 T0.w, a0, c3\nmov o0, T0"},
        {"m33 reads lane z for w", kRewriteMatrices, "vertex\nm33 t0.xyz, a0, c4\nmov t0.w, a0\nmov o0, t0",
         "vertex\ndp3 T0.x, a0.xyzz, c4.xyzz\ndp3 T0.y, a0.xyzz, c5.xyzz\ndp3 T0.z, a0.xyzz, c6.xyzz\n"
         "mov t0.xyz, T0.xyzz\nmov t0.w, a0\nmov o0, t0"},
        {"an indirect matrix steps its offset", kRewriteMatrices,
         "vertex\nm43 t0.xyz, a0, c[a1.x+8]\nmov t0.w, a0\nmov o0, t0",
         "vertex\ndp4 T0.x, a0, c[a1.x+8]\ndp4 T0.y, a0, c[a1.x+9]\ndp4 T0.z, a0, c[a1.x+10]\n"
         "mov t0.xyz, T0.xyzz\nmov t0.w, a0\nmov o0, t0"},
        {"a matrix of all its rows stays under bit 26", kRewriteMatricesPartial, "vertex\nm44 o0, a0, c0",
         ""},
        {"a matrix of fewer rows expands under bit 26", kRewriteMatricesPartial,
         "vertex\nm44 o0.xy, a0, c0\nmov o0.zw, a0",
         "vertex\ndp4 T0.x, a0, c0\ndp4 T0.y, a0, c1\ndp4 T0.z, a0, c2\ndp4 T0.w, a0, c3\nmov o0.xy, T0\n"
         "mov o0.zw, a0"},
        {"a matrix overwriting its source", kRewriteMatrixAlias,
         "vertex\nmov t0, a0\nm44 t0, t0, c0\nmov o0, t0",
         "vertex\nmov t0, a0\nm44 T0, t0, c0\nmov t0, T0\nmov o0, t0"},
        {"nrm", kRewriteNrm, "vertex\nmov t0, a1\nnrm t0.xyz, a0\nmov o0, t0",
         "vertex\nmov t0, a1\ndp3 T0.x, a0.xyzz, a0.xyzz\nrsq T0.x, T0.xxxx\nmul t0.xyz, T0.xxxx, a0\nmov "
         "o0, t0"},
        {"nrm in place", kRewriteNrmAlias, "vertex\nmov t0, a1\nnrm t0.xyz, t0\nmov o0, t0",
         "vertex\nmov t0, a1\nnrm T0.xyz, t0\nmov t0.xyz, T0.xyzz\nmov o0, t0"},
        {"div", kRewriteDiv, "vertex\ndiv t0, a0, a1\nmov o0, t0",
         "vertex\nrcp T0, a1\nmul t0, a0, T0\nmov o0, t0"},
        {"sqt", kRewriteSqt, "vertex\nsqt t0, a0\nmov o0, t0", "vertex\nrcp T0, a0\nrsq t0, T0\nmov o0, t0"},
        {"neg", kRewriteNeg, "vertex\nneg o0, a0", "vertex\nsub o0, K0.xxxx, a0"},
        {"sat", kRewriteSat, "vertex\nsat o0, a0",
         "vertex\nmov T0, K0.yyyy\nmin T0, a0, T0\nmax o0, T0, K0.xxxx"},
        {"seq", kRewriteEqualities, "vertex\nseq o0, a0, a1",
         "vertex\nsge T0, a0, a1\nsge T1, a1, a0\nmin o0, T0, T1"},
        {"sne", kRewriteEqualities, "vertex\nsne o0, a0, a1",
         "vertex\nslt T0, a0, a1\nslt T1, a1, a0\nmax o0, T0, T1"},
        {"kil", kRewriteKil, "fragment\nkil v0.y\nmov o0, v0",
         "fragment\nmov T0, v0.yyyy\nkil T0.xxxx\nmov o0, v0"},
        {"tex into fewer lanes", kRewriteTexMask, "fragment\ntex t0.xy, v0, s0\nmov o0, t0.xyyy",
         "fragment\ntex T0, v0, s0\nmov t0.xy, T0\nmov o0, t0.xyyy"},
        {"tex of swizzled coordinates", kRewriteTexSwizzle, "fragment\ntex o0, v0.yx, s0",
         "fragment\nmov T0, v0.yx\ntex o0, T0, s0"},
        {"tex of constant coordinates", kRewriteTexConstant, "fragment\ntex o0, c3, s0",
         "fragment\nmov T0, c3\ntex o0, T0, s0"},
        {"tex of format 1", kRewriteTexFormat1, "fragment\ntex o0, v0, s0<format=1>",
         "fragment\ntex T0, v0, s0<format=1 flags=8>\nmov T0.w, K0.yyyy\nmov o0, T0"},
        {"tex of format 2 with its alpha companion", kRewriteTexCompanion,
         "fragment\ntex o0, v0, s1<format=2 linear>",
         "fragment\ntex T0, v0, s1<format=2 linear flags=8>\nmov T0.w, T0.yyyy\n"
         "tex T0.xyz, v0, s1<format=2 linear flags=8>\nmov o0, T0"},
        {"the sampler mode fills the lanes format 4 lacks", 0,
         "fragment\ntex t0, v0, s0<format=4>\nmov o0, t0",
         "fragment\ntex t0, v0, s0<format=4 flags=8>\nmov t0.yz, K0.xxxx\nmov o0, t0", 1},
        {"output written by a computation", kRewriteOutput, "vertex\nadd o0, a0, a1",
         "vertex\nadd T0, a0, a1\nmov o0, T0"},
        {"output written by a plain move stays", kRewriteOutput, "vertex\nmov o0, a0", ""},
        {"two attributes", kRewriteTwoAttributes, "vertex\nadd o0, a0, a1",
         "vertex\nmov T0, a0\nadd o0, T0, a1"},
        {"two varyings", kRewriteTwoVaryings, "fragment\nadd o0, v0, v1",
         "fragment\nmov T0, v0\nadd o0, T0, v1"},
        {"indirect source 1", kRewriteIndirectSource1, "vertex\nadd o0, c[a0.x+2], a1",
         "vertex\nmov T0, c[a0.x+2]\nadd o0, T0, a1"},
        {"indirect reads through the index register, moved once", kRewriteIndirectIndex,
         "vertex\nmov t0, c[a0.x+2]\nadd o0, c[a0.x+3], t0",
         "vertex\nmov I0.x, a0.xxxx\nmov t0, c[I0.x+2]\nadd o0, c[I0.x+3], t0"},
        {"a swizzle refitted to the set", kRewriteSwizzleSet, "vertex\nadd o0.x, a0.xyyy, a1\nmov o0.yzw, a0",
         "vertex\nadd o0.x, a0.xxxx, a1\nmov o0.yzw, a0"},
        {"a swizzle outside the set moved lane by lane", kRewriteSwizzleSet, "vertex\nadd o0, a0.zyxw, a1",
         "vertex\nmov T0.x, a0.zzzz\nmov T0.y, a0.yyyy\nmov T0.z, a0.xxxx\nmov T0.w, a0.wwww\nadd o0, T0, "
         "a1"},
        {"rcp split into lanes", kRewriteScalarLanes, "vertex\nrcp t0.xy, a0.yx\nmov o0, t0.xyyy",
         "vertex\nrcp t0.x, a0.yyyy\nrcp t0.y, a0.xxxx\nmov o0, t0.xyyy"},
        {"a fragment output split into lanes is written once, whole", kRewriteScalarLanes,
         "fragment\nexp o0, v3",
         "fragment\nexp T0.x, v3.xxxx\nexp T0.y, v3.yyyy\nexp T0.z, v3.zzzz\nexp T0.w, v3.wwww\nmov o0, T0"},
        {"the sampler mode into an output fills the lanes in T", 0, "fragment\ntex o0, v0, s0<format=5>",
         "fragment\ntex T0, v0, s0<format=5 flags=8>\nmov T0.z, K0.xxxx\nmov o0, T0", 1},
        {"pow into an output", kRewritePowCrsTarget, "vertex\npow o0, a0, a1",
         "vertex\npow T0, a0, a1\nmov o0, T0"},
        {"pow into its exponent", kRewritePowAlias, "vertex\nmov t0, a1\npow t0, a0, t0\nmov o0, t0",
         "vertex\nmov t0, a1\npow T0, a0, t0\nmov t0, T0\nmov o0, t0"},
        {"crs of a swizzled source", kRewriteCrsSwizzle,
         "vertex\ncrs t0.xyz, a0.yzx, a1\nmov t0.w, a1\nmov o0, t0",
         "vertex\nmov T0, a0.yzx\ncrs t0.xyz, T0, a1\nmov t0.w, a1\nmov o0, t0"},
        {"crs into its source", kRewriteCrsAlias, "vertex\nmov t0, a1\ncrs t0.xyz, t0, a0\nmov o0, t0",
         "vertex\nmov t0, a1\ncrs T0.xyz, t0, a0\nmov t0.xyz, T0.xyzz\nmov o0, t0"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto in = assembleOrFail(c.in);
        const auto expected = assembleOrFail(c.out.empty() ? c.in : c.out);
        const auto got = rewritten(in, c.flags, c.samplerMode);
        EXPECT_EQ(disassembly(got), disassembly(expected));
        EXPECT_EQ(got, expected);
    }
}

TEST(ShaderRewriter, NothingToChangeGivesNoBytes) {
    const auto in = assembleOrFail("vertex\nmov o0, a0\nadd v0, a1, c0");
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    uint32_t length = 99;
    EXPECT_EQ(rewriteShaderTokens(in.data(), uint32_t(in.size()), kVertexRewriteFlags, 0, &out, &length), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(ShaderRewriter, AtMostEightPasses) {
    const auto needsOne = assembleOrFail("vertex\nm44 o0, a0, c0");
    const auto needsNone = assembleOrFail("vertex\nmov o0, a0");
    uint8_t* out = nullptr;
    uint32_t length = 0;
    // A change made in the eighth pass needs a ninth to settle: it fails.
    EXPECT_EQ(rewriteShaderTokens(needsOne.data(), uint32_t(needsOne.size()), kRewriteMatrices, 0, &out,
                                  &length, 6),
              1);
    HXgc::systemFreeIfSet(out);
    EXPECT_EQ(rewriteShaderTokens(needsOne.data(), uint32_t(needsOne.size()), kRewriteMatrices, 0, &out,
                                  &length, 7),
              0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rewriteShaderTokens(needsNone.data(), uint32_t(needsNone.size()), kRewriteMatrices, 0, &out,
                                  &length, 7),
              1);
    EXPECT_EQ(rewriteShaderTokens(needsNone.data(), uint32_t(needsNone.size()), kRewriteMatrices, 0, &out,
                                  &length, 8),
              0);
}

TEST(ShaderRewriter, AnOutputTheValidatorRefusesFailsTheRewrite) {
    // Expanding a matrix into internal temporary 0 of a program that reads
    // a temporary never written: the pass's output is refused.
    const auto in = assembleOrFail("vertex\nm44 o0, t0, c0");
    uint8_t* out = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(rewriteShaderTokens(in.data(), uint32_t(in.size()), kRewriteMatrices, 0, &out, &length), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(ShaderRewriter, SwizzleHelpers) {
    EXPECT_EQ(replicateSwizzleComponent(0), 0x00);
    EXPECT_EQ(replicateSwizzleComponent(2), 0xAA);
    EXPECT_EQ(replicateSwizzleComponent(3), 0xFF);
    struct Fit {
        uint8_t mask, swizzle, fitted;
    };
    const Fit fits[] = {
        {1, 0x54, 0x00},  // x of xyyy: xxxx
        {3, 0xF4, 0xE4},  // xy of xyww: xyzw
        {7, 0x49, 0xC9},  // xyz of yzxy: yzxw
        {8, 0xC6, 0xFF},  // w of zyxw: wwww
        {15, 0xC6, 0xC6}, // zyxw fits none: itself
        {0, 0x1B, 0x00},  // no lanes: the first candidate
    };
    for (const Fit& f : fits) EXPECT_EQ(fitSwizzleToMask(f.mask, f.swizzle), f.fitted) << int(f.mask);
}

} // namespace
} // namespace player::vgsl::test
