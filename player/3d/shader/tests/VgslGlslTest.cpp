// The GLSL the translating builder writes: golden texts for the matrix
// expansion, attribute ranks, sampler units with companions, the bias, the
// kill blocks under both device quirks and the untouched program; the text
// under a decimal-comma locale; and every accepted fixture checked by
// glslangValidator as GLSL ES 1.00 and compiled and linked by Mesa.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player/3d/shader/tests/ShaderTestSupport.h"
#include "player/render/gl/tests/GlProgramTestSupport.h"

namespace player::vgsl::test {
namespace {

using programtest::makeContext;
using programtest::validGlslEs100;

const char kVertexEnd[] =
    "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n";

class VgslGlsl : public ::testing::Test {
protected:
    void SetUp() override {
        gl = makeContext(nullptr);
        ASSERT_NE(gl, nullptr);
        builder = std::make_unique<VgslShaderBuilder>(*gl);
        builder->begin();
    }
    std::unique_ptr<hostgl::GlContext> gl;
    std::unique_ptr<VgslShaderBuilder> builder;
};

TEST_F(VgslGlsl, AMatrixBecomesFourDotProductsIntoAHighpInternalTemporary) {
    ASSERT_EQ(translate(*builder, 0, assembleOrFail("vertex\nm44 o0, a0, c0\nmov v0, a1")), 1);
    EXPECT_TRUE(builder->lastRewritten());
    EXPECT_EQ(builder->part(0).state, uint32_t(GLSLShaderBuilder::kTranslated));
    EXPECT_EQ(
        stageDeclarations(*builder, 0),
        "uniform highp float yflip;\n"
        "uniform highp vec4 vc0;\nuniform highp vec4 vc1;\nuniform highp vec4 vc2;\nuniform highp vec4 vc3;\n"
        "highp vec4 intt0;\n"
        "varying highp vec4 v0;\n"
        "attribute highp vec4 a0;\nattribute highp vec4 a1;\n"
        "highp vec4 outpos;\n");
    EXPECT_EQ(stageStatements(*builder, 0), std::string("intt0.x=float(dot(vec4(a0),vec4(vc0)));\n"
                                                        "intt0.y=float(dot(vec4(a0),vec4(vc1)));\n"
                                                        "intt0.z=float(dot(vec4(a0),vec4(vc2)));\n"
                                                        "intt0.w=float(dot(vec4(a0),vec4(vc3)));\n"
                                                        "outpos=vec4(intt0.xyzw);\n"
                                                        "v0=vec4(a1.xyzw);\n") +
                                                kVertexEnd);
    EXPECT_TRUE(validGlslEs100(stageSource(*builder, 0), "vert"));
}

TEST_F(VgslGlsl, AttributesAreBoundByRank) {
    ASSERT_EQ(translate(*builder, 0, assembleOrFail("vertex\nmov o0, a0\nmov v0, a3")), 1);
    const ShaderBindingList& attributes = builder->attributeBindings();
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].value, 0u);
    EXPECT_STREQ(attributes[0].name, "a0");
    EXPECT_EQ(attributes[1].value, 1u);
    EXPECT_STREQ(attributes[1].name, "a3");
}

TEST_F(VgslGlsl, SamplerUnitsCountEverySlotAndEachCompanion) {
    const auto f =
        assembleOrFail("fragment\ntex t0, v0, s0<format=2 linear>\ntex t1, v0, s2<linear>\nadd o0, t0, t1");
    ASSERT_EQ(translate(*builder, 1, f, nullptr, nullptr, 1), 1);
    const ShaderBindingList& samplers = builder->samplerBindings();
    ASSERT_EQ(samplers.size(), 3u);
    EXPECT_STREQ(samplers[0].name, "s0");
    EXPECT_EQ(samplers[0].value, 0u);
    EXPECT_STREQ(samplers[1].name, "w0");
    EXPECT_EQ(samplers[1].value, 1u);
    EXPECT_STREQ(samplers[2].name, "s2");
    EXPECT_EQ(samplers[2].value, 3u);
    const std::string statements = stageStatements(*builder, 1);
    // The companion gives the alpha (its y), the texture the colour.
    EXPECT_NE(statements.find("intt0=vec4(texture2D(w0,vec2(v0)));\nintt0.w=float(intt0.y);\n"
                              "intt0.xyz=vec3(texture2D(s0,vec2(v0)).xyz);\nt0=vec4(intt0.xyzw);\n"),
              std::string::npos)
        << statements;
    EXPECT_TRUE(validGlslEs100(stageSource(*builder, 1), "frag"));
    // Without the flag no companion.
    builder->begin();
    ASSERT_EQ(translate(*builder, 1, f), 1);
    EXPECT_EQ(stageDeclarations(*builder, 1).find("w0"), std::string::npos);
}

const char kBiasFragment[] = "fragment\ntex t0, v0, s0<bias=-2>\nmov o0, t0";

TEST_F(VgslGlsl, TheBiasIsPrintedInSixDecimals) {
    ASSERT_EQ(translate(*builder, 1, assembleOrFail(kBiasFragment)), 1);
    EXPECT_EQ(stageDeclarations(*builder, 1),
              "mediump vec4 t0;\nvarying highp vec4 v0;\nuniform sampler2D s0;\n");
    EXPECT_EQ(stageStatements(*builder, 1),
              "t0=vec4(texture2D(s0,vec2(v0),float(-0.250000)));\ngl_FragColor=vec4(t0.xyzw);\n");
    EXPECT_TRUE(validGlslEs100(stageSource(*builder, 1), "frag"));
    // A cube sampler, a masked destination.
    builder->begin();
    ASSERT_EQ(translate(*builder, 1,
                        assembleOrFail("fragment\nmov t0, v1\ntex t0.xyz, v0, s1<cube bias=3>\nmov o0, t0")),
              1);
    EXPECT_NE(
        stageStatements(*builder, 1).find("t0.xyz=vec3(textureCube(s1,vec3(v0),float(0.375000)).xyz);\n"),
        std::string::npos)
        << stageStatements(*builder, 1);
    EXPECT_NE(stageDeclarations(*builder, 1).find("uniform samplerCube s1;\n"), std::string::npos);
    EXPECT_TRUE(validGlslEs100(stageSource(*builder, 1), "frag"));
}

TEST_F(VgslGlsl, KillBlocksUnderTheTwoDeviceQuirks) {
    const auto f = assembleOrFail("fragment\nkil v0.x\nmov o0, v0");
    ASSERT_EQ(translate(*builder, 1, f, "NVIDIA Corporation", "NVIDIA Tegra"), 1);
    EXPECT_EQ(
        stageDeclarations(*builder, 1),
        "varying highp vec4 v0;\nhighp vec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\nbool dodiscard=false;\n"
        "highp float dummy;\n");
    EXPECT_EQ(stageStatements(*builder, 1),
              "if(float(v0.x)>=0.0) {\n;\noutColor=vec4(v0.xyzw);\n} else { dodiscard=true;}\n"
              "dummy = outColor.r / 100.0 + outColor.b;\n"
              "if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }\n"
              "gl_FragColor=outColor;\n");
    EXPECT_TRUE(validGlslEs100(stageSource(*builder, 1), "frag"));

    builder->begin();
    ASSERT_EQ(translate(*builder, 1, f, "NVIDIA Corporation", "NVIDIA Tegra 3"), 1);
    EXPECT_EQ(stageDeclarations(*builder, 1), "varying highp vec4 v0;\n");
    EXPECT_EQ(stageStatements(*builder, 1),
              "if(float(v0.x)>=0.0) {\n;\ngl_FragColor=vec4(v0.xyzw);\n} else { discard;}\n");
    // Another vendor: mediump, plain discards.
    builder->begin();
    ASSERT_EQ(translate(*builder, 1, assembleOrFail("fragment\nmov t0, v0\nkil v0.x\nmov o0, t0"), "Mesa",
                        "NVIDIA Tegra"),
              1);
    EXPECT_EQ(stageDeclarations(*builder, 1), "mediump vec4 t0;\nvarying highp vec4 v0;\n");
}

TEST_F(VgslGlsl, AProgramNeedingNoRewriteKeepsTheCallersAnalysis) {
    const auto f = assembleOrFail("fragment\nmov o0, v0");
    ShaderUsageInfo info;
    ASSERT_TRUE(analyse(f, info));
    info.tokenCount = 77; // a mark only the caller's analysis has
    ASSERT_EQ(builder->translateProgramForDevice(1, f.data(), uint32_t(f.size()), &info, nullptr, nullptr, 0),
              1);
    EXPECT_FALSE(builder->lastRewritten());
    EXPECT_EQ(builder->lastUsage().tokenCount, 77u);
    // A rewritten one takes the analysis of its new tokens.
    const auto v = assembleOrFail("vertex\nm44 o0, a0, c0");
    ASSERT_TRUE(analyse(v, info));
    ASSERT_EQ(builder->translateProgramForDevice(0, v.data(), uint32_t(v.size()), &info, nullptr, nullptr, 0),
              1);
    EXPECT_EQ(builder->lastUsage().tokenCount, 5u);
    EXPECT_EQ(builder->lastUsage().internalTemporaryMasks[0], 15);
}

TEST_F(VgslGlsl, IndirectReadsDeclareTheConstantsAsOneArray) {
    ASSERT_EQ(translate(*builder, 0, assembleOrFail("vertex\nmov t0, a0\nadd o0, c[t0.y+4], a1\nmov v0, c2")),
              1);
    EXPECT_TRUE(builder->constantsAsArray());
    EXPECT_NE(stageDeclarations(*builder, 0).find("uniform highp vec4 vcarrr[128];\n"), std::string::npos);
    EXPECT_NE(stageStatements(*builder, 0).find("outpos=vec4(vcarrr[int(t0.y)+4].xyzw + a1.xyzw);\n"),
              std::string::npos)
        << stageStatements(*builder, 0);
    EXPECT_NE(stageStatements(*builder, 0).find("v0=vec4(vcarrr[2].xyzw);\n"), std::string::npos);
    EXPECT_TRUE(validGlslEs100(stageSource(*builder, 0), "vert"));
}

// A locale whose decimal separator is a comma, built from the system's
// locale sources into a folder of the test's own.
class CommaLocale {
public:
    CommaLocale()
        : dir_(std::filesystem::temp_directory_path() / ("nimbra-locale-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' 2>&1";
        built_ = std::system(command.c_str()) == 0 || std::filesystem::exists(dir_ / "de_DE.UTF-8");
        const char* old = std::getenv("LOCPATH");
        if (old) savedLocPath_ = old, hadLocPath_ = true;
        ::setenv("LOCPATH", dir_.c_str(), 1);
        active_ = built_ && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (hadLocPath_)
            ::setenv("LOCPATH", savedLocPath_.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        std::filesystem::remove_all(dir_);
    }
    bool active() const { return active_; }

private:
    std::filesystem::path dir_;
    std::string savedLocPath_;
    bool hadLocPath_ = false;
    bool built_ = false;
    bool active_ = false;
};

TEST_F(VgslGlsl, TheTextIsTheSameUnderADecimalComma) {
    const auto f = assembleOrFail(kBiasFragment);
    ASSERT_EQ(translate(*builder, 1, f), 1);
    const std::string plain = stageSource(*builder, 1);
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "localedef (package locales) could not build de_DE.UTF-8";
    char printed[32];
    std::snprintf(printed, sizeof printed, "%f", -0.25);
    ASSERT_STREQ(printed, "-0,250000"); // the locale is in force
    builder->begin();
    ASSERT_EQ(translate(*builder, 1, f), 1);
    EXPECT_EQ(stageSource(*builder, 1), plain);
}

TEST_F(VgslGlsl, RegistersWithNoDeclarationFailTheTranslation) {
    // The rewriter's constant register has no GLSL name; an internal
    // temporary past the four declared ones has none either.
    const auto k = assembleOrFail("vertex\nsub o0, K0.xxxx, a0");
    const auto t = assembleOrFail("vertex\nmov T5, a0\nmov o0, T5");
    ShaderUsageInfo info;
    analyseShaderUsage(k.data(), uint32_t(k.size()), info);
    EXPECT_EQ(builder->translateProgramForDevice(0, k.data(), uint32_t(k.size()), &info, nullptr, nullptr, 0),
              0);
    analyseShaderUsage(t.data(), uint32_t(t.size()), info);
    EXPECT_EQ(builder->translateProgramForDevice(0, t.data(), uint32_t(t.size()), &info, nullptr, nullptr, 0),
              0);
}

} // namespace
} // namespace player::vgsl::test
