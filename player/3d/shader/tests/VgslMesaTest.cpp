// Translated programs on Mesa: every program the fixtures and the fuzz
// corpus accept becomes shaders that glslangValidator accepts as GLSL ES
// 1.00 and that Mesa compiles and links; and one fragment program per
// opcode draws a pixel whose value numpy works out from the same inputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/gl/GlConstants.h"
#include "player/3d/shader/D3d9TokenShaderBuilder.h"
#include "player/3d/shader/tests/ShaderTestSupport.h"
#include "player/render/gl/tests/GlProgramTestSupport.h"
#include "tests/support/peer/Peer.h"

namespace player::vgsl::test {
namespace {

using programtest::makeContext;
using programtest::validGlslEs100;

// The partners a fixture is linked with: a fragment program that reads no
// varying, a vertex program that writes every varying.
const char kPlainFragment[] = "fragment\nmov o0, c0";
const char kEveryVarying[] =
    "vertex\nmov o0, a0\nmov v0, a0\nmov v1, a1\nmov v2, a0\nmov v3, a1\nmov v4, a0\nmov v5, a1\nmov v6, a0\n"
    "mov v7, a1";

// Builds a pair through the builder: both stages pass glslangValidator and
// Mesa links them. flag and the device strings go to the fragment stage.
::testing::AssertionResult buildsOnMesa(hostgl::GlContext& gl, const std::vector<uint8_t>& vertex,
                                        const std::vector<uint8_t>& fragment, int32_t flag = 0,
                                        const char* vendor = nullptr, const char* renderer = nullptr) {
    VgslShaderBuilder builder(gl);
    builder.begin();
    ShaderUsageInfo vi, fi;
    if (!analyse(vertex, vi) || !analyse(fragment, fi)) return ::testing::AssertionFailure() << "refused";
    if (builder.translateProgramForDevice(0, vertex.data(), uint32_t(vertex.size()), &vi, vendor, renderer,
                                          0) != 1)
        return ::testing::AssertionFailure() << "vertex translation failed";
    if (builder.translateProgramForDevice(1, fragment.data(), uint32_t(fragment.size()), &fi, vendor,
                                          renderer, flag) != 1)
        return ::testing::AssertionFailure() << "fragment translation failed";
    const std::string vs = stageSource(builder, 0), fs = stageSource(builder, 1);
    if (auto r = validGlslEs100(vs, "vert"); !r) return r;
    if (auto r = validGlslEs100(fs, "frag"); !r) return r;
    if (!builder.buildGLProgram())
        return ::testing::AssertionFailure() << "Mesa refused:\n" << vs << "\n" << fs;
    return ::testing::AssertionSuccess();
}

const std::vector<std::string> kVertexFixtures = {
    "vertex\nm44 o0, a0, c0\nmov v0, a1",
    "vertex\nmov o0, a0\nmov v0, a3",
    "vertex\nm33 t0.xyz, a0, c4\nm43 t1.xyz, a1, c8\nmov t0.w, a0\nadd t0, t0, t1.xyzz\nmov o0, t0",
    "vertex\nmov t0, a0\nadd o0, c[t0.y+4], a1\nmov v0, c[a1.w]\nm44 v1, a0, c[a2.x+8]",
    "vertex\nnrm t0.xyz, a0\nmov t0.w, a1\ncrs t1.xyz, t0, a1\nmov t1.w, a0\ndp3 t2, t1, a2\ndp4 t2.y, a0, "
    "c5\n"
    "mov o0, t2",
    "vertex\nrcp t0, a0\nrsq t1, a0\nsqt t2, a0\nlog t3, a0\nexp t4, a0\npow t5, a0, a1\nfrc t6, a0\nsin t7, "
    "a0\n"
    "add t0, t0, t1\nadd t0, t0, t2\nadd t0, t0, t3\nadd t0, t0, t4\nadd t0, t0, t5\nadd t0, t0, t6\n"
    "add o0, t0, t7",
    "vertex\ncos t0, a0\nabs t1, a0\nneg t2, a0\nsat t3, a0\nmin t4, a0, c1\nmax t5, a0, c1\nsub t6, a0, c1\n"
    "div t7, a0, a1\nadd t0, t0, t1\nadd t0, t0, t2\nadd t0, t0, t3\nadd t0, t0, t4\nadd t0, t0, t5\n"
    "add t0, t0, t6\nadd o0, t0, t7",
    "vertex\nsge t0, a0, a1\nslt t1, a0, a1\nseq t2, a0, a1\nsne t3.x, a0, a1\nmov t3.yzw, a0\nmul t0, t0, "
    "t1\n"
    "add t0, t0, t2\nadd o0, t0, t3\nmov v0, t0",
    "vertex version 0\nmov t6, a0\nmov o0, t6",
};

const std::vector<std::string> kFragmentFixtures = {
    "fragment\ntex t0, v0, s0<bias=-2>\nmov o0, t0",
    "fragment\ntex t0, v0, s0<format=2 linear>\ntex t1, v0, s2<linear>\nadd o0, t0, t1",
    "fragment\ntex t0, v0, s0<cube linear mip=1>\ntex t1.xy, v1, s1<repeat>\nmov t0.zw, t1.xyyy\nmov o0, t0",
    "fragment\nkil v0.x\nmov t0, v1\nkil t0.w\nmov o0, t0",
    "fragment\nm44 t0, v0, c0\nm33 t1.xyz, v1, c4\nmov t1.w, c8\nmul t0, t0, t1\nnrm t2.xyz, v2\nmov t2.w, "
    "v3\n"
    "add o0, t0, t2",
    "fragment\nsge t0, v0, v1\nslt t1.x, v0, v1\nmov t1.yzw, v1\nseq t2, v2, v3\nsne t3, v2, v3\nadd t0, t0, "
    "t1\n"
    "add t0, t0, t2\nadd o0, t0, t3",
    "fragment\npow t0, v0, v1\nlog t1, v2\nexp t2, v3\nrsq t3, v4\ndiv t4, v5, v6\nfrc t5, v7\nadd t0, t0, "
    "t1\n"
    "add t0, t0, t2\nadd t0, t0, t3\nadd t0, t0, t4\nadd o0, t0, t5",
};

class VgslMesa : public ::testing::Test {
protected:
    void SetUp() override {
        gl = makeContext(nullptr);
        ASSERT_NE(gl, nullptr);
    }
    std::unique_ptr<hostgl::GlContext> gl;
};

TEST_F(VgslMesa, EveryFixtureCompilesAndLinks) {
    const auto plainFragment = assembleOrFail(kPlainFragment);
    const auto everyVarying = assembleOrFail(kEveryVarying);
    for (const std::string& v : kVertexFixtures)
        EXPECT_TRUE(buildsOnMesa(*gl, assembleOrFail(v), plainFragment)) << v;
    for (const std::string& f : kFragmentFixtures) {
        const auto bytes = assembleOrFail(f);
        EXPECT_TRUE(buildsOnMesa(*gl, everyVarying, bytes)) << f;
        EXPECT_TRUE(buildsOnMesa(*gl, everyVarying, bytes, 1)) << f;
        EXPECT_TRUE(buildsOnMesa(*gl, everyVarying, bytes, 0, "NVIDIA Corporation", "NVIDIA Tegra")) << f;
        EXPECT_TRUE(buildsOnMesa(*gl, everyVarying, bytes, 0, "NVIDIA Corporation", "NVIDIA Tegra 3")) << f;
    }
}

// The native-limit measurement's rewrite and translation take every
// fixture under both profiles.
TEST(VgslNativeMeasure, EveryFixtureIsMeasured) {
    std::vector<std::string> all = kVertexFixtures;
    all.insert(all.end(), kFragmentFixtures.begin(), kFragmentFixtures.end());
    for (const std::string& text : all) {
        const auto bytes = assembleOrFail(text);
        for (bool constrained : {false, true}) {
            ShaderUsageInfo info;
            if (!analyse(bytes, info, constrained ? 0 : 1)) continue; // version 1 past level 0's temporaries
            D3d9TokenShaderBuilder native(constrained, false);
            EXPECT_EQ(native.translateProgram(bytes[6] == kVertexShader ? 0 : 1, bytes.data(),
                                              uint32_t(bytes.size()), &info),
                      1)
                << text << (constrained ? " (constrained)" : "");
            EXPECT_GT(native.stats().instructionSlots, 0u);
        }
    }
}

TEST_F(VgslMesa, EveryProgramOfTheFuzzCorpusThatIsAcceptedCompilesAndLinks) {
    const auto plainFragment = assembleOrFail(kPlainFragment);
    const auto everyVarying = assembleOrFail(kEveryVarying);
    int accepted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(NIMBRA_VGSL_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        // The fuzzer's form: a flag byte, a u16 length, the first program,
        // the second.
        if (data.size() < 3) continue;
        const size_t first = std::min<size_t>(data[1] | data[2] << 8, data.size() - 3);
        const std::vector<uint8_t> programs[2] = {{data.begin() + 3, data.begin() + 3 + long(first)},
                                                  {data.begin() + 3 + long(first), data.end()}};
        for (const auto& p : programs) {
            ShaderUsageInfo info;
            if (p.size() < kHeaderSize || !analyse(p, info)) continue;
            accepted++;
            const bool vertex = p[6] == kVertexShader;
            EXPECT_TRUE(vertex ? buildsOnMesa(*gl, p, plainFragment, data[0] & 1)
                               : buildsOnMesa(*gl, everyVarying, p, data[0] & 1))
                << entry.path();
        }
    }
    EXPECT_GE(accepted, 8);
}

// One opcode drawn into a 4 × 4 target. The vertex program covers the
// target and passes three constants on as varyings; the fragment program
// prefills t0 from v2, applies the opcode to v0 and v1 (or to v0 and the
// fragment constants 2 onward for the matrices), then maps [-1, 1] to
// [0, 1] with the fragment constants 0 and 1.
struct OpcodeDraw {
    const char* op;
    const char* token;
    float a[4];
    float b[4];
};

const char kDrawVertex[] = "vertex\nmov o0, a0\nmov v0, c0\nmov v1, c1\nmov v2, c2";

const float kMatrix[16] = {0.5f,  -0.25f, 0.125f, 0.75f, 0.3f,  0.2f,  -0.6f, 0.1f,
                           -0.4f, 0.9f,   0.05f,  0.2f,  0.15f, 0.35f, 0.45f, -0.55f};
const float kPrefill[4] = {0.1f, -0.2f, 0.3f, -0.4f};

const std::vector<OpcodeDraw> kDraws = {
    {"mov", "mov t0, v0", {0.3f, -0.6f, 0.9f, 0.45f}, {}},
    {"add", "add t0, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.5f, 0.25f, -0.8f, 0.1f}},
    {"sub", "sub t0, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.5f, 0.25f, -0.6f, 0.1f}},
    {"mul", "mul t0, v0, v1", {0.3f, -0.6f, 0.9f, 0.45f}, {0.5f, 0.25f, -0.8f, 2.0f}},
    {"div", "div t0, v0, v1", {0.3f, -0.1f, 0.2f, 0.45f}, {0.5f, 0.25f, -0.8f, 0.9f}},
    {"rcp", "rcp t0, v0", {2.0f, -4.0f, 1.25f, 3.0f}, {}},
    {"min", "min t0, v0, v1", {0.3f, -0.6f, 0.9f, 0.45f}, {0.5f, 0.25f, -0.8f, 0.1f}},
    {"max", "max t0, v0, v1", {0.3f, -0.6f, 0.9f, 0.45f}, {0.5f, 0.25f, -0.8f, 0.1f}},
    {"frc", "frc t0, v0", {1.3f, 2.6f, -0.1f, 5.45f}, {}},
    {"sqt", "sqt t0, v0", {0.25f, 0.09f, -0.64f, 0.5f}, {}},
    {"rsq", "rsq t0, v0", {2.0f, 4.0f, -9.0f, 1.5f}, {}},
    {"pow", "pow t0, v0, v1", {0.5f, -0.25f, 0.8f, 0.7f}, {2.0f, 0.5f, 3.0f, 1.0f}},
    {"log", "log t0, v0", {1.5f, -1.2f, 1.9f, 0.6f}, {}},
    {"exp", "exp t0, v0", {-0.5f, -1.0f, -2.0f, -0.1f}, {}},
    {"nrm", "nrm t0.xyz, v0", {0.3f, -0.6f, 0.2f, 0.45f}, {}},
    {"sin", "sin t0, v0", {0.3f, -0.6f, 2.0f, 4.0f}, {}},
    {"cos", "cos t0, v0", {0.3f, -0.6f, 2.0f, 4.0f}, {}},
    {"crs", "crs t0.xyz, v0, v1", {0.1f, 0.2f, 0.9f, 0}, {0.8f, 0.3f, -0.2f, 0}},
    {"dp3", "dp3 t0, v0, v1", {0.3f, -0.6f, 0.2f, 5.0f}, {0.5f, 0.25f, 0.8f, 5.0f}},
    {"dp4", "dp4 t0.yz, v0, v1", {0.3f, -0.6f, 0.2f, 0.4f}, {0.5f, 0.25f, 0.8f, 0.5f}},
    {"abs", "abs t0, v0", {0.3f, -0.6f, -0.9f, 0.45f}, {}},
    {"neg", "neg t0, v0", {0.3f, -0.6f, -0.9f, 0.45f}, {}},
    {"sat", "sat t0, v0", {0.3f, -0.6f, 1.9f, 0.45f}, {}},
    {"m33", "m33 t0.xyz, v0, c2", {0.3f, -0.6f, 0.2f, 0.45f}, {}},
    {"m44", "m44 t0, v0, c2", {0.3f, -0.6f, 0.2f, 0.45f}, {}},
    {"m43", "m43 t0.xyz, v0, c2", {0.3f, -0.6f, 0.2f, 0.45f}, {}},
    {"kil", "kil v0.y", {0.3f, -0.6f, 0.2f, 0.45f}, {}},
    {"kil", "kil v0.x", {0.3f, -0.6f, 0.2f, 0.45f}, {}},
    {"tex", "tex t0, v0, s0", {0.75f, 0.25f, 0, 0}, {}},
    {"tex", "tex t0.xy, v0, s0<bias=-2>", {0.25f, 0.75f, 0, 0}, {}},
    {"sge", "sge t0, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.3f, 0.25f, -0.8f, 0.5f}},
    {"slt", "slt t0, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.3f, 0.25f, -0.8f, 0.5f}},
    {"slt", "slt t0.z, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.3f, 0.25f, -0.8f, 0.5f}},
    {"seq", "seq t0, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.3f, 0.25f, 0.2f, 0.5f}},
    {"sne", "sne t0, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.3f, 0.25f, 0.2f, 0.5f}},
    {"sne", "sne t0.w, v0, v1", {0.3f, -0.6f, 0.2f, 0.45f}, {0.3f, 0.25f, 0.2f, 0.5f}},
};

// The 2 × 2 texture of the tex draws, bottom row first.
const uint8_t kTexels[16] = {200, 40, 90, 255, 10, 220, 130, 60, 70, 80, 240, 180, 255, 128, 0, 30};

std::string fragmentFor(const OpcodeDraw& d) {
    if (std::string(d.op) == "kil")
        return std::string("fragment\n") + d.token + "\nmul t0, v1, c0\nadd o0, t0, c1";
    return std::string("fragment\nmov t0, v2\n") + d.token + "\nmul t0, t0, c0\nadd o0, t0, c1";
}

// numpy's values for every draw, four bytes each.
std::vector<uint8_t> referenceDraws() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nimbra-vgsl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string job = (dir / "job.json").string(), out = (dir / "expected.bin").string();
    auto list = [](const float* v, int n) {
        std::ostringstream s;
        s.precision(9);
        s << "[";
        for (int i = 0; i < n; i++) s << (i ? "," : "") << v[i];
        return s.str() + "]";
    };
    {
        std::ofstream j(job);
        j << "{\"matrix\":" << list(kMatrix, 16) << ",\"prefill\":" << list(kPrefill, 4) << ",\"texels\":[";
        for (int i = 0; i < 16; i++) j << (i ? "," : "") << int(kTexels[i]);
        j << "],\"draws\":[";
        for (size_t i = 0; i < kDraws.size(); i++)
            j << (i ? "," : "") << "{\"token\":\"" << kDraws[i].token << "\",\"a\":" << list(kDraws[i].a, 4)
              << ",\"b\":" << list(kDraws[i].b, 4) << "}";
        j << "]}";
    }
    const std::string command =
        "'" + nimbra::test::python3() + "' '" NIMBRA_VGSL_REFERENCE "' '" + job + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    return expected;
}

TEST_F(VgslMesa, EachOpcodeDrawsWhatNumpyWorksOut) {
    NIMBRA_REQUIRE_PEER(nimbra::test::pythonModulesPresent("numpy"), "numpy (python3-numpy)");
    const std::vector<uint8_t> expected = referenceDraws();
    ASSERT_EQ(expected.size(), kDraws.size() * 4);

    hostgl::GlContext& g = *gl;
    uint32_t renderbuffer = 0, framebuffer = 0, texture = 0, buffer = 0;
    g.GenRenderbuffers(1, &renderbuffer);
    g.BindRenderbuffer(hostgl::kRenderbuffer, renderbuffer);
    g.RenderbufferStorage(hostgl::kRenderbuffer, hostgl::kRGBA8, 4, 4);
    g.GenFramebuffers(1, &framebuffer);
    g.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
    g.FramebufferRenderbuffer(hostgl::kFramebuffer, hostgl::kColorAttachment0, hostgl::kRenderbuffer,
                              renderbuffer);
    g.GenTextures(1, &texture);
    g.ActiveTexture(hostgl::kTexture0);
    g.BindTexture(hostgl::kTexture2D, texture);
    g.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), 2, 2, 0, hostgl::kRGBA, hostgl::kUnsignedByte,
                 kTexels);
    for (uint32_t p : {hostgl::kTextureMinFilter, hostgl::kTextureMagFilter})
        g.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kNearest));
    for (uint32_t p : {hostgl::kTextureWrapS, hostgl::kTextureWrapT})
        g.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kClampToEdge));
    const float square[] = {-1, -1, 0.5f, 1, 1, -1, 0.5f, 1, -1, 1, 0.5f, 1, 1, 1, 0.5f, 1};
    g.GenBuffers(1, &buffer);
    g.BindBuffer(hostgl::kArrayBuffer, buffer);
    g.BufferData(hostgl::kArrayBuffer, sizeof square, square, 0x88E4 /* static draw */);

    const auto vertex = assembleOrFail(kDrawVertex);
    const float scale[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (size_t i = 0; i < kDraws.size(); i++) {
        const OpcodeDraw& d = kDraws[i];
        SCOPED_TRACE(d.token);
        const auto fragment = assembleOrFail(fragmentFor(d));
        VgslShaderBuilder builder(g);
        builder.begin();
        ShaderUsageInfo vi, fi;
        ASSERT_TRUE(analyse(vertex, vi));
        ASSERT_TRUE(analyse(fragment, fi));
        ASSERT_EQ(builder.translateProgramForDevice(0, vertex.data(), uint32_t(vertex.size()), &vi, nullptr,
                                                    nullptr, 0),
                  1);
        ASSERT_EQ(builder.translateProgramForDevice(1, fragment.data(), uint32_t(fragment.size()), &fi,
                                                    nullptr, nullptr, 0),
                  1);
        auto program = builder.buildGLProgram();
        ASSERT_NE(program, nullptr) << stageSource(builder, 1);
        g.BindFramebuffer(hostgl::kFramebuffer, framebuffer);
        g.Viewport(0, 0, 4, 4);
        g.ClearColor(0, 0, 0, 0);
        g.Clear(hostgl::kColorBufferBit);
        program->use();
        EXPECT_EQ(program->setUniform1f("yflip", 1), 1);
        EXPECT_EQ(program->setUniform4fv("vc0", d.a, 1), 1);
        // The linker drops what a fragment program does not read.
        program->setUniform4fv("vc1", d.b, 1);
        program->setUniform4fv("vc2", kPrefill, 1);
        program->setUniform4fv("fc0", scale, 1);
        program->setUniform4fv("fc1", scale, 1);
        for (int r = 0; r < 4; r++)
            program->setUniform4fv(("fc" + std::to_string(2 + r)).c_str(), kMatrix + 4 * r, 1);
        g.BindBuffer(hostgl::kArrayBuffer, buffer);
        g.EnableVertexAttribArray(0);
        g.VertexAttribPointer(0, 4, hostgl::kFloat, 0, 0, nullptr);
        g.DrawArrays(hostgl::kTriangleStrip, 0, 4);
        g.DisableVertexAttribArray(0);
        uint8_t pixels[4 * 4 * 4] = {};
        g.ReadPixels(0, 0, 4, 4, hostgl::kRGBA, hostgl::kUnsignedByte, pixels);
        EXPECT_EQ(g.GetError(), hostgl::kNoError);
        const uint8_t* pixel = pixels + (1 * 4 + 2) * 4; // (2, 1), inside the target
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(int(pixel[c]), int(expected[i * 4 + size_t(c)]), 1) << "lane " << c;
    }
    g.DeleteBuffers(1, &buffer);
    g.DeleteTextures(1, &texture);
    g.DeleteFramebuffers(1, &framebuffer);
    g.DeleteRenderbuffers(1, &renderbuffer);
}

} // namespace
} // namespace player::vgsl::test
