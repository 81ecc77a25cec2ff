// The validator, the analysis and the linkage check over assembled
// programs: one fixture per error with its kind and argument texts, the
// boundaries that are accepted, the reporter's silent, deferred and
// immediate forms, and the usage summary.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/3d/shader/ShaderValidator.h"
#include "player/3d/shader/tests/ShaderCoreFixture.h"
#include "player/3d/shader/tests/VgslAssembler.h"

namespace player::vgsl::test {
namespace {

using Patch = std::function<void(std::vector<uint8_t>&)>;
using Args = std::vector<std::string>;

// Byte offset of field `at` of token n (from 1).
size_t tokenByte(uint32_t n, size_t at) {
    return kHeaderSize + (n - 1) * kTokenSize + at;
}

struct ErrorCase {
    const char* label;
    std::string text;
    uint32_t id;
    uint32_t kind;
    Args args;
    Patch patch = nullptr;
    uint32_t profile = 1;
};

std::string repeatTokens(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += "\n" + line;
    return out;
}

const std::string kVertexBody = "vertex\nm44 o0, a0, c0\nmov v0, a1";
const std::string kFragmentBody = "fragment\ntex t0, v0, s0<linear>\nmov o0, t0";

std::vector<ErrorCase> validationCases() {
    const Args none;
    return {
        {"30 bytes", kVertexBody, 3615, 1, {"vertex", ""}, [](auto& b) { b.resize(30); }},
        {"magic", kVertexBody, 3616, 1, {"vertex", ""}, [](auto& b) { b[0] = 0xA2; }},
        {"version 2", "vertex version 2\nmov o0, a0", 3617, 2, {"vertex", "1", ""}},
        {"marker", kVertexBody, 3618, 1, {"vertex", ""}, [](auto& b) { b[5] = 0; }},
        {"shader type", kVertexBody, 3619, 1, {"vertex", ""}, [](auto& b) { b[6] = 2; }},
        {"opcode 46", "vertex\nmov o0, a0\n#46", 3620, 2, {"vertex", "46", "2"}},
        {"not implemented", "vertex\nddx t0, a0", 3621, 3, {"vertex", "ddx", "1"}},
        {"kil in a vertex program", "vertex\nkil a0.x", 3622, 3, {"vertex", "kil", "1"}},
        {"rcp of a constant", "vertex\nrcp t0, c0", 3625, 2, {"vertex", "1", "1"}},
        {"add of two constants", "vertex\nmov t0, a0\nadd t1, c0, c1", 3625, 2, {"vertex", "2", "2"}},
        // Indirect reads are of constants only, so two of them are two
        // constants before they are two indirect reads.
        {"both indirect", "vertex\nadd t0, c[a0.x], c[a1.y+2]", 3625, 2, {"vertex", "1", "1"}},
        {"kil destination",
         "fragment\nmov t0, v0\nkil t0.x",
         3627,
         3,
         {"fragment", "kil", "2"},
         [](auto& b) { b[tokenByte(2, 6)] = 1; }},
        {"nrm into xy", "vertex\nnrm t0.xy, a0", 3628, 3, {"vertex", "nrm", "1"}},
        {"201 tokens", "vertex" + repeatTokens("mov o0, a0", 201), 3629, 2, {"vertex", "201", "201"}},
        {"unused operand",
         "vertex\nmov o0, a0",
         3636,
         6,
         {"vertex", "source operand 2", "1", "0"},
         [](auto& b) { b[tokenByte(1, 20)] = 1; }},
        {"sampler in a vertex program",
         "vertex\nmov t0, s0",
         3637,
         6,
         {"vertex", "source operand 1", "1", "0"}},
        {"sampler as source 1", "fragment\nmov t0, s0", 3638, 6, {"fragment", "source operand 1", "1", "0"}},
        {"indirect in a fragment program",
         "fragment\nmov t0, c[v0.x]",
         3639,
         6,
         {"fragment", "source operand 1", "1", "0"}},
        {"indirect into attributes",
         "vertex\nmov t0, a[a1.x]",
         3640,
         6,
         {"vertex", "source operand 1", "1", "0"}},
        {"indirect through a varying",
         "vertex\nmov t0, c[v0.x]",
         3642,
         6,
         {"vertex", "source operand 1", "1", "0"}},
        {"offset of a direct read",
         "vertex\nmov o0, a0",
         3643,
         6,
         {"vertex", "source operand 1", "1", "0"},
         [](auto& b) { b[tokenByte(1, 10)] = 3; }},
        {"varying read in a vertex program",
         "vertex\nmov t0, v0",
         3644,
         6,
         {"vertex", "source operand 1", "1", "0"}},
        {"attribute read in a fragment program",
         "fragment\nmov t0, a0",
         3645,
         6,
         {"fragment", "source operand 1", "1", "0"}},
        {"output read", "vertex\nmov o0, a0\nmov t0, o0", 3646, 6, {"vertex", "source operand 1", "2", "0"}},
        {"temporary never written", "vertex\nmov t1, t0", 3647, 6, {"vertex", "source operand 1", "1", "0"}},
        {"lane y after writing x",
         "vertex\nmov t0.x, a0\nmov t1, t0.y",
         3648,
         6,
         {"vertex", "source operand 1", "2", "0"}},
        {"sampler written", "fragment\nmov s0, v0", 3649, 6, {"fragment", "destination operand", "1", "0"}},
        {"varying written by a fragment program",
         "fragment\nmov v0, v1",
         3650,
         6,
         {"fragment", "destination operand", "1", "0"}},
        {"attribute written", "vertex\nmov a0, a1", 3651, 6, {"vertex", "destination operand", "1", "0"}},
        {"constant written", "vertex\nmov c0, a1", 3652, 6, {"vertex", "destination operand", "1", "0"}},
        {"mask zero",
         "vertex\nmov t0, a1",
         3653,
         6,
         {"vertex", "destination operand", "1", "0"},
         [](auto& b) { b[tokenByte(1, 6)] = 0; }},
        {"reserved indirect bits",
         "vertex\nmov t0, a1",
         3654,
         6,
         {"vertex", "source operand 1", "1", "0"},
         [](auto& b) { b[tokenByte(1, 15)] = 1; }},
        {"rewriter register outside internal mode",
         "vertex\nmov T0, a1",
         3654,
         6,
         {"vertex", "destination operand", "1", "0"}},
        {"unknown register type",
         "vertex\nmov t0, a1",
         3655,
         6,
         {"vertex", "source operand 1", "1", "0"},
         [](auto& b) { b[tokenByte(1, 12)] = 6; }},
        {"sampler 8", "fragment\ntex t0, v0, s8", 3656, 6, {"fragment", "source operand 2", "1", "0"}},
        {"varying 8", "vertex\nmov v8, a0", 3657, 6, {"vertex", "destination operand", "1", "0"}},
        {"attribute 8", "vertex\nmov t0, a8", 3658, 6, {"vertex", "source operand 1", "1", "0"}},
        {"vertex constant 128", "vertex\nmov t0, c128", 3659, 6, {"vertex", "source operand 1", "1", "0"}},
        {"fragment constant 28",
         "fragment\nmov t0, c28",
         3659,
         6,
         {"fragment", "source operand 1", "1", "0"}},
        {"matrix rows past the constants",
         "vertex\nm44 o0, a0, c125",
         3659,
         6,
         {"vertex", "source operand 2", "1", "0"}},
        {"vertex output 1", "vertex\nmov o1, a0", 3660, 6, {"vertex", "destination operand", "1", "0"}},
        {"temporary 7 under the constrained profile",
         "vertex\nmov t7, a0",
         3661,
         6,
         {"vertex", "destination operand", "1", "0"},
         nullptr,
         0},
        {"temporary 7 of version 0",
         "vertex version 0\nmov t7, a0",
         3661,
         6,
         {"vertex", "destination operand", "1", "0"},
         nullptr,
         1},
        {"cube with repeat",
         "fragment\ntex t0, v0, s0<cube repeat>",
         3662,
         6,
         {"fragment", "source operand 2", "1", "0"}},
        {"dimension 2",
         "fragment\ntex t0, v0, s0<dim=2>",
         3664,
         6,
         {"fragment", "source operand 2", "1", "2"}},
        {"filter 2",
         "fragment\ntex t0, v0, s0<filter=2>",
         3665,
         6,
         {"fragment", "source operand 2", "1", "2"}},
        {"mipmap 3", "fragment\ntex t0, v0, s0<mip=3>", 3666, 6, {"fragment", "source operand 2", "1", "3"}},
        {"wrap 2", "fragment\ntex t0, v0, s0<wrap=2>", 3667, 6, {"fragment", "source operand 2", "1", "2"}},
        {"special flag 1",
         "fragment\ntex t0, v0, s0<flags=5>",
         3668,
         6,
         {"fragment", "source operand 2", "1", "5"}},
        {"special flag 8 outside internal mode",
         "fragment\ntex t0, v0, s0<flags=8>",
         3668,
         6,
         {"fragment", "source operand 2", "1", "8"}},
        {"swizzled matrix rows", "vertex\nm44 o0, a0, c0.yxzw", 3689, 3, {"vertex", "m44", "1"}},
        {"tex from a varying",
         "fragment\ntex t0, v0, v1",
         3693,
         6,
         {"fragment", "source operand 2", "1", "0"}},
        {"sampler reused with another filter",
         "fragment\ntex t0, v0, s0<linear>\ntex t1, v0, s0<nearest>",
         3696,
         2,
         {"fragment", "2", "2"}},
        {"output masked xyz",
         "fragment\nmov o0.xyz, v0",
         3701,
         6,
         {"fragment", "destination operand", "1", "0"}},
        {"kil of two lanes", "fragment\nkil v0.xy", 3703, 6, {"fragment", "source operand 1", "1", "0"}},
        {"output written twice", "fragment\nmov o0, v0\nmov o0, v1", 3744, 2, {"fragment", "2", "2"}},
    };
}

TEST_F(ShaderCoreTest, EachFaultIsReportedWithItsKindAndArguments) {
    inCore([&] {
        for (const ErrorCase& c : validationCases()) {
            SCOPED_TRACE(c.label);
            std::vector<uint8_t> bytes = assembleOrFail(c.text);
            if (c.patch) c.patch(bytes);
            ShaderErrorReporter reporter(toplevel, true);
            const char* name = bytes.size() > 6 && bytes[6] == kFragmentShader ? "fragment" : "vertex";
            EXPECT_EQ(validateShaderBytecode(bytes.data(), uint32_t(bytes.size()), false, c.profile, reporter,
                                             toplevel, name),
                      0);
            EXPECT_EQ(reporter.record().id, c.id);
            EXPECT_EQ(reporter.record().kind, c.kind);
            EXPECT_EQ(reporter.arguments(), c.args);
        }
    });
}

TEST_F(ShaderCoreTest, TheBoundariesThatAreAccepted) {
    struct Accepted {
        const char* label;
        std::string text;
        Patch patch = nullptr;
        uint32_t profile = 1;
    };
    const std::vector<Accepted> cases = {
        {"31 bytes: one token", "vertex\nmov o0, a0\nmov o0, a1", [](auto& b) { b.resize(31); }},
        {"a partial second token is ignored", "vertex\nmov o0, a0\n#99", [](auto& b) { b.resize(31 + 23); }},
        {"temporary 7 of version 1", "vertex\nmov t7, a0\nmov o0, t7"},
        {"temporary 6 of version 0 under every profile", "vertex version 0\nmov t6, a0\nmov o0, t6", nullptr,
         0},
        {"nrm into xyz", "vertex\nnrm t0.xyz, a0\nmov o0, a0"},
        {"mov of a constant", "vertex\nmov t0, c0\nmov o0, t0"},
        {"200 tokens", "vertex" + repeatTokens("mov o0, a0", 200)},
        {"a sampler reused with other special flags", "fragment\ntex t0, v0, s0<linear flags=4>\n"
                                                      "tex t1, v0, s0<linear>\nadd o0, t0, t1"},
        {"indirect reads of the constants", "vertex\nmov t0, a0\nadd o0, c[t0.x+4], a1\nmov v0, c[a1.w]"},
    };
    inCore([&] {
        for (const Accepted& c : cases) {
            SCOPED_TRACE(c.label);
            std::vector<uint8_t> bytes = assembleOrFail(c.text);
            if (c.patch) c.patch(bytes);
            ShaderErrorReporter reporter(toplevel, true);
            EXPECT_EQ(validateShaderBytecode(bytes.data(), uint32_t(bytes.size()), false, c.profile, reporter,
                                             toplevel, "vertex"),
                      1)
                << reporter.record().id;
            EXPECT_FALSE(reporter.hasError());
        }
        // Version 0 is level 0 under the other profile too.
        const auto v0 = assembleOrFail("vertex version 0\nmov t7, a0");
        ShaderErrorReporter reporter(toplevel, true);
        EXPECT_EQ(
            validateShaderBytecode(v0.data(), uint32_t(v0.size()), false, 1, reporter, toplevel, "vertex"),
            0);
        // No bytes: refused with nothing reported.
        ShaderErrorReporter empty(toplevel, true);
        EXPECT_EQ(validateShaderBytecode(nullptr, 0, false, 1, empty, toplevel, "vertex"), 0);
        EXPECT_FALSE(empty.hasError());
    });
}

TEST_F(ShaderCoreTest, LinkageFaults) {
    struct LinkCase {
        const char* label;
        std::string vertex;
        std::string fragment;
        uint32_t id;
        Args args;
    };
    const std::string vertexOk = "vertex\nmov o0, a0\nmov v0, a1\nmov v1, a1";
    const std::string fragmentOk = "fragment\nadd o0, v0, v1";
    const std::vector<LinkCase> cases = {
        {"varying 1 never written", "vertex\nmov o0, a0\nmov v0, a1", fragmentOk, 3632, {"1"}},
        {"varying 2 half written", vertexOk + "\nmov v2.xy, a0", fragmentOk, 3633, {"2"}},
        {"fragment output unwritten", vertexOk, "fragment\nadd t0, v0, v1", 3634, {}},
        {"vertex output partly written",
         "vertex\nmov o0.xy, a0\nmov v0, a1\nmov v1, a1",
         fragmentOk,
         3635,
         {}},
        {"versions differ", "vertex version 0\nmov o0, a0\nmov v0, a1\nmov v1, a1", fragmentOk, 3757, {}},
    };
    inCore([&] {
        ShaderUsageInfo vertex, fragment;
        for (const LinkCase& c : cases) {
            SCOPED_TRACE(c.label);
            const auto v = assembleOrFail(c.vertex), f = assembleOrFail(c.fragment);
            ShaderErrorReporter reporter(toplevel, true);
            ASSERT_EQ(validateShaderBytecode(f.data(), uint32_t(f.size()), false, 1, reporter, toplevel,
                                             "fragment"),
                      1);
            ASSERT_EQ(
                validateShaderBytecode(v.data(), uint32_t(v.size()), false, 1, reporter, toplevel, "vertex"),
                1);
            analyseShaderUsage(v.data(), uint32_t(v.size()), vertex);
            analyseShaderUsage(f.data(), uint32_t(f.size()), fragment);
            EXPECT_EQ(checkShaderLinkage(fragment, vertex, reporter, toplevel), 0);
            EXPECT_EQ(reporter.record().id, c.id);
            EXPECT_EQ(reporter.arguments(), c.args);
        }
        const auto v = assembleOrFail(vertexOk), f = assembleOrFail(fragmentOk);
        analyseShaderUsage(v.data(), uint32_t(v.size()), vertex);
        analyseShaderUsage(f.data(), uint32_t(f.size()), fragment);
        ShaderErrorReporter reporter(toplevel, true);
        EXPECT_EQ(checkShaderLinkage(fragment, vertex, reporter, toplevel), 1);
        EXPECT_EQ(checkShaderLinkage(vertex, vertex, reporter, toplevel), 0);
        EXPECT_EQ(reporter.record().id, 3630u);
        EXPECT_EQ(reporter.record().kind, uint32_t(ShaderErrorReporter::kBare));
        EXPECT_EQ(checkShaderLinkage(fragment, fragment, reporter, toplevel), 0);
        EXPECT_EQ(reporter.record().id, 3631u);
    });
}

TEST_F(ShaderCoreTest, SilentDeferredAndImmediateReporters) {
    const auto bad = assembleOrFail("vertex\nnrm t0.xy, a0");
    inCore([&] {
        // Silent: refused, nothing recorded, nothing raised.
        ShaderErrorReporter silent(nullptr, false);
        EXPECT_EQ(thrownText([&] {
                      EXPECT_EQ(validateShaderBytecode(bad.data(), uint32_t(bad.size()), false, 1, silent,
                                                       nullptr, "vertex"),
                                0);
                      silent.raise();
                  }),
                  "");
        EXPECT_FALSE(silent.hasError());
        // Deferred: raised by raise() only.
        ShaderErrorReporter deferred(toplevel, true);
        EXPECT_EQ(thrownText([&] {
                      validateShaderBytecode(bad.data(), uint32_t(bad.size()), false, 1, deferred, toplevel,
                                             "vertex");
                  }),
                  "");
        const char* expected =
            "Error: Error #3628: VGSL validation failed: The destination operand for the nrm "
            "instruction must mask w (use .xyz or less) at token 1 of vertex program.";
        EXPECT_EQ(thrownText([&] { deferred.raise(); }), expected);
        // Immediate: the validation itself raises.
        ShaderErrorReporter immediate(toplevel, false);
        EXPECT_EQ(thrownText([&] {
                      validateShaderBytecode(bad.data(), uint32_t(bad.size()), false, 1, immediate, toplevel,
                                             "vertex");
                  }),
                  expected);
        // The driver's forms.
        ShaderErrorReporter driver(toplevel, true);
        driver.reportWithText(3614, "0:3: syntax error");
        EXPECT_EQ(
            thrownText([&] { driver.raise(); }),
            "Error: Error #3614: The native shader compilation failed.\nOpenGL specific: 0:3: syntax error");
        driver.reportLimit(3718, 28, 40, false);
        EXPECT_EQ(driver.arguments(), (Args{"fragment", "28", "40"}));
        EXPECT_EQ(
            thrownText([&] { driver.raise(); }),
            "Error: Error #3718: Too many constants used in native shader. Detected 40 but can only support "
            "28 for fragment program.");
    });
}

TEST(ShaderUsage, MasksCountsAndConstantRuns) {
    const auto v = assembleOrFail(
        "vertex\nm44 t0, a0, c4\nmov t1.xy, a3.zw\ndp3 t1.z, t0, c9.yyyy\nsin t2, t1.x\nmov o0, t0\n"
        "mov v1, t2\nslt v2, t0, a3");
    ShaderUsageInfo info;
    analyseShaderUsage(v.data(), uint32_t(v.size()), info);
    EXPECT_EQ(info.shaderType, kVertexShader);
    EXPECT_EQ(info.version, 1u);
    EXPECT_EQ(info.tokenCount, 7u);
    EXPECT_EQ(info.attributeMasks[0], 15);
    EXPECT_EQ(info.attributeMasks[3], 15); // zw, then all four
    EXPECT_EQ(info.temporaryMasks[1], 7);
    EXPECT_EQ(info.constantMasks[4] & info.constantMasks[7], 15);
    EXPECT_EQ(info.constantMasks[8], 0);
    EXPECT_EQ(info.constantMasks[9], 2);
    EXPECT_EQ(info.varyingMasks[1], 15);
    EXPECT_EQ(info.varyingCount, 2u);
    EXPECT_EQ(info.outputMask, 15);
    EXPECT_EQ(info.sinCosUsed, 1);
    EXPECT_EQ(info.killOrCompareUsed, 1);
    ASSERT_EQ(info.constantRunCount, 2u);
    EXPECT_EQ(info.constantRuns[0].first, 4);
    EXPECT_EQ(info.constantRuns[0].count, 4);
    EXPECT_EQ(info.constantRuns[1].first, 9);
    EXPECT_EQ(info.constantRuns[1].count, 1);

    // Nine runs: the ninth extends the eighth to its end.
    std::string text = "vertex\nmov t0, a0";
    for (int c : {0, 2, 4, 6, 8, 10, 12, 14, 20, 21}) text += "\nadd t0, t0, c" + std::to_string(c);
    const auto runs = assembleOrFail(text);
    analyseShaderUsage(runs.data(), uint32_t(runs.size()), info);
    ASSERT_EQ(info.constantRunCount, 8u);
    EXPECT_EQ(info.constantRuns[6].first, 12);
    EXPECT_EQ(info.constantRuns[7].first, 14);
    EXPECT_EQ(info.constantRuns[7].count, 8);

    // An indirect read: the index lane, and every constant used.
    const auto indirect = assembleOrFail("vertex\nmov o0, c[a2.z+1]");
    analyseShaderUsage(indirect.data(), uint32_t(indirect.size()), info);
    EXPECT_EQ(info.indirectUsed, 1);
    EXPECT_EQ(info.attributeMasks[2], 4);
    EXPECT_EQ(info.constantMasks[127], 15);
    EXPECT_EQ(info.constantRunCount, 1u);
    EXPECT_EQ(info.constantRuns[0].count, 128);

    // Samplers, kills and texture reads of a fragment program.
    const auto f = assembleOrFail("fragment\ntex t0, v0, s3<linear repeat>\nkil t0.w\nmov o0, t0");
    analyseShaderUsage(f.data(), uint32_t(f.size()), info);
    EXPECT_EQ(info.samplers[3].type, kSampler);
    EXPECT_EQ(info.samplers[3].filter(), 1);
    EXPECT_EQ(info.samplers[0].type, 0);
    EXPECT_EQ(info.textureReads, 1u);
    EXPECT_EQ(info.kills, 1u);
    EXPECT_EQ(info.varyingMasks[0], 15);
}

} // namespace
} // namespace player::vgsl::test
